// AVX transform kernels, chosen at run time on processors that have AVX:
// the vector kernels of vz_fft_vector.h on eight lanes (AVX alone, no fused
// multiply-add, so results equal the other kernels bit for bit).
#include "abdec/common/vz_fft_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

#include "abdec/common/vz_fft_vector.h"

namespace {

// Pair loads and stores go through 64-bit types that need no alignment:
// callers' buffers are only float-aligned.
inline __m128 loadPair(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline __m128 loadPairHigh(__m128 v, const float* p) { return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(p)); }

inline void storePairs(float* lo, float* hi, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(lo), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(hi), v);
}

struct Lanes8 {
    typedef __m256 V;
    static constexpr int W = 8;

    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V negate(V x) { return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f)); }
    static V set1(float x) { return _mm256_set1_ps(x); }
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V x) { _mm256_storeu_ps(p, x); }

    static V reverse(V x) {
        const V swapped = _mm256_permute2f128_ps(x, x, 0x01);
        return _mm256_permute_ps(swapped, _MM_SHUFFLE(0, 1, 2, 3));
    }

    static V passFirst(V t, V b) { return _mm256_blend_ps(t, b, 0x01); }

    static V loadStrided(const float* table, int stride) {
        if (stride == 2) {
            const V a = _mm256_loadu_ps(table), b = _mm256_loadu_ps(table + 8);
            const V lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
            return _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        }
        return _mm256_setr_ps(table[0], table[stride], table[2 * stride], table[3 * stride], table[4 * stride],
                              table[5 * stride], table[6 * stride], table[7 * stride]);
    }

    static V lastLane(float x) { return _mm256_setr_ps(0, 0, 0, 0, 0, 0, 0, x); }

    // [a1 .. a7, b0]
    static V shiftInFromNext(V a, V b) {
        const V t = _mm256_permute2f128_ps(a, b, 0x21);               // a4 a5 a6 a7 | b0 b1 b2 b3
        const V u = _mm256_shuffle_ps(a, t, _MM_SHUFFLE(0, 0, 3, 3)); // a3 a3 a4 a4 | a7 a7 b0 b0
        return _mm256_shuffle_ps(a, u, _MM_SHUFFLE(2, 0, 2, 1));      // a1 a2 a3 a4 | a5 a6 a7 b0
    }

    // [p7, x0 .. x6]
    static V shiftInFromPrevious(V p, V x) {
        const V t = _mm256_permute2f128_ps(p, x, 0x21);               // p4 p5 p6 p7 | x0 x1 x2 x3
        const V u = _mm256_shuffle_ps(t, x, _MM_SHUFFLE(0, 0, 3, 3)); // p7 p7 x0 x0 | x3 x3 x4 x4
        return _mm256_shuffle_ps(u, x, _MM_SHUFFLE(2, 1, 2, 0));      // p7 x0 x1 x2 | x3 x4 x5 x6
    }

    static void interleave(V re, V im, V& a, V& b) {
        const V lo = _mm256_unpacklo_ps(re, im);
        const V hi = _mm256_unpackhi_ps(re, im);
        a = _mm256_permute2f128_ps(lo, hi, 0x20);
        b = _mm256_permute2f128_ps(lo, hi, 0x31);
    }

    static void deinterleave(V a, V b, V& re, V& im) {
        const V lo = _mm256_permute2f128_ps(a, b, 0x20);
        const V hi = _mm256_permute2f128_ps(a, b, 0x31);
        re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }

    static void transpose8(V (&r)[8]) {
        const V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const V t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const V t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        const V u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const V u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const V u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const V u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const V u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const V u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const V u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const V u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
    }

    static void gatherGroups(const float* in, const int* br, V (&r)[8], V (&i)[8]) {
        for (int p = 0; p < 8; ++p) {
            const __m128 g01 = loadPairHigh(loadPair(in + br[p]), in + br[8 + p]);
            const __m128 g23 = loadPairHigh(loadPair(in + br[16 + p]), in + br[24 + p]);
            const __m128 g45 = loadPairHigh(loadPair(in + br[32 + p]), in + br[40 + p]);
            const __m128 g67 = loadPairHigh(loadPair(in + br[48 + p]), in + br[56 + p]);
            const V a = _mm256_insertf128_ps(_mm256_castps128_ps256(g01), g45, 1);
            const V b = _mm256_insertf128_ps(_mm256_castps128_ps256(g23), g67, 1);
            r[p] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            i[p] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        }
    }

    static void gatherWindowed(const float* in, const float* w, const int* br, V (&r)[8], V (&i)[8]) {
        for (int p = 0; p < 8; ++p) {
            const int j0 = br[p], j1 = br[8 + p], j2 = br[16 + p], j3 = br[24 + p];
            const int j4 = br[32 + p], j5 = br[40 + p], j6 = br[48 + p], j7 = br[56 + p];
            const V a = _mm256_insertf128_ps(_mm256_castps128_ps256(loadPairHigh(loadPair(in + j0), in + j1)),
                                             loadPairHigh(loadPair(in + j4), in + j5), 1);
            const V b = _mm256_insertf128_ps(_mm256_castps128_ps256(loadPairHigh(loadPair(in + j2), in + j3)),
                                             loadPairHigh(loadPair(in + j6), in + j7), 1);
            const V wa = _mm256_insertf128_ps(_mm256_castps128_ps256(loadPairHigh(loadPair(w + j0), w + j1)),
                                              loadPairHigh(loadPair(w + j4), w + j5), 1);
            const V wb = _mm256_insertf128_ps(_mm256_castps128_ps256(loadPairHigh(loadPair(w + j2), w + j3)),
                                              loadPairHigh(loadPair(w + j6), w + j7), 1);
            const V x = _mm256_mul_ps(a, wa), y = _mm256_mul_ps(b, wb);
            r[p] = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
            i[p] = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
        }
    }

    static void loadGroups(const float* g, V (&r)[8], V (&i)[8]) {
        for (int m = 0; m < 8; ++m)
            deinterleave(_mm256_loadu_ps(g + 16 * m), _mm256_loadu_ps(g + 16 * m + 8), r[m], i[m]);
        transpose8(r); // now r[p] holds point p of the eight groups
        transpose8(i);
    }

    // Each 8-point group is one block: group G + m is block G + m.
    static void storeGroups(float* z, int first, V (&r)[8], V (&i)[8]) {
        transpose8(r);
        transpose8(i);
        float* block = z + 16 * first;
        for (int m = 0; m < 8; ++m, block += 16) {
            _mm256_storeu_ps(block, r[m]);
            _mm256_storeu_ps(block + 8, i[m]);
        }
    }

    static void scatterPairs(float* out, const int* idx, int step, V re, V im) {
        V p03, p47;
        interleave(re, im, p03, p47);
        storePairs(out + idx[0], out + idx[step], _mm256_castps256_ps128(p03));
        storePairs(out + idx[2 * step], out + idx[3 * step], _mm256_extractf128_ps(p03, 1));
        storePairs(out + idx[4 * step], out + idx[5 * step], _mm256_castps256_ps128(p47));
        storePairs(out + idx[6 * step], out + idx[7 * step], _mm256_extractf128_ps(p47, 1));
    }

    static void finish() { _mm256_zeroupper(); }
};

} // namespace

