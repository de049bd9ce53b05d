// Decorrelator: the minimal standard generator, the random tables drawn at
// init, the phases per amount, reset, refused amounts, life cycle and the
// real-time rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/common/vz_perc.h"
#include "abdec/modules/vz_decorr.h"
#include "tests/modules/spectral_fixture.h"
#include "tests/support/module_lifecycle.h"

using namespace spectral;

namespace {

// These tests drive the decorrelator through its C interface and check it against values worked
// out again here: the tables against a replay of the generator, the filters against cosine and
// sine taken in double. The order of calls is alloc, init, then vz_decorr_filters, because init
// draws the tables while the tests read filters only after that last call. The Decorr fixture
// wraps this sequence for the direct tests. At the end DecorrModule describes the same calls to
// the shared life cycle and real-time suites.
constexpr float kPiF = 3.1415927f;

struct Decorr {
    vz_decorr_state st{};
    vz_decorr_buffers bb{};
    vz_decorr_cfg cfg{};
    // Failures are recorded with EXPECT because the ASSERT macros return from the function and
    // cannot be used in a constructor. The amount is written after the defaults, which would
    // otherwise overwrite it.
    explicit Decorr(int npart = kBands48, float amount = 50.0f) {
        EXPECT_EQ(vz_decorr_alloc(&st, &bb, kHop48, kSlots48, npart, kEdges48, kRate48), 0);
        vz_decorr_default_cfg(&cfg);
        cfg.amount = amount;
        EXPECT_EQ(vz_decorr_init(&st, &bb, &cfg), 0);
    }
    ~Decorr() { vz_decorr_done(&st, &bb); }
    // Goes through the member cfg so that a test can see what the update writes back into it. The
    // update is followed by vz_decorr_filters, so bb.filters matches the new amount on return.
    void setAmount(float amount) {
        cfg.amount = amount;
        EXPECT_EQ(vz_decorr_update_cfg(&st, &bb, &cfg), 0);
        vz_decorr_filters(&st, &bb);
    }
    float phase(int i, int k) const { return std::atan2(bb.filters[i][2 * k + 1], bb.filters[i][2 * k]); }
};

// 16807 s mod (2^31 - 1), the generator's definition.
int32_t reference(int64_t s) { return (int32_t)((16807 * s) % 2147483647); }

} // namespace

// ---------------------------------------------------------------- generator

TEST(DecorrGenerator, PublishedSequenceAndCheckValue) {
    int seed = 1;
    const int first[] = {16807, 282475249, 1622650073, 984943658};
    for (int expected : first) {
        // frandom advances the seed in place and returns the new seed scaled by 1 / (2^31 - 1).
        // From seed 1 the first step gives 16807 and the second 16807 * 16807 = 282475249, still
        // below the modulus.
        float r = frandom(&seed);
        EXPECT_EQ(seed, expected);
        EXPECT_EQ(r, (float)(expected * 4.656612875245797e-10));
    }
    seed = 1;
    // 10000 steps from seed 1 must end on 1043618065, the well-known check value of the minimal
    // standard generator. An error in any step would carry through to the end.
    for (int i = 0; i < 10000; ++i) frandom(&seed);
    EXPECT_EQ(seed, 1043618065);
}

