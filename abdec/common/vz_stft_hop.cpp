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
    const int N = plan.fftsize, H = plan.framesize, pad = plan.zeropad;
    const float* stages = plan.costab + 5 * N / 4;
    // Where the hop and the pad are whole blocks of the transform's last
    // pass, that pass feeds the window loops directly.
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable() && H % VZ_FFT_OVERLAP_AVX_STEP == 0 &&
        pad % VZ_FFT_OVERLAP_AVX_STEP == 0) {
        vz_fft_inverse_avx_overlap(spectrum, scratch, ola, plan.window, H, pad, gain, N, plan.costab, plan.bitrev,
                                   stages);
        return;
    }
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N && H % VZ_FFT_OVERLAP_SSE2_STEP == 0 && pad % VZ_FFT_OVERLAP_SSE2_STEP == 0) {
        vz_fft_inverse_sse2_overlap(spectrum, scratch, ola, plan.window, H, pad, gain, N, plan.costab, plan.bitrev,
                                    stages);
        return;
    }
#endif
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
