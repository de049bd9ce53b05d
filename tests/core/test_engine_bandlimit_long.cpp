// Input band limits at or above Nyquist: the designers cap their corners
// below fs/2, so a minute of noise through them stays at its level. (A
// low-pass designed at fs/2 itself has a double pole at z = -1 and grows
// without bound; the final clip would hide that as full-scale noise.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using enginetest::Signal;

TEST(BandLimitLong, LimitsAtNyquistStayBounded) {
    testsupport::ScopedFlushDenormals ftz;
    struct Row {
        float fs, low, high;
        double minRatio; // lowest output/input RMS expected
    } rows[] = {
        {48000, 100, 24000, 0.9},
        {44100, 100, 22050, 0.9},
        {11025, 100, 10000, 0.8},   // above Nyquist
        {48000, 24000, 24000, 0.0}, // a high-pass at the cap removes nearly everything
    };
    const float amplitude = 0.2f;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fs << " Hz, band " << row.low << ".." << row.high);
        Engine e(VZ_OUT_FUMA, row.fs, VZ_IN_FUMA, 4096, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.band_filter = 1;
            c.band_low = row.low;
            c.band_high = row.high;
        });
        const int second = (int)row.fs;
        double worstPeak = 0.0, lastRatio = 0.0;
        for (int k = 0; k < 60; ++k) {
            Signal in = enginetest::noise(4, second, 200 + k, amplitude);
            Signal out = e.run(in, 4096);
            for (int c = 0; c < 4; ++c) worstPeak = std::max(worstPeak, enginetest::peak(out[c], 0, second));
            lastRatio = enginetest::rms(out[1], 0, second) / enginetest::rms(in[1], 0, second);
        }
        EXPECT_LE(worstPeak, 2.0 * amplitude);
        EXPECT_GE(lastRatio, row.minRatio);
        EXPECT_LE(lastRatio, 1.1);
    }
}
