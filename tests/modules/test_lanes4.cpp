// The four-lane arithmetic behind the band sums, the beamformer's estimators,
// the decorrelation phases and the re-encoder: the lanes in use against the
// portable lanes bit for bit (every primitive here, the functions and band
// sums built on them through a second build of the same code), the
// polynomial atan2, sin, cos and the reduced sincos against double-precision
// references, the IEEE details the estimators rely on, and the band sums
// against double-precision sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// This has to stand before the include that follows, which uses the name for the set of functions
// built in this file. The tests compare that set with kPortable, the same functions built on the
// portable lanes.
#define LANES4_PROBE_BUILD kInUse
#include "tests/modules/lanes4_probe.inc"
#include "tests/support/spectra.h"

using testsupport::Random;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Wraps the four floats in a struct because a C array cannot be returned by value.
struct Out4 {
    float v[4];
};

// Brings a vector back to memory so that single lanes can be checked; v[0] is the lane loaded from
// the lowest address.
Out4 lanes(vz_f4 a) {
    Out4 o;
    vz_f4_store(o.v, a);
    return o;
}

// The arguments go to lanes 0 to 3 in the order written, so a test can put a different case in
// each lane.
vz_f4 four(float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return vz_f4_load(v);
}

// n counts floats. Zeros of opposite sign differ here, and NaNs are equal only if all their bits
// are, which == could not express.
bool sameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * (size_t)n) == 0; }

// Error in units of the float spacing at the reference value (at least the
// spacing at 1e-7, so values near zero are judged absolutely).
double ulps(float got, double want) {
    // The unit is the reference times 2^-23: about 1.19e-7 for a reference of 1, and 1.19e-14 for
    // any reference of 1e-7 or below. It grows smoothly with the value, so between powers of two
    // it is up to twice the real float spacing.
    double spacing = std::max(std::fabs(want), 1e-7) * std::numeric_limits<float>::epsilon();
    return std::fabs(got - want) / spacing;
}

// Random floats of every magnitude and sign, with zeros of both signs,
// infinities, NaN and subnormals among them.
std::vector<float> mixedValues(unsigned seed, int n, int maxExponent) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-40, maxExponent);
    const float special[] = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e-40f, -1e-40f, 1.0f, -1.0f, 0.41421356f};
    std::vector<float> v((size_t)n);
    // Every 17th value is special, and as 17 is one more than a multiple of four, successive
    // specials fall on successive lanes. Their positions don't depend on the seed, so vectors of
    // two seeds hold the same special at the same index: atan2 meets zero with zero and infinity
    // with infinity.
    for (int i = 0; i < n; ++i) v[i] = i % 17 == 0 ? special[(i / 17) % 10] : std::ldexp(u(gen), e(gen));
    return v;
}

} // namespace

// ---------------------------------------------------------------- lanes

