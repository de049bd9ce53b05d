// Mid-side conversion per hop with the gain estimates on (flag 0x2).
#include <benchmark/benchmark.h>

#include <vector>

#include "abdec/modules/vz_ms2b.h"
#include "bench/bench_spatial_setup.h"

static void BM_vz_ms2b_process_frame_estimates(benchmark::State& state) {
    const spatialbench::Geometry& g = spatialbench::geometry((int)state.range(0));
    vz_ms2b_state st{};
    vz_ms2b_buffers bb{};
    vz_ms2b_cfg cfg;
    vz_ms2b_default_cfg(&cfg);
    cfg.flags = VZ_MS2B_ESTIMATES;
    vz_ms2b_alloc(&st, &bb, g.hop, g.slots, g.npart, g.edges, g.rate);
    vz_ms2b_init(&st, &bb, &cfg, g.hop, g.slots, g.npart, g.rate, g.edges);
    std::vector<std::vector<float>> input, work;
    for (int c = 0; c < 4; ++c) input.push_back(spatialbench::noise(2 * (size_t)g.slots, 30 + c));
    work = input;
    float* s[4] = {work[0].data(), work[1].data(), work[2].data(), work[3].data()};
    for (auto _ : state) {
        // The conversion works in place; restore the fixed input each hop
        // so the values stay bounded (the copy is part of the figure).
        for (int c = 0; c < 4; ++c) std::copy(input[c].begin(), input[c].end(), work[c].begin());
        vz_ms2b_process_frame(&st, &bb, s);
        benchmark::ClobberMemory();
    }
    vz_ms2b_done(&st, &bb);
}
BENCHMARK(BM_vz_ms2b_process_frame_estimates)->Arg(0)->Arg(1)->ArgName("rate48k0_192k1")->Unit(benchmark::kMicrosecond);
