// Virtual microphones: life cycle, first-order responses to plane waves in
// the FuMa convention, configuration clamping, angles used as stored, and the
// beam count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abdec/modules/vz_b2a.h"
#include "tests/support/module_lifecycle.h"
#include "tests/support/spectra.h"

using testsupport::Random;
using testsupport::SpectrumSet;

namespace {

// Checks the vz_b2a renderer, which mixes the four B-format spectra W, X, Y, Z into beam spectra,
// against weights worked out here in double precision. Renderer takes a state, buffers and a
// configuration through alloc, default_cfg and init in that order; tests then steer beams by
// resubmitting the configuration, or write the state directly, before process_frame fills a
// SpectrumSet. B2aModule offers the same calls as static functions and row tables to the shared
// typed suites.
constexpr float kFs = 48000.0f;
constexpr int kHop = 480;
constexpr int kK = 512;
constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Renderer {
    Renderer() {
        // alloc has to come first: init compares its hop and K with the stored ones and refuses a
        // block whose sizes differ.
        EXPECT_EQ(vz_b2a_alloc(&st, &bu, kHop, kK, kFs), 0);
        vz_b2a_default_cfg(&cfg);
        EXPECT_EQ(vz_b2a_init(&st, &bu, &cfg, kHop, kK, kFs), 0);
    }
    ~Renderer() { vz_b2a_done(&st, &bu); }
    // Sets one beam and submits the whole configuration, so beams steered earlier keep their
    // values. Angles are in degrees; pattern is the omnidirectional share, 1 giving W alone and 0
    // a pure dipole.
    void steer(int i, float azDeg, float elDeg, float pattern) {
        cfg.azimuth[i] = azDeg;
        cfg.elevation[i] = elDeg;
        cfg.pattern[i] = pattern;
        EXPECT_EQ(vz_b2a_update_cfg(&st, &cfg), 0);
    }
    vz_b2a_state st{};
    vz_b2a_buffers bu{};
    vz_b2a_cfg cfg{};
};

using Vec3 = std::array<double, 3>;

// Azimuth runs counter-clockwise from X towards Y and elevation rises towards Z, so 90/0 gives (0,
// 1, 0) and any azimuth at elevation 90 gives (0, 0, 1), up to rounding.
Vec3 direction(double azDeg, double elDeg) {
    double a = azDeg * kPi / 180.0, e = elDeg * kPi / 180.0;
    return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Needs a vector of non-zero length, or it divides by zero; the caller ensures this by crossing
// the beam with a reference that is not parallel to it.
Vec3 normalised(const Vec3& v) {
    double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// FuMa plane wave: W = s / sqrt 2, (X, Y, Z) = s u, per float of every slot.
SpectrumSet planeWave(const Vec3& u, const std::vector<float>& s) {
    SpectrumSet b(4, kK);
    for (size_t f = 0; f < s.size(); ++f) {
        b[0][f] = (float)(s[f] / std::sqrt(2.0));
        for (int c = 0; c < 3; ++c) b[c + 1][f] = (float)(s[f] * u[c]);
    }
    return b;
}

// Fills both floats of each of the kK slots independently. That is enough because the beam weights
// are real, so each float can be checked without its neighbour.
std::vector<float> randomSignal(Random& rnd) {
    std::vector<float> s(2 * kK);
    for (float& v : s) v = rnd.normal();
    return s;
}

// ---------------------------------------------------------------- life cycle

} // namespace

// The renderer's life cycle and real-time rule, through the shared suites.
// It allocates nothing: its state holds every beam.
struct B2aBlock {
    vz_b2a_state st{};
    vz_b2a_buffers bu{};
    B2aBlock() = default;
    B2aBlock(const B2aBlock&) = delete;
    B2aBlock& operator=(const B2aBlock&) = delete;
    ~B2aBlock() { vz_b2a_done(&st, &bu); }
};

struct B2aModule : modtest::TraitsBase<B2aBlock, vz_b2a_cfg> {
    using Block = B2aBlock;
    using Cfg = vz_b2a_cfg;
    static constexpr long kAllocations = 0;

    struct AllocRow {
        const char* what;
        int hop, K;
        float fs;
        int code;
    };
    // Bad rates give -7 and bad sizes -3. NaN has its own row because it compares false with
    // everything, so a test for rate <= 0 would let it through.
    static std::vector<AllocRow> allocRows() {
        return {{"rate 0", kHop, kK, 0.0f, -7},   {"rate negative", kHop, kK, -1.0f, -7},
                {"rate NaN", kHop, kK, kNaN, -7}, {"hop 0", 0, kK, kFs, -3},
                {"K 0", kHop, 0, kFs, -3},        {"accepted", kHop, kK, kFs, 0}};
    }
    static int alloc(Block& b, const AllocRow& r) { return vz_b2a_alloc(&b.st, &b.bu, r.hop, r.K, r.fs); }
    static int alloc(Block& b) { return vz_b2a_alloc(&b.st, &b.bu, kHop, kK, kFs); }
    static bool ownsNothing(const Block&) { return true; }
    // A refused alloc has to leave both sizes at 0, so that a later init with real sizes is
    // refused as well.
    static bool clearedAfterRefusal(const Block& b) { return b.st.hop == 0 && b.st.K == 0; }
    static void zero(Block& b) {
        b.st = {};
        b.bu = {};
    }
    static void done(Block& b) { vz_b2a_done(&b.st, &b.bu); }
    static void doneWithNullRecords(Block& b) {
        vz_b2a_done(nullptr, &b.bu);
        vz_b2a_done(&b.st, nullptr);
        vz_b2a_done(nullptr, nullptr);
    }

    struct InitRow {
        const char* what;
        int hop, K;
        float fs;
        int code;
        const char* line;
    };
    // The rates sit just outside 8000 and 192000 and fail without a message, while size errors
    // also print the offending number. 481 and 513 are refused because the block was allocated
    // with 480 and 512.
    static std::vector<InitRow> initRows() {
        return {
            {"rate low", kHop, kK, 7999.0f, -7, ""},
            {"rate high", kHop, kK, 192001.0f, -7, ""},
            {"rate NaN", kHop, kK, kNaN, -7, ""},
            {"hop 0", 0, kK, kFs, -3, "Invalid framesize (0)\n"},
            {"hop changed", 481, kK, kFs, -3, "Invalid framesize (481)\n"},
            {"K 0", kHop, 0, kFs, -3, "Invalid specsize (0)\n"},
            {"K larger", kHop, 513, kFs, -3, "Invalid specsize (513)\n"},
        };
    }
    // Beam 3 steered away from the defaults.
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        Cfg cfg;
        vz_b2a_default_cfg(&cfg);
        ASSERT_EQ(init(b, cfg), 0);
        // Values unlike the defaults make it visible in snapshot if something rewrites the beams.
        cfg.azimuth[3] = 30.0f;
        cfg.elevation[3] = 10.0f;
        cfg.pattern[3] = 0.5f;
        ASSERT_EQ(vz_b2a_update_cfg(&b.st, &cfg), 0);
    }
    static Cfg refusedCfg(const Block&) {
        Cfg cfg;
        vz_b2a_default_cfg(&cfg);
        cfg.azimuth[0] = 500.0f; // a successful init would clamp it
        return cfg;
    }
    static int init(Block& b, Cfg& cfg, const InitRow& r) { return vz_b2a_init(&b.st, &b.bu, &cfg, r.hop, r.K, r.fs); }
    static int init(Block& b, Cfg& cfg) { return vz_b2a_init(&b.st, &b.bu, &cfg, kHop, kK, kFs); }
    static modtest::Bytes snapshot(const Block& b) { return modtest::Bytes().add(b.st); }
    // A zeroed state holds hop 0, so the otherwise valid 480 counts as a changed hop.
    static modtest::InitOutcome zeroedInit() { return {-3, "Invalid framesize (480)\n"}; }
    // Its _done releases nothing, so the block stays usable.
    static modtest::InitOutcome releasedInit() { return {0, ""}; }

    // Eleven steered beams of every pattern from one B-format frame.
    struct Workload {
        Renderer c;
        SpectrumSet bf{4, kK}, out{11, kK};
        Workload() {
            Random rnd(59);
            // Beam 0 gets -180/-30 with pattern 0 and beam 10 gets 150/30 with pattern 1, so no
            // value is clamped and the patterns run from dipole to omni.
            for (int i = 0; i < 11; ++i) c.steer(i, -180.0f + 33.0f * i, -30.0f + 6.0f * i, 0.1f * i);
            for (auto& ch : bf.data)
                for (float& v : ch) v = rnd.normal();
        }
        void hop(int) { vz_b2a_process_frame(&c.st, &c.bu, bf.ro(), out.rw(), 11); }
        void check() { vz_b2a_reset(&c.st, &c.bu); }
    };
};

namespace modtest {
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, B2aModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, B2aModule);
} // namespace modtest

