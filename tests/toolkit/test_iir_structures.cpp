// State-space sections and their switches, allpass runners and the doubly
// complementary pairs, and the real-time rule for the whole library.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "abdec/common/iir/vz_iir.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"
#include "tests/toolkit/iir_helpers.h"

using iirtest::cplx;
using iirtest::kPi;

namespace {

// Each call builds its own generator from the seed, so no noise state passes from one signal to
// the next. Tests that need two unrelated channels pass two different seeds, such as 7 and 8.
std::vector<float> noise(int n, uint32_t seed, float amplitude = 0.5f) {
    iirtest::Noise g(seed);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = g.next(amplitude);
    return v;
}

// ------------------------------------------------------------- state space

// C (zI - A)^-1 B + D of a second-order realisation, in double.
cplx ss_response(const vz_iir_ss2& s, double f, double fs) {
    // z is the point on the unit circle for frequency f: f = 0 gives z = 1, and f = 24000 at fs =
    // 48000 gives z = -1.
    const cplx z = std::polar(1.0, 2.0 * kPi * f / fs);
    // The entries of zI - A. The float fields are widened to double first, so that the tolerances
    // in the tests measure the section's own coefficients and not the rounding of this evaluation.
    const cplx m11 = z - double(s.a11), m12 = -double(s.a12), m21 = -double(s.a21), m22 = z - double(s.a22);
    // The determinant is the characteristic polynomial at z, so it vanishes only at a pole. With
    // the poles inside the unit circle it cannot reach zero for a z of magnitude one.
    const cplx det = m11 * m22 - m12 * m21;
    // (zI - A)^-1 B
    const cplx v1 = (m22 * double(s.b1) - m12 * double(s.b2)) / det;
    // The inverse of [[m11, m12], [m21, m22]] is [[m22, -m12], [-m21, m11]] / det. This is its
    // second row times B, and the return line then applies C and adds the direct path.
    const cplx v2 = (-m21 * double(s.b1) + m11 * double(s.b2)) / det;
    return double(s.c1) * v1 + double(s.c2) * v2 + double(s.direct);
}

// The scalar case of the same formula. Only the product of cgain and bgain enters, so two sections
// that share the pole and the direct gain but split that product differently have the same
// response.
cplx ss_response(const vz_iir_ss1& s, double f, double fs) {
    const cplx z = std::polar(1.0, 2.0 * kPi * f / fs);
    return double(s.cgain) * double(s.bgain) / (z - double(s.pole)) + double(s.direct);
}

// Reference values come straight from the direct-form coefficients, without passing through the
// transform under test. An error in the transform therefore cannot cancel out of the comparison.
cplx biquad_response(const vz_iir_cf2& c, double f, double fs) { return iirtest::response(c, iirtest::zinv(f, fs)); }
cplx first_response(const vz_iir_cf1& c, double f, double fs) { return iirtest::response(c, iirtest::zinv(f, fs)); }

// The coefficients are listed as b0, b1, b2, a1, a2 with a0 = 1 implied. In the first case a1 =
// -1.2 and a2 = 0.35 give z^2 - 1.2z + 0.35 = (z - 0.7)(z - 0.5).
struct NamedBiquad {
    const char* name;
    vz_iir_cf2 cf;
};

// Real poles 0.7 and 0.5; a complex pair; a double pole at 0.75 (a1^2 = 4 a2
// exactly); complex poles near z = -1.
const NamedBiquad kStateSpaceCases[] = {
    {"real poles", {0.2f, 0.1f, 0.05f, -1.2f, 0.35f}},
    {"complex LP2 1 kHz", {0.0039161f, 0.0078322f, 0.0039161f, -1.8153396f, 0.8310041f}},
    {"complex peaking", {1.05f, -1.6f, 0.7f, -1.6f, 0.75f}},
    {"double pole", {0.5f, -0.25f, 0.125f, -1.5f, 0.5625f}},
    {"complex near Nyquist", {0.3f, 0.6f, 0.3f, 1.7f, 0.8f}},
};

// Checks the transform in two ways, sample by sample against the direct form on noise and by
// transfer function at 33 frequencies. It then pins the layout of A for complex, real and double
// poles.
TEST(IirStateSpace, TransformsRunLikeTheDirectForms) {
    const int n = 5000;
    const std::vector<float> in = noise(n, 1);
    for (const NamedBiquad& c : kStateSpaceCases) {
        vz_iir_ss2 s;
        vz_iir_ss2transform(&s, &c.cf);
        // A fresh transform must leave the flag cleared, since the runners choose between their
        // two sections by it.
        EXPECT_EQ(s.switched, 0);
        EXPECT_EQ(s.direct, c.cf.b0);
        std::vector<float> a(n), b(n);
        float st[2] = {}, h[4] = {};
        // The same section is passed as current and as next, so the run does not depend on which
        // of the two the flag selects.
        vz_iir_ssfilter2(st, in.data(), a.data(), n, s, s);
        vz_iir_filter2(h, in.data(), b.data(), n, c.cf);
        double worst = 0.0;
        for (int i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(double(a[i]) - b[i]));
        // The double pole is split 1e-3 apart: its two states nearly cancel.
        const bool split = std::strcmp(c.name, "double pole") == 0;
        // Halves the weight of neither path: the sample error is judged as an absolute maximum on
        // noise of amplitude 0.5, and only the split double pole gets the looser bound.
        EXPECT_LE(worst, split ? 2e-3 : 1e-5) << c.name;
        double tf = 0.0;
        for (int i = 0; i <= 32; ++i) {
            // Steps of 750 Hz from DC up to and including 24 kHz, so both ends of the unit circle,
            // z = 1 and z = -1, are compared.
            const double f = 24000.0 * i / 32.0;
            tf = std::fmax(tf, std::abs(ss_response(s, f, 48000.0) - biquad_response(c.cf, f, 48000.0)));
        }
        EXPECT_LE(tf, split ? 1e-3 : 1e-5) << c.name;
    }
    // A complex pair becomes the rotation [[s, w], [-w, s]], s = -a1/2.
    vz_iir_ss2 s;
    vz_iir_ss2transform(&s, &kStateSpaceCases[1].cf);
    // For this case a1 = -1.8153396, so the diagonal is about 0.90767, the real part of the pole
    // pair.
    EXPECT_FLOAT_EQ(s.a11, -kStateSpaceCases[1].cf.a1 / 2.0f);
    EXPECT_EQ(s.a22, s.a11);
    EXPECT_EQ(s.a21, -s.a12);
    EXPECT_GT(s.a12, 0.0f);
    // The squared pole radius s^2 + w^2 must equal a2. Here 0.90767^2 is about 0.82386, which
    // leaves w^2 of about 0.00714 and w of about 0.0845 to reach 0.83100.
    EXPECT_NEAR(double(s.a11) * s.a11 + double(s.a12) * s.a12, kStateSpaceCases[1].cf.a2, 1e-6);
    // Real poles on the diagonal; the double pole split around 0.75.
    vz_iir_ss2transform(&s, &kStateSpaceCases[0].cf);
    // The larger root comes first: (1.2 + sqrt(1.44 - 1.4)) / 2 = 0.7 goes to a11 and the root
    // with the minus sign, 0.5, to a22. The zero off-diagonal terms checked below make the two
    // states independent.
    EXPECT_NEAR(s.a11, 0.7, 1e-6);
    EXPECT_NEAR(s.a22, 0.5, 1e-6);
    EXPECT_EQ(s.a12, 0.0f);
    EXPECT_EQ(s.a21, 0.0f);
    vz_iir_ss2transform(&s, &kStateSpaceCases[3].cf);
    // The discriminant is exactly 1.5^2 - 4 * 0.5625 = 0. The poles are moved 0.0005 to either
    // side of 0.75, so their sum stays 1.5 while their product drops by only 2.5e-7.
    EXPECT_NEAR(s.a11, 0.7505, 1e-6);
    EXPECT_NEAR(s.a22, 0.7495, 1e-6);
}

TEST(IirStateSpace, FirstOrderTransformRunsLikeTheSection) {
    const int n = 3000;
    const std::vector<float> in = noise(n, 2);
    // The corners move the pole across its range: close to 1 at 100 Hz, about 0 at 12 kHz, which
    // is fs/4, and negative at 20 kHz.
    for (float fc : {100.0f, 1000.0f, 12000.0f, 20000.0f}) {
        vz_iir_cfNf cf;
        vz_iir_hpbutterf(&cf, 1, fc, 48000.0f);
        vz_iir_ss1 s;
        vz_iir_ss1transform(&s, &cf.first);
        // The denominator 1 + a1 z^-1 has its root at -a1, and the direct gain is the first
        // feedforward coefficient. Both are expected exactly, as neither needs a rounded
        // operation.
        EXPECT_EQ(s.pole, -cf.first.a1);
        EXPECT_EQ(s.direct, cf.first.b0);
        std::vector<float> a(n), b(n);
        float st[1] = {}, h[2] = {};
        vz_iir_ssfilter1(st, in.data(), a.data(), n, s, s);
        vz_iir_filter1(h, in.data(), b.data(), n, cf.first);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << fc << " " << i;
    }
}

TEST(IirStateSpace, NotANumberDiscriminantWritesOnlyTheFlag) {
    vz_iir_ss2 s;
    // A known byte pattern is laid over the whole struct, so that a field the transform leaves
    // alone can be told from one it has written.
    std::memset(&s, 0x5A, sizeof s);
    const vz_iir_ss2 canary = s;
    // A NaN in a1 makes the discriminant NaN, and a NaN compares false with both "greater" and
    // "less". Neither the real-pole nor the complex-pole case can therefore be selected by such a
    // comparison.
    const vz_iir_cf2 bad = {1.0f, 0.0f, 0.0f, NAN, 0.5f};
    vz_iir_ss2transform(&s, &bad);
    EXPECT_EQ(s.switched, 0);
    // Only the bytes ahead of the flag are compared, since the flag itself is overwritten with 0.
    EXPECT_EQ(std::memcmp(&s, &canary, offsetof(vz_iir_ss2, switched)), 0);
}

// Runs `current` for a while on a sine, switches, and fits amplitude and
// phase of the output's last 4000 samples, which must be the steady state of
// `next` as designed.
template <typename SS, typename Switch, typename Run>
cplx fitted_steady_state(SS current, SS next, double f, Switch do_switch, Run run) {
    // Both sections arrive by value, so the switch below changes local copies only and the caller
    // can reuse the same unswitched pair for its next frequency.
    const int before = 3000, after = 10000;
    std::vector<float> x(static_cast<size_t>(before + after)), y(x.size());
    // One unbroken sine covers both runs. The input has no jump at the switch, so the change of
    // section is the only disturbance that has to die out.
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.8 * std::sin(2.0 * kPi * f * double(i) / 48000.0));
    // Two floats hold the state of a second-order section; a first-order run uses just the first.
    // The array is not cleared between the runs, because the next section must take over the state
    // it finds.
    float st[2] = {};
    run(st, x.data(), y.data(), before, current, next);
    do_switch(&current, &next);
    // The flag is set in current, not in next, and it makes the second run use next although the
    // arguments keep their order.
    EXPECT_EQ(current.switched, 1);
    run(st, x.data() + before, y.data() + before, after, current, next);
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    // 6000 of the 10000 samples after the switch are skipped to let the transient fade, and the
    // last 4000 are fitted. The absolute index i keeps the phase reference equal to that of the
    // input.
    for (size_t i = x.size() - 4000; i < x.size(); ++i) {
        const double w = 2.0 * kPi * f * double(i) / 48000.0, s = std::sin(w), c = std::cos(w);
        // Sums for the least-squares fit of y = a sin(w) + b cos(w). The cross term sc has to
        // stay: at 50 Hz a period is 960 samples, so 4000 samples are not a whole number of
        // periods and sine and cosine are not orthogonal.
        ss += s * s, sc += s * c, cc += c * c, ys += y[i] * s, yc += y[i] * c;
    }
    // Cramer's rule on the 2x2 normal equations. At 0 Hz or 24 kHz the sine would be zero at the
    // sample points and the determinant would vanish, so f has to lie strictly between them.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    // y = 0.8 |H| sin(w + arg H) = 0.8 (Re H sin + Im H cos)
    return cplx(a, b) / 0.8;
}

