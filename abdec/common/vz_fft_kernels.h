/*
 * Transform kernels behind vz_fft and vz_ifft (internal to the toolkit).
 *
 * Every kernel computes the same single-precision operations on every
 * element in the same order, so all of them give bit-identical results; they
 * differ only in loop order and in how many elements one instruction covers.
 *
 * Forward: gather in bit-reversed order, radix-2 decimation in time on the
 * N/2 complex points (z[m] = x[2m] + i x[2m+1]), then the real split into the
 * packed spectrum. Inverse: the mirror image (unsplit into bit-reversed
 * positions, butterflies with conjugate twiddles, scaling by 1/N).
 * Twiddle e^(-i pi j / b) is (costab[j N / 2b], costab[j N / 2b + N/4]).
 */
#ifndef VZ_FFT_KERNELS_H
#define VZ_FFT_KERNELS_H

#include "abdec/common/vz_fft.h"

/* Plain scalar kernels; valid for every power of two N >= 4. */
void vz_fft_forward_scalar(const float* in, float* out, int N, const float* costab, const int* bitrev);
void vz_fft_inverse_scalar(const float* in, float* out, int N, const float* costab, const int* bitrev);

/* SSE2 kernels; valid for N >= VZ_FFT_SSE2_MIN_N. */
#define VZ_FFT_SSE2_MIN_N 64
void vz_fft_forward_sse2(const float* in, float* out, int N, const float* costab, const int* bitrev);
void vz_fft_inverse_sse2(const float* in, float* out, int N, const float* costab, const int* bitrev);

/* AVX kernels (eight points per vector); valid for N >= VZ_FFT_AVX_MIN_N and
 * only where vz_fft_avx_usable() says the processor and system support AVX. */
#define VZ_FFT_AVX_MIN_N 128
int vz_fft_avx_usable(void);
void vz_fft_forward_avx(const float* in, float* out, int N, const float* costab, const int* bitrev);
void vz_fft_inverse_avx(const float* in, float* out, int N, const float* costab, const int* bitrev);

/*
 * The stage table: the twiddles of the vector kernels' later stages (spans
 * 8 .. N/4), copied from the cosine table into the order the stages read
 * them, so that no twiddle vector is put together from scattered entries
 * during a transform. vz_fft_alloc places it after the 5N/4 cosines of
 * every plan's table and vz_fft_init fills it; the transforms given a
 * plan (vz_stfft, vz_istfft) pass it to the kernels, vz_fft and vz_ifft,
 * which get bare tables, pass none. The values are the same either way.
 */
int vz_fft_stage_table_size(int N);
void vz_fft_fill_stage_table(float* stages, int N, const float* costab);

/* The vector kernels with a stage table (null: the twiddles from costab). */
void vz_fft_forward_sse2_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                                const float* stages);
void vz_fft_inverse_sse2_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                                const float* stages);
void vz_fft_forward_avx_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                               const float* stages);
void vz_fft_inverse_avx_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                               const float* stages);

/* The forward vector kernels with a stage table, transforming in[j] window[j]
 * (N floats each): the window multiplies each sample as the gather loads it,
 * which is the product vz_stfft forms in its scratch before transforming. */
void vz_fft_forward_sse2_windowed(const float* in, const float* window, float* out, int N, const float* costab,
                                  const int* bitrev, const float* stages);
void vz_fft_forward_avx_windowed(const float* in, const float* window, float* out, int N, const float* costab,
                                 const int* bitrev, const float* stages);

/* The inverse vector kernels with a stage table, followed by one hop's window
 * loops of vz_istfft_hop (ola 2H floats, window the plan's H values, gain
 * null or the finished samples' factor), fed straight from the transform's
 * last pass; work is N floats. Only for pad and H multiples of twice the lane
 * count (8 for SSE2, 16 for AVX); the results equal the inverse followed by
 * vz_stft_overlap_sse2 or _avx bit for bit. */
#define VZ_FFT_OVERLAP_SSE2_STEP 8
#define VZ_FFT_OVERLAP_AVX_STEP 16
void vz_fft_inverse_sse2_overlap(const float* in, float* work, float* ola, const float* window, int H, int pad,
                                 const float* gain, int N, const float* costab, const int* bitrev, const float* stages);
void vz_fft_inverse_avx_overlap(const float* in, float* work, float* ola, const float* window, int H, int pad,
                                const float* gain, int N, const float* costab, const int* bitrev, const float* stages);

/* The transforms of a plan from vz_fft_alloc and vz_fft_init, with its stage
 * table. */
void vz_fft_planned(const float* in, float* out, const vz_fft_plan* plan);
void vz_ifft_planned(const float* in, float* out, const vz_fft_plan* plan);

#endif /* VZ_FFT_KERNELS_H */
