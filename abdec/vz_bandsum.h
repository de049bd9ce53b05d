/*
 * Band sums of packed spectra (internal to the spectral modules).
 *
 * The modules estimate powers and cross products per perceptual band. A band
 * covering bins lo .. hi-1 of a packed spectrum (vz_fft.h) is, apart from slot
 * 0, the contiguous float range 2 lo .. 2 hi - 1, so |X|^2 summed over the
 * band is a sum of squares of floats and Re(X conj Y) a dot product. Slot 0
 * packs DC and Nyquist; callers add DC to band 0 and Nyquist to the last band
 * themselves and start the float range at bin 1.
 *
 * The sums run in interleaved lanes of four floats (SSE2 where available,
 * the same order in plain C otherwise), combined as (l0 + l1) + (l2 + l3) and
 * followed by the remaining floats in order, so every build gives the same
 * bits.
 */
#ifndef VZ_BANDSUM_H
#define VZ_BANDSUM_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

static inline float vz_bandsum_lanes(const float l[4]) {
    return (l[0] + l[1]) + (l[2] + l[3]);
}

/* Over the n floats at a and b: sums[0] = sum a^2, sums[1] = sum b^2,
 * sums[2] = sum a b. n >= 0. */
static inline void vz_bandsum_pair(const float* a, const float* b, int n, float sums[3]) {
    int i = 0;
    float aa[4] = {0, 0, 0, 0}, bb[4] = {0, 0, 0, 0}, ab[4] = {0, 0, 0, 0};
#if defined(__SSE2__)
    /* Two sets of lanes shorten the dependency chains; they are added lane
     * by lane before the lanes are combined. */
    __m128 vaa = _mm_setzero_ps(), vbb = _mm_setzero_ps(), vab = _mm_setzero_ps();
    __m128 waa = _mm_setzero_ps(), wbb = _mm_setzero_ps(), wab = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
        __m128 wa = _mm_loadu_ps(a + i + 4), wb = _mm_loadu_ps(b + i + 4);
        vaa = _mm_add_ps(vaa, _mm_mul_ps(va, va));
        vbb = _mm_add_ps(vbb, _mm_mul_ps(vb, vb));
        vab = _mm_add_ps(vab, _mm_mul_ps(va, vb));
        waa = _mm_add_ps(waa, _mm_mul_ps(wa, wa));
        wbb = _mm_add_ps(wbb, _mm_mul_ps(wb, wb));
        wab = _mm_add_ps(wab, _mm_mul_ps(wa, wb));
    }
    if (i + 4 <= n) {
        __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
        vaa = _mm_add_ps(vaa, _mm_mul_ps(va, va));
        vbb = _mm_add_ps(vbb, _mm_mul_ps(vb, vb));
        vab = _mm_add_ps(vab, _mm_mul_ps(va, vb));
        i += 4;
    }
    _mm_storeu_ps(aa, _mm_add_ps(vaa, waa));
    _mm_storeu_ps(bb, _mm_add_ps(vbb, wbb));
    _mm_storeu_ps(ab, _mm_add_ps(vab, wab));
#else
    float wa[4] = {0, 0, 0, 0}, wb[4] = {0, 0, 0, 0}, wc[4] = {0, 0, 0, 0};
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 4; ++k) {
            float x = a[i + k], y = b[i + k], u = a[i + 4 + k], v = b[i + 4 + k];
            aa[k] += x * x;
            bb[k] += y * y;
            ab[k] += x * y;
            wa[k] += u * u;
            wb[k] += v * v;
            wc[k] += u * v;
        }
    }
    if (i + 4 <= n) {
        for (int k = 0; k < 4; ++k) {
            float x = a[i + k], y = b[i + k];
            aa[k] += x * x;
            bb[k] += y * y;
            ab[k] += x * y;
        }
        i += 4;
    }
    for (int k = 0; k < 4; ++k) {
        aa[k] += wa[k];
        bb[k] += wb[k];
        ab[k] += wc[k];
    }
#endif
    float saa = vz_bandsum_lanes(aa), sbb = vz_bandsum_lanes(bb), sab = vz_bandsum_lanes(ab);
    for (; i < n; ++i) {
        float x = a[i], y = b[i];
        saa += x * x;
        sbb += y * y;
        sab += x * y;
    }
    sums[0] = saa;
    sums[1] = sbb;
    sums[2] = sab;
}

/* Over the n floats at w, x, y, z: sums of w^2, x^2, y^2, z^2, w x, w y, w z
 * in sums[0..6]. n >= 0. */
static inline void vz_bandsum_quad(const float* w, const float* x, const float* y, const float* z, int n,
                                   float sums[7]) {
    int i = 0;
    float lanes[7][4] = {{0}};
#if defined(__SSE2__)
    __m128 v[7];
    for (int s = 0; s < 7; ++s) v[s] = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) {
        __m128 vw = _mm_loadu_ps(w + i);
        __m128 vx = _mm_loadu_ps(x + i);
        __m128 vy = _mm_loadu_ps(y + i);
        __m128 vz = _mm_loadu_ps(z + i);
        v[0] = _mm_add_ps(v[0], _mm_mul_ps(vw, vw));
        v[1] = _mm_add_ps(v[1], _mm_mul_ps(vx, vx));
        v[2] = _mm_add_ps(v[2], _mm_mul_ps(vy, vy));
        v[3] = _mm_add_ps(v[3], _mm_mul_ps(vz, vz));
        v[4] = _mm_add_ps(v[4], _mm_mul_ps(vw, vx));
        v[5] = _mm_add_ps(v[5], _mm_mul_ps(vw, vy));
        v[6] = _mm_add_ps(v[6], _mm_mul_ps(vw, vz));
    }
    for (int s = 0; s < 7; ++s) _mm_storeu_ps(lanes[s], v[s]);
#else
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            float a = w[i + k], b = x[i + k], c = y[i + k], d = z[i + k];
            lanes[0][k] += a * a;
            lanes[1][k] += b * b;
            lanes[2][k] += c * c;
            lanes[3][k] += d * d;
            lanes[4][k] += a * b;
            lanes[5][k] += a * c;
            lanes[6][k] += a * d;
        }
    }
#endif
    float s[7];
    for (int k = 0; k < 7; ++k) s[k] = vz_bandsum_lanes(lanes[k]);
    for (; i < n; ++i) {
        float a = w[i], b = x[i], c = y[i], d = z[i];
        s[0] += a * a;
        s[1] += b * b;
        s[2] += c * c;
        s[3] += d * d;
        s[4] += a * b;
        s[5] += a * c;
        s[6] += a * d;
    }
    for (int k = 0; k < 7; ++k) sums[k] = s[k];
}

/* Bins lo .. hi-1 of band b (edges as in vz_perc.h): lo = edges[b-1], or 0
 * for band 0; hi = edges[b]. */
static inline void vz_band_bins(const int* edges, int b, int* lo, int* hi) {
    *lo = b > 0 ? edges[b - 1] : 0;
    *hi = edges[b];
}

#ifdef __cplusplus
}
#endif

#endif /* VZ_BANDSUM_H */
