// One pass over the bins for a beam's direct and diffuse parts: the kernel
// choice and the SSE2 kernel.
//
// The bins are walked in the segments of the band layout (abdec_band_walk.h);
// DC and Nyquist are real and take the first and last bands' gains. Inside a
// ramp every gain grows by its step before each bin, as in the per-band gain
// functions; the four real gains (g1, g2, d1, d2) share one vector and the
// complex filter another, so each lane performs exactly the scalar
// operations.

#include "abdec/core/abdec_spectral.h"

#include <emmintrin.h>

#include "abdec/common/vz_cpu.h"
#include "abdec/core/abdec_band_walk.h"
#include "abdec/core/abdec_spectral_kernels.h"

namespace {

struct Walk {
    const abdec_beamgains* g;
    const float* F;
    const float* B;
    float* out;
    int diffuse;
    __m128 gd, gf;
};

inline __m128 gainsOf(const abdec_beamgains* g, int j) { return _mm_setr_ps(g->g1[j], g->g2[j], g->d1[j], g->d2[j]); }

inline __m128 filterOf(const abdec_beamgains* g, int j) {
    return g->decorr ? _mm_setr_ps(g->decorr[2 * j], g->decorr[2 * j + 1], 0.0f, 0.0f) : _mm_setzero_ps();
}

inline __m128 loadBinTwice(const float* p) {
    const __m128 x = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(x, x);
}

// One bin with gains G = (g1, g2, d1, d2) and filter C = (cr, ci, -, -).
template <bool Decorrelate> inline void combineBin(const Walk& w, int k, __m128 G, __m128 C) {
    const __m128 f = loadBinTwice(w.F + 2 * k); // (fr, fi, fr, fi)
    const __m128 b = loadBinTwice(w.B + 2 * k);
    const __m128 ga = _mm_shuffle_ps(G, G, _MM_SHUFFLE(2, 2, 0, 0)); // (g1, g1, d1, d1)
    const __m128 gb = _mm_shuffle_ps(G, G, _MM_SHUFFLE(3, 3, 1, 1)); // (g2, g2, d2, d2)
    // (direct re, direct im, diffuse re, diffuse im)
    const __m128 s = _mm_add_ps(_mm_mul_ps(f, ga), _mm_mul_ps(b, gb));
    __m128 result;
    if (!w.diffuse) {
        result = s;
    } else {
        __m128 y = _mm_movehl_ps(s, s); // (dr, di, ...)
        if (Decorrelate) {
            // (dr cr - di ci, dr ci + di cr)
            const __m128 cr = _mm_shuffle_ps(C, C, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 ci = _mm_shuffle_ps(C, C, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 swapped = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1)); // (di, dr, ...)
            const __m128 sign = _mm_castsi128_ps(_mm_setr_epi32((int)0x80000000u, 0, 0, 0));
            y = _mm_add_ps(_mm_mul_ps(y, cr), _mm_xor_ps(_mm_mul_ps(swapped, ci), sign));
        }
        result = _mm_add_ps(_mm_mul_ps(w.gd, s), _mm_mul_ps(w.gf, y));
    }
    _mm_storel_pi(reinterpret_cast<__m64*>(w.out + 2 * k), result);
}

// Gains of up to kChunk bins are laid out first (the running sums are one
// dependent chain), then the bins are combined two at a time.
constexpr int kChunk = 16;

// Two bins k, k + 1 from their gains (g1, g2, d1, d2) and filters (cr, ci).
template <bool Decorrelate> inline void combineTwo(const Walk& w, int k, const float* g, const float* c) {
    const __m128 G0 = _mm_load_ps(g), G1 = _mm_load_ps(g + 4);
    const __m128 f = _mm_loadu_ps(w.F + 2 * k); // (fr0, fi0, fr1, fi1)
    const __m128 b = _mm_loadu_ps(w.B + 2 * k);
    const __m128 g1 = _mm_shuffle_ps(G0, G1, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 g2 = _mm_shuffle_ps(G0, G1, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 direct = _mm_add_ps(_mm_mul_ps(f, g1), _mm_mul_ps(b, g2));
    if (!w.diffuse) {
        _mm_storeu_ps(w.out + 2 * k, direct);
        return;
    }
    const __m128 d1 = _mm_shuffle_ps(G0, G1, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 d2 = _mm_shuffle_ps(G0, G1, _MM_SHUFFLE(3, 3, 3, 3));
    __m128 y = _mm_add_ps(_mm_mul_ps(f, d1), _mm_mul_ps(b, d2));
    if (Decorrelate) {
        const __m128 C0 = _mm_load_ps(c), C1 = _mm_load_ps(c + 4);
        const __m128 cr = _mm_shuffle_ps(C0, C1, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 ci = _mm_shuffle_ps(C0, C1, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 swapped = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 sign = _mm_castsi128_ps(_mm_setr_epi32((int)0x80000000u, 0, (int)0x80000000u, 0));
        y = _mm_add_ps(_mm_mul_ps(y, cr), _mm_xor_ps(_mm_mul_ps(swapped, ci), sign));
    }
    _mm_storeu_ps(w.out + 2 * k, _mm_add_ps(_mm_mul_ps(w.gd, direct), _mm_mul_ps(w.gf, y)));
}

// Bins first .. first + count - 1 starting from gains G and filter C; in a
// ramp both grow by their steps before every bin.
template <bool Decorrelate, bool Ramp>
void segment(const Walk& w, int first, int count, __m128 G, __m128 dG, __m128 C, __m128 dC) {
    alignas(16) float g[4 * kChunk];
    alignas(16) float c[4 * kChunk];
    for (int start = first; start < first + count; start += kChunk) {
        const int m = first + count - start < kChunk ? first + count - start : kChunk;
        for (int i = 0; i < m; ++i) {
            if (Ramp) {
                G = _mm_add_ps(G, dG);
                if (Decorrelate) C = _mm_add_ps(C, dC);
            }
            _mm_store_ps(g + 4 * i, G);
            if (Decorrelate) _mm_store_ps(c + 4 * i, C);
        }
        int i = 0;
        for (; i + 1 < m; i += 2) combineTwo<Decorrelate>(w, start + i, g + 4 * i, c + 4 * i);
        if (i < m) combineBin<Decorrelate>(w, start + i, _mm_load_ps(g + 4 * i), _mm_load_ps(c + 4 * i));
    }
}

// The walk's segments, each as gains G and steps dG for (g1, g2, d1, d2)
// and filter C and steps dC for (cr, ci).
template <bool Decorrelate> struct Segments {
    const Walk& w;
    void constant(int first, int count, int band) const {
        const __m128 zero = _mm_setzero_ps();
        segment<Decorrelate, false>(w, first, count, gainsOf(w.g, band), zero, filterOf(w.g, band), zero);
    }
    void ramp(int first, int count, int from, int to, float weight) const {
        const __m128 wj = _mm_set1_ps(weight);
        const __m128 G = gainsOf(w.g, from);
        const __m128 C = filterOf(w.g, from);
        const __m128 dG = _mm_mul_ps(_mm_sub_ps(gainsOf(w.g, to), G), wj);
        const __m128 dC = _mm_mul_ps(_mm_sub_ps(filterOf(w.g, to), C), wj);
        segment<Decorrelate, true>(w, first, count, G, dG, C, dC);
    }
};

template <bool Decorrelate> void walk(const Walk& w, const vz_percbands* bands) {
    const Segments<Decorrelate> sink{w};
    abdec_walk_bands(bands, sink);
}

} // namespace

extern "C" void abdec_beam_combine(float* out, const float* F, const float* B, const abdec_beamgains* gains,
                                   int diffuse, float gd, float gf, const vz_percbands* bands) {
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx()) {
        abdec_beam_combine_avx(out, F, B, gains, diffuse, gd, gf, bands);
        return;
    }
#endif
    abdec_beam_combine_sse2(out, F, B, gains, diffuse, gd, gf, bands);
}

extern "C" void abdec_beam_combine_edges(float* out, const float* F, const float* B, const abdec_beamgains* g,
                                         int diffuse, float gd, float gf, int npart) {
    // DC (first band) and Nyquist (last band): reals, the filter's real part.
    const int band[2] = {0, npart - 1};
    for (int slot = 0; slot < 2; ++slot) {
        const int j = band[slot];
        const float f = F[slot], b = B[slot];
        const float direct = f * g->g1[j] + b * g->g2[j];
        if (!diffuse) {
            out[slot] = direct;
            continue;
        }
        float diffusePart = f * g->d1[j] + b * g->d2[j];
        if (g->decorr) diffusePart = diffusePart * g->decorr[2 * j];
        out[slot] = gd * direct + gf * diffusePart;
    }
}

extern "C" void abdec_beam_combine_sse2(float* out, const float* F, const float* B, const abdec_beamgains* gains,
                                        int diffuse, float gd, float gf, const vz_percbands* bands) {
    Walk w{gains, F, B, out, diffuse, _mm_set1_ps(gd), _mm_set1_ps(gf)};
    abdec_beam_combine_edges(out, F, B, gains, diffuse, gd, gf, bands->npart);
    if (diffuse && gains->decorr)
        walk<true>(w, bands);
    else
        walk<false>(w, bands);
}
