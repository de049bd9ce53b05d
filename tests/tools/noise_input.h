// Uniform noise in every channel of a test input, reproducible from its seed.
#pragma once

#include "tools/render/audio.h"

#include <cstddef>
#include <cstdint>
#include <random>

namespace rendertest {

// `channels` x `frames` samples drawn uniformly from [-amplitude, amplitude].
inline render::Audio noise(size_t channels, size_t frames, uint32_t rate, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    render::Audio a;
    a.rate = rate;
    a.resize(channels, frames);
    for (auto& ch : a.channels)
        for (float& x : ch) x = u(rng);
    return a;
}

} // namespace rendertest
