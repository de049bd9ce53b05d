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

#endif /* VZ_FFT_KERNELS_H */
