// Vector kernels of the per-band gain functions.
//
// An interpolation segment is a chain of dependent additions (g += d per
// bin), and the results must equal that bin-by-bin rendering exactly, so a
// chain cannot be shortened (g0 + k d rounds differently). What can overlap
// is independent chains: long segments are scaled four at a time, one per
// vector lane, and whenever a lane's segment ends it takes the next one.
// A lane left without a segment shadows a busy lane (same bin, same gain),
// storing the same values to the same places; all loads of a step precede
// its stores, which keeps that harmless when dst == src. Short segments
// (the low bands) would spend more on that bookkeeping than they save and
// are scaled by plain loops.
//
// SSE2 belongs to every x86-64; other targets (or VZ_PERC_PLAIN_KERNELS) use
// plain loops throughout. The complex ramps and constant gains also have AVX
// forms (vz_perc_kernels_avx.cpp), chosen at run time. Lane for lane the
// vector code performs the same single-precision operations as the plain
// loops.
#include "abdec/common/vz_perc_kernels.h"

#include "abdec/common/vz_cpu.h"

#if defined(__SSE2__) && !defined(VZ_PERC_PLAIN_KERNELS)
#define VZ_PERC_SSE2 1
#include <emmintrin.h>
#include <stdint.h>
#else
#define VZ_PERC_SSE2 0
#endif

namespace {

// One interpolation segment.
template <int C> struct Ramp {
    int first;  // first bin
    int count;  // bins, >= 1
    float g[C]; // gain before the first bin
    float d[C]; // step per bin
};

template <int C> inline float gain_part(const vz_perc_segments* s, int j, int c) {
    const float v = s->gains[C * j + c];
    return s->levels ? s->levels[j] * v : v;
}

// Skips segments without bins; returns the bin count of the next segment,
// 0 when none is left.
inline int next_count(vz_perc_segments* s) {
    while (s->band < s->npart) {
        const int j = s->band;
        const int centre = (s->edges[j - 1] + s->edges[j]) / 2;
        if (centre > s->bin) return centre - s->bin;
        ++s->band;
    }
    return 0;
}

// Takes the next segment (after next_count returned its count > 0).
template <int C> inline Ramp<C> take(vz_perc_segments* s, int count) {
    const int j = s->band++;
    Ramp<C> r;
    r.first = s->bin;
    r.count = count;
    for (int c = 0; c < C; ++c) {
        const float lo = gain_part<C>(s, j - 1, c);
        r.g[c] = lo;
        r.d[c] = (gain_part<C>(s, j, c) - lo) * s->weights[j];
    }
    s->bin += count;
    return r;
}

inline void cmul(float* dst, const float* src, float gr, float gi) {
    const float xr = src[0], xi = src[1];
    dst[0] = xr * gr - xi * gi;
    dst[1] = xr * gi + xi * gr;
}

inline void ramp_plain(float* dst, const float* src, const Ramp<1>& r) {
    float g = r.g[0];
    for (int b = r.first; b < r.first + r.count; ++b) {
        g += r.d[0];
        dst[2 * b] = src[2 * b] * g;
        dst[2 * b + 1] = src[2 * b + 1] * g;
    }
}

inline void ramp_plain(float* dst, const float* src, const Ramp<2>& r) {
    float gr = r.g[0], gi = r.g[1];
    for (int b = r.first; b < r.first + r.count; ++b) {
        gr += r.d[0];
        gi += r.d[1];
        cmul(dst + 2 * b, src + 2 * b, gr, gi);
    }
}

// Scales segments by plain loops while they are shorter than `limit` bins.
template <int C> void ramps_plain(float* dst, const float* src, vz_perc_segments* s, int limit) {
    for (int n = next_count(s); n > 0 && n < limit; n = next_count(s)) ramp_plain(dst, src, take<C>(s, n));
}

#if VZ_PERC_SSE2

// Segments at least this long go to the vector lanes.
constexpr int kLaneMinBins = 16;

// Two bins x = (xr0, xi0, xr1, xi1) times gains g = (gr0, gi0, gr1, gi1):
// xr gr + (-(xi gi)) and xi gr + xr gi, the same values as cmul.
inline __m128 cmul2(__m128 x, __m128 g) {
    const __m128 sign = _mm_castsi128_ps(_mm_set_epi32(0, (int)0x80000000u, 0, (int)0x80000000u));
    const __m128 gre = _mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 gim = _mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 xswap = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_add_ps(_mm_mul_ps(x, gre), _mm_xor_ps(_mm_mul_ps(xswap, gim), sign));
}

// The bins at p and q (two floats each) as one vector, and back.
inline __m128 load_bins(const float* p, const float* q) {
    const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(q));
}