// The SSE lanes and the portable lanes must agree bit for bit, so no result
// depends on the build.
TEST(Lanes4, PrimitivesMatchThePortableDefinition) {
    Random rnd(37);
    for (int trial = 0; trial < 200; ++trial) {
        // a holds two operands, lanes 0 to 3 for the first and 4 to 7 for the second. b is made
        // non-negative so that it can serve as the input of the square root.
        float a[8], b[4], r1[8], r2[8];
        for (float& v : a) v = rnd.normal() * 10.0f;
        for (float& v : b) v = std::fabs(rnd.normal());
        // In a quarter of the trials the lanes take fixed edge cases: lanes 0 and 1 compare zeros
        // of opposite sign in both orders, lane 2 has NaN on the left and lane 3 on the right.
        // b[1] = 0 makes lane 1 of the division 0/0, and b[3] = a[3] makes a tie between the first
        // operand and b.
        if (trial % 4 == 1) {
            // Ties of zeros with opposite signs, NaN on either side.
            a[0] = -0.0f;
            a[4] = 0.0f;
            a[1] = 0.0f;
            a[5] = -0.0f;
            a[2] = kNaN;
            a[7] = kNaN;
            b[1] = 0.0f;
            b[3] = a[3];
        }
        // Both kinds of vector are loaded from the same memory, so any difference below comes from
        // the operation itself.
        const vz_f4 va = vz_f4_load(a), vb = vz_f4_load(b), vc = vz_f4_load(a + 4);
        const vz_f4p pa = vz_f4p_load(a), pb = vz_f4p_load(b), pc = vz_f4p_load(a + 4);
        // 1 and 2 have different exponent bits, so a mask that is only partly set would select a
        // blend that is neither of them.
        const vz_f4 one = vz_f4_set1(1.0f), two = vz_f4_set1(2.0f);
        const vz_f4p pone = vz_f4p_set1(1.0f), ptwo = vz_f4p_set1(2.0f);
        // Each entry holds the result of one primitive from both sets of lanes, already computed
        // while the table is built. A new primitive needs only one more entry.
        struct Op {
            const char* name;
            vz_f4 v;
            vz_f4p p;
        } ops[] = {
            {"zero", vz_f4_zero(), vz_f4p_zero()},
            {"set1", vz_f4_set1(a[3]), vz_f4p_set1(a[3])},
            {"add", vz_f4_add(va, vb), vz_f4p_add(pa, pb)},
            {"sub", vz_f4_sub(va, vb), vz_f4p_sub(pa, pb)},
            {"mul", vz_f4_mul(va, vb), vz_f4p_mul(pa, pb)},
            {"div", vz_f4_div(va, vb), vz_f4p_div(pa, pb)},
            {"sqrt", vz_f4_sqrt(vb), vz_f4p_sqrt(pb)},
            {"min", vz_f4_min(va, vc), vz_f4p_min(pa, pc)},
            {"max", vz_f4_max(va, vc), vz_f4p_max(pa, pc)},
            {"abs", vz_f4_abs(va), vz_f4p_abs(pa)},
            {"flipsign", vz_f4_flipsign(vb, va), vz_f4p_flipsign(pb, pa)},
            {"even", vz_f4_even(va, vc), vz_f4p_even(pa, pc)},
            {"odd", vz_f4_odd(va, vc), vz_f4p_odd(pa, pc)},
            {"interleave lo", vz_f4_interleave_lo(va, vc), vz_f4p_interleave_lo(pa, pc)},
            {"interleave hi", vz_f4_interleave_hi(va, vc), vz_f4p_interleave_hi(pa, pc)},
            // Masks, seen through select (partial masks would mix the bits).
            {"lt", vz_f4_select(vz_f4_lt(va, vc), one, two), vz_f4p_select(vz_f4p_lt(pa, pc), pone, ptwo)},
            {"gt", vz_f4_select(vz_f4_gt(va, vc), one, two), vz_f4p_select(vz_f4p_gt(pa, pc), pone, ptwo)},
            {"le", vz_f4_select(vz_f4_le(va, vc), va, vc), vz_f4p_select(vz_f4p_le(pa, pc), pa, pc)},
            {"ge", vz_f4_select(vz_f4_ge(va, vc), va, vb), vz_f4p_select(vz_f4p_ge(pa, pc), pa, pb)},
            {"and", vz_f4_select(vz_m4_and(vz_f4_lt(va, vc), vz_f4_gt(vb, one)), va, vb),
             vz_f4p_select(vz_m4p_and(vz_f4p_lt(pa, pc), vz_f4p_gt(pb, pone)), pa, pb)},
            {"or", vz_f4_select(vz_m4_or(vz_f4_lt(va, vc), vz_f4_gt(vb, one)), va, vb),
             vz_f4p_select(vz_m4p_or(vz_f4p_lt(pa, pc), vz_f4p_gt(pb, pone)), pa, pb)},
            {"not", vz_f4_select(vz_m4_not(vz_f4_lt(va, vc)), va, vc),
             vz_f4p_select(vz_m4p_not(vz_f4p_lt(pa, pc)), pa, pc)},
        };
        for (const Op& op : ops) {
            vz_f4_store(r1, op.v);
            vz_f4p_store(r2, op.p);
            ASSERT_TRUE(sameBits(r1, r2, 4)) << op.name << " trial " << trial;
        }
        ASSERT_EQ(vz_m4_any(vz_f4_lt(va, vc)), vz_m4p_any(vz_f4p_lt(pa, pc)));
        // Nothing is greater than infinity and a comparison with NaN is false, so no lane may be
        // set, even in the trials with NaN in va. The next check is the opposite case: all of vb
        // is finite, so each lane is set.
        ASSERT_FALSE(vz_m4_any(vz_f4_gt(va, vz_f4_set1(kInf))));
        ASSERT_TRUE(vz_m4_any(vz_f4_le(vb, vz_f4_set1(kInf))));
        // The lanes are added in pairs, and the order matters for the bits: 1e8, 1, -1e8, 1 gives
        // 0 this way, because each 1 is lost in rounding, while adding from left to right gives 1.
        const float h = vz_f4_hsum(va), hp = vz_f4p_hsum(pa), want = (a[0] + a[1]) + (a[2] + a[3]);
        ASSERT_TRUE(sameBits(&h, &hp, 1));
        ASSERT_TRUE(sameBits(&h, &want, 1));
        // Slots split into real and imaginary parts and back.
        vz_f4 re, im;
        // Reads eight floats, four slots of real and imaginary part, and sorts them into one
        // vector of the even positions and one of the odd. Storing them again has to give back the
        // input bit for bit.
        vz_f4_load_slots(a, &re, &im);
        vz_f4_store(r1, re);
        vz_f4_store(r1 + 4, im);
        const float wantSplit[8] = {a[0], a[2], a[4], a[6], a[1], a[3], a[5], a[7]};
        ASSERT_TRUE(sameBits(r1, wantSplit, 8));
        vz_f4_store_slots(r2, re, im);
        ASSERT_TRUE(sameBits(r2, a, 8));
    }
}

