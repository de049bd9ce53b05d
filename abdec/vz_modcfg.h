/*
 * Configuration helpers shared by the spectral modules (internal).
 *
 * Every module clamps its configuration record in place: a value outside its
 * range becomes the nearer bound, a NaN or infinite value becomes the field's
 * default, and either is written back so the caller's record shows what is in
 * effect. Decibels become factors in double precision, stored as float.
 *
 * vz_clampf is the clamp used on the processing path: a NaN argument yields
 * the lower bound, so a degenerate statistic never propagates NaN.
 */
#ifndef VZ_MODCFG_H
#define VZ_MODCFG_H

#include <math.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sample rates the spectral modules accept at init, in Hz. */
#define VZ_MOD_RATE_MIN 8000.0f
#define VZ_MOD_RATE_MAX 192000.0f

static inline int vz_mod_rate_ok(float samplerate) {
    return samplerate >= VZ_MOD_RATE_MIN && samplerate <= VZ_MOD_RATE_MAX; /* NaN fails */
}

/* Brings *field into lo..hi (non-finite: def), writes it back, returns it. */
static inline float vz_cfg_clampf(float* field, float lo, float hi, float def) {
    float v = *field;
    if (!isfinite(v)) v = def;
    else if (v < lo) v = lo;
    else if (v > hi) v = hi;
    *field = v;
    return v;
}

/* x limited to lo..hi; NaN gives lo. */
static inline float vz_clampf(float x, float lo, float hi) {
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

/* Amplitude decibels to a factor: 10^(dB/20). */
static inline float vz_db2lin(float db) {
    return (float)pow(10.0, 0.05 * (double)db);
}

/* Power decibels to a ratio: 10^(dB/10). */
static inline float vz_db2pow(float db) {
    return (float)pow(10.0, 0.1 * (double)db);
}

/* One-pole smoothing coefficient for a time constant of tau_ms at one update
 * per hop: min(1, hop 1000 / samplerate / tau_ms). */
static inline float vz_hop_coeff(int hop, float samplerate, float tau_ms) {
    float c = (float)hop * 1000.0f / samplerate / tau_ms;
    return c < 1.0f ? c : 1.0f;
}

#ifdef __cplusplus
}
#endif

#endif /* VZ_MODCFG_H */
