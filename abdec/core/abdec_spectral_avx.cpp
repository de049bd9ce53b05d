// The AVX kernel of abdec_beam_combine: four bins per vector.
//
// Within a segment the gains of a bin are held as one vector. Without a
// decorrelation filter it is (g1, g1, g2, g2, d1, d1, d2, d2), each gain
// doubled so that a bin's real and imaginary parts find it side by side;
// with one, the six values are packed, (g1, g2, d1, d2, cr, ci, 0, 0), so
// that a ramp steps all of them with one addition per bin, and spread over
// the bins' (re, im) pairs as the bins are combined. Inside a ramp the
// vector grows by its step before each bin; every lane holds exactly the
// running sum of the scalar rendering. Four consecutive bins of a segment
// are combined at once, the segment's last two or three as a masked group
// and a last single bin alone; ramps go two at a time, side by side. Every
// float gets the operations, in the order, of the SSE2 kernel.
#include "abdec/core/abdec_spectral_kernels.h"

#include "abdec/common/vz_cpu.h"

#if VZ_CPU_AVX_KERNELS

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

// After the target switch, so that the walk is compiled with the sink.
#include "abdec/core/abdec_band_walk.h"

namespace {

// Lane masks of a partial group: kLaneMask + 8 - m selects the first m lanes.
alignas(32) const int32_t kLaneMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// Every band's gains, laid out once per call: doubled, (g1, g1, g2, g2, d1,
// d1, d2, d2) per band, or packed with the filter, (g1, g2, d1, d2, cr, ci,
// 0, 0), where the beam is decorrelated.
struct BandGains {
    alignas(32) float a[8 * VZ_PERC_NPART_MAX];

