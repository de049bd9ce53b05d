// Frequency responses, analog prototypes, polynomial roots (against Eigen's
// eigenvalue solver), factorisation, the quadratic solver and phase
// unwrapping (against numpy).
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <unsupported/Eigen/Polynomials>
#include <vector>

#include "abdec/common/iir/vz_iir.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"
#include "tests/toolkit/iir_helpers.h"

using iirtest::cplx;
using iirtest::kPi;
using iirtest::response;

namespace {

// ---------------------------------------------------------------- responses

struct ResponseFixture {
    // One filter in two forms with reference values at 32 frequencies: mag, phase and delay belong
    // to the direct form b, a, and the fields with a leading c to the cascade in sections.
    const char* name;
    double fs;
    int order;
    double b[10], a[10];
    // Nonzero means sections[0] is a first-order section; the remaining rows are biquads.
    int first_order;
    int nsections;
    // Each row is b0, b1, b2, a1, a2. A first-order row uses only entries 0, 1 and 3.
    double sections[5][5];
    double f[32];
    double mag[32], phase[32], delay[32];
    double cmag[32], cphase[32], cdelay[32];
};

const ResponseFixture kResponses[] = {
#include "tests/toolkit/fixtures/iir/responses.inc"
};

// Fixtures keep the denominator's leading coefficient in a[0], whereas the library struct leaves
// it out and takes it as 1. So a[k] moves to d.a[k - 1].
vz_iir_cfN direct_of(const ResponseFixture& fx) {
    vz_iir_cfN d;
    std::memset(&d, 0, sizeof d);
    // Clears the coefficients above the order, which the loops do not write.
    d.order = fx.order;
    for (int k = 0; k <= fx.order; ++k) d.b[k] = float(fx.b[k]);
    for (int k = 1; k <= fx.order; ++k) d.a[k - 1] = float(fx.a[k]);
    return d;
}

vz_iir_cf2 biquad_of(const double* s) { return {float(s[0]), float(s[1]), float(s[2]), float(s[3]), float(s[4])}; }

vz_iir_cfNf cascade_of(const ResponseFixture& fx) {
    vz_iir_cfNf c;
    std::memset(&c, 0, sizeof c);
    int k = 0, order = 0;
    if (fx.first_order) {
        c.first = {float(fx.sections[0][0]), float(fx.sections[0][1]), float(fx.sections[0][3])};
        k = 1;
        order = 1;
    }
    // k walks the fixture rows and q the biquads, which differ by one when a first-order section
    // comes first. Order 3 has two rows: row 0 fills first, row 1 fills biquad[0], and order goes
    // 1, 3.
    for (int q = 0; k < fx.nsections; ++k, ++q, order += 2) c.biquad[q] = biquad_of(fx.sections[k]);
    c.order = order;
    return c;
}

// Measures the shorter way round the circle. 3.1 and -3.1 differ by 6.2, which the remainder
// brings to about -0.083, so phases on either side of the cut at pi count as close.
double phase_distance(double a, double b) {
    const double d = std::remainder(a - b, 2.0 * kPi);
    return std::fabs(d);
}

struct Tolerance {
    // Each bound is multiplied by a scale in expect_response, except phase, which is absolute in
    // radians.
    double mag, phase, delay;
};
const Tolerance kTol = {1e-4, 1e-4, 1e-3};
// The direct form of the 1 kHz low-pass sums its denominator from terms of
// size up to 5 that cancel to some 1e-5 in the passband; single-precision
// sums of cosf/sinf terms leave about 1.5e-3 there (its cascade: 1e-5).
const Tolerance kIllConditionedTol = {3e-3, 3e-3, 3e-3};

// The magnitude relative to its size, the phase modulo 2 pi, the group delay
// relative to its size where it is large (the LP4 passband edge peaks near
// 40 samples).
void expect_response(const char* what, const ResponseFixture& fx, const Tolerance& tol, int i, float mag, float ph,
                     float gd, const double* rm, const double* rp, const double* rd) {
    // The floor of 1e-3 turns the relative test into an absolute one deep in the stopband, where a
    // ratio to a nearly zero reference would mean nothing. The delay below has a floor of one
    // sample for the same reason.
    EXPECT_LE(std::fabs(mag - rm[i]), tol.mag * std::fmax(rm[i], 1e-3)) << what << " " << fx.name << " f " << fx.f[i];
    EXPECT_LE(phase_distance(ph, rp[i]), tol.phase) << what << " " << fx.name << " f " << fx.f[i];
    EXPECT_LE(std::fabs(gd - rd[i]), tol.delay * std::fmax(1.0, std::fabs(rd[i])))
        << what << " " << fx.name << " f " << fx.f[i];
}

TEST(IirResponseScipy, NineResponseFunctionsMatchFreqzAndGroupDelay) {
    // Pins the number of fixtures, so that a shortened include cannot pass by testing less.
    ASSERT_EQ(sizeof kResponses / sizeof kResponses[0], 3u);
    for (const ResponseFixture& fx : kResponses) {
        const float fs = float(fx.fs);
        const vz_iir_cfN d = direct_of(fx);
        const vz_iir_cfNf c = cascade_of(fx);
        ASSERT_EQ(c.order, fx.order) << fx.name;
        for (int i = 0; i < 32; ++i) {
            const float f = float(fx.f[i]);
            // Only the direct form of the order 4 filter gets the wide bounds; its cascade stays
            // on kTol.
            const Tolerance& dtol = (fx.order == 4) ? kIllConditionedTol : kTol;
            expect_response("direct", fx, dtol, i, vz_iir_freqresponseN(fs, f, d), vz_iir_phaseresponseN(fs, f, d),
                            vz_iir_groupdelayN(fs, f, d), fx.mag, fx.phase, fx.delay);
            expect_response("cascade", fx, kTol, i, vz_iir_freqresponseNf(fs, f, c), vz_iir_phaseresponseNf(fs, f, c),
                            vz_iir_groupdelayNf(fs, f, c), fx.cmag, fx.cphase, fx.cdelay);
            // An order 2 cascade is a single biquad, so the biquad functions must meet the
            // cascade's reference values.
            if (fx.order == 2) {
                const vz_iir_cf2 b = c.biquad[0];
                expect_response("biquad", fx, kTol, i, vz_iir_freqresponse2(fs, f, b), vz_iir_phaseresponse2(fs, f, b),
                                vz_iir_groupdelay2(fs, f, b), fx.cmag, fx.cphase, fx.cdelay);
            }
        }
    }
}

TEST(IirResponse, LowPassOfOrderThreeInAllThreeForms) {
    vz_iir_cfN d;
    vz_iir_cfNf c;
    vz_iir_lpbutter(&d, 3, 12000.0f, 48000.0f);
    // The same filter is designed as a cascade here and reached by factoring the direct form
    // below, so design and factorisation are held to the same three points.
    vz_iir_lpbutterf(&c, 3, 12000.0f, 48000.0f);
    vz_iir_cfNf f;
    std::memset(&f, 0, sizeof f);
    vz_iir_factorization(&d, &f);
    for (const vz_iir_cfNf* r : {&c, &f}) {
        EXPECT_NEAR(vz_iir_freqresponseNf(48000.0f, 0.0f, *r), 1.0f, 1e-6);
        EXPECT_NEAR(vz_iir_freqresponseNf(48000.0f, 12000.0f, *r), 1.0 / std::sqrt(2.0), 1e-6);
        // 24000 Hz is half the sample rate, where the zeros at z = -1 make the response vanish.
        EXPECT_LT(vz_iir_freqresponseNf(48000.0f, 24000.0f, *r), 1e-6f);
    }
    EXPECT_NEAR(vz_iir_freqresponseN(48000.0f, 0.0f, d), 1.0f, 1e-6);
    EXPECT_NEAR(vz_iir_freqresponseN(48000.0f, 12000.0f, d), 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_LT(vz_iir_freqresponseN(48000.0f, 24000.0f, d), 1e-6f);
}

TEST(IirResponse, IdentityAndUnitDelay) {
    // The fields run b0, b1, b2, a1, a2, so a 1 in second place is z^-1: magnitude 1, phase -w and
    // a delay of one sample.
    const vz_iir_cf2 one = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, delay = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // At 20000 Hz w is about 2.618, still below pi, so the phase of the delay can be compared with
    // -w without unwrapping.
    for (float f : {0.0f, 100.0f, 5000.0f, 20000.0f}) {
        const double w = double(f) * 2.0 * kPi / 48000.0;
        EXPECT_EQ(vz_iir_phaseresponse2(48000.0f, f, one), 0.0f);
        EXPECT_EQ(vz_iir_groupdelay2(48000.0f, f, one), 0.0f);
        EXPECT_EQ(vz_iir_freqresponse2(48000.0f, f, one), 1.0f);
        EXPECT_NEAR(vz_iir_phaseresponse2(48000.0f, f, delay), -w, 1e-6) << f;
        EXPECT_NEAR(vz_iir_groupdelay2(48000.0f, f, delay), 1.0f, 1e-6) << f;
        EXPECT_NEAR(vz_iir_freqresponse2(48000.0f, f, delay), 1.0f, 1e-6) << f;
    }
    // An empty cascade: magnitude 1, no phase, no delay.
    vz_iir_cfNf empty;
    // Order 0 selects no section, which leaves the empty product.
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(vz_iir_freqresponseNf(48000.0f, 1000.0f, empty), 1.0f);
    EXPECT_EQ(vz_iir_phaseresponseNf(48000.0f, 1000.0f, empty), 0.0f);
    EXPECT_EQ(vz_iir_groupdelayNf(48000.0f, 1000.0f, empty), 0.0f);
}

// ------------------------------------------------------- analog prototypes

struct AnalogFixture {
    // Selects the high-pass function when nonzero and the low-pass one otherwise.
    int highpass;
    int order;
    double fc;
    double f[16];
    double mag[16];
};

const AnalogFixture kAnalog[] = {
#include "tests/toolkit/fixtures/iir/analog.inc"
};

TEST(IirAnalogScipy, ButterworthPrototypesMatchFreqs) {
    for (const AnalogFixture& fx : kAnalog)
        for (int i = 0; i < 16; ++i) {
            const float got = fx.highpass ? vz_iir_analoghighpassresponse(fx.order, float(fx.fc), float(fx.f[i]))
                                          : vz_iir_analoglowpassresponse(fx.order, float(fx.fc), float(fx.f[i]));
            // Relative to the reference down to 1e-3, then an absolute 1e-9 below that.
            EXPECT_NEAR(got, fx.mag[i], 1e-6 * std::fmax(fx.mag[i], 1e-3))
                << (fx.highpass ? "HP" : "LP") << fx.order << " f " << fx.f[i];
        }
}

TEST(IirAnalog, ClosedFormPoints) {
    for (int order : {1, 2}) {
        EXPECT_NEAR(vz_iir_analoglowpassresponse(order, 1000.0f, 1000.0f), 1.0 / std::sqrt(2.0), 1e-7);
        EXPECT_NEAR(vz_iir_analoghighpassresponse(order, 1000.0f, 1000.0f), 1.0 / std::sqrt(2.0), 1e-7);
        for (float g : {6.0f, -6.0f, 18.0f}) {
            // A cut is expected to be the reciprocal of the boost of the same size: 6 dB gives
            // about 1.995 and -6 dB about 0.501.
            const double boost = std::pow(10.0, std::fabs(g) / 20.0), want = g > 0 ? boost : 1.0 / boost;
            EXPECT_NEAR(vz_iir_analoglowshelvingresponse(order, 1000.0f, g, 0.0f), want, 1e-6 * want)
                << order << " " << g;
            // 1e8 Hz stands in for infinity and 0 Hz is the other end. The low shelf has its gain
            // at 0 and is flat far above the corner; the high shelf is the reverse.
            EXPECT_NEAR(vz_iir_analoglowshelvingresponse(order, 1000.0f, g, 1e8f), 1.0, 1e-6) << order << " " << g;
            EXPECT_NEAR(vz_iir_analoghighshelvingresponse(order, 1000.0f, g, 0.0f), 1.0, 1e-6) << order << " " << g;
            EXPECT_NEAR(vz_iir_analoghighshelvingresponse(order, 1000.0f, g, 1e8f), want, 1e-6 * want)
                << order << " " << g;
            // Half the gain in dB at the corner.
            EXPECT_NEAR(vz_iir_analoglowshelvingresponse(order, 1000.0f, g, 1000.0f),
                        std::sqrt((boost * boost + 1.0) / 2.0) * (g > 0 ? 1.0 : 1.0 / ((boost * boost + 1.0) / 2.0)),
                        1e-5)
                << order << " " << g;
        }
    }
    for (float g : {6.0f, -6.0f}) {
        const double V = std::pow(10.0, g / 20.0);
        // The full gain is reached at the centre frequency; the next two lines check that it fades
        // to 1 far below and far above.
        EXPECT_NEAR(vz_iir_analogpeakingresponse(1000.0f, g, 2.0f, 1000.0f), V, 1e-5 * V);
        EXPECT_NEAR(vz_iir_analogpeakingresponse(1000.0f, g, 2.0f, 1.0f), 1.0, 1e-5);
        EXPECT_NEAR(vz_iir_analogpeakingresponse(1000.0f, g, 2.0f, 1e6f), 1.0, 1e-5);
    }
}

TEST(IirAnalogDeathTest, OrdersOtherThanOneOrTwo) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. Eq
    // compares the child's whole stderr, so any additional output would fail too.
    EXPECT_EXIT(vz_iir_analoglowpassresponse(3, 1.0f, 1.0f), testing::ExitedWithCode(255),
                testing::Eq(std::string("ERROR: vz_iir_analoglowpassresponse: invalid order (3)\n")));
    // The nearest invalid order on each side of the accepted 1 and 2.
    for (int order : {0, 3}) {
        const std::string o = "(" + std::to_string(order) + ")\n";
        EXPECT_EXIT(vz_iir_analoglowpassresponse(order, 1.0f, 1.0f), testing::ExitedWithCode(255),
                    testing::Eq("ERROR: vz_iir_analoglowpassresponse: invalid order " + o));
        EXPECT_EXIT(vz_iir_analoghighpassresponse(order, 1.0f, 1.0f), testing::ExitedWithCode(255),
                    testing::Eq("ERROR: vz_iir_analoghighpassresponse: invalid order " + o));
        EXPECT_EXIT(vz_iir_analoglowshelvingresponse(order, 1.0f, 6.0f, 1.0f), testing::ExitedWithCode(255),
                    testing::Eq("ERROR: vz_iir_analoglowshelvingresponse: invalid order " + o));
        EXPECT_EXIT(vz_iir_analoghighshelvingresponse(order, 1.0f, 6.0f, 1.0f), testing::ExitedWithCode(255),
                    testing::Eq("ERROR: vz_iir_analoghighshelvingresponse: invalid order " + o));
    }
}

// -------------------------------------------------------------------- roots

using Roots = std::vector<cplx>;

// Coefficients are ascending, constant term first, and the degree is their count minus one. It
// must lie in 1..9: the local arrays hold nine roots, and for other degrees the solver leaves them
// unset.
Roots roots_of(const std::vector<double>& coef) {
    const int N = int(coef.size()) - 1;
    double re[9], im[9];
    vz_iir_rootpolynomial(coef.data(), N, re, im);
    Roots r;
    for (int i = 0; i < N; ++i) r.emplace_back(re[i], im[i]);
    return r;
}

// Eigen's roots: the eigenvalues of its own balanced companion matrix (its
// plain eigensolver on the unbalanced companion loses up to 1e-7 here).
Roots eigen_roots(const std::vector<double>& coef) {
    // PolynomialSolver also takes the constant term first, so the coefficients are copied in the
    // same order.
    Eigen::VectorXd c(coef.size());
    for (size_t k = 0; k < coef.size(); ++k) c(Eigen::Index(k)) = coef[k];
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver(c);
    Roots r;
    for (Eigen::Index i = 0; i < solver.roots().size(); ++i) r.push_back(solver.roots()(i));
    return r;
}

// Coefficients (ascending) of lead * prod (x - r).
std::vector<double> poly_from_roots(const Roots& roots, double lead) {
    // Starts from the constant lead and multiplies in one factor per root. Roots 1 and 2 with lead
    // 1 go from {1} to {-1, 1} to {2, -3, 1}.
    std::vector<cplx> p{cplx(lead)};
    for (const cplx& r : roots) {
        std::vector<cplx> q(p.size() + 1, 0.0);
        for (size_t k = 0; k < p.size(); ++k) {
            // Multiplying by (x - r) shifts p up one power for the x part and subtracts r * p in
            // place for the other.
            q[k + 1] += p[k];
            q[k] -= r * p[k];
        }
        p = q;
    }
    std::vector<double> c;
    // Dropping the imaginary parts is right only if each complex root comes with its conjugate;
    // what is dropped is then rounding error.
    for (const cplx& v : p) c.push_back(v.real());
    return c;
}

// Largest distance, relative to the root's size, after matching every root
// to its nearest unmatched partner.
double multiset_distance(Roots a, Roots b) {
    double worst = 0.0;
    for (const cplx& x : a) {
        // Greedy matching: each root of a takes the nearest one left in b, which is then removed
        // so that it cannot serve twice. A double root therefore needs two partners. b must hold
        // at least as many roots as a, or min_element would return end().
        auto best = std::min_element(b.begin(), b.end(),
                                     [&](const cplx& u, const cplx& v) { return std::abs(u - x) < std::abs(v - x); });
        // The tiny floor avoids dividing by zero when the root itself is 0.
        worst = std::fmax(worst, std::abs(*best - x) / std::fmax(std::abs(x), 1e-300));
        b.erase(best);
    }
    return worst;
}

// Requires real roots first, by rising magnitude, then conjugate pairs side by side. The pairs are
// compared with exact equality, so their members must mirror each other to the last bit.
void expect_order_rule(const Roots& r, const std::string& what) {
    size_t i = 0;
    // Leaves i at the first root with a nonzero imaginary part, where the pair loop takes over.
    for (; i < r.size() && r[i].imag() == 0.0; ++i) {
        if (i > 0) {
            EXPECT_LE(std::fabs(r[i - 1].real()), std::fabs(r[i].real())) << what;
        }
    }
    for (; i < r.size(); i += 2) {
        // An odd number of trailing roots would read past the end below; the ASSERT returns from
        // this helper first.
        ASSERT_LT(i + 1, r.size()) << what;
        EXPECT_NE(r[i].imag(), 0.0) << what;
        EXPECT_EQ(r[i].real(), r[i + 1].real()) << what;
        EXPECT_EQ(r[i].imag(), -r[i + 1].imag()) << what;
    }
}

// Seeded roots: real ones and conjugate pairs with magnitudes 0.01 .. 100,
// kept apart so that every root is simple.
Roots seeded_roots(std::mt19937& rng, int degree) {
    // Magnitudes are uniform in the logarithm, so small and large ones are equally likely. Angles
    // stay 0.3 away from the real axis, which keeps the two members of a pair at least 0.59 of
    // their magnitude apart.
    std::uniform_real_distribution<double> logmag(std::log(0.01), std::log(100.0)), angle(0.3, kPi - 0.3);
    std::bernoulli_distribution sign(0.5);
    Roots r;
    while (int(r.size()) < degree) {
        const double m = std::exp(logmag(rng));
        // A pair needs two free places, so the last free place always goes to a real root.
        const bool pair = degree - int(r.size()) >= 2 && sign(rng);
        const cplx x = pair ? std::polar(m, angle(rng)) : cplx(sign(rng) ? m : -m);
        bool apart = true;
        // A candidate must be more than 30% of the larger magnitude away from each root so far.
        // Next to 1.0, 1.4 is rejected (0.4 against 0.42) and 1.5 is kept (0.5 against 0.45).
        // Rejected candidates are redrawn.
        for (const cplx& y : r) apart = apart && std::abs(x - y) > 0.3 * std::fmax(std::abs(x), std::abs(y));
        if (!apart) continue;
        r.push_back(x);
        if (pair) r.push_back(std::conj(x));
    }
    return r;
}

TEST(IirRootsEigen, SimpleRootsMatchEigenAndFollowTheOrderRule) {
    // One generator runs through all degrees and trials, so adding a draw or a case changes each
    // later polynomial.
    std::mt19937 rng(12345);
    for (int degree = 1; degree <= 9; ++degree)
        for (int trial = 0; trial < 40; ++trial) {
            const Roots want = seeded_roots(rng, degree);
            // The random lead, between about 0.14 and 7.4, must not affect the roots.
            const std::vector<double> coef =
                poly_from_roots(want, std::exp(std::uniform_real_distribution<double>(-2, 2)(rng)));
            const Roots got = roots_of(coef);
            const std::string what = "degree " + std::to_string(degree) + " trial " + std::to_string(trial);
            // The greedy matching and its relative measure depend on which set leads, so both
            // directions are checked.
            EXPECT_LE(multiset_distance(got, eigen_roots(coef)), 1e-9) << what;
            EXPECT_LE(multiset_distance(eigen_roots(coef), got), 1e-9) << what;
            expect_order_rule(got, what);
        }
}

TEST(IirRootsEigen, RepeatedRootsMatchEigen) {
    const std::vector<Roots> cases = {
        {cplx(2.0), cplx(2.0)},
        {cplx(-0.5), cplx(-0.5), cplx(3.0)},
        {cplx(0.9, 0.2), cplx(0.9, -0.2), cplx(0.9, 0.2), cplx(0.9, -0.2), cplx(-4.0)},
        {cplx(1.0), cplx(1.0), cplx(-1.0), cplx(-1.0), cplx(0.1), cplx(10.0), cplx(10.0)},
        {cplx(0.3), cplx(0.3), cplx(0.3), cplx(-20.0, 5.0), cplx(-20.0, -5.0), cplx(50.0)},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<double> coef = poly_from_roots(cases[c], 1.5);
        // An m-fold root moves by roughly the m-th root of a coefficient error: near 1e-8 for a
        // double root and 6e-6 for a triple one in double precision. Hence the far wider bounds
        // than for simple roots.
        EXPECT_LE(multiset_distance(roots_of(coef), eigen_roots(coef)), 1e-5) << c;
        EXPECT_LE(multiset_distance(roots_of(coef), cases[c]), 1e-4) << c;
    }
}

TEST(IirRoots, ExampleAndEdgeCases) {
    // x^2 - 3x + 2, constant term first. Root 1 must come before root 2 because real roots are
    // ordered by magnitude.
    const Roots r = roots_of({2.0, -3.0, 1.0});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].real(), 1.0, 1e-14);
    EXPECT_NEAR(r[1].real(), 2.0, 1e-14);
    EXPECT_EQ(r[0].imag(), 0.0);
    EXPECT_EQ(r[1].imag(), 0.0);
    // A zero leading coefficient leaves the companion matrix's first row zero.
    for (const cplx& z : roots_of({1.0, 2.0, 3.0, 0.0})) EXPECT_EQ(std::abs(z), 0.0);
    // Degrees outside 1..9 write nothing.
    const double coef[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // One step below the range, a negative degree and one step above. The arrays have room for 12,
    // so a call that did write would show in the values and not overrun them.
    for (int N : {0, -1, 10}) {
        double re[12], im[12];
        std::fill(re, re + 12, 7.0);
        std::fill(im, im + 12, 7.0);
        vz_iir_rootpolynomial(coef, N, re, im);
        for (int i = 0; i < 12; ++i) EXPECT_TRUE(re[i] == 7.0 && im[i] == 7.0) << N;
    }
}

