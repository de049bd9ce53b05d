#include "abdec/modules/vz_a2b.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/common/vz_perc.h"
#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_module_arrays.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/modules/vz_a2b_matrix.h"
#include "abdec/vz_abdec_records.h"

extern "C" const float A2B_MICS_MM[4][3] = {
    {1.0f, 1.0f, 1.0f},   // front-left-up
    {1.0f, -1.0f, -1.0f}, // front-right-down
    {-1.0f, 1.0f, -1.0f}, // back-left-down
    {-1.0f, -1.0f, 1.0f}, // back-right-up
};

namespace {

constexpr int32_t kDefaultFlags = VZ_A2B_PHASEALIGN;
constexpr float kDefaultTimeConstant = 100.0f; // ms
constexpr float kTimeConstantMin = 10.0f;
constexpr float kTimeConstantMax = 1000.0f;
constexpr float kStatisticsMs = 30.0f;
constexpr float kStationarityExponent = 3.0f;
constexpr float kTiny = 1e-20f;

// The converter's arrays, in allocation order, for npart bands and K slots.
constexpr int kArrays = 9;
void arrayTable(vz_a2b_buffers* b, size_t npart, size_t K, vz_mod_array (&t)[kArrays]) {
    t[0] = {&b->cross[0], 2 * npart};
    t[1] = {&b->cross[1], 2 * npart};
    t[2] = {&b->cross[2], 2 * npart};
    t[3] = {&b->phase, 2 * npart};
    t[4] = {&b->pprev, npart};
    t[5] = {&b->pcur, npart};
    t[6] = {&b->lagprod, 2 * K};
    t[7] = {&b->prevspec, 2 * K};
    t[8] = {&b->stationarity, npart};
}

void clearDimensions(vz_a2b_state* s) {
    s->hop = 0;
    s->K = 0;
    s->npart = 0;
}

void zero(float* p, int n) {
    if (p != nullptr) memset(p, 0, sizeof(float) * (size_t)n);
}

// Capsule 1's stationarity per band. The lag product E (previous spectrum P
// times the conjugate of the current one S) is smoothed per slot,
// E <- c P conj(S) + (1 - c) E; then D_b = sum |E| over the band divided by
// the larger of the smoothed band powers of P and S. Slot 0 holds two
// independent reals (DC, Nyquist), so it takes real products and |E| of each
// part on its own, DC in band 0 and Nyquist in the last band.
void updateStationarity(const vz_a2b_state* st, vz_a2b_buffers* bu, const float* S) {
    const int npart = st->npart;
    const int* edges = st->edges;
    const float c = st->c30, d = 1.0f - c;
    float* E = bu->lagprod;
    const float* P = bu->prevspec;
    E[0] = c * (P[0] * S[0]) + d * E[0];
    E[1] = c * (P[1] * S[1]) + d * E[1];
    const vz_f4 cv = vz_f4_set1(c), dv = vz_f4_set1(d);
    for (int b = 0; b < npart; ++b) {
        const int hi = edges[b];
        int k = vz_band_first_bin(edges, b);
        vz_f4 vn = vz_f4_zero(), vp = vz_f4_zero(), vs = vz_f4_zero();
        for (; k + 4 <= hi; k += 4) {
            vz_f4 pr, pi, sr, si, er, ei;
            vz_f4_load_slots(P + 2 * k, &pr, &pi);
            vz_f4_load_slots(S + 2 * k, &sr, &si);
            vz_f4_load_slots(E + 2 * k, &er, &ei);
            er = vz_f4_add(vz_f4_mul(cv, vz_f4_add(vz_f4_mul(pr, sr), vz_f4_mul(pi, si))), vz_f4_mul(dv, er));
            ei = vz_f4_add(vz_f4_mul(cv, vz_f4_sub(vz_f4_mul(pi, sr), vz_f4_mul(pr, si))), vz_f4_mul(dv, ei));
            vz_f4_store_slots(E + 2 * k, er, ei);
            vn = vz_f4_add(vn, vz_f4_sqrt(vz_f4_add(vz_f4_mul(er, er), vz_f4_mul(ei, ei))));
            vp = vz_f4_add(vp, vz_f4_add(vz_f4_mul(pr, pr), vz_f4_mul(pi, pi)));
            vs = vz_f4_add(vs, vz_f4_add(vz_f4_mul(sr, sr), vz_f4_mul(si, si)));
        }
        float n = vz_f4_hsum(vn), pp = vz_f4_hsum(vp), pc = vz_f4_hsum(vs);
        for (; k < hi; ++k) {
            const float pr = P[2 * k], pi = P[2 * k + 1];
            const float sr = S[2 * k], si = S[2 * k + 1];
            const float er = c * (pr * sr + pi * si) + d * E[2 * k];
            const float ei = c * (pi * sr - pr * si) + d * E[2 * k + 1];
            E[2 * k] = er;
            E[2 * k + 1] = ei;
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
}

// Band cross-spectra X_j = sum S0 conj(Sj) of capsule 1 with capsules 2..4,
// each folded into its adaptively smoothed Q_j: the rate follows the
// relative change of magnitude and has no time constant. DC and Nyquist
// enter as real products.
void updateCrossSpectra(const vz_a2b_state* st, vz_a2b_buffers* bu, float* const* S) {
    const int npart = st->npart;
    const int* edges = st->edges;
    const float* A = S[0];
    for (int b = 0; b < npart; ++b) {
        const int hi = edges[b];
        int k = vz_band_first_bin(edges, b);
        vz_f4 vr[3] = {vz_f4_zero(), vz_f4_zero(), vz_f4_zero()};
        vz_f4 vi[3] = {vz_f4_zero(), vz_f4_zero(), vz_f4_zero()};
        for (; k + 4 <= hi; k += 4) {
            vz_f4 ar, ai;
            vz_f4_load_slots(A + 2 * k, &ar, &ai);
            for (int j = 0; j < 3; ++j) {
                vz_f4 br, bi;
                vz_f4_load_slots(S[j + 1] + 2 * k, &br, &bi);
                vr[j] = vz_f4_add(vr[j], vz_f4_add(vz_f4_mul(ar, br), vz_f4_mul(ai, bi)));
                vi[j] = vz_f4_add(vi[j], vz_f4_sub(vz_f4_mul(ai, br), vz_f4_mul(ar, bi)));
            }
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

// Phase factors that turn a capsule towards capsule 1: the phase of its
// smoothed cross-spectrum Q, shrunk by (1 - D^3) so that steady bands
// (D near 1) keep their phase.
void phaseFactors(const vz_a2b_state* st, const float* Q, const float* D, float* F) {
    for (int b = 0; b < st->npart; ++b) {
        const float phi = atan2f(Q[2 * b + 1], Q[2 * b]);
        const float shrunk = (1.0f - powf(D[b], st->exponent)) * phi;
        F[2 * b] = cosf(shrunk);
        F[2 * b + 1] = sinf(shrunk);
    }
}

// (S0..S3) <- M (S0..S3) for every float: the matrix is real, so the real
// and imaginary parts of each slot (DC and Nyquist in slot 0) transform
// independently.
void applyMatrix(const float (&M)[4][4], float* __restrict s0, float* __restrict s1, float* __restrict s2,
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

extern "C" int vz_a2b_alloc(vz_a2b_state* state, vz_a2b_buffers* buffers, int hop, int K, int npart, const int* edges,
                            float samplerate, const float* weights) {
    if (state == nullptr || buffers == nullptr) return VZ_ERR_INVALID;
    clearDimensions(state);
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || K < 1 || npart < 1) return VZ_ERR_INVALID;

    vz_mod_array arrays[kArrays];
    arrayTable(buffers, (size_t)npart, (size_t)K, arrays);
    if (vz_mod_alloc_arrays(arrays, kArrays) != VZ_OK) return VZ_ERR_ALLOC;

    state->nin = 4;
    state->nout = 4;
    state->samplerate = samplerate;
    state->hop = hop;
    state->K = K;
    state->npart = npart;
    state->edges = edges;
    state->weights = weights;
    return VZ_OK;
}

extern "C" void vz_a2b_default_cfg(vz_a2b_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = kDefaultFlags;
    cfg->timeconstant = kDefaultTimeConstant;
}

extern "C" int vz_a2b_init(vz_a2b_state* state, vz_a2b_buffers* buffers, vz_a2b_cfg* cfg, int hop, int K, int npart,
                           float samplerate, const int* edges, const float* weights) {
    if (state == nullptr || buffers == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_init_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (vz_mod_check_init_dim(hop, state->hop, VZ_DIM_HOP) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(K, state->K, VZ_DIM_SPEC) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(npart, state->npart, VZ_DIM_NPART) != VZ_OK) return VZ_ERR_INVALID;
    if (!vz_mod_layout_covers(edges, npart, K) || weights == nullptr) return VZ_ERR_INVALID;

    float A[16], M[16];
    vz_a2b_model_matrix(A2B_MICS_MM, A);
    if (vz_a2b_invert4(A, M) != VZ_OK) return VZ_ERR_INVALID;

    state->nin = 4;
    state->nout = 4;
    state->samplerate = samplerate;
    state->edges = edges;
    state->weights = weights;
    state->c30 = vz_mod_hop_coef(hop, samplerate, kStatisticsMs);
    state->exponent = kStationarityExponent;
    memcpy(state->M, M, sizeof M);
    vz_a2b_update_cfg(state, cfg);
    vz_a2b_reset(state, buffers);
    return VZ_OK;
}

extern "C" int vz_a2b_update_cfg(vz_a2b_state* state, vz_a2b_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    float tc = vz_mod_finite_or(cfg->timeconstant, kDefaultTimeConstant);
    tc = vz_mod_clampf(tc, kTimeConstantMin, kTimeConstantMax);
    cfg->timeconstant = tc;
    state->flags = cfg->flags;
    state->coef = vz_mod_hop_coef(state->hop, state->samplerate, tc);
    return VZ_OK;
}

extern "C" void vz_a2b_reset(const vz_a2b_state* state, vz_a2b_buffers* buffers) {
    if (state == nullptr || buffers == nullptr) return;
    const int nb = state->npart, nk = state->K;
    for (float* q : buffers->cross) zero(q, 2 * nb);
    zero(buffers->phase, 2 * nb);
    zero(buffers->pprev, nb);
    zero(buffers->pcur, nb);
    zero(buffers->lagprod, 2 * nk);
    zero(buffers->prevspec, 2 * nk);
    zero(buffers->stationarity, nb);
}

extern "C" void vz_a2b_process_frame(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra) {
    if (state == nullptr || buffers == nullptr || spectra == nullptr) return;
    if (state->flags & VZ_A2B_BYPASS) return;
    // Never initialised or already released: nothing to work with.
    if (state->npart < 1 || state->edges == nullptr || buffers->lagprod == nullptr) return;
    const int K = state->K;
    float* S0 = spectra[0];

    // Stationarity of capsule 1 against its previous hop.
    updateStationarity(state, buffers, S0);
    memcpy(buffers->prevspec, S0, sizeof(float) * 2 * (size_t)K);

    // Align capsules 2..4 to capsule 1. The statistics run either way, so
    // switching the alignment on takes effect without a settling time.
    updateCrossSpectra(state, buffers, spectra);
    for (int j = 1; j < 4; ++j) {
        phaseFactors(state, buffers->cross[j - 1], buffers->stationarity, buffers->phase);
        if (state->flags & VZ_A2B_PHASEALIGN)
            vz_perc_scalebands_cplx(spectra[j], spectra[j], buffers->phase, state->npart, state->edges, state->weights);
    }

    applyMatrix(state->M, spectra[0], spectra[1], spectra[2], spectra[3], 2 * K);
}

extern "C" void vz_a2b_done(vz_a2b_state* state, vz_a2b_buffers* buffers) {
    if (buffers != nullptr) {
        vz_mod_array arrays[kArrays];
        arrayTable(buffers, 0, 0, arrays);
        vz_mod_free_arrays(arrays, kArrays);
    }
    if (state != nullptr) clearDimensions(state);
}
