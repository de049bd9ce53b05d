// Per-band gains on a packed spectrum: the interpolation between band
// centres, the DC and Nyquist rules, and agreement with a bin-by-bin
// rendering of the steps, in every form of the complex kernels this
// processor runs. Built twice: with the vector kernels and with the plain
// loops of targets without SSE2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_perc.h"
#include "abdec/common/vz_perc_kernels.h"
#include "tests/support/alloc_counter.h"
#include "tests/toolkit/perc_test_util.h"

namespace {

using namespace perctest;

// Centre before band j's interpolation segment and after it, for a layout,
// derived from the edges alone: the leading run of one-bin bands is taken bin
// by bin, then every band's centre is the middle of its range.
struct Segments {
    int runEnd = 1;          // first band after the leading run (1 if no run)
    std::vector<int> centre; // centre[j] for j >= runEnd - 1
};

Segments segmentsOf(const Layout& l) {
    Segments s;
    s.centre.assign(l.npart, 0);
    int j = 0;
    if (l.edges[0] == 1) {
        while (j < l.npart && l.edges[j] == j + 1) ++j;
        s.runEnd = j;
        s.centre[j - 1] = l.edges[j - 1];
    } else {
        s.runEnd = 1;
        s.centre[0] = l.edges[0] / 2;
        j = 1;
    }
    for (; j < l.npart; ++j) s.centre[j] = (l.edges[j - 1] + l.edges[j]) / 2;
    return s;
}

// Per-bin complex gain by closed-form linear interpolation in double
// precision (bins 1 .. N/2 - 1).
std::vector<std::complex<double>> interpolatedGains(const Layout& l, const std::vector<std::complex<double>>& g) {
    const Segments s = segmentsOf(l);
    const int half = l.edges[l.npart - 1];
    std::vector<std::complex<double>> out(half);
    int b = 1;
    if (l.edges[0] == 1) {
        for (; b < s.runEnd; ++b) out[b] = g[b];
    } else {
        for (; b < s.centre[0]; ++b) out[b] = g[0];
    }
    for (int j = s.runEnd; j < l.npart; ++j) {
        const int c0 = s.centre[j - 1], c1 = s.centre[j];
        for (; b < c1; ++b) out[b] = g[j - 1] + (g[j] - g[j - 1]) * double(b - c0 + 1) / double(c1 - c0);
    }
    for (; b < half; ++b) out[b] = g[l.npart - 1];
    return out;
}

// Step-by-step rendering of the interpolation (running sum per bin, one
// bin at a time), against which the library's loops must agree bit for bit.
// gr/gi are the per-band gain parts (gi null for real gains).
void stepwiseScale(float* dst, const float* src, const float* gr, const float* gi, const Layout& l) {
    const int np = l.npart;
    const float* w = l.weights;
    auto scale = [&](int k, float r, float i) {
        const float xr = src[2 * k], xi = src[2 * k + 1];
        if (!gi) {
            dst[2 * k] = xr * r;
            dst[2 * k + 1] = xi * r;
        } else {
            dst[2 * k] = xr * r - xi * i;
            dst[2 * k + 1] = xr * i + xi * r;
        }
    };
    auto G = [&](int j, const float* p) { return p ? p[j] : 0.0f; };
    dst[0] = src[0] * gr[0];
    dst[1] = src[1] * gr[np - 1];
    const Segments s = segmentsOf(l);
    int b = 1, j = 1;
    if (l.edges[0] == 1) {
        for (; b < s.runEnd; ++b) scale(b, gr[b], G(b, gi));
        j = s.runEnd;
    } else {
        for (; b < s.centre[0]; ++b) scale(b, gr[0], G(0, gi));
    }
    for (; j < np; ++j) {
        const float dr = (gr[j] - gr[j - 1]) * w[j];
        const float di = (G(j, gi) - G(j - 1, gi)) * w[j];
        float r = gr[j - 1], i = G(j - 1, gi);
        for (; b < s.centre[j]; ++b) {
            r += dr;
            i += di;
            scale(b, r, i);
        }
    }
    for (; b < l.edges[np - 1]; ++b) scale(b, gr[np - 1], G(np - 1, gi));
}

// ---------------------------------------------------------------- scaling

TEST(PercScale, RampOfBandIndicesAt48k) {
    const Layout l = makeLayout(48000, 1024);
    std::vector<float> g(l.npart);
    for (int j = 0; j < l.npart; ++j) g[j] = (float)j;
    std::vector<float> ones(l.N, 1.0f), out(l.N);
    vz_perc_scalebands(out.data(), ones.data(), g.data(), l.npart, l.edges, l.weights);

    EXPECT_EQ(out[0], 0.0f);  // DC takes band 0
    EXPECT_EQ(out[1], 43.0f); // Nyquist takes the last band
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(out[2 * k], (float)k) << "bin " << k;
        EXPECT_EQ(out[2 * k + 1], (float)k) << "bin " << k;
    }
    const float between[] = {10.5f, 11.0f, 11.5f, 12.0f};
    for (int k = 11; k <= 14; ++k) {
        EXPECT_EQ(out[2 * k], between[k - 11]) << "bin " << k;
        EXPECT_EQ(out[2 * k + 1], between[k - 11]) << "bin " << k;
    }
    for (int k = 503; k <= 511; ++k) {
        EXPECT_EQ(out[2 * k], 43.0f) << "bin " << k;
        EXPECT_EQ(out[2 * k + 1], 43.0f) << "bin " << k;
    }
    // Everywhere between two band centres the gain lies between their gains.
    for (int k = 15; k < 503; ++k) {
        EXPECT_GE(out[2 * k], out[2 * k - 2]) << "bin " << k;
        EXPECT_LE(out[2 * k], 43.0f) << "bin " << k;
    }
}

