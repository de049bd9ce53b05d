// Plan set-up, transform dispatch and the short-time analysis and synthesis.
#include "abdec/common/vz_fft.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/common/vz_fft_kernels.h"
#include "abdec/common/vz_math.h"
#include "abdec/vz_abdec_records.h"

#if defined(__FILE_NAME__)
#define VZ_FFT_SOURCE_NAME __FILE_NAME__
#else
#define VZ_FFT_SOURCE_NAME "vz_fft.cpp"
#endif

namespace {

bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The transforms and the overlap-add index every table and buffer from the
// geometry without further checks, so a geometry that would read or write
// outside them is refused before anything is allocated.
bool geometryUsable(const vz_frameparams& fp) {
    return isPowerOfTwo(fp.fftsize) && fp.fftsize >= 4 && fp.winsize % 2 == 0 && fp.framesize >= 0 &&
           fp.framesize <= fp.winsize && fp.winsize <= fp.fftsize;
}

void* allocateTable(size_t count, size_t size, int line) {
    void* p = calloc(count, size);
    if (p == nullptr) fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", VZ_FFT_SOURCE_NAME, line);
    return p;
}

void fillWindow(float* window, int32_t H, int32_t W) {
    if (W < 2 * H) {
        fprintf(stderr, "WARNING: QM: Untested code to initialize window span\n");
        const int32_t rise = W - H;
        int32_t i = 0;
        for (; i < rise; ++i)
            window[i] = sinf((static_cast<float>(i) + 0.5f) * VZ_HALF_PI_F / static_cast<float>(rise));
        for (; i < W / 2; ++i) window[i] = 1.0f;
        return;
    }
    const float gain = sqrtf(static_cast<float>(2 * H) / static_cast<float>(W));
    for (int32_t i = 0; i < W / 2; ++i)
        window[i] = gain * sinf((static_cast<float>(i) + 0.5f) * VZ_PI_F / static_cast<float>(W));
}

inline float windowAt(const float* window, int32_t W, int32_t i) { return i < W / 2 ? window[i] : window[W - 1 - i]; }

// The whole window where a transform's input holds the frame: zeros for the
// pad in front, w over the W samples, zeros after.
void fillPaddedWindow(float* padded, const float* window, int32_t N, int32_t W, int32_t pad) {
    for (int32_t i = 0; i < N; ++i) padded[i] = 0.0f;
    for (int32_t i = 0; i < W; ++i) padded[pad + i] = windowAt(window, W, i);
}

} // namespace

// The later stages of the vector kernels, as they run them: stage pairs of
// spans b and 2b from b = 8 while 2b < M, then a single stage if b < M.
int vz_fft_stage_table_size(int N) {
    const int M = N / 2;
    int size = 0, b = 8;
    for (; 2 * b < M; b *= 4) size += 6 * b;
    if (b < M) size += 2 * b;
    return size;
}

void vz_fft_fill_stage_table(float* stages, int N, const float* costab) {
    const int M = N / 2, quarter = N / 4, block = 8;
    // Real and imaginary parts of twiddle j at table stride s: cosine j s
    // and (negated sine) j s + N/4, as the kernels index costab.
    auto put = [&](float* dst, int j0, int offset, int s) {
        for (int l = 0; l < block; ++l) {
            dst[l] = costab[(j0 + l + offset) * s];
            dst[block + l] = costab[(j0 + l + offset) * s + quarter];
        }
    };
    int b = 8;
    for (; 2 * b < M; b *= 4) {
        const int stride1 = N / (2 * b), stride2 = N / (4 * b);
        for (int j0 = 0; j0 < b; j0 += block, stages += 6 * block) {
            put(stages, j0, 0, stride1);
            put(stages + 2 * block, j0, 0, stride2);
            put(stages + 4 * block, j0, b, stride2);
        }
    }
    if (b < M)
        for (int j0 = 0; j0 < b; j0 += block, stages += 2 * block) put(stages, j0, 0, N / (2 * b));
}

namespace {

void forwardWith(const float* in, float* out, int N, const float* costab, const int* bitrev, const float* stages) {
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable()) {
        vz_fft_forward_avx_staged(in, out, N, costab, bitrev, stages);
        return;
    }
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N) {
        vz_fft_forward_sse2_staged(in, out, N, costab, bitrev, stages);
        return;
    }
#endif
    vz_fft_forward_scalar(in, out, N, costab, bitrev);
}

void inverseWith(const float* in, float* out, int N, const float* costab, const int* bitrev, const float* stages) {
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable()) {
        vz_fft_inverse_avx_staged(in, out, N, costab, bitrev, stages);
        return;
    }
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N) {
        vz_fft_inverse_sse2_staged(in, out, N, costab, bitrev, stages);
        return;
    }
#endif
    vz_fft_inverse_scalar(in, out, N, costab, bitrev);
}

} // namespace

void vz_fft_planned(const float* in, float* out, const vz_fft_plan* plan) {
    const int N = plan->fftsize;
    forwardWith(in, out, N, plan->costab, plan->bitrev, plan->costab + 5 * N / 4);
}

void vz_ifft_planned(const float* in, float* out, const vz_fft_plan* plan) {
    const int N = plan->fftsize;
    inverseWith(in, out, N, plan->costab, plan->bitrev, plan->costab + 5 * N / 4);
}

