// SSE2 transform kernels.
//
// While the butterflies run, the N/2 complex points are kept in blocks of
// four: each block of 8 floats holds four real parts, then the four imaginary
// parts of the same points. A block occupies the same 8 floats as the four
// points it holds would in the interleaved (re, im) layout, so the gather,
// the real split and the final scaling convert between the two layouts in
// place, block by block. One vector then carries four butterflies with the
// same operations a scalar butterfly performs, in the same order, so the
// results equal the scalar kernels bit for bit.
//
// Loop order: the first three stages run in registers right after the
// gather (four 8-point groups side by side, one group per lane); later
// stages run twiddle block outermost, so each twiddle vector is built once
// and shared by every group of the stage.
#include "abdec/common/vz_fft_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

inline __m128 negate(__m128 x) {
    return _mm_xor_ps(x, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u))));
}

// Pair loads and stores go through 64-bit types that need no alignment:
// callers' buffers are only float-aligned.
inline __m128 loadPair(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline __m128 loadPairHigh(__m128 v, const float* p) {
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(p));
}

inline void storePairLow(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }

inline void storePairHigh(float* p, __m128 v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }

inline __m128 reverse(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)); }

// Butterfly without twiddle: (a, b) -> (a + b, a - b).
inline void butterfly(__m128& ar, __m128& ai, __m128& br, __m128& bi) {
    __m128 sr = _mm_add_ps(ar, br), si = _mm_add_ps(ai, bi);
    br = _mm_sub_ps(ar, br);
    bi = _mm_sub_ps(ai, bi);
    ar = sr;
    ai = si;
}

// t = b * w; (a, b) -> (a + t, a - t).
inline void butterfly(__m128& ar, __m128& ai, __m128& br, __m128& bi, __m128 wr, __m128 wi) {
    __m128 tr = _mm_sub_ps(_mm_mul_ps(br, wr), _mm_mul_ps(bi, wi));
    __m128 ti = _mm_add_ps(_mm_mul_ps(br, wi), _mm_mul_ps(bi, wr));
    br = _mm_sub_ps(ar, tr);
    bi = _mm_sub_ps(ai, ti);
    ar = _mm_add_ps(ar, tr);
    ai = _mm_add_ps(ai, ti);
}

// Twiddle of butterfly j at the given table stride (j N / 2b), broadcast.
template <bool Inverse>
inline void twiddle(const float* costab, int quarter, int index, __m128& wr, __m128& wi) {
    wr = _mm_set1_ps(costab[index]);
    wi = _mm_set1_ps(Inverse ? -costab[index + quarter] : costab[index + quarter]);
}

// Stages with spans 1, 2 and 4 on eight 8-point groups' worth of registers:
// r[p], i[p] hold point p of four groups, one group per lane.
template <bool Inverse>
inline void firstThreeStages(__m128 (&r)[8], __m128 (&i)[8], const float* costab, int N) {
    const int quarter = N / 4;
    for (int p = 0; p < 8; p += 2) butterfly(r[p], i[p], r[p + 1], i[p + 1]);

    __m128 wr, wi;
    twiddle<Inverse>(costab, quarter, N / 4, wr, wi);
    butterfly(r[0], i[0], r[2], i[2]);
    butterfly(r[1], i[1], r[3], i[3], wr, wi);
    butterfly(r[4], i[4], r[6], i[6]);
    butterfly(r[5], i[5], r[7], i[7], wr, wi);

    butterfly(r[0], i[0], r[4], i[4]);
    twiddle<Inverse>(costab, quarter, N / 8, wr, wi);
    butterfly(r[1], i[1], r[5], i[5], wr, wi);
    twiddle<Inverse>(costab, quarter, 2 * (N / 8), wr, wi);
    butterfly(r[2], i[2], r[6], i[6], wr, wi);
    twiddle<Inverse>(costab, quarter, 3 * (N / 8), wr, wi);
    butterfly(r[3], i[3], r[7], i[7], wr, wi);
}

