/*
 * The kernels behind abdec_beam_combine (internal to the frame core): the
 * SSE2 form every x86-64 processor runs and the AVX form chosen where the
 * processor has AVX (vz_cpu.h). Both give the results of
 * abdec_beam_combine bit for bit; tests hold each to the step-by-step
 * rendering.
 */
#ifndef ABDEC_SPECTRAL_KERNELS_H
#define ABDEC_SPECTRAL_KERNELS_H

#include "abdec/core/abdec_spectral.h"

#ifdef __cplusplus
extern "C" {
#endif

void abdec_beam_combine_sse2(float* out, const float* F, const float* B, const abdec_beamgains* gains, int diffuse,
                             float gd, float gf, const vz_percbands* bands);

/* Only where vz_cpu_avx() is 1. */
void abdec_beam_combine_avx(float* out, const float* F, const float* B, const abdec_beamgains* gains, int diffuse,
                            float gd, float gf, const vz_percbands* bands);

/* Slot 0 (DC and Nyquist, reals with the first and last bands' gains), as
 * every kernel writes it. */
void abdec_beam_combine_edges(float* out, const float* F, const float* B, const abdec_beamgains* gains, int diffuse,
                              float gd, float gf, int npart);

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_SPECTRAL_KERNELS_H */
