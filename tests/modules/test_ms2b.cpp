// Mid-side input to B-format: the matrix, the gain estimates and their
// clamps, silence, life cycle and the real-time rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/modules/vz_ms2b.h"
#include "tests/modules/spectral_fixture.h"
#include "tests/support/module_lifecycle.h"

using namespace spectral;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds one initialised converter with its records, configuration and four channel spectra. Tests
// fill ch, call run() and read the result from the same ch, since processing works in place. A
// field of cfg changed after construction reaches the converter only through update().
struct MidSide {
    vz_ms2b_state st{};
    vz_ms2b_buffers bb{};
    vz_ms2b_cfg cfg{};
    Spectrum ch[4];
    Spectrum scratch; // so that source() allocates nothing
    explicit MidSide(int flags = 0) {
        EXPECT_EQ(vz_ms2b_alloc(&st, &bb, kHop48, kSlots48, kBands48, kEdges48, kRate48), 0);
        vz_ms2b_default_cfg(&cfg);
        cfg.flags = flags;
        EXPECT_EQ(vz_ms2b_init(&st, &bb, &cfg, kHop48, kSlots48, kBands48, kRate48, kEdges48), 0);
    }
    ~MidSide() { vz_ms2b_done(&st, &bb); }
    void update() { EXPECT_EQ(vz_ms2b_update_cfg(&st, &cfg), 0); }
    void run() {
        // The pointers are taken afresh for each hop, because tests assign whole spectra to ch in
        // between and that may move their storage.
        float* s[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
        vz_ms2b_process_frame(&st, &bb, s);
    }
    // A horizontal source at angle t (left positive) on ideal capsules,
    // carrying one random spectrum.
    void source(double t, uint32_t seed) {
        Spectrum& s = scratch;
        fillRandom(s, seed);
        // Front cardioid, side figure-of-eight, rear cardioid and a silent fourth channel. The two
        // cardioid gains add up to 1 at any angle and differ by cos(t), so their sum gives W and
        // their scaled difference gives X. For t = 0 the gains are 1, 0, 0, 0.
        const double gains[4] = {0.5 * (1 + std::cos(t)), std::sin(t), 0.5 * (1 - std::cos(t)), 0.0};
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < s.v.size(); ++i) ch[c].v[i] = (float)(gains[c] * s.v[i]);
    }
};

// The diffuseness estimate from one hop of a single source at angle t: the
// band sums all scale with the source power, so it is the same in every band.
double diffusenessOfSource(double t) {
    // Repeats the estimate with the signal power set to 1, using the B-format gains of the matrix.
    // Intensity is the sum of the absolute x and y parts, not the length of the vector. For t = 0:
    // x = 1.41421, y = 0, intensity 1.41421, energy 4, so D = 1 - 2.82843 / 4 = 0.29289. At 90
    // degrees D is about 0.325, so even a single source does not read as 0.
    double w = 1.0, x = std::sqrt(2.0) * std::cos(t), y = 1.9228343 * std::sin(t);
    double intensity = std::fabs(w * x) + std::fabs(w * y);
    double energy = 2 * w * w + x * x + y * y;
    return std::min(1.0, std::max(1e-10, 1.0 - 2.0 * intensity / energy));
}

} // namespace

// ---------------------------------------------------------------- matrix

TEST(MidSideMatrix, IdealCapsulesGiveTheDocumentedBFormat) {
    for (int deg = -180; deg <= 180; deg += 30) {
        SCOPED_TRACE(deg);
        const double t = deg * kPi / 180.0;
        MidSide ms;
        ms.source(t, 5);
        // run() overwrites the channels, so the source spectrum is generated again from the same
        // seed 5 to compare against.
        Spectrum src;
        fillRandom(src, 5);
        ms.run();
        for (size_t i = 0; i < src.v.size(); ++i) {
            const double v = src.v[i];
            // The tolerance grows with the sample because the capsule gains are rounded to float
            // before the matrix adds them. The last channel is compared exactly, as its input is
            // zero.
            ASSERT_NEAR(ms.ch[0].v[i], v, 1e-5 * (1 + std::fabs(v))) << i;
            ASSERT_NEAR(ms.ch[1].v[i], 1.4142135 * std::cos(t) * v, 1e-5 * (1 + std::fabs(v))) << i;
            ASSERT_NEAR(ms.ch[2].v[i], 1.9228343 * std::sin(t) * v, 1e-5 * (1 + std::fabs(v))) << i;
            ASSERT_EQ(ms.ch[3].v[i], 0.0f) << i;
        }
    }
}

