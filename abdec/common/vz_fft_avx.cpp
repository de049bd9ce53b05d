// AVX transform kernels, chosen at run time on processors that have AVX.
//
// The same scheme as the SSE2 kernels with eight points per block: each
// block of 16 floats holds eight real parts, then the eight imaginary parts
// of the same points, and occupies the same floats as those points would in
// the interleaved layout. One vector carries eight butterflies with the same
// operations, in the same order, as a scalar butterfly (AVX alone, no fused
// multiply-add), so results equal the other kernels bit for bit.
//
// Loop order: gather fused with the first three stages (eight 8-point
// groups side by side, one group per lane), later stages two at a time with
// the twiddle block outermost, then the real split.
#include "abdec/common/vz_fft_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

namespace {

typedef __m256 V;

inline V negate(V x) { return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f)); }

// Lane order 7 .. 0.
inline V reverse(V x) {
    V swapped = _mm256_permute2f128_ps(x, x, 0x01);
    return _mm256_permute_ps(swapped, _MM_SHUFFLE(0, 1, 2, 3));
}

// Eight floats of an interleaved (re, im) run of eight points, split into
// real and imaginary parts in point order.
inline void deinterleave(V a, V b, V& re, V& im) {
    V lo = _mm256_permute2f128_ps(a, b, 0x20);
    V hi = _mm256_permute2f128_ps(a, b, 0x31);
    re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

// Inverse of deinterleave: a = points 0-3, b = points 4-7, interleaved.
inline void interleave(V re, V im, V& a, V& b) {
    V lo = _mm256_unpacklo_ps(re, im);
    V hi = _mm256_unpackhi_ps(re, im);
    a = _mm256_permute2f128_ps(lo, hi, 0x20);
    b = _mm256_permute2f128_ps(lo, hi, 0x31);
}

inline void transpose8(V (&r)[8]) {
    V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    V t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    V t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    V u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    V u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    V u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    V u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

inline void butterfly(V& ar, V& ai, V& br, V& bi) {
    V sr = _mm256_add_ps(ar, br), si = _mm256_add_ps(ai, bi);
    br = _mm256_sub_ps(ar, br);
    bi = _mm256_sub_ps(ai, bi);
    ar = sr;
    ai = si;
}

// t = b * w, lane 0 passing b through when `first` is set (butterfly 0 of a
// group takes no twiddle).
inline void twiddled(V br, V bi, V wr, V wi, bool first, V& tr, V& ti) {
    tr = _mm256_sub_ps(_mm256_mul_ps(br, wr), _mm256_mul_ps(bi, wi));
    ti = _mm256_add_ps(_mm256_mul_ps(br, wi), _mm256_mul_ps(bi, wr));
    if (first) {
        tr = _mm256_blend_ps(tr, br, 0x01);
        ti = _mm256_blend_ps(ti, bi, 0x01);
    }
}

inline void butterfly(V& ar, V& ai, V& br, V& bi, V wr, V wi) {
    V tr, ti;
    twiddled(br, bi, wr, wi, false, tr, ti);
    br = _mm256_sub_ps(ar, tr);
    bi = _mm256_sub_ps(ai, ti);
    ar = _mm256_add_ps(ar, tr);
    ai = _mm256_add_ps(ai, ti);
}

template <bool Inverse>
inline void broadcastTwiddle(const float* costab, int quarter, int index, V& wr, V& wi) {
    wr = _mm256_set1_ps(costab[index]);
    wi = _mm256_set1_ps(Inverse ? -costab[index + quarter] : costab[index + quarter]);
}

// Spans 1, 2 and 4 on eight 8-point groups, one group per lane.
template <bool Inverse>
inline void firstThreeStages(V (&r)[8], V (&i)[8], const float* costab, int N) {
    const int quarter = N / 4;
    for (int p = 0; p < 8; p += 2) butterfly(r[p], i[p], r[p + 1], i[p + 1]);
    V wr, wi;
    broadcastTwiddle<Inverse>(costab, quarter, N / 4, wr, wi);
    butterfly(r[0], i[0], r[2], i[2]);
    butterfly(r[1], i[1], r[3], i[3], wr, wi);
    butterfly(r[4], i[4], r[6], i[6]);
    butterfly(r[5], i[5], r[7], i[7], wr, wi);
    butterfly(r[0], i[0], r[4], i[4]);
    broadcastTwiddle<Inverse>(costab, quarter, N / 8, wr, wi);
    butterfly(r[1], i[1], r[5], i[5], wr, wi);
    broadcastTwiddle<Inverse>(costab, quarter, 2 * (N / 8), wr, wi);
    butterfly(r[2], i[2], r[6], i[6], wr, wi);
    broadcastTwiddle<Inverse>(costab, quarter, 3 * (N / 8), wr, wi);
    butterfly(r[3], i[3], r[7], i[7], wr, wi);
}

// Group first + m (lane m) becomes block first + m.
inline void storeGroupsAsBlocks(float* z, int first, V (&r)[8], V (&i)[8]) {
    transpose8(r);
    transpose8(i);
    float* block = z + 16 * first;
    for (int m = 0; m < 8; ++m, block += 16) {
        _mm256_storeu_ps(block, r[m]);
        _mm256_storeu_ps(block + 8, i[m]);
    }
}

// table[l * stride], l = 0 .. 7.
inline V loadStrided(const float* table, int stride) {
    if (stride == 2) {
        V a = _mm256_loadu_ps(table), b = _mm256_loadu_ps(table + 8);
        V lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
        return _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    }
    return _mm256_setr_ps(table[0], table[stride], table[2 * stride], table[3 * stride], table[4 * stride],
                          table[5 * stride], table[6 * stride], table[7 * stride]);
}

template <bool Inverse>
inline void twiddles(const float* costab, int quarter, int j0, int stride, V& wr, V& wi) {
    wr = loadStrided(costab + j0 * stride, stride);
    wi = loadStrided(costab + j0 * stride + quarter, stride);
    if (Inverse) wi = negate(wi);
}

template <bool Inverse>
void singleStage(float* z, int M, int N, int b, const float* costab) {
    const int quarter = N / 4, stride = N / (2 * b);
    for (int jb = 0; jb < b / 8; ++jb) {
        V wr, wi;
        twiddles<Inverse>(costab, quarter, 8 * jb, stride, wr, wi);
        const bool first = jb == 0;
        for (int g = 0; g < M; g += 2 * b) {
            float* top = z + 2 * g + 16 * jb;
            float* bot = top + 2 * b;
            V ar = _mm256_loadu_ps(top), ai = _mm256_loadu_ps(top + 8);
            V tr, ti;
            twiddled(_mm256_loadu_ps(bot), _mm256_loadu_ps(bot + 8), wr, wi, first, tr, ti);
            _mm256_storeu_ps(top, _mm256_add_ps(ar, tr));
            _mm256_storeu_ps(top + 8, _mm256_add_ps(ai, ti));
            _mm256_storeu_ps(bot, _mm256_sub_ps(ar, tr));
            _mm256_storeu_ps(bot + 8, _mm256_sub_ps(ai, ti));
        }
    }
}

// Spans b and 2b in one pass over the points g + j, g + b + j, g + 2b + j,
// g + 3b + j of each 4b-point group.
template <bool Inverse>
void stagePair(float* z, int M, int N, int b, const float* costab) {
    const int quarter = N / 4, stride1 = N / (2 * b), stride2 = N / (4 * b);
    for (int jb = 0; jb < b / 8; ++jb) {
        const int j0 = 8 * jb;
        const bool first = jb == 0;
        V w1r, w1i, w2r, w2i, w3r, w3i;
        twiddles<Inverse>(costab, quarter, j0, stride1, w1r, w1i);
        twiddles<Inverse>(costab, quarter, j0, stride2, w2r, w2i);
        twiddles<Inverse>(costab, quarter, j0 + b, stride2, w3r, w3i);
        for (int g = 0; g < M; g += 4 * b) {
            float* p0 = z + 2 * g + 16 * jb;
            float* p1 = p0 + 2 * b;
            float* p2 = p1 + 2 * b;
            float* p3 = p2 + 2 * b;
            V ar = _mm256_loadu_ps(p0), ai = _mm256_loadu_ps(p0 + 8);
            V br = _mm256_loadu_ps(p1), bi = _mm256_loadu_ps(p1 + 8);
            V cr = _mm256_loadu_ps(p2), ci = _mm256_loadu_ps(p2 + 8);
            V dr = _mm256_loadu_ps(p3), di = _mm256_loadu_ps(p3 + 8);
            V tr, ti;
            twiddled(br, bi, w1r, w1i, first, tr, ti);
            br = _mm256_sub_ps(ar, tr);
            bi = _mm256_sub_ps(ai, ti);
            ar = _mm256_add_ps(ar, tr);
            ai = _mm256_add_ps(ai, ti);
            twiddled(dr, di, w1r, w1i, first, tr, ti);
            dr = _mm256_sub_ps(cr, tr);
            di = _mm256_sub_ps(ci, ti);
            cr = _mm256_add_ps(cr, tr);
            ci = _mm256_add_ps(ci, ti);

            twiddled(cr, ci, w2r, w2i, first, tr, ti);
            _mm256_storeu_ps(p0, _mm256_add_ps(ar, tr));
            _mm256_storeu_ps(p0 + 8, _mm256_add_ps(ai, ti));
            _mm256_storeu_ps(p2, _mm256_sub_ps(ar, tr));
            _mm256_storeu_ps(p2 + 8, _mm256_sub_ps(ai, ti));
            twiddled(dr, di, w3r, w3i, false, tr, ti);
            _mm256_storeu_ps(p1, _mm256_add_ps(br, tr));
            _mm256_storeu_ps(p1 + 8, _mm256_add_ps(bi, ti));
            _mm256_storeu_ps(p3, _mm256_sub_ps(br, tr));
            _mm256_storeu_ps(p3 + 8, _mm256_sub_ps(bi, ti));
        }
    }
}

template <bool Inverse>
void laterStages(float* z, int M, int N, const float* costab) {
    int b = 8;
    for (; 2 * b < M; b *= 4) stagePair<Inverse>(z, M, N, b, costab);
    if (b < M) singleStage<Inverse>(z, M, N, b, costab);
}

// Pair loads and stores go through 64-bit types that need no alignment:
// callers' buffers are only float-aligned.
inline __m128 loadPair(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline __m128 loadPairHigh(__m128 v, const float* p) {
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(p));
}

inline void storePairs(float* lo, float* hi, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(lo), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(hi), v);
}

// [a1 .. a7, b0]: the eight points that start one lane into a.
inline V shiftInFromNext(V a, V b) {
    V t = _mm256_permute2f128_ps(a, b, 0x21);                      // a4 a5 a6 a7 | b0 b1 b2 b3
    V u = _mm256_shuffle_ps(a, t, _MM_SHUFFLE(0, 0, 3, 3));        // a3 a3 a4 a4 | a7 a7 b0 b0
    return _mm256_shuffle_ps(a, u, _MM_SHUFFLE(2, 0, 2, 1));       // a1 a2 a3 a4 | a5 a6 a7 b0
}

// [p7, x0 .. x6]: x moved up one lane, with the last lane of p in front.
inline V shiftInFromPrevious(V p, V x) {
    V t = _mm256_permute2f128_ps(p, x, 0x21);                      // p4 p5 p6 p7 | x0 x1 x2 x3
    V u = _mm256_shuffle_ps(t, x, _MM_SHUFFLE(0, 0, 3, 3));        // p7 p7 x0 x0 | x3 x3 x4 x4
    return _mm256_shuffle_ps(u, x, _MM_SHUFFLE(2, 1, 2, 0));       // p7 x0 x1 x2 | x3 x4 x5 x6
}

} // namespace

