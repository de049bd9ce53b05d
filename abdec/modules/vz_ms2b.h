/*
 * Mid-side input to B-format.
 *
 * Takes the spectra of a coincident array instead of a tetrahedral
 * microphone: channel 1 a front cardioid, channel 2 a sideways
 * figure-of-eight (positive to the left), channel 3 a rear cardioid and
 * channel 4 an upward figure-of-eight (zero when the array has none), and
 * turns them in place into FuMa B-format W X Y Z with a fixed matrix (rows
 * W X Y Z, columns channels 1..4):
 *     W = c1 + c3,  X = 1.4142135 (c1 - c3),  Y = 1.9228343 c2,
 *     Z = 1.9228343 c4.
 * For a horizontal source at angle t (left positive) seen by ideal
 * cardioids 0.5 (1 +- cos t) and a figure-of-eight sin t this gives W = 1,
 * X = 1.4142135 cos t, Y = 1.9228343 sin t.
 *
 * Optionally (flag 0x2) it keeps per-band estimates of the result: a
 * diffuseness D from the smoothed band powers and intensities, a direct gain
 * following 1 - D and a diffuse gain following D. The frame core does not
 * apply them.
 *
 * Spectra are packed (vz_fft.h): K complex slots, slot 0 holding DC and
 * Nyquist; the matrix acts on both floats of every slot. Bands as in
 * vz_perc.h, DC in band 0 and Nyquist in the last. Levels at the interface
 * are in dB. Nothing here allocates after vz_ms2b_alloc, locks or prints on
 * the per-hop path.
 *
 * Result codes: 0, -2 allocation failed, -3 invalid dimension, -7 sample
 * rate. vz_ms2b_init prints "Invalid framesize (%d)\n",
 * "Invalid specsize (%d)\n" or "Invalid npart (%d)\n" for a bad dimension.
 */
#ifndef VZ_MS2B_H
#define VZ_MS2B_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flag bits of vz_ms2b_cfg.flags. */
#define VZ_MS2B_BYPASS 0x1     /* leave the spectra as they came in */
#define VZ_MS2B_ESTIMATES 0x2  /* keep the per-band gain estimates */
#define VZ_MS2B_NO_DIRECT 0x4  /* direct gains forced to 0 */
#define VZ_MS2B_NO_DIFFUSE 0x8 /* diffuse gains forced to 0 */

/* Configuration, 4 words. vz_ms2b_update_cfg clamps each float into its
 * range and writes it back; a NaN or infinite float becomes its default. */
typedef struct vz_ms2b_cfg {
    int32_t flags;      /* VZ_MS2B_* bits, default 0 */
    float floor;        /* dB -180..0, default -40: lower bound of both gains */
    float diffusescale; /* dB -20..20, default 0: power ratio applied to the diffuseness */
    float diffusegain;  /* dB -40..40, default 0: factor on the diffuse gain */
} vz_ms2b_cfg;

typedef struct vz_ms2b_state {
    int32_t nin;        /* 4 */
    int32_t nout;       /* 4 */
    float samplerate;   /* Hz, 8000..192000 after init */
    int32_t hop;        /* samples per hop, >= 1 */
    int32_t K;          /* spectrum length in complex slots, >= 1 */
    int32_t npart;      /* bands, >= 1 */
    const int* edges;   /* npart band edges in bins, caller's; the last must not exceed K */
    int32_t flags;      /* VZ_MS2B_* bits */
    float c30;          /* smoothing coefficient for 30 ms, min(1, hop 1000 / rate / 30) */
    float floor;        /* factor of cfg.floor, 1e-9..1 */
    float diffusescale; /* power ratio 10^(cfg.diffusescale / 10), 0.01..100 */
    float diffusegain;  /* factor 10^(cfg.diffusegain / 20), 0.01..100 */
    float matrix[4][4]; /* rows W X Y Z, columns input channels 1..4 */
} vz_ms2b_state;

/* Nine arrays of npart floats, owned. */
typedef struct vz_ms2b_buffers {
    int32_t npart;  /* length of every array; 0 when not allocated */
    float* pw;      /* smoothed band power of W (squared spectrum units), >= 0 */
    float* px;      /* of X, >= 0 */
    float* py;      /* of Y, >= 0 */
    float* pz;      /* of Z, >= 0 */
    float* ix;      /* smoothed band sum of Re(W conj X), either sign */
    float* iy;      /* of Re(W conj Y), either sign */
    float* iz;      /* of Re(W conj Z), either sign */
    float* direct;  /* direct gains, floor..1 (0 with VZ_MS2B_NO_DIRECT) */
    float* diffuse; /* diffuse gains, scaled by the diffuse factor (0 with VZ_MS2B_NO_DIFFUSE) */
} vz_ms2b_buffers;

/* Stores the dimensions and allocates the nine zeroed arrays. 0; -7 for a
 * rate <= 0 or NaN; -3 for hop, K or npart < 1 or null edges; -2 when an
 * allocation fails, with whatever was obtained released and the buffers
 * zeroed. */
int vz_ms2b_alloc(vz_ms2b_state* state, vz_ms2b_buffers* buffers, int hop, int K, int npart, const int* edges,
                  float samplerate);

/* flags 0, floor -40 dB, diffuseness scale 0 dB, diffuse gain 0 dB. */
void vz_ms2b_default_cfg(vz_ms2b_cfg* cfg);

/* Checks the rate (8000..192000 Hz, else -7) and the dimensions against
 * alloc (hop, K, npart each at least 1 and as allocated; else its line and
 * -3; null edges -3). A refusal changes nothing. Then sets the smoothing
 * coefficient and the matrix, runs vz_ms2b_update_cfg and clears all arrays. */
int vz_ms2b_init(vz_ms2b_state* state, vz_ms2b_buffers* buffers, vz_ms2b_cfg* cfg, int hop, int K, int npart,
                 float samplerate, const int* edges);

/* Clamps cfg in place, stores flags and factors. 0. */
int vz_ms2b_update_cfg(vz_ms2b_state* state, vz_ms2b_cfg* cfg);

/* Clears all nine arrays. */
void vz_ms2b_reset(vz_ms2b_state* state, vz_ms2b_buffers* buffers);

/* Converts spectra[0..3] (K slots each) in place and updates the estimates. */
void vz_ms2b_process_frame(const vz_ms2b_state* state, vz_ms2b_buffers* buffers, float* const* spectra);

/* Releases the arrays and zeroes the buffers; harmless on zeroed, failed or
 * released blocks. */
void vz_ms2b_done(vz_ms2b_state* state, vz_ms2b_buffers* buffers);

#ifdef __cplusplus
}
#endif

#endif /* VZ_MS2B_H */
