// Input band limits: a limit the filter bank refuses switches that section
// off instead of keeping an older design; limits at or above Nyquist stay
// stable for a minute of noise.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using enginetest::Signal;

namespace {

// Amplitude of y relative to a sine of amplitude a, from the RMS over [from, to).
double relativeAmplitude(const std::vector<float>& y, double a, int from, int to) {
    return enginetest::rms(y, from, to) * std::sqrt(2.0) / a;
}

Signal sineOnW(int n, double f, double fs, float a) {
    Signal in(4, std::vector<float>(n, 0.0f));
    in[0] = enginetest::sine(n, f, fs, a);
    return in;
}

} // namespace

// A first limit is designed; a second one outside the designable range
// (below 20 Hz, or 0) leaves the section off, so a tone the first limit
// removed now passes at unit gain.
TEST(BandLimit, RefusedLimitPassesTheSignal) {
    testsupport::ScopedFlushDenormals ftz;
    struct Row {
        const char* what;
        float low1, high1, low2, high2;
        double tone;
        double firstAtMost; // relative amplitude under the first limits
    } rows[] = {
        {"low 100 then 0", 100, 10000, 0, 10000, 30, 0.1},        {"low 100 then 10", 100, 10000, 10, 10000, 30, 0.1},
        {"low 100 then 19.9", 100, 10000, 19.9f, 10000, 30, 0.1}, {"high 1000 then 5", 20, 1000, 20, 5, 15000, 0.01},
        {"high 1000 then 0", 20, 1000, 20, 0, 15000, 0.01},
    };
    const int fs = 48000, n = 2 * fs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e(VZ_OUT_FUMA, fs, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.band_filter = 1;
            c.band_low = row.low1;
            c.band_high = row.high1;
        });
        const Signal in = sineOnW(n, row.tone, fs, 0.5f);
        Signal first = e.run(in, 480);
        EXPECT_LT(relativeAmplitude(first[0], 0.5, fs, n), row.firstAtMost);
        e.config.band_low = row.low2;
        e.config.band_high = row.high2;
        e.update();
        Signal second = e.run(in, 480);
        EXPECT_NEAR(relativeAmplitude(second[0], 0.5, fs, n), 1.0, 1e-3);
    }
    // Never designed at all: the section passes from the start.
    Engine e(VZ_OUT_FUMA, fs, VZ_IN_FUMA, 512, [](vz_abdec_setup&, vz_abdec_config& c) {
        c.band_filter = 1;
        c.band_low = 0;
    });
    Signal out = e.run(sineOnW(n, 30, fs, 0.5f), 480);
    EXPECT_NEAR(relativeAmplitude(out[0], 0.5, fs, n), 1.0, 1e-3);
}
