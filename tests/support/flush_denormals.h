// Test helper: a scope that sets flush-to-zero and denormals-are-zero, as the
// audio thread and the benchmarks run.
#pragma once

namespace testsupport {

// Sets FTZ and DAZ in MXCSR for the lifetime of the scope and restores the
// previous mode afterwards.
class ScopedFlushDenormals {
public:
    ScopedFlushDenormals();
    ~ScopedFlushDenormals();
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned saved_;
};

} // namespace testsupport
