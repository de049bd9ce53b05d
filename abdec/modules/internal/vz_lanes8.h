/*
 * Eight-lane single-precision arithmetic on AVX (internal), a lane type of
 * vz_lanes_math.h with the operations of vz_lanes4.h on twice the lanes.
 *
 * Only for translation units that switch the compiler to AVX before
 * including it (#pragma GCC target("avx")) and run their code where
 * vz_cpu_avx() is 1. Every operation is the IEEE single-precision
 * operation of each lane, the comparisons and min/max those of SSE (false
 * and the second operand for NaN), so a lane computes what a lane of
 * vz_lanes4 computes.
 */
#ifndef VZ_LANES8_H
#define VZ_LANES8_H

#include <immintrin.h>

#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_lanes_math.h"

namespace {
struct vz_lanes8 {
    typedef __m256 V;
    typedef __m256 M;
    static constexpr int W = 8;
    static V zero() { return _mm256_setzero_ps(); }
    static V set1(float x) { return _mm256_set1_ps(x); }
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_ps(a); }
    static V min(V a, V b) { return _mm256_min_ps(a, b); }
    static V max(V a, V b) { return _mm256_max_ps(a, b); }
    static V abs(V a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static V flipsign(V a, V s) { return _mm256_xor_ps(a, _mm256_and_ps(_mm256_set1_ps(-0.0f), s)); }
    static M lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static M gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static M le(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
    static M ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    // By bitwise operations: GCC 12 turns a variable blend of a comparison
    // into one branch per lane when AVX2 is not enabled.
    static V select(M m, V a, V b) { return _mm256_or_ps(_mm256_and_ps(m, a), _mm256_andnot_ps(m, b)); }
    static M mand(M a, M b) { return _mm256_and_ps(a, b); }
    static M mor(M a, M b) { return _mm256_or_ps(a, b); }
    static M mnot(M a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
    static int any(M m) { return _mm256_movemask_ps(m) != 0; }
    /* Eight slots (sixteen floats) as real and imaginary parts in slot
     * order, and back. */
    static void load_slots(const float* p, V* re, V* im) {
        const V a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
        const V lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
        *re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        *im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void store_slots(float* p, V re, V im) {
        const V lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    /* acc + t: a four-lane sum taking the lanes of t in two groups of four,
     * as two steps of the four-lane form would. */
    static __m128 accumulate4(__m128 acc, V t) {
        return _mm_add_ps(_mm_add_ps(acc, _mm256_castps256_ps128(t)), _mm256_extractf128_ps(t, 1));
    }
};
} // namespace

#endif /* VZ_LANES8_H */
