// Whole-engine cost per hop.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "abdec/vz_abdec_QUON.h"

namespace {

void BM_EngineHop(benchmark::State& state) {
    const int outformat = (int)state.range(0);
    const int bf = (int)state.range(1);
    const float fs = (float)state.range(2);
    vz_abdec_setup s;
    vz_abdec_config c;
    vz_abdec_defaultconfig(&s, &c, outformat);
    s.samplerate = fs;
    s.blocksize = 4096;
    s.informat = VZ_IN_AFORMAT;
    c.bf_on = bf;
    vz_abdec_handle* h = nullptr;
    if (vz_abdec_init(&h, &s, &c) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    const int hop = s.framesize;
    std::mt19937 rng(1);
    std::normal_distribution<float> g(0.0f, 0.1f);
    std::vector<std::vector<float>> buf(12, std::vector<float>(hop));
    std::vector<float*> ptr(12);
    for (int k = 0; k < 12; ++k) ptr[k] = buf[k].data();
    std::vector<std::vector<float>> in(4, std::vector<float>(hop * 64));
    for (auto& ch : in)
        for (float& x : ch) x = g(rng);
    int frame = 0;
    for (int w = 0; w < 200; ++w) vz_abdec_process_var(h, hop, ptr.data(), ptr.data());
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) std::copy(in[k].begin() + frame * hop, in[k].begin() + (frame + 1) * hop, buf[k].begin());
        vz_abdec_process_var(h, hop, ptr.data(), ptr.data());
        frame = (frame + 1) % 64;
    }
    state.counters["x_realtime"] = benchmark::Counter(
        (double)hop / fs, benchmark::Counter::kIsIterationInvariantRate);
    vz_abdec_done(h);
}

} // namespace

BENCHMARK(BM_EngineHop)->ArgsProduct({{9}, {0, 1}, {48000, 192000}})->Unit(benchmark::kMicrosecond);
