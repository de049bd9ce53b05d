// Mid-side input to B-format: life cycle, matrix and gain estimates.
#include "abdec/modules/vz_ms2b.h"

#include <math.h>
#include <string.h>

#include "abdec/common/vz_math.h"
#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/internal/vz_module_arrays.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/vz_abdec_records.h"

namespace {

// Keeps the divisors in towards and estimates above zero during silence, where 0 / 1e-20 gives a
// clean 0 instead of a NaN.
constexpr float kTiny = 1e-20f;
constexpr int kArrays = 9;

// The converter's arrays, in allocation order: seven band statistics and the
// two gains per band.
void arrayTable(vz_ms2b_buffers* b, size_t npart, vz_mod_array (&t)[kArrays]) {
    // The entries are addresses of the pointers, so allocation can fill them in and release can
    // clear them. A new array needs an entry here and a larger kArrays, or it is neither
    // allocated, cleared nor freed.
    float** slots[kArrays] = {&b->pw, &b->px, &b->py, &b->pz, &b->ix, &b->iy, &b->iz, &b->direct, &b->diffuse};
    for (int i = 0; i < kArrays; ++i) t[i] = {slots[i], npart};
}

void releaseArrays(vz_ms2b_buffers* b) {
    vz_mod_array arrays[kArrays];
    arrayTable(b, 0, arrays);
    vz_mod_free_arrays(arrays, kArrays);
    b->npart = 0;
}

// Only the edges pointer is copied, so the caller's array must outlive the processing.
// vz_ms2b_init calls this again and may swap in another edges array or rate.
void storeGeometry(vz_ms2b_state* s, float samplerate, int hop, int K, int npart, const int* edges) {
    s->nin = 4;
    s->nout = 4;
    s->samplerate = samplerate;
    s->hop = hop;
    s->K = K;
    s->npart = npart;
    s->edges = edges;
}

void clearArrays(vz_ms2b_buffers* b) {
    // Also stops a negative count from turning into a huge size_t.
    if (b->npart < 1) return;
    vz_mod_array arrays[kArrays];
    arrayTable(b, (size_t)b->npart, arrays);
    for (const vz_mod_array& a : arrays)
        if (*a.slot) memset(*a.slot, 0, sizeof(float) * a.count);
}

// (s0, s1, s2, s3) <- M (s0, s1, s2, s3) on n floats, from the old values;
// each row summed left to right.
void applyMatrix(const float (*M)[4], float* s0, float* s1, float* s2, float* s3, int n) {
    int i = 0;
    vz_f4 m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = vz_f4_set1(M[r][c]);
    for (; i + 4 <= n; i += 4) {
        // All four inputs are loaded before any store, because the outputs overwrite them.
        const vz_f4 a = vz_f4_load(s0 + i), b = vz_f4_load(s1 + i);
        const vz_f4 c = vz_f4_load(s2 + i), d = vz_f4_load(s3 + i);
        vz_f4 o[4];
        for (int r = 0; r < 4; ++r) {
            vz_f4 acc = vz_f4_mul(m[r][0], a);
            acc = vz_f4_add(acc, vz_f4_mul(m[r][1], b));
            acc = vz_f4_add(acc, vz_f4_mul(m[r][2], c));
            o[r] = vz_f4_add(acc, vz_f4_mul(m[r][3], d));
        }
        vz_f4_store(s0 + i, o[0]);
        vz_f4_store(s1 + i, o[1]);
        vz_f4_store(s2 + i, o[2]);
        vz_f4_store(s3 + i, o[3]);
    }
    // Takes what is left after the groups of four: K = 257 means 514 floats, so 512 go through the
    // vector loop and 2 through this one.
    for (; i < n; ++i) {
        float a = s0[i], b = s1[i], c = s2[i], d = s3[i];
        float o[4];
        for (int r = 0; r < 4; ++r) o[r] = M[r][0] * a + M[r][1] * b + M[r][2] * c + M[r][3] * d;
        s0[i] = o[0];
        s1[i] = o[1];
        s2[i] = o[2];
        s3[i] = o[3];
    }
}

// The step grows with the relative change, so large jumps are followed quickly and small ones are
// smoothed. From 0.5 to 1 the rate is 0.5 and the result 0.75; from 0.5 to 0.55 the rate is about
// 0.09 and the result about 0.505. From 0 the rate is practically 1, so the target is reached at
// once.
inline float towards(float old, float target) {
    float rate = vz_mod_clampf(fabsf(target - old) / vz_mod_maxf(target + kTiny, old), 0.0f, 1.0f);
    return (1.0f - rate) * old + rate * target;
}

void estimates(const vz_ms2b_state* st, vz_ms2b_buffers* bb, float* const* s) {
    const int np = st->npart < bb->npart ? st->npart : bb->npart;
    const float c = st->c30;
    float* stats[7] = {bb->pw, bb->px, bb->py, bb->pz, bb->ix, bb->iy, bb->iz};
    const float* W = s[0];
    const float* X = s[1];
    const float* Y = s[2];
    const float* Z = s[3];
    for (int b = 0; b < np; ++b) {
        float sum[7];
        vz_band_quad(W, X, Y, Z, st->edges, b, np, sum);
        // The averages start from zero after a reset, but a common scale cancels in the intensity
        // to energy ratio below, so the diffuseness is already usable on the first hop.
        for (int k = 0; k < 7; ++k) stats[k][b] = c * sum[k] + (1.0f - c) * stats[k][b];

        float intensity = fabsf(bb->ix[b]) + fabsf(bb->iy[b]) + fabsf(bb->iz[b]);
        float energy = 2.0f * bb->pw[b] + bb->px[b] + bb->py[b] + bb->pz[b] + kTiny;
        // A frontal source with W = 1 and X = 1.414 has energy 2 + 2 = 4 and intensity 1.414,
        // giving D of about 0.29 at scale 1; zero intensities give 1. The sum of absolute values
        // can push the bracket below zero: W = 1 with X, Y and Z at 0.816 gives about -0.22, which
        // the lower clamp turns into 1e-10.
        float D = vz_mod_clampf((1.0f - 2.0f * intensity / energy) * st->diffusescale, 1e-10f, 1.0f);

        float g = towards(bb->direct[b], 1.0f - D);
        float h = towards(bb->diffuse[b], D);
        g = vz_mod_maxf(g, st->floor);
        h = vz_mod_maxf(h, st->floor) * st->diffusegain;
        // The flags act after the floor, so a forced gain is exactly 0. The zero is also stored as
        // the old value, so once the flag is cleared the gain jumps straight to its target.
        if (st->flags & VZ_MS2B_NO_DIRECT) g = 0.0f;
        if (st->flags & VZ_MS2B_NO_DIFFUSE) h = 0.0f;
        bb->direct[b] = g;
        bb->diffuse[b] = h;
    }
}

} // namespace

