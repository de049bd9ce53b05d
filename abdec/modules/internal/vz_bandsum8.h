/*
 * Band sums of vz_bandsum.h on eight AVX lanes (internal; for translation
 * units switched to AVX, see vz_lanes8.h).
 *
 * Each sum keeps the order of its four-lane form: the float-wise pair sums
 * run two sets of four lanes over blocks of eight floats, which is one
 * eight-lane vector here, and combine them the same way; the slot-wise quad
 * sums take the terms of eight slots at once and add them to the four
 * lanes in two groups of four, then one four-slot step where four or more
 * slots remain. So every sum has the bits of its vz_bandsum.h counterpart.
 */
#ifndef VZ_BANDSUM8_H
#define VZ_BANDSUM8_H

#include <immintrin.h>

#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_lanes8.h"

/* (l0 + l1) + (l2 + l3) of four lanes, as vz_f4_hsum. */
static inline float vz_bandsum8_hsum4(__m128 v) {
    const __m128 pairs = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs)));
}

/* The float-wise pair sums' eight-lane accumulators of one run. Lanes 0..3
 * are the four-lane form's first set, 4..7 its second. */
typedef struct {
    __m256 aa, bb, ab;
} vz_bandsum8_pair_acc;

static inline vz_bandsum8_pair_acc vz_bandsum8_pair_start(void) {
    const vz_bandsum8_pair_acc acc = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    return acc;
}

/* Adds the block of eight floats at a and b. */
static inline void vz_bandsum8_pair_block(vz_bandsum8_pair_acc* acc, const float* a, const float* b) {
    const __m256 va = _mm256_loadu_ps(a), vb = _mm256_loadu_ps(b);
    acc->aa = _mm256_add_ps(acc->aa, _mm256_mul_ps(va, va));
    acc->bb = _mm256_add_ps(acc->bb, _mm256_mul_ps(vb, vb));
    acc->ab = _mm256_add_ps(acc->ab, _mm256_mul_ps(va, vb));
}

/* Goes on from float i (a multiple of eight) to the end of the n floats at a
 * and b, then combines the lanes and adds the terms left over. */
static inline void vz_bandsum8_pair_finish(vz_bandsum8_pair_acc acc, const float* a, const float* b, int i, int n,
                                           float sums[3]) {
    for (; i + 8 <= n; i += 8) vz_bandsum8_pair_block(&acc, a + i, b + i);
    __m128 aa1 = _mm256_castps256_ps128(acc.aa), bb1 = _mm256_castps256_ps128(acc.bb);
    __m128 ab1 = _mm256_castps256_ps128(acc.ab);
    if (i + 4 <= n) {
        const __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
        aa1 = _mm_add_ps(aa1, _mm_mul_ps(va, va));
        bb1 = _mm_add_ps(bb1, _mm_mul_ps(vb, vb));
        ab1 = _mm_add_ps(ab1, _mm_mul_ps(va, vb));
        i += 4;
    }
    float s[3] = {vz_bandsum8_hsum4(_mm_add_ps(aa1, _mm256_extractf128_ps(acc.aa, 1))),
                  vz_bandsum8_hsum4(_mm_add_ps(bb1, _mm256_extractf128_ps(acc.bb, 1))),
                  vz_bandsum8_hsum4(_mm_add_ps(ab1, _mm256_extractf128_ps(acc.ab, 1)))};
    for (; i < n; ++i) vz_bandsum_pair_add(s, a[i], b[i]);
    for (int k = 0; k < 3; ++k) sums[k] = s[k];
}

/* vz_bandsum_pair over the n floats at a and b. */
static inline void vz_bandsum8_pair(const float* a, const float* b, int n, float sums[3]) {
    vz_bandsum8_pair_finish(vz_bandsum8_pair_start(), a, b, 0, n, sums);
}

/* vz_band_pair with the eight-lane sums. */
static inline void vz_band8_pair(const float* F, const float* B, const int* edges, int b, int npart, float sums[3]) {
    const int lo = vz_band_first_bin(edges, b), hi = edges[b];
    sums[0] = sums[1] = sums[2] = 0.0f;
    if (hi > lo) vz_bandsum8_pair(F + 2 * lo, B + 2 * lo, 2 * (hi - lo), sums);
    vz_bandsum_pair_ends(F, B, b, npart, sums);
}

/* vz_band8_pair of bands b and b + 1 into sums[0..2] and sums[3..5]. Each
 * band's sums wait on their own chains of additions, so the blocks both
 * bands have run side by side; every sum keeps its order. */
