// Single-biquad designers of the equaliser: bell (peaking) filter and first-
// and second-order allpasses. Single precision, as their results are used
// directly; each result passes the rounding guard.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>

#include "abdec/common/iir/vz_iir_guard.h"
#include "abdec/common/vz_math.h"

namespace {}

extern "C" void vz_iir_peaking(vz_iir_cf2* cf, float fc, float gain, float Q, float fs) {
    const float K = tanf(vz_iir_limit_corner(fc, fs) * VZ_PI_F / fs);
    const float V = vz_db2lin_single(fabsf(gain));
    const float u = K / Q;
    const float m = V * K / Q;
    const float o = 2.0f * (K * K - 1.0f);
    if (gain > 0.0f) {
        const float t = 1.0f / (1.0f + u + K * K);
        cf->b0 = (1.0f + m + K * K) * t;
        cf->b1 = o * t;
        cf->b2 = (1.0f - m + K * K) * t;
        cf->a1 = o * t;
        cf->a2 = (1.0f - u + K * K) * t;
    } else if (gain < 0.0f) {
        // The cut is the boost inverted: V moves into the denominator.
        const float t = 1.0f / (1.0f + m + K * K);
        cf->b0 = (1.0f + u + K * K) * t;
        cf->b1 = o * t;
        cf->b2 = (1.0f - u + K * K) * t;
        cf->a1 = o * t;
        cf->a2 = (1.0f - m + K * K) * t;
    } else {
        cf->b0 = 1.0f;
        cf->b1 = 0.0f;
        cf->b2 = 0.0f;
        cf->a1 = 0.0f;
        cf->a2 = 0.0f;
    }
    vz_iir_guard_biquad(cf);
}

extern "C" void vz_iir_allpass1(vz_iir_cf2* cf, float fc, float fs) {
    const float K = tanf(VZ_PI_F * vz_iir_limit_corner(fc, fs) / fs);
    const float d = (K - 1.0f) / (K + 1.0f);
    cf->b0 = d;
    cf->b1 = 1.0f;
    cf->b2 = 0.0f;
    cf->a1 = d;
    cf->a2 = 0.0f;
    vz_iir_guard_biquad(cf);
}

extern "C" void vz_iir_allpass2(vz_iir_cf2* cf, float fc, float Q, float fs) {
    const float f = vz_iir_limit_corner(fc, fs);
    // The bandwidth f / Q enters a tangent of its own and needs the same limit.
    const float limit = VZ_IIR_CORNER_LIMIT * fs;
    const float K = (limit <= f / Q) ? tanf(VZ_PI_F * limit / fs) : tanf(VZ_PI_F * f / (Q * fs));
    const float d = (K - 1.0f) / (K + 1.0f);
    const float h = cosf(2.0f * VZ_PI_F * f / fs);
    cf->b0 = -d;
    cf->b1 = -(1.0f - d) * h;
    cf->b2 = 1.0f;
    cf->a1 = -(1.0f - d) * h;
    cf->a2 = -d;
    vz_iir_guard_biquad(cf);
}
