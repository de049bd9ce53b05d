// Per-band gains on a packed spectrum at the engine's smallest and largest
// band layouts (48 kHz: N 1024, 44 bands; 192 kHz: N 4096, 57 bands).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_perc.h"

namespace {

struct PercBenchData {
    int N;
    vz_percbands bands;
    float* block;
    float* src;
    float* dst;
    float gains[2 * VZ_PERC_NPART_MAX];
    float levels[VZ_PERC_NPART_MAX];
};

void setUp(PercBenchData& d, float fs, int N) {
    d.N = N;
    vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &d.bands.npart, d.bands.edges, d.bands.weights, 1, fs, 1.0f, 0.0f);
    // One block, the output 64 bytes past a 4 KB multiple after the input:
    // separate page-aligned buffers would make every store alias the next
    // loads (4K aliasing) and measure that instead of the arithmetic.
    d.block = static_cast<float*>(std::aligned_alloc(32, (2 * N + 32) * sizeof(float)));
    d.src = d.block;
    d.dst = d.block + N + 16;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < N; ++i) d.src[i] = u(rng);
    for (int j = 0; j < 2 * VZ_PERC_NPART_MAX; ++j) d.gains[j] = u(rng);
    for (int j = 0; j < VZ_PERC_NPART_MAX; ++j) d.levels[j] = 0.5f + 0.5f * u(rng);
}

void tearDown(PercBenchData& d) { std::free(d.block); }

float rateOf(int N) { return N == 1024 ? 48000.0f : 192000.0f; }

void BM_PercScalebands(benchmark::State& state) {
    PercBenchData d;
    setUp(d, rateOf((int)state.range(0)), (int)state.range(0));
    for (auto _ : state) {
        vz_perc_scalebands(d.dst, d.src, d.gains, d.bands.npart, d.bands.edges, d.bands.weights);
        benchmark::DoNotOptimize(d.dst);
        benchmark::ClobberMemory();
    }
    state.counters["npart"] = d.bands.npart;
    tearDown(d);
}

void BM_PercScalebandsCplx(benchmark::State& state) {
    PercBenchData d;
    setUp(d, rateOf((int)state.range(0)), (int)state.range(0));
    for (auto _ : state) {
        vz_perc_scalebands_cplx(d.dst, d.src, d.gains, d.bands.npart, d.bands.edges, d.bands.weights);
        benchmark::DoNotOptimize(d.dst);
        benchmark::ClobberMemory();
    }
    state.counters["npart"] = d.bands.npart;
    tearDown(d);
}

void BM_PercScalebandsCplxEq(benchmark::State& state) {
    PercBenchData d;
    setUp(d, rateOf((int)state.range(0)), (int)state.range(0));
    for (auto _ : state) {
        vz_perc_scalebands_cplx_eq(d.dst, d.src, d.gains, d.levels, d.bands.npart, d.bands.edges, d.bands.weights);
        benchmark::DoNotOptimize(d.dst);
        benchmark::ClobberMemory();
    }
    state.counters["npart"] = d.bands.npart;
    tearDown(d);
}

// With repetitions, the fastest one beside the median: on a shared machine
// the minimum is the steadier figure.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(BM_PercScalebands)->Arg(1024)->Arg(4096)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PercScalebandsCplx)->Arg(1024)->Arg(4096)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PercScalebandsCplxEq)->Arg(1024)->Arg(4096)->ComputeStatistics("min", fastest);
