// Perceptual band layout, conversions between frequencies, bins and
// bands, and smoothing across frequency.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "abdec/common/vz_perc.h"
#include "tests/toolkit/perc_test_util.h"

namespace {

using namespace perctest;

const int kEdges48k[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
                         23,  26,  29,  33,  38,  43,  48,  54,  60,  68,  76,  85,  95,  106, 119,
                         133, 148, 166, 185, 207, 230, 257, 287, 320, 357, 398, 444, 494, 512};
// Distances between consecutive centres: the weights are their reciprocals.
const int kCentreSteps48k[] = {1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  3,  3,  4,  4,  5,  5,
                               6, 6, 7, 8, 8, 10, 10, 12, 14, 14, 17, 18, 21, 22, 25, 29, 31, 35, 39, 44, 48, 34};
const int kEdges44k[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   11,  13,  15,  17,  19,  22,
                         25,  28,  32,  36,  41,  46,  52,  58,  65,  73,  82,  92,  103, 116, 129,
                         144, 161, 180, 201, 225, 251, 280, 312, 348, 388, 433, 483, 512};

// ---------------------------------------------------------------- layout

TEST(PercLayout, BandCountsAtEngineRates) {
    struct Case {
        float fs;
        int N;
        int npart;
    };
    const Case cases[] = {{44100, 1024, 43}, {48000, 1024, 44},  {88200, 2048, 49},
                          {96000, 2048, 50}, {192000, 4096, 57}, {11025, 256, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        EXPECT_EQ(engineFftSize(c.fs), c.N);
        const Layout l = makeLayout(c.fs, c.N);
        EXPECT_EQ(l.npart, c.npart);
        EXPECT_EQ(l.edges[l.npart - 1], c.N / 2);
    }
}

TEST(PercLayout, EdgesAndWeightsAt48k) {
    const Layout l = makeLayout(48000, 1024);
    ASSERT_EQ(l.npart, 44);
    for (int j = 0; j < 44; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(l.edges[j], kEdges48k[j]);
        EXPECT_EQ(l.weights[j], 1.0f / (float)kCentreSteps48k[j]);
    }
    EXPECT_EQ(l.weights[10], 1.0f);
    EXPECT_EQ(l.weights[11], 0.5f);
    EXPECT_EQ(l.weights[16], 1.0f / 3.0f);
    EXPECT_EQ(l.weights[42], 1.0f / 48.0f);
    EXPECT_EQ(l.weights[43], 1.0f / 34.0f);
}

TEST(PercLayout, EdgesAt44k1) {
    const Layout l = makeLayout(44100, 1024);
    ASSERT_EQ(l.npart, 43);
    for (int j = 0; j < 43; ++j) EXPECT_EQ(l.edges[j], kEdges44k[j]) << "band " << j;
    // The run of one-bin bands ends at bin 9 here.
    for (int j = 0; j < 9; ++j) EXPECT_EQ(l.weights[j], 1.0f) << "band " << j;
    EXPECT_EQ(l.weights[9], 1.0f); // centre 10, one after the run
    EXPECT_EQ(l.weights[10], 0.5f);
}

// Every integer rate the engine accepts, with the engine's transform size.
TEST(PercLayout, EveryAcceptedRate) {
    int most = 0;
    int firstAtMost = 0;
    for (int rate = 11025; rate <= 192000; ++rate) {
        const float fs = (float)rate;
        const int N = engineFftSize(fs);
        int npart = 0;
        int edges[VZ_PERC_NPART_MAX];
        float weights[VZ_PERC_NPART_MAX];
        vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &npart, edges, weights, 1, fs, 1.0f, 0.0f);
        bool ok = npart >= 1 && npart <= 57 && edges[npart - 1] == N / 2 && edges[0] >= 1;
        for (int j = 1; ok && j < npart; ++j) {
            const int width = edges[j] - edges[j - 1];
            const int before = j == 1 ? edges[0] : edges[j - 1] - edges[j - 2];
            ok = width >= 1 && (j == npart - 1 || width >= before);
        }
        for (int j = 0; ok && j < npart; ++j) ok = weights[j] > 0.0f && weights[j] <= 1.0f;
        if (!ok) {
            ADD_FAILURE() << "rate " << rate << " N " << N << " npart " << npart;
            return;
        }
        if (npart > most) {
            most = npart;
            firstAtMost = rate;
        }
    }
    EXPECT_EQ(most, 57);
    EXPECT_EQ(firstAtMost, 189031);
}

TEST(PercLayout, StartFrequencyMergesLowBins) {
    const Layout l = makeLayout(48000, 1024, 1, 1.0f, 500.0f);
    ASSERT_GT(l.npart, 2);
    EXPECT_EQ(l.edges[0], 11);
    EXPECT_EQ(l.edges[1], 13);
    EXPECT_EQ(l.edges[l.npart - 1], 512);
    EXPECT_EQ(l.weights[0], 1.0f);
    // Centre of band 0 is 5 (11 / 2), of band 1 is 12.
    EXPECT_EQ(l.weights[1], 1.0f / 7.0f);
    for (int j = 2; j < l.npart - 1; ++j)
        EXPECT_GE(l.edges[j] - l.edges[j - 1], l.edges[j - 1] - l.edges[j - 2]) << "band " << j;
}

TEST(PercLayout, MinimumWidthAndWiderSteps) {
    const Layout l = makeLayout(48000, 1024, 4);
    EXPECT_EQ(l.edges[0], 4);
    EXPECT_EQ(l.weights[0], 1.0f); // no one-bin run: centre of band 0 is 2
    EXPECT_EQ(l.weights[1], 1.0f / 4.0f);
    for (int j = 1; j < l.npart - 1; ++j) EXPECT_GE(l.edges[j] - l.edges[j - 1], 4) << "band " << j;

    // Two ERB per band: about half the bands.
    const Layout wide = makeLayout(48000, 1024, 1, 2.0f);
    EXPECT_EQ(wide.edges[wide.npart - 1], 512);
    EXPECT_LE(wide.npart, 23);
    EXPECT_GE(wide.npart, 20);
}

TEST(PercLayout, CapacityIsExactlyEnough) {
    std::vector<int> edges(44);
    std::vector<float> weights(44);
    int npart = 0;
    vz_perc_makepercbands(1024, 44, &npart, edges.data(), weights.data(), 1, 48000, 1.0f, 0.0f);
    EXPECT_EQ(npart, 44);
}

TEST(PercLayoutDeathTest, TableTooSmallEndsProcess) {
    auto build = [] {
        // Exactly the capacity given, so writing past it would show under ASan.
        std::vector<int> edges(43);
        std::vector<float> weights(43);
        int npart = 0;
        vz_perc_makepercbands(1024, 43, &npart, edges.data(), weights.data(), 1, 48000, 1.0f, 0.0f);
    };
    EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "^Constant npart_max is too small \\(43\\)!\n$");
}