TEST(MidSideMatrix, EachInputChannelMapsToItsColumnIncludingSlotZero) {
    // Row = input channel, column = output channel (W, X, Y, Z). With a single input filled, each
    // output is one product plus zeros, so the comparison can be exact.
    const float column[4][4] = {{1.0f, 1.4142135f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 1.9228343f, 0.0f},
                                {1.0f, -1.4142135f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 1.9228343f}};
    for (int in = 0; in < 4; ++in) {
        SCOPED_TRACE(in);
        MidSide ms;
        fillRandom(ms.ch[in], 40 + in);
        Spectrum orig = ms.ch[in];
        ms.run();
        for (int out = 0; out < 4; ++out)
            for (size_t i = 0; i < orig.v.size(); ++i)
                ASSERT_EQ(ms.ch[out].v[i], column[in][out] * orig.v[i]) << out << " " << i;
    }
}

TEST(MidSideMatrix, EqualCardioidsGiveOnlyW) {
    MidSide ms;
    fillRandom(ms.ch[0], 8);
    // Equal front and rear signals cancel in the difference, leaving exactly 0 in X, and add up to
    // exactly twice the input in W. Doubling a float loses no bits, so no tolerance is needed.
    ms.ch[2] = ms.ch[0];
    Spectrum c1 = ms.ch[0];
    ms.run();
    for (size_t i = 0; i < c1.v.size(); ++i) {
        ASSERT_EQ(ms.ch[0].v[i], 2.0f * c1.v[i]);
        ASSERT_EQ(ms.ch[1].v[i], 0.0f);
        ASSERT_EQ(ms.ch[2].v[i], 0.0f);
        ASSERT_EQ(ms.ch[3].v[i], 0.0f);
    }
}

TEST(MidSideMatrix, BypassLeavesSpectraAndGains) {
    // Estimates are switched on as well, to show that bypass wins over them: the statistics stay
    // at 0 and the gains are not written.
    MidSide ms(VZ_MS2B_BYPASS | VZ_MS2B_ESTIMATES);
    for (int c = 0; c < 4; ++c) fillRandom(ms.ch[c], c);
    Spectrum before[4] = {ms.ch[0], ms.ch[1], ms.ch[2], ms.ch[3]};
    // A marker no estimate would leave by chance; it must survive the hop, whereas a run without
    // bypass would replace it.
    ms.bb.direct[3] = 0.5f;
    ms.run();
    for (int c = 0; c < 4; ++c) EXPECT_EQ(before[c].v, ms.ch[c].v);
    EXPECT_EQ(ms.bb.direct[3], 0.5f);
    EXPECT_EQ(ms.bb.pw[3], 0.0f);
}

// ---------------------------------------------------------------- estimates

TEST(MidSideEstimates, WithoutEstimatesGainsAreOneAndZero) {
    MidSide ms;
    ms.source(0.3, 1);
    ms.run();
    for (int b = 0; b < kBands48; ++b) {
        EXPECT_EQ(ms.bb.direct[b], 1.0f);
        EXPECT_EQ(ms.bb.diffuse[b], 0.0f);
        EXPECT_EQ(ms.bb.pw[b], 0.0f); // no statistics kept
    }
}

TEST(MidSideEstimates, FrontSourceGainsFromTheFirstHop) {
    MidSide ms(VZ_MS2B_ESTIMATES);
    ms.source(0.0, 2);
    ms.run();
    for (int b = 0; b < kBands48; ++b) {
        // D is 0.29289 for a front source, so direct is 1 - D = 0.70711. The gains reach these
        // values in one hop although the statistics do not: every band sum is scaled by the same
        // smoothing step, which drops out of the ratio of intensity to energy.
        EXPECT_NEAR(ms.bb.direct[b], 0.70711f, 2e-5f) << b;
        EXPECT_NEAR(ms.bb.diffuse[b], 0.29289f, 2e-5f) << b;
    }
    // The statistics are one 30 ms step from rest.
    const float c30 = ms.st.c30;
    // Hop length over time constant: 480 samples at 48 kHz last 10 ms, and 10 / 30 = 1/3.
    EXPECT_FLOAT_EQ(c30, 1.0f / 3.0f);
}

