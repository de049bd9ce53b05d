#include "tests/support/stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <xmmintrin.h>

namespace testsupport {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    // GoogleTest's temporary folder follows TEST_TMPDIR and TMPDIR.
    std::string name = testing::TempDir() + "abdec-stderr-XXXXXX";
    file_ = mkstemp(&name[0]);
    if (file_ < 0) std::abort();
    unlink(name.c_str());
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

ScopedFlushDenormals::ScopedFlushDenormals() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
}

ScopedFlushDenormals::~ScopedFlushDenormals() { _mm_setcsr(saved_); }

} // namespace testsupport
