// Direction analysis: life cycle and resolution snapping, histogram geometry
// and weights for plane waves (against double-precision directions), band
// range, smoothing, diffuseness, silence and real-time behaviour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "abdec/modules/vz_bhist.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/module_lifecycle.h"
#include "tests/support/spectra.h"

using testsupport::BandLayout;
using testsupport::bytesOf;
using testsupport::Random;
using testsupport::SpectrumSet;

namespace {

// At 48 kHz a hop of 480 samples lasts 10 ms, and a length of 1024 gives bins 46.875 Hz apart. The
// expected smoothing constants and the bin numbers written out in the tables below follow from
// these values, so changing one means recomputing those tables.
constexpr float kFs = 48000.0f;
constexpr int kHop = 480;
constexpr int kN = 1024;
constexpr int kK = kN / 2;
constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The five taps sum to 1, so smoothing moves energy between neighbouring bins but keeps the
// histogram total. The outer taps are zero, so one occupied bin shows up in three.
const double kKernel[5] = {0.0, 0.25, 0.5, 0.25, 0.0};

using Vec3 = std::array<double, 3>;

// Axes are x front, y left and z up: azimuth 90 gives (0, 1, 0), a source at the left, and azimuth
// -90 one at the right. The result has unit length, which the power and diffuseness formulas below
// rely on.
Vec3 direction(double azDeg, double elDeg) {
    double a = azDeg * kPi / 180.0, e = elDeg * kPi / 180.0;
    return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

// Owns one allocated and initialised analyser for the length of a test. The member initialisers at
// the end of the struct run before the constructor body, so bands is complete when its edges go to
// alloc and init.
struct Analyser {
    explicit Analyser(float histres = 5.0f, float lo = 100.0f, float hi = 10000.0f, float window = 60.0f) {
        // Fatal gtest assertions return from the enclosing function and cannot be used in a
        // constructor, so a failed setup is reported here while the test carries on.
        EXPECT_EQ(vz_bhist_alloc(&st, &bu, kHop, kK, bands.npart, bands.edges, kFs, histres), 0);
        vz_bhist_default_cfg(&cfg);
        // The default configuration does not touch the two frequencies, so they must be set before
        // init or the band range would be derived from the zeros in cfg.
        cfg.freq_low = lo;
        cfg.freq_high = hi;
        cfg.window = window;
        EXPECT_EQ(vz_bhist_init(&st, &bu, &cfg, kHop, kK, bands.npart, kFs, bands.edges), 0);
    }
    ~Analyser() { vz_bhist_done(&st, &bu); }
    // st and bu hold raw pointers that the destructor releases, so a copy would release them
    // twice.
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    void run(const SpectrumSet& s, float rotation = 0.0f, float elevation = 0.0f) {
        vz_bhist_process_frame(&st, &bu, s.ro(), rotation, elevation);
    }
    // Returns a copy, so a histogram taken before another hop or a reset keeps its values.
    std::vector<float> azimuth() const { return {bu.azimuthhist, bu.azimuthhist + st.nbins}; }
    std::vector<float> circle() const { return {bu.circlehist, bu.circlehist + st.nbins}; }
    // Both limit bands are excluded. With the default 100 Hz to 10 kHz, first is 2 and last is 35,
    // so bands 3 to 34 count; equal limits leave no band at all.
    bool contributes(int b) const { return st.first < b && b < st.last; }

    // Every statistic as bytes.
    std::vector<unsigned char> statistics() const {
        std::vector<unsigned char> all;
        auto add = [&](const float* p, int n) {
            auto b = bytesOf(p, (size_t)n);
            all.insert(all.end(), b.begin(), b.end());
        };
        for (const float* p : {bu.pw, bu.px, bu.py, bu.pz, bu.ix, bu.iy, bu.iz}) add(p, st.npart);
        add(bu.azimuthhist, st.nbins);
        add(bu.circlehist, st.nbins);
        add(&bu.diffuse, 1);
        return all;
    }

    BandLayout bands{kN, kFs};
    vz_bhist_state st{};
    vz_bhist_buffers bu{};
    vz_bhist_cfg cfg{};
};

// FuMa plane wave from u in bins [lo, hi) (never DC or Nyquist).
SpectrumSet planeWave(const Vec3& u, Random& rnd, int lo = 1, int hi = kK) {
    SpectrumSet b(4, kK);
    for (int k = lo; k < hi; ++k) {
        std::complex<double> s(rnd.normal(), rnd.normal());
        // W is 1/sqrt 2 of the signal while X, Y and Z carry it at full scale times the direction.
        // Hence |W|^2 is half of |X|^2 + |Y|^2 + |Z|^2 for a unit direction, and that ratio is
        // where the sqrt 2 in planeWaveDiffuseness comes from.
        b.set(0, k, std::complex<float>(s / std::sqrt(2.0)));
        for (int c = 0; c < 3; ++c) b.set(c + 1, k, std::complex<float>(s * u[c]));
    }
    return b;
}

// Sum of |W|^2 over the bins of the contributing bands.
double contributingPower(const Analyser& a, const SpectrumSet& s) {
    double sum = 0.0;
    for (int b = 0; b < a.st.npart; ++b) {
        if (!a.contributes(b)) continue;
        // Band b runs from start(b) up to but not including edges[b]. This is the raw sum for a
        // single hop, without smoothing, so callers scale it themselves or let the analyser settle
        // first.
        for (int k = a.bands.start(b); k < a.bands.edges[b]; ++k) sum += std::norm(s.slot(0, k));
    }
    return sum;
}

// Diffuseness of a single plane wave: 1 - (|ux| + |uy| + |uz|) / sqrt 2.
double planeWaveDiffuseness(const Vec3& u) {
    // The sum is of absolute components, not the vector length, so the result depends on direction
    // even for a perfect plane wave. Front gives 1 - 1/1.41421 = 0.29289; 45 degrees horizontal
    // gives 0; the cube diagonal gives 1 - 1.73205/1.41421, which is negative and lifted to the
    // floor of 1e-10.
    double d = 1.0 - (std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2])) / std::sqrt(2.0);
    return std::min(1.0, std::max(1e-10, d));
}

