/*
 * Perceptual bands.
 *
 * Statistics are estimated per perceptual band rather than per FFT bin and
 * then spread back over the bins. A layout divides bins 0 .. N/2 - 1 of an
 * N-point transform into bands of equal width on the ERB-rate scale
 * E(f) = 21.4 log10(1 + 0.00437 f) (f in Hz), snapped to whole bins with
 * non-decreasing widths (only the last band, cut at N/2, may be narrower).
 * edges[j] is the exclusive upper edge of band j in bins; band j covers
 * edges[j-1] .. edges[j]-1 with edges[-1] = 0, and edges[npart-1] = N/2. The
 * Nyquist bin N/2 belongs to no band but takes the last band's value
 * wherever per-bin values are produced.
 *
 * Per-band gains are applied to a packed spectrum (vz_fft.h: N floats, slot 0
 * holding DC and Nyquist, slot k the real and imaginary parts of bin k) with
 * linear interpolation between band centres. The centre of band j is
 * c_j = (edges[j-1] + edges[j]) / 2 (integer division); a leading run of
 * one-bin bands (edges 1, 2, 3, ...) is taken bin by bin, with the first bin
 * after the run standing as the centre before the next band; without such a
 * run c_0 = edges[0] / 2. weights[j] = 1 / (c_j - c_(j-1)) holds the
 * reciprocal centre distances (1 for band 0 and for the bands of the run),
 * so the per-hop functions divide nothing.
 *
 * All arithmetic is single precision. Nothing here allocates, locks or keeps
 * state; a layout is read-only once built and may be shared between threads.
 * Arguments are not validated beyond what is stated: callers pass a layout
 * built by vz_perc_makepercbands (N >= 2) and arrays of the stated sizes.
 */
#ifndef VZ_PERC_H
#define VZ_PERC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Band capacity used by the frame core. No accepted sample rate
 * (11025..192000 Hz) with the engine's geometry gives more than 57 bands. */
#define VZ_PERC_NPART_MAX 64

/* The band layout of one engine instance. */
typedef struct vz_percbands {
    int32_t npart;                    /* number of bands, 1..VZ_PERC_NPART_MAX */
    int32_t edges[VZ_PERC_NPART_MAX]; /* exclusive upper edges in bins, strictly increasing; last = N/2 */
    float weights[VZ_PERC_NPART_MAX]; /* interpolation weights, 0 < w <= 1 */
} vz_percbands;

/*
 * Builds a layout for an N-point transform at sample rate fs (Hz): bands
 * `step` ERB-rate units wide (> 0; the frame core uses 1.0), each at least
 * `minbins` bins (>= 1) and never narrower than the band below it. A
 * positive `fstart` (Hz) merges everything below it into band 0 (0: none).
 * Each band is the narrowest whose upper edge h reaches the next target on
 * the ERB-rate scale, h fs / N >= F(e). `edges` and `weights` hold at least
 * npart_max entries; writes npart, edges[0..npart) and weights[0..npart)
 * and returns 0. If more than npart_max bands would be needed it prints
 * "Constant npart_max is too small (%d)!\n" (with npart_max) to stderr and
 * ends the process with status 1. The frame core calls it with
 * (N, 64, ..., minbins 1, fs, step 1.0, fstart 0).
 */
int vz_perc_makepercbands(int N, int npart_max, int* npart, int* edges, float* weights, int minbins, float fs,
                          float step, float fstart);

/* The band containing frequency f (Hz): the first j with edges[j] >= f N / fs
 * (in single precision), so a frequency exactly on an edge belongs to that
 * edge's band; npart when f N / fs lies above the last edge. */
int vz_perc_freq2band(int N, int npart, const int* edges, float f, float fs);

/* The nearest bin to f (Hz): f N / fs rounded half away from zero (2.5 -> 3,
 * -2.5 -> -3). Not limited to 0..N/2. */
long vz_perc_freq2bin(int N, float f, float fs);

