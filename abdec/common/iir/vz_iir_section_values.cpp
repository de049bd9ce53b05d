// Butterworth prototype poles mapped by the prewarped bilinear transform, for
// the passes and shelves of order N, in double precision.
#include "abdec/common/iir/vz_iir_section_values.h"

#include <math.h>

#include "abdec/common/iir/vz_iir_guard.h"
#include "abdec/common/vz_math.h"

namespace {

// Prewarped corner of the bilinear transform for a corner in Hz.
double prewarp(double f, float fs) { return tan(VZ_PI * f / (double)fs); }

// sin of the angle of the Butterworth prototype's pole pair k of order N.
double pole_sine(unsigned k, unsigned N) { return sin((double)(2 * k + 1) * VZ_PI / (double)(2 * N)); }

void set(double* s, int n, const double* v) {
    for (int i = 0; i < n; ++i) s[i] = v[i];
}

// Sections for prewarped corner K; r is the per-order shelf gain (1 for the
// passes).
void sections(vz_iir_section_values* out, vz_iir_family kind, unsigned N, double K, double r) {
    const double K2 = K * K;
    if (N & 1u) {
        const double a1 = (K - 1.0) / (K + 1.0);
        double v[3] = {0.0, 0.0, a1};
        switch (kind) {
        case VZ_IIR_FAMILY_LOWPASS: v[0] = K / (1.0 + K), v[1] = K / (1.0 + K); break;
        case VZ_IIR_FAMILY_HIGHPASS: v[0] = 1.0 / (1.0 + K), v[1] = -1.0 / (1.0 + K); break;
        case VZ_IIR_FAMILY_LOWSHELF: v[0] = (r * K + 1.0) / (K + 1.0), v[1] = (r * K - 1.0) / (K + 1.0); break;
        case VZ_IIR_FAMILY_HIGHSHELF: v[0] = (r + K) / (1.0 + K), v[1] = (K - r) / (1.0 + K); break;
        }
        set(out->first, 3, v);
    }
    const double r2 = r * r;
    for (unsigned k = 0; k < N / 2; ++k) {
        const double s = pole_sine(k, N);
        const double D = 1.0 + 2.0 * K * s + K2;
        const double A = 1.0 - 2.0 * K * s + K2;
        double v[5] = {0.0, 0.0, 0.0, 2.0 * (K2 - 1.0) / D, A / D};
        switch (kind) {
        case VZ_IIR_FAMILY_LOWPASS: v[0] = K2 / D, v[1] = 2.0 * K2 / D, v[2] = K2 / D; break;
        case VZ_IIR_FAMILY_HIGHPASS: v[0] = 1.0 / D, v[1] = -2.0 / D, v[2] = 1.0 / D; break;
        case VZ_IIR_FAMILY_LOWSHELF:
            v[0] = (1.0 + 2.0 * r * K * s + r2 * K2) / D;
            v[1] = 2.0 * (r2 * K2 - 1.0) / D;
            v[2] = (1.0 - 2.0 * r * K * s + r2 * K2) / D;
            break;
        case VZ_IIR_FAMILY_HIGHSHELF:
            v[0] = (r2 + 2.0 * r * K * s + K2) / D;
            v[1] = 2.0 * (K2 - r2) / D;
            v[2] = (r2 - 2.0 * r * K * s + K2) / D;
            break;
        }
        set(out->biquad[k], 5, v);
    }
    out->order = N;
}

} // namespace

extern "C" void vz_iir_compute_sections(vz_iir_section_values* out, vz_iir_family family, unsigned N, float fc,
                                        float gain, float fs) {
    const bool is_shelf = family == VZ_IIR_FAMILY_LOWSHELF || family == VZ_IIR_FAMILY_HIGHSHELF;
    if (!is_shelf) {
        sections(out, family, N, prewarp(vz_iir_limit_corner(fc, fs), fs), 1.0);
        return;
    }
    if (N == 0) {
        out->order = 0;
        return;
    }
    const double G = vz_db2lin_double((double)gain);
    const double r = pow(G, 1.0 / (double)N);
    double f = vz_iir_limit_corner(fc, fs);
    // A cut mirrors the boost of the same size: its corner moves by 1/r
    // (low shelf, upwards) or r (high shelf, downwards) before prewarping,
    // and the moved corner obeys the same limit.
    if (gain < 0.0f) f = vz_iir_limit_corner_d(family == VZ_IIR_FAMILY_LOWSHELF ? f / r : f * r, fs);
    sections(out, family, N, prewarp(f, fs), r);
}