    BandGains(const abdec_beamgains* g, int npart, bool decorrelate) {
        if (decorrelate) {
            int j = 0;
            // Four bands at a time: their (g1, g2, d1, d2) by a transpose.
            for (; j + 4 <= npart; j += 4) {
                __m128 r0 = _mm_loadu_ps(g->g1 + j), r1 = _mm_loadu_ps(g->g2 + j);
                __m128 r2 = _mm_loadu_ps(g->d1 + j), r3 = _mm_loadu_ps(g->d2 + j);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                const __m128 rows[4] = {r0, r1, r2, r3};
                for (int i = 0; i < 4; ++i) {
                    float* x = a + 8 * (j + i);
                    _mm_store_ps(x, rows[i]);
                    // (cr, ci, 0, 0)
                    _mm_store_ps(x + 4, _mm_castsi128_ps(_mm_loadl_epi64(
                                            reinterpret_cast<const __m128i*>(g->decorr + 2 * (j + i)))));
                }
            }
            for (; j < npart; ++j) {
                float* x = a + 8 * j;
                x[0] = g->g1[j];
                x[1] = g->g2[j];
                x[2] = g->d1[j];
                x[3] = g->d2[j];
                x[4] = g->decorr[2 * j];
                x[5] = g->decorr[2 * j + 1];
                x[6] = x[7] = 0.0f;
            }
            return;
        }
        for (int j = 0; j < npart; ++j) {
            float* x = a + 8 * j;
            x[0] = x[1] = g->g1[j];
            x[2] = x[3] = g->g2[j];
            x[4] = x[5] = g->d1[j];
            x[6] = x[7] = g->d2[j];
        }
    }
    __m256 gains(int j) const { return _mm256_load_ps(a + 8 * j); }
};

// The gains of four bins, each spread over the bins' (re, im) pairs.
struct Spread {
    __m256 g1, g2, d1, d2, cr, ci;
};

// From the doubled vectors of four bins.
template <bool Diffuse> inline Spread spread(__m256 A0, __m256 A1, __m256 A2, __m256 A3) {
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
    return s;
}

// The same from the packed vectors (g1, g2, d1, d2, cr, ci, 0, 0) of four
// bins. The halves of bins k and k+2, and of k+1 and k+3, are brought
// together first; then every spread gain is one two-source shuffle, which
// either of the two shuffle units takes, where an unpack followed by an
// in-lane permute needs two, the permute on the one unit that also moves
// halves.
inline Spread spreadPacked(__m256 A0, __m256 A1, __m256 A2, __m256 A3) {
    // (g1, g2, d1, d2) and (cr, ci, 0, 0) of bins k | k+2 and k+1 | k+3
    const __m256 g02 = _mm256_permute2f128_ps(A0, A2, 0x20), g13 = _mm256_permute2f128_ps(A1, A3, 0x20);
    const __m256 c02 = _mm256_permute2f128_ps(A0, A2, 0x31), c13 = _mm256_permute2f128_ps(A1, A3, 0x31);
    Spread s;
    s.g1 = _mm256_shuffle_ps(g02, g13, _MM_SHUFFLE(0, 0, 0, 0));
    s.g2 = _mm256_shuffle_ps(g02, g13, _MM_SHUFFLE(1, 1, 1, 1));
    s.d1 = _mm256_shuffle_ps(g02, g13, _MM_SHUFFLE(2, 2, 2, 2));
    s.d2 = _mm256_shuffle_ps(g02, g13, _MM_SHUFFLE(3, 3, 3, 3));
    s.cr = _mm256_shuffle_ps(c02, c13, _MM_SHUFFLE(0, 0, 0, 0));
    s.ci = _mm256_shuffle_ps(c02, c13, _MM_SHUFFLE(1, 1, 1, 1));
    return s;
}

// A ramp segment as the band walk gives it.
struct RampArgs {
    int first, count, from, to;
    float weight;
};

template <bool Diffuse, bool Decorrelate> struct Sink {
    const BandGains& g;
    const float* F;
    const float* B;
    float* out;
    float gd, gf;
    // A ramp waiting for its partner (see ramp()).
    mutable RampArgs pending = {0, 0, 0, 0, 0.0f};
    mutable bool held = false;

    // Bins k .. k+3, or with Partial only the first n of them (2 or 3): the
    // others are neither read nor written.
    template <bool Partial> void four(int k, const Spread& s, int n = 4) const {
        __m256i mask = _mm256_setzero_si256();
        if (Partial) mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMask + 8 - 2 * n));
        // (fr, fi) of four bins
        __m256 f = Partial ? _mm256_maskload_ps(F + 2 * k, mask) : _mm256_loadu_ps(F + 2 * k);
        __m256 b = Partial ? _mm256_maskload_ps(B + 2 * k, mask) : _mm256_loadu_ps(B + 2 * k);
        // With a diffuse part each spectrum feeds two products. Left to
        // itself the compiler folds the load into both, so it is done twice,
        // and an indexed memory operand of a three-operand instruction
        // issues as two operations: the loop is bound by how many
        // operations issue per cycle. The empty statement keeps each load a
        // load of its own.
        if (Diffuse) __asm__("" : "+x"(f), "+x"(b));
        const __m256 direct = _mm256_add_ps(_mm256_mul_ps(f, s.g1), _mm256_mul_ps(b, s.g2));
        __m256 result = direct;
        if (Diffuse) {
            __m256 y = _mm256_add_ps(_mm256_mul_ps(f, s.d1), _mm256_mul_ps(b, s.d2));
            if (Decorrelate) {
                // (yr cr + -(yi ci), yi cr + yr ci)
                const __m256 sign = _mm256_castsi256_ps(_mm256_setr_epi32((int)0x80000000u, 0, (int)0x80000000u, 0,
                                                                          (int)0x80000000u, 0, (int)0x80000000u, 0));
                const __m256 swapped = _mm256_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1));
                y = _mm256_add_ps(_mm256_mul_ps(y, s.cr), _mm256_xor_ps(_mm256_mul_ps(swapped, s.ci), sign));
            }
            result = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(gd), direct), _mm256_mul_ps(_mm256_set1_ps(gf), y));
        }
        if (Partial)
            _mm256_maskstore_ps(out + 2 * k, mask, result);
        else
            _mm256_storeu_ps(out + 2 * k, result);
    }

    // Bin k alone, with the same operations on its two floats.
    void one(int k, __m256 A) const {
        const __m128 f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(F + 2 * k)));
        const __m128 b = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(B + 2 * k)));
        const __m128 lo = _mm256_castps256_ps128(A), hi = _mm256_extractf128_ps(A, 1);
        __m128 g1, g2, d1, d2, cr = lo, ci = lo;
        if (Decorrelate) {
            g1 = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 0, 0, 0));
            g2 = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 1, 1, 1));
            d1 = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 2, 2, 2));
            d2 = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 3, 3, 3));
            cr = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 0, 0, 0));
            ci = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 1, 1));
        } else {
            g1 = lo;
            g2 = _mm_movehl_ps(lo, lo);
            d1 = hi;
            d2 = _mm_movehl_ps(hi, hi);
        }
        const __m128 direct = _mm_add_ps(_mm_mul_ps(f, g1), _mm_mul_ps(b, g2));
        __m128 result = direct;
        if (Diffuse) {
            __m128 y = _mm_add_ps(_mm_mul_ps(f, d1), _mm_mul_ps(b, d2));
            if (Decorrelate) {
                const __m128 sign = _mm_castsi128_ps(_mm_setr_epi32((int)0x80000000u, 0, 0, 0));
                const __m128 swapped = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
                y = _mm_add_ps(_mm_mul_ps(y, cr), _mm_xor_ps(_mm_mul_ps(swapped, ci), sign));
            }
            result = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(gd), direct), _mm_mul_ps(_mm_set1_ps(gf), y));
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * k), result);
    }

    static Spread spreadOf(__m256 A0, __m256 A1, __m256 A2, __m256 A3) {
        return Decorrelate ? spreadPacked(A0, A1, A2, A3) : spread<Diffuse>(A0, A1, A2, A3);
    }

    // The same segments' ends in a constant segment.
    void constant(int first, int count, int band) const {
        const __m256 A = g.gains(band);
        if (count == 1) {
            one(first, A);
            return;
        }
        const Spread s = spreadOf(A, A, A, A);
        int k = first;
        for (; k + 4 <= first + count; k += 4) four<false>(k, s);
        const int n = first + count - k;
        if (n >= 2)
            four<true>(k, s, n);
        else if (n == 1)
            one(k, A);
    }

    // A ramp under way: its gains before bin k, their step, its end.
    struct Run {
        __m256 A, dA;
        int k, end;
    };

    Run start(const RampArgs& r) const {
        const __m256 A = g.gains(r.from);
        const __m256 dA = _mm256_mul_ps(_mm256_sub_ps(g.gains(r.to), A), _mm256_set1_ps(r.weight));
        return Run{A, dA, r.first, r.first + r.count};
    }

    // Four bins of a run whose end is at least four bins away.
    void step(Run& r) const {
        const __m256 A0 = _mm256_add_ps(r.A, r.dA), A1 = _mm256_add_ps(A0, r.dA);
        const __m256 A2 = _mm256_add_ps(A1, r.dA), A3 = _mm256_add_ps(A2, r.dA);
        four<false>(r.k, spreadOf(A0, A1, A2, A3));
        r.A = A3;
        r.k += 4;
    }

    // The rest of a run: a segment's last two or three bins go as a partial
    // group of four, a last single bin on its own.
    void finish(Run& r) const {
        while (r.k + 4 <= r.end) step(r);
        const int n = r.end - r.k;
        if (n >= 2) {
            const __m256 A0 = _mm256_add_ps(r.A, r.dA), A1 = _mm256_add_ps(A0, r.dA);
            const __m256 A2 = _mm256_add_ps(A1, r.dA), A3 = _mm256_add_ps(A2, r.dA);
            four<true>(r.k, spreadOf(A0, A1, A2, A3), n);
        } else if (n == 1) {
            one(r.k, _mm256_add_ps(r.A, r.dA));
        }
    }

    // Each bin's gains are a running sum, one addition per bin, so a single
    // ramp waits on that chain of additions; two ramps go side by side, four
    // bins of one then four of the other, so that their chains overlap.
    // They write bins of their own, each with the same operations as alone.
    void ramp(int first, int count, int from, int to, float weight) const {
        const RampArgs r{first, count, from, to, weight};
        if (!held) {
            pending = r;
            held = true;
            return;
        }
        held = false;
        Run a = start(pending), b = start(r);
        while (a.k + 4 <= a.end && b.k + 4 <= b.end) {
            step(a);
            step(b);
        }
        finish(a);
        finish(b);
    }

    // The last ramp when their number is odd.
    void flush() const {
        if (!held) return;
        held = false;
        Run a = start(pending);
        finish(a);
    }
};

template <bool Diffuse, bool Decorrelate>
void combine(float* out, const float* F, const float* B, const abdec_beamgains* gains, float gd, float gf,
             const vz_percbands* bands) {
    const BandGains table(gains, bands->npart, Decorrelate);
    const Sink<Diffuse, Decorrelate> sink{table, F, B, out, gd, gf};
    abdec_walk_bands(bands, sink);
    sink.flush();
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
