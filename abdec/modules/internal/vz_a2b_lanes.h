/*
 * The A-to-B converter's per-hop loops over the bins, written once over a
 * lane type (internal; instantiated by vz_a2b.cpp with four SSE2 lanes and
 * by vz_a2b_avx.cpp with eight AVX lanes).
 *
 * The band sums run slot-wise in four lanes, combined as (l0 + l1) +
 * (l2 + l3), then the remaining slots one by one, as vz_bandsum.h does. A
 * wider lane type computes the per-slot terms of L::W slots at once and adds
 * them to the four-lane sums in groups of four, first group first, followed
 * by one four-slot step where four or more slots remain: every sum sees
 * the same additions in the same order whatever the width.
 */
#ifndef VZ_A2B_LANES_H
#define VZ_A2B_LANES_H

#include <math.h>

#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/modules/vz_a2b.h"

// Everything internal to each translation unit: the widths are compiled for
// different instruction sets and must never share a definition.
namespace vz_a2b_lanes {
namespace {

constexpr float kTiny = 1e-20f;

// The lag product of M::W slots from slot k on: E <- c P conj(S) + (1 - c) E,
// with |E|, |P|^2 and |S|^2 added to the four-lane sums; then S becomes P for
// the next hop.
template <class M>
inline void stationaritySlots(float* P, const float* S, float* E, int k, float c, float d, vz_f4& vn, vz_f4& vp,
                              vz_f4& vs) {
    typedef typename M::V V;
    const V cv = M::set1(c), dv = M::set1(d);
    V pr, pi, sr, si, er, ei;
    M::load_slots(P + 2 * k, &pr, &pi);
    M::load_slots(S + 2 * k, &sr, &si);
    M::load_slots(E + 2 * k, &er, &ei);
    er = M::add(M::mul(cv, M::add(M::mul(pr, sr), M::mul(pi, si))), M::mul(dv, er));
    ei = M::add(M::mul(cv, M::sub(M::mul(pi, sr), M::mul(pr, si))), M::mul(dv, ei));
    M::store_slots(E + 2 * k, er, ei);
    M::store_slots(P + 2 * k, sr, si);
    vn = M::accumulate4(vn, M::sqrt(M::add(M::mul(er, er), M::mul(ei, ei))));
    vp = M::accumulate4(vp, M::add(M::mul(pr, pr), M::mul(pi, pi)));
    vs = M::accumulate4(vs, M::add(M::mul(sr, sr), M::mul(si, si)));
}

// Capsule 1's stationarity per band. The lag product E (previous spectrum P
// times the conjugate of the current one S) is smoothed per slot,
// E <- c P conj(S) + (1 - c) E; then D_b = sum |E| over the band divided by
// the larger of the smoothed band powers of P and S. Slot 0 holds two
// independent reals (DC, Nyquist), so it takes real products and |E| of each
// part on its own, DC in band 0 and Nyquist in the last band. Every slot of
// S is copied into P once P's value has been used, so P holds S afterwards.
template <class L> void updateStationarity(const vz_a2b_state* st, vz_a2b_buffers* bu, const float* S) {
    const int npart = st->npart;
    const int* edges = st->edges;
    const float c = st->c30, d = 1.0f - c;
    float* E = bu->lagprod;
    float* P = bu->prevspec;
    E[0] = c * (P[0] * S[0]) + d * E[0];
    E[1] = c * (P[1] * S[1]) + d * E[1];
    for (int b = 0; b < npart; ++b) {
        const int hi = edges[b];
        int k = vz_band_first_bin(edges, b);
        vz_f4 vn = vz_f4_zero(), vp = vz_f4_zero(), vs = vz_f4_zero();
        for (; k + L::W <= hi; k += L::W) stationaritySlots<L>(P, S, E, k, c, d, vn, vp, vs);
        if (L::W > 4 && k + 4 <= hi) {
            stationaritySlots<vz_lanes4>(P, S, E, k, c, d, vn, vp, vs);
            k += 4;
        }
        float n = vz_f4_hsum(vn), pp = vz_f4_hsum(vp), pc = vz_f4_hsum(vs);
        for (; k < hi; ++k) {
            const float pr = P[2 * k], pi = P[2 * k + 1];
            const float sr = S[2 * k], si = S[2 * k + 1];
            const float er = c * (pr * sr + pi * si) + d * E[2 * k];
            const float ei = c * (pi * sr - pr * si) + d * E[2 * k + 1];
            E[2 * k] = er;
            E[2 * k + 1] = ei;
            P[2 * k] = sr;
            P[2 * k + 1] = si;
            n += sqrtf(er * er + ei * ei);
            pp += pr * pr + pi * pi;
            pc += sr * sr + si * si;
        }
        if (b == 0) {
            n += fabsf(E[0]);
            pp += P[0] * P[0];
            pc += S[0] * S[0];
        }
        if (b == npart - 1) {
            n += fabsf(E[1]);
            pp += P[1] * P[1];
            pc += S[1] * S[1];
        }
        bu->pprev[b] = c * pp + d * bu->pprev[b];
        bu->pcur[b] = c * pc + d * bu->pcur[b];
        bu->stationarity[b] = (n + kTiny) / (vz_mod_maxf(bu->pprev[b], bu->pcur[b]) + kTiny);
    }
    P[0] = S[0];
    P[1] = S[1];
}

// Re and Im of S0 conj(Sj), j = 1..3, of M::W slots from slot k on, added to
// the four-lane sums.
template <class M> inline void crossSlots(float* const* S, int k, vz_f4 (&vr)[3], vz_f4 (&vi)[3]) {
    typedef typename M::V V;
    V ar, ai;
    M::load_slots(S[0] + 2 * k, &ar, &ai);
    for (int j = 0; j < 3; ++j) {
        V br, bi;
        M::load_slots(S[j + 1] + 2 * k, &br, &bi);
        vr[j] = M::accumulate4(vr[j], M::add(M::mul(ar, br), M::mul(ai, bi)));
        vi[j] = M::accumulate4(vi[j], M::sub(M::mul(ai, br), M::mul(ar, bi)));
    }
}

// Band cross-spectra X_j = sum S0 conj(Sj) of capsule 1 with capsules 2..4,
// each folded into its adaptively smoothed Q_j: the rate follows the
// relative change of magnitude and has no time constant. DC and Nyquist
// enter as real products.
template <class L> void updateCrossSpectra(const vz_a2b_state* st, vz_a2b_buffers* bu, float* const* S) {
    const int npart = st->npart;
    const int* edges = st->edges;
    const float* A = S[0];
    for (int b = 0; b < npart; ++b) {
        const int hi = edges[b];
        int k = vz_band_first_bin(edges, b);
        vz_f4 vr[3] = {vz_f4_zero(), vz_f4_zero(), vz_f4_zero()};
        vz_f4 vi[3] = {vz_f4_zero(), vz_f4_zero(), vz_f4_zero()};
        for (; k + L::W <= hi; k += L::W) crossSlots<L>(S, k, vr, vi);
        if (L::W > 4 && k + 4 <= hi) {
            crossSlots<vz_lanes4>(S, k, vr, vi);
            k += 4;
        }
        float xr[3], xi[3];
        for (int j = 0; j < 3; ++j) {
            xr[j] = vz_f4_hsum(vr[j]);
            xi[j] = vz_f4_hsum(vi[j]);
        }
        for (; k < hi; ++k) {
            const float ar = A[2 * k], ai = A[2 * k + 1];
            for (int j = 0; j < 3; ++j) {
                const float br = S[j + 1][2 * k], bi = S[j + 1][2 * k + 1];
                xr[j] += ar * br + ai * bi;
                xi[j] += ai * br - ar * bi;
            }
        }
        for (int j = 0; j < 3; ++j) {
            if (b == 0) xr[j] += A[0] * S[j + 1][0];
            if (b == npart - 1) xr[j] += A[1] * S[j + 1][1];
            float* Q = bu->cross[j] + 2 * b;
            const float magX = sqrtf(xr[j] * xr[j] + xi[j] * xi[j]);
            const float magQ = sqrtf(Q[0] * Q[0] + Q[1] * Q[1]);
            const float rate = vz_mod_clampf(fabsf(magX - magQ) / vz_mod_maxf(magQ, magX + kTiny), 0.0f, 1.0f);
            Q[0] = rate * xr[j] + (1.0f - rate) * Q[0];
            Q[1] = rate * xi[j] + (1.0f - rate) * Q[1];
        }
    }
}

// (S0..S3) <- M (S0..S3) for every float: the matrix is real, so the real
// and imaginary parts of each slot (DC and Nyquist in slot 0) transform
// independently.
inline void applyMatrix(const float (&M)[4][4], float* __restrict s0, float* __restrict s1, float* __restrict s2,
                        float* __restrict s3, int n) {
    const float m00 = M[0][0], m01 = M[0][1], m02 = M[0][2], m03 = M[0][3];
    const float m10 = M[1][0], m11 = M[1][1], m12 = M[1][2], m13 = M[1][3];
    const float m20 = M[2][0], m21 = M[2][1], m22 = M[2][2], m23 = M[2][3];
    const float m30 = M[3][0], m31 = M[3][1], m32 = M[3][2], m33 = M[3][3];
    for (int f = 0; f < n; ++f) {
        float a = s0[f], b = s1[f], c = s2[f], d = s3[f];
        s0[f] = m00 * a + m01 * b + m02 * c + m03 * d;
        s1[f] = m10 * a + m11 * b + m12 * c + m13 * d;
        s2[f] = m20 * a + m21 * b + m22 * c + m23 * d;
        s3[f] = m30 * a + m31 * b + m32 * c + m33 * d;
    }
}

} // namespace
} // namespace vz_a2b_lanes

#endif /* VZ_A2B_LANES_H */