TEST(IirRoots, NonFiniteCoefficientsGiveUpWithOneMessage) {
    const double nan = NAN, inf = INFINITY;
    // The last case has only finite coefficients, but dividing 1e300 by the leading 1e-300
    // overflows to infinity. The others place a NaN or an infinity in different positions and
    // degrees.
    const std::vector<std::vector<double>> cases = {
        {1.0, nan},
        {nan, 1.0, 1.0},
        {1.0, nan, 2.0, 1.0},
        {nan, 1.0, 1.0, 1.0, 1.0, 1.0},
        {1.0, 2.0, inf, 1.0, 1.0},
        {1.0, 2.0, 3.0, inf},
        {-inf, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1e300, 1.0, 1e-300},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        Roots r;
        const std::string printed = testsupport::captureStderr([&] { r = roots_of(cases[c]); });
        // Giving up must still fill each root, with NaN in both parts.
        for (const cplx& z : r) EXPECT_TRUE(std::isnan(z.real()) && std::isnan(z.imag())) << c;
        // Comparing the full text makes a repeated message fail as well.
        EXPECT_EQ(printed, "Too many iterations in vz_iir_rootpolynomial\n") << c;
    }
}

// ------------------------------------------------------------ factorisation

// max |H_direct - H_cascade| over the band, in double on the stored floats.
double factor_error(const vz_iir_cfN& d, const vz_iir_cfNf& c) {
    double worst = 0.0;
    // 65 evenly spaced points from 0 to 24000 Hz, half the sample rate, with both ends included.
    for (int i = 0; i <= 64; ++i) {
        const double f = 24000.0 * i / 64.0;
        // The complex difference covers magnitude and phase together.
        worst = std::fmax(worst, std::abs(response(d, f, 48000.0) - response(c, f, 48000.0)));
    }
    return worst;
}

