// Life cycle and configuration of the two-cardioid beamformer.
#include "abdec/modules/vz_bf.h"

#include <stdlib.h>
#include <string.h>

#include "abdec/modules/internal/vz_module_checks.h"

namespace {

float** bufferArrays(vz_bf_buffers* b, int i) {
    float** arrays[7] = {&b->phi11, &b->phi22, &b->phi12, &b->g1, &b->g2, &b->d1, &b->d2};
    return arrays[i];
}

void clearArrays(vz_bf_buffers* b) {
    if (b->npart < 1) return;
    for (int i = 0; i < 7; ++i) {
        float* a = *bufferArrays(b, i);
        if (a) memset(a, 0, sizeof(float) * (size_t)b->npart);
    }
}

void storeGeometry(vz_bf_state* s, float samplerate, int hop, int size, int npart, const int* edges) {
    s->nin = 2;
    s->nout = 1;
    s->samplerate = samplerate;
    s->hop = hop;
    s->size = size;
    s->npart = npart;
    s->edges = edges;
}

void releaseArrays(vz_bf_buffers* b) {
    for (int i = 0; i < 7; ++i) {
        float** a = bufferArrays(b, i);
        free(*a);
        *a = nullptr;
    }
    b->npart = 0;
}

} // namespace

extern "C" int vz_bf_alloc(vz_bf_state* state, vz_bf_buffers* buffers, int hop, int size, int npart,
                           const int* edges, float samplerate) {
    if (state == nullptr || buffers == nullptr) return -3;
    if (vz_mod_check_alloc_rate(samplerate) != 0) return -7;
    if (hop < 1 || size < 1 || npart < 1 || edges == nullptr) return -3;
    memset(buffers, 0, sizeof *buffers);
    for (int i = 0; i < 7; ++i) {
        float* a = static_cast<float*>(calloc((size_t)npart, sizeof(float)));
        if (a == nullptr) {
            releaseArrays(buffers);
            return -2;
        }
        *bufferArrays(buffers, i) = a;
    }
    buffers->npart = npart;
    storeGeometry(state, samplerate, hop, size, npart, edges);
    return 0;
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

extern "C" int vz_bf_init(vz_bf_state* state, vz_bf_buffers* buffers, vz_bf_cfg* cfg, int hop, int size,
                          int npart, float samplerate, const int* edges) {
    if (state == nullptr || buffers == nullptr || cfg == nullptr) return -3;
    if (vz_mod_check_init_rate(samplerate) != 0) return -7;
    if (vz_mod_check_init_dim(hop, state->hop, VZ_DIM_HOP) != 0) return -3;
    if (vz_mod_check_init_dim(npart, buffers->npart, VZ_DIM_NPART) != 0) return -3;
    if (edges == nullptr) return -3;
    storeGeometry(state, samplerate, hop, size, npart, edges);
    vz_bf_update_cfg(state, cfg);
    clearArrays(buffers);
    return 0;
}

extern "C" int vz_bf_update_cfg(vz_bf_state* state, vz_bf_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return 0;
    state->flags = cfg->flags;
    state->level = vz_mod_db2lin(vz_mod_clamp_field(&cfg->level, -10.0f, 10.0f, 0.0f));
    state->factor = vz_mod_clamp_field(&cfg->factor, 0.0f, 2.0f, 1.0f);
    state->leakage = vz_mod_db2lin(vz_mod_clamp_field(&cfg->leakage, -180.0f, 0.0f, -40.0f));
    state->gainfloor = vz_mod_db2lin(vz_mod_clamp_field(&cfg->gainfloor, -180.0f, 0.0f, -30.0f));
    state->eigenfloor = vz_mod_db2pow(vz_mod_clamp_field(&cfg->eigenfloor, -180.0f, 0.0f, -20.0f));
    state->sharpfloor = vz_mod_db2lin(vz_mod_clamp_field(&cfg->sharpfloor, -180.0f, 0.0f, -20.0f));
    state->coherence = vz_mod_clamp_field(&cfg->coherence, 0.0f, 1.0f, 0.75f);
    state->diffusescale = vz_mod_clamp_field(&cfg->diffusescale, 0.0f, 4.0f, 1.0f);
    state->diffuse_on = vz_mod_db2lin(vz_mod_clamp_field(&cfg->diffuseswitch, -180.0f, 40.0f, -10.0f)) >= 1e-6f;
    state->directgain = vz_mod_db2lin(vz_mod_clamp_field(&cfg->directgain, -40.0f, 40.0f, 0.0f));
    state->diffusegain = vz_mod_db2lin(vz_mod_clamp_field(&cfg->diffusegain, -40.0f, 40.0f, 0.0f));
    float tp = vz_mod_clamp_field(&cfg->powertime, 1.0f, 2000.0f, 30.0f);
    float tg = vz_mod_clamp_field(&cfg->gaintime, 1.0f, 2000.0f, 30.0f);
    // Before init the rate is unknown; the coefficients follow at init.
    if (state->hop >= 1 && state->samplerate > 0.0f) {
        state->cp = vz_mod_hop_coef(state->hop, state->samplerate, tp);
        state->cg = vz_mod_hop_coef(state->hop, state->samplerate, tg);
    }
    return 0;
}

extern "C" void vz_bf_reset(vz_bf_state* state, vz_bf_buffers* buffers) {
    (void)state;
    if (buffers == nullptr) return;
    clearArrays(buffers);
}

extern "C" void vz_bf_done(vz_bf_state* state, vz_bf_buffers* buffers) {
    (void)state;
    if (buffers == nullptr) return;
    releaseArrays(buffers);
}
