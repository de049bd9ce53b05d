/*
 * IIR filter library: coefficient records, section designers and the cascade
 * runner.
 *
 * Sign convention of every coefficient record here:
 *     y[n] = sum_i b_i x[n-i] - sum_i a_i y[n-i],   a0 = 1 implied, not stored.
 *
 * A factored filter (vz_iir_cfNf) of order N is a cascade of one first-order
 * section (used only when N is odd) and floor(N/2) biquads. The designers of
 * factored filters compute in double precision and store single-precision
 * coefficients; the single-biquad designers compute in single precision.
 * Frequencies are in Hz, fs is the sample rate in Hz, gains are in dB.
 *
 * Two rules hold for every designer:
 *  - Corner limit: a corner at or above 0.49 fs is designed at 0.49 fs, and
 *    so is a corner that a shelf cut or an allpass bandwidth moves there. A
 *    corner at fs/2 would put the tangent of the bilinear prewarp at (or, in
 *    single precision, beyond) its pole, giving poles on or outside the unit
 *    circle. Every corner >= 0.49 fs therefore writes the same record.
 *  - Rounding guard: every stored section is checked in double precision
 *    (biquad: |a2| < 1 and 1 +- a1 + a2 > 0; first order: |a1| < 1). A section
 *    that rounding to float pushed onto or past the stability boundary is
 *    pulled back: a2 to the nearest float inside (-1, 1), then a1 one float at
 *    a time towards 0 until the test passes.
 * A corner of 0 Hz or below, or a sample rate of 0 or below, is not guarded.
 *
 * Nothing here allocates or keeps state; a coefficient record may be shared by
 * any number of channels, each with its own history record.
 */
#ifndef VZ_IIR_H
#define VZ_IIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Highest order of a factored filter: one first-order section and four biquads. */
#define VZ_IIR_ORDER_MAX 9
/* Number of biquads in a factored filter record. */
#define VZ_IIR_NBIQUADS 4

/* ---------------------------------------------------------------- records */

/* First-order section: y = b0 x + b1 x1 - a1 y1. */
typedef struct vz_iir_cf1 {
    float b0;
    float b1;
    float a1; /* stable designs have |a1| < 1 */
} vz_iir_cf1;

/* Biquad: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
typedef struct vz_iir_cf2 {
    float b0;
    float b1;
    float b2;
    float a1; /* stable designs have |a1| < 1 + a2 */
    float a2; /* stable designs have |a2| < 1 */
} vz_iir_cf2;

/* Factored filter of order 0..VZ_IIR_ORDER_MAX. Order 0 passes nothing through
 * the runner (the output is left as it was). */
typedef struct vz_iir_cfNf {
    int32_t order;                        /* N, 0..9 */
    vz_iir_cf1 first;                     /* used only when N is odd */
    vz_iir_cf2 biquad[VZ_IIR_NBIQUADS];   /* the first floor(N/2) are used */
} vz_iir_cfNf;

/* History of a first-order section: previous input and output. */
typedef struct vz_iir_hist1 {
    float x1;
    float y1;
} vz_iir_hist1;

/* History of a biquad: x1, y1 the previous input and output, x2, y2 the ones
 * before. */
typedef struct vz_iir_hist2 {
    float x1;
    float x2;
    float y1;
    float y2;
} vz_iir_hist2;

/* History of one channel through a vz_iir_cfNf (18 floats). A zeroed record
 * is the rest state. */
typedef struct vz_iir_stateNf {
    vz_iir_hist1 first;
    vz_iir_hist2 biquad[VZ_IIR_NBIQUADS];
} vz_iir_stateNf;

/* ------------------------------------------------- factored designers
 *
 * Each writes `order` = N, the first-order section when N is odd and biquads
 * 0..floor(N/2)-1, and leaves the rest of the record untouched.
 * N above VZ_IIR_ORDER_MAX (a negative int passed as unsigned included) is
 * refused: the record is left untouched entirely.
 * fc: corner in Hz, > 0; limited to 0.49 fs.
 * fs: sample rate in Hz, > 0.
 * All Butterworth-based designs share the prototype poles at angles
 * (2k+1) pi / (2N) and the bilinear transform prewarped at the corner.
 */

