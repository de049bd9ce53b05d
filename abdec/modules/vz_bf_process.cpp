// Per-hop work of the two-cardioid beamformer: band statistics, then the
// covariance split and the four gains of every band. Bands are taken four at
// a time (vz_lanes4.h); each lane follows the scalar recipe of its band.
#include <string.h>

#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/vz_bf.h"

namespace {

constexpr float kTiny = 1e-20f;

// Bands are processed in chunks of up to 64, each step over the whole chunk
// before the next, so that the steps of neighbouring groups of four bands
// overlap in the processor instead of waiting on one long chain.
constexpr int kChunk = 64;

// A chunk's per-band values, padded with zeros to whole groups of four.
struct Chunk {
    alignas(16) float phi11[kChunk], phi22[kChunk], phi12[kChunk];
    alignas(16) float g1[kChunk], g2[kChunk], d1[kChunk], d2[kChunk];
    alignas(16) float s11[kChunk], s22[kChunk], s12[kChunk];
    alignas(16) float cross[kChunk], cs[kChunk], sn[kChunk];
    alignas(16) float diffusepower[kChunk], q11[kChunk], q22[kChunk], q12[kChunk];
};

void gather(const vz_bf_buffers* bb, int b0, int n, Chunk* x) {
    const size_t bytes = sizeof(float) * (size_t)n;
    const size_t pad = sizeof(float) * (size_t)(((n + 3) & ~3) - n);
    float* dst[7] = {x->phi11, x->phi22, x->phi12, x->g1, x->g2, x->d1, x->d2};
    const float* src[7] = {bb->phi11, bb->phi22, bb->phi12, bb->g1, bb->g2, bb->d1, bb->d2};
    for (int i = 0; i < 7; ++i) {
        memcpy(dst[i], src[i] + b0, bytes);
        if (pad) memset(dst[i] + n, 0, pad);
    }
}

void scatter(vz_bf_buffers* bb, int b0, int n, const Chunk* x, bool diffuse) {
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
inline vz_f4 smoothAdaptive(vz_f4 old, vz_f4 now, vz_f4 c) {
    const vz_f4 zero = vz_f4_zero(), one = vz_f4_set1(1.0f), tiny = vz_f4_set1(kTiny);
    const vz_f4 an = vz_f4_abs(now), ao = vz_f4_abs(old);
    // rate = clamp(|an - ao| / max(ao, an + tiny), 0, 1) c
    const vz_f4 change = vz_f4_div(vz_f4_abs(vz_f4_sub(an, ao)), vz_f4_max(ao, vz_f4_add(an, tiny)));
    const vz_f4 rate = vz_f4_mul(vz_f4_clamp(change, zero, one), c);
    // rate now + (1 - rate) old
    return vz_f4_add(vz_f4_mul(rate, now), vz_f4_mul(vz_f4_sub(one, rate), old));
}

// c now + (1 - c) old
inline vz_f4 smoothPlain(vz_f4 old, vz_f4 now, vz_f4 c) {
    return vz_f4_add(vz_f4_mul(c, now), vz_f4_mul(vz_f4_sub(vz_f4_set1(1.0f), c), old));
}

// Gain smoothing of the default path (rate on the change of magnitude).
inline vz_f4 smoothGain(vz_f4 old, vz_f4 target, vz_f4 c) {
    const vz_f4 zero = vz_f4_zero(), one = vz_f4_set1(1.0f), tiny = vz_f4_set1(kTiny);
    const vz_f4 at = vz_f4_abs(target), ao = vz_f4_abs(old);
    // rate = clamp(|at - ao| / max(at + tiny, ao), 0, 1) c
    const vz_f4 change = vz_f4_div(vz_f4_abs(vz_f4_sub(at, ao)), vz_f4_max(vz_f4_add(at, tiny), ao));
    const vz_f4 rate = vz_f4_mul(vz_f4_clamp(change, zero, one), c);
    // (1 - rate) old + rate target
    return vz_f4_add(vz_f4_mul(vz_f4_sub(one, rate), old), vz_f4_mul(rate, target));
}

// Gain smoothing of the simplified path: no time constant, a floor.
inline vz_f4 smoothFloored(vz_f4 old, vz_f4 target, vz_f4 floor) {
    const vz_f4 one = vz_f4_set1(1.0f), tiny = vz_f4_set1(kTiny);
    // rate = |target - old| / max(target + tiny, old)
    const vz_f4 rate = vz_f4_div(vz_f4_abs(vz_f4_sub(target, old)), vz_f4_max(vz_f4_add(target, tiny), old));
    // max(floor, (1 - rate) old + rate target)
    return vz_f4_max(floor, vz_f4_add(vz_f4_mul(vz_f4_sub(one, rate), old), vz_f4_mul(rate, target)));
}

// The cross term can neither exceed the geometric mean of the powers nor fall
// below what a purely diffuse field would give.
inline vz_f4 boundCross(vz_f4 l, vz_f4 m, vz_f4 c, vz_f4 d) {
    const vz_f4 u = vz_f4_add(vz_f4_sqrt(vz_f4_mul(l, m)), vz_f4_set1(kTiny));
    c = vz_f4_min(c, u);
    const vz_f4 floor = vz_f4_mul(vz_f4_min(l, m), d);
    return vz_f4_select(vz_f4_lt(vz_f4_div(c, u), vz_f4_div(floor, u)), floor, c);
}

// Diffuse power: the smaller root of e A^2 + (2 d c - l - m) A + (l m - c^2),
// the share that leaves a rank-one remainder, scaled and kept in 0..min(l, m).
inline vz_f4 diffusePower(vz_f4 l, vz_f4 m, vz_f4 c, vz_f4 d, vz_f4 e, vz_f4 scale) {
    const vz_f4 zero = vz_f4_zero(), two = vz_f4_set1(2.0f);
    const vz_f4 a = vz_f4_sub(vz_f4_sub(vz_f4_mul(vz_f4_mul(two, d), c), l), m);
    const vz_f4 q = vz_f4_sub(vz_f4_mul(l, m), vz_f4_mul(c, c));
    // n = a^2 - 4 e q
    const vz_f4 n = vz_f4_sub(vz_f4_mul(a, a), vz_f4_mul(vz_f4_mul(vz_f4_set1(4.0f), e), q));
    // A = (-a - sqrt(max(n, 0))) / (2 e + tiny) scale
    const vz_f4 root = vz_f4_sub(vz_f4_sub(zero, a), vz_f4_sqrt(vz_f4_max(n, zero)));
    const vz_f4 A = vz_f4_mul(vz_f4_div(root, vz_f4_add(vz_f4_mul(two, e), vz_f4_set1(kTiny))), scale);
    return vz_f4_clamp(A, zero, vz_f4_min(l, m));
}

// Bounded cross term and principal axis of [[l, c], [c, m]] for every group.
void principalAxes(const vz_bf_state* st, Chunk* x, int groups) {
    const vz_f4 d = vz_f4_set1(st->coherence);
    for (int g = 0; g < 4 * groups; g += 4) {
        const vz_f4 l = vz_f4_load(x->phi11 + g), m = vz_f4_load(x->phi22 + g);
        const vz_f4 c = boundCross(l, m, vz_f4_load(x->phi12 + g), d);
        vz_f4_store(x->cross + g, c);
    }
    for (int g = 0; g < 4 * groups; g += 4) {
        const vz_f4 l = vz_f4_load(x->phi11 + g), m = vz_f4_load(x->phi22 + g), c = vz_f4_load(x->cross + g);
        // theta = atan2(2 c (l + m), l^2 - m^2) / 2
        const vz_f4 num = vz_f4_mul(vz_f4_mul(vz_f4_set1(2.0f), c), vz_f4_add(l, m));
        const vz_f4 den = vz_f4_sub(vz_f4_mul(l, l), vz_f4_mul(m, m));
        const vz_f4 theta = vz_f4_mul(vz_f4_set1(0.5f), vz_f4_atan2(num, den));
        vz_f4_store(x->cs + g, vz_f4_cos(theta));
        vz_f4_store(x->sn + g, vz_f4_sin(theta));
    }
}

void defaultGains(const vz_bf_state* st, Chunk* x, int groups, float shape) {
    const vz_f4 one = vz_f4_set1(1.0f), tiny = vz_f4_set1(kTiny);
    const vz_f4 d = vz_f4_set1(st->coherence);
    const vz_f4 e = vz_f4_sub(one, vz_f4_mul(d, d));
    const vz_f4 scale = vz_f4_set1(st->diffusescale), eps = vz_f4_set1(st->eigenfloor), f = vz_f4_set1(shape);
    const bool directOnly = (st->flags & VZ_BF_DIRECT_ONLY) != 0;
    const vz_f4 kappa = vz_f4_set1(st->leakage);
    const vz_f4 cg = vz_f4_set1(st->cg);
    const vz_f4 wA = directOnly ? vz_f4_set1(st->diffuse_on ? st->diffusegain : 0.0f) : kappa;
    const vz_f4 wScale = directOnly ? vz_f4_set1(st->directgain) : one;
    const vz_f4 s = vz_f4_set1(st->diffuse_on ? 1.0f : 0.0f);
    for (int g = 0; g < 4 * groups; g += 4) {
        const vz_f4 l = vz_f4_load(x->phi11 + g), m = vz_f4_load(x->phi22 + g), c = vz_f4_load(x->cross + g);
        const vz_f4 cs = vz_f4_load(x->cs + g), sn = vz_f4_load(x->sn + g);

        vz_f4_store(x->diffusepower + g, diffusePower(l, m, c, d, e, scale));

        // Eigenvalues (l + m) / 2 +- sqrt(max((l + m)^2 / 4 - q, tiny)) with
        // q = l m - c^2, and the regularised inverse covariance Q.
        const vz_f4 q = vz_f4_sub(vz_f4_mul(l, m), vz_f4_mul(c, c));
        const vz_f4 sum = vz_f4_add(l, m);
        const vz_f4 half = vz_f4_div(sum, vz_f4_set1(2.0f));
        const vz_f4 root = vz_f4_sqrt(vz_f4_max(vz_f4_sub(vz_f4_div(vz_f4_mul(sum, sum), vz_f4_set1(4.0f)), q), tiny));
        const vz_f4 lambda1 = vz_f4_add(half, root), lambda2 = vz_f4_sub(half, root);
        const vz_f4 i1 = vz_f4_div(one, lambda1);
        const vz_f4 i2 = vz_f4_div(one, vz_f4_max(lambda2, vz_f4_mul(eps, lambda1)));
        // Q11 = i1 cs^2 + i2 sn^2, Q22 = i1 sn^2 + i2 cs^2, Q12 = cs sn (i1 - i2)
        vz_f4_store(x->q11 + g, vz_f4_add(vz_f4_mul(vz_f4_mul(i1, cs), cs), vz_f4_mul(vz_f4_mul(i2, sn), sn)));
        vz_f4_store(x->q22 + g, vz_f4_add(vz_f4_mul(vz_f4_mul(i1, sn), sn), vz_f4_mul(vz_f4_mul(i2, cs), cs)));
        vz_f4_store(x->q12 + g, vz_f4_mul(vz_f4_mul(cs, sn), vz_f4_sub(i1, i2)));
    }
    for (int g = 0; g < 4 * groups; g += 4) {
        const vz_f4 l = vz_f4_load(x->phi11 + g), m = vz_f4_load(x->phi22 + g);
        const vz_f4 A = vz_f4_load(x->diffusepower + g);
        const vz_f4 q11 = vz_f4_load(x->q11 + g), q22 = vz_f4_load(x->q22 + g), q12 = vz_f4_load(x->q12 + g);

        // Direct remainder lp, rp and its sharpening
        // E = 1 - rp / (lp + tiny) min(lp / (rp + tiny), f).
        const vz_f4 lp = vz_f4_sub(l, A);
        const vz_f4 rp = vz_f4_sqrt(vz_f4_mul(vz_f4_sub(m, A), vz_f4_sub(l, A)));
        const vz_f4 sharpen = vz_f4_min(vz_f4_div(lp, vz_f4_add(rp, tiny)), f);
        const vz_f4 E = vz_f4_sub(one, vz_f4_mul(vz_f4_div(rp, vz_f4_add(lp, tiny)), sharpen));
        const vz_f4 Fp = st->sharpfloor < 1e-6f ? vz_f4_zero() : vz_f4_clamp(E, vz_f4_set1(st->sharpfloor), one);

        const vz_f4 wF = directOnly ? vz_f4_mul(Fp, wScale) : Fp;
        const vz_f4 t1 = vz_f4_add(vz_f4_mul(A, wA), vz_f4_mul(lp, wF)), t2 = vz_f4_mul(rp, wF);
        const vz_f4 g1 = vz_f4_add(vz_f4_mul(q11, t1), vz_f4_mul(q12, t2));
        const vz_f4 g2 = vz_f4_add(vz_f4_mul(q12, t1), vz_f4_mul(q22, t2));
        vz_f4_store(x->g1 + g, smoothGain(vz_f4_load(x->g1 + g), g1, cg));
        vz_f4_store(x->g2 + g, smoothGain(vz_f4_load(x->g2 + g), g2, cg));

        if (!directOnly) {
            const vz_f4 u1 = vz_f4_add(vz_f4_mul(A, s), vz_f4_mul(lp, kappa)), u2 = vz_f4_mul(rp, kappa);
            const vz_f4 d1 = vz_f4_add(vz_f4_mul(q11, u1), vz_f4_mul(q12, u2));
            const vz_f4 d2 = vz_f4_add(vz_f4_mul(q12, u1), vz_f4_mul(q22, u2));
            vz_f4_store(x->d1 + g, smoothGain(vz_f4_load(x->d1 + g), d1, cg));
            vz_f4_store(x->d2 + g, smoothGain(vz_f4_load(x->d2 + g), d2, cg));
        }
    }
}

void simplifiedGains(const vz_bf_state* st, Chunk* x, int groups, float shape) {
    const vz_f4 zero = vz_f4_zero(), one = vz_f4_set1(1.0f), tiny = vz_f4_set1(kTiny);
    const vz_f4 d = vz_f4_set1(st->coherence);
    const vz_f4 e = vz_f4_sub(one, vz_f4_mul(d, d));
    const vz_f4 scale = vz_f4_set1(st->diffusescale), f = vz_f4_set1(shape);
    const vz_f4 gf = vz_f4_set1(st->diffusegain), floor = vz_f4_set1(st->gainfloor);
    for (int g = 0; g < 4 * groups; g += 4) {
        const vz_f4 l = vz_f4_load(x->phi11 + g), m = vz_f4_load(x->phi22 + g);
        const vz_f4 c = boundCross(l, m, vz_f4_load(x->phi12 + g), d);
        const vz_f4 A = diffusePower(l, m, c, d, e, scale);
        // w = clamp((l - A) / (l + tiny), 0, 1), then (1 - w) gf + w
        vz_f4 w = vz_f4_clamp(vz_f4_div(vz_f4_sub(l, A), vz_f4_add(l, tiny)), zero, one);
        w = vz_f4_add(vz_f4_mul(vz_f4_sub(one, w), gf), w);
        // v = min(sqrt((m - A) (l - A)) / (m + tiny), f) w
        const vz_f4 rp = vz_f4_sqrt(vz_f4_mul(vz_f4_sub(m, A), vz_f4_sub(l, A)));
        const vz_f4 v = vz_f4_mul(vz_f4_min(vz_f4_div(rp, vz_f4_add(m, tiny)), f), w);
        vz_f4_store(x->g1 + g, smoothFloored(vz_f4_load(x->g1 + g), w, floor));
        vz_f4_store(x->g2 + g, smoothFloored(vz_f4_load(x->g2 + g), v, floor));
    }
}

void smoothStatistics(const vz_bf_state* st, Chunk* x, int groups) {
    const vz_f4 cp = vz_f4_set1(st->cp);
    if (st->flags & VZ_BF_PLAIN_SMOOTHING) {
        for (int g = 0; g < 4 * groups; g += 4) {
            vz_f4_store(x->phi12 + g, smoothPlain(vz_f4_load(x->phi12 + g), vz_f4_load(x->s12 + g), cp));
            vz_f4_store(x->phi11 + g, smoothPlain(vz_f4_load(x->phi11 + g), vz_f4_load(x->s11 + g), cp));
            vz_f4_store(x->phi22 + g, smoothPlain(vz_f4_load(x->phi22 + g), vz_f4_load(x->s22 + g), cp));
        }
    } else {
        for (int g = 0; g < 4 * groups; g += 4) {
            vz_f4_store(x->phi12 + g, smoothAdaptive(vz_f4_load(x->phi12 + g), vz_f4_load(x->s12 + g), cp));
            vz_f4_store(x->phi11 + g, smoothAdaptive(vz_f4_load(x->phi11 + g), vz_f4_load(x->s11 + g), cp));
            vz_f4_store(x->phi22 + g, smoothAdaptive(vz_f4_load(x->phi22 + g), vz_f4_load(x->s22 + g), cp));
        }
    }
}

} // namespace

extern "C" void vz_bf_process_frame(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair,
                                    float shape) {
    if (state == nullptr || buffers == nullptr || pair == nullptr) return;
    if (pair[0] == nullptr || pair[1] == nullptr || state->edges == nullptr) return;
    if (buffers->phi11 == nullptr) return; // not allocated
    const int np = state->npart < buffers->npart ? state->npart : buffers->npart;
    const float* F = pair[0];
    const float* B = pair[1];
    const bool simplified = (state->flags & VZ_BF_SIMPLIFIED) != 0;
    const bool diffuse = !simplified && !(state->flags & VZ_BF_DIRECT_ONLY);

    Chunk x;
    for (int b0 = 0; b0 < np; b0 += kChunk) {
        const int n = np - b0 < kChunk ? np - b0 : kChunk;
        const int groups = (n + 3) / 4;
        gather(buffers, b0, n, &x);
        for (int i = 0; i < 4 * groups; ++i) {
            if (i < n) {
                float s[3];
                vz_band_pair(F, B, state->edges, b0 + i, np, s);
                x.s11[i] = s[0];
                x.s22[i] = s[1];
                x.s12[i] = s[2];
            } else {
                x.s11[i] = x.s22[i] = x.s12[i] = 0.0f;
            }
        }
        // Statistics in the order cross term, front power, back power.
        smoothStatistics(state, &x, groups);
        if (simplified) {
            simplifiedGains(state, &x, groups, shape);
        } else {
            principalAxes(state, &x, groups);
            defaultGains(state, &x, groups, shape);
        }
        scatter(buffers, b0, n, &x, diffuse);
    }
}
