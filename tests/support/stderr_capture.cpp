#include "tests/support/stderr_capture.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace testsupport {

namespace {

// GoogleTest's temporary folder (TEST_TMPDIR, else TMPDIR, else /tmp), built
// without allocating: captures run inside allocation-counting scopes, where
// a std::string of this length would be counted, or made to fail.
bool captureFileTemplate(char (&name)[PATH_MAX]) {
    const char* dir = nullptr;
    for (const char* variable : {"TEST_TMPDIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            dir = value;
            break;
        }
    }
    if (dir == nullptr) dir = "/tmp/";
    const size_t n = std::strlen(dir);
    const char* slash = n > 0 && dir[n - 1] == '/' ? "" : "/";
    const int written = std::snprintf(name, sizeof name, "%s%sabdec-stderr-XXXXXX", dir, slash);
    return written > 0 && (size_t)written < sizeof name;
}

} // namespace

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    char name[PATH_MAX];
    if (!captureFileTemplate(name)) std::abort();
    file_ = mkstemp(name);
    if (file_ < 0) std::abort();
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
