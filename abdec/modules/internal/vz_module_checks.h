/*
 * Argument checks, clamps and conversions shared by the spectral modules
 * (internal).
 *
 * The spectral modules are allocated for one geometry (hop, spectrum length
 * K, band count npart) and initialised for it afterwards. Allocation refuses
 * a sample rate that is not above 0 with -7; _init refuses a rate outside
 * 8000..192000 Hz with -7 and any dimension below 1 or different from what
 * the block was allocated for with one line on standard error and -3:
 *   "Invalid framesize (%d)\n"  hop
 *   "Invalid specsize (%d)\n"   K
 *   "Invalid npart (%d)\n"      npart
 *
 * Two clamps, for two jobs:
 *   vz_mod_clampf       a computed value: NaN gives the lower bound (fmaxf
 *                       first, then fminf), so a NaN that reaches it never
 *                       reaches an index or a smoothed statistic; a value
 *                       equal to a bound comes back as that bound.
 *   vz_mod_clamp_field  a configuration field, clamped in place so the
 *                       caller's record shows what is in effect: NaN or
 *                       infinite becomes the field's default, a value outside
 *                       the range the nearer bound, and a value inside the
 *                       range (bounds included) stays exactly as given.
 * Decibels become factors through vz_math.h.
 */
#ifndef VZ_MODULE_CHECKS_H
#define VZ_MODULE_CHECKS_H

#include <math.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sample rates an _init accepts, in Hz. */
#define VZ_MODULE_RATE_MIN 8000.0f
#define VZ_MODULE_RATE_MAX 192000.0f

/* 0 for a rate in 8000..192000 Hz, else -7 (NaN included). */
int vz_mod_check_init_rate(float samplerate);

/* 0 for a rate above 0, else -7 (NaN included): the allocation check. */
int vz_mod_check_alloc_rate(float samplerate);

/* The dimension a check is about; selects its line. */
typedef enum vz_module_dim {
    VZ_DIM_HOP = 0,  /* "Invalid framesize (%d)\n" */
    VZ_DIM_SPEC = 1, /* "Invalid specsize (%d)\n" */
    VZ_DIM_NPART = 2 /* "Invalid npart (%d)\n" */
} vz_module_dim;

/* 0 when value >= 1; otherwise prints the line of `which` with value and
 * returns -3. For dimensions that _init takes as given. */
int vz_mod_check_dim(int value, vz_module_dim which);

/* 0 when value >= 1 and value == allocated; otherwise prints the line of
 * `which` with value and returns -3. */
int vz_mod_check_init_dim(int value, int allocated, vz_module_dim which);

/* 1 when edges[0..npart) covers bins 1..K: edges[0] >= 1, strictly
 * increasing, edges[npart-1] == K. */
int vz_mod_layout_covers(const int* edges, int npart, int K);

/* The larger of a and b; b when a is NaN. Like fmaxf for a NaN in a, but
 * inlined (the library call is not). */
static inline float vz_mod_maxf(float a, float b) { return a > b ? a : b; }

/* x clamped into lo..hi, lo for NaN: fminf(fmaxf(x, lo), hi), inlined. */
static inline float vz_mod_clampf(float x, float lo, float hi) {
    const float m = x > lo ? x : lo;
    return m < hi ? m : hi;
}

/* x when finite, else fallback. */
static inline float vz_mod_finite_or(float x, float fallback) { return isfinite(x) ? x : fallback; }

/* Brings *field into lo..hi (NaN or infinite: def, which lies in lo..hi),
 * writes it back and returns it. */
static inline float vz_mod_clamp_field(float* field, float lo, float hi, float def) {
    float v = *field;
    if (!isfinite(v))
        v = def;
    else if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    *field = v;
    return v;
}

/* min(1, hop x 1000 / samplerate / ms), 1 for NaN: the one-pole coefficient
 * of a time constant of `ms` milliseconds applied once per hop. */
static inline float vz_mod_hop_coef(int hop, float samplerate, float ms) {
    const float c = (float)hop * 1000.0f / samplerate / ms;
    return c < 1.0f ? c : 1.0f;
}

#ifdef __cplusplus
}
#endif

#endif /* VZ_MODULE_CHECKS_H */
