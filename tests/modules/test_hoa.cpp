// Higher-order re-encoding: against real SN3D harmonics (a scipy fixture and
// the addition theorem), both channel orders and factor sets, bypass, the
// zeroing above the channel count, clamping, life cycle and the real-time
// rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/modules/vz_hoa.h"
#include "tests/support/module_lifecycle.h"

namespace {

#include "tests/modules/fixtures/hoa_sn3d.inc"

// These tests feed beams into the encoder and read the weight of each beam in each channel from
// the output, mostly by giving every beam an impulse at its own sample. The expected weights come
// from closed forms, a table of SN3D harmonics and the addition theorem. The Encoder fixture owns
// the angle arrays that the configuration points to; they must be filled before init or update,
// which is when the encoder takes them over. At the end HoaModule describes the same calls to the
// shared suites.
constexpr int kHop = 480;
constexpr double kPi = 3.14159265358979323846;

// Degree n and order m of each channel in Furse-Malham order W X Y Z R S T U
// V K L M N O P Q (the published correspondence).
constexpr int kDegree[16] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3};
// Positive m marks the cosine harmonics and negative m the sine ones: X is m = 1 and Y is m = -1.
constexpr int kOrder[16] = {0, 1, -1, 0, 0, 1, -1, 2, -2, 0, 1, -1, 2, -2, 3, -3};

// n * n + n + m, so X (n 1, m 1) goes to 3, Y (m -1) to 1 and R (n 2, m 0) to 6. The last channel,
// n 3 and m -3, goes to 9.
int acn(int fuma) { return kDegree[fuma] * kDegree[fuma] + kDegree[fuma] + kOrder[fuma]; }

// SN3D harmonic over the plain function of the encoder's table.
double sn3dConstant(int n, int m) {
    // The cosine and sine harmonics of a pair share one constant, so the sign of m does not
    // matter. Past the tests below, only degree 3 with m = 3 is left for the last line.
    m = std::abs(m);
    if (n < 2 || m == 0) return 1.0;
    if (n == 2) return std::sqrt(3.0) / 2.0;
    if (m == 1) return std::sqrt(3.0 / 8.0);
    if (m == 2) return std::sqrt(15.0) / 2.0;
    return std::sqrt(5.0 / 8.0);
}

// Factor of the second set relative to SN3D: 0.5, but 0.25 for R and K.
double secondSetRatio(int n, int m) { return (m == 0 && n >= 2) ? 0.25 : 0.5; }

// Legendre polynomial P_n for degrees 0 to 3; anything else falls into the cubic. Each one is 1 at
// x = 1, that is for two equal directions.
double legendre(int n, double x) {
    switch (n) {
    case 0: return 1.0;
    case 1: return x;
    case 2: return (3 * x * x - 1) / 2;
    default: return (5 * x * x * x - 3 * x) / 2;
    }
}

// An encoder with its angle arrays and max(nbeams, channels) signal arrays.
struct Encoder {
    vz_hoa_state st{};
    vz_hoa_buffers bb{};
    vz_hoa_cfg cfg{};
    // The configuration only points into these two vectors, so they must keep their storage for as
    // long as cfg is used.
    std::vector<float> az, el;
    std::vector<std::vector<float>> sig;
    std::vector<float*> ptr;
    int nbeams, order;
    Encoder(int nbeams_, int order_, int flags = 0) : nbeams(nbeams_), order(order_) {
        az.assign(nbeams, 0.0f);
        el.assign(nbeams, 0.0f);
        // Processing in place needs room for whichever is larger: 4 beams at order 3 write 16
        // channels, while 20 beams need 20 arrays.
        int n = std::max(nbeams, order == 2 ? 9 : 16);
        sig.assign(n, std::vector<float>(kHop, 0.0f));
        for (auto& s : sig) ptr.push_back(s.data());
        vz_hoa_default_cfg(&cfg);
        cfg.flags = flags;
        cfg.azimuths = az.data();
        cfg.elevations = el.data();
        EXPECT_EQ(vz_hoa_alloc(&st, &bb, nbeams, kHop, order), 0);
    }
    // Kept apart from the constructor so that a test can set the angles first.
    int init() { return vz_hoa_init(&st, &bb, &cfg, nbeams, kHop, order); }
    // Input and output are the same arrays, so the encoder must have read a sample of every beam
    // before it writes that sample of any channel.
    void process() { vz_hoa_process_frame(&st, &bb, ptr.data(), ptr.data()); }
    // Beam m carries a unit impulse at sample m, so out[c][m] is the weight
    // of beam m in channel c.
    void impulses() {
        // The last process call left its output in these arrays, so they are cleared before the
        // impulses go in. The beam count must not exceed kHop, as beam m uses sample m.
        for (auto& s : sig) std::fill(s.begin(), s.end(), 0.0f);
        for (int m = 0; m < nbeams; ++m) sig[m][m] = 1.0f;
    }
    int channels() const { return order == 2 ? 9 : 16; }
};

} // namespace

