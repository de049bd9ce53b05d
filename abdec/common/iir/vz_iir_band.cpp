// Butterworth band-pass and band-stop: the order-N low-pass prototype through
// the band transform and the bilinear transform, prewarped at both edges, in
// double precision. Each prototype pole pair gives one fourth-order piece,
// factored by the complex quadratic solver into two real biquads.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>

#include "abdec/common/iir/vz_iir_guard.h"
#include "abdec/common/vz_math.h"

extern "C" void vz_iir_rootsecondorder(const double* re, const double* im, double* root_re, double* root_im) {
    const double zeros[3] = {0.0, 0.0, 0.0};
    if (!im) im = zeros;
    // D = B^2 - 4 A K.
    const double dr = re[1] * re[1] - im[1] * im[1] - 4.0 * (re[0] * re[2] - im[0] * im[2]);
    const double di = 2.0 * re[1] * im[1] - 4.0 * (im[2] * re[0] + re[2] * im[0]);
    // Principal square root S of D.
    const double mag = sqrt(dr * dr + di * di);
    const double sr = sqrt((mag + dr) / 2.0);
    const double si = (di < 0.0 ? -1.0 : 1.0) * sqrt((mag - dr) / 2.0);
    // (-B -+ S)/(2A) = (-B -+ S) conj(2A) / (4 |A|^2).
    const double den = 4.0 * (re[0] * re[0] + im[0] * im[0]);
    const double ar = 2.0 * re[0], ai = 2.0 * im[0];
    for (int k = 0; k < 2; ++k) {
        const double sign = (k == 0) ? -1.0 : 1.0;
        const double nr = -re[1] + sign * sr, ni = -im[1] + sign * si;
        root_re[k] = (nr * ar + ni * ai) / den;
        root_im[k] = (ni * ar - nr * ai) / den;
    }
}

namespace {

struct Band {
    double F, P, Q, F2;
};

// Limits both edges to 0.49 fs and refuses what does not fit or is empty.
bool band(Band* b, unsigned N, float flo, float fhi, float fs) {
    if (N > VZ_IIR_NBIQUADS) return false;
    const float lo = vz_iir_limit_corner(flo, fs), hi = vz_iir_limit_corner(fhi, fs);
    if (!(lo < hi)) return false;
    const double F = 2.0 * (double)fs;
    const double W1 = F * tan(VZ_PI * (double)lo / (double)fs);
    const double W2 = F * tan(VZ_PI * (double)hi / (double)fs);
    b->F = F;
    b->P = W1 * W2;
    b->Q = (W2 - W1) * F;
    b->F2 = F * F;
    return true;
}

void store(vz_iir_cf2* s, double b0, double b1, double b2, double a1, double a2) {
    s->b0 = (float)b0;
    s->b1 = (float)b1;
    s->b2 = (float)b2;
    s->a1 = (float)a1;
    s->a2 = (float)a2;
}

// Solves U x^2 + V x + W = 0 and writes one biquad per root: denominator
// {1, -2 Re r, |r|^2}, numerator g {n0, n1, n2} with g = 1/|U|.
void split(vz_iir_cf2* out, const double* re, const double* im, const double* num) {
    double rr[2], ri[2];
    vz_iir_rootsecondorder(re, im, rr, ri);
    const double g = 1.0 / sqrt(re[0] * re[0] + im[0] * im[0]);
    for (int k = 0; k < 2; ++k)
        store(&out[k], g * num[0], g * num[1], g * num[2], -2.0 * rr[k], rr[k] * rr[k] + ri[k] * ri[k]);
}

double pole_angle(unsigned k, unsigned N) { return (double)(2 * k + 1) * VZ_PI / (double)(2 * N); }

} // namespace

extern "C" void vz_iir_bpbutterf(vz_iir_cfNf* cf, unsigned N, float flo, float fhi, float fs) {
    Band b;
    if (!band(&b, N, flo, fhi, fs)) return;
    const double P = b.P, Q = b.Q, F2 = b.F2;
    unsigned next = 0;
    if (N & 1u) {
        const double t = 1.0 / (P + Q + F2);
        store(&cf->biquad[next++], Q * t, 0.0, -Q * t, 2.0 * (P - F2) * t, (P - Q + F2) * t);
    }
    const double num[3] = {Q, 0.0, -Q};
    for (unsigned k = 0; k < N / 2; ++k) {
        const double th = pole_angle(k, N), s = sin(th), c = cos(th);
        const double re[3] = {P + F2 + Q * s, 2.0 * (P - F2), P + F2 - Q * s};
        const double im[3] = {Q * c, 0.0, -Q * c};
        split(&cf->biquad[next], re, im, num);
        next += 2;
    }
    cf->order = (int32_t)(2 * N);
}

extern "C" void vz_iir_bsbutterf(vz_iir_cfNf* cf, unsigned N, float flo, float fhi, float fs) {
    Band b;
    if (!band(&b, N, flo, fhi, fs)) return;
    const double P = b.P, Q = b.Q, F2 = b.F2;
    unsigned next = 0;
    if (N & 1u) {
        const double t = 1.0 / (P + Q + F2);
        store(&cf->biquad[next++], (F2 + P) * t, 2.0 * (P - F2) * t, (F2 + P) * t, 2.0 * (P - F2) * t,
              (P - Q + F2) * t);
    }
    const double num[3] = {F2 + P, 2.0 * (P - F2), F2 + P};
    for (unsigned k = 0; k < N / 2; ++k) {
        const double th = pole_angle(k, N), s = sin(th), c = cos(th);
        const double re[3] = {Q + (P + F2) * s, 2.0 * (P - F2) * s, (P + F2) * s - Q};
        const double im[3] = {(P + F2) * c, 2.0 * (P - F2) * c, (P + F2) * c};
        split(&cf->biquad[next], re, im, num);
        next += 2;
    }
    cf->order = (int32_t)(2 * N);
}

extern "C" void vz_iir_bpbutter(vz_iir_cfN*, unsigned, float, float, float) {}
extern "C" void vz_iir_bsbutter(vz_iir_cfN*, unsigned, float, float, float) {}
