// Filter bank: set-up and update checks, the stored designs, stability of
// every design, delay and crossfade, exact bypass, offsets and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "abdec/modules/vz_peq.h"
#include "abdec/vz_abdec_records.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"
#include "tests/toolkit/iir_helpers.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One bank of up to four channels with its (large) buffers on the heap.
struct Bank {
    vz_peq_bank bank;
    vz_peq_channel ch[4];
    // The array new leaves the buffers uninitialised, so the constructor's fill is what gives them
    // known bytes.
    std::unique_ptr<vz_peq_buffer[]> buf{new vz_peq_buffer[4]};
    // Number of channels process() hands over. Only a successful init changes it, so after a
    // refused init the former channels still run.
    int count = 1;

    // The 0xA5 pattern makes memory that set-up forgot to write stand out, because it reads
    // neither as zero nor as a plausible setting.
    Bank() { fill(0xA5); }
    // Fills whole objects, padding included, so that snapshots and memcmp checks compare bytes
    // that all have a known value.
    void fill(int byte) {
        std::memset(&bank, byte, sizeof bank);
        std::memset(ch, byte, sizeof ch);
        std::memset(buf.get(), byte, 4 * sizeof(vz_peq_buffer));
    }
    // Returns the library's code unchanged, so tests can check refusals through the same path as
    // successes.
    int init(int n, int nsections, int hop, float fs, int offset = 0) {
        const int rc = vz_peq_init(&bank, ch, buf.get(), n, nsections, hop, fs, offset);
        if (rc == VZ_OK) count = n;
        return rc;
    }
    // Each call passes the channel gain, delay and polarity along with the section's design.
    // Leaving them out therefore asks for 0 dB, 0 ms and no inversion, and a test that sets up two
    // sections of one delayed channel must repeat the values in both calls.
    int update(int c, int section, int type, float f, float gaindB = 0.0f, float Q = 1.0f, float chgaindB = 0.0f,
               float delayms = 0.0f, int invert = 0) {
        return vz_peq_update(&bank, &ch[c], &buf[c], section, {type, f}, invert, {gaindB, Q}, chgaindB, delayms);
    }
    // One hop over the given channel buffers.
    void process(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int bypass = 0) {
        // Only the first count entries are filled. They point at the start of each vector, not at
        // the hop, because the bank applies its own offset; each vector must therefore hold at
        // least offset + hop samples.
        float* ip[4];
        float* op[4];
        for (int c = 0; c < count; ++c) {
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
        vz_peq_processframe(&bank, ch, buf.get(), bypass, ip, op);
    }
    // Passing the same vectors twice gives the bank identical input and output pointers, and the
    // input is lost after the call.
    void process_in_place(std::vector<std::vector<float>>& io, int bypass = 0) { process(io, io, bypass); }
};

// Byte image of everything a bank owns, to prove a call changed nothing.
std::string snapshot(const Bank& b) {
    // All four channel and buffer slots are copied whatever count says, so a write to a slot
    // outside the bank shows up too.
    std::string s(reinterpret_cast<const char*>(&b.bank), sizeof b.bank);
    s.append(reinterpret_cast<const char*>(b.ch), sizeof b.ch);
    s.append(reinterpret_cast<const char*>(b.buf.get()), 4 * sizeof(vz_peq_buffer));
    return s;
}

std::vector<float> noise(int n, uint32_t seed, float amplitude = 0.5f) {
    // The generator is local, so each call starts again from its seed and does not depend on
    // earlier calls.
    iirtest::Noise rng(seed);
    std::vector<float> v(n);
    for (float& x : v) x = rng.next(amplitude);
    return v;
}

// ------------------------------------------------------------------ set-up

TEST(PeqInit, RefusalsWriteNothing) {
    // One refused set-up: the arguments in the order init takes them, then the code expected back.
    struct Case {
        int count, nsections, hop;
        float fs;
        int offset, code;
    } cases[] = {
        {1, 1, 480, kNaN, 0, VZ_ERR_SAMPLERATE},      {1, 1, 480, 0.0f, 0, VZ_ERR_SAMPLERATE},
        {1, 1, 480, -48000.0f, 0, VZ_ERR_SAMPLERATE}, {1, 1, 480, kInf, 0, VZ_ERR_SAMPLERATE},
        {0, 1, 480, 48000.0f, 0, VZ_ERR_NOCHANNELS},  {-2, 1, 480, 48000.0f, 0, VZ_ERR_NOCHANNELS},
        {1, -1, 480, 48000.0f, 0, VZ_ERR_INVALID},    {1, 9, 480, 48000.0f, 0, VZ_ERR_INVALID},
        {1, 1, 0, 48000.0f, 0, VZ_ERR_INVALID},       {1, 1, 7201, 48000.0f, 0, VZ_ERR_INVALID},
        {1, 1, 480, 48000.0f, -1, VZ_ERR_INVALID},
    };
    for (const Case& c : cases) {
        // A new bank per case starts from the fill pattern, so a partial write by one case cannot
        // hide in the next.
        Bank b;
        const std::string before = snapshot(b);
        EXPECT_EQ(b.init(c.count, c.nsections, c.hop, c.fs, c.offset), c.code)
            << c.count << " " << c.nsections << " " << c.hop << " " << c.fs << " " << c.offset;
        // A refusal must come before the first write: even fields whose own argument was valid
        // have to keep their old bytes.
        EXPECT_EQ(snapshot(b), before);
    }
    // Here the numbers are all valid, so only the null channel and buffer arrays can cause the
    // refusal.
    vz_peq_bank bank;
    EXPECT_EQ(vz_peq_init(&bank, nullptr, nullptr, 1, 1, 480, 48000.0f, 0), VZ_ERR_INVALID);
}

TEST(PeqInit, ClearsEveryChannel) {
    Bank b;
    // Eight sections and a hop of 7200 are the largest values accepted; the refusal test above
    // covers 9 and 7201.
    ASSERT_EQ(b.init(3, 8, 7200, 96000.0f, 5), VZ_OK);
    EXPECT_EQ(b.bank.count, 3);
    EXPECT_EQ(b.bank.nsections, 8);
    EXPECT_EQ(b.bank.samplerate, 96000.0f);
    EXPECT_EQ(b.bank.hop, 7200);
    EXPECT_EQ(b.bank.offset, 5);
    const vz_peq_buffer zero = {};
    for (int c = 0; c < 3; ++c) {
        // A linear gain of 1 is 0 dB, so a channel that has not been updated passes its level
        // unchanged.
        EXPECT_EQ(b.ch[c].gain, 1.0f);
        EXPECT_EQ(b.ch[c].delay, 0);
        // Walks all section slots in the record, not just the first nsections.
        for (const vz_iir_cfNf& s : b.ch[c].section) {
            const vz_iir_cfNf off = {};
            EXPECT_EQ(std::memcmp(&s, &off, sizeof s), 0);
        }
        EXPECT_EQ(std::memcmp(&b.buf[c], &zero, sizeof zero), 0);
    }
    // The fourth slot was not part of the bank and keeps its bytes.
    unsigned char canary[sizeof(vz_peq_channel)];
    std::memset(canary, 0xA5, sizeof canary);
    EXPECT_EQ(std::memcmp(&b.ch[3], canary, sizeof canary), 0);
}

// ------------------------------------------------------------------ update

// What the designer itself writes for a type, on a zeroed record.
vz_iir_cfNf designer_output(int type, float f, float g, float Q, float fs) {
    // The whole record is zeroed first because the caller compares it with memcmp: parts a
    // low-order design does not use must be zero on both sides.
    vz_iir_cfNf s;
    std::memset(&s, 0, sizeof s);
    vz_iir_cf2 one;
    switch (type) {
    case 0: break;
    case 1: vz_iir_lpbutterf(&s, 1, f, fs); break;
    case 2: vz_iir_hpbutterf(&s, 1, f, fs); break;
    case 3: vz_iir_lpshelvingf(&s, 1, f, g, fs); break;
    case 4: vz_iir_hpshelvingf(&s, 1, f, g, fs); break;
    case 5:
        // The designer returns biquad form, while the record keeps a first-order section as b0,
        // b1, a1. Only the coefficient d is carried over, and b1 is the constant 1.
        vz_iir_allpass1(&one, f, fs);
        s.order = 1;
        s.first = {one.b0, 1.0f, one.a1};
        break;
    case 6: vz_iir_lpbutterf(&s, 2, f, fs); break;
    case 7: vz_iir_hpbutterf(&s, 2, f, fs); break;
    case 8: vz_iir_lplinkrileyf(&s, 2, f, fs); break;
    case 9: vz_iir_hplinkrileyf(&s, 2, f, fs); break;
    case 10: vz_iir_lpshelvingf(&s, 2, f, g, fs); break;
    case 11: vz_iir_hpshelvingf(&s, 2, f, g, fs); break;
    case 12:
        // This designer fills only the coefficients of one biquad, so the order has to be set by
        // hand; otherwise it would stay 0, the value of a section that is switched off.
        vz_iir_peaking(&s.biquad[0], f, g, Q, fs);
        s.order = 2;
        break;
    case 13:
        vz_iir_allpass2(&s.biquad[0], f, Q, fs);
        s.order = 2;
        break;
    case 14: vz_iir_lpbutterf(&s, 3, f, fs); break;
    case 15: vz_iir_hpbutterf(&s, 3, f, fs); break;
    case 16: vz_iir_lpshelvingf(&s, 3, f, g, fs); break;
    case 17: vz_iir_hpshelvingf(&s, 3, f, g, fs); break;
    case 18: vz_iir_lpbutterf(&s, 4, f, fs); break;
    case 19: vz_iir_hpbutterf(&s, 4, f, fs); break;
    case 20: vz_iir_lplinkrileyf(&s, 4, f, fs); break;
    case 21: vz_iir_hplinkrileyf(&s, 4, f, fs); break;
    case 22: vz_iir_lpshelvingf(&s, 4, f, g, fs); break;
    case 23: vz_iir_hpshelvingf(&s, 4, f, g, fs); break;
    }
    return s;
}

TEST(PeqUpdate, EachTypeStoresItsDesignersOutput) {
    // Expected filter order, indexed by type: type 0 is off, types 1 to 5 are first order, 6 to 13
    // second, 14 to 17 third and 18 to 23 fourth.
    const int orders[24] = {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4};
    for (int type = 0; type < 24; ++type) {
        Bank b;
        ASSERT_EQ(b.init(1, 2, 480, 48000.0f), VZ_OK);
        // A previous design in the section must not leak into the new one.
        ASSERT_EQ(b.update(0, 1, 23, 300.0f, 5.0f), VZ_OK);
        ASSERT_EQ(b.update(0, 1, type, 1500.0f, -7.0f, 2.5f), VZ_OK) << type;
        // Gain and Q are passed for every type, including those that ignore them. The byte
        // comparison then also shows that ignored values leave no trace in the record.
        const vz_iir_cfNf want = designer_output(type, 1500.0f, -7.0f, 2.5f, 48000.0f);
        EXPECT_EQ(b.ch[0].section[1].order, orders[type]) << type;
        EXPECT_EQ(std::memcmp(&b.ch[0].section[1], &want, sizeof want), 0) << type;
    }
    // Type 5 is the allpass {d, 1, d}; types 12/13 fill biquad 0 only.
    Bank b;
    ASSERT_EQ(b.init(1, 1, 480, 48000.0f), VZ_OK);
    ASSERT_EQ(b.update(0, 0, 5, 2000.0f), VZ_OK);
    // With b0 equal to a1 and b1 equal to 1, the numerator is the denominator reversed, which is
    // what gives an allpass its magnitude of 1 at all frequencies.
    EXPECT_EQ(b.ch[0].section[0].first.b0, b.ch[0].section[0].first.a1);
    EXPECT_EQ(b.ch[0].section[0].first.b1, 1.0f);
}

TEST(PeqUpdate, RefusalsChangeNothing) {
    // One refused update. Apart from the value named in the text, the arguments are acceptable for
    // that type, so each row tests a single check.
    struct Case {
        const char* what;
        int section, type;
        float f, gaindB, Q, chgaindB, delayms;
    } cases[] = {
        {"type 24", 0, 24, 1000, 0, 1, 0, 0},
        {"type -1", 0, -1, 1000, 0, 1, 0, 0},
        {"section -1", -1, 6, 1000, 0, 1, 0, 0},
        {"section nsections", 2, 6, 1000, 0, 1, 0, 0},
        {"f 19.9", 0, 6, 19.9f, 0, 1, 0, 0},
        {"f 24000.1", 0, 6, 24000.1f, 0, 1, 0, 0},
        {"f NaN", 0, 6, kNaN, 0, 1, 0, 0},
        {"type 19 at 10 Hz", 0, 19, 10.0f, 0, 1, 0, 0},
        {"gain 24.1", 0, 10, 1000, 24.1f, 1, 0, 0},
        {"gain -24.1", 0, 3, 1000, -24.1f, 1, 0, 0},
        {"gain NaN", 0, 12, 1000, kNaN, 1, 0, 0},
        {"Q 0.09", 0, 12, 1000, 3, 0.09f, 0, 0},
        {"Q 100.1", 0, 13, 1000, 0, 100.1f, 0, 0},
        {"Q NaN", 0, 13, 1000, 0, kNaN, 0, 0},
        {"channel gain 10.1", 0, 6, 1000, 0, 1, 10.1f, 0},
        {"channel gain -10.1", 0, 6, 1000, 0, 1, -10.1f, 0},
        {"channel gain NaN", 0, 0, 1000, 0, 1, kNaN, 0},
        {"delay NaN", 0, 6, 1000, 0, 1, 0, kNaN},
        {"delay inf", 0, 0, 1000, 0, 1, 0, kInf},
        {"delay -inf", 0, 6, 1000, 0, 1, 0, -kInf},
    };
    for (const Case& c : cases) {
        Bank b;
        // Two sections make index 2 the first one past the end, which the "section nsections" row
        // uses.
        ASSERT_EQ(b.init(1, 2, 480, 48000.0f), VZ_OK);
        // The stored 3 dB and 5 ms differ from what the refused calls pass, so a gain or delay
        // written before the failing check would change the snapshot.
        ASSERT_EQ(b.update(0, 0, 18, 2000.0f, 0, 1, 3.0f, 5.0f), VZ_OK);
        ASSERT_EQ(b.update(0, 1, 12, 300.0f, 6.0f, 2.0f, 3.0f, 5.0f), VZ_OK);
        std::vector<std::vector<float>> io(1, noise(480, 1));
        // A few hops put real signal into the filter histories and the delay line; a refusal that
        // cleared them would go unnoticed on a silent bank.
        for (int k = 0; k < 3; ++k) b.process_in_place(io);
        const std::string before = snapshot(b);
        EXPECT_EQ(b.update(0, c.section, c.type, c.f, c.gaindB, c.Q, c.chgaindB, c.delayms), VZ_ERR_INVALID) << c.what;
        EXPECT_EQ(snapshot(b), before) << c.what;
    }
    Bank b;
    ASSERT_EQ(b.init(1, 1, 480, 48000.0f), VZ_OK);
    // The same arguments with a null bank, then a null channel, must return the error instead of
    // being dereferenced.
    EXPECT_EQ(vz_peq_update(nullptr, b.ch, b.buf.get(), 0, {6, 1000}, 0, {0, 1}, 0, 0), VZ_ERR_INVALID);
    EXPECT_EQ(vz_peq_update(&b.bank, nullptr, b.buf.get(), 0, {6, 1000}, 0, {0, 1}, 0, 0), VZ_ERR_INVALID);
}

TEST(PeqUpdate, OnlyTheTypesOwnValuesAreChecked) {
    Bank b;
    ASSERT_EQ(b.init(1, 1, 480, 48000.0f), VZ_OK);
    EXPECT_EQ(b.update(0, 0, 6, 90.0f, 100.0f, 0.0f), VZ_OK);                   // a low-pass ignores gain and Q
    EXPECT_EQ(b.update(0, 0, 4, 6000.0f, -24.0f, kNaN), VZ_OK);                 // a shelf ignores Q
    // 24000 Hz, 24 dB, Q 100 and a channel gain of 10 dB are the upper ends; the next call takes
    // the lower ends, 20 Hz, -24 dB, Q 0.1 and -10 dB.
    EXPECT_EQ(b.update(0, 0, 12, 24000.0f, 24.0f, 100.0f, 10.0f, 0.0f), VZ_OK); // limits are inclusive
    EXPECT_EQ(b.update(0, 0, 12, 20.0f, -24.0f, 0.1f, -10.0f, 0.0f), VZ_OK);
    // Type 0 switches a section off whatever f, gain and Q say.
    EXPECT_EQ(b.update(0, 0, 0, kNaN, kNaN, kNaN), VZ_OK);
    const vz_iir_cfNf off = {};
    // The peaking design from the previous call was still stored here, so an all-zero record
    // proves that type 0 erases it.
    EXPECT_EQ(std::memcmp(&b.ch[0].section[0], &off, sizeof off), 0);
}

TEST(PeqUpdate, GainDelayAndTheirLimits) {
    Bank b;
    ASSERT_EQ(b.init(1, 1, 480, 48000.0f), VZ_OK);
    // 20 ms at 48 samples per ms is 960 samples, and 6 dB is 10^(6/20) = 10^0.3, about 1.995.
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 6.0f, 20.0f), VZ_OK);
    EXPECT_EQ(b.ch[0].delay, 960);
    EXPECT_FLOAT_EQ(b.ch[0].gain, float(std::pow(10.0, 0.3)));
    // Inversion is kept as the sign of the gain; its magnitude stays the same.
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 6.0f, 20.0f, 1), VZ_OK);
    EXPECT_FLOAT_EQ(b.ch[0].gain, -float(std::pow(10.0, 0.3)));
    // A finite negative delay is accepted and clamped to 0, unlike minus infinity, which the
    // refusal test covers.
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 0.0f, -5.0f), VZ_OK);
    EXPECT_EQ(b.ch[0].delay, 0);
    // 3e38 is finite as a float, but multiplied by 48 it exceeds the float range. The result still
    // has to be the clamp limit, 7200 - 480 = 6720 samples.
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 0.0f, 3e38f), VZ_OK); // no overflow on the way
    EXPECT_EQ(b.ch[0].delay, 7200 - 480);

    Bank hi;
    ASSERT_EQ(hi.init(1, 1, 1920, 192000.0f), VZ_OK);
    // 100 ms would be 19200 samples at this rate. The limit shrinks as the hop grows: 7200 - 1920
    // = 5280, and 5280 / 192 = 27.5 ms.
    ASSERT_EQ(hi.update(0, 0, 0, 0, 0, 0, 0.0f, 100.0f), VZ_OK);
    EXPECT_EQ(hi.ch[0].delay, 5280); // 7200 - hop: 27.5 ms
}

