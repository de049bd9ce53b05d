// The AVX forms of the A-to-B converter's loops over the bins
// (vz_a2b_lanes.h): eight slots at a time.
#include "abdec/common/vz_cpu.h"
#include "abdec/modules/internal/vz_a2b_kernels.h"

#if VZ_CPU_AVX_KERNELS

#include <math.h>
#include <string.h>

#pragma GCC push_options
#pragma GCC target("avx")
#include "abdec/modules/internal/vz_a2b_lanes.h"
#include "abdec/modules/internal/vz_lanes8.h"

extern "C" void vz_a2b_stationarity_avx(const vz_a2b_state* state, vz_a2b_buffers* buffers, const float* S0) {
    vz_a2b_lanes::updateStationarity<vz_lanes8>(state, buffers, S0);
    // Clears the upper register halves, so SSE code running after the return does not pay the AVX
    // transition penalty.
    _mm256_zeroupper();
}

extern "C" void vz_a2b_cross_avx(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra) {
    vz_a2b_lanes::updateCrossSpectra<vz_lanes8>(state, buffers, spectra);
    _mm256_zeroupper();
}

extern "C" void vz_a2b_matrix_avx(const vz_a2b_state* state, float* const* s) {
    // The matrix is real, so real and imaginary parts, DC and Nyquist all take the same weights
    // over 2K plain floats.
    vz_a2b_lanes::applyMatrix(state->M, s[0], s[1], s[2], s[3], 2 * state->K);
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

// Empty bodies keep the symbols defined without the AVX kernels; they compute nothing.
extern "C" void vz_a2b_stationarity_avx(const vz_a2b_state*, vz_a2b_buffers*, const float*) {}
extern "C" void vz_a2b_cross_avx(const vz_a2b_state*, vz_a2b_buffers*, float* const*) {}
extern "C" void vz_a2b_matrix_avx(const vz_a2b_state*, float* const*) {}

#endif
