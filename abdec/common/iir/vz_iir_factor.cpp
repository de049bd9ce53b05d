// Factorisation of a direct form into a cascade through the roots of its
// numerator and denominator.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>

namespace {

const int kMax = VZ_IIR_ORDER_MAX;

// A root of the numerator or denominator; `delay` marks a numerator root at
// infinity (a leading zero coefficient), which contributes a factor z^-1.
struct Root {
    double re, im;
    bool delay;
};

// Roots in the order the sections take them: for odd N first the root of the
// first-order section (the first real one, or a delay when none is finite),
// then pairs: real with real, complex conjugates, a leftover real with a
// delay, delays with each other. Returns 0 when a root did not converge.
bool arrange(const double* coef, int degree, int delays, int N, Root* out) {
    double re[kMax], im[kMax];
    if (degree > 0) vz_iir_rootpolynomial(coef, degree, re, im);
    Root reals[kMax], complexes[kMax];
    int nr = 0, nc = 0;
    for (int i = 0; i < degree; ++i) {
        if (isnan(re[i]) || isnan(im[i])) return false;
        const Root r = {re[i], im[i], false};
        if (im[i] == 0.0)
            reals[nr++] = r;
        else
            complexes[nc++] = r;
    }
    const Root delay = {0.0, 0.0, true};
    int at = 0, next_real = 0;
    if (N & 1) {
        if (nr > 0)
            out[at++] = reals[next_real++];
        else {
            out[at++] = delay;
            --delays;
        }
    }
    while (nr - next_real >= 2) {
        out[at++] = reals[next_real++];
        out[at++] = reals[next_real++];
    }
    for (int i = 0; i < nc; ++i) out[at++] = complexes[i];
    if (next_real < nr) {
        out[at++] = reals[next_real++];
        out[at++] = delay;
        --delays;
    }
    while (delays-- > 0) out[at++] = delay;
    return true;
}

// Numerator {b0, b1, b2} of the biquad of the zero pair (r, s), unscaled.
void pair_numerator(const Root& r, const Root& s, double* b) {
    if (r.delay && s.delay) {
        b[0] = 0.0, b[1] = 0.0, b[2] = 1.0;
    } else if (r.delay || s.delay) {
        const Root& finite = r.delay ? s : r;
        b[0] = 0.0, b[1] = 1.0, b[2] = -finite.re;
    } else {
        b[0] = 1.0;
        b[1] = -(r.re + s.re);
        b[2] = r.re * s.re - r.im * s.im;
    }
}

} // namespace

extern "C" void vz_iir_factorization(const vz_iir_cfN* in, vz_iir_cfNf* out) {
    const int N = in->order;
    if (N < 0 || N > kMax) return;
    // Denominator x^N + a1 x^(N-1) + ... + aN, ascending.
    double den[kMax + 1];
    den[N] = 1.0;
    for (int k = 0; k < N; ++k) den[k] = in->a[N - 1 - k];
    // Numerator b0 x^N + ... + bN without its leading zero coefficients; its
    // first non-zero coefficient is the gain.
    int m = 0;
    while (m <= N && in->b[m] == 0.0f) ++m;
    const double gain = (m <= N) ? (double)in->b[m] : 0.0;
    if (m > N) m = N; // an all-zero numerator: every root a delay, gain 0
    const int degree = N - m;
    double num[kMax + 1];
    for (int k = 0; k <= degree; ++k) num[k] = in->b[N - k];

    Root poles[kMax], zeros[kMax];
    if (!arrange(den, N, 0, N, poles) || !arrange(num, degree, m, N, zeros)) return;

    int at = 0;
    if (N & 1) {
        out->first.a1 = (float)(-poles[0].re);
        if (zeros[0].delay) {
            out->first.b0 = 0.0f;
            out->first.b1 = (float)gain;
        } else {
            out->first.b0 = (float)gain;
            out->first.b1 = (float)(-gain * zeros[0].re);
        }
        at = 1;
    }
    for (int k = 0; k < N / 2; ++k, at += 2) {
        const Root& p = poles[at];
        const Root& q = poles[at + 1];
        double b[3];
        pair_numerator(zeros[at], zeros[at + 1], b);
        const double g = (k == 0 && !(N & 1)) ? gain : 1.0;
        vz_iir_cf2* s = &out->biquad[k];
        s->b0 = (float)(g * b[0]);
        s->b1 = (float)(g * b[1]);
        s->b2 = (float)(g * b[2]);
        s->a1 = (float)(-(p.re + q.re));
        s->a2 = (float)(p.re * q.re - p.im * q.im);
    }
    out->order = N;
}