// ---------------------------------------------------------------- closed-form cases

TEST(HoaEncode, SingleBeamAheadOrZenithOrRight) {
    // Ahead, R is (3 sin^2 el - 1) / 2 = -0.5, and the factor 0.5 makes it -0.25. At the zenith
    // the same term is 1 and gives 0.5. The tolerance is 0 straight ahead, where the sines and
    // cosines are exact, and 1e-7 where the angle is only the float nearest to pi / 2.
    struct Case {
        int order;
        float az, el;
        // Furse-Malham channel values; channels not listed are 0.
        std::vector<std::pair<int, float>> values;
        float tolerance;
    } cases[] = {
        {2, 0.0f, 0.0f, {{0, 0.5f}, {1, 0.5f}, {4, -0.25f}, {7, 0.5f}}, 0.0f},
        {3, 0.0f, 0.0f, {{0, 0.5f}, {1, 0.5f}, {4, -0.25f}, {7, 0.5f}, {10, -0.5f}, {14, 0.5f}}, 0.0f},
        {2, 0.0f, 1.5707964f, {{0, 0.5f}, {3, 0.5f}, {4, 0.5f}}, 1e-7f},
        {3, 0.0f, 1.5707964f, {{0, 0.5f}, {3, 0.5f}, {4, 0.5f}, {9, 0.5f}}, 1e-7f},
        // Clockwise +90 degrees is to the right: Y negative.
        {2, 1.5707964f, 0.0f, {{0, 0.5f}, {2, -0.5f}, {4, -0.25f}, {7, -0.5f}}, 1e-7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " az " << c.az << " el " << c.el);
        Encoder e(1, c.order);
        e.az[0] = c.az;
        e.el[0] = c.el;
        ASSERT_EQ(e.init(), 0);
        // A single sample is set, so the loop below also proves that the encoder does not mix
        // samples over time.
        e.sig[0][5] = 1.0f;
        e.process();
        for (int ch = 0; ch < e.channels(); ++ch) {
            // A channel that the case does not list has to be silent.
            float want = 0.0f;
            for (auto [i, v] : c.values)
                if (i == ch) want = v;
            EXPECT_NEAR(e.sig[ch][5], want, c.tolerance) << "channel " << ch;
            for (int j = 0; j < kHop; ++j) {
                if (j != 5) {
                    ASSERT_EQ(e.sig[ch][j], 0.0f);
                }
            }
        }
    }
}

// ---------------------------------------------------------------- against SN3D

