/*
 * Turns four capsule spectra into four output spectra in place, one hop per call. Allocation
 * records the dimensions that initialisation must match; initialisation then inverts the capsule
 * model into the matrix, applies the configuration and clears the history. Each frame updates
 * smoothed statistics in the buffers, derives phase factors from them, optionally rotates capsules
 * 2..4 and finally applies the matrix. Frame processing only reads the state, so everything that
 * changes from hop to hop lives in the buffers.
 */
#include "abdec/modules/vz_a2b.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_perc.h"
#include "abdec/modules/internal/vz_a2b_kernels.h"
#include "abdec/modules/internal/vz_a2b_lanes.h"
#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_module_arrays.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/modules/vz_a2b_matrix.h"
#include "abdec/vz_abdec_records.h"

// vz_a2b_init builds its model matrix from these rows and inverts it. Each column sums to zero.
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

// The converter's arrays, in allocation order, for npart bands and K slots.
constexpr int kArrays = 9;
// Complex values take two floats, hence 2 * npart per cross-spectrum and 6 * npart for the phase
// factors of three capsules. The slots point into *b, so the table is usable only while b exists.
void arrayTable(vz_a2b_buffers* b, size_t npart, size_t K, vz_mod_array (&t)[kArrays]) {
    t[0] = {&b->cross[0], 2 * npart};
    t[1] = {&b->cross[1], 2 * npart};
    t[2] = {&b->cross[2], 2 * npart};
    t[3] = {&b->phase, 6 * npart};
    t[4] = {&b->pprev, npart};
    t[5] = {&b->pcur, npart};
    t[6] = {&b->lagprod, 2 * K};
    t[7] = {&b->prevspec, 2 * K};
    t[8] = {&b->stationarity, npart};
}

// Zero dimensions mark the state as unallocated: vz_a2b_init then refuses every size, and
// vz_a2b_process_frame returns early.
void clearDimensions(vz_a2b_state* s) {
    s->hop = 0;
    s->K = 0;
    s->npart = 0;
}

void zero(float* p, int n) {
    if (p != nullptr) memset(p, 0, sizeof(float) * (size_t)n);
}

// Phase factors that turn capsules 2..4 towards capsule 1, all three in one
// pass over the bands (F holds them one capsule after the other): the phase
// of each capsule's smoothed cross-spectrum Q_j, shrunk by (1 - D^3) so that
// steady bands (D near 1) keep their phase. The shrink factor is the same
// for the three capsules and is taken once per band.
void phaseFactors(const vz_a2b_state* st, float* const* Q, const float* D, float* F) {
    const int npart = st->npart;
    for (int b = 0; b < npart; ++b) {
        // With exponent 3, D = 0.5 gives 1 - 0.125 = 0.875 of the angle, and D = 1 gives 0, a
        // factor of 1 + 0i.
        const float shrink = 1.0f - powf(D[b], st->exponent);
        for (int j = 0; j < 3; ++j) {
            const float phi = atan2f(Q[j][2 * b + 1], Q[j][2 * b]);
            const float shrunk = shrink * phi;
            // For npart = 20, j = 2 and b = 3 this is offset 86: capsule 4's block starts at 80,
            // where vz_a2b_process_frame points its third factor array.
            float* f = F + 2 * (j * npart + b);
            f[0] = cosf(shrunk);
            f[1] = sinf(shrunk);
        }
    }
}

} // namespace

extern "C" int vz_a2b_alloc(vz_a2b_state* state, vz_a2b_buffers* buffers, int hop, int K, int npart, const int* edges,
                            float samplerate, const float* weights) {
    if (state == nullptr || buffers == nullptr) return VZ_ERR_INVALID;
    // Cleared before the remaining checks, so a refused or failed allocation leaves a state that
    // vz_a2b_init will not accept.
    clearDimensions(state);
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || K < 1 || npart < 1) return VZ_ERR_INVALID;

    vz_mod_array arrays[kArrays];
    arrayTable(buffers, (size_t)npart, (size_t)K, arrays);
    // The slots are nulled without being freed, so buffers that already hold arrays must go
    // through vz_a2b_done first.
    if (vz_mod_alloc_arrays(arrays, kArrays) != VZ_OK) return VZ_ERR_ALLOC;

    state->nin = 4;
    state->nout = 4;
    state->samplerate = samplerate;
    state->hop = hop;
    state->K = K;
    state->npart = npart;
    // Both tables are borrowed: only the pointers are kept, so the caller must keep the data alive
    // while frames are processed.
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

    // Inverted into a local array so that state and cfg are still untouched if the inversion
    // fails, as with every refusal above.
    float A[16], M[16];
    vz_a2b_model_matrix(A2B_MICS_MM, A);
    if (vz_a2b_invert4(A, M) != VZ_OK) return VZ_ERR_INVALID;

    state->nin = 4;
    state->nout = 4;
    state->samplerate = samplerate;
    state->edges = edges;
    state->weights = weights;
    // At 48000 Hz with a hop of 128 this is 128000 / 48000 / 30, about 0.089.
    state->c30 = vz_mod_hop_coef(hop, samplerate, kStatisticsMs);
    state->exponent = kStationarityExponent;
    memcpy(state->M, M, sizeof M);
    // Must follow the sample rate assignment, because the smoothing coefficient is computed from
    // state->hop and state->samplerate.
    vz_a2b_update_cfg(state, cfg);
    vz_a2b_reset(state, buffers);
    return VZ_OK;
}

