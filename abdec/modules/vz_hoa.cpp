// Higher-order ambisonic re-encoding: life cycle, encoding matrix and the
// per-hop matrix product.
#include "abdec/modules/vz_hoa.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "abdec/common/vz_math.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/vz_abdec_records.h"

namespace {

// The padding in vz_hoa_process_frame rounds a chunk up to a multiple of 16, so this must itself
// be a multiple of 16: with 60, a full chunk would pad to 64 and run past the row buffers.
constexpr int kChunk = 64; // samples encoded per pass over the matrix

// The enumerators index h directly, so reordering them changes the default output order and breaks
// kAcnIndex. Second order uses the first nine, W to V.
enum Channel { W, X, Y, Z, R, S, T, U, V, K, L, M, N, O, P, Q };

// Output index of each channel in ACN order (Furse-Malham order is the enum).
constexpr int kAcnIndex[16] = {0, 3, 1, 2, 6, 7, 5, 8, 4, 12, 13, 11, 14, 10, 15, 9};

// Entry 0 weights R and K, 1 weights S to V, 2 weights L and M, 3 weights N and O, 4 weights P and
// Q. W to Z take a fixed 0.5 and ignore both sets.
constexpr float kFirstFactors[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
constexpr float kSecondFactors[5] = {0.25f, 0.4330127f, 0.30618623f, 0.96824586f, 0.39528471f};

// An unsupported order gives 0, which vz_hoa_alloc stores as it is; vz_hoa_process_frame then
// returns without output for such a state unless vz_hoa_init has replaced it.
int channelsForOrder(int order) { return order == 2 ? 9 : order == 3 ? 16 : 0; }

// The 16 weighted harmonics of one direction, in Furse-Malham order.
void harmonics(float azimuth, float elevation, const float* k, float h[16]) {
    // The sign flip turns clockwise azimuths into the counter-clockwise angle of the formulas.
    // Azimuth pi/2 at elevation 0 gives psi -pi/2, so X is about 0, Y is -0.5 and, with the first
    // factors, U is -0.25 x 2 = -0.5.
    float psi = -azimuth, theta = elevation;
    float cp = cosf(psi), sp = sinf(psi);
    float c2p = cosf(2.0f * psi), s2p = sinf(2.0f * psi);
    float c3p = cosf(3.0f * psi), s3p = sinf(3.0f * psi);
    float ct = cosf(theta), st = sinf(theta), s2t = sinf(2.0f * theta);
    float st2 = st * st, ct2 = ct * ct, ct3 = ct2 * ct;
    h[W] = 0.5f;
    h[X] = cp * ct * 0.5f;
    h[Y] = sp * ct * 0.5f;
    h[Z] = st * 0.5f;
    h[R] = 0.5f * (3.0f * st2 - 1.0f) * k[0];
    h[S] = cp * s2t * k[1];
    h[T] = sp * s2t * k[1];
    h[U] = c2p * ct2 * k[1];
    h[V] = s2p * ct2 * k[1];
    h[K] = 0.5f * (5.0f * st2 - 3.0f) * st * k[0];
    h[L] = (5.0f * st2 - 1.0f) * cp * ct * k[2];
    h[M] = (5.0f * st2 - 1.0f) * sp * ct * k[2];
    h[N] = st * c2p * ct2 * k[3];
    h[O] = st * s2p * ct2 * k[3];
    h[P] = c3p * ct3 * k[4];
    h[Q] = s3p * ct3 * k[4];
}

// Clearing first leaves zeros in the columns of unused beams and in the rows above nchannels. The
// pairwise loop in vz_hoa_process_frame reads one such row when the channel count is odd.
void buildMatrix(vz_hoa_state* st) {
    memset(st->matrix, 0, sizeof st->matrix);
    const float* k = (st->flags & VZ_HOA_SECOND_FACTORS) ? kSecondFactors : kFirstFactors;
    const bool acn = (st->flags & VZ_HOA_ACN) != 0;
    for (int m = 0; m < st->nbeams && m < VZ_HOA_MAXBEAMS; ++m) {
        float h[16];
        harmonics(st->azimuths[m], st->elevations[m], k, h);
        // The first nine entries of kAcnIndex permute 0..8, so second order fills rows 0..8 in
        // either ordering. For example Y, index 2, lands in row 1 under ACN.
        for (int c = 0; c < st->nchannels; ++c) st->matrix[acn ? kAcnIndex[c] : c][m] = h[c];
    }
}

} // namespace

extern "C" int vz_hoa_alloc(vz_hoa_state* state, vz_hoa_buffers* buffers, int nbeams, int hop, int order) {
    // The checks come before the memset, so a refused call keeps the old state. On success flags
    // and matrix are zero, and encoding needs vz_hoa_init or vz_hoa_update_cfg before it yields
    // sound.
    if (state == nullptr) return VZ_ERR_INVALID;
    if (nbeams < 1 || hop < 1 || order < 1) return VZ_ERR_INVALID;
    memset(state, 0, sizeof *state);
    if (buffers) buffers->reserved = 0;
    state->nbeams = nbeams;
    state->hop = hop;
    state->order = order;
    state->nchannels = channelsForOrder(order);
    return VZ_OK;
}

extern "C" void vz_hoa_default_cfg(vz_hoa_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = 0;
    cfg->gain = -6.0f;
    cfg->azimuths = nullptr;
    cfg->elevations = nullptr;
}

extern "C" int vz_hoa_init(vz_hoa_state* state, vz_hoa_buffers* buffers, vz_hoa_cfg* cfg, int nbeams, int hop,
                           int order) {
    (void)buffers;
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if ((order != 2 && order != 3) || nbeams < 1) return VZ_ERR_INVALID;
    if (vz_mod_check_dim(hop, VZ_DIM_HOP) != VZ_OK) return VZ_ERR_INVALID;
    if (nbeams > VZ_HOA_MAXBEAMS) {
        fprintf(stderr, "Invalid number of mics (%d) > %d\n", nbeams, VZ_HOA_MAXBEAMS);
        return VZ_ERR_INVALID;
    }
    // vz_hoa_update_cfg tests these pointers too, but by then the counts would already be stored;
    // testing here keeps a refusal free of side effects.
    if (cfg->azimuths == nullptr || cfg->elevations == nullptr) return VZ_ERR_INVALID;
    state->nbeams = nbeams;
    state->hop = hop;
    state->order = order;
    state->nchannels = channelsForOrder(order);
    return vz_hoa_update_cfg(state, cfg);
}

extern "C" int vz_hoa_update_cfg(vz_hoa_state* state, vz_hoa_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (cfg->azimuths == nullptr || cfg->elevations == nullptr) return VZ_ERR_INVALID;
    state->flags = cfg->flags;
    state->gain = vz_db2lin(vz_mod_clamp_field(&cfg->gain, -20.0f, 0.0f, -6.0f));
    // After vz_hoa_alloc alone nbeams may exceed 32, so the loop is capped at the size of the
    // angle arrays.
    int n = state->nbeams < VZ_HOA_MAXBEAMS ? state->nbeams : VZ_HOA_MAXBEAMS;
    for (int m = 0; m < n; ++m) {
        state->azimuths[m] = vz_mod_clamp_field(&cfg->azimuths[m], -VZ_PI_F, VZ_PI_F, 0.0f);
        state->elevations[m] = vz_mod_clamp_field(&cfg->elevations[m], -VZ_PI_F, VZ_PI_F, 0.0f);
    }
    // This has to come last, because the matrix is derived from the flags and angle copies stored
    // above.
    buildMatrix(state);
    return VZ_OK;
}

// Each output sample depends on the current inputs and the matrix alone, so there is no signal
// history to clear.
extern "C" void vz_hoa_reset(vz_hoa_state* state, vz_hoa_buffers* buffers) {
    (void)state;
    (void)buffers;
}

extern "C" void vz_hoa_process_frame(const vz_hoa_state* state, vz_hoa_buffers* buffers, float* const* in,
                                     float* const* out) {
    (void)buffers;
    if (state == nullptr || in == nullptr || out == nullptr) return;
    const int nb = state->nbeams < VZ_HOA_MAXBEAMS ? state->nbeams : VZ_HOA_MAXBEAMS;
    const int nch = state->nchannels;
    const int hop = state->hop;
    if (nb < 1 || nch < 1 || hop < 1) return;

    if (state->flags & VZ_HOA_BYPASS) {
        // Copying a buffer onto itself is skipped, and memmove covers partial overlap. Outputs
        // from nbeams upwards are not written here.
        const float* src = in[0];
        for (int c = 0; c < nb; ++c)
            if (out[c] != src) memmove(out[c], src, sizeof(float) * (size_t)hop);
        return;
    }

    const int nclear = nb > nch ? nb : nch;
    alignas(16) float beams[VZ_HOA_MAXBEAMS][kChunk];
    alignas(16) float rows[2][kChunk];
    for (int j0 = 0; j0 < hop; j0 += kChunk) {
        const int n = hop - j0 < kChunk ? hop - j0 : kChunk;
        // A hop of 100 splits into chunks of 64 and 36 samples, and the 36 are padded to 48. The
        // result never exceeds kChunk.
        const int padded = (n + 15) & ~15;
        // Copy first: in and out may be the same arrays. The tail of a short
        // chunk is padded with zeros and never stored.
        for (int m = 0; m < nb; ++m) {
            memcpy(beams[m], in[m] + j0, sizeof(float) * (size_t)n);
            if (padded > n) memset(beams[m] + n, 0, sizeof(float) * (size_t)(padded - n));
        }
        // This runs only when beams outnumber channels: 12 beams at second order clear outputs
        // 9..11, which still hold beam signals when in and out are shared. It must follow the copy
        // above, or those beams would be lost.
        for (int c = nch; c < nclear; ++c) memset(out[c] + j0, 0, sizeof(float) * (size_t)n);
        // Two channels at a time over 16 samples, in registers; each sample is
        // summed over the beams in order.
        for (int c = 0; c < nch; c += 2) {
            const float* r0 = state->matrix[c];
            // With nine channels the last pass has c = 8 and pairs it with the all-zero row 9,
            // whose result is dropped below.
            const float* r1 = state->matrix[c + 1 < VZ_HOA_MAXCHANNELS ? c + 1 : c];
            for (int j = 0; j < padded; j += 16) {
                vz_f4 a0 = vz_f4_zero(), a1 = a0, a2 = a0, a3 = a0;
                vz_f4 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
                for (int m = 0; m < nb; ++m) {
                    const float* x = beams[m] + j;
                    const vz_f4 g = vz_f4_set1(r0[m]), h = vz_f4_set1(r1[m]);
                    const vz_f4 x0 = vz_f4_load(x), x1 = vz_f4_load(x + 4);
                    const vz_f4 x2 = vz_f4_load(x + 8), x3 = vz_f4_load(x + 12);
                    a0 = vz_f4_add(a0, vz_f4_mul(g, x0));
                    a1 = vz_f4_add(a1, vz_f4_mul(g, x1));
                    a2 = vz_f4_add(a2, vz_f4_mul(g, x2));
                    a3 = vz_f4_add(a3, vz_f4_mul(g, x3));
                    b0 = vz_f4_add(b0, vz_f4_mul(h, x0));
                    b1 = vz_f4_add(b1, vz_f4_mul(h, x1));
                    b2 = vz_f4_add(b2, vz_f4_mul(h, x2));
                    b3 = vz_f4_add(b3, vz_f4_mul(h, x3));
                }
                vz_f4_store(rows[0] + j, a0);
                vz_f4_store(rows[0] + j + 4, a1);
                vz_f4_store(rows[0] + j + 8, a2);
                vz_f4_store(rows[0] + j + 12, a3);
                vz_f4_store(rows[1] + j, b0);
                vz_f4_store(rows[1] + j + 4, b1);
                vz_f4_store(rows[1] + j + 8, b2);
                vz_f4_store(rows[1] + j + 12, b3);
            }
            memcpy(out[c] + j0, rows[0], sizeof(float) * (size_t)n);
            // For an odd channel count the second row has no output of its own. Storing it would
            // write a tenth channel, and with nine beams or fewer the caller need not supply that
            // pointer.
            if (c + 1 < nch) memcpy(out[c + 1] + j0, rows[1], sizeof(float) * (size_t)n);
        }
    }
}

extern "C" void vz_hoa_done(vz_hoa_state* state, vz_hoa_buffers* buffers) {
    (void)state;
    (void)buffers;
}