TEST(HoaEncode, MatchesSn3dHarmonicsInBothOrdersAndFactorSets) {
    // first is the index of the first direction in kSn3d, so the cases use entries 0 to 11, 12 to
    // 31 and 40 to 43. The last case has fewer beams than channels, so channels without a beam of
    // their own must be filled as well.
    struct Case {
        int nbeams, order, first;
    } cases[] = {{12, 2, 0}, {20, 3, 12}, {4, 3, 40}};
    for (const Case& c : cases) {
        for (int flags : {0, VZ_HOA_ACN, VZ_HOA_SECOND_FACTORS, VZ_HOA_ACN | VZ_HOA_SECOND_FACTORS}) {
            SCOPED_TRACE(testing::Message() << c.nbeams << " beams, order " << c.order << ", flags " << flags);
            Encoder e(c.nbeams, c.order, flags);
            for (int m = 0; m < c.nbeams; ++m) {
                e.az[m] = (float)kSn3d[c.first + m].azimuth;
                e.el[m] = (float)kSn3d[c.first + m].elevation;
            }
            ASSERT_EQ(e.init(), 0);
            e.impulses();
            e.process();
            for (int m = 0; m < c.nbeams; ++m) {
                const Sn3dDirection& d = kSn3d[c.first + m];
                for (int fuma = 0; fuma < e.channels(); ++fuma) {
                    const int n = kDegree[fuma], mo = kOrder[fuma];
                    // The flag moves only the output position. The table is indexed by ACN
                    // whatever the flags are, which is why y is looked up through acn() in both
                    // cases.
                    const int out = (flags & VZ_HOA_ACN) ? acn(fuma) : fuma;
                    const double y = d.y[acn(fuma)];
                    // The first set is 0.5 times the plain function, hence the division by the
                    // SN3D constant; the second is a ratio of the harmonic itself. For U (n 2, m
                    // 2) that is 0.5 y / 0.866 = 0.577 y against 0.5 y, and for R it is 0.5 y
                    // against 0.25 y.
                    const double want =
                        (flags & VZ_HOA_SECOND_FACTORS) ? secondSetRatio(n, mo) * y : 0.5 * y / sn3dConstant(n, mo);
                    ASSERT_NEAR(e.sig[out][m], want, 2e-6) << "beam " << m << " channel " << fuma;
                }
            }
            // Beams above the channel count are silent after the hop.
            for (int m = e.channels(); m < c.nbeams; ++m)
                for (int j = 0; j < kHop; ++j) ASSERT_EQ(e.sig[m][j], 0.0f);
        }
    }
}

// With the factors removed, sum over m of Y_nm(u) Y_nm(v) = P_n(u . v) for
// SN3D harmonics; a check that needs no external table.
TEST(HoaEncode, AdditionTheoremPerOrder) {
    Encoder e(20, 3, VZ_HOA_SECOND_FACTORS);
    for (int m = 0; m < 20; ++m) {
        // The sines spread the beams over the full azimuth and elevation ranges and give the same
        // directions in every run.
        e.az[m] = (float)(kPi * std::sin(1.7 * m + 0.3));
        e.el[m] = (float)(0.5 * kPi * std::sin(2.3 * m + 1.1));
    }
    ASSERT_EQ(e.init(), 0);
    e.impulses();
    e.process();
    auto unit = [&](int m, double u[3]) {
        // The encoder counts azimuth clockwise and the harmonics count it anticlockwise, hence the
        // sign. Without it the unit vectors would be the mirror images of the encoded directions.
        double phi = -e.az[m], th = e.el[m];
        u[0] = std::cos(phi) * std::cos(th);
        u[1] = std::sin(phi) * std::cos(th);
        u[2] = std::sin(th);
    };
    for (int a = 0; a < 20; ++a)
        for (int b = a; b < 20; ++b) {
            double ua[3], ub[3];
            unit(a, ua);
            unit(b, ub);
            const double cosg = ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2];
            double sum[4] = {0, 0, 0, 0};
            for (int ch = 0; ch < 16; ++ch) {
                // Dividing by the factor turns each weight back into the plain SN3D value. The
                // theorem holds only for harmonics without extra scaling.
                const double r = secondSetRatio(kDegree[ch], kOrder[ch]);
                // The theorem holds for each degree on its own, so there are four sums. For a = b
                // the cosine is 1 and each sum of squares must be 1.
                sum[kDegree[ch]] += (e.sig[ch][a] / r) * (e.sig[ch][b] / r);
            }
            for (int n = 0; n < 4; ++n) ASSERT_NEAR(sum[n], legendre(n, cosg), 2e-5) << a << " " << b << " n " << n;
        }
}

TEST(HoaEncode, AcnIndexOfEveryChannel) {
    Encoder fuma(1, 3), acnEnc(1, 3, VZ_HOA_ACN);
    for (Encoder* e : {&fuma, &acnEnc}) {
        // A direction off the axes, where none of the sixteen harmonics vanishes, so no channel
        // passes just by being zero.
        e->az[0] = 0.4f;
        e->el[0] = 0.3f;
        ASSERT_EQ(e->init(), 0);
        e->impulses();
        e->process();
    }
    // The comparison is exact because the channel order must move the weights without changing
    // them.
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(acnEnc.sig[acn(ch)][0], fuma.sig[ch][0]) << ch;
}