namespace {

TEST(B2aLifecycle, DefaultsAreOmnidirectionalBeamsAhead) {
    Renderer c;
    EXPECT_EQ(c.st.nin, 4);
    EXPECT_EQ(c.st.nbeams, 20);
    EXPECT_EQ(c.st.gain, 1.0f);
    EXPECT_EQ(c.st.flags, 0);
    for (int i = 0; i < VZ_B2A_MAXBEAMS; ++i) {
        EXPECT_EQ(c.st.azimuth[i], 0.0f);
        EXPECT_EQ(c.st.elevation[i], 0.0f);
        EXPECT_EQ(c.st.pattern[i], 1.0f);
    }
}

TEST(B2aLifecycle, ConfigurationIsClampedWrittenBackAndStoredInRadians) {
    // Finite values move to the nearest limit, but non-finite ones take the default: an azimuth of
    // -200 becomes -180, while minus infinity becomes 0.
    struct Row {
        float az, el, p;          // requested
        float azOut, elOut, pOut; // written back
    } rows[] = {
        {200.0f, 0.0f, 0.5f, 180.0f, 0.0f, 0.5f},     {-200.0f, 0.0f, 0.5f, -180.0f, 0.0f, 0.5f},
        {0.0f, 100.0f, 0.5f, 0.0f, 90.0f, 0.5f},      {0.0f, -100.0f, 0.5f, 0.0f, -90.0f, 0.5f},
        {0.0f, 0.0f, 1.5f, 0.0f, 0.0f, 1.0f},         {0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f},
        {kNaN, kInf, kNaN, 0.0f, 0.0f, 1.0f},         {-kInf, kNaN, kInf, 0.0f, 0.0f, 1.0f},
        {-45.5f, 35.25f, 0.3f, -45.5f, 35.25f, 0.3f}, {180.0f, -90.0f, 0.0f, 180.0f, -90.0f, 0.0f},
    };
    Renderer c;
    // Row i configures beam i, so a single update covers the whole table and a value landing in
    // the wrong beam would show.
    for (size_t i = 0; i < std::size(rows); ++i) {
        c.cfg.azimuth[i] = rows[i].az;
        c.cfg.elevation[i] = rows[i].el;
        c.cfg.pattern[i] = rows[i].p;
    }
    c.cfg.flags = VZ_B2A_BYPASS;
    ASSERT_EQ(vz_b2a_update_cfg(&c.st, &c.cfg), 0);
    EXPECT_EQ(c.st.flags, VZ_B2A_BYPASS);
    // The radians are compared exactly, so the factor must be rounded to float before it
    // multiplies the degrees.
    const float factor = 3.1415927f / 180.0f;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.cfg.azimuth[i], rows[i].azOut);
        EXPECT_EQ(c.cfg.elevation[i], rows[i].elOut);
        EXPECT_EQ(c.cfg.pattern[i], rows[i].pOut);
        EXPECT_EQ(c.st.azimuth[i], rows[i].azOut * factor);
        EXPECT_EQ(c.st.elevation[i], rows[i].elOut * factor);
        EXPECT_EQ(c.st.pattern[i], rows[i].pOut);
    }
    EXPECT_FLOAT_EQ(c.st.azimuth[0], 3.1415927f);
}

