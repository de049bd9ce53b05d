/*
 * Direction analysis.
 *
 * Observes the B-format spectra (changes nothing) and estimates where sound
 * arrives from, for the display's two rings: an azimuth histogram (the
 * horizontal circle seen from above) and a vertical-circle histogram (front,
 * up, back, down, seen from the side). Every hop, per perceptual band, it
 * smooths the band powers and the active intensity Re(W conj X), Re(W conj Y),
 * Re(W conj Z), derives a diffuseness D, and adds the band's directional
 * energy PW (1 - D) into each histogram, weighted by how close the direction
 * lies to that histogram's plane (a window of +-G around it). The histograms
 * are smoothed over neighbouring bins (circularly) and over time; the diffuse
 * energy PW D is accumulated and smoothed into one level.
 *
 * Conventions:
 * - B-format is FuMa W X Y Z (W carries 1/sqrt 2), x to the front, y to the
 *   left, z up. Spectra are packed (vz_fft.h): K complex slots, 2K floats,
 *   slot 0 holding DC then Nyquist; band 0 takes DC and the last band takes
 *   Nyquist, as real products.
 * - Azimuth histogram: n bins of `resolution` degrees; bin (n + 1) / 2 is
 *   straight ahead, bins grow clockwise seen from above (a source at the
 *   right lands in bin (n + 1) / 2 + n / 4), bin 0 is behind. The global
 *   elevation tilts this view; the global rotation does not turn it.
 * - Circle histogram: bin (n + 1) / 2 straight ahead, bins grow upwards (the
 *   zenith at (n + 1) / 2 + n / 4), over the top to bin 0 behind, the bottom
 *   at n / 4. The global rotation turns this view; the elevation does not
 *   tilt it. Its window weighs the left side more than the right.
 * - The azimuth window weighs directions below the plane more than those
 *   above: (G - beta) / (1 + G) for elevation beta inside +-G.
 * - Only bands b with first < b < last contribute, both ends excluded, first
 *   and last being the bands that hold the lower and upper frequency.
 * - Angles in degrees in the configuration, radians at the process call;
 *   times in ms; frequencies in Hz.
 *
 * Life cycle: vz_bhist_alloc (fixes the resolution) -> vz_bhist_default_cfg
 * -> vz_bhist_init -> { vz_bhist_update_cfg | vz_bhist_reset |
 * vz_bhist_process_frame }* -> vz_bhist_done. The records start zeroed (or
 * released by vz_bhist_done). vz_bhist_process_frame allocates nothing, locks
 * nothing and prints nothing; its temporaries live on the stack.
 */
#ifndef VZ_BHIST_H
#define VZ_BHIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration flag read by the frame core: band-limit the inputs at the
 * lower and upper frequency. The analysis itself ignores the flags. */
#define VZ_BHIST_BANDFILTER 0x4
/* Most bins a histogram can have (5-degree resolution). */
#define VZ_BHIST_MAXBINS 72

/* Configuration, in this order. Clamped in place by vz_bhist_update_cfg; a
 * non-finite value becomes its default. */
typedef struct vz_bhist_cfg {
    int32_t flags;      /* VZ_BHIST_BANDFILTER or 0; default 0 */
    float window;       /* degrees, 0..90, default 60: half-width G of each histogram's window */
    float timeconstant; /* ms, 10..1000, default 30: smoothing of histograms and diffuse level */
    float freq_low;     /* Hz, 0..24000, default 0 (not written by vz_bhist_default_cfg) */
    float freq_high;    /* Hz, not clamped, default 0 (not written by vz_bhist_default_cfg) */
} vz_bhist_cfg;

/* Derived state. Dimensions and resolution are fixed by vz_bhist_alloc. */
typedef struct vz_bhist_state {
    int32_t nch;      /* input channels, 4 */
    float samplerate; /* Hz, 8000..192000 after init */
    int32_t hop;      /* samples per hop, >= 1 */
    int32_t K;        /* complex slots per spectrum, >= 1 */
    int32_t npart;    /* bands, >= 1 */
    const int* edges; /* npart exclusive upper band edges in bins (shared, not owned) */
    int32_t flags;    /* configuration flags */
    float c30;        /* min(1, hop x 1000 / samplerate / 30): band statistics smoothing */
    float window;     /* G, radians, 0..pi/2 */
    int32_t first;    /* band holding the lower frequency (excluded) */
    int32_t last;     /* band holding the upper frequency (excluded), npart above the top */
    float ch;         /* min(1, hop x 1000 / samplerate / time constant): histogram smoothing */
    float* kernel;    /* 5 floats {0, 0.25, 0.5, 0.25, 0}: circular smoothing over bins (owned) */
    float resolution; /* degrees per bin: 5, 10, 15, 20, 30 or 45 */
    int32_t nbins;    /* bins of each histogram, lroundf(360 / resolution), <= 72 */
} vz_bhist_state;