TEST(HoaEncode, SeparateInputAndOutputArraysGiveTheSameResult) {
    Encoder inPlace(12, 2), apart(12, 2);
    // The 9.0f filling shows whether all twelve outputs are written. Order 2 has nine channels, so
    // the last three have to be overwritten with zeros.
    std::vector<std::vector<float>> out(12, std::vector<float>(kHop, 9.0f));
    std::vector<float*> outPtr;
    for (auto& o : out) outPtr.push_back(o.data());
    for (Encoder* e : {&inPlace, &apart}) {
        for (int m = 0; m < 12; ++m) {
            e->az[m] = 0.3f * m - 1.5f;
            e->el[m] = 0.1f * m - 0.6f;
            for (int j = 0; j < kHop; ++j) e->sig[m][j] = std::sin(0.01f * (m + 1) * j);
        }
        ASSERT_EQ(e->init(), 0);
    }
    inPlace.process();
    std::vector<std::vector<float>> input = apart.sig;
    vz_hoa_process_frame(&apart.st, &apart.bb, apart.ptr.data(), outPtr.data());
    EXPECT_EQ(apart.sig, input); // the input is left alone
    for (int c = 0; c < 12; ++c) EXPECT_EQ(out[c], inPlace.sig[c]) << c;
}

TEST(HoaEncode, BypassCopiesChannelZero) {
    // Five beams at order 2 give nine arrays. The value m * 1000 + j names both the array and the
    // sample, so a copy from the wrong place shows up at once.
    Encoder e(5, 2, VZ_HOA_BYPASS);
    ASSERT_EQ(e.init(), 0);
    for (int m = 0; m < 9; ++m)
        for (int j = 0; j < kHop; ++j) e.sig[m][j] = (float)(m * 1000 + j);
    e.process();
    for (int m = 0; m < 5; ++m)
        for (int j = 0; j < kHop; ++j) ASSERT_EQ(e.sig[m][j], (float)j) << m;
    for (int m = 5; m < 9; ++m) EXPECT_EQ(e.sig[m][0], (float)(m * 1000)); // beyond the beams: untouched
}

// ---------------------------------------------------------------- configuration

TEST(HoaConfig, AnglesTakeEffectOnlyAtUpdate) {
    Encoder e(3, 2);
    ASSERT_EQ(e.init(), 0);
    e.impulses();
    e.process();
    std::vector<std::vector<float>> before = e.sig;
    // Changes the caller's arrays only. The encoder works with what it took over at init, so the
    // next hop must come out the same.
    e.az[1] = 1.0f;
    e.el[2] = -0.7f;
    e.impulses();
    e.process();
    EXPECT_EQ(e.sig, before);
    ASSERT_EQ(vz_hoa_update_cfg(&e.st, &e.cfg), 0);
    e.impulses();
    e.process();
    EXPECT_NE(e.sig, before);
    // Beam 1 now has azimuth 1 and elevation 0, so Y is 0.5 * sin(-1), about -0.42. Its impulse
    // sits at sample 1.
    EXPECT_NEAR(e.sig[2][1], 0.5f * std::sin(-1.0f), 1e-7f); // Y of beam 1
}

