/*
 * Four-lane single-precision arithmetic for the engine's vector loops
 * (internal).
 *
 * vz_f4 holds four floats, vz_m4 four lane masks (all bits set where a
 * comparison holds). On x86-64 they are SSE registers; elsewhere, or with
 * VZ_LANES4_PORTABLE defined, they are the plain structs vz_f4p and vz_m4p,
 * whose functions are always defined so that tests can hold the SSE lanes to
 * them. Every operation is the IEEE single-precision operation of each lane,
 * so both forms give the same bits:
 *   - min and max follow the C expressions a < b ? a : b and a > b ? a : b
 *     (a NaN in a yields b), as SSE's minps and maxps do;
 *   - horizontal sums add the lanes in the fixed order (l0 + l1) + (l2 + l3).
 *
 * Packed spectra interleave real and imaginary parts: vz_f4_load_slots
 * splits four slots (eight floats) into a vector of real parts and one of
 * imaginary parts, vz_f4_store_slots interleaves them back.
 *
 * atan2, sin, cos, sincos, round and clamp are those of vz_lanes_math.h on
 * these lanes (vz_lanes4, the lane type defined below); being built from the
 * lane operations, they give the same bits in either form.
 */
#ifndef VZ_LANES4_H
#define VZ_LANES4_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "abdec/common/vz_math.h"

/* ------------------------------------------------------------ portable lanes */

typedef struct vz_f4p {
    float l[4];
} vz_f4p;

/* Lane masks: 0 or 0xffffffff per lane. */
typedef struct vz_m4p {
    uint32_t l[4];
} vz_m4p;

#define VZ_F4P_LANES(expr)                                                                                             \
    vz_f4p r;                                                                                                          \
    for (int i = 0; i < 4; ++i) r.l[i] = (expr);                                                                       \
    return r
#define VZ_M4P_LANES(cond)                                                                                             \
    vz_m4p r;                                                                                                          \
    for (int i = 0; i < 4; ++i) r.l[i] = (cond) ? 0xffffffffu : 0u;                                                    \
    return r

