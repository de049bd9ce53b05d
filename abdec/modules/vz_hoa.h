/*
 * Higher-order ambisonic re-encoding of beam signals.
 *
 * Treats each of nbeams time-domain beam signals as a plane wave from its
 * beam direction and encodes the set, sample by sample, into second-order
 * (9 channels) or third-order (16 channels) ambisonics with the real
 * spherical harmonics of each direction. With psi = -azimuth (azimuths are
 * clockwise-positive, so psi is counter-clockwise, positive to the left) and
 * theta = elevation, channel = sum over beams of function(psi, theta) x
 * factor x beam sample:
 *
 *   W 1                         0.5   | K 0.5 (5 sin^2 t - 3) sin t       k1
 *   X cos p cos t               0.5   | L (5 sin^2 t - 1) cos p cos t     k3
 *   Y sin p cos t               0.5   | M (5 sin^2 t - 1) sin p cos t     k3
 *   Z sin t                     0.5   | N sin t cos 2p cos^2 t            k4
 *   R 0.5 (3 sin^2 t - 1)       k1    | O sin t sin 2p cos^2 t            k4
 *   S cos p sin 2t              k2    | P cos 3p cos^3 t                  k5
 *   T sin p sin 2t              k2    | Q sin 3p cos^3 t                  k5
 *   U cos 2p cos^2 t            k2    |
 *   V sin 2p cos^2 t            k2    |  (K..Q only for order 3)
 *
 * Factors k1..k5: 0.5 each, or with VZ_HOA_SECOND_FACTORS 0.25, 0.4330127,
 * 0.30618623, 0.96824586, 0.39528471 (0.5 x SN3D, R and K at 0.25 x SN3D).
 * Channel order: Furse-Malham W X Y Z R S T U V K L M N O P Q by default,
 * ACN (index n^2 + n + m) with VZ_HOA_ACN.
 *
 * The channel x beam matrix is computed by vz_hoa_update_cfg from copies of
 * the referenced angles; processing only multiplies, so changing the angle
 * arrays takes effect at the next update. Nothing here allocates, locks or
 * prints on the per-hop path.
 *
 * Result codes: 0, -3 invalid argument. vz_hoa_init prints
 * "Invalid framesize (%d)\n" for a hop below 1 and
 * "Invalid number of mics (%d) > %d\n" for more than 32 beams.
 */
#ifndef VZ_HOA_H
#define VZ_HOA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VZ_HOA_MAXBEAMS 32
#define VZ_HOA_MAXCHANNELS 16

/* Flag bits of vz_hoa_cfg.flags. */
#define VZ_HOA_BYPASS 0x1         /* copy channel 0 into channels 1..nbeams-1 */
#define VZ_HOA_ACN 0x2            /* ACN channel order instead of Furse-Malham */
#define VZ_HOA_SECOND_FACTORS 0x8 /* the second set of factors k1..k5 */

/* Configuration. vz_hoa_update_cfg clamps the gain and every referenced angle
 * in place; a NaN or infinite value becomes its default (gain -6 dB, angle 0). */
typedef struct vz_hoa_cfg {
    int32_t flags;     /* VZ_HOA_* bits, default 0 */
    float gain;        /* dB -20..0, default -6: kept as a factor, not used by the processing */
    float* azimuths;   /* nbeams beam azimuths, radians -3.1415927..3.1415927, clockwise-positive;
                          caller's array, default null (must be set before init) */
    float* elevations; /* nbeams beam elevations, radians -3.1415927..3.1415927, up positive;
                          caller's array, default null (must be set before init) */
} vz_hoa_cfg;

typedef struct vz_hoa_state {
    int32_t nbeams;                                    /* beams, 1..32 after init */
    int32_t nchannels;                                 /* 9 for order 2, 16 for order 3 */
    int32_t hop;                                       /* samples per call, >= 1 */
    int32_t order;                                     /* 2 or 3 */
    float azimuths[VZ_HOA_MAXBEAMS];                   /* radians, clockwise-positive */
    float elevations[VZ_HOA_MAXBEAMS];                 /* radians */
    int32_t flags;                                     /* VZ_HOA_* bits */
    float gain;                                        /* factor of cfg.gain */
    float matrix[VZ_HOA_MAXCHANNELS][VZ_HOA_MAXBEAMS]; /* [output channel][beam], factors included */
} vz_hoa_state;

/* No per-instance buffers are needed; the record keeps the life cycle uniform. */
typedef struct vz_hoa_buffers {
    int32_t reserved;
} vz_hoa_buffers;

/* Stores the counts: order 2 gives 9 channels, 3 gives 16 (others 0, refused
 * at init). 0, or -3 when any argument is below 1. */
int vz_hoa_alloc(vz_hoa_state* state, vz_hoa_buffers* buffers, int nbeams, int hop, int order);

/* flags 0, gain -6 dB, both pointers null. */
void vz_hoa_default_cfg(vz_hoa_cfg* cfg);

/* -3 for an order other than 2 or 3 or nbeams below 1; "Invalid framesize
 * (%d)\n" and -3 for a hop below 1; "Invalid number of mics (%d) > %d\n"
 * (count, 32) and -3 for more than 32 beams; -3 for a null angle pointer.
 * A refusal changes nothing. Then stores the counts and runs the update. */
int vz_hoa_init(vz_hoa_state* state, vz_hoa_buffers* buffers, vz_hoa_cfg* cfg, int nbeams, int hop, int order);

/* -3 with the state unchanged when either angle pointer is null. Otherwise
 * clamps the gain and the nbeams referenced azimuths and elevations in place,
 * stores flags, gain factor and copies of the angles and computes the
 * channel x beam matrix. 0. */
int vz_hoa_update_cfg(vz_hoa_state* state, vz_hoa_cfg* cfg);

/* Nothing to do. */
void vz_hoa_reset(vz_hoa_state* state, vz_hoa_buffers* buffers);

/* Encodes hop samples. in and out are arrays of max(nbeams, channel count)
 * pointers to hop floats each (the frame core passes the same arrays for
 * both). in[0..nbeams) are the beam signals; out[0..channels) receive the
 * ambisonic channels and out[channels..nbeams) are zeroed. With
 * VZ_HOA_BYPASS out[0..nbeams) all receive in[0]. Any aliasing of in and out
 * is allowed. */
void vz_hoa_process_frame(const vz_hoa_state* state, vz_hoa_buffers* buffers, float* const* in, float* const* out);

/* Nothing to release. */
void vz_hoa_done(vz_hoa_state* state, vz_hoa_buffers* buffers);

#ifdef __cplusplus
}
#endif

#endif /* VZ_HOA_H */
