// The beamforming path's per-beam combination of direct and diffuse parts.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "abdec/common/vz_perc.h"
#include "abdec/core/abdec_spectral.h"

namespace {

// Fills two N-float inputs and the per-band gains with noise from a fixed seed, builds the band
// table once, then times abdec_beam_combine alone. Set-up stays outside the loop, so it does not
// count.
void BM_EngineBeamCombine(benchmark::State& state) {
    const int N = (int)state.range(0);
    const float fs = N == 1024 ? 48000.0f : 192000.0f;
    vz_percbands bands;
    vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &bands.npart, bands.edges, bands.weights, 1, fs, 1.0f, 0.0f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> F(N), B(N), out(N), g(4 * bands.npart), c(2 * bands.npart);
    for (auto* v : {&F, &B, &g, &c})
        for (float& x : *v) x = u(rng);
    const int np = bands.npart;
    // g holds four runs of np gains, starting at 0, np, 2np and 3np. These are raw pointers, so g
    // and c must not be resized afterwards.
    abdec_beamgains gains = {g.data(), g.data() + np, g.data() + 2 * np, g.data() + 3 * np, c.data()};
    for (auto _ : state) {
        abdec_beam_combine(out.data(), F.data(), B.data(), &gains, 1, 0.9f, 1.1f, &bands);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_EngineBeamCombine)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
