/*
 * Decorrelator for the beamformer's diffuse parts.
 *
 * Playing one diffuse signal from every loudspeaker would fold it into a
 * phantom source, so each beam gets its own fixed random phase response: one
 * phase per perceptual band, interpolated over the bins by the frame core
 * (vz_perc_scalebands_cplx). Beam i always uses filter i.
 *
 * The random values are drawn once at init from the minimal standard
 * generator (frandom), so every instance and every run decorrelates alike.
 * Each filter's phase in band k is v[i][k] x pi x normaliser x amount / 100,
 * where v lies in (-1, 1) and the normaliser 1 / max |v| makes the largest
 * value reach +-amount/100 x pi: the default amount 50 spans
 * -pi/2..pi/2, 100 spans -pi..pi, and 0 gives (1, 0) everywhere.
 *
 * vz_decorr_filters recomputes all 20 filters from the tables and the
 * current amount, once per beamforming hop; it does not allocate, lock or
 * print. Filters are complex factors (cos, sin) per band.
 *
 * Result codes: 0, -2 allocation failed, -3 invalid dimension, -7 sample
 * rate. vz_decorr_init prints "Invalid npart (%d)\n" for a bad band count.
 */
#ifndef VZ_DECORR_H
#define VZ_DECORR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VZ_DECORR_NFILTERS 20

/* Configuration, 2 words. */
typedef struct vz_decorr_cfg {
    int32_t flags; /* kept, not used by the processing; default 0 */
    float amount;  /* percent, any finite value (not clamped), default 50; a NaN or infinite
                      amount is refused: the previous one stays and is written back */
} vz_decorr_cfg;

typedef struct vz_decorr_state {
    int32_t nfilters;                  /* 20 */
    float samplerate;                  /* Hz, > 0; init accepts 8000..192000 */
    int32_t hop;                       /* samples per hop, >= 1 */
    int32_t K;                         /* spectrum length in complex slots, >= 1 */
    int32_t npart;                     /* bands, >= 1; 0 when not allocated */
    const int* edges;                  /* band edges, caller's (kept, not used) */
    int32_t flags;                     /* cfg.flags */
    float* tables[VZ_DECORR_NFILTERS]; /* npart random values in (-1, 1) each, owned */
    float normaliser;                  /* 1 / max |value| over all tables, >= 1 */
    float amount;                      /* percent in effect, finite */
} vz_decorr_state;

typedef struct vz_decorr_buffers {
    int32_t seed;                       /* generator state, 1..2147483646: after init it has
                                           made the 20 x npart draws; 1 after reset */
    float* filters[VZ_DECORR_NFILTERS]; /* npart (cos, sin) pairs each, owned; each factor
                                           -1..1, (0, 0) after reset */
} vz_decorr_buffers;

/*
 * The minimal standard generator (Park and Miller): *seed becomes
 * 16807 x *seed mod 2147483647, computed in 32-bit integers (Schrage), and
 * the result is the new seed x 4.656612875245797e-10 (about 1 / 2147483647)
 * rounded to float, in (0, 1] (a few seeds next to the modulus round to 1).
 * *seed must lie in 1..2147483646. From seed 1 the stored values run 16807,
 * 282475249, 1622650073, ...
 */
float frandom(int* seed);

/* Stores the dimensions, count 20, and allocates the 20 random tables and 20
 * filters of npart entries, zeroed. 0; -7 for a rate <= 0 or NaN; -3 for hop,
 * K or npart < 1; -2 when an allocation fails, with everything obtained
 * released and both blocks zeroed. */
int vz_decorr_alloc(vz_decorr_state* state, vz_decorr_buffers* buffers, int hop, int K, int npart, const int* edges,
                    float samplerate);

/* flags 0, amount 50. */
void vz_decorr_default_cfg(vz_decorr_cfg* cfg);

/* -7 when the rate stored by alloc lies outside 8000..192000 Hz; "Invalid
 * npart (%d)\n" and -3 when the stored band count is 0 or less; -3 when the
 * blocks were not allocated. A refusal changes nothing. Otherwise stores the
 * configuration (a non-finite amount becomes 50), sets the seed to 1, zeroes
 * the filters and draws the tables, table by table and band by band. */
int vz_decorr_init(vz_decorr_state* state, vz_decorr_buffers* buffers, vz_decorr_cfg* cfg);

/* Stores flags and amount; a non-finite amount keeps the previous one. 0. */
int vz_decorr_update_cfg(vz_decorr_state* state, vz_decorr_buffers* buffers, vz_decorr_cfg* cfg);

/* Seed back to 1 and every filter (0, 0); the random tables stay. */
void vz_decorr_reset(vz_decorr_state* state, vz_decorr_buffers* buffers);

/* Recomputes all 20 filters from the tables and the amount. */
void vz_decorr_filters(const vz_decorr_state* state, vz_decorr_buffers* buffers);

/* Releases tables and filters and zeroes their pointers; harmless on zeroed,
 * failed or released blocks. */
void vz_decorr_done(vz_decorr_state* state, vz_decorr_buffers* buffers);

#ifdef __cplusplus
}
#endif

#endif /* VZ_DECORR_H */
