// Output channels beside the beams: the LFE (low-passed W), the rear pair's
// delay and shelf, group gains and mutes, and the final clip.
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

struct Butter2 {
    double fs, b0, b1, b2, a1, a2;
};
const Butter2 kLfeFilters[] = {
#include "tests/core/fixtures/lfe_butter.inc"
};

using ConfigEdit = std::function<void(vz_abdec_setup&, vz_abdec_config&)>;

// The reference LFE: x delayed, times the gain, through the scipy design in
// double precision.
std::vector<double> referenceLfe(const std::vector<float>& x, int delay, double gain, const Butter2& f) {
    std::vector<double> y(x.size(), 0.0);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t t = 0; t < x.size(); ++t) {
        const double in = t >= (size_t)delay ? gain * x[t - delay] : 0.0;
        const double out = f.b0 * in + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        y[t] = out;
    }
    return y;
}

} // namespace

// The LFE channel is W, delayed like every channel, times lfe_gain, through
// a second-order Butterworth low-pass at 90 Hz.
TEST(Channels, LfeIsLowPassedW) {
    testsupport::ScopedFlushDenormals ftz;
    struct Row {
        int outformat;
        float lfe_gain;
    } rows[] = {{VZ_OUT_5_1, 0}, {VZ_OUT_5_1, 6}, {VZ_OUT_7_1_4, -20}, {VZ_OUT_7_1, 20}};
    for (const Butter2& filter : kLfeFilters) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message()
                         << filter.fs << " Hz, outformat " << row.outformat << ", lfe_gain " << row.lfe_gain);
            Engine e(row.outformat, (float)filter.fs, VZ_IN_FUMA, 512,
                     [&](vz_abdec_setup&, vz_abdec_config& c) { c.lfe_gain = row.lfe_gain; });
            const int n = (int)(filter.fs * 0.5);
            // Loud enough below 90 Hz to be well above the float noise floor,
            // and below full scale after the gain.
            const double g = std::pow(10.0, row.lfe_gain / 20.0);
            const float scale = g > 1.0 ? (float)(1.0 / g) : 1.0f;
            Signal in = enginetest::noise(4, n, 111, 0.25f * scale);
            for (int t = 0; t < n; ++t)
                in[0][t] += 0.2f * scale * (float)std::sin(2 * enginetest::kPi * 40.0 * t / filter.fs);
            Signal out = e.run(in, 512);
            const std::vector<double> want = referenceLfe(in[0], e.setup.latency, g, filter);
            double worst = 0.0, level = 0.0;
            for (int t = 0; t < n; ++t) {
                worst = std::max(worst, std::fabs(out[3][t] - want[t]));
                level = std::max(level, std::fabs(want[t]));
            }
            EXPECT_GT(level, 0.01 * g * scale);
            // The biquad's coefficients are single precision: their rounding
            // alone moves the response near 90 Hz by about 1e-5 at 11025 Hz
            // and 1.6e-3 at 192 kHz, growing with the rate.
            EXPECT_LE(worst, 2e-4 * (filter.fs / 11025.0) * level) << "level " << level;
        }
    }
}

