// Two-cardioid beamformer: life cycle, clamps, the closed-form responses to a
// plane wave and to a diffuse field, the three flag paths, silence and the
// real-time rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/modules/vz_b2a.h"
#include "abdec/modules/vz_bf.h"
#include "tests/modules/spectral_fixture.h"
#include "tests/support/module_lifecycle.h"

using namespace spectral;

namespace {

// Checks the vz_bf beamformer, which smooths the band powers and cross power of a front and a back
// cardioid into phi11, phi22 and phi12 and derives the gains g1, g2, d1 and d2 from them. The
// response tests make a pair with a known answer, either a plane wave rendered through vz_b2a by
// renderPair or constant bins from diffusePair, run a Beam from rest and compare its band gains
// with closed forms. Since smoothing starts at zero, many expected values carry the factor
// settled(hops, 1/3). Settings live in the state and history in the buffers, so alloc and init
// come before the first frame and independent cases need fresh buffers.
constexpr double kPi = 3.14159265358979323846;

// One beam on its own state, at the 48 kHz layout.
struct Beam {
    vz_bf_state st{};
    vz_bf_buffers bb{};
    vz_bf_cfg cfg{};
    // tweak runs between the defaults and init, so init already sees the changed settings. It is a
    // plain function pointer, which accepts just lambdas without captures.
    explicit Beam(void (*tweak)(vz_bf_cfg&) = nullptr) {
        EXPECT_EQ(vz_bf_alloc(&st, &bb, kHop48, kSlots48, kBands48, kEdges48, kRate48), 0);
        vz_bf_default_cfg(&cfg);
        if (tweak) tweak(cfg);
        EXPECT_EQ(vz_bf_init(&st, &bb, &cfg, kHop48, kSlots48, kBands48, kRate48, kEdges48), 0);
    }
    ~Beam() { vz_bf_done(&st, &bb); }
    // History carries over between calls, so runs of 1 and 9 hops amount to one run of 10. shape
    // goes in with each frame and is not part of the configuration.
    void run(const Spectrum& F, const Spectrum& B, float shape, int hops) {
        // The order matters: the first spectrum feeds phi11 and the second phi22.
        const float* pair[2] = {F.data(), B.data()};
        for (int i = 0; i < hops; ++i) vz_bf_process_frame(&st, &bb, pair, shape);
    }
    std::vector<float*> arrays() { return {bb.phi11, bb.phi22, bb.phi12, bb.g1, bb.g2, bb.d1, bb.d2}; }
};

// FuMa B-format of one plane wave: W = s / sqrt 2, (X, Y, Z) = s u.
struct PlaneWave {
    Spectrum W, X, Y, Z;
    PlaneWave(const double u[3], uint32_t seed) {
        Spectrum s;
        fillRandom(s, seed);
        // Scales all floats alike, including slot 0, whose two floats are the real DC and Nyquist
        // values; real weights keep that packing valid.
        for (size_t i = 0; i < s.v.size(); ++i) {
            W.v[i] = (float)(s.v[i] / std::sqrt(2.0));
            X.v[i] = (float)(s.v[i] * u[0]);
            Y.v[i] = (float)(s.v[i] * u[1]);
            Z.v[i] = (float)(s.v[i] * u[2]);
        }
    }
};

// The cardioid pair of a beam at clockwise azimuth a and elevation e (both
// radians), rendered by the virtual microphones as the frame core does: front
// at (-a, e), back at (pi - a, -e) in the counter-clockwise convention of
// B-format, pattern 0.5 (gain 1/sqrt 2 on axis).
void renderPair(const PlaneWave& p, double a, double e, Spectrum& F, Spectrum& B) {
    vz_b2a_state st{};
    vz_b2a_buffers bb{};
    vz_b2a_cfg cfg;
    vz_b2a_default_cfg(&cfg);
    ASSERT_EQ(vz_b2a_alloc(&st, &bb, kHop48, kSlots48, kRate48), 0);
    ASSERT_EQ(vz_b2a_init(&st, &bb, &cfg, kHop48, kSlots48, kRate48), 0);
    // The angles go straight into the state, in radians and after init. For a = -135 degrees the
    // back beam lies at 315 degrees, which vz_b2a_update_cfg would clamp to 180 and so point
    // elsewhere.
    st.azimuth[0] = (float)-a;
    st.elevation[0] = (float)e;
    st.pattern[0] = 0.5f;
    st.azimuth[1] = (float)(kPi - a);
    st.elevation[1] = (float)-e;
    st.pattern[1] = 0.5f;
    const float* bformat[4] = {p.W.data(), p.X.data(), p.Y.data(), p.Z.data()};
    float* out[2] = {F.data(), B.data()};
    vz_b2a_process_frame(&st, &bb, bformat, out, 2);
    vz_b2a_done(&st, &bb);
}

// Unit vector of the front cardioid's axis and a unit vector perpendicular
// to it, so that cos g axis + sin g perp lies g off the beam.
void beamAxes(double a, double e, double axis[3], double perp[3]) {
    // perp is the derivative of axis with respect to e. Its dot product with axis is -sin e cos e
    // + sin e cos e = 0 and its length is 1, so no normalising is needed, even at e = 90 degrees.
    axis[0] = std::cos(-a) * std::cos(e);
    axis[1] = std::sin(-a) * std::cos(e);
    axis[2] = std::sin(e);
    // Along the elevation circle through the axis.
    perp[0] = -std::cos(-a) * std::sin(e);
    perp[1] = -std::sin(-a) * std::sin(e);
    perp[2] = std::cos(e);
}

// Per-band power of a packed spectrum, DC in band 0 and Nyquist in the last.
double bandPower(const Spectrum& s, int b) {
    int lo, hi;
    bandBins(kEdges48, b, lo, hi);
    double p = 0.0;
    // Slot 0 is not a complex bin, so the loop starts at 1 and the two lines below add its floats
    // to the first and last band. Without this, Nyquist power would be counted in band 0.
    for (int k = std::max(lo, 1); k < hi; ++k)
        p += (double)s.v[2 * k] * s.v[2 * k] + (double)s.v[2 * k + 1] * s.v[2 * k + 1];
    if (b == 0) p += (double)s.v[0] * s.v[0];
    if (b == kBands48 - 1) p += (double)s.v[1] * s.v[1];
    return p;
}

// F = 1 and B = b in every bin but slot 0 (left silent, so every band other
// than band 0 has l = m and c = Re b).
void diffusePair(Spectrum& F, Spectrum& B, float re, float im) {
    // Equal powers l = m need re * re + im * im = 1, as with 0.75 and 0.6614378. Slot 0 is left as
    // it is, so both spectra must come in zeroed for band 0 to be silent.
    for (int k = 1; k < kSlots48; ++k) {
        F.v[2 * k] = 1.0f;
        F.v[2 * k + 1] = 0.0f;
        B.v[2 * k] = re;
        B.v[2 * k + 1] = im;
    }
}

// Covers the statistics as well as the gains, since a NaN in a smoothed statistic would carry on
// into later hops.
bool allFinite(Beam& beam) {
    for (float* a : beam.arrays())
        for (int b = 0; b < kBands48; ++b)
            if (!std::isfinite(a[b])) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- life cycle

// Beyond the shared contract: both rate limits are accepted, and a
// successful init clears the statistics.
TEST(BeamformerLifecycle, InitAcceptsBothRateLimitsAndClearsTheStatistics) {
    vz_bf_state st{};
    vz_bf_buffers bb{};
    ASSERT_EQ(vz_bf_alloc(&st, &bb, kHop48, kSlots48, kBands48, kEdges48, kRate48), 0);
    // Marks one statistic and one gain of each pair, so that the zero found in phi11 afterwards
    // must come from init.
    for (float* a : {bb.phi11, bb.g1, bb.d2}) a[3] = 5.0f;
    vz_bf_cfg cfg;
    vz_bf_default_cfg(&cfg);
    EXPECT_EQ(vz_bf_init(&st, &bb, &cfg, kHop48, kSlots48, kBands48, 8000.0f, kEdges48), 0);
    EXPECT_EQ(bb.phi11[3], 0.0f);
    EXPECT_EQ(vz_bf_init(&st, &bb, &cfg, kHop48, kSlots48, kBands48, 192000.0f, kEdges48), 0);
    vz_bf_done(&st, &bb);
}

// The beamformer's life cycle and real-time rule, through the shared suites.
struct BfBlock {
    vz_bf_state st{};
    vz_bf_buffers bb{};
    BfBlock() = default;
    // The buffers own heap arrays; a copy would hold the same pointers, and both destructors would
    // release them.
    BfBlock(const BfBlock&) = delete;
    BfBlock& operator=(const BfBlock&) = delete;
    ~BfBlock() { vz_bf_done(&st, &bb); }
};

// Adapter between vz_bf and the shared typed suites. Unlike the virtual microphones, this module
// owns heap memory, so the ownership checks here look at real pointers.
struct BfModule : modtest::TraitsBase<BfBlock, vz_bf_cfg> {
    using Block = BfBlock;
    using Cfg = vz_bf_cfg;
    static constexpr long kAllocations = 7; // three statistics and four gains per band

    struct AllocRow {
        const char* what;
        int hop, size, npart;
        const int* edges;
        float rate;
        int code;
    };
    // alloc asks for no more than a positive rate, so 1000 passes here although init refuses
    // anything below 8000. Missing band edges count as a size error, -3.
    static std::vector<AllocRow> allocRows() {
        return {
            {"rate 0", 480, 512, 44, kEdges48, 0.0f, -7},
            {"rate negative", 480, 512, 44, kEdges48, -48000.0f, -7},
            {"rate NaN", 480, 512, 44, kEdges48, NAN, -7},
            {"hop 0", 0, 512, 44, kEdges48, 48000.0f, -3},
            {"size 0", 480, 0, 44, kEdges48, 48000.0f, -3},
            {"npart 0", 480, 512, 0, kEdges48, 48000.0f, -3},
            {"no band edges", 480, 512, 44, nullptr, 48000.0f, -3},
            {"rate 1000 (checked at init)", 480, 512, 44, kEdges48, 1000.0f, 0},
        };
    }
    static int alloc(Block& b, const AllocRow& r) {
        return vz_bf_alloc(&b.st, &b.bb, r.hop, r.size, r.npart, r.edges, r.rate);
    }
    static int alloc(Block& b) { return vz_bf_alloc(&b.st, &b.bb, kHop48, kSlots48, kBands48, kEdges48, kRate48); }
    static bool ownsNothing(const Block& b) {
        for (const float* p : {b.bb.phi11, b.bb.phi22, b.bb.phi12, b.bb.g1, b.bb.g2, b.bb.d1, b.bb.d2})
            if (p != nullptr) return false;
        return true;
    }
    // npart has to be 0 along with the null pointers, because snapshot uses it as the length of
    // the arrays it reads.
    static bool clearedAfterRefusal(const Block& b) { return ownsNothing(b) && b.bb.npart == 0; }
    // Overwrites the pointers without releasing them, so a block that still owns arrays must go
    // through done first.
    static void zero(Block& b) {
        b.st = {};
        b.bb = {};
    }
    // The block's destructor calls vz_bf_done again, so it has to accept buffers that were already
    // released.
    static void done(Block& b) { vz_bf_done(&b.st, &b.bb); }
    static void doneWithNullRecords(Block& b) {
        vz_bf_done(nullptr, &b.bb);
        vz_bf_done(&b.st, nullptr);
        vz_bf_done(nullptr, nullptr);
    }

    struct InitRow {
        const char* what;
        int hop, npart;
        float rate;
        int code;
        const char* line;
    };
    // npart must equal the allocated band count exactly: with 44 allocated, both 43 and 45 are
    // refused. As in the other size errors, the message names the refused number.
    static std::vector<InitRow> initRows() {
        return {
            {"rate low", 480, 44, 7999.0f, -7, ""},
            {"rate high", 480, 44, 192001.0f, -7, ""},
            {"rate NaN", 480, 44, NAN, -7, ""},
            {"hop 0", 0, 44, 48000.0f, -3, "Invalid framesize (0)\n"},
            {"hop changed", 481, 44, 48000.0f, -3, "Invalid framesize (481)\n"},
            {"npart 0", 480, 0, 48000.0f, -3, "Invalid npart (0)\n"},
            {"npart larger", 480, 45, 48000.0f, -3, "Invalid npart (45)\n"},
            {"npart smaller", 480, 43, 48000.0f, -3, "Invalid npart (43)\n"},
        };
    }
    // Statistics and gains that a successful init would clear.
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        Cfg cfg;
        vz_bf_default_cfg(&cfg);
        ASSERT_EQ(init(b, cfg), 0);
        // These marks sit in the arrays that snapshot copies, so a refused init that cleared them
        // would change the bytes.
        for (float* a : {b.bb.phi11, b.bb.g1, b.bb.d2}) a[3] = 5.0f;
    }
    static Cfg refusedCfg(const Block&) {
        Cfg cfg;
        vz_bf_default_cfg(&cfg);
        cfg.coherence = 3.0f; // would be clamped by a successful init
        return cfg;
    }
    // Slot count and band edges stay valid in these calls, so a refusal can be put down to the
    // hop, npart or rate of the row.
    static int init(Block& b, Cfg& cfg, const InitRow& r) {
        return vz_bf_init(&b.st, &b.bb, &cfg, r.hop, kSlots48, r.npart, r.rate, kEdges48);
    }
    static int init(Block& b, Cfg& cfg) {
        return vz_bf_init(&b.st, &b.bb, &cfg, kHop48, kSlots48, kBands48, kRate48, kEdges48);
    }
    static modtest::Bytes snapshot(const Block& b) {
        // The band count sets how much is read; after a release it is 0 and no array is touched.
        const size_t n = (size_t)b.bb.npart;
        modtest::Bytes all;
        all.add(b.st).add(b.bb.npart);
        // Adds the contents and not the addresses, so two snapshots differ when values change.
        for (const float* p : {b.bb.phi11, b.bb.phi22, b.bb.phi12, b.bb.g1, b.bb.g2, b.bb.d1, b.bb.d2}) all.add(p, n);
        return all;
    }
    // A zeroed block mismatches in both hop and npart, yet the message names the frame size, so
    // the hop check comes first.
    static modtest::InitOutcome zeroedInit() { return {-3, "Invalid framesize (480)\n"}; }
    // After done the state still holds its hop, so init gets past that check and stops at the band
    // count, which no longer matches 44.
    static modtest::InitOutcome releasedInit() { return {-3, "Invalid npart (44)\n"}; }

    // Eleven beams on one state, each of the three paths for every hop.
    struct Workload {
        // One state serves eleven buffer sets: it carries the settings, while the smoothed history
        // of each beam stays in its own buffers.
        vz_bf_state st{};
        vz_bf_buffers bb[11] = {};
        vz_bf_cfg cfg{};
        Spectrum F, B;
        Workload() {
            vz_bf_default_cfg(&cfg);
            for (auto& b : bb) EXPECT_EQ(vz_bf_alloc(&st, &b, kHop48, kSlots48, kBands48, kEdges48, kRate48), 0);
            for (auto& b : bb) EXPECT_EQ(vz_bf_init(&st, &b, &cfg, kHop48, kSlots48, kBands48, kRate48, kEdges48), 0);
        }
        ~Workload() {
            for (auto& b : bb) vz_bf_done(&st, &b);
        }
        void hop(int h) {
            fillRandom(F, h); // allocation-free: vector storage already exists
            fillRandom(B, h + 7);
            const float* pair[2] = {F.data(), B.data()};
            for (int flags : {0, VZ_BF_SIMPLIFIED, VZ_BF_DIRECT_ONLY}) {
                cfg.flags = flags;
                // One update switches the path for the eleven beams at once, and their statistics
                // carry over from path to path.
                vz_bf_update_cfg(&st, &cfg);
                for (auto& b : bb) vz_bf_process_frame(&st, &b, pair, 3.0f);
            }
        }
        void check() {}
    };
};

namespace modtest {
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, BfModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, BfModule);
} // namespace modtest