TEST(Lanes4, FunctionsMatchThePortableBuild) {
    using lanes4probe::kInUse;
    using lanes4probe::kPortable;
    // If the reference build used SSE as well, the test would compare SSE with itself and prove
    // nothing.
    ASSERT_FALSE(kPortable.sse);
    // Where the lanes in use are the portable ones, both sides run the same arithmetic and
    // agreement says little. The recorded property shows which case a test run was.
    RecordProperty("lanes_in_use", kInUse.sse ? "sse" : "portable");
    constexpr int n = 40000;
    // The last argument bounds the random values at 2 to that power: about 1.1e12 for atan2, 2 for
    // sin and cos, and 65536 for sincos and round. Infinities and NaN are mixed in whatever the
    // bound is.
    const std::vector<float> y = mixedValues(11, n, 40), x = mixedValues(12, n, 40);
    const std::vector<float> small = mixedValues(13, n, 1), wide = mixedValues(14, n, 16);
    // The two bounds are drawn independently, so the lower one is often above the upper one. The
    // builds must agree on the result there too.
    std::vector<float> lo = mixedValues(15, n, 3), hi = mixedValues(16, n, 3);
    std::vector<float> a((size_t)n), b((size_t)n), c((size_t)n), d((size_t)n);
    kInUse.atan2(y.data(), x.data(), a.data(), n);
    kPortable.atan2(y.data(), x.data(), b.data(), n);
    EXPECT_TRUE(sameBits(a.data(), b.data(), n)) << "atan2";
    kInUse.sin(small.data(), a.data(), n);
    kPortable.sin(small.data(), b.data(), n);
    EXPECT_TRUE(sameBits(a.data(), b.data(), n)) << "sin";
    kInUse.cos(small.data(), a.data(), n);
    kPortable.cos(small.data(), b.data(), n);
    EXPECT_TRUE(sameBits(a.data(), b.data(), n)) << "cos";
    // The cosine is written to the first output and the sine to the second, so a and b hold
    // cosines, c and d sines.
    kInUse.sincos(wide.data(), a.data(), c.data(), n);
    kPortable.sincos(wide.data(), b.data(), d.data(), n);
    EXPECT_TRUE(sameBits(a.data(), b.data(), n)) << "sincos, cos";
    EXPECT_TRUE(sameBits(c.data(), d.data(), n)) << "sincos, sin";
    kInUse.round(wide.data(), a.data(), n);
    kPortable.round(wide.data(), b.data(), n);
    EXPECT_TRUE(sameBits(a.data(), b.data(), n)) << "round";
    kInUse.clamp(y.data(), lo.data(), hi.data(), a.data(), n);
    kPortable.clamp(y.data(), lo.data(), hi.data(), b.data(), n);
    EXPECT_TRUE(sameBits(a.data(), b.data(), n)) << "clamp";
    // Every combination of zeros of both signs, NaN and values in and out.
    const float xs[] = {-0.0f, 0.0f, kNaN, 0.5f, -1.0f, 2.0f}, bounds[] = {-0.0f, 0.0f, 1.0f};
    std::vector<float> cx, clo, chi;
    // Six values with three lower and three upper bounds give 54 combinations, among them a lower
    // bound of 1 with an upper bound of 0.
    for (float v : xs)
        for (float l : bounds)
            for (float h : bounds) {
                cx.push_back(v);
                clo.push_back(l);
                chi.push_back(h);
            }
    // Fills the last group of four lanes: 54 leaves a remainder of 2, so two entries of zeros
    // bring the count to 56.
    while (cx.size() % 4) {
        cx.push_back(0.0f);
        clo.push_back(0.0f);
        chi.push_back(0.0f);
    }
    const int m = (int)cx.size();
    kInUse.clamp(cx.data(), clo.data(), chi.data(), a.data(), m);
    kPortable.clamp(cx.data(), clo.data(), chi.data(), b.data(), m);
    EXPECT_TRUE(sameBits(a.data(), b.data(), m)) << "clamp at ties";
}

