/*
 * The window loops of vz_istfft_hop (internal; compiled by vz_stft_hop.cpp
 * for SSE2 and by vz_stft_hop_avx.cpp for AVX, where the vectoriser widens
 * them). Every sample gets the same operations whatever the width.
 */
#ifndef VZ_STFT_OVERLAP_H
#define VZ_STFT_OVERLAP_H

namespace {

inline void vz_stft_overlap(float* __restrict ola, const float* __restrict y, const float* __restrict window, int H,
                            const float* gain) {
    float* __restrict tail = ola + H;
    // Finished samples: the previous tail plus this frame's first half.
    if (gain != nullptr) {
        const float g = *gain;
        for (int i = 0; i < H; ++i) ola[i] = (tail[i] + y[i] * window[i]) * g;
    } else {
        for (int i = 0; i < H; ++i) ola[i] = tail[i] + y[i] * window[i];
    }
    // The new tail: the frame's second half, on the mirrored window.
    const float* __restrict second = y + H;
    for (int i = 0; i < H; ++i) tail[i] = second[i] * window[H - 1 - i];
}

} // namespace

#endif /* VZ_STFT_OVERLAP_H */