TEST(PercScale, EqualGainsScaleEveryFloat) {
    for (float fs : {11025.0f, 44100.0f, 48000.0f, 192000.0f}) {
        const int N = engineFftSize(fs);
        for (const Layout& l : {makeLayout(fs, N), makeLayout(fs, N, 3, 1.0f, 300.0f)}) {
            const std::vector<float> x = randomSpectrum(N, 7);
            const float gv = 0.8125f;
            std::vector<float> g(l.npart, gv), gc(2 * l.npart), out(N), outc(N);
            for (int j = 0; j < l.npart; ++j) {
                gc[2 * j] = gv;
                gc[2 * j + 1] = 0.0f;
            }
            vz_perc_scalebands(out.data(), x.data(), g.data(), l.npart, l.edges, l.weights);
            vz_perc_scalebands_cplx(outc.data(), x.data(), gc.data(), l.npart, l.edges, l.weights);
            for (int i = 0; i < N; ++i) {
                ASSERT_EQ(out[i], x[i] * gv) << "fs " << fs << " float " << i;
                ASSERT_EQ(outc[i], x[i] * gv) << "fs " << fs << " float " << i;
            }
        }
    }
}

TEST(PercScale, ComplexGainTurnsPhaseAndKeepsDcReal) {
    const Layout l = makeLayout(48000, 1024);
    // Band 0 gain i: DC takes its real part, 0. The last band's gain
    // (2, 5) scales Nyquist by 2 only.
    std::vector<float> g(2 * l.npart, 0.0f);
    for (int j = 0; j < l.npart; ++j) g[2 * j] = 1.0f;
    g[0] = 0.0f;
    g[1] = 1.0f;
    g[2 * (l.npart - 1)] = 2.0f;
    g[2 * (l.npart - 1) + 1] = 5.0f;
    std::vector<float> x(l.N, 3.0f), out(l.N);
    x[1] = 0.75f;
    vz_perc_scalebands_cplx(out.data(), x.data(), g.data(), l.npart, l.edges, l.weights);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.5f);
    // Bin 1 is band 1 (gain 1): unchanged. Bin 511 takes (2, 5): (3 + 3i)(2 + 5i).
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], 3.0f);
    EXPECT_EQ(out[2 * 511], -9.0f);
    EXPECT_EQ(out[2 * 511 + 1], 21.0f);
}

// Layouts of different shapes: with and without a one-bin run, a start
// frequency, wide minimum widths, small and large transforms.
std::vector<Layout> assortedLayouts() {
    return {makeLayout(48000, 1024),
            makeLayout(44100, 1024),
            makeLayout(192000, 4096),
            makeLayout(11025, 256),
            makeLayout(48000, 1024, 1, 1.0f, 500.0f),
            makeLayout(96000, 2048, 5),
            makeLayout(8000, 64, 1, 0.5f),
            makeLayout(48000, 16),
            makeLayout(48000, 8192, 40, 3.0f, 2000.0f)};
}

