// Small helpers for tests of the spectral modules: packed spectra owned by
// the test, band layouts from the perceptual-band builder, random values.
#pragma once

#include <algorithm>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_perc.h"

namespace testsupport {

// A set of packed spectra (2K floats each) with a float* table to pass on.
struct SpectrumSet {
    SpectrumSet(int channels, int K) : K(K), data(channels, std::vector<float>(2 * (size_t)K, 0.0f)) { relink(); }
    SpectrumSet(const SpectrumSet& o) : K(o.K), data(o.data) { relink(); }
    SpectrumSet& operator=(const SpectrumSet& o) {
        K = o.K;
        data = o.data;
        relink();
        return *this;
    }
    float* const* rw() { return ptr.data(); }
    const float* const* ro() const { return const_cast<const float* const*>(ptr.data()); }
    std::vector<float>& operator[](int c) { return data[c]; }
    const std::vector<float>& operator[](int c) const { return data[c]; }
    // Slot k as a complex number (slot 0 is not one: DC and Nyquist).
    std::complex<float> slot(int c, int k) const { return {data[c][2 * k], data[c][2 * k + 1]}; }
    void set(int c, int k, std::complex<float> v) {
        data[c][2 * k] = v.real();
        data[c][2 * k + 1] = v.imag();
    }
    void zero() {
        for (auto& d : data) std::fill(d.begin(), d.end(), 0.0f);
    }
    int K;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;

private:
    void relink() {
        ptr.clear();
        for (auto& d : data) ptr.push_back(d.data());
    }
};

// The band layout the engine builds for an N-point transform at fs.
struct BandLayout {
    BandLayout(int N, float fs) : N(N), fs(fs) {
        vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &npart, edges, weights, 1, fs, 1.0f, 0.0f);
    }
    int N;
    float fs;
    int npart = 0;
    int edges[VZ_PERC_NPART_MAX] = {};
    float weights[VZ_PERC_NPART_MAX] = {};
    int K() const { return N / 2; }
    // First bin of band b (band 0 starts at 1; DC rides along in slot 0).
    int start(int b) const { return b == 0 ? 1 : edges[b - 1]; }
};

struct Random {
    explicit Random(unsigned seed) : gen(seed) {}
    float normal() { return nd(gen); }
    std::complex<float> cnormal() { return {nd(gen), nd(gen)}; }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    std::mt19937 gen;
    std::normal_distribution<float> nd{0.0f, 1.0f};
};

// Bytes of a trivially copyable record, for "left untouched" checks.
template <typename T> std::vector<unsigned char> bytesOf(const T& v) {
    std::vector<unsigned char> b(sizeof(T));
    std::memcpy(b.data(), &v, sizeof(T));
    return b;
}

inline std::vector<unsigned char> bytesOf(const float* p, size_t n) {
    std::vector<unsigned char> b(n * sizeof(float));
    if (p) std::memcpy(b.data(), p, b.size());
    return b;
}

} // namespace testsupport
