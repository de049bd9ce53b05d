// Compressor and limiter: derived instance values, set-up and update checks,
// steady-state levels, common gain, make-up, clip, call splitting and
// non-finite samples, and every form of the run against the step-by-step one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "abdec/common/vz_complim.h"
#include "abdec/common/vz_complim_kernels.h"
#include "abdec/common/vz_cpu.h"
#include "abdec/vz_abdec_records.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/stderr_capture.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const double kPi = 3.14159265358979323846;

vz_complim_cfg defaults() {
    vz_complim_cfg c;
    vz_complim_default_cfg(&c);
    return c;
}

// Takes a copy of the object's bytes. Comparing two copies covers padding, lets a NaN match itself
// and tells -0 from 0, none of which a comparison field by field would do.
template <typename T> std::string bytes(const T& v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

TEST(ComplimSetup, DefaultsAndDerivedValues) {
    const vz_complim_cfg c = defaults();
    EXPECT_EQ(c.blocktime, 1.0f);
    EXPECT_EQ(c.makeup, 0.0f);
    EXPECT_EQ(c.ratio, 2.0f);
    EXPECT_EQ(c.threshold, -12.0f);
    EXPECT_EQ(c.limit, -3.0f);
    EXPECT_EQ(c.clip, 1.0f);

    vz_complim_inst in;
    vz_complim_env env;
    ASSERT_EQ(vz_complim_init(&in, &env, &c, 48000.0f), VZ_OK);
    EXPECT_EQ(in.samplerate, 48000.0f);
    // The block time is in milliseconds: 1 ms is 48 samples here. At 44100 Hz, further down, 44.1
    // is cut to 44.
    EXPECT_EQ(in.blocklen, 48);
    EXPECT_NEAR(in.makeup_gain, 1.0, 1e-6);
    // The slope is 1 - 1/ratio, so ratio 2 gives 0.5, ratio 4 gives 0.75 and ratio 1 gives 0.
    EXPECT_NEAR(in.slope, 0.5, 1e-6);
    EXPECT_EQ(in.threshold, -12.0f);
    EXPECT_EQ(in.limit, -3.0f);
    EXPECT_EQ(in.unity, 1.0f);
    // The envelope factors are 1 - exp(-blocktime / time constant), one step per block. With 1 ms
    // blocks, 0.095163 matches 10 ms, 0.004988 matches 200 ms, 0.999955 matches 0.1 ms and
    // 0.009950 matches 100 ms.
    EXPECT_NEAR(in.comp_attack, 0.095163, 1e-6);
    EXPECT_NEAR(in.comp_release, 0.004988, 1e-6);
    EXPECT_NEAR(in.lim_attack, 0.999955, 1e-6);
    EXPECT_NEAR(in.lim_release, 0.009950, 1e-6);
    // This factor is applied per sample, not per block: 1 - exp(-1/4.8), a time constant of 4.8
    // samples or 0.1 ms at 48 kHz.
    EXPECT_NEAR(in.smoothing, 0.188064, 1e-6);
    EXPECT_EQ(in.clip, 1.0f);
    EXPECT_EQ(env.comp_env, 0.0f);
    EXPECT_EQ(env.lim_env, 0.0f);
    EXPECT_EQ(env.gain, 1.0f);

    ASSERT_EQ(vz_complim_init(&in, &env, &c, 44100.0f), VZ_OK);
    EXPECT_EQ(in.blocklen, 44);
}

TEST(ComplimSetup, RefusalsWriteOnlyTheSampleRate) {
    // Each row spoils one setting of an otherwise valid set. A block time of 0.05 ms at 8 kHz is
    // 0.4 samples, less than one; 1e30 ms is far more samples than an int can count; and a make-up
    // of 1000 dB is a factor of 10^50, beyond the range of float.
    struct Case {
        const char* what;
        float fs;
        vz_complim_cfg cfg; // blocktime, makeup, ratio, threshold, limit, clip
        int code;
    } cases[] = {
        {"fs 7999", 7999.0f, {1, 0, 2, -12, -3, 1}, VZ_ERR_SAMPLERATE},
        {"fs 192001", 192001.0f, {1, 0, 2, -12, -3, 1}, VZ_ERR_SAMPLERATE},
        {"fs NaN", kNaN, {1, 0, 2, -12, -3, 1}, VZ_ERR_SAMPLERATE},
        {"threshold 0", 48000.0f, {1, 0, 2, 0, -3, 1}, VZ_ERR_INVALID},
        {"limit 0", 48000.0f, {1, 0, 2, -12, 0, 1}, VZ_ERR_INVALID},
        {"limit below threshold", 48000.0f, {1, 0, 2, -12, -13, 1}, VZ_ERR_INVALID},
        {"ratio 0.99", 48000.0f, {1, 0, 0.99f, -12, -3, 1}, VZ_ERR_INVALID},
        {"ratio 0", 48000.0f, {1, 0, 0, -12, -3, 1}, VZ_ERR_INVALID},
        {"clip -0.1", 48000.0f, {1, 0, 2, -12, -3, -0.1f}, VZ_ERR_INVALID},
        {"blocktime 0", 48000.0f, {0, 0, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"blocktime 0.05 at 8 kHz", 8000.0f, {0.05f, 0, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"blocktime 1e30", 48000.0f, {1e30f, 0, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"blocktime inf", 48000.0f, {kInf, 0, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"makeup inf", 48000.0f, {1, kInf, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"makeup 1000 dB", 48000.0f, {1, 1000, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"blocktime NaN", 48000.0f, {kNaN, 0, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"makeup NaN", 48000.0f, {1, kNaN, 2, -12, -3, 1}, VZ_ERR_INVALID},
        {"ratio NaN", 48000.0f, {1, 0, kNaN, -12, -3, 1}, VZ_ERR_INVALID},
        {"threshold NaN", 48000.0f, {1, 0, 2, kNaN, -3, 1}, VZ_ERR_INVALID},
        {"limit NaN", 48000.0f, {1, 0, 2, -12, kNaN, 1}, VZ_ERR_INVALID},
        {"clip NaN", 48000.0f, {1, 0, 2, -12, -3, kNaN}, VZ_ERR_INVALID},
    };
    for (const Case& c : cases) {
        vz_complim_inst in, canary;
        vz_complim_env env, env_canary;
        // Both records start from a known pattern, so any stray write by a refused init shows up
        // in the byte comparison.
        std::memset(&canary, 0x5C, sizeof canary);
        std::memset(&env_canary, 0x5C, sizeof env_canary);
        in = canary;
        env = env_canary;
        EXPECT_EQ(vz_complim_init(&in, &env, &c.cfg, c.fs), c.code) << c.what;
        // The rate is the one field a refusal may change. It is stored even when it is itself the
        // reason for the refusal, and comparing bytes makes the check work for the NaN rate too.
        canary.samplerate = c.fs;
        EXPECT_EQ(bytes(in), bytes(canary)) << c.what;
        EXPECT_EQ(bytes(env), bytes(env_canary)) << c.what;
    }
    // Accepted edges: ratio 1 (no compression), threshold equal to the limit,
    // clip 0, both ends of the rate range.
    vz_complim_inst in;
    vz_complim_env env;
    vz_complim_cfg c = defaults();
    c.ratio = 1.0f;
    c.threshold = c.limit = -6.0f;
    c.clip = 0.0f;
    EXPECT_EQ(vz_complim_init(&in, &env, &c, 8000.0f), VZ_OK);
    EXPECT_EQ(in.slope, 0.0f);
    EXPECT_EQ(vz_complim_init(&in, &env, &c, 192000.0f), VZ_OK);
    EXPECT_EQ(vz_complim_init(nullptr, &env, &c, 48000.0f), VZ_ERR_INVALID);
    EXPECT_EQ(vz_complim_init(&in, &env, nullptr, 48000.0f), VZ_ERR_INVALID);
}

TEST(ComplimSetup, UpdateChecksWhatItTakesAndKeepsTheRest) {
    vz_complim_inst in;
    vz_complim_env env;
    vz_complim_cfg c = defaults();
    // Differs from the default of 1 and from the 2 offered later, so the final check can tell that
    // the old clip level was kept.
    c.clip = 0.5f;
    ASSERT_EQ(vz_complim_init(&in, &env, &c, 48000.0f), VZ_OK);

    struct Case {
        const char* what;
        float makeup, ratio, threshold, limit;
    } refused[] = {
        {"ratio 0", 0, 0, -12, -3},     {"ratio NaN", 0, kNaN, -12, -3},     {"threshold 0", 0, 2, 0, -3},
        {"limit 0", 0, 2, -12, 0},      {"limit < threshold", 0, 2, -6, -7}, {"threshold NaN", 0, 2, kNaN, -3},
        {"limit NaN", 0, 2, -12, kNaN}, {"makeup inf", kInf, 2, -12, -3},    {"makeup NaN", kNaN, 2, -12, -3},
    };
    for (const Case& r : refused) {
        vz_complim_cfg u = c;
        u.makeup = r.makeup, u.ratio = r.ratio, u.threshold = r.threshold, u.limit = r.limit;
        // A refused update must leave the instance entirely as it was, not with some of the new
        // settings already stored.
        const std::string before = bytes(in);
        EXPECT_EQ(vz_complim_update_cfg(&in, &u), VZ_ERR_INVALID) << r.what;
        EXPECT_EQ(bytes(in), before) << r.what;
    }

    vz_complim_cfg u = c;
    u.blocktime = 5.0f; // not taken
    u.clip = 2.0f;      // not taken
    u.makeup = 6.0f;
    u.ratio = 4.0f;
    u.threshold = -20.0f;
    u.limit = -1.0f;
    // Copied before the update and then changed in just the four fields an update may touch. The
    // byte comparison thus also fails if the block length, the envelope factors or the clip level
    // move.
    vz_complim_inst want = in;
    ASSERT_EQ(vz_complim_update_cfg(&in, &u), VZ_OK);
    // The make-up gain is rounded, so it is taken from the result to keep the byte comparison
    // exact and is checked on its own with a tolerance: 10^(6/20) = 1.9952623.
    want.makeup_gain = in.makeup_gain;
    want.slope = 0.75f;
    want.threshold = -20.0f;
    want.limit = -1.0f;
    EXPECT_NEAR(in.makeup_gain, 1.9952623, 1e-6);
    EXPECT_EQ(bytes(in), bytes(want));
    EXPECT_EQ(in.blocklen, 48);
    EXPECT_EQ(in.clip, 0.5f);
}

// ------------------------------------------------------------ processing

// Two channels of a steady 1 kHz sine (peak `amp`, one sample on the crest
// of every period), the second 0.25 x the first, run hop by hop.
struct SineRun {
    vz_complim_inst inst;
    vz_complim_env env;
    std::vector<float> a, b;
    // Runs on across hops, so the sine continues without a jump from one buffer to the next.
    long n = 0;

    // A hop of 480 samples is ten periods of the sine and, at 48 kHz with the default block time,
    // ten whole blocks. The set-up check is an EXPECT because a constructor cannot use ASSERT,
    // which returns from the function.
    explicit SineRun(const vz_complim_cfg& cfg, float fs = 48000.0f) : a(480), b(480) {
        EXPECT_EQ(vz_complim_init(&inst, &env, &cfg, fs), VZ_OK);
    }
    void fill(float amp) {
        for (int i = 0; i < 480; ++i, ++n) {
            // Reducing n to one period of 48 makes every period identical and puts a sample on the
            // crest: at 12 the angle is a quarter turn. The 48000 is fixed, so the buffers hold
            // the same samples whatever rate the instance was set up for.
            a[i] = amp * float(std::sin(2.0 * kPi * 1000.0 * (n % 48) / 48000.0));
            // Scaling by a quarter is exact in binary floating point, which lets the tests demand
            // exact equality between the channels.
            b[i] = 0.25f * a[i];
        }
    }
    // Runs in place: the same arrays are input and output, so a caller needing the input must copy
    // it first.
    void hop(unsigned flags) {
        float* ch[2] = {a.data(), b.data()};
        vz_complim_process(&inst, &env, ch, ch, 480, 0, 2, flags);
    }
};

// Peak level relative to 1.0, which reads as 0 dB; a peak of 0.5 reads as about -6 dB.
double peak_dbfs(const std::vector<float>& v) {
    float p = 0.0f;
    for (float x : v) p = std::fmax(p, std::fabs(x));
    return 20.0 * std::log10(p);
}

TEST(ComplimProcess, SteadyStateLevels) {
    // Compression sets in 6 dB above the threshold of -12. At 0 dBFS in, the excess over -6 is 6
    // dB and the slope of 0.5 takes off 3 dB, giving -3; at +6 the excess is 12 dB, giving 0. A
    // make-up of 6 dB lifts the -3 to +3, which the limiter, where enabled, brings back to -3.
    struct Row {
        unsigned flags;
        double in_dbfs, makeup, out_dbfs;
    } rows[] = {
        {1, -6, 0, -6}, {1, 0, 0, -3}, {1, 6, 0, 0}, // 6 dB over the threshold is not yet compressed
        {2, -6, 0, -6}, {2, 0, 0, -3},               // the limiter holds -3 dBFS
        {3, 6, 0, -3},                               // compressor to 0 dBFS, limiter to -3
        {1, 0, 6, 3},   {3, 0, 6, -3},               // make-up before the limiter
    };
    for (const Row& r : rows) {
        vz_complim_cfg c = defaults();
        c.makeup = float(r.makeup);
        SineRun s(c);
        const float amp = float(std::pow(10.0, r.in_dbfs / 20.0));
        // 250 hops are 2.5 s, many times the longest time constant of 200 ms, so the last hop
        // shows the settled level.
        for (int hop = 0; hop < 250; ++hop) {
            s.fill(amp);
            s.hop(r.flags);
        }
        EXPECT_NEAR(peak_dbfs(s.a), r.out_dbfs, 0.01)
            << "flags " << r.flags << " in " << r.in_dbfs << " makeup " << r.makeup;
        // One gain for every channel: the second stays exactly a quarter.
        for (int i = 0; i < 480; ++i) ASSERT_EQ(s.b[i], 0.25f * s.a[i]);
    }
}

TEST(ComplimProcess, FlagsZeroPassesTheInputBitForBit) {
    // The smoothing factor depends on the rate. At each of them the per-sample gain step from 1
    // towards 1 has to round back to exactly 1, or the output would drift from the input.
    for (float fs : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        vz_complim_cfg c = defaults();
        c.makeup = 9.0f; // make-up acts only with the compressor
        SineRun s(c, fs);
        for (int hop = 0; hop < 50; ++hop) {
            // Far above the threshold, the limit and the clip level, so any stage running without
            // its flag would alter the samples.
            s.fill(4.0f);
            const std::vector<float> a = s.a, b = s.b;
            s.hop(0);
            ASSERT_EQ(s.a, a);
            ASSERT_EQ(s.b, b);
        }
        EXPECT_EQ(s.env.gain, 1.0f);
    }
}

TEST(ComplimProcess, MakeupActsAtOnceAndSilenceIsNotCompressed) {
    vz_complim_cfg c = defaults();
    c.makeup = 6.0f;
    SineRun s(c);
    s.n = 5; // start off the zero crossing
    s.fill(float(std::pow(10.0, -30.0 / 20.0)));
    // Saved now because the hop overwrites the buffer in place.
    const float first_in = s.a[0];
    s.hop(1);
    // Make-up is multiplied in beside the smoothed gain, not through it, so the first sample
    // already has the full factor. At -30 dBFS the compressor itself does nothing.
    EXPECT_NEAR(s.a[0] / first_in, 1.9952623, 1e-6);

    // A zero peak has no finite level in dB. The gain must nevertheless stay at exactly 1 with
    // both stages on.
    SineRun quiet(defaults());
    for (int hop = 0; hop < 20; ++hop) {
        std::fill(quiet.a.begin(), quiet.a.end(), 0.0f);
        std::fill(quiet.b.begin(), quiet.b.end(), 0.0f);
        quiet.hop(3);
        EXPECT_EQ(quiet.env.gain, 1.0f);
    }
}

TEST(ComplimProcess, ClipLimitsEverySample) {
    for (float clip : {1.0f, 0.5f, 0.0f}) {
        vz_complim_cfg c = defaults();
        c.clip = clip;
        vz_complim_inst in;
        vz_complim_env env;
        ASSERT_EQ(vz_complim_init(&in, &env, &c, 48000.0f), VZ_OK);
        std::vector<float> x = {0.0f, 0.25f, -0.25f, 0.5f,   -0.5f, 0.75f, -0.99f,
                                1.0f, -1.0f, 3.0f,   -40.0f, kInf,  -kInf, kNaN};
        const std::vector<float> orig = x;
        float* ch[1] = {x.data()};
        // Flag 4 alone selects the clip. The 14 samples are fewer than one block of 48, so this
        // also covers a short block.
        vz_complim_process(&in, &env, ch, ch, int(x.size()), 0, 1, 4);
        for (size_t i = 0; i < x.size(); ++i) {
            const float v = orig[i];
            // NaN is handled apart because fmax and fmin drop a NaN operand and would give -clip
            // instead of the 0 expected here. Infinities end at the clip level with their sign
            // kept.
            const float want = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, -clip), clip);
            EXPECT_EQ(x[i], want) << "clip " << clip << " in " << v;
        }
    }
}

// Block division starts afresh at each call, so streams can match only when calls hold whole
// blocks. The lengths 48, 96 and 480 are 1, 2 and 10 blocks of 48.
TEST(ComplimProcess, CallSizesThatKeepBlockBoundariesGiveIdenticalStreams) {
    const int total = 480 * 40;
    std::vector<float> src(total);
    // The amplitude switches between 0.2 and 1.7 every 4000 samples, so both attack and release
    // are at work while the stream is cut up.
    for (int i = 0; i < total; ++i)
        src[i] = float((0.2 + 1.5 * (i / 4000 % 2)) * std::sin(2.0 * kPi * 440.0 * i / 48000.0));
    std::vector<std::vector<float>> results;
    for (int call : {48, 96, 480}) {
        vz_complim_inst in;
        vz_complim_env env;
        const vz_complim_cfg c = defaults();
        ASSERT_EQ(vz_complim_init(&in, &env, &c, 48000.0f), VZ_OK);
        std::vector<float> out(total, 0.0f);
        float* i_ch[1] = {src.data()};
        float* o_ch[1] = {out.data()};
        // The position is passed as the offset, which applies to input and output alike, so the
        // channel pointers stay at the start of the arrays.
        for (int at = 0; at < total; at += call) vz_complim_process(&in, &env, i_ch, o_ch, call, at, 1, 7);
        results.push_back(out);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // Offsets: only offset..offset+n-1 is written.
    vz_complim_inst in;
    vz_complim_env env;
    const vz_complim_cfg c = defaults();
    ASSERT_EQ(vz_complim_init(&in, &env, &c, 48000.0f), VZ_OK);
    std::vector<float> out(200, -9.0f);
    float* i_ch[1] = {src.data()};
    float* o_ch[1] = {out.data()};
    // Writes samples 50 to 149 as blocks of 48, 48 and 4. The marker -9 lies outside the clip
    // range, so no processed sample can be mistaken for it.
    vz_complim_process(&in, &env, i_ch, o_ch, 100, 50, 1, 7);
    for (int i = 0; i < 200; ++i) {
        if (i < 50 || i >= 150) {
            ASSERT_EQ(out[i], -9.0f) << i;
        }
    }
}

TEST(ComplimProcess, NonFiniteSamplesNeverReachTheState) {
    for (float bad : {kNaN, kInf, -kInf})
        for (unsigned flags : {3u, 7u}) {
            vz_complim_cfg c = defaults();
            c.makeup = 3.0f;
            // Twin runs on the same sine. One gets a non-finite sample where the other gets 0;
            // neither may raise the block's peak, so gains and envelopes must agree from then on.
            SineRun dirty(c), clean(c);
            for (int hop = 0; hop < 30; ++hop) {
                dirty.fill(1.5f);
                clean.fill(1.5f);
                if (hop == 10) {
                    // Changed after the fill, which derived the second channel already, so that
                    // channel stays finite and identical in both runs.
                    dirty.a[100] = bad;
                    clean.a[100] = 0.0f;
                }
                dirty.hop(flags);
                clean.hop(flags);
                for (int i = 0; i < 480; ++i) {
                    if (hop == 10 && i == 100) {
                        // With the clip on, NaN becomes 0 and an infinity becomes the clip level
                        // of 1 with its sign. Without it the bad sample's own output is left
                        // unchecked.
                        if (flags & 4) {
                            EXPECT_EQ(dirty.a[i], std::isnan(bad) ? 0.0f : std::copysign(1.0f, bad));
                        }
                        continue;
                    }
                    ASSERT_EQ(dirty.a[i], clean.a[i]) << hop << " " << i;
                    ASSERT_EQ(dirty.b[i], clean.b[i]) << hop << " " << i;
                }
            }
            EXPECT_EQ(bytes(dirty.env), bytes(clean.env));
        }
}

TEST(ComplimProcess, EmptyRequestsDoNothing) {
    SineRun s(defaults());
    // Loud enough that a call with all stages on would change the samples, so equality afterwards
    // proves that nothing ran.
    s.fill(2.0f);
    const std::vector<float> a = s.a;
    const std::string env = bytes(s.env);
    float* ch[2] = {s.a.data(), s.b.data()};
    vz_complim_process(&s.inst, &s.env, ch, ch, 0, 0, 2, 7);
    vz_complim_process(&s.inst, &s.env, ch, ch, -4, 0, 2, 7);
    vz_complim_process(&s.inst, &s.env, ch, ch, 480, 0, 0, 7);
    vz_complim_process(&s.inst, &s.env, ch, ch, 480, 0, -1, 7);
    vz_complim_process(nullptr, &s.env, ch, ch, 480, 0, 2, 7);
    vz_complim_process(&s.inst, nullptr, ch, ch, 480, 0, 2, 7);
    EXPECT_EQ(s.a, a);
    EXPECT_EQ(bytes(s.env), env);

    // Reset restores the rest state.
    for (int hop = 0; hop < 5; ++hop) {
        // Moves the envelopes and the gain away from rest first, so that the reset has something
        // to undo.
        s.fill(2.0f);
        s.hop(3);
    }
    vz_complim_reset(&s.inst, &s.env);
    EXPECT_EQ(s.env.comp_env, 0.0f);
    EXPECT_EQ(s.env.lim_env, 0.0f);
    EXPECT_EQ(s.env.gain, s.inst.unity);
}

namespace {

// The run as written out step by step: one peak per block over every
// channel's finite magnitudes, both envelopes, one gain step per sample,
// the multiply and the clip.
void plainRun(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n, int offset, int nch,
              unsigned flags) {
    const bool compress = flags & VZ_COMPLIM_COMPRESSOR, limit = flags & VZ_COMPLIM_LIMITER;
    const bool clip = flags & VZ_COMPLIM_CLIP;
    // Works on local copies and stores them at the end, so the state carries over from call to
    // call.
    float ce = env->comp_env, le = env->lim_env, gain = env->gain;
    for (int start = 0; start < n; start += inst->blocklen) {
        // The last block may be shorter, but it still makes one full envelope step, with the same
        // factors as a whole block.
        const int len = std::min(inst->blocklen, n - start);
        float p = 0.0f;
        // The whole block is scanned before any of it is written, so the peak is that of the input
        // even when input and output are the same arrays. One peak over all channels gives them
        // one common gain.
        for (int ch = 0; ch < nch; ++ch)
            for (int i = 0; i < len; ++i) {
                const float a = std::fabs(in[ch][offset + start + i]);
                if (std::isfinite(a) && a > p) p = a;
            }
        // The floor keeps the envelopes above zero and their logarithms finite during silence.
        // Both factors then come out as 1 once the envelopes have fallen.
        if (!(p > 1e-20f)) p = 1e-20f;
        p = p * inst->unity;
        // A peak above the envelope selects the attack factor, otherwise release. The envelope
        // then moves that fraction of the way towards the peak.
        float k = p > ce ? inst->comp_attack : inst->comp_release;
        ce = (1.0f - k) * ce + p * k;
        float G = 1.0f, m = 1.0f;
        if (compress) {
            // Negative once the envelope is more than 6 dB above the threshold. An envelope of 1.0
            // with threshold -12 gives -12 - (0 - 6) = -6; a slope of 0.5 makes that -3 dB, a
            // factor of about 0.708. The min with 0 prevents any boost below that point.
            const float over = inst->threshold - (20.0f * log10f(ce) - 6.0f);
            G = (float)std::pow(10.0, (double)(0.05f * (std::min(over, 0.0f) * inst->slope)));
            m = inst->makeup_gain;
        }
        // The limiter follows the peak as it will be after compression and make-up. It uses this
        // block's target gain rather than the smoothed one.
        const float q = p * G * m;
        k = q > le ? inst->lim_attack : inst->lim_release;
        le = (1.0f - k) * le + q * k;
        float L = 1.0f;
        // Takes off exactly what exceeds the limit: an envelope at +3 dB with limit -3 gives -6
        // dB, and at or below the limit the factor is 1.
        if (limit) L = (float)std::pow(10.0, (double)(0.05f * std::min(inst->limit - 20.0f * log10f(le), 0.0f)));
        for (int i = 0; i < len; ++i) {
            // The gain moves towards G * L a fraction per sample, which avoids steps at block
            // edges. Keep the order of the multiplications: float products round differently when
            // regrouped, and the comparison with the other forms is bit for bit.
            gain = gain * (1.0f - inst->smoothing) + G * inst->smoothing * L;
            for (int ch = 0; ch < nch; ++ch) {
                float v = m * gain * in[ch][offset + start + i];
                if (clip) {
                    v = v > inst->clip ? inst->clip : v;
                    v = v < -inst->clip ? -inst->clip : v;
                    // Both comparisons above are false for NaN, so it arrives here unchanged; v ==
                    // v fails for it alone and turns it into 0.
                    v = v == v ? v : 0.0f;
                }
                out[ch][offset + start + i] = v;
            }
        }
    }
    env->comp_env = ce;
    env->lim_env = le;
    env->gain = gain;
}

} // namespace

// Every form this processor runs against the step-by-step run, bit for bit,
// through every flag combination, over loud and quiet blocks, silence,
// denormals and non-finite samples, with denormals kept and flushed.
TEST(ComplimProcess, EveryFormEqualsTheStepByStepRun) {
    using Run = void (*)(const vz_complim_inst*, vz_complim_env*, float**, float**, int, int, int, unsigned);
    std::vector<std::pair<const char*, Run>> forms = {{"chosen", vz_complim_process},
                                                      {"sse2", vz_complim_process_sse2}};
    // Offered only where the processor has AVX, since the instructions would fault elsewhere.
    if (vz_cpu_avx()) forms.push_back({"avx", vz_complim_process_avx});
    const int nch = 12, n = 1920;
    std::mt19937 rng(31);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (bool flush : {false, true}) {
        // Lives until the end of this pass of the loop, so the reference and the tested forms run
        // under the same denormal setting.
        std::unique_ptr<testsupport::ScopedFlushDenormals> ftz;
        if (flush) ftz = std::make_unique<testsupport::ScopedFlushDenormals>();
        for (float fs : {48000.0f, 192000.0f}) {
            vz_complim_cfg cfg = defaults();
            cfg.makeup = 4.0f;
            vz_complim_inst inst;
            vz_complim_env start;
            ASSERT_EQ(vz_complim_init(&inst, &start, &cfg, fs), 0);
            for (unsigned flags = 0; flags < 8; ++flags) {
                SCOPED_TRACE(testing::Message() << fs << " Hz, flags " << flags << (flush ? ", FTZ/DAZ" : ""));
                vz_complim_env want = start;
                // Each form keeps its own state through all the hops, so an error in one hop is
                // carried on and cannot be repaired by the reference.
                std::vector<vz_complim_env> got(forms.size(), start);
                for (int hop = 0; hop < 8; ++hop) {
                    // Levels from -100 to +12 dB, a silent hop, denormals, and
                    // NaN and infinity in one channel.
                    const float level = std::pow(10.0f, (float)(hop % 4) * 1.2f - 5.0f + (hop == 5 ? 5.6f : 0.0f));
                    std::vector<std::vector<float>> x(nch, std::vector<float>(n));
                    for (auto& ch : x)
                        for (float& v : ch) v = hop == 2 ? 0.0f : level * noise(rng);
                    // Well below the smallest normal float of about 1.2e-38, so the results depend
                    // on whether denormals are flushed.
                    if (hop == 6)
                        for (float& v : x[3]) v = 1e-39f * noise(rng);
                    if (hop == 7) x[5][17] = NAN, x[5][400] = INFINITY, x[7][1000] = -INFINITY;
                    std::vector<std::vector<float>> ref(nch, std::vector<float>(n));
                    std::vector<float*> xin(nch), yref(nch);
                    for (int c = 0; c < nch; ++c) xin[c] = x[c].data(), yref[c] = ref[c].data();
                    plainRun(&inst, &want, xin.data(), yref.data(), n, 0, nch, flags);
                    for (size_t f = 0; f < forms.size(); ++f) {
                        // Prefilled with 7 so that a sample a form fails to write stands out.
                        // Output is kept apart from input because every form must read the same
                        // samples.
                        std::vector<std::vector<float>> y(nch, std::vector<float>(n, 7.0f));
                        std::vector<float*> yout(nch);
                        for (int c = 0; c < nch; ++c) yout[c] = y[c].data();
                        forms[f].second(&inst, &got[f], xin.data(), yout.data(), n, 0, nch, flags);
                        // Compared as bytes because NaN passes through when the clip is off and
                        // would not equal itself.
                        for (int c = 0; c < nch; ++c)
                            ASSERT_EQ(std::memcmp(y[c].data(), ref[c].data(), n * sizeof(float)), 0)
                                << forms[f].first << ", hop " << hop << ", channel " << c;
                        ASSERT_EQ(std::memcmp(&got[f], &want, sizeof want), 0) << forms[f].first << ", hop " << hop;
                    }
                }
            }
        }
    }
}

TEST(ComplimRealTime, NothingAllocatesOrPrints) {
    // The buffers are allocated before the counting scope opens, so only the processor's own
    // allocations are counted.
    std::vector<std::vector<float>> bufs(20, std::vector<float>(1920, 0.3f));
    float* ch[20];
    for (int c = 0; c < 20; ++c) ch[c] = bufs[c].data();
    const std::string printed = testsupport::captureStderr([&] {
        testsupport::AllocationScope scope;
        vz_complim_cfg c;
        vz_complim_default_cfg(&c);
        vz_complim_inst in;
        vz_complim_env env;
        // The refused calls are included on purpose: error paths, too, must neither allocate nor
        // print.
        EXPECT_EQ(vz_complim_init(&in, &env, &c, 7999.0f), VZ_ERR_SAMPLERATE);
        EXPECT_EQ(vz_complim_init(&in, &env, &c, 192000.0f), VZ_OK);
        // The update is refused and leaves the instance as it was, so the runs below still work
        // with valid settings.
        c.ratio = 0.0f;
        EXPECT_EQ(vz_complim_update_cfg(&in, &c), VZ_ERR_INVALID);
        for (unsigned flags = 0; flags < 8; ++flags) vz_complim_process(&in, &env, ch, ch, 1920, 0, 20, flags);
        vz_complim_reset(&in, &env);
        EXPECT_EQ(scope.allocations(), 0);
    });
    EXPECT_EQ(printed, "");
}

} // namespace
