// Long runs of every equaliser section type at its extremes: the float
// cascade must track a double-precision run of the same coefficients as well
// at the end of a long noise run as at its start, and stay finite. The two
// negative controls show what the corner limit and the rounding guard
// prevent: a corner at fs/2 fails the drift check within seconds, and an
// unguarded rounding leaves a pole on z = 1 that never forgets its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/common/iir/vz_iir.h"
#include "abdec/modules/vz_peq.h"
#include "tests/support/alloc_counter.h"
#include "tests/toolkit/iir_helpers.h"

namespace {

// The windows compared are a tenth of the run each. Poles near z = 1 (corners
// at 20 Hz) give the error a correlation time of up to a few 1e5 samples, so those
// runs take 1e7 samples (windows of 1e6); the 24 kHz extremes settle within a
// few hundred samples and take 2e6. The sanitizer build runs every design for
// 2e5 samples and checks only that the output stays finite: its arithmetic is
// the same, and its short windows could not judge slow drift.
#if defined(__SANITIZE_ADDRESS__)
const bool kJudgeDrift = false;
const long kSlowRun = 200000;
const long kFastRun = 200000;
#else
const bool kJudgeDrift = true;
const long kSlowRun = 10000000;
const long kFastRun = 2000000;
#endif

struct Drift {
    double first = 0.0; // RMS of float - double over the first tenth
    double last = 0.0;  // ... over the last tenth
    bool finite = true;
};

// Double-precision direct form I of the same stored coefficients, one block
// at a time, all sections per sample (their recursions overlap in flight).
template <bool First, int Biquads>
void double_block(const vz_iir_cfNf& cf, double* hist, const float* in, double* out, int n) {
    const double c1[3] = {cf.first.b0, cf.first.b1, cf.first.a1};
    double c2[VZ_IIR_NBIQUADS][5];
    for (int k = 0; k < Biquads; ++k) {
        const vz_iir_cf2& b = cf.biquad[k];
        c2[k][0] = b.b0, c2[k][1] = b.b1, c2[k][2] = b.b2, c2[k][3] = b.a1, c2[k][4] = b.a2;
    }
    // Local copy, so that the history stays in registers (out may alias it).
    double h[2 + 4 * VZ_IIR_NBIQUADS];
    for (int i = 0; i < 2 + 4 * Biquads; ++i) h[i] = hist[i];
    for (int i = 0; i < n; ++i) {
        double x = in[i];
        if (First) {
            const double y = c1[0] * x + c1[1] * h[0] - c1[2] * h[1];
            h[0] = x;
            h[1] = y;
            x = y;
        }
        for (int k = 0; k < Biquads; ++k) {
            double* s = h + 2 + 4 * k; // x1, x2, y1, y2
            const double y = c2[k][0] * x + c2[k][1] * s[0] + c2[k][2] * s[1] - c2[k][3] * s[2] - c2[k][4] * s[3];
            s[1] = s[0];
            s[0] = x;
            s[3] = s[2];
            s[2] = y;
            x = y;
        }
        out[i] = x;
    }
    for (int i = 0; i < 2 + 4 * Biquads; ++i) hist[i] = h[i];
}

using DoubleBlock = void (*)(const vz_iir_cfNf&, double*, const float*, double*, int);

template <bool First> DoubleBlock pick(int biquads) {
    switch (biquads) {
    case 0: return double_block<First, 0>;
    case 1: return double_block<First, 1>;
    case 2: return double_block<First, 2>;
    case 3: return double_block<First, 3>;
    default: return double_block<First, 4>;
    }
}

// Uniform noise in [-amplitude, amplitude) from a hash of the sample index, so
// blocks are generated without a serial dependency.
inline float hashed_noise(uint32_t seed, uint32_t t, float amplitude) {
    uint32_t x = t * 0x9E3779B9u + seed;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return amplitude * (float(x >> 8) * (2.0f / 16777216.0f) - 1.0f);
}

Drift run(const vz_iir_cfNf& cf, long samples, float amplitude, uint32_t seed) {
    const long window = samples / 10;
    const int block = 4096;
    std::vector<float> buf(block), in(block);
    std::vector<double> ref(block);
    double h[2 + 4 * VZ_IIR_NBIQUADS] = {};
    const DoubleBlock reference = (cf.order & 1) ? pick<true>(cf.order / 2) : pick<false>(cf.order / 2);
    vz_iir_stateNf st = {};
    Drift d;
    double e_first = 0.0, e_last = 0.0;
    for (long at = 0; at < samples; at += block) {
        const int n = int(std::min<long>(block, samples - at));
        for (int i = 0; i < n; ++i) in[i] = buf[i] = hashed_noise(seed, uint32_t(at + i), amplitude);
        vz_iir_filterNf(&st, buf.data(), buf.data(), n, cf);
        reference(cf, h, in.data(), ref.data(), n);
        uint32_t bad = 0; // all exponent bits set: NaN or infinite
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &buf[i], sizeof bits);
            bad |= uint32_t((bits & 0x7F800000u) == 0x7F800000u);
        }
        if (bad) d.finite = false;
        const long last_from = samples - window;
        const int first_end = int(std::clamp<long>(window - at, 0, n));
        for (int i = 0; i < first_end; ++i) {
            const double e = double(buf[i]) - ref[i];
            e_first += e * e;
        }
        for (int i = int(std::clamp<long>(last_from - at, 0, n)); i < n; ++i) {
            const double e = double(buf[i]) - ref[i];
            e_last += e * e;
        }
    }
    d.first = std::sqrt(e_first / window);
    d.last = std::sqrt(e_last / window);
    return d;
}