TEST(BeamformerLifecycle, ResetClearsAndUpdateKeepsStatistics) {
    Beam beam;
    Spectrum F, B;
    fillRandom(F, 1);
    fillRandom(B, 2);
    beam.run(F, B, 3.0f, 3);
    float phi = beam.bb.phi11[20];
    EXPECT_GT(phi, 0.0f);
    beam.cfg.gaintime = 100.0f;
    EXPECT_EQ(vz_bf_update_cfg(&beam.st, &beam.cfg), 0);
    // Exact equality: an update recomputes the factors but must not touch the running statistics,
    // or a settings change would restart the smoothing.
    EXPECT_EQ(beam.bb.phi11[20], phi);
    vz_bf_reset(&beam.st, &beam.bb);
    for (float* a : beam.arrays())
        for (int b = 0; b < kBands48; ++b) ASSERT_EQ(a[b], 0.0f);
}

// ---------------------------------------------------------------- configuration

TEST(BeamformerConfig, DefaultsGiveTheDocumentedFactorsAtBothRates) {
    // Both pairs describe a 10 ms hop, 480 / 48000 = 1920 / 192000, so the smoothing factors have
    // to come out the same.
    for (auto [hop, rate] : {std::pair{480, 48000.0f}, std::pair{1920, 192000.0f}}) {
        vz_bf_state st{};
        vz_bf_buffers bb{};
        vz_bf_cfg cfg;
        vz_bf_default_cfg(&cfg);
        ASSERT_EQ(vz_bf_alloc(&st, &bb, hop, 4 * hop, kBands48, kEdges48, rate), 0);
        ASSERT_EQ(vz_bf_init(&st, &bb, &cfg, hop, 4 * hop, kBands48, rate, kEdges48), 0);
        // Leakage, gain floor and sharpening floor are amplitudes: -40 dB gives 10^(-40/20) =
        // 0.01, -30 dB 0.0316 and -20 dB 0.1. The eigenvalue floor is a power, so its -20 dB gives
        // 10^(-20/10) = 0.01.
        EXPECT_FLOAT_EQ(st.leakage, 0.01f);
        EXPECT_NEAR(st.gainfloor, 0.031623f, 1e-6f);
        EXPECT_FLOAT_EQ(st.eigenfloor, 0.01f);
        EXPECT_FLOAT_EQ(st.sharpfloor, 0.1f);
        EXPECT_FLOAT_EQ(st.coherence, 0.75f);
        EXPECT_FLOAT_EQ(st.diffusescale, 1.0f);
        EXPECT_EQ(st.diffuse_on, 1);
        EXPECT_FLOAT_EQ(st.directgain, 1.0f);
        EXPECT_FLOAT_EQ(st.diffusegain, 1.0f);
        EXPECT_FLOAT_EQ(st.level, 1.0f);
        EXPECT_FLOAT_EQ(st.factor, 1.0f);
        // 10 ms hop over the default 30 ms time constant.
        EXPECT_FLOAT_EQ(st.cp, 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(st.cg, 1.0f / 3.0f);
        EXPECT_EQ(st.flags, 0);
        vz_bf_done(&st, &bb);
    }
}

TEST(BeamformerConfig, EveryFieldIsClampedAndWrittenBack) {
    struct Case {
        float vz_bf_cfg::*field;
        float in, out;
    } cases[] = {
        {&vz_bf_cfg::level, 11.0f, 10.0f},
        {&vz_bf_cfg::level, -11.0f, -10.0f},
        {&vz_bf_cfg::factor, 2.5f, 2.0f},
        {&vz_bf_cfg::factor, -1.0f, 0.0f},
        {&vz_bf_cfg::leakage, 1.0f, 0.0f},
        {&vz_bf_cfg::leakage, -200.0f, -180.0f},
        {&vz_bf_cfg::gainfloor, 3.0f, 0.0f},
        {&vz_bf_cfg::gainfloor, -181.0f, -180.0f},
        {&vz_bf_cfg::eigenfloor, 0.5f, 0.0f},
        {&vz_bf_cfg::eigenfloor, -1e6f, -180.0f},
        {&vz_bf_cfg::sharpfloor, 6.0f, 0.0f},
        {&vz_bf_cfg::sharpfloor, -190.0f, -180.0f},
        {&vz_bf_cfg::coherence, 1.5f, 1.0f},
        {&vz_bf_cfg::coherence, -0.5f, 0.0f},
        {&vz_bf_cfg::diffusescale, 5.0f, 4.0f},
        {&vz_bf_cfg::diffusescale, -1.0f, 0.0f},
        {&vz_bf_cfg::diffuseswitch, 50.0f, 40.0f},
        {&vz_bf_cfg::diffuseswitch, -200.0f, -180.0f},
        {&vz_bf_cfg::directgain, 41.0f, 40.0f},
        {&vz_bf_cfg::directgain, -41.0f, -40.0f},
        {&vz_bf_cfg::diffusegain, 45.0f, 40.0f},
        {&vz_bf_cfg::diffusegain, -45.0f, -40.0f},
        {&vz_bf_cfg::powertime, 3000.0f, 2000.0f},
        {&vz_bf_cfg::powertime, 0.5f, 1.0f},
        {&vz_bf_cfg::gaintime, 3000.0f, 2000.0f},
        {&vz_bf_cfg::gaintime, 0.0f, 1.0f},
        // Non-finite values take the field's default.
        {&vz_bf_cfg::level, NAN, 0.0f},
        {&vz_bf_cfg::factor, INFINITY, 1.0f},
        {&vz_bf_cfg::leakage, NAN, -40.0f},
        {&vz_bf_cfg::gainfloor, -INFINITY, -30.0f},
        {&vz_bf_cfg::eigenfloor, NAN, -20.0f},
        {&vz_bf_cfg::sharpfloor, NAN, -20.0f},
        {&vz_bf_cfg::coherence, NAN, 0.75f},
        {&vz_bf_cfg::diffusescale, NAN, 1.0f},
        {&vz_bf_cfg::diffuseswitch, NAN, -10.0f},
        {&vz_bf_cfg::directgain, INFINITY, 0.0f},
        {&vz_bf_cfg::diffusegain, NAN, 0.0f},
        {&vz_bf_cfg::powertime, NAN, 30.0f},
        {&vz_bf_cfg::gaintime, -INFINITY, 30.0f},
    };
    Beam beam;
    for (const Case& c : cases) {
        vz_bf_cfg cfg;
        vz_bf_default_cfg(&cfg);
        // The member access binds tighter than the pointer-to-member operator, so this reads as
        // cfg.*(c.field).
        cfg.*c.field = c.in;
        EXPECT_EQ(vz_bf_update_cfg(&beam.st, &cfg), 0);
        EXPECT_EQ(cfg.*c.field, c.out) << "input " << c.in;
        // Only the touched field moves.
        vz_bf_cfg ref;
        vz_bf_default_cfg(&ref);
        ref.*c.field = c.out;
        // Comparing all bytes also catches a change to a field that the case did not set.
        EXPECT_EQ(std::memcmp(&ref, &cfg, sizeof cfg), 0);
    }
    vz_bf_cfg cfg;
    vz_bf_default_cfg(&cfg);
    // The two ends of the time range: 10 / 2000 = 0.005, and 10 / 1 = 10, which is capped at 1. A
    // factor above 1 would give the old value a negative weight and make the smoothing overshoot.
    cfg.powertime = 2000.0f;
    cfg.gaintime = 1.0f;
    vz_bf_update_cfg(&beam.st, &cfg);
    EXPECT_FLOAT_EQ(beam.st.cp, 10.0f / 2000.0f);
    EXPECT_EQ(beam.st.cg, 1.0f); // min(1, 10 ms / 1 ms)
}

// Pins the switching point between -130 and -110 dB without fixing it further. -180 is the lower
// clamp limit, so the off state can be reached through the configuration.
TEST(BeamformerConfig, DiffuseSwitchThreshold) {
    struct Case {
        float db;
        int on;
    } cases[] = {{-110.0f, 1}, {-130.0f, 0}, {40.0f, 1}, {-180.0f, 0}, {-10.0f, 1}};
    Beam beam;
    for (const Case& c : cases) {
        beam.cfg.diffuseswitch = c.db;
        vz_bf_update_cfg(&beam.st, &beam.cfg);
        EXPECT_EQ(beam.st.diffuse_on, c.on) << c.db;
    }
}

// ---------------------------------------------------------------- plane waves

// After n hops from rest every band's direct beam G1 a + G2 b equals s_n times
// the narrowed cardioid, and the diffuse beam D1 a + D2 b is kappa s_n a.
TEST(BeamformerPlaneWave, DirectAndDiffuseResponsesFollowTheClosedForm) {
    const double aziDeg[] = {0.0, -135.0, 100.0};
    const double eleDeg[] = {0.0, 20.0, -35.0};
    const float shapes[] = {0.0f, 1.5f, 3.0f};
    const int hops = 10;
    const double sn = settled(hops, 1.0 / 3.0);
    // The default leakage of -40 dB and sharpening floor of -20 dB as amplitudes; they must follow
    // the defaults if those change.
    const double kappa = 0.01, emin = 0.1;
    double worst = 0.0;
    for (int beamIndex = 0; beamIndex < 3; ++beamIndex) {
        const double a = aziDeg[beamIndex] * kPi / 180.0, e = eleDeg[beamIndex] * kPi / 180.0;
        double axis[3], perp[3];
        beamAxes(a, e, axis, perp);
        for (float f : shapes) {
            for (int gdeg = 0; gdeg <= 180; gdeg += 15) {
                SCOPED_TRACE(testing::Message() << "beam " << aziDeg[beamIndex] << "/" << eleDeg[beamIndex] << " shape "
                                                << f << " angle " << gdeg);
                const double g = gdeg * kPi / 180.0;
                double u[3];
                for (int i = 0; i < 3; ++i) u[i] = std::cos(g) * axis[i] + std::sin(g) * perp[i];
                PlaneWave wave(u, 100 + gdeg);
                Spectrum F, B;
                renderPair(wave, a, e, F, B);
                // A new beam for each angle, because old statistics would mix the previous
                // direction into the result.
                Beam beam;
                beam.run(F, B, f, hops);
                // Amplitudes of the wave in the front and back cardioid, both of pattern 0.5. On
                // axis they are 0.707 and 0, at 90 degrees 0.354 each, and behind the beam 0 and
                // 0.707.
                const double alpha = (1.0 + std::cos(g)) / (2.0 * std::sqrt(2.0));
                const double beta = (1.0 - std::cos(g)) / (2.0 * std::sqrt(2.0));
                const double onAxis = sn / std::sqrt(2.0);
                // The back cardioid is subtracted shape times, and the floor keeps a tenth of the
                // front one. At 60 degrees, shape 1.5 gives (1.5 - 0.75) / 2 = 0.375; shape 3
                // gives (1.5 - 1.5) / 2 = 0, so the floor of 0.1 * 1.5 / 2 = 0.075 applies.
                const double direct = onAxis * std::max(emin * (1.0 + std::cos(g)) / 2.0,
                                                        ((1.0 + std::cos(g)) - f * (1.0 - std::cos(g))) / 2.0);
                const double diffuse = kappa * sn * alpha;
                for (int b = 0; b < kBands48; ++b) {
                    // With a single wave, front and back have the same ratio in each bin, so the
                    // gains can be applied to the two amplitudes instead of to whole spectra.
                    double got = beam.bb.g1[b] * alpha + beam.bb.g2[b] * beta;
                    double gotD = beam.bb.d1[b] * alpha + beam.bb.d2[b] * beta;
                    ASSERT_NEAR(got, direct, 1e-4 * onAxis) << "band " << b;
                    ASSERT_NEAR(gotD, diffuse, 1e-4 * onAxis) << "band " << b;
                    worst = std::max(worst, std::fabs(got - direct) / onAxis);
                }
            }
        }
    }
    RecordProperty("worst_relative_error", std::to_string(worst));
}

TEST(BeamformerPlaneWave, ConvergenceFollowsTheAdaptiveRate) {
    const double axis[3] = {1.0, 0.0, 0.0};
    PlaneWave wave(axis, 7);
    Spectrum F, B;
    renderPair(wave, 0.0, 0.0, F, B);
    Beam beam;
    // A one-pole filter with factor 1/3 would reach 1 - (2/3)^10 = 0.983 after ten hops. The
    // adaptive rate is at 0.797 there because it slows down as the estimate nears its target.
    const double expected[] = {0.33333, 0.79713, 0.99026};
    const int at[] = {1, 10, 300};
    int done = 0;
    for (int i = 0; i < 3; ++i) {
        // Runs just the hops still missing: 1, then 9, then 290.
        beam.run(F, B, 3.0f, at[i] - done);
        done = at[i];
        // Ties the settled helper to written-out numbers, since other tests derive their expected
        // values from it.
        EXPECT_NEAR(settled(at[i], 1.0 / 3.0), expected[i], 5e-6);
        for (int b = 0; b < kBands48; ++b) {
            // On axis: the direct gains reproduce the front cardioid.
            ASSERT_NEAR(beam.bb.g1[b], expected[i], 2e-4) << "hop " << at[i] << " band " << b;
            ASSERT_NEAR(beam.bb.g2[b], 0.0, 2e-4);
            // Statistics scale the same way with cp.
            double p = bandPower(F, b);
            ASSERT_NEAR(beam.bb.phi11[b] / p, expected[i], 2e-4);
        }
    }
}

// ---------------------------------------------------------------- diffuse field

TEST(BeamformerDiffuse, DiffuseGainsCarryTheFieldUncorrelatedWithTheBackCardioid) {
    const int hops = 10;
    const double sn = settled(hops, 1.0 / 3.0);
    // c = 0.75 l, and c = 0.5 l which the floor raises to 0.75 l.
    const float cross[] = {0.75f, 0.5f, 0.0f};
    // The default coherence of 0.75 is a lower bound on c / l, so the three inputs must end in the
    // same gains.
    for (float re : cross) {
        SCOPED_TRACE(re);
        Spectrum F, B;
        diffusePair(F, B, re, std::sqrt(1.0f - re * re));
        Beam beam;
        beam.run(F, B, 3.0f, hops);
        for (int b = 1; b < kBands48; ++b) {
            SCOPED_TRACE(b);
            double d1 = beam.bb.d1[b], d2 = beam.bb.d2[b];
            // First column of the inverse of [[1, 0.75], [0.75, 1]]: 1 / 0.4375 = 2.2857 and -0.75
            // / 0.4375 = -1.7143.
            ASSERT_NEAR(d1, 2.2857143 * sn, 1e-3 * sn);
            ASSERT_NEAR(d2, -1.7142857 * sn, 1e-3 * sn);
            // Leakage of the (nearly empty) direct remainder adds a little.
            ASSERT_NEAR(beam.bb.g1[b], 0.01 * d1, 5e-5);
            ASSERT_NEAR(beam.bb.g2[b], 0.01 * d2, 5e-5);
            // Per bin the diffuse part is D1 + D2 B against F = 1 and B.
            double pr = d1 / sn + d2 / sn * 0.75, pi = d2 / sn * std::sqrt(1.0 - 0.5625);
            // Here the field really has the coherence that the solution assumes. The output is 1.0
            // - 1.134i, with power 1 + 1.286 = 2.286, and its correlation with B is 0.75 - 0.75 =
            // 0. For the smaller values the floor has replaced c, so this does not hold.
            if (re == 0.75f) {
                EXPECT_NEAR(pr * pr + pi * pi, 1.0 / (1.0 - 0.5625), 5e-3);
                EXPECT_NEAR(pr * 0.75 + pi * std::sqrt(1.0 - 0.5625), 0.0, 2e-3);
            }
        }
        // Band 0 (DC only) is silent.
        EXPECT_EQ(beam.bb.d1[0], 0.0f);
    }
}

// Diffuse scale 0.5 takes half the diffuse power: A = l / 2 leaves an equal
// direct remainder l' = r' = l / 2, whose sharpening E = 0 meets the floor
// Emin = 0.1. With Q = [[2.2857, -1.7143], [-1.7143, 2.2857]] / l:
// D = Q (A + l' kappa, r' kappa), G = Q (A kappa + l' Emin, r' Emin).
TEST(BeamformerDiffuse, DiffuseScaleSetsTheShareOfTheDiffusePart) {
    const int hops = 10;
    const double sn = settled(hops, 1.0 / 3.0);
    Spectrum F, B;
    diffusePair(F, B, 0.75f, 0.6614378f);
    Beam beam([](vz_bf_cfg& c) { c.diffusescale = 0.5f; });
    beam.run(F, B, 3.0f, hops);
    const double q11 = 1.0 / (1.0 - 0.5625), q12 = -0.75 / (1.0 - 0.5625);
    const double t1 = 0.5 + 0.5 * 0.01, t2 = 0.5 * 0.01;
    // With t = (0.505, 0.005) and u = (0.055, 0.05), the gains before the settling factor are d1 =
    // 1.146, d2 = -0.854, g1 = 0.04 and g2 = 0.02.
    const double u1 = 0.5 * 0.01 + 0.5 * 0.1, u2 = 0.5 * 0.1;
    for (int b = 1; b < kBands48; ++b) {
        SCOPED_TRACE(b);
        EXPECT_NEAR(beam.bb.d1[b], (q11 * t1 + q12 * t2) * sn, 1e-3);
        EXPECT_NEAR(beam.bb.d2[b], (q12 * t1 + q11 * t2) * sn, 1e-3);
        EXPECT_NEAR(beam.bb.g1[b], (q11 * u1 + q12 * u2) * sn, 1e-3);
        EXPECT_NEAR(beam.bb.g2[b], (q12 * u1 + q11 * u2) * sn, 1e-3);
    }
}

TEST(BeamformerDiffuse, SwitchOffLeavesNoDiffuseGain) {
    Spectrum F, B;
    diffusePair(F, B, 0.75f, 0.6614378f);
    Beam beam([](vz_bf_cfg& c) { c.diffuseswitch = -130.0f; });
    beam.run(F, B, 3.0f, 10);
    for (int b = 1; b < kBands48; ++b) {
        EXPECT_NEAR(beam.bb.d1[b], 0.0f, 2e-3f) << b;
        EXPECT_NEAR(beam.bb.d2[b], 0.0f, 2e-3f) << b;
    }
    // The same pair with the switch just above the threshold gives the full diffuse gain, so the
    // zeros above come from the switch and not from the input.
    Beam on([](vz_bf_cfg& c) { c.diffuseswitch = -110.0f; });
    on.run(F, B, 3.0f, 10);
    EXPECT_NEAR(on.bb.d1[20], 2.2857143 * settled(10, 1.0 / 3.0), 2e-3);
}

// ---------------------------------------------------------------- smoothing

TEST(BeamformerSmoothing, EqualMagnitudeSignFlipDoesNotMoveTheAdaptiveEstimate) {
    // Exact band sums: F = 1, B = 0.5 (real) in every bin.
    Spectrum F, B, negB;
    for (int k = 0; k < kSlots48; ++k) {
        F.v[2 * k] = 1.0f;
        B.v[2 * k] = 0.5f;
        negB.v[2 * k] = -0.5f;
    }
    // The loop sets the real float of each slot, which in slot 0 is DC. Nyquist is the other float
    // there and needs its own value for the last band's sum to be exact.
    F.v[1] = 1.0f; // Nyquist
    B.v[1] = 0.5f;
    negB.v[1] = -0.5f;
    for (int plain = 0; plain < 2; ++plain) {
        SCOPED_TRACE(plain);
        Beam beam([](vz_bf_cfg& c) { c.flags = 0; });
        if (plain) {
            beam.cfg.flags = VZ_BF_PLAIN_SMOOTHING;
            vz_bf_update_cfg(&beam.st, &beam.cfg);
        }
        float settledCross[kBands48];
        for (int b = 0; b < kBands48; ++b) {
            int lo, hi;
            bandBins(kEdges48, b, lo, hi);
            // Counts the unit-power bins of the band, plus Nyquist in the last one, so n is the
            // band power of F, 0.25 n that of B and 0.5 n their cross power.
            float n = (float)(hi - lo) + (b == kBands48 - 1 ? 1.0f : 0.0f);
            settledCross[b] = 0.5f * n;
            // Presets the statistics as if +0.5 had been running for long, so a single hop with
            // the sign turned is enough to see the reaction.
            beam.bb.phi12[b] = settledCross[b];
            beam.bb.phi11[b] = n;
            beam.bb.phi22[b] = 0.25f * n;
        }
        beam.run(F, negB, 1.0f, 1);
        const float cp = beam.st.cp;
        for (int b = 0; b < kBands48; ++b) {
            float c = settledCross[b];
            if (plain) {
                // With n = 4 the cross power goes from 2 towards -2, and one plain step gives -2/3
                // + 4/3 = 2/3. The comparison is exact, so the expression has to round as the
                // module does.
                ASSERT_EQ(beam.bb.phi12[b], cp * -c + (1.0f - cp) * c) << b;
            } else {
                // Old and new value have the same magnitude, for which the adaptive rate is 0, so
                // the stored bits must not change.
                ASSERT_EQ(std::memcmp(&beam.bb.phi12[b], &c, sizeof c), 0) << b;
            }
        }
    }
}

TEST(BeamformerSmoothing, PlainPathIsAOnePoleFromRest) {
    Spectrum F, B;
    fillRandom(F, 11);
    fillRandom(B, 12);
    Beam beam([](vz_bf_cfg& c) { c.flags = VZ_BF_PLAIN_SMOOTHING; });
    beam.run(F, B, 1.0f, 1);
    const float cp = beam.st.cp;
    for (int b = 0; b < kBands48; ++b) {
        // From rest the old value adds nothing, and one step leaves cp times the band power.
        EXPECT_NEAR(beam.bb.phi11[b], cp * bandPower(F, b), 1e-5 * bandPower(F, b)) << b;
        EXPECT_NEAR(beam.bb.phi22[b], cp * bandPower(B, b), 1e-5 * bandPower(B, b)) << b;
    }
    // The adaptive path starts from rest at the same rate.
    Beam adaptive;
    adaptive.run(F, B, 1.0f, 1);
    for (int b = 0; b < kBands48; ++b) EXPECT_NEAR(adaptive.bb.phi11[b], beam.bb.phi11[b], 1e-5 * beam.bb.phi11[b]);
}

// ---------------------------------------------------------------- flag paths

TEST(BeamformerPaths, DirectOnlyLeavesDiffuseGainsAndMovesBothGainsInside) {
    const int hops = 10;
    const double sn = settled(hops, 1.0 / 3.0);
    const float gfDb = 6.0f, gdDb = -6.0f;
    const double gf = std::pow(10.0, gfDb / 20.0), gd = std::pow(10.0, gdDb / 20.0);
    // The lambda must not capture, as Beam takes a function pointer, so the two gains are repeated
    // as literals and have to match gfDb and gdDb.
    auto directOnly = [](vz_bf_cfg& c) {
        c.flags = VZ_BF_DIRECT_ONLY;
        c.diffusegain = 6.0f;
        c.directgain = -6.0f;
    };
    // Diffuse field: the direct gains take gf times the diffuse solution.
    {
        Spectrum F, B;
        diffusePair(F, B, 0.75f, 0.6614378f);
        Beam beam(directOnly);
        // Set after init, which would clear them. Finding 7 again shows that this path does not
        // write the diffuse gains.
        for (int b = 0; b < kBands48; ++b) beam.bb.d1[b] = beam.bb.d2[b] = 7.0f;
        beam.run(F, B, 3.0f, hops);
        for (int b = 1; b < kBands48; ++b) {
            // 6 dB is a factor of 1.995, so g1 is expected near 1.995 * 2.2857 * 0.797 = 3.64.
            EXPECT_NEAR(beam.bb.g1[b], gf * 2.2857143 * sn, 3e-3) << b;
            EXPECT_NEAR(beam.bb.g2[b], gf * -1.7142857 * sn, 3e-3) << b;
            EXPECT_EQ(beam.bb.d1[b], 7.0f);
            EXPECT_EQ(beam.bb.d2[b], 7.0f);
        }
        beam.cfg.diffuseswitch = -130.0f;
        vz_bf_update_cfg(&beam.st, &beam.cfg);
        // The gains start from the values reached above and are smoothed, so they need many hops
        // to die away.
        beam.run(F, B, 3.0f, 300);
        for (int b = 1; b < kBands48; ++b) EXPECT_NEAR(beam.bb.g1[b], 0.0f, 5e-3f) << b;
    }
    // Plane wave 60 degrees off axis: the narrowed beam times gd.
    {
        const double g = 60.0 * kPi / 180.0;
        double axis[3], perp[3], u[3];
        beamAxes(0.0, 0.0, axis, perp);
        for (int i = 0; i < 3; ++i) u[i] = std::cos(g) * axis[i] + std::sin(g) * perp[i];
        PlaneWave wave(u, 5);
        Spectrum F, B;
        renderPair(wave, 0.0, 0.0, F, B);
        Beam beam(directOnly);
        beam.run(F, B, 1.0f, hops);
        const double alpha = (1.0 + std::cos(g)) / (2.0 * std::sqrt(2.0));
        const double beta = (1.0 - std::cos(g)) / (2.0 * std::sqrt(2.0));
        // At 60 degrees with shape 1 the narrowed beam is (1.5 - 0.5) / 2 = 0.5, well above the
        // floor of 0.075. With -6 dB this gives 0.501 * 0.797 / 1.414 * 0.5 = 0.141.
        const double expected = gd * sn / std::sqrt(2.0) * ((1.0 + std::cos(g)) - (1.0 - std::cos(g))) / 2.0;
        for (int b = 0; b < kBands48; ++b)
            EXPECT_NEAR(beam.bb.g1[b] * alpha + beam.bb.g2[b] * beta, expected, 1e-4) << b;
    }
}

TEST(BeamformerPaths, SimplifiedOnAxisGainsAfterOneHop) {
    Spectrum F, B; // B exactly 0
    fillRandom(F, 21);
    Beam beam([](vz_bf_cfg& c) { c.flags = VZ_BF_SIMPLIFIED; });
    for (int b = 0; b < kBands48; ++b) beam.bb.d1[b] = beam.bb.d2[b] = -3.0f;
    beam.run(F, B, 3.0f, 1);
    for (int b = 0; b < kBands48; ++b) {
        // The gain is already 1 after one hop, where the full path would stand at 1/3, so no
        // settling factor applies here. The back gain rests on the -30 dB floor, 0.0316.
        EXPECT_EQ(beam.bb.g1[b], 1.0f) << b;
        EXPECT_NEAR(beam.bb.g2[b], 0.031623f, 1e-6f) << b;
        EXPECT_EQ(beam.bb.d1[b], -3.0f);
        EXPECT_EQ(beam.bb.d2[b], -3.0f);
    }
}

// Coherence 1 makes the quadratic's leading coefficient 0: both an on-axis
// pair (B = 0) and identical cardioids (l = m = c) must keep finite gains.
TEST(BeamformerPaths, SimplifiedGainsStayFiniteAtFullCoherence) {
    Spectrum F, zero;
    fillRandom(F, 31);
    // Passing F as its own back spectrum makes both powers and the cross power equal, the fully
    // coherent extreme.
    for (const Spectrum* B : {&zero, &F}) {
        SCOPED_TRACE(B == &zero ? "on axis" : "diffuse");
        Beam beam([](vz_bf_cfg& c) {
            c.flags = VZ_BF_SIMPLIFIED;
            c.coherence = 1.0f;
        });
        beam.run(F, *B, 3.0f, 20);
        EXPECT_TRUE(allFinite(beam));
        for (int b = 0; b < kBands48; ++b) {
            // The bound lies a little below the floor of 0.0316228 to leave room for float
            // rounding.
            EXPECT_GE(beam.bb.g1[b], 0.031622f) << b;
            EXPECT_LE(beam.bb.g1[b], 1.0f + 1e-6f) << b;
            EXPECT_GE(beam.bb.g2[b], 0.031622f) << b;
        }
    }
}

TEST(BeamformerPaths, SharpeningFloorBelowThresholdLeavesOnlyLeakage) {
    const double axis[3] = {0.0, 1.0, 0.0};
    PlaneWave wave(axis, 3);
    Spectrum F, B;
    renderPair(wave, -kPi / 2, 0.0, F, B); // beam to the left, on the source
    // With the default floor the same pair gives g1 near 0.797, so the vanishing gains of the
    // second beam are due to its floor setting alone.
    Beam normal;
    normal.run(F, B, 3.0f, 10);
    Beam floored([](vz_bf_cfg& c) { c.sharpfloor = -130.0f; });
    floored.run(F, B, 3.0f, 10);
    const double sn = settled(10, 1.0 / 3.0);
    for (int b = 0; b < kBands48; ++b) {
        EXPECT_NEAR(normal.bb.g1[b], sn, 2e-4) << b;
        EXPECT_NEAR(floored.bb.g1[b], 0.0f, 1e-5f) << b;
        EXPECT_NEAR(floored.bb.g2[b], 0.0f, 1e-5f) << b;
    }
}

TEST(BeamformerPaths, SilenceKeepsEveryArrayFinite) {
    struct Path {
        int flags;
        // Set where the arrays must stay exactly 0; the simplified paths are asked just for finite
        // values.
        bool zero;
    } paths[] = {{0, true},
                 {VZ_BF_PLAIN_SMOOTHING, true},
                 {VZ_BF_DIRECT_ONLY, true},
                 {VZ_BF_SIMPLIFIED, false},
                 {VZ_BF_SIMPLIFIED | VZ_BF_PLAIN_SMOOTHING, false}};
    Spectrum F, B;
    for (const Path& p : paths) {
        for (float d : {0.75f, 1.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << std::hex << p.flags << " d " << d);
            // Set up by hand because the settings depend on p and d, which a Beam tweak cannot
            // capture.
            vz_bf_state st{};
            vz_bf_buffers bb{};
            vz_bf_cfg cfg;
            vz_bf_default_cfg(&cfg);
            cfg.flags = p.flags;
            cfg.coherence = d;
            // The lowest setting, a power ratio of 1e-18, so the eigenvalue floor gives the least
            // help against dividing by nothing.
            cfg.eigenfloor = -180.0f;
            ASSERT_EQ(vz_bf_alloc(&st, &bb, kHop48, kSlots48, kBands48, kEdges48, kRate48), 0);
            ASSERT_EQ(vz_bf_init(&st, &bb, &cfg, kHop48, kSlots48, kBands48, kRate48, kEdges48), 0);
            const float* pair[2] = {F.data(), B.data()};
            // With both inputs silent, an unguarded ratio would be 0 / 0. A NaN that reached a
            // smoothed value would stay there, so the check after the last hop also covers the
            // earlier ones.
            for (int i = 0; i < 100; ++i) vz_bf_process_frame(&st, &bb, pair, 3.0f);
            for (float* a : {bb.phi11, bb.phi22, bb.phi12, bb.g1, bb.g2, bb.d1, bb.d2})
                for (int b = 0; b < kBands48; ++b) {
                    ASSERT_TRUE(std::isfinite(a[b]));
                    if (p.zero) {
                        ASSERT_EQ(a[b], 0.0f);
                    }
                }
            vz_bf_done(&st, &bb);
        }
    }
}
