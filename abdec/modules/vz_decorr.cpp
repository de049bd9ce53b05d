// Decorrelation filters: life cycle, random tables and the per-hop phases.
#include "abdec/modules/vz_decorr.h"

#include <math.h>
#include <string.h>

#include "abdec/common/vz_math.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_module_arrays.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/vz_abdec_records.h"

namespace {

// Turns fixed random numbers into one (cos, sin) phase factor per band and filter. vz_decorr_alloc
// creates the arrays, vz_decorr_init fills the tables and measures their common normaliser, and
// vz_decorr_filters then computes the factors from tables, normaliser and amount. A changed amount
// therefore shows only after the next vz_decorr_filters call. The tables belong to the state,
// while the factors and the random seed belong to the buffers.
constexpr float kDefaultAmount = 50.0f;

// The decorrelator's arrays, in allocation order: for each filter its random
// table (in the state, when given) and its phase factors (in the buffers,
// when given). Returns how many entries it wrote.
constexpr int kArrays = 2 * VZ_DECORR_NFILTERS;
// A table holds one float per band, a filter two (cos, then sin). With both records given the
// entries fill t exactly; with one, only half, so callers must use the returned count.
int arrayTable(vz_decorr_state* st, vz_decorr_buffers* bf, size_t npart, vz_mod_array (&t)[kArrays]) {
    int n = 0;
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i) {
        if (st) t[n++] = {&st->tables[i], npart};
        if (bf) t[n++] = {&bf->filters[i], 2 * npart};
    }
    return n;
}

// Lets vz_decorr_init refuse before it writes through a missing table.
bool allocated(const vz_decorr_state* st, const vz_decorr_buffers* bf) {
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        if (st->tables[i] == nullptr || bf->filters[i] == nullptr) return false;
    return true;
}

void zeroFilters(const vz_decorr_state* st, vz_decorr_buffers* bf) {
    if (st->npart < 1) return;
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i)
        if (bf->filters[i]) memset(bf->filters[i], 0, sizeof(float) * 2 * (size_t)st->npart);
}

} // namespace

extern "C" int vz_decorr_alloc(vz_decorr_state* state, vz_decorr_buffers* buffers, int hop, int K, int npart,
                               const int* edges, float samplerate) {
    if (state == nullptr || buffers == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || K < 1 || npart < 1) return VZ_ERR_INVALID;
    // Zeroed first, so a failed allocation leaves both records all zero.
    memset(state, 0, sizeof *state);
    // Old pointers are lost here, so a block in use must go through vz_decorr_done first.
    memset(buffers, 0, sizeof *buffers);
    vz_mod_array arrays[kArrays];
    const int n = arrayTable(state, buffers, (size_t)npart, arrays);
    if (vz_mod_alloc_arrays(arrays, n) != VZ_OK) return VZ_ERR_ALLOC;
    state->nfilters = VZ_DECORR_NFILTERS;
    state->samplerate = samplerate;
    state->hop = hop;
    state->K = K;
    state->npart = npart;
    state->edges = edges;
    state->amount = kDefaultAmount;
    state->normaliser = 1.0f;
    buffers->seed = 1;
    return VZ_OK;
}

extern "C" void vz_decorr_default_cfg(vz_decorr_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = 0;
    cfg->amount = kDefaultAmount;
}