bool holds(const Drift& d) { return d.finite && d.last <= 2.0 * d.first + 1e-6; }

struct Extreme {
    float f, gaindB, Q;
};

bool uses_gain(int type) {
    return type == 3 || type == 4 || type == 10 || type == 11 || type == 12 || type == 16 || type == 17 || type == 22 ||
           type == 23;
}
bool uses_q(int type) { return type == 12 || type == 13; }

std::vector<Extreme> extremes(int type) {
    std::vector<Extreme> v;
    for (float f : {20.0f, 24000.0f})
        for (float g : {-24.0f, 24.0f})
            for (float Q : {0.1f, 100.0f}) {
                if (!uses_gain(type) && g != -24.0f) continue;
                if (!uses_q(type) && Q != 0.1f) continue;
                v.push_back({f, g, Q});
            }
    return v;
}

class LongRun : public testing::TestWithParam<std::tuple<float, int>> {};

TEST_P(LongRun, FloatCascadeTracksDoubleRunToTheEnd) {
    const float fs = std::get<0>(GetParam());
    const int type = std::get<1>(GetParam());
    for (const Extreme& x : extremes(type)) {
        vz_peq_bank bank;
        vz_peq_channel ch;
        static vz_peq_buffer buf; // 29 kB: kept off the stack
        {
            testsupport::AllocationScope scope;
            ASSERT_EQ(vz_peq_init(&bank, &ch, &buf, 1, 1, 480, fs, 0), 0);
            ASSERT_EQ(vz_peq_update(&bank, &ch, &buf, 0, {type, x.f}, 0, {x.gaindB, x.Q}, 0.0f, 0.0f), 0);
            ASSERT_EQ(scope.allocations(), 0);
        }
        const Drift d = run(ch.section[0], x.f < 100.0f ? kSlowRun : kFastRun, 0.5f, 1000u + unsigned(type));
        if (std::getenv("PELLORAN_LONGRUN_VERBOSE")) // margins: the check needs ratio <= 2
            std::printf("type %d f %g gain %g Q %g fs %g: ratio %.3f\n", type, x.f, x.gaindB, x.Q, fs,
                        d.last / d.first);
        EXPECT_TRUE(kJudgeDrift ? holds(d) : d.finite)
            << "type " << type << " f " << x.f << " gain " << x.gaindB << " Q " << x.Q << " fs " << fs << ": first "
            << d.first << " last " << d.last;
    }
}