TEST(IirFactorization, LowPassOfOrderThreeKeepsItsGainInTheFirstSection) {
    vz_iir_cfN d;
    vz_iir_lpbutter(&d, 3, 12000.0f, 48000.0f);
    vz_iir_cfNf c;
    std::memset(&c, 0, sizeof c);
    vz_iir_factorization(&d, &c);
    ASSERT_EQ(c.order, 3);
    // This filter is (1/6)(1 + z^-1)^3 / (1 + z^-2 / 3). The factor 1/6 must sit in the
    // first-order section, which leaves the biquad with b0 = 1. The pole at 0 gives a1 = 0, and
    // the imaginary pair gives a2 = 1/3.
    EXPECT_NEAR(c.first.b0, 1.0 / 6.0, 1e-6);
    EXPECT_NEAR(c.first.b1, 1.0 / 6.0, 1e-3); // the zeros at -1 are a triple root
    EXPECT_NEAR(c.first.a1, 0.0, 1e-7);
    EXPECT_NEAR(c.biquad[0].b0, 1.0, 1e-7);
    EXPECT_NEAR(c.biquad[0].a1, 0.0, 1e-7);
    EXPECT_NEAR(c.biquad[0].a2, 1.0 / 3.0, 1e-7);
    EXPECT_LE(factor_error(d, c), 1e-4);
}

