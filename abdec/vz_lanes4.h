/*
 * Four-lane float arithmetic for the band sums of the spectral modules
 * (internal).
 *
 * Packed spectra interleave real and imaginary parts; the band loops load
 * four slots (eight floats) at a time, split them into a vector of real parts
 * and a vector of imaginary parts, work lane by lane and interleave results
 * back. Every operation is one IEEE single-precision operation per lane, so
 * the SSE version (any x86-64) and the portable fallback give identical
 * results. Horizontal sums add the lanes in the fixed order
 * (l0 + l1) + (l2 + l3). Defining VZ_LANES4_PORTABLE selects the portable
 * lanes on x86-64 too.
 */
#ifndef VZ_LANES4_H
#define VZ_LANES4_H

#include <math.h>

/* Portable lanes: always defined, so tests can hold the SSE lanes to them. */
typedef struct vz_f4p {
    float l[4];
} vz_f4p;

static inline vz_f4p vz_f4p_zero(void) {
    vz_f4p r = {{0.0f, 0.0f, 0.0f, 0.0f}};
    return r;
}
static inline vz_f4p vz_f4p_set1(float x) {
    vz_f4p r = {{x, x, x, x}};
    return r;
}
static inline vz_f4p vz_f4p_load(const float* p) {
    vz_f4p r = {{p[0], p[1], p[2], p[3]}};
    return r;
}
static inline void vz_f4p_store(float* p, vz_f4p v) {
    for (int i = 0; i < 4; ++i) p[i] = v.l[i];
}
static inline vz_f4p vz_f4p_add(vz_f4p a, vz_f4p b) {
    for (int i = 0; i < 4; ++i) a.l[i] = a.l[i] + b.l[i];
    return a;
}
static inline vz_f4p vz_f4p_sub(vz_f4p a, vz_f4p b) {
    for (int i = 0; i < 4; ++i) a.l[i] = a.l[i] - b.l[i];
    return a;
}
static inline vz_f4p vz_f4p_mul(vz_f4p a, vz_f4p b) {
    for (int i = 0; i < 4; ++i) a.l[i] = a.l[i] * b.l[i];
    return a;
}
static inline vz_f4p vz_f4p_sqrt(vz_f4p a) {
    for (int i = 0; i < 4; ++i) a.l[i] = sqrtf(a.l[i]);
    return a;
}
/* (a0, a2, b0, b2): the real parts of two loaded slot pairs */
static inline vz_f4p vz_f4p_even(vz_f4p a, vz_f4p b) {
    vz_f4p r = {{a.l[0], a.l[2], b.l[0], b.l[2]}};
    return r;
}
/* (a1, a3, b1, b3): the imaginary parts */
static inline vz_f4p vz_f4p_odd(vz_f4p a, vz_f4p b) {
    vz_f4p r = {{a.l[1], a.l[3], b.l[1], b.l[3]}};
    return r;
}
/* (r0, i0, r1, i1) and (r2, i2, r3, i3): back to interleaved slots */
static inline vz_f4p vz_f4p_interleave_lo(vz_f4p r, vz_f4p i) {
    vz_f4p o = {{r.l[0], i.l[0], r.l[1], i.l[1]}};
    return o;
}
static inline vz_f4p vz_f4p_interleave_hi(vz_f4p r, vz_f4p i) {
    vz_f4p o = {{r.l[2], i.l[2], r.l[3], i.l[3]}};
    return o;
}
static inline float vz_f4p_hsum(vz_f4p v) { return (v.l[0] + v.l[1]) + (v.l[2] + v.l[3]); }

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VZ_LANES4_PORTABLE)
#include <xmmintrin.h>
#define VZ_LANES4_SSE 1

typedef __m128 vz_f4;

static inline vz_f4 vz_f4_zero(void) { return _mm_setzero_ps(); }
static inline vz_f4 vz_f4_set1(float x) { return _mm_set1_ps(x); }
static inline vz_f4 vz_f4_load(const float* p) { return _mm_loadu_ps(p); }
static inline void vz_f4_store(float* p, vz_f4 v) { _mm_storeu_ps(p, v); }
static inline vz_f4 vz_f4_add(vz_f4 a, vz_f4 b) { return _mm_add_ps(a, b); }
static inline vz_f4 vz_f4_sub(vz_f4 a, vz_f4 b) { return _mm_sub_ps(a, b); }
static inline vz_f4 vz_f4_mul(vz_f4 a, vz_f4 b) { return _mm_mul_ps(a, b); }
static inline vz_f4 vz_f4_sqrt(vz_f4 a) { return _mm_sqrt_ps(a); }
static inline vz_f4 vz_f4_even(vz_f4 a, vz_f4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
static inline vz_f4 vz_f4_odd(vz_f4 a, vz_f4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }
static inline vz_f4 vz_f4_interleave_lo(vz_f4 r, vz_f4 i) { return _mm_unpacklo_ps(r, i); }
static inline vz_f4 vz_f4_interleave_hi(vz_f4 r, vz_f4 i) { return _mm_unpackhi_ps(r, i); }
static inline float vz_f4_hsum(vz_f4 v) {
    float l[4];
    _mm_storeu_ps(l, v);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

#else
#define VZ_LANES4_SSE 0

typedef vz_f4p vz_f4;
#define vz_f4_zero vz_f4p_zero
#define vz_f4_set1 vz_f4p_set1
#define vz_f4_load vz_f4p_load
#define vz_f4_store vz_f4p_store
#define vz_f4_add vz_f4p_add
#define vz_f4_sub vz_f4p_sub
#define vz_f4_mul vz_f4p_mul
#define vz_f4_sqrt vz_f4p_sqrt
#define vz_f4_even vz_f4p_even
#define vz_f4_odd vz_f4p_odd
#define vz_f4_interleave_lo vz_f4p_interleave_lo
#define vz_f4_interleave_hi vz_f4p_interleave_hi
#define vz_f4_hsum vz_f4p_hsum

#endif

/* Loads four slots (eight floats from p) as real and imaginary parts. */
static inline void vz_f4_load_slots(const float* p, vz_f4* re, vz_f4* im) {
    vz_f4 a = vz_f4_load(p), b = vz_f4_load(p + 4);
    *re = vz_f4_even(a, b);
    *im = vz_f4_odd(a, b);
}

/* Stores four slots from real and imaginary parts. */
static inline void vz_f4_store_slots(float* p, vz_f4 re, vz_f4 im) {
    vz_f4_store(p, vz_f4_interleave_lo(re, im));
    vz_f4_store(p + 4, vz_f4_interleave_hi(re, im));
}

#endif /* VZ_LANES4_H */
