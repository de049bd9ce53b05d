/*
 * Functions built on lane primitives, written once for every vector width
 * (internal).
 *
 * L is a lane type: L::V a vector of L::W floats, L::M a vector of lane
 * masks, and static functions zero, set1, add, sub, mul, div, abs, min,
 * flipsign, lt, gt, ge, select, mand, mor with the meanings of vz_lanes4.h.
 * Every function here is a fixed sequence of those single-precision lane
 * operations, so it gives the same bits in each lane whatever the width:
 * a four-lane and an eight-lane form agree lane for lane, and both with the
 * portable lanes.
 *
 * atan2, sin and cos are polynomial versions for the ranges the estimators
 * need: atan2 for any finite arguments (atan2(0, 0) = 0; the sign of y is
 * kept, a zero x counts as positive), sin and cos for |x| <= pi/2 + 0.1, and
 * sincos for |x| <= VZ_LANES_SINCOS_RANGE after reduction by multiples of
 * pi/2, each within a few units in the last place of the C library's
 * result.
 */
#ifndef VZ_LANES_MATH_H
#define VZ_LANES_MATH_H

#include "abdec/common/vz_math.h"

/* Largest |x| for which vz_lanes_sincos reduces accurately. */
#define VZ_LANES_SINCOS_RANGE 40000.0f

/* x limited to lo..hi; NaN gives lo. */
template <class L> inline typename L::V vz_lanes_clamp(typename L::V x, typename L::V lo, typename L::V hi) {
    return L::select(L::ge(x, lo), L::min(x, hi), lo);
}

/* One Horner step of a polynomial in z: p z + c. */
template <class L> inline typename L::V vz_lanes_horner(typename L::V p, typename L::V z, float c) {
    return L::add(L::mul(p, z), L::set1(c));
}

/* atan2(y, x) in -pi..pi. The quotient t of the smaller by the larger
 * magnitude lies in 0..1; above tan(pi/8) it is moved by pi/4, and a
 * polynomial in t^2 covers |t| <= tan(pi/8) to below 1e-7. */
template <class L> inline typename L::V vz_lanes_atan2(typename L::V y, typename L::V x) {
    typedef typename L::V V;
    typedef typename L::M M;
    const V zero = L::zero(), one = L::set1(1.0f);
    const V ax = L::abs(x), ay = L::abs(y);
    const M swap = L::gt(ay, ax);
    const V num = L::select(swap, ax, ay);
    const V den = L::select(swap, ay, ax);
    /* 0 / 0 (both arguments zero) gives t = 0. */
    const V t = L::select(L::gt(den, zero), L::div(num, den), zero);
    const M upper = L::gt(t, L::set1(0.41421356f));
    const V tr = L::select(upper, L::div(L::sub(t, one), L::add(t, one)), t);
    const V z = L::mul(tr, tr);
    V p = L::set1(8.05374449538e-2f);
    p = vz_lanes_horner<L>(p, z, -1.38776856032e-1f);
    p = vz_lanes_horner<L>(p, z, 1.99777106478e-1f);
    p = vz_lanes_horner<L>(p, z, -3.33329491539e-1f);
    V a = L::add(L::mul(L::mul(p, z), tr), tr);
    a = L::select(upper, L::add(a, L::set1(0.78539816f)), a);
    a = L::select(swap, L::sub(L::set1(VZ_HALF_PI_F), a), a);
    /* Left half-plane: pi - a (a zero x counts as the right half-plane). */
    a = L::select(L::lt(x, zero), L::sub(L::set1(VZ_PI_F), a), a);
    return L::flipsign(a, y);
}

/* sin x for |x| <= pi/2 + 0.1 (odd Taylor series to x^13). */
template <class L> inline typename L::V vz_lanes_sin(typename L::V x) {
    const typename L::V z = L::mul(x, x);
    typename L::V p = L::set1(1.6059043e-10f);
    p = vz_lanes_horner<L>(p, z, -2.5052108e-8f);
    p = vz_lanes_horner<L>(p, z, 2.7557319e-6f);
    p = vz_lanes_horner<L>(p, z, -1.9841270e-4f);
    p = vz_lanes_horner<L>(p, z, 8.3333333e-3f);
    p = vz_lanes_horner<L>(p, z, -1.6666667e-1f);
    return L::add(L::mul(L::mul(p, z), x), x);
}

/* cos x for |x| <= pi/2 + 0.1 (even Taylor series to x^14). */
template <class L> inline typename L::V vz_lanes_cos(typename L::V x) {
    const typename L::V z = L::mul(x, x);
    typename L::V p = L::set1(-1.1470746e-11f);
    p = vz_lanes_horner<L>(p, z, 2.0876757e-9f);
    p = vz_lanes_horner<L>(p, z, -2.7557319e-7f);
    p = vz_lanes_horner<L>(p, z, 2.4801587e-5f);
    p = vz_lanes_horner<L>(p, z, -1.3888889e-3f);
    p = vz_lanes_horner<L>(p, z, 4.1666667e-2f);
    p = vz_lanes_horner<L>(p, z, -0.5f);
    return L::add(L::mul(p, z), L::set1(1.0f));
}

/* Nearest integer (ties to even) of |x| < 2^22, as a float. */
template <class L> inline typename L::V vz_lanes_round(typename L::V x) {
    const typename L::V magic = L::set1(12582912.0f); /* 1.5 x 2^23 */
    return L::sub(L::add(x, magic), magic);
}

/* cos x and sin x for |x| <= VZ_LANES_SINCOS_RANGE: x = k pi/2 + r with
 * |r| <= pi/4, r taken in steps (Cody and Waite) whose products with k are
 * exact, then the quadrant k mod 4 picks and signs the two polynomials. */
template <class L> inline void vz_lanes_sincos(typename L::V x, typename L::V* c, typename L::V* s) {
    typedef typename L::V V;
    typedef typename L::M M;
    const V k = vz_lanes_round<L>(L::mul(x, L::set1(0.63661977f)));
    V r = L::sub(x, L::mul(k, L::set1(1.5703125f)));
    r = L::sub(r, L::mul(k, L::set1(4.8351287841796875e-4f)));
    r = L::sub(r, L::mul(k, L::set1(3.1385570764541626e-7f)));
    r = L::sub(r, L::mul(k, L::set1(6.0771006282767104e-11f)));
    const V cr = vz_lanes_cos<L>(r), sr = vz_lanes_sin<L>(r);
    /* q = k - 4 round(k / 4) in -2..2 is the quadrant: 1, +-2, -1 (= 3). */
    const V q = L::sub(k, L::mul(L::set1(4.0f), vz_lanes_round<L>(L::mul(k, L::set1(0.25f)))));
    const V aq = L::abs(q);
    const M odd = L::mand(L::gt(aq, L::set1(0.5f)), L::lt(aq, L::set1(1.5f)));
    const M cosNeg = L::mor(L::gt(q, L::set1(0.5f)), L::lt(q, L::set1(-1.5f)));
    const M sinNeg = L::mor(L::lt(q, L::set1(-0.5f)), L::gt(q, L::set1(1.5f)));
    const V cv = L::select(odd, sr, cr), sv = L::select(odd, cr, sr);
    *c = L::select(cosNeg, L::sub(L::zero(), cv), cv);
    *s = L::select(sinNeg, L::sub(L::zero(), sv), sv);
}

#endif /* VZ_LANES_MATH_H */