// Nothing but lfe_gain and W reach the LFE channel.
TEST(Channels, LfeIgnoresBeamSettings) {
    testsupport::ScopedFlushDenormals ftz;
    const ConfigEdit edits[] = {
        [](vz_abdec_setup&, vz_abdec_config& c) { c.global_rotation = 77; },
        [](vz_abdec_setup&, vz_abdec_config& c) {
            c.global_elevation = -30;
            c.lr_tilt = 50;
            c.lr_width = 20;
            c.lsrs_width = 160;
            c.rlsrrs_width = 10;
            c.lr_polar = 0.1f;
            c.c_polar = 0.9f;
        },
        [](vz_abdec_setup&, vz_abdec_config& c) {
            c.c_gain = 10;
            c.lr_mute = 1;
            c.lsrs_gain = -10;
            c.rlsrrs_gain = 4;
            c.flufru_mute = 1;
        },
        [](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = 1;
            c.bf_directgain = 5;
            c.bf_diffusegain = -5;
            c.lr_beamwidth = 0.2f;
        },
        [](vz_abdec_setup&, vz_abdec_config& c) {
            c.mic_yaw = 40;
            c.mic_pitch = -20;
            c.mic_horizontal = 1;
            c.mic_inverted = 1;
        },
        [](vz_abdec_setup&, vz_abdec_config& c) {
            c.rlsrrs_delayon = 1;
            c.rlsrrs_shelfon = 1;
        },
    };
    Signal in = enginetest::noise(4, 24000, 121, 0.3f);
    for (int out : {VZ_OUT_5_1, VZ_OUT_7_1, VZ_OUT_7_1_4}) {
        SCOPED_TRACE(testing::Message() << "outformat " << out);
        auto base = [](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = 0;
            c.lfe_gain = 3;
        };
        Engine ref(out, 48000, VZ_IN_AFORMAT, 512, base);
        Signal expect = ref.run(in, 512);
        for (size_t k = 0; k < sizeof edits / sizeof edits[0]; ++k) {
            Engine e(out, 48000, VZ_IN_AFORMAT, 512, [&](vz_abdec_setup& s, vz_abdec_config& c) {
                base(s, c);
                edits[k](s, c);
            });
            Signal y = e.run(in, 512);
            EXPECT_EQ(y[3], expect[3]) << "setting " << k;
        }
    }
}

// The rear delay moves the rear pair (Rls, Rrs) alone. The delay line's
// crossfade settles for about 44 hops after set-up before a first delay
// fades in, so the full delay holds once that fade is through too.
TEST(Channels, RearDelayMovesOnlyTheRearPair) {
    testsupport::ScopedFlushDenormals ftz;
    struct Row {
        int outformat;
        float fs;
        float delayms;
        int samples;           // expected delay
        std::vector<int> rear; // rear channels
    } rows[] = {
        {VZ_OUT_7_1, 48000, 20, 960, {6, 7}},
        {VZ_OUT_7_1_4, 48000, 20, 960, {6, 7}},
        {VZ_OUT_7_1_2, 44100, 5, 221, {6, 7}},
        // The delay line holds 7200 samples: at 96 kHz at most 7200 - hop.
        {VZ_OUT_7_1, 96000, 100, 7200 - 960, {6, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "outformat " << row.outformat << ", " << row.fs << " Hz, " << row.delayms
                                        << " ms");
        const int hop = (int)(row.fs * 0.01f);
        const int n = 300 * hop;
        Signal in = enginetest::noise(4, n, 131, 0.3f);
        auto base = [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = 0;
            c.rlsrrs_delay = row.delayms;
        };
        Engine ref(row.outformat, row.fs, VZ_IN_FUMA, 512, base);
        Engine del(row.outformat, row.fs, VZ_IN_FUMA, 512, [&](vz_abdec_setup& s, vz_abdec_config& c) {
            base(s, c);
            c.rlsrrs_delayon = 1;
        });
        Signal a = ref.run(in, 512), b = del.run(in, 512);
        const int L = ref.setup.latency;
        for (int c = 0; c < ref.setup.nout; ++c) {
            const bool rear = std::find(row.rear.begin(), row.rear.end(), c) != row.rear.end();
            if (!rear) {
                EXPECT_EQ(a[c], b[c]) << "channel " << c;
                continue;
            }
            SCOPED_TRACE(testing::Message() << "channel " << c);
            // Unchanged while the crossfade settles ...
            const int still = L + 40 * hop;
            EXPECT_TRUE(std::equal(a[c].begin(), a[c].begin() + still, b[c].begin()));
            // ... under way after 50 hops ...
            EXPECT_GT(enginetest::maxDeviation(b[c], a[c], 1.0, 0, L + 50 * hop, L + 51 * hop), 1e-3);
            // ... and the whole delay from 200 hops on.
            const int from = L + 200 * hop;
            const double level = enginetest::peak(a[c], from, n);
            EXPECT_GT(level, 0.05);
            EXPECT_LE(enginetest::maxDeviation(b[c], a[c], 1.0, row.samples, from, n), 1e-5 * level / 0.05);
        }
    }
}

// The rear shelf acts on the rear pair only, in whole decibels with the
// fraction dropped toward zero.
TEST(Channels, RearShelfInWholeDecibels) {
    testsupport::ScopedFlushDenormals ftz;
    Signal in = enginetest::noise(4, 24000, 141, 0.3f);
    auto run = [&](int on, float gain) {
        Engine e(VZ_OUT_7_1, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = 0;
            c.rlsrrs_shelfon = on;
            c.rlsrrs_shelfgain = gain;
            c.rlsrrs_shelffreq = 4;
        });
        return e.run(in, 512);
    };
    Signal off = run(0, -3), whole = run(1, -2.0f), fraction = run(1, -2.7f), three = run(1, -3.0f);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        EXPECT_EQ(fraction[c], whole[c]);
        const bool rear = c == 6 || c == 7;
        EXPECT_EQ(whole[c] == off[c], !rear);
        EXPECT_EQ(three[c] == whole[c], !rear);
    }
    // A high shelf leaves the low end: the rear pair's level falls, but by
    // less than the full 2 dB on broadband noise.
    const double before = enginetest::rms(off[6], 4800, 24000), after = enginetest::rms(whole[6], 4800, 24000);
    EXPECT_LT(enginetest::dB(after / before), -0.1);
    EXPECT_GT(enginetest::dB(after / before), -2.0);
}

