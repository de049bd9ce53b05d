// A transform plan owned by a test: allocated and initialised for one
// geometry, released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "abdec/common/vz_fft.h"

namespace ffttest {

struct OwnedPlan {
    vz_fft_plan plan{};
    int status = 0;

    explicit OwnedPlan(vz_frameparams fp, int windowflag = 1) {
        status = vz_fft_alloc(&plan, fp);
        if (status == 0) vz_fft_init(&plan, fp, windowflag);
    }
    // Transform-only plan of size N.
    static vz_frameparams forSize(int N) { return vz_frameparams{N / 4, N, N / 2}; }
    ~OwnedPlan() { vz_fft_release(&plan); }
    OwnedPlan(const OwnedPlan&) = delete;
    OwnedPlan& operator=(const OwnedPlan&) = delete;
};

// The transform sizes the toolkit supports, 4 .. 4096.
inline std::vector<int> allSizes() {
    std::vector<int> sizes;
    for (int N = 4; N <= 4096; N *= 2) sizes.push_back(N);
    return sizes;
}

} // namespace ffttest
