// The AVX kernel of abdec_beam_combine: four bins per vector.
//
// Within a segment the gains of a bin are held as one vector (g1, g1, g2,
// g2, d1, d1, d2, d2) and one (cr, cr, ci, ci), each gain doubled so that a
// bin's real and imaginary parts find it side by side. Inside a ramp both
// vectors grow by their steps before each bin; the doubled lanes repeat the
// same additions, so every lane holds exactly the running sum of the scalar
// rendering. Four consecutive bins of a segment are combined at once, the
// segment's last one to three bins one at a time; every float gets the
// operations, in the order, of the SSE2 kernel.
#include "abdec/core/abdec_spectral_kernels.h"

#include "abdec/common/vz_cpu.h"

#if VZ_CPU_AVX_KERNELS

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

// After the target switch, so that the walk is compiled with the sink.
#include "abdec/core/abdec_band_walk.h"

namespace {

// Every band's gains, doubled: (g1, g1, g2, g2, d1, d1, d2, d2) and
// (cr, cr, ci, ci) per band, laid out once per call.
struct BandGains {
    alignas(32) float a[8 * VZ_PERC_NPART_MAX];
    alignas(16) float c[4 * VZ_PERC_NPART_MAX];

    BandGains(const abdec_beamgains* g, int npart, bool decorrelate) {
        for (int j = 0; j < npart; ++j) {
            float* x = a + 8 * j;
            x[0] = x[1] = g->g1[j];
            x[2] = x[3] = g->g2[j];
            x[4] = x[5] = g->d1[j];
            x[6] = x[7] = g->d2[j];
        }
        if (decorrelate)
            for (int j = 0; j < npart; ++j) {
                float* y = c + 4 * j;
                y[0] = y[1] = g->decorr[2 * j];
                y[2] = y[3] = g->decorr[2 * j + 1];
            }
    }
    __m256 gains(int j) const { return _mm256_load_ps(a + 8 * j); }
    __m128 filter(int j) const { return _mm_load_ps(c + 4 * j); }
};

// The gains of four bins, each spread over the bins' (re, im) pairs.
struct Spread {
    __m256 g1, g2, d1, d2, cr, ci;
};

template <bool Diffuse, bool Decorrelate>
inline Spread spread(__m256 A0, __m256 A1, __m256 A2, __m256 A3, __m128 C0, __m128 C1, __m128 C2, __m128 C3) {
    Spread s;
    // (x_k, x_k, x_k+1, x_k+1 | y_k, y_k, y_k+1, y_k+1) for x, y = g1, d1 (lo) and g2, d2 (hi)
    const __m256d a0 = _mm256_castps_pd(A0), a1 = _mm256_castps_pd(A1);
    const __m256d a2 = _mm256_castps_pd(A2), a3 = _mm256_castps_pd(A3);
    const __m256 lo01 = _mm256_castpd_ps(_mm256_unpacklo_pd(a0, a1));
    const __m256 lo23 = _mm256_castpd_ps(_mm256_unpacklo_pd(a2, a3));
    const __m256 hi01 = _mm256_castpd_ps(_mm256_unpackhi_pd(a0, a1));
    const __m256 hi23 = _mm256_castpd_ps(_mm256_unpackhi_pd(a2, a3));
    s.g1 = _mm256_permute2f128_ps(lo01, lo23, 0x20);
    s.g2 = _mm256_permute2f128_ps(hi01, hi23, 0x20);
    if (Diffuse) {
        s.d1 = _mm256_permute2f128_ps(lo01, lo23, 0x31);
        s.d2 = _mm256_permute2f128_ps(hi01, hi23, 0x31);
    }
    if (Decorrelate) {
        const __m128d c0 = _mm_castps_pd(C0), c1 = _mm_castps_pd(C1);
        const __m128d c2 = _mm_castps_pd(C2), c3 = _mm_castps_pd(C3);
        s.cr = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castpd_ps(_mm_unpacklo_pd(c0, c1))),
                                    _mm_castpd_ps(_mm_unpacklo_pd(c2, c3)), 1);
        s.ci = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castpd_ps(_mm_unpackhi_pd(c0, c1))),
                                    _mm_castpd_ps(_mm_unpackhi_pd(c2, c3)), 1);
    }
    return s;
}

