/*
 * A-format to B-format conversion.
 *
 * Turns the spectra of the four capsules of a tetrahedral microphone into
 * first-order B-format, FuMa W X Y Z, bin by bin, in place. Before the
 * conversion the phases of capsules 2, 3 and 4 can be aligned band by band to
 * capsule 1, so that small timing differences between the capsules do not
 * smear the directional components. The correction is scaled down where
 * capsule 1 is stationary (steady tones), where the cross-spectrum phase says
 * little about the capsule timing.
 *
 * Conventions:
 * - Spectra are packed (vz_fft.h): K complex slots, 2K floats, real part
 *   first; slot 0 holds DC (real) then Nyquist (real).
 * - Bands come from a perceptual layout (vz_perc.h): band b covers bins
 *   edges[b-1] .. edges[b]-1 (bin 1 onwards for band 0); band 0 also takes DC
 *   and the last band also takes Nyquist. Sums over DC and Nyquist are always
 *   products of reals, never a complex product of slot 0.
 * - Capsule directions (A2B_MICS_MM): x to the front, y to the left, z up.
 *   Capsule i is modelled as 0.55 W + 0.38890874 (u_i . (X, Y, Z)), with u_i
 *   the unit vector of its direction; the conversion matrix is the inverse of
 *   that model, so an ideal cardioid capsule set yields FuMa B-format with
 *   W = s / sqrt 2 and (X, Y, Z) = s u for a plane wave s from direction u.
 * - Times in milliseconds, rates in Hz.
 *
 * Life cycle: vz_a2b_alloc (once per geometry) -> vz_a2b_default_cfg ->
 * vz_a2b_init -> { vz_a2b_update_cfg | vz_a2b_reset | vz_a2b_process_frame }*
 * -> vz_a2b_done. The state and buffer records start zeroed (or released by
 * vz_a2b_done). vz_a2b_process_frame allocates nothing, locks nothing and
 * prints nothing. One instance is used by one thread at a time.
 */
#ifndef VZ_A2B_H
#define VZ_A2B_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration flags. */
#define VZ_A2B_BYPASS 0x1     /* leave the four spectra as capsule signals */
#define VZ_A2B_PHASEALIGN 0x2 /* apply the per-band phase alignment of capsules 2..4 */

/* Capsule direction table, unnormalised (x front, y left, z up): capsule 1
 * front-left-up, 2 front-right-down, 3 back-left-down, 4 back-right-up. */
extern const float A2B_MICS_MM[4][3];

/* Configuration. Clamped in place by vz_a2b_update_cfg; a non-finite time
 * constant is replaced by its default. */
typedef struct vz_a2b_cfg {
    int32_t flags;      /* bit set of VZ_A2B_*; default VZ_A2B_PHASEALIGN */
    float timeconstant; /* ms, 10..1000, default 100; sets a stored coefficient only */
} vz_a2b_cfg;

/* Derived state. Dimensions are set by vz_a2b_alloc and must be passed again,
 * unchanged, to vz_a2b_init. */
typedef struct vz_a2b_state {
    int32_t nin;          /* input channels, 4 */
    int32_t nout;         /* output channels, 4 */
    float samplerate;     /* Hz, 8000..192000 after init */
    int32_t hop;          /* samples per hop, >= 1 */
    int32_t K;            /* complex slots per spectrum, >= 1 */
    int32_t npart;        /* bands, >= 1 */
    const int* edges;     /* npart exclusive upper band edges in bins (shared, not owned) */
    const float* weights; /* npart band interpolation weights (shared, not owned) */
    int32_t flags;        /* configuration flags */
    float coef;           /* min(1, hop x 1000 / samplerate / time constant); unused */
    float M[4][4];        /* conversion matrix, rows W X Y Z, columns capsules 1..4 */
    float exponent;       /* 3: stationarity D enters the correction as (1 - D^exponent) */
    float c30;            /* min(1, hop x 1000 / samplerate / 30): statistics smoothing */
} vz_a2b_state;

