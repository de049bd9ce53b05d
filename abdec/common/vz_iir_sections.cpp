// Factored designers: Butterworth low/high-pass, low/high shelves and
// Linkwitz-Riley low/high-pass of order N as one first-order section (odd N)
// and floor(N/2) biquads. Double precision throughout; each section is
// rounded to float once and then passed through the rounding guard.
#include "abdec/common/vz_iir.h"

#include <math.h>

#include "abdec/common/vz_fatal.h"
#include "abdec/common/vz_iir_guard.h"

namespace {

const double kPi = 3.14159265358979323846;

void store_first(vz_iir_cf1* s, double b0, double b1, double a1) {
    s->b0 = (float)b0;
    s->b1 = (float)b1;
    s->a1 = (float)a1;
    vz_iir_guard_first(s);
}

void store_biquad(vz_iir_cf2* s, double b0, double b1, double b2, double a1, double a2) {
    s->b0 = (float)b0;
    s->b1 = (float)b1;
    s->b2 = (float)b2;
    s->a1 = (float)a1;
    s->a2 = (float)a2;
    vz_iir_guard_biquad(s);
}

// Prewarped corner of the bilinear transform for a corner in Hz.
double prewarp(double f, float fs) { return tan(kPi * f / (double)fs); }

// sin of the angle of the Butterworth prototype's pole pair k of order N.
double pole_sine(unsigned k, unsigned N) { return sin((double)(2 * k + 1) * kPi / (double)(2 * N)); }

enum Kind { LOWPASS, HIGHPASS, LOWSHELF, HIGHSHELF };

// Writes order, the first-order section (odd N) and floor(N/2) biquads for
// prewarped corner K; r is the per-order shelf gain (unused by the passes).
void design(vz_iir_cfNf* cf, unsigned N, Kind kind, double K, double r) {
    const double K2 = K * K;
    if (N & 1u) {
        const double a1 = (K - 1.0) / (K + 1.0);
        switch (kind) {
        case LOWPASS: store_first(&cf->first, K / (1.0 + K), K / (1.0 + K), a1); break;
        case HIGHPASS: store_first(&cf->first, 1.0 / (1.0 + K), -1.0 / (1.0 + K), a1); break;
        case LOWSHELF: store_first(&cf->first, (r * K + 1.0) / (K + 1.0), (r * K - 1.0) / (K + 1.0), a1); break;
        case HIGHSHELF: store_first(&cf->first, (r + K) / (1.0 + K), (K - r) / (1.0 + K), a1); break;
        }
    }
    const double r2 = r * r;
    for (unsigned k = 0; k < N / 2; ++k) {
        const double s = pole_sine(k, N);
        const double D = 1.0 + 2.0 * K * s + K2;
        const double A = 1.0 - 2.0 * K * s + K2;
        const double a1 = 2.0 * (K2 - 1.0) / D;
        const double a2 = A / D;
        vz_iir_cf2* q = &cf->biquad[k];
        switch (kind) {
        case LOWPASS: store_biquad(q, K2 / D, 2.0 * K2 / D, K2 / D, a1, a2); break;
        case HIGHPASS: store_biquad(q, 1.0 / D, -2.0 / D, 1.0 / D, a1, a2); break;
        case LOWSHELF:
            store_biquad(q, (1.0 + 2.0 * r * K * s + r2 * K2) / D, 2.0 * (r2 * K2 - 1.0) / D,
                         (1.0 - 2.0 * r * K * s + r2 * K2) / D, a1, a2);
            break;
        case HIGHSHELF:
            store_biquad(q, (r2 + 2.0 * r * K * s + K2) / D, 2.0 * (K2 - r2) / D,
                         (r2 - 2.0 * r * K * s + K2) / D, a1, a2);
            break;
        }
    }
    cf->order = (int32_t)N;
}

void butterworth(vz_iir_cfNf* cf, unsigned N, float fc, float fs, Kind kind) {
    if (N > VZ_IIR_ORDER_MAX) return;
    design(cf, N, kind, prewarp(vz_iir_limit_corner(fc, fs), fs), 1.0);
}

void shelf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs, Kind kind) {
    if (N > VZ_IIR_ORDER_MAX) return;
    if (N == 0) {
        cf->order = 0;
        return;
    }
    const double G = pow(10.0, 0.05 * (double)gain);
    const double r = pow(G, 1.0 / (double)N);
    double f = vz_iir_limit_corner(fc, fs);
    // A cut mirrors the boost of the same size: its corner moves by 1/r
    // (low shelf, upwards) or r (high shelf, downwards) before prewarping.
    if (gain < 0.0f) f = vz_iir_limit_corner_d(kind == LOWSHELF ? f / r : f * r, fs);
    design(cf, N, kind, prewarp(f, fs), r);
}

void linkwitz_riley(vz_iir_cfNf* cf, unsigned N, float fc, float fs, Kind kind, const char* name) {
    if (N & 1u) vz_fatal(-1, "ERROR: %s should only be called for even order filters (%u found)\n", name, N);
    if (N > VZ_IIR_ORDER_MAX - 1) return;
    const unsigned M = N / 2;
    vz_iir_cfNf half;
    butterworth(&half, M, fc, fs, kind);
    unsigned next = 0;
    if (M & 1u) {
        // The squared first-order section becomes biquad 0.
        const double b0 = half.first.b0, b1 = half.first.b1, a1 = half.first.a1;
        const double sign = (kind == HIGHPASS) ? -1.0 : 1.0;
        store_biquad(&cf->biquad[next++], sign * b0 * b0, sign * 2.0 * b0 * b1, sign * b1 * b1, 2.0 * a1,
                     a1 * a1);
    }
    for (unsigned k = 0; k < M / 2; ++k) {
        cf->biquad[next++] = half.biquad[k];
        cf->biquad[next++] = half.biquad[k];
    }
    cf->order = (int32_t)N;
}

} // namespace

extern "C" void vz_iir_lpbutterf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    butterworth(cf, N, fc, fs, LOWPASS);
}

extern "C" void vz_iir_hpbutterf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    butterworth(cf, N, fc, fs, HIGHPASS);
}

extern "C" void vz_iir_lpshelvingf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs) {
    shelf(cf, N, fc, gain, fs, LOWSHELF);
}

extern "C" void vz_iir_hpshelvingf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs) {
    shelf(cf, N, fc, gain, fs, HIGHSHELF);
}

extern "C" void vz_iir_lplinkrileyf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    linkwitz_riley(cf, N, fc, fs, LOWPASS, "vz_iir_lplinkrileyf");
}

extern "C" void vz_iir_hplinkrileyf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    linkwitz_riley(cf, N, fc, fs, HIGHPASS, "vz_iir_hplinkrileyf");
}
