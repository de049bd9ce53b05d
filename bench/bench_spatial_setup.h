// Shared set-up of the spatial-module benchmarks: the two geometries the
// budgets are stated for and fixed noise spectra.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace spatialbench {

struct Geometry {
    float rate;
    int hop;
    int slots; // complex slots of the spectrum (FFT size / 2)
    int npart;
    int edges[64];
};

// 48 kHz: hop 480, 1024-point transform, 44 bands; 192 kHz: hop 1920,
// 4096-point transform, 57 bands (one ERB-rate unit per band).
inline const Geometry& geometry(int index) {
    static const Geometry g48 = {48000.0f, 480, 512, 44,
                                 {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
                                  23,  26,  29,  33,  38,  43,  48,  54,  60,  68,  76,  85,  95,  106, 119,
                                  133, 148, 166, 185, 207, 230, 257, 287, 320, 357, 398, 444, 494, 512}};
    static const Geometry g192 = {
        192000.0f, 1920, 2048, 57,
        {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,   23,   26,   29,   33,
         38,  43,  48,  54,  60,  68,  76,  85,  95,  106, 119, 133, 148, 166, 185,  207,  230,  257,  287,
         320, 357, 398, 444, 494, 551, 614, 684, 763, 850, 947, 1055, 1175, 1309, 1459, 1625, 1810, 2016, 2048}};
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