// Rounding an angle from -180 to 180 degrees and adding n / 2 yields 0 to n inclusive. Both ends
// mean straight behind, so n folds onto 0 and no other value needs wrapping.
int wrapBin(long bin, int n) { return bin == n ? 0 : (int)bin; }

// A histogram holding `amount` at `bin`, spread by the kernel.
std::vector<double> spread(int bin, double amount, int n) {
    std::vector<double> h(n, 0.0);
    // A negative bin stands for a direction the view does not show, and the expected histogram is
    // then all zero.
    if (bin < 0) return h;
    // The remainder of a negative number is negative in C++, hence the added n before the second
    // modulo. For bin 0 and n = 72, j = -1 gives -1 + 72 = 71, so the kernel wraps round behind
    // the listener.
    for (int j = -2; j <= 2; ++j) h[((bin + j) % n + n) % n] += kKernel[j + 2] * amount;
    return h;
}

void expectHistogram(const std::vector<float>& got, const std::vector<double>& want, double scale) {
    ASSERT_EQ(got.size(), want.size());
    // The tolerance is relative to the energy passed as scale, because the spectra are random and
    // their power differs from wave to wave. It applies to empty bins too, so leakage into a wrong
    // bin fails.
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-5 * scale) << "bin " << k;
}

// Returns the lowest bin among equal maxima, or -1 when nothing is above zero, which is how the
// tests express a silent view.
int peak(const std::vector<float>& h) {
    int best = 0;
    for (size_t k = 1; k < h.size(); ++k)
        if (h[k] > h[best]) best = (int)k;
    return h[best] > 0.0f ? best : -1;
}

double total(const std::vector<float>& h) {
    double s = 0.0;
    for (float v : h) s += v;
    return s;
}

// ---------------------------------------------------------------- life cycle

TEST(BhistLifecycle, ResolutionSnapsToTheNearestSupportedValue) {
    BandLayout bands(kN, kFs);
    // Exact midpoints go to the finer resolution: 7.5 becomes 5, 12.5 becomes 10 and 37.5 becomes
    // 30. Far values are still accepted and snap to the ends of the list. In every row resolution
    // times nbins is 360, so the bins cover the full circle.
    struct Row {
        float histres, resolution;
        int nbins;
    } rows[] = {
        {5.0f, 5.0f, 72},  {10.0f, 10.0f, 36}, {15.0f, 15.0f, 24}, {20.0f, 20.0f, 18},  {30.0f, 30.0f, 12},
        {45.0f, 45.0f, 8}, {7.5f, 5.0f, 72},   {12.5f, 10.0f, 36}, {25.0f, 20.0f, 18},  {37.5f, 30.0f, 12},
        {40.0f, 45.0f, 8}, {200.0f, 45.0f, 8}, {0.0f, 5.0f, 72},   {-170.0f, 5.0f, 72}, {224.0f, 45.0f, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.histres);
        vz_bhist_state st{};
        vz_bhist_buffers bu{};
        ASSERT_EQ(vz_bhist_alloc(&st, &bu, kHop, kK, bands.npart, bands.edges, kFs, r.histres), 0);
        EXPECT_EQ(st.resolution, r.resolution);
        EXPECT_EQ(st.nbins, r.nbins);
        vz_bhist_done(&st, &bu);
    }
}

} // namespace

// The analyser's life cycle and real-time rule, through the shared suites.
struct BhistBlock {
    BandLayout bands{kN, kFs};
    vz_bhist_state st{};
    vz_bhist_buffers bu{};
    BhistBlock() = default;
    BhistBlock(const BhistBlock&) = delete;
    BhistBlock& operator=(const BhistBlock&) = delete;
    // Runs whether or not alloc was called or succeeded, so done has to accept records that are
    // still zeroed.
    ~BhistBlock() { vz_bhist_done(&st, &bu); }
};

struct BhistModule : modtest::TraitsBase<BhistBlock, vz_bhist_cfg> {
    using Block = BhistBlock;
    using Cfg = vz_bhist_cfg;
    static constexpr long kAllocations = 10; // kernel, seven band arrays, two histograms

