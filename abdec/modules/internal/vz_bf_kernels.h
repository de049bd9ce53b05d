/*
 * The forms of vz_bf_process_frame (internal): SSE2, four bands at a time,
 * on every x86-64 processor, and AVX, eight at a time, where vz_cpu_avx()
 * is 1. Both give the results of vz_bf_process_frame bit for bit.
 */
#ifndef VZ_BF_KERNELS_H
#define VZ_BF_KERNELS_H

#include "abdec/modules/vz_bf.h"

#ifdef __cplusplus
extern "C" {
#endif

void vz_bf_process_frame_sse2(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair, float shape);
void vz_bf_process_frame_avx(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair, float shape);

/* The bands one hop works on, or 0 when the records are unusable (null,
 * no layout, buffers not allocated). */
int vz_bf_frame_bands(const vz_bf_state* state, const vz_bf_buffers* buffers, const float* const* pair);

#ifdef __cplusplus
}
#endif

#endif /* VZ_BF_KERNELS_H */
