// Decorrelation filters per beamforming hop (all 20 filters recomputed).
#include <benchmark/benchmark.h>

#include "abdec/modules/vz_decorr.h"
#include "bench/bench_spatial_setup.h"

// Times vz_decorr_filters alone, after a single set-up with the default configuration. The
// argument picks the geometry, and the same state and buffers serve every iteration.
static void BM_vz_decorr_filters(benchmark::State& state) {
    const spatialbench::Geometry& g = spatialbench::geometry((int)state.range(0));
    vz_decorr_state st{};
    vz_decorr_buffers bb{};
    vz_decorr_cfg cfg;
    vz_decorr_default_cfg(&cfg);
    vz_decorr_alloc(&st, &bb, g.hop, g.slots, g.npart, g.edges, g.rate);
    vz_decorr_init(&st, &bb, &cfg);
    for (auto _ : state) {
        vz_decorr_filters(&st, &bb);
        // Makes the compiler treat memory as read here, so stores from one pass are not dropped.
        benchmark::ClobberMemory();
    }
    vz_decorr_done(&st, &bb);
}
BENCHMARK(BM_vz_decorr_filters)->Arg(0)->Arg(1)->ArgName("rate48k0_192k1")->Unit(benchmark::kMicrosecond);