/* Expands one value per band into one value per bin for bins
 * 0 .. edges[npart-1] inclusive: every bin of band j gets bands[j] and the
 * Nyquist bin edges[npart-1] gets bands[npart-1]. That is N/2 + 1 values, so
 * `bins` must hold N/2 + 1 floats, one more than the half spectrum. Values
 * are copied as 32-bit patterns (NaN payloads and -0 survive). */
void vz_perc_parts2bins(float* bins, const float* bands, int npart, const int* edges);

/*
 * dst = src times per-band real gains (npart floats), interpolated linearly
 * from each band centre to the next: within a segment the gain starts at the
 * previous band's and a step d = (g[j] - g[j-1]) weights[j] is added before
 * each bin is scaled, so the bin before centre c_j gets g[j] up to rounding.
 * The leading run of one-bin bands takes each band's own gain, bins below
 * c_0 (without a run) take g[0], bins from the last centre up take
 * g[npart-1]. DC is scaled by g[0], Nyquist by g[npart-1]. Both floats of a
 * bin are multiplied by its gain. `dst` and `src` hold N = 2 edges[npart-1]
 * floats and are the same array or do not overlap.
 *
 * Per hop each bin is touched once: one multiply per float plus the step
 * addition; no division, power or logarithm, no allocation. The same holds
 * for the two complex variants.
 */
void vz_perc_scalebands(float* dst, const float* src, const float* gains, int npart, const int* edges,
                        const float* weights);

/* The same with complex gains (npart pairs re, im), interpolated on both
 * parts alike, and complex products (yr = xr gr - xi gi, yi = xr gi + xi gr).
 * DC and Nyquist, being real, are scaled by the real parts of the first and
 * last bands' gains. */
void vz_perc_scalebands_cplx(float* dst, const float* src, const float* gains, int npart, const int* edges,
                             const float* weights);

/* The same as vz_perc_scalebands_cplx with band j's complex gain taken as
 * levels[j] (real) times gains[j], in every step alike; the result equals
 * vz_perc_scalebands_cplx with those products as gains. */
void vz_perc_scalebands_cplx_eq(float* dst, const float* src, const float* gains, const float* levels, int npart,
                                const int* edges, const float* weights);

/* vz_perc_scalebands_cplx on three spectra in place, spectrum c with complex
 * gains gains[c]: the same bits as three calls, in one pass over the bins
 * where the processor has AVX. */
void vz_perc_scalebands_cplx3(float* const* spectra, const float* const* gains, int npart, const int* edges,
                              const float* weights);

/*
 * Minimum smoothing of n >= 3 values in place; every new value is formed
 * from the values as they were before the call. Value i with two neighbours
 * on each side becomes min(v[i], (v[i-2] + v[i-1] + v[i+1] + v[i+2]) / 4);
 * index 1 uses v[2] for the missing v[-1] and index n-2 uses v[n-3] for the
 * missing v[n]; the first value becomes min(v[0], (v[1] + v[2]) / 2) and the
 * last min(v[n-1], (v[n-3] + v[n-2]) / 2). With n = 3 the middle value
 * becomes min(v[1], (v[0] + v[2]) / 2) and the ends follow the first and last
 * rules. No value rises; a NaN mean leaves the value as it is.
 */
void vz_perc_freqsmooth(float* values, int n);

/*
 * Fractional-octave smoothing of n values in place over a span of `octaves`
 * (> 0): element i (k = i + 1) is replaced by the mean (mode 0) or the RMS
 * (mode 1) of the elements lo .. hi-1, lo = floor(2^(-octaves/2) k) and
 * hi = min(floor(2^(octaves/2) k), n). An element whose range is empty (a
 * span so narrow that lo = hi) keeps its value. Any other mode leaves
 * `values` unchanged. `work` is n floats of scratch (left holding the values,
 * or their squares unless mode is 0) that must not overlap `values`.
 */
void vz_perc_octave_smoothing(float* values, float* work, int n, float octaves, float mode);

#ifdef __cplusplus
}
#endif

#endif /* VZ_PERC_H */