struct FirstOrderSwitch {
    const char* name;
    vz_iir_cf1 current, next;
};

// First-order low-pass as b0, b1, a1 from the bilinear constant K. For K = 0.8 this gives b0 = b1
// = 0.4444 and a1 = -0.2 / 1.8 = -1/9, so the pole is 1/9 and the DC gain is 0.8889 / (1 - 1/9) =
// 1.
vz_iir_cf1 lp1_of_K(double K) { return {float(K / (1 + K)), float(K / (1 + K)), float((K - 1) / (K + 1))}; }

// Kind 0 is low-pass, 1 high-pass, 2 low shelf and anything else high shelf; gain is read only by
// the shelves. With order 1 the whole design sits in cf.first, so that is all that needs
// returning.
vz_iir_cf1 design1(int kind, float fc, float gain = 0.0f) {
    vz_iir_cfNf cf;
    switch (kind) {
    case 0: vz_iir_lpbutterf(&cf, 1, fc, 48000.0f); break;
    case 1: vz_iir_hpbutterf(&cf, 1, fc, 48000.0f); break;
    case 2: vz_iir_lpshelvingf(&cf, 1, fc, gain, 48000.0f); break;
    default: vz_iir_hpshelvingf(&cf, 1, fc, gain, 48000.0f); break;
    }
    return cf.first;
}

