/*
 * Synthesises a four-capsule microphone recording of a few fixed sine sources. Each source
 * direction becomes a unit vector, whose dot product with a capsule's unit vector sets a constant
 * gain. The gains are worked out once, and then every frame mixes the source waves through them.
 */
#include "tools/procrender/scene.h"

#include <cmath>

namespace procrender {

namespace {

constexpr double kPi = 3.14159265358979323846;

const SceneSource kSources[kSceneSourceCount] = {
    {500.0, 0.0, 0.0, "C"},
    {800.0, -90.0, 0.0, "Ls"},
    {1250.0, 135.0, -45.0, "Rrs"},
    {2000.0, -30.0, 45.0, "Flu"},
};

// Each row has length sqrt 3 and is scaled to unit length on use. Row order is the output channel
// order.
const double kCapsules[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};

} // namespace

const SceneSource* sceneSources() { return kSources; }

// Azimuth -90 at elevation 0 gives (0, 1, 0), straight left.
void directionVector(double azimuthDeg, double elevationDeg, double v[3]) {
    const double a = azimuthDeg * kPi / 180.0, e = elevationDeg * kPi / 180.0;
    // Clockwise azimuth: a source to the left (negative azimuth) has y > 0.
    v[0] = std::cos(a) * std::cos(e);
    v[1] = -std::sin(a) * std::cos(e);
    v[2] = std::sin(e);
}

void capsuleDirection(int capsule, double u[3]) {
    const double k = 1.0 / std::sqrt(3.0);
    for (int j = 0; j < 3; ++j) u[j] = kCapsules[capsule][j] * k;
}

render::Audio makeScene(uint32_t rate, double seconds) {
    const size_t frames = (size_t)std::llround(seconds * rate);
    render::Audio a;
    a.rate = rate;
    a.resize(4, frames);

    // Per capsule and source, the cardioid's gain (1 + u . d) / 2.
    double gain[4][kSceneSourceCount];
    for (int c = 0; c < 4; ++c) {
        double u[3];
        capsuleDirection(c, u);
        for (size_t s = 0; s < kSceneSourceCount; ++s) {
            double d[3];
            directionVector(kSources[s].azimuth, kSources[s].elevation, d);
            // For the source straight ahead, d = (1, 0, 0), capsules 0 and 1 get 0.5 * (1 + 0.577)
            // = 0.789, and capsules 2 and 3 get 0.211.
            gain[c][s] = 0.5 * (1.0 + u[0] * d[0] + u[1] * d[1] + u[2] * d[2]);
        }
    }

    // The phase is computed afresh from i, so rounding errors do not build up over the signal.
    for (size_t i = 0; i < frames; ++i) {
        double wave[kSceneSourceCount];
        for (size_t s = 0; s < kSceneSourceCount; ++s)
            wave[s] = kSceneAmplitude * std::sin(2.0 * kPi * kSources[s].frequency * (double)i / (double)rate);
        for (int c = 0; c < 4; ++c) {
            double x = 0.0;
            for (size_t s = 0; s < kSceneSourceCount; ++s) x += gain[c][s] * wave[s];
            a.channels[c][i] = (float)x;
        }
    }
    return a;
}

} // namespace procrender