TEST(HoaConfig, ClampsInPlace) {
    Encoder e(4, 3);
    // Assigning four values to a vector of four reuses its storage, so the pointers in cfg stay
    // valid and the clamped angles appear in these same vectors.
    e.az = {4.0f, -4.0f, NAN, 1.0f};
    e.el = {0.5f, INFINITY, -3.5f, 3.1415927f};
    e.cfg.gain = -30.0f;
    ASSERT_EQ(e.init(), 0);
    // Finite angles are held to plus or minus pi, elevation included. NaN and infinity become 0,
    // not the nearest limit.
    EXPECT_EQ(e.az, (std::vector<float>{3.1415927f, -3.1415927f, 0.0f, 1.0f}));
    EXPECT_EQ(e.el, (std::vector<float>{0.5f, 0.0f, -3.1415927f, 3.1415927f}));
    EXPECT_EQ(e.st.azimuths[0], 3.1415927f);
    EXPECT_EQ(e.cfg.gain, -20.0f);
    // The gain range is -20 to 0 dB. The update before the NaN left the gain at 0, so getting -6
    // shows that a NaN selects the default and not the previous value.
    for (auto [in, out] : {std::pair{5.0f, 0.0f}, std::pair{NAN, -6.0f}, std::pair{-10.0f, -10.0f}}) {
        e.cfg.gain = in;
        ASSERT_EQ(vz_hoa_update_cfg(&e.st, &e.cfg), 0);
        EXPECT_EQ(e.cfg.gain, out);
        // The state keeps the gain as a linear factor: -10 dB becomes about 0.316.
        EXPECT_FLOAT_EQ(e.st.gain, std::pow(10.0f, out / 20.0f));
    }
    vz_hoa_cfg def;
    vz_hoa_default_cfg(&def);
    EXPECT_EQ(def.flags, 0);
    EXPECT_EQ(def.gain, -6.0f);
    // The defaults carry no angle arrays, so the caller must set both pointers before init, which
    // refuses null ones.
    EXPECT_EQ(def.azimuths, nullptr);
    EXPECT_EQ(def.elevations, nullptr);
}

// ---------------------------------------------------------------- life cycle

// Beyond the shared contract: an update without angle arrays is refused
// like an init, and the largest beam count is accepted.
TEST(HoaLifecycle, UpdateWithoutAnglesIsRefusedAndThirtyTwoBeamsAreAccepted) {
    Encoder e(12, 2);
    ASSERT_EQ(e.init(), 0);
    vz_hoa_state before = e.st;
    vz_hoa_cfg cfg = e.cfg;
    cfg.elevations = nullptr;
    // This change would show in the state if the refused update had taken the flags before it
    // checked the pointers.
    cfg.flags = VZ_HOA_BYPASS;
    EXPECT_EQ(vz_hoa_update_cfg(&e.st, &cfg), -3);
    EXPECT_EQ(std::memcmp(&before, &e.st, sizeof before), 0);
    // 32 beams is the limit; initRows has 33 refused.
    Encoder many(32, 3);
    EXPECT_EQ(many.init(), 0);
    vz_hoa_reset(&many.st, &many.bb);
    vz_hoa_done(&many.st, &many.bb);
}

// The re-encoder's life cycle and real-time rule, through the shared
// suites. It allocates nothing; _init checks the angle arrays and the
// dimensions and takes the rest from the configuration.
struct HoaBlock {
    vz_hoa_state st{};
    vz_hoa_buffers bb{};
    // Twelve angles each, matching the beam count that alloc() and init() pass below.
    std::vector<float> az = std::vector<float>(12, 0.0f), el = std::vector<float>(12, 0.0f);
    HoaBlock() = default;
    HoaBlock(const HoaBlock&) = delete;
    HoaBlock& operator=(const HoaBlock&) = delete;
    ~HoaBlock() { vz_hoa_done(&st, &bb); }
};

struct HoaModule : modtest::TraitsBase<HoaBlock, vz_hoa_cfg> {
    using Block = HoaBlock;
    using Cfg = vz_hoa_cfg;
    static constexpr long kAllocations = 0;

