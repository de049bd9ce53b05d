// Single-section, strided and direct-form runners and the layout conversion:
// agreement with the cascade runner, streaming across block splits, history
// bookkeeping, strides, refusals and the fatal order check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "abdec/common/iir/vz_iir.h"
#include "tests/toolkit/iir_helpers.h"

namespace {

// The generator is local and built from the seed on each call, so a signal depends on the
// arguments and not on a generator carried over from an earlier test.
std::vector<float> noise(int n, uint32_t seed) {
    iirtest::Noise g(seed);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = g.next(0.5f);
    return v;
}

// Wraps one biquad as a cascade record so that the cascade runner can serve as its reference.
// Order 2 is even, so the record has one biquad and no first-order section; the clearing gives the
// parts left over defined bytes.
vz_iir_cfNf record_of(const vz_iir_cf2& b) {
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    cf.order = 2;
    cf.biquad[0] = b;
    return cf;
}

// Order 1 exercises only the first-order slot of the cascade and order 2 only its first biquad, so
// each single-section runner has an exact counterpart. The comparison is of bytes, not of values
// within a tolerance: both runners must do the same float operations in the same order. A length
// of 777 leaves a remainder for groups of 2, 4 or 8 samples.
TEST(IirRunners, SectionRunnersGiveTheCascadeRunnersBits) {
    const int n = 777;
    const std::vector<float> in = noise(n, 1);
    for (float fc : {30.0f, 1000.0f, 15000.0f}) {
        vz_iir_cfNf c1;
        std::memset(&c1, 0, sizeof c1);
        vz_iir_hpbutterf(&c1, 1, fc, 48000.0f);
        vz_iir_cf2 b;
        vz_iir_lpbutter2(&b, fc, 48000.0f);
        const vz_iir_cfNf c2 = record_of(b);
        std::vector<float> a(n), r(n);
        float h1[2] = {}, h2[4] = {};
        vz_iir_stateNf s1 = {}, s2 = {};
        vz_iir_filter1(h1, in.data(), a.data(), n, c1.first);
        vz_iir_filterNf(&s1, in.data(), r.data(), n, c1);
        EXPECT_EQ(std::memcmp(a.data(), r.data(), n * sizeof(float)), 0) << fc;
        vz_iir_filter2(h2, in.data(), a.data(), n, b);
        vz_iir_filterNf(&s2, in.data(), r.data(), n, c2);
        EXPECT_EQ(std::memcmp(a.data(), r.data(), n * sizeof(float)), 0) << fc;
        // And the histories agree.
        EXPECT_EQ(h1[0], s1.first.x1);
        EXPECT_EQ(h1[1], s1.first.y1);
        // The flat history of a biquad holds both inputs before both outputs, x1, x2, y1, y2,
        // whereas a first-order section keeps just x1, y1. Code that carries a history from one
        // runner to the other depends on this order.
        EXPECT_EQ(h2[0], s2.biquad[0].x1);
        EXPECT_EQ(h2[1], s2.biquad[0].x2);
        EXPECT_EQ(h2[2], s2.biquad[0].y1);
        EXPECT_EQ(h2[3], s2.biquad[0].y2);
    }
}

// With b0 = 1 and the rest 0, each output is the sample plus zero products, which float arithmetic
// returns unchanged for a finite nonzero sample. Hence the byte comparison; an input of -0.0 could
// come back as +0.0 and fail it.
TEST(IirRunners, IdentityBiquadCopiesItsInput) {
    const std::vector<float> in = noise(100, 2);
    std::vector<float> out(100);
    float h[4] = {};
    vz_iir_filter2(h, in.data(), out.data(), 100, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(std::memcmp(in.data(), out.data(), sizeof(float) * 100), 0);
}

TEST(IirRunners, DirectFormOfOrderThreeMatchesTheThirdOrderSection) {
    vz_iir_cfN d;
    vz_iir_lpbutter(&d, 3, 12000.0f, 48000.0f);
    vz_iir_cf3 c3;
    // A refused conversion leaves its target unwritten, so going on after a nonzero return would
    // filter with indeterminate coefficients. That is why this is an ASSERT.
    ASSERT_EQ(vz_iir_cfNtocfX(&c3, &d), 0);
    const int n = 1000;
    const std::vector<float> in = noise(n, 3);
    std::vector<float> a(n), b(n);
    float h3[6] = {};
    vz_iir_stateN st = {};
    vz_iir_filter3(h3, in.data(), a.data(), n, c3);
    vz_iir_filterN(&st, in.data(), b.data(), n, d);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(a[i], b[i], 1e-6) << i;
    for (int k = 0; k < 3; ++k) {
        // The flat history has x in entries 0 to 2 and y in 3 to 5. Stored inputs are plain copies
        // and must be equal; stored outputs carry each runner's own rounding, so they get the same
        // tolerance as the signal.
        EXPECT_EQ(h3[k], st.x[k]);
        EXPECT_NEAR(h3[3 + k], st.y[k], 1e-6);
    }
}

TEST(IirRunners, DirectFormRunMatchesTheCascadeRun) {
    const int n = 4000;
    const std::vector<float> in = noise(n, 4);
    for (unsigned N = 1; N <= 9; ++N)
        for (int hp = 0; hp < 2; ++hp) {
            // Mid-band corners, where a direct form of order 9 is well
            // conditioned in float.
            const float fc = 9000.0f + 1000.0f * float(N);
            // The corner rises with the order, from 10 kHz at N = 1 to 18 kHz at N = 9, and so
            // stays below the 24 kHz half rate.
            vz_iir_cfN d;
            vz_iir_cfNf c;
            std::memset(&c, 0, sizeof c);
            if (hp) {
                vz_iir_hpbutter(&d, N, fc, 48000.0f);
                vz_iir_hpbutterf(&c, N, fc, 48000.0f);
            } else {
                vz_iir_lpbutter(&d, N, fc, 48000.0f);
                vz_iir_lpbutterf(&c, N, fc, 48000.0f);
            }
            std::vector<float> a(n), b(n);
            // Both histories start at zero, so the runs differ only by how each form rounds its
            // coefficients and sums, not by a start-up transient.
            vz_iir_stateN sd = {};
            vz_iir_stateNf sc = {};
            vz_iir_filterN(&sd, in.data(), a.data(), n, d);
            vz_iir_filterNf(&sc, in.data(), b.data(), n, c);
            double worst = 0.0;
            for (int i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(double(a[i]) - b[i]));
            EXPECT_LE(worst, 1e-4) << (hp ? "HP" : "LP") << N;
        }
}

TEST(IirRunners, DirectFormOrderZeroScalesByB0) {
    vz_iir_cfN d;
    std::memset(&d, 0, sizeof d);
    d.order = 0;
    d.b[0] = -0.75f;
    const std::vector<float> in = noise(50, 5);
    std::vector<float> out(50);
    vz_iir_stateN st;
    // At order 0 there is no history to keep. The nonzero fill makes even a write of zeros visible
    // in the byte comparison at the end.
    std::memset(&st, 0x5A, sizeof st);
    const vz_iir_stateN canary = st;
    vz_iir_filterN(&st, in.data(), out.data(), 50, d);
    // Exact equality is fair here because the result is a single float product, with no sum whose
    // order could change the rounding.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(out[i], -0.75f * in[i]);
    EXPECT_EQ(std::memcmp(&st, &canary, sizeof st), 0);
}

// Checks both ends of the history for each order: entries from N up must stay untouched, and
// entries below N must hold the newest samples first. For N = 3 and 64 samples, x[0], x[1], x[2]
// are in[63], in[62], in[61].
TEST(IirRunners, DirectFormTouchesOnlyTheFirstNHistoryEntries) {
    for (int N = 1; N <= 9; ++N) {
        vz_iir_cfN d;
        vz_iir_lpbutter(&d, unsigned(N), 12000.0f, 48000.0f);
        vz_iir_stateN st;
        std::memset(&st, 0, sizeof st);
        // Poison the unused entries: they must neither be read nor written.
        for (int k = N; k < 9; ++k) st.x[k] = st.y[k] = NAN;
        const std::vector<float> in = noise(64, 6);
        std::vector<float> out(64);
        // A NaN survives multiplication even by a zero coefficient, so reading one poisoned entry
        // would spoil the output, and shifting the history one place too far would replace the NaN
        // in entry N. Input and output are separate buffers because the input is compared
        // afterwards.
        vz_iir_filterN(&st, in.data(), out.data(), 64, d);
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << N;
        for (int k = N; k < 9; ++k) EXPECT_TRUE(std::isnan(st.x[k]) && std::isnan(st.y[k])) << N << " " << k;
        for (int k = 0; k < N; ++k) EXPECT_EQ(st.x[k], in[size_t(63 - k)]) << N << " " << k;
        for (int k = 0; k < N; ++k) EXPECT_EQ(st.y[k], out[size_t(63 - k)]) << N << " " << k;
    }
}

// The runner's n counts samples of one channel, so the interleaved buffers hold n * stride floats.
// With stride 3 it may write indices 0, 3, up to 897; the fill value 123 must survive everywhere
// else, including 898 and 899 after the last sample.
TEST(IirRunners, StridedBiquadLeavesTheOtherChannelsAlone) {
    vz_iir_cf2 b;
    vz_iir_hpbutter2(&b, 500.0f, 48000.0f);
    for (int stride : {1, 2, 3}) {
        const int n = 300;
        const std::vector<float> buf = noise(n * stride, 7);
        std::vector<float> out(size_t(n * stride), 123.0f);
        float h[4] = {};
        vz_iir_filter2_mch(h, buf.data(), out.data(), n, stride, b);
        std::vector<float> chan(n), ref(n);
        for (int i = 0; i < n; ++i) chan[i] = buf[size_t(i * stride)];
        float hr[4] = {};
        vz_iir_filter2(hr, chan.data(), ref.data(), n, b);
        for (int i = 0; i < n * stride; ++i) {
            if (i % stride == 0)
                ASSERT_EQ(out[size_t(i)], ref[size_t(i / stride)]) << stride << " " << i;
            else
                ASSERT_EQ(out[size_t(i)], 123.0f) << stride << " " << i;
        }
        // The stride affects only the buffers: the history has the same layout and bits as in the
        // contiguous runner.
        EXPECT_EQ(std::memcmp(h, hr, sizeof h), 0);
    }
}

// Every runner, as a function of a block: run over [0, n) in one call or in
// pieces, in place or not; the outputs must agree bit for bit.
struct Runner {
    const char* name;
    // Resets the runner's history, then filters in[0..n) to out[0..n).
    std::function<void()> reset;
    // The history lives outside the call, in the test's locals, so calls without a reset between
    // them continue one stream. in and out may be the same pointer.
    std::function<void(const float* in, float* out, int n)> run;
};

TEST(IirRunners, EveryRunnerStreamsAcrossBlockSplitsAndInPlace) {
    vz_iir_cf2 b2;
    vz_iir_lpbutter2(&b2, 2000.0f, 48000.0f);
    vz_iir_cfNf c1;
    vz_iir_lpbutterf(&c1, 1, 700.0f, 48000.0f);
    vz_iir_cfN d9, d3;
    vz_iir_lpbutter(&d9, 9, 12000.0f, 48000.0f);
    vz_iir_lpbutter(&d3, 3, 3000.0f, 48000.0f);
    vz_iir_cf3 c3;
    vz_iir_cfNtocfX(&c3, &d3);
    // Shared by the four flat-history runners, which is why each run must begin with a reset. The
    // largest need is that of filter3, three inputs and three outputs, so 8 floats are enough.
    float h[8];
    vz_iir_stateN sN;
    std::vector<float> strided_in, strided_out;
    // The lambdas capture by reference, so the coefficients and histories above must outlive this
    // table.
    const Runner runners[] = {
        {"filter1", [&] { std::memset(h, 0, sizeof h); },
         [&](const float* in, float* out, int n) { vz_iir_filter1(h, in, out, n, c1.first); }},
        {"filter2", [&] { std::memset(h, 0, sizeof h); },
         [&](const float* in, float* out, int n) { vz_iir_filter2(h, in, out, n, b2); }},
        {"filter3", [&] { std::memset(h, 0, sizeof h); },
         [&](const float* in, float* out, int n) { vz_iir_filter3(h, in, out, n, c3); }},
        {"filter2_mch", [&] { std::memset(h, 0, sizeof h); },
         [&](const float* in, float* out, int n) { vz_iir_filter2_mch(h, in, out, n, 1, b2); }},
        {"filterN", [&] { std::memset(&sN, 0, sizeof sN); },
         [&](const float* in, float* out, int n) { vz_iir_filterN(&sN, in, out, n, d9); }},
    };
    const int n = 960;
    const std::vector<float> in = noise(n, 8);
    for (const Runner& r : runners) {
        std::vector<float> whole(n), pieces(n), inplace(in);
        r.reset();
        r.run(in.data(), whole.data(), n);
        r.reset();
        int at = 0;
        // Lengths 1 and 2 are shorter than the longer histories, so old entries must shift along
        // rather than be refilled from the block, and length 0 must leave the history as it is.
        // The lengths have to add up to n, or the tail of pieces would stay zero; the assertion
        // below guards edits to this list.
        for (int len : {1, 2, 97, 0, 300, 480, 80}) {
            r.run(in.data() + at, pieces.data() + at, len);
            at += len;
        }
        ASSERT_EQ(at, n);
        r.reset();
        r.run(inplace.data(), inplace.data(), n);
        EXPECT_EQ(std::memcmp(whole.data(), pieces.data(), n * sizeof(float)), 0) << r.name;
        EXPECT_EQ(std::memcmp(whole.data(), inplace.data(), n * sizeof(float)), 0) << r.name;
    }
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. Eq
// demands that the error output be exactly this text, not merely contain it.
TEST(IirRunnersDeathTest, DirectFormOrderAboveNine) {
    vz_iir_cfN d;
    std::memset(&d, 0, sizeof d);
    vz_iir_stateN st = {};
    float x[4] = {};
    d.order = 10;
    EXPECT_EXIT(vz_iir_filterN(&st, x, x, 4, d), testing::ExitedWithCode(255),
                testing::Eq(std::string("ERROR: vz_iir_filterN: N > VZ_IIR_ORDER_MAX (10, 9)\n")));
    // The order is compared and printed as unsigned, so -1 becomes 4294967295 and the same upper
    // limit catches it.
    d.order = -1;
    EXPECT_EXIT(vz_iir_filterN(&st, x, x, 4, d), testing::ExitedWithCode(255),
                testing::Eq(std::string("ERROR: vz_iir_filterN: N > VZ_IIR_ORDER_MAX (4294967295, 9)\n")));
}

// ------------------------------------------------------ layout conversion

TEST(IirConversion, ConcatenatedSectionsBecomeTheFactoredLayout) {
    // Here b and a hold whole sections one after another, not the coefficients of one polynomial.
    // Every value is distinct, so a misplaced one shows, and the sixteenths are exact in float.
    vz_iir_cfN in;
    for (int k = 0; k < 10; ++k) in.b[k] = float(k + 1);         // 1 .. 10
    for (int k = 0; k < 9; ++k) in.a[k] = -float(k + 1) / 16.0f; // -1/16 ..
    in.order = 3;
    vz_iir_cfNf out;
    std::memset(&out, 0x5A, sizeof out);
    const vz_iir_cfNf canary = out;
    vz_iir_cfN_to_cfNf(&out, &in);
    EXPECT_EQ(out.first.b0, 1.0f);
    EXPECT_EQ(out.first.b1, 2.0f);
    EXPECT_EQ(out.first.a1, in.a[0]);
    EXPECT_EQ(out.biquad[0].b0, 3.0f);
    EXPECT_EQ(out.biquad[0].b1, 4.0f);
    EXPECT_EQ(out.biquad[0].b2, 5.0f);
    EXPECT_EQ(out.biquad[0].a1, in.a[1]);
    EXPECT_EQ(out.biquad[0].a2, in.a[2]);
    // The order is the caller's to set, and nothing past biquad 0 changes.
    EXPECT_EQ(out.order, canary.order);
    // Biquads 1 to 3 are compared as one run of bytes, which covers the rest of the array.
    EXPECT_EQ(std::memcmp(&out.biquad[1], &canary.biquad[1], 3 * sizeof(vz_iir_cf2)), 0);

    // Order 6: three biquads from nine numerator values.
    in.order = 6;
    // The same fill byte as before, so the canary taken above remains valid for this second
    // conversion.
    std::memset(&out, 0x5A, sizeof out);
    vz_iir_cfN_to_cfNf(&out, &in);
    EXPECT_EQ(std::memcmp(&out.first, &canary.first, sizeof out.first), 0);
    for (int k = 0; k < 3; ++k) {
        // For k = 2 the numerator is 7, 8, 9 from b[6] to b[8], and a2 is a[5] = -6/16; b[9] is
        // left over.
        EXPECT_EQ(out.biquad[k].b0, float(3 * k + 1));
        EXPECT_EQ(out.biquad[k].b2, float(3 * k + 3));
        EXPECT_EQ(out.biquad[k].a2, in.a[2 * k + 1]);
    }
    EXPECT_EQ(std::memcmp(&out.biquad[3], &canary.biquad[3], sizeof(vz_iir_cf2)), 0);
}

// A first-order section needs two numerator values and a biquad three, and b has ten slots. Order
// 6 takes 9, but order 7 would need 2 + 9 = 11 and order 8 would need 12, so conversion ends at 6
// although the direct form runs up to order 9.
TEST(IirConversion, OrdersThatDoNotFitAndTheStubsWriteNothing) {
    vz_iir_cfN in;
    std::memset(&in, 0, sizeof in);
    for (int order : {7, 8, 9, 10, -1}) {
        in.order = order;
        vz_iir_cfNf out;
        std::memset(&out, 0x5A, sizeof out);
        const vz_iir_cfNf canary = out;
        vz_iir_cfN_to_cfNf(&out, &in);
        EXPECT_EQ(std::memcmp(&out, &canary, sizeof out), 0) << order;
    }
    vz_iir_cfN d;
    std::memset(&d, 0x5A, sizeof d);
    const vz_iir_cfN dcanary = d;
    vz_iir_bpbutter(&d, 2, 300.0f, 3000.0f, 48000.0f);
    vz_iir_bsbutter(&d, 2, 300.0f, 3000.0f, 48000.0f);
    EXPECT_EQ(std::memcmp(&d, &dcanary, sizeof d), 0);
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 4, 1000.0f, 48000.0f);
    vz_iir_cfNf out;
    std::memset(&out, 0x5A, sizeof out);
    const vz_iir_cfNf canary = out;
    vz_iir_powcomp(&out, cf);
    EXPECT_EQ(std::memcmp(&out, &canary, sizeof out), 0);
    vz_iir_capN cap;
    std::memset(&cap, 0x5A, sizeof cap);
    const vz_iir_capN capcanary = cap;
    vz_iir_apeventransform(&cap, cf);
    EXPECT_EQ(std::memcmp(&cap, &capcanary, sizeof cap), 0);
}

// The target is passed without a size, so the caller must match its type to in.order: order 1, 2
// or 3 fills 3, 5 or 7 floats, numerator first and then the feedback values.
TEST(IirConversion, ShortDirectFormsCopyIntoFixedSections) {
    vz_iir_cfN in;
    for (int k = 0; k < 10; ++k) in.b[k] = float(k + 1);
    for (int k = 0; k < 9; ++k) in.a[k] = float(-k - 1);
    in.order = 1;
    vz_iir_cf1 c1;
    ASSERT_EQ(vz_iir_cfNtocfX(&c1, &in), 0);
    EXPECT_EQ(c1.b0, 1.0f);
    EXPECT_EQ(c1.b1, 2.0f);
    EXPECT_EQ(c1.a1, -1.0f);
    in.order = 2;
    vz_iir_cf2 c2;
    ASSERT_EQ(vz_iir_cfNtocfX(&c2, &in), 0);
    const vz_iir_cf2 want2 = {1.0f, 2.0f, 3.0f, -1.0f, -2.0f};
    EXPECT_EQ(std::memcmp(&c2, &want2, sizeof c2), 0);
    in.order = 3;
    vz_iir_cf3 c3;
    ASSERT_EQ(vz_iir_cfNtocfX(&c3, &in), 0);
    const vz_iir_cf3 want3 = {1.0f, 2.0f, 3.0f, 4.0f, -1.0f, -2.0f, -3.0f};
    EXPECT_EQ(std::memcmp(&c3, &want3, sizeof c3), 0);
    for (int order : {0, 4, 9, -1}) {
        in.order = order;
        float canary[8];
        std::memset(canary, 0x5A, sizeof canary);
        // One float more than the largest section, so a section written despite the refusal would
        // stay inside the array and be seen by the comparison.
        float out[8];
        std::memcpy(out, canary, sizeof out);
        EXPECT_EQ(vz_iir_cfNtocfX(out, &in), 1) << order;
        EXPECT_EQ(std::memcmp(out, canary, sizeof out), 0) << order;
    }
}

} // namespace