// ---------------------------------------------------------------- math

TEST(Lanes4Math, Atan2OverAllQuadrantsAndMagnitudes) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-30, 30);
    double worst = 0.0;
    for (int i = 0; i < 200000; i += 4) {
        float y[4], x[4];
        for (int k = 0; k < 4; ++k) {
            // The exponents of y and x are drawn separately, so the ratio runs from far below to
            // far above 1, and the signs cover all four quadrants.
            y[k] = std::ldexp(u(gen), e(gen));
            x[k] = std::ldexp(u(gen), e(gen));
        }
        Out4 r = lanes(vz_f4_atan2(vz_f4_load(y), vz_f4_load(x)));
        // The reference is computed in double from the same float inputs, so its own rounding is
        // negligible beside the float error being measured.
        for (int k = 0; k < 4; ++k) worst = std::max(worst, ulps(r.v[k], std::atan2((double)y[k], (double)x[k])));
    }
    EXPECT_LT(worst, 4.0);
    RecordProperty("atan2_worst_ulps", std::to_string(worst));
}

TEST(Lanes4Math, Atan2AxesAndZeros) {
    // The results at the axes depend on the signs of zero: y = -0 with x = -1 has to give -pi,
    // while y = +0 gives +pi. The last case has a ratio of 1e-20, which must come out as that
    // small value and not as zero.
    struct Case {
        float y, x, want;
    } cases[] = {{0.0f, 0.0f, 0.0f},          {-0.0f, 0.0f, -0.0f},       {0.0f, 1.0f, 0.0f},
                 {1.0f, 0.0f, 1.5707964f},    {-1.0f, 0.0f, -1.5707964f}, {0.0f, -1.0f, 3.1415927f},
                 {-0.0f, -1.0f, -3.1415927f}, {1.0f, 1.0f, 0.78539819f},  {1e-10f, 1e10f, 1e-20f}};
    for (const Case& c : cases) {
        float got = lanes(vz_f4_atan2(vz_f4_set1(c.y), vz_f4_set1(c.x))).v[0];
        EXPECT_FLOAT_EQ(got, c.want) << c.y << " " << c.x;
        // Needed besides the comparison above, which treats +0 and -0 as equal.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.y << " " << c.x;
    }
}