// Stores four 8-point groups (one per lane) as blocks 2G, 2G + 1 for
// G = first .. first + 3.
inline void storeGroupsAsBlocks(float* z, int first, __m128 (&r)[8], __m128 (&i)[8]) {
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    _MM_TRANSPOSE4_PS(r[4], r[5], r[6], r[7]);
    _MM_TRANSPOSE4_PS(i[0], i[1], i[2], i[3]);
    _MM_TRANSPOSE4_PS(i[4], i[5], i[6], i[7]);
    float* block = z + 16 * first;
    for (int m = 0; m < 4; ++m, block += 16) {
        _mm_storeu_ps(block, r[m]);
        _mm_storeu_ps(block + 4, i[m]);
        _mm_storeu_ps(block + 8, r[m + 4]);
        _mm_storeu_ps(block + 12, i[m + 4]);
    }
}

// Four twiddle components table[first + l * stride], l = 0 .. 3.
inline __m128 loadStrided(const float* table, int stride) {
    if (stride == 2)
        return _mm_shuffle_ps(_mm_loadu_ps(table), _mm_loadu_ps(table + 4), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_setr_ps(table[0], table[stride], table[2 * stride], table[3 * stride]);
}

// Twiddles e^(-+i pi j / b) for j = j0 .. j0 + 3, with table stride N / 2b.
template <bool Inverse>
inline void twiddles(const float* costab, int quarter, int j0, int stride, __m128& wr, __m128& wi) {
    wr = loadStrided(costab + j0 * stride, stride);
    wi = loadStrided(costab + j0 * stride + quarter, stride);
    if (Inverse) wi = negate(wi);
}

// t = b * w, except that lane 0 passes b through when `first` is set:
// butterfly 0 of every group takes no twiddle at all.
inline void twiddled(__m128 br, __m128 bi, __m128 wr, __m128 wi, bool first, __m128& tr, __m128& ti) {
    tr = _mm_sub_ps(_mm_mul_ps(br, wr), _mm_mul_ps(bi, wi));
    ti = _mm_add_ps(_mm_mul_ps(br, wi), _mm_mul_ps(bi, wr));
    if (first) {
        const __m128 lane0 = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
        tr = _mm_or_ps(_mm_and_ps(lane0, br), _mm_andnot_ps(lane0, tr));
        ti = _mm_or_ps(_mm_and_ps(lane0, bi), _mm_andnot_ps(lane0, ti));
    }
}

inline void butterflyBlocks(float* top, float* bot, __m128 wr, __m128 wi, bool first) {
    __m128 ar = _mm_loadu_ps(top), ai = _mm_loadu_ps(top + 4);
    __m128 tr, ti;
    twiddled(_mm_loadu_ps(bot), _mm_loadu_ps(bot + 4), wr, wi, first, tr, ti);
    _mm_storeu_ps(top, _mm_add_ps(ar, tr));
    _mm_storeu_ps(top + 4, _mm_add_ps(ai, ti));
    _mm_storeu_ps(bot, _mm_sub_ps(ar, tr));
    _mm_storeu_ps(bot + 4, _mm_sub_ps(ai, ti));
}

// One stage of span b (b >= 8) on the block layout.
template <bool Inverse>
void singleStage(float* z, int M, int N, int b, const float* costab) {
    const int quarter = N / 4, stride = N / (2 * b);
    for (int jb = 0; jb < b / 4; ++jb) {
        __m128 wr, wi;
        twiddles<Inverse>(costab, quarter, 4 * jb, stride, wr, wi);
        for (int g = 0; g < M; g += 2 * b) {
            float* top = z + 2 * g + 8 * jb;
            butterflyBlocks(top, top + 2 * b, wr, wi, jb == 0);
        }
    }
}

// Stages of span b and 2b (b >= 8, 2b < M) in one pass: for each j the four
// points g + j, g + b + j, g + 2b + j, g + 3b + j of a 4b-point group go
// through both stages in registers.
template <bool Inverse>
void stagePair(float* z, int M, int N, int b, const float* costab) {
    const int quarter = N / 4, stride1 = N / (2 * b), stride2 = N / (4 * b);
    for (int jb = 0; jb < b / 4; ++jb) {
        const int j0 = 4 * jb;
        const bool first = jb == 0;
        __m128 w1r, w1i, w2r, w2i, w3r, w3i;
        twiddles<Inverse>(costab, quarter, j0, stride1, w1r, w1i);      // span b, point j
        twiddles<Inverse>(costab, quarter, j0, stride2, w2r, w2i);      // span 2b, point j
        twiddles<Inverse>(costab, quarter, j0 + b, stride2, w3r, w3i);  // span 2b, point b + j
        for (int g = 0; g < M; g += 4 * b) {
            float* p0 = z + 2 * g + 8 * jb;
            float* p1 = p0 + 2 * b;
            float* p2 = p1 + 2 * b;
            float* p3 = p2 + 2 * b;
            __m128 ar = _mm_loadu_ps(p0), ai = _mm_loadu_ps(p0 + 4);
            __m128 br = _mm_loadu_ps(p1), bi = _mm_loadu_ps(p1 + 4);
            __m128 cr = _mm_loadu_ps(p2), ci = _mm_loadu_ps(p2 + 4);
            __m128 dr = _mm_loadu_ps(p3), di = _mm_loadu_ps(p3 + 4);
            __m128 tr, ti;
            twiddled(br, bi, w1r, w1i, first, tr, ti);
            br = _mm_sub_ps(ar, tr);
            bi = _mm_sub_ps(ai, ti);
            ar = _mm_add_ps(ar, tr);
            ai = _mm_add_ps(ai, ti);
            twiddled(dr, di, w1r, w1i, first, tr, ti);
            dr = _mm_sub_ps(cr, tr);
            di = _mm_sub_ps(ci, ti);
            cr = _mm_add_ps(cr, tr);
            ci = _mm_add_ps(ci, ti);

            twiddled(cr, ci, w2r, w2i, first, tr, ti);
            _mm_storeu_ps(p0, _mm_add_ps(ar, tr));
            _mm_storeu_ps(p0 + 4, _mm_add_ps(ai, ti));
            _mm_storeu_ps(p2, _mm_sub_ps(ar, tr));
            _mm_storeu_ps(p2 + 4, _mm_sub_ps(ai, ti));
            twiddled(dr, di, w3r, w3i, false, tr, ti);
            _mm_storeu_ps(p1, _mm_add_ps(br, tr));
            _mm_storeu_ps(p1 + 4, _mm_add_ps(bi, ti));
            _mm_storeu_ps(p3, _mm_sub_ps(br, tr));
            _mm_storeu_ps(p3 + 4, _mm_sub_ps(bi, ti));
        }
    }
}

// Remaining stages (spans 8 .. M/2) on the block layout, two at a time.
template <bool Inverse>
void laterStages(float* z, int M, int N, const float* costab) {
    int b = 8;
    for (; 2 * b < M; b *= 4) stagePair<Inverse>(z, M, N, b, costab);
    if (b < M) singleStage<Inverse>(z, M, N, b, costab);
}

} // namespace

