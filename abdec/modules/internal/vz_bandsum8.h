/*
 * Band sums of vz_bandsum.h on eight AVX lanes (internal; for translation
 * units switched to AVX, see vz_lanes8.h).
 *
 * Each sum keeps the order of its four-lane form: the float-wise pair sums
 * run two sets of four lanes over blocks of eight floats, which is one
 * eight-lane vector here, and combine them the same way; so every sum has
 * the bits of its vz_bandsum.h counterpart.
 */
#ifndef VZ_BANDSUM8_H
#define VZ_BANDSUM8_H

#include <immintrin.h>

#include "abdec/modules/internal/vz_bandsum.h"

/* (l0 + l1) + (l2 + l3) of four lanes, as vz_f4_hsum. */
static inline float vz_bandsum8_hsum4(__m128 v) {
    const __m128 pairs = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs)));
}

/* vz_bandsum_pair over the n floats at a and b. */
static inline void vz_bandsum8_pair(const float* a, const float* b, int n, float sums[3]) {
    int i = 0;
    /* Lanes 0..3 are the four-lane form's first set, 4..7 its second. */
    __m256 aa = _mm256_setzero_ps(), bb = _mm256_setzero_ps(), ab = _mm256_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        const __m256 va = _mm256_loadu_ps(a + i), vb = _mm256_loadu_ps(b + i);
        aa = _mm256_add_ps(aa, _mm256_mul_ps(va, va));
        bb = _mm256_add_ps(bb, _mm256_mul_ps(vb, vb));
        ab = _mm256_add_ps(ab, _mm256_mul_ps(va, vb));
    }
    __m128 aa1 = _mm256_castps256_ps128(aa), bb1 = _mm256_castps256_ps128(bb), ab1 = _mm256_castps256_ps128(ab);
    if (i + 4 <= n) {
        const __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
        aa1 = _mm_add_ps(aa1, _mm_mul_ps(va, va));
        bb1 = _mm_add_ps(bb1, _mm_mul_ps(vb, vb));
        ab1 = _mm_add_ps(ab1, _mm_mul_ps(va, vb));
        i += 4;
    }
    float s[3] = {vz_bandsum8_hsum4(_mm_add_ps(aa1, _mm256_extractf128_ps(aa, 1))),
                  vz_bandsum8_hsum4(_mm_add_ps(bb1, _mm256_extractf128_ps(bb, 1))),
                  vz_bandsum8_hsum4(_mm_add_ps(ab1, _mm256_extractf128_ps(ab, 1)))};
    for (; i < n; ++i) vz_bandsum_pair_add(s, a[i], b[i]);
    for (int k = 0; k < 3; ++k) sums[k] = s[k];
}

/* vz_band_pair with the eight-lane sums. */
static inline void vz_band8_pair(const float* F, const float* B, const int* edges, int b, int npart, float sums[3]) {
    const int lo = vz_band_first_bin(edges, b), hi = edges[b];
    sums[0] = sums[1] = sums[2] = 0.0f;
    if (hi > lo) vz_bandsum8_pair(F + 2 * lo, B + 2 * lo, 2 * (hi - lo), sums);
    vz_bandsum_pair_ends(F, B, b, npart, sums);
}

#endif /* VZ_BANDSUM8_H */
