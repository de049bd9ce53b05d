/*
 * Synthesis of one hop for a window of two hops (internal to the engine).
 *
 * With W = 2H the overlap-add buffer of a channel (2H floats) can keep this
 * hop's finished samples in its first half and the part that the next hop
 * completes in its second half, so nothing has to move between hops:
 *   ola[i]     = (ola[H + i] + y[i] w(i)) gain     for i < H (gain if given)
 *   ola[H + i] =  y[H + i] w(H + i)
 * with y the H..N samples of the inverse transform after the zero pad. Each
 * sample gets the operations of vz_istfft followed by the caller's scaling
 * of ola[0..H) and its move of ola[H..2H) down, in the same order, so the
 * results are the same bit for bit; only the place of the tail differs
 * (a buffer that starts zeroed starts the same).
 *
 * The window loops come in an SSE2 and an AVX form (vz_cpu.h), which give
 * the same bits.
 */
#ifndef VZ_STFT_HOP_H
#define VZ_STFT_HOP_H

#include "abdec/common/vz_fft.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One hop's synthesis of `spectrum` into `ola` (2H floats); `scratch` is N
 * floats of work space. Only for plans with winsize == 2 framesize. */
void vz_istfft_hop(const float* spectrum, float* ola, float* scratch, vz_fft_plan plan, const float* gain);

/* The window loops of vz_istfft_hop on the transform's output y (from the
 * zero pad on), with `window` the plan's H values. */
void vz_stft_overlap_sse2(float* ola, const float* y, const float* window, int H, const float* gain);
void vz_stft_overlap_avx(float* ola, const float* y, const float* window, int H, const float* gain);

#ifdef __cplusplus
}
#endif

#endif /* VZ_STFT_HOP_H */
