/*
 * Virtual microphones.
 *
 * Forms first-order beams from the four B-format spectra: each beam is a
 * pattern p between omnidirectional (1), cardioid (0.5) and figure-of-eight
 * (0) steered to an azimuth and elevation. For a plane wave of amplitude s
 * from unit direction u (FuMa: W = s / sqrt 2, (X, Y, Z) = s u) a beam at
 * angle gamma from u gives s / sqrt 2 (p + (1 - p) cos gamma): gain 1/sqrt 2
 * on axis for every pattern.
 *
 * Conventions:
 * - B-format is FuMa W X Y Z (W carries 1/sqrt 2), x to the front, y to the
 *   left, z up.
 * - Azimuths are counter-clockwise-positive (the B-format convention: +90
 *   points left), elevations positive upwards. The configuration is in
 *   degrees; the state holds radians.
 * - Spectra are packed (vz_fft.h): K complex slots, 2K floats; the real
 *   weights apply to both floats of every slot, DC and Nyquist included.
 *
 * The renderer keeps 20 beam descriptions. A caller that steers beams every
 * hop may keep a private copy of the state and write any finite radian angle
 * and any pattern straight into its azimuth, elevation and pattern arrays
 * (for instance the back cardioid of a pair at pi - a, up to 2 pi):
 * vz_b2a_process_frame uses the state's values as they are and never
 * re-clamps them; only vz_b2a_update_cfg clamps, and only the configuration.
 *
 * Life cycle: vz_b2a_alloc -> vz_b2a_default_cfg -> vz_b2a_init ->
 * { vz_b2a_update_cfg | vz_b2a_process_frame }* -> vz_b2a_done. The module
 * owns no memory; vz_b2a_reset and vz_b2a_done have nothing to do.
 * vz_b2a_process_frame allocates nothing, locks nothing and prints nothing.
 */
#ifndef VZ_B2A_H
#define VZ_B2A_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VZ_B2A_BYPASS 0x1 /* configuration flag: render nothing */
#define VZ_B2A_MAXBEAMS 20

/* Configuration. Clamped in place by vz_b2a_update_cfg; a non-finite value
 * becomes its default. */
typedef struct vz_b2a_cfg {
    int32_t flags;                    /* VZ_B2A_BYPASS or 0; default 0 */
    float azimuth[VZ_B2A_MAXBEAMS];   /* degrees, -180..180, counter-clockwise; default 0 */
    float elevation[VZ_B2A_MAXBEAMS]; /* degrees, -90..90, up positive; default 0 */
    float pattern[VZ_B2A_MAXBEAMS];   /* 0..1: 1 omni, 0.5 cardioid, 0 figure-of-eight; default 1 */
} vz_b2a_cfg;

/* Renderer state; the beam arrays may be overwritten by the caller (above). */
typedef struct vz_b2a_state {
    int32_t nin;                      /* input channels, 4 */
    int32_t nbeams;                   /* beam capacity, 20 */
    float samplerate;                 /* Hz, 8000..192000 after init */
    int32_t hop;                      /* samples per hop, >= 1 */
    int32_t K;                        /* complex slots per spectrum, >= 1 */
    int32_t flags;                    /* configuration flags */
    float azimuth[VZ_B2A_MAXBEAMS];   /* radians, counter-clockwise, used as stored */
    float elevation[VZ_B2A_MAXBEAMS]; /* radians, up positive, used as stored */
    float pattern[VZ_B2A_MAXBEAMS];   /* used as stored; 0..1 from the configuration */
    float gain;                       /* overall linear gain, 1 */
} vz_b2a_state;

/* The renderer needs no buffers; the record keeps the common life cycle. */
typedef struct vz_b2a_buffers {
    int32_t reserved; /* unused */
} vz_b2a_buffers;

/* Stores the dimensions (4 inputs, 20 beams). Returns 0; -7 for
 * samplerate <= 0 or NaN; -3 for hop or K below 1 or a null state. Prints
 * nothing. On failure the stored dimensions are 0. */
int vz_b2a_alloc(vz_b2a_state* state, vz_b2a_buffers* buffers, int hop, int K, float samplerate);

/* Writes the defaults: flags 0, azimuths and elevations 0, patterns 1
 * (twenty omnidirectional beams straight ahead). */
void vz_b2a_default_cfg(vz_b2a_cfg* cfg);

/*
 * Checks the geometry, sets the gain to 1 and applies cfg (clamped in place).
 * Refusals, leaving the state untouched: -7 for samplerate outside
 * 8000..192000 Hz or NaN; -3 with "Invalid framesize (%d)\n" for hop < 1 or
 * hop other than allocated, "Invalid specsize (%d)\n" likewise for K; -3
 * without a line for a null record. Returns 0 on success.
 */
int vz_b2a_init(vz_b2a_state* state, vz_b2a_buffers* buffers, vz_b2a_cfg* cfg, int hop, int K, float samplerate);

/* Clamps the 60 angles and patterns of cfg in place (non-finite: angles 0,
 * patterns 1), and stores the flags, the angles in radians (degrees x
 * 3.1415927 / 180) and the patterns. Returns 0; -3 for a null record. */
int vz_b2a_update_cfg(vz_b2a_state* state, vz_b2a_cfg* cfg);

/* Nothing to reset. */
void vz_b2a_reset(const vz_b2a_state* state, vz_b2a_buffers* buffers);

/*
 * Renders n = min(count, 20) beams: out[i] (2K floats) <- w_W W + w_X X +
 * w_Y Y + w_Z Z with w_W = g p and, with e = (1 - p) g 0.70710677,
 * w_X = e cos(az) cos(el), w_Y = e sin(az) cos(el), w_Z = e sin(el), from
 * beam i's stored azimuth az, elevation el and pattern p. With VZ_B2A_BYPASS
 * or n <= 0 nothing is written (the beam spectra keep what they held).
 * bformat[0..3] are W X Y Z; out[0..n) must not be any of them.
 */
void vz_b2a_process_frame(const vz_b2a_state* state, vz_b2a_buffers* buffers, const float* const* bformat,
                          float* const* out, int count);

/* Nothing to release. */
void vz_b2a_done(vz_b2a_state* state, vz_b2a_buffers* buffers);

#ifdef __cplusplus
}
#endif

#endif /* VZ_B2A_H */