// Group gains scale their channels by 10^(dB/20); a mute by 10^-9.
TEST(Channels, GroupGainsAndMutes) {
    testsupport::ScopedFlushDenormals ftz;
    Signal in = enginetest::noise(4, 9600, 151, 0.2f);
    Engine ref(VZ_OUT_7_1_4, 48000, VZ_IN_FUMA, 512, [](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = 0; });
    Signal expect = ref.run(in, 512);
    // Channel order L R C LFE Ls Rs Rls Rrs Flu Fru Rlu Rru.
    const int group[12] = {1, 1, 0, -1, 2, 2, 3, 3, 4, 4, 5, 5};
    struct Row {
        const char* what;
        float gain[6]; // centre, front, surround, rear, upper front, upper surround (dB)
        int mute[6];
    } rows[] = {
        {"gains", {3, -4, 6, -6, 2, -10}, {0, 0, 0, 0, 0, 0}},
        {"mutes", {10, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0}},
        {"other mutes", {0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e(VZ_OUT_7_1_4, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = 0;
            c.c_gain = row.gain[0];
            c.lr_gain = row.gain[1];
            c.lsrs_gain = row.gain[2];
            c.rlsrrs_gain = row.gain[3];
            c.flufru_gain = row.gain[4];
            c.rlurru_gain = row.gain[5];
            c.c_mute = row.mute[0];
            c.lr_mute = row.mute[1];
            c.lsrs_mute = row.mute[2];
            c.rlsrrs_mute = row.mute[3];
            c.flufru_mute = row.mute[4];
            c.rlurru_mute = row.mute[5];
        });
        Signal y = e.run(in, 512);
        for (int c = 0; c < 12; ++c) {
            const int g = group[c];
            if (g < 0) {
                EXPECT_EQ(y[c], expect[c]) << "LFE";
                continue;
            }
            const double want = row.mute[g] ? 1e-9 : std::pow(10.0, row.gain[g] / 20.0);
            double worst = 0.0;
            for (int t = 0; t < 9600; ++t) worst = std::max(worst, std::fabs(y[c][t] - want * expect[c][t]));
            EXPECT_LE(worst, 1e-6 * want) << "channel " << c;
        }
    }
}

// Every sample leaves clipped to -1..1, also with compressor and limiter off.
TEST(Channels, FinalClip) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 4800;
    {
        Engine e(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, 512);
        ASSERT_EQ(e.config.comp_on, 0);
        ASSERT_EQ(e.config.lim_on, 0);
        const float level[4] = {2.0f, -2.0f, 0.5f, 3.0f};
        const float want[4] = {1.0f, -1.0f, 0.5f, 1.0f};
        Signal in(4);
        for (int c = 0; c < 4; ++c) in[c].assign(n, level[c]);
        Signal out = e.run(in, 512);
        for (int c = 0; c < 4; ++c)
            for (int t = e.setup.latency + 100; t < n; ++t) ASSERT_NEAR(out[c][t], want[c], c == 2 ? 1e-6f : 0.0f);
    }
    for (int bf : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "bf " << bf);
        Engine e(VZ_OUT_7_1_4, 48000, VZ_IN_AFORMAT, 512, [bf](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = bf; });
        Signal in = enginetest::noise(4, 4 * n, 161, 6.0f);
        Signal out = e.run(in, 512);
        int atFullScale = 0;
        for (const auto& ch : out)
            for (float v : ch) {
                ASSERT_LE(std::fabs(v), 1.0f);
                atFullScale += std::fabs(v) == 1.0f;
            }
        EXPECT_GT(atFullScale, 100);
    }
}

