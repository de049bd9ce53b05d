/*
 * IIR filter library: coefficient records, designers, runners, responses and
 * roots, state-space sections and allpass structures.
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
 * Besides the cascades the library holds direct-form designers and runners,
 * frequency responses, polynomial roots and factorisation, band-pass and
 * band-stop designers, state-space sections and allpass structures; each
 * section below says what it takes and returns.
 *
 * Nothing here allocates or keeps state, except vz_iir_unwrapphase (four work
 * arrays per call, not for the audio thread); a coefficient record may be
 * shared by any number of channels, each with its own history record.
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
    int32_t order;                      /* N, 0..9 */
    vz_iir_cf1 first;                   /* used only when N is odd */
    vz_iir_cf2 biquad[VZ_IIR_NBIQUADS]; /* the first floor(N/2) are used */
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

/* ------------------------------------------------------- direct forms
 *
 * One transfer function of order 0..9 as a numerator and a denominator
 * polynomial in z^-1:
 *     y[n] = sum_{i=0..N} b_i x[n-i] - sum_{i=1..N} a_i y[n-i].
 * The designers compute the very sections of the factored designers above in
 * double precision, multiply them into the two polynomials and round each
 * coefficient to float once; so a direct form equals the cascade of the same
 * design up to that rounding. Same corner limit (0.49 fs, also after a shelf
 * cut's corner move); no rounding guard (a polynomial has no sections to pull
 * back). Away from mid-band, high orders are ill-conditioned in direct form:
 * rounded to float, the order-9 low-pass at 1 kHz and 48 kHz is no longer a
 * low-pass at all. Run such designs as cascades.
 */

/* Direct-form filter of order 0..9. */
typedef struct vz_iir_cfN {
    int32_t order; /* N, 0..9 */
    float b[10];   /* numerator b0..b9; b0..bN used */
    float a[9];    /* denominator a1..a9 (a0 = 1 implied); a1..aN used */
} vz_iir_cfN;

/* out = p * q for polynomials of degrees pdeg and qdeg (coefficients in
 * ascending powers): out[j] = sum_k p[k] q[j-k], pdeg + qdeg + 1 values.
 * outdeg is the highest degree `out` can hold; outdeg < pdeg + qdeg is a
 * programming error: "ERROR: vz_iir_multpolynomial: Invalid size" on stderr,
 * exit status -1. A negative pdeg + qdeg writes nothing. `out` must not
 * overlap p or q. */
void vz_iir_multpolynomial(double* out, int outdeg, const double* p, int pdeg, const double* q, int qdeg);

/* Direct-form designers. Each writes `order` = N, b0..bN and a1..aN and leaves
 * the rest of the record untouched. N above 9 is refused (record untouched);
 * N = 0 gives b0 = 1 (unit gain). fc in Hz (> 0), fs in Hz (> 0), gain in dB. */
void vz_iir_lpbutter(vz_iir_cfN* cf, unsigned N, float fc, float fs);
void vz_iir_hpbutter(vz_iir_cfN* cf, unsigned N, float fc, float fs);
void vz_iir_lpshelving(vz_iir_cfN* cf, unsigned N, float fc, float gain, float fs);
void vz_iir_hpshelving(vz_iir_cfN* cf, unsigned N, float fc, float gain, float fs);

/* Linkwitz-Riley of even order N (0..8): the direct-form Butterworth of order
 * N/2 squared (negated for the high-pass when N/2 is odd, so that low- and
 * high-pass of one corner sum to an allpass). An odd N is a programming error
 * ("ERROR: vz_iir_lplinkriley should only be called for even order filters
 * (N found)", exit status -1); an even N above 8 is refused. */
void vz_iir_lplinkriley(vz_iir_cfN* cf, unsigned N, float fc, float fs);
void vz_iir_hplinkriley(vz_iir_cfN* cf, unsigned N, float fc, float fs);

/* ------------------------------------- first- and second-order biquads
 *
 * Low-pass, high-pass and shelves of first or second order delivered as one
 * biquad, in single precision (sqrt 2 is the float 1.4142135). fc in Hz
 * (> 0, limited to 0.49 fs), fs in Hz (> 0), gain in dB (V = 10^(|gain|/20)).
 * First-order designs carry the cancelling pair (1 + z^-1)/(1 + z^-1), so
 * every design fills the same five coefficients; that pole sits on z = -1,
 * and a1 is nudged one float at a time towards 0 until the stored pole lies
 * strictly inside the unit circle (the general rounding guard above, which
 * every design here passes).
 * Shelves: a cut (gain < 0) is the exact inverse of the boost of the same
 * size and corner (numerator and denominator swapped and renormalised; the
 * corner does not move); gain 0 gives {1, 0, 0, 0, 0}.
 */