std::string long_run_name(const testing::TestParamInfo<std::tuple<float, int>>& info) {
    return "fs" + std::to_string(int(std::get<0>(info.param))) + "_type" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, LongRun,
                         testing::Combine(testing::Values(44100.0f, 48000.0f, 192000.0f), testing::Range(1, 24)),
                         long_run_name);

// Negative control 1: the order-2 low-pass designed at fs/2 instead of
// 0.49 fs is {1, 2, 1, 2, 1}: in exact arithmetic its zeros cancel the double
// pole at z = -1, but float rounding excites that pole, and the error grows
// like t^1.5 (about 0.1 after 1 s, 2.5 after 4 s at 48 kHz on noise in +-1).
// Ten seconds make the failure certain for any noise.
TEST(LongRunControls, CornerAtHalfTheRateFails) {
    vz_iir_cfNf cf = {};
    cf.order = 2;
    cf.biquad[0] = {1.0f, 2.0f, 1.0f, 2.0f, 1.0f};
    const Drift d = run(cf, 480000, 1.0f, 5u);
    EXPECT_FALSE(holds(d)) << "first " << d.first << " last " << d.last;
    EXPECT_GT(d.last, 10.0 * d.first);
}

// Negative control 2: the 192 kHz order-2 high-shelf cut at 20 Hz, -24 dB, as
// the formulas give it before the rounding guard: 1 + a1 + a2 = 0 in float, a
// pole on z = 1. The section never forgets: after a burst of DC its output
// keeps its level through any amount of silence, where the stored (guarded)
// design decays to nothing.
TEST(LongRunControls, UnguardedHighShelfCutNeverForgets) {
    const double pi = iirtest::kPi, fs = 192000.0, N = 2.0;
    const double r = std::pow(std::pow(10.0, 0.05 * -24.0), 1.0 / N);
    const double K = std::tan(pi * 20.0 * r / fs), s = std::sin(pi / 4.0);
    const double D = 1.0 + 2.0 * K * s + K * K, A = 1.0 - 2.0 * K * s + K * K;
    vz_iir_cfNf unguarded = {};
    unguarded.order = 2;
    unguarded.biquad[0] = {float((r * r + 2.0 * r * K * s + K * K) / D), float(2.0 * (K * K - r * r) / D),
                           float((r * r - 2.0 * r * K * s + K * K) / D), float(2.0 * (K * K - 1.0) / D), float(A / D)};
    ASSERT_LE(1.0 + double(unguarded.biquad[0].a1) + double(unguarded.biquad[0].a2), 0.0)
        << "control no longer unstable";
    vz_iir_cfNf guarded;
    vz_iir_hpshelvingf(&guarded, 2, 20.0f, -24.0f, 192000.0f);
    EXPECT_GT(1.0 + double(guarded.biquad[0].a1) + double(guarded.biquad[0].a2), 0.0);

    const int n = 4096;
    std::vector<float> a(n), b(n);
    vz_iir_stateNf sa = {}, sb = {};
    float held = 0.0f;
    for (int k = 0; k < 400; ++k) { // 0.5 s of DC, then 8 s of silence
        const float in = (k < 24) ? 0.5f : 0.0f;
        std::fill(a.begin(), a.end(), in);
        std::fill(b.begin(), b.end(), in);
        vz_iir_filterNf(&sa, a.data(), a.data(), n, unguarded);
        vz_iir_filterNf(&sb, b.data(), b.data(), n, guarded);
        if (k == 48) held = a[n - 1];
    }
    EXPECT_NE(held, 0.0f);
    // After 7.5 s of silence: no decay at all (rounding even lets it creep).
    EXPECT_GE(std::fabs(a[n - 1]), std::fabs(held)) << "the unguarded section should not decay";
    EXPECT_LT(std::fabs(b[n - 1]), 1e-6f * std::fabs(held)) << "the stored design should decay";
}

} // namespace
