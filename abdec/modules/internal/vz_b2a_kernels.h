/*
 * The forms of the virtual microphones' rendering (internal): SSE2 on every
 * x86-64 processor, AVX where vz_cpu_avx() is 1; both give the same bits.
 * Beams 0 .. n-1 with weights w[i] = (wW, wX, wY, wZ) from the four
 * B-format spectra into out[i], nf floats each; out must not overlap the
 * inputs.
 */
#ifndef VZ_B2A_KERNELS_H
#define VZ_B2A_KERNELS_H

#ifdef __cplusplus
extern "C" {
#endif

void vz_b2a_render_sse2(const float (*w)[4], int n, const float* const* bformat, float* const* out, int nf);
void vz_b2a_render_avx(const float (*w)[4], int n, const float* const* bformat, float* const* out, int nf);

#ifdef __cplusplus
}
#endif

#endif /* VZ_B2A_KERNELS_H */