void vz_iir_lpbutter1(vz_iir_cf2* cf, float fc, float fs);
void vz_iir_hpbutter1(vz_iir_cf2* cf, float fc, float fs);
void vz_iir_lpbutter2(vz_iir_cf2* cf, float fc, float fs);
void vz_iir_hpbutter2(vz_iir_cf2* cf, float fc, float fs);
/* First-order shelves use the cotangent a = tan(pi/2 - pi fc/fs). Low shelf:
 * V (or 1/V) at DC, 1 at Nyquist; high shelf the reverse. */
void vz_iir_lfshelving1(vz_iir_cf2* cf, float fc, float gain, float fs);
void vz_iir_hfshelving1(vz_iir_cf2* cf, float fc, float gain, float fs);
/* Second-order (Butterworth-shaped) shelves, same ends as the first-order. */
void vz_iir_lfshelving2(vz_iir_cf2* cf, float fc, float gain, float fs);
void vz_iir_hfshelving2(vz_iir_cf2* cf, float fc, float gain, float fs);

/* -------------------------------------------------------------- runners
 *
 * Single precision, direct form I, y = sum b x - sum a y as written below
 * (the biquad runners subtract a2 y2 before a1 y1, like vz_iir_filterNf, and
 * give the same bits as it for one biquad). Each keeps its history in a
 * caller-owned float array or record (zeroed = rest state), so consecutive
 * calls filter as one stream; `in` and `out` may be the same array;
 * coefficient records are taken by value. n <= 0 does nothing. Never
 * allocate.
 */

/* Third-order section. */
typedef struct vz_iir_cf3 {
    float b0, b1, b2, b3;
    float a1, a2, a3;
} vz_iir_cf3;

/* History of vz_iir_filterN: previous inputs x1..x9 and outputs y1..y9. Only
 * the first N entries of each are used and written. */
typedef struct vz_iir_stateN {
    float x[VZ_IIR_ORDER_MAX];
    float y[VZ_IIR_ORDER_MAX];
} vz_iir_stateN;

/* y = b0 x + b1 x1 - a1 y1; state {x1, y1}. */
void vz_iir_filter1(float* state, const float* in, float* out, int n, vz_iir_cf1 cf);
/* y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2; state {x1, x2, y1, y2}. */
void vz_iir_filter2(float* state, const float* in, float* out, int n, vz_iir_cf2 cf);
/* y = b0 x + b1 x1 + b2 x2 + b3 x3 - a1 y1 - a2 y2 - a3 y3;
 * state {x1, x2, x3, y1, y2, y3}. */
void vz_iir_filter3(float* state, const float* in, float* out, int n, vz_iir_cf3 cf);
/* vz_iir_filter2 on in[k stride], out[k stride], k = 0..n-1 (one channel of an
 * interleaved buffer, stride >= 1); the samples in between are not touched. */
void vz_iir_filter2_mch(float* state, const float* in, float* out, int n, int stride, vz_iir_cf2 cf);
/* Direct form I of order N = cf.order:
 *     y = b0 x + sum_{k=1..N} (b_k x_k - a_k y_k).
 * Order 0 gives out = b0 in. An order outside 0..9 (negative ones included)
 * is a programming error: "ERROR: vz_iir_filterN: N > VZ_IIR_ORDER_MAX (N, 9)"
 * on stderr, exit status -1. */
void vz_iir_filterN(vz_iir_stateN* state, const float* in, float* out, int n, vz_iir_cfN cf);

/* Reads a cascade whose sections are concatenated in a vz_iir_cfN: for odd N
 * b[0..1], a[0] are the first-order section, then each biquad takes the next
 * three b and two a values. Copies the first-order section (odd N) and the
 * floor(N/2) biquads into `out` and does not write out->order (the caller
 * sets it). Only orders 0..6 fit the 10 numerator values; any other order
 * leaves `out` untouched. */
void vz_iir_cfN_to_cfNf(vz_iir_cfNf* out, const vz_iir_cfN* in);

/* ------------------------------------------------ responses and roots
 *
 * Digital responses at frequency f (Hz) for sample rate fs (Hz), single
 * precision, omega = f 6.2831855 / fs; every term from cosf/sinf of k omega.
 * Magnitude: |N| / |D| (linear). Phase: arg N - arg D in radians, the
 * difference of two atan2f, not unwrapped. Group delay: Re(N'/N) - Re(D'/D)
 * in samples (inf or NaN exactly at a zero on the unit circle). Cascades
 * multiply the section magnitudes and add their phases and delays. Orders
 * above the record's capacity read no further than the record.
 */