TEST(DecorrGenerator, AgreesWithTheModularDefinitionAroundTheSplitPoints) {
    // 127773 is 2^31 - 1 divided by 16807, rounded down. Seed 127773 gives 2147480811, just below
    // the modulus, while 127774 gives 2147497618 and wraps to 13971. The last two entries are the
    // top of the seed range.
    std::vector<int64_t> seeds = {1, 2, 16806, 16807, 127772, 127773, 127774, 2147483645, 2147483646};
    // Steps of 97 sample 174 quotients from 1 to 16782, with three seeds around each.
    for (int64_t q = 1; q <= 16807; q += 97) {
        // Multiples of 127773 and their neighbours, where the quotient steps.
        for (int64_t d = -1; d <= 1; ++d) {
            int64_t s = q * 127773 + d;
            if (s >= 1 && s <= 2147483646) seeds.push_back(s);
        }
    }
    uint64_t x = 88172645463325252ull; // xorshift64: one million spread seeds
    for (int i = 0; i < 1000000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The remainder runs from 0 to 2147483645, so adding 1 gives exactly the valid seeds. Seed
        // 0 has to stay out because 16807 * 0 is 0 and the sequence would never leave it.
        seeds.push_back(1 + (int64_t)(x % 2147483646ull));
    }
    long mismatches = 0;
    for (int64_t s : seeds) {
        int seed = (int)s;
        float r = frandom(&seed);
        int32_t want = reference(s);
        // The upper bound includes 1 because the largest seed scales to about 0.9999999995, which
        // rounds to 1.0f. Mismatches are counted so that a broken generator reports one failure
        // and not a million.
        if (seed != want || !(r > 0.0f && r <= 1.0f)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------- tables

TEST(DecorrTables, DrawnInOrderTableThenBand) {
    Decorr d;
    // Each value is 2 r - 1. The first draw from seed 1 is r = 16807 / (2^31 - 1), about 7.826e-6,
    // which gives about -0.999984.
    const float v00[] = {-0.99998432f, -0.73692441f, 0.51121068f, -0.08269972f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(d.st.tables[0][k], v00[k], 1e-7f) << k;
    // The whole draw: 20 x 44 values, table j band k is draw j 44 + k.
    int seed = 1;
    // The tiny start keeps the reciprocal taken below finite even if the draws were all zero.
    float largest = 1e-20f;
    for (int j = 0; j < VZ_DECORR_NFILTERS; ++j)
        for (int k = 0; k < kBands48; ++k) {
            // Replays the draw with a separate seed. The comparison is exact, so swapping the two
            // loops or taking one extra draw shifts the sequence and fails.
            float v = 2.0f * frandom(&seed) - 1.0f;
            ASSERT_EQ(d.st.tables[j][k], v) << j << " " << k;
            largest = std::max(largest, std::fabs(v));
        }
    EXPECT_EQ(d.st.normaliser, 1.0f / largest);
    // After 20 x 44 = 880 draws both seeds must agree, which also shows that init draws nothing
    // beyond the tables.
    EXPECT_EQ(d.bb.seed, seed);
    EXPECT_EQ(d.st.nfilters, 20);
}

TEST(DecorrTables, FirstDrawIsTheLargestAtEveryEngineBandCount) {
    for (int npart : {43, 44, 49, 50, 57}) {
        SCOPED_TRACE(npart);
        vz_decorr_state st{};
        vz_decorr_buffers bb{};
        vz_decorr_cfg cfg;
        vz_decorr_default_cfg(&cfg);
        // The band edges are null here, unlike in the fixture, and alloc has to accept that.
        ASSERT_EQ(vz_decorr_alloc(&st, &bb, 480, 512, npart, nullptr, 48000.0f), 0);
        ASSERT_EQ(vz_decorr_init(&st, &bb, &cfg), 0);
        // The first draw lies so close to -1 that no later one exceeds it in size, even among the
        // 20 x 57 = 1140 draws of the largest band count. The normaliser therefore depends on that
        // value alone.
        EXPECT_EQ(st.normaliser, 1.0f / std::fabs(st.tables[0][0]));
        vz_decorr_filters(&st, &bb);
        float angle = std::atan2(bb.filters[0][1], bb.filters[0][0]);
        // Normalising turns the first table value into -1, so its phase is -pi times amount / 100.
        // With the default configuration this has to be -pi / 2, which corresponds to amount 50.
        EXPECT_NEAR(angle, -kPiF / 2.0f, 1e-6f);
        vz_decorr_done(&st, &bb);
    }
}

TEST(DecorrTables, TwoInstancesAreIdentical) {
    // Both are alive at once, so the second would differ if its draws carried on from the first
    // one's seed. memcmp asks for equal bits, which is stricter than equal floats.
    Decorr a, b;
    vz_decorr_filters(&a.st, &a.bb);
    vz_decorr_filters(&b.st, &b.bb);
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        ASSERT_EQ(std::memcmp(a.bb.filters[i], b.bb.filters[i], sizeof(float) * 2 * kBands48), 0) << i;
}

// ---------------------------------------------------------------- phases

TEST(DecorrFilters, PhaseSpanFollowsTheAmount) {
    // The span is pi * amount / 100, the largest phase to either side: 150 gives 1.5 pi.
    struct Case {
        float amount, span;
    } cases[] = {{50.0f, kPiF / 2.0f}, {100.0f, kPiF}, {150.0f, 1.5f * kPiF}, {25.0f, kPiF / 4.0f}};
    Decorr d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        d.setAmount(c.amount);
        float lo = 0.0f, hi = 0.0f;
        for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
            for (int k = 0; k < kBands48; ++k) {
                // The phase is formed in float and only then passed to the double functions.
                // Cosine and sine are compared instead of a recovered angle, since atan2 would
                // fold the phases beyond pi that amount 150 produces.
                float expected = d.st.tables[i][k] * 3.1415927f * d.st.normaliser * c.amount * 0.01f;
                ASSERT_NEAR(d.bb.filters[i][2 * k], std::cos((double)expected), 2e-7) << i << " " << k;
                ASSERT_NEAR(d.bb.filters[i][2 * k + 1], std::sin((double)expected), 2e-7) << i << " " << k;
                lo = std::min(lo, expected);
                hi = std::max(hi, expected);
            }
        EXPECT_NEAR(-lo, c.span, 1e-5f); // the largest value is negative: v[0][0]
        EXPECT_LT(hi, c.span);
        // The positive side must come close to the span too, otherwise the phases would lean to
        // one direction.
        EXPECT_GT(hi, 0.8f * c.span);
    }
}

TEST(DecorrFilters, HugeAmountsStayAccurate) {
    Decorr d;
    for (float amount : {1e6f, 3e6f, 1e9f}) {
        SCOPED_TRACE(amount);
        d.setAmount(amount);
        for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
            for (int k = 0; k < kBands48; ++k) {
                // The factors have to be multiplied in this order and in float. At amount 1e9 the
                // phase reaches about 3.1e7 radians, where neighbouring floats are 2 radians
                // apart, so a different rounding in the last bit would give an unrelated cosine.
                float angle = d.st.tables[i][k] * 3.1415927f * d.st.normaliser * amount * 0.01f;
                ASSERT_NEAR(d.bb.filters[i][2 * k], std::cos((double)angle), 2e-7) << i << " " << k;
                ASSERT_NEAR(d.bb.filters[i][2 * k + 1], std::sin((double)angle), 2e-7) << i << " " << k;
            }
    }
}

TEST(DecorrFilters, AmountZeroIsExactlyOne) {
    Decorr d(kBands48, 0.0f);
    // Each phase is a table value times 0, so the cosine is exactly 1 and the sine is a zero of
    // either sign. No tolerance is needed.
    vz_decorr_filters(&d.st, &d.bb);
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        for (int k = 0; k < kBands48; ++k) {
            ASSERT_EQ(d.bb.filters[i][2 * k], 1.0f);
            ASSERT_EQ(std::fabs(d.bb.filters[i][2 * k + 1]), 0.0f);
        }
}

TEST(DecorrFilters, EveryCallRecomputesAllFilters) {
    Decorr d;
    vz_decorr_filters(&d.st, &d.bb);
    std::vector<float> first(d.bb.filters[7], d.bb.filters[7] + 2 * kBands48);
    // Bytes of 0x7f make floats of about 3.4e38. Any entry that the next call leaves unwritten
    // then breaks the bound of 1 checked below.
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i) std::memset(d.bb.filters[i], 0x7f, sizeof(float) * 2 * kBands48);
    vz_decorr_filters(&d.st, &d.bb);
    EXPECT_EQ(std::memcmp(first.data(), d.bb.filters[7], sizeof(float) * 2 * kBands48), 0);
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        for (int k = 0; k < 2 * kBands48; ++k) ASSERT_LE(std::fabs(d.bb.filters[i][k]), 1.0f) << i << " " << k;
}

TEST(DecorrFilters, ResetRestoresSeedAndClearsFiltersButKeepsTables) {
    Decorr d;
    vz_decorr_filters(&d.st, &d.bb);
    std::vector<float> table(d.st.tables[3], d.st.tables[3] + kBands48);
    std::vector<float> filter(d.bb.filters[3], d.bb.filters[3] + 2 * kBands48);
    vz_decorr_reset(&d.st, &d.bb);
    EXPECT_EQ(d.bb.seed, 1);
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        for (int k = 0; k < 2 * kBands48; ++k) ASSERT_EQ(d.bb.filters[i][k], 0.0f);
    EXPECT_EQ(std::memcmp(table.data(), d.st.tables[3], sizeof(float) * kBands48), 0);
    // The filters come from the tables, which survive the reset, so this call alone restores them
    // bit for bit without another init.
    vz_decorr_filters(&d.st, &d.bb);
    EXPECT_EQ(std::memcmp(filter.data(), d.bb.filters[3], sizeof(float) * 2 * kBands48), 0);
}

TEST(DecorrFilters, NonFiniteAmountKeepsThePreviousOne) {
    Decorr d;
    d.setAmount(70.0f);
    std::vector<float> at70(d.bb.filters[5], d.bb.filters[5] + 2 * kBands48);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        // setAmount also expects the update to return 0: a non-finite amount is replaced, not
        // refused. The next round overwrites the amount that was written back.
        d.setAmount(bad);
        EXPECT_EQ(d.st.amount, 70.0f);
        EXPECT_EQ(d.cfg.amount, 70.0f); // written back
        for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
            for (int k = 0; k < 2 * kBands48; ++k) ASSERT_TRUE(std::isfinite(d.bb.filters[i][k]));
        EXPECT_EQ(std::memcmp(at70.data(), d.bb.filters[5], sizeof(float) * 2 * kBands48), 0);
    }
    // Flags are still taken, and at init a non-finite amount means 50.
    d.cfg.flags = 9;
    vz_decorr_update_cfg(&d.st, &d.bb, &d.cfg);
    EXPECT_EQ(d.st.flags, 9);
    // At init there is no previous amount to keep, so the fallback is a fixed value.
    Decorr fresh(kBands48, NAN);
    EXPECT_EQ(fresh.st.amount, 50.0f);
    EXPECT_EQ(fresh.cfg.amount, 50.0f);
}

// Mean coherence over the 190 pairs of filters applied, with the engine's
// band interpolation, to a flat 48 kHz spectrum.
double meanCoherence(float amount) {
    int npart = 0;
    int edges[VZ_PERC_NPART_MAX];
    float weights[VZ_PERC_NPART_MAX];
    // Fills the band count, the edges and the interpolation weights that scale the spectra below.
    // The count is checked because the other tests rely on kBands48.
    vz_perc_makepercbands(2 * kSlots48, VZ_PERC_NPART_MAX, &npart, edges, weights, 1, kRate48, 1.0f, 0.0f);
    EXPECT_EQ(npart, kBands48);
    Decorr d(npart, amount);
    vz_decorr_filters(&d.st, &d.bb);
    std::vector<Spectrum> out(VZ_DECORR_NFILTERS);
    Spectrum flat;
    std::fill(flat.v.begin(), flat.v.end(), 1.0f);
    flat.v[1] = 1.0f;
    // All filters act on the same flat input, so the outputs differ only by their phases.
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        vz_perc_scalebands_cplx(out[i].data(), flat.data(), d.bb.filters[i], npart, edges, weights);
    // Sums a times the conjugate of b. Slot 0 packs two real values, so it is handled separately:
    // as one complex number it would mix DC with Nyquist in the imaginary part.
    auto dot = [](const Spectrum& a, const Spectrum& b, double& re, double& im) {
        re = (double)a.v[0] * b.v[0] + (double)a.v[1] * b.v[1]; // DC and Nyquist, real
        im = 0.0;
        for (int k = 1; k < a.slots(); ++k) {
            double ar = a.v[2 * k], ai = a.v[2 * k + 1], br = b.v[2 * k], bi = b.v[2 * k + 1];
            re += ar * br + ai * bi;
            im += ai * br - ar * bi;
        }
    };
    double sum = 0.0;
    int pairs = 0;
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        for (int j = i + 1; j < VZ_DECORR_NFILTERS; ++j) {
            double r, im, pi, qi, pj, qj;
            dot(out[i], out[j], r, im);
            dot(out[i], out[i], pi, qi);
            dot(out[j], out[j], pj, qj);
            // The magnitude of the cross product over the root of both powers lies between 0 and
            // 1. A constant phase offset between two outputs still counts as fully coherent.
            sum += std::hypot(r, im) / std::sqrt(pi * pj);
            ++pairs;
        }
    EXPECT_EQ(pairs, 190);
    return sum / pairs;
}

TEST(DecorrFilters, MeanCoherenceFallsWithTheAmount) {
    const double at0 = meanCoherence(0.0f), at50 = meanCoherence(50.0f), at100 = meanCoherence(100.0f);
    // At amount 0 all filters are 1 and the outputs are identical. At 50 the phases stay within a
    // quarter turn either way and keep a common direction, while at 100 they spread over the full
    // circle and largely cancel.
    EXPECT_NEAR(at0, 1.0, 1e-6);
    EXPECT_LT(at50, 0.7);
    EXPECT_LT(at100, 0.35);
    EXPECT_LT(at100, at50);
    RecordProperty("coherence_50", std::to_string(at50));
    RecordProperty("coherence_100", std::to_string(at100));
    std::printf("mean coherence: amount 0 %.4f, 50 %.4f, 100 %.4f\n", at0, at50, at100);
}

// ---------------------------------------------------------------- life cycle

// The decorrelator's life cycle and real-time rule, through the shared
// suites.
struct DecorrBlock {
    vz_decorr_state st{};
    vz_decorr_buffers bb{};
    DecorrBlock() = default;
    // A copy would hold the same array pointers, and both destructors would release them.
    DecorrBlock(const DecorrBlock&) = delete;
    DecorrBlock& operator=(const DecorrBlock&) = delete;
    // The arrays may already be released when this runs, as after arrange, so vz_decorr_done has
    // to accept a second call.
    ~DecorrBlock() { vz_decorr_done(&st, &bb); }
};

struct DecorrModule : modtest::TraitsBase<DecorrBlock, vz_decorr_cfg> {
    using Block = DecorrBlock;
    using Cfg = vz_decorr_cfg;
    static constexpr long kAllocations = 2 * VZ_DECORR_NFILTERS; // a table and a filter each

    struct AllocRow {
        const char* what;
        int hop, K, npart;
        float rate;
        int code;
    };
    static std::vector<AllocRow> allocRows() {
        // Each refused row spoils one argument, so its code belongs to that argument: -7 for the
        // rate, -3 for the dimensions.
        return {{"rate 0", 480, 512, 44, 0.0f, -7},
                {"rate negative", 480, 512, 44, -1.0f, -7},
                {"rate NaN", 480, 512, 44, NAN, -7},
                {"hop 0", 0, 512, 44, 48000.0f, -3},
                {"K 0", 480, 0, 44, 48000.0f, -3},
                {"npart 0", 480, 512, 0, 48000.0f, -3},
                {"npart negative", 480, 512, -4, 48000.0f, -3},
                {"accepted", 480, 512, 44, 48000.0f, 0}};
    }
    static int alloc(Block& b, const AllocRow& r) {
        return vz_decorr_alloc(&b.st, &b.bb, r.hop, r.K, r.npart, kEdges48, r.rate);
    }
    static int alloc(Block& b) { return vz_decorr_alloc(&b.st, &b.bb, kHop48, kSlots48, kBands48, kEdges48, kRate48); }
    static bool ownsNothing(const Block& b) {
        for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
            if (b.st.tables[i] != nullptr || b.bb.filters[i] != nullptr) return false;
        return true;
    }
    static bool clearedAfterRefusal(const Block& b) { return ownsNothing(b) && b.st.npart == 0; }
    // Overwrites the pointers without freeing, so the block must own nothing at this point.
    static void zero(Block& b) {
        b.st = {};
        b.bb = {};
    }
    static void done(Block& b) { vz_decorr_done(&b.st, &b.bb); }
    static void doneWithNullRecords(Block& b) {
        vz_decorr_done(nullptr, &b.bb);
        vz_decorr_done(&b.st, nullptr);
        vz_decorr_done(nullptr, nullptr);
    }

    // _init takes its rate and band count from the state: the rows set them.
    struct InitRow {
        const char* what;
        float rate;
        int npart;
        bool arraysReleased;
        int code;
        const char* line;
    };
    static std::vector<InitRow> initRows() {
        return {{"rate low", 7999.0f, 44, false, -7, ""},
                {"rate high", 192001.0f, 44, false, -7, ""},
                {"npart 0", 48000.0f, 0, false, -3, "Invalid npart (0)\n"},
                {"npart negative", 48000.0f, -2, false, -3, "Invalid npart (-2)\n"},
                {"arrays never allocated", 48000.0f, 44, true, -3, ""}};
    }
    static void working(Block& b) {
        ASSERT_EQ(alloc(b), 0);
        Cfg cfg;
        vz_decorr_default_cfg(&cfg);
        ASSERT_EQ(init(b, cfg), 0);
        vz_decorr_filters(&b.st, &b.bb);
        // A seed that neither init nor reset leaves behind here, so a snapshot shows if a later
        // call touched it.
        b.bb.seed = 99;
    }
    // Flags 3 and amount 80 differ from what working() sets up, so a refused init that still took
    // them would change the state.
    static Cfg refusedCfg(const Block&) { return {3, 80.0f}; }
    static void arrange(Block& b, Cfg&, const InitRow& r) {
        // The release comes first because vz_decorr_done sets the band count to 0. In the other
        // order this row would be refused for its band count and not for the absent arrays.
        if (r.arraysReleased) done(b);
        b.st.samplerate = r.rate;
        b.st.npart = r.npart;
    }
    static int init(Block& b, Cfg& cfg, const InitRow&) { return vz_decorr_init(&b.st, &b.bb, &cfg); }
    static int init(Block& b, Cfg& cfg) { return vz_decorr_init(&b.st, &b.bb, &cfg); }
    static modtest::Bytes snapshot(const Block& b) {
        // Some rows set a zero or negative band count. Cast directly to size_t, -2 would become an
        // enormous length.
        const size_t n = b.st.npart > 0 ? (size_t)b.st.npart : 0;
        modtest::Bytes all;
        all.add(b.st).add(b.bb);
        for (int i = 0; i < VZ_DECORR_NFILTERS; ++i) all.add(b.st.tables[i], n).add(b.bb.filters[i], 2 * n);
        return all;
    }
    static modtest::InitOutcome zeroedInit() { return {-7, ""}; } // a zeroed state has no rate
    // The zeroed state above is refused for its rate even though its band count is 0 too, so the
    // rate is checked first. Getting -3 here means the rate survives the release and only the band
    // count is cleared.
    static modtest::InitOutcome releasedInit() { return {-3, "Invalid npart (0)\n"}; }

    // The amount changes every hop and all filters are recomputed.
    struct Workload {
        Decorr d;
        void hop(int h) {
            // Runs through the amounts 0 to 149, which include the zero phase and spans beyond pi.
            d.cfg.amount = (float)(h % 150);
            vz_decorr_update_cfg(&d.st, &d.bb, &d.cfg);
            vz_decorr_filters(&d.st, &d.bb);
        }
        void check() {}
    };
};

namespace modtest {
INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, DecorrModule);
INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, DecorrModule);
} // namespace modtest
