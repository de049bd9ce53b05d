// The AVX form of the direction analysis' band statistics
// (vz_bhist_statistics.h): eight slots at a time.
#include "abdec/common/vz_cpu.h"
#include "abdec/modules/internal/vz_bhist_statistics.h"

#if VZ_CPU_AVX_KERNELS

#include <math.h>
#include <string.h>

#pragma GCC push_options
#pragma GCC target("avx")
#include "abdec/modules/internal/vz_bandsum8.h"

extern "C" void vz_bhist_statistics_avx(const vz_bhist_state* state, vz_bhist_buffers* buffers,
                                        const float* const* bformat) {
    vz_bhist_band_statistics<vz_band8_quad_slots>(state, buffers, bformat);
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

extern "C" void vz_bhist_statistics_avx(const vz_bhist_state*, vz_bhist_buffers*, const float* const*) {}

#endif