TEST(IirFactorization, RealPolesPairIntoTheirProduct) {
    // (1 - 0.5 z^-1)(1 - 0.9 z^-1): the product of the two real poles, 0.45,
    // not the square of their mean, 0.49.
    vz_iir_cfN d;
    std::memset(&d, 0, sizeof d);
    d.order = 2;
    // With b0 alone set, the numerator has both its zeros at the origin, so the response depends
    // on the poles only.
    d.b[0] = 1.0f;
    d.a[0] = -1.4f;
    d.a[1] = 0.45f;
    vz_iir_cfNf c;
    vz_iir_factorization(&d, &c);
    EXPECT_NEAR(c.biquad[0].a1, -1.4, 1e-7);
    EXPECT_NEAR(c.biquad[0].a2, 0.45, 1e-7);
    EXPECT_LE(factor_error(d, c), 1e-6);
}

TEST(IirFactorization, RandomStableFiltersReproduceTheirResponse) {
    std::mt19937 rng(777);
    // Pole radii end at 0.95, which keeps the filters stable. Zeros may lie outside the unit
    // circle, up to 1.5, as they do not affect stability.
    std::uniform_real_distribution<double> radius(0.05, 0.95), angle(0.1, kPi - 0.1), zr(0.1, 1.5);
    std::bernoulli_distribution coin(0.5);
    for (int N = 1; N <= 9; ++N)
        for (int trial = 0; trial < 12; ++trial) {
            Roots poles, zeros;
            // Adds a conjugate pair or a single real value until N are present. Only the choice of
            // magnitude differs between poles and zeros.
            auto fill = [&](Roots& v, bool inside) {
                while (int(v.size()) < N) {
                    const double m = inside ? radius(rng) : zr(rng);
                    if (N - int(v.size()) >= 2 && coin(rng)) {
                        const cplx x = std::polar(m, angle(rng));
                        v.push_back(x);
                        v.push_back(std::conj(x));
                    } else {
                        v.emplace_back(coin(rng) ? m : -m);
                    }
                }
            };
            fill(poles, true);
            fill(zeros, false);
            // Denominator x^N + a1 x^(N-1) + ...: descending = reversed ascending.
            const std::vector<double> den = poly_from_roots(poles, 1.0), num = poly_from_roots(zeros, 0.7);
            vz_iir_cfN d;
            std::memset(&d, 0, sizeof d);
            d.order = N;
            // b[k] multiplies z^-k, which is the coefficient of x^(N - k). For N = 2, b[0] is
            // num[2].
            for (int k = 0; k <= N; ++k) d.b[k] = float(num[size_t(N - k)]);
            // den[N] is the leading 1 and is not stored, so k starts at 1.
            for (int k = 1; k <= N; ++k) d.a[k - 1] = float(den[size_t(N - k)]);
            vz_iir_cfNf c;
            vz_iir_factorization(&d, &c);
            ASSERT_EQ(c.order, N);
            double scale = 0.0;
            // A pole close to the unit circle can raise the response far above 1. The bound grows
            // with the peak and stays at 1e-4 for filters below 1.
            for (int i = 0; i <= 64; ++i) scale = std::fmax(scale, std::abs(response(d, 24000.0 * i / 64.0, 48000.0)));
            EXPECT_LE(factor_error(d, c), 1e-4 * std::fmax(1.0, scale)) << "N " << N << " trial " << trial;
        }
}

