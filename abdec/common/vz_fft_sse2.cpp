// SSE2 transform kernels: the vector kernels of vz_fft_vector.h on four
// lanes, the width every x86-64 processor has.
#include "abdec/common/vz_fft_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "abdec/common/vz_fft_vector.h"

namespace {

// Supplies the same set of vector operations as the AVX kernels, on four floats, and instantiates
// the shared transform templates with them. A shuffle here reaches all four lanes, so no exchange
// of halves is needed, but a group of eight points takes two vectors for its real parts and two
// for its imaginary parts. The operations hold no state, and each exported function just picks a
// template and says whether a stage table and a window go with it.
struct Lanes4 {
    typedef __m128 V;
    static constexpr int W = 4;

    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    // The mask has just the sign bit set, the same bit pattern as -0.0f, so zeros change sign as
    // well.
    static V negate(V x) { return _mm_xor_ps(x, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)))); }
    static V set1(float x) { return _mm_set1_ps(x); }
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V x) { _mm_storeu_ps(p, x); }

    static V reverse(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)); }

    static V passFirst(V t, V b) {
        // SSE2 has no blend instruction, so the mask keeps lane 0 of b and andnot keeps lanes 1 to
        // 3 of t.
        const V lane0 = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
        return _mm_or_ps(_mm_and_ps(lane0, b), _mm_andnot_ps(lane0, t));
    }

    static V loadStrided(const float* table, int stride) {
        // Picks entries 0 2 4 6 out of two loads; table[7] is read though not used, so eight
        // floats must be readable.
        if (stride == 2) return _mm_shuffle_ps(_mm_loadu_ps(table), _mm_loadu_ps(table + 4), _MM_SHUFFLE(2, 0, 2, 0));
        return _mm_setr_ps(table[0], table[stride], table[2 * stride], table[3 * stride]);
    }

    static V lastLane(float x) { return _mm_setr_ps(0.0f, 0.0f, 0.0f, x); }

    // [a1 a2 a3 b0]
    static V shiftInFromNext(V a, V b) {
        // Lane 0 of a is not needed, so b0 takes its place, giving b0 a1 a2 a3; rotating down by
        // one lane then moves b0 to the end.
        const V t = _mm_move_ss(a, b);
        return _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
    }

    // [p3 x0 x1 x2]
    static V shiftInFromPrevious(V p, V x) {
        // Rotating up gives x3 x0 x1 x2, and p3 then replaces x3 in lane 0.
        const V rotated = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 1, 0, 3));
        return _mm_move_ss(rotated, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    }

    static void interleave(V re, V im, V& a, V& b) {
        // a receives r0 i0 r1 i1 and b receives r2 i2 r3 i3, the packed order of complex points;
        // deinterleave undoes this.
        a = _mm_unpacklo_ps(re, im);
        b = _mm_unpackhi_ps(re, im);
    }

    static void deinterleave(V a, V b, V& re, V& im) {
        re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }

    // With four lanes the pairs stay in memory order, which is why splitPairs can simply be
    // deinterleave. Code shared with the eight-lane version must still use splitPairs on them,
    // because the order differs there.
    static void loadPairs(const float* p, V& a, V& b) {
        a = _mm_loadu_ps(p);
        b = _mm_loadu_ps(p + 4);
    }

    static void splitPairs(V a, V b, V& re, V& im) { deinterleave(a, b, re, im); }

    static V loadReversed(const float* p) { return reverse(_mm_loadu_ps(p)); }

    static void loadPointsReversed(const float* p, V& re, V& im) {
        // Four points come out last first: re is p[6] p[4] p[2] p[0] and im is p[7] p[5] p[3]
        // p[1].
        const V a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
        re = _mm_shuffle_ps(b, a, _MM_SHUFFLE(0, 2, 0, 2));
        im = _mm_shuffle_ps(b, a, _MM_SHUFFLE(1, 3, 1, 3));
    }

    // Lane m's group to z + offsets[m], where it fills two blocks.
    static void storeGroups(float* z, const int* offsets, V (&r)[8], V (&i)[8]) {
        // Points 0-3 and 4-7 are transposed separately, so afterwards r[m] holds the first four
        // real parts of group m and r[m + 4] the last four.
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        _MM_TRANSPOSE4_PS(r[4], r[5], r[6], r[7]);
        _MM_TRANSPOSE4_PS(i[0], i[1], i[2], i[3]);
        _MM_TRANSPOSE4_PS(i[4], i[5], i[6], i[7]);
        for (int m = 0; m < 4; ++m) {
            // For m = 1 the order is r[1], i[1], r[5], i[5] at floats 0, 4, 8 and 12. Real and
            // imaginary parts alternate every four floats here but every eight in the AVX version,
            // so half-finished data of one cannot be continued by the other.
            float* block = z + offsets[m];
            _mm_storeu_ps(block, r[m]);
            _mm_storeu_ps(block + 4, i[m]);
            _mm_storeu_ps(block + 8, r[m + 4]);
            _mm_storeu_ps(block + 12, i[m + 4]);
        }
    }

    // There are no upper halves to clear at this width; the empty function keeps the interface
    // equal to that of Lanes8.
    static void finish() {}
};

} // namespace

// Both null arguments matter: no stage table, so twiddles are taken from costab, and no window, so
// samples enter unscaled.
void vz_fft_forward_sse2(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    vz_fft_vector::forward<Lanes4>(in, out, N, costab, bitrev, nullptr, nullptr);
}

void vz_fft_inverse_sse2(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    vz_fft_vector::inverse<Lanes4>(in, out, N, costab, bitrev, nullptr);
}

void vz_fft_forward_sse2_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                                const float* stages) {
    vz_fft_vector::forward<Lanes4>(in, out, N, costab, bitrev, stages, nullptr);
}

// The transform is built in work, while ola carries sums from one hop to the next, so the two must
// be separate buffers.
void vz_fft_inverse_sse2_overlap(const float* in, float* work, float* ola, const float* window, int H, int pad,
                                 const float* gain, int N, const float* costab, const int* bitrev,
                                 const float* stages) {
    vz_fft_vector::inverseOverlap<Lanes4>(in, work, ola, window, H, pad, gain, N, costab, bitrev, stages);
}

void vz_fft_forward_sse2_windowed(const float* in, const float* window, float* out, int N, const float* costab,
                                  const int* bitrev, const float* stages) {
    vz_fft_vector::forward<Lanes4>(in, out, N, costab, bitrev, stages, window);
}

void vz_fft_inverse_sse2_staged(const float* in, float* out, int N, const float* costab, const int* bitrev,
                                const float* stages) {
    vz_fft_vector::inverse<Lanes4>(in, out, N, costab, bitrev, stages);
}

#endif /* __SSE2__ */
