// Frequency responses of the three coefficient records, magnitudes of the
// analog prototypes, and the copy of short direct forms into fixed sections.
// Single precision: each term of a numerator or denominator is evaluated from
// cosf/sinf of k omega, so the result carries no recursion error.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>
#include <string.h>

#include "abdec/common/vz_fatal.h"
#include "abdec/common/vz_math.h"

namespace {

// N(omega) = sum b_k e^{-ik omega}, D(omega) = 1 + sum a_k e^{-ik omega} and
// their k-weighted sums N', D' of one section.
struct Terms {
    float nr, ni, dr, di;     // N and D
    float ndr, ndi, ddr, ddi; // N' and D'
};

// b: nb + 1 numerator values b0..b_nb; a: na denominator values a1..a_na.
Terms evaluate(const float* b, int nb, const float* a, int na, float w) {
    Terms t = {b[0], 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const int top = nb > na ? nb : na;
    for (int k = 1; k <= top; ++k) {
        const float kw = (float)k * w;
        const float c = cosf(kw), s = sinf(kw);
        const float kf = (float)k;
        if (k <= nb) {
            t.nr += b[k] * c;
            t.ni -= b[k] * s;
            t.ndr += kf * b[k] * c;
            t.ndi -= kf * b[k] * s;
        }
        if (k <= na) {
            const float ak = a[k - 1];
            t.dr += ak * c;
            t.di -= ak * s;
            t.ddr += kf * ak * c;
            t.ddi -= kf * ak * s;
        }
    }
    return t;
}

float magnitude(const Terms& t) { return sqrtf((t.nr * t.nr + t.ni * t.ni) / (t.dr * t.dr + t.di * t.di)); }

float phase(const Terms& t) { return atan2f(t.ni, t.nr) - atan2f(t.di, t.dr); }

// Re(N'/N) - Re(D'/D): minus the derivative of the phase, in samples.
float delay(const Terms& t) {
    const float n = (t.ndr * t.nr + t.ndi * t.ni) / (t.nr * t.nr + t.ni * t.ni);
    const float d = (t.ddr * t.dr + t.ddi * t.di) / (t.dr * t.dr + t.di * t.di);
    return n - d;
}

float omega(float fs, float f) { return f * VZ_TWO_PI_F / fs; }

Terms biquad_terms(const vz_iir_cf2& cf, float w) {
    const float b[3] = {cf.b0, cf.b1, cf.b2};
    const float a[2] = {cf.a1, cf.a2};
    return evaluate(b, 2, a, 2, w);
}

Terms first_terms(const vz_iir_cf1& cf, float w) {
    const float b[2] = {cf.b0, cf.b1};
    return evaluate(b, 1, &cf.a1, 1, w);
}

Terms direct_terms(const vz_iir_cfN& cf, float w) {
    int N = cf.order;
    if (N < 0) N = 0;
    if (N > VZ_IIR_ORDER_MAX) N = VZ_IIR_ORDER_MAX;
    return evaluate(cf.b, N, cf.a, N, w);
}

// Combines the sections of a cascade: magnitudes multiply, phases and delays
// add.
enum Measure { MAGNITUDE, PHASE, DELAY };

float measure(const Terms& t, Measure m) {
    switch (m) {
    case MAGNITUDE: return magnitude(t);
    case PHASE: return phase(t);
    default: return delay(t);
    }
}

float cascade(float fs, float f, const vz_iir_cfNf& cf, Measure m) {
    const float w = omega(fs, f);
    float acc = (m == MAGNITUDE) ? 1.0f : 0.0f;
    int N = cf.order;
    if (N < 0) N = 0;
    if (N > VZ_IIR_ORDER_MAX) N = VZ_IIR_ORDER_MAX;
    if (N & 1) {
        const float v = measure(first_terms(cf.first, w), m);
        acc = (m == MAGNITUDE) ? acc * v : acc + v;
    }
    for (int k = 0; k < N / 2; ++k) {
        const float v = measure(biquad_terms(cf.biquad[k], w), m);
        acc = (m == MAGNITUDE) ? acc * v : acc + v;
    }
    return acc;
}

} // namespace

extern "C" float vz_iir_freqresponse2(float fs, float f, vz_iir_cf2 cf) {
    return magnitude(biquad_terms(cf, omega(fs, f)));
}
extern "C" float vz_iir_phaseresponse2(float fs, float f, vz_iir_cf2 cf) {
    return phase(biquad_terms(cf, omega(fs, f)));
}
extern "C" float vz_iir_groupdelay2(float fs, float f, vz_iir_cf2 cf) { return delay(biquad_terms(cf, omega(fs, f))); }
extern "C" float vz_iir_freqresponseN(float fs, float f, vz_iir_cfN cf) {
    return magnitude(direct_terms(cf, omega(fs, f)));
}
extern "C" float vz_iir_phaseresponseN(float fs, float f, vz_iir_cfN cf) {
    return phase(direct_terms(cf, omega(fs, f)));
}
extern "C" float vz_iir_groupdelayN(float fs, float f, vz_iir_cfN cf) { return delay(direct_terms(cf, omega(fs, f))); }
extern "C" float vz_iir_freqresponseNf(float fs, float f, vz_iir_cfNf cf) { return cascade(fs, f, cf, MAGNITUDE); }
extern "C" float vz_iir_phaseresponseNf(float fs, float f, vz_iir_cfNf cf) { return cascade(fs, f, cf, PHASE); }
extern "C" float vz_iir_groupdelayNf(float fs, float f, vz_iir_cfNf cf) { return cascade(fs, f, cf, DELAY); }

// ------------------------------------------------------ analog prototypes

namespace {

void check_order(int order, const char* name) {
    if (order != 1 && order != 2) vz_fatal(-1, "ERROR: %s: invalid order (%d)\n", name, order);
}

// x^(2 order): the square for order 1, the fourth power (in double) for 2.
float power2n(float x, int order) {
    if (order == 1) return x * x;
    const double d = (double)x;
    return (float)(d * d * d * d);
}

// Power ratio of a gain in dB.
float power_ratio(float gain) { return vz_db2pow_single(fabsf(gain)); }

} // namespace

extern "C" float vz_iir_analoglowpassresponse(int order, float fc, float f) {
    check_order(order, "vz_iir_analoglowpassresponse");
    return 1.0f / sqrtf(1.0f + power2n(f / (fc + 1e-20f), order));
}

extern "C" float vz_iir_analoghighpassresponse(int order, float fc, float f) {
    check_order(order, "vz_iir_analoghighpassresponse");
    return 1.0f / sqrtf(1.0f + power2n(fc / (f + 1e-20f), order));
}

extern "C" float vz_iir_analoglowshelvingresponse(int order, float fc, float gain, float f) {
    check_order(order, "vz_iir_analoglowshelvingresponse");
    const float G = power_ratio(gain);
    const float c = power2n(fc, order), x = power2n(f, order);
    float d = (G * c + x) / (c + x);
    if (gain < 0.0f) d = 1.0f / d;
    return sqrtf(d);
}

extern "C" float vz_iir_analoghighshelvingresponse(int order, float fc, float gain, float f) {
    check_order(order, "vz_iir_analoghighshelvingresponse");
    const float G = power_ratio(gain);
    const float c = power2n(fc, order), x = power2n(f, order);
    float d = (G * x + c) / (c + x);
    if (gain < 0.0f) d = 1.0f / d;
    return sqrtf(d);
}

extern "C" float vz_iir_analogpeakingresponse(float fc, float gain, float Q, float f) {
    const float G = power_ratio(gain);
    const float fc2 = fc * fc, f2 = f * f;
    const float fc4 = power2n(fc, 2), f4 = power2n(f, 2);
    const float Q2 = Q * Q;
    float d = ((G / Q2 - 2.0f) * fc2 * f2 + fc4 + f4) / ((1.0f / Q2 - 2.0f) * fc2 * f2 + fc4 + f4);
    if (gain < 0.0f) d = 1.0f / d;
    return sqrtf(d);
}

// ------------------------------------------------------- short direct forms

extern "C" int vz_iir_cfNtocfX(void* out, const vz_iir_cfN* in) {
    switch (in->order) {
    case 1: {
        const vz_iir_cf1 c = {in->b[0], in->b[1], in->a[0]};
        memcpy(out, &c, sizeof c);
        return 0;
    }
    case 2: {
        const vz_iir_cf2 c = {in->b[0], in->b[1], in->b[2], in->a[0], in->a[1]};
        memcpy(out, &c, sizeof c);
        return 0;
    }
    case 3: {
        const vz_iir_cf3 c = {in->b[0], in->b[1], in->b[2], in->b[3], in->a[0], in->a[1], in->a[2]};
        memcpy(out, &c, sizeof c);
        return 0;
    }
    default: return 1;
    }
}
