/*
 * The beamformer's per-hop work, written once over a lane type (internal;
 * instantiated by vz_bf_process.cpp with four SSE2 lanes and by
 * vz_bf_process_avx.cpp with eight AVX lanes).
 *
 * Band statistics, then the covariance split and the four gains of every
 * band. Bands are taken L::W at a time; each lane follows the scalar recipe
 * of its band with the lane operations of vz_lanes_math.h, so every width
 * gives the same bits. The band sums come from PairSums (and TwoBandSums,
 * two neighbouring bands at once), which each width supplies with the
 * float-wise order of vz_band_pair.
 */
#ifndef VZ_BF_LANES_H
#define VZ_BF_LANES_H

#include <string.h>

#include "abdec/modules/internal/vz_lanes_math.h"
#include "abdec/modules/vz_bf.h"

// Everything internal to each translation unit: the widths are compiled for
// different instruction sets and must never share a definition.
namespace vz_bf_lanes {
namespace {

constexpr float kTiny = 1e-20f;

// Bands are processed in chunks of up to 64, each step over the whole chunk
// before the next, so that the steps of neighbouring groups of bands overlap
// in the processor instead of waiting on one long chain.
constexpr int kChunk = 64;

// A chunk's per-band values, padded with zeros to whole groups of lanes.
struct Chunk {
    alignas(32) float phi11[kChunk], phi22[kChunk], phi12[kChunk];
    alignas(32) float g1[kChunk], g2[kChunk], d1[kChunk], d2[kChunk];
    alignas(32) float s11[kChunk], s22[kChunk], s12[kChunk];
    alignas(32) float cross[kChunk], cs[kChunk], sn[kChunk];
    alignas(32) float diffusepower[kChunk], q11[kChunk], q22[kChunk], q12[kChunk];
};

inline void gather(const vz_bf_buffers* bb, int b0, int n, int padded, Chunk* x) {
    const size_t bytes = sizeof(float) * (size_t)n;
    const size_t pad = sizeof(float) * (size_t)(padded - n);
    float* dst[7] = {x->phi11, x->phi22, x->phi12, x->g1, x->g2, x->d1, x->d2};
    const float* src[7] = {bb->phi11, bb->phi22, bb->phi12, bb->g1, bb->g2, bb->d1, bb->d2};
    for (int i = 0; i < 7; ++i) {
        memcpy(dst[i], src[i] + b0, bytes);
        if (pad) memset(dst[i] + n, 0, pad);
    }
}

inline void scatter(vz_bf_buffers* bb, int b0, int n, const Chunk* x, bool diffuse) {
    const size_t bytes = sizeof(float) * (size_t)n;
    memcpy(bb->phi11 + b0, x->phi11, bytes);
    memcpy(bb->phi22 + b0, x->phi22, bytes);
    memcpy(bb->phi12 + b0, x->phi12, bytes);
    memcpy(bb->g1 + b0, x->g1, bytes);
    memcpy(bb->g2 + b0, x->g2, bytes);
    if (diffuse) {
        memcpy(bb->d1 + b0, x->d1, bytes);
        memcpy(bb->d2 + b0, x->d2, bytes);
    }
}

// Adaptive one-pole: the rate grows with the relative change of magnitude,
// so a stationary field settles fast and a steady estimate stays still.
template <class L> inline typename L::V smoothAdaptive(typename L::V old, typename L::V now, typename L::V c) {
    typedef typename L::V V;
    const V zero = L::zero(), one = L::set1(1.0f), tiny = L::set1(kTiny);
    const V an = L::abs(now), ao = L::abs(old);
    // rate = clamp(|an - ao| / max(ao, an + tiny), 0, 1) c
    const V change = L::div(L::abs(L::sub(an, ao)), L::max(ao, L::add(an, tiny)));
    const V rate = L::mul(vz_lanes_clamp<L>(change, zero, one), c);
    // rate now + (1 - rate) old
    return L::add(L::mul(rate, now), L::mul(L::sub(one, rate), old));
}

// c now + (1 - c) old
template <class L> inline typename L::V smoothPlain(typename L::V old, typename L::V now, typename L::V c) {
    return L::add(L::mul(c, now), L::mul(L::sub(L::set1(1.0f), c), old));
}

// Gain smoothing of the default path (rate on the change of magnitude).
template <class L> inline typename L::V smoothGain(typename L::V old, typename L::V target, typename L::V c) {
    typedef typename L::V V;
    const V zero = L::zero(), one = L::set1(1.0f), tiny = L::set1(kTiny);
    const V at = L::abs(target), ao = L::abs(old);
    // rate = clamp(|at - ao| / max(at + tiny, ao), 0, 1) c
    const V change = L::div(L::abs(L::sub(at, ao)), L::max(L::add(at, tiny), ao));
    const V rate = L::mul(vz_lanes_clamp<L>(change, zero, one), c);
    // (1 - rate) old + rate target
    return L::add(L::mul(L::sub(one, rate), old), L::mul(rate, target));
}

// Gain smoothing of the simplified path: no time constant, a floor.
template <class L> inline typename L::V smoothFloored(typename L::V old, typename L::V target, typename L::V floor) {
    typedef typename L::V V;
    const V one = L::set1(1.0f), tiny = L::set1(kTiny);
    // rate = |target - old| / max(target + tiny, old)
    const V rate = L::div(L::abs(L::sub(target, old)), L::max(L::add(target, tiny), old));
    // max(floor, (1 - rate) old + rate target)
    return L::max(floor, L::add(L::mul(L::sub(one, rate), old), L::mul(rate, target)));
}

// The cross term can neither exceed the geometric mean of the powers nor fall
// below what a purely diffuse field would give.
template <class L> inline typename L::V boundCross(typename L::V l, typename L::V m, typename L::V c, typename L::V d) {
    typedef typename L::V V;
    const V u = L::add(L::sqrt(L::mul(l, m)), L::set1(kTiny));
    c = L::min(c, u);
    const V floor = L::mul(L::min(l, m), d);
    return L::select(L::lt(L::div(c, u), L::div(floor, u)), floor, c);
}

// Diffuse power: the smaller root of e A^2 + (2 d c - l - m) A + (l m - c^2),
// the share that leaves a rank-one remainder, scaled and kept in 0..min(l, m).
template <class L>
inline typename L::V diffusePower(typename L::V l, typename L::V m, typename L::V c, typename L::V d, typename L::V e,
                                  typename L::V scale) {
    typedef typename L::V V;
    const V zero = L::zero(), two = L::set1(2.0f);
    const V a = L::sub(L::sub(L::mul(L::mul(two, d), c), l), m);
    const V q = L::sub(L::mul(l, m), L::mul(c, c));
    // n = a^2 - 4 e q
    const V n = L::sub(L::mul(a, a), L::mul(L::mul(L::set1(4.0f), e), q));
    // A = (-a - sqrt(max(n, 0))) / (2 e + tiny) scale
    const V root = L::sub(L::sub(zero, a), L::sqrt(L::max(n, zero)));
    const V A = L::mul(L::div(root, L::add(L::mul(two, e), L::set1(kTiny))), scale);
    return vz_lanes_clamp<L>(A, zero, L::min(l, m));
}

// Bounded cross term and principal axis of [[l, c], [c, m]] for every group.
template <class L> void principalAxes(const vz_bf_state* st, Chunk* x, int padded) {
    typedef typename L::V V;
    const V d = L::set1(st->coherence);
    for (int g = 0; g < padded; g += L::W) {
        const V l = L::load(x->phi11 + g), m = L::load(x->phi22 + g);
        const V c = boundCross<L>(l, m, L::load(x->phi12 + g), d);
        L::store(x->cross + g, c);
    }
    for (int g = 0; g < padded; g += L::W) {
        const V l = L::load(x->phi11 + g), m = L::load(x->phi22 + g), c = L::load(x->cross + g);
        // theta = atan2(2 c (l + m), l^2 - m^2) / 2
        const V num = L::mul(L::mul(L::set1(2.0f), c), L::add(l, m));
        const V den = L::sub(L::mul(l, l), L::mul(m, m));
        const V theta = L::mul(L::set1(0.5f), vz_lanes_atan2<L>(num, den));
        L::store(x->cs + g, vz_lanes_cos<L>(theta));
        L::store(x->sn + g, vz_lanes_sin<L>(theta));
    }
}

template <class L> void defaultGains(const vz_bf_state* st, Chunk* x, int padded, float shape) {
    typedef typename L::V V;
    const V one = L::set1(1.0f), tiny = L::set1(kTiny);
    const V d = L::set1(st->coherence);
    const V e = L::sub(one, L::mul(d, d));
    const V scale = L::set1(st->diffusescale), eps = L::set1(st->eigenfloor), f = L::set1(shape);
    const bool directOnly = (st->flags & VZ_BF_DIRECT_ONLY) != 0;
    const V kappa = L::set1(st->leakage);
    const V cg = L::set1(st->cg);
    const V wA = directOnly ? L::set1(st->diffuse_on ? st->diffusegain : 0.0f) : kappa;
    const V wScale = directOnly ? L::set1(st->directgain) : one;
    const V s = L::set1(st->diffuse_on ? 1.0f : 0.0f);
    for (int g = 0; g < padded; g += L::W) {
        const V l = L::load(x->phi11 + g), m = L::load(x->phi22 + g), c = L::load(x->cross + g);
        const V cs = L::load(x->cs + g), sn = L::load(x->sn + g);

        L::store(x->diffusepower + g, diffusePower<L>(l, m, c, d, e, scale));

        // Eigenvalues (l + m) / 2 +- sqrt(max((l + m)^2 / 4 - q, tiny)) with
        // q = l m - c^2, and the regularised inverse covariance Q.
        const V q = L::sub(L::mul(l, m), L::mul(c, c));
        const V sum = L::add(l, m);
        const V half = L::div(sum, L::set1(2.0f));
        const V root = L::sqrt(L::max(L::sub(L::div(L::mul(sum, sum), L::set1(4.0f)), q), tiny));
        const V lambda1 = L::add(half, root), lambda2 = L::sub(half, root);
        const V i1 = L::div(one, lambda1);
        const V i2 = L::div(one, L::max(lambda2, L::mul(eps, lambda1)));
        // Q11 = i1 cs^2 + i2 sn^2, Q22 = i1 sn^2 + i2 cs^2, Q12 = cs sn (i1 - i2)
        L::store(x->q11 + g, L::add(L::mul(L::mul(i1, cs), cs), L::mul(L::mul(i2, sn), sn)));
        L::store(x->q22 + g, L::add(L::mul(L::mul(i1, sn), sn), L::mul(L::mul(i2, cs), cs)));
        L::store(x->q12 + g, L::mul(L::mul(cs, sn), L::sub(i1, i2)));
    }
    for (int g = 0; g < padded; g += L::W) {
        const V l = L::load(x->phi11 + g), m = L::load(x->phi22 + g);
        const V A = L::load(x->diffusepower + g);
        const V q11 = L::load(x->q11 + g), q22 = L::load(x->q22 + g), q12 = L::load(x->q12 + g);

        // Direct remainder lp, rp and its sharpening
        // E = 1 - rp / (lp + tiny) min(lp / (rp + tiny), f).
        const V lp = L::sub(l, A);
        const V rp = L::sqrt(L::mul(L::sub(m, A), L::sub(l, A)));
        const V sharpen = L::min(L::div(lp, L::add(rp, tiny)), f);
        const V E = L::sub(one, L::mul(L::div(rp, L::add(lp, tiny)), sharpen));
        const V Fp = st->sharpfloor < 1e-6f ? L::zero() : vz_lanes_clamp<L>(E, L::set1(st->sharpfloor), one);

        const V wF = directOnly ? L::mul(Fp, wScale) : Fp;
        const V t1 = L::add(L::mul(A, wA), L::mul(lp, wF)), t2 = L::mul(rp, wF);
        const V g1 = L::add(L::mul(q11, t1), L::mul(q12, t2));
        const V g2 = L::add(L::mul(q12, t1), L::mul(q22, t2));
        L::store(x->g1 + g, smoothGain<L>(L::load(x->g1 + g), g1, cg));
        L::store(x->g2 + g, smoothGain<L>(L::load(x->g2 + g), g2, cg));

        if (!directOnly) {
            const V u1 = L::add(L::mul(A, s), L::mul(lp, kappa)), u2 = L::mul(rp, kappa);
            const V d1 = L::add(L::mul(q11, u1), L::mul(q12, u2));
            const V d2 = L::add(L::mul(q12, u1), L::mul(q22, u2));
            L::store(x->d1 + g, smoothGain<L>(L::load(x->d1 + g), d1, cg));
            L::store(x->d2 + g, smoothGain<L>(L::load(x->d2 + g), d2, cg));
        }
    }
}

template <class L> void simplifiedGains(const vz_bf_state* st, Chunk* x, int padded, float shape) {
    typedef typename L::V V;
    const V zero = L::zero(), one = L::set1(1.0f), tiny = L::set1(kTiny);
    const V d = L::set1(st->coherence);
    const V e = L::sub(one, L::mul(d, d));
    const V scale = L::set1(st->diffusescale), f = L::set1(shape);
    const V gf = L::set1(st->diffusegain), floor = L::set1(st->gainfloor);
    for (int g = 0; g < padded; g += L::W) {
        const V l = L::load(x->phi11 + g), m = L::load(x->phi22 + g);
        const V c = boundCross<L>(l, m, L::load(x->phi12 + g), d);
        const V A = diffusePower<L>(l, m, c, d, e, scale);
        // w = clamp((l - A) / (l + tiny), 0, 1), then (1 - w) gf + w
        V w = vz_lanes_clamp<L>(L::div(L::sub(l, A), L::add(l, tiny)), zero, one);
        w = L::add(L::mul(L::sub(one, w), gf), w);
        // v = min(sqrt((m - A) (l - A)) / (m + tiny), f) w
        const V rp = L::sqrt(L::mul(L::sub(m, A), L::sub(l, A)));
        const V v = L::mul(L::min(L::div(rp, L::add(m, tiny)), f), w);
        L::store(x->g1 + g, smoothFloored<L>(L::load(x->g1 + g), w, floor));
        L::store(x->g2 + g, smoothFloored<L>(L::load(x->g2 + g), v, floor));
    }
}

template <class L> void smoothStatistics(const vz_bf_state* st, Chunk* x, int padded) {
    typedef typename L::V V;
    const V cp = L::set1(st->cp);
    if (st->flags & VZ_BF_PLAIN_SMOOTHING) {
        for (int g = 0; g < padded; g += L::W) {
            L::store(x->phi12 + g, smoothPlain<L>(L::load(x->phi12 + g), L::load(x->s12 + g), cp));
            L::store(x->phi11 + g, smoothPlain<L>(L::load(x->phi11 + g), L::load(x->s11 + g), cp));
            L::store(x->phi22 + g, smoothPlain<L>(L::load(x->phi22 + g), L::load(x->s22 + g), cp));
        }
    } else {
        for (int g = 0; g < padded; g += L::W) {
            L::store(x->phi12 + g, smoothAdaptive<L>(L::load(x->phi12 + g), L::load(x->s12 + g), cp));
            L::store(x->phi11 + g, smoothAdaptive<L>(L::load(x->phi11 + g), L::load(x->s11 + g), cp));
            L::store(x->phi22 + g, smoothAdaptive<L>(L::load(x->phi22 + g), L::load(x->s22 + g), cp));
        }
    }
}

// The pair sums of band b of npart over F and B (as vz_band_pair).
typedef void (*PairSums)(const float* F, const float* B, const int* edges, int b, int npart, float sums[3]);

// The pair sums of bands b and b + 1 into sums[0..2] and sums[3..5].
typedef void (*TwoBandSums)(const float* F, const float* B, const int* edges, int b, int npart, float sums[6]);

template <PairSums pairSums>
void bandByBand(const float* F, const float* B, const int* edges, int b, int npart, float sums[6]) {
    pairSums(F, B, edges, b, npart, sums);
    pairSums(F, B, edges, b + 1, npart, sums + 3);
}

// One hop of one beam; the caller has checked the records (np bands).
template <class L, PairSums pairSums, TwoBandSums twoBandSums = bandByBand<pairSums>>
void processFrame(const vz_bf_state* state, vz_bf_buffers* buffers, const float* F, const float* B, int np,
                  float shape) {
    const bool simplified = (state->flags & VZ_BF_SIMPLIFIED) != 0;
    const bool diffuse = !simplified && !(state->flags & VZ_BF_DIRECT_ONLY);
    Chunk x;
    for (int b0 = 0; b0 < np; b0 += kChunk) {
        const int n = np - b0 < kChunk ? np - b0 : kChunk;
        const int padded = (n + L::W - 1) / L::W * L::W;
        gather(buffers, b0, n, padded, &x);
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            float s[6];
            twoBandSums(F, B, state->edges, b0 + i, np, s);
            x.s11[i] = s[0];
            x.s22[i] = s[1];
            x.s12[i] = s[2];
            x.s11[i + 1] = s[3];
            x.s22[i + 1] = s[4];
            x.s12[i + 1] = s[5];
        }
        if (i < n) {
            float s[3];
            pairSums(F, B, state->edges, b0 + i, np, s);
            x.s11[i] = s[0];
            x.s22[i] = s[1];
            x.s12[i] = s[2];
            ++i;
        }
        for (; i < padded; ++i) x.s11[i] = x.s22[i] = x.s12[i] = 0.0f;
        // Statistics in the order cross term, front power, back power.
        smoothStatistics<L>(state, &x, padded);
        if (simplified) {
            simplifiedGains<L>(state, &x, padded, shape);
        } else {
            principalAxes<L>(state, &x, padded);
            defaultGains<L>(state, &x, padded, shape);
        }
        scatter(buffers, b0, n, &x, diffuse);
    }
}

} // namespace
} // namespace vz_bf_lanes

#endif /* VZ_BF_LANES_H */
