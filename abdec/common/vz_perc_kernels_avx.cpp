// AVX forms of the complex per-band gain kernels (vz_perc_kernels.h): four
// bins per vector.
//
// Inside a segment the gain (gr, gi) is held as (gr, gr, gi, gi) and grows
// by its step before each bin; the doubled lanes repeat the same additions,
// so every lane holds the running sum of the plain loop. Four consecutive
// bins of a segment are scaled at once, its last one to three bins one at a
// time, each with the plain loop's operations: yr = xr gr + -(xi gi),
// yi = xi gr + xr gi.
#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_perc_kernels.h"

#if VZ_CPU_AVX_KERNELS

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

namespace {

inline __m256 pairSigns() {
    return _mm256_castsi256_ps(
        _mm256_setr_epi32((int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0));
}

// Four bins x times gains spread over their (re, im) pairs.
inline __m256 cmul4(__m256 x, __m256 gr, __m256 gi) {
    const __m256 swapped = _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_add_ps(_mm256_mul_ps(x, gr), _mm256_xor_ps(_mm256_mul_ps(swapped, gi), pairSigns()));
}

// One bin x (two floats) times C = (gr, gr, gi, gi).
inline void cmul1(float* dst, const float* src, __m128 C) {
    const __m128 x = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
    const __m128 sign = _mm_castsi128_ps(_mm_setr_epi32((int)0x80000000u, 0, 0, 0));
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 y = _mm_add_ps(_mm_mul_ps(x, C), _mm_xor_ps(_mm_mul_ps(swapped, _mm_movehl_ps(C, C)), sign));
    _mm_storel_pi(reinterpret_cast<__m64*>(dst), y);
}

// (x0, x0, x1, x1, x2, x2, x3, x3) from Ck = (xk, xk, yk, yk), and the same for y.
inline void spread(__m128 C0, __m128 C1, __m128 C2, __m128 C3, __m256& x, __m256& y) {
    const __m128d c0 = _mm_castps_pd(C0), c1 = _mm_castps_pd(C1), c2 = _mm_castps_pd(C2), c3 = _mm_castps_pd(C3);
    x = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castpd_ps(_mm_unpacklo_pd(c0, c1))),
                             _mm_castpd_ps(_mm_unpacklo_pd(c2, c3)), 1);
    y = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castpd_ps(_mm_unpackhi_pd(c0, c1))),
                             _mm_castpd_ps(_mm_unpackhi_pd(c2, c3)), 1);
}

inline __m128 gainOf(const vz_perc_segments* s, int j) {
    float gr = s->gains[2 * j], gi = s->gains[2 * j + 1];
    if (s->levels) {
        gr = s->levels[j] * gr;
        gi = s->levels[j] * gi;
    }
    return _mm_setr_ps(gr, gr, gi, gi);
}

} // namespace

extern "C" void vz_perc_apply_cplx_const_avx(float* dst, const float* src, float gr, float gi, int n) {
    const __m256 r = _mm256_set1_ps(gr), i = _mm256_set1_ps(gi);
    const __m128 C = _mm_setr_ps(gr, gr, gi, gi);
    int k = 0;
    for (; k + 4 <= n; k += 4) _mm256_storeu_ps(dst + 2 * k, cmul4(_mm256_loadu_ps(src + 2 * k), r, i));
    for (; k < n; ++k) cmul1(dst + 2 * k, src + 2 * k, C);
    _mm256_zeroupper();
}

extern "C" void vz_perc_ramps_cplx_avx(float* dst, const float* src, vz_perc_segments* s) {
    while (s->band < s->npart) {
        const int j = s->band++;
        const int centre = (s->edges[j - 1] + s->edges[j]) / 2;
        if (centre <= s->bin) continue;
        __m128 C = gainOf(s, j - 1);
        const __m128 dC = _mm_mul_ps(_mm_sub_ps(gainOf(s, j), C), _mm_set1_ps(s->weights[j]));
        int k = s->bin;
        for (; k + 4 <= centre; k += 4) {
            const __m128 C0 = _mm_add_ps(C, dC), C1 = _mm_add_ps(C0, dC);
            const __m128 C2 = _mm_add_ps(C1, dC), C3 = _mm_add_ps(C2, dC);
            __m256 gr, gi;
            spread(C0, C1, C2, C3, gr, gi);
            _mm256_storeu_ps(dst + 2 * k, cmul4(_mm256_loadu_ps(src + 2 * k), gr, gi));
            C = C3;
        }
        for (; k < centre; ++k) {
            C = _mm_add_ps(C, dC);
            cmul1(dst + 2 * k, src + 2 * k, C);
        }
        s->bin = centre;
    }
    _mm256_zeroupper();
}

