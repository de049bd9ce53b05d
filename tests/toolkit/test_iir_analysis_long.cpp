// Long runs of the first-order low-pass in biquad layout, whose cancelling
// pole sits next to z = -1: 1e7 noise samples through the float runner must
// track a double-precision run of the same stored coefficients as well at the
// end as at the start. The control shows what the one-float nudge of a1
// prevents: the formula's own coefficients at the corner where they put the
// pole furthest outside (|p| = 1.00000084) let the error grow a hundredfold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "abdec/common/iir/vz_iir.h"

namespace {

// The sanitizer build runs 2e6 samples and checks only that the error stays
// finite and small: its arithmetic is the same, and the drift needs the full
// length to show.
#if defined(__SANITIZE_ADDRESS__)
const bool kJudgeDrift = false;
const long kSamples = 2000000;
#else
const bool kJudgeDrift = true;
const long kSamples = 10000000;
#endif

// Uniform noise in [-0.5, 0.5) from a hash of the sample index.
inline float hashed_noise(uint32_t t) {
    uint32_t x = t * 0x9E3779B9u + 7u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return 0.5f * (float(x >> 8) * (2.0f / 16777216.0f) - 1.0f);
}

// RMS of float run minus double run over ten consecutive windows.
std::vector<double> window_errors(const vz_iir_cf2& c, long samples) {
    const int block = 4096;
    const long window = samples / 10;
    std::vector<float> x(block), y(block);
    float h[4] = {};
    double d[4] = {}; // x1, x2, y1, y2
    std::vector<double> sum(10, 0.0);
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    for (long at = 0; at < samples; at += block) {
        const int n = int(std::min<long>(block, samples - at));
        for (int i = 0; i < n; ++i) x[size_t(i)] = hashed_noise(uint32_t(at + i));
        vz_iir_filter2(h, x.data(), y.data(), n, c);
        for (int i = 0; i < n; ++i) {
            const double in = x[size_t(i)];
            const double out = b0 * in + b1 * d[0] + b2 * d[1] - a2 * d[3] - a1 * d[2];
            d[1] = d[0];
            d[0] = in;
            d[3] = d[2];
            d[2] = out;
            const double e = double(y[size_t(i)]) - out;
            sum[size_t(std::min<long>((at + i) / window, 9))] += e * e;
        }
    }
    for (double& s : sum) s = std::sqrt(s / double(window));
    return sum;
}

// Worst window of the second half against the worst of the first: a random
// walk of rounding errors stays within a factor of about 2, a pole outside
// the circle grows without bound.
double growth(const std::vector<double>& e) {
    return *std::max_element(e.begin() + 5, e.end()) / *std::max_element(e.begin(), e.begin() + 5);
}

bool all_finite(const std::vector<double>& e) {
    for (double v : e)
        if (!std::isfinite(v)) return false;
    return true;
}

// The corner of the 3,285-corner grid (20 Hz .. 24 kHz at 48 kHz) where the
// un-nudged formula puts its z = -1 pole furthest outside the unit circle.
float worst_formula_corner(vz_iir_cf2* formula) {
    double worst = 0.0;
    float at = 0.0f;
    for (int i = 0; i < 3285; ++i) {
        const float fc = std::fmin(20.0f * std::pow(1200.0f, float(i) / 3284.0f), 0.49f * 48000.0f);
        const float K = std::tan(3.1415927f * fc / 48000.0f), d = 1.0f / (1.0f + K);
        const vz_iir_cf2 c = {K * d, 2.0f * K * d, K * d, 2.0f * K * d, (K - 1.0f) * d};
        const double a1 = c.a1, a2 = c.a2;
        const double p = std::fabs((-a1 - std::sqrt(a1 * a1 - 4.0 * a2)) / 2.0);
        if (p > worst) {
            worst = p;
            at = fc;
            *formula = c;
        }
    }
    return at;
}

TEST(IirLongRun, NudgedFirstOrderLowPassDoesNotDrift) {
    vz_iir_cf2 formula;
    const float worst = worst_formula_corner(&formula);
    for (float fc : {1000.0f, 0.49f * 48000.0f, worst}) {
        vz_iir_cf2 c;
        vz_iir_lpbutter1(&c, fc, 48000.0f);
        ASSERT_GT(1.0 - double(c.a1) + double(c.a2), 0.0) << fc;
        const std::vector<double> e = window_errors(c, kSamples);
        ASSERT_TRUE(all_finite(e)) << fc;
        EXPECT_LT(*std::max_element(e.begin(), e.end()), 1e-2) << fc;
        if (kJudgeDrift) {
            EXPECT_LE(growth(e), 4.0) << "fc " << fc << ": first " << e[0] << " last " << e[9];
        }
    }
}

TEST(IirLongRun, FormulaWithoutTheNudgeDrifts) {
    if (!kJudgeDrift) GTEST_SKIP() << "needs the full run length";
    vz_iir_cf2 formula;
    worst_formula_corner(&formula);
    ASSERT_LT(1.0 - double(formula.a1) + double(formula.a2), 0.0) << "control no longer outside the circle";
    const std::vector<double> e = window_errors(formula, kSamples);
    EXPECT_GT(growth(e), 20.0) << "first " << e[0] << " last " << e[9];
}

} // namespace
