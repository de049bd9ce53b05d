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

// Supplies the eight-float vector operations on which the forward, inverse and inverseOverlap
// templates are instantiated, and wraps each instantiation in a plain function. The operations
// keep no state; data passes through their arguments. Many AVX shuffles work inside each 128-bit
// half, so operations that need elements from the other half exchange halves with a permute or
// place them while loading. A caller must get 1 from vz_fft_avx_usable before it calls a transform
// here; on other compilers or targets the same names exist with empty bodies.
struct Lanes8 {
    typedef __m256 V;
    static constexpr int W = 8;

    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    // Flipping the sign bit turns +0 into -0, as the unary minus of the scalar kernels does;
    // subtracting from zero would give +0 there and break bit equality.
    static V negate(V x) { return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f)); }
    static V set1(float x) { return _mm256_set1_ps(x); }
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V x) { _mm256_storeu_ps(p, x); }

    // Exchanges the halves, then reverses within each: x0 .. x7 becomes x4 x5 x6 x7 | x0 x1 x2 x3,
    // then x7 x6 x5 x4 | x3 x2 x1 x0.
    static V reverse(V x) {
        const V swapped = _mm256_permute2f128_ps(x, x, 0x01);
        return _mm256_permute_ps(swapped, _MM_SHUFFLE(0, 1, 2, 3));
    }

    // Lane 0 comes from b, since only bit 0 of the mask is set; lanes 1 to 7 come from t.
    static V passFirst(V t, V b) { return _mm256_blend_ps(t, b, 0x01); }

    static V loadStrided(const float* table, int stride) {
        // Stride 2 is the twiddle step N / 2b of the stage b = N/4. lo holds entries 0-3 | 8-11
        // and hi 4-7 | 12-15, so taking the even ones gives 0 2 4 6 | 8 10 12 14. The loads reach
        // table[15], one past the last entry used, so that must be readable too.
        if (stride == 2) {
            const V a = _mm256_loadu_ps(table), b = _mm256_loadu_ps(table + 8);
            const V lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
            return _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        }
        // AVX alone has no gather instruction, so other strides fetch entry by entry; stride 4
        // reads entries 0, 4 .. 28.
        return _mm256_setr_ps(table[0], table[stride], table[2 * stride], table[3 * stride], table[4 * stride],
                              table[5 * stride], table[6 * stride], table[7 * stride]);
    }

    static V lastLane(float x) { return _mm256_setr_ps(0, 0, 0, 0, 0, 0, 0, x); }

    // [a1 .. a7, b0]
    static V shiftInFromNext(V a, V b) {
        // a4 must reach lane 3 and b0 lane 7, both across the middle, which in-lane shuffles
        // cannot do; this permute puts them in the right half first.
        const V t = _mm256_permute2f128_ps(a, b, 0x21);               // a4 a5 a6 a7 | b0 b1 b2 b3
        const V u = _mm256_shuffle_ps(a, t, _MM_SHUFFLE(0, 0, 3, 3)); // a3 a3 a4 a4 | a7 a7 b0 b0
        return _mm256_shuffle_ps(a, u, _MM_SHUFFLE(2, 0, 2, 1));      // a1 a2 a3 a4 | a5 a6 a7 b0
    }

    // [p7, x0 .. x6]
    static V shiftInFromPrevious(V p, V x) {
        // Here p7 must cross to the lower half and x3 to the upper, hence the permute before the
        // in-lane shuffles.
        const V t = _mm256_permute2f128_ps(p, x, 0x21);               // p4 p5 p6 p7 | x0 x1 x2 x3
        const V u = _mm256_shuffle_ps(t, x, _MM_SHUFFLE(0, 0, 3, 3)); // p7 p7 x0 x0 | x3 x3 x4 x4
        return _mm256_shuffle_ps(u, x, _MM_SHUFFLE(2, 1, 2, 0));      // p7 x0 x1 x2 | x3 x4 x5 x6
    }

    static void interleave(V re, V im, V& a, V& b) {
        // Unpacking works per half, so lo is r0 i0 r1 i1 | r4 i4 r5 i5 and hi has points 2, 3 | 6,
        // 7; the permutes restore order, points 0-3 in a and 4-7 in b.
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

    // The halves go where deinterleave's lane permutes would put them, so
    // that only the in-lane shuffles remain.
    static void loadPairs(const float* p, V& a, V& b) {
        // a gets p[0..3] | p[8..11] and b gets p[4..7] | p[12..15], so neither is in memory order.
        // Pass them to splitPairs: deinterleave would permute the halves again and scramble the
        // points.
        a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 8), 1);
        b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 12), 1);
    }

    static void splitPairs(V a, V b, V& re, V& im) {
        re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }

    // Halves swapped as they are loaded: one in-lane shuffle remains.
    static V loadReversed(const float* p) {
        const V swapped = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p), 1);
        return _mm256_permute_ps(swapped, _MM_SHUFFLE(0, 1, 2, 3));
    }

    static void loadPointsReversed(const float* p, V& re, V& im) {
        // Eight complex points come out last first: re is p[14], p[12] .. p[0] and im is p[15],
        // p[13] .. p[1].
        const V a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 8)), _mm_loadu_ps(p), 1);
        const V b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 12)), _mm_loadu_ps(p + 4), 1);
        re = _mm256_shuffle_ps(b, a, _MM_SHUFFLE(0, 2, 0, 2));
        im = _mm256_shuffle_ps(b, a, _MM_SHUFFLE(1, 3, 1, 3));
    }

    // Transposes in place: element m of r[k] ends up as element k of r[m]. The u values hold two
    // half columns each, u0 those of columns 0 and 4, and the final permutes join them with the
    // matching half from rows 4 to 7. All rows are read before r[0] is overwritten.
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

    // Lane m's group to z + offsets[m]: one block per 8-point group.
    static void storeGroups(float* z, const int* offsets, V (&r)[8], V (&i)[8]) {
        // On entry r[k] and i[k] hold point k of eight groups, one group per lane; after
        // transposing, r[m] and i[m] hold all eight points of group m. The caller's arrays are
        // overwritten.
        transpose8(r);
        transpose8(i);
        for (int m = 0; m < 8; ++m) {
            // Offsets count floats, not points. Each group takes 16 floats, eight real parts and
            // then eight imaginary parts, so the target ranges must not overlap.
            float* block = z + offsets[m];
            _mm256_storeu_ps(block, r[m]);
            _mm256_storeu_ps(block + 8, i[m]);
        }
    }

    // Clears the upper register halves, since leaving them dirty can slow down SSE code that runs
    // afterwards on some processors.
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