// ---------------------------------------------------------------- conversions

TEST(PercConvert, FrequencyToBand) {
    const Layout l48 = makeLayout(48000, 1024);
    EXPECT_EQ(vz_perc_freq2band(1024, l48.npart, l48.edges, 100.0f, 48000), 2);
    EXPECT_EQ(vz_perc_freq2band(1024, l48.npart, l48.edges, 10000.0f, 48000), 35);
    EXPECT_EQ(vz_perc_freq2band(1024, l48.npart, l48.edges, 24000.0f, 48000), 43);
    EXPECT_EQ(vz_perc_freq2band(1024, l48.npart, l48.edges, 0.0f, 48000), 0);

    const Layout l44 = makeLayout(44100, 1024);
    EXPECT_EQ(vz_perc_freq2band(1024, l44.npart, l44.edges, 24000.0f, 44100), l44.npart);

    // A bin is 46.875 Hz wide at 48 kHz, so edge frequencies are exact: on an
    // edge the band is that edge's own, just above it the next.
    for (int j = 0; j < l48.npart; ++j) {
        const float f = (float)l48.edges[j] * 46.875f;
        EXPECT_EQ(vz_perc_freq2band(1024, l48.npart, l48.edges, f, 48000), j) << "edge " << j;
        EXPECT_EQ(vz_perc_freq2band(1024, l48.npart, l48.edges, std::nextafterf(f, 1e9f), 48000), j + 1)
            << "edge " << j;
    }
}

TEST(PercConvert, FrequencyToNearestBinRoundsHalfAway) {
    // N = fs, so f is the bin position itself.
    struct Case {
        float f;
        long bin;
    };
    const Case cases[] = {{2.5f, 3}, {-2.5f, -3}, {2.4999998f, 2}, {-2.4999998f, -2},
                          {0.5f, 1}, {-0.5f, -1}, {0.0f, 0},       {3.5f, 4}};
    for (const Case& c : cases) EXPECT_EQ(vz_perc_freq2bin(1024, c.f, 1024.0f), c.bin) << c.f;
    EXPECT_EQ(vz_perc_freq2bin(1024, 1000.0f, 48000.0f), 21); // 21.33
    EXPECT_EQ(vz_perc_freq2bin(1024, 24000.0f, 48000.0f), 512);
}