// ------------------------------------------------------ stability sweep

TEST(PeqStability, NoDesignHasAPoleOnOrOutsideTheUnitCircle) {
    Bank b;
    std::vector<float> freqs;
    // Steps of 1 % from 20 Hz give 713 frequencies. The loop stops below 24000 Hz, so the upper
    // limit is added by hand to be tested exactly.
    for (double f = 20.0; f < 24000.0; f *= 1.01) freqs.push_back(float(f));
    freqs.push_back(24000.0f);
    long designs = 0;
    double worst = 0.0;
    // At 44100 Hz half the rate is 22050 Hz, so the sweep also covers corner frequencies above it;
    // update must accept those and still give a stable design.
    for (float fs : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        ASSERT_EQ(b.init(1, 1, 480, fs), VZ_OK);
        for (int type = 1; type < 24; ++type) {
            // The shelves and the peaking filter are the types that read a gain. They are swept
            // from -24 to 24 dB in 49 steps, the others once at 0 dB.
            const bool gain = type == 3 || type == 4 || type == 10 || type == 11 || type == 12 || type == 16 ||
                              type == 17 || type == 22 || type == 23;
            const bool q = type == 12 || type == 13;
            for (float f : freqs)
                for (int g = gain ? -24 : 0; g <= (gain ? 24 : 0); ++g)
                    for (float Q : {0.1f, 1.0f, 100.0f}) {
                        // Types that ignore Q would give the same design three times, so only the
                        // first value is used. The exact comparison works because both sides are
                        // the same float literal.
                        if (!q && Q != 0.1f) continue;
                        ASSERT_EQ(b.update(0, 0, type, f, float(g), Q), VZ_OK);
                        const double r = iirtest::max_pole_radius(b.ch[0].section[0]);
                        // fmax drops a NaN, so worst alone would hide one; the assertion on r
                        // below fails for NaN as well, because a comparison with NaN is false.
                        worst = std::fmax(worst, r);
                        ASSERT_LT(r, 1.0)
                            << "type " << type << " f " << f << " gain " << g << " Q " << Q << " fs " << fs;
                        ++designs;
                    }
        }
    }
    // Guards against a sweep that silently shrinks. Each frequency has 8 * 49 shelf, 147 peaking,
    // 3 allpass and 13 other designs, 555 in all; times 714 frequencies and 6 rates that is
    // 2377620.
    EXPECT_GT(designs, 2000000);
    EXPECT_LT(worst, 1.0);
}

