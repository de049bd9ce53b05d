/*
 * Adaptive two-cardioid beamformer.
 *
 * Each loudspeaker beam is built from two opposite virtual cardioids rendered
 * by the frame core: a front cardioid F along the beam and a back cardioid B
 * pointing the exact opposite way. Per perceptual band this module smooths
 * the powers of F and B and their cross term, splits the 2 x 2 covariance into
 * a diffuse part (opposite cardioids in a diffuse field are correlated only by
 * their known coherence d) and a single-direction remainder, and derives four
 * real gains per band:
 *   - direct gains G1, G2: G1 F + G2 B is a beam narrower than a cardioid; the
 *     narrowing grows with the beam's shape factor (3 x the group's beam
 *     width, 0..3) and is limited by the sharpening floor;
 *   - diffuse gains D1, D2: D1 F + D2 B carries the diffuse part, which the
 *     frame core decorrelates and mixes back.
 * For one plane wave at angle g off the beam axis the direct beam converges
 * to (1/sqrt 2) max(Emin (1 + cos g)/2, ((1 + cos g) - shape (1 - cos g))/2).
 *
 * One shared state holds the settings (one per engine instance); every beam
 * has its own buffer set of seven per-band arrays that the frame core reads
 * directly (g1, g2, d1, d2 go to vz_perc_scalebands).
 *
 * Spectra are packed (vz_fft.h): K complex slots, slot 0 holding DC and
 * Nyquist. Bands as in vz_perc.h; band 0 includes DC and the last band
 * Nyquist. Gains at the interface are in dB, time constants in ms, and the
 * statistics are updated once per hop. Nothing here allocates after
 * vz_bf_alloc, locks or prints on the per-hop path.
 *
 * Result codes: 0, -2 allocation failed, -3 invalid dimension, -7 sample
 * rate (vz_abdec_records.h). vz_bf_init prints one line to stderr for a bad
 * dimension: "Invalid framesize (%d)\n" or "Invalid npart (%d)\n".
 */
#ifndef VZ_BF_H
#define VZ_BF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flag bits of vz_bf_cfg.flags. */
#define VZ_BF_PLAIN_SMOOTHING 0x10000000 /* statistics by a plain one-pole, not the adaptive rate */
#define VZ_BF_DIRECT_ONLY 0x20000000     /* no diffuse part: gd and gf act inside G1, G2; D untouched */
#define VZ_BF_SIMPLIFIED 0x40000000      /* simplified direct gains with a floor; D untouched */

/*
 * Configuration, 14 words. vz_bf_update_cfg clamps each float into its range
 * and writes it back; a NaN or infinite float becomes its default.
 */
typedef struct vz_bf_cfg {
    int32_t flags;       /* VZ_BF_* bits, default 0 */
    float level;         /* dB -10..10, default 0: kept as a factor, not used by the processing */
    float factor;        /* 0..2, default 1: kept, not used by the processing */
    float leakage;       /* dB -180..0, default -40: share kappa of the other part in each target */
    float gainfloor;     /* dB -180..0, default -30: lower bound of the simplified gains */
    float eigenfloor;    /* dB (power) -180..0, default -20: smallest eigenvalue relative to the largest */
    float sharpfloor;    /* dB -180..0, default -20: lowest sharpening factor Emin; from about -120 dB
                            (factor < 1e-6) the direct part is the leakage term alone */
    float coherence;     /* 0..1, default 0.75: diffuse-field coherence d of opposite cardioids */
    float diffusescale;  /* 0..4, default 1: factor on the diffuse power estimate */
    float diffuseswitch; /* dB -180..40, default -10: diffuse term on while 10^(x/20) >= 1e-6 */
    float directgain;    /* dB -40..40, default 0: factor gd of the direct part */
    float diffusegain;   /* dB -40..40, default 0: factor gf of the diffuse part */
    float powertime;     /* ms 1..2000, default 30: time constant of the band statistics */
    float gaintime;      /* ms 1..2000, default 30: time constant of the gains */
} vz_bf_cfg;

