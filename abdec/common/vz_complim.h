/*
 * Output compressor and limiter with a common gain, and a final hard clip.
 *
 * All channels share one gain, so every channel is attenuated alike and the
 * image does not shift. Levels are block peaks over all channels (block length
 * in ms); the compressor and limiter gains are computed once per block and the
 * applied gain glides towards their product sample by sample:
 *   1. p = largest finite |in| of the block over all channels, at least 1e-20
 *      (NaN and infinite samples are not seen by the detector);
 *   2. compressor envelope follows p (10 ms attack, 200 ms release, per block);
 *   3. compressor (flag 0x1): level = 20 log10(envelope) - 6 dB, gain
 *      g = min(threshold - level, 0) * (1 - 1/ratio) dB, make-up applied;
 *   4. limiter envelope follows the peak after compressor and make-up (0.1 ms
 *      attack, 100 ms release); limiter (flag 0x2): min(limit - level, 0) dB;
 *   5. per sample the applied gain glides (0.1 ms) towards the product of both
 *      gains, out = makeup * gain * in;
 *   6. clip (flag 0x4): every output sample limited to -clip..clip; NaN leaves
 *      as 0, +-inf as +-clip.
 * Envelopes and gain carry over between calls; block boundaries restart at
 * every call.
 *
 * Units: dB for make-up and thresholds, ms for the block time, linear for the
 * clip level and all instance gains, Hz for the sample rate.
 * Codes: 0, -3 (VZ_ERR_INVALID) invalid configuration, -7 (VZ_ERR_SAMPLERATE).
 * Nothing here allocates, locks or prints.
 */
#ifndef VZ_COMPLIM_H
#define VZ_COMPLIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags word of vz_complim_process. */
#define VZ_COMPLIM_COMPRESSOR 0x1u
#define VZ_COMPLIM_LIMITER 0x2u
#define VZ_COMPLIM_CLIP 0x4u

/* Configuration. Defaults and accepted ranges (checked by vz_complim_init;
 * vz_complim_update_cfg takes and checks makeup, ratio, threshold, limit). */
typedef struct vz_complim_cfg {
    float blocktime; /* ms, default 1; > 0, and blocktime * fs / 1000 must round to 1..INT32_MAX samples */
    float makeup;    /* dB, default 0; finite with a finite linear gain (below ~770 dB); applied only
                        while the compressor is on */
    float ratio;     /* default 2; >= 1 (1: no compression) */
    float threshold; /* dB, default -12; < 0 and <= limit */
    float limit;     /* dB, default -3; < 0 */
    float clip;      /* linear, default 1; >= 0 */
} vz_complim_cfg;

/* Instance derived from a configuration and a sample rate (caller-owned). */
typedef struct vz_complim_inst {
    float samplerate;   /* Hz, 8000..192000 */
    int32_t blocklen;   /* detection block in samples, (int)roundf(blocktime * fs * 0.001), >= 1 */
    float makeup_gain;  /* linear, 10^(makeup / 20) */
    float slope;        /* 1 - 1/ratio, 0..1 */
    float threshold;    /* compressor threshold, dB */
    float limit;        /* limiter threshold, dB */
    float unity;        /* 1.0: the gain a reset restores; block peaks are scaled by it */
    float comp_attack;  /* per block, 1 - exp(-blocklen / (fs * 0.01)) */
    float comp_release; /* per block, 1 - exp(-blocklen / (fs * 0.2)) */
    float lim_attack;   /* per block, 1 - exp(-blocklen / (fs * 0.0001)) */
    float lim_release;  /* per block, 1 - exp(-blocklen / (fs * 0.1)) */
    float smoothing;    /* per sample, 1 - exp(-1 / (fs * 0.0001)) */
    float clip;         /* linear clip level, >= 0 */
} vz_complim_inst;

/* Running state. After set-up and reset: 0, 0, 1. */
typedef struct vz_complim_env {
    float comp_env; /* compressor envelope, linear peak */
    float lim_env;  /* limiter envelope, linear peak */
    float gain;     /* applied gain, linear */
} vz_complim_env;

/* Writes the defaults: blocktime 1 ms, makeup 0 dB, ratio 2, threshold -12 dB,
 * limit -3 dB, clip 1. A null record is ignored. */
void vz_complim_default_cfg(vz_complim_cfg* cfg);

/* Sets up an instance for sample rate fs (Hz, 8000..192000) and rests the
 * state (0, 0, 1). Returns 0; -7 for fs outside 8000..192000 or NaN; -3 for a
 * null pointer or a configuration outside the ranges above (NaN fails every
 * check). On an error only inst->samplerate is written (when inst exists). */
int vz_complim_init(vz_complim_inst* inst, vz_complim_env* env, const vz_complim_cfg* cfg, float fs);

/* Takes make-up gain, slope, threshold and limit from cfg, with the checks of
 * vz_complim_init for those four fields (ratio >= 1, threshold < 0, limit < 0,
 * threshold <= limit, finite make-up and make-up gain). Block length, time
 * constants and clip level keep their set-up values. Returns 0, or -3 with the
 * instance untouched. */
int vz_complim_update_cfg(vz_complim_inst* inst, const vz_complim_cfg* cfg);

/* Both envelopes 0, gain = inst->unity. */
void vz_complim_reset(const vz_complim_inst* inst, vz_complim_env* env);

/* Processes samples offset..offset+n-1 of the nch channel arrays `in` into
 * `out` (each out[c] the same array as in[c], or disjoint from all inputs),
 * with flags VZ_COMPLIM_COMPRESSOR | VZ_COMPLIM_LIMITER | VZ_COMPLIM_CLIP.
 * Flags 0 passes the input unchanged (bit for bit from rest). n <= 0 or
 * nch <= 0, or a null pointer, does nothing. Never allocates. */
void vz_complim_process(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n, int offset,
                        int nch, unsigned flags);

#ifdef __cplusplus
}
#endif

#endif /* VZ_COMPLIM_H */