inline void store_bins(float* p, float* q, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(q), v);
}

inline float lane_of(__m128 v, int i) {
    alignas(16) float t[4];
    _mm_store_ps(t, v);
    return t[i];
}

inline __m128 with_lane(__m128 v, int i, float x) {
    alignas(16) static const uint32_t kMask[4][4] = {{~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {0, 0, ~0u, 0}, {0, 0, 0, ~0u}};
    const __m128 m = _mm_load_ps(reinterpret_cast<const float*>(kMask[i]));
    return _mm_or_ps(_mm_andnot_ps(m, v), _mm_and_ps(m, _mm_set1_ps(x)));
}

// (re, im) into the low (half 0) or high (half 1) pair of v.
inline __m128 with_pair(__m128 v, int half, float re, float im) {
    const __m128d p = _mm_castps_pd(_mm_setr_ps(re, im, re, im));
    const __m128d w = _mm_castps_pd(v);
    return _mm_castpd_ps(half == 0 ? _mm_shuffle_pd(p, w, 2) : _mm_shuffle_pd(w, p, 0));
}

// Gains of four real lanes: lane i in element i.
struct RealLanes {
    __m128 acc = _mm_setzero_ps();
    __m128 step = _mm_setzero_ps();
};

inline void set_lane(RealLanes& l, int i, const Ramp<1>& r) {
    l.acc = with_lane(l.acc, i, r.g[0]);
    l.step = with_lane(l.step, i, r.d[0]);
}

inline void copy_lane(RealLanes& l, int i, int from) {
    l.acc = with_lane(l.acc, i, lane_of(l.acc, from));
    l.step = with_lane(l.step, i, lane_of(l.step, from));
}

inline void run_lanes(RealLanes& l, float* const* d, const float* const* x, int steps) {
    __m128 acc = l.acc;
    const __m128 step = l.step;
    for (int t = 0; t < 2 * steps; t += 2) {
        acc = _mm_add_ps(acc, step);
        const __m128 x01 = load_bins(x[0] + t, x[1] + t);
        const __m128 x23 = load_bins(x[2] + t, x[3] + t);
        const __m128 y01 = _mm_mul_ps(x01, _mm_unpacklo_ps(acc, acc));
        const __m128 y23 = _mm_mul_ps(x23, _mm_unpackhi_ps(acc, acc));
        store_bins(d[0] + t, d[1] + t, y01);
        store_bins(d[2] + t, d[3] + t, y23);
    }
    l.acc = acc;
}

// Gains of four complex lanes: lanes 0, 1 in v[0], lanes 2, 3 in v[1].
struct CplxLanes {
    __m128 acc[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    __m128 step[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
};

inline void set_lane(CplxLanes& l, int i, const Ramp<2>& r) {
    l.acc[i >> 1] = with_pair(l.acc[i >> 1], i & 1, r.g[0], r.g[1]);
    l.step[i >> 1] = with_pair(l.step[i >> 1], i & 1, r.d[0], r.d[1]);
}

inline void copy_lane(CplxLanes& l, int i, int from) {
    const int v = from >> 1, o = 2 * (from & 1);
    l.acc[i >> 1] = with_pair(l.acc[i >> 1], i & 1, lane_of(l.acc[v], o), lane_of(l.acc[v], o + 1));
    l.step[i >> 1] = with_pair(l.step[i >> 1], i & 1, lane_of(l.step[v], o), lane_of(l.step[v], o + 1));
}

inline void run_lanes(CplxLanes& l, float* const* d, const float* const* x, int steps) {
    __m128 a01 = l.acc[0], a23 = l.acc[1];
    const __m128 s01 = l.step[0], s23 = l.step[1];
    for (int t = 0; t < 2 * steps; t += 2) {
        a01 = _mm_add_ps(a01, s01);
        a23 = _mm_add_ps(a23, s23);
        const __m128 x01 = load_bins(x[0] + t, x[1] + t);
        const __m128 x23 = load_bins(x[2] + t, x[3] + t);
        const __m128 y01 = cmul2(x01, a01);
        const __m128 y23 = cmul2(x23, a23);
        store_bins(d[0] + t, d[1] + t, y01);
        store_bins(d[2] + t, d[3] + t, y23);
    }
    l.acc[0] = a01;
    l.acc[1] = a23;
}

template <int C, class Lanes> void ramps_lanes(float* dst, const float* src, vz_perc_segments* s) {
    Lanes lanes;
    int bin[4] = {0, 0, 0, 0};
    int rem[4] = {0, 0, 0, 0};
    for (;;) {
        // Finished lanes take the next segments ...
        int busy = -1;
        for (int i = 0; i < 4; ++i) {
            if (rem[i] == 0) {
                const int n = next_count(s);
                if (n == 0) continue;
                const Ramp<C> r = take<C>(s, n);
                bin[i] = r.first;
                rem[i] = r.count;
                set_lane(lanes, i, r);
            }
            busy = i;
        }
        if (busy < 0) return;
        // ... and those left without one shadow a busy lane.
        for (int i = 0; i < 4; ++i) {
            if (rem[i] != 0) continue;
            bin[i] = bin[busy];
            rem[i] = rem[busy];
            copy_lane(lanes, i, busy);
        }

        int steps = rem[0];
        for (int i = 1; i < 4; ++i) steps = rem[i] < steps ? rem[i] : steps;
        float* const d[4] = {dst + 2 * bin[0], dst + 2 * bin[1], dst + 2 * bin[2], dst + 2 * bin[3]};
        const float* const x[4] = {src + 2 * bin[0], src + 2 * bin[1], src + 2 * bin[2], src + 2 * bin[3]};
        run_lanes(lanes, d, x, steps);
        for (int i = 0; i < 4; ++i) {
            bin[i] += steps;
            rem[i] -= steps;
        }
    }
}

#endif

} // namespace

extern "C" void vz_perc_apply_real(float* dst, const float* src, const float* gain, int n) {
    int k = 0;
#if VZ_PERC_SSE2
    for (; k + 4 <= n; k += 4) {
        const __m128 g = _mm_loadu_ps(gain + k);
        const __m128 x0 = _mm_loadu_ps(src + 2 * k);
        const __m128 x1 = _mm_loadu_ps(src + 2 * k + 4);
        _mm_storeu_ps(dst + 2 * k, _mm_mul_ps(x0, _mm_unpacklo_ps(g, g)));
        _mm_storeu_ps(dst + 2 * k + 4, _mm_mul_ps(x1, _mm_unpackhi_ps(g, g)));
    }
#endif
    for (; k < n; ++k) {
        dst[2 * k] = src[2 * k] * gain[k];
        dst[2 * k + 1] = src[2 * k + 1] * gain[k];
    }
}

extern "C" void vz_perc_apply_real_const(float* dst, const float* src, float g, int n) {
    int i = 0;
    const int floats = 2 * n;
#if VZ_PERC_SSE2
    const __m128 gv = _mm_set1_ps(g);
    for (; i + 8 <= floats; i += 8) {
        const __m128 x0 = _mm_loadu_ps(src + i);
        const __m128 x1 = _mm_loadu_ps(src + i + 4);
        _mm_storeu_ps(dst + i, _mm_mul_ps(x0, gv));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(x1, gv));
    }
#endif
    for (; i < floats; ++i) dst[i] = src[i] * g;
}

extern "C" void vz_perc_apply_cplx(float* dst, const float* src, const float* gain, int n) {
    int k = 0;
#if VZ_PERC_SSE2
    for (; k + 4 <= n; k += 4) {
        const __m128 y0 = cmul2(_mm_loadu_ps(src + 2 * k), _mm_loadu_ps(gain + 2 * k));
        const __m128 y1 = cmul2(_mm_loadu_ps(src + 2 * k + 4), _mm_loadu_ps(gain + 2 * k + 4));
        _mm_storeu_ps(dst + 2 * k, y0);
        _mm_storeu_ps(dst + 2 * k + 4, y1);
    }
#endif
    for (; k < n; ++k) cmul(dst + 2 * k, src + 2 * k, gain[2 * k], gain[2 * k + 1]);
}

extern "C" void vz_perc_apply_cplx_const(float* dst, const float* src, float gr, float gi, int n) {
#if VZ_CPU_AVX_KERNELS && VZ_PERC_SSE2
    if (vz_cpu_avx()) {
        vz_perc_apply_cplx_const_avx(dst, src, gr, gi, n);
        return;
    }
#endif
    vz_perc_apply_cplx_const_sse2(dst, src, gr, gi, n);
}

extern "C" void vz_perc_apply_cplx_const_sse2(float* dst, const float* src, float gr, float gi, int n) {
    int k = 0;
#if VZ_PERC_SSE2
    const __m128 g = _mm_setr_ps(gr, gi, gr, gi);
    for (; k + 4 <= n; k += 4) {
        const __m128 y0 = cmul2(_mm_loadu_ps(src + 2 * k), g);
        const __m128 y1 = cmul2(_mm_loadu_ps(src + 2 * k + 4), g);
        _mm_storeu_ps(dst + 2 * k, y0);
        _mm_storeu_ps(dst + 2 * k + 4, y1);
    }
#endif
    for (; k < n; ++k) cmul(dst + 2 * k, src + 2 * k, gr, gi);
}

extern "C" void vz_perc_ramps_real(float* dst, const float* src, vz_perc_segments* s) {
#if VZ_PERC_SSE2
    ramps_plain<1>(dst, src, s, kLaneMinBins);
    ramps_lanes<1, RealLanes>(dst, src, s);
#else
    ramps_plain<1>(dst, src, s, 1 << 30);
#endif
}

extern "C" void vz_perc_ramps_cplx(float* dst, const float* src, vz_perc_segments* s) {
#if VZ_CPU_AVX_KERNELS && VZ_PERC_SSE2
    if (vz_cpu_avx()) {
        vz_perc_ramps_cplx_avx(dst, src, s);
        return;
    }
#endif
    vz_perc_ramps_cplx_sse2(dst, src, s);
}

extern "C" void vz_perc_ramps_cplx3(float* const* spectra, vz_perc_segments* s) {
#if VZ_CPU_AVX_KERNELS && VZ_PERC_SSE2
    if (vz_cpu_avx()) {
        vz_perc_ramps_cplx3_avx(spectra, s);
        return;
    }
#endif
    vz_perc_ramps_cplx3_sse2(spectra, s);
}

extern "C" void vz_perc_ramps_cplx3_sse2(float* const* spectra, vz_perc_segments* s) {
    for (int c = 0; c < 3; ++c) vz_perc_ramps_cplx_sse2(spectra[c], spectra[c], &s[c]);
}

extern "C" void vz_perc_ramps_cplx_sse2(float* dst, const float* src, vz_perc_segments* s) {
#if VZ_PERC_SSE2
    ramps_plain<2>(dst, src, s, kLaneMinBins);
    ramps_lanes<2, CplxLanes>(dst, src, s);
#else
    ramps_plain<2>(dst, src, s, 1 << 30);
#endif
}