static inline vz_f4p vz_f4p_zero(void) { VZ_F4P_LANES(0.0f); }
static inline vz_f4p vz_f4p_set1(float x) { VZ_F4P_LANES(x); }
static inline vz_f4p vz_f4p_load(const float* p) { VZ_F4P_LANES(p[i]); }
static inline void vz_f4p_store(float* p, vz_f4p v) {
    for (int i = 0; i < 4; ++i) p[i] = v.l[i];
}
static inline vz_f4p vz_f4p_add(vz_f4p a, vz_f4p b) { VZ_F4P_LANES(a.l[i] + b.l[i]); }
static inline vz_f4p vz_f4p_sub(vz_f4p a, vz_f4p b) { VZ_F4P_LANES(a.l[i] - b.l[i]); }
static inline vz_f4p vz_f4p_mul(vz_f4p a, vz_f4p b) { VZ_F4P_LANES(a.l[i] * b.l[i]); }
static inline vz_f4p vz_f4p_div(vz_f4p a, vz_f4p b) { VZ_F4P_LANES(a.l[i] / b.l[i]); }
static inline vz_f4p vz_f4p_sqrt(vz_f4p a) { VZ_F4P_LANES(sqrtf(a.l[i])); }
static inline vz_f4p vz_f4p_min(vz_f4p a, vz_f4p b) { VZ_F4P_LANES(a.l[i] < b.l[i] ? a.l[i] : b.l[i]); }
static inline vz_f4p vz_f4p_max(vz_f4p a, vz_f4p b) { VZ_F4P_LANES(a.l[i] > b.l[i] ? a.l[i] : b.l[i]); }
static inline vz_f4p vz_f4p_abs(vz_f4p a) { VZ_F4P_LANES(fabsf(a.l[i])); }
/* a with its sign bit flipped in the lanes where s has its sign bit set. */
static inline vz_f4p vz_f4p_flipsign(vz_f4p a, vz_f4p s) {
    uint32_t ab[4], sb[4];
    memcpy(ab, a.l, sizeof ab);
    memcpy(sb, s.l, sizeof sb);
    for (int i = 0; i < 4; ++i) ab[i] ^= sb[i] & 0x80000000u;
    memcpy(a.l, ab, sizeof ab);
    return a;
}
/* Lanes i0..i3 of (a0 a1 a2 a3 b0 b1 b2 b3). */
static inline vz_f4p vz_f4p_pick(vz_f4p a, vz_f4p b, int i0, int i1, int i2, int i3) {
    const float all[8] = {a.l[0], a.l[1], a.l[2], a.l[3], b.l[0], b.l[1], b.l[2], b.l[3]};
    vz_f4p r = {{all[i0], all[i1], all[i2], all[i3]}};
    return r;
}
/* (a0, a2, b0, b2): the real parts of two loaded slot pairs */
static inline vz_f4p vz_f4p_even(vz_f4p a, vz_f4p b) { return vz_f4p_pick(a, b, 0, 2, 4, 6); }
/* (a1, a3, b1, b3): the imaginary parts */
static inline vz_f4p vz_f4p_odd(vz_f4p a, vz_f4p b) { return vz_f4p_pick(a, b, 1, 3, 5, 7); }
/* (r0, i0, r1, i1) and (r2, i2, r3, i3): back to interleaved slots */
static inline vz_f4p vz_f4p_interleave_lo(vz_f4p r, vz_f4p i) { return vz_f4p_pick(r, i, 0, 4, 1, 5); }
static inline vz_f4p vz_f4p_interleave_hi(vz_f4p r, vz_f4p i) { return vz_f4p_pick(r, i, 2, 6, 3, 7); }
static inline float vz_f4p_hsum(vz_f4p v) { return (v.l[0] + v.l[1]) + (v.l[2] + v.l[3]); }
static inline vz_m4p vz_f4p_lt(vz_f4p a, vz_f4p b) { VZ_M4P_LANES(a.l[i] < b.l[i]); }
static inline vz_m4p vz_f4p_gt(vz_f4p a, vz_f4p b) { VZ_M4P_LANES(a.l[i] > b.l[i]); }
static inline vz_m4p vz_f4p_le(vz_f4p a, vz_f4p b) { VZ_M4P_LANES(a.l[i] <= b.l[i]); }
static inline vz_m4p vz_f4p_ge(vz_f4p a, vz_f4p b) { VZ_M4P_LANES(a.l[i] >= b.l[i]); }
/* Where m is set: a, else b. */
static inline vz_f4p vz_f4p_select(vz_m4p m, vz_f4p a, vz_f4p b) { VZ_F4P_LANES(m.l[i] ? a.l[i] : b.l[i]); }
static inline vz_m4p vz_m4p_and(vz_m4p a, vz_m4p b) { VZ_M4P_LANES(a.l[i] & b.l[i]); }
static inline vz_m4p vz_m4p_or(vz_m4p a, vz_m4p b) { VZ_M4P_LANES(a.l[i] | b.l[i]); }
static inline vz_m4p vz_m4p_not(vz_m4p a) { VZ_M4P_LANES(!a.l[i]); }
static inline int vz_m4p_any(vz_m4p m) { return (m.l[0] | m.l[1] | m.l[2] | m.l[3]) != 0; }

#undef VZ_F4P_LANES
#undef VZ_M4P_LANES

/* ------------------------------------------------------------ the lanes in use */

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VZ_LANES4_PORTABLE)
#include <emmintrin.h>
#define VZ_LANES4_SSE 1

typedef __m128 vz_f4;
typedef __m128 vz_m4;

