#include "abdec/common/vz_cpu.h"

extern "C" int vz_cpu_avx(void) {
#if VZ_CPU_AVX_KERNELS
    // The library's check covers the operating system's support (the saved
    // register state) as well as the processor's.
    return __builtin_cpu_supports("avx") ? 1 : 0;
#else
    return 0;
#endif
}
