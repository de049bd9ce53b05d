// The AVX form of vz_istfft_hop's window loops (vz_stft_overlap.h).
#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_stft_hop.h"

#if VZ_CPU_AVX_KERNELS

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

#include "abdec/common/vz_stft_overlap.h"

extern "C" void vz_stft_overlap_avx(float* ola, const float* y, const float* window, int H, const float* gain) {
    vz_stft_overlap(ola, y, window, H, gain);
    // Spares SSE code that runs next the transition penalty.
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

// Leaves ola untouched; vz_istfft_hop calls this name only under VZ_CPU_AVX_KERNELS.
extern "C" void vz_stft_overlap_avx(float*, const float*, const float*, int, const float*) {}

#endif
