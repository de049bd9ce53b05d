// Splitting an odd-order low-pass-type cascade into two allpass branches
// whose half sum is the filter and whose half difference is its power-
// complementary partner, in double precision.
//
// The split rests on Q = P^2 - D D~ computed from the float sections. Its
// leading coefficients are small differences of the sections' products, and
// for high orders near Nyquist they fall below the sections' own rounding
// (order 7 at 0.45 fs: 1.5e-12 exactly, -3.9e-11 from the float sections):
// the split is then no longer reliable (see vz_iir.h).
#include "abdec/common/iir/vz_iir.h"

#include <math.h>

#include "abdec/common/vz_fatal.h"

namespace {

const int kMax = VZ_IIR_ORDER_MAX;

struct Complex {
    double re, im;
};

// How far x is from a zero of S(x) = sum_k S[k] x^-k: |S(x)| relative to the
// size of its terms, sum_k |S[k]| |x|^-k. Comparing plain values |S(p)| and
// |S(1/p)| would weigh the two points by |p|^-N against |p|^N: for a small
// pole the rounding of S at p alone exceeds the value at 1/p.
double residual(const double* S, int deg, Complex x) {
    const double d = x.re * x.re + x.im * x.im;
    const Complex inv = {x.re / d, -x.im / d};
    const double inv_abs = 1.0 / sqrt(d);
    Complex acc = {S[deg], 0.0};
    double size = fabs(S[deg]);
    for (int k = deg - 1; k >= 0; --k) {
        const Complex t = {acc.re * inv.re - acc.im * inv.im, acc.re * inv.im + acc.im * inv.re};
        acc.re = t.re + S[k];
        acc.im = t.im;
        size = size * inv_abs + fabs(S[k]);
    }
    return sqrt(acc.re * acc.re + acc.im * acc.im) / size;
}

Complex reciprocal(Complex p) {
    const double d = p.re * p.re + p.im * p.im;
    return Complex{p.re / d, -p.im / d};
}

void multiply_in(double* acc, int deg, const double* factor, int fdeg) {
    double copy[kMax + 1];
    for (int i = 0; i <= deg; ++i) copy[i] = acc[i];
    vz_iir_multpolynomial(acc, kMax, copy, deg, factor, fdeg);
}

} // namespace

extern "C" void vz_iir_apoddtransform(vz_iir_apNf* branch1, vz_iir_apNf* branch2, vz_iir_cfNf cf) {
    const unsigned order = (unsigned)cf.order;
    if (!(order & 1u))
        vz_fatal(-1, "ERROR: %s should only be called for odd order filters (%u found)\n", "vz_iir_apoddtransform",
                 order);
    // An odd order the record cannot hold (a negative one included) has no
    // sections to read.
    if (cf.order < 1 || cf.order > kMax) return;
    const int N = cf.order;
    // Numerator P and denominator D of the cascade, and its poles.
    double P[kMax + 1] = {cf.first.b0, cf.first.b1};
    double D[kMax + 1] = {1.0, cf.first.a1};
    Complex poles[kMax];
    poles[0] = Complex{-(double)cf.first.a1, 0.0};
    int deg = 1, np = 1;
    for (int k = 0; k < N / 2; ++k) {
        const vz_iir_cf2& s = cf.biquad[k];
        const double num[3] = {s.b0, s.b1, s.b2};
        const double den[3] = {1.0, s.a1, s.a2};
        multiply_in(P, deg, num, 2);
        multiply_in(D, deg, den, 2);
        deg += 2;
        const double quad[3] = {1.0, s.a1, s.a2};
        double rr[2], ri[2];
        vz_iir_rootsecondorder(quad, nullptr, rr, ri);
        poles[np++] = Complex{rr[0], ri[0]};
        poles[np++] = Complex{rr[1], ri[1]};
    }
    // Q = P P - D D~ (D~ the reversed D), degree 2N.
    double PP[2 * kMax + 1], DD[2 * kMax + 1], Drev[kMax + 1];
    for (int k = 0; k <= N; ++k) Drev[k] = D[N - k];
    vz_iir_multpolynomial(PP, 2 * kMax, P, N, P, N);
    vz_iir_multpolynomial(DD, 2 * kMax, D, N, Drev, N);
    double Q[2 * kMax + 1];
    for (int k = 0; k <= 2 * N; ++k) Q[k] = PP[k] - DD[k];
    // R: the antisymmetric square root of Q, from its power series.
    double R[kMax + 1];
    R[0] = sqrt(Q[0]);
    for (int k = 1; k <= (N - 1) / 2; ++k) {
        double s = Q[k];
        for (int j = 1; j <= k - 1; ++j) s -= R[j] * R[k - j];
        R[k] = s / (2.0 * R[0]);
    }
    for (int k = 0; k <= (N - 1) / 2; ++k) R[N - k] = -R[k];
    // S = P + R vanishes at the poles of one branch and at the mirrored poles
    // of the other: mirror each pole to where S is smaller.
    double S[kMax + 1];
    for (int k = 0; k <= N; ++k) S[k] = P[k] + R[k];
    Complex moved[kMax];
    for (int i = 0; i < np; ++i) {
        const Complex inv = reciprocal(poles[i]);
        moved[i] = (residual(S, N, inv) < residual(S, N, poles[i])) ? inv : poles[i];
    }
    // Stable sort of the poles after the first by real part: conjugates
    // (equal real parts) stay adjacent, in their original order.
    int index[kMax];
    for (int i = 0; i < np; ++i) index[i] = i;
    for (int i = 2; i < np; ++i) {
        const int v = index[i];
        int j = i;
        while (j > 1 && moved[index[j - 1]].re > moved[v].re) {
            index[j] = index[j - 1];
            --j;
        }
        index[j] = v;
    }
    const double p0 = poles[0].re;
    branch1->order = 1;
    branch1->first = (float)(fabs(p0) <= 1.0 ? -p0 : -1.0 / p0);
    branch2->order = 0;
    const Complex m0 = moved[0];
    const bool inside0 = m0.re * m0.re + m0.im * m0.im <= 1.0;
    int n1 = 0, n2 = 0;
    for (int i = 1; i < np; i += 2) {
        const Complex m = moved[index[i]];
        const Complex p = poles[index[i]];
        const double r2 = p.re * p.re + p.im * p.im;
        vz_iir_ap2 sec;
        if (r2 <= 1.0) {
            sec.a1 = (float)(-2.0 * p.re);
            sec.a2 = (float)r2;
        } else {
            sec.a1 = (float)(-2.0 * p.re / r2);
            sec.a2 = (float)(1.0 / r2);
        }
        const bool inside = m.re * m.re + m.im * m.im <= 1.0;
        if (inside == inside0) {
            branch1->section[n1++] = sec;
            branch1->order += 2;
        } else {
            branch2->section[n2++] = sec;
            branch2->order += 2;
        }
    }
}

extern "C" void vz_iir_apeventransform(vz_iir_capN*, vz_iir_cfNf) {}
extern "C" void vz_iir_powcomp(vz_iir_cfNf*, vz_iir_cfNf) {}