static inline vz_f4 vz_f4_zero(void) { return _mm_setzero_ps(); }
static inline vz_f4 vz_f4_set1(float x) { return _mm_set1_ps(x); }
static inline vz_f4 vz_f4_load(const float* p) { return _mm_loadu_ps(p); }
static inline void vz_f4_store(float* p, vz_f4 v) { _mm_storeu_ps(p, v); }
static inline vz_f4 vz_f4_add(vz_f4 a, vz_f4 b) { return _mm_add_ps(a, b); }
static inline vz_f4 vz_f4_sub(vz_f4 a, vz_f4 b) { return _mm_sub_ps(a, b); }
static inline vz_f4 vz_f4_mul(vz_f4 a, vz_f4 b) { return _mm_mul_ps(a, b); }
static inline vz_f4 vz_f4_div(vz_f4 a, vz_f4 b) { return _mm_div_ps(a, b); }
static inline vz_f4 vz_f4_sqrt(vz_f4 a) { return _mm_sqrt_ps(a); }
static inline vz_f4 vz_f4_min(vz_f4 a, vz_f4 b) { return _mm_min_ps(a, b); }
static inline vz_f4 vz_f4_max(vz_f4 a, vz_f4 b) { return _mm_max_ps(a, b); }
static inline vz_f4 vz_f4_abs(vz_f4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
static inline vz_f4 vz_f4_flipsign(vz_f4 a, vz_f4 s) { return _mm_xor_ps(a, _mm_and_ps(_mm_set1_ps(-0.0f), s)); }
static inline vz_f4 vz_f4_even(vz_f4 a, vz_f4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
static inline vz_f4 vz_f4_odd(vz_f4 a, vz_f4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }
static inline vz_f4 vz_f4_interleave_lo(vz_f4 r, vz_f4 i) { return _mm_unpacklo_ps(r, i); }
static inline vz_f4 vz_f4_interleave_hi(vz_f4 r, vz_f4 i) { return _mm_unpackhi_ps(r, i); }
/* (l0 + l1) + (l2 + l3) in lane 0, without a trip through memory. */
static inline float vz_f4_hsum(vz_f4 v) {
    const __m128 pairs = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs)));
}
static inline vz_m4 vz_f4_lt(vz_f4 a, vz_f4 b) { return _mm_cmplt_ps(a, b); }
static inline vz_m4 vz_f4_gt(vz_f4 a, vz_f4 b) { return _mm_cmpgt_ps(a, b); }
static inline vz_m4 vz_f4_le(vz_f4 a, vz_f4 b) { return _mm_cmple_ps(a, b); }
static inline vz_m4 vz_f4_ge(vz_f4 a, vz_f4 b) { return _mm_cmpge_ps(a, b); }
static inline vz_f4 vz_f4_select(vz_m4 m, vz_f4 a, vz_f4 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
static inline vz_m4 vz_m4_and(vz_m4 a, vz_m4 b) { return _mm_and_ps(a, b); }
static inline vz_m4 vz_m4_or(vz_m4 a, vz_m4 b) { return _mm_or_ps(a, b); }
static inline vz_m4 vz_m4_not(vz_m4 a) { return _mm_xor_ps(a, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
static inline int vz_m4_any(vz_m4 m) { return _mm_movemask_ps(m) != 0; }

#else
#define VZ_LANES4_SSE 0

typedef vz_f4p vz_f4;
typedef vz_m4p vz_m4;
#define vz_f4_zero vz_f4p_zero
#define vz_f4_set1 vz_f4p_set1
#define vz_f4_load vz_f4p_load
#define vz_f4_store vz_f4p_store
#define vz_f4_add vz_f4p_add
#define vz_f4_sub vz_f4p_sub
#define vz_f4_mul vz_f4p_mul
#define vz_f4_div vz_f4p_div
#define vz_f4_sqrt vz_f4p_sqrt
#define vz_f4_min vz_f4p_min
#define vz_f4_max vz_f4p_max
#define vz_f4_abs vz_f4p_abs
#define vz_f4_flipsign vz_f4p_flipsign
#define vz_f4_even vz_f4p_even
#define vz_f4_odd vz_f4p_odd
#define vz_f4_interleave_lo vz_f4p_interleave_lo
#define vz_f4_interleave_hi vz_f4p_interleave_hi
#define vz_f4_hsum vz_f4p_hsum
#define vz_f4_lt vz_f4p_lt
#define vz_f4_gt vz_f4p_gt
#define vz_f4_le vz_f4p_le
#define vz_f4_ge vz_f4p_ge
#define vz_f4_select vz_f4p_select
#define vz_m4_and vz_m4p_and
#define vz_m4_or vz_m4p_or
#define vz_m4_not vz_m4p_not
#define vz_m4_any vz_m4p_any

#endif

/* ------------------------------------------------------------ built on the lanes */

/* Loads four slots (eight floats from p) as real and imaginary parts. */
static inline void vz_f4_load_slots(const float* p, vz_f4* re, vz_f4* im) {
    vz_f4 a = vz_f4_load(p), b = vz_f4_load(p + 4);
    *re = vz_f4_even(a, b);
    *im = vz_f4_odd(a, b);
}

/* Stores four slots from real and imaginary parts: p[0..7] = r0 i0 .. r3 i3. */
static inline void vz_f4_store_slots(float* p, vz_f4 re, vz_f4 im) {
    vz_f4_store(p, vz_f4_interleave_lo(re, im));
    vz_f4_store(p + 4, vz_f4_interleave_hi(re, im));
}

/* The four lanes as a lane type of vz_lanes_math.h. Internal to every
 * translation unit, like the functions it wraps, so that builds of the lanes
 * for different instruction sets never share a definition. */
namespace {
struct vz_lanes4 {
    typedef vz_f4 V;
    typedef vz_m4 M;
    static constexpr int W = 4;
    static V zero() { return vz_f4_zero(); }
    static V set1(float x) { return vz_f4_set1(x); }
    static V load(const float* p) { return vz_f4_load(p); }
    static void store(float* p, V v) { vz_f4_store(p, v); }
    static V add(V a, V b) { return vz_f4_add(a, b); }
    static V sub(V a, V b) { return vz_f4_sub(a, b); }
    static V mul(V a, V b) { return vz_f4_mul(a, b); }
    static V div(V a, V b) { return vz_f4_div(a, b); }
    static V sqrt(V a) { return vz_f4_sqrt(a); }
    static V min(V a, V b) { return vz_f4_min(a, b); }
    static V max(V a, V b) { return vz_f4_max(a, b); }
    static V abs(V a) { return vz_f4_abs(a); }
    static V flipsign(V a, V s) { return vz_f4_flipsign(a, s); }
    static M lt(V a, V b) { return vz_f4_lt(a, b); }
    static M gt(V a, V b) { return vz_f4_gt(a, b); }
    static M le(V a, V b) { return vz_f4_le(a, b); }
    static M ge(V a, V b) { return vz_f4_ge(a, b); }
    static V select(M m, V a, V b) { return vz_f4_select(m, a, b); }
    static M mand(M a, M b) { return vz_m4_and(a, b); }
    static M mor(M a, M b) { return vz_m4_or(a, b); }
    static M mnot(M a) { return vz_m4_not(a); }
    static int any(M m) { return vz_m4_any(m); }
    /* Four slots (eight floats) as real and imaginary parts, and back. */
    static void load_slots(const float* p, V* re, V* im) { vz_f4_load_slots(p, re, im); }
    static void store_slots(float* p, V re, V im) { vz_f4_store_slots(p, re, im); }
    /* acc + t: a four-lane sum taking the lanes of t, first to last group. */
    static vz_f4 accumulate4(vz_f4 acc, V t) { return vz_f4_add(acc, t); }
};
} // namespace

#include "abdec/modules/internal/vz_lanes_math.h"

/* Largest |x| for which vz_f4_sincos reduces accurately. */
#define VZ_F4_SINCOS_RANGE VZ_LANES_SINCOS_RANGE

/* x limited to lo..hi; NaN gives lo. */
static inline vz_f4 vz_f4_clamp(vz_f4 x, vz_f4 lo, vz_f4 hi) { return vz_lanes_clamp<vz_lanes4>(x, lo, hi); }

/* One Horner step of a polynomial in z: p z + c. */
static inline vz_f4 vz_f4_horner(vz_f4 p, vz_f4 z, float c) { return vz_lanes_horner<vz_lanes4>(p, z, c); }

/* atan2(y, x) in -pi..pi (vz_lanes_math.h). */
static inline vz_f4 vz_f4_atan2(vz_f4 y, vz_f4 x) { return vz_lanes_atan2<vz_lanes4>(y, x); }

/* sin x and cos x for |x| <= pi/2 + 0.1. */
static inline vz_f4 vz_f4_sin(vz_f4 x) { return vz_lanes_sin<vz_lanes4>(x); }
static inline vz_f4 vz_f4_cos(vz_f4 x) { return vz_lanes_cos<vz_lanes4>(x); }

/* Nearest integer (ties to even) of |x| < 2^22, as a float. */
static inline vz_f4 vz_f4_round(vz_f4 x) { return vz_lanes_round<vz_lanes4>(x); }

/* cos x and sin x for |x| <= VZ_F4_SINCOS_RANGE. */
static inline void vz_f4_sincos(vz_f4 x, vz_f4* c, vz_f4* s) { vz_lanes_sincos<vz_lanes4>(x, c, s); }

#endif /* VZ_LANES4_H */