// Geometry comes from the state as vz_decorr_alloc stored it, so there are no dimensions to pass
// again.
extern "C" int vz_decorr_init(vz_decorr_state* state, vz_decorr_buffers* buffers, vz_decorr_cfg* cfg) {
    if (state == nullptr || buffers == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_init_rate(state->samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (vz_mod_check_dim(state->npart, VZ_DIM_NPART) != VZ_OK) return VZ_ERR_INVALID;
    if (!allocated(state, buffers)) return VZ_ERR_INVALID;

    state->nfilters = VZ_DECORR_NFILTERS;
    state->flags = cfg->flags;
    // Only a non-finite amount is replaced; there is no range clamp, so values above 100 widen the
    // phases beyond half a turn.
    cfg->amount = vz_mod_finite_or(cfg->amount, kDefaultAmount);
    state->amount = cfg->amount;
    // Restarting the seed makes each init draw the same tables for the same npart.
    buffers->seed = 1;
    zeroFilters(state, buffers);

    // A tiny positive start keeps the division below finite even if every draw is 0.
    float largest = 1e-20f;
    for (int j = 0; j < VZ_DECORR_NFILTERS; ++j) {
        float* v = state->tables[j];
        for (int k = 0; k < state->npart; ++k) {
            v[k] = 2.0f * frandom(&buffers->seed) - 1.0f;
            float a = fabsf(v[k]);
            if (a > largest) largest = a;
        }
    }
    // One factor for all filters: the largest magnitude becomes 1, so phases stay within about pi
    // x amount / 100.
    state->normaliser = 1.0f / largest;
    return VZ_OK;
}

extern "C" int vz_decorr_update_cfg(vz_decorr_state* state, vz_decorr_buffers* buffers, vz_decorr_cfg* cfg) {
    (void)buffers;
    if (state == nullptr || cfg == nullptr) return VZ_OK;
    state->flags = cfg->flags;
    // Falls back to the amount in use, not to the default as vz_decorr_init does.
    cfg->amount = vz_mod_finite_or(cfg->amount, state->amount);
    state->amount = cfg->amount;
    return VZ_OK;
}

extern "C" void vz_decorr_reset(vz_decorr_state* state, vz_decorr_buffers* buffers) {
    if (state == nullptr || buffers == nullptr) return;
    buffers->seed = 1;
    // Tables and normaliser stay, so the next vz_decorr_filters call rebuilds the same factors.
    zeroFilters(state, buffers);
}

namespace {

// Factors of four bands: angle = v pi normaliser amount / 100, multiplied in
// that order; out receives (cos, sin) pairs.
inline void phaseFactors(const float* v, float* out, vz_f4 norm, vz_f4 amount) {
    // Example: v = -0.4, normaliser 1.25 and amount 50 give -pi / 4, hence the pair (0.707,
    // -0.707).
    const vz_f4 angle =
        vz_f4_mul(vz_f4_mul(vz_f4_mul(vz_f4_mul(vz_f4_load(v), vz_f4_set1(VZ_PI_F)), norm), amount), vz_f4_set1(0.01f));
    // Negating "less or equal" also catches NaN, which fails every ordered comparison. One such
    // lane sends all four to the C library.
    if (vz_m4_any(vz_m4_not(vz_f4_le(vz_f4_abs(angle), vz_f4_set1(VZ_F4_SINCOS_RANGE))))) {
        // Outside the reduction's range (or not finite): the C library.
        float a[4];
        vz_f4_store(a, angle);
        for (int j = 0; j < 4; ++j) {
            out[2 * j] = cosf(a[j]);
            out[2 * j + 1] = sinf(a[j]);
        }
        return;
    }
    vz_f4 c, s;
    vz_f4_sincos(angle, &c, &s);
    vz_f4_store_slots(out, c, s);
}

} // namespace

extern "C" void vz_decorr_filters(const vz_decorr_state* state, vz_decorr_buffers* buffers) {
    if (state == nullptr || buffers == nullptr) return;
    const int np = state->npart;
    const vz_f4 norm = vz_f4_set1(state->normaliser), amount = vz_f4_set1(state->amount);
    for (int i = 0; i < VZ_DECORR_NFILTERS; ++i) {
        const float* v = state->tables[i];
        float* h = buffers->filters[i];
        if (v == nullptr || h == nullptr) continue;
        int k = 0;
        for (; k + 4 <= np; k += 4) phaseFactors(v + k, h + 2 * k, norm, amount);
        if (k < np) {
            // The last one to three bands go through padded copies, so neither array is overrun:
            // with 10 bands, two full steps are followed by 2 bands, and only 4 of the 8 output
            // floats are copied.
            float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f}, out[8];
            memcpy(lanes, v + k, sizeof(float) * (size_t)(np - k));
            phaseFactors(lanes, out, norm, amount);
            memcpy(h + 2 * k, out, sizeof(float) * 2 * (size_t)(np - k));
        }
    }
}

extern "C" void vz_decorr_done(vz_decorr_state* state, vz_decorr_buffers* buffers) {
    vz_mod_array arrays[kArrays] = {};
    // Either record may be null: arrayTable skips it and returns the smaller count.
    vz_mod_free_arrays(arrays, arrayTable(state, buffers, 0, arrays));
    // Makes a later vz_decorr_init refuse until the record is allocated again.
    if (state) state->npart = 0;
}