// ------------------------------------------------------ delay and crossfade

TEST(PeqCrossfade, FirstDelayWaitsForTheInitialFadeAndChangesWaitTheirTurn) {
    Bank b;
    ASSERT_EQ(b.init(1, 1, 480, 48000.0f), VZ_OK);
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 0.0f, 2.0f), VZ_OK); // 96 samples
    // The input is silence because only the fade state in the buffer is examined here, not the
    // output.
    std::vector<std::vector<float>> io(1, std::vector<float>(480));
    int started = -1, settled = -1, second = -1;
    for (int hop = 0; hop < 120; ++hop) {
        // Hop 50 falls in the middle of the fade that began at hop 44, so this second change has
        // to wait.
        if (hop == 50) {
            ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 0.0f, 4.0f), VZ_OK); // 192 samples
        }
        b.process_in_place(io);
        if (started < 0 && b.buf[0].current == 96) started = hop;
        // The test on started is needed because x has already passed 0.99 once, at the end of the
        // initial fade, before the first delay is taken up.
        if (started >= 0 && settled < 0 && b.buf[0].x > 0.99f) settled = hop;
        if (second < 0 && b.buf[0].current == 192) second = hop;
    }
    // The distance of x from 1 shrinks by 0.9 per hop. 0.9^44 is about 0.0097, so after hops 0 to
    // 43 x exceeds 0.99 and hop 44 takes the delay. That fade restarts near 0.01 and needs 44 hops
    // again, 44 to 87, and hop 88 then takes the waiting change.
    EXPECT_EQ(started, 44);
    EXPECT_EQ(settled, 87);
    EXPECT_EQ(second, 88);
    EXPECT_EQ(b.buf[0].previous, 96);
}