// Each pair is checked twice. First the switched coefficients are inspected on copies, then the
// untouched pair is run through a live switch and the settled output is compared with the next
// design.
TEST(IirStateSpaceSwitch, FirstOrderSwitchRunsTheNextDesign) {
    const FirstOrderSwitch cases[] = {
        {"LP 1k -> LP 3k", design1(0, 1000.0f), design1(0, 3000.0f)},
        {"HP 200 -> HP 5k", design1(1, 200.0f), design1(1, 5000.0f)},
        {"LP -> HP", design1(0, 2000.0f), design1(1, 2000.0f)},
        {"low shelf +9 -> -9", design1(2, 800.0f, 9.0f), design1(2, 800.0f, -9.0f)},
        {"high shelf -6 -> +12", design1(3, 4000.0f, -6.0f), design1(3, 4000.0f, 12.0f)},
        {"LP K 0.5 -> K 0.8", lp1_of_K(0.5), lp1_of_K(0.8)},
        {"LP fs/4 (pole 0) -> LP 1k", design1(0, 12000.0f), design1(0, 1000.0f)},
        {"gain 0.5 (no state) -> LP 1k", {0.5f, 0.0f, 0.0f}, design1(0, 1000.0f)},
    };
    for (const FirstOrderSwitch& c : cases) {
        vz_iir_ss1 cur, next, designed;
        vz_iir_ss1transform(&cur, &c.current);
        vz_iir_ss1transform(&designed, &c.next);
        next = designed;
        // The switch writes to both arguments. Working on copies keeps cur and next unswitched for
        // the runs further down, which perform their own switch.
        vz_iir_ss1 cur_copy = cur, next_copy = next;
        vz_iir_ss1switch(&cur_copy, &next_copy);
        EXPECT_EQ(cur_copy.switched, 1) << c.name;
        // Same transfer function as designed; the pole never moves.
        EXPECT_EQ(next_copy.pole, designed.pole) << c.name;
        for (double f : {0.0, 1000.0, 10000.0, 24000.0})
            EXPECT_LE(std::abs(ss_response(next_copy, f, 48000.0) - first_response(c.next, f, 48000.0)), 2e-6)
                << c.name << " f " << f;
        // The state reaches the output through cgain alone. When that is zero, as for the pure
        // gain 0.5, there is no state contribution to preserve and next must stay byte for byte as
        // designed.
        if (cur.cgain == 0.0f) {
            EXPECT_EQ(std::memcmp(&next_copy, &designed, sizeof designed), 0) << c.name;
        } else {
            // next takes over the output gain of current, so the stored state adds the same amount
            // to the output just before and just after the change. As the pole and the response
            // are also fixed, bgain has to absorb the difference.
            EXPECT_EQ(next_copy.cgain, cur.cgain) << c.name;
        }
        for (double f : {50.0, 1500.0, 9000.0}) {
            // The original pair goes in, not the copies, because fitted_steady_state makes the
            // switch itself between its two runs.
            const cplx got = fitted_steady_state(cur, next, f, vz_iir_ss1switch,
                                                 [](float* s, const float* in, float* out, int n, vz_iir_ss1 a,
                                                    vz_iir_ss1 b) { vz_iir_ssfilter1(s, in, out, n, a, b); });
            EXPECT_LE(std::abs(got - first_response(c.next, f, 48000.0)), 1e-4) << c.name << " f " << f;
        }
    }
    // The numbers behind the similarity form: LP1(K 0.5) -> LP1(K 0.8) keeps
    // the pole 1/9 and unit DC gain.
    vz_iir_ss1 cur, next;
    const vz_iir_cf1 a = lp1_of_K(0.5), b = lp1_of_K(0.8);
    vz_iir_ss1transform(&cur, &a);
    vz_iir_ss1transform(&next, &b);
    // Before the switch the poles are 1/3 for K = 0.5 and 1/9 for K = 0.8. Afterwards next must
    // still hold its own pole and not the one of current.
    vz_iir_ss1switch(&cur, &next);
    EXPECT_NEAR(next.pole, 1.0 / 9.0, 1e-7);
    EXPECT_NEAR(std::abs(ss_response(next, 0.0, 48000.0)), 1.0, 1e-6);
}

struct SecondOrderSwitch {
    const char* name;
    vz_iir_cf2 current, next;
};

vz_iir_cf2 lp2(float fc) {
    vz_iir_cf2 c;
    vz_iir_lpbutter2(&c, fc, 48000.0f);
    return c;
}

