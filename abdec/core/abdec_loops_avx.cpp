// The AVX forms of the frame core's loops (abdec_loops.h).
#include "abdec/common/vz_cpu.h"

#if VZ_CPU_AVX_KERNELS

#include <math.h>

#pragma GCC push_options
#pragma GCC target("avx")
#include <immintrin.h>

#include "abdec/core/abdec_loops.h"

// The loop sits in an unnamed namespace, so this is a private copy built for AVX that cannot be
// merged with the SSE2 one.
extern "C" void abdec_read_floats_avx(float* dst, const float* x, int n, float g) {
    abdec_read_floats(dst, x, n, g);
    // Clears the upper register halves, so that SSE code run afterwards pays no transition
    // penalty.
    _mm256_zeroupper();
}

extern "C" void abdec_rotate_avx(float* X, float* Y, float* Z, const float (*M)[3], int n) {
    abdec_rotate(X, Y, Z, M, n);
    _mm256_zeroupper();
}

#pragma GCC pop_options

#else

#include "abdec/core/abdec_loops.h"

// Empty bodies keep the symbols defined; the selectors in abdec_process.cpp test the same macro
// and do not pick them.
extern "C" void abdec_read_floats_avx(float*, const float*, int, float) {}
extern "C" void abdec_rotate_avx(float*, float*, float*, const float (*)[3], int) {}

#endif
