/*
 * Section values of the Butterworth-family designers in double precision
 * (internal to the IIR library).
 *
 * The factored designers (vz_iir_lpbutterf ...) round these values to float
 * per section; the direct-form designers (vz_iir_lpbutter ...) multiply the
 * same values into one numerator and one denominator and round once. Both go
 * through this one computation, so a cascade and its direct form come from the
 * identical design: the same corner limit, the same shelf cut move and the
 * same prewarped tangent.
 */
#ifndef VZ_IIR_SECTION_VALUES_H
#define VZ_IIR_SECTION_VALUES_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum vz_iir_family {
    VZ_IIR_FAMILY_LOWPASS = 0,
    VZ_IIR_FAMILY_HIGHPASS = 1,
    VZ_IIR_FAMILY_LOWSHELF = 2,
    VZ_IIR_FAMILY_HIGHSHELF = 3
} vz_iir_family;

/* Unrounded sections of one design. */
typedef struct vz_iir_section_values {
    unsigned order;      /* N, 0..9 */
    double first[3];     /* b0, b1, a1 of the first-order section (odd N) */
    double biquad[4][5]; /* b0, b1, b2, a1, a2 of biquads 0..N/2-1 */
} vz_iir_section_values;

/* Computes the sections of the order-N design of `family` (N <= 9; the caller
 * refuses larger orders). fc in Hz, limited to 0.49 fs; gain in dB (shelves
 * only, ignored by the passes); fs in Hz. A shelf of order 0 has no sections. */
void vz_iir_compute_sections(vz_iir_section_values* out, vz_iir_family family, unsigned N, float fc, float gain,
                             float fs);

#ifdef __cplusplus
}
#endif

#endif /* VZ_IIR_SECTION_VALUES_H */