TEST(IirStateSpaceSwitch, SecondOrderSwitchRunsTheNextDesign) {
    // Two sections with real poles: the first has 0.7 and 0.5, the second z^2 - 0.1z - 0.06 = (z -
    // 0.3)(z + 0.2), so one of its poles is negative.
    const vz_iir_cf2 real_07_05 = {0.2f, 0.1f, 0.05f, -1.2f, 0.35f};
    const vz_iir_cf2 real_03_m02 = {0.6f, -0.2f, 0.1f, -0.1f, -0.06f};
    vz_iir_cf2 peak;
    vz_iir_peaking(&peak, 2000.0f, 9.0f, 3.0f, 48000.0f);
    vz_iir_cf2 shelf;
    vz_iir_hfshelving2(&shelf, 3000.0f, -6.0f, 48000.0f);
    // The pairs cover each direction between real and complex poles. In the last one the numerator
    // equals the denominator, so b1 - b0 a1 and b2 - b0 a2 are both zero and the section is a
    // plain gain of 1.
    const SecondOrderSwitch cases[] = {
        {"LP2 1k -> LP2 4k", lp2(1000.0f), lp2(4000.0f)},
        {"complex -> real 0.7/0.5", lp2(2000.0f), real_07_05},
        {"real -> real", real_07_05, real_03_m02},
        {"real -> complex", real_03_m02, peak},
        {"peaking -> shelf", peak, shelf},
        {"pure gain (no state seen) -> LP2", {1.0f, -1.2f, 0.35f, -1.2f, 0.35f}, lp2(1000.0f)},
    };
    for (const SecondOrderSwitch& c : cases) {
        vz_iir_ss2 cur, next, designed;
        vz_iir_ss2transform(&cur, &c.current);
        vz_iir_ss2transform(&designed, &c.next);
        next = designed;
        vz_iir_ss2 cur_copy = cur, next_copy = next;
        vz_iir_ss2switch(&cur_copy, &next_copy);
        EXPECT_EQ(cur_copy.switched, 1) << c.name;
        // The direct path carries no state, so the switch has no reason to alter it and it must
        // match exactly.
        EXPECT_EQ(next_copy.direct, designed.direct) << c.name;
        for (int i = 0; i <= 16; ++i) {
            const double f = 24000.0 * i / 16.0;
            // The entries of A, B and C may all differ from the design after the switch, so the
            // response is compared instead of the fields. It does not depend on the basis chosen
            // for the state.
            EXPECT_LE(std::abs(ss_response(next_copy, f, 48000.0) - biquad_response(c.next, f, 48000.0)), 1e-5)
                << c.name << " f " << f;
        }
        // The poles stay: trace and determinant of A are those designed.
        EXPECT_NEAR(next_copy.a11 + next_copy.a22, designed.a11 + designed.a22, 1e-6) << c.name;
        // Trace and determinant fix the characteristic polynomial z^2 - trace z + det and with it
        // the poles, whatever the single entries are. For the 0.7/0.5 section they are 1.2 and
        // 0.35.
        EXPECT_NEAR(double(next_copy.a11) * next_copy.a22 - double(next_copy.a12) * next_copy.a21,
                    double(designed.a11) * designed.a22 - double(designed.a12) * designed.a21, 1e-6)
            << c.name;
        // Both output weights must be zero for the state to be invisible. With just one of them
        // zero the other state would still be heard, and the matching below would apply.
        const bool invisible = cur.c1 == 0.0f && cur.c2 == 0.0f;
        if (invisible) {
            EXPECT_EQ(std::memcmp(&next_copy, &designed, sizeof designed), 0) << c.name;
        } else {
            // The state is read as before: same C, same C A.
            EXPECT_EQ(next_copy.c1, cur.c1) << c.name;
            EXPECT_EQ(next_copy.c2, cur.c2) << c.name;
            // With no input, a state x gives the outputs C x and then C A x. Keeping both rows
            // means the old state rings on with the same first two samples under next; only later
            // samples follow the new poles. This is the first column of C A.
            EXPECT_NEAR(next_copy.c1 * next_copy.a11 + next_copy.c2 * next_copy.a21,
                        cur.c1 * cur.a11 + cur.c2 * cur.a21, 1e-5)
                << c.name;
            // The second column of C A, weighted by the second state.
            EXPECT_NEAR(next_copy.c1 * next_copy.a12 + next_copy.c2 * next_copy.a22,
                        cur.c1 * cur.a12 + cur.c2 * cur.a22, 1e-5)
                << c.name;
        }
        for (double f : {50.0, 1500.0, 9000.0}) {
            // The switch is applied to a running filter with a live state, which the coefficient
            // checks above do not exercise.
            const cplx got = fitted_steady_state(cur, next, f, vz_iir_ss2switch,
                                                 [](float* s, const float* in, float* out, int n, vz_iir_ss2 a,
                                                    vz_iir_ss2 b) { vz_iir_ssfilter2(s, in, out, n, a, b); });
            EXPECT_LE(std::abs(got - biquad_response(c.next, f, 48000.0)), 1e-4) << c.name << " f " << f;
        }
    }
}

// Shows that the flag in current alone picks the section, and that the state passes from one
// section to the other unconverted.
TEST(IirStateSpaceSwitch, RunnersUseCurrentUntilSwitched) {
    vz_iir_ss2 cur, next;
    const vz_iir_cf2 a = lp2(1000.0f), b = lp2(8000.0f);
    vz_iir_ss2transform(&cur, &a);
    vz_iir_ss2transform(&next, &b);
    const std::vector<float> in = noise(200, 3);
    std::vector<float> y(200), ya(200), yb(200);
    float s[2] = {}, sa[2] = {}, sb[2] = {};
    vz_iir_ssfilter2(s, in.data(), y.data(), 200, cur, next);
    // The reference passes current in both places, so next cannot influence it. Bitwise equality
    // then shows that next was ignored in the mixed call.
    vz_iir_ssfilter2(sa, in.data(), ya.data(), 200, cur, cur);
    EXPECT_EQ(std::memcmp(y.data(), ya.data(), sizeof(float) * 200), 0);
    // The flag is set by hand instead of calling vz_iir_ss2switch, which would rewrite next. That
    // way the second half can be compared with a plain run of the design.
    cur.switched = 1;
    vz_iir_ssfilter2(s, in.data(), y.data(), 200, cur, next);
    // sa is the state after the first 200 samples, while s has already been advanced by the
    // switched call. The reference run of next must start from that earlier point.
    std::memcpy(sb, sa, sizeof sb);
    vz_iir_ssfilter2(sb, in.data(), yb.data(), 200, next, next);
    EXPECT_EQ(std::memcmp(y.data(), yb.data(), sizeof(float) * 200), 0);
}

// -------------------------------------------------------- allpass runners

double energy(const std::vector<float>& v) {
    // The sum is kept in double: up to 120000 squares are added and the resulting ratios are
    // checked to 1e-4.
    double e = 0.0;
    for (float x : v) e += double(x) * x;
    return e;
}

// The section (a + z^-1) / (1 + a z^-1) reduces to z^-1 for a = 0. The first output is then the
// zeroed history, and each later one is the previous input with no rounding.
TEST(IirAllpass, FirstOrderWithZeroCoefficientIsAUnitDelay) {
    const std::vector<float> in = noise(100, 4);
    std::vector<float> out(100);
    float h[2] = {};
    vz_iir_apfilter1(h, in.data(), out.data(), 100, 0.0f);
    EXPECT_EQ(out[0], 0.0f);
    for (int i = 1; i < 100; ++i) EXPECT_EQ(out[size_t(i)], in[size_t(i - 1)]);
}