void vz_fft_forward_sse2(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    const int M = N / 2;
    const int quarter = N / 4;

    // Gather in bit-reversed order straight into registers, four 8-point
    // groups at a time, one group per lane.
    for (int G = 0; G < M / 8; G += 4) {
        __m128 r[8], i[8];
        const int* br = bitrev + 8 * G;
        for (int p = 0; p < 8; ++p) {
            __m128 lo = loadPairHigh(loadPair(in + br[p]), in + br[8 + p]);
            __m128 hi = loadPairHigh(loadPair(in + br[16 + p]), in + br[24 + p]);
            r[p] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            i[p] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        }
        firstThreeStages<false>(r, i, costab, N);
        storeGroupsAsBlocks(out, G, r, i);
    }
    laterStages<false>(out, M, N, costab);

    // Real split, from blocks to the interleaved packed spectrum. Iteration
    // q takes slots k = 4q+1 .. 4q+4 (block q lanes 1-3, block q+1 lane 0)
    // and their mirrors M-k (block B-1-q, reversed). It writes block q whole,
    // so slot 4q+4 is carried into the next iteration; slot M/2 is its own
    // mirror and is fixed up at the end.
    const int B = M / 4;
    const float z0r = out[0], z0i = out[4];
    const float midr = out[M], midi = out[M + 4];
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 carryr = _mm_set_ss(z0r + z0i);
    __m128 carryi = _mm_set_ss(z0r - z0i);
    for (int q = 0; q < B / 2; ++q) {
        float* cur = out + 8 * q;
        float* mirror = out + 8 * (B - 1 - q);
        __m128 ar = _mm_move_ss(_mm_loadu_ps(cur), _mm_load_ss(cur + 8));
        __m128 ai = _mm_move_ss(_mm_loadu_ps(cur + 4), _mm_load_ss(cur + 12));
        ar = _mm_shuffle_ps(ar, ar, _MM_SHUFFLE(0, 3, 2, 1));
        ai = _mm_shuffle_ps(ai, ai, _MM_SHUFFLE(0, 3, 2, 1));
        __m128 br = reverse(_mm_loadu_ps(mirror));
        __m128 bi = reverse(_mm_loadu_ps(mirror + 4));
        __m128 tr = _mm_loadu_ps(costab + 4 * q + 1);
        __m128 ti = _mm_loadu_ps(costab + 4 * q + 1 + quarter);

        __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br));
        __m128 ei = _mm_mul_ps(half, _mm_sub_ps(ai, bi));
        __m128 dr = _mm_sub_ps(ar, br);
        __m128 di = _mm_add_ps(ai, bi);
        __m128 orr = _mm_mul_ps(half, di);
        __m128 oi = negate(_mm_mul_ps(half, dr));
        __m128 pr = _mm_sub_ps(_mm_mul_ps(tr, orr), _mm_mul_ps(ti, oi));
        __m128 pi = _mm_add_ps(_mm_mul_ps(tr, oi), _mm_mul_ps(ti, orr));
        __m128 xr = _mm_add_ps(er, pr);
        __m128 xi = _mm_add_ps(ei, pi);
        __m128 yr = reverse(_mm_sub_ps(er, pr));
        __m128 yi = reverse(negate(_mm_sub_ps(ei, pi)));

        __m128 shr = _mm_shuffle_ps(xr, xr, _MM_SHUFFLE(2, 1, 0, 3));
        __m128 shi = _mm_shuffle_ps(xi, xi, _MM_SHUFFLE(2, 1, 0, 3));
        __m128 lr = _mm_move_ss(shr, carryr);
        __m128 li = _mm_move_ss(shi, carryi);
        carryr = shr;
        carryi = shi;
        _mm_storeu_ps(cur, _mm_unpacklo_ps(lr, li));
        _mm_storeu_ps(cur + 4, _mm_unpackhi_ps(lr, li));
        _mm_storeu_ps(mirror, _mm_unpacklo_ps(yr, yi));
        _mm_storeu_ps(mirror + 4, _mm_unpackhi_ps(yr, yi));
    }
    out[M] = midr;
    out[M + 1] = -midi;
}

