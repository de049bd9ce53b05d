// Higher-order re-encoding per hop: 12 beams at order 2 and 20 at order 3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "abdec/modules/vz_hoa.h"
#include "bench/bench_spatial_setup.h"

// Times one hop of re-encoding: synthetic beam directions configure the state once, then each
// iteration refills the work arrays and processes them through one pointer list. The first
// argument picks the hop length, the second the order.
static void BM_vz_hoa_process_frame(benchmark::State& state) {
    const spatialbench::Geometry& g = spatialbench::geometry((int)state.range(0));
    const int order = (int)state.range(1);
    const int nbeams = order == 2 ? 12 : 20;
    const int channels = order == 2 ? 9 : 16;
    std::vector<float> az(nbeams), el(nbeams);
    for (int m = 0; m < nbeams; ++m) {
        az[m] = 3.0f * std::sin(1.3f * (float)m);
        el[m] = 1.2f * std::sin(2.1f * (float)m + 0.4f);
    }
    vz_hoa_state st{};
    vz_hoa_buffers bb{};
    vz_hoa_cfg cfg;
    vz_hoa_default_cfg(&cfg);
    cfg.azimuths = az.data();
    cfg.elevations = el.data();
    vz_hoa_alloc(&st, &bb, nbeams, g.hop, order);
    vz_hoa_init(&st, &bb, &cfg, nbeams, g.hop, order);
    // The same arrays hold the beams going in and the channels coming out, (order + 1) squared of
    // them, so the larger count decides: 12 against 9, or 20 against 16.
    const int arrays = nbeams > channels ? nbeams : channels;
    std::vector<std::vector<float>> input, work;
    for (int m = 0; m < arrays; ++m) input.push_back(spatialbench::noise((size_t)g.hop, 50 + m));
    work = input;
    std::vector<float*> ptr;
    // These pointers stay valid through the loop because each refill copies into the existing
    // storage and never resizes it.
    for (auto& w : work) ptr.push_back(w.data());
    for (auto _ : state) {
        // In place, as in the frame core; the fixed input is restored each
        // hop (the copy is part of the figure).
        for (int m = 0; m < arrays; ++m) std::copy(input[m].begin(), input[m].end(), work[m].begin());
        vz_hoa_process_frame(&st, &bb, ptr.data(), ptr.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_vz_hoa_process_frame)
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({0, 3})
    ->Args({1, 3})
    ->ArgNames({"rate48k0_192k1", "order"})
    ->Unit(benchmark::kMicrosecond);