TEST(PeqCrossfade, OutputIsTheWeightedSumOfBothDelays) {
    const int H = 480;
    Bank b;
    ASSERT_EQ(b.init(1, 1, H, 48000.0f), VZ_OK);
    // The expected gain carries the inversion as its sign: 2.5 dB is a factor of about 1.334.
    const float g = -float(std::pow(10.0, 0.05 * 2.5));
    const long total = 200L * H;
    // The whole signal is kept because the model reads up to 1000 samples back, further than one
    // hop, and processing in place overwrites each input block.
    const std::vector<float> sig = noise(int(total), 21);
    std::vector<std::vector<float>> io(1, std::vector<float>(H));
    // Delays 0 -> 300 at hop 0 (waits until 44), 300 -> 1000 at hop 100.
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 2.5f, 300.0f / 48.0f, 1), VZ_OK);
    // The model's own fade state, computed apart from the bank so that the comparison rests on
    // nothing read from its buffers.
    float x = 0.0f;
    int previous = 0, current = 0, target = 300;
    double worst = 0.0;
    for (int hop = 0; hop < 200; ++hop) {
        if (hop == 100) {
            // By hop 100 the fade to 300 has settled, so this change starts at once, while the
            // first one had to wait.
            ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 2.5f, 1000.0f / 48.0f, 1), VZ_OK);
            target = 1000;
        }
        std::copy(sig.begin() + long(hop) * H, sig.begin() + long(hop + 1) * H, io[0].begin());
        b.process_in_place(io);
        // The model: a change starts once the fade has settled.
        if (current != target && x > 0.99f) {
            // Swapping the weights keeps the output continuous: the delay that had weight x
            // becomes the previous one, whose weight is 1 - x. From x = 0.9903 the new delay
            // starts at 0.0097 and the old one keeps 0.9903.
            x = 1.0f - x;
            previous = current;
            current = target;
        }
        // Advanced once per hop, before the samples, so both weights are constant within a hop.
        // After a change the first hop already uses about 0.9 * 0.0097 + 0.1 = 0.109.
        x = 0.9f * x + 0.1f;
        for (int j = 0; j < H; ++j) {
            const long n = long(hop) * H + j;
            // Reads from before the start of the signal count as 0, matching a delay line that
            // set-up has cleared.
            const double a = (n - previous >= 0) ? sig[n - previous] : 0.0;
            const double c = (n - current >= 0) ? sig[n - current] : 0.0;
            const double want = ((1.0 - x) * a + x * c) * g;
            worst = std::fmax(worst, std::fabs(io[0][j] - want));
        }
    }
    // Confirms that the model went through both changes; otherwise the comparison would never have
    // covered the longer delay.
    EXPECT_EQ(current, 1000);
    EXPECT_LE(worst, 1e-6);
}