float vz_iir_freqresponse2(float fs, float f, vz_iir_cf2 cf);
float vz_iir_phaseresponse2(float fs, float f, vz_iir_cf2 cf);
float vz_iir_groupdelay2(float fs, float f, vz_iir_cf2 cf);
float vz_iir_freqresponseN(float fs, float f, vz_iir_cfN cf);
float vz_iir_phaseresponseN(float fs, float f, vz_iir_cfN cf);
float vz_iir_groupdelayN(float fs, float f, vz_iir_cfN cf);
float vz_iir_freqresponseNf(float fs, float f, vz_iir_cfNf cf);
float vz_iir_phaseresponseNf(float fs, float f, vz_iir_cfNf cf);
float vz_iir_groupdelayNf(float fs, float f, vz_iir_cfNf cf);

/* Analog prototype magnitudes (linear) of order 1 or 2, with fc and f in the
 * same unit and gains in dB: Butterworth low-pass 1/sqrt(1 + (f/fc)^2n),
 * high-pass 1/sqrt(1 + (fc/f)^2n), low shelf (|gain| dB at DC) and high shelf
 * (at high frequencies); a negative gain gives the reciprocal. Any other
 * order is a programming error ("ERROR: vz_iir_analoglowpassresponse: invalid
 * order (n)" and so on, exit status -1). */
float vz_iir_analoglowpassresponse(int order, float fc, float f);
float vz_iir_analoghighpassresponse(int order, float fc, float f);
float vz_iir_analoglowshelvingresponse(int order, float fc, float gain, float f);
float vz_iir_analoghighshelvingresponse(int order, float fc, float gain, float f);
/* Analog bell: gain dB at fc, bandwidth fc / Q (Q > 0). */
float vz_iir_analogpeakingresponse(float fc, float gain, float Q, float f);

/* Copies a direct form of order 1, 2 or 3 into a vz_iir_cf1, vz_iir_cf2 or
 * vz_iir_cf3 at `out` and returns 0; any other order writes nothing and
 * returns 1. */
int vz_iir_cfNtocfX(void* out, const vz_iir_cfN* in);

/* The N roots (re[i], im[i]) of sum_{k=0..N} coef[k] x^k (coef[N] the leading
 * coefficient), double precision: eigenvalues of the balanced companion
 * matrix by the shifted Hessenberg QR iteration. Order: the real roots
 * (imaginary part exactly 0) by ascending magnitude, then the complex roots
 * with each conjugate pair adjacent. A zero leading coefficient makes the
 * companion matrix's first row zero (every root 0). When one root takes 30
 * iterations "Too many iterations in vz_iir_rootpolynomial" is printed once;
 * at 60 the iteration stops and every root not yet found is NaN. NaN or
 * infinite coefficients (or a companion row that overflows) print the same
 * line and give NaN roots at once. N outside 1..9 writes nothing. */
void vz_iir_rootpolynomial(const double* coef, int N, double* re, double* im);

/* Factors the direct form `in` (order 0..9) into the cascade `out`: writes
 * out->order = N, the first-order section (odd N) and floor(N/2) biquads,
 * rounded to float. Poles and zeros come from vz_iir_rootpolynomial: the
 * smallest real one fills the first-order section, the others pair in order,
 * each pair (r, s) giving {1, -(Re r + Re s), Re r Re s - Im r Im s}. The
 * numerator's gain (its first non-zero coefficient b_m) goes into the first
 * section; leading zero coefficients b_0..b_{m-1} become delays: z^-1 as a
 * first-order numerator {0, 1} (when no finite real zero is left for it),
 * paired with a leftover real zero r as {0, 1, -r} or with another delay as
 * {0, 0, 1}; an all-zero numerator gives a silent cascade. An order outside
 * 0..9, or a root that did not converge, leaves `out` untouched. */
void vz_iir_factorization(const vz_iir_cfN* in, vz_iir_cfNf* out);

/* Unwraps n phases (radians) in place: every step between neighbours is
 * brought into [-pi, pi] by adding multiples of 2 pi (a step of exactly +pi
 * stays +pi; steps smaller than pi are kept). Allocates four work arrays of
 * n floats per call and frees them (not for the audio thread); when they
 * cannot be obtained it prints "Error: memory allocation failed (n) in
 * vz_iir_unwrapphase." and leaves the phases unchanged. n < 2 returns at
 * once. */
