// Per-hop work of the two-cardioid beamformer: band statistics, then the
// covariance split and the four gains of every band. Bands are taken four at
// a time (vz_simd4.h); each lane follows the scalar recipe of its band.
#include <string.h>

#include "abdec/vz_bandsum.h"
#include "abdec/vz_bf.h"
#include "abdec/vz_simd4.h"

namespace {

using vz4::F4;
using vz4::set1;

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

// |F|^2, |B|^2 and Re(F conj B) of band b; DC goes to band 0 and Nyquist to
// the last band (slot 0 packs both).
void bandSums(const float* F, const float* B, const int* edges, int b, int np, float* s11, float* s22,
              float* s12) {
    int lo, hi;
    vz_band_bins(edges, b, &lo, &hi);
    if (lo < 1) lo = 1;
    float s[3] = {0.0f, 0.0f, 0.0f};
    if (hi > lo) vz_bandsum_pair(F + 2 * lo, B + 2 * lo, 2 * (hi - lo), s);
    if (b == 0) {
        s[0] += F[0] * F[0];
        s[1] += B[0] * B[0];
        s[2] += F[0] * B[0];
    }
    if (b == np - 1) {
        s[0] += F[1] * F[1];
        s[1] += B[1] * B[1];
        s[2] += F[1] * B[1];
    }
    *s11 = s[0];
    *s22 = s[1];
    *s12 = s[2];
}

// Adaptive one-pole: the rate grows with the relative change of magnitude,
// so a stationary field settles fast and a steady estimate stays still.
inline F4 smoothAdaptive(F4 old, F4 now, F4 c) {
    F4 an = vz4::abs(now), ao = vz4::abs(old);
    F4 rate = vz4::clamp(vz4::abs(an - ao) / vz4::max(ao, an + set1(kTiny)), set1(0.0f), set1(1.0f)) * c;
    return rate * now + (set1(1.0f) - rate) * old;
}

inline F4 smoothPlain(F4 old, F4 now, F4 c) {
    return c * now + (set1(1.0f) - c) * old;
}

// Gain smoothing of the default path (rate on the change of magnitude).
inline F4 smoothGain(F4 old, F4 target, F4 c) {
    F4 at = vz4::abs(target), ao = vz4::abs(old);
    F4 rate = vz4::clamp(vz4::abs(at - ao) / vz4::max(at + set1(kTiny), ao), set1(0.0f), set1(1.0f)) * c;
    return (set1(1.0f) - rate) * old + rate * target;
}

// Gain smoothing of the simplified path: no time constant, a floor.
inline F4 smoothFloored(F4 old, F4 target, F4 floor) {
    F4 rate = vz4::abs(target - old) / vz4::max(target + set1(kTiny), old);
    return vz4::max(floor, (set1(1.0f) - rate) * old + rate * target);
}

// The cross term can neither exceed the geometric mean of the powers nor fall
// below what a purely diffuse field would give.
inline F4 boundCross(F4 l, F4 m, F4 c, F4 d) {
    F4 u = vz4::sqrt(l * m) + set1(kTiny);
    c = vz4::min(c, u);
    F4 floor = vz4::min(l, m) * d;
    return vz4::select(c / u < floor / u, floor, c);
}

// Diffuse power: the smaller root of e A^2 + (2 d c - l - m) A + (l m - c^2),
// the share that leaves a rank-one remainder, scaled and kept in 0..min(l, m).
inline F4 diffusePower(F4 l, F4 m, F4 c, F4 d, F4 e, F4 scale) {
    F4 a = set1(2.0f) * d * c - l - m;
    F4 q = l * m - c * c;
    F4 n = a * a - set1(4.0f) * e * q;
    F4 A = (set1(0.0f) - a - vz4::sqrt(vz4::max(n, set1(0.0f)))) / (set1(2.0f) * e + set1(kTiny)) * scale;
    return vz4::clamp(A, set1(0.0f), vz4::min(l, m));
}

// Bounded cross term and principal axis of [[l, c], [c, m]] for every group.
void principalAxes(const vz_bf_state* st, Chunk* x, int groups) {
    const F4 d = set1(st->coherence);
    for (int g = 0; g < 4 * groups; g += 4) {
        const F4 l = vz4::load(x->phi11 + g), m = vz4::load(x->phi22 + g);
        const F4 c = boundCross(l, m, vz4::load(x->phi12 + g), d);
        vz4::store(x->cross + g, c);
    }
    for (int g = 0; g < 4 * groups; g += 4) {
        const F4 l = vz4::load(x->phi11 + g), m = vz4::load(x->phi22 + g), c = vz4::load(x->cross + g);
        F4 theta = set1(0.5f) * vz4::atan2(set1(2.0f) * c * (l + m), l * l - m * m);
        vz4::store(x->cs + g, vz4::cos(theta));
        vz4::store(x->sn + g, vz4::sin(theta));
    }
}

void defaultGains(const vz_bf_state* st, Chunk* x, int groups, float shape) {
    const F4 one = set1(1.0f), tiny = set1(kTiny);
    const F4 d = set1(st->coherence);
    const F4 e = one - d * d;
    const F4 scale = set1(st->diffusescale), eps = set1(st->eigenfloor), f = set1(shape);
    const bool directOnly = (st->flags & VZ_BF_DIRECT_ONLY) != 0;
    const F4 kappa = set1(st->leakage);
    const F4 cg = set1(st->cg);
    const F4 wA = directOnly ? set1(st->diffuse_on ? st->diffusegain : 0.0f) : kappa;
    const F4 wScale = directOnly ? set1(st->directgain) : one;
    const F4 s = set1(st->diffuse_on ? 1.0f : 0.0f);
    for (int g = 0; g < 4 * groups; g += 4) {
        const F4 l = vz4::load(x->phi11 + g), m = vz4::load(x->phi22 + g), c = vz4::load(x->cross + g);
        const F4 cs = vz4::load(x->cs + g), sn = vz4::load(x->sn + g);

        vz4::store(x->diffusepower + g, diffusePower(l, m, c, d, e, scale));

        // Eigenvalues and the regularised inverse covariance Q.
        F4 q = l * m - c * c;
        F4 half = (l + m) / set1(2.0f);
        F4 root = vz4::sqrt(vz4::max((l + m) * (l + m) / set1(4.0f) - q, tiny));
        F4 lambda1 = half + root, lambda2 = half - root;
        F4 i1 = one / lambda1;
        F4 i2 = one / vz4::max(lambda2, eps * lambda1);
        vz4::store(x->q11 + g, i1 * cs * cs + i2 * sn * sn);
        vz4::store(x->q22 + g, i1 * sn * sn + i2 * cs * cs);
        vz4::store(x->q12 + g, cs * sn * (i1 - i2));
    }
    for (int g = 0; g < 4 * groups; g += 4) {
        const F4 l = vz4::load(x->phi11 + g), m = vz4::load(x->phi22 + g);
        const F4 A = vz4::load(x->diffusepower + g);
        const F4 q11 = vz4::load(x->q11 + g), q22 = vz4::load(x->q22 + g), q12 = vz4::load(x->q12 + g);

        // Direct remainder and its sharpening.
        F4 lp = l - A;
        F4 rp = vz4::sqrt((m - A) * (l - A));
        F4 E = one - (rp / (lp + tiny)) * vz4::min(lp / (rp + tiny), f);
        F4 Fp = st->sharpfloor < 1e-6f ? set1(0.0f) : vz4::clamp(E, set1(st->sharpfloor), one);

        F4 wF = directOnly ? Fp * wScale : Fp;
        F4 t1 = A * wA + lp * wF, t2 = rp * wF;
        vz4::store(x->g1 + g, smoothGain(vz4::load(x->g1 + g), q11 * t1 + q12 * t2, cg));
        vz4::store(x->g2 + g, smoothGain(vz4::load(x->g2 + g), q12 * t1 + q22 * t2, cg));

        if (!directOnly) {
            F4 u1 = A * s + lp * kappa, u2 = rp * kappa;
            vz4::store(x->d1 + g, smoothGain(vz4::load(x->d1 + g), q11 * u1 + q12 * u2, cg));
            vz4::store(x->d2 + g, smoothGain(vz4::load(x->d2 + g), q12 * u1 + q22 * u2, cg));
        }
    }
}

void simplifiedGains(const vz_bf_state* st, Chunk* x, int groups, float shape) {
    const F4 one = set1(1.0f), tiny = set1(kTiny);
    const F4 d = set1(st->coherence);
    const F4 e = one - d * d;
    const F4 scale = set1(st->diffusescale), f = set1(shape);
    const F4 gf = set1(st->diffusegain), floor = set1(st->gainfloor);
    for (int g = 0; g < 4 * groups; g += 4) {
        const F4 l = vz4::load(x->phi11 + g), m = vz4::load(x->phi22 + g);
        const F4 c = boundCross(l, m, vz4::load(x->phi12 + g), d);
        F4 A = diffusePower(l, m, c, d, e, scale);
        F4 w = vz4::clamp((l - A) / (l + tiny), set1(0.0f), one);
        w = (one - w) * gf + w;
        F4 v = vz4::min(vz4::sqrt((m - A) * (l - A)) / (m + tiny), f) * w;
        vz4::store(x->g1 + g, smoothFloored(vz4::load(x->g1 + g), w, floor));
        vz4::store(x->g2 + g, smoothFloored(vz4::load(x->g2 + g), v, floor));
    }
}

void smoothStatistics(const vz_bf_state* st, Chunk* x, int groups) {
    const F4 cp = set1(st->cp);
    if (st->flags & VZ_BF_PLAIN_SMOOTHING) {
        for (int g = 0; g < 4 * groups; g += 4) {
            vz4::store(x->phi12 + g, smoothPlain(vz4::load(x->phi12 + g), vz4::load(x->s12 + g), cp));
            vz4::store(x->phi11 + g, smoothPlain(vz4::load(x->phi11 + g), vz4::load(x->s11 + g), cp));
            vz4::store(x->phi22 + g, smoothPlain(vz4::load(x->phi22 + g), vz4::load(x->s22 + g), cp));
        }
    } else {
        for (int g = 0; g < 4 * groups; g += 4) {
            vz4::store(x->phi12 + g, smoothAdaptive(vz4::load(x->phi12 + g), vz4::load(x->s12 + g), cp));
            vz4::store(x->phi11 + g, smoothAdaptive(vz4::load(x->phi11 + g), vz4::load(x->s11 + g), cp));
            vz4::store(x->phi22 + g, smoothAdaptive(vz4::load(x->phi22 + g), vz4::load(x->s22 + g), cp));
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
                bandSums(F, B, state->edges, b0 + i, np, &x.s11[i], &x.s22[i], &x.s12[i]);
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
