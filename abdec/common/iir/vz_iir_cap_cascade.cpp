// Complex allpass cascade as a wavefront over the sections: SSE2 lane k holds
// section k and, in vector step t, filters sample t - k, taking as input what
// lane k - 1 produced in step t - 1. All eight recursions then advance in one
// vector step instead of queueing behind each other, with per-lane arithmetic
// identical to the scalar section. Targets without SSE2 (or builds defining
// VZ_IIR_PLAIN_KERNELS) run the sections one after another.
#include "abdec/common/iir/vz_iir_cap_cascade.h"

#if defined(__SSE2__) && !defined(VZ_IIR_PLAIN_KERNELS)
#include <emmintrin.h>
#define VZ_IIR_CAP_WAVEFRONT 1
#endif

#ifdef VZ_IIR_CAP_WAVEFRONT

namespace {

// Both halves of an 8-lane quantity.
struct Lanes {
    __m128 lo, hi;
};

// Lane k takes lane k - 1; lane 0 takes `first`.
inline Lanes shift_in(const Lanes& v, __m128 first) {
    const __m128 lo = _mm_move_ss(_mm_shuffle_ps(v.lo, v.lo, _MM_SHUFFLE(2, 1, 0, 0)), first);
    const __m128 hi = _mm_move_ss(_mm_shuffle_ps(v.hi, v.hi, _MM_SHUFFLE(2, 1, 0, 0)),
                                  _mm_shuffle_ps(v.lo, v.lo, _MM_SHUFFLE(3, 3, 3, 3)));
    return Lanes{lo, hi};
}

struct Wave {
    Lanes ar, ai, x1r, y1r, x1i, y1i;

    // One step of every lane on inputs (xr, xi); returns nothing, the
    // outputs are the new y1r, y1i.
    inline void step(const Lanes& xr, const Lanes& xi) {
        step_half(xr.lo, xi.lo, ar.lo, ai.lo, x1r.lo, y1r.lo, x1i.lo, y1i.lo);
        step_half(xr.hi, xi.hi, ar.hi, ai.hi, x1r.hi, y1r.hi, x1i.hi, y1i.hi);
    }

    static inline void step_half(__m128 xr, __m128 xi, __m128 ar, __m128 ai, __m128& x1r, __m128& y1r, __m128& x1i,
                                 __m128& y1i) {
        const __m128 ur = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ar, xr), _mm_mul_ps(ai, xi)), x1r);
        const __m128 ui = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(ar, xi), _mm_mul_ps(ai, xr)), x1i);
        const __m128 yr = _mm_sub_ps(ur, _mm_sub_ps(_mm_mul_ps(ar, y1r), _mm_mul_ps(ai, y1i)));
        const __m128 yi = _mm_sub_ps(ui, _mm_add_ps(_mm_mul_ps(ar, y1i), _mm_mul_ps(ai, y1r)));
        x1r = xr;
        x1i = xi;
        y1r = yr;
        y1i = yi;
    }
};

inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

inline Lanes select(const Lanes& m, const Lanes& a, const Lanes& b) {
    return Lanes{select(m.lo, a.lo, b.lo), select(m.hi, a.hi, b.hi)};
}

// Lanes k with 0 <= t - k < n, as an all-ones mask.
inline Lanes active(int t, int n) {
    const __m128i t_minus_k_lo = _mm_sub_epi32(_mm_set1_epi32(t), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i t_minus_k_hi = _mm_sub_epi32(_mm_set1_epi32(t), _mm_setr_epi32(4, 5, 6, 7));
    const __m128i lo_ok = _mm_and_si128(_mm_cmpgt_epi32(t_minus_k_lo, _mm_set1_epi32(-1)),
                                        _mm_cmplt_epi32(t_minus_k_lo, _mm_set1_epi32(n)));
    const __m128i hi_ok = _mm_and_si128(_mm_cmpgt_epi32(t_minus_k_hi, _mm_set1_epi32(-1)),
                                        _mm_cmplt_epi32(t_minus_k_hi, _mm_set1_epi32(n)));
    return Lanes{_mm_castsi128_ps(lo_ok), _mm_castsi128_ps(hi_ok)};
}

inline float lane(const Lanes& v, int k) {
    alignas(16) float tmp[8];
    _mm_store_ps(tmp, v.lo);
    _mm_store_ps(tmp + 4, v.hi);
    return tmp[k];
}

} // namespace

extern "C" void vz_iir_cap_cascade(float* state, const vz_iir_complexf* coef, int count, const float* in, float* re,
                                   float* im, int n) {
    // Unused lanes get coefficient 0 and a zero history: they only delay what
    // reaches them and are never written back.
    alignas(16) float v[6][8] = {};
    for (int k = 0; k < count; ++k) {
        v[0][k] = coef[k].re;
        v[1][k] = coef[k].im;
        v[2][k] = state[4 * k + 0];
        v[3][k] = state[4 * k + 1];
        v[4][k] = state[4 * k + 2];
        v[5][k] = state[4 * k + 3];
    }
    Wave w;
    Lanes* fields[6] = {&w.ar, &w.ai, &w.x1r, &w.y1r, &w.x1i, &w.y1i};
    for (int f = 0; f < 6; ++f) *fields[f] = Lanes{_mm_load_ps(v[f]), _mm_load_ps(v[f] + 4)};
    const int last = count - 1;
    const int steps = n + last;
    const __m128 zero = _mm_setzero_ps();
    int t = 0;
    // Steps in which some lanes have no sample yet or none left keep those
    // lanes' histories as they are.
    auto masked_step = [&](int step) {
        const __m128 x = (step < n) ? _mm_set_ss(in[step]) : zero;
        const Lanes xr = shift_in(w.y1r, x), xi = shift_in(w.y1i, zero);
        const Wave before = w;
        w.step(xr, xi);
        const Lanes m = active(step, n);
        w.x1r = select(m, w.x1r, before.x1r);
        w.x1i = select(m, w.x1i, before.x1i);
        w.y1r = select(m, w.y1r, before.y1r);
        w.y1i = select(m, w.y1i, before.y1i);
        if (step >= last) {
            re[step - last] = lane(w.y1r, last);
            im[step - last] = lane(w.y1i, last);
        }
    };
    for (; t < last && t < steps; ++t) masked_step(t);
    // Every lane in use has a sample: no masks.
    for (; t < n; ++t) {
        const Lanes xr = shift_in(w.y1r, _mm_set_ss(in[t])), xi = shift_in(w.y1i, zero);
        w.step(xr, xi);
        re[t - last] = lane(w.y1r, last);
        im[t - last] = lane(w.y1i, last);
    }
    for (; t < steps; ++t) masked_step(t);
    for (int f = 2; f < 6; ++f) {
        _mm_store_ps(v[f], fields[f]->lo);
        _mm_store_ps(v[f] + 4, fields[f]->hi);
    }
    for (int k = 0; k < count; ++k) {
        state[4 * k + 0] = v[2][k];
        state[4 * k + 1] = v[3][k];
        state[4 * k + 2] = v[4][k];
        state[4 * k + 3] = v[5][k];
    }
}

#else

extern "C" void vz_iir_cap_cascade(float* state, const vz_iir_complexf* coef, int count, const float* in, float* re,
                                   float* im, int n) {
    for (int i = 0; i < n; ++i) {
        re[i] = in[i];
        im[i] = 0.0f;
    }
    for (int k = 0; k < count; ++k) vz_iir_capfilter1(state + 4 * k, re, im, re, im, n, coef[k].re, coef[k].im);
}

#endif