namespace {

// Band j's gains of the three spectra, packed: (g0r, g0i, g1r, g1i, g2r,
// g2i, 0, 0).
inline __m256 packedGains(const vz_perc_segments* s, int j) {
    const float *a = s[0].gains + 2 * j, *b = s[1].gains + 2 * j, *c = s[2].gains + 2 * j;
    return _mm256_setr_ps(a[0], a[1], b[0], b[1], c[0], c[1], 0.0f, 0.0f);
}

// (gr, gr, gi, gi) of spectrum c from a packed vector.
inline __m128 gainOfPacked(__m256 A, int c) {
    const __m128 lo = _mm256_castps256_ps128(A), hi = _mm256_extractf128_ps(A, 1);
    if (c == 0) return _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 1, 0, 0));
    if (c == 1) return _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 3, 2, 2));
    return _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 0, 0));
}

} // namespace

// The three spectra's gains share one vector, so a ramp steps all six
// values with one addition per bin; each lane performs the additions of the
// single-spectrum kernel, and every bin gets its operations.
namespace {

// A ramp of the three spectra under way: the packed gains before bin k,
// their step, the ramp's end.
struct Ramp3 {
    __m256 A, dA;
    int k, end;
};

Ramp3 startRamp3(const vz_perc_segments* s, int j, int first, int end) {
    const __m256 A = packedGains(s, j - 1);
    const __m256 dA = _mm256_mul_ps(_mm256_sub_ps(packedGains(s, j), A), _mm256_set1_ps(s[0].weights[j]));
    return Ramp3{A, dA, first, end};
}

// Four bins of a ramp whose end is at least four bins away.
inline void stepRamp3(float* const* x, Ramp3& r) {
    const __m256 A0 = _mm256_add_ps(r.A, r.dA), A1 = _mm256_add_ps(A0, r.dA);
    const __m256 A2 = _mm256_add_ps(A1, r.dA), A3 = _mm256_add_ps(A2, r.dA);
    // Per 128-bit half: (g0r, g0r', g0i, g0i' | g2r, g2r', g2i, g2i')
    // and (g1r, g1r', g1i, g1i' | 0 ...) of bins k, k + 1 (and k + 2,
    // k + 3).
    const __m256 lo01 = _mm256_unpacklo_ps(A0, A1), lo23 = _mm256_unpacklo_ps(A2, A3);
    const __m256 hi01 = _mm256_unpackhi_ps(A0, A1), hi23 = _mm256_unpackhi_ps(A2, A3);
    const __m256 g[3] = {_mm256_permute2f128_ps(lo01, lo23, 0x20), _mm256_permute2f128_ps(hi01, hi23, 0x20),
                         _mm256_permute2f128_ps(lo01, lo23, 0x31)};
    for (int c = 0; c < 3; ++c) {
        const __m256 gr = _mm256_permute_ps(g[c], _MM_SHUFFLE(1, 1, 0, 0));
        const __m256 gi = _mm256_permute_ps(g[c], _MM_SHUFFLE(3, 3, 2, 2));
        float* p = x[c] + 2 * r.k;
        _mm256_storeu_ps(p, cmul4(_mm256_loadu_ps(p), gr, gi));
    }
    r.A = A3;
    r.k += 4;
}

// The rest of a ramp, its last one to three bins one at a time.
inline void finishRamp3(float* const* x, Ramp3& r) {
    while (r.k + 4 <= r.end) stepRamp3(x, r);
    for (; r.k < r.end; ++r.k) {
        r.A = _mm256_add_ps(r.A, r.dA);
        for (int c = 0; c < 3; ++c) cmul1(x[c] + 2 * r.k, x[c] + 2 * r.k, gainOfPacked(r.A, c));
    }
}

} // namespace

// Each bin's gains are a running sum, one addition per bin, so a single
// ramp waits on that chain of additions; two ramps go side by side, four
// bins of one then four of the other, so that their chains overlap. They
// scale bins of their own, each with the same operations as alone.
extern "C" void vz_perc_ramps_cplx3_avx(float* const* spectra, vz_perc_segments* s) {
    float* x[3] = {spectra[0], spectra[1], spectra[2]};
    int band = s[0].band, bin = s[0].bin;
    Ramp3 held = {};
    bool holding = false;
    while (band < s[0].npart) {
        const int j = band++;
        const int centre = (s[0].edges[j - 1] + s[0].edges[j]) / 2;
        if (centre <= bin) continue;
        Ramp3 r = startRamp3(s, j, bin, centre);
        bin = centre;
        if (!holding) {
            held = r;
            holding = true;
            continue;
        }
        holding = false;
        while (held.k + 4 <= held.end && r.k + 4 <= r.end) {
            stepRamp3(x, held);
            stepRamp3(x, r);
        }
        finishRamp3(x, held);
        finishRamp3(x, r);
    }
    if (holding) finishRamp3(x, held);
    for (int c = 0; c < 3; ++c) {
        s[c].band = band;
        s[c].bin = bin;
    }
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

extern "C" void vz_perc_apply_cplx_const_avx(float*, const float*, float, float, int) {}
extern "C" void vz_perc_ramps_cplx_avx(float*, const float*, vz_perc_segments*) {}
extern "C" void vz_perc_ramps_cplx3_avx(float* const*, vz_perc_segments*) {}

#endif