extern "C" int vz_ms2b_alloc(vz_ms2b_state* state, vz_ms2b_buffers* buffers, int hop, int K, int npart,
                             const int* edges, float samplerate) {
    if (state == nullptr || buffers == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || K < 1 || npart < 1 || edges == nullptr) return VZ_ERR_INVALID;
    // Existing pointers are overwritten without being freed, so a block that owns arrays must go
    // through vz_ms2b_done first.
    memset(buffers, 0, sizeof *buffers);
    vz_mod_array arrays[kArrays];
    arrayTable(buffers, (size_t)npart, arrays);
    if (vz_mod_alloc_arrays(arrays, kArrays) != VZ_OK) return VZ_ERR_ALLOC;
    // Set only once every array exists, so a failed allocation leaves the count at 0.
    buffers->npart = npart;
    storeGeometry(state, samplerate, hop, K, npart, edges);
    return VZ_OK;
}

extern "C" void vz_ms2b_default_cfg(vz_ms2b_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = 0;
    cfg->floor = -40.0f;
    cfg->diffusescale = 0.0f;
    cfg->diffusegain = 0.0f;
}

extern "C" int vz_ms2b_init(vz_ms2b_state* state, vz_ms2b_buffers* buffers, vz_ms2b_cfg* cfg, int hop, int K, int npart,
                            float samplerate, const int* edges) {
    if (state == nullptr || buffers == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_init_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (vz_mod_check_init_dim(hop, state->hop, VZ_DIM_HOP) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(K, state->K, VZ_DIM_SPEC) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(npart, buffers->npart, VZ_DIM_NPART) != VZ_OK) return VZ_ERR_INVALID;
    if (edges == nullptr) return VZ_ERR_INVALID;

    storeGeometry(state, samplerate, hop, K, npart, edges);
    // A hop of 256 at 48000 Hz lasts 5.33 ms, so the coefficient is about 0.178.
    state->c30 = vz_mod_hop_coef(hop, samplerate, 30.0f);
    static const float kMatrix[4][4] = {
        {1.0f, 0.0f, 1.0f, 0.0f},
        {1.4142135f, 0.0f, -1.4142135f, 0.0f},
        {0.0f, 1.9228343f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.9228343f},
    };
    memcpy(state->matrix, kMatrix, sizeof kMatrix);
    // The result can be ignored: both pointers were checked above, and the update has no other way
    // to fail.
    vz_ms2b_update_cfg(state, cfg);
    clearArrays(buffers);
    return VZ_OK;
}

extern "C" int vz_ms2b_update_cfg(vz_ms2b_state* state, vz_ms2b_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_OK;
    state->flags = cfg->flags;
    state->floor = vz_db2lin(vz_mod_clamp_field(&cfg->floor, -180.0f, 0.0f, -40.0f));
    // This one is a power ratio, the other two are amplitude factors: 20 dB gives 100 here but 10
    // for diffusegain.
    state->diffusescale = vz_db2pow(vz_mod_clamp_field(&cfg->diffusescale, -20.0f, 20.0f, 0.0f));
    state->diffusegain = vz_db2lin(vz_mod_clamp_field(&cfg->diffusegain, -40.0f, 40.0f, 0.0f));
    return VZ_OK;
}

extern "C" void vz_ms2b_reset(vz_ms2b_state* state, vz_ms2b_buffers* buffers) {
    (void)state;
    if (buffers) clearArrays(buffers);
}

extern "C" void vz_ms2b_process_frame(const vz_ms2b_state* state, vz_ms2b_buffers* buffers, float* const* spectra) {
    if (state == nullptr || buffers == nullptr || spectra == nullptr) return;
    // Returning here also freezes the statistics and gains at their last values.
    if (state->flags & VZ_MS2B_BYPASS) return;
    // All four pointers are tested before anything is written, so the spectra are never left half
    // converted.
    for (int c = 0; c < 4; ++c)
        if (spectra[c] == nullptr) return;
    if (state->K < 1) return;
    // The matrix is real, so real and imaginary parts can be treated as 2 K independent floats.
    applyMatrix(state->matrix, spectra[0], spectra[1], spectra[2], spectra[3], 2 * state->K);

    if (buffers->pw == nullptr || state->edges == nullptr) return;
    // Without estimates the gains are held at fully direct, while the smoothed statistics keep
    // their old values and carry on from there if the flag is set later.
    if (!(state->flags & VZ_MS2B_ESTIMATES)) {
        for (int b = 0; b < buffers->npart; ++b) {
            buffers->direct[b] = 1.0f;
            buffers->diffuse[b] = 0.0f;
        }
        return;
    }
    // Must follow the matrix, since the estimates read W X Y Z and not the input channels.
    estimates(state, buffers, spectra);
}

extern "C" void vz_ms2b_done(vz_ms2b_state* state, vz_ms2b_buffers* buffers) {
    (void)state;
    if (buffers) releaseArrays(buffers);
}
