// The AVX form of the beamformer's per-hop work (vz_bf_lanes.h): eight
// bands at a time.
#include "abdec/common/vz_cpu.h"
#include "abdec/modules/internal/vz_bf_kernels.h"

#if VZ_CPU_AVX_KERNELS

#include <string.h>

#pragma GCC push_options
#pragma GCC target("avx")
#include "abdec/modules/internal/vz_bandsum8.h"
#include "abdec/modules/internal/vz_bf_lanes.h"
#include "abdec/modules/internal/vz_lanes8.h"

// Runs the shared beamformer frame with eight-lane types where AVX kernels are built, and compiles
// to an empty function elsewhere; records that vz_bf_frame_bands refuses give 0 bands and skip the
// work.
extern "C" void vz_bf_process_frame_avx(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair,
                                        float shape) {
    const int np = vz_bf_frame_bands(state, buffers, pair);
    if (np > 0)
        vz_bf_lanes::processFrame<vz_lanes8, vz_band8_pair, vz_band8_pair2>(state, buffers, pair[0], pair[1], np,
                                                                            shape);
    // Clears the upper register halves, so SSE code that runs afterwards pays no transition
    // penalty.
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

extern "C" void vz_bf_process_frame_avx(const vz_bf_state*, vz_bf_buffers*, const float* const*, float) {}

#endif
