// Life cycle and configuration of the two-cardioid beamformer.
#include "abdec/modules/vz_bf.h"

#include <string.h>

#include "abdec/common/vz_math.h"
#include "abdec/modules/internal/vz_module_arrays.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/vz_abdec_records.h"

namespace {

// The beam's arrays, in allocation order: three statistics and four gains
// per band.
constexpr int kArrays = 7;
// Each entry holds the address of a pointer field, so one table serves allocation, clearing and
// release. A new array needs a slot here and a larger kArrays.
void arrayTable(vz_bf_buffers* b, size_t npart, vz_mod_array (&t)[kArrays]) {
    float** slots[kArrays] = {&b->phi11, &b->phi22, &b->phi12, &b->g1, &b->g2, &b->d1, &b->d2};
    for (int i = 0; i < kArrays; ++i) t[i] = {slots[i], npart};
}

void clearArrays(vz_bf_buffers* b) {
    // npart is 0 after a failed allocation or a release, so nothing is cleared then.
    if (b->npart < 1) return;
    vz_mod_array arrays[kArrays];
    arrayTable(b, (size_t)b->npart, arrays);
    for (const vz_mod_array& a : arrays)
        if (*a.slot) memset(*a.slot, 0, sizeof(float) * a.count);
}

void storeGeometry(vz_bf_state* s, float samplerate, int hop, int size, int npart, const int* edges) {
    s->nin = 2;
    s->nout = 1;
    s->samplerate = samplerate;
    s->hop = hop;
    s->size = size;
    s->npart = npart;
    // Borrowed pointer: the layout must outlive the state, because frames need it and vz_bf_done
    // does not free it.
    s->edges = edges;
}

void releaseArrays(vz_bf_buffers* b) {
    vz_mod_array arrays[kArrays];
    arrayTable(b, 0, arrays);
    vz_mod_free_arrays(arrays, kArrays);
    // With npart at 0, vz_bf_frame_bands yields no bands even though the state keeps its own
    // count.
    b->npart = 0;
}

} // namespace

extern "C" int vz_bf_alloc(vz_bf_state* state, vz_bf_buffers* buffers, int hop, int size, int npart, const int* edges,
                           float samplerate) {
    if (state == nullptr || buffers == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || size < 1 || npart < 1 || edges == nullptr) return VZ_ERR_INVALID;
    // Overwrites the pointers without freeing them, so arrays from an earlier allocation must go
    // through vz_bf_done first.
    memset(buffers, 0, sizeof *buffers);
    vz_mod_array arrays[kArrays];
    arrayTable(buffers, (size_t)npart, arrays);
    if (vz_mod_alloc_arrays(arrays, kArrays) != VZ_OK) return VZ_ERR_ALLOC;
    // Set only once every array exists; the state is also written only from here on, so a failed
    // call leaves it as it was.
    buffers->npart = npart;
    storeGeometry(state, samplerate, hop, size, npart, edges);
    return VZ_OK;
}

extern "C" void vz_bf_default_cfg(vz_bf_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = 0;
    cfg->level = 0.0f;
    cfg->factor = 1.0f;
    cfg->leakage = -40.0f;
    cfg->gainfloor = -30.0f;
    cfg->eigenfloor = -20.0f;
    cfg->sharpfloor = -20.0f;
    cfg->coherence = 0.75f;
    cfg->diffusescale = 1.0f;
    cfg->diffuseswitch = -10.0f;
    cfg->directgain = 0.0f;
    cfg->diffusegain = 0.0f;
    cfg->powertime = 30.0f;
    cfg->gaintime = 30.0f;
}