    struct AllocRow {
        const char* what;
        int hop, K, npart;
        float fs, histres;
        int code;
    };
    static std::vector<AllocRow> allocRows() {
        // Each row spoils one argument of an otherwise valid call. The rate has its own code, -7;
        // sizes and resolution share -3. The refused -175 and 225 are both 180 away from the
        // nearest supported value, while -170 and 224, at 175 and 179, are accepted by the
        // snapping test.
        return {
            {"rate 0", kHop, kK, 44, 0.0f, 5.0f, -7},
            {"rate negative", kHop, kK, 44, -1.0f, 5.0f, -7},
            {"rate NaN", kHop, kK, 44, kNaN, 5.0f, -7},
            {"hop 0", 0, kK, 44, kFs, 5.0f, -3},
            {"K 0", kHop, 0, 44, kFs, 5.0f, -3},
            {"npart 0", kHop, kK, 0, kFs, 5.0f, -3},
            {"resolution -175", kHop, kK, 44, kFs, -175.0f, -3},
            {"resolution 225", kHop, kK, 44, kFs, 225.0f, -3},
            {"resolution NaN", kHop, kK, 44, kFs, kNaN, -3},
            {"resolution inf", kHop, kK, 44, kFs, kInf, -3},
            {"resolution -inf", kHop, kK, 44, kFs, -kInf, -3},
        };
    }
    static int alloc(Block& b, const AllocRow& r) {
        return vz_bhist_alloc(&b.st, &b.bu, r.hop, r.K, r.npart, b.bands.edges, r.fs, r.histres);
    }
    static int alloc(Block& b) {
        return vz_bhist_alloc(&b.st, &b.bu, kHop, kK, b.bands.npart, b.bands.edges, kFs, 5.0f);
    }
    static bool ownsNothing(const Block& b) {
        if (b.st.kernel != nullptr) return false;
        for (const float* p :
             {b.bu.pw, b.bu.px, b.bu.py, b.bu.pz, b.bu.ix, b.bu.iy, b.bu.iz, b.bu.azimuthhist, b.bu.circlehist})
            if (p != nullptr) return false;
        return true;
    }
    static bool clearedAfterRefusal(const Block& b) { return ownsNothing(b) && b.st.K == 0; }
    // Overwrites the pointers without releasing what they point to, so call it only on a block
    // that owns nothing.
    static void zero(Block& b) {
        b.st = {};
        b.bu = {};
    }
    static void done(Block& b) { vz_bhist_done(&b.st, &b.bu); }
    static void doneWithNullRecords(Block& b) {
        vz_bhist_done(nullptr, &b.bu);
        vz_bhist_done(&b.st, nullptr);
        vz_bhist_done(nullptr, nullptr);
    }

    struct InitRow {
        const char* what;
        int hop, K, npart;
        float fs;
        bool otherLayout;
        int code;
        // The exact message expected along with the code; an empty string means the refusal prints
        // nothing.
        const char* line;
    };
    static std::vector<InitRow> initRows() {
        // Sizes must match what alloc was given, not merely be plausible: 960 is refused because
        // the block was allocated for 480. The literal 44 must stay equal to the layout's band
        // count, otherwise the last row would stop at the npart check and never reach the
        // comparison of the band edges.
        return {
            {"rate low", kHop, kK, 44, 7999.0f, false, -7, ""},
            {"rate high", kHop, kK, 44, 192001.0f, false, -7, ""},
            {"rate NaN", kHop, kK, 44, kNaN, false, -7, ""},
            {"hop 0", 0, kK, 44, kFs, false, -3, "Invalid framesize (0)\n"},
            {"hop changed", 960, kK, 44, kFs, false, -3, "Invalid framesize (960)\n"},
            {"K 0", kHop, 0, 44, kFs, false, -3, "Invalid specsize (0)\n"},
            {"K larger", kHop, 1024, 44, kFs, false, -3, "Invalid specsize (1024)\n"},
            {"npart 0", kHop, kK, 0, kFs, false, -3, "Invalid npart (0)\n"},
            {"npart larger", kHop, kK, 64, kFs, false, -3, "Invalid npart (64)\n"},
            {"layout of another K", kHop, kK, 44, kFs, true, -3, ""},
        };
    }
    // Five hops of a plane wave from 20 degrees left, 10 up.
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        Cfg cfg;
        vz_bhist_default_cfg(&cfg);
        cfg.freq_low = 100.0f;
        cfg.freq_high = 10000.0f;
        ASSERT_EQ(init(b, cfg), 0);
        // The generator is seeded afresh on every call, so each block worked this way is fed the
        // same sequence of five spectra.
        Random rnd(61);
        for (int h = 0; h < 5; ++h) {
            const SpectrumSet s = planeWave(direction(20, 10), rnd);
            vz_bhist_process_frame(&b.st, &b.bu, s.ro(), 0.0f, 0.0f);
        }
    }
    // Window 120 and time constant 5 lie outside the accepted 0 to 90 and 10 to 1000, so any
    // write-back by a refused init would be visible in the structure.
    static Cfg refusedCfg(const Block&) { return {0, 120.0f, 5.0f, 100.0f, 10000.0f}; } // would be clamped
    static int init(Block& b, Cfg& cfg, const InitRow& r) {
        // A layout for twice the transform length at the same rate, so its edges disagree with the
        // allocated ones although every size argument matches. Being static, it is built once and
        // its edges stay valid after the call.
        static const BandLayout other(2 * kN, kFs);
        return vz_bhist_init(&b.st, &b.bu, &cfg, r.hop, r.K, r.npart, r.fs,
                             r.otherLayout ? other.edges : b.bands.edges);
    }
    static int init(Block& b, Cfg& cfg) {
        return vz_bhist_init(&b.st, &b.bu, &cfg, kHop, kK, b.bands.npart, kFs, b.bands.edges);
    }
    static modtest::Bytes snapshot(const Block& b) {
        // The lengths come from the block's own record, so the block must be allocated when a
        // snapshot is taken.
        const size_t nb = (size_t)b.st.npart, nh = (size_t)b.st.nbins;
        modtest::Bytes all;
        all.add(b.st).add(b.st.kernel, 5);
        for (const float* p : {b.bu.pw, b.bu.px, b.bu.py, b.bu.pz, b.bu.ix, b.bu.iy, b.bu.iz}) all.add(p, nb);
        return all.add(b.bu.azimuthhist, nh).add(b.bu.circlehist, nh).add(b.bu.diffuse);
    }
    // A zeroed record has a hop size of 0, so even the correct 480 counts as a mismatch. The same
    // outcome is expected after a release, which means a released record must look unallocated to
    // init.
    static modtest::InitOutcome zeroedInit() { return {-3, "Invalid framesize (480)\n"}; }
    static modtest::InitOutcome releasedInit() { return {-3, "Invalid framesize (480)\n"}; }
    // Analysing on a released block does nothing (and reads nothing).
    static void afterRelease(Block& b) {
        SpectrumSet s(4, kK);
        vz_bhist_process_frame(&b.st, &b.bu, s.ro(), 0.0f, 0.0f);
    }

    // A plane wave from 60 degrees right, 15 up, with the view turned.
    struct Workload {
        // The order of members matters: s is generated from rnd, so rnd has to be declared first.
        // The spectrum is built once during construction, leaving hop with nothing but the
        // analysis call.
        Analyser a;
        Random rnd{113};
        SpectrumSet s = planeWave(direction(-60, 15), rnd);
        void hop(int) { a.run(s, 0.3f, -0.2f); }
        void check() {}
    };
};

