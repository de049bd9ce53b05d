// The adaptive beamformer through the whole engine: a source on a beam's
// axis keeps its level while the neighbouring beam loses it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using enginetest::Signal;

// 5.1 with the narrowest beams and a source on L's axis: after 3 s L carries
// 0.7071 s (within 0.5 dB) and R, which a cardioid gives 0.3536 s, falls by
// at least 15 dB.
TEST(Beamforming, SourceOnAxis) {
    testsupport::ScopedFlushDenormals ftz;
    const int fs = 48000, n = 4 * fs, from = 3 * fs;
    for (double azimuth : {-45.0, 45.0}) {
        SCOPED_TRACE(azimuth);
        const int onAxis = azimuth < 0 ? 0 : 1, other = 1 - onAxis;
        const std::vector<float> s = enginetest::monoNoise(n, 191, 0.3f);
        const Signal wave = enginetest::fumaPlaneWave(s, azimuth, 0);
        auto run = [&](int bf) {
            Engine e(VZ_OUT_5_1, fs, VZ_IN_FUMA, 512, [bf](vz_abdec_setup&, vz_abdec_config& c) {
                c.bf_on = bf;
                c.lr_beamwidth = 1;
            });
            return e.run(wave, 512);
        };
        const Signal on = run(1), off = run(0);
        const int L = 960;
        std::vector<float> delayed(n, 0.0f);
        for (int t = L; t < n; ++t) delayed[t] = s[t - L];
        const double source = enginetest::rms(delayed, from, n);
        const double beam = enginetest::rms(on[onAxis], from, n);
        EXPECT_NEAR(enginetest::dB(beam / (0.7071 * source)), 0.0, 0.5);
        const double plain = enginetest::rms(off[other], from, n);
        EXPECT_NEAR(plain / source, 0.3536, 1e-3);
        EXPECT_LE(enginetest::dB(enginetest::rms(on[other], from, n) / plain), -15.0);
    }
}

// The beamformer's direct gain scales what a plane wave on a beam's axis
// gives (its diffuse part is nearly nothing), and the diffuse gain scales
// what a diffuse field gives.
TEST(Beamforming, DirectAndDiffuseGains) {
    testsupport::ScopedFlushDenormals ftz;
    const int fs = 48000, n = 2 * fs, from = fs;
    const std::vector<float> s = enginetest::monoNoise(n, 301, 0.3f);
    const Signal wave = enginetest::fumaPlaneWave(s, -45, 0);
    const Signal diffuse = enginetest::noise(4, n, 302, 0.2f);
    auto level = [&](const Signal& in, float direct, float diff) {
        Engine e(VZ_OUT_5_1, fs, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = 1;
            c.bf_directgain = direct;
            c.bf_diffusegain = diff;
        });
        Signal out = e.run(in, 512);
        return enginetest::rms(out[0], from, n);
    };
    EXPECT_NEAR(enginetest::dB(level(wave, 6, 0) / level(wave, 0, 0)), 6.0, 0.5);
    EXPECT_GT(enginetest::dB(level(diffuse, 0, 10) / level(diffuse, 0, -10)), 6.0);
}