void vz_fft_forward_avx(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    const int M = N / 2;
    const int quarter = N / 4;

    for (int G = 0; G < M / 8; G += 8) {
        V r[8], i[8];
        const int* br = bitrev + 8 * G;
        for (int p = 0; p < 8; ++p) {
            __m128 g01 = loadPairHigh(loadPair(in + br[p]), in + br[8 + p]);
            __m128 g23 = loadPairHigh(loadPair(in + br[16 + p]), in + br[24 + p]);
            __m128 g45 = loadPairHigh(loadPair(in + br[32 + p]), in + br[40 + p]);
            __m128 g67 = loadPairHigh(loadPair(in + br[48 + p]), in + br[56 + p]);
            V a = _mm256_insertf128_ps(_mm256_castps128_ps256(g01), g45, 1);
            V b = _mm256_insertf128_ps(_mm256_castps128_ps256(g23), g67, 1);
            r[p] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            i[p] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        }
        firstThreeStages<false>(r, i, costab, N);
        storeGroupsAsBlocks(out, G, r, i);
    }
    laterStages<false>(out, M, N, costab);

    // Real split, block q's slots 8q+1 .. 8q+8 against their mirrors in block
    // B-1-q; slot 8q+8 is carried into the next block's store, and slot M/2
    // (its own mirror) is fixed up at the end.
    const int B = M / 8;
    const float z0r = out[0], z0i = out[8];
    const float midr = out[M], midi = out[M + 8];
    const V half = _mm256_set1_ps(0.5f);
    V carryr = _mm256_setr_ps(0, 0, 0, 0, 0, 0, 0, z0r + z0i);
    V carryi = _mm256_setr_ps(0, 0, 0, 0, 0, 0, 0, z0r - z0i);
    for (int q = 0; q < B / 2; ++q) {
        float* cur = out + 16 * q;
        float* mirror = out + 16 * (B - 1 - q);
        V ar = shiftInFromNext(_mm256_loadu_ps(cur), _mm256_loadu_ps(cur + 16));
        V ai = shiftInFromNext(_mm256_loadu_ps(cur + 8), _mm256_loadu_ps(cur + 24));
        V br = reverse(_mm256_loadu_ps(mirror));
        V bi = reverse(_mm256_loadu_ps(mirror + 8));
        V tr = _mm256_loadu_ps(costab + 8 * q + 1);
        V ti = _mm256_loadu_ps(costab + 8 * q + 1 + quarter);

        V er = _mm256_mul_ps(half, _mm256_add_ps(ar, br));
        V ei = _mm256_mul_ps(half, _mm256_sub_ps(ai, bi));
        V dr = _mm256_sub_ps(ar, br);
        V di = _mm256_add_ps(ai, bi);
        V orr = _mm256_mul_ps(half, di);
        V oi = negate(_mm256_mul_ps(half, dr));
        V pr = _mm256_sub_ps(_mm256_mul_ps(tr, orr), _mm256_mul_ps(ti, oi));
        V pi = _mm256_add_ps(_mm256_mul_ps(tr, oi), _mm256_mul_ps(ti, orr));
        V xr = _mm256_add_ps(er, pr);
        V xi = _mm256_add_ps(ei, pi);
        V yr = reverse(_mm256_sub_ps(er, pr));
        V yi = reverse(negate(_mm256_sub_ps(ei, pi)));

        V lr = shiftInFromPrevious(carryr, xr);
        V li = shiftInFromPrevious(carryi, xi);
        carryr = xr;
        carryi = xi;
        V a, b;
        interleave(lr, li, a, b);
        _mm256_storeu_ps(cur, a);
        _mm256_storeu_ps(cur + 8, b);
        interleave(yr, yi, a, b);
        _mm256_storeu_ps(mirror, a);
        _mm256_storeu_ps(mirror + 8, b);
    }
    out[M] = midr;
    out[M + 1] = -midi;
    _mm256_zeroupper();
}