// Random geometries: rate, transform size, minimum width, step and start
// frequency, so that runs, segment lengths and their order vary widely.
std::vector<Layout> randomLayouts(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> rate(8000.0f, 192000.0f), unit(0.0f, 1.0f), start(0.0f, 3000.0f);
    std::uniform_int_distribution<int> logN(4, 13), minbins(1, 12), coin(0, 1);
    std::vector<Layout> out;
    while ((int)out.size() < count) {
        const float fs = rate(rng);
        const int N = 1 << logN(rng);
        // Steps from the narrowest that stays within the band capacity (60 of
        // the 64 bands up to fs/2) to 3 ERB.
        const float narrowest = 21.4f * std::log10(1.0f + 0.00437f * fs / 2) / 60.0f;
        const float st = narrowest + unit(rng) * (3.0f - narrowest);
        out.push_back(makeLayout(fs, N, minbins(rng), st, coin(rng) ? start(rng) : 0.0f));
    }
    return out;
}

TEST(PercScale, ComplexInterpolationMatchesClosedForm) {
    unsigned seed = 1;
    for (const Layout& l : assortedLayouts()) {
        SCOPED_TRACE(l.N);
        const std::vector<float> x = randomSpectrum(l.N, ++seed);
        const std::vector<float> g = randomValues(2 * l.npart, ++seed, -2.0f, 2.0f);
        std::vector<float> out(l.N);
        vz_perc_scalebands_cplx(out.data(), x.data(), g.data(), l.npart, l.edges, l.weights);

        std::vector<std::complex<double>> gd(l.npart);
        for (int j = 0; j < l.npart; ++j) gd[j] = {g[2 * j], g[2 * j + 1]};
        const auto gb = interpolatedGains(l, gd);
        // The running sum gathers one rounding per bin of a segment, so the
        // error bound grows with the longest segment (|g| <= 2.9, |x| <= 1.5).
        const Segments s = segmentsOf(l);
        int longest = 1;
        for (int j = s.runEnd; j < l.npart; ++j) longest = std::max(longest, s.centre[j] - s.centre[j - 1]);
        const double tol = 4.0 * 0.6e-7 * (longest + 4) * 2.9 * 1.5;
        EXPECT_NEAR(out[0], x[0] * (double)g[0], 1e-6);
        EXPECT_NEAR(out[1], x[1] * (double)g[2 * (l.npart - 1)], 1e-6);
        for (int k = 1; k < l.N / 2; ++k) {
            const std::complex<double> y = std::complex<double>(x[2 * k], x[2 * k + 1]) * gb[k];
            ASSERT_NEAR(out[2 * k], y.real(), tol) << "bin " << k;
            ASSERT_NEAR(out[2 * k + 1], y.imag(), tol) << "bin " << k;
        }
    }
}

TEST(PercScale, AllThreeAgreeWithStepwiseRenderingBitForBit) {
    unsigned seed = 100;
    std::vector<Layout> layouts = assortedLayouts();
    for (const Layout& l : randomLayouts(300, 5)) layouts.push_back(l);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.N);
        const std::vector<float> x = randomSpectrum(l.N, ++seed);
        const std::vector<float> g = randomValues(l.npart, ++seed, -3.0f, 3.0f);
        const std::vector<float> gc = randomValues(2 * l.npart, ++seed, -3.0f, 3.0f);
        const std::vector<float> lv = randomValues(l.npart, ++seed, 0.0f, 4.0f);
        std::vector<float> gre(l.npart), gim(l.npart), eqre(l.npart), eqim(l.npart), eqc(2 * l.npart);
        for (int j = 0; j < l.npart; ++j) {
            gre[j] = gc[2 * j];
            gim[j] = gc[2 * j + 1];
            eqre[j] = eqc[2 * j] = lv[j] * gc[2 * j];
            eqim[j] = eqc[2 * j + 1] = lv[j] * gc[2 * j + 1];
        }
        std::vector<float> want(l.N), got(l.N);

        stepwiseScale(want.data(), x.data(), g.data(), nullptr, l);
        vz_perc_scalebands(got.data(), x.data(), g.data(), l.npart, l.edges, l.weights);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), l.N * sizeof(float))) << "real";

        stepwiseScale(want.data(), x.data(), gre.data(), gim.data(), l);
        vz_perc_scalebands_cplx(got.data(), x.data(), gc.data(), l.npart, l.edges, l.weights);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), l.N * sizeof(float))) << "complex";
        for (int avx = 0; avx <= vz_cpu_avx(); ++avx) {
            std::vector<float> form(l.N), inplace = x;
            vz_perc_scalebands_cplx_form(form.data(), x.data(), gc.data(), l.npart, l.edges, l.weights, avx);
            ASSERT_EQ(0, std::memcmp(want.data(), form.data(), l.N * sizeof(float))) << (avx ? "avx" : "sse2");
            vz_perc_scalebands_cplx_form(inplace.data(), inplace.data(), gc.data(), l.npart, l.edges, l.weights, avx);
            ASSERT_EQ(0, std::memcmp(want.data(), inplace.data(), l.N * sizeof(float)))
                << (avx ? "avx" : "sse2") << " in place";
        }

        // With levels the result is that of the premultiplied gains.
        stepwiseScale(want.data(), x.data(), eqre.data(), eqim.data(), l);
        vz_perc_scalebands_cplx_eq(got.data(), x.data(), gc.data(), lv.data(), l.npart, l.edges, l.weights);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), l.N * sizeof(float))) << "levels";
        std::vector<float> pre(l.N);
        vz_perc_scalebands_cplx(pre.data(), x.data(), eqc.data(), l.npart, l.edges, l.weights);
        ASSERT_EQ(0, std::memcmp(pre.data(), got.data(), l.N * sizeof(float))) << "premultiplied";

        // In place gives the same as out of place.
        std::vector<float> inplace = x;
        vz_perc_scalebands_cplx_eq(inplace.data(), inplace.data(), gc.data(), lv.data(), l.npart, l.edges, l.weights);
        ASSERT_EQ(0, std::memcmp(inplace.data(), got.data(), l.N * sizeof(float))) << "in place";
        inplace = x;
        vz_perc_scalebands(inplace.data(), inplace.data(), g.data(), l.npart, l.edges, l.weights);
        stepwiseScale(want.data(), x.data(), g.data(), nullptr, l);
        ASSERT_EQ(0, std::memcmp(inplace.data(), want.data(), l.N * sizeof(float))) << "real in place";
    }
}

