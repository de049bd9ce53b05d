// Signal paths with synthesised plane waves: latency at every rate, the
// A-format capsule model, virtual-microphone gains against first-order
// patterns computed here from the layouts, and the mounting and rotation
// invariances.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using enginetest::Signal;

namespace {

using ConfigEdit = std::function<void(vz_abdec_setup&, vz_abdec_config&)>;

} // namespace

// An impulse on each channel comes out on that channel alone, exactly
// `latency` samples later, at every supported rate.
TEST(PlaneWave, ImpulseLatencyAtEveryRate) {
    testsupport::ScopedFlushDenormals ftz;
    for (float fs : {11025.f, 22050.f, 44100.f, 48000.f, 88200.f, 96000.f, 176400.f, 192000.f}) {
        SCOPED_TRACE(fs);
        Engine e(VZ_OUT_FUMA, fs, VZ_IN_FUMA, 256);
        const int L = e.setup.latency;
        ASSERT_EQ(L, 2 * (int)(fs * 0.01f));
        const int n = 4 * L + 4000;
        Signal in(4, std::vector<float>(n, 0.0f));
        int at[4];
        for (int c = 0; c < 4; ++c) {
            at[c] = 1000 + 577 * c;
            in[c][at[c]] = 0.8f;
        }
        Signal out = e.run(in, 256);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            for (int t = 0; t < n; ++t) {
                bool pulse = false;
                for (int k = 0; k < 4; ++k) pulse = pulse || (k == c && t == at[k] + L);
                ASSERT_NEAR(out[c][t], pulse ? 0.8f : 0.0f, 2e-6) << "sample " << t;
            }
        }
    }
}

// Ideal cardioid capsules 0.38890874 (1 + u_i . u) s, with the wave along
// capsule 1, give W = s / sqrt 2 and X = Y = Z = s / sqrt 3.
TEST(PlaneWave, AFormatAlongCapsuleOne) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 48000;
    const std::vector<float> s = enginetest::monoNoise(n, 61, 0.4f);
    const double capsule[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    const double u[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    Signal in(4, std::vector<float>(n));
    for (int i = 0; i < 4; ++i) {
        double cosine = 0.0;
        for (int k = 0; k < 3; ++k) cosine += capsule[i][k] / std::sqrt(3.0) * u[k];
        for (int t = 0; t < n; ++t) in[i][t] = (float)(0.38890874 * (1.0 + cosine) * s[t]);
    }
    const double want[4] = {0.70711, 0.57735, 0.57735, 0.57735};
    for (int align : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "phase alignment " << align);
        Engine e(VZ_OUT_FUMA, 48000, VZ_IN_AFORMAT, 512,
                 [align](vz_abdec_setup&, vz_abdec_config& c) { c.mic_phasealign = align; });
        Signal out = e.run(in, 333);
        const int L = e.setup.latency;
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(enginetest::fitGain(out[c], s, L, L, n), want[c], 1e-4) << "channel " << c;
            EXPECT_LE(enginetest::maxDeviation(out[c], s, want[c], L, L, n), 1e-4) << "channel " << c;
        }
    }
}

// 5.1 with cardioids and no beamforming, a wave from the left front
// loudspeaker's direction: (1/sqrt 2)(0.5 + 0.5 cos gamma) per beam.
TEST(PlaneWave, FivePointOneCardioids) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 24000;
    const std::vector<float> s = enginetest::monoNoise(n, 71, 0.4f);
    Engine e(VZ_OUT_5_1, 48000, VZ_IN_FUMA, 512, [](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = 0; });
    Signal out = e.run(enginetest::fumaPlaneWave(s, -45, 0), 512);
    const int L = e.setup.latency;
    const struct {
        int channel;
        double gain;
    } expect[] = {{0, 0.7071}, {1, 0.3536}, {2, 0.6036}, {4, 0.3536}, {5, 0.0}};
    for (const auto& x : expect) {
        EXPECT_NEAR(enginetest::fitGain(out[x.channel], s, L, L, n), x.gain, 1e-4) << "channel " << x.channel;
        EXPECT_LE(enginetest::maxDeviation(out[x.channel], s, x.gain, L, L, n), 2e-4) << "channel " << x.channel;
    }
}

