#include "abdec/common/iir/vz_iir_guard.h"

#include <math.h>

extern "C" float vz_iir_limit_corner(float fc, float fs) {
    const float limit = VZ_IIR_CORNER_LIMIT * fs;
    return (limit <= fc) ? limit : fc;
}

extern "C" double vz_iir_limit_corner_d(double f, float fs) {
    const double limit = (double)(VZ_IIR_CORNER_LIMIT * fs);
    return (limit <= f) ? limit : f;
}

extern "C" int vz_iir_biquad_is_stable(const vz_iir_cf2* cf) {
    const double a1 = cf->a1;
    const double a2 = cf->a2;
    return fabs(a2) < 1.0 && 1.0 + a1 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0;
}

extern "C" int vz_iir_first_is_stable(const vz_iir_cf1* cf) { return fabs((double)cf->a1) < 1.0; }

// Largest float strictly below the double `bound` (> 0): where a1 ends when
// stepped one float at a time from beyond the bound towards 0.
static float largest_float_below(double bound) {
    float f = (float)bound;
    while ((double)f >= bound) f = nextafterf(f, 0.0f);
    return f;
}

extern "C" int vz_iir_guard_biquad(vz_iir_cf2* cf) {
    if (!isfinite(cf->a1) || !isfinite(cf->a2)) return 0;
    if (vz_iir_biquad_is_stable(cf)) return 0;
    if (fabsf(cf->a2) >= 1.0f) cf->a2 = copysignf(nextafterf(1.0f, 0.0f), cf->a2);
    // With a2 in (-1, 1) the test reduces to |a1| < 1 + a2, exact in double.
    const double bound = 1.0 + (double)cf->a2;
    if (fabs((double)cf->a1) >= bound) cf->a1 = copysignf(largest_float_below(bound), cf->a1);
    return 1;
}

extern "C" int vz_iir_guard_first(vz_iir_cf1* cf) {
    if (!isfinite(cf->a1)) return 0;
    if (vz_iir_first_is_stable(cf)) return 0;
    cf->a1 = copysignf(nextafterf(1.0f, 0.0f), cf->a1);
    return 1;
}
