/*
 * Loops of the frame core over a hop's samples or a spectrum's floats
 * (internal; compiled by abdec_process.cpp for SSE2 and by
 * abdec_loops_avx.cpp for AVX, where the vectoriser widens them). Every
 * element gets the same operations whatever the width.
 */
#ifndef ABDEC_LOOPS_H
#define ABDEC_LOOPS_H

#include <math.h>

namespace {

// Non-finite input would poison every recursive state downstream (filters,
// smoothed statistics, envelopes) until the next reset, so it is read as 0.
// Absurdly large finite input does the same: the band statistics multiply
// band powers, fourth powers of the input level, which overflow to inf and
// then NaN beyond about 1e8 times full scale. Input is therefore also bounded
// at 2^15 (+90 dB), far above anything the final clip lets through.
constexpr float kInputBound = 32768.0f;

inline float abdec_bounded_input(float x) {
    if (!isfinite(x)) return 0.0f;
    return x > kInputBound ? kInputBound : (x < -kInputBound ? -kInputBound : x);
}

// dst[j] = g x[j], bounded, for n contiguous float samples.
inline void abdec_read_floats(float* __restrict dst, const float* __restrict x, int n, float g) {
    for (int j = 0; j < n; ++j) dst[j] = g * abdec_bounded_input(x[j]);
}

// (X, Y, Z) <- M (X, Y, Z) for every float.
inline void abdec_rotate(float* __restrict X, float* __restrict Y, float* __restrict Z, const float (*M)[3], int n) {
    const float m00 = M[0][0], m01 = M[0][1], m02 = M[0][2];
    const float m10 = M[1][0], m11 = M[1][1], m12 = M[1][2];
    const float m20 = M[2][0], m21 = M[2][1], m22 = M[2][2];
    for (int k = 0; k < n; ++k) {
        const float x = X[k], y = Y[k], z = Z[k];
        X[k] = m00 * x + m01 * y + m02 * z;
        Y[k] = m10 * x + m11 * y + m12 * z;
        Z[k] = m20 * x + m21 * y + m22 * z;
    }
}

} // namespace

#ifdef __cplusplus
extern "C" {
#endif

/* The two forms of each loop: SSE2, and AVX where vz_cpu_avx() is 1. */
void abdec_read_floats_sse2(float* dst, const float* x, int n, float g);
void abdec_read_floats_avx(float* dst, const float* x, int n, float g);
void abdec_rotate_sse2(float* X, float* Y, float* Z, const float (*M)[3], int n);
void abdec_rotate_avx(float* X, float* Y, float* Z, const float (*M)[3], int n);

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_LOOPS_H */
