// Direct-form designers, single-biquad designers and the band designers:
// scipy references, the product identity with the cascades, closed forms, the
// corner limit, the first-order pole nudge, capacity refusals and fatal
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abdec/common/iir/vz_iir.h"
#include "tests/toolkit/iir_helpers.h"

using iirtest::cplx;
using iirtest::kPi;
using iirtest::response;

namespace {

// ------------------------------------------------------------ scipy tables

struct BaFixture {
    int highpass;
    int order;
    double fc, fs;
    double b[10];
    double a[10];
};

const BaFixture kButterBa[] = {
#include "tests/toolkit/fixtures/iir/butter_ba.inc"
};

struct BandFixture {
    int bandstop;
    int N;
    double flo, fhi, fs, k;
    int nz;
    double z[8][2];
    int np;
    double p[8][2];
};

// Zeros and poles enter only the product of their factors: their order does
// not matter.
const BandFixture kBandZpk[] = {
#include "tests/toolkit/fixtures/iir/band_zpk.inc"
};

// Distance in units of the float spacing at the reference value.
double float_ulps(float got, double want, double slack) {
    const float w = float(std::fabs(want));
    const double ulp = double(std::nextafter(w, INFINITY)) - double(w);
    const double d = std::fabs(double(got) - want);
    return d <= slack ? 0.0 : (d - slack) / ulp;
}

TEST(IirDirectScipy, ButterworthMatchesScipyWithinTwoFloatSteps) {
    ASSERT_EQ(sizeof kButterBa / sizeof kButterBa[0], 162u);
    for (const BaFixture& fx : kButterBa) {
        vz_iir_cfN cf;
        std::memset(&cf, 0, sizeof cf);
        if (fx.highpass)
            vz_iir_hpbutter(&cf, fx.order, float(fx.fc), float(fx.fs));
        else
            vz_iir_lpbutter(&cf, fx.order, float(fx.fc), float(fx.fs));
        ASSERT_EQ(cf.order, fx.order);
        for (int k = 0; k <= fx.order; ++k) {
            EXPECT_LE(float_ulps(cf.b[k], fx.b[k], 1e-12), 2.0)
                << (fx.highpass ? "HP" : "LP") << fx.order << " fc " << fx.fc << " fs " << fx.fs << " b" << k;
            if (k > 0) {
                EXPECT_LE(float_ulps(cf.a[k - 1], fx.a[k], 1e-12), 2.0)
                    << (fx.highpass ? "HP" : "LP") << fx.order << " fc " << fx.fc << " fs " << fx.fs << " a" << k;
            }
        }
    }
}

// numpy.polymul of the scipy Butterworth of order N/2 with itself.
void square(const double* p, int deg, double* out) {
    for (int j = 0; j <= 2 * deg; ++j) {
        out[j] = 0.0;
        for (int k = 0; k <= deg; ++k)
            if (j - k >= 0 && j - k <= deg) out[j] += p[k] * p[j - k];
    }
}

TEST(IirDirectScipy, LinkwitzRileyIsTheSquaredButterworth) {
    int checked = 0;
    for (const BaFixture& fx : kButterBa) {
        if (fx.order > 4) continue;
        const unsigned N = 2u * fx.order;
        vz_iir_cfN cf;
        std::memset(&cf, 0, sizeof cf);
        if (fx.highpass)
            vz_iir_hplinkriley(&cf, N, float(fx.fc), float(fx.fs));
        else
            vz_iir_lplinkriley(&cf, N, float(fx.fc), float(fx.fs));
        ASSERT_EQ(cf.order, int(N));
        double b2[9], a2[9];
        square(fx.b, fx.order, b2);
        square(fx.a, fx.order, a2);
        // Negated for the high-pass when N/2 is odd: the crossover then sums
        // to an allpass.
        const double sign = (fx.highpass && (fx.order & 1)) ? -1.0 : 1.0;
        for (unsigned k = 0; k <= N; ++k) {
            EXPECT_LE(float_ulps(cf.b[k], sign * b2[k], 1e-12), 2.0) << "N " << N << " fc " << fx.fc << " b" << k;
            if (k > 0) {
                EXPECT_LE(float_ulps(cf.a[k - 1], a2[k], 1e-12), 2.0) << "N " << N << " fc " << fx.fc << " a" << k;
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 72);
}

TEST(IirDirect, LowPassOfOrderThreeAtQuarterRate) {
    vz_iir_cfN cf;
    vz_iir_lpbutter(&cf, 3, 12000.0f, 48000.0f);
    ASSERT_EQ(cf.order, 3);
    const double b[4] = {1.0 / 6, 0.5, 0.5, 1.0 / 6}, a[3] = {0.0, 1.0 / 3, 0.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cf.b[k], b[k], 1e-7) << k;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cf.a[k], a[k], 1e-7) << k;
}

TEST(IirDirect, MultiplyPolynomials) {
    const double p[2] = {1.0, 1.0};
    double out[4] = {9.0, 9.0, 9.0, 9.0};
    vz_iir_multpolynomial(out, 2, p, 1, p, 1);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 1.0);
    EXPECT_EQ(out[3], 9.0);
    // Degrees 2 and 0, and a negative total degree, which writes nothing.
    const double q[3] = {1.0, -3.0, 2.0}, c[1] = {-0.5};
    vz_iir_multpolynomial(out, 3, q, 2, c, 0);
    EXPECT_EQ(out[0], -0.5);
    EXPECT_EQ(out[1], 1.5);
    EXPECT_EQ(out[2], -1.0);
    out[0] = 7.0;
    vz_iir_multpolynomial(out, 3, q, -1, c, -1);
    EXPECT_EQ(out[0], 7.0);
}

TEST(IirDirectDeathTest, UndersizedProductAndOddLinkwitzRiley) {
    const double p[3] = {1.0, 2.0, 1.0};
    double out[4];
    EXPECT_EXIT(vz_iir_multpolynomial(out, 3, p, 2, p, 2), testing::ExitedWithCode(255),
                testing::Eq(std::string("ERROR: vz_iir_multpolynomial: Invalid size\n")));
    vz_iir_cfN cf;
    EXPECT_EXIT(
        vz_iir_lplinkriley(&cf, 3, 1000.0f, 48000.0f), testing::ExitedWithCode(255),
        testing::Eq(std::string("ERROR: vz_iir_lplinkriley should only be called for even order filters (3 found)\n")));
    EXPECT_EXIT(
        vz_iir_hplinkriley(&cf, 3, 1000.0f, 48000.0f), testing::ExitedWithCode(255),
        testing::Eq(std::string("ERROR: vz_iir_hplinkriley should only be called for even order filters (3 found)\n")));
    // Odd stays fatal above the capacity too.
    EXPECT_EXIT(
        vz_iir_lplinkriley(&cf, 9, 1000.0f, 48000.0f), testing::ExitedWithCode(255),
        testing::Eq(std::string("ERROR: vz_iir_lplinkriley should only be called for even order filters (9 found)\n")));
}

// ------------------------------------------ direct form = product of sections

enum Family { LP, HP, LS_BOOST, LS_CUT, HS_BOOST, HS_CUT, LR_LP, LR_HP };
const char* const kFamilyName[] = {"LP", "HP", "LS+6", "LS-6", "HS+6", "HS-6", "LR-LP", "LR-HP"};

void design_direct(vz_iir_cfN* cf, Family fam, unsigned N, float fc, float fs) {
    switch (fam) {
    case LP: vz_iir_lpbutter(cf, N, fc, fs); break;
    case HP: vz_iir_hpbutter(cf, N, fc, fs); break;
    case LS_BOOST: vz_iir_lpshelving(cf, N, fc, 6.0f, fs); break;
    case LS_CUT: vz_iir_lpshelving(cf, N, fc, -6.0f, fs); break;
    case HS_BOOST: vz_iir_hpshelving(cf, N, fc, 6.0f, fs); break;
    case HS_CUT: vz_iir_hpshelving(cf, N, fc, -6.0f, fs); break;
    case LR_LP: vz_iir_lplinkriley(cf, N, fc, fs); break;
    case LR_HP: vz_iir_hplinkriley(cf, N, fc, fs); break;
    }
}

void design_cascade(vz_iir_cfNf* cf, Family fam, unsigned N, float fc, float fs) {
    switch (fam) {
    case LP: vz_iir_lpbutterf(cf, N, fc, fs); break;
    case HP: vz_iir_hpbutterf(cf, N, fc, fs); break;
    case LS_BOOST: vz_iir_lpshelvingf(cf, N, fc, 6.0f, fs); break;
    case LS_CUT: vz_iir_lpshelvingf(cf, N, fc, -6.0f, fs); break;
    case HS_BOOST: vz_iir_hpshelvingf(cf, N, fc, 6.0f, fs); break;
    case HS_CUT: vz_iir_hpshelvingf(cf, N, fc, -6.0f, fs); break;
    case LR_LP: vz_iir_lplinkrileyf(cf, N, fc, fs); break;
    case LR_HP: vz_iir_hplinkrileyf(cf, N, fc, fs); break;
    }
}

// Where a direct form of order N is well conditioned. Rounding its
// coefficients to float moves poles that crowd near z = 1 or z = -1 far more
// than the same rounding per section: the order-9 low-pass at 1 kHz and 48 kHz
// is no longer a low-pass at all in direct form (its double response is off
// by 1.0), the order-4 one is off by 1e-3. Around the middle of the band every
// order holds 1e-4; towards the ends only low orders do.
bool direct_form_conditioned(unsigned N, double fc, double fs) {
    const double r = fc / fs;
    if (r >= 0.15 && r <= 0.3) return true;
    if (r >= 0.1 && r <= 0.4) return N <= 6;
    return N <= 2;
}

// The corner a design really uses: a shelf cut moves it by 1/r (low) or r
// (high), r = G^(1/N), within the 0.49 fs limit.
double effective_corner(Family fam, unsigned N, double fc, double fs) {
    if (N == 0 || (fam != LS_CUT && fam != HS_CUT)) return fc;
    const double r = std::pow(std::pow(10.0, -6.0 / 20.0), 1.0 / N);
    return std::fmin(fam == LS_CUT ? fc / r : fc * r, 0.49 * fs);
}

TEST(IirDirect, ResponseEqualsTheCascadeForEveryFamilyAndOrder) {
    const float fs = 48000.0f;
    int compared = 0;
    for (int f = LP; f <= LR_HP; ++f) {
        const Family fam = Family(f);
        const bool lr = fam == LR_LP || fam == LR_HP;
        for (unsigned N = 0; N <= (lr ? 8u : 9u); N += (lr ? 2u : 1u))
            for (float fc : {1000.0f, 5000.0f, 7200.0f, 12000.0f, 16800.0f, 19200.0f, 0.45f * fs}) {
                if (!direct_form_conditioned(N, effective_corner(fam, N, fc, fs), fs)) continue;
                vz_iir_cfN d;
                vz_iir_cfNf c;
                std::memset(&c, 0, sizeof c);
                design_direct(&d, fam, N, fc, fs);
                design_cascade(&c, fam, N, fc, fs);
                ASSERT_EQ(d.order, int(N));
                double worst = 0.0;
                for (int i = 0; i < 48; ++i) {
                    const float fr = 20.0f * std::pow(0.49f * fs / 20.0f, float(i) / 47.0f);
                    // Relative to the gain the shelves reach (up to 2).
                    const double ref = double(vz_iir_freqresponseNf(fs, fr, c));
                    worst = std::fmax(worst,
                                      std::fabs(double(vz_iir_freqresponseN(fs, fr, d)) - ref) / std::fmax(ref, 1.0));
                }
                EXPECT_LE(worst, 1e-4) << kFamilyName[fam] << " N " << N << " fc " << fc;
                ++compared;
            }
    }
    EXPECT_GT(compared, 150);
}

TEST(IirDirect, OrderZeroIsUnitGain) {
    for (int f = LP; f <= LR_HP; ++f) {
        vz_iir_cfN cf;
        std::memset(&cf, 0x55, sizeof cf);
        design_direct(&cf, Family(f), 0, 1000.0f, 48000.0f);
        EXPECT_EQ(cf.order, 0) << kFamilyName[f];
        EXPECT_EQ(cf.b[0], 1.0f) << kFamilyName[f];
    }
}

TEST(IirDirect, OrdersBeyondTheRecordAreRefused) {
    for (int f = LP; f <= LR_HP; ++f) {
        const bool lr = f == LR_LP || f == LR_HP;
        for (unsigned N : {10u, 12u, 0xFFFFFFFEu}) {
            if (!lr && N == 12u) continue;
            vz_iir_cfN cf, canary;
            std::memset(&cf, 0x5A, sizeof cf);
            canary = cf;
            design_direct(&cf, Family(f), N, 1000.0f, 48000.0f);
            EXPECT_EQ(std::memcmp(&cf, &canary, sizeof cf), 0) << kFamilyName[f] << " N " << N;
        }
    }
    // Only the used part of the record is written.
    vz_iir_cfN cf;
    std::memset(&cf, 0x5A, sizeof cf);
    const vz_iir_cfN canary = cf;
    vz_iir_hpbutter(&cf, 4, 1000.0f, 48000.0f);
    EXPECT_EQ(std::memcmp(&cf.b[5], &canary.b[5], 5 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&cf.a[4], &canary.a[4], 5 * sizeof(float)), 0);
}

TEST(IirDirect, CornersAtOrAboveTheLimitDesignTheLimit) {
    for (float fs : {44100.0f, 48000.0f, 192000.0f})
        for (int f = LP; f <= LR_HP; ++f) {
            const unsigned N = (f == LR_LP || f == LR_HP) ? 4u : 3u;
            vz_iir_cfN limit;
            std::memset(&limit, 0, sizeof limit);
            design_direct(&limit, Family(f), N, 0.49f * fs, fs);
            for (float fc : {fs / 2.0f, 0.6f * fs, 10.0f * fs}) {
                vz_iir_cfN cf;
                std::memset(&cf, 0, sizeof cf);
                design_direct(&cf, Family(f), N, fc, fs);
                EXPECT_EQ(std::memcmp(&cf, &limit, sizeof cf), 0) << kFamilyName[f] << " fc " << fc;
            }
        }
    // A low-shelf cut moves its corner up by 1/r; beyond the limit it is
    // limited again: at -24 dB and order 2 both corners move past 0.49 fs.
    vz_iir_cfN a, b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    vz_iir_lpshelving(&a, 2, 0.2f * 48000.0f, -24.0f, 48000.0f);
    vz_iir_lpshelving(&b, 2, 0.3f * 48000.0f, -24.0f, 48000.0f);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // ... and the result is the one whose sections are all inside.
    vz_iir_cfNf c;
    vz_iir_lpshelvingf(&c, 2, 0.2f * 48000.0f, -24.0f, 48000.0f);
    EXPECT_LT(iirtest::max_pole_radius(c), 1.0);
    for (double fr : {0.0, 5000.0, 20000.0})
        EXPECT_NEAR(std::abs(response(a, fr, 48000.0)), std::abs(response(c, fr, 48000.0)), 1e-5);
}

// ------------------------------------------------ single-biquad designers

typedef void (*BiquadDesigner)(vz_iir_cf2*, float fc, float gain, float fs);
struct NamedBiquad {
    const char* name;
    bool first_order;
    bool shelf;
    BiquadDesigner fn;
};

const NamedBiquad kBiquads[] = {
    {"lpbutter1", true, false, [](vz_iir_cf2* c, float fc, float, float fs) { vz_iir_lpbutter1(c, fc, fs); }},
    {"hpbutter1", true, false, [](vz_iir_cf2* c, float fc, float, float fs) { vz_iir_hpbutter1(c, fc, fs); }},
    {"lpbutter2", false, false, [](vz_iir_cf2* c, float fc, float, float fs) { vz_iir_lpbutter2(c, fc, fs); }},
    {"hpbutter2", false, false, [](vz_iir_cf2* c, float fc, float, float fs) { vz_iir_hpbutter2(c, fc, fs); }},
    {"lfshelving1", true, true, vz_iir_lfshelving1},
    {"hfshelving1", true, true, vz_iir_hfshelving1},
    {"lfshelving2", false, true, vz_iir_lfshelving2},
    {"hfshelving2", false, true, vz_iir_hfshelving2},
};

cplx biquad_response(const vz_iir_cf2& c, double f, double fs) { return response(c, iirtest::zinv(f, fs)); }

TEST(IirBiquad, ExamplesAtQuarterRate) {
    vz_iir_cf2 c;
    vz_iir_lpbutter1(&c, 12000.0f, 48000.0f);
    // {0.5, 1, 0.5, 1, 0} with the pole on z = -1 nudged inside by one float.
    EXPECT_EQ(c.b0, 0.5f);
    EXPECT_EQ(c.b1, 1.0f);
    EXPECT_EQ(c.b2, 0.5f);
    EXPECT_EQ(c.a1, 0.99999994f);
    EXPECT_EQ(c.a2, 0.0f);
    vz_iir_lpbutter2(&c, 12000.0f, 48000.0f);
    const double g = 1.0 / (2.0 + std::sqrt(2.0));
    EXPECT_NEAR(c.b0, g, 1e-7);
    EXPECT_NEAR(c.b1, 2.0 * g, 1e-7);
    EXPECT_NEAR(c.b2, g, 1e-7);
    EXPECT_NEAR(c.a1, 0.0, 1e-7);
    EXPECT_NEAR(c.a2, (2.0 - std::sqrt(2.0)) * g, 1e-7);
}

TEST(IirBiquadScipy, SecondOrderMatchesButterworthOfOrderTwo) {
    for (const BaFixture& fx : kButterBa) {
        if (fx.order != 2) continue;
        vz_iir_cf2 c;
        if (fx.highpass)
            vz_iir_hpbutter2(&c, float(fx.fc), float(fx.fs));
        else
            vz_iir_lpbutter2(&c, float(fx.fc), float(fx.fs));
        const float got[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        const double want[5] = {fx.b[0], fx.b[1], fx.b[2], fx.a[1], fx.a[2]};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(got[k], want[k], 2e-6 * std::fabs(want[k]) + 1e-7)
                << (fx.highpass ? "HP" : "LP") << " fc " << fx.fc << " fs " << fx.fs << " coefficient " << k;
    }
}

TEST(IirBiquadScipy, FirstOrderMatchesTheOrderOneResponse) {
    for (const BaFixture& fx : kButterBa) {
        if (fx.order != 1) continue;
        vz_iir_cf2 c;
        if (fx.highpass)
            vz_iir_hpbutter1(&c, float(fx.fc), float(fx.fs));
        else
            vz_iir_lpbutter1(&c, float(fx.fc), float(fx.fs));
        double worst = 0.0;
        for (int i = 0; i < 64; ++i) {
            const double f = 10.0 * std::pow(0.489 * fx.fs / 10.0, i / 63.0);
            const cplx z1 = iirtest::zinv(f, fx.fs);
            const cplx ref = (fx.b[0] + fx.b[1] * z1) / (1.0 + fx.a[1] * z1);
            worst = std::fmax(worst, std::abs(biquad_response(c, f, fx.fs) - ref));
        }
        EXPECT_LE(worst, 1e-5) << (fx.highpass ? "HP" : "LP") << " fc " << fx.fc << " fs " << fx.fs;
    }
}

TEST(IirBiquad, ShelfCutIsTheExactInverseOfTheBoost) {
    for (const NamedBiquad& d : kBiquads) {
        if (!d.shelf) continue;
        for (float fs : {44100.0f, 48000.0f, 96000.0f})
            for (float fc : {100.0f, 1000.0f, 10000.0f})
                for (float g : {1.0f, 6.0f, 24.0f}) {
                    vz_iir_cf2 boost, cut;
                    d.fn(&boost, fc, g, fs);
                    d.fn(&cut, fc, -g, fs);
                    double worst = 0.0;
                    for (int i = 0; i < 48; ++i) {
                        const double f = 10.0 * std::pow(0.49 * fs / 10.0, i / 47.0);
                        worst = std::fmax(
                            worst,
                            std::fabs(std::abs(biquad_response(boost, f, fs) * biquad_response(cut, f, fs)) - 1.0));
                    }
                    // Boost and cut round their coefficients apart; near z = 1
                    // that rounding alone exceeds 1e-5 (a moved corner would
                    // miss by far more than these bounds).
                    const float r = fc / fs;
                    const double tol = r < 0.005f ? 5e-2 : (r < 0.05f ? 3e-4 : 1e-5);
                    EXPECT_LE(worst, tol) << d.name << " fs " << fs << " fc " << fc << " gain " << g;
                }
    }
}

TEST(IirBiquad, ShelfEndsAndGainZero) {
    const vz_iir_cf2 unit = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (const NamedBiquad& d : kBiquads) {
        if (!d.shelf) continue;
        vz_iir_cf2 c;
        d.fn(&c, 1000.0f, 0.0f, 48000.0f);
        EXPECT_EQ(std::memcmp(&c, &unit, sizeof c), 0) << d.name;
    }
    for (float g : {-12.0f, 9.0f}) {
        const double V = std::pow(10.0, g / 20.0);
        vz_iir_cf2 lo, hi;
        vz_iir_lfshelving2(&lo, 1000.0f, g, 48000.0f);
        vz_iir_hfshelving2(&hi, 1000.0f, g, 48000.0f);
        // At the unshelved end the three numerator terms of size V cancel to
        // 4 K^2: their float rounding leaves a few 1e-5 there.
        EXPECT_NEAR(std::abs(biquad_response(lo, 0.0, 48000.0)) / V, 1.0, 1e-5) << g;
        EXPECT_NEAR(std::abs(biquad_response(lo, 24000.0, 48000.0)), 1.0, 1e-4) << g;
        EXPECT_NEAR(std::abs(biquad_response(hi, 0.0, 48000.0)), 1.0, 1e-4) << g;
        EXPECT_NEAR(std::abs(biquad_response(hi, 24000.0, 48000.0)) / V, 1.0, 1e-5) << g;
        // The first-order shelves reach their gain at DC (low) and fully only
        // at Nyquist (high), where their cancelling pair sits.
        vz_iir_lfshelving1(&lo, 1000.0f, g, 48000.0f);
        vz_iir_hfshelving1(&hi, 1000.0f, g, 48000.0f);
        // (Their numerators hold V a + 1 and 1 - V a with the cotangent a near
        // 15: the float sum at DC is good to some 1e-5 only.)
        EXPECT_NEAR(std::abs(biquad_response(lo, 0.0, 48000.0)) / V, 1.0, 1e-4) << g;
        EXPECT_NEAR(std::abs(biquad_response(hi, 0.0, 48000.0)), 1.0, 1e-4) << g;
        EXPECT_NEAR(std::abs(biquad_response(hi, 23000.0, 48000.0)) / V, 1.0, 1e-2) << g;
    }
}

TEST(IirBiquad, CornersAtOrAboveTheLimitDesignTheLimit) {
    for (const NamedBiquad& d : kBiquads)
        for (float fs : {44100.0f, 48000.0f, 192000.0f}) {
            vz_iir_cf2 limit;
            d.fn(&limit, 0.49f * fs, 6.0f, fs);
            EXPECT_TRUE(std::isfinite(limit.a1) && std::isfinite(limit.a2)) << d.name;
            for (float fc : {fs / 2.0f, 0.6f * fs, 10.0f * fs}) {
                vz_iir_cf2 c;
                d.fn(&c, fc, 6.0f, fs);
                EXPECT_EQ(std::memcmp(&c, &limit, sizeof c), 0) << d.name << " fc " << fc << " fs " << fs;
            }
        }
    // What the limit prevents: the second-order low-pass designed at fs/2
    // itself has a2 above 1 (tanf of pi/2 in float is negative).
    const float K = std::tan(3.1415927f * 24000.0f / 48000.0f);
    const float g = 1.0f / (1.0f + 1.4142135f * K + K * K);
    EXPECT_GT((1.0f - 1.4142135f * K + K * K) * g, 1.0f);
    vz_iir_cf2 c;
    vz_iir_lpbutter2(&c, 24000.0f, 48000.0f);
    EXPECT_LT(c.a2, 1.0f);
}

// 3,285 log-spaced corners from 20 Hz to 24 kHz.
std::vector<float> corner_grid() {
    std::vector<float> v(3285);
    for (size_t i = 0; i < v.size(); ++i) v[i] = 20.0f * std::pow(1200.0f, float(i) / float(v.size() - 1));
    return v;
}

bool strictly_stable(const vz_iir_cf2& c) {
    const double a1 = c.a1, a2 = c.a2;
    return std::fabs(a2) < 1.0 && 1.0 + a1 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0;
}

TEST(IirBiquad, EveryDesignSatisfiesTheStabilityTriangle) {
    const std::vector<float> corners = corner_grid();
    long designs = 0, failures = 0;
    for (const NamedBiquad& d : kBiquads)
        for (float fs : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
            for (float fc : corners)
                for (int gi = (d.shelf ? -24 : 1); gi <= (d.shelf ? 24 : 1); ++gi) {
                    if (d.shelf && gi == 0) continue;
                    vz_iir_cf2 c;
                    d.fn(&c, fc, float(gi), fs);
                    ++designs;
                    if (!strictly_stable(c) && failures++ < 5) {
                        ADD_FAILURE() << d.name << " fc " << fc << " gain " << gi << " fs " << fs << ": a1 " << c.a1
                                      << " a2 " << c.a2;
                    }
                }
    EXPECT_EQ(failures, 0) << "of " << designs;
}

// Without the nudge the cancelling pole of the first-order designs lands on
// or beyond z = -1 for more than half of the corners: the check above would
// catch a designer that stored the formula's a1 as it comes.
TEST(IirBiquad, TheFormulaAloneLeavesTheFirstOrderPoleOnTheCircle) {
    int outside = 0;
    const std::vector<float> corners = corner_grid();
    for (float fc : corners) {
        const float f = std::fmin(fc, 0.49f * 48000.0f);
        const float K = std::tan(3.1415927f * f / 48000.0f);
        const float d = 1.0f / (1.0f + K);
        const double a1 = 2.0f * K * d, a2 = (K - 1.0f) * d;
        if (1.0 - a1 + a2 <= 0.0) ++outside;
        vz_iir_cf2 c;
        vz_iir_lpbutter1(&c, fc, 48000.0f);
        ASSERT_GT(1.0 - double(c.a1) + double(c.a2), 0.0) << fc;
        // Nudged by the fewest float steps: one step less would fail.
        if (double(c.a1) != a1) {
            EXPECT_LE(1.0 - double(std::nextafter(c.a1, 2.0f)) + double(c.a2), 0.0) << fc;
        }
    }
    EXPECT_GT(outside, int(corners.size()) / 2);
}

// ---------------------------------------------------- band-pass and band-stop

cplx zpk_response(const BandFixture& fx, double f) {
    const cplx z = std::polar(1.0, 2.0 * kPi * f / fx.fs);
    cplx h = fx.k;
    for (int i = 0; i < fx.nz; ++i) h *= z - cplx(fx.z[i][0], fx.z[i][1]);
    for (int i = 0; i < fx.np; ++i) h /= z - cplx(fx.p[i][0], fx.p[i][1]);
    return h;
}

TEST(IirBandScipy, BandPassAndBandStopMatchScipy) {
    ASSERT_EQ(sizeof kBandZpk / sizeof kBandZpk[0], 24u);
    for (const BandFixture& fx : kBandZpk) {
        vz_iir_cfNf cf;
        std::memset(&cf, 0, sizeof cf);
        if (fx.bandstop)
            vz_iir_bsbutterf(&cf, fx.N, float(fx.flo), float(fx.fhi), float(fx.fs));
        else
            vz_iir_bpbutterf(&cf, fx.N, float(fx.flo), float(fx.fhi), float(fx.fs));
        ASSERT_EQ(cf.order, 2 * fx.N);
        double worst = 0.0;
        for (int i = 0; i < 64; ++i) {
            const double f = 10.0 * std::pow(0.49 * fx.fs / 10.0, i / 63.0);
            worst = std::fmax(worst, std::abs(response(cf, f, fx.fs) - zpk_response(fx, f)));
        }
        // A 100 Hz edge at 96 kHz puts poles so close to z = 1 that rounding
        // scipy's own sections to float moves the response by 1e-3.
        const double tol = fx.flo / fx.fs < 0.002 ? 1.5e-3 : 1e-4;
        EXPECT_LE(worst, tol) << (fx.bandstop ? "BS" : "BP") << fx.N << " " << fx.flo << "-" << fx.fhi << " fs "
                              << fx.fs;
        EXPECT_LT(iirtest::max_pole_radius(cf), 1.0);
    }
}

TEST(IirBand, FirstOrderPrototypeCentres) {
    const double fs = 48000.0, flo = 300.0, fhi = 3000.0, F = 2.0 * fs;
    const double P = F * std::tan(kPi * flo / fs) * F * std::tan(kPi * fhi / fs);
    vz_iir_cfNf bp, bs;
    std::memset(&bp, 0, sizeof bp);
    vz_iir_bpbutterf(&bp, 1, float(flo), float(fhi), float(fs));
    ASSERT_EQ(bp.order, 2);
    EXPECT_EQ(bp.biquad[0].b1, 0.0f);
    EXPECT_EQ(bp.biquad[0].b2, -bp.biquad[0].b0);
    const double f0 = fs / kPi * std::atan(std::sqrt(P) / F);
    EXPECT_NEAR(std::abs(response(bp, f0, fs)), 1.0, 1e-5);
    vz_iir_bsbutterf(&bs, 1, float(flo), float(fhi), float(fs));
    // Zeros of b0 + b1 z^-1 + b2 z^-2 on the unit circle at 2 atan(sqrt(P)/F).
    const vz_iir_cf2& q = bs.biquad[0];
    const double re = -double(q.b1) / (2.0 * q.b0), radius2 = double(q.b2) / q.b0;
    EXPECT_NEAR(radius2, 1.0, 1e-7);
    EXPECT_NEAR(std::acos(re), 2.0 * std::atan(std::sqrt(P) / F), 1e-5);
    EXPECT_LT(std::abs(response(bs, f0, fs)), 1e-3);
}

TEST(IirBand, EdgesAreLimitedAndEmptyOrOversizedBandsRefused) {
    const float fs = 48000.0f;
    vz_iir_cfNf at_limit, above;
    std::memset(&at_limit, 0, sizeof at_limit);
    std::memset(&above, 0, sizeof above);
    for (unsigned N = 1; N <= 4; ++N) {
        vz_iir_bpbutterf(&at_limit, N, 1000.0f, 0.49f * fs, fs);
        for (float fhi : {fs / 2.0f, 0.7f * fs}) {
            vz_iir_bpbutterf(&above, N, 1000.0f, fhi, fs);
            EXPECT_EQ(std::memcmp(&above, &at_limit, sizeof above), 0) << N << " " << fhi;
        }
        EXPECT_LT(iirtest::max_pole_radius(at_limit), 1.0) << N;
        vz_iir_bsbutterf(&at_limit, N, 1000.0f, 0.49f * fs, fs);
        vz_iir_bsbutterf(&above, N, 1000.0f, fs, fs);
        EXPECT_EQ(std::memcmp(&above, &at_limit, sizeof above), 0) << N;
    }
    struct Case {
        unsigned N;
        float flo, fhi;
    };
    const Case refused[] = {{5, 300.0f, 3000.0f},  {8, 300.0f, 3000.0f},      {2, 3000.0f, 300.0f},
                            {2, 1000.0f, 1000.0f}, {2, 0.6f * fs, 0.7f * fs}, {1, 0.49f * fs, fs}};
    for (const Case& c : refused) {
        vz_iir_cfNf cf, canary;
        std::memset(&cf, 0x5A, sizeof cf);
        canary = cf;
        vz_iir_bpbutterf(&cf, c.N, c.flo, c.fhi, fs);
        vz_iir_bsbutterf(&cf, c.N, c.flo, c.fhi, fs);
        EXPECT_EQ(std::memcmp(&cf, &canary, sizeof cf), 0) << c.N << " " << c.flo << " " << c.fhi;
    }
    // The first-order section is never written.
    vz_iir_cfNf cf;
    std::memset(&cf, 0x5A, sizeof cf);
    const vz_iir_cfNf canary = cf;
    vz_iir_bpbutterf(&cf, 3, 300.0f, 3000.0f, fs);
    EXPECT_EQ(cf.order, 6);
    EXPECT_EQ(std::memcmp(&cf.first, &canary.first, sizeof cf.first), 0);
    EXPECT_EQ(std::memcmp(&cf.biquad[3], &canary.biquad[3], sizeof cf.biquad[3]), 0);
}

} // namespace