extern "C" int vz_a2b_update_cfg(vz_a2b_state* state, vz_a2b_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    // Replacing non-finite values first gives NaN and infinity the default of 100 ms; the clamp
    // alone would turn NaN into 10 and infinity into 1000. A finite 5 becomes 10, and the caller
    // sees the result in cfg.
    float tc = vz_mod_finite_or(cfg->timeconstant, kDefaultTimeConstant);
    tc = vz_mod_clampf(tc, kTimeConstantMin, kTimeConstantMax);
    cfg->timeconstant = tc;
    state->flags = cfg->flags;
    state->coef = vz_mod_hop_coef(state->hop, state->samplerate, tc);
    return VZ_OK;
}

// Clears only the signal history; dimensions, matrix and configuration stay. The lengths must
// agree with arrayTable.
extern "C" void vz_a2b_reset(const vz_a2b_state* state, vz_a2b_buffers* buffers) {
    if (state == nullptr || buffers == nullptr) return;
    const int nb = state->npart, nk = state->K;
    for (float* q : buffers->cross) zero(q, 2 * nb);
    zero(buffers->phase, 6 * nb);
    zero(buffers->pprev, nb);
    zero(buffers->pcur, nb);
    zero(buffers->lagprod, 2 * nk);
    zero(buffers->prevspec, 2 * nk);
    zero(buffers->stationarity, nb);
}

extern "C" void vz_a2b_process_frame(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra) {
    if (state == nullptr || buffers == nullptr || spectra == nullptr) return;
    // Bypass leaves the spectra as they are and also freezes the statistics, which resume from
    // their old values later.
    if (state->flags & VZ_A2B_BYPASS) return;
    // Never initialised or already released: nothing to work with.
    if (state->npart < 1 || state->edges == nullptr || buffers->lagprod == nullptr) return;
    float* S0 = spectra[0];

#if VZ_CPU_AVX_KERNELS
    const bool avx = vz_cpu_avx() != 0;
#else
    const bool avx = false;
#endif

    // Stationarity of capsule 1 against its previous hop, which it then
    // replaces.
    if (avx)
        vz_a2b_stationarity_avx(state, buffers, S0);
    else
        vz_a2b_stationarity_sse2(state, buffers, S0);

    // Align capsules 2..4 to capsule 1. The statistics run either way, so
    // switching the alignment on takes effect without a settling time.
    if (avx)
        vz_a2b_cross_avx(state, buffers, spectra);
    else
        vz_a2b_cross_sse2(state, buffers, spectra);
    // Needs both updates above, since it reads the smoothed cross-spectra and the stationarity of
    // this hop.
    phaseFactors(state, buffers->cross, buffers->stationarity, buffers->phase);
    if (state->flags & VZ_A2B_PHASEALIGN) {
        const int np = state->npart;
        const float* factors[3] = {buffers->phase, buffers->phase + 2 * np, buffers->phase + 4 * np};
        // Starts at spectra + 1 because capsule 1 is the phase reference and is not rotated.
        vz_perc_scalebands_cplx3(spectra + 1, factors, np, state->edges, state->weights);
    }

    if (avx)
        vz_a2b_matrix_avx(state, spectra);
    else
        vz_a2b_matrix_sse2(state, spectra);
}

extern "C" void vz_a2b_stationarity_sse2(const vz_a2b_state* state, vz_a2b_buffers* buffers, const float* S0) {
    vz_a2b_lanes::updateStationarity<vz_lanes4>(state, buffers, S0);
}

extern "C" void vz_a2b_cross_sse2(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra) {
    vz_a2b_lanes::updateCrossSpectra<vz_lanes4>(state, buffers, spectra);
}

extern "C" void vz_a2b_matrix_sse2(const vz_a2b_state* state, float* const* s) {
    // The length counts floats: K complex slots are 2 * K values.
    vz_a2b_lanes::applyMatrix(state->M, s[0], s[1], s[2], s[3], 2 * state->K);
}

extern "C" void vz_a2b_done(vz_a2b_state* state, vz_a2b_buffers* buffers) {
    if (buffers != nullptr) {
        vz_mod_array arrays[kArrays];
        // Zero counts suffice, as releasing uses only the slots. The borrowed edges and weights
        // are not freed.
        arrayTable(buffers, 0, 0, arrays);
        vz_mod_free_arrays(arrays, kArrays);
    }
    if (state != nullptr) clearDimensions(state);
}