TEST(MidSideEstimates, SourceAnglesTable) {
    for (int deg = 0; deg <= 180; deg += 30) {
        SCOPED_TRACE(deg);
        const double t = deg * kPi / 180.0;
        const double D = diffusenessOfSource(t);
        // A new converter for each angle, so that the gains start from rest and no earlier angle
        // is smoothed into the result.
        MidSide ms(VZ_MS2B_ESTIMATES);
        ms.source(t, 3 + deg);
        ms.run();
        for (int b = 0; b < kBands48; ++b) {
            // The lower limit 0.01 is the default floor of -40 dB as an amplitude. The smallest D
            // in this table is about 0.0118, at 30 and 150 degrees, just above that floor.
            ASSERT_NEAR(ms.bb.direct[b], std::max(0.01, 1.0 - D), 5e-5) << b;
            ASSERT_NEAR(ms.bb.diffuse[b], std::max(0.01, D), 5e-5) << b;
        }
    }
}

TEST(MidSideEstimates, FlagsFloorAndScales) {
    struct Case {
        int flags;
        float floorDb, scaleDb, gainDb;
        double direct, diffuse; // after one hop of a front source (D = 0.29289)
    } cases[] = {
        {VZ_MS2B_ESTIMATES | VZ_MS2B_NO_DIRECT, -40, 0, 0, 0.0, 0.29289},
        {VZ_MS2B_ESTIMATES | VZ_MS2B_NO_DIFFUSE, -40, 0, 0, 0.70711, 0.0},
        {VZ_MS2B_ESTIMATES | VZ_MS2B_NO_DIRECT | VZ_MS2B_NO_DIFFUSE, -40, 0, 0, 0.0, 0.0},
        // Floor -10 dB lifts the diffuse gain to 0.31623.
        {VZ_MS2B_ESTIMATES, -10, 0, 0, 0.70711, 0.31623},
        // Diffuseness scale +3 dB: D x 1.99526, direct 1 - D.
        {VZ_MS2B_ESTIMATES, -40, 3, 0, 1.0 - 0.29289 * 1.9952623, 0.29289 * 1.9952623},
        // Diffuseness scale +20 dB saturates D at 1; the direct gain meets the floor.
        {VZ_MS2B_ESTIMATES, -40, 20, 0, 0.01, 1.0},
        // Diffuse gain +6 dB scales the stored diffuse gain.
        {VZ_MS2B_ESTIMATES, -40, 0, 6, 0.70711, 0.58440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << std::dec << " " << c.floorDb << " " << c.scaleDb
                                        << " " << c.gainDb);
        MidSide ms(c.flags);
        ms.cfg.floor = c.floorDb;
        ms.cfg.diffusescale = c.scaleDb;
        ms.cfg.diffusegain = c.gainDb;
        // The constructor has already initialised the converter with default levels, so the new
        // ones must be passed on before the hop.
        ms.update();
        ms.source(0.0, 9);
        ms.run();
        for (int b = 0; b < kBands48; ++b) {
            ASSERT_NEAR(ms.bb.direct[b], c.direct, 5e-5) << b;
            ASSERT_NEAR(ms.bb.diffuse[b], c.diffuse, 5e-5) << b;
        }
    }
}

