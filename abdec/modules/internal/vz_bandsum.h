/*
 * Band sums of packed spectra (internal to the spectral modules).
 *
 * The modules estimate powers and cross products per perceptual band. A band
 * covers bins lo .. hi-1 of a packed spectrum (vz_fft.h), lo = edges[b-1] (0
 * for band 0) and hi = edges[b] (edges as in vz_perc.h). Slot 0 packs DC and
 * Nyquist, so the vector part of every band starts at bin 1 at the earliest,
 * and the real products of DC (float 0) join band 0 and those of Nyquist
 * (float 1) the last band, added after the vector part.
 *
 * The sums run in four lanes (vz_lanes4.h), combined as (l0 + l1) + (l2 + l3)
 * and followed by the remaining terms in order, so every build gives the same
 * bits. Two lane layouts are in use, each module keeping the order its
 * results have always had:
 *   - float-wise (vz_band_pair, vz_band_quad): the band's floats 2 lo ..
 *     2 hi - 1 as one run, real and imaginary parts alike, so |X|^2 is a sum
 *     of squares and Re(X conj Y) a dot product;
 *   - slot-wise (vz_band_quad_slots): four slots at a time, real and
 *     imaginary parts in separate vectors, each lane adding re^2 + im^2.
 *
 * Quad sums hold, in this order: W^2, X^2, Y^2, Z^2, W X, W Y, W Z (each
 * product summed as Re(W conj X) and so on); pair sums: F^2, B^2, F B.
 */
#ifndef VZ_BANDSUM_H
#define VZ_BANDSUM_H

#include "abdec/modules/internal/vz_lanes4.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adds one term's products to the pair sums. */
static inline void vz_bandsum_pair_add(float sums[3], float f, float b) {
    sums[0] += f * f;
    sums[1] += b * b;
    sums[2] += f * b;
}

/* Adds one term's products to the quad sums. */
static inline void vz_bandsum_quad_add(float sums[7], float w, float x, float y, float z) {
    sums[0] += w * w;
    sums[1] += x * x;
    sums[2] += y * y;
    sums[3] += z * z;
    sums[4] += w * x;
    sums[5] += w * y;
    sums[6] += w * z;
}

/* First bin of band b's vector part: edges[b-1], but at least 1. */
static inline int vz_band_first_bin(const int* edges, int b) {
    const int lo = b > 0 ? edges[b - 1] : 0;
    return lo > 1 ? lo : 1;
}

/* Over the n floats at a and b (n >= 0, or nothing): sums[0] = sum a^2,
 * sums[1] = sum b^2, sums[2] = sum a b. */
static inline void vz_bandsum_pair(const float* a, const float* b, int n, float sums[3]) {
    int i = 0;
    /* Two sets of lanes shorten the dependency chains; they are added lane
     * by lane before the lanes are combined. */
    vz_f4 aa = vz_f4_zero(), bb = vz_f4_zero(), ab = vz_f4_zero();
    vz_f4 aa2 = vz_f4_zero(), bb2 = vz_f4_zero(), ab2 = vz_f4_zero();
    for (; i + 8 <= n; i += 8) {
        const vz_f4 va = vz_f4_load(a + i), vb = vz_f4_load(b + i);
        const vz_f4 wa = vz_f4_load(a + i + 4), wb = vz_f4_load(b + i + 4);
        aa = vz_f4_add(aa, vz_f4_mul(va, va));
        bb = vz_f4_add(bb, vz_f4_mul(vb, vb));
        ab = vz_f4_add(ab, vz_f4_mul(va, vb));
        aa2 = vz_f4_add(aa2, vz_f4_mul(wa, wa));
        bb2 = vz_f4_add(bb2, vz_f4_mul(wb, wb));
        ab2 = vz_f4_add(ab2, vz_f4_mul(wa, wb));
    }
    if (i + 4 <= n) {
        const vz_f4 va = vz_f4_load(a + i), vb = vz_f4_load(b + i);
        aa = vz_f4_add(aa, vz_f4_mul(va, va));
        bb = vz_f4_add(bb, vz_f4_mul(vb, vb));
        ab = vz_f4_add(ab, vz_f4_mul(va, vb));
        i += 4;
    }
    float s[3] = {vz_f4_hsum(vz_f4_add(aa, aa2)), vz_f4_hsum(vz_f4_add(bb, bb2)), vz_f4_hsum(vz_f4_add(ab, ab2))};
    for (; i < n; ++i) vz_bandsum_pair_add(s, a[i], b[i]);
    for (int k = 0; k < 3; ++k) sums[k] = s[k];
}

/* Over the n floats at w, x, y, z (n >= 0, or nothing): the quad sums. */
static inline void vz_bandsum_quad(const float* w, const float* x, const float* y, const float* z, int n,
                                   float sums[7]) {
    int i = 0;
    vz_f4 v[7];
    for (int s = 0; s < 7; ++s) v[s] = vz_f4_zero();
    for (; i + 4 <= n; i += 4) {
        const vz_f4 vw = vz_f4_load(w + i), vx = vz_f4_load(x + i);
        const vz_f4 vy = vz_f4_load(y + i), vz = vz_f4_load(z + i);
        v[0] = vz_f4_add(v[0], vz_f4_mul(vw, vw));
        v[1] = vz_f4_add(v[1], vz_f4_mul(vx, vx));
        v[2] = vz_f4_add(v[2], vz_f4_mul(vy, vy));
        v[3] = vz_f4_add(v[3], vz_f4_mul(vz, vz));
        v[4] = vz_f4_add(v[4], vz_f4_mul(vw, vx));
        v[5] = vz_f4_add(v[5], vz_f4_mul(vw, vy));
        v[6] = vz_f4_add(v[6], vz_f4_mul(vw, vz));
    }
    float s[7];
    for (int k = 0; k < 7; ++k) s[k] = vz_f4_hsum(v[k]);
    for (; i < n; ++i) vz_bandsum_quad_add(s, w[i], x[i], y[i], z[i]);
    for (int k = 0; k < 7; ++k) sums[k] = s[k];
}

