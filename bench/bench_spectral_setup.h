// Shared set-up of the spectral-module benchmarks: the engine's geometry for
// a sample rate (hop = 10 ms, N = 2 << ceil(log2 hop), K = N / 2), its band
// layout, and fixed noise spectra in one block.
#pragma once

#include <cmath>
#include <cstdlib>
#include <random>

#include "abdec/common/vz_perc.h"

namespace benchsetup {

struct Geometry {
    explicit Geometry(float rate) : fs(rate) {
        hop = (int)(fs * 10.0f * 0.001f);
        N = 2 << (int)std::ceil(std::log2(fs * 10.0f * 0.001f));
        K = N / 2;
        vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &npart, edges, weights, 1, fs, 1.0f, 0.0f);
    }
    float fs;
    int hop, N, K;
    int npart = 0;
    int edges[VZ_PERC_NPART_MAX] = {};
    float weights[VZ_PERC_NPART_MAX] = {};
};

// `count` spectra of 2K floats carved out of one block, each 64 bytes past a
// 4 KB multiple from the previous one: the spectra fall into different cache
// sets, and a spectrum that is written lies just below (modulo 4 KB) the
// ones read after it, so no load waits on an unrelated older store with the
// same low address bits (4K aliasing). Benchmarks therefore place outputs
// before inputs.
struct Spectra {
    Spectra(int count, int K, unsigned seed) : n(count) {
        stride = 2 * (size_t)K + 16;
        block = static_cast<float*>(std::aligned_alloc(64, ((stride * count * sizeof(float)) + 63) / 64 * 64));
        std::mt19937 rng(seed);
        std::normal_distribution<float> nd(0.0f, 1.0f);
        for (int c = 0; c < count; ++c) {
            ptr[c] = block + c * stride;
            for (int f = 0; f < 2 * K; ++f) ptr[c][f] = nd(rng);
        }
    }
    ~Spectra() { std::free(block); }
    Spectra(const Spectra&) = delete;
    Spectra& operator=(const Spectra&) = delete;
    int n;
    size_t stride;
    float* block;
    float* ptr[32] = {};
};

} // namespace benchsetup
