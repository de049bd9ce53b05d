// IIR section designers and the cascade runner: scipy references, closed-form
// magnitudes, the corner limit, the rounding guard, refused orders, fatal
// orders and the runner's streaming behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/common/iir/vz_iir.h"
#include "abdec/common/iir/vz_iir_guard.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"
#include "tests/toolkit/iir_helpers.h"

using iirtest::cplx;
using iirtest::kPi;
using iirtest::response;

namespace {

// ------------------------------------------------------------ scipy tables

struct ZpkFixture {
    int highpass;
    int order;
    double fc, fs, k;
    int nz;
    // Each row is a real and an imaginary part. Only the first nz rows are read here, and the
    // first np rows of p; nine rows hold up to nine roots, one per order.
    double z[9][2];
    int np;
    double p[9][2];
};

// The zeros and poles are used only through the product of their factors, so
// the order in which scipy listed them does not matter.
const ZpkFixture kButterZpk[] = {
#include "tests/toolkit/fixtures/iir/butter_zpk.inc"
};

// Evaluates k * prod(z - zero) / prod(z - pole) in double on the unit circle, at z = exp(j 2 pi f
// / fs). The result is complex, so a comparison against it catches phase and sign errors as well
// as wrong magnitudes.
cplx zpk_response(const ZpkFixture& fx, double f) {
    const cplx z = std::polar(1.0, 2.0 * kPi * f / fx.fs);
    cplx h = fx.k;
    for (int i = 0; i < fx.nz; ++i) h *= z - cplx(fx.z[i][0], fx.z[i][1]);
    for (int i = 0; i < fx.np; ++i) h /= z - cplx(fx.p[i][0], fx.p[i][1]);
    return h;
}

// 64 log-spaced frequencies from 10 Hz to 0.49 fs.
double probe_frequency(int i, double fs) { return 10.0 * std::pow(0.049 * fs, i / 63.0); }

// Float rounding of the coefficients alone costs up to 8e-5 (4e-3 for the
// 90/100 Hz designs, whose poles sit close to z = 1).
double zpk_tolerance(const ZpkFixture& fx) { return fx.fc <= 100.0 ? 5e-3 : 2e-4; }

TEST(IirScipy, ButterworthMatchesScipyZpk) {
    // Without this count, an empty or truncated table would let the loop below pass with little or
    // nothing checked.
    ASSERT_GT(sizeof kButterZpk / sizeof kButterZpk[0], 100u);
    for (const ZpkFixture& fx : kButterZpk) {
        vz_iir_cfNf cf;
        // Designers leave the sections an order does not use untouched, so clearing the record
        // first gives those fields a defined value.
        std::memset(&cf, 0, sizeof cf);
        if (fx.highpass)
            vz_iir_hpbutterf(&cf, fx.order, float(fx.fc), float(fx.fs));
        else
            vz_iir_lpbutterf(&cf, fx.order, float(fx.fc), float(fx.fs));
        // A refused order leaves the record as it was, so cf.order would still be 0 here and the
        // test stops before it compares responses of an empty cascade.
        ASSERT_EQ(cf.order, fx.order);
        double worst = 0.0;
        for (int i = 0; i < 64; ++i) {
            const double f = probe_frequency(i, fx.fs);
            // The error is the absolute distance between complex values. A relative one would
            // divide by a reference that falls towards 0 deep in the stop band.
            worst = std::fmax(worst, std::abs(response(cf, f, fx.fs) - zpk_response(fx, f)));
        }
        EXPECT_LE(worst, zpk_tolerance(fx))
            << (fx.highpass ? "HP" : "LP") << fx.order << " fc " << fx.fc << " fs " << fx.fs;
    }
}

// A Linkwitz-Riley filter of order N is two Butterworth filters of order N/2 in series, so the
// scipy table for order N/2 serves as its reference once squared.
TEST(IirScipy, LinkwitzRileyIsTheButterworthSquared) {
    for (const ZpkFixture& fx : kButterZpk) {
        // The Linkwitz-Riley order is twice the fixture's order: 4 gives 8, which fits the record,
        // while 5 would give 10, which the designers refuse.
        if (fx.order > 4) continue;
        vz_iir_cfNf cf;
        std::memset(&cf, 0, sizeof cf);
        const unsigned N = 2u * fx.order;
        if (fx.highpass)
            vz_iir_hplinkrileyf(&cf, N, float(fx.fc), float(fx.fs));
        else
            vz_iir_lplinkrileyf(&cf, N, float(fx.fc), float(fx.fs));
        ASSERT_EQ(cf.order, int(N));
        // The high-pass is negated when N/2 is odd, so that the pair sums to
        // an allpass.
        const double sign = (fx.highpass && (fx.order & 1)) ? -1.0 : 1.0;
        double worst = 0.0;
        for (int i = 0; i < 64; ++i) {
            const double f = probe_frequency(i, fx.fs);
            const cplx ref = zpk_response(fx, f);
            worst = std::fmax(worst, std::abs(response(cf, f, fx.fs) - sign * ref * ref));
        }
        // Squaring doubles the error: with |H| at most about 1, a deviation e in H becomes about 2
        // * H * e in H^2.
        EXPECT_LE(worst, 2.0 * zpk_tolerance(fx))
            << (fx.highpass ? "HP" : "LP") << N << " fc " << fx.fc << " fs " << fx.fs;
    }
}

// ------------------------------------------------------------ closed forms

enum Family { LP, HP, LS, HS };

// Gives the four families one signature so that the closed-form test can loop over them. The gain
// has no effect on LP and HP.
void design(vz_iir_cfNf* cf, Family fam, unsigned N, float fc, float gain, float fs) {
    switch (fam) {
    case LP: vz_iir_lpbutterf(cf, N, fc, fs); break;
    case HP: vz_iir_hpbutterf(cf, N, fc, fs); break;
    case LS: vz_iir_lpshelvingf(cf, N, fc, gain, fs); break;
    case HS: vz_iir_hpshelvingf(cf, N, fc, gain, fs); break;
    }
}

// |H|^2 of the analog prototypes mapped by the prewarped bilinear transform.
double closed_form_power(Family fam, unsigned N, double fc, double gain, double fs, double f) {
    // The limit is computed in float, like the one in the corner limit tests, and only then
    // widened. At fs = 48000 a requested corner of 0.6 fs = 28800 Hz becomes about 23520 Hz.
    double feff = (0.49f * float(fs) <= float(fc)) ? double(0.49f * float(fs)) : fc;
    // The N-th root of the linear gain: -12 dB at order 1 gives r = 10^-0.6, about 0.251, and at
    // order 2 about 0.501. It is below 1 for every cut.
    const double r = std::pow(std::pow(10.0, 0.05 * gain), 1.0 / N);
    // A cut moves the corner by the factor r, up for a low shelf and down for a high shelf. A low
    // shelf of order 1 at 10 kHz with -12 dB moves to 10000 / 0.251, about 39.8 kHz, which is why
    // the limit has to be applied a second time after the move. A high shelf only moves down, so
    // the second limit changes nothing there.
    if ((fam == LS || fam == HS) && gain < 0.0) {
        feff = (fam == LS) ? feff / r : feff * r;
        feff = std::fmin(feff, double(0.49f * float(fs)));
    }
    // The bilinear transform maps a digital frequency f to tan(pi f / fs) on the analog axis. Both
    // the probe and the corner go through it; the formulas below depend only on their ratio, so a
    // common scale factor would cancel.
    const double w = std::tan(kPi * f / fs), c = std::tan(kPi * feff / fs);
    const double w2N = std::pow(w, 2.0 * N), c2N = std::pow(c, 2.0 * N);
    // Power gain, the square of the linear gain: 6 dB gives about 3.98.
    const double Gp = std::pow(10.0, 0.1 * gain);
    // At w = c the low-pass and high-pass both give 0.5 and a shelf gives (Gp + 1) / 2. As w goes
    // to 0 the low shelf tends to Gp and the high shelf to 1; for large w the two swap.
    switch (fam) {
    case LP: return c2N / (c2N + w2N);
    case HP: return w2N / (c2N + w2N);
    case LS: return (Gp * c2N + w2N) / (c2N + w2N);
    case HS: return (c2N + Gp * w2N) / (c2N + w2N);
    }
    // Each enumerator returns above, so this is reached only for a value outside the enum.
    return 0.0;
}

TEST(IirClosedForm, MagnitudesOfOrdersOneToNine) {
    const Family families[] = {LP, HP, LS, HS};
    // Together with these rates, the corners below include 0.45 fs, just under the limit, and 0.6
    // fs, above it, so both the free and the limited corner are compared with the formula.
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const double gains[] = {-24.0, -6.0, 6.0, 24.0};
    for (Family fam : families)
        for (double fs : rates)
            for (double fc : {200.0, 1000.0, 8000.0, 0.45 * fs, 0.6 * fs})
                for (unsigned N = 1; N <= 9; ++N)
                    for (double gain : gains) {
                        // LP and HP ignore the gain, so one pass is enough for them. The exact
                        // comparison is sound because gain is read from the same array.
                        if ((fam == LP || fam == HP) && gain != gains[0]) continue;
                        vz_iir_cfNf cf;
                        std::memset(&cf, 0, sizeof cf);
                        design(&cf, fam, N, float(fc), float(gain), float(fs));
                        double worst = 0.0;
                        for (int i = 0; i < 32; ++i) {
                            // The probes run from 20 Hz to 0.49 fs, with i / 31 going from 0 to 1.
                            // Stopping short of fs / 2 keeps tan() in the reference finite and
                            // moderate.
                            const double f = 20.0 * std::pow(0.49 * fs / 20.0, i / 31.0);
                            const double ref = closed_form_power(fam, N, fc, gain, fs, f);
                            // std::norm returns the squared magnitude, the same quantity as
                            // closed_form_power; std::abs would need a square here.
                            const double got = std::norm(response(cf, f, fs));
                            // The error is relative to the reference, so a power of 1e-8 deep in
                            // the stop band has to match as closely in proportion as one near 1.
                            worst = std::fmax(worst, std::fabs(got - ref) / ref);
                        }
                        // A high shelf's DC gain is the small sum b0 + b1 + b2 of
                        // three numerators of size r^2: at 200 Hz and 96 kHz their
                        // float rounding alone reaches 4e-3.
                        const double tol = (fam == HS && fc < 500.0 && fs > 48000.0) ? 5e-3 : 2e-3;
                        EXPECT_LE(worst, tol)
                            << "family " << fam << " N " << N << " fc " << fc << " fs " << fs << " gain " << gain;
                    }
}

TEST(IirClosedForm, ShelfEndsAndFlatGain) {
    // Low shelf, order 2, +12 dB: the whole gain at DC, unity at Nyquist.
    vz_iir_cfNf cf;
    // The record is not cleared first: a designer writes the order and every section that order
    // uses. Decibels become a linear gain through 10^(dB / 20), so 12 dB is the 10^0.6 = 3.98
    // below.
    vz_iir_lpshelvingf(&cf, 2, 1000.0f, 12.0f, 48000.0f);
    EXPECT_NEAR(std::abs(response(cf, 0.0, 48000.0)) / std::pow(10.0, 0.6), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(response(cf, 24000.0, 48000.0)), 1.0, 1e-6);
    // The high shelf mirrors the case above, with unity at DC and the whole cut, 10^-0.45 or about
    // 0.596, at Nyquist. The odd order brings in the first-order section as well.
    vz_iir_hpshelvingf(&cf, 3, 1000.0f, -9.0f, 48000.0f);
    EXPECT_NEAR(std::abs(response(cf, 0.0, 48000.0)), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(response(cf, 24000.0, 48000.0)) / std::pow(10.0, -0.45), 1.0, 1e-5);
    // Gain 0 is flat at every frequency, for every order.
    for (unsigned N = 1; N <= 9; ++N) {
        vz_iir_lpshelvingf(&cf, N, 700.0f, 0.0f, 44100.0f);
        for (double f : {0.0, 300.0, 700.0, 5000.0, 22050.0})
            EXPECT_NEAR(std::abs(response(cf, f, 44100.0)), 1.0, 1e-6) << N;
        vz_iir_hpshelvingf(&cf, N, 700.0f, 0.0f, 44100.0f);
        for (double f : {0.0, 300.0, 700.0, 5000.0, 22050.0})
            EXPECT_NEAR(std::abs(response(cf, f, 44100.0)), 1.0, 1e-6) << N;
    }
}

// At a quarter of the sample rate the prewarped corner is tan(pi/4) = 1, which makes the
// coefficients easy to derive by hand. The first-order factor s + 1 gives b0 = b1 = 1/2 and a1 =
// 0. The factor s^2 + s + 1 is normalised by 1 + 1 + 1 = 3, which gives 1/3, 2/3, 1/3 for the
// numerator, a1 = 0 and a2 = (1 - 1 + 1) / 3 = 1/3.
TEST(IirClosedForm, LowPassOfOrderThreeAtQuarterRate) {
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    vz_iir_lpbutterf(&cf, 3, 12000.0f, 48000.0f);
    EXPECT_EQ(cf.order, 3);
    EXPECT_NEAR(cf.first.b0, 0.5, 1e-7);
    EXPECT_NEAR(cf.first.b1, 0.5, 1e-7);
    EXPECT_NEAR(cf.first.a1, 0.0, 1e-7);
    const double want[5] = {1.0 / 3, 2.0 / 3, 1.0 / 3, 0.0, 1.0 / 3};
    const float got[5] = {cf.biquad[0].b0, cf.biquad[0].b1, cf.biquad[0].b2, cf.biquad[0].a1, cf.biquad[0].a2};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], want[i], 1e-7) << i;
    // The design runs in double: tan(pi/4) is not exactly 1 there, so a1
    // comes out near 1e-16 rather than 0.
    EXPECT_NE(cf.first.a1, 0.0f);
    EXPECT_LT(std::fabs(cf.first.a1), 1e-15f);
}

