// The kernels of the modules on the portable lanes: plain C++ arithmetic,
// one lane at a time, with no vector instruction of its own.
#define VZ_LANES4_PORTABLE 1

#include <math.h>

#include <vector>

#include "abdec/common/vz_perc.h"
#include "abdec/modules/internal/vz_a2b_lanes.h"
#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_bf_kernels.h"
#include "abdec/modules/internal/vz_bf_lanes.h"
#include "abdec/modules/internal/vz_bhist_statistics.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "tests/modules/kernel_forms.h"

static_assert(!VZ_LANES4_SSE, "the plain forms must not use SSE lanes");

namespace kernelforms {

// A band count of zero or less from vz_bf_frame_bands means there is nothing to process, and the
// lanes are not run for that frame.
void bfPlain(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair, float shape) {
    const int np = vz_bf_frame_bands(state, buffers, pair);
    if (np > 0) vz_bf_lanes::processFrame<vz_lanes4, vz_band_pair>(state, buffers, pair[0], pair[1], np, shape);
}

void a2bStationarityPlain(const vz_a2b_state* state, vz_a2b_buffers* buffers, const float* S0) {
    vz_a2b_lanes::updateStationarity<vz_lanes4>(state, buffers, S0);
}

void a2bCrossPlain(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra) {
    vz_a2b_lanes::updateCrossSpectra<vz_lanes4>(state, buffers, spectra);
}

void a2bMatrixPlain(const vz_a2b_state* state, float* const* s) {
    // The length is in floats, two per slot. The matrix is real, so real and imaginary parts go
    // through the same arithmetic.
    vz_a2b_lanes::applyMatrix(state->M, s[0], s[1], s[2], s[3], 2 * state->K);
}

void a2bFramePlain(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra) {
    const int np = state->npart;
    // Both statistics must be up to date before the loop, which derives this hop's rotation from
    // them, and both read the capsules before any is turned.
    a2bStationarityPlain(state, buffers, spectra[0]);
    a2bCrossPlain(state, buffers, spectra);
    // Cosine and sine interleaved per band, refilled for each capsule.
    std::vector<float> factors(2 * (size_t)np);
    // Capsule 1 is the phase reference and is not rotated, so j starts at 1 and its cross-spectrum
    // sits at j - 1.
    for (int j = 1; j < 4; ++j) {
        const float* Q = buffers->cross[j - 1];
        for (int b = 0; b < np; ++b) {
            const float phi = atan2f(Q[2 * b + 1], Q[2 * b]);
            // The steadier a band, the less it is turned: stationarity 1 gives no rotation and 0
            // the full angle. With exponent 3, a stationarity of 0.5 leaves 1 - 0.125 = 0.875 of
            // phi.
            const float shrunk = (1.0f - powf(buffers->stationarity[b], state->exponent)) * phi;
            factors[2 * (size_t)b] = cosf(shrunk);
            factors[2 * (size_t)b + 1] = sinf(shrunk);
        }
        if (state->flags & VZ_A2B_PHASEALIGN)
            vz_perc_scalebands_cplx(spectra[j], spectra[j], factors.data(), np, state->edges, state->weights);
    }
    // Must come last, because it mixes the four spectra in place and the separate capsules are
    // gone afterwards.
    a2bMatrixPlain(state, spectra);
}

void bhistStatisticsPlain(const vz_bhist_state* state, vz_bhist_buffers* buffers, const float* const* bformat) {
    vz_bhist_band_statistics<vz_band_quad_slots>(state, buffers, bformat);
}

} // namespace kernelforms