// 7.1.4 without beamforming: every loudspeaker channel is
// (1/sqrt 2)(p + (1 - p) cos gamma) of the wave, gamma being the angle
// between the wave and the loudspeaker's beam as the layout and the
// settings place it (computed here, not taken from the engine).
TEST(PlaneWave, SevenOneFourFirstOrderPatterns) {
    struct Speaker {
        int channel;
        double azimuth, elevation; // table direction after the width rule, degrees
        int group;                 // 0 centre, 1 front, 2 surround, 3 rear, 4 upper front, 5 upper surround
    };
    // Widths of preset 9: front 90, surround 140, rear 60, upper 90; upper
    // tilts 35.
    const Speaker speakers[] = {
        {0, -45, 0, 1}, {1, 45, 0, 1},   {2, 0, 0, 0},   {4, -110, 0, 2},   {5, 110, 0, 2},   {6, -150, 0, 3},
        {7, 150, 0, 3}, {8, -45, 35, 4}, {9, 45, 35, 4}, {10, -135, 35, 5}, {11, 135, 35, 5},
    };
    struct Setting {
        const char* what;
        double patterns[6]; // per group
        double rotation, elevation;
    } settings[] = {
        {"cardioids", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 0, 0},
        {"mixed patterns", {1.0, 0.25, 0.0, 0.75, 0.4, 0.6}, 0, 0},
        {"rotated and raised", {0.3, 0.5, 0.2, 0.1, 0.9, 0.0}, 30, 10},
    };
    struct Source {
        double azimuth, elevation;
    } sources[] = {{0, 0}, {-100, 20}, {160, -30}, {60, 70}};
    testsupport::ScopedFlushDenormals ftz;
    const int n = 9600;
    const std::vector<float> s = enginetest::monoNoise(n, 81, 0.3f);
    for (const Setting& set : settings) {
        for (const Source& src : sources) {
            SCOPED_TRACE(testing::Message() << set.what << ", source " << src.azimuth << "/" << src.elevation);
            Engine e(VZ_OUT_7_1_4, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
                c.bf_on = 0;
                c.c_polar = (float)set.patterns[0];
                c.lr_polar = (float)set.patterns[1];
                c.lsrs_polar = (float)set.patterns[2];
                c.rlsrrs_polar = (float)set.patterns[3];
                c.flufru_polar = (float)set.patterns[4];
                c.rlurru_polar = (float)set.patterns[5];
                c.global_rotation = (float)set.rotation;
                c.global_elevation = (float)set.elevation;
            });
            Signal out = e.run(enginetest::fumaPlaneWave(s, src.azimuth, src.elevation), 480);
            const int L = e.setup.latency;
            const enginetest::Vec3 wave = enginetest::direction(src.azimuth, src.elevation);
            for (const Speaker& sp : speakers) {
                // Raising the field lifts the centre and front beams and
                // lowers the surround and rear ones; rotation turns them all.
                const bool back = sp.group == 2 || sp.group == 3 || sp.group == 5;
                const double el = sp.elevation + (back ? -set.elevation : set.elevation);
                const enginetest::Vec3 beam = enginetest::direction(sp.azimuth + set.rotation, el);
                const double p = set.patterns[sp.group];
                const double want = (p + (1 - p) * enginetest::dot(wave, beam)) / std::sqrt(2.0);
                EXPECT_NEAR(enginetest::fitGain(out[sp.channel], s, L, L, n), want, 1e-4) << "channel " << sp.channel;
                EXPECT_LE(enginetest::maxDeviation(out[sp.channel], s, want, L, L, n), 1e-4)
                    << "channel " << sp.channel;
            }
        }
    }
}

// Turning the microphone by x about the vertical axis and turning the beams
// by x give the same loudspeaker signals for horizontal sources.
TEST(PlaneWave, MicYawEqualsGlobalRotation) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 19200;
    const std::vector<float> s = enginetest::monoNoise(n, 91, 0.3f);
    for (int out : {VZ_OUT_5_1, VZ_OUT_7_1_4}) {
        for (int bf : {0, 1}) {
            for (float x : {30.0f, -100.0f, 170.0f}) {
                SCOPED_TRACE(testing::Message() << "outformat " << out << " bf " << bf << " angle " << x);
                Signal wave = enginetest::fumaPlaneWave(s, 20, 0);
                Engine yaw(out, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
                    c.bf_on = bf;
                    c.mic_yaw = x;
                });
                Engine rot(out, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
                    c.bf_on = bf;
                    c.global_rotation = x;
                });
                Signal a = yaw.run(wave, 480), b = rot.run(wave, 480);
                double worst = 0.0, level = 0.0;
                for (size_t c = 0; c < a.size(); ++c) {
                    worst = std::max(worst, enginetest::maxDeviation(a[c], b[c], 1.0, 0, 0, n));
                    level = std::max(level, enginetest::peak(b[c], 0, n));
                }
                EXPECT_GT(level, 0.05);
                EXPECT_LE(worst, bf ? 1e-4 : 1e-5);
            }
        }
    }
}