// The two branches are added as complex values before the magnitude is taken, so their relative
// phase counts. At the corner each has magnitude 0.5 and they must be in phase to reach 1; for N =
// 2 and 6 this depends on the negated high-pass.
TEST(IirClosedForm, LinkwitzRileyPairSumsToUnitMagnitude) {
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (double fc : {1000.0, 2000.0, 0.3 * fs})
            for (unsigned N = 2; N <= 8; N += 2) {
                vz_iir_cfNf lp, hp;
                vz_iir_lplinkrileyf(&lp, N, float(fc), float(fs));
                vz_iir_hplinkrileyf(&hp, N, float(fc), float(fs));
                double worst = 0.0;
                for (int i = 0; i < 64; ++i) {
                    const double f = 1000.0 * std::pow(0.49 * fs / 1000.0, i / 63.0);
                    worst = std::fmax(worst, std::fabs(std::abs(response(lp, f, fs) + response(hp, f, fs)) - 1.0));
                }
                EXPECT_LE(worst, 1e-4) << "N " << N << " fc " << fc << " fs " << fs;
            }
}

// Order-2 record holding one biquad, as the equaliser builds it.
vz_iir_cfNf as_record(const vz_iir_cf2& b) {
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    // Order 2 means one biquad and no first-order section, because the cascade uses order / 2
    // biquads and the first-order one only for odd orders.
    cf.order = 2;
    cf.biquad[0] = b;
    return cf;
}

