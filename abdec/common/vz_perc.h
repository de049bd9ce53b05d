/*
 * Perceptual bands.
 *
 * Statistics are estimated per perceptual band rather than per FFT bin and
 * then spread back over the bins. A layout divides bins 0 .. N/2 - 1 into
 * bands of equal width on the ERB-rate scale E(f) = 21.4 log10(1 + 0.00437 f)
 * (f in Hz), snapped to whole bins with non-decreasing widths (only the last
 * band, cut at N/2, may be narrower). edges[j] is the exclusive upper edge of
 * band j in bins; band j covers edges[j-1] .. edges[j]-1 with edges[-1] = 0.
 * The Nyquist bin N/2 belongs to no band but takes the last band's value.
 *
 * Per-band gains are applied to a packed spectrum (vz_fft.h) with linear
 * interpolation between band centres; weights[j] = 1 / (c_j - c_(j-1)) holds
 * the reciprocal centre distances (1 for band 0 and for a leading run of
 * one-bin bands), so no division is done per hop.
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
    int32_t npart;                      /* number of bands, 1..VZ_PERC_NPART_MAX */
    int32_t edges[VZ_PERC_NPART_MAX];   /* exclusive upper edges in bins; last = N/2 */
    float weights[VZ_PERC_NPART_MAX];   /* interpolation weights, 0 < w <= 1 */
} vz_percbands;

/*
 * Builds a layout for an N-point transform at sample rate fs: bands `step`
 * ERB-rate units wide, each at least `minbins` bins; a positive `fstart` (Hz)
 * merges everything below it into band 0. Writes npart, edges[0..npart) and
 * weights[0..npart) and returns 0. If more than npart_max bands would be
 * needed it prints "Constant npart_max is too small (%d)!\n" and ends the
 * process with status 1. The frame core calls it with
 * (N, 64, ..., minbins 1, fs, step 1.0, fstart 0).
 */
int vz_perc_makepercbands(int N, int npart_max, int* npart, int* edges, float* weights, int minbins,
                          float fs, float step, float fstart);

/* The band containing frequency f: the first j with edges[j] >= f N / fs;
 * npart when f N / fs lies above the last edge. */
int vz_perc_freq2band(int N, int npart, const int* edges, float f, float fs);

/* The nearest bin to f: f N / fs rounded half away from zero. */
long vz_perc_freq2bin(int N, float f, float fs);

/* Expands one value per band into one value per bin for bins
 * 0 .. edges[npart-1] inclusive: N/2 + 1 values, the last (Nyquist) taking
 * band npart-1's value. Values are copied as 32-bit patterns. */
void vz_perc_parts2bins(float* bins, const float* bands, int npart, const int* edges);

/* dst = src (a packed spectrum) times per-band real gains, interpolated
 * linearly between band centres. DC takes gains[0], Nyquist gains[npart-1].
 * dst may equal src. */
void vz_perc_scalebands(float* dst, const float* src, const float* gains, int npart, const int* edges,
                        const float* weights);

/* The same with complex gains (npart pairs re, im) and complex products; DC
 * and Nyquist are scaled by the real parts of the first and last gains. */
void vz_perc_scalebands_cplx(float* dst, const float* src, const float* gains, int npart,
                             const int* edges, const float* weights);

/* The same as vz_perc_scalebands_cplx with each band's complex gain
 * multiplied by the real level levels[j]. */
void vz_perc_scalebands_cplx_eq(float* dst, const float* src, const float* gains, const float* levels,
                                int npart, const int* edges, const float* weights);

/* Minimum smoothing of n >= 3 values in place: each value becomes the smaller
 * of itself and the mean of its neighbours (two on each side where they
 * exist), all computed from the values as they were before the call. */
void vz_perc_freqsmooth(float* values, int n);

/* Fractional-octave smoothing of n values in place over a range of `octaves`
 * (> 0) around each index; mode 0 averages, mode 1 gives the RMS, any other
 * mode changes nothing. `work` is n floats that must not overlap `values`. An
 * element whose range is empty keeps its value. */
void vz_perc_octave_smoothing(float* values, float* work, int n, float octaves, float mode);

#ifdef __cplusplus
}
#endif

#endif /* VZ_PERC_H */
