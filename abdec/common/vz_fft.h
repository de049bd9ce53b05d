/*
 * Real FFT of power-of-two size and the short-time Fourier transform.
 *
 * Transform convention: X[k] = sum_n x[n] e^(-2 pi i k n / N), unscaled; the
 * inverse scales by 1/N, so inverse after forward is the identity.
 *
 * Packed spectrum: the N/2 + 1 non-redundant bins of N real samples stored in
 * N floats as N/2 complex slots, real part first. Slot 0 holds two reals:
 * X[0] (DC) then X[N/2] (Nyquist). Slot k (1 <= k < N/2) holds Re X[k], Im X[k].
 * Every spectral operation of the engine uses this layout.
 *
 * The real transform of N points is one radix-2 decimation-in-time complex
 * transform of N/2 points plus a split (and the mirror image for the inverse).
 * All twiddles come from one cosine table (sines by an offset of N/4), the
 * permutation from a bit-reversal table; nothing is allocated and no
 * trigonometric function is evaluated per frame. Single precision throughout.
 * The transforms run SSE2 kernels on every x86-64 processor and AVX kernels
 * where the processor has AVX (chosen at run time, sizes >= 128); every
 * kernel gives the same results bit for bit. The transforms of a plan
 * (vz_stfft, vz_istfft) also read the plan's stage table, the twiddles of
 * the later stages in the order the kernels use them.
 *
 * Short-time analysis windows W samples with a square-root-normalised sine
 * window, zero-pads them to N (zeros in front first) and transforms; synthesis
 * transforms back, windows again and overlap-adds with a hop of H. For any W
 * that is a multiple of H and at least 2H the shifted copies of the squared
 * window sum to 1, so analysis followed by synthesis reproduces the input
 * delayed by W - H.
 */
#ifndef VZ_FFT_H
#define VZ_FFT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Frame geometry, passed by value. */
typedef struct vz_frameparams {
    int32_t framesize; /* hop H in samples, 0 <= H <= W */
    int32_t fftsize;   /* transform size N: a power of two, >= 4 */
    int32_t winsize;   /* window length W: even, H <= W <= N (the engine uses W = 2H) */
} vz_frameparams;

/* Transform plan. Set-up functions take it by pointer; the transforms take it
 * by value and never change it. The plan owns its three tables. */
typedef struct vz_fft_plan {
    int32_t framesize; /* H */
    int32_t fftsize;   /* N */
    int32_t winsize;   /* W */
    int32_t zeropad;   /* (N - W) / 2, rounded down: zeros in front of the frame */
    float* window;     /* W/2 floats: first half of the symmetric window, w(W-1-i) = w(i);
                          then N floats: the whole window padded as a frame is
                          (zeropad zeros, w(0) .. w(W-1), zeros) */
    int32_t* bitrev;   /* N ints: i with its log2 N bits reversed */
    float* costab;     /* 5N/4 floats: cosf(k * 6.2831855f / N), then the vector
                          kernels' stage table (copies of those, see vz_fft_kernels.h) */
} vz_fft_plan;

/*
 * Allocates the three tables zero-filled for geometry fp and stores H, N, W
 * and zeropad in the plan. Returns 0; -1 with nothing allocated and every
 * field zero (null tables) unless N is a power of two >= 4, W is even and
 * 0 <= H <= W <= N;
 * -2 when an allocation fails, after printing
 * "ERROR: memory allocation failed -> <file>: <line>\n" and releasing what
 * was obtained (all three pointers null).
 */
int vz_fft_alloc(vz_fft_plan* plan, vz_frameparams fp);

/*
 * Fills the cosine and bit-reversal tables and, when windowflag is 1, the
 * window: sqrtf(2H/W) sinf((i + 0.5) pi / W). Any other windowflag leaves the
 * window as it is (all zeros after vz_fft_alloc, which silences every
 * analysed frame). For W < 2H it prints
 * "WARNING: QM: Untested code to initialize window span\n" and builds a
 * tapered window instead (quarter-sine rise over W - H samples, then 1);
 * synthesis is only exact for W >= 2H. The plan is left unchanged when its
 * tables are null or were allocated for another N or W, or when fp is a
 * geometry vz_fft_alloc would refuse.
 */
void vz_fft_init(vz_fft_plan* plan, vz_frameparams fp, int windowflag);

/* Frees each table that is not null and nulls the pointers; harmless after a
 * failed vz_fft_alloc and when called twice. */
void vz_fft_release(vz_fft_plan* plan);

/* Forward transform of N real samples into a packed spectrum of N floats.
 * `in` is not changed; `in` and `out` must not overlap. */
void vz_fft(const float* in, float* out, int N, const float* costab, const int* bitrev);

/* Inverse transform of a packed spectrum into N real samples, scaled by 1/N.
 * `in` is not changed; `in` and `out` must not overlap. */
void vz_ifft(const float* in, float* out, int N, const float* costab, const int* bitrev);

/* Analysis of one frame: `frame` holds the W most recent samples, oldest
 * first; `scratch` is N floats of work space; `spectrum` receives N floats. */
void vz_stfft(const float* frame, float* spectrum, float* scratch, vz_fft_plan plan);

/* The same spectrum from a frame that has zeropad readable zeros in front
 * and N - W - zeropad after (frame[-zeropad] .. frame[N - W - zeropad - 1]
 * beyond the W samples): the transform reads the padded frame in place and
 * windows each sample as it loads it, so no windowed copy is made. */
void vz_stfft_framed(const float* frame, float* spectrum, float* scratch, vz_fft_plan plan);

/* Synthesis of one frame into the overlap-add buffer `ola` of W floats:
 * ola[0..W-H) += y w, ola[W-H..W) = y w (assigned). The caller takes
 * ola[0..H) as this hop's output and moves ola[H..W) down before the next
 * call. `spectrum` is not changed; `scratch` is N floats of work space. */
void vz_istfft(const float* spectrum, float* ola, float* scratch, vz_fft_plan plan);

#ifdef __cplusplus
}
#endif

#endif /* VZ_FFT_H */