TEST(PeqCrossfade, DelayChangeOnASineHasNoHardStep) {
    const int H = 480;
    Bank b;
    ASSERT_EQ(b.init(1, 1, H, 48000.0f), VZ_OK);
    std::vector<std::vector<float>> io(1, std::vector<float>(H));
    long n = 0;
    float last = 0.0f, largest = 0.0f;
    for (int hop = 0; hop < 400; ++hop) {
        // 185 samples at 130 Hz is half a period: the two reads are opposite.
        // The change lands on a crest, where each fade step is largest.
        if (hop == 200) {
            // Hop 200 starts at sample 96000, exactly 260 periods of 130 Hz, so the cosine is at 1
            // there. Half a period is 184.6 samples, hence 185.
            ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 0.0f, 185.0f / 48.0f), VZ_OK);
        }
        // n runs on across hops, so the input has no step of its own at a block boundary.
        for (int j = 0; j < H; ++j, ++n) io[0][j] = float(std::cos(2.0 * iirtest::kPi * 130.0 * n / 48000.0));
        b.process_in_place(io);
        for (int j = 0; j < H; ++j) {
            // Measuring starts at hop 199, just before the change. The jump from the initial last
            // = 0 to the first sample, 1, is thereby left out.
            if (hop >= 199) largest = std::fmax(largest, std::fabs(io[0][j] - last));
            last = io[0][j];
        }
    }
    EXPECT_EQ(b.buf[0].current, 185);
    // The first fade step moves a tenth of the weight to the opposite read: 0.9 * 1 + 0.1 * -1 =
    // 0.8, a step of 0.2 from 1.
    EXPECT_NEAR(largest, 0.20f, 0.01f); // a hard switch would step by up to 2
}