// Leading zero numerator coefficients are delays, not roots at the origin.
TEST(IirFactorization, LeadingZerosBecomeDelays) {
    // The rows list only the leading values of b and a; aggregate initialisation sets the rest to
    // zero.
    struct Case {
        int order;
        float b[10];
        float a[9];
    };
    const Case cases[] = {
        {2, {0.0f, 1.0f, 0.5f}, {-0.3f, 0.2f}},                           // z^-1 (1 + 0.5 z^-1)
        {2, {0.0f, 0.0f, 2.0f}, {0.1f, 0.25f}},                           // 2 z^-2
        {1, {0.0f, 0.8f}, {-0.5f}},                                       // 0.8 z^-1
        {3, {0.0f, 1.0f, 0.0f, 1.0f}, {-0.5f, 0.3f, -0.1f}},              // z^-1 (1 + z^-2): no real zero left
        {4, {0.0f, 1.0f, -0.5f, 0.3f, 0.2f}, {-0.2f, 0.3f, 0.1f, 0.05f}}, // a real zero paired with the delay
        {5, {0.0f, 0.0f, 0.0f, 1.0f, -1.2f, 0.5f}, {-0.4f, 0.3f, 0.0f, 0.1f, -0.02f}},
        {3, {0.0f, 0.0f, 0.0f, 0.0f}, {-0.5f, 0.3f, -0.1f}}, // all zero: a silent filter
    };
    for (const Case& k : cases) {
        vz_iir_cfN d;
        std::memset(&d, 0, sizeof d);
        d.order = k.order;
        // Copies whole arrays, so the sizes here must not exceed those of the library struct.
        std::memcpy(d.b, k.b, sizeof k.b);
        std::memcpy(d.a, k.a, sizeof k.a);
        vz_iir_cfNf c;
        std::memset(&c, 0, sizeof c);
        vz_iir_factorization(&d, &c);
        ASSERT_EQ(c.order, k.order);
        EXPECT_LE(factor_error(d, c), 1e-5) << "order " << k.order << " b1 " << k.b[1];
        // And run it: the output of the cascade equals the direct form's.
        std::vector<float> x(200, 0.0f), y1(200), y2(200);
        iirtest::Noise g(3);
        for (float& v : x) v = g.next(1.0f);
        // Both filters start from cleared state, so the outputs are comparable from the first
        // sample.
        vz_iir_stateN s1 = {};
        vz_iir_stateNf s2 = {};
        vz_iir_filterN(&s1, x.data(), y1.data(), 200, d);
        // The cascade filters its buffer in place, so y2 starts as the input; the direct form
        // above writes to a separate buffer.
        y2 = x;
        vz_iir_filterNf(&s2, y2.data(), y2.data(), 200, c);
        for (int i = 0; i < 200; ++i)
            ASSERT_NEAR(y1[size_t(i)], y2[size_t(i)], 1e-5) << "order " << k.order << " " << i;
    }
}

