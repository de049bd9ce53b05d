/*
 * Spectral helpers of the frame core's beamforming path (internal).
 * Spectra are packed (vz_fft.h), K complex slots; band gains are spread over
 * the bins as vz_perc_scalebands does.
 */
#ifndef ABDEC_SPECTRAL_H
#define ABDEC_SPECTRAL_H

#include "abdec/common/vz_perc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* dst = a scaled band-wise by ga + b scaled band-wise by gb, each scaling
 * exactly as vz_perc_scalebands. tmpa and tmpb are work spectra; dst may be
 * tmpa. */
void abdec_pair_sum(float* dst, const float* a, const float* ga, const float* b, const float* gb,
                    const vz_percbands* bands, float* tmpa, float* tmpb, int K);

/* y = gy y + gx x over n floats. */
void abdec_mix(float* y, float gy, const float* x, float gx, int n);

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_SPECTRAL_H */
