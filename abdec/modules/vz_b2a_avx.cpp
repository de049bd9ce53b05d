// The AVX form of the virtual microphones' rendering (vz_b2a_render.h).
#include "abdec/common/vz_cpu.h"
#include "abdec/modules/internal/vz_b2a_kernels.h"

#if VZ_CPU_AVX_KERNELS

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

#include "abdec/modules/internal/vz_b2a_render.h"

// The shared renderer is compiled here under the AVX target; nf counts floats, not complex slots.
extern "C" void vz_b2a_render_avx(const float (*w)[4], int n, const float* const* bformat, float* const* out, int nf) {
    vz_b2a_render(w, n, bformat, out, nf);
    // Avoids the transition penalty for SSE code after the return.
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

// Keeps the symbol defined; writes no output.
extern "C" void vz_b2a_render_avx(const float (*)[4], int, const float* const*, float* const*, int) {}

#endif
