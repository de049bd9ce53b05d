// A-format conversion per hop with phase alignment, at the engine's smallest
// (48 kHz: K 512, 44 bands) and largest (192 kHz: K 2048, 57 bands)
// geometries. Each iteration restores the four capsule spectra first (a
// copy of 8K floats at most), since the conversion works in place.
#include <benchmark/benchmark.h>

#include <cstring>

#include "abdec/modules/vz_a2b.h"
#include "bench/bench_spectral_setup.h"

namespace {

void BM_A2bProcessFrame(benchmark::State& state) {
    benchsetup::Geometry g((float)state.range(0));
    benchsetup::Spectra capsules(4, g.K, 1), work(4, g.K, 2);
    // work is converted in place; capsules only restores it.
    vz_a2b_state st{};
    vz_a2b_buffers bu{};
    vz_a2b_cfg cfg;
    vz_a2b_alloc(&st, &bu, g.hop, g.K, g.npart, g.edges, g.fs, g.weights);
    vz_a2b_default_cfg(&cfg); // phase alignment on
    if (vz_a2b_init(&st, &bu, &cfg, g.hop, g.K, g.npart, g.fs, g.edges, g.weights) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    const size_t bytes = sizeof(float) * 2 * (size_t)g.K;
    for (auto _ : state) {
        for (int c = 0; c < 4; ++c) std::memcpy(work.ptr[c], capsules.ptr[c], bytes);
        vz_a2b_process_frame(&st, &bu, work.ptr);
        benchmark::DoNotOptimize(work.ptr[0][0]);
        benchmark::ClobberMemory();
    }
    state.counters["K"] = g.K;
    state.counters["bands"] = g.npart;
    state.counters["budget_us"] = g.fs > 100000.0f ? 150 : 40;
    vz_a2b_done(&st, &bu);
}
BENCHMARK(BM_A2bProcessFrame)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