// A cut of -g dB is meant to be the inverse of the boost of g dB at the same centre and Q, so the
// product of their complex responses should be 1 at every frequency, not only at the centre.
TEST(IirBiquads, PeakingGainAtCentreAndMirroredCut) {
    for (double fs : {44100.0, 48000.0, 192000.0})
        for (double fc : {100.0, 1000.0, 10000.0})
            for (double Q : {0.1, 1.0, 10.0})
                for (double g : {3.0, 12.0, 24.0}) {
                    vz_iir_cf2 boost, cut;
                    vz_iir_peaking(&boost, float(fc), float(g), float(Q), float(fs));
                    vz_iir_peaking(&cut, float(fc), float(-g), float(Q), float(fs));
                    // Linear gain at the centre, for example 24 dB gives about 15.8. The boost is
                    // divided by it and the cut multiplied, so both checks are relative to 1.
                    const double V = std::pow(10.0, 0.05 * g);
                    const vz_iir_cfNf b = as_record(boost), c = as_record(cut);
                    EXPECT_NEAR(std::abs(response(b, fc, fs)) / V, 1.0, 1e-3) << fc << " " << Q << " " << g;
                    EXPECT_NEAR(std::abs(response(c, fc, fs)) * V, 1.0, 1e-3) << fc << " " << Q << " " << g;
                    double worst = 0.0;
                    for (int i = 0; i < 32; ++i) {
                        const double f = 20.0 * std::pow(0.49 * fs / 20.0, i / 31.0);
                        worst = std::fmax(worst, std::fabs(std::abs(response(b, f, fs) * response(c, f, fs)) - 1.0));
                    }
                    // Single-precision coefficients: at 100 Hz the poles sit so
                    // close to z = 1 that boost and cut no longer cancel to 1e-3.
                    EXPECT_LE(worst, fc < 1000.0 ? 2e-2 : 1e-3) << fs << " " << fc << " " << Q << " " << g;
                }
    vz_iir_cf2 flat;
    vz_iir_peaking(&flat, 1000.0f, 0.0f, 1.0f, 48000.0f);
    const vz_iir_cf2 unit = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // Zero gain has to produce the exact identity. The comparison is bytewise, so even a
    // coefficient of -0.0 instead of 0.0 would fail.
    EXPECT_EQ(std::memcmp(&flat, &unit, sizeof flat), 0);
}

