// Passes 10 s of white noise through short-time analysis and synthesis at
// each of the engine's frame geometries, with the frame core's bookkeeping
// (sliding input frame, overlap-add buffer moved down by one hop), and
// prints how far the output strays from the input delayed by one hop.
// Exits non-zero when any geometry strays by more than 2e-6.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_fft.h"

namespace {

struct Geometry {
    int rate, H, W, N;
};

const Geometry kGeometries[] = {
    {44100, 441, 882, 1024},  {48000, 480, 960, 1024},    {88200, 882, 1764, 2048},
    {96000, 960, 1920, 2048}, {192000, 1920, 3840, 4096},
};

constexpr double kTolerance = 2e-6;
constexpr int kSeconds = 10;

// Largest |y[n] - x[n - (W - H)]| over the run, or a negative value when
// the plan cannot be set up.
double worstDeviation(const Geometry& g) {
    vz_frameparams fp{g.H, g.N, g.W};
    vz_fft_plan plan{};
    if (vz_fft_alloc(&plan, fp) != 0) return -1.0;
    vz_fft_init(&plan, fp, 1);

    std::mt19937 rng(static_cast<unsigned>(g.rate));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    const size_t hops = static_cast<size_t>(g.rate) * kSeconds / g.H;
    std::vector<float> x(hops * g.H);
    for (float& v : x) v = dist(rng);

    std::vector<float> frame(g.W, 0.0f), ola(g.W, 0.0f), spectrum(g.N), scratch(g.N);
    const size_t delay = static_cast<size_t>(g.W - g.H);
    double worst = 0.0;
    for (size_t hop = 0; hop < hops; ++hop) {
        std::memmove(frame.data(), frame.data() + g.H, (g.W - g.H) * sizeof(float));
        std::memcpy(frame.data() + (g.W - g.H), x.data() + hop * g.H, g.H * sizeof(float));
        vz_stfft(frame.data(), spectrum.data(), scratch.data(), plan);
        vz_istfft(spectrum.data(), ola.data(), scratch.data(), plan);
        for (int i = 0; i < g.H; ++i) {
            const size_t n = hop * g.H + i;
            const double want = n >= delay ? x[n - delay] : 0.0;
            worst = std::fmax(worst, std::fabs(ola[i] - want));
        }
        std::memmove(ola.data(), ola.data() + g.H, (g.W - g.H) * sizeof(float));
    }
    vz_fft_release(&plan);
    return worst;
}

} // namespace

int main() {
    int failures = 0;
    std::printf("%d s of noise through analysis and synthesis (tolerance %.0e)\n", kSeconds, kTolerance);
    for (const Geometry& g : kGeometries) {
        const double worst = worstDeviation(g);
        const bool ok = worst >= 0.0 && worst <= kTolerance;
        if (!ok) ++failures;
        if (worst < 0.0)
            std::printf("%6d Hz: H %4d  W %4d  N %4d  plan set-up failed  FAIL\n", g.rate, g.H, g.W, g.N);
        else
            std::printf("%6d Hz: H %4d  W %4d  N %4d  max |y[n] - x[n-H]| = %.3e  %s\n", g.rate, g.H, g.W, g.N, worst,
                        ok ? "ok" : "FAIL");
    }
    return failures == 0 ? 0 : 1;
}