TEST(MidSideEstimates, ScaledDiffuseGainIsTheNextHopsStart) {
    MidSide ms(VZ_MS2B_ESTIMATES);
    ms.cfg.diffusegain = 6.0f;
    ms.update();
    const double factor = std::pow(10.0, 6.0 / 20.0);
    ms.source(0.0, 10);
    // The inputs are kept because run() replaces them with B-format; the second hop must see the
    // same source again for D to stay the same.
    Spectrum in[4] = {ms.ch[0], ms.ch[1], ms.ch[2], ms.ch[3]};
    ms.run();
    double h = ms.bb.diffuse[12];
    EXPECT_NEAR(h, 0.58440, 5e-5);
    for (int c = 0; c < 4; ++c) ms.ch[c] = in[c];
    ms.run();
    const double D = 0.29289;
    // The smoothing rate is the relative distance between the old gain and the new target. From a
    // gain of 0 it is 1, which is why the first hop lands on the target at once. Here it is
    // (0.58440 - 0.29289) / 0.58440 = 0.4988.
    double rate = std::fabs(D - h) / std::max(D, h);
    // The stored gain already contains the +6 dB factor and is multiplied by it again: (0.5012 x
    // 0.58440 + 0.4988 x 0.29289) x 1.99526 = 0.8759. Smoothing an unscaled copy instead would
    // give a different second hop.
    double expected = ((1 - rate) * h + rate * D) * factor;
    for (int b = 0; b < kBands48; ++b) EXPECT_NEAR(ms.bb.diffuse[b], expected, 1e-4) << b;
}

TEST(MidSideEstimates, SilenceKeepsEveryArrayFinite) {
    MidSide ms(VZ_MS2B_ESTIMATES);
    // The channels are never filled. Many hops let a division of zero by zero, or a drift in the
    // recursive statistics, show up as a non-finite value.
    for (int hop = 0; hop < 200; ++hop) ms.run();
    float* arrays[9] = {ms.bb.pw, ms.bb.px, ms.bb.py,     ms.bb.pz,     ms.bb.ix,
                        ms.bb.iy, ms.bb.iz, ms.bb.direct, ms.bb.diffuse};
    for (float* a : arrays)
        for (int b = 0; b < kBands48; ++b) ASSERT_TRUE(std::isfinite(a[b]));
    // Silence reads as fully diffuse.
    EXPECT_NEAR(ms.bb.diffuse[7], 1.0f, 1e-6f);
    // With D at 1 the direct gain would be 0, so it rests on the -40 dB floor.
    EXPECT_NEAR(ms.bb.direct[7], 0.01f, 1e-6f);
}

TEST(MidSideEstimates, ResetClearsAllNineArrays) {
    MidSide ms(VZ_MS2B_ESTIMATES);
    ms.source(0.5, 4);
    ms.run();
    // The source hop before this puts non-zero values in the arrays, so that a reset that skipped
    // one could be noticed.
    vz_ms2b_reset(&ms.st, &ms.bb);
    float* arrays[9] = {ms.bb.pw, ms.bb.px, ms.bb.py,     ms.bb.pz,     ms.bb.ix,
                        ms.bb.iy, ms.bb.iz, ms.bb.direct, ms.bb.diffuse};
    for (float* a : arrays)
        for (int b = 0; b < kBands48; ++b) ASSERT_EQ(a[b], 0.0f);
}

// ---------------------------------------------------------------- configuration

