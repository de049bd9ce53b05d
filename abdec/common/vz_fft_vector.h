/*
 * The vector transform kernels, written once over a lane type (internal to
 * the toolkit; included by vz_fft_sse2.cpp with four lanes and by
 * vz_fft_avx.cpp with eight, each compiled for its instruction set).
 *
 * While the butterflies run, the N/2 complex points are kept in blocks of W
 * (the lane count): each block of 2W floats holds W real parts, then the W
 * imaginary parts of the same points, and occupies the same floats as those
 * points would in the interleaved (re, im) layout. The gather, the real
 * split and the final scaling convert between the two layouts in place,
 * block by block. One vector carries W butterflies with the operations of a
 * scalar butterfly, in the same order (no fused multiply-add), so every
 * kernel equals the scalar one bit for bit.
 *
 * Loop order: the first three stages run in registers right after the
 * gather (W 8-point groups side by side, one group per lane); later stages
 * run two at a time with the twiddle block outermost, so each twiddle vector
 * is built once and shared by every group of the stage; then the real split.
 *
 * A lane type L provides, for its vector type L::V of L::W floats:
 *   add, sub, mul, negate, set1, load, store (unaligned)
 *   reverse(x)                 lanes in reverse order
 *   passFirst(t, b)            lane 0 from b, the others from t
 *   loadStrided(table, s)      table[l s], l = 0 .. W-1
 *   lastLane(x)                x in lane W-1, zeros elsewhere
 *   shiftInFromNext(a, b)      [a1 .. a(W-1), b0]
 *   shiftInFromPrevious(p, x)  [p(W-1), x0 .. x(W-2)]
 *   interleave(re, im, a, b)   (re, im) pairs: points 0 .. W/2-1 in a, the rest in b
 *   deinterleave(a, b, re, im) the inverse of interleave
 *   loadReversed(p)            reverse(load(p))
 *   loadPointsReversed(p, re, im)  deinterleave(load(p), load(p + W), re, im),
 *                              each of re, im reversed
 *   loadPairs(p, a, b), splitPairs(a, b, re, im)  deinterleave(load(p),
 *                              load(p + W), re, im) in two steps; loadPairs
 *                              places the floats as splitPairs needs them
 *   storeGroups(z, offsets, r, i)  lane l's 8-point group (point p in lane l
 *                              of r[p], i[p]) into its blocks at z + offsets[l]
 *   finish()                   leaves the vector unit as the caller expects
 */
#ifndef VZ_FFT_VECTOR_H
#define VZ_FFT_VECTOR_H

