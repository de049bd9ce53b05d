// The AVX form of the compressor/limiter's run (vz_complim_run.h).
#include "abdec/common/vz_complim_kernels.h"
#include "abdec/common/vz_cpu.h"

#if VZ_CPU_AVX_KERNELS

#include <math.h>
#include <stdint.h>
#include <string.h>

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

#include "abdec/common/vz_complim_run.h"

namespace {

// The block peak on floats: |x| where it is finite, else 0, then the
// largest. For such values the float order is the order of their bit
// patterns that the SSE2 form compares, so the largest is the same value;
// where denormals read as zero (DAZ) they may lose to a zero, but every
// peak at or below 1e-20 ends as 1e-20 either way. The largest of a set
// does not depend on the order it is taken in, so four running maxima
// share the samples and no chain of dependent comparisons spans a block.
inline __m256 finiteMagnitude(const float* x) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
    const __m256 a = _mm256_and_ps(_mm256_loadu_ps(x), magnitude);
    return _mm256_and_ps(a, _mm256_cmp_ps(a, infinity, _CMP_LT_OQ));
}

float blockPeak(float* const* in, int nch, int base, int len) {
    __m256 p0 = _mm256_setzero_ps(), p1 = p0, p2 = p0, p3 = p0;
    float peak = 0.0f;
    for (int ch = 0; ch < nch; ++ch) {
        const float* x = in[ch] + base;
        int i = 0;
        for (; i + 32 <= len; i += 32) {
            p0 = _mm256_max_ps(p0, finiteMagnitude(x + i));
            p1 = _mm256_max_ps(p1, finiteMagnitude(x + i + 8));
            p2 = _mm256_max_ps(p2, finiteMagnitude(x + i + 16));
            p3 = _mm256_max_ps(p3, finiteMagnitude(x + i + 24));
        }
        for (; i + 8 <= len; i += 8) p0 = _mm256_max_ps(p0, finiteMagnitude(x + i));
        for (; i < len; ++i) {
            const float a = fabsf(x[i]);
            const float v = a < INFINITY ? a : 0.0f;
            peak = v > peak ? v : peak;
        }
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, _mm256_max_ps(_mm256_max_ps(p0, p1), _mm256_max_ps(p2, p3)));
    for (float v : lanes) peak = v > peak ? v : peak;
    return peak;
}

} // namespace

extern "C" void vz_complim_process_avx(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n,
                                       int offset, int nch, unsigned flags) {
    vz_complim_run<blockPeak>(inst, env, in, out, n, offset, nch, flags);
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

extern "C" void vz_complim_process_avx(const vz_complim_inst*, vz_complim_env*, float**, float**, int, int, int,
                                       unsigned) {}

#endif
