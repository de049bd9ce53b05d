// A-format to B-format conversion: life cycle, the capsule matrix against an
// independent double-precision inverse, plane-wave identities of ideal
// cardioid capsules, and the per-band phase alignment.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "abdec/modules/vz_a2b.h"
#include "abdec/modules/vz_a2b_matrix.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/module_lifecycle.h"
#include "tests/support/spectra.h"
#include "tests/support/stderr_capture.h"

#include "tests/modules/fixtures/a2b_matrix.inc"

using testsupport::BandLayout;
using testsupport::bytesOf;
using testsupport::captureStderr;
using testsupport::Random;
using testsupport::SpectrumSet;

namespace {

// A hop of 480 samples at 48 kHz lasts 10 ms, the figure behind the smoothing coefficients checked
// below. A 1024-point transform packs into 512 complex slots, with DC and Nyquist sharing slot 0.
constexpr float kFs = 48000.0f;
constexpr int kHop = 480;
constexpr int kN = 1024;
constexpr int kK = kN / 2;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One converter at 48 kHz with the engine's band layout.
struct Converter {
    // Allocates first and then initialises with the same sizes, because vz_a2b_init refuses sizes
    // other than the allocated ones. The expectations do not stop construction, so a failure here
    // is reported and the test carries on.
    explicit Converter(int flags = VZ_A2B_PHASEALIGN) {
        EXPECT_EQ(vz_a2b_alloc(&st, &bu, kHop, kK, bands.npart, bands.edges, kFs, bands.weights), 0);
        vz_a2b_default_cfg(&cfg);
        cfg.flags = flags;
        EXPECT_EQ(vz_a2b_init(&st, &bu, &cfg, kHop, kK, bands.npart, kFs, bands.edges, bands.weights), 0);
    }
    ~Converter() { vz_a2b_done(&st, &bu); }
    // A copy would hold the same buffer pointers, and both destructors would then hand them to
    // vz_a2b_done.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Works in place: the four capsule spectra go in and the B-format channels come back in the
    // same storage.
    void run(SpectrumSet& s) { vz_a2b_process_frame(&st, &bu, s.rw()); }

    // Every statistic buffer as bytes, in a fixed order.
    std::vector<unsigned char> statistics() const {
        // Lengths come from the state, so two results are comparable only between converters of
        // equal size. Bytes are stricter than float comparison: they tell 0 from -0, and a NaN
        // equals itself when its bits match.
        const int nb = st.npart, nk = st.K;
        std::vector<unsigned char> all;
        auto add = [&](const float* p, int n) {
            auto b = bytesOf(p, (size_t)n);
            all.insert(all.end(), b.begin(), b.end());
        };
        for (const float* q : bu.cross) add(q, 2 * nb);
        add(bu.phase, 6 * nb);
        add(bu.pprev, nb);
        add(bu.pcur, nb);
        add(bu.lagprod, 2 * nk);
        add(bu.prevspec, 2 * nk);
        add(bu.stationarity, nb);
        return all;
    }