TEST(Lanes4Math, SinCosOnTheEstimatorRange) {
    double worstS = 0.0, worstC = 0.0;
    for (int i = 0; i <= 100000; i += 4) {
        float x[4];
        // The points run evenly from -1.6707964 to 1.6707964, which is pi/2 plus 0.1 on either
        // side. The loop includes i = 100000, so the upper end is tested, and the three lanes
        // after it lie about 1e-4 beyond at the furthest.
        for (int k = 0; k < 4; ++k) x[k] = -1.6707964f + 3.3415928f * (float)(i + k) / 100000.0f;
        Out4 s = lanes(vz_f4_sin(vz_f4_load(x))), c = lanes(vz_f4_cos(vz_f4_load(x)));
        for (int k = 0; k < 4; ++k) {
            // Absolute error against the spacing at 1: what the estimators see.
            worstS = std::max(worstS, std::fabs(s.v[k] - std::sin((double)x[k])) / 5.96e-8);
            worstC = std::max(worstC, std::fabs(c.v[k] - std::cos((double)x[k])) / 5.96e-8);
        }
    }
    // One unit is 5.96e-8, or 2^-24, so the limit of 3 allows an absolute error of about 1.8e-7
    // anywhere in the range.
    EXPECT_LT(worstS, 3.0);
    EXPECT_LT(worstC, 3.0);
    // Zero has to come out exactly, not just within the tolerance.
    EXPECT_EQ(lanes(vz_f4_sin(vz_f4_set1(0.0f))).v[0], 0.0f);
    EXPECT_EQ(lanes(vz_f4_cos(vz_f4_set1(0.0f))).v[0], 1.0f);
}

TEST(Lanes4Math, ReducedSinCosAcrossItsRange) {
    std::mt19937 gen(5);
    double worst = 0.0;
    // Each range gets its own 100000 values. Drawn from the widest range alone, hardly any
    // argument would be small, and the errors near zero would go unseen.
    for (float range : {1.0f, 10.0f, 1000.0f, VZ_F4_SINCOS_RANGE}) {
        std::uniform_real_distribution<float> u(-range, range);
        for (int i = 0; i < 100000; i += 4) {
            float x[4];
            for (int k = 0; k < 4; ++k) x[k] = u(gen);
            vz_f4 c, s;
            vz_f4_sincos(vz_f4_load(x), &c, &s);
            Out4 co = lanes(c), so = lanes(s);
            for (int k = 0; k < 4; ++k) {
                // One maximum covers cosine and sine, so the limit below holds for both.
                worst = std::max(worst, std::fabs(co.v[k] - std::cos((double)x[k])) / 5.96e-8);
                worst = std::max(worst, std::fabs(so.v[k] - std::sin((double)x[k])) / 5.96e-8);
            }
        }
    }
    EXPECT_LT(worst, 3.0);
    // Quadrant boundaries and signs.
    const float at[] = {0.0f, 1.5707964f, 3.1415927f, -1.5707964f, -3.1415927f, 4.712389f, 6.2831855f};
    // These floats lie close to multiples of pi/2, where the quadrant changes. The reference takes
    // the float as it is: the cosine of 1.5707964 is about -4.4e-8, not 0, and a result near zero
    // needs an absolute tolerance.
    for (float x : at) {
        vz_f4 c, s;
        vz_f4_sincos(vz_f4_set1(x), &c, &s);
        EXPECT_NEAR(lanes(c).v[0], std::cos((double)x), 1.2e-7) << x;
        EXPECT_NEAR(lanes(s).v[0], std::sin((double)x), 1.2e-7) << x;
    }
}