void vz_fft_inverse_avx(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    const int M = N / 2;
    const int quarter = N / 4;
    const int B = M / 8;

    // Unsplit into bit-reversed positions (interleaved), eight slots and
    // their mirrors at a time; slot M/2 is rewritten afterwards.
    out[0] = in[0] + in[1];
    out[1] = in[0] - in[1];
    for (int q = 0; q < B / 2; ++q) {
        const float* a = in + 16 * q + 2;
        const float* m = in + 2 * M - 16 * q - 16;
        V ar, ai, br, bi;
        deinterleave(_mm256_loadu_ps(a), _mm256_loadu_ps(a + 8), ar, ai);
        deinterleave(_mm256_loadu_ps(m), _mm256_loadu_ps(m + 8), br, bi);
        br = reverse(br);
        bi = reverse(bi);
        V vr = _mm256_loadu_ps(costab + 8 * q + 1);
        V vi = negate(_mm256_loadu_ps(costab + 8 * q + 1 + quarter));

        V pr = _mm256_add_ps(ar, br);
        V pi = _mm256_sub_ps(ai, bi);
        V qr = _mm256_sub_ps(ar, br);
        V qi = _mm256_add_ps(ai, bi);
        V ur = _mm256_sub_ps(_mm256_mul_ps(vr, qr), _mm256_mul_ps(vi, qi));
        V ui = _mm256_add_ps(_mm256_mul_ps(vr, qi), _mm256_mul_ps(vi, qr));
        V zr = _mm256_sub_ps(pr, ui);
        V zi = _mm256_add_ps(pi, ur);
        V yr = _mm256_add_ps(pr, ui);
        V yi = negate(_mm256_sub_ps(pi, ur));

        const int* lo = bitrev + 8 * q + 1;
        const int* hi = bitrev + M - 8 * q - 1;
        V z03, z47, y03, y47;
        interleave(zr, zi, z03, z47);
        interleave(yr, yi, y03, y47);
        storePairs(out + lo[0], out + lo[1], _mm256_castps256_ps128(z03));
        storePairs(out + lo[2], out + lo[3], _mm256_extractf128_ps(z03, 1));
        storePairs(out + lo[4], out + lo[5], _mm256_castps256_ps128(z47));
        storePairs(out + lo[6], out + lo[7], _mm256_extractf128_ps(z47, 1));
        storePairs(out + hi[0], out + hi[-1], _mm256_castps256_ps128(y03));
        storePairs(out + hi[-2], out + hi[-3], _mm256_extractf128_ps(y03, 1));
        storePairs(out + hi[-4], out + hi[-5], _mm256_castps256_ps128(y47));
        storePairs(out + hi[-6], out + hi[-7], _mm256_extractf128_ps(y47, 1));
    }
    out[bitrev[quarter]] = 2.0f * in[2 * quarter];
    out[bitrev[quarter] + 1] = -2.0f * in[2 * quarter + 1];

    // First three stages in registers, converting to the block layout.
    for (int G = 0; G < M / 8; G += 8) {
        V r[8], i[8];
        const float* g = out + 16 * G;
        for (int m = 0; m < 8; ++m) deinterleave(_mm256_loadu_ps(g + 16 * m), _mm256_loadu_ps(g + 16 * m + 8), r[m], i[m]);
        transpose8(r); // now r[p] holds point p of the eight groups
        transpose8(i);
        firstThreeStages<true>(r, i, costab, N);
        storeGroupsAsBlocks(out, G, r, i);
    }
    laterStages<true>(out, M, N, costab);

    // Scale by 1/N and return to the interleaved layout.
    const V scale = _mm256_set1_ps(1.0f / static_cast<float>(N));
    for (int q = 0; q < B; ++q) {
        float* blk = out + 16 * q;
        V a, b;
        interleave(_mm256_mul_ps(_mm256_loadu_ps(blk), scale), _mm256_mul_ps(_mm256_loadu_ps(blk + 8), scale), a, b);
        _mm256_storeu_ps(blk, a);
        _mm256_storeu_ps(blk + 8, b);
    }
    _mm256_zeroupper();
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

#endif