// ---------------------------------------------------------------- responses

TEST(B2aResponse, FirstOrderPatternOfAPlaneWave) {
    // Each entry is azimuth and elevation in degrees with the third number unused. The last two
    // are the poles, where the horizontal weights all but vanish.
    const Vec3 beamDirs[] = {
        {0, 0, 0}, {90, 0, 0}, {-135, 0, 0}, {45, 35, 0}, {-100, -35, 0}, {170, 35, 0}, {0, 90, 0}, {60, -90, 0},
    };
    const double patterns[] = {0.0, 0.25, 0.5, 1.0};
    Random rnd(41);
    Renderer c;
    SpectrumSet out(1, kK);
    double worst = 0.0;
    for (const Vec3& bd : beamDirs) {
        const Vec3 b = direction(bd[0], bd[1]);
        // Any unit vector perpendicular to the beam turns the source away from it.
        Vec3 ref = std::fabs(b[2]) > 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        const Vec3 perp = normalised(cross(b, ref));
        for (double p : patterns) {
            c.steer(0, (float)bd[0], (float)bd[1], (float)p);
            for (int gDeg = 0; gDeg <= 180; gDeg += 30) {
                SCOPED_TRACE(testing::Message() << "beam " << bd[0] << "/" << bd[1] << " p " << p << " gamma " << gDeg);
                double g = gDeg * kPi / 180.0;
                // b and perp are orthogonal unit vectors, so u has length 1 and its dot product
                // with the beam is cos g.
                Vec3 u = {std::cos(g) * b[0] + std::sin(g) * perp[0], std::cos(g) * b[1] + std::sin(g) * perp[1],
                          std::cos(g) * b[2] + std::sin(g) * perp[2]};
                auto s = randomSignal(rnd);
                SpectrumSet bf = planeWave(u, s);
                vz_b2a_process_frame(&c.st, &c.bu, bf.ro(), out.rw(), 1);
                // W arrives as s / sqrt 2 with weight p, and the dipole adds (1 - p) / sqrt 2
                // times s cos g. For p = 0.5 at 60 degrees that is (0.5 + 0.25) / 1.414 = 0.530;
                // at 180 degrees it is 0.
                const double gain = (p + (1.0 - p) * std::cos(g)) / std::sqrt(2.0);
                for (int f = 0; f < 2 * kK; ++f) {
                    double err = std::fabs(out[0][f] - s[f] * gain);
                    worst = std::max(worst, err / (1.0 + std::fabs(s[f])));
                    ASSERT_LE(err, 1e-6 * (1.0 + std::fabs(s[f]))) << "float " << f;
                }
            }
        }
    }
    std::printf("worst relative beam error %.3g\n", worst);
}