void vz_iir_unwrapphase(float* phase, int n);

/* ------------------------------------------- band-pass and band-stop
 *
 * Butterworth band-pass and band-stop of prototype order N (0..4) between
 * flo and fhi (Hz; each limited to 0.49 fs), by the band transform and the
 * bilinear transform prewarped at both edges. Each writes `order` = 2N and
 * biquads 0..N-1 (never the first-order section). N above 4, or
 * flo >= fhi after the limit, is refused (record untouched). flo must be > 0.
 * The band-pass has unit gain at the prewarped centre, the band-stop its
 * zeros there.
 */
void vz_iir_bpbutterf(vz_iir_cfNf* cf, unsigned N, float flo, float fhi, float fs);
void vz_iir_bsbutterf(vz_iir_cfNf* cf, unsigned N, float flo, float fhi, float fs);
/* Direct-form band designers: reserved names, they write nothing. */
void vz_iir_bpbutter(vz_iir_cfN* cf, unsigned N, float flo, float fhi, float fs);
void vz_iir_bsbutter(vz_iir_cfN* cf, unsigned N, float flo, float fhi, float fs);

/* Roots of (re[0] + i im[0]) x^2 + (re[1] + i im[1]) x + (re[2] + i im[2])
 * (im may be null: real coefficients): root 1 = (-B - S)/(2A) in
 * root_re[0], root_im[0], root 2 = (-B + S)/(2A) in root_re[1], root_im[1],
 * S the principal square root of B^2 - 4AK. A must not be 0. */
void vz_iir_rootsecondorder(const double* re, const double* im, double* root_re, double* root_im);

/* ----------------------------------------------------- state space
 *
 * First- and second-order sections as x[n+1] = A x[n] + B u[n],
 * y[n] = C x[n] + direct u[n], in a scaled normal form (real poles on the
 * diagonal, a complex pair as a rotation). A runner takes the current and the
 * next realisation and runs the next one once the current one is marked
 * `switched`; a switch turns the next design into a realisation similar to it
 * (same transfer function) that reads the running state the way the current
 * one does, so a coefficient change needs no state change. Poles must lie
 * inside the unit circle.
 */
typedef struct vz_iir_ss1 {
    float pole;       /* state feedback */
    float bgain;      /* input to state */
    float cgain;      /* state to output */
    float direct;     /* input to output */
    int32_t switched; /* 1 once a switch has been prepared from this record */
} vz_iir_ss1;

typedef struct vz_iir_ss2 {
    float a11, a12, a21, a22; /* state matrix A, by rows */
    float b1, b2;             /* input vector B */
    float c1, c2;             /* output vector C */
    float direct;             /* input to output */
    int32_t switched;         /* 1 once a switch has been prepared from this record */
} vz_iir_ss2;

/* From {b0, b1, a1}: pole -a1, bgain sqrt(1 - a1^2), cgain (b1 - b0 a1)/bgain,
 * direct b0, switched 0. */
void vz_iir_ss1transform(vz_iir_ss1* out, const vz_iir_cf1* in);
/* From a biquad; a double pole (a1^2 = 4 a2) is split into two real poles
 * 1e-3 apart. A NaN discriminant writes only switched = 0. */
void vz_iir_ss2transform(vz_iir_ss2* out, const vz_iir_cf2* in);
/* Rewrites `next` in place as a realisation of the same transfer function
 * with the output vector of `current` and marks current->switched = 1. When
 * the current (or the next) realisation cannot be matched (output gain 0, or
 * a state not observable from the output), `next` stays as designed. */
void vz_iir_ss1switch(vz_iir_ss1* current, vz_iir_ss1* next);
void vz_iir_ss2switch(vz_iir_ss2* current, vz_iir_ss2* next);
/* Runners: state is 1 float (first order) or 2 floats (second order); per
 * sample y = C x + direct u first, then x = A x + B u. */
void vz_iir_ssfilter1(float* state, const float* in, float* out, int n, vz_iir_ss1 current, vz_iir_ss1 next);
void vz_iir_ssfilter2(float* state, const float* in, float* out, int n, vz_iir_ss2 current, vz_iir_ss2 next);

/* ----------------------------------------------- allpass structures
 *
 * First-order allpass with coefficient a: H = (a + z^-1)/(1 + a z^-1);
 * second-order {a1, a2}: H = (a2 + a1 z^-1 + z^-2)/(1 + a1 z^-1 + a2 z^-2);
 * complex first-order with coefficient a: H = (conj(a) + z^-1)/(1 + a z^-1).
 * Stable for |a| < 1, |a2| < 1, |a1| < 1 + a2. Runners are single precision,
 * keep their histories between calls (zeroed = rest state) and may run in
 * place.
 */
