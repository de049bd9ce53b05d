/*
 * Shared safety rules of the IIR designers (internal to the library).
 *
 * Corner limit: the bilinear prewarp tan(pi f / fs) has its pole at f = fs/2,
 * and in single precision tanf(pi/2) is even negative. Every designer, and
 * every later one, passes each corner that enters a tangent through
 * vz_iir_limit_corner, which caps it at 0.49 fs (tan(0.49 pi) = 31.8).
 *
 * Rounding guard: a design that is stable in double precision can land on or
 * outside the stability triangle once its coefficients are rounded to float
 * (low corners at high rates: 1 + a1 + a2 comes out <= 0). The guards check the
 * stored floats in double and pull an unstable section back by the smallest
 * float steps: a2 to the nearest float inside (-1, 1), then a1 towards 0 until
 * |a1| < 1 + a2 (a1 = 0 always passes). Non-finite coefficients are left as
 * they are (they come only from unguarded inputs such as fc <= 0 or NaN).
 */
#ifndef VZ_IIR_GUARD_H
#define VZ_IIR_GUARD_H

#include "abdec/common/iir/vz_iir.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Highest corner a designer uses, as a fraction of the sample rate. */
#define VZ_IIR_CORNER_LIMIT 0.49f

/* fc, or 0.49 fs when fc >= 0.49 fs (compared in single precision). A NaN
 * corner is returned unchanged. */
float vz_iir_limit_corner(float fc, float fs);

/* The same limit for a corner computed in double precision (a shelf cut's
 * moved corner, an allpass bandwidth): f, or (double)(0.49f * fs). */
double vz_iir_limit_corner_d(double f, float fs);

/* 1 when the biquad's denominator has both poles strictly inside the unit
 * circle (checked in double on the stored floats), else 0. */
int vz_iir_biquad_is_stable(const vz_iir_cf2* cf);

/* 1 when |a1| < 1, else 0. */
int vz_iir_first_is_stable(const vz_iir_cf1* cf);

/* Pulls an unstable section back inside the stability region (see above);
 * a stable section is left bit for bit. Returns 1 when it changed anything. */
int vz_iir_guard_biquad(vz_iir_cf2* cf);
int vz_iir_guard_first(vz_iir_cf1* cf);

#ifdef __cplusplus
}
#endif

#endif /* VZ_IIR_GUARD_H */