template <bool Diffuse, bool Decorrelate> struct Sink {
    const BandGains& g;
    const float* F;
    const float* B;
    float* out;
    float gd, gf;

    // Bins k .. k+3.
    void four(int k, const Spread& s) const {
        const __m256 f = _mm256_loadu_ps(F + 2 * k); // (fr, fi) of four bins
        const __m256 b = _mm256_loadu_ps(B + 2 * k);
        const __m256 direct = _mm256_add_ps(_mm256_mul_ps(f, s.g1), _mm256_mul_ps(b, s.g2));
        if (!Diffuse) {
            _mm256_storeu_ps(out + 2 * k, direct);
            return;
        }
        __m256 y = _mm256_add_ps(_mm256_mul_ps(f, s.d1), _mm256_mul_ps(b, s.d2));
        if (Decorrelate) {
            // (yr cr + -(yi ci), yi cr + yr ci)
            const __m256 sign = _mm256_castsi256_ps(
                _mm256_setr_epi32((int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0));
            const __m256 swapped = _mm256_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1));
            y = _mm256_add_ps(_mm256_mul_ps(y, s.cr), _mm256_xor_ps(_mm256_mul_ps(swapped, s.ci), sign));
        }
        _mm256_storeu_ps(out + 2 * k, _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(gd), direct),
                                                    _mm256_mul_ps(_mm256_set1_ps(gf), y)));
    }

    // Bin k alone, with the same operations on its two floats.
    void one(int k, __m256 A, __m128 C) const {
        const __m128 f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(F + 2 * k)));
        const __m128 b = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(B + 2 * k)));
        const __m128 lo = _mm256_castps256_ps128(A), hi = _mm256_extractf128_ps(A, 1);
        const __m128 g1 = lo, g2 = _mm_movehl_ps(lo, lo);
        const __m128 direct = _mm_add_ps(_mm_mul_ps(f, g1), _mm_mul_ps(b, g2));
        __m128 result = direct;
        if (Diffuse) {
            const __m128 d1 = hi, d2 = _mm_movehl_ps(hi, hi);
            __m128 y = _mm_add_ps(_mm_mul_ps(f, d1), _mm_mul_ps(b, d2));
            if (Decorrelate) {
                const __m128 sign = _mm_castsi128_ps(_mm_setr_epi32((int)0x80000000u, 0, 0, 0));
                const __m128 ci = _mm_movehl_ps(C, C);
                const __m128 swapped = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
                y = _mm_add_ps(_mm_mul_ps(y, C), _mm_xor_ps(_mm_mul_ps(swapped, ci), sign));
            }
            result = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(gd), direct), _mm_mul_ps(_mm_set1_ps(gf), y));
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * k), result);
    }

    void constant(int first, int count, int band) const {
        const __m256 A = g.gains(band);
        const __m128 C = Decorrelate ? g.filter(band) : _mm_setzero_ps();
        int k = first;
        if (count >= 4) {
            const Spread s = spread<Diffuse, Decorrelate>(A, A, A, A, C, C, C, C);
            for (; k + 4 <= first + count; k += 4) four(k, s);
        }
        for (; k < first + count; ++k) one(k, A, C);
    }

    void ramp(int first, int count, int from, int to, float weight) const {
        __m256 A = g.gains(from);
        __m128 C = Decorrelate ? g.filter(from) : _mm_setzero_ps();
        const __m256 dA = _mm256_mul_ps(_mm256_sub_ps(g.gains(to), A), _mm256_set1_ps(weight));
        const __m128 dC = Decorrelate ? _mm_mul_ps(_mm_sub_ps(g.filter(to), C), _mm_set1_ps(weight)) : _mm_setzero_ps();
        int k = first;
        for (; k + 4 <= first + count; k += 4) {
            const __m256 A0 = _mm256_add_ps(A, dA), A1 = _mm256_add_ps(A0, dA);
            const __m256 A2 = _mm256_add_ps(A1, dA), A3 = _mm256_add_ps(A2, dA);
            __m128 C0 = C, C1 = C, C2 = C, C3 = C;
            if (Decorrelate) {
                C0 = _mm_add_ps(C, dC);
                C1 = _mm_add_ps(C0, dC);
                C2 = _mm_add_ps(C1, dC);
                C3 = _mm_add_ps(C2, dC);
            }
            four(k, spread<Diffuse, Decorrelate>(A0, A1, A2, A3, C0, C1, C2, C3));
            A = A3;
            C = C3;
        }
        for (; k < first + count; ++k) {
            A = _mm256_add_ps(A, dA);
            if (Decorrelate) C = _mm_add_ps(C, dC);
            one(k, A, C);
        }
    }
};

template <bool Diffuse, bool Decorrelate>
void combine(float* out, const float* F, const float* B, const abdec_beamgains* gains, float gd, float gf,
             const vz_percbands* bands) {
    const BandGains table(gains, bands->npart, Decorrelate);
    const Sink<Diffuse, Decorrelate> sink{table, F, B, out, gd, gf};
    abdec_walk_bands(bands, sink);
    _mm256_zeroupper();
}

} // namespace

extern "C" void abdec_beam_combine_avx(float* out, const float* F, const float* B, const abdec_beamgains* gains,
                                       int diffuse, float gd, float gf, const vz_percbands* bands) {
    abdec_beam_combine_edges(out, F, B, gains, diffuse, gd, gf, bands->npart);
    if (!diffuse)
        combine<false, false>(out, F, B, gains, gd, gf, bands);
    else if (gains->decorr)
        combine<true, true>(out, F, B, gains, gd, gf, bands);
    else
        combine<true, false>(out, F, B, gains, gd, gf, bands);
}

#pragma GCC pop_options

#else

extern "C" void abdec_beam_combine_avx(float*, const float*, const float*, const abdec_beamgains*, int, float, float,
                                       const vz_percbands*) {}

#endif
