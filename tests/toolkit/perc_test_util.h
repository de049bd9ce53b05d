// Shared helpers of the perceptual band tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_perc.h"

namespace perctest {

struct Layout {
    int N = 0;
    int npart = 0;
    int edges[VZ_PERC_NPART_MAX] = {};
    float weights[VZ_PERC_NPART_MAX] = {};
};

inline Layout makeLayout(float fs, int N, int minbins = 1, float step = 1.0f, float fstart = 0.0f) {
    Layout l;
    l.N = N;
    EXPECT_EQ(vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &l.npart, l.edges, l.weights, minbins, fs, step, fstart), 0);
    return l;
}

// The engine's transform size for a sample rate: hop of 10 ms, N the power
// of two at least twice the hop.
inline int engineFftSize(float fs) {
    const float hop = fs * 10 * 0.001f;
    return 2 << (int)std::ceil(std::log2f(hop));
}

inline std::vector<float> randomSpectrum(int N, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(N);
    for (float& v : x) v = u(rng);
    return x;
}

inline std::vector<float> randomValues(int n, unsigned seed, float lo, float hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> x(n);
    for (float& v : x) v = u(rng);
    return x;
}

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace perctest
