/*
 * Combines packed spectra by weighting two per band and summing them, or by blending one into
 * another.
 */
#include "abdec/abdec_spectral.h"

extern "C" {

void abdec_pair_sum(float* dst, const float* a, const float* ga, const float* b, const float* gb,
                    const vz_percbands* bands, float* tmpa, float* tmpb, int K) {
    vz_perc_scalebands(tmpa, a, ga, bands->npart, bands->edges, bands->weights);
    vz_perc_scalebands(tmpb, b, gb, bands->npart, bands->edges, bands->weights);
    const int n = 2 * K;
    // Element-wise after both scalings finish, so dst can share tmpa.
    for (int k = 0; k < n; ++k) dst[k] = tmpa[k] + tmpb[k];
}

// Even gy = 0 reads y, so it must already hold finite values.
void abdec_mix(float* y, float gy, const float* x, float gx, int n) {
    for (int k = 0; k < n; ++k) y[k] = gy * y[k] + gx * x[k];
}

} // extern "C"