namespace modtest {
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, BhistModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, BhistModule);
} // namespace modtest

namespace {

TEST(BhistLifecycle, ConfigurationIsClampedWrittenBackAndDerived) {
    Analyser a;
    // 100 Hz lies at bin 2.13 and 10 kHz at bin 213.3, which fall in bands 2 and 35. c30 is the 10
    // ms hop divided by 30 ms.
    EXPECT_EQ(a.st.first, 2);
    EXPECT_EQ(a.st.last, 35);
    EXPECT_FLOAT_EQ(a.st.c30, 1.0f / 3.0f);
    EXPECT_EQ(a.st.nbins, 72);
    // Finite values are clamped: window to 0..90 degrees, time constant to 10..1000 ms, lower
    // frequency to 0..24000 Hz, half the rate. A finite upper frequency is written back unchanged,
    // even -50 or 50000. Non-finite values are replaced instead of clamped: window and time
    // constant by their defaults, both frequencies by 0.
    struct Row {
        vz_bhist_cfg in, out;
    } rows[] = {
        {{0x4, 60.0f, 30.0f, 100.0f, 10000.0f}, {0x4, 60.0f, 30.0f, 100.0f, 10000.0f}},
        {{0, -5.0f, 5.0f, -1.0f, -50.0f}, {0, 0.0f, 10.0f, 0.0f, -50.0f}},
        {{0, 100.0f, 2000.0f, 30000.0f, 50000.0f}, {0, 90.0f, 1000.0f, 24000.0f, 50000.0f}},
        {{0, kNaN, kNaN, kNaN, kNaN}, {0, 60.0f, 30.0f, 0.0f, 0.0f}},
        {{0, kInf, -kInf, kInf, -kInf}, {0, 60.0f, 30.0f, 0.0f, 0.0f}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.in.window);
        vz_bhist_cfg cfg = r.in;
        ASSERT_EQ(vz_bhist_update_cfg(&a.st, &cfg), 0);
        EXPECT_EQ(cfg.flags, r.out.flags);
        EXPECT_EQ(cfg.window, r.out.window);
        EXPECT_EQ(cfg.timeconstant, r.out.timeconstant);
        EXPECT_EQ(cfg.freq_low, r.out.freq_low);
        EXPECT_EQ(cfg.freq_high, r.out.freq_high);
        EXPECT_EQ(a.st.flags, r.out.flags);
        EXPECT_FLOAT_EQ(a.st.window, r.out.window * 3.1415927f / 180.0f);
        // The smoothing coefficient is hop duration over time constant, at most 1. With a 10 ms
        // hop, 30 ms gives 1/3, 1000 ms gives 0.01, and the lower clamp of 10 ms gives exactly 1,
        // which is no smoothing.
        EXPECT_FLOAT_EQ(a.st.ch, std::fmin(1.0f, 480.0f * 1000.0f / 48000.0f / r.out.timeconstant));
        EXPECT_EQ(a.st.first, vz_perc_freq2band(kN, a.st.npart, a.bands.edges, r.out.freq_low, kFs));
        EXPECT_EQ(a.st.last, vz_perc_freq2band(kN, a.st.npart, a.bands.edges, r.out.freq_high, kFs));
    }
    // The defaults leave the frequencies alone.
    vz_bhist_cfg d{7, 1.0f, 2.0f, 123.0f, 456.0f};
    vz_bhist_default_cfg(&d);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.window, 60.0f);
    EXPECT_EQ(d.timeconstant, 30.0f);
    EXPECT_EQ(d.freq_low, 123.0f);
    EXPECT_EQ(d.freq_high, 456.0f);
}

