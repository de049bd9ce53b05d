// Beamformer per hop: 11 beams (7.1.4) on one shared state.
#include <benchmark/benchmark.h>

#include <vector>

#include "abdec/modules/vz_bf.h"
#include "bench/bench_spatial_setup.h"

// Times one hop of eleven beams, so the reported figure covers all eleven calls, not one. The
// beams share one state but keep their own buffers, and both carry over between iterations while
// the input spectra repeat.
static void BM_vz_bf_process_frame_11beams(benchmark::State& state) {
    const spatialbench::Geometry& g = spatialbench::geometry((int)state.range(0));
    constexpr int kBeams = 11;
    vz_bf_state st{};
    vz_bf_buffers bb[kBeams] = {};
    vz_bf_cfg cfg;
    vz_bf_default_cfg(&cfg);
    for (auto& b : bb) vz_bf_alloc(&st, &b, g.hop, g.slots, g.npart, g.edges, g.rate);
    for (auto& b : bb) vz_bf_init(&st, &b, &cfg, g.hop, g.slots, g.npart, g.rate, g.edges);
    // Each beam gets its own fixed pair, as the frame core renders one per beam.
    std::vector<std::vector<float>> spectra;
    // Seeds run from 10 to 31, so no two spectra share one. Beam i reads entries 2i and 2i + 1;
    // beam 10 gets 20 and 21.
    for (int i = 0; i < 2 * kBeams; ++i) spectra.push_back(spatialbench::noise(2 * (size_t)g.slots, 10 + i));
    for (auto _ : state) {
        for (int i = 0; i < kBeams; ++i) {
            const float* pair[2] = {spectra[2 * i].data(), spectra[2 * i + 1].data()};
            vz_bf_process_frame(&st, &bb[i], pair, 3.0f);
        }
        benchmark::ClobberMemory();
    }
    for (auto& b : bb) vz_bf_done(&st, &b);
}
BENCHMARK(BM_vz_bf_process_frame_11beams)->Arg(0)->Arg(1)->ArgName("rate48k0_192k1")->Unit(benchmark::kMicrosecond);
