#include "abdec/common/vz_complim.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "abdec/common/vz_complim_kernels.h"
#include "abdec/common/vz_complim_run.h"
#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_math.h"
#include "abdec/vz_abdec_records.h"

namespace {

// The rules shared by set-up and update for the four fields an update takes.
// Written so that NaN fails every test.
bool dynamics_valid(const vz_complim_cfg* c) {
    if (!(c->ratio >= 1.0f)) return false;
    if (!(c->threshold < 0.0f) || !(c->limit < 0.0f)) return false;
    if (!(c->threshold <= c->limit)) return false;
    // A make-up so large that its linear gain overflows is refused as well.
    return isfinite(c->makeup) && isfinite(vz_db2lin(c->makeup));
}

void take_dynamics(vz_complim_inst* inst, const vz_complim_cfg* c) {
    inst->makeup_gain = vz_db2lin(c->makeup);
    inst->slope = 1.0f - 1.0f / c->ratio;
    inst->threshold = c->threshold;
    inst->limit = c->limit;
}

float block_coefficient(int32_t blocklen, float fs, float seconds) {
    return 1.0f - expf(-(float)blocklen / (fs * seconds));
}

// Largest finite |x| of samples base..base+len-1 over nch channels (0 when
// there is none). The bit patterns of non-negative floats order like their
// values, so the maximum runs on integers, where it vectorises; NaN and
// infinities (exponent all ones) count as 0.
float block_peak(float* const* in, int nch, int base, int len) {
    int32_t peak = 0;
    for (int ch = 0; ch < nch; ++ch) {
        const float* x = in[ch] + base;
        for (int i = 0; i < len; ++i) {
            int32_t bits;
            memcpy(&bits, &x[i], sizeof bits);
            bits &= 0x7FFFFFFF;
            bits = (bits < 0x7F800000) ? bits : 0;
            peak = (bits > peak) ? bits : peak;
        }
    }
    float p;
    memcpy(&p, &peak, sizeof p);
    return p;
}

} // namespace

extern "C" void vz_complim_default_cfg(vz_complim_cfg* cfg) {
    if (!cfg) return;
    cfg->blocktime = 1.0f;
    cfg->makeup = 0.0f;
    cfg->ratio = 2.0f;
    cfg->threshold = -12.0f;
    cfg->limit = -3.0f;
    cfg->clip = 1.0f;
}

extern "C" int vz_complim_init(vz_complim_inst* inst, vz_complim_env* env, const vz_complim_cfg* cfg, float fs) {
    if (!inst) return VZ_ERR_INVALID;
    inst->samplerate = fs;
    if (!(fs >= 8000.0f && fs <= 192000.0f)) return VZ_ERR_SAMPLERATE;
    if (!env || !cfg) return VZ_ERR_INVALID;
    if (!(cfg->clip >= 0.0f) || !(cfg->blocktime > 0.0f) || !dynamics_valid(cfg)) return VZ_ERR_INVALID;
    // A block must hold at least one sample (else the run would never advance)
    // and its length must fit the int32 field.
    const float blocklen = roundf(cfg->blocktime * fs * 0.001f);
    if (!(blocklen >= 1.0f && blocklen < 2147483648.0f)) return VZ_ERR_INVALID;

    inst->blocklen = (int32_t)blocklen;
    take_dynamics(inst, cfg);
    inst->unity = 1.0f;
    inst->comp_attack = block_coefficient(inst->blocklen, fs, 0.01f);
    inst->comp_release = block_coefficient(inst->blocklen, fs, 0.2f);
    inst->lim_attack = block_coefficient(inst->blocklen, fs, 0.0001f);
    inst->lim_release = block_coefficient(inst->blocklen, fs, 0.1f);
    inst->smoothing = 1.0f - expf(-1.0f / (fs * 0.0001f));
    inst->clip = cfg->clip;
    vz_complim_reset(inst, env);
    return VZ_OK;
}

extern "C" int vz_complim_update_cfg(vz_complim_inst* inst, const vz_complim_cfg* cfg) {
    if (!inst || !cfg || !dynamics_valid(cfg)) return VZ_ERR_INVALID;
    take_dynamics(inst, cfg);
    return VZ_OK;
}

extern "C" void vz_complim_reset(const vz_complim_inst* inst, vz_complim_env* env) {
    if (!inst || !env) return;
    env->comp_env = 0.0f;
    env->lim_env = 0.0f;
    env->gain = inst->unity;
}

extern "C" void vz_complim_process_sse2(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out,
                                        int n, int offset, int nch, unsigned flags) {
    vz_complim_run<block_peak>(inst, env, in, out, n, offset, nch, flags);
}

extern "C" void vz_complim_process(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n,
                                   int offset, int nch, unsigned flags) {
    if (!inst || !env || !in || !out || n <= 0 || nch <= 0) return;
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx()) {
        vz_complim_process_avx(inst, env, in, out, n, offset, nch, flags);
        return;
    }
#endif
    vz_complim_process_sse2(inst, env, in, out, n, offset, nch, flags);
}