/* Butterworth low-pass of order N (0..9): |H|^2 = c^2N / (c^2N + w^2N) with
 * w = tan(pi f / fs), c = tan(pi fc / fs). */
void vz_iir_lpbutterf(vz_iir_cfNf* cf, unsigned N, float fc, float fs);

/* Butterworth high-pass of order N (0..9): |H|^2 = w^2N / (c^2N + w^2N). */
void vz_iir_hpbutterf(vz_iir_cfNf* cf, unsigned N, float fc, float fs);

/* Low shelf of order N (0..9), gain in dB (any finite value; 0 is flat):
 * the whole gain at DC, unity towards Nyquist. Each first-order section
 * contributes r = G^(1/N) and each biquad r^2 (G = 10^(gain/20)). A cut
 * (gain < 0) moves the corner to fc / r before prewarping, so that it mirrors
 * the boost of the same size; the moved corner is limited to 0.49 fs too. */
void vz_iir_lpshelvingf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs);

/* High shelf of order N (0..9), gain in dB: unity at DC, the whole gain
 * towards Nyquist. A cut moves the corner to fc * r before prewarping. */
void vz_iir_hpshelvingf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs);

/* Linkwitz-Riley low-pass of even order N (0..8): the Butterworth low-pass of
 * order N/2, squared. An odd N is a programming error: one line on stderr
 * ("ERROR: vz_iir_lplinkrileyf should only be called for even order filters
 * (N found)") and exit status -1. An even N above 8 is refused (record
 * untouched). The first-order section of the record is never written. */
void vz_iir_lplinkrileyf(vz_iir_cfNf* cf, unsigned N, float fc, float fs);

/* Linkwitz-Riley high-pass of even order N (0..8), as the low-pass. When N/2 is
 * odd the squared first-order section is negated, so that the low- and
 * high-pass of one corner sum to an allpass. */
void vz_iir_hplinkrileyf(vz_iir_cfNf* cf, unsigned N, float fc, float fs);

/* -------------------------------------------- single-biquad designers
 *
 * Single precision. fc in Hz (> 0, limited to 0.49 fs), fs in Hz (> 0).
 * To run one of these through vz_iir_filterNf, make it the only biquad of an
 * order-2 record (peaking, allpass2) or, for allpass1 = {d, 1, 0, d, 0}, the
 * first-order section {d, 1, d} of an order-1 record.
 */

/* Bell filter: gain in dB (V = 10^(|gain|/20) at fc, boost for gain > 0, cut
 * 1/V for gain < 0, {1, 0, 0, 0, 0} for gain 0), Q > 0 (bandwidth fc / Q);
 * responses of +g and -g multiply to 1. */
void vz_iir_peaking(vz_iir_cf2* cf, float fc, float gain, float Q, float fs);

/* First-order allpass H = (d + z^-1) / (1 + d z^-1), d = (K - 1) / (K + 1),
 * K = tan(pi fc / fs); phase -pi/2 at fc. Written as {d, 1, 0, d, 0}. */
void vz_iir_allpass1(vz_iir_cf2* cf, float fc, float fs);

/* Second-order allpass centred at fc (phase -pi there) with bandwidth fc / Q
 * (Q > 0; the bandwidth is limited to 0.49 fs as well). */
void vz_iir_allpass2(vz_iir_cf2* cf, float fc, float Q, float fs);

/* --------------------------------------------------------------- runner */

/* Filters n samples from `in` to `out` (the same array or disjoint ones)
 * through the cascade `cf`, updating `state`: the first-order section first
 * (odd order), then each biquad in turn in place on `out`. Single precision,
 * direct form I, one section over all n samples before the next. The history
 * stays in `state`, so consecutive calls filter as one stream, and `cf` is
 * taken by value, so the caller may redesign its record between calls.
 * Order 0 computes nothing and leaves `out` as it was; n <= 0 does nothing.
 * An order outside 0..9 is a programming error: one line on stderr
 * ("ERROR: vz_iir_filterNf: N > VZ_IIR_ORDER_MAX (N, 9)") and exit status -1.
 * Never allocates. */
void vz_iir_filterNf(vz_iir_stateNf* state, const float* in, float* out, int n, vz_iir_cfNf cf);

#ifdef __cplusplus
}
#endif

#endif /* VZ_IIR_H */
