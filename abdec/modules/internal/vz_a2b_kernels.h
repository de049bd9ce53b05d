/*
 * The forms of the A-to-B converter's loops over the bins (internal): SSE2
 * on every x86-64 processor, AVX where vz_cpu_avx() is 1; both give the same
 * bits (vz_a2b_lanes.h). The capsule-1 stationarity (updates the lag
 * product, band powers and D from the previous spectrum, which it then
 * replaces by S0), the band
 * cross-spectra with capsules 2..4 (updates Q) and the 4 x 4 matrix on
 * every float of S0..S3, in place.
 */
#ifndef VZ_A2B_KERNELS_H
#define VZ_A2B_KERNELS_H

#include "abdec/modules/vz_a2b.h"

#ifdef __cplusplus
extern "C" {
#endif

void vz_a2b_stationarity_sse2(const vz_a2b_state* state, vz_a2b_buffers* buffers, const float* S0);
void vz_a2b_stationarity_avx(const vz_a2b_state* state, vz_a2b_buffers* buffers, const float* S0);
void vz_a2b_cross_sse2(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra);
void vz_a2b_cross_avx(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra);
void vz_a2b_matrix_sse2(const vz_a2b_state* state, float* const* spectra);
void vz_a2b_matrix_avx(const vz_a2b_state* state, float* const* spectra);

#ifdef __cplusplus
}
#endif

#endif /* VZ_A2B_KERNELS_H */