/* Signal history, allocated by vz_a2b_alloc (complex values as re, im). */
typedef struct vz_a2b_buffers {
    float* cross[3];     /* npart complex each: smoothed band cross-spectrum of capsule 1 with 2, 3, 4 */
    float* phase;        /* 3 x npart complex: phase factors of capsules 2, 3, 4, one after the other */
    float* pprev;        /* npart: smoothed band power of capsule 1's previous spectrum */
    float* pcur;         /* npart: smoothed band power of capsule 1's current spectrum */
    float* lagprod;      /* K complex: smoothed previous x conj(current) of capsule 1, per slot */
    float* prevspec;     /* K complex: capsule 1's spectrum of the previous hop */
    float* stationarity; /* npart: D per band, about 1 for a steady signal, small for a changing one */
} vz_a2b_buffers;

/*
 * Stores the dimensions and allocates the zeroed buffers. edges and weights
 * are kept as pointers (the layout must outlive the instance); they may also
 * be given only to vz_a2b_init. Returns 0; -7 for samplerate <= 0 or NaN;
 * -3 for hop, K or npart below 1 or a null record; -2 when an allocation
 * fails, after releasing every block obtained. Nothing is printed. On any
 * failure the stored dimensions are 0, so a later vz_a2b_init refuses.
 */
int vz_a2b_alloc(vz_a2b_state* state, vz_a2b_buffers* buffers, int hop, int K, int npart, const int* edges,
                 float samplerate, const float* weights);

/* Writes the defaults: flags VZ_A2B_PHASEALIGN, time constant 100 ms. */
void vz_a2b_default_cfg(vz_a2b_cfg* cfg);

/*
 * Checks the geometry, builds the conversion matrix, applies cfg (clamped in
 * place) and clears the buffers. Refusals, each leaving state and buffers
 * untouched:
 *   -7  samplerate outside 8000..192000 Hz or NaN;
 *   -3  "Invalid framesize (%d)\n" for hop < 1 or hop other than allocated,
 *       "Invalid specsize (%d)\n" for K, "Invalid npart (%d)\n" for npart;
 *   -3  "Singular Matrix, determinant is %f\n" when the capsule model cannot
 *       be inverted;
 *   -3  without a line for a null record or a layout that does not cover
 *       bins 1..K (edges[0] >= 1, strictly increasing, edges[npart-1] == K)
 *       or null weights.
 * Returns 0 on success.
 */
int vz_a2b_init(vz_a2b_state* state, vz_a2b_buffers* buffers, vz_a2b_cfg* cfg, int hop, int K, int npart,
                float samplerate, const int* edges, const float* weights);

/* Clamps the time constant into 10..1000 ms (non-finite becomes 100) and
 * writes it back, stores the flags and the coefficient. Returns 0; -3 for a
 * null record. */
int vz_a2b_update_cfg(vz_a2b_state* state, vz_a2b_cfg* cfg);

/* Zeroes every buffer (statistics and previous spectrum). */
void vz_a2b_reset(const vz_a2b_state* state, vz_a2b_buffers* buffers);

/*
 * One hop: spectra[0..3] hold capsules 1..4 on entry and W X Y Z on return
 * (four distinct arrays of 2K floats). With VZ_A2B_BYPASS nothing is touched.
 * The statistics always run; the phase factors are applied to capsules 2..4
 * only with VZ_A2B_PHASEALIGN. Input is not scanned: a non-finite sample
 * persists in the statistics until vz_a2b_reset.
 */
void vz_a2b_process_frame(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra);

/* Releases the buffers, nulls the pointers and clears the stored dimensions.
 * Safe on a zeroed, failed or already released block. */
void vz_a2b_done(vz_a2b_state* state, vz_a2b_buffers* buffers);

#ifdef __cplusplus
}
#endif

#endif /* VZ_A2B_H */