TEST(BhistLifecycle, SignFunction) {
    // Both zeros and NaN map to 0. The denormal 1e-40 must still count as positive, so there is no
    // dead zone around zero. The comparison treats -0 and 0 as equal, so the sign of a zero result
    // is not checked.
    struct Row {
        float x, sign;
    } rows[] = {{-2.0f, -1.0f}, {3.0f, 1.0f}, {0.0f, 0.0f},   {-0.0f, 0.0f},
                {kNaN, 0.0f},   {kInf, 1.0f}, {-kInf, -1.0f}, {1e-40f, 1.0f}};
    for (const Row& r : rows) EXPECT_EQ(fsignf(r.x), r.sign) << r.x;
}

// ---------------------------------------------------------------- directions

// One hop from a cleared analyser: the stored histogram is ch times the
// kernel-spread bin value, which is c30 x sum PW (1 - D) w.
TEST(BhistDirections, PlaneWavesLandInTheirBinsWithTheirWeights) {
    Analyser a;
    const int n = a.st.nbins;
    const double G = a.st.window;
    // Two smoothers in series, each starting from zero, pass ch and c30 of their input on the
    // first hop. At the default settings both are 1/3, so one hop shows a ninth of the settled
    // value.
    const double scale = a.st.ch * a.st.c30;
    Random rnd(67);
    int circleChecked = 0;
    for (double el : {0.0, 30.0, -30.0, 50.0, -50.0}) {
        for (int i = 0; i < 72; ++i) {
            const double az = -180.0 + 5.0 * i;
            SCOPED_TRACE(testing::Message() << "azimuth " << az << " elevation " << el);
            const Vec3 u = direction(az, el);
            // The one-hop prediction holds only from a cleared state; without the reset, the
            // previous direction would still be in the averages.
            vz_bhist_reset(&a.st, &a.bu);
            SpectrumSet s = planeWave(u, rnd);
            a.run(s);
            const double T = scale * contributingPower(a, s) * (1.0 - planeWaveDiffuseness(u));

            // Azimuth view: bins from minus the counter-clockwise azimuth.
            const double alpha = std::atan2(u[1], u[0]);
            const double beta = std::atan2(u[2], std::hypot(u[0], u[1]));
            // The weight falls linearly with elevation, so sources below the plane count more:
            // with G = 1.0472 (60 degrees), 30 degrees down weighs 0.76729 and 30 degrees up
            // 0.25576. At or beyond the window the wave is dropped.
            const double w = std::fabs(beta) < G ? (G - beta) / (1.0 + G) : 0.0;
            // Front is the middle bin and bins grow clockwise. Azimuth 20 gives -4 + 36 = bin 32;
            // azimuth -180 gives 36 + 36 = 72, folded to 0.
            const int bin = wrapBin(std::lround(-alpha * 180.0 / kPi / 5.0) + (n + 1) / 2, n);
            expectHistogram(a.azimuth(), spread(bin, T * w, n), T);

            // Circle view: bins from the angle in the front-up-back plane.
            const double gamma = std::atan2(u[2], u[0]);
            const double lambda = std::atan2(u[1], std::hypot(u[2], u[0]));
            const double pos = gamma * 180.0 / kPi / 5.0;
            // The angle in this plane is no longer a multiple of 5 degrees, so it can land halfway
            // between two bins, where float and double may round differently. Only the circle
            // check is skipped; the azimuth check of this direction has already run.
            if (std::fabs(std::fabs(pos - std::trunc(pos)) - 0.5) < 1e-3) continue; // rounding tie
            // The weight does not fade out at +G: it reaches 2G / (1 + G), about 1.023, and then
            // drops to 0. At elevation 0 the azimuths 60 and 120 sit exactly on that edge, so
            // rounding decides which side they fall on.
            if (std::fabs(std::fabs(lambda) - G) < 1e-4) continue;                  // window edge
            const double w2 = std::fabs(lambda) < G ? (G + lambda) / (1.0 + G) : 0.0;
            const int cbin = wrapBin(std::lround(pos) + (n + 1) / 2, n);
            expectHistogram(a.circle(), spread(cbin, T * w2, n), T);
            ++circleChecked;
        }
    }
    // Guards against the two skips above swallowing the test: more than 300 of the 360 directions
    // must really have been compared.
    EXPECT_GT(circleChecked, 300);
    // The window weights of the horizontal view at -30, 0 and +30 degrees.
    EXPECT_NEAR((G - 30.0 * kPi / 180.0) / (1.0 + G), 0.25576, 1e-5);
    EXPECT_NEAR(G / (1.0 + G), 0.51153, 1e-5);
    EXPECT_NEAR((G + 30.0 * kPi / 180.0) / (1.0 + G), 0.76729, 1e-5);
}