// Needs vz_bf_alloc first: hop is compared with the state's value and npart with the buffers'
// value. A refusal returns before anything is written.
extern "C" int vz_bf_init(vz_bf_state* state, vz_bf_buffers* buffers, vz_bf_cfg* cfg, int hop, int size, int npart,
                          float samplerate, const int* edges) {
    if (state == nullptr || buffers == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_init_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (vz_mod_check_init_dim(hop, state->hop, VZ_DIM_HOP) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(npart, buffers->npart, VZ_DIM_NPART) != VZ_OK) return VZ_ERR_INVALID;
    if (edges == nullptr) return VZ_ERR_INVALID;
    // Must precede vz_bf_update_cfg, which derives cp and cg from the stored hop and rate.
    storeGeometry(state, samplerate, hop, size, npart, edges);
    vz_bf_update_cfg(state, cfg);
    clearArrays(buffers);
    return VZ_OK;
}

// The last argument of each clamp repeats the value from vz_bf_default_cfg, so change both
// together. The statistics are left alone, so this can run between frames.
extern "C" int vz_bf_update_cfg(vz_bf_state* state, vz_bf_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_OK;
    state->flags = cfg->flags;
    state->level = vz_db2lin(vz_mod_clamp_field(&cfg->level, -10.0f, 10.0f, 0.0f));
    state->factor = vz_mod_clamp_field(&cfg->factor, 0.0f, 2.0f, 1.0f);
    state->leakage = vz_db2lin(vz_mod_clamp_field(&cfg->leakage, -180.0f, 0.0f, -40.0f));
    state->gainfloor = vz_db2lin(vz_mod_clamp_field(&cfg->gainfloor, -180.0f, 0.0f, -30.0f));
    // Converted as a power, unlike the neighbouring floors: -20 dB gives 0.01 here but 0.1 for
    // sharpfloor.
    state->eigenfloor = vz_db2pow(vz_mod_clamp_field(&cfg->eigenfloor, -180.0f, 0.0f, -20.0f));
    state->sharpfloor = vz_db2lin(vz_mod_clamp_field(&cfg->sharpfloor, -180.0f, 0.0f, -20.0f));
    state->coherence = vz_mod_clamp_field(&cfg->coherence, 0.0f, 1.0f, 0.75f);
    state->diffusescale = vz_mod_clamp_field(&cfg->diffusescale, 0.0f, 4.0f, 1.0f);
    // The threshold 1e-6 corresponds to -120 dB: the default -10 dB (about 0.316) switches this
    // on, while -180 dB (1e-9) switches it off.
    state->diffuse_on = vz_db2lin(vz_mod_clamp_field(&cfg->diffuseswitch, -180.0f, 40.0f, -10.0f)) >= 1e-6f;
    state->directgain = vz_db2lin(vz_mod_clamp_field(&cfg->directgain, -40.0f, 40.0f, 0.0f));
    state->diffusegain = vz_db2lin(vz_mod_clamp_field(&cfg->diffusegain, -40.0f, 40.0f, 0.0f));
    float tp = vz_mod_clamp_field(&cfg->powertime, 1.0f, 2000.0f, 30.0f);
    float tg = vz_mod_clamp_field(&cfg->gaintime, 1.0f, 2000.0f, 30.0f);
    // Before init the rate is unknown; the coefficients follow at init.
    if (state->hop >= 1 && state->samplerate > 0.0f) {
        // Share of the new value taken per hop: 480 samples at 48000 Hz last 10 ms, so a time of
        // 30 ms gives about 0.33.
        state->cp = vz_mod_hop_coef(state->hop, state->samplerate, tp);
        state->cg = vz_mod_hop_coef(state->hop, state->samplerate, tg);
    }
    return VZ_OK;
}

extern "C" void vz_bf_reset(vz_bf_state* state, vz_bf_buffers* buffers) {
    (void)state;
    if (buffers == nullptr) return;
    // Clears gains as well as statistics; configuration and coefficients live in the state and
    // survive.
    clearArrays(buffers);
}

extern "C" void vz_bf_done(vz_bf_state* state, vz_bf_buffers* buffers) {
    (void)state;
    if (buffers == nullptr) return;
    releaseArrays(buffers);
}