TEST(IirBiquads, AllpassesHaveUnitMagnitudeAndTheirPhaseAtCentre) {
    for (double fs : {44100.0, 48000.0, 192000.0})
        for (double fc : {50.0, 1000.0, 12000.0}) {
            vz_iir_cf2 ap1, ap2;
            vz_iir_allpass1(&ap1, float(fc), float(fs));
            vz_iir_allpass2(&ap2, float(fc), 2.0f, float(fs));
            // These four checks pin the form (a1 + z^-1) / (1 + a1 z^-1), a first-order allpass
            // stored in a biquad. With b0 equal to a1 the numerator mirrors the denominator, which
            // is what makes the magnitude 1 at every frequency.
            EXPECT_EQ(ap1.b1, 1.0f);
            EXPECT_EQ(ap1.b2, 0.0f);
            EXPECT_EQ(ap1.a2, 0.0f);
            EXPECT_EQ(ap1.b0, ap1.a1);
            const vz_iir_cfNf a = as_record(ap1), b = as_record(ap2);
            for (int i = 0; i < 32; ++i) {
                const double f = 20.0 * std::pow(0.49 * fs / 20.0, i / 31.0);
                EXPECT_NEAR(std::abs(response(a, f, fs)), 1.0, 1e-6);
                EXPECT_NEAR(std::abs(response(b, f, fs)), 1.0, 1e-6);
            }
            // The first-order allpass has turned the phase by a quarter cycle at its centre and
            // the second-order one by half a cycle. For the latter, rounding decides whether
            // std::arg returns a value near +pi or near -pi, so its absolute value is compared.
            EXPECT_NEAR(std::arg(response(a, fc, fs)), -kPi / 2, 1e-4) << fc;
            // cosf near 1 limits the centre of a 50 Hz allpass to about 1e-2 rad.
            EXPECT_NEAR(std::fabs(std::arg(response(b, fc, fs))), kPi, fc < 1000.0 ? 2e-2 : 1e-3) << fs << " " << fc;
        }
}

// ------------------------------------------------------------ corner limit

struct NamedDesigner {
    const char* name;
    // Set for the designers that exit the process on an odd order. A loop over the table must skip
    // odd N for them, or the whole test run would end there.
    bool even_only;
    void (*fn)(vz_iir_cfNf*, unsigned, float, float);
};

