/*
 * The direction analysis' band statistics (internal): smoothed band powers
 * of W, X, Y, Z and the band sums of Re(W conj X), Re(W conj Y),
 * Re(W conj Z), one pass over the bins. Written once over the quad sums,
 * which vz_bhist.cpp supplies in four SSE2 lanes (vz_bandsum.h) and
 * vz_bhist_avx.cpp in eight AVX lanes (vz_bandsum8.h), with the same bits.
 */
#ifndef VZ_BHIST_STATISTICS_H
#define VZ_BHIST_STATISTICS_H

#include "abdec/modules/vz_bhist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The two forms; the second only where vz_cpu_avx() is 1. */
void vz_bhist_statistics_sse2(const vz_bhist_state* state, vz_bhist_buffers* buffers, const float* const* bformat);
void vz_bhist_statistics_avx(const vz_bhist_state* state, vz_bhist_buffers* buffers, const float* const* bformat);

#ifdef __cplusplus
}
#endif

namespace {

typedef void (*vz_bhist_quad_fn)(const float* W, const float* X, const float* Y, const float* Z, const int* edges,
                                 int b, int npart, float sums[7]);

template <vz_bhist_quad_fn quad>
void vz_bhist_band_statistics(const vz_bhist_state* st, vz_bhist_buffers* bu, const float* const* bf) {
    const int npart = st->npart;
    const float c = st->c30, d = 1.0f - c;
    float* stats[7] = {bu->pw, bu->px, bu->py, bu->pz, bu->ix, bu->iy, bu->iz};
    for (int b = 0; b < npart; ++b) {
        float s[7];
        quad(bf[0], bf[1], bf[2], bf[3], st->edges, b, npart, s);
        for (int k = 0; k < 7; ++k) stats[k][b] = c * s[k] + d * stats[k][b];
    }
}

} // namespace

#endif /* VZ_BHIST_STATISTICS_H */