    struct AllocRow {
        const char* what;
        int nbeams, hop, order, code, channels;
    };
    // channels is the count the state must hold afterwards: 9 or 16, and 0 after a refusal. Order
    // 4 passes alloc with no channels and is turned down only by init.
    static std::vector<AllocRow> allocRows() {
        return {{"no beams", 0, 480, 2, -3, 0},
                {"hop 0", 12, 0, 2, -3, 0},
                {"order 0", 12, 480, 0, -3, 0},
                {"beams negative", -1, 480, 3, -3, 0},
                {"order 2", 12, 480, 2, 0, 9},
                {"order 3", 20, 480, 3, 0, 16},
                {"order 4 (refused at init)", 12, 480, 4, 0, 0}};
    }
    static int alloc(Block& b, const AllocRow& r) { return vz_hoa_alloc(&b.st, &b.bb, r.nbeams, r.hop, r.order); }
    static int alloc(Block& b) { return vz_hoa_alloc(&b.st, &b.bb, 12, kHop, 2); }
    static bool allocRowHolds(const Block& b, const AllocRow& r) { return b.st.nchannels == r.channels; }
    static bool ownsNothing(const Block&) { return true; }
    static bool clearedAfterRefusal(const Block& b) { return b.st.nbeams == 0 && b.st.nchannels == 0; }
    static void zero(Block& b) {
        b.st = {};
        b.bb = {};
    }
    static void done(Block& b) { vz_hoa_done(&b.st, &b.bb); }
    static void doneWithNullRecords(Block& b) {
        vz_hoa_done(nullptr, &b.bb);
        vz_hoa_done(&b.st, nullptr);
        vz_hoa_done(nullptr, nullptr);
    }

    // The dimensions are arguments of vz_hoa_init, so a row passes them directly and arrange()
    // only has to remove the angle pointers.
    struct InitRow {
        const char* what;
        int nbeams, hop, order;
        bool nullAz, nullEl;
        int code;
        const char* line;
    };
    static std::vector<InitRow> initRows() {
        return {
            {"order 1", 12, 480, 1, false, false, -3, ""},
            {"order 4", 12, 480, 4, false, false, -3, ""},
            {"no beams", 0, 480, 2, false, false, -3, ""},
            {"hop 0", 12, 0, 2, false, false, -3, "Invalid framesize (0)\n"},
            {"too many beams", 33, 480, 3, false, false, -3, "Invalid number of mics (33) > 32\n"},
            {"no azimuths", 12, 480, 2, true, false, -3, ""},
            {"no elevations", 12, 480, 2, false, true, -3, ""},
        };
    }
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        b.az[3] = 5.0f; // a successful init would clamp it
    }
    // The configuration points into the block's own arrays, which lets snapshot() notice if a
    // refused init clamps them.
    static Cfg refusedCfg(Block& b) {
        Cfg cfg;
        vz_hoa_default_cfg(&cfg);
        cfg.azimuths = b.az.data();
        cfg.elevations = b.el.data();
        cfg.gain = 3.0f; // would be clamped
        return cfg;
    }
    static void arrange(Block&, Cfg& cfg, const InitRow& r) {
        if (r.nullAz) cfg.azimuths = nullptr;
        if (r.nullEl) cfg.elevations = nullptr;
    }
    static int init(Block& b, Cfg& cfg, const InitRow& r) {
        return vz_hoa_init(&b.st, &b.bb, &cfg, r.nbeams, r.hop, r.order);
    }
    static int init(Block& b, Cfg& cfg) { return vz_hoa_init(&b.st, &b.bb, &cfg, 12, kHop, 2); }
    // The angle arrays belong to the snapshot because init writes clamped values into the caller's
    // memory, outside the state.
    static modtest::Bytes snapshot(const Block& b) {
        return modtest::Bytes().add(b.st).add(b.az.data(), b.az.size()).add(b.el.data(), b.el.size());
    }
    // Init gets its dimensions as arguments and needs no memory from alloc, so it succeeds on a
    // zeroed state and also after a release.
    static modtest::InitOutcome zeroedInit() { return {0, ""}; }
    static modtest::InitOutcome releasedInit() { return {0, ""}; }

    // Twenty beams at order 3, encoded in place.
    struct Workload {
        Encoder e{20, 3};
        Workload() {
            // From beam 11 on the angle exceeds pi (0.3 * 11 = 3.3), so init clamps those beams to
            // pi.
            for (int m = 0; m < 20; ++m) e.az[m] = 0.3f * m;
            EXPECT_EQ(e.init(), 0);
        }
        void hop(int h) {
            // The modulo keeps the index inside the hop for any hop number. Only this one sample
            // per beam is fresh; the others still hold the previous hop's output and are encoded
            // again.
            for (int m = 0; m < 20; ++m) e.sig[m][h % kHop] = 0.5f;
            e.process();
        }
        void check() {}
    };
};

namespace modtest {
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, HoaModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, HoaModule);
} // namespace modtest