void vz_fft_inverse_sse2(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    const int M = N / 2;
    const int quarter = N / 4;
    const int B = M / 4;

    // Unsplit into bit-reversed positions (interleaved layout). Iteration q
    // takes slots k = 4q+1 .. 4q+4 and their mirrors M-k; slot M/2, its own
    // mirror, is overwritten with its proper value afterwards.
    out[0] = in[0] + in[1];
    out[1] = in[0] - in[1];
    for (int q = 0; q < B / 2; ++q) {
        const float* a = in + 8 * q + 2;
        const float* m = in + 2 * M - 8 * q - 8;
        __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4);
        __m128 b0 = _mm_loadu_ps(m), b1 = _mm_loadu_ps(m + 4);
        __m128 ar = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 ai = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 br = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(0, 2, 0, 2));
        __m128 bi = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(1, 3, 1, 3));
        __m128 vr = _mm_loadu_ps(costab + 4 * q + 1);
        __m128 vi = negate(_mm_loadu_ps(costab + 4 * q + 1 + quarter));

        __m128 pr = _mm_add_ps(ar, br);
        __m128 pi = _mm_sub_ps(ai, bi);
        __m128 qr = _mm_sub_ps(ar, br);
        __m128 qi = _mm_add_ps(ai, bi);
        __m128 ur = _mm_sub_ps(_mm_mul_ps(vr, qr), _mm_mul_ps(vi, qi));
        __m128 ui = _mm_add_ps(_mm_mul_ps(vr, qi), _mm_mul_ps(vi, qr));
        __m128 zr = _mm_sub_ps(pr, ui);
        __m128 zi = _mm_add_ps(pi, ur);
        __m128 yr = _mm_add_ps(pr, ui);
        __m128 yi = negate(_mm_sub_ps(pi, ur));

        const int* lo = bitrev + 4 * q + 1;
        const int* hi = bitrev + M - 4 * q - 1;
        __m128 z01 = _mm_unpacklo_ps(zr, zi), z23 = _mm_unpackhi_ps(zr, zi);
        __m128 y01 = _mm_unpacklo_ps(yr, yi), y23 = _mm_unpackhi_ps(yr, yi);
        storePairLow(out + lo[0], z01);
        storePairHigh(out + lo[1], z01);
        storePairLow(out + lo[2], z23);
        storePairHigh(out + lo[3], z23);
        storePairLow(out + hi[0], y01);
        storePairHigh(out + hi[-1], y01);
        storePairLow(out + hi[-2], y23);
        storePairHigh(out + hi[-3], y23);
    }
    out[bitrev[quarter]] = 2.0f * in[2 * quarter];
    out[bitrev[quarter] + 1] = -2.0f * in[2 * quarter + 1];

    // First three stages in registers, converting to the block layout.
    for (int G = 0; G < M / 8; G += 4) {
        __m128 r[8], i[8];
        const float* g = out + 16 * G;
        for (int p = 0; p < 8; p += 2) {
            __m128 u0 = _mm_loadu_ps(g + 2 * p), u1 = _mm_loadu_ps(g + 16 + 2 * p);
            __m128 u2 = _mm_loadu_ps(g + 32 + 2 * p), u3 = _mm_loadu_ps(g + 48 + 2 * p);
            __m128 t0 = _mm_unpacklo_ps(u0, u1), t1 = _mm_unpacklo_ps(u2, u3);
            __m128 t2 = _mm_unpackhi_ps(u0, u1), t3 = _mm_unpackhi_ps(u2, u3);
            r[p] = _mm_movelh_ps(t0, t1);
            i[p] = _mm_movehl_ps(t1, t0);
            r[p + 1] = _mm_movelh_ps(t2, t3);
            i[p + 1] = _mm_movehl_ps(t3, t2);
        }
        firstThreeStages<true>(r, i, costab, N);
        storeGroupsAsBlocks(out, G, r, i);
    }
    laterStages<true>(out, M, N, costab);

    // Scale by 1/N and return to the interleaved layout: sample 2m is Re z[m].
    const __m128 scale = _mm_set1_ps(1.0f / static_cast<float>(N));
    for (int q = 0; q < B; ++q) {
        float* blk = out + 8 * q;
        __m128 r = _mm_mul_ps(_mm_loadu_ps(blk), scale);
        __m128 i = _mm_mul_ps(_mm_loadu_ps(blk + 4), scale);
        _mm_storeu_ps(blk, _mm_unpacklo_ps(r, i));
        _mm_storeu_ps(blk + 4, _mm_unpackhi_ps(r, i));
    }
}

#endif /* __SSE2__ */