/* Shared state: dimensions and the factors derived from the configuration. */
typedef struct vz_bf_state {
    int32_t nin;        /* 2: front and back cardioid */
    int32_t nout;       /* 1: one beam */
    float samplerate;   /* Hz, 8000..192000 after init */
    int32_t hop;        /* samples per hop, >= 1 */
    int32_t size;       /* spectrum size as given, >= 1 (kept, not used) */
    int32_t npart;      /* bands, >= 1 */
    const int* edges;   /* npart band edges in bins, caller's (shared with the layout) */
    int32_t flags;      /* VZ_BF_* bits */
    float level;        /* factor of cfg.level, 0.316..3.16 (kept, not used) */
    float factor;       /* cfg.factor, 0..2 (kept, not used) */
    float leakage;      /* kappa, 1e-9..1 */
    float gainfloor;    /* factor, 1e-9..1 */
    float eigenfloor;   /* epsilon, power ratio 1e-18..1 */
    float sharpfloor;   /* Emin, 1e-9..1 */
    float coherence;    /* d, 0..1 */
    float diffusescale; /* 0..4 */
    int32_t diffuse_on; /* 1 when the diffuse switch is on, else 0 */
    float directgain;   /* gd, 0.01..100 */
    float diffusegain;  /* gf, 0.01..100 */
    float cp;           /* statistics coefficient per hop, 0..1 */
    float cg;           /* gain coefficient per hop, 0..1 */
} vz_bf_state;

/* One beam's buffer set: seven arrays of npart floats, owned. */
typedef struct vz_bf_buffers {
    int32_t npart; /* length of every array; 0 when not allocated */
    float* phi11;  /* smoothed band power of F (squared spectrum units), >= 0 */
    float* phi22;  /* smoothed band power of B, >= 0 */
    float* phi12;  /* smoothed band sum of Re(F conj B), either sign */
    float* g1;     /* direct gain on F, linear, either sign (simplified path: >= gain floor) */
    float* g2;     /* direct gain on B, linear, either sign */
    float* d1;     /* diffuse gain on F, linear, either sign */
    float* d2;     /* diffuse gain on B, linear, either sign */
} vz_bf_buffers;

/* Stores the dimensions in the shared state and allocates one beam's seven
 * zeroed arrays. 0; -7 for a rate <= 0 or NaN; -3 for hop, size or npart < 1
 * or null edges; -2 when an allocation fails, with whatever was obtained
 * released and the buffer set zeroed. Call once per beam on the one state. */
int vz_bf_alloc(vz_bf_state* state, vz_bf_buffers* buffers, int hop, int size, int npart, const int* edges,
                float samplerate);

/* Writes the defaults of the configuration table. */
void vz_bf_default_cfg(vz_bf_cfg* cfg);

/* Checks the rate (8000..192000 Hz, else -7) and the dimensions: hop below 1
 * or other than at alloc prints "Invalid framesize (%d)\n", npart below 1 or
 * other than the buffer set's prints "Invalid npart (%d)\n", both -3; null
 * edges -3. A refusal changes nothing. Then stores the dimensions, runs
 * vz_bf_update_cfg and clears the beam's arrays. */
int vz_bf_init(vz_bf_state* state, vz_bf_buffers* buffers, vz_bf_cfg* cfg, int hop, int size, int npart,
               float samplerate, const int* edges);

/* Clamps cfg in place and derives the factors; statistics are kept. 0. */
int vz_bf_update_cfg(vz_bf_state* state, vz_bf_cfg* cfg);

/* Clears the beam's seven arrays. */
void vz_bf_reset(vz_bf_state* state, vz_bf_buffers* buffers);

/* Updates the beam's statistics and gains from one hop of the pair
 * (pair[0] front F, pair[1] back B; packed spectra covering the bands).
 * shape is the beam's shape factor, 0..3. */
void vz_bf_process_frame(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair, float shape);

/* Releases the beam's arrays and zeroes the buffer set; harmless on zeroed,
 * failed or released sets. */
void vz_bf_done(vz_bf_state* state, vz_bf_buffers* buffers);

#ifdef __cplusplus
}
#endif

#endif /* VZ_BF_H */