TEST(MidSideConfig, ClampsWriteBackAndNonFiniteTakesDefaults) {
    struct Case {
        // A pointer to member lets one loop cover all three fields. Each row starts from a default
        // configuration and changes only the named field.
        float vz_ms2b_cfg::*field;
        float in, out;
    } cases[] = {
        {&vz_ms2b_cfg::floor, 10.0f, 0.0f},           {&vz_ms2b_cfg::floor, -200.0f, -180.0f},
        {&vz_ms2b_cfg::diffusescale, -30.0f, -20.0f}, {&vz_ms2b_cfg::diffusescale, 25.0f, 20.0f},
        {&vz_ms2b_cfg::diffusegain, 50.0f, 40.0f},    {&vz_ms2b_cfg::diffusegain, -41.0f, -40.0f},
        {&vz_ms2b_cfg::floor, NAN, -40.0f},           {&vz_ms2b_cfg::diffusescale, INFINITY, 0.0f},
        {&vz_ms2b_cfg::diffusegain, -INFINITY, 0.0f},
    };
    MidSide ms;
    for (const Case& c : cases) {
        vz_ms2b_cfg cfg;
        vz_ms2b_default_cfg(&cfg);
        cfg.*c.field = c.in;
        // Out-of-range values are not an error: the call returns 0 and writes the value in use
        // back to the caller's struct. A finite value goes to the nearer bound, a NaN or an
        // infinity to the field's default, so +infinity for diffusescale gives 0 and not 20.
        EXPECT_EQ(vz_ms2b_update_cfg(&ms.st, &cfg), 0);
        EXPECT_EQ(cfg.*c.field, c.out) << c.in;
    }
    vz_ms2b_cfg cfg;
    vz_ms2b_default_cfg(&cfg);
    EXPECT_EQ(cfg.flags, 0);
    EXPECT_EQ(cfg.floor, -40.0f);
    EXPECT_EQ(cfg.diffusescale, 0.0f);
    EXPECT_EQ(cfg.diffusegain, 0.0f);
    vz_ms2b_update_cfg(&ms.st, &cfg);
    // The state holds linear values, not decibels: the floor is an amplitude, 10^(-40/20) = 0.01.
    EXPECT_FLOAT_EQ(ms.st.floor, 0.01f);
    EXPECT_FLOAT_EQ(ms.st.diffusescale, 1.0f);
    cfg.diffusescale = 10.0f;
    vz_ms2b_update_cfg(&ms.st, &cfg);
    EXPECT_FLOAT_EQ(ms.st.diffusescale, 10.0f); // a power ratio
}

// ---------------------------------------------------------------- life cycle

// The mid-side converter's life cycle and real-time rule, through the
// shared suites.
struct Ms2bBlock {
    vz_ms2b_state st{};
    vz_ms2b_buffers bb{};
    Ms2bBlock() = default;
    // Copying is forbidden because the destructor releases the arrays; two blocks with the same
    // pointers would release them twice.
    Ms2bBlock(const Ms2bBlock&) = delete;
    Ms2bBlock& operator=(const Ms2bBlock&) = delete;
    ~Ms2bBlock() { vz_ms2b_done(&st, &bb); }
};

// Adapts the converter's C functions to the typed suites. The overloads of alloc and init that
// take a row try the refused arguments, while those without a row use the sizes of the 48 kHz
// layout.
struct Ms2bModule : modtest::TraitsBase<Ms2bBlock, vz_ms2b_cfg> {
    using Block = Ms2bBlock;
    using Cfg = vz_ms2b_cfg;
    static constexpr long kAllocations = 9; // seven band statistics and two gains

    struct AllocRow {
        const char* what;
        int hop, K, npart;
        const int* edges;
        float rate;
        int code;
    };
    static std::vector<AllocRow> allocRows() {
        return {
            {"rate 0", 480, 512, 44, kEdges48, 0.0f, -7},     {"rate NaN", 480, 512, 44, kEdges48, NAN, -7},
            {"hop 0", 0, 512, 44, kEdges48, 48000.0f, -3},    {"K 0", 480, 0, 44, kEdges48, 48000.0f, -3},
            {"npart 0", 480, 512, 0, kEdges48, 48000.0f, -3}, {"no band edges", 480, 512, 44, nullptr, 48000.0f, -3},
            {"accepted", 480, 512, 44, kEdges48, 48000.0f, 0}};
    }
    static int alloc(Block& b, const AllocRow& r) {
        return vz_ms2b_alloc(&b.st, &b.bb, r.hop, r.K, r.npart, r.edges, r.rate);
    }
    static int alloc(Block& b) { return vz_ms2b_alloc(&b.st, &b.bb, kHop48, kSlots48, kBands48, kEdges48, kRate48); }
    static bool ownsNothing(const Block& b) {
        // Lists the same nine arrays that kAllocations counts; an array added to the buffers has
        // to be added here and in snapshot() too.
        for (const float* p :
             {b.bb.pw, b.bb.px, b.bb.py, b.bb.pz, b.bb.ix, b.bb.iy, b.bb.iz, b.bb.direct, b.bb.diffuse})
            if (p != nullptr) return false;
        return true;
    }
    static bool clearedAfterRefusal(const Block& b) { return ownsNothing(b) && b.bb.npart == 0; }
    static void zero(Block& b) {
        // Overwrites the pointers without releasing anything, so a block that still owns arrays
        // would leak them; call done() first.
        b.st = {};
        b.bb = {};
    }
    static void done(Block& b) { vz_ms2b_done(&b.st, &b.bb); }
    static void doneWithNullRecords(Block& b) {
        vz_ms2b_done(nullptr, &b.bb);
        vz_ms2b_done(&b.st, nullptr);
        vz_ms2b_done(nullptr, nullptr);
    }