TEST(Lanes4Math, MinMaxAndClampFollowTheScalarExpressions) {
    // The rule is a < b ? a : b, and any comparison with NaN is false, so the second argument is
    // returned. Lane 3 follows the same rule: -0 is not less than +0, so the second argument, +0,
    // comes out.
    Out4 mn = lanes(vz_f4_min(four(1.0f, kNaN, 2.0f, -0.0f), four(2.0f, 1.0f, kNaN, 0.0f)));
    EXPECT_EQ(mn.v[0], 1.0f);
    EXPECT_EQ(mn.v[1], 1.0f);         // a NaN first argument yields the second
    EXPECT_TRUE(std::isnan(mn.v[2])); // a NaN second argument is returned
    EXPECT_FALSE(std::signbit(mn.v[3]));
    // One lane for each case: NaN, below the lower bound, above the upper bound and inside.
    Out4 cl = lanes(vz_f4_clamp(four(kNaN, -5.0f, 5.0f, 0.5f), vz_f4_set1(0.0f), vz_f4_set1(1.0f)));
    EXPECT_EQ(cl.v[0], 0.0f); // NaN gives the lower bound
    EXPECT_EQ(cl.v[1], 0.0f);
    EXPECT_EQ(cl.v[2], 1.0f);
    EXPECT_EQ(cl.v[3], 0.5f);
}

// ---------------------------------------------------------------- band sums

namespace {

// Packed spectra of K slots with bands of widths 1, 2, .., 13 in turn, so the
// vector parts end at every offset of the four- and eight-float loops; band 0
// is slot 0 alone (DC without a vector part).
struct BandFixture {
    static constexpr int K = 200;
    std::vector<int> edges;
    std::vector<float> data[4];
    // Points into this object's own data, so a copy of the fixture would still refer to the
    // original's spectra. The tests use it in place.
    const float* ptr[4];
    explicit BandFixture(unsigned seed) {
        Random rnd(seed);
        for (int c = 0; c < 4; ++c) {
            data[c].resize(2 * K);
            // Channel c is scaled by c + 1, so the four powers differ clearly and a mix-up of
            // channels shows in the sums.
            for (float& v : data[c]) v = rnd.normal() * (c + 1.0f);
            ptr[c] = data[c].data();
        }
        // edges holds the exclusive upper end of each band, starting 1, 2, 4, 7, 11, 16. After
        // width 13 the edge is at 92 and the widths start again at 1, giving 93. The last band is
        // cut off at K: it would reach 204 but ends at 200, two slots wide.
        int at = 1, width = 1;
        edges.push_back(at);
        while (at < K) {
            at = std::min(K, at + width);
            edges.push_back(at);
            width = width % 13 + 1;
        }
    }
    // Only upper ends are stored, so there are as many bands as edges.
    int npart() const { return (int)edges.size(); }
};

// Re(A conj B) summed in double over band b, DC and Nyquist included.
double bandReference(const float* A, const float* B, const std::vector<int>& edges, int b) {
    // Slot 0 is left out of the loop because it is not a complex value: its first float is DC and
    // its second Nyquist. For band 0 of the fixture both limits are 1, so the loop is empty and
    // only the DC term remains.
    const int lo = std::max(1, b > 0 ? edges[b - 1] : 0), hi = edges[b];
    double s = 0.0;
    // The cast widens the product as well as the sum. Two 24-bit mantissas multiply exactly within
    // a double's 53 bits, so only the additions round.
    for (int k = lo; k < hi; ++k) s += (double)A[2 * k] * B[2 * k] + (double)A[2 * k + 1] * B[2 * k + 1];
    if (b == 0) s += (double)A[0] * B[0];
    if (b == (int)edges.size() - 1) s += (double)A[1] * B[1];
    return s;
}

} // namespace

