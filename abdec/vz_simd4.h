/*
 * Four-lane single-precision arithmetic for per-band work (internal, C++).
 *
 * Band-wise estimators run the same scalar recipe on every band; doing four
 * bands at a time keeps the long-latency divisions and square roots of
 * neighbouring bands in flight together. F4 wraps SSE2 on x86-64 and four
 * plain floats elsewhere; every operation is the IEEE single-precision
 * operation of each lane, so both forms give the same bits.
 *
 * min and max follow the C expressions a < b ? a : b and a > b ? a : b
 * (lane-wise, so a NaN in a yields b), matching SSE2's minps and maxps.
 *
 * atan2, sin and cos are polynomial versions for the ranges the estimators
 * need: atan2 for any finite arguments (atan2(0, 0) = 0; the sign of y is
 * kept, a zero x counts as positive), sin and cos for |x| <= pi/2 + 0.1, and
 * sincos for |x| <= 40000 after reduction by multiples of pi/2, each within a
 * few units in the last place of the C library's result. Being the engine's
 * own code, they give the same bits on every platform.
 */
#ifndef VZ_SIMD4_H
#define VZ_SIMD4_H

#if defined(__SSE2__)
#include <emmintrin.h>
#define VZ_SIMD4_SSE2 1
#else
#include <math.h>
#include <string.h>
#define VZ_SIMD4_SSE2 0
#endif