// An allpass has gain one at each frequency, so by Parseval's theorem the total energy out equals
// the energy in, provided the ringing has been collected as well.
TEST(IirAllpass, EveryRunnerPreservesEnergy) {
    const int n = 100000, tail = 20000;
    std::vector<float> in = noise(n, 5), in_im = noise(n, 6);
    // The zero tail lets the sections empty their histories into the output. Without it the energy
    // still stored at the end would be missing from the ratio. The pair in sec has radius
    // sqrt(0.81) = 0.9, which is long gone after 20000 samples.
    in.resize(n + tail, 0.0f);
    in_im.resize(n + tail, 0.0f);
    const int total = n + tail;
    const double e_in = energy(in), e_in_c = e_in + energy(in_im);
    std::vector<float> out(static_cast<size_t>(total)), out_im(static_cast<size_t>(total));
    const vz_iir_ap2 sec = {-1.6f, 0.81f};
    struct Case {
        const char* name;
        std::function<double()> run; // energy out / energy in
    };
    const Case cases[] = {
        {"apfilter1",
         [&] {
             float h[2] = {};
             vz_iir_apfilter1(h, in.data(), out.data(), total, -0.7f);
             return energy(out) / e_in;
         }},
        {"apfilter2",
         [&] {
             float h[4] = {};
             vz_iir_apfilter2(h, in.data(), out.data(), total, sec);
             return energy(out) / e_in;
         }},
        {"apfilter12",
         [&] {
             float h1[2] = {}, h2[4] = {};
             vz_iir_apfilter12(h1, h2, in.data(), out.data(), total, 0.5f, sec);
             return energy(out) / e_in;
         }},
        {"apfilter22",
         [&] {
             float h[6] = {};
             // The runner moves the caller's pointer past the history it used, so it gets a
             // separate cursor and h itself stays in place.
             float* c = h;
             const float k[4] = {-1.6f, 0.81f, 0.3f, -0.4f};
             vz_iirapfilter22(k, &c, in.data(), out.data(), total);
             return energy(out) / e_in;
         }},
        {"capfilter1",
         [&] {
             float h[4] = {};
             vz_iir_capfilter1(h, in.data(), in_im.data(), out.data(), out_im.data(), total, 0.3f, -0.5f);
             // A complex section trades energy between the real and imaginary parts, so only the
             // sum over both is preserved and it is set against the sum of both inputs.
             return (energy(out) + energy(out_im)) / e_in_c;
         }},
        {"compevenfilters",
         [&] {
             vz_iir_capN cap;
             std::memset(&cap, 0, sizeof cap);
             cap.count = 8;
             // The weight has magnitude sqrt(0.36 + 0.64) = 1, so it rotates the output without
             // changing its energy.
             cap.weight = {0.6f, -0.8f};
             for (int k = 0; k < 8; ++k) cap.coef[k] = {0.1f * float(k) - 0.4f, 0.5f - 0.12f * float(k)};
             // Four floats of history for each of the eight sections.
             float st[32] = {};
             vz_iir_compevenfilters(st, in.data(), out.data(), out_im.data(), total, cap);
             return (energy(out) + energy(out_im)) / e_in;
         }},
    };
    // The lambdas share the output buffers, which works because each one computes its ratio before
    // the next one runs.
    for (const Case& c : cases) EXPECT_NEAR(c.run(), 1.0, 1e-4) << c.name;
}

TEST(IirAllpass, CascadesEqualTheirSectionsBitForBit) {
    const int n = 1000;
    const std::vector<float> in = noise(n, 7);
    const vz_iir_ap2 s1 = {-1.2f, 0.6f}, s2 = {0.4f, 0.3f};
    std::vector<float> a(n), b(n);
    float h1[2] = {}, h2[4] = {}, g1[2] = {}, g2[4] = {};
    vz_iir_apfilter12(h1, h2, in.data(), a.data(), n, -0.3f, s1);
    vz_iir_apfilter1(g1, in.data(), b.data(), n, -0.3f);
    // The second section runs in place on the output of the first, so this also relies on
    // apfilter2 accepting the same buffer for input and output.
    vz_iir_apfilter2(g2, b.data(), b.data(), n, s1);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(h1, g1, sizeof h1), 0);
    EXPECT_EQ(std::memcmp(h2, g2, sizeof h2), 0);

    // Two channels with one cursor: each call takes the next history block.
    const float coef[4] = {s1.a1, s1.a2, s2.a1, s2.a2};
    const std::vector<float> in2 = noise(n, 8);
    // Six floats per channel: two sections in series share the pair between them, since the
    // outputs of the first are the inputs of the second.
    float hist[12] = {};
    std::vector<float> c1(n), c2(n);
    for (int half = 0; half < 2; ++half) {
        // The cursor goes back to the start for each block, so both channels find the history they
        // left in the previous one. Carrying it on instead would run past the twelve floats.
        float* cursor = hist;
        vz_iirapfilter22(coef, &cursor, in.data() + half * 500, c1.data() + half * 500, 500);
        EXPECT_EQ(cursor, hist + 6);
        vz_iirapfilter22(coef, &cursor, in2.data() + half * 500, c2.data() + half * 500, 500);
        EXPECT_EQ(cursor, hist + 12);
    }
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float>& x = ch ? in2 : in;
        std::vector<float> r(n);
        float p[4] = {}, q[4] = {};
        vz_iir_apfilter2(p, x.data(), r.data(), n, s1);
        // A copy of the first section's output, taken before the next call overwrites r in place.
        const std::vector<float> mid = r;
        vz_iir_apfilter2(q, r.data(), r.data(), n, s2);
        EXPECT_EQ(std::memcmp((ch ? c2 : c1).data(), r.data(), n * sizeof(float)), 0) << ch;
        const float* h = hist + 6 * ch;
        // {x1, x2, m1, m2, y1, y2}
        EXPECT_EQ(h[0], p[0]);
        EXPECT_EQ(h[1], p[1]);
        EXPECT_EQ(h[2], p[2]);
        EXPECT_EQ(h[3], p[3]);
        // m1 is the latest output of the first section, so it must equal the last sample of the
        // intermediate signal.
        EXPECT_EQ(h[2], mid[size_t(n - 1)]);
        // Only the output half of the second section's own history is compared here. Its input
        // half, q[0] and q[1], corresponds to m1 and m2, already matched through p[2] and p[3].
        EXPECT_EQ(h[4], q[2]);
        EXPECT_EQ(h[5], q[3]);
    }
}