TEST(B2aResponse, OmniIsWBitwiseAndLeftDipoleIsScaledY) {
    Random rnd(43);
    Renderer c;
    SpectrumSet bf(4, kK), out(2, kK);
    for (auto& ch : bf.data)
        for (float& v : ch) v = rnd.normal();
    // Pattern 1 makes the dipole weight exactly 0, so these arbitrary angles must not change a
    // single value of W.
    c.steer(0, 123.0f, -40.0f, 1.0f);
    c.steer(1, 90.0f, 0.0f, 0.0f);
    vz_b2a_process_frame(&c.st, &c.bu, bf.ro(), out.rw(), 2);
    EXPECT_EQ(out[0], bf[0]);
    for (int f = 0; f < 2 * kK; ++f) {
        // cosf of the stored 90 degrees leaves an X weight of about -3e-8.
        double want = 0.70710677 * bf[2][f];
        // The first term allows for the small X weight, the second for float rounding of the Y
        // product.
        ASSERT_NEAR(out[1][f], want, 4e-8 * std::fabs(bf[1][f]) + 1e-7 * std::fabs(bf[2][f])) << f;
    }
}

// Angles written into a copy of the state are used as they stand: no wrap,
// no clamp.
TEST(B2aResponse, StoredAnglesAreUsedAsTheyStand) {
    Random rnd(47);
    Renderer viaCfg;
    viaCfg.steer(0, -135.0f, 20.0f, 0.5f);
    vz_b2a_state copy = viaCfg.st;
    copy.azimuth[0] = 3.9269908f; // 225 degrees, i.e. -135
    copy.azimuth[1] = 0.5f;
    // cos 2.0 is -0.416, so the horizontal weights turn negative: about -0.194 for X and -0.106
    // for Y, with 0.482 for Z. A clamp to 90 degrees would bring X and Y to about 0 and fail the
    // comparison below.
    copy.elevation[1] = 2.0f; // leaning over the zenith, beyond 90 degrees
    copy.pattern[1] = 0.25f;
    SpectrumSet bf(4, kK), a(1, kK), b(2, kK);
    for (auto& ch : bf.data)
        for (float& v : ch) v = rnd.normal();
    vz_b2a_process_frame(&viaCfg.st, &viaCfg.bu, bf.ro(), a.rw(), 1);
    vz_b2a_process_frame(&copy, &viaCfg.bu, bf.ro(), b.rw(), 2);
    for (int f = 0; f < 2 * kK; ++f) ASSERT_NEAR(b[0][f], a[0][f], 1e-6 * (1.0 + std::fabs(a[0][f]))) << f;
    const double e = 0.75 * 0.70710677;
    const double w[4] = {0.25, e * std::cos(0.5) * std::cos(2.0), e * std::sin(0.5) * std::cos(2.0), e * std::sin(2.0)};
    for (int f = 0; f < 2 * kK; ++f) {
        double want = w[0] * bf[0][f] + w[1] * bf[1][f] + w[2] * bf[2][f] + w[3] * bf[3][f];
        ASSERT_NEAR(b[1][f], want, 1e-6 * (1.0 + std::fabs(want))) << f;
    }
    // Rendering must not write a wrapped or clamped angle back into the state.
    EXPECT_EQ(copy.elevation[1], 2.0f);
}

