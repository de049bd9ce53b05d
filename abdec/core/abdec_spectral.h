/*
 * Spectral helpers of the frame core's beamforming path (internal).
 *
 * Spectra are packed (vz_fft.h): K complex slots, slot 0 holding DC and
 * Nyquist as two reals. Band gains are spread over the bins exactly as
 * vz_perc_scalebands does (linear interpolation between band centres by a
 * running sum), and every output float is the single-precision value of the
 * step-by-step rendering:
 *   direct  = F g1 + B g2
 *   diffuse = F d1 + B d2, times the decorrelation filter (complex)
 *   beam    = gd direct + gf diffuse
 * One pass over the bins replaces the seven passes that rendering takes.
 */
#ifndef ABDEC_SPECTRAL_H
#define ABDEC_SPECTRAL_H

#include "abdec/common/vz_perc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Band gains of one beam, npart values each (the beamformer's buffers). */
typedef struct abdec_beamgains {
    const float* g1;     /* direct gain on the front cardioid */
    const float* g2;     /* direct gain on the back cardioid */
    const float* d1;     /* diffuse gain on the front cardioid */
    const float* d2;     /* diffuse gain on the back cardioid */
    const float* decorr; /* npart (re, im) decorrelation filter, or null for none */
} abdec_beamgains;

/* out = direct alone when `diffuse` is 0, else gd direct + gf diffuse, from
 * the front and back cardioid spectra F and B (out must not be F or B). */
void abdec_beam_combine(float* out, const float* F, const float* B, const abdec_beamgains* gains, int diffuse, float gd,
                        float gf, const vz_percbands* bands);

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_SPECTRAL_H */