// The shelf gains are fixed inside the lambdas so that all designers share one signature. The
// lambdas must stay without captures, since only then do they convert to the plain function
// pointer in fn.
const NamedDesigner kDesigners[] = {
    {"lpbutter", false, [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_lpbutterf(c, N, fc, fs); }},
    {"hpbutter", false, [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_hpbutterf(c, N, fc, fs); }},
    {"lowshelf+12", false,
     [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_lpshelvingf(c, N, fc, 12.0f, fs); }},
    {"lowshelf-12", false,
     [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_lpshelvingf(c, N, fc, -12.0f, fs); }},
    {"highshelf+12", false,
     [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_hpshelvingf(c, N, fc, 12.0f, fs); }},
    {"highshelf-12", false,
     [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_hpshelvingf(c, N, fc, -12.0f, fs); }},
    {"lplinkriley", true, [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_lplinkrileyf(c, N, fc, fs); }},
    {"hplinkriley", true, [](vz_iir_cfNf* c, unsigned N, float fc, float fs) { vz_iir_hplinkrileyf(c, N, fc, fs); }},
};

// Designing at the limit and designing above it must give identical bytes, not merely similar
// responses. That holds only if the corner is limited before anything else is derived from it.
TEST(IirLimits, CornersAtOrAboveTheLimitDesignTheLimit) {
    for (float fs : {44100.0f, 48000.0f, 192000.0f}) {
        const float limit = 0.49f * fs;
        const float above[] = {fs / 2.0f, 0.6f * fs, 10.0f * fs};
        for (const NamedDesigner& d : kDesigners)
            for (unsigned N = 1; N <= 8; ++N) {
                if (d.even_only && (N & 1u)) continue;
                vz_iir_cfNf at, got;
                // Both records are cleared before their design, because the comparison covers the
                // whole record, including the sections this order leaves untouched.
                std::memset(&at, 0, sizeof at);
                d.fn(&at, N, limit, fs);
                EXPECT_LT(iirtest::max_pole_radius(at), 1.0) << d.name << N;
                for (float fc : above) {
                    std::memset(&got, 0, sizeof got);
                    d.fn(&got, N, fc, fs);
                    EXPECT_EQ(std::memcmp(&got, &at, sizeof at), 0) << d.name << N << " fc " << fc;
                }
            }
        for (float fc : above) {
            // These two are compared whole without being cleared first, which relies on the
            // peaking and allpass designers writing every coefficient.
            vz_iir_cf2 a, b;
            vz_iir_peaking(&a, limit, 24.0f, 0.1f, fs);
            vz_iir_peaking(&b, fc, 24.0f, 0.1f, fs);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            vz_iir_allpass1(&a, limit, fs);
            vz_iir_allpass1(&b, fc, fs);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            vz_iir_allpass2(&a, limit, 0.5f, fs);
            vz_iir_allpass2(&b, fc, 0.5f, fs);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
    }
}

// Designs that a limit at fs/2 (instead of 0.49 fs) turned unstable.
TEST(IirLimits, FormerlyUnstableDesignsKeepTheirPolesInside) {
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 2, 24000.0f, 48000.0f); // was {1, 2, 1, 2, 1}: double pole at z = -1
    // With the corner held at 0.49 fs = 23520 Hz, tan(0.49 pi) is about 31.8 and a2 about 0.915,
    // so the pole radius is sqrt(0.915), about 0.957. The bound of 0.99 therefore asks for a real
    // margin instead of a value just under 1.
    EXPECT_LT(iirtest::max_pole_radius(cf), 0.99);
    vz_iir_cf2 b;
    vz_iir_peaking(&b, 24000.0f, 24.0f, 0.1f, 48000.0f); // was a2 = 1.00000095
    EXPECT_LT(iirtest::pole_radius(b), 1.0);
    vz_iir_allpass2(&b, 15000.0f, 0.5f, 48000.0f); // bandwidth 30 kHz: was a pole of 1.85
    EXPECT_LT(iirtest::pole_radius(b), 1.0);
    vz_iir_lpshelvingf(&cf, 1, 10000.0f, -12.0f, 48000.0f); // moved corner 40 kHz: was a pole of 3.93
    EXPECT_LT(iirtest::max_pole_radius(cf), 1.0);
}

// ---------------------------------------------------------- rounding guard