    BandLayout bands{kN, kFs};
    vz_a2b_state st{};
    vz_a2b_buffers bu{};
    vz_a2b_cfg cfg{};
};

// Covers the three cross-spectra and six further buffers, the nine allocations that A2bModule
// declares as kAllocations.
bool allNull(const vz_a2b_buffers& b) {
    return !b.cross[0] && !b.cross[1] && !b.cross[2] && !b.phase && !b.pprev && !b.pcur && !b.lagprod && !b.prevspec &&
           !b.stationarity;
}

// Capsule signals from B-format through the model, in double.
void capsulesFromBformat(const double bf[4], double caps[4]) {
    // Row i of the model holds the gains of capsule i for W, X, Y and Z. The gains are real, so
    // callers can pass real and imaginary parts through separately.
    for (int i = 0; i < 4; ++i) {
        caps[i] = 0.0;
        for (int c = 0; c < 4; ++c) caps[i] += kRefCapsuleModel[i][c] * bf[c];
    }
}

void fill(SpectrumSet& s, Random& rnd) {
    for (auto& ch : s.data)
        for (float& v : ch) v = rnd.normal();
}

// ---------------------------------------------------------------- life cycle

TEST(A2bLifecycle, TimeConstantIsClampedStoredAndTurnedIntoACoefficient) {
    Converter c;
    struct Row {
        // Finite values are clamped to 10..1000 ms, while NaN and both infinities fall back to the
        // default of 100 and not to the nearer limit.
        float in, out;
    } rows[] = {{5.0f, 10.0f},      {2000.0f, 1000.0f}, {100.0f, 100.0f}, {10.0f, 10.0f},
                {1000.0f, 1000.0f}, {kNaN, 100.0f},     {kInf, 100.0f},   {-kInf, 100.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        // Passed by pointer because the update writes the accepted time constant back, as the
        // check on cfg.timeconstant shows.
        vz_a2b_cfg cfg{0x3, r.in};
        EXPECT_EQ(vz_a2b_update_cfg(&c.st, &cfg), 0);
        EXPECT_EQ(cfg.timeconstant, r.out);
        EXPECT_EQ(c.st.flags, 0x3);
        // The coefficient is the hop length over the time constant, capped at 1. A hop is 10 ms,
        // so 100 ms gives 0.1, 1000 ms gives 0.01 and 10 ms just reaches 1.
        EXPECT_FLOAT_EQ(c.st.coef, std::fmin(1.0f, 480.0f * 1000.0f / 48000.0f / r.out));
    }
    vz_a2b_cfg d;
    vz_a2b_default_cfg(&d);
    EXPECT_EQ(d.flags, VZ_A2B_PHASEALIGN);
    EXPECT_EQ(d.timeconstant, 100.0f);
    EXPECT_FLOAT_EQ(c.st.c30, 1.0f / 3.0f);
    EXPECT_EQ(c.st.exponent, 3.0f);
}

} // namespace

// The converter's life cycle and real-time rule, through the shared suites.
struct A2bBlock {
    // Unlike Converter, this block starts zeroed and unallocated, so that each step of the life
    // cycle can be called and checked on its own.
    BandLayout bands{kN, kFs};
    vz_a2b_state st{};
    vz_a2b_buffers bu{};
    // Has to be spelled out, since declaring the copy constructor, even as deleted, removes the
    // implicit default constructor.
    A2bBlock() = default;
    A2bBlock(const A2bBlock&) = delete;
    A2bBlock& operator=(const A2bBlock&) = delete;
    // Also runs on blocks that were never allocated or were already released, so vz_a2b_done has
    // to accept both.
    ~A2bBlock() { vz_a2b_done(&st, &bu); }
};

// Adapts the converter to the shared suites: tables of refused arguments, the calls for each life
// cycle step, a byte snapshot and a workload for the real-time checks.
struct A2bModule : modtest::TraitsBase<A2bBlock, vz_a2b_cfg> {
    using Block = A2bBlock;
    using Cfg = vz_a2b_cfg;
    static constexpr long kAllocations = 9;

    struct AllocRow {
        const char* what;
        int hop, K, npart;
        float fs;
        int code;
    };
    // Each row spoils one argument and leaves the others valid, so the code can be traced to it:
    // -7 for the sample rate, -3 for a size.
    static std::vector<AllocRow> allocRows() {
        return {
            {"rate 0", kHop, kK, 44, 0.0f, -7},    {"rate negative", kHop, kK, 44, -48000.0f, -7},
            {"rate NaN", kHop, kK, 44, kNaN, -7},  {"hop 0", 0, kK, 44, kFs, -3},
            {"hop negative", -1, kK, 44, kFs, -3}, {"K 0", kHop, 0, 44, kFs, -3},
            {"npart 0", kHop, kK, 0, kFs, -3},     {"npart negative", kHop, kK, -3, kFs, -3},
        };
    }
    static int alloc(Block& b, const AllocRow& r) {
        return vz_a2b_alloc(&b.st, &b.bu, r.hop, r.K, r.npart, b.bands.edges, r.fs, b.bands.weights);
    }
    static int alloc(Block& b) {
        return vz_a2b_alloc(&b.st, &b.bu, kHop, kK, b.bands.npart, b.bands.edges, kFs, b.bands.weights);
    }
    static bool ownsNothing(const Block& b) { return allNull(b.bu); }
    // A refused allocation must leave K at 0 as well as the pointers null, so the state does not
    // describe buffers that are not there.
    static bool clearedAfterRefusal(const Block& b) { return allNull(b.bu) && b.st.K == 0; }
    static void zero(Block& b) {
        b.st = {};
        b.bu = {};
    }
    static void done(Block& b) { vz_a2b_done(&b.st, &b.bu); }
    // Either record may be missing, or both. The calls only have to return.
    static void doneWithNullRecords(Block& b) {
        vz_a2b_done(nullptr, &b.bu);
        vz_a2b_done(&b.st, nullptr);
        vz_a2b_done(nullptr, nullptr);
    }