/* Over the slots lo .. hi-1 of W, X, Y, Z (none when hi <= lo): the quad
 * sums, slot-wise. */
static inline void vz_bandsum_quad_slots(const float* W, const float* X, const float* Y, const float* Z, int lo, int hi,
                                         float sums[7]) {
    int k = lo;
    vz_f4 pw = vz_f4_zero(), px = vz_f4_zero(), py = vz_f4_zero(), pz = vz_f4_zero();
    vz_f4 ix = vz_f4_zero(), iy = vz_f4_zero(), iz = vz_f4_zero();
    for (; k + 4 <= hi; k += 4) {
        vz_f4 wr, wi, xr, xi, yr, yi, zr, zi;
        vz_f4_load_slots(W + 2 * k, &wr, &wi);
        vz_f4_load_slots(X + 2 * k, &xr, &xi);
        vz_f4_load_slots(Y + 2 * k, &yr, &yi);
        vz_f4_load_slots(Z + 2 * k, &zr, &zi);
        pw = vz_f4_add(pw, vz_f4_add(vz_f4_mul(wr, wr), vz_f4_mul(wi, wi)));
        px = vz_f4_add(px, vz_f4_add(vz_f4_mul(xr, xr), vz_f4_mul(xi, xi)));
        py = vz_f4_add(py, vz_f4_add(vz_f4_mul(yr, yr), vz_f4_mul(yi, yi)));
        pz = vz_f4_add(pz, vz_f4_add(vz_f4_mul(zr, zr), vz_f4_mul(zi, zi)));
        ix = vz_f4_add(ix, vz_f4_add(vz_f4_mul(wr, xr), vz_f4_mul(wi, xi)));
        iy = vz_f4_add(iy, vz_f4_add(vz_f4_mul(wr, yr), vz_f4_mul(wi, yi)));
        iz = vz_f4_add(iz, vz_f4_add(vz_f4_mul(wr, zr), vz_f4_mul(wi, zi)));
    }
    float s[7] = {vz_f4_hsum(pw), vz_f4_hsum(px), vz_f4_hsum(py), vz_f4_hsum(pz),
                  vz_f4_hsum(ix), vz_f4_hsum(iy), vz_f4_hsum(iz)};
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
}

/* Adds the real products of slot 0 that band b of npart holds to the pair
 * sums: DC to band 0, then Nyquist to the last band. */
static inline void vz_bandsum_pair_ends(const float* F, const float* B, int b, int npart, float sums[3]) {
    if (b == 0) vz_bandsum_pair_add(sums, F[0], B[0]);
    if (b == npart - 1) vz_bandsum_pair_add(sums, F[1], B[1]);
}

/* The same for the quad sums. */
static inline void vz_bandsum_quad_ends(const float* W, const float* X, const float* Y, const float* Z, int b,
                                        int npart, float sums[7]) {
    if (b == 0) vz_bandsum_quad_add(sums, W[0], X[0], Y[0], Z[0]);
    if (b == npart - 1) vz_bandsum_quad_add(sums, W[1], X[1], Y[1], Z[1]);
}

/* Pair sums of band b of npart over the packed spectra F and B, float-wise. */
static inline void vz_band_pair(const float* F, const float* B, const int* edges, int b, int npart, float sums[3]) {
    const int lo = vz_band_first_bin(edges, b), hi = edges[b];
    sums[0] = sums[1] = sums[2] = 0.0f;
    if (hi > lo) vz_bandsum_pair(F + 2 * lo, B + 2 * lo, 2 * (hi - lo), sums);
    vz_bandsum_pair_ends(F, B, b, npart, sums);
}

/* Quad sums of band b of npart over the packed spectra W, X, Y, Z,
 * float-wise. */
static inline void vz_band_quad(const float* W, const float* X, const float* Y, const float* Z, const int* edges, int b,
                                int npart, float sums[7]) {
    const int lo = vz_band_first_bin(edges, b), hi = edges[b];
    for (int k = 0; k < 7; ++k) sums[k] = 0.0f;
    if (hi > lo) vz_bandsum_quad(W + 2 * lo, X + 2 * lo, Y + 2 * lo, Z + 2 * lo, 2 * (hi - lo), sums);
    vz_bandsum_quad_ends(W, X, Y, Z, b, npart, sums);
}

/* Quad sums of band b of npart over the packed spectra W, X, Y, Z,
 * slot-wise. */
static inline void vz_band_quad_slots(const float* W, const float* X, const float* Y, const float* Z, const int* edges,
                                      int b, int npart, float sums[7]) {
    vz_bandsum_quad_slots(W, X, Y, Z, vz_band_first_bin(edges, b), edges[b], sums);
    vz_bandsum_quad_ends(W, X, Y, Z, b, npart, sums);
}

#ifdef __cplusplus
}
#endif

#endif /* VZ_BANDSUM_H */
