/*
 * Swaps file descriptor 2 for a temporary file and reads that file back once the capture stops.
 * The constructor saves the old descriptor, and stop() restores it before collecting the text.
 */
#include "tests/support/stderr_capture.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    // The folder GoogleTest's TempDir() names (TEST_TMPDIR), else TMPDIR,
    // else /tmp; built in place, since captures run inside allocation scopes.
    const char* dir = std::getenv("TEST_TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    char name[PATH_MAX];
    const int length = std::snprintf(name, sizeof name, "%s/abdec-stderr-XXXXXX", dir);
    // snprintf returns the length it needed, so a value equal to the buffer size already means
    // truncation.
    if (length < 0 || size_t(length) >= sizeof name) std::abort();
    file_ = mkstemp(name);
    if (file_ < 0) std::abort();
    // The open descriptor keeps the unlinked file usable until it is closed.
    unlink(name);
    saved_ = dup(2);
    if (saved_ < 0 || dup2(file_, 2) < 0) std::abort();
    running_ = true;
}

StderrCapture::~StderrCapture() {
    stop();
    if (file_ >= 0) close(file_);
}

void StderrCapture::stop() {
    // Makes repeated calls harmless, as when the destructor follows text().
    if (!running_) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    running_ = false;
    off_t end = lseek(file_, 0, SEEK_END);
    text_.assign(size_t(end > 0 ? end : 0), '\0');
    if (end > 0) {
        ssize_t got = pread(file_, &text_[0], size_t(end), 0);
        text_.resize(got > 0 ? size_t(got) : 0);
    }
}

std::string StderrCapture::text() {
    stop();
    return text_;
}

} // namespace testsupport
