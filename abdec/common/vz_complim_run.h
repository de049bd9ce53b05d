/*
 * The run of vz_complim_process (internal; compiled by vz_complim.cpp for
 * SSE2 and by vz_complim_avx.cpp for AVX, where the vectoriser widens the
 * sample loops). Each form supplies the block peak; every form gives the
 * same bits.
 *
 * The applied gain glides towards its target by one recurrence per sample,
 * g <- g (1 - s) + target. Once a step gives back exactly the gain it
 * started from (the same bits), every later step of the block does too, so
 * the rest of the block takes that gain without stepping: with compressor
 * and limiter off the gain sits at such a fixed point and the glide costs
 * nothing.
 */
#ifndef VZ_COMPLIM_RUN_H
#define VZ_COMPLIM_RUN_H

#include <math.h>

#include "abdec/common/vz_complim.h"
#include "abdec/common/vz_math.h"

namespace {

// Largest finite |x| of samples base..base+len-1 over nch channels (0 when
// there is none); NaN and infinities count as 0.
typedef float (*vz_complim_peak_fn)(float* const* in, int nch, int base, int len);

template <vz_complim_peak_fn blockPeak>
void vz_complim_run(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n, int offset,
                    int nch, unsigned flags) {
    // Gains are glided and applied in chunks of this many samples, so the
    // per-sample gain and the per-channel multiply run as separate loops.
    enum { kChunk = 256 };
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
        float p = blockPeak(in, nch, base, len);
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
            G = vz_db2lin_single(g);
            m = inst->makeup_gain;
        }

        // The limiter watches the peak after compressor and make-up.
        const float q = p * G * m;
        k = (q > lim_env) ? inst->lim_attack : inst->lim_release;
        lim_env = (1.0f - k) * lim_env + q * k;
        float L = 1.0f;
        if (limit) {
            const float over = inst->limit - 20.0f * log10f(lim_env);
            L = vz_db2lin_single((over < 0.0f) ? over : 0.0f);
        }

        const float target = G * smoothing * L;
        bool settled = false;
        for (int done = 0; done < len;) {
            const int cn = (kChunk < len - done) ? kChunk : len - done;
            int i = 0;
            for (; i < cn && !settled; ++i) {
                const float next = gain * keep + target;
                settled = vz_same_bits(next, gain) != 0;
                gain = next;
                scale[i] = m * gain;
            }
            const float held = m * gain;
            for (; i < cn; ++i) scale[i] = held;
            const int at = base + done;
            for (int ch = 0; ch < nch; ++ch) {
                const float* x = in[ch] + at;
                float* y = out[ch] + at;
                if (clip) {
                    for (int j = 0; j < cn; ++j) {
                        float v = scale[j] * x[j];
                        v = (v > c) ? c : v;
                        v = (v < -c) ? -c : v;
                        y[j] = (v == v) ? v : 0.0f;
                    }
                } else {
                    for (int j = 0; j < cn; ++j) y[j] = scale[j] * x[j];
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

} // namespace

#endif /* VZ_COMPLIM_RUN_H */