// The compressor and limiter settings reach the output stage. A steady
// sine with peaks at -20 dBFS, compressed at ratio 2 from -30 dB (the
// detector reads 6 dB below the peak: 2 dB of reduction), then made up by
// 10 dB; one with peaks at -6 dBFS limited at -12 dB. An inconsistent
// request (a limit below the compressor's threshold) keeps the settings in
// effect.
TEST(Channels, CompressorAndLimiterSettings) {
    testsupport::ScopedFlushDenormals ftz;
    const int fs = 48000, n = fs;
    auto run = [&](float amplitude, const ConfigEdit& edit, const ConfigEdit& later = {}) {
        Signal in(4, std::vector<float>(n, 0.0f));
        in[0] = enginetest::sine(n, 1000, fs, amplitude);
        Engine e(VZ_OUT_FUMA, fs, VZ_IN_FUMA, 512, edit);
        if (later) {
            later(e.setup, e.config);
            e.update();
        }
        Signal out = e.run(in, 512);
        return enginetest::rms(out[0], n / 2, n) * std::sqrt(2.0) / amplitude;
    };
    const ConfigEdit nothing = [](vz_abdec_setup&, vz_abdec_config&) {};
    EXPECT_NEAR(run(0.1f, nothing), 1.0, 1e-3);
    auto compressed = [](float makeup) {
        return [makeup](vz_abdec_setup&, vz_abdec_config& c) {
            c.comp_on = 1;
            c.comp_threshold = -30;
            c.comp_makeup = makeup;
        };
    };
    const double comp = run(0.1f, compressed(0)), madeUp = run(0.1f, compressed(10));
    EXPECT_NEAR(enginetest::dB(comp), -2.0, 0.1);
    EXPECT_NEAR(enginetest::dB(madeUp / comp), 10.0, 0.01);
    auto limited = [](vz_abdec_setup&, vz_abdec_config& c) {
        c.lim_on = 1;
        c.comp_threshold = -30;
        c.lim_threshold = -12;
    };
    EXPECT_NEAR(enginetest::dB(run(0.5f, limited)), -6.0, 0.2);
    const double kept = run(0.5f, limited, [](vz_abdec_setup&, vz_abdec_config& c) {
        c.comp_threshold = -10;
        c.lim_threshold = -15;
    });
    EXPECT_NEAR(enginetest::dB(kept), -6.0, 0.2);
}