TEST(IirAllpass, ComplexCascadeEqualsItsSectionsTimesTheWeight) {
    for (int count = 0; count <= 8; ++count)
        for (int n : {1, 2, 3, 7, 8, 9, 480}) {
            vz_iir_capN cap;
            std::memset(&cap, 0, sizeof cap);
            cap.count = count;
            cap.weight = {0.6f, 0.8f};
            for (int k = 0; k < 8; ++k) cap.coef[k] = {0.1f * float(k) - 0.4f, 0.5f - 0.1f * float(k)};
            const std::vector<float> in = noise(n, 9 + unsigned(n));
            float st[32], ref_st[32];
            // The histories start with distinct nonzero values, including those of sections beyond
            // count. The reference leaves those extra ones alone, so the final comparison also
            // shows that unused sections are not touched.
            for (int i = 0; i < 32; ++i) st[i] = ref_st[i] = 0.01f * float(i);
            std::vector<float> lp(static_cast<size_t>(n)), hp(static_cast<size_t>(n)), re(in),
                im(static_cast<size_t>(n), 0.0f);
            // The second call starts from the histories left by the first, so a wrongly stored
            // state shows up in the output as well as in the comparison of st.
            for (int call = 0; call < 2; ++call) {
                vz_iir_compevenfilters(st, in.data(), lp.data(), hp.data(), n, cap);
                re = in;
                std::fill(im.begin(), im.end(), 0.0f);
                // The reference runs one section at a time over the whole block and in place,
                // starting from a zero imaginary part because the input is real.
                for (int k = 0; k < count; ++k)
                    vz_iir_capfilter1(ref_st + 4 * k, re.data(), im.data(), re.data(), im.data(), n, cap.coef[k].re,
                                      cap.coef[k].im);
                for (int i = 0; i < n; ++i) {
                    // The real part of (re + j im)(0.6 + j 0.8), with the imaginary part checked
                    // next. For re = 1 and im = 0 the outputs are 0.6 and 0.8. The comparison is
                    // exact, so the cascade must round just as this expression does.
                    ASSERT_EQ(lp[size_t(i)], re[size_t(i)] * 0.6f - im[size_t(i)] * 0.8f) << count << " " << n;
                    ASSERT_EQ(hp[size_t(i)], im[size_t(i)] * 0.6f + re[size_t(i)] * 0.8f) << count << " " << n;
                }
                ASSERT_EQ(std::memcmp(st, ref_st, sizeof st), 0) << count << " " << n;
            }
        }
    // No sections and unit weight: lp = in, hp = 0; in place on lp too.
    vz_iir_capN cap;
    std::memset(&cap, 0, sizeof cap);
    cap.weight = {1.0f, 0.0f};
    // hp is filled with 5 beforehand, so the zeros expected below must really have been written.
    std::vector<float> in = noise(64, 10), lp(64), hp(64, 5.0f);
    float st[4] = {};
    vz_iir_compevenfilters(st, in.data(), lp.data(), hp.data(), 64, cap);
    EXPECT_EQ(std::memcmp(lp.data(), in.data(), 64 * sizeof(float)), 0);
    for (float v : hp) EXPECT_EQ(v, 0.0f);
}

TEST(IirAllpass, CountsOutsideTheRecordWriteNothing) {
    // The size leaves no padding and no room for a ninth coefficient: 4 + 8 + 64 = 76 bytes. A
    // count above 8 would make a loop over coef read past the record.
    static_assert(sizeof(vz_iir_capN) == 4 + 8 + 8 * 8, "count, weight and eight coefficients");
    // -1 and 9 lie directly outside the accepted range 0 to 8, and 1000 is far beyond it.
    for (int count : {-1, 9, 1000}) {
        vz_iir_capN cap;
        std::memset(&cap, 0, sizeof cap);
        cap.count = count;
        cap.weight = {1.0f, 0.0f};
        const std::vector<float> in = noise(16, 11);
        std::vector<float> lp(16, 7.0f), hp(16, 7.0f);
        // Eight sections use 32 floats. The extra room means that writes for a ninth section,
        // floats 32 to 35, would fall inside the array and be seen by the comparison.
        float st[40];
        std::memset(st, 0x5A, sizeof st);
        float canary[40];
        std::memcpy(canary, st, sizeof st);
        vz_iir_compevenfilters(st, in.data(), lp.data(), hp.data(), 16, cap);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(lp[size_t(i)] == 7.0f && hp[size_t(i)] == 7.0f) << count;
        EXPECT_EQ(std::memcmp(st, canary, sizeof st), 0) << count;
    }
}

// Every allpass and state-space runner streams across block splits.
TEST(IirAllpass, RunnersStreamAcrossBlockSplits) {
    // 960 is the sum of the block lengths used below: 1 + 2 + 97 + 0 + 300 + 480 + 80. A change to
    // either must keep them equal, or the pieces would not cover the whole signal.
    const int n = 960;
    const std::vector<float> in = noise(n, 12), in_im = noise(n, 13);
    vz_iir_ss1 s1;
    vz_iir_ss2 s2;
    const vz_iir_cf1 c1 = {0.3f, 0.2f, -0.5f};
    const vz_iir_cf2 c2 = lp2(3000.0f);
    vz_iir_ss1transform(&s1, &c1);
    vz_iir_ss2transform(&s2, &c2);
    vz_iir_cfNf lp5;
    vz_iir_lpbutterf(&lp5, 5, 3000.0f, 48000.0f);
    vz_iir_apNf b1, b2;
    vz_iir_apoddtransform(&b1, &b2, lp5);
    vz_iir_capN cap;
    std::memset(&cap, 0, sizeof cap);
    cap.count = 5;
    cap.weight = {0.0f, 1.0f};
    for (int k = 0; k < 5; ++k) cap.coef[k] = {0.5f - 0.2f * float(k), 0.1f * float(k)};
    const vz_iir_ap2 sec = {-1.0f, 0.5f};
    const float k22[4] = {-1.0f, 0.5f, 0.2f, 0.1f};
    // One scratch history serves all runners that take a plain float array, and it is cleared
    // before each pass. apfilter12 needs two histories and places the second at h + 8.
    float h[64];
    vz_iir_stateNf st1, st2;
    // out2 receives the second output of two-output runners.
    std::vector<float> out2(static_cast<size_t>(n));
    struct Case {
        const char* name;
        std::function<void(int at, float* out, int len)> run;
    };
    // Each entry reads its input and writes out2 at offset at, but the pointer o has already been
    // advanced by the caller and must not be offset again.
    const Case cases[] = {
        {"ssfilter1", [&](int at, float* o, int len) { vz_iir_ssfilter1(h, in.data() + at, o, len, s1, s1); }},
        {"ssfilter2", [&](int at, float* o, int len) { vz_iir_ssfilter2(h, in.data() + at, o, len, s2, s2); }},
        {"apfilter1", [&](int at, float* o, int len) { vz_iir_apfilter1(h, in.data() + at, o, len, 0.4f); }},
        {"apfilter2", [&](int at, float* o, int len) { vz_iir_apfilter2(h, in.data() + at, o, len, sec); }},
        {"apfilter12",
         [&](int at, float* o, int len) { vz_iir_apfilter12(h, h + 8, in.data() + at, o, len, 0.4f, sec); }},
        {"apfilter22",
         [&](int at, float* o, int len) {
             float* c = h;
             vz_iirapfilter22(k22, &c, in.data() + at, o, len);
         }},
        {"capfilter1",
         [&](int at, float* o, int len) {
             vz_iir_capfilter1(h, in.data() + at, in_im.data() + at, o, out2.data() + at, len, 0.2f, 0.6f);
         }},
        {"compoddfilters",
         [&](int at, float* o, int len) {
             vz_iir_compoddfilters(&st1, &st2, in.data() + at, o, out2.data() + at, len, b1, b2);
         }},
        {"compevenfilters",
         [&](int at, float* o, int len) { vz_iir_compevenfilters(h, in.data() + at, o, out2.data() + at, len, cap); }},
    };
    for (const Case& c : cases) {
        std::vector<float> whole(n), pieces(n), whole2(n);
        std::memset(h, 0, sizeof h);
        std::memset(&st1, 0, sizeof st1);
        std::memset(&st2, 0, sizeof st2);
        c.run(0, whole.data(), n);
        // The second output is copied before the split pass writes over out2. Runners with a
        // single output leave out2 alone, so for them this comparison holds trivially.
        whole2 = out2;
        std::memset(h, 0, sizeof h);
        std::memset(&st1, 0, sizeof st1);
        std::memset(&st2, 0, sizeof st2);
        int at = 0;
        // The lengths include single samples, odd sizes and an empty block. The empty one must
        // leave the history unchanged for the following block to join up.
        for (int len : {1, 2, 97, 0, 300, 480, 80}) {
            c.run(at, pieces.data() + at, len);
            at += len;
        }
        EXPECT_EQ(std::memcmp(whole.data(), pieces.data(), n * sizeof(float)), 0) << c.name;
        EXPECT_EQ(std::memcmp(whole2.data(), out2.data(), n * sizeof(float)), 0) << c.name;
    }
}