TEST(IirGuard, PullsRoundedSectionsBackInsideByTheSmallestSteps) {
    // Stable sections stay bit for bit.
    vz_iir_cf2 ok = {0.1f, 0.2f, 0.1f, -1.9f, 0.95f};
    // A biquad is stable when |a2| < 1 and |a1| < 1 + a2. Here 1.9 < 1.95, so the guard must
    // return 0, its value for no change, and leave all five coefficients alone.
    vz_iir_cf2 copy = ok;
    EXPECT_EQ(vz_iir_guard_biquad(&ok), 0);
    EXPECT_EQ(std::memcmp(&ok, &copy, sizeof ok), 0);

    // 1 + a1 + a2 = 0 exactly: a1 moves one float towards 0.
    vz_iir_cf2 edge = {1.0f, 0.0f, 0.0f, -1.5f, 0.5f};
    EXPECT_EQ(vz_iir_guard_biquad(&edge), 1);
    EXPECT_EQ(edge.a2, 0.5f);
    EXPECT_EQ(edge.a1, std::nextafter(-1.5f, 0.0f));
    EXPECT_EQ(edge.b0, 1.0f);

    // |a2| >= 1: a2 to the nearest float inside, then a1 as far as needed.
    vz_iir_cf2 out = {1.0f, 2.0f, 1.0f, 2.0f, 1.0f};
    EXPECT_EQ(vz_iir_guard_biquad(&out), 1);
    EXPECT_EQ(out.a2, std::nextafter(1.0f, 0.0f));
    EXPECT_TRUE(vz_iir_biquad_is_stable(&out));
    // Shows that the change was the smallest possible: one float further out, a1 fails again. With
    // a2 = 1 - 2^-24 the bound 1 + a2 is just under 2, so a1 ends on the largest float below 2 and
    // the next one is 2 itself.
    EXPECT_FALSE([&] {
        vz_iir_cf2 one_more = out;
        one_more.a1 = std::nextafter(out.a1, 3.0f);
        return bool(vz_iir_biquad_is_stable(&one_more));
    }());
    // With a negative a2 the room for a1 almost vanishes: after a2 becomes -(1 - 2^-24), |a1| must
    // be below 2^-24, about 6e-8, so the 0.3 has to shrink nearly to zero.
    vz_iir_cf2 neg = {1.0f, 0.0f, 0.0f, 0.3f, -1.25f};
    EXPECT_EQ(vz_iir_guard_biquad(&neg), 1);
    EXPECT_EQ(neg.a2, -std::nextafter(1.0f, 0.0f));
    EXPECT_TRUE(vz_iir_biquad_is_stable(&neg));
    EXPECT_LT(iirtest::pole_radius(neg), 1.0);

    // A first-order section has its pole at -a1, so a1 = -1 puts it on z = 1. One float towards
    // zero brings it inside.
    vz_iir_cf1 first = {0.5f, 0.5f, -1.0f};
    EXPECT_EQ(vz_iir_guard_first(&first), 1);
    EXPECT_EQ(first.a1, -std::nextafter(1.0f, 0.0f));
}

// Low high-shelf cuts at 176.4 and 192 kHz are where rounding alone puts
// 1 + a1 + a2 on or below 0; every stored design must be strictly inside.
TEST(IirGuard, LowHighShelfCutsAtHighRatesStayStable) {
    int checked = 0;
    for (float fs : {176400.0f, 192000.0f})
        for (unsigned N : {2u, 3u, 4u})
            for (int k = 0; k < 60; ++k)
                for (int g = -24; g <= -1; ++g) {
                    // Steps of one percent from 20 Hz up to about 36 Hz, where the poles crowd
                    // closest to z = 1.
                    const float f = float(20.0 * std::pow(1.01, k));
                    vz_iir_cfNf cf;
                    vz_iir_hpshelvingf(&cf, N, f, float(g), fs);
                    for (int q = 0; q < int(N / 2); ++q) {
                        const vz_iir_cf2& b = cf.biquad[q];
                        // 1 + a1 + a2 is the denominator evaluated at z = 1; it reaches 0 when a
                        // pole arrives there.
                        ASSERT_GT(1.0 + double(b.a1) + double(b.a2), 0.0) << fs << " " << N << " " << f << " " << g;
                        ASSERT_LT(iirtest::pole_radius(b), 1.0);
                        ++checked;
                    }
                }
    // Per order there are 2 * 60 * 24 = 2880 designs, and orders 2, 3 and 4 hold 1, 1 and 2
    // biquads, so 11520 sections are expected. The check fails if the loops shrink.
    EXPECT_GT(checked, 10000);
}

// ------------------------------------------------- orders and written fields

TEST(IirOrders, DesignersWriteOnlyTheOrderAndTheSectionsTheyUse) {
    for (const NamedDesigner& d : kDesigners)
        for (unsigned N = 0; N <= 9; ++N) {
            if (d.even_only && (N & 1u)) continue;
            if (d.even_only && N > 8) continue;
            vz_iir_cfNf cf, canary;
            // The record starts with a fixed byte pattern, and a section counts as written when
            // its bytes no longer match the pattern.
            std::memset(&canary, 0xA5, sizeof canary);
            cf = canary;
            d.fn(&cf, N, 1000.0f, 48000.0f);
            // Order 0 is accepted too: the order field becomes 0 and no section is touched. Order
            // 5, by contrast, changes first and biquads 0 and 1, and leaves the rest.
            EXPECT_EQ(cf.order, int(N)) << d.name;
            // Linkwitz-Riley never writes the first-order section.
            const bool first_used = (N & 1u) && !d.even_only;
            EXPECT_EQ(std::memcmp(&cf.first, &canary.first, sizeof cf.first) != 0, first_used) << d.name << N;
            for (unsigned k = 0; k < VZ_IIR_NBIQUADS; ++k)
                EXPECT_EQ(std::memcmp(&cf.biquad[k], &canary.biquad[k], sizeof cf.biquad[k]) != 0, k < N / 2)
                    << d.name << N << " biquad " << k;
        }
}

