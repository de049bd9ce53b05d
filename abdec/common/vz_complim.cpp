#include "abdec/common/vz_complim.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "abdec/common/vz_math.h"
#include "abdec/vz_abdec_records.h"

namespace {

// Gains are glided and applied in chunks of this many samples, so the
// per-sample gain and the per-channel multiply run as separate tight loops.
const int kChunk = 256;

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

float db_to_gain(float db) { return vz_db2lin_single(db); }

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

extern "C" void vz_complim_process(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n,
                                   int offset, int nch, unsigned flags) {
    if (!inst || !env || !in || !out || n <= 0 || nch <= 0) return;
    const bool compress = (flags & VZ_COMPLIM_COMPRESSOR) != 0;
    const bool limit = (flags & VZ_COMPLIM_LIMITER) != 0;
    const bool clip = (flags & VZ_COMPLIM_CLIP) != 0;
    const float smoothing = inst->smoothing;
    const float keep = 1.0f - smoothing;
    const float c = inst->clip;
    float comp_env = env->comp_env;
    float lim_env = env->lim_env;
    float gain = env->gain;
    float scale[kChunk];

    for (int start = 0; start < n;) {
        const int len = (inst->blocklen < n - start) ? inst->blocklen : n - start;
        const int base = offset + start;

        // Block peak over all channels. Non-finite samples are skipped, so
        // the envelopes and the gain stay finite whatever the input holds.
        float p = block_peak(in, nch, base, len);
        if (!(p > 1e-20f)) p = 1e-20f;
        p = p * inst->unity;

        float k = (p > comp_env) ? inst->comp_attack : inst->comp_release;
        comp_env = (1.0f - k) * comp_env + p * k;
        float G = 1.0f;
        float m = 1.0f;
        if (compress) {
            // The detector reads a sine's peak; the level is taken 6 dB lower.
            const float level = 20.0f * log10f(comp_env) - 6.0f;
            const float over = inst->threshold - level;
            const float g = ((over < 0.0f) ? over : 0.0f) * inst->slope;
            G = db_to_gain(g);
            m = inst->makeup_gain;
        }

        // The limiter watches the peak after compressor and make-up.
        const float q = p * G * m;
        k = (q > lim_env) ? inst->lim_attack : inst->lim_release;
        lim_env = (1.0f - k) * lim_env + q * k;
        float L = 1.0f;
        if (limit) {
            const float over = inst->limit - 20.0f * log10f(lim_env);
            L = db_to_gain((over < 0.0f) ? over : 0.0f);
        }

        const float target = G * smoothing * L;
        for (int done = 0; done < len;) {
            const int cn = (kChunk < len - done) ? kChunk : len - done;
            for (int i = 0; i < cn; ++i) {
                gain = gain * keep + target;
                scale[i] = m * gain;
            }
            const int at = base + done;
            for (int ch = 0; ch < nch; ++ch) {
                const float* x = in[ch] + at;
                float* y = out[ch] + at;
                if (clip) {
                    for (int i = 0; i < cn; ++i) {
                        float v = scale[i] * x[i];
                        v = (v > c) ? c : v;
                        v = (v < -c) ? -c : v;
                        y[i] = (v == v) ? v : 0.0f;
                    }
                } else {
                    for (int i = 0; i < cn; ++i) y[i] = scale[i] * x[i];
                }
            }
            done += cn;
        }
        start += len;
    }
    env->comp_env = comp_env;
    env->lim_env = lim_env;
    env->gain = gain;
}