/* Statistics, allocated by vz_bhist_alloc. */
typedef struct vz_bhist_buffers {
    float* pw;          /* npart: smoothed band power of W */
    float* px;          /* npart: of X */
    float* py;          /* npart: of Y */
    float* pz;          /* npart: of Z */
    float* ix;          /* npart: smoothed band sum of Re(W conj X) */
    float* iy;          /* npart: of Re(W conj Y) */
    float* iz;          /* npart: of Re(W conj Z) */
    float* azimuthhist; /* nbins: smoothed azimuth histogram (energy) */
    float* circlehist;  /* nbins: smoothed vertical-circle histogram (energy) */
    float diffuse;      /* smoothed diffuse level (energy) */
} vz_bhist_buffers;

/*
 * Snaps the requested resolution `histres` (degrees) to the nearest of 5,
 * 10, 15, 20, 30, 45 lying less than 180 degrees from it (ties to the
 * smaller), stores the dimensions and allocates the zeroed kernel, band
 * arrays and histograms. Returns 0; -7 for samplerate <= 0 or NaN; -3 for
 * hop, K or npart below 1, a null record, or a histres with no candidate
 * (<= -175, >= 225, NaN), with nothing allocated; -2 when an allocation
 * fails, after releasing every block obtained. Nothing is printed. On any
 * failure the stored dimensions are 0, so a later vz_bhist_init refuses.
 */
int vz_bhist_alloc(vz_bhist_state* state, vz_bhist_buffers* buffers, int hop, int K, int npart, const int* edges,
                   float samplerate, float histres);

/* Writes flags 0, window 60 degrees, time constant 30 ms; the two
 * frequencies are left as they are. */
void vz_bhist_default_cfg(vz_bhist_cfg* cfg);

/*
 * Checks the geometry, sets c30 and the kernel, applies cfg (clamped in
 * place) and clears all statistics. Refusals, each leaving state and buffers
 * untouched: -7 for samplerate outside 8000..192000 Hz or NaN; -3 with
 * "Invalid framesize (%d)\n", "Invalid specsize (%d)\n" or
 * "Invalid npart (%d)\n" for a hop, K or npart below 1 or other than
 * allocated; -3 without a line for a null record or a layout that does not
 * cover bins 1..K (edges[0] >= 1, strictly increasing, edges[npart-1] == K).
 * Returns 0 on success.
 */
int vz_bhist_init(vz_bhist_state* state, vz_bhist_buffers* buffers, vz_bhist_cfg* cfg, int hop, int K, int npart,
                  float samplerate, const int* edges);

/* Clamps cfg in place (window 0..90, time constant 10..1000, lower
 * frequency 0..24000; the upper frequency only loses a non-finite value) and
 * derives G, ch and the band range first/last through vz_perc_freq2band.
 * Returns 0; -3 for a null record. */
int vz_bhist_update_cfg(vz_bhist_state* state, vz_bhist_cfg* cfg);

/* Clears all band arrays, both histograms and the diffuse level. */
void vz_bhist_reset(const vz_bhist_state* state, vz_bhist_buffers* buffers);

/* One hop of analysis of bformat[0..3] (W X Y Z, read only). rotation turns
 * the circle view and elevation tilts the azimuth view; both in radians.
 * Input is not scanned: a non-finite sample persists in the statistics until
 * vz_bhist_reset, but never leads outside the histograms. */
void vz_bhist_process_frame(const vz_bhist_state* state, vz_bhist_buffers* buffers, const float* const* bformat,
                            float rotation, float elevation);

/* Releases the kernel and the buffers, nulls the pointers and clears the
 * stored dimensions. Safe on a zeroed, failed or already released block. */
void vz_bhist_done(vz_bhist_state* state, vz_bhist_buffers* buffers);

/* Sign of x: -1 for negative, 1 for positive, 0 otherwise (zeros and NaN). */
float fsignf(float x);

#ifdef __cplusplus
}
#endif

#endif /* VZ_BHIST_H */