TEST(IirFactorization, BadOrdersAndUnresolvedRootsWriteNothing) {
    vz_iir_cfN d;
    vz_iir_lpbutter(&d, 4, 1000.0f, 48000.0f);
    // Both sides of the accepted 0..9 and one far value. The coefficients stay valid, so only the
    // order can be the cause.
    for (int order : {-1, 10, 100}) {
        d.order = order;
        vz_iir_cfNf c;
        // A nonzero fill makes even a write of zeros visible in the byte comparison.
        std::memset(&c, 0x5A, sizeof c);
        const vz_iir_cfNf canary = c;
        vz_iir_factorization(&d, &c);
        EXPECT_EQ(std::memcmp(&c, &canary, sizeof c), 0) << order;
    }
    // Restores a valid order so that the NaN coefficient alone stops the factorisation.
    d.order = 4;
    d.a[1] = NAN;
    vz_iir_cfNf c;
    std::memset(&c, 0x5A, sizeof c);
    const vz_iir_cfNf canary = c;
    const std::string printed = testsupport::captureStderr([&] { vz_iir_factorization(&d, &c); });
    EXPECT_EQ(std::memcmp(&c, &canary, sizeof c), 0);
    // The root finder's own message is the only output expected; the factorisation adds none.
    EXPECT_EQ(printed, "Too many iterations in vz_iir_rootpolynomial\n");
}