// ------------------------------------------------------------------ bypass

TEST(PeqBypass, PassesTheInputBitForBitAndKeepsFeedingTheLine) {
    const int H = 480;
    Bank b;
    ASSERT_EQ(b.init(2, 2, H, 48000.0f), VZ_OK);
    for (int c = 0; c < 2; ++c) {
        // The 10 ms delay equals one hop, so the first hop after bypass reads exactly the last hop
        // fed during it.
        ASSERT_EQ(b.update(c, 0, 6, 8000.0f, 0, 1, -3.0f, 10.0f), VZ_OK); // 480 samples
        ASSERT_EQ(b.update(c, 1, 12, 500.0f, 6.0f, 1.0f, -3.0f, 10.0f), VZ_OK);
    }
    const std::vector<float> sig = noise(300 * H, 5);
    std::vector<std::vector<float>> in(2, std::vector<float>(H)), out(2, std::vector<float>(H));
    long mismatches = 0;
    for (int hop = 0; hop < 200; ++hop) {
        // Channel 1 carries channel 0 times -0.5, so swapped or mixed channels cannot pass the
        // comparison.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < H; ++j) in[c][j] = sig[long(hop) * H + j] * (c ? -0.5f : 1.0f);
        // Odd hops run out of place and even hops in place, so both ways of calling share one
        // history. In place, the input must be stored without altering the buffer that is also the
        // output.
        if (hop % 2) {
            b.process(in, out, 1);
        } else {
            out = in;
            b.process_in_place(out, 1);
        }
        // Counts channel blocks that differ in any bit, so a failure reports one total instead of
        // a message per block.
        for (int c = 0; c < 2; ++c) mismatches += std::memcmp(in[c].data(), out[c].data(), H * sizeof(float)) != 0;
    }
    EXPECT_EQ(mismatches, 0);
    // The fade advanced during bypass and has settled; leaving bypass replays,
    // one hop late, what was fed during it (times the gain, through the
    // filters, whose histories start from rest).
    EXPECT_EQ(b.buf[0].current, 480);
    EXPECT_GT(b.buf[0].x, 0.999999f) << std::hexfloat << b.buf[0].x;
    // The sections are zeroed directly, which switches them off. The output is then the delayed
    // input times the gain and can be compared without modelling the filters.
    for (int c = 0; c < 2; ++c) std::memset(b.ch[c].section, 0, sizeof b.ch[c].section);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < H; ++j) in[c][j] = 0.0f;
    b.process(in, out, 0);
    const float g = b.ch[0].gain;
    // (x settles at 1 - 2^-24, so the old read still weighs 6e-8.)
    for (int j = 0; j < H; ++j) {
        // Hop 199 was the last one fed, so its samples are expected at the same position j.
        ASSERT_NEAR(out[0][j], sig[199L * H + j] * g, 1e-7) << j;
        ASSERT_NEAR(out[1][j], sig[199L * H + j] * -0.5f * g, 1e-7) << j;
    }
}

TEST(PeqGain, InvertAtZeroDecibelsNegatesExactlyOnceSettled) {
    const int H = 441;
    Bank b;
    ASSERT_EQ(b.init(1, 1, H, 44100.0f), VZ_OK);
    // 0 dB with inversion is a gain of exactly -1, which adds no rounding of its own.
    ASSERT_EQ(b.update(0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 1), VZ_OK);
    std::vector<std::vector<float>> in(1), out(1, std::vector<float>(H));
    double early = 0.0;
    for (int hop = 0; hop < 400; ++hop) {
        in[0] = noise(H, 100 + hop);
        b.process(in, out);
        for (int j = 0; j < H; ++j) {
            if (hop < 200) {
                // A perfect negation sums to 0, so this sum is the error. Both reads use delay 0,
                // but weighting one sample by 1 - x and by x and adding the parts can round.
                early = std::fmax(early, std::fabs(out[0][j] + in[0][j]));
            } else {
                // From hop 200 on the fade has long settled, and exact equality is required.
                ASSERT_EQ(out[0][j], -in[0][j]) << hop << " " << j;
            }
        }
    }
    EXPECT_LE(early, 1e-7); // while the fade runs the two reads agree to rounding
}

// ----------------------------------------------------------- offsets, reset

TEST(PeqFrame, TouchesOnlyTheHopAtTheOffset) {
    // The length leaves 480 samples before the hop and 7 after it, so a write past either end is
    // caught.
    const int H = 480, offset = 480, len = 960 + 7;
    Bank b;
    ASSERT_EQ(b.init(4, 2, H, 48000.0f, offset), VZ_OK);
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(b.update(c, 0, 6, 12000.0f), VZ_OK);
        ASSERT_EQ(b.update(c, 1, 7, 80.0f), VZ_OK);
    }
    // -7 lies outside the range of the noise, so an untouched output sample is easy to tell from a
    // written one.
    std::vector<std::vector<float>> in(4), out(4, std::vector<float>(len, -7.0f));
    for (int c = 0; c < 4; ++c) in[c] = noise(len, 40 + c);
    const std::vector<std::vector<float>> in_copy = in;
    for (int bypass = 0; bypass < 2; ++bypass) {
        b.process(in, out, bypass);
        for (int c = 0; c < 4; ++c) {
            // Out of place, the input must stay unchanged over its whole length, including the hop
            // itself.
            EXPECT_EQ(in[c], in_copy[c]);
            for (int j = 0; j < len; ++j) {
                if (j < offset || j >= offset + H) {
                    ASSERT_EQ(out[c][j], -7.0f) << c << " " << j;
                }
            }
        }
        // In place there is no filler value to look for; samples outside the hop must equal the
        // input instead.
        std::vector<std::vector<float>> io = in;
        b.process_in_place(io, bypass);
        for (int c = 0; c < 4; ++c)
            for (int j = 0; j < len; ++j) {
                if (j < offset || j >= offset + H) {
                    ASSERT_EQ(io[c][j], in[c][j]);
                }
            }
    }
}