    struct InitRow {
        const char* what;
        int hop, K, npart;
        float fs;
        bool otherLayout;
        int code;
        const char* line;
    };
    // These rows are applied to sizes that differ from the allocated 480, 512 and 44, so an
    // otherwise plausible 481 or 45 is refused too. The size refusals name the value they reject,
    // while the rate and layout refusals expect an empty line.
    static std::vector<InitRow> initRows() {
        return {
            {"rate low", kHop, kK, 44, 7999.0f, false, -7, ""},
            {"rate high", kHop, kK, 44, 192001.0f, false, -7, ""},
            {"rate NaN", kHop, kK, 44, kNaN, false, -7, ""},
            {"hop 0", 0, kK, 44, kFs, false, -3, "Invalid framesize (0)\n"},
            {"hop changed", 481, kK, 44, kFs, false, -3, "Invalid framesize (481)\n"},
            {"K 0", kHop, 0, 44, kFs, false, -3, "Invalid specsize (0)\n"},
            {"K larger", kHop, 1024, 44, kFs, false, -3, "Invalid specsize (1024)\n"},
            {"npart 0", kHop, kK, 0, kFs, false, -3, "Invalid npart (0)\n"},
            {"npart larger", kHop, kK, 45, kFs, false, -3, "Invalid npart (45)\n"},
            {"npart smaller", kHop, kK, 43, kFs, false, -3, "Invalid npart (43)\n"},
            {"layout of another K", kHop, kK, 44, kFs, true, -3, ""},
        };
    }
    // Five hops of noise through a converter with the alignment on.
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        Cfg cfg;
        vz_a2b_default_cfg(&cfg);
        ASSERT_EQ(init(b, cfg), 0);
        Random rnd(7);
        SpectrumSet s(4, kK);
        for (int h = 0; h < 5; ++h) {
            fill(s, rnd);
            vz_a2b_process_frame(&b.st, &b.bu, s.rw());
        }
    }
    // An accepted configuration would come back as 10 ms, so a value still at 5 shows that the
    // refusal left the caller's record alone.
    static Cfg refusedCfg(const Block&) { return {VZ_A2B_PHASEALIGN, 5.0f}; } // 5 ms would be clamped
    static int init(Block& b, Cfg& cfg, const InitRow& r) {
        // Sizes and band count still match here; just the edges and weights belong to a 2048-point
        // transform. Being static, the layout is built once and outlives the call that receives
        // its pointers.
        static const BandLayout other(2 * kN, kFs); // a layout for another spectrum length
        const BandLayout& layout = r.otherLayout ? other : b.bands;
        return vz_a2b_init(&b.st, &b.bu, &cfg, r.hop, r.K, r.npart, r.fs, layout.edges, layout.weights);
    }
    static int init(Block& b, Cfg& cfg) {
        return vz_a2b_init(&b.st, &b.bu, &cfg, kHop, kK, b.bands.npart, kFs, b.bands.edges, b.bands.weights);
    }
    // Adds the state record itself to the statistics, so a changed setting shows as well as a
    // changed buffer. The lengths are taken from the state, which must therefore still describe
    // the buffers.
    static modtest::Bytes snapshot(const Block& b) {
        const size_t nb = (size_t)b.st.npart, nk = (size_t)b.st.K;
        modtest::Bytes all;
        all.add(b.st);
        for (const float* q : b.bu.cross) all.add(q, 2 * nb);
        all.add(b.bu.phase, 6 * nb).add(b.bu.pprev, nb).add(b.bu.pcur, nb);
        all.add(b.bu.lagprod, 2 * nk).add(b.bu.prevspec, 2 * nk).add(b.bu.stationarity, nb);
        return all;
    }
    // 480 is a valid hop, but a zeroed state has none on record to match it. The hop is reported
    // although the other sizes would not match either.
    static modtest::InitOutcome zeroedInit() { return {-3, "Invalid framesize (480)\n"}; }
    static modtest::InitOutcome releasedInit() { return {-3, "Invalid framesize (480)\n"}; }
    // Processing on a released block does nothing.
    static void afterRelease(Block& b) {
        SpectrumSet s(4, kK);
        // A single non-zero value is enough to reveal a run of the matrix, which would spread it
        // over the other channels, as well as a cleared output.
        s[0][5] = 1.0f;
        const SpectrumSet before = s;
        vz_a2b_process_frame(&b.st, &b.bu, s.rw());
        EXPECT_EQ(s.data, before.data);
    }