// The window is the second parameter here but the last argument of the template; both it and
// stages are const float pointers, so a swap would compile unnoticed.
void vz_fft_forward_avx_windowed(const float* in, const float* window, float* out, int N, const float* costab,
                                 const int* bitrev, const float* stages) {
    vz_fft_vector::forward<Lanes8>(in, out, N, costab, bitrev, stages, window);
}

void vz_fft_inverse_avx_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                               const float* stages) {
    vz_fft_vector::inverse<Lanes8>(in, out, N, costab, bitrev, stages);
}

// With H = 480, W = 960 and N = 1024, pad is 32 and both H and pad are multiples of 16, so this
// kernel applies. H = 120, W = 240 and N = 256 give pad 8, which fits only the SSE2 step.
void vz_fft_inverse_avx_overlap(const float* in, float* work, float* ola, const float* window, int H, int pad,
                                const float* gain, int N, const float* costab, const int* bitrev, const float* stages) {
    vz_fft_vector::inverseOverlap<Lanes8>(in, work, ola, window, H, pad, gain, N, costab, bitrev, stages);
}

int vz_fft_avx_usable(void) {
    // Fills in the processor data that the next call reads; needed if this runs before static
    // constructors, and harmless when repeated.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? 1 : 0;
}

#pragma GCC pop_options

#else

// Without the compiler support the AVX kernels are never selected.
int vz_fft_avx_usable(void) { return 0; }
// The empty bodies keep references to these names linking; a call would return with its output
// buffer untouched.
void vz_fft_forward_avx(const float*, float*, int, const float*, const int*) {}
void vz_fft_inverse_avx(const float*, float*, int, const float*, const int*) {}
void vz_fft_forward_avx_staged(const float*, float*, int, const float*, const int*, const float*) {}
void vz_fft_forward_avx_windowed(const float*, const float*, float*, int, const float*, const int*, const float*) {}
void vz_fft_inverse_avx_overlap(const float*, float*, float*, const float*, int, int, const float*, int, const float*,
                                const int*, const float*) {}
void vz_fft_inverse_avx_staged(const float*, float*, int, const float*, const int*, const float*) {}

#endif
