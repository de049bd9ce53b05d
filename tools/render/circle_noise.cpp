#include "tools/render/circle_noise.h"

#include <cmath>

namespace render {

Audio makeCircleNoise(uint32_t rate, double seconds) {
    const size_t frames = (size_t)std::llround(seconds * rate);
    Audio a;
    a.rate = rate;
    a.resize(4, frames);
    // Uniform on [-A, A) has an RMS of A / sqrt 3; A = 0.1 sqrt 3 gives 0.1.
    const double amplitude = 0.1 * std::sqrt(3.0);
    const double pi = 3.14159265358979323846;
    uint64_t state = 0x9E3779B97F4A7C15ull; // xorshift64*, the same sequence on every platform
    for (size_t i = 0; i < frames; ++i) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t r = state * 0x2545F4914F6CDD1Dull;
        const double u = (double)(r >> 11) * (1.0 / 9007199254740992.0); // [0, 1)
        const double s = amplitude * (2.0 * u - 1.0);
        const double phi = 2.0 * pi * (double)i / (double)frames;
        a.channels[0][i] = (float)(s * std::sqrt(0.5));
        a.channels[1][i] = (float)(s * std::cos(phi));
        a.channels[2][i] = (float)(s * std::sin(phi));
        a.channels[3][i] = 0.0f;
    }
    return a;
}

} // namespace render