TEST(BandSums, MatchThePortableBuild) {
    using lanes4probe::kInUse;
    using lanes4probe::kPortable;
    for (unsigned seed : {1u, 2u, 3u}) {
        BandFixture f(seed);
        for (int b = 0; b < f.npart(); ++b) {
            // The pair sum returns two powers and one cross term, the quad sums four powers and
            // three cross terms.
            float p1[3], p2[3], q1[7], q2[7];
            kInUse.bandPair(f.ptr[0], f.ptr[1], f.edges.data(), b, f.npart(), p1);
            kPortable.bandPair(f.ptr[0], f.ptr[1], f.edges.data(), b, f.npart(), p2);
            ASSERT_TRUE(sameBits(p1, p2, 3)) << "pair, band " << b;
            kInUse.bandQuad(f.ptr, f.edges.data(), b, f.npart(), q1);
            kPortable.bandQuad(f.ptr, f.edges.data(), b, f.npart(), q2);
            ASSERT_TRUE(sameBits(q1, q2, 7)) << "quad, band " << b;
            // The slot layout is compared with its own portable build and not with the other quad
            // sum, since adding the same terms in another order may round differently.
            kInUse.bandQuadSlots(f.ptr, f.edges.data(), b, f.npart(), q1);
            kPortable.bandQuadSlots(f.ptr, f.edges.data(), b, f.npart(), q2);
            ASSERT_TRUE(sameBits(q1, q2, 7)) << "quad by slots, band " << b;
        }
    }
}

// Both layouts sum the same quantities: powers and Re(W conj X), with DC in
// band 0 and Nyquist in the last band only.
TEST(BandSums, AddUpToTheBandPowersAndCrossProducts) {
    BandFixture f(4);
    const int np = f.npart();
    // Shows which two channels each output multiplies: 0 to 3 are the powers of the four channels,
    // 4 to 6 the products of channel 0 with channels 1, 2 and 3.
    const int pairs[7][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1}, {0, 2}, {0, 3}};
    for (int b = 0; b < np; ++b) {
        double want[7], scale = 0.0;
        for (int j = 0; j < 7; ++j) want[j] = bandReference(f.ptr[pairs[j][0]], f.ptr[pairs[j][1]], f.edges, b);
        // The tolerance is taken from the largest of the four powers. A cross term can cancel to
        // nearly zero while its parts are large, so an error relative to itself would be too
        // strict; it cannot exceed the largest power in size.
        for (int j = 0; j < 4; ++j) scale = std::max(scale, want[j]);
        float pair[3], quad[7], slots[7];
        vz_band_pair(f.ptr[0], f.ptr[1], f.edges.data(), b, np, pair);
        vz_band_quad(f.ptr[0], f.ptr[1], f.ptr[2], f.ptr[3], f.edges.data(), b, np, quad);
        vz_band_quad_slots(f.ptr[0], f.ptr[1], f.ptr[2], f.ptr[3], f.edges.data(), b, np, slots);
        const double tol = 1e-6 * scale;
        for (int j = 0; j < 7; ++j) {
            EXPECT_NEAR(quad[j], want[j], tol) << "quad " << j << ", band " << b;
            EXPECT_NEAR(slots[j], want[j], tol) << "quad by slots " << j << ", band " << b;
        }
        EXPECT_NEAR(pair[0], want[0], tol) << b;
        EXPECT_NEAR(pair[1], want[1], tol) << b;
        // The pair's cross term is channel 0 with channel 1, which is entry 4 of the reference
        // list.
        EXPECT_NEAR(pair[2], want[4], tol) << b;
    }
    // Band 0 is DC alone.
    float quad[7];
    // With a single product and nothing to accumulate, the result can be compared exactly. It also
    // shows that the Nyquist value in the second float of slot 0 stays out of band 0.
    vz_band_quad(f.ptr[0], f.ptr[1], f.ptr[2], f.ptr[3], f.edges.data(), 0, np, quad);
    EXPECT_EQ(quad[4], f.ptr[0][0] * f.ptr[1][0]);
}