// Three spectra in one call, in every form: the bits of the single-spectrum
// function on each, and nothing written past any of them.
TEST(PercScale, ThreeSpectraEqualThreeSingleCalls) {
    unsigned seed = 700;
    std::vector<Layout> layouts = assortedLayouts();
    for (const Layout& l : randomLayouts(100, 9)) layouts.push_back(l);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.N);
        std::vector<std::vector<float>> x(3), g(3), want(3);
        for (int c = 0; c < 3; ++c) {
            x[c] = randomSpectrum(l.N, ++seed);
            g[c] = randomValues(2 * l.npart, ++seed, -3.0f, 3.0f);
            want[c].assign(l.N, 0.0f);
            vz_perc_scalebands_cplx(want[c].data(), x[c].data(), g[c].data(), l.npart, l.edges, l.weights);
        }
        const float* gains[3] = {g[0].data(), g[1].data(), g[2].data()};
        for (int form = -1; form <= vz_cpu_avx(); ++form) {
            std::vector<std::vector<float>> got(3);
            float* spectra[3];
            for (int c = 0; c < 3; ++c) {
                got[c] = x[c];
                got[c].resize(l.N + 8, NAN);
                spectra[c] = got[c].data();
            }
            if (form < 0)
                vz_perc_scalebands_cplx3(spectra, gains, l.npart, l.edges, l.weights);
            else
                vz_perc_scalebands_cplx3_form(spectra, gains, l.npart, l.edges, l.weights, form);
            const char* name = form < 0 ? "chosen" : form ? "avx" : "sse2";
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(0, std::memcmp(want[c].data(), got[c].data(), l.N * sizeof(float)))
                    << name << ", spectrum " << c;
                for (size_t i = (size_t)l.N; i < got[c].size(); ++i)
                    ASSERT_TRUE(std::isnan(got[c][i])) << name << ", spectrum " << c << ", float " << i;
            }
        }
    }
}

TEST(PercScale, NoAllocation) {
    const Layout l = makeLayout(192000, 4096);
    std::vector<float> x = randomSpectrum(l.N, 3), out(l.N);
    const std::vector<float> g = randomValues(2 * l.npart, 4, -1.0f, 1.0f);
    const std::vector<float> lv = randomValues(l.npart, 5, 0.0f, 1.0f);
    testsupport::AllocationScope scope;
    vz_perc_scalebands(out.data(), x.data(), g.data(), l.npart, l.edges, l.weights);
    vz_perc_scalebands_cplx(out.data(), x.data(), g.data(), l.npart, l.edges, l.weights);
    vz_perc_scalebands_cplx_eq(out.data(), x.data(), g.data(), lv.data(), l.npart, l.edges, l.weights);
    vz_perc_scalebands(x.data(), x.data(), g.data(), l.npart, l.edges, l.weights);
    EXPECT_EQ(scope.allocations(), 0);
}

} // namespace