void vz_fft_forward_avx(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    vz_fft_vector::forward<Lanes8>(in, out, N, costab, bitrev, nullptr, nullptr);
}

void vz_fft_inverse_avx(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    vz_fft_vector::inverse<Lanes8>(in, out, N, costab, bitrev, nullptr);
}

void vz_fft_forward_avx_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                               const float* stages) {
    vz_fft_vector::forward<Lanes8>(in, out, N, costab, bitrev, stages, nullptr);
}

void vz_fft_forward_avx_windowed(const float* in, const float* window, float* out, int N, const float* costab,
                                 const int* bitrev, const float* stages) {
    vz_fft_vector::forward<Lanes8>(in, out, N, costab, bitrev, stages, window);
}

void vz_fft_inverse_avx_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                               const float* stages) {
    vz_fft_vector::inverse<Lanes8>(in, out, N, costab, bitrev, stages);
}

void vz_fft_inverse_avx_overlap(const float* in, float* work, float* ola, const float* window, int H, int pad,
                                const float* gain, int N, const float* costab, const int* bitrev, const float* stages) {
    vz_fft_vector::inverseOverlap<Lanes8>(in, work, ola, window, H, pad, gain, N, costab, bitrev, stages);
}

int vz_fft_avx_usable(void) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? 1 : 0;
}

#pragma GCC pop_options

#else

// Without the compiler support the AVX kernels are never selected.
int vz_fft_avx_usable(void) { return 0; }
void vz_fft_forward_avx(const float*, float*, int, const float*, const int*) {}
void vz_fft_inverse_avx(const float*, float*, int, const float*, const int*) {}
void vz_fft_forward_avx_staged(const float*, float*, int, const float*, const int*, const float*) {}
void vz_fft_forward_avx_windowed(const float*, const float*, float*, int, const float*, const int*, const float*) {}
void vz_fft_inverse_avx_overlap(const float*, float*, float*, const float*, int, int, const float*, int, const float*,
                                const int*, const float*) {}
void vz_fft_inverse_avx_staged(const float*, float*, int, const float*, const int*, const float*) {}

#endif
