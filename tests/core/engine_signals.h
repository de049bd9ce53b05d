// Synthesised test signals and measurements for the engine tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace enginetest {

constexpr double kPi = 3.14159265358979323846;

using Channels = std::vector<std::vector<float>>; // [channel][sample]

inline std::vector<float> monoNoise(int n, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> s(n);
    for (float& x : s) x = u(rng);
    return s;
}

inline std::vector<float> sine(int n, double frequency, double samplerate, float amplitude) {
    std::vector<float> s(n);
    for (int t = 0; t < n; ++t) s[t] = amplitude * (float)std::sin(2.0 * kPi * frequency * t / samplerate);
    return s;
}

// Unit vector (x front, y left, z up) of a direction given as the engine's
// interface gives it: azimuth clockwise-positive (negative = left) and
// elevation positive upwards, both in degrees.
struct Vec3 {
    double x, y, z;
};
inline Vec3 direction(double azimuthDeg, double elevationDeg) {
    const double a = azimuthDeg * kPi / 180.0, e = elevationDeg * kPi / 180.0;
    return {std::cos(a) * std::cos(e), -std::sin(a) * std::cos(e), std::sin(e)};
}
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// FuMa B-format (W carrying 1/sqrt 2) of a plane wave s from that direction.
inline Channels fumaPlaneWave(const std::vector<float>& s, double azimuthDeg, double elevationDeg) {
    const Vec3 u = direction(azimuthDeg, elevationDeg);
    const double g[4] = {1.0 / std::sqrt(2.0), u.x, u.y, u.z};
    Channels b(4, std::vector<float>(s.size()));
    for (int c = 0; c < 4; ++c)
        for (size_t t = 0; t < s.size(); ++t) b[c][t] = (float)(g[c] * s[t]);
    return b;
}

// Least-squares gain of y[t] against ref[t - delay] over t in [from, to).
inline double fitGain(const std::vector<float>& y, const std::vector<float>& ref, int delay, int from, int to) {
    double num = 0.0, den = 0.0;
    for (int t = from; t < to; ++t) {
        num += (double)y[t] * ref[t - delay];
        den += (double)ref[t - delay] * ref[t - delay];
    }
    return den > 0.0 ? num / den : 0.0;
}

// Largest |y[t] - g ref[t - delay]| over t in [from, to).
inline double maxDeviation(const std::vector<float>& y, const std::vector<float>& ref, double g, int delay, int from,
                           int to) {
    double worst = 0.0;
    for (int t = from; t < to; ++t) worst = std::max(worst, std::fabs((double)y[t] - g * ref[t - delay]));
    return worst;
}

inline double rms(const std::vector<float>& y, int from, int to) {
    double e = 0.0;
    for (int t = from; t < to; ++t) e += (double)y[t] * y[t];
    return std::sqrt(e / std::max(1, to - from));
}

inline double peak(const std::vector<float>& y, int from, int to) {
    double m = 0.0;
    for (int t = from; t < to; ++t) m = std::max(m, (double)std::fabs(y[t]));
    return m;
}

inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

} // namespace enginetest