namespace vz_fft_vector {

// Butterfly without twiddle: (a, b) -> (a + b, a - b).
template <class L> inline void butterfly(typename L::V& ar, typename L::V& ai, typename L::V& br, typename L::V& bi) {
    typename L::V sr = L::add(ar, br), si = L::add(ai, bi);
    br = L::sub(ar, br);
    bi = L::sub(ai, bi);
    ar = sr;
    ai = si;
}

// t = b * w, except that lane 0 passes b through when `first` is set:
// butterfly 0 of every group takes no twiddle at all.
template <class L>
inline void twiddled(typename L::V br, typename L::V bi, typename L::V wr, typename L::V wi, bool first,
                     typename L::V& tr, typename L::V& ti) {
    tr = L::sub(L::mul(br, wr), L::mul(bi, wi));
    ti = L::add(L::mul(br, wi), L::mul(bi, wr));
    if (first) {
        tr = L::passFirst(tr, br);
        ti = L::passFirst(ti, bi);
    }
}

// t = b * w; (a, b) -> (a + t, a - t).
template <class L>
inline void butterfly(typename L::V& ar, typename L::V& ai, typename L::V& br, typename L::V& bi, typename L::V wr,
                      typename L::V wi) {
    typename L::V tr, ti;
    twiddled<L>(br, bi, wr, wi, false, tr, ti);
    br = L::sub(ar, tr);
    bi = L::sub(ai, ti);
    ar = L::add(ar, tr);
    ai = L::add(ai, ti);
}

// Twiddle e^(-+i pi j / b) at table index j N / 2b, broadcast.
template <class L, bool Inverse>
inline void broadcastTwiddle(const float* costab, int quarter, int index, typename L::V& wr, typename L::V& wi) {
    wr = L::set1(costab[index]);
    wi = L::set1(Inverse ? -costab[index + quarter] : costab[index + quarter]);
}

// Twiddles for j = j0 .. j0 + W-1, with table stride N / 2b.
template <class L, bool Inverse>
inline void twiddles(const float* costab, int quarter, int j0, int stride, typename L::V& wr, typename L::V& wi) {
    wr = L::loadStrided(costab + j0 * stride, stride);
    wi = L::loadStrided(costab + j0 * stride + quarter, stride);
    if (Inverse) wi = L::negate(wi);
}

// The stage table (vz_fft_kernels.h) holds the twiddles of the later stages
// in blocks of kStageBlock consecutive j: per block of a stage pair w1, w2,
// w3 (real parts, then imaginary parts, each kStageBlock floats), per block
// of a single stage w. Offset of the block holding j0 (a multiple of the
// lane count) in a pass whose blocks hold `vectors` vectors.
constexpr int kStageBlock = 8;
inline int stageBlock(int j0, int vectors) { return (j0 / kStageBlock) * vectors * kStageBlock + j0 % kStageBlock; }

// Stages with spans 1, 2 and 4 on W 8-point groups: r[p], i[p] hold point p
// of every group, one group per lane.
template <class L, bool Inverse>
inline void firstThreeStages(typename L::V (&r)[8], typename L::V (&i)[8], const float* costab, int N) {
    const int quarter = N / 4;
    for (int p = 0; p < 8; p += 2) butterfly<L>(r[p], i[p], r[p + 1], i[p + 1]);

    typename L::V wr, wi;
    broadcastTwiddle<L, Inverse>(costab, quarter, N / 4, wr, wi);
    butterfly<L>(r[0], i[0], r[2], i[2]);
    butterfly<L>(r[1], i[1], r[3], i[3], wr, wi);
    butterfly<L>(r[4], i[4], r[6], i[6]);
    butterfly<L>(r[5], i[5], r[7], i[7], wr, wi);

    butterfly<L>(r[0], i[0], r[4], i[4]);
    broadcastTwiddle<L, Inverse>(costab, quarter, N / 8, wr, wi);
    butterfly<L>(r[1], i[1], r[5], i[5], wr, wi);
    broadcastTwiddle<L, Inverse>(costab, quarter, 2 * (N / 8), wr, wi);
    butterfly<L>(r[2], i[2], r[6], i[6], wr, wi);
    broadcastTwiddle<L, Inverse>(costab, quarter, 3 * (N / 8), wr, wi);
    butterfly<L>(r[3], i[3], r[7], i[7], wr, wi);
}

// The points top and top + span (points j and b + j of a 2b-point group)
// through the stage of span b, twiddle (wr, wi); with First (j = 0 in lane
// 0) that butterfly takes none.
template <class L, bool First> inline void twoPoints(float* top, int span, typename L::V wr, typename L::V wi) {
    constexpr int W = L::W;
    float* bot = top + span;
    typename L::V ar = L::load(top), ai = L::load(top + W);
    typename L::V tr, ti;
    twiddled<L>(L::load(bot), L::load(bot + W), wr, wi, First, tr, ti);
    L::store(top, L::add(ar, tr));
    L::store(top + W, L::add(ai, ti));
    L::store(bot, L::sub(ar, tr));
    L::store(bot + W, L::sub(ai, ti));
}

// The twiddle of twoPoints for j = j0 .. j0 + W-1 of the stage of span b.
template <class L, bool Inverse>
inline void stageTwiddle(const float* costab, const float* tw, int N, int b, int j0, typename L::V& wr,
                         typename L::V& wi) {
    if (tw != nullptr) {
        const float* t = tw + stageBlock(j0, 2);
        wr = L::load(t);
        wi = L::load(t + kStageBlock);
        if (Inverse) wi = L::negate(wi);
    } else {
        twiddles<L, Inverse>(costab, N / 4, j0, N / (2 * b), wr, wi);
    }
}

// The stage of span b = M/2 (b >= 8; the kernels run a single stage only
// there, after the stage pairs) on the block layout; its twiddles from the
// stage table `tw` when given (vz_fft_stage_table). One group covers all
// points, so the pass is one loop over the twiddle blocks, the first (whose
// lane 0 takes no twiddle) apart.
template <class L, bool Inverse> void singleStage(float* z, int N, int b, const float* costab, const float* tw) {
    using V = typename L::V;
    constexpr int W = L::W;
    const int span = 2 * b;
    V wr, wi;
    stageTwiddle<L, Inverse>(costab, tw, N, b, 0, wr, wi);
    twoPoints<L, true>(z, span, wr, wi);
    for (int j0 = W; j0 < b; j0 += W) {
        stageTwiddle<L, Inverse>(costab, tw, N, b, j0, wr, wi);
        twoPoints<L, false>(z + 2 * j0, span, wr, wi);
    }
}

// The four points p0, p0 + span, p0 + 2 span, p0 + 3 span (points j, b + j,
// 2b + j, 3b + j of a 4b-point group) through the stages of span b (twiddle
// w[0], w[1]) and 2b (w[2], w[3] for point j, w[4], w[5] for b + j). With
// First (j = 0 in lane 0) the butterflies whose twiddle index is 0 take none.
template <class L, bool First> inline void fourPoints(float* p0, int span, const typename L::V (&w)[6]) {
    using V = typename L::V;
    constexpr int W = L::W;
    float* p1 = p0 + span;
    float* p2 = p1 + span;
    float* p3 = p2 + span;
    V ar = L::load(p0), ai = L::load(p0 + W);
    V br = L::load(p1), bi = L::load(p1 + W);
    V cr = L::load(p2), ci = L::load(p2 + W);
    V dr = L::load(p3), di = L::load(p3 + W);
    V tr, ti;
    twiddled<L>(br, bi, w[0], w[1], First, tr, ti);
    br = L::sub(ar, tr);
    bi = L::sub(ai, ti);
    ar = L::add(ar, tr);
    ai = L::add(ai, ti);
    twiddled<L>(dr, di, w[0], w[1], First, tr, ti);
    dr = L::sub(cr, tr);
    di = L::sub(ci, ti);
    cr = L::add(cr, tr);
    ci = L::add(ci, ti);

    twiddled<L>(cr, ci, w[2], w[3], First, tr, ti);
    L::store(p0, L::add(ar, tr));
    L::store(p0 + W, L::add(ai, ti));
    L::store(p2, L::sub(ar, tr));
    L::store(p2 + W, L::sub(ai, ti));
    twiddled<L>(dr, di, w[4], w[5], false, tr, ti);
    L::store(p1, L::add(br, tr));
    L::store(p1 + W, L::add(bi, ti));
    L::store(p3, L::sub(br, tr));
    L::store(p3 + W, L::sub(bi, ti));
}

// The twiddles of fourPoints for j = j0 .. j0 + W-1 of the stage pair from
// span b: from the stage table `tw` when given, else from costab.
template <class L, bool Inverse>
inline void pairTwiddles(const float* costab, const float* tw, int N, int b, int j0, typename L::V (&w)[6]) {
    if (tw != nullptr) {
        const float* t = tw + stageBlock(j0, 6);
        for (int k = 0; k < 6; ++k) w[k] = L::load(t + k * kStageBlock);
        if (Inverse)
            for (int k = 1; k < 6; k += 2) w[k] = L::negate(w[k]);
        return;
    }
    const int quarter = N / 4, stride1 = N / (2 * b), stride2 = N / (4 * b);
    twiddles<L, Inverse>(costab, quarter, j0, stride1, w[0], w[1]);     // span b, point j
    twiddles<L, Inverse>(costab, quarter, j0, stride2, w[2], w[3]);     // span 2b, point j
    twiddles<L, Inverse>(costab, quarter, j0 + b, stride2, w[4], w[5]); // span 2b, point b + j
}

// Stages of span b and 2b (b >= 8, 2b < M) in one pass: for each j the four
// points g + j, g + b + j, g + 2b + j, g + 3b + j of a 4b-point group go
// through both stages in registers. The twiddle block is outermost; where
// one group covers all points, a pass is one loop over the twiddle blocks.
template <class L, bool Inverse> void stagePair(float* z, int M, int N, int b, const float* costab, const float* tw) {
    using V = typename L::V;
    constexpr int W = L::W;
    const int span = 2 * b;
    V w[6];
    pairTwiddles<L, Inverse>(costab, tw, N, b, 0, w);
    for (int g = 0; g < M; g += 4 * b) fourPoints<L, true>(z + 2 * g, span, w);
    if (4 * b == M) {
        for (int j0 = W; j0 < b; j0 += W) {
            pairTwiddles<L, Inverse>(costab, tw, N, b, j0, w);
            fourPoints<L, false>(z + 2 * j0, span, w);
        }
        return;
    }
    for (int j0 = W; j0 < b; j0 += W) {
        pairTwiddles<L, Inverse>(costab, tw, N, b, j0, w);
        for (int g = 0; g < M; g += 4 * b) fourPoints<L, false>(z + 2 * g + 2 * j0, span, w);
    }
}

// Point p of an 8-point group sits at bit-reversed position p, which holds
// the point of row rev3(p) (rev3 reverses three bits; it is its own inverse).
inline int rev3(int p) { return ((p & 1) << 2) | (p & 2) | ((p >> 2) & 1); }

// The W groups whose first points are the complex points j0 .. j0+W-1 (j0 a
// multiple of W, below M/8): group j holds the points j + t M/8, t = 0 .. 7,
// at positions rev3(t), and lands in the block layout at float offset
// bitrev[j]. Point p of lane l's group into lane l of r[p], i[p], each row of
// W points one contiguous load of W (re, im) pairs; with `window`, in[n]
// window[n], each product one multiplication.
template <class L>
inline void gatherRows(const float* in, const float* window, int j0, int M, typename L::V (&r)[8],
                       typename L::V (&i)[8]) {
    using V = typename L::V;
    for (int p = 0; p < 8; ++p) {
        const int at = 2 * (j0 + rev3(p) * (M / 8));
        V a, b;
        L::loadPairs(in + at, a, b);
        if (window != nullptr) {
            V wa, wb;
            L::loadPairs(window + at, wa, wb);
            a = L::mul(a, wa);
            b = L::mul(b, wb);
        }
        L::splitPairs(a, b, r[p], i[p]);
    }
}

// Complex points s .. s+W-1 of the packed spectrum, deinterleaved; reversed:
// s+W-1 .. s, lane l holding point s+W-1-l.
template <class L> inline void loadPoints(const float* in, int s, typename L::V& re, typename L::V& im) {
    typename L::V a, b;
    L::loadPairs(in + 2 * s, a, b);
    L::splitPairs(a, b, re, im);
}
template <class L> inline void loadPointsReversed(const float* in, int s, typename L::V& re, typename L::V& im) {
    L::loadPointsReversed(in + 2 * s, re, im);
}

// The inverse's unsplit of spectrum slots k and M-k into points k and M-k of
// z, as the scalar kernel computes them: twiddle k, for k < M/2. Lane l of
// (ar, ai) holds slot k_l, of (br, bi) slot M - k_l, of (vr, vi) twiddle k_l
// conjugated.
template <class L>
inline void unsplit(typename L::V ar, typename L::V ai, typename L::V br, typename L::V bi, typename L::V vr,
                    typename L::V vi, typename L::V& zr, typename L::V& zi, typename L::V& yr, typename L::V& yi) {
    const typename L::V pr = L::add(ar, br), pi = L::sub(ai, bi);
    const typename L::V qr = L::sub(ar, br), qi = L::add(ai, bi);
    const typename L::V ur = L::sub(L::mul(vr, qr), L::mul(vi, qi));
    const typename L::V ui = L::add(L::mul(vr, qi), L::mul(vi, qr));
    zr = L::sub(pr, ui);
    zi = L::add(pi, ur);
    yr = L::add(pr, ui);
    yi = L::negate(L::sub(pi, ur));
}

// The unsplit for two sets of W groups of gatherRows at once: set A, the
// groups j = j0 + l, and set B, their mirrors j = M/8 - j0 - l (lane l), whose
// points are the mirrors M-k of A's (row t of one is row 7-t of the other).
// Rows 0 .. 3 of A give rows 7 .. 4 of B and the other way round. For j0 = 0,
// lane 0 of B stands for no group; A's lane 0 is group 0, whose points 0 and
// M/2 have values of their own.
template <class L>
inline void unsplitMirrored(const float* in, int j0, int M, const float* costab, typename L::V (&ra)[8],
                            typename L::V (&ia)[8], typename L::V (&rb)[8], typename L::V (&ib)[8]) {
    using V = typename L::V;
    constexpr int W = L::W;
    const int quarter = M / 2;
    const int jb = M / 8 - j0;
    // Unrolled, each row's place rev3(t) is a constant, so the rows stay
    // in registers instead of going through an indexed array on the stack.
#pragma GCC unroll 4
    for (int t = 0; t < 4; ++t) {
        V ar, ai, br, bi;
        // Set A: slots s + l, mirrors M - s - l.
        const int s = j0 + t * (M / 8);
        loadPoints<L>(in, s, ar, ai);
        if (s == 0) {
            // Slot M lies past the spectrum: lanes 1 .. W-1 from slots
            // M-1 .. M-W+1; lane 0 (point 0) is replaced below.
            loadPointsReversed<L>(in, M - W, br, bi);
            br = L::shiftInFromPrevious(br, br);
            bi = L::shiftInFromPrevious(bi, bi);
        } else {
            loadPointsReversed<L>(in, M - s - W + 1, br, bi);
        }
        unsplit<L>(ar, ai, br, bi, L::load(costab + s), L::negate(L::load(costab + s + quarter)), ra[rev3(t)],
                   ia[rev3(t)], rb[rev3(7 - t)], ib[rev3(7 - t)]);
        // Set B: slots u - l, mirrors M - u + l.
        const int u = jb + t * (M / 8);
        loadPointsReversed<L>(in, u - W + 1, ar, ai);
        loadPoints<L>(in, M - u, br, bi);
        unsplit<L>(ar, ai, br, bi, L::loadReversed(costab + u - W + 1),
                   L::negate(L::loadReversed(costab + u - W + 1 + quarter)), rb[rev3(t)], ib[rev3(t)],
                   ra[rev3(7 - t)], ia[rev3(7 - t)]);
    }
    if (j0 == 0) {
        ra[0] = L::passFirst(ra[0], L::set1(in[0] + in[1]));
        ia[0] = L::passFirst(ia[0], L::set1(in[0] - in[1]));
        ra[rev3(4)] = L::passFirst(ra[rev3(4)], L::set1(2.0f * in[M]));
        ia[rev3(4)] = L::passFirst(ia[rev3(4)], L::set1(-2.0f * in[M + 1]));
    }
}

// One lane, for the group that is its own mirror.
struct OneLane {
    typedef float V;
    static constexpr int W = 1;
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V negate(V x) { return -x; }
    static V set1(V x) { return x; }
    static V passFirst(V, V b) { return b; }
};

// Group j = M/16 (M >= 16 W), whose points j + t M/8 and their mirrors all
// lie in the group itself, one point at a time, into its blocks at `block`.
template <int W> void middleGroup(const float* in, float* block, int N, const float* costab) {
    const int M = N / 2, quarter = N / 4;
    float r[8], i[8];
    for (int t = 0; t < 4; ++t) {
        const int k = M / 16 + t * (M / 8);
        unsplit<OneLane>(in[2 * k], in[2 * k + 1], in[2 * (M - k)], in[2 * (M - k) + 1], costab[k],
                         -costab[k + quarter], r[rev3(t)], i[rev3(t)], r[rev3(7 - t)], i[rev3(7 - t)]);
    }
    firstThreeStages<OneLane, true>(r, i, costab, N);
    for (int p = 0; p < 8; ++p) {
        block[(p / W) * 2 * W + p % W] = r[p];
        block[(p / W) * 2 * W + W + p % W] = i[p];
    }
}

// Remaining stages (spans 8 .. M/2) on the block layout, two at a time;
// with the stage table `stages` when given.
template <class L, bool Inverse> void laterStages(float* z, int M, int N, const float* costab, const float* stages) {
    int b = 8;
    for (; 2 * b < M; b *= 4) {
        stagePair<L, Inverse>(z, M, N, b, costab, stages);
        if (stages != nullptr) stages += 6 * b;
    }
    if (b < M) singleStage<L, Inverse>(z, N, b, costab, stages);
}

// Valid for N >= 16 W (at least one gather of W 8-point groups). With
// `window` (N floats) the transform is that of in[j] window[j], the products
// formed as the gather loads them.
template <class L>
void forward(const float* in, float* out, int N, const float* costab, const int* bitrev, const float* stages,
             const float* window) {
    using V = typename L::V;
    constexpr int W = L::W;
    const int M = N / 2;
    const int quarter = N / 4;

    // Gather in bit-reversed order straight into registers, W 8-point groups
    // at a time, one group per lane.
    for (int j0 = 0; j0 < M / 8; j0 += W) {
        V r[8], i[8];
        gatherRows<L>(in, window, j0, M, r, i);
        firstThreeStages<L, false>(r, i, costab, N);
        L::storeGroups(out, bitrev + j0, r, i);
    }
    laterStages<L, false>(out, M, N, costab, stages);

    // Real split, from blocks to the interleaved packed spectrum. Iteration
    // q takes slots k = Wq+1 .. Wq+W (block q lanes 1 .. W-1, block q+1 lane
    // 0) and their mirrors M-k (block B-1-q, reversed). It writes block q
    // whole, so slot Wq+W is carried into the next iteration; slot M/2 is
    // its own mirror and is fixed up at the end.
    const int B = M / W;
    const float z0r = out[0], z0i = out[W];
    const float midr = out[M], midi = out[M + W];
    const V half = L::set1(0.5f);
    V carryr = L::lastLane(z0r + z0i);
    V carryi = L::lastLane(z0r - z0i);
    for (int q = 0; q < B / 2; ++q) {
        float* cur = out + 2 * W * q;
        float* mirror = out + 2 * W * (B - 1 - q);
        V ar = L::shiftInFromNext(L::load(cur), L::load(cur + 2 * W));
        V ai = L::shiftInFromNext(L::load(cur + W), L::load(cur + 3 * W));
        V br = L::loadReversed(mirror);
        V bi = L::loadReversed(mirror + W);
        V tr = L::load(costab + W * q + 1);
        V ti = L::load(costab + W * q + 1 + quarter);

        V er = L::mul(half, L::add(ar, br));
        V ei = L::mul(half, L::sub(ai, bi));
        V dr = L::sub(ar, br);
        V di = L::add(ai, bi);
        V orr = L::mul(half, di);
        V oi = L::negate(L::mul(half, dr));
        V pr = L::sub(L::mul(tr, orr), L::mul(ti, oi));
        V pi = L::add(L::mul(tr, oi), L::mul(ti, orr));
        V xr = L::add(er, pr);
        V xi = L::add(ei, pi);
        V yr = L::reverse(L::sub(er, pr));
        V yi = L::reverse(L::negate(L::sub(ei, pi)));

        V lr = L::shiftInFromPrevious(carryr, xr);
        V li = L::shiftInFromPrevious(carryi, xi);
        carryr = xr;
        carryi = xi;
        V a, b;
        L::interleave(lr, li, a, b);
        L::store(cur, a);
        L::store(cur + W, b);
        L::interleave(yr, yi, a, b);
        L::store(mirror, a);
        L::store(mirror + W, b);
    }
    out[M] = midr;
    out[M + 1] = -midi;
    L::finish();
}

// The inverse up to its last pass: out holds the unscaled result z in the
// block layout. Valid for N >= 16 W.
template <class L>
void inverseBlocks(const float* in, float* out, int N, const float* costab, const int* bitrev, const float* stages) {
    using V = typename L::V;
    constexpr int W = L::W;
    const int M = N / 2;

    // Unsplit straight into registers, two mirrored sets of W 8-point groups
    // at a time, then the first three stages there, converting to the block
    // layout. Set B of j0 = 0 has one lane that is no group: it is stored
    // first, where set A's group 0 then overwrites it. Unless one pair covers
    // every group, the pairs up to j0 = M/16 leave out group M/16 alone.
    const int Q = M / (8 * W);
    for (int j0 = 0; j0 < (Q > 1 ? M / 16 : W); j0 += W) {
        V ra[8], ia[8], rb[8], ib[8];
        unsplitMirrored<L>(in, j0, M, costab, ra, ia, rb, ib);
        int offsets[W];
        for (int l = 0; l < W; ++l) offsets[l] = j0 + l == 0 ? 0 : bitrev[M / 8 - j0 - l];
        firstThreeStages<L, true>(rb, ib, costab, N);
        L::storeGroups(out, offsets, rb, ib);
        firstThreeStages<L, true>(ra, ia, costab, N);
        L::storeGroups(out, bitrev + j0, ra, ia);
    }
    if (Q > 1) middleGroup<W>(in, out + bitrev[M / 16], N, costab);
    laterStages<L, true>(out, M, N, costab, stages);
}

// Samples s .. s + 2W - 1 of the inverse from the block that holds them (s a
// multiple of 2W): scaled by 1/N, back in the interleaved layout, where
// sample 2m is Re z[m].
template <class L>
inline void samples(const float* blocks, int s, typename L::V scale, typename L::V& a, typename L::V& b) {
    constexpr int W = L::W;
    L::interleave(L::mul(L::load(blocks + s), scale), L::mul(L::load(blocks + s + W), scale), a, b);
}

// Valid for N >= 16 W.
template <class L>
void inverse(const float* in, float* out, int N, const float* costab, const int* bitrev, const float* stages) {
    using V = typename L::V;
    constexpr int W = L::W;
    inverseBlocks<L>(in, out, N, costab, bitrev, stages);
    const V scale = L::set1(1.0f / static_cast<float>(N));
    for (int s = 0; s < N; s += 2 * W) {
        V a, b;
        samples<L>(out, s, scale, a, b);
        L::store(out + s, a);
        L::store(out + s + W, b);
    }
    L::finish();
}

// The inverse followed by the window loops of one hop's synthesis
// (vz_stft_hop.h), its last pass feeding them straight from the block
// layout: with y the samples from `pad` on,
//   ola[i]     = (ola[H + i] + y[i] w[i]) gain   (gain if given)
//   ola[H + i] =  y[H + i] w[H - 1 - i]          for i < H,
// every sample with the operations of the inverse and of the loops in turn.
// `work` (N floats) takes the transform. Valid for N >= 16 W when pad and H
// are multiples of 2W.
template <class L>
void inverseOverlap(const float* in, float* work, float* ola, const float* window, int H, int pad, const float* gain,
                    int N, const float* costab, const int* bitrev, const float* stages) {
    using V = typename L::V;
    constexpr int W = L::W;
    inverseBlocks<L>(in, work, N, costab, bitrev, stages);
    const V scale = L::set1(1.0f / static_cast<float>(N));
    float* tail = ola + H;
    const V g = L::set1(gain != nullptr ? *gain : 1.0f);
    // Finished samples: the previous tail plus this frame's first half.
    for (int i = 0; i < H; i += 2 * W) {
        V a, b;
        samples<L>(work, pad + i, scale, a, b);
        V x = L::add(L::load(tail + i), L::mul(a, L::load(window + i)));
        V y = L::add(L::load(tail + i + W), L::mul(b, L::load(window + i + W)));
        if (gain != nullptr) {
            x = L::mul(x, g);
            y = L::mul(y, g);
        }
        L::store(ola + i, x);
        L::store(ola + i + W, y);
    }
    // The new tail: the frame's second half, on the mirrored window.
    for (int i = 0; i < H; i += 2 * W) {
        V a, b;
        samples<L>(work, pad + H + i, scale, a, b);
        L::store(tail + i, L::mul(a, L::loadReversed(window + H - i - W)));
        L::store(tail + i + W, L::mul(b, L::loadReversed(window + H - i - 2 * W)));
    }
    L::finish();
}

} // namespace vz_fft_vector

#endif /* VZ_FFT_VECTOR_H */