TEST(BhistDirections, GeometryOfBothViews) {
    // Sources at the left and right lie 90 degrees off the circle view's plane, and zenith and
    // nadir 90 degrees off the horizontal one, all outside the 60 degree window. In the circle
    // view up counts positive: the zenith is 90 / 5 + 36 = bin 54.
    struct Row {
        const char* what;
        Vec3 u;
        int azimuthBin, circleBin; // -1: nothing
    } rows[] = {
        {"front", {1, 0, 0}, 36, 36}, {"right", {0, -1, 0}, 54, -1}, {"left", {0, 1, 0}, 18, -1},
        {"behind", {-1, 0, 0}, 0, 0}, {"zenith", {0, 0, 1}, -1, 54}, {"nadir", {0, 0, -1}, -1, 18},
    };
    Random rnd(71);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Analyser a;
        SpectrumSet s = planeWave(r.u, rnd);
        for (int h = 0; h < 10; ++h) a.run(s);
        EXPECT_EQ(peak(a.azimuth()), r.azimuthBin);
        EXPECT_EQ(peak(a.circle()), r.circleBin);
    }
}

TEST(BhistDirections, FrontalWaveSettlesOnTheKernelSpreadBandSum) {
    Analyser a;
    Random rnd(73);
    const Vec3 u{1, 0, 0};
    SpectrumSet s = planeWave(u, rnd);
    // The same spectrum is repeated, so the averages converge on its own band sums. With a
    // coefficient of 1/3 the starting error shrinks by 2/3 per hop and is far below the tolerance
    // after 200.
    for (int h = 0; h < 200; ++h) a.run(s);
    const double PW = contributingPower(a, s);
    const double D = planeWaveDiffuseness(u);
    const double w = a.st.window / (1.0 + a.st.window);
    const double T = PW * (1.0 - D) * w;
    for (const auto& h : {a.azimuth(), a.circle()}) {
        EXPECT_NEAR(h[36], 0.5 * T, 1e-6 * T);
        EXPECT_NEAR(h[35], 0.25 * T, 1e-6 * T);
        EXPECT_NEAR(h[37], 0.25 * T, 1e-6 * T);
        EXPECT_NEAR(total(h), T, 1e-6 * T);
    }
    EXPECT_NEAR(D, 0.29289, 1e-5);
    // The diffuse level is power times diffuseness, without the window weight, so dividing by the
    // settled power gives back D.
    EXPECT_NEAR(a.bu.diffuse / PW, D, 1e-6);
}

TEST(BhistDirections, DiffuseLevelOfPlaneWaves) {
    // The last two rows test the floor. At 45 degrees the exact value is 0 and rounding noise
    // needs the wider tolerance; the cube diagonal is well below zero, so the ratio must be the
    // floor of 1e-10 itself.
    struct Row {
        const char* what;
        Vec3 u;
        double ratio, tolerance;
    } rows[] = {
        {"front", {1, 0, 0}, 0.2928932, 1e-6},
        {"left", {0, 1, 0}, 0.2928932, 1e-6},
        {"zenith", {0, 0, 1}, 0.2928932, 1e-6},
        {"45 degrees horizontal", {std::sqrt(0.5), std::sqrt(0.5), 0}, 0.0, 1e-6},
        {"cube diagonal", {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}, 1e-10, 1e-13},
    };
    Random rnd(79);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Analyser a;
        SpectrumSet s = planeWave(r.u, rnd);
        for (int h = 0; h < 200; ++h) a.run(s);
        EXPECT_NEAR(a.bu.diffuse / contributingPower(a, s), r.ratio, r.tolerance);
    }
}

// Bands 2 and 35 hold the two limit frequencies (100 Hz, 10 kHz) and stay out.
TEST(BhistDirections, OnlyBandsStrictlyInsideTheRangeContribute) {
    // lo and hi are half-open bin limits. Each wave fills bins on one side of a range limit, so a
    // band wrongly let in or left out shows up as energy, or as its absence.
    struct Row {
        const char* what;
        int lo, hi;
        bool adds;
    } rows[] = {
        {"bin 2 (band 2)", 2, 3, false}, {"bins 207..229 (band 35)", 207, 230, false},
        {"bin 3 (band 3)", 3, 4, true},  {"bins 185..206 (band 34)", 185, 207, true},
        {"bin 1 (band 1)", 1, 2, false}, {"bins 230..511 (above)", 230, 512, false},
    };
    Random rnd(83);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Analyser a;
        SpectrumSet s = planeWave({1, 0, 0}, rnd, r.lo, r.hi);
        for (int h = 0; h < 5; ++h) a.run(s);
        EXPECT_EQ(total(a.azimuth()) > 0.0, r.adds);
        EXPECT_EQ(total(a.circle()) > 0.0, r.adds);
        EXPECT_EQ(a.bu.diffuse > 0.0f, r.adds);
        if (!r.adds) {
            EXPECT_EQ(total(a.azimuth()), 0.0);
            EXPECT_EQ(a.bu.diffuse, 0.0f);
        }
    }
}