extern "C" {

int vz_fft_alloc(vz_fft_plan* plan, vz_frameparams fp) {
    if (plan == nullptr) return VZ_ERR_GEOMETRY;
    memset(plan, 0, sizeof *plan);
    if (!geometryUsable(fp)) return VZ_ERR_GEOMETRY;

    const int32_t N = fp.fftsize, W = fp.winsize;
    // The half window, then the padded whole one.
    plan->window = static_cast<float*>(allocateTable(static_cast<size_t>(W / 2 + N), sizeof(float), __LINE__));
    if (plan->window != nullptr)
        plan->bitrev = static_cast<int32_t*>(allocateTable(static_cast<size_t>(N), sizeof(int32_t), __LINE__));
    // The cosines, then the vector kernels' stage table.
    if (plan->bitrev != nullptr)
        plan->costab = static_cast<float*>(allocateTable(
            static_cast<size_t>(5 * N) / 4 + static_cast<size_t>(vz_fft_stage_table_size(N)), sizeof(float), __LINE__));
    if (plan->costab == nullptr) {
        vz_fft_release(plan);
        return VZ_ERR_ALLOC;
    }
    plan->framesize = fp.framesize;
    plan->fftsize = N;
    plan->winsize = W;
    plan->zeropad = (N - W) / 2;
    return VZ_OK;
}

void vz_fft_init(vz_fft_plan* plan, vz_frameparams fp, int windowflag) {
    if (plan == nullptr || plan->window == nullptr || plan->bitrev == nullptr || plan->costab == nullptr) return;
    if (fp.fftsize != plan->fftsize || fp.winsize != plan->winsize || !geometryUsable(fp)) return;

    const int32_t N = fp.fftsize, W = fp.winsize;
    plan->framesize = fp.framesize;
    plan->zeropad = (N - W) / 2;

    for (int32_t k = 0; k < 5 * N / 4; ++k)
        plan->costab[k] = cosf(static_cast<float>(k) * VZ_TWO_PI_F / static_cast<float>(N));
    vz_fft_fill_stage_table(plan->costab + 5 * N / 4, N, plan->costab);

    int32_t bits = 0;
    while ((1 << bits) < N) ++bits;
    for (int32_t i = 0; i < N; ++i) {
        int32_t r = 0;
        for (int32_t j = 0; j < bits; ++j) r |= ((i >> j) & 1) << (bits - 1 - j);
        plan->bitrev[i] = r;
    }

    if (windowflag == 1 && W >= 2) fillWindow(plan->window, fp.framesize, W);
    fillPaddedWindow(plan->window + W / 2, plan->window, N, W, plan->zeropad);
}

void vz_fft_release(vz_fft_plan* plan) {
    if (plan == nullptr) return;
    free(plan->window);
    free(plan->bitrev);
    free(plan->costab);
    plan->window = nullptr;
    plan->bitrev = nullptr;
    plan->costab = nullptr;
}

// Kernel choice: the widest one the processor runs and the size allows. All
// kernels give identical results, so the choice only affects speed. Bare
// tables carry no stage table.
void vz_fft(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable()) {
        vz_fft_forward_avx(in, out, N, costab, bitrev);
        return;
    }
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N) {
        vz_fft_forward_sse2(in, out, N, costab, bitrev);
        return;
    }
#endif
    vz_fft_forward_scalar(in, out, N, costab, bitrev);
}

void vz_ifft(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable()) {
        vz_fft_inverse_avx(in, out, N, costab, bitrev);
        return;
    }
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N) {
        vz_fft_inverse_sse2(in, out, N, costab, bitrev);
        return;
    }
#endif
    vz_fft_inverse_scalar(in, out, N, costab, bitrev);
}

void vz_stfft(const float* frame, float* spectrum, float* scratch, vz_fft_plan plan) {
    const int32_t N = plan.fftsize, W = plan.winsize, pad = plan.zeropad;
    memset(scratch, 0, static_cast<size_t>(pad) * sizeof(float));
    float* windowed = scratch + pad;
    for (int32_t i = 0; i < W / 2; ++i) windowed[i] = frame[i] * plan.window[i];
    for (int32_t i = W / 2; i < W; ++i) windowed[i] = frame[i] * plan.window[W - 1 - i];
    memset(scratch + pad + W, 0, static_cast<size_t>(N - pad - W) * sizeof(float));
    vz_fft_planned(scratch, spectrum, &plan);
}

void vz_stfft_framed(const float* frame, float* spectrum, float* scratch, vz_fft_plan plan) {
    const int32_t N = plan.fftsize, pad = plan.zeropad;
    const float* padded = plan.window + plan.winsize / 2;
    const float* stages = plan.costab + 5 * N / 4;
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable()) {
        vz_fft_forward_avx_windowed(frame - pad, padded, spectrum, N, plan.costab, plan.bitrev, stages);
        return;
    }
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N) {
        vz_fft_forward_sse2_windowed(frame - pad, padded, spectrum, N, plan.costab, plan.bitrev, stages);
        return;
    }
#endif
    vz_stfft(frame, spectrum, scratch, plan);
}

void vz_istfft(const float* spectrum, float* ola, float* scratch, vz_fft_plan plan) {
    const int32_t H = plan.framesize, W = plan.winsize;
    vz_ifft_planned(spectrum, scratch, &plan);
    const float* y = scratch + plan.zeropad;
    // The newest H samples have no earlier frame to overlap, so they are
    // assigned; the rest accumulates onto what the previous frames left.
    for (int32_t i = 0; i < W - H; ++i) ola[i] += y[i] * windowAt(plan.window, W, i);
    for (int32_t i = W - H; i < W; ++i) ola[i] = y[i] * windowAt(plan.window, W, i);
}

} // extern "C"
