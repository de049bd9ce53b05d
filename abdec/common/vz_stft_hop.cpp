// One hop's synthesis for a window of two hops, and the SSE2 form of its
// window loops.
#include "abdec/common/vz_stft_hop.h"

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_fft_kernels.h"
#include "abdec/common/vz_stft_overlap.h"

extern "C" void vz_stft_overlap_sse2(float* ola, const float* y, const float* window, int H, const float* gain) {
    vz_stft_overlap(ola, y, window, H, gain);
}

extern "C" void vz_istfft_hop(const float* spectrum, float* ola, float* scratch, vz_fft_plan plan, const float* gain) {
    vz_ifft_planned(spectrum, scratch, &plan);
    const float* y = scratch + plan.zeropad;
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx()) {
        vz_stft_overlap_avx(ola, y, plan.window, plan.framesize, gain);
        return;
    }
#endif
    vz_stft_overlap_sse2(ola, y, plan.window, plan.framesize, gain);
}