TEST(B2aResponse, CountAndBypassDecideWhichBeamsAreWritten) {
    Random rnd(53);
    Renderer c;
    SpectrumSet bf(4, kK);
    for (auto& ch : bf.data)
        for (float& v : ch) v = rnd.normal();
    struct Row {
        // rendered is count limited to 0..20, or 0 under bypass: 25 gives 20 and -1 gives 0.
        int flags, count, rendered;
    } rows[] = {{0, 25, 20}, {0, 20, 20}, {0, 1, 1}, {0, 0, 0}, {0, -1, 0}, {VZ_B2A_BYPASS, 20, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << r.flags << " count " << r.count);
        c.cfg.flags = r.flags;
        ASSERT_EQ(vz_b2a_update_cfg(&c.st, &c.cfg), 0);
        SpectrumSet out(25, kK);
        // The fill value marks untouched channels, and 25 channels leave five beyond the beam
        // limit to expose a write past it.
        for (auto& ch : out.data) std::fill(ch.begin(), ch.end(), 123.0f);
        vz_b2a_process_frame(&c.st, &c.bu, bf.ro(), out.rw(), r.count);
        for (int i = 0; i < 25; ++i) {
            if (i < r.rendered)
                EXPECT_EQ(out[i], bf[0]) << i; // omni defaults: W
            else
                EXPECT_EQ(out[i], std::vector<float>(2 * kK, 123.0f)) << i;
        }
    }
}

} // namespace
