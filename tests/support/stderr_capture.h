// Test helper: capture of everything written to file descriptor 2.
#pragma once

#include <string>

namespace testsupport {

// Redirects file descriptor 2 into a temporary file while alive; text() ends
// the capture (if still running) and returns what was written, both through
// stdio's stderr and through raw writes to fd 2.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text();

private:
    void stop();
    int saved_ = -1;
    int file_ = -1;
    bool running_ = false;
    std::string text_;
};

// Runs fn() and returns what it printed to stderr.
template <typename Fn> std::string captureStderr(Fn&& fn) {
    StderrCapture capture;
    fn();
    return capture.text();
}

} // namespace testsupport