// Mounting: inverted negates Y and Z; horizontal gives X <- Z, Z <- -X; both
// apply horizontal first.
TEST(PlaneWave, MountingFlags) {
    struct Row {
        const char* what;
        int horizontal, inverted;
        int from[4];    // output channel c carries input channel from[c] ...
        double sign[4]; // ... times sign[c]
    } rows[] = {
        {"upright", 0, 0, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {"inverted", 0, 1, {0, 1, 2, 3}, {1, 1, -1, -1}},
        {"horizontal", 1, 0, {0, 3, 2, 1}, {1, 1, 1, -1}},
        {"horizontal and inverted", 1, 1, {0, 3, 2, 1}, {1, 1, -1, 1}},
    };
    testsupport::ScopedFlushDenormals ftz;
    const int n = 9600;
    Signal in = enginetest::noise(4, n, 101, 0.4f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.mic_horizontal = row.horizontal;
            c.mic_inverted = row.inverted;
        });
        Signal out = e.run(in, 100);
        const int L = e.setup.latency;
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(enginetest::maxDeviation(out[c], in[row.from[c]], row.sign[c], L, L, n), 1e-5) << "channel " << c;
    }
}

// An input code the engine does not know reads four channels and converts
// nothing, exactly as FuMa input.
TEST(PlaneWave, UnknownInputCodeReadsAsFuma) {
    testsupport::ScopedFlushDenormals ftz;
    Signal in = enginetest::noise(4, 9600, 251, 0.3f);
    for (int out : {VZ_OUT_FUMA, VZ_OUT_5_1}) {
        SCOPED_TRACE(testing::Message() << "outformat " << out);
        Engine fuma(out, 48000, VZ_IN_FUMA, 512), other(out, 48000, 7, 512);
        ASSERT_EQ(other.setup.nin, 4);
        Signal a = fuma.run(in, 512), b = other.run(in, 512);
        for (size_t c = 0; c < a.size(); ++c) EXPECT_EQ(a[c], b[c]) << "channel " << c;
    }
}

// AmbiX input: W x 0.70710677 and ACN order W Y Z X turned into W X Y Z.
TEST(PlaneWave, AmbixInputToFuma) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 9600;
    Signal in = enginetest::noise(4, n, 271, 0.3f);
    Engine e(VZ_OUT_FUMA, 48000, VZ_IN_AMBIX, 512);
    Signal out = e.run(in, 300);
    const int L = e.setup.latency;
    const int from[4] = {0, 3, 1, 2};
    const double scale[4] = {0.70710677, 1, 1, 1};
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(enginetest::maxDeviation(out[c], in[from[c]], scale[c], L, L, n), 1e-5) << "channel " << c;
}

// Mid-side input: the figure-of-eight channels (1, and 3 for four channels)
// pass the side EQ, a fourth-order high-pass at 100 Hz with a +6 dB bell
// there, so a 30 Hz tone on them is lost while one on the cardioids passes.
// Three channels behave as four with a silent fourth.
TEST(PlaneWave, MidSideInput) {
    testsupport::ScopedFlushDenormals ftz;
    const int fs = 48000, n = fs;
    auto level = [&](int informat, int channel, double f) {
        Engine e(VZ_OUT_FUMA, fs, informat, 512);
        Signal in(4, std::vector<float>(n, 0.0f));
        in[channel] = enginetest::sine(n, f, fs, 0.3f);
        Signal out = e.run(in, 512);
        double energy = 0.0;
        for (const auto& ch : out) energy += std::pow(enginetest::rms(ch, n / 2, n), 2.0);
        return std::sqrt(energy);
    };
    struct Row {
        int informat, channel;
        bool sideEq;
    } rows[] = {
        {VZ_IN_MS3, 0, false}, {VZ_IN_MS3, 1, true},  {VZ_IN_MS3, 2, false}, {VZ_IN_MS4, 0, false},
        {VZ_IN_MS4, 1, true},  {VZ_IN_MS4, 2, false}, {VZ_IN_MS4, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "informat " << row.informat << " channel " << row.channel);
        const double low = level(row.informat, row.channel, 30), mid = level(row.informat, row.channel, 1000);
        EXPECT_GT(mid, 0.05);
        if (row.sideEq) {
            EXPECT_LT(enginetest::dB(low / mid), -35.0);
        } else {
            EXPECT_NEAR(enginetest::dB(low / mid), 0.0, 0.05);
        }
    }

    Signal in = enginetest::noise(4, n, 281, 0.3f);
    std::fill(in[3].begin(), in[3].end(), 0.0f);
    for (int out : {VZ_OUT_FUMA, VZ_OUT_7_1_4}) {
        SCOPED_TRACE(testing::Message() << "outformat " << out);
        Engine three(out, fs, VZ_IN_MS3, 512), four(out, fs, VZ_IN_MS4, 512);
        ASSERT_EQ(three.setup.nin, 3);
        Signal a = three.run(in, 512), b = four.run(in, 512);
        for (size_t c = 0; c < a.size(); ++c) EXPECT_EQ(a[c], b[c]) << "channel " << c;
    }
}
