/*
 * Steers up to twenty first-order beams out of four B-format spectra. Angles arrive in degrees,
 * are clamped and are stored as radians; each frame turns the stored angles, pattern and gain into
 * four real weights per beam and passes that table to an AVX or SSE2 renderer. Initialisation
 * checks its dimensions against those stored at allocation, so allocation comes first.
 */
#include "abdec/modules/vz_b2a.h"

#include <math.h>
#include <stddef.h>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_math.h"
#include "abdec/modules/internal/vz_b2a_kernels.h"
#include "abdec/modules/internal/vz_b2a_render.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/vz_abdec_records.h"

namespace {

constexpr float kDipole = 0.70710677f;

} // namespace

extern "C" int vz_b2a_alloc(vz_b2a_state* state, vz_b2a_buffers* buffers, int hop, int K, float samplerate) {
    (void)buffers;
    if (state == nullptr) return VZ_ERR_INVALID;
    // Cleared before the checks, so dimensions from an earlier call do not survive a refused one.
    state->hop = 0;
    state->K = 0;
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || K < 1) return VZ_ERR_INVALID;
    state->nin = 4;
    state->nbeams = VZ_B2A_MAXBEAMS;
    state->samplerate = samplerate;
    state->hop = hop;
    state->K = K;
    return VZ_OK;
}

extern "C" void vz_b2a_default_cfg(vz_b2a_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = 0;
    for (int i = 0; i < VZ_B2A_MAXBEAMS; ++i) {
        cfg->azimuth[i] = 0.0f;
        cfg->elevation[i] = 0.0f;
        cfg->pattern[i] = 1.0f;
    }
}

extern "C" int vz_b2a_init(vz_b2a_state* state, vz_b2a_buffers* buffers, vz_b2a_cfg* cfg, int hop, int K,
                           float samplerate) {
    (void)buffers;
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_init_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (vz_mod_check_init_dim(hop, state->hop, VZ_DIM_HOP) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(K, state->K, VZ_DIM_SPEC) != VZ_OK) return VZ_ERR_INVALID;
    state->nin = 4;
    state->nbeams = VZ_B2A_MAXBEAMS;
    state->samplerate = samplerate;
    state->gain = 1.0f;
    return vz_b2a_update_cfg(state, cfg);
}

extern "C" int vz_b2a_update_cfg(vz_b2a_state* state, vz_b2a_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    state->flags = cfg->flags;
    for (int i = 0; i < VZ_B2A_MAXBEAMS; ++i) {
        // Non-finite values are replaced before clamping: an infinite azimuth becomes 0, not 180,
        // and NaN would compare false with both limits.
        float az = vz_mod_clampf(vz_mod_finite_or(cfg->azimuth[i], 0.0f), -180.0f, 180.0f);
        float el = vz_mod_clampf(vz_mod_finite_or(cfg->elevation[i], 0.0f), -90.0f, 90.0f);
        float p = vz_mod_clampf(vz_mod_finite_or(cfg->pattern[i], 1.0f), 0.0f, 1.0f);
        // The caller sees the degrees in force, while the state gets radians: -200 is written back
        // as -180 and stored as about -3.1416.
        cfg->azimuth[i] = az;
        cfg->elevation[i] = el;
        cfg->pattern[i] = p;
        state->azimuth[i] = vz_deg2rad(az);
        state->elevation[i] = vz_deg2rad(el);
        state->pattern[i] = p;
    }
    return VZ_OK;
}

extern "C" void vz_b2a_reset(const vz_b2a_state* state, vz_b2a_buffers* buffers) {
    (void)state;
    (void)buffers;
}

extern "C" void vz_b2a_process_frame(const vz_b2a_state* state, vz_b2a_buffers* buffers, const float* const* bformat,
                                     float* const* out, int count) {
    (void)buffers;
    if (state == nullptr || bformat == nullptr || out == nullptr) return;
    if (state->flags & VZ_B2A_BYPASS) return;
    // A count of 25 renders 20 beams, which keeps the index inside the state's arrays and the
    // weight table.
    const int n = count < VZ_B2A_MAXBEAMS ? count : VZ_B2A_MAXBEAMS;
    if (n <= 0) return;
    float w[VZ_B2A_MAXBEAMS][4];
    for (int i = 0; i < n; ++i) {
        // Weights are worked out anew each hop, so angles written straight into the state take
        // effect on the next call.
        const float g = state->gain, p = state->pattern[i];
        const float az = state->azimuth[i], el = state->elevation[i];
        const float e = (1.0f - p) * g * kDipole;
        w[i][0] = g * p;
        w[i][1] = e * cosf(az) * cosf(el);
        w[i][2] = e * sinf(az) * cosf(el);
        w[i][3] = e * sinf(el);
    }
#if VZ_CPU_AVX_KERNELS
    // Compiling the AVX kernel in does not mean the processor has it, hence the check at run time.
    if (vz_cpu_avx()) {
        vz_b2a_render_avx(w, n, bformat, out, 2 * state->K);
        return;
    }
#endif
    vz_b2a_render_sse2(w, n, bformat, out, 2 * state->K);
}

extern "C" void vz_b2a_render_sse2(const float (*w)[4], int n, const float* const* bformat, float* const* out, int nf) {
    vz_b2a_render(w, n, bformat, out, nf);
}

extern "C" void vz_b2a_done(vz_b2a_state* state, vz_b2a_buffers* buffers) {
    (void)state;
    (void)buffers;
}
