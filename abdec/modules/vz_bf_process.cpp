// Per-hop work of the two-cardioid beamformer (vz_bf_lanes.h): the kernel
// choice and the SSE2 form, four bands at a time.
#include "abdec/common/vz_cpu.h"
#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_bf_kernels.h"
#include "abdec/modules/internal/vz_bf_lanes.h"
#include "abdec/modules/internal/vz_lanes4.h"
#include "abdec/modules/vz_bf.h"

namespace {

// Null records, missing spectra, an unset layout or unallocated buffers:
// nothing to work with.
bool usable(const vz_bf_state* state, const vz_bf_buffers* buffers, const float* const* pair) {
    if (state == nullptr || buffers == nullptr || pair == nullptr) return false;
    if (pair[0] == nullptr || pair[1] == nullptr || state->edges == nullptr) return false;
    return buffers->phi11 != nullptr;
}

int bands(const vz_bf_state* state, const vz_bf_buffers* buffers) {
    return state->npart < buffers->npart ? state->npart : buffers->npart;
}

} // namespace

extern "C" void vz_bf_process_frame_sse2(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair,
                                         float shape) {
    const int np = vz_bf_frame_bands(state, buffers, pair);
    if (np > 0) vz_bf_lanes::processFrame<vz_lanes4, vz_band_pair>(state, buffers, pair[0], pair[1], np, shape);
}

extern "C" void vz_bf_process_frame(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair,
                                    float shape) {
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx()) {
        vz_bf_process_frame_avx(state, buffers, pair, shape);
        return;
    }
#endif
    vz_bf_process_frame_sse2(state, buffers, pair, shape);
}

extern "C" int vz_bf_frame_bands(const vz_bf_state* state, const vz_bf_buffers* buffers, const float* const* pair) {
    return usable(state, buffers, pair) ? bands(state, buffers) : 0;
}