    // An aligning and a plain converter over eight noise frames; the output
    // stays finite.
    struct Workload {
        // Two converters, so that the paths with and without alignment both run in every hop.
        Converter aligned{VZ_A2B_PHASEALIGN}, plain{0};
        SpectrumSet s{4, kK};
        std::vector<std::vector<float>> frames;
        Workload() : frames(8, std::vector<float>(2 * kK)) {
            Random rnd(31);
            for (auto& f : frames)
                for (float& v : f) v = rnd.normal();
        }
        void hop(int h) {
            // Channel ch takes frame (h + ch) mod 8, so the four capsules differ in each hop. At h
            // = 6 they get frames 6, 7, 0 and 1. The copy also renews the input, which the
            // previous hop overwrote.
            for (int ch = 0; ch < 4; ++ch) std::memcpy(s.ptr[ch], frames[(h + ch) % 8].data(), sizeof(float) * 2 * kK);
            aligned.run(s);
            // Takes the output of the aligned converter as its input, since both work in place on
            // s.
            plain.run(s);
        }
        void check() {
            for (int ch = 0; ch < 4; ++ch)
                for (float v : s[ch]) ASSERT_TRUE(std::isfinite(v));
        }
    };
};

namespace modtest {
// Has to stand in the namespace of the suites, because the macro looks up the suite's names
// unqualified.
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, A2bModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, A2bModule);
} // namespace modtest