// -------------------------------------------------------- quadratic solver

TEST(IirQuadratic, RealExampleAndNullImaginaryParts) {
    // Coefficients run from the square term down to the constant here, the opposite of
    // vz_iir_rootpolynomial: this is x^2 - 3x + 2.
    const double re[3] = {1.0, -3.0, 2.0}, zeros[3] = {0.0, 0.0, 0.0};
    double rr[2], ri[2], sr[2], si[2];
    vz_iir_rootsecondorder(re, nullptr, rr, ri);
    EXPECT_EQ(rr[0], 1.0);
    EXPECT_EQ(rr[1], 2.0);
    EXPECT_EQ(ri[0], 0.0);
    EXPECT_EQ(ri[1], 0.0);
    vz_iir_rootsecondorder(re, zeros, sr, si);
    // A null imaginary array must give the same bytes as an array of zeros, signs of zero
    // included.
    EXPECT_EQ(std::memcmp(rr, sr, sizeof rr), 0);
    EXPECT_EQ(std::memcmp(ri, si, sizeof ri), 0);
}

TEST(IirQuadratic, ComplexCoefficients) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial) {
        const double re[3] = {u(rng), u(rng), u(rng)}, im[3] = {u(rng), u(rng), u(rng)};
        double rr[2], ri[2];
        vz_iir_rootsecondorder(re, im, rr, ri);
        const cplx A(re[0], im[0]), B(re[1], im[1]), K(re[2], im[2]);
        const cplx r1(rr[0], ri[0]), r2(rr[1], ri[1]);
        const double size = std::abs(A) + std::abs(B) + std::abs(K);
        for (const cplx& r : {r1, r2})
            EXPECT_LE(std::abs(A * r * r + B * r + K), 1e-12 * size * std::fmax(1.0, std::norm(r))) << trial;
        // The sum of the roots must be -B/A and, on the next line, their product K/A. This catches
        // one root returned twice, which the residual alone would accept.
        EXPECT_LE(std::abs(r1 + r2 + B / A), 1e-12 * std::fmax(1.0, std::abs(B / A))) << trial;
        EXPECT_LE(std::abs(r1 * r2 - K / A), 1e-12 * std::fmax(1.0, std::abs(K / A))) << trial;
        // Root 1 takes -S, the principal root: Re S >= 0.
        const cplx S = -B - 2.0 * A * r1;
        EXPECT_GE(S.real(), -1e-12 * std::abs(S)) << trial;
    }
}