// ------------------------------------------------- complementary pairs

// The corner up to which the split of an odd Butterworth low-pass of order N
// is reliable from float sections (see vz_iir_apoddtransform).
double split_limit(int N) {
    // The limits are fractions of the sampling rate, and they fall as the order rises. The default
    // serves order 9 in the one caller: 0.34 is 16320 Hz at 48 kHz.
    switch (N) {
    case 1: return 0.49;
    case 3: return 0.48;
    case 5: return 0.42;
    case 7: return 0.38;
    default: return 0.34;
    }
}

// DFT of a real sequence at bin k, in double, with a twiddle table of the
// sequence's length.
cplx dft(const std::vector<float>& x, const std::vector<cplx>& twiddle, int k) {
    cplx acc = 0.0;
    const size_t L = x.size();
    // m follows n * k modulo L by adding k and wrapping, so the large product is never formed and
    // the table needs only L entries. For k = 3 and L = 4096 the index after 1365 is 4095 + 3 -
    // 4096 = 2.
    for (size_t n = 0, m = 0; n < L; ++n, m = (m + size_t(k)) % L) acc += double(x[n]) * twiddle[m];
    return acc;
}

TEST(IirComplementary, OddButterworthPairsAreDoublyComplementary) {
    // Indexed by the order N; the zeros at even orders are not used. Order 5 splits into 3 and 2,
    // order 9 into 5 and 4, so the first branch is the one of odd order.
    const int expected_branch1[10] = {0, 1, 0, 1, 0, 3, 0, 3, 0, 5};
    const int L = 4096;
    const double fs = 48000.0;
    std::vector<cplx> twiddle(L);
    for (int m = 0; m < L; ++m) twiddle[size_t(m)] = std::polar(1.0, -2.0 * kPi * m / L);
    int checked = 0;
    for (int N = 1; N <= 9; N += 2)
        for (double r : {0.05, 0.2, 0.3, 0.45}) {
            if (r > split_limit(N)) continue;
            vz_iir_cfNf cf;
            std::memset(&cf, 0, sizeof cf);
            vz_iir_lpbutterf(&cf, unsigned(N), float(r * fs), float(fs));
            vz_iir_apNf b1, b2;
            vz_iir_apoddtransform(&b1, &b2, cf);
            EXPECT_EQ(b1.order, expected_branch1[N]) << N << " " << r;
            EXPECT_EQ(b2.order, N - expected_branch1[N]) << N << " " << r;
            std::vector<float> x(L, 0.0f), lp(L), hp(L);
            // With a unit impulse as input and zeroed states, the DFT of each output is that
            // output's frequency response, as long as the response has died away within the 4096
            // samples.
            x[0] = 1.0f;
            vz_iir_stateNf s1 = {}, s2 = {};
            vz_iir_compoddfilters(&s1, &s2, x.data(), lp.data(), hp.data(), L, b1, b2);
            double lp_err = 0.0, power_err = 0.0;
            // Each fourth bin from DC to L / 2, which is half the sampling rate. The signals are
            // real, so the upper half of the spectrum would add nothing.
            for (int k = 0; k <= L / 2; k += 4) {
                const cplx A = dft(lp, twiddle, k), B = dft(hp, twiddle, k);
                lp_err = std::fmax(lp_err, std::abs(A - iirtest::response(cf, fs * k / L, fs)));
                // The power gains of the two outputs must add up to one. At the Butterworth
                // corner, for instance, the low-pass has half the power, so the other output must
                // have the other half.
                power_err = std::fmax(power_err, std::fabs(std::norm(A) + std::norm(B) - 1.0));
            }
            EXPECT_LE(lp_err, 1e-4) << "N " << N << " fc " << r << " fs";
            EXPECT_LE(power_err, 1e-4) << "N " << N << " fc " << r << " fs";
            ++checked;
        }
    // Five orders times four corners are 20 cases. The corner 0.45 exceeds the limits of orders 5,
    // 7 and 9, which leaves 17, so an edit that skips more cases by accident is noticed.
    EXPECT_EQ(checked, 17);
}

// With branch two of order 0 the input itself is the second path. The allpass has gain 1 at DC and
// -1 at half the sampling rate, so the half sum gives 1 and 0 there and the half difference 0 and
// -1.
TEST(IirComplementary, OrderOneIsTheHalfSumWithTheAllpass) {
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 1, 3000.0f, 48000.0f);
    vz_iir_apNf b1, b2;
    vz_iir_apoddtransform(&b1, &b2, cf);
    ASSERT_EQ(b1.order, 1);
    ASSERT_EQ(b2.order, 0);
    // The allpass has the same pole as the low-pass, so its coefficient is a1 without further
    // arithmetic and can be compared exactly.
    EXPECT_EQ(b1.first, cf.first.a1);
    const std::vector<float> in = noise(500, 14);
    std::vector<float> lp(500), hp(500), ap(500);
    vz_iir_stateNf s1 = {}, s2 = {};
    vz_iir_compoddfilters(&s1, &s2, in.data(), lp.data(), hp.data(), 500, b1, b2);
    float h[2] = {};
    vz_iir_apfilter1(h, in.data(), ap.data(), 500, b1.first);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(lp[size_t(i)], (in[size_t(i)] + ap[size_t(i)]) / 2.0f);
        EXPECT_EQ(hp[size_t(i)], (ap[size_t(i)] - in[size_t(i)]) / 2.0f);
    }
}