TEST(IirOrders, OrdersBeyondTheRecordAreRefusedUntouched) {
    // 10 is the first order past the record. The last two are negative numbers seen as unsigned,
    // 4294967295 and 4294967294; the second is even, so it also reaches the Linkwitz-Riley
    // designers, which skip odd orders here.
    const unsigned refused[] = {10u, 11u, 64u, unsigned(-1), unsigned(-2)};
    for (const NamedDesigner& d : kDesigners)
        for (unsigned N : refused) {
            if (d.even_only && (N & 1u)) continue; // odd is fatal there, see below
            vz_iir_cfNf cf, canary;
            std::memset(&canary, 0x5A, sizeof canary);
            cf = canary;
            d.fn(&cf, N, 1000.0f, 48000.0f);
            EXPECT_EQ(std::memcmp(&cf, &canary, sizeof cf), 0) << d.name << " N " << N;
        }
}

TEST(IirOrdersDeathTest, OddLinkwitzRileyOrderIsFatal) {
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. Both
    // the status and the complete stderr text must match, which makes any change of wording a test
    // failure.
    EXPECT_EXIT(vz_iir_lplinkrileyf(&cf, 3, 1000.0f, 48000.0f), testing::ExitedWithCode(255),
                testing::Eq(std::string(
                    "ERROR: vz_iir_lplinkrileyf should only be called for even order filters (3 found)\n")));
    EXPECT_EXIT(vz_iir_hplinkrileyf(&cf, 3, 1000.0f, 48000.0f), testing::ExitedWithCode(255),
                testing::Eq(std::string(
                    "ERROR: vz_iir_hplinkrileyf should only be called for even order filters (3 found)\n")));
}

TEST(IirOrdersDeathTest, RunnerOrderAboveNineIsFatal) {
    vz_iir_stateNf st;
    std::memset(&st, 0, sizeof st);
    float x[4] = {1, 2, 3, 4};
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    cf.order = 10;
    EXPECT_EXIT(vz_iir_filterNf(&st, x, x, 4, cf), testing::ExitedWithCode(255),
                testing::Eq(std::string("ERROR: vz_iir_filterNf: N > VZ_IIR_ORDER_MAX (10, 9)\n")));
    // A negative order is caught by the same upper check, because it is compared as unsigned: -1
    // is reported as 4294967295.
    cf.order = -1;
    EXPECT_EXIT(vz_iir_filterNf(&st, x, x, 4, cf), testing::ExitedWithCode(255),
                testing::Eq(std::string("ERROR: vz_iir_filterNf: N > VZ_IIR_ORDER_MAX (4294967295, 9)\n")));
}

// ------------------------------------------------------------------ runner

// Section-by-section reference of the same single-precision direct form I,
// in the runner's order of operations.
void reference_run(vz_iir_stateNf* st, const float* in, float* out, int n, const vz_iir_cfNf& cf) {
    // Working on a copy lets in and out be the same buffer.
    std::vector<float> buf(in, in + n);
    if (cf.order & 1) {
        const vz_iir_cf1& c = cf.first;
        for (int i = 0; i < n; ++i) {
            const float x = buf[i];
            // The terms must stay in this order. Float addition is not associative, so regrouping
            // them could change the last bit and break the bytewise comparisons with the runner.
            const float y = c.b0 * x + c.b1 * st->first.x1 - c.a1 * st->first.y1;
            st->first.x1 = x;
            st->first.y1 = y;
            buf[i] = y;
        }
    }
    // Each biquad processes the whole block before the next one starts, taking the previous output
    // from buf. Every section keeps its own history, so the state carries over to the next call.
    for (int k = 0; k < cf.order / 2; ++k) {
        const vz_iir_cf2& c = cf.biquad[k];
        vz_iir_hist2& h = st->biquad[k];
        for (int i = 0; i < n; ++i) {
            const float x = buf[i];
            // The a2 term is subtracted before the a1 term; swapping them can round differently.
            const float y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a2 * h.y2 - c.a1 * h.y1;
            // The older slots are filled first: x2 must take x1 before x1 is overwritten, and
            // likewise for y2 and y1.
            h.x2 = h.x1;
            h.x1 = x;
            h.y2 = h.y1;
            h.y1 = y;
            buf[i] = y;
        }
    }
    std::copy(buf.begin(), buf.end(), out);
}

std::vector<float> noise(int n, uint32_t seed) {
    iirtest::Noise rng(seed);
    std::vector<float> v(n);
    for (float& x : v) x = rng.next(0.5f);
    return v;
}

