// Virtual microphones per hop: eleven beams in one call (the 7.1.4 layout
// without beamforming), and eleven calls of two beams (the cardioid pairs of
// the beamformer), at 48 kHz (K 512) and 192 kHz (K 2048).
#include <benchmark/benchmark.h>

#include "abdec/modules/vz_b2a.h"
#include "bench/bench_spectral_setup.h"

namespace {

struct Renderer {
    explicit Renderer(const benchsetup::Geometry& g) {
        vz_b2a_alloc(&st, &bu, g.hop, g.K, g.fs);
        vz_b2a_default_cfg(&cfg);
        for (int i = 0; i < VZ_B2A_MAXBEAMS; ++i) {
            cfg.azimuth[i] = -180.0f + 17.0f * i;
            cfg.elevation[i] = (i % 3 == 0) ? 35.0f : 0.0f;
            cfg.pattern[i] = 0.5f;
        }
        ok = vz_b2a_init(&st, &bu, &cfg, g.hop, g.K, g.fs) == 0;
    }
    vz_b2a_state st{};
    vz_b2a_buffers bu{};
    vz_b2a_cfg cfg{};
    bool ok = false;
};

void BM_B2aElevenBeams(benchmark::State& state) {
    benchsetup::Geometry g((float)state.range(0));
    benchsetup::Spectra all(11 + 4, g.K, 3); // the beams, then W X Y Z
    Renderer r(g);
    if (!r.ok) {
        state.SkipWithError("init failed");
        return;
    }
    for (auto _ : state) {
        vz_b2a_process_frame(&r.st, &r.bu, all.ptr + 11, all.ptr, 11);
        benchmark::ClobberMemory();
    }
    state.counters["K"] = g.K;
    state.counters["budget_us"] = g.fs > 100000.0f ? 100 : 25;
}
BENCHMARK(BM_B2aElevenBeams)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

void BM_B2aElevenPairs(benchmark::State& state) {
    benchsetup::Geometry g((float)state.range(0));
    benchsetup::Spectra all(2 + 4, g.K, 5); // the pair, then W X Y Z
    Renderer r(g);
    if (!r.ok) {
        state.SkipWithError("init failed");
        return;
    }
    vz_b2a_state pair = r.st; // steered per beam, as a private copy
    for (auto _ : state) {
        for (int i = 0; i < 11; ++i) {
            pair.azimuth[0] = -0.5f * i;
            pair.elevation[0] = 0.1f * i;
            pair.azimuth[1] = 3.1415927f + 0.5f * i;
            pair.elevation[1] = -0.1f * i;
            vz_b2a_process_frame(&pair, &r.bu, all.ptr + 2, all.ptr, 2);
            benchmark::ClobberMemory();
        }
    }
    state.counters["K"] = g.K;
    state.counters["budget_us"] = g.fs > 100000.0f ? 120 : 30;
}
BENCHMARK(BM_B2aElevenPairs)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