static inline void vz_band8_pair2(const float* F, const float* B, const int* edges, int b, int npart, float sums[6]) {
    const int lo0 = vz_band_first_bin(edges, b), hi0 = edges[b];
    const int lo1 = vz_band_first_bin(edges, b + 1), hi1 = edges[b + 1];
    const int n0 = hi0 > lo0 ? 2 * (hi0 - lo0) : 0, n1 = hi1 > lo1 ? 2 * (hi1 - lo1) : 0;
    const float *a0 = F + 2 * lo0, *b0 = B + 2 * lo0, *a1 = F + 2 * lo1, *b1 = B + 2 * lo1;
    vz_bandsum8_pair_acc acc0 = vz_bandsum8_pair_start(), acc1 = vz_bandsum8_pair_start();
    int i = 0;
    for (; i + 8 <= n0 && i + 8 <= n1; i += 8) {
        vz_bandsum8_pair_block(&acc0, a0 + i, b0 + i);
        vz_bandsum8_pair_block(&acc1, a1 + i, b1 + i);
    }
    for (int k = 0; k < 6; ++k) sums[k] = 0.0f;
    if (n0 > 0) vz_bandsum8_pair_finish(acc0, a0, b0, i, n0, sums);
    if (n1 > 0) vz_bandsum8_pair_finish(acc1, a1, b1, i, n1, sums + 3);
    vz_bandsum_pair_ends(F, B, b, npart, sums);
    vz_bandsum_pair_ends(F, B, b + 1, npart, sums + 3);
}

/* Quad sums of M::W slots from slot k on, added to the four-lane sums in
 * groups of four (M::accumulate4). */
template <class M>
inline void vz_bandsum8_quad_slots_step(const float* W, const float* X, const float* Y, const float* Z, int k,
                                        vz_f4 (&v)[7]) {
    typedef typename M::V V;
    V wr, wi, xr, xi, yr, yi, zr, zi;
    M::load_slots(W + 2 * k, &wr, &wi);
    M::load_slots(X + 2 * k, &xr, &xi);
    M::load_slots(Y + 2 * k, &yr, &yi);
    M::load_slots(Z + 2 * k, &zr, &zi);
    v[0] = M::accumulate4(v[0], M::add(M::mul(wr, wr), M::mul(wi, wi)));
    v[1] = M::accumulate4(v[1], M::add(M::mul(xr, xr), M::mul(xi, xi)));
    v[2] = M::accumulate4(v[2], M::add(M::mul(yr, yr), M::mul(yi, yi)));
    v[3] = M::accumulate4(v[3], M::add(M::mul(zr, zr), M::mul(zi, zi)));
    v[4] = M::accumulate4(v[4], M::add(M::mul(wr, xr), M::mul(wi, xi)));
    v[5] = M::accumulate4(v[5], M::add(M::mul(wr, yr), M::mul(wi, yi)));
    v[6] = M::accumulate4(v[6], M::add(M::mul(wr, zr), M::mul(wi, zi)));
}

/* vz_band_quad_slots with the terms of eight slots at a time. */
static inline void vz_band8_quad_slots(const float* W, const float* X, const float* Y, const float* Z, const int* edges,
                                       int b, int npart, float sums[7]) {
    const int hi = edges[b];
    int k = vz_band_first_bin(edges, b);
    vz_f4 v[7];
    for (int j = 0; j < 7; ++j) v[j] = vz_f4_zero();
    for (; k + 8 <= hi; k += 8) vz_bandsum8_quad_slots_step<vz_lanes8>(W, X, Y, Z, k, v);
    if (k + 4 <= hi) {
        vz_bandsum8_quad_slots_step<vz_lanes4>(W, X, Y, Z, k, v);
        k += 4;
    }
    float s[7];
    for (int j = 0; j < 7; ++j) s[j] = vz_f4_hsum(v[j]);
    for (; k < hi; ++k) {
        const float wr = W[2 * k], wi = W[2 * k + 1];
        const float xr = X[2 * k], xi = X[2 * k + 1];
        const float yr = Y[2 * k], yi = Y[2 * k + 1];
        const float zr = Z[2 * k], zi = Z[2 * k + 1];
        s[0] += wr * wr + wi * wi;
        s[1] += xr * xr + xi * xi;
        s[2] += yr * yr + yi * yi;
        s[3] += zr * zr + zi * zi;
        s[4] += wr * xr + wi * xi;
        s[5] += wr * yr + wi * yi;
        s[6] += wr * zr + wi * zi;
    }
    for (int j = 0; j < 7; ++j) sums[j] = s[j];
    vz_bandsum_quad_ends(W, X, Y, Z, b, npart, sums);
}

#endif /* VZ_BANDSUM8_H */
