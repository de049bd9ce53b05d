/*
 * Cascade of complex first-order allpass sections over a real input
 * (internal to the IIR library; used by vz_iir_compevenfilters).
 *
 * Section k computes y = (conj(a) x + x1) - a y1 with
 * conj(a) x = (ar xr + ai xi, ar xi - ai xr) and a y1 = (ar y1r - ai y1i,
 * ar y1i + ai y1r), every step in exactly this order, so the result equals
 * `count` calls of vz_iir_capfilter1 bit for bit. History k is
 * state[4k .. 4k+3] = {x1 re, y1 re, x1 im, y1 im}.
 */
#ifndef VZ_IIR_CAP_CASCADE_H
#define VZ_IIR_CAP_CASCADE_H

#include "abdec/common/iir/vz_iir.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the real signal in[0..n-1] (imaginary part 0) through the first
 * `count` (1..8) sections of `coef` into re, im (which may be `in` for re;
 * n >= 1). */
void vz_iir_cap_cascade(float* state, const vz_iir_complexf* coef, int count, const float* in, float* re, float* im,
                        int n);

#ifdef __cplusplus
}
#endif

#endif /* VZ_IIR_CAP_CASCADE_H */
