// Shared fixtures of the spectral module tests: the 48 kHz band layout of the
// engine's default geometry (hop 480, 1024-point transform, 512 slots) and
// small helpers for packed spectra.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace spectral {

constexpr int kHop48 = 480;
constexpr int kSlots48 = 512;
constexpr float kRate48 = 48000.0f;
constexpr int kBands48 = 44;

// Upper band edges in bins at 48 kHz, one ERB-rate unit per band.
constexpr int kEdges48[kBands48] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
                                    23,  26,  29,  33,  38,  43,  48,  54,  60,  68,  76,  85,  95,  106, 119,
                                    133, 148, 166, 185, 207, 230, 257, 287, 320, 357, 398, 444, 494, 512};

// A packed spectrum of `slots` complex slots (slot 0: DC, Nyquist).
struct Spectrum {
    std::vector<float> v;
    explicit Spectrum(int slots = kSlots48) : v(2 * (size_t)slots, 0.0f) {}
    float* data() { return v.data(); }
    const float* data() const { return v.data(); }
    int slots() const { return (int)(v.size() / 2); }
};

// Random complex values, unit variance per part; slot 0 gets two reals.
inline void fillRandom(Spectrum& s, uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (float& x : s.v) x = n(gen);
}

// Bins lo .. hi-1 of band b.
inline void bandBins(const int* edges, int b, int& lo, int& hi) {
    lo = b > 0 ? edges[b - 1] : 0;
    hi = edges[b];
}

// 1 - e_n with e_0 = 1 and e_(n+1) = e_n - c e_n^2: how far a statistic or a
// gain has come from zero after n hops of the adaptive smoothing.
inline double settled(int n, double c) {
    double e = 1.0;
    for (int i = 0; i < n; ++i) e -= c * e * e;
    return 1.0 - e;
}

} // namespace spectral