TEST(IirComplementaryDeathTest, EvenOrderDecomposition) {
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 4, 3000.0f, 48000.0f);
    vz_iir_apNf b1, b2;
    // The call ends the process, so googletest runs it in a child process and checks there both
    // the exit code and the complete stderr text, including the final newline.
    EXPECT_EXIT(vz_iir_apoddtransform(&b1, &b2, cf), testing::ExitedWithCode(255),
                testing::Eq(std::string(
                    "ERROR: vz_iir_apoddtransform should only be called for odd order filters (4 found)\n")));
}

// ------------------------------------------------------------ real time

TEST(IirRealTime, NothingButTheUnwrapAllocatesOrPrints) {
    // The buffers are allocated before the counting scope opens, so their heap use is not charged
    // to the library.
    std::vector<float> buf = noise(480, 15), b2(480), b3(480);
    const std::string printed = testsupport::captureStderr([&] {
        // The counter covers the rest of this lambda. Anything added below must use stack objects
        // only, or its own allocation would make the check fail.
        testsupport::AllocationScope scope;
        vz_iir_cfN d;
        vz_iir_cfNf c, f;
        vz_iir_cf2 q;
        vz_iir_cf3 q3;
        vz_iir_lpbutter(&d, 9, 1000.0f, 48000.0f);
        vz_iir_hpbutter(&d, 5, 1000.0f, 48000.0f);
        vz_iir_lpshelving(&d, 4, 1000.0f, -6.0f, 48000.0f);
        vz_iir_hpshelving(&d, 4, 1000.0f, 6.0f, 48000.0f);
        vz_iir_lplinkriley(&d, 8, 1000.0f, 48000.0f);
        vz_iir_hplinkriley(&d, 6, 1000.0f, 48000.0f);
        vz_iir_lpbutter1(&q, 1000.0f, 48000.0f);
        vz_iir_hpbutter1(&q, 1000.0f, 48000.0f);
        vz_iir_lpbutter2(&q, 1000.0f, 48000.0f);
        vz_iir_hpbutter2(&q, 1000.0f, 48000.0f);
        vz_iir_lfshelving1(&q, 1000.0f, 6.0f, 48000.0f);
        vz_iir_hfshelving1(&q, 1000.0f, -6.0f, 48000.0f);
        vz_iir_lfshelving2(&q, 1000.0f, -6.0f, 48000.0f);
        vz_iir_hfshelving2(&q, 1000.0f, 6.0f, 48000.0f);
        // The one history is reused by sections of different kinds without clearing. That is
        // enough here, as no output values are compared.
        float h[64] = {};
        vz_iir_filter1(h, buf.data(), buf.data(), 480, {0.5f, 0.5f, 0.0f});
        vz_iir_filter2(h, buf.data(), buf.data(), 480, q);
        vz_iir_cfNtocfX(&q3, &d);
        vz_iir_filter3(h, buf.data(), buf.data(), 480, {0.1f, 0.1f, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f});
        // 240 frames of two channels fill the 480 floats of the buffer exactly.
        vz_iir_filter2_mch(h, buf.data(), buf.data(), 240, 2, q);
        vz_iir_stateN sN = {};
        vz_iir_filterN(&sN, buf.data(), buf.data(), 480, d);
        vz_iir_cfN_to_cfNf(&c, &d);
        // This replaces the converted design in c with one of order 7. It has to be odd, because
        // apoddtransform further down ends the process for an even order.
        vz_iir_lpbutterf(&c, 7, 3000.0f, 48000.0f);
        // The volatile sink keeps the results observable, so the compiler cannot drop the response
        // calculations.
        volatile float sink = vz_iir_freqresponseN(48000.0f, 100.0f, d) + vz_iir_phaseresponseNf(48000.0f, 100.0f, c) +
                              vz_iir_groupdelay2(48000.0f, 100.0f, q) +
                              vz_iir_analogpeakingresponse(1.0f, 3.0f, 1.0f, 2.0f) +
                              vz_iir_analoglowshelvingresponse(2, 1.0f, 3.0f, 2.0f);
        (void)sink;
        const double coef[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        double re[9], im[9];
        vz_iir_rootpolynomial(coef, 9, re, im);
        vz_iir_factorization(&d, &f);
        double rr[2], ri[2];
        vz_iir_rootsecondorder(coef, nullptr, rr, ri);
        vz_iir_bpbutterf(&f, 4, 300.0f, 3000.0f, 48000.0f);
        vz_iir_bsbutterf(&f, 3, 300.0f, 3000.0f, 48000.0f);
        vz_iir_ss1 s1, t1;
        vz_iir_ss2 s2, t2;
        vz_iir_ss1transform(&s1, &c.first);
        vz_iir_ss1transform(&t1, &c.first);
        vz_iir_ss2transform(&s2, &q);
        vz_iir_ss2transform(&t2, &c.biquad[0]);
        // Switching before the runs sets the flag in s1 and s2, so the two runners below take the
        // path that uses the next section.
        vz_iir_ss1switch(&s1, &t1);
        vz_iir_ss2switch(&s2, &t2);
        vz_iir_ssfilter1(h, buf.data(), b2.data(), 480, s1, t1);
        vz_iir_ssfilter2(h, buf.data(), b2.data(), 480, s2, t2);
        vz_iir_apfilter1(h, buf.data(), b2.data(), 480, 0.3f);
        vz_iir_apfilter2(h, buf.data(), b2.data(), 480, {0.3f, 0.2f});
        vz_iir_apfilter12(h, h + 2, buf.data(), b2.data(), 480, 0.3f, {0.3f, 0.2f});
        const float k22[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        float* cursor = h;
        vz_iirapfilter22(k22, &cursor, buf.data(), b2.data(), 480);
        vz_iir_capfilter1(h, buf.data(), b2.data(), b2.data(), b3.data(), 480, 0.3f, 0.1f);
        vz_iir_apNf a1, a2;
        vz_iir_apoddtransform(&a1, &a2, c);
        vz_iir_stateNf st1 = {}, st2 = {};
        vz_iir_compoddfilters(&st1, &st2, buf.data(), b2.data(), b3.data(), 480, a1, a2);
        vz_iir_capN cap;
        std::memset(&cap, 0, sizeof cap);
        cap.count = 8;
        cap.weight = {1.0f, 0.0f};
        vz_iir_compevenfilters(h, buf.data(), b2.data(), b3.data(), 480, cap);
        vz_iir_apeventransform(&cap, c);
        vz_iir_powcomp(&f, c);
        vz_iir_bpbutter(&d, 2, 1.0f, 2.0f, 48000.0f);
        vz_iir_bsbutter(&d, 2, 1.0f, 2.0f, 48000.0f);
        // Read while the scope is still open and after the last library call, so all of the calls
        // above are counted.
        EXPECT_EQ(scope.allocations(), 0);
    });
    EXPECT_EQ(printed, "");
}

} // namespace
