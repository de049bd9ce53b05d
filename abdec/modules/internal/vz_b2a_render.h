/*
 * The virtual microphones' rendering loop (internal; compiled by vz_b2a.cpp
 * for SSE2 and by vz_b2a_avx.cpp for AVX, where the compiler's vectoriser
 * widens it to eight floats).
 *
 * out_i[f] = wW W[f] + wX X[f] + wY Y[f] + wZ Z[f], summed in that order for
 * every float f, real and imaginary parts alike. Beams go two per pass over
 * the bins, so the four B-format spectra are read once for both; every
 * float gets the same operations whatever the vector width.
 *
 * The bins go in tiles small enough that the four spectra's share of one
 * tile stays in the first-level cache while every beam reads it: a whole
 * spectrum at the higher rates (16 KB each) does not, and every pair of
 * beams would fetch all four again from the next level.
 */
#ifndef VZ_B2A_RENDER_H
#define VZ_B2A_RENDER_H

#include "abdec/common/vz_math.h"

namespace {

// Kept out of line: inlined into the tile loop they would run short of
// registers and reload weights from the stack inside the loop over bins.
__attribute__((noinline)) void vz_b2a_render_one(const float* w, const float* __restrict W, const float* __restrict X,
                                                 const float* __restrict Y, const float* __restrict Z,
                                                 float* __restrict out, int nf) {
    const float wW = w[0], wX = w[1], wY = w[2], wZ = w[3];
    for (int f = 0; f < nf; ++f) out[f] = wW * W[f] + wX * X[f] + wY * Y[f] + wZ * Z[f];
}

__attribute__((noinline)) void vz_b2a_render_two(const float* u, const float* v, const float* __restrict W,
                                                 const float* __restrict X, const float* __restrict Y,
                                                 const float* __restrict Z, float* __restrict a, float* __restrict b,
                                                 int nf) {
    const float uW = u[0], uX = u[1], uY = u[2], uZ = u[3];
    const float vW = v[0], vX = v[1], vY = v[2], vZ = v[3];
    for (int f = 0; f < nf; ++f) {
        const float w = W[f], x = X[f], y = Y[f], z = Z[f];
        a[f] = uW * w + uX * x + uY * y + uZ * z;
        b[f] = vW * w + vX * x + vY * y + vZ * z;
    }
}

// Two beams whose W weights are the same float (a beamformer's front and
// back cardioids share the omnidirectional part): that product is formed
// once for both. It is the same multiplication of the same operands, and it
// is the first term of both sums, so every float keeps its bits.
__attribute__((noinline)) void vz_b2a_render_two_common_w(const float* u, const float* v, const float* __restrict W,
                                                          const float* __restrict X, const float* __restrict Y,
                                                          const float* __restrict Z, float* __restrict a,
                                                          float* __restrict b, int nf) {
    const float cW = u[0], uX = u[1], uY = u[2], uZ = u[3];
    const float vX = v[1], vY = v[2], vZ = v[3];
    for (int f = 0; f < nf; ++f) {
        const float w = cW * W[f], x = X[f], y = Y[f], z = Z[f];
        a[f] = w + uX * x + uY * y + uZ * z;
        b[f] = w + vX * x + vY * y + vZ * z;
    }
}

// Beams 0 .. n-1 with weights w[i] (wW, wX, wY, wZ) into out[i], nf floats.
inline void vz_b2a_render(const float (*w)[4], int n, const float* const* bformat, float* const* out, int nf) {
    // Floats per tile, 2 KB of each spectrum. Where the four spectra fit
    // the cache (up to 1 K bins) or one pass reads them once anyway (up to
    // two beams) there is one tile; otherwise the last tile takes the rest
    // (under two tiles), so no short tail goes on its own.
    enum { kTile = 512 };
    const bool tiled = n > 2 && nf >= 4 * kTile;
    for (int f0 = 0; f0 < nf;) {
        const int len = (!tiled || nf - f0 < 2 * kTile) ? nf - f0 : kTile;
        const float *W = bformat[0] + f0, *X = bformat[1] + f0, *Y = bformat[2] + f0, *Z = bformat[3] + f0;
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            float *a = out[i] + f0, *b = out[i + 1] + f0;
            if (vz_same_bits(w[i][0], w[i + 1][0]))
                vz_b2a_render_two_common_w(w[i], w[i + 1], W, X, Y, Z, a, b, len);
            else
                vz_b2a_render_two(w[i], w[i + 1], W, X, Y, Z, a, b, len);
        }
        if (i < n) vz_b2a_render_one(w[i], W, X, Y, Z, out[i] + f0, len);
        f0 += len;
    }
}

} // namespace

#endif /* VZ_B2A_RENDER_H */
