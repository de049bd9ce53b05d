// Shared set-up of the spatial-module benchmarks: the two geometries the
// budgets are stated for and fixed noise spectra.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "abdec/common/vz_perc.h"

namespace spatialbench {

struct Geometry {
    float rate;
    int hop;
    int slots; // complex slots of the spectrum (FFT size / 2)
    int npart;
    int edges[VZ_PERC_NPART_MAX];
    float weights[VZ_PERC_NPART_MAX];
};

// 48 kHz: hop 480, 1024-point transform (44 bands); 192 kHz: hop 1920,
// 4096-point transform (57 bands); the engine's band layout.
inline Geometry makeGeometry(float rate, int hop, int fftsize) {
    Geometry g{};
    g.rate = rate;
    g.hop = hop;
    g.slots = fftsize / 2;
    vz_perc_makepercbands(fftsize, VZ_PERC_NPART_MAX, &g.npart, g.edges, g.weights, 1, rate, 1.0f, 0.0f);
    return g;
}

inline const Geometry& geometry(int index) {
    static const Geometry g48 = makeGeometry(48000.0f, 480, 1024);
    static const Geometry g192 = makeGeometry(192000.0f, 1920, 4096);
    return index == 0 ? g48 : g192;
}

inline std::vector<float> noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(gen);
    return v;
}

} // namespace spatialbench