TEST(PercConvert, PartsToBinsFillsNyquistAndStops) {
    const Layout l = makeLayout(48000, 1024);
    std::vector<float> bands(l.npart);
    for (int j = 0; j < l.npart; ++j) bands[j] = (float)(j + 1);
    // Arbitrary bit patterns pass unchanged: a signalling NaN and -0.
    const uint32_t snan = 0x7f800001u;
    std::memcpy(&bands[3], &snan, sizeof snan);
    bands[l.npart - 1] = -0.0f;

    const float sentinel = 12345.0f;
    std::vector<float> bins(l.N / 2 + 8, sentinel);
    vz_perc_parts2bins(bins.data(), bands.data(), l.npart, l.edges);

    int lower = 0;
    for (int j = 0; j < l.npart; ++j) {
        for (int b = lower; b < l.edges[j]; ++b) ASSERT_TRUE(sameBits(bins[b], bands[j])) << "bin " << b;
        lower = l.edges[j];
    }
    EXPECT_TRUE(sameBits(bins[l.N / 2], -0.0f));
    for (size_t b = l.N / 2 + 1; b < bins.size(); ++b) EXPECT_EQ(bins[b], sentinel) << "bin " << b;
}

// ---------------------------------------------------------------- smoothing

TEST(PercSmooth, MinimumSmoothingRules) {
    // Hand-worked: each value against the mean of its old neighbours (the
    // missing outer neighbour of index 1 and n-2 mirrored), the ends against
    // the mean of their two inner neighbours.
    float v[] = {6, 8, 0, 12, 20, 18};
    vz_perc_freqsmooth(v, 6);
    const float want[] = {4, 4.5f, 0, 11.5f, 10.5f, 16};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], want[i]) << "index " << i;

    // Three values: the middle against both ends, each end against the other two.
    float three[] = {10, 2, 8};
    vz_perc_freqsmooth(three, 3);
    EXPECT_EQ(three[0], 5.0f);
    EXPECT_EQ(three[1], 2.0f);
    EXPECT_EQ(three[2], 6.0f);
}

TEST(PercSmooth, MinimumSmoothingNeverRaisesAndKeepsConstants) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    for (int n = 3; n <= 40; ++n) {
        std::vector<float> v(n);
        for (float& e : v) e = u(rng);
        std::vector<float> s = v;
        vz_perc_freqsmooth(s.data(), n);
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            EXPECT_LE(s[i], v[i]) << "n " << n << " index " << i;
            changed |= s[i] != v[i];
        }
        EXPECT_TRUE(changed) << "n " << n;

        std::vector<float> c(n, 2.75f);
        vz_perc_freqsmooth(c.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(c[i], 2.75f) << "n " << n << " index " << i;
    }
}

TEST(PercSmooth, OctaveSmoothingMeansAndRms) {
    // Two octaves: the range of element i (k = i + 1) is k/2 .. 2k - 1 exactly.
    const int n = 40;
    const std::vector<float> v = randomValues(n, 21, -1.0f, 1.0f);
    for (float mode : {0.0f, 1.0f}) {
        std::vector<float> s = v, work(n);
        vz_perc_octave_smoothing(s.data(), work.data(), n, 2.0f, mode);
        for (int i = 0; i < n; ++i) {
            const int k = i + 1, lo = k / 2, hi = std::min(2 * k, n);
            double sum = 0;
            for (int m = lo; m < hi; ++m) sum += mode == 0.0f ? v[m] : (double)v[m] * v[m];
            const double want = mode == 0.0f ? sum / (hi - lo) : std::sqrt(sum / (hi - lo));
            EXPECT_NEAR(s[i], want, 1e-6) << "mode " << mode << " index " << i;
        }
    }
}

TEST(PercSmooth, OctaveSmoothingLeavesValuesAloneWhenItCannotAverage) {
    const int n = 16;
    const std::vector<float> v = randomValues(n, 31, -1.0f, 1.0f);
    std::vector<float> work(n);
    // Other modes change nothing.
    std::vector<float> s = v;
    vz_perc_octave_smoothing(s.data(), work.data(), n, 1.0f, 2.0f);
    EXPECT_EQ(0, std::memcmp(s.data(), v.data(), n * sizeof(float)));
    // A span so narrow that every range is empty: values stay (negative ones
    // too, which an RMS would have turned positive).
    for (float mode : {0.0f, 1.0f}) {
        s = v;
        vz_perc_octave_smoothing(s.data(), work.data(), n, 1e-8f, mode);
        EXPECT_EQ(0, std::memcmp(s.data(), v.data(), n * sizeof(float))) << "mode " << mode;
    }
    // A constant stays constant under both averages.
    for (float mode : {0.0f, 1.0f}) {
        s.assign(n, 0.5f);
        vz_perc_octave_smoothing(s.data(), work.data(), n, 1.0f / 3.0f, mode);
        for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(s[i], 0.5f) << "mode " << mode << " index " << i;
    }
}

} // namespace