TEST(PeqFrame, ResetEqualsAFreshBank) {
    const int H = 480;
    Bank used, fresh;
    // Both banks start from the same fill pattern and get the same settings, so their bytes may be
    // compared directly afterwards.
    for (Bank* b : {&used, &fresh}) {
        ASSERT_EQ(b->init(2, 2, H, 48000.0f), VZ_OK);
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(b->update(c, 0, 22, 200.0f, 9.0f), VZ_OK);
            ASSERT_EQ(b->update(c, 1, 13, 3000.0f, 0.0f, 0.7f), VZ_OK);
        }
    }
    std::vector<std::vector<float>> a(2), c(2);
    for (int hop = 0; hop < 30; ++hop) {
        a[0] = noise(H, hop);
        a[1] = noise(H, 1000 + hop);
        used.process_in_place(a);
    }
    // Reset gets the bank and the buffers but not the channels, so designs, gains and delays
    // remain in force.
    vz_peq_reset(&used.bank, used.buf.get());
    // The settings stay; the buffers are as set-up and update leave them.
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(std::memcmp(&used.buf[ch], &fresh.buf[ch], sizeof(vz_peq_buffer)), 0);
        EXPECT_EQ(std::memcmp(&used.ch[ch], &fresh.ch[ch], sizeof(vz_peq_channel)), 0);
    }
    // Sixty hops go beyond the 44 the initial fade needs, so both the fading and the settled state
    // are compared, with exact equality.
    for (int hop = 0; hop < 60; ++hop) {
        a[0] = c[0] = noise(H, 77 + hop);
        a[1] = c[1] = noise(H, 99 + hop);
        used.process_in_place(a);
        fresh.process_in_place(c);
        ASSERT_EQ(a, c) << hop;
    }
}

// ------------------------------------------------------ banks without a line

// Whether every float of every channel's delay line is still `value`.
bool lineUntouched(const Bank& b, float value) {
    // Looks only at the channels of the last successful set-up. Comparing bytes also tells -0 from
    // 0, which == would not.
    for (int c = 0; c < b.count; ++c)
        for (float v : b.buf[c].line)
            if (std::memcmp(&v, &value, sizeof v) != 0) return false;
    return true;
}

// A bank that drops its line against the same bank with one, every delay 0:
// the same bits hop after hop, through gain changes (each restarts the
// crossfade), bypass and the filters, in place and out of place, at an
// offset; and the line-less bank never writes its line.
TEST(PeqNoLine, GivesTheBitsOfTheLineAtDelayZero) {
    // One way of driving the two banks: in place or not, how often a hop is bypassed, and where
    // the hop lies in the buffer.
    struct Case {
        const char* name;
        bool inPlace;
        int bypassEvery; // 0: never
        int offset;
    };
    const Case cases[] = {
        {"out of place", false, 0, 0},
        {"in place", true, 0, 0},
        {"in place, bypass every third hop", true, 3, 0},
        {"out of place at an offset, bypass every other hop", false, 2, 480},
    };
    const int H = 480;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bank withLine, without;
        for (Bank* b : {&withLine, &without}) {
            ASSERT_EQ(b->init(2, 2, H, 48000.0f, k.offset), VZ_OK);
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(b->update(c, 0, 6, 9000.0f, 0, 1, -2.0f), VZ_OK);
                ASSERT_EQ(b->update(c, 1, 12, 700.0f, 4.0f, 1.5f, -2.0f), VZ_OK);
            }
        }
        // Dropping works per channel and comes after the updates: these asked for a delay of 0,
        // which is the condition for giving up the line.
        for (int c = 0; c < 2; ++c) ASSERT_EQ(vz_peq_drop_line(&without.bank, &without.ch[c], &without.buf[c]), VZ_OK);
        const int len = k.offset + H;
        for (int hop = 0; hop < 120; ++hop) {
            // Hops 7, 32, 57, 82 and 107 change the gain, alternating between 3.5 and -6 dB. The
            // 25 hops between them are fewer than the 44 a fade needs, so changes land in an
            // unfinished fade. Passing c as the last argument inverts channel 1 only.
            if (hop % 25 == 7) {
                for (Bank* b : {&withLine, &without})
                    for (int c = 0; c < 2; ++c)
                        ASSERT_EQ(b->update(c, 0, 6, 9000.0f, 0, 1, (hop % 50 == 7) ? 3.5f : -6.0f, 0.0f, c), VZ_OK);
            }
            // The first operand prevents a remainder by zero when bypass is off. Where it is used,
            // hop 0 is already bypassed.
            const int bypass = k.bypassEvery && hop % k.bypassEvery == 0;
            std::vector<std::vector<float>> in = {noise(len, 500 + hop), noise(len, 900 + hop)};
            // Both outputs start with the same filler, so the whole length can be compared,
            // including the samples before the offset.
            std::vector<std::vector<float>> a(2, std::vector<float>(len, 3.0f)), d = a;
            if (k.inPlace) {
                a = d = in;
                withLine.process_in_place(a, bypass);
                without.process_in_place(d, bypass);
            } else {
                withLine.process(in, a, bypass);
                without.process(in, d, bypass);
            }
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(std::memcmp(a[c].data(), d[c].data(), len * sizeof(float)), 0) << "hop " << hop << " ch " << c;
        }
        // Without this check the test could pass with neither bank using a line; here one line has
        // been written and the other still holds the zeros of set-up.
        EXPECT_FALSE(lineUntouched(withLine, 0.0f));
        EXPECT_TRUE(lineUntouched(without, 0.0f));
    }
}