    struct InitRow {
        const char* what;
        int hop, K, npart;
        float rate;
        int code;
        const char* line;
    };
    static std::vector<InitRow> initRows() {
        // These rows suit a block allocated for 480, 512 and 44. Sizes that are valid in
        // themselves, such as hop 960, are refused as well, because init must be given the sizes
        // the arrays were made for.
        return {
            {"rate low", 480, 512, 44, 7999.0f, -7, ""},
            {"rate high", 480, 512, 44, 192001.0f, -7, ""},
            {"rate NaN", 480, 512, 44, NAN, -7, ""},
            {"hop 0", 0, 512, 44, 48000.0f, -3, "Invalid framesize (0)\n"},
            {"hop changed", 960, 512, 44, 48000.0f, -3, "Invalid framesize (960)\n"},
            {"K 0", 480, 0, 44, 48000.0f, -3, "Invalid specsize (0)\n"},
            {"K larger", 480, 1024, 44, 48000.0f, -3, "Invalid specsize (1024)\n"},
            {"npart 0", 480, 512, 0, 48000.0f, -3, "Invalid npart (0)\n"},
            {"npart larger", 480, 512, 57, 48000.0f, -3, "Invalid npart (57)\n"},
        };
    }
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        Cfg cfg;
        vz_ms2b_default_cfg(&cfg);
        ASSERT_EQ(init(b, cfg), 0);
        // Together with refusedCfg() this makes side effects visible: the marker would be cleared,
        // and the floor of 5 dB would be written back as 0.
        b.bb.pw[2] = 4.0f; // a successful init would clear it
    }
    static Cfg refusedCfg(const Block&) {
        Cfg cfg;
        vz_ms2b_default_cfg(&cfg);
        cfg.floor = 5.0f; // would be clamped
        return cfg;
    }
    static int init(Block& b, Cfg& cfg, const InitRow& r) {
        return vz_ms2b_init(&b.st, &b.bb, &cfg, r.hop, r.K, r.npart, r.rate, kEdges48);
    }
    static int init(Block& b, Cfg& cfg) {
        return vz_ms2b_init(&b.st, &b.bb, &cfg, kHop48, kSlots48, kBands48, kRate48, kEdges48);
    }
    static modtest::Bytes snapshot(const Block& b) {
        // The array length comes from the block itself, so npart has to match the arrays whenever
        // a snapshot is taken.
        const size_t n = (size_t)b.bb.npart;
        modtest::Bytes all;
        all.add(b.st).add(b.bb.npart);
        for (const float* p :
             {b.bb.pw, b.bb.px, b.bb.py, b.bb.pz, b.bb.ix, b.bb.iy, b.bb.iz, b.bb.direct, b.bb.diffuse})
            all.add(p, n);
        return all;
    }
    // A zeroed state holds hop 0, so even the usual 480 does not match. After a release the
    // refusal comes from the band count instead, hence the different line below.
    static modtest::InitOutcome zeroedInit() { return {-3, "Invalid framesize (480)\n"}; }
    static modtest::InitOutcome releasedInit() { return {-3, "Invalid npart (44)\n"}; }

    // A source turning through the front half, with the gain estimates on.
    struct Workload {
        MidSide ms{VZ_MS2B_ESTIMATES};
        void hop(int h) {
            // source() rewrites all four channels, so the output of the previous hop is not fed
            // back in. The angle moves by 0.01 rad per hop and the hop number is the seed.
            ms.source(0.01 * h, h);
            ms.run();
        }
        void check() {}
    };
};

namespace modtest {
// GoogleTest needs a typed suite to be instantiated in the namespace that defines it, hence the
// reopened modtest.
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, Ms2bModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, Ms2bModule);
} // namespace modtest