namespace vz4 {

#if VZ_SIMD4_SSE2

struct F4 {
    __m128 v;
};
// Lane masks: all bits set where a comparison holds.
struct M4 {
    __m128 v;
};

inline F4 set1(float x) { return {_mm_set1_ps(x)}; }
inline F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
inline void store(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline F4 sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
inline F4 min(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F4 max(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline F4 abs(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline F4 signbit(F4 a) { return {_mm_and_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline F4 xorbits(F4 a, F4 b) { return {_mm_xor_ps(a.v, b.v)}; }
inline M4 operator<(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator>(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 operator>=(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline M4 operator<=(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline M4 operator|(M4 a, M4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline M4 operator&(M4 a, M4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline M4 operator!(M4 a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
// Where m holds: a, else b.
inline F4 select(M4 m, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
inline bool any(M4 m) { return _mm_movemask_ps(m.v) != 0; }
// p[0..7] = a0 b0 a1 b1 a2 b2 a3 b3.
inline void storeInterleaved(float* p, F4 a, F4 b) {
    _mm_storeu_ps(p, _mm_unpacklo_ps(a.v, b.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a.v, b.v));
}

#else

struct F4 {
    float v[4];
};
struct M4 {
    bool v[4];
};

#define VZ4_LANES(expr)                  \
    F4 r;                                \
    for (int i = 0; i < 4; ++i) r.v[i] = (expr); \
    return r
#define VZ4_MASK(expr)                   \
    M4 r;                                \
    for (int i = 0; i < 4; ++i) r.v[i] = (expr); \
    return r

inline F4 set1(float x) { VZ4_LANES(x); }
inline F4 load(const float* p) { VZ4_LANES(p[i]); }
inline void store(float* p, F4 a) { for (int i = 0; i < 4; ++i) p[i] = a.v[i]; }
inline F4 operator+(F4 a, F4 b) { VZ4_LANES(a.v[i] + b.v[i]); }
inline F4 operator-(F4 a, F4 b) { VZ4_LANES(a.v[i] - b.v[i]); }
inline F4 operator*(F4 a, F4 b) { VZ4_LANES(a.v[i] * b.v[i]); }
inline F4 operator/(F4 a, F4 b) { VZ4_LANES(a.v[i] / b.v[i]); }
inline F4 sqrt(F4 a) { VZ4_LANES(sqrtf(a.v[i])); }
inline F4 min(F4 a, F4 b) { VZ4_LANES(a.v[i] < b.v[i] ? a.v[i] : b.v[i]); }
inline F4 max(F4 a, F4 b) { VZ4_LANES(a.v[i] > b.v[i] ? a.v[i] : b.v[i]); }
inline F4 abs(F4 a) { VZ4_LANES(fabsf(a.v[i])); }
inline F4 signbit(F4 a) { VZ4_LANES(copysignf(0.0f, a.v[i])); }
// Used only to transfer a sign: b is +0 or -0.
inline F4 xorbits(F4 a, F4 b) { VZ4_LANES(signbit(b.v[i]) ? -a.v[i] : a.v[i]); }
inline M4 operator<(F4 a, F4 b) { VZ4_MASK(a.v[i] < b.v[i]); }
inline M4 operator>(F4 a, F4 b) { VZ4_MASK(a.v[i] > b.v[i]); }
inline M4 operator>=(F4 a, F4 b) { VZ4_MASK(a.v[i] >= b.v[i]); }
inline M4 operator<=(F4 a, F4 b) { VZ4_MASK(a.v[i] <= b.v[i]); }
inline M4 operator|(M4 a, M4 b) { VZ4_MASK(a.v[i] || b.v[i]); }
inline M4 operator&(M4 a, M4 b) { VZ4_MASK(a.v[i] && b.v[i]); }
inline M4 operator!(M4 a) { VZ4_MASK(!a.v[i]); }
inline F4 select(M4 m, F4 a, F4 b) { VZ4_LANES(m.v[i] ? a.v[i] : b.v[i]); }
inline bool any(M4 m) { return m.v[0] || m.v[1] || m.v[2] || m.v[3]; }
inline void storeInterleaved(float* p, F4 a, F4 b) {
    for (int i = 0; i < 4; ++i) {
        p[2 * i] = a.v[i];
        p[2 * i + 1] = b.v[i];
    }
}

#undef VZ4_LANES
#undef VZ4_MASK

#endif

// x limited to lo..hi; NaN gives lo.
inline F4 clamp(F4 x, F4 lo, F4 hi) { return select(x >= lo, min(x, hi), lo); }

// atan2(y, x) in -pi..pi. The quotient of the smaller by the larger
// magnitude lies in 0..1; above tan(pi/8) it is moved by pi/4, and a
// polynomial in t^2 covers |t| <= tan(pi/8) to below 1e-7.
inline F4 atan2(F4 y, F4 x) {
    const F4 zero = set1(0.0f);
    F4 ax = abs(x), ay = abs(y);
    M4 swap = ay > ax;
    F4 num = select(swap, ax, ay);
    F4 den = select(swap, ay, ax);
    // 0 / 0 (both arguments zero) gives t = 0.
    F4 t = select(den > zero, num / den, zero);
    M4 upper = t > set1(0.41421356f);
    F4 tr = select(upper, (t - set1(1.0f)) / (t + set1(1.0f)), t);
    F4 z = tr * tr;
    F4 p = ((set1(8.05374449538e-2f) * z - set1(1.38776856032e-1f)) * z + set1(1.99777106478e-1f)) * z -
           set1(3.33329491539e-1f);
    F4 a = p * z * tr + tr;
    a = select(upper, a + set1(0.78539816f), a);
    a = select(swap, set1(1.5707964f) - a, a);
    // Left half-plane: pi - a (a zero x counts as the right half-plane).
    a = select(x < zero, set1(3.1415927f) - a, a);
    return xorbits(a, signbit(y));
}

// sin x for |x| <= pi/2 + 0.1 (odd Taylor series to x^13).
inline F4 sin(F4 x) {
    F4 z = x * x;
    F4 p = ((((((set1(1.6059043e-10f) * z - set1(2.5052108e-8f)) * z + set1(2.7557319e-6f)) * z -
               set1(1.9841270e-4f)) *
                  z +
              set1(8.3333333e-3f)) *
                 z -
             set1(1.6666667e-1f)) *
            z);
    return p * x + x;
}

// cos x for |x| <= pi/2 + 0.1 (even Taylor series to x^14).
inline F4 cos(F4 x) {
    F4 z = x * x;
    F4 p = ((((((set1(-1.1470746e-11f) * z + set1(2.0876757e-9f)) * z - set1(2.7557319e-7f)) * z +
               set1(2.4801587e-5f)) *
                  z -
              set1(1.3888889e-3f)) *
                 z +
             set1(4.1666667e-2f)) *
                z -
            set1(0.5f)) *
           z;
    return p + set1(1.0f);
}

// Nearest integer (ties to even) of |x| < 2^22, as a float.
inline F4 roundNearest(F4 x) {
    const F4 magic = set1(12582912.0f); // 1.5 x 2^23
    return (x + magic) - magic;
}

// Largest |x| for which sincos reduces accurately.
constexpr float kSinCosRange = 40000.0f;

// cos x and sin x for |x| <= kSinCosRange: x = k pi/2 + r with |r| <= pi/4,
// r taken in three steps (Cody and Waite) whose products with k are exact,
// then the quadrant k mod 4 picks and signs the two polynomials.
inline void sincos(F4 x, F4* c, F4* s) {
    F4 k = roundNearest(x * set1(0.63661977f));
    F4 r = x - k * set1(1.5703125f);
    r = r - k * set1(4.8351287841796875e-4f);
    r = r - k * set1(3.1385570764541626e-7f);
    r = r - k * set1(6.0771006282767104e-11f);
    F4 cr = cos(r), sr = sin(r);
    // q = k - 4 round(k / 4) in -2..2 is the quadrant: 1, +-2, -1 (= 3).
    F4 q = k - set1(4.0f) * roundNearest(k * set1(0.25f));
    F4 aq = abs(q);
    M4 odd = (aq > set1(0.5f)) & (aq < set1(1.5f));
    M4 cosNeg = (q > set1(0.5f)) | (q < set1(-1.5f));
    M4 sinNeg = (q < set1(-0.5f)) | (q > set1(1.5f));
    F4 cv = select(odd, sr, cr), sv = select(odd, cr, sr);
    *c = select(cosNeg, set1(0.0f) - cv, cv);
    *s = select(sinNeg, set1(0.0f) - sv, sv);
}

} // namespace vz4

#endif /* VZ_SIMD4_H */