TEST(PeqNoLine, DelaysAreRefusedOnceTheLineIsDropped) {
    const int H = 480;
    Bank b;
    ASSERT_EQ(b.init(1, 1, H, 48000.0f), VZ_OK);
    EXPECT_EQ(vz_peq_drop_line(nullptr, &b.ch[0], &b.buf[0]), VZ_ERR_INVALID);
    EXPECT_EQ(vz_peq_drop_line(&b.bank, nullptr, &b.buf[0]), VZ_ERR_INVALID);
    EXPECT_EQ(vz_peq_drop_line(&b.bank, &b.ch[0], nullptr), VZ_ERR_INVALID);

    // A channel with a delay, or still fading one in, keeps its line.
    ASSERT_EQ(b.update(0, 0, 6, 9000.0f, 0, 1, 0.0f, 10.0f), VZ_OK);
    std::string before = snapshot(b);
    EXPECT_EQ(vz_peq_drop_line(&b.bank, &b.ch[0], &b.buf[0]), VZ_ERR_INVALID);
    EXPECT_EQ(snapshot(b), before);
    ASSERT_EQ(b.init(1, 1, H, 48000.0f), VZ_OK);
    std::vector<std::vector<float>> io = {noise(H, 1)};
    for (int hop = 0; hop < 60; ++hop) b.process_in_place(io); // let the first fade settle
    ASSERT_EQ(b.update(0, 0, 6, 9000.0f, 0, 1, 0.0f, 10.0f), VZ_OK);
    // No hop runs between the two updates and the requested delay is 0 again, yet the drop is
    // still refused: the request alone does not decide, the state of the fade counts too.
    ASSERT_EQ(b.update(0, 0, 6, 9000.0f, 0, 1, 0.0f, 0.0f), VZ_OK); // back to 0, 480 still fading out
    EXPECT_EQ(vz_peq_drop_line(&b.bank, &b.ch[0], &b.buf[0]), VZ_ERR_INVALID);

    // Without a line, only a delay of 0 samples is accepted; set-up brings
    // the line back.
    ASSERT_EQ(b.init(1, 1, H, 48000.0f), VZ_OK);
    ASSERT_EQ(vz_peq_drop_line(&b.bank, &b.ch[0], &b.buf[0]), VZ_OK);
    before = snapshot(b);
    // 5 ms is 240 samples, which needs a line. The refusal must leave the gain and the design
    // alone as well.
    EXPECT_EQ(b.update(0, 0, 6, 9000.0f, 0, 1, 0.0f, 5.0f), VZ_ERR_INVALID);
    EXPECT_EQ(snapshot(b), before);
    // 0.001 ms is 0.048 samples, so the check applies to the rounded sample count, not to the
    // milliseconds.
    EXPECT_EQ(b.update(0, 0, 6, 9000.0f, 0, 1, 0.0f, 0.001f), VZ_OK); // rounds to 0 samples
    ASSERT_EQ(b.init(1, 1, H, 48000.0f), VZ_OK);
    EXPECT_EQ(b.update(0, 0, 6, 9000.0f, 0, 1, 0.0f, 5.0f), VZ_OK);
}

// ------------------------------------------------------ real-time behaviour

TEST(PeqRealTime, NothingAllocatesOrPrints) {
    Bank b;
    // Allocated before the counting scope opens, with 960 samples for an offset of 480 plus a hop
    // of 480.
    std::vector<std::vector<float>> io(4, noise(960, 3));
    const std::string printed = testsupport::captureStderr([&] {
        testsupport::AllocationScope scope;
        EXPECT_EQ(b.init(4, 2, 480, 48000.0f, 480), VZ_OK);
        // Refused calls are included because error paths must not allocate or print either. The
        // helper keeps its count of 4, so the hops below still process all channels.
        EXPECT_EQ(b.init(0, 2, 480, 48000.0f, 480), VZ_ERR_NOCHANNELS);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(b.update(c, 0, 6, 16000.0f, 0, 1, 0, 3.0f), VZ_OK);
            EXPECT_EQ(b.update(c, 1, 7, 60.0f), VZ_OK);
            EXPECT_EQ(b.update(c, 1, 24, 60.0f), VZ_ERR_INVALID);
        }
        for (int hop = 0; hop < 50; ++hop) {
            b.process_in_place(io, 0);
            b.process_in_place(io, 1);
        }
        vz_peq_reset(&b.bank, b.buf.get());
        // Read while the scope is still alive, after set-up, updates, both processing modes and
        // reset.
        EXPECT_EQ(scope.allocations(), 0);
    });
    EXPECT_EQ(printed, "");
}

} // namespace