TEST(BhistDirections, SettingsThatSilenceAView) {
    // The first two rows leave no band strictly between the limits, so even the diffuse level
    // stays 0. The others only push the frontal wave out of a window: at window 0 no angle is
    // strictly inside, and a 90 degree turn or tilt moves it to 90 degrees off one view's plane.
    // The diffuse level ignores the window and remains.
    struct Row {
        const char* what;
        float lo, hi, window, rotation, elevation;
        bool azimuthAdds, circleAdds, diffuseAdds;
    } rows[] = {
        {"upper equal to lower", 5000, 5000, 60, 0, 0, false, false, false},
        {"upper below lower", 5000, 1000, 60, 0, 0, false, false, false},
        {"window 0", 100, 10000, 0, 0, 0, false, false, true},
        {"rotation 90 degrees", 100, 10000, 60, (float)(kPi / 2), 0, true, false, true},
        {"elevation 90 degrees", 100, 10000, 60, 0, (float)(kPi / 2), false, true, true},
    };
    Random rnd(89);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Analyser a(5.0f, r.lo, r.hi, r.window);
        SpectrumSet s = planeWave({1, 0, 0}, rnd);
        for (int h = 0; h < 5; ++h) a.run(s, r.rotation, r.elevation);
        EXPECT_EQ(total(a.azimuth()) > 0.0, r.azimuthAdds);
        EXPECT_EQ(total(a.circle()) > 0.0, r.circleAdds);
        EXPECT_EQ(a.bu.diffuse > 0.0f, r.diffuseAdds);
        if (r.azimuthAdds) {
            EXPECT_EQ(peak(a.azimuth()), 36);
        }
        if (r.circleAdds) {
            EXPECT_EQ(peak(a.circle()), 36);
        }
    }
}

// The elevation tilts only the azimuth view, the rotation turns only the
// circle view.
TEST(BhistDirections, ElevationAndRotationActOnOneViewEach) {
    Random rnd(97);
    const float e30 = (float)(30.0 * kPi / 180.0);
    {
        Analyser a;
        SpectrumSet s = planeWave(direction(0, 30), rnd);
        a.run(s, 0.0f, e30);
        const double T = a.st.ch * a.st.c30 * contributingPower(a, s) * (1.0 - planeWaveDiffuseness(direction(0, 30)));
        // Tilting the view by the source's own 30 degrees puts it on the azimuth plane, so it gets
        // the on-plane weight of 0.51153 instead of 0.25576. The circle view is unaffected: 30 / 5
        // + 36 = bin 42, also on its plane.
        const double onPlane = a.st.window / (1.0 + a.st.window);
        expectHistogram(a.azimuth(), spread(36, T * onPlane, 72), T);
        expectHistogram(a.circle(), spread(42, T * onPlane, 72), T); // still 30 degrees up
    }
    {
        // Rotation 90: a source at the right (clockwise 90) comes to the front
        // of the circle view; the azimuth view still shows it at the right.
        Analyser a;
        SpectrumSet s = planeWave({0, -1, 0}, rnd);
        for (int h = 0; h < 5; ++h) a.run(s, (float)(kPi / 2), 0.0f);
        EXPECT_EQ(peak(a.circle()), 36);
        EXPECT_EQ(peak(a.azimuth()), 54);
    }
}

TEST(BhistDirections, SmoothingWrapsAroundTheCircle) {
    Analyser a;
    Random rnd(101);
    // Behind (bin 0) in bands 3..15, azimuth -170 (bin 70) in bands 16..34.
    const Vec3 behind{-1, 0, 0}, rearRight = direction(-170, 0);
    // Each source has its own bands, so every band sees one clean direction. Mixed within a band,
    // the two would merge into a single averaged direction and the expected bins would not hold.
    SpectrumSet s = planeWave(behind, rnd, 3, a.bands.edges[15]);
    SpectrumSet t = planeWave(rearRight, rnd, a.bands.edges[15], a.bands.edges[34]);
    // The two waves occupy disjoint bins, so adding them joins the spectra without overlap.
    for (int c = 0; c < 4; ++c)
        for (size_t f = 0; f < s[c].size(); ++f) s[c][f] += t[c][f];
    a.run(s);
    double Pb = 0.0, Pr = 0.0;
    for (int b = 0; b < a.st.npart; ++b) {
        if (!a.contributes(b)) continue;
        double p = 0.0;
        // The split at band 15 must follow the edges used to build the two waves, or power would
        // be credited to the wrong source.
        for (int k = a.bands.start(b); k < a.bands.edges[b]; ++k) p += std::norm(s.slot(0, k));
        (b <= 15 ? Pb : Pr) += p;
    }
    const double k = a.st.ch * a.st.c30 * a.st.window / (1.0 + a.st.window);
    const double Tb = Pb * k * (1.0 - planeWaveDiffuseness(behind));
    const double Tr = Pr * k * (1.0 - planeWaveDiffuseness(rearRight));
    auto want = spread(0, Tb, 72);
    auto other = spread(70, Tr, 72);
    for (int i = 0; i < 72; ++i) want[i] += other[i];
    expectHistogram(a.azimuth(), want, Tb + Tr);
    // The last bin takes a quarter of bin 0 and a quarter of bin n - 2.
    EXPECT_NEAR(a.azimuth()[71], 0.25 * (Tb + Tr), 1e-5 * (Tb + Tr));
    // Bin 1 is next to bin 0 but three away from bin 70, so only the rear source reaches it.
    EXPECT_NEAR(a.azimuth()[1], 0.25 * Tb, 1e-5 * (Tb + Tr));
}

