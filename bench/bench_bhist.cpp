// Direction analysis per hop with 72 bins (5 degrees), band range
// 100 Hz..10 kHz, at 48 kHz (K 512, 44 bands) and 192 kHz (K 2048, 57 bands).
#include <benchmark/benchmark.h>

#include "abdec/modules/vz_bhist.h"
#include "bench/bench_spectral_setup.h"

namespace {

// Times one direction-analysis call per iteration on four spectra that stay the same, while the
// state and buffers carry over from call to call. Allocation, configuration and init come first,
// outside the timed loop.
void BM_BhistProcessFrame(benchmark::State& state) {
    benchsetup::Geometry g((float)state.range(0));
    benchsetup::Spectra bf(4, g.K, 7);
    vz_bhist_state st{};
    vz_bhist_buffers bu{};
    vz_bhist_cfg cfg;
    vz_bhist_alloc(&st, &bu, g.hop, g.K, g.npart, g.edges, g.fs, 5.0f);
    vz_bhist_default_cfg(&cfg);
    cfg.freq_low = 100.0f;
    cfg.freq_high = 10000.0f;
    if (vz_bhist_init(&st, &bu, &cfg, g.hop, g.K, g.npart, g.fs, g.edges) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    for (auto _ : state) {
        vz_bhist_process_frame(&st, &bu, bf.ptr, 0.2f, 0.1f);
        benchmark::ClobberMemory();
    }
    state.counters["K"] = g.K;
    state.counters["bands"] = g.npart;
    state.counters["bins"] = st.nbins;
    // Only reported beside the measured time; nothing here compares the two. The 100000 threshold
    // separates the registered rates: 48000 gives 15, 192000 gives 50.
    state.counters["budget_us"] = g.fs > 100000.0f ? 50 : 15;
    vz_bhist_done(&st, &bu);
}
BENCHMARK(BM_BhistProcessFrame)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