TEST(IirRunner, MatchesDirectFormOneAndStreamsAcrossAnySplit) {
    const int n = 3000;
    const std::vector<float> in = noise(n, 7);
    for (unsigned N = 1; N <= 9; ++N) {
        vz_iir_cfNf cf;
        std::memset(&cf, 0, sizeof cf);
        vz_iir_lpshelvingf(&cf, N, 900.0f, 9.0f, 48000.0f);

        vz_iir_stateNf ref_state, st;
        std::memset(&ref_state, 0, sizeof ref_state);
        std::memset(&st, 0, sizeof st);
        std::vector<float> ref(n), whole(n);
        reference_run(&ref_state, in.data(), ref.data(), n, cf);
        vz_iir_filterNf(&st, in.data(), whole.data(), n, cf);
        EXPECT_EQ(std::memcmp(ref.data(), whole.data(), n * sizeof(float)), 0) << N;
        // The history is compared over the whole struct, so the runner must also leave the history
        // of sections it does not use at zero.
        EXPECT_EQ(std::memcmp(&ref_state, &st, sizeof st), 0) << N;

        // Random splits, in place.
        iirtest::Noise rng(100 + N);
        std::vector<float> pieces = in;
        // The state still holds the tail of the full run and must be cleared, or the first piece
        // would start from the wrong history.
        std::memset(&st, 0, sizeof st);
        for (int at = 0; at < n;) {
            // The leading 1 keeps a piece from being empty, which would stall the loop, and the
            // next line cuts the last piece to what remains.
            int len = 1 + int((rng.next(0.5f) + 0.5f) * 700.0f);
            if (len > n - at) len = n - at;
            vz_iir_filterNf(&st, pieces.data() + at, pieces.data() + at, len, cf);
            at += len;
        }
        EXPECT_EQ(std::memcmp(pieces.data(), whole.data(), n * sizeof(float)), 0) << N;
    }
}

TEST(IirRunner, OrderZeroAndEmptyBlocksLeaveOutputAlone) {
    vz_iir_stateNf st;
    std::memset(&st, 0, sizeof st);
    vz_iir_cfNf cf;
    std::memset(&cf, 0x3C, sizeof cf); // garbage sections must not be read
    cf.order = 0;
    float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // With order 0 the runner does not copy its input to the output, so a caller that wants the
    // signal passed through has to do that itself.
    vz_iir_filterNf(&st, in, out, 8, cf);
    for (float v : out) EXPECT_EQ(v, -1.0f);
    // A valid design this time, so only the sample count can be the reason the output stays as it
    // was. Zero and negative counts must also leave the history alone, as the last check confirms.
    vz_iir_lpbutterf(&cf, 4, 1000.0f, 48000.0f);
    vz_iir_filterNf(&st, in, out, 0, cf);
    vz_iir_filterNf(&st, in, out, -5, cf);
    for (float v : out) EXPECT_EQ(v, -1.0f);
    const vz_iir_stateNf zero = {};
    EXPECT_EQ(std::memcmp(&st, &zero, sizeof st), 0);
}

TEST(IirRunner, RedesignBetweenBlocksContinuesFromTheHistory) {
    const int n = 960;
    const std::vector<float> in = noise(n, 11);
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    vz_iir_stateNf st = {}, ref_state = {};
    std::vector<float> out(n), ref(n);
    for (int hop = 0; hop < 4; ++hop) {
        // A new design for every block, written into the same record.
        vz_iir_hpbutterf(&cf, 4, 50.0f + 400.0f * hop, 48000.0f);
        vz_iir_filterNf(&st, in.data() + 240 * hop, out.data() + 240 * hop, 240, cf);
        reference_run(&ref_state, in.data() + 240 * hop, ref.data() + 240 * hop, 240, cf);
    }
    EXPECT_EQ(std::memcmp(out.data(), ref.data(), n * sizeof(float)), 0);
    // Two runs could agree byte for byte and still both have diverged to infinity or NaN, so
    // finiteness is checked separately.
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST(IirRealTime, NothingAllocatesOrPrints) {
    // The buffer is created before the allocation scope opens, so its own allocation is not
    // counted.
    std::vector<float> buf = noise(480, 3);
    const std::string printed = testsupport::captureStderr([&] {
        testsupport::AllocationScope scope;
        vz_iir_cfNf cf;
        vz_iir_cf2 b;
        vz_iir_stateNf st = {};
        vz_iir_lpbutterf(&cf, 9, 1000.0f, 48000.0f);
        vz_iir_filterNf(&st, buf.data(), buf.data(), 480, cf);
        vz_iir_hpbutterf(&cf, 3, 1000.0f, 48000.0f);
        vz_iir_lpshelvingf(&cf, 4, 1000.0f, -6.0f, 48000.0f);
        vz_iir_hpshelvingf(&cf, 4, 1000.0f, 6.0f, 48000.0f);
        vz_iir_lplinkrileyf(&cf, 8, 1000.0f, 48000.0f);
        vz_iir_hplinkrileyf(&cf, 6, 1000.0f, 48000.0f);
        vz_iir_filterNf(&st, buf.data(), buf.data(), 480, cf);
        // Order 12 is refused, and the refusal too has to be silent and free of allocations.
        vz_iir_lpbutterf(&cf, 12, 1000.0f, 48000.0f);
        vz_iir_peaking(&b, 1000.0f, 6.0f, 1.0f, 48000.0f);
        vz_iir_allpass1(&b, 1000.0f, 48000.0f);
        vz_iir_allpass2(&b, 1000.0f, 1.0f, 48000.0f);
        EXPECT_EQ(scope.allocations(), 0);
    });
    EXPECT_EQ(printed, "");
}

} // namespace