namespace {

// ---------------------------------------------------------------- matrix

TEST(A2bMatrix, CofactorInverseMatchesTheDoubleReference) {
    Converter c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(c.st.M[i][j], kRefA2bMatrix[i][j], 1e-6) << i << "," << j;
    // W averages the capsules; X, Y, Z take the differences of the pairs.
    const int sign[3][4] = {{1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}};
    for (int j = 0; j < 4; ++j) {
        // The four equal weights add up to 1.8181818, the gain that the test with identical
        // capsules expects for W.
        EXPECT_NEAR(c.st.M[0][j], 0.4545454f, 1e-6);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(c.st.M[r + 1][j], sign[r][j] * 1.1134044f, 1e-6);
    }
    float A[16];
    // The model is stored row by row, capsule i and channel j at i * 4 + j.
    vz_a2b_model_matrix(A2B_MICS_MM, A);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(A[i * 4 + j], kRefCapsuleModel[i][j], 1e-7);
}

TEST(A2bMatrix, SingularMatrixIsRefusedWithItsDeterminant) {
    struct Row {
        const char* what;
        float A[16];
    } rows[] = {
        {"zero", {0}},
        {"two equal rows", {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 5, 0, 0, 1}},
        {"column of zeros", {1, 0, 3, 4, 2, 0, 1, 4, 0, 0, 7, 1, 5, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        float M[16];
        // A marker value, so that the loop at the end can show that a refused inversion writes
        // nothing to the output.
        std::fill(M, M + 16, 7.0f);
        int rc = 0;
        std::string err = captureStderr([&] { rc = vz_a2b_invert4(r.A, M); });
        EXPECT_EQ(rc, -3);
        EXPECT_EQ(err, "Singular Matrix, determinant is 0.000000\n");
        for (float m : M) EXPECT_EQ(m, 7.0f);
    }
    // Anything with a determinant other than exactly 0 is inverted.
    float A[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f}, M[16];
    // 0.5 to the fourth power. Powers of two keep the determinant and the inverse exact, which
    // allows comparison without a tolerance.
    EXPECT_EQ(vz_a2b_det4(A), 0.0625f);
    EXPECT_EQ(captureStderr([&] { EXPECT_EQ(vz_a2b_invert4(A, M), 0); }), "");
    // Multiples of 5 are the diagonal of a 4 x 4 matrix stored in a row: 0, 5, 10 and 15. Its
    // elements are 1 / 0.5 = 2.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(M[i], i % 5 == 0 ? 2.0f : 0.0f);
}

// ---------------------------------------------------------------- conversion

// The 26 directions of a cube's faces, edges and corners.
std::vector<std::array<double, 3>> cubeDirections() {
    std::vector<std::array<double, 3>> dirs;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z) {
                // The centre of the cube has no direction and would divide by zero below. Leaving
                // it out makes 27 points into 26.
                if (!x && !y && !z) continue;
                double n = std::sqrt(double(x * x + y * y + z * z));
                dirs.push_back({x / n, y / n, z / n});
            }
    return dirs;
}

TEST(A2bConversion, IdealCardioidCapsulesGiveTheFumaPlaneWave) {
    const auto dirs = cubeDirections();
    ASSERT_EQ(dirs.size(), 26u);
    // Ideal capsules at one point differ in level but not in phase, so the alignment finds nothing
    // to turn and both settings must meet the same bound.
    for (int flags : {VZ_A2B_PHASEALIGN, 0}) {
        SCOPED_TRACE(flags);
        Converter c(flags);
        Random rnd(11);
        SpectrumSet s(4, kK);
        for (size_t d = 0; d < dirs.size(); ++d) {
            const auto& u = dirs[d];
            // Slot 0 carries two unrelated real signals. Giving Nyquist another direction than DC
            // makes any mixing of the two visible.
            const auto& uNyq = dirs[(d + 5) % dirs.size()]; // Nyquist from elsewhere
            for (int hop = 0; hop < 3; ++hop) {
                SCOPED_TRACE(testing::Message() << "direction " << d << " hop " << hop);
                // Plane wave in FuMa (W = s/sqrt2, XYZ = s u), seen by the capsule model.
                std::vector<std::complex<double>> src(kK);
                for (int k = 0; k < kK; ++k) src[k] = std::complex<double>(rnd.normal(), rnd.normal());
                auto encode = [](double s, const std::array<double, 3>& v, double caps[4]) {
                    double bf[4] = {s / std::sqrt(2.0), s * v[0], s * v[1], s * v[2]};
                    capsulesFromBformat(bf, caps);
                };
                for (int k = 0; k < kK; ++k) {
                    double cr[4], ci[4];
                    // The real part is DC from direction u and the imaginary part is Nyquist from
                    // uNyq. In the other slots both parts belong to one complex bin and share u.
                    if (k == 0) {
                        encode(src[0].real(), u, cr);
                        encode(src[0].imag(), uNyq, ci);
                    } else {
                        encode(src[k].real(), u, cr);
                        encode(src[k].imag(), u, ci);
                    }
                    for (int i = 0; i < 4; ++i) s.set(i, k, {(float)cr[i], (float)ci[i]});
                }
                c.run(s);
                double worst = 0.0;
                for (int k = 0; k < kK; ++k)
                    for (int part = 0; part < 2; ++part) {
                        // Mirrors the encoding: only the imaginary part of slot 0 is expected from
                        // the Nyquist direction.
                        const auto& v = (k == 0 && part == 1) ? uNyq : u;
                        double sv = part ? src[k].imag() : src[k].real();
                        double want[4] = {sv / std::sqrt(2.0), sv * v[0], sv * v[1], sv * v[2]};
                        for (int ch = 0; ch < 4; ++ch)
                            worst = std::max(worst, std::fabs(s[ch][2 * k + part] - want[ch]));
                    }
                // One check on the largest error stands for the 512 x 2 x 4 = 4096 values of the
                // hop.
                EXPECT_LT(worst, 1e-5);
            }
        }
    }
}

TEST(A2bConversion, IdenticalCapsulesGiveOnlyW) {
    Converter c(VZ_A2B_PHASEALIGN);
    Random rnd(5);
    SpectrumSet s(4, kK);
    for (int hop = 0; hop < 20; ++hop) {
        std::vector<float> cap(2 * kK);
        for (float& v : cap) v = rnd.normal();
        for (int i = 0; i < 4; ++i) s[i] = cap;
        c.run(s);
        for (int f = 0; f < 2 * kK; ++f) {
            // The factor is 4 x 0.4545454, the W row summed over equal capsules. The rows of X, Y
            // and Z have two positive and two negative weights and cancel. The tolerance grows
            // with the input because rounding errors do.
            ASSERT_NEAR(s[0][f], 1.8181818f * cap[f], 1e-6f * (1.0f + std::fabs(cap[f]))) << f;
            for (int ch = 1; ch < 4; ++ch) ASSERT_NEAR(s[ch][f], 0.0f, 1e-6f * (1.0f + std::fabs(cap[f])));
        }
    }
}

// ---------------------------------------------------------------- alignment

// Capsule 2 is capsule 1 delayed by 0.3 samples, capsules 3 and 4 equal
// capsule 1. Returns, per band of at least two bins, the fraction of the
// band's phase lead of capsule 1 over capsule 2 that is left after the
// conversion, averaged over hops 100..400. `steady` keeps one spectrum
// turning at a constant rate (a stationary tone); otherwise every hop is
// fresh Gaussian noise.
std::vector<double> remainingLead(int flags, bool steady, std::vector<int>* bandsOut) {
    Converter c(flags);
    Random rnd(3);
    SpectrumSet s(4, kK);
    std::vector<std::complex<double>> base(kK);
    // Drawn once, before the hops, as the spectrum that the steady case turns.
    for (auto& v : base) v = std::complex<double>(rnd.normal(), rnd.normal());
    std::vector<int> bands;
    // The lead is zero at DC, so a band holding DC alone would divide by an angle of zero further
    // down.
    for (int b = 0; b < c.bands.npart; ++b)
        if (c.bands.edges[b] - c.bands.start(b) >= 2) bands.push_back(b);
    std::vector<double> sum(bands.size(), 0.0);
    int counted = 0;
    const double kPi = 3.14159265358979323846;
    // Hops 0 to 99 only let the smoothed statistics settle. The remaining 301 are averaged.
    for (int hop = 0; hop <= 400; ++hop) {
        std::vector<std::complex<double>> c1(kK);
        for (int k = 0; k < kK; ++k)
            c1[k] = steady ? base[k] * std::polar(1.0, 0.7 * hop) : std::complex<double>(rnd.normal(), rnd.normal());
        std::vector<std::complex<double>> c2(kK);
        // A delay turns bin k by an angle proportional to k. For 0.3 samples it reaches 0.3 pi,
        // about 0.94 rad, at k = 512, well short of pi, so the angles measured below do not wrap.
        for (int k = 0; k < kK; ++k) c2[k] = c1[k] * std::polar(1.0, -2.0 * kPi * k * 0.3 / kN);
        for (int k = 0; k < kK; ++k) {
            std::complex<float> a((float)c1[k].real(), (float)c1[k].imag());
            std::complex<float> b((float)c2[k].real(), (float)c2[k].imag());
            s.set(0, k, a);
            s.set(1, k, b);
            s.set(2, k, a);
            s.set(3, k, a);
        }
        c.run(s);
        if (hop < 100) continue;
        ++counted;
        for (size_t i = 0; i < bands.size(); ++i) {
            const int b = bands[i];
            std::complex<double> before = 0.0, after = 0.0;
            for (int k = c.bands.start(b); k < c.bands.edges[b]; ++k) {
                // The converter returns B-format, not capsules. Sending its output back through
                // the capsule model undoes the matrix and recovers the capsule signals as the
                // alignment left them.
                double bf[4][2], cr[4], ci[4];
                for (int ch = 0; ch < 4; ++ch) {
                    bf[ch][0] = s[ch][2 * k];
                    bf[ch][1] = s[ch][2 * k + 1];
                }
                double re[4] = {bf[0][0], bf[1][0], bf[2][0], bf[3][0]};
                double im[4] = {bf[0][1], bf[1][1], bf[2][1], bf[3][1]};
                capsulesFromBformat(re, cr);
                capsulesFromBformat(im, ci);
                // Products are summed over the band before the angle is taken, so strong bins
                // weigh more and the noise of single bins does not matter.
                after += std::complex<double>(cr[0], ci[0]) * std::conj(std::complex<double>(cr[1], ci[1]));
                before += c1[k] * std::conj(c2[k]);
            }
            // A ratio of 1 means the lead is untouched, 0 that it is gone, and a negative value
            // that it was turned too far.
            sum[i] += std::arg(after) / std::arg(before);
        }
    }
    for (double& v : sum) v /= counted;
    if (bandsOut) *bandsOut = bands;
    return sum;
}

TEST(A2bAlignment, PhaseLeadLeftAfterAlignment) {
    struct Row {
        const char* what;
        // Fresh noise has low stationarity, so nearly the whole lead is removed. A steady tone has
        // a stationarity near 1 and must keep at least 95 percent. With the alignment off the lead
        // stays, up to rounding.
        int flags;
        bool steady;
        double lo, hi;
    } rows[] = {
        {"noise, aligned", VZ_A2B_PHASEALIGN, false, -0.10, 0.10},
        {"steady tone, aligned", VZ_A2B_PHASEALIGN, true, 0.95, 1.0 + 1e-6},
        {"noise, alignment off", 0, false, 1.0 - 1e-4, 1.0 + 1e-4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<int> bands;
        auto left = remainingLead(r.flags, r.steady, &bands);
        // Without this, an empty list of bands would pass every check in the loop.
        ASSERT_FALSE(left.empty());
        double mean = 0.0;
        for (size_t i = 0; i < left.size(); ++i) {
            EXPECT_GE(left[i], r.lo) << "band " << bands[i];
            EXPECT_LE(left[i], r.hi) << "band " << bands[i];
            mean += left[i] / left.size();
        }
        std::printf("%s: mean fraction of phase lead left %.4f over %zu bands\n", r.what, mean, left.size());
    }
}

TEST(A2bAlignment, StatisticsRunTheSameWithAlignmentOff) {
    Converter on(VZ_A2B_PHASEALIGN), off(0);
    Random rnd(17);
    SpectrumSet a(4, kK), b(4, kK);
    for (int hop = 0; hop < 60; ++hop) {
        fill(a, rnd);
        b = a;
        // A copy of the input is kept because both converters overwrite theirs, and the expected
        // matrix product is computed from it.
        const SpectrumSet in = a;
        on.run(a);
        off.run(b);
        // Compared byte for byte after each hop, so the statistics may not depend on the flag even
        // in the last bit. Switching it later then starts from the same history.
        ASSERT_EQ(on.statistics(), off.statistics()) << "hop " << hop;
        // Without alignment the output is the plain matrix of the input.
        for (int f = 0; f < 2 * kK; ++f)
            for (int r = 0; r < 4; ++r) {
                double want = 0.0;
                for (int col = 0; col < 4; ++col) want += kRefA2bMatrix[r][col] * in[col][f];
                ASSERT_NEAR(b[r][f], want, 1e-5) << "hop " << hop << " float " << f;
            }
    }
    // and the alignment did act on the other instance
    double diff = 0.0;
    // Uses the spectra of the last hop. If the alignment did nothing, the comparison of the
    // statistics above would prove little.
    for (int f = 0; f < 2 * kK; ++f) diff += std::fabs(a[1][f] - b[1][f]);
    EXPECT_GT(diff, 1e-3);
}

TEST(A2bAlignment, BypassLeavesSpectraAndStatisticsUntouched) {
    // The second value sets both flags, and bypass has to win over the alignment.
    for (int flags : {VZ_A2B_BYPASS, VZ_A2B_BYPASS | VZ_A2B_PHASEALIGN}) {
        SCOPED_TRACE(flags);
        Converter c(flags);
        auto statsBefore = c.statistics();
        Random rnd(23);
        SpectrumSet s(4, kK);
        for (int hop = 0; hop < 20; ++hop) {
            fill(s, rnd);
            auto before = s.data;
            c.run(s);
            ASSERT_EQ(s.data, before);
        }
        // Taken after 20 hops of noise, so any update in bypass would have left a trace.
        EXPECT_EQ(c.statistics(), statsBefore);
    }
}

// DC and Nyquist share slot 0 but are separate real signals: a steady DC
// must read as stationary in band 0 however wildly the Nyquist value moves.
TEST(A2bAlignment, DcAndNyquistKeepSeparateStatistics) {
    Converter c(VZ_A2B_PHASEALIGN);
    // The expectations for band 0 rest on this. A wider band would mix other bins into its
    // statistics.
    ASSERT_EQ(c.bands.edges[0], 1); // band 0 holds only DC
    Random rnd(29);
    SpectrumSet s(4, kK);
    for (int hop = 0; hop < 60; ++hop) {
        s.zero();
        for (int ch = 0; ch < 4; ++ch) {
            // Float 0 is the steady DC and float 1 the Nyquist value, redrawn for each capsule and
            // hop at a hundred times the level. If it leaked into band 0, the stationarity there
            // would drop.
            s[ch][0] = 1.0f;
            s[ch][1] = 100.0f * rnd.normal();
        }
        c.run(s);
    }
    EXPECT_NEAR(c.bu.stationarity[0], 1.0f, 1e-6f);
    // All other slots are zero, so it is the restless Nyquist value that keeps the last band from
    // reading as steady.
    EXPECT_LT(c.bu.stationarity[c.bands.npart - 1], 0.9f);
    // Band 0's cross-spectra are the DC products alone (1 x 1, smoothed).
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(c.bu.cross[j][0], 1.0f, 1e-6f);
        // Exactly zero: DC is real in each capsule, so its products have no imaginary part to
        // smooth.
        EXPECT_EQ(c.bu.cross[j][1], 0.0f);
    }
}

// ---------------------------------------------------------------- silence

// Silence right after init, and silence long enough for flush-to-zero to
// empty every statistic, must neither produce nor leave NaN.
TEST(A2bSilence, SilenceStaysFiniteAndSilent) {
    // Set before the converter runs, so decaying statistics reach exact zero and do not linger as
    // denormals.
    testsupport::ScopedFlushDenormals ftz;
    Converter c(VZ_A2B_PHASEALIGN);
    Random rnd(19);
    SpectrumSet s(4, kK);
    // A failed assertion inside the lambda leaves only the lambda, so the hops after it still run
    // and report.
    auto expectAll = [&](auto pred, const char* what, int hop) {
        for (int ch = 0; ch < 4; ++ch)
            for (float v : s[ch]) ASSERT_TRUE(pred(v)) << what << " hop " << hop;
    };
    // The statistics are still in their initial state here, so this covers silence before any
    // signal has arrived.
    for (int hop = 0; hop < 10; ++hop) {
        s.zero();
        c.run(s);
        expectAll([](float v) { return v == 0.0f; }, "zero after init", hop);
    }
    for (int hop = 0; hop < 50; ++hop) {
        fill(s, rnd);
        c.run(s);
    }
    // 300 hops are 3 seconds, thirty times the default time constant of 100 ms.
    for (int hop = 0; hop < 300; ++hop) {
        s.zero();
        c.run(s);
        expectAll([](float v) { return v == 0.0f; }, "zero after noise", hop);
    }
    for (int b = 0; b < c.bands.npart; ++b) ASSERT_TRUE(std::isfinite(c.bu.stationarity[b]));
    // Smoothed statistics carry their past along, so a NaN picked up during the silence would show
    // in the output once noise returns.
    for (int hop = 0; hop < 20; ++hop) {
        fill(s, rnd);
        c.run(s);
        expectAll([](float v) { return std::isfinite(v); }, "finite after silence", hop);
    }
}

} // namespace