typedef struct vz_iir_ap2 {
    float a1;
    float a2;
} vz_iir_ap2;

/* Cascade of allpass sections: a first-order section when order is odd, then
 * order/2 second-order sections (order 0..9). */
typedef struct vz_iir_apNf {
    int32_t order;                       /* 0..9 */
    float first;                         /* first-order coefficient (odd order) */
    vz_iir_ap2 section[VZ_IIR_NBIQUADS]; /* the first order/2 are used */
} vz_iir_apNf;

/* A complex number of floats. */
typedef struct vz_iir_complexf {
    float re;
    float im;
} vz_iir_complexf;

/* Most complex sections of a vz_iir_capN. */
#define VZ_IIR_CAP_MAX 8

/* Cascade of complex first-order allpass sections with an output weight. */
typedef struct vz_iir_capN {
    int32_t count;                        /* sections used, 0..8 */
    vz_iir_complexf weight;               /* output weight */
    vz_iir_complexf coef[VZ_IIR_CAP_MAX]; /* section coefficients */
} vz_iir_capN;

/* y = x1 + a (x - y1); state {x1, y1}. */
void vz_iir_apfilter1(float* state, const float* in, float* out, int n, float a);
/* y = x2 + a1 (x1 - y1) + a2 (x - y2); state {x1, x2, y1, y2}. */
void vz_iir_apfilter2(float* state, const float* in, float* out, int n, vz_iir_ap2 coef);
/* apfilter1 (history state1) followed by apfilter2 (history state2). */
void vz_iir_apfilter12(float* state1, float* state2, const float* in, float* out, int n, float a, vz_iir_ap2 coef);
/* Two second-order sections, coef = {a1, a2, a1', a2'}; the history is the
 * block of six floats {x1, x2, m1, m2, y1, y2} at *cursor (m: the first
 * section's outputs), and *cursor advances by 6 floats, so successive calls
 * walk through an array of per-channel histories. */
void vz_iirapfilter22(const float* coef, float** cursor, const float* in, float* out, int n);
/* Complex section y = conj(a) x + x1 - a y1 on separate real and imaginary
 * arrays; state {x1 re, y1 re, x1 im, y1 im}. */
void vz_iir_capfilter1(float* state, const float* in_re, const float* in_im, float* out_re, float* out_im, int n,
                       float a_re, float a_im);

/* Splits an odd-order low-pass-type cascade (symmetric numerator, such as a
 * Butterworth low-pass) into two allpass branches with
 * cf = (branch1 + branch2)/2; (branch1 - branch2)/2 is its power-
 * complementary partner. Branch 1 holds the real pole; each pole goes to the
 * branch on whose side of the unit circle the numerator-based test puts it.
 * From float sections the split is reliable for Butterworth low-passes up
 * to about 0.48 fs (order 3), 0.42 fs (5), 0.38 fs (7) and 0.34 fs (9);
 * closer to Nyquist the float coefficients no longer determine it. An even
 * order is a programming error ("ERROR: vz_iir_apoddtransform should only be
 * called for odd order filters (N found)", exit status -1); an odd order
 * outside 1..9 writes nothing. */
void vz_iir_apoddtransform(vz_iir_apNf* branch1, vz_iir_apNf* branch2, vz_iir_cfNf cf);
/* lp = (A1 x + A2 x)/2, hp = (A1 x - A2 x)/2 for the two branches; branch 1
 * keeps its histories in state1 (first-order part, then one biquad history per
 * section), branch 2 in state2. lp and hp must be distinct arrays. */
void vz_iir_compoddfilters(vz_iir_stateNf* state1, vz_iir_stateNf* state2, const float* in, float* lp, float* hp, int n,
                           vz_iir_apNf branch1, vz_iir_apNf branch2);
/* Runs the real input as a complex signal through the cap.count complex
 * sections (history k: state[4k .. 4k+3]) and multiplies by cap.weight:
 * lp = real part, hp = imaginary part. A count outside 0..8 writes nothing. */
void vz_iir_compevenfilters(float* state, const float* in, float* lp, float* hp, int n, vz_iir_capN cap);
/* Reserved names: they take their arguments and do nothing. */
void vz_iir_apeventransform(vz_iir_capN* cap, vz_iir_cfNf cf);
void vz_iir_powcomp(vz_iir_cfNf* out, vz_iir_cfNf cf);

#ifdef __cplusplus
}
#endif

#endif /* VZ_IIR_H */