// ----------------------------------------------------------------- unwrap

struct UnwrapFixture {
    // Wrapped phases and the expected unwrapped ones, 64 of each.
    double in[64];
    double out[64];
};

const UnwrapFixture kUnwrap = {
#include "tests/toolkit/fixtures/iir/unwrap.inc"
};

TEST(IirUnwrapNumpy, SeededPhasesMatchNumpy) {
    float p[64];
    for (int i = 0; i < 64; ++i) p[i] = float(kUnwrap.in[i]);
    int wraps = 0;
    // Counts the steps larger than pi, each of which needs a correction. Requiring more than ten
    // keeps the fixture from passing with little to unwrap.
    for (int i = 1; i < 64; ++i) wraps += std::fabs(kUnwrap.in[i] - kUnwrap.in[i - 1]) > kPi;
    ASSERT_GT(wraps, 10);
    vz_iir_unwrapphase(p, 64);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(p[i], kUnwrap.out[i], 1e-4) << i;
}

TEST(IirUnwrap, ExampleTiesAndShortInputs) {
    // The step from 3 to -3 is -6, beyond -pi, so 2 pi is added and the last value becomes about
    // 3.283.
    float p[3] = {0.0f, 3.0f, -3.0f};
    vz_iir_unwrapphase(p, 3);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 3.0f);
    EXPECT_NEAR(p[2], 2.0 * kPi - 3.0, 1e-6);
    // Steps of exactly +-pi are kept as they are; 3 pi becomes +pi.
    const float pi = 3.1415927f;
    // The steps are +pi, -pi and +3 pi. The first two stay, so the third value is still 0; the
    // last loses one turn and ends at pi.
    float t[4] = {0.0f, pi, 0.0f, 3.0f * pi};
    vz_iir_unwrapphase(t, 4);
    EXPECT_EQ(t[1], pi);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_NEAR(t[3], pi, 1e-6);
    // n < 2: nothing to do, nothing allocated.
    float one = 5.0f;
    testsupport::AllocationScope scope;
    vz_iir_unwrapphase(&one, 1);
    vz_iir_unwrapphase(&one, 0);
    // With a negative count the null pointer must not be read.
    vz_iir_unwrapphase(nullptr, -3);
    EXPECT_EQ(one, 5.0f);
    EXPECT_EQ(scope.allocations(), 0);
}

TEST(IirUnwrap, AllocatesFourArraysAndFreesThem) {
    std::vector<float> p(64);
    for (int i = 0; i < 64; ++i) p[size_t(i)] = float(kUnwrap.in[i]);
    // Opened after the vector is filled, so only the blocks of the call are counted.
    testsupport::AllocationScope scope;
    vz_iir_unwrapphase(p.data(), 64);
    EXPECT_EQ(scope.allocations(), 4);
    // Read while the scope is still open, so it shows that the blocks were freed by the time the
    // call returned.
    EXPECT_EQ(scope.liveBlocks(), 0);
}

TEST(IirUnwrap, AllocationFailureKeepsThePhases) {
    std::vector<float> before(64), q(64);
    for (int i = 0; i < 64; ++i) before[size_t(i)] = float(kUnwrap.in[i]);
    // Each of the four work arrays in turn, then none.
    for (long k = 1; k <= 5; ++k) {
        // Starts each round from untouched phases, as the successful last round changes q.
        q = before;
        // The results are copied into plain variables inside the scopes and checked only after
        // both have closed, so the checks' own allocations and output do not interfere.
        long failed = 0, live = 0;
        std::string printed;
        {
            // The capture encloses the allocation scope, and its text is read after that scope has
            // ended. Its memory is therefore neither counted nor hit by the forced failure.
            testsupport::StderrCapture capture;
            {
                testsupport::AllocationScope scope;
                // Fails the k-th allocation of the scope. The call makes four, so k = 5 is not
                // reached and the unwrapping completes.
                scope.failAllocation(k);
                vz_iir_unwrapphase(q.data(), 64);
                failed = scope.counts().failed;
                live = scope.liveBlocks();
            }
            printed = capture.text();
        }
        // Holds in each round: arrays obtained before the failing one must be released as well.
        EXPECT_EQ(live, 0) << k;
        if (k <= 4) {
            EXPECT_EQ(failed, 1) << k;
            EXPECT_EQ(printed, "Error: memory allocation failed (64) in vz_iir_unwrapphase.\n") << k;
            EXPECT_EQ(std::memcmp(q.data(), before.data(), 64 * sizeof(float)), 0) << k;
        } else {
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(printed, "");
            // The successful round must alter the phases, which shows that the unchanged bytes in
            // the failing rounds were not simply input that needed no unwrapping.
            EXPECT_NE(std::memcmp(q.data(), before.data(), 64 * sizeof(float)), 0);
        }
    }
}

} // namespace