TEST(BhistDirections, EveryResolutionPutsFrontAndBackInTheirBins) {
    Random rnd(103);
    for (float res : {5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 45.0f}) {
        SCOPED_TRACE(res);
        for (const Vec3& u : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}}) {
            Analyser a(res);
            const int n = a.st.nbins;
            SpectrumSet s = planeWave(u, rnd);
            for (int h = 0; h < 5; ++h) a.run(s);
            // Front is the middle bin at every resolution, for instance bin 4 of 8 at 45 degrees,
            // and straight behind is bin 0 from either side.
            const int want = u[0] > 0 ? (n + 1) / 2 : 0;
            EXPECT_EQ(peak(a.azimuth()), want);
            EXPECT_EQ(peak(a.circle()), want);
        }
    }
}

// ---------------------------------------------------------------- silence

TEST(BhistSilence, ZerosStraightAfterInitStayFinite) {
    Analyser a;
    // With no power, any ratio of intensity to power would be 0/0. The exact comparisons with zero
    // also catch NaN, since NaN equals nothing.
    SpectrumSet zeros(4, kK);
    for (int h = 0; h < 10; ++h) {
        a.run(zeros);
        for (float v : a.azimuth()) ASSERT_EQ(v, 0.0f);
        for (float v : a.circle()) ASSERT_EQ(v, 0.0f);
        ASSERT_EQ(a.bu.diffuse, 0.0f);
    }
}

TEST(BhistSilence, LongSilenceUnderFlushToZeroThenAWave) {
    // Declared first and therefore destroyed last, so the mode covers the whole test, including
    // the analyser's construction and release.
    testsupport::ScopedFlushDenormals ftz;
    Analyser a;
    Random rnd(107);
    SpectrumSet wave = planeWave(direction(40, 20), rnd), zeros(4, kK);
    for (int h = 0; h < 50; ++h) a.run(wave);
    auto allFinite = [&] {
        for (float v : a.azimuth())
            if (!std::isfinite(v)) return false;
        for (float v : a.circle())
            if (!std::isfinite(v)) return false;
        // The band averages are checked as well, because a non-finite value in a recursive average
        // would be carried into each later hop.
        for (const float* p : {a.bu.pw, a.bu.px, a.bu.py, a.bu.pz, a.bu.ix, a.bu.iy, a.bu.iz})
            for (int b = 0; b < a.st.npart; ++b)
                if (!std::isfinite(p[b])) return false;
        return std::isfinite(a.bu.diffuse);
    };
    for (int h = 0; h < 300; ++h) {
        a.run(zeros);
        ASSERT_TRUE(allFinite()) << "silent hop " << h;
    }
    // After 300 hops the energy has shrunk by about (2/3)^300, near 1e-53, far below the smallest
    // normal float of about 1.2e-38. With denormals flushed the total is therefore exactly zero.
    EXPECT_EQ(total(a.azimuth()), 0.0); // flushed away
    // The new wave comes from another direction than the first, so a peak at bin 36 shows that the
    // analyser recovered and kept nothing of the old one.
    SpectrumSet front = planeWave({1, 0, 0}, rnd);
    for (int h = 0; h < 100; ++h) a.run(front);
    EXPECT_TRUE(allFinite());
    EXPECT_EQ(peak(a.azimuth()), 36);
    EXPECT_EQ(peak(a.circle()), 36);
}

// Non-finite input stays inside the histograms and is gone after a reset.
TEST(BhistSilence, NonFiniteInputNeverIndexesOutsideAndResetClearsIt) {
    Analyser a;
    Random rnd(109);
    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        // Every seventh float of all four channels is spoiled, so bad values reach bands across
        // the spectrum. Nothing is asserted about the histograms during these hops; the check
        // comes after the reset.
        SpectrumSet s = planeWave({1, 0, 0}, rnd);
        for (int c = 0; c < 4; ++c)
            for (int f = 0; f < 2 * kK; f += 7) s[c][f] = bad;
        for (int h = 0; h < 3; ++h) a.run(s);
        vz_bhist_reset(&a.st, &a.bu);
        for (float v : a.azimuth()) ASSERT_EQ(v, 0.0f);
        SpectrumSet front = planeWave({1, 0, 0}, rnd);
        // A reset that cleared only the histograms would fail here, since non-finite band averages
        // would spoil the following hops and the peak would not return to the front.
        for (int h = 0; h < 5; ++h) a.run(front);
        EXPECT_EQ(peak(a.azimuth()), 36);
        vz_bhist_reset(&a.st, &a.bu);
    }
}

} // namespace
