// Filter toolkit, filter bank and compressor/limiter timings, per call, with
// FTZ/DAZ set as on the audio thread (see bench_main.cpp). Targets (Release):
//   BM_FilterNf order 4 over 480 samples            <= 5 us
//   BM_PeqBandLimit (4 channels x 2 sections, 480)   <= 25 us
//   BM_Complim 12 channels x 480                     <= 30 us
//   BM_Complim 20 channels x 1920                    <= 200 us
// BM_FilterNfRinging shows what denormals cost without FTZ (not a target).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include <xmmintrin.h>

#include "abdec/common/iir/vz_iir.h"
#include "abdec/common/vz_complim.h"
#include "abdec/modules/vz_peq.h"

namespace {

std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed)) * (0.5f / 2147483648.0f);
    }
    return v;
}

// --------------------------------------------------------------- runner

void BM_FilterNf(benchmark::State& state) {
    const unsigned order = unsigned(state.range(0));
    const int n = int(state.range(1));
    vz_iir_cfNf cf;
    std::memset(&cf, 0, sizeof cf);
    vz_iir_lpbutterf(&cf, order, 1000.0f, 48000.0f);
    vz_iir_stateNf st = {};
    const std::vector<float> in = noise(size_t(n), 1);
    std::vector<float> out(static_cast<size_t>(n));
    for (auto _ : state) {
        vz_iir_filterNf(&st, in.data(), out.data(), n, cf);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilterNf)->ArgNames({"order", "n"})->ArgsProduct({{1, 2, 4, 8}, {480, 1920}});

// A 90 Hz low-pass ringing into silence: its history decays into the
// denormal range, which costs dearly unless FTZ/DAZ are set.
void BM_FilterNfRinging(benchmark::State& state) {
    const bool ftz = state.range(0) != 0;
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 2, 90.0f, 48000.0f);
    const unsigned saved = _mm_getcsr();
    // Ring an impulse down into the denormal range (with FTZ it would flush).
    _mm_setcsr(saved & ~0x8040u);
    vz_iir_stateNf ringing = {};
    float x = 1.0f, y = 1.0f;
    for (long i = 0; i < 10000000 && !(y != 0.0f && std::fabs(y) < 1e-39f); ++i) {
        vz_iir_filterNf(&ringing, &x, &y, 1, cf);
        x = 0.0f;
    }
    const std::vector<float> silence(480, 0.0f);
    std::vector<float> out(480);
    _mm_setcsr(ftz ? (saved | 0x8040u) : (saved & ~0x8040u));
    for (auto _ : state) {
        vz_iir_stateNf st = ringing;
        vz_iir_filterNf(&st, silence.data(), out.data(), 480, cf);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    _mm_setcsr(saved);
}
BENCHMARK(BM_FilterNfRinging)->ArgName("ftz")->Arg(1)->Arg(0);

// ---------------------------------------------------------- filter bank

struct PeqFixture {
    vz_peq_bank bank;
    vz_peq_channel ch[4];
    std::unique_ptr<vz_peq_buffer[]> buf{new vz_peq_buffer[4]};
    std::vector<std::vector<float>> data;
    float* ptr[4];

    PeqFixture(int count, int nsections, int hop, float fs, int offset) {
        vz_peq_init(&bank, ch, buf.get(), count, nsections, hop, fs, offset);
        for (int c = 0; c < count; ++c) {
            data.push_back(noise(size_t(offset + hop), 7u + unsigned(c)));
        }
        for (int c = 0; c < count; ++c) ptr[c] = data[size_t(c)].data();
    }
    void run(benchmark::State& state, int bypass) {
        for (auto _ : state) {
            vz_peq_processframe(&bank, ch, buf.get(), bypass, ptr, ptr);
            benchmark::ClobberMemory();
        }
    }
};

// The input band-limit filters: four channels, low-pass and high-pass of
// order 2, on the newest hop of a two-hop window.
void BM_PeqBandLimit(benchmark::State& state) {
    const int hop = int(state.range(0));
    const float fs = float(state.range(1));
    PeqFixture f(4, 2, hop, fs, hop);
    for (int c = 0; c < 4; ++c) {
        vz_peq_update(&f.bank, &f.ch[c], &f.buf[c], 0, {VZ_PEQ_LP2, 16000.0f}, 0, {0.0f, 1.0f}, 0.0f, 0.0f);
        vz_peq_update(&f.bank, &f.ch[c], &f.buf[c], 1, {VZ_PEQ_HP2, 100.0f}, 0, {0.0f, 1.0f}, 0.0f, 0.0f);
    }
    f.run(state, int(state.range(2)));
}
BENCHMARK(BM_PeqBandLimit)
    ->ArgNames({"hop", "fs", "bypass"})
    ->Args({480, 48000, 0})
    ->Args({480, 48000, 1})
    ->Args({1920, 192000, 0});

// One LFE slot: low-pass of order 2 at 90 Hz.
void BM_PeqLfe(benchmark::State& state) {
    const int hop = int(state.range(0));
    PeqFixture f(1, 1, hop, float(state.range(1)), 0);
    vz_peq_update(&f.bank, &f.ch[0], &f.buf[0], 0, {VZ_PEQ_LP2, 90.0f}, 0, {0.0f, 1.0f}, 0.0f, 0.0f);
    f.run(state, 0);
}
BENCHMARK(BM_PeqLfe)->ArgNames({"hop", "fs"})->Args({480, 48000})->Args({1920, 192000});

// One rear slot: 15 ms delay and a first-order high shelf.
void BM_PeqRear(benchmark::State& state) {
    const int hop = int(state.range(0));
    PeqFixture f(1, 1, hop, float(state.range(1)), 0);
    vz_peq_update(&f.bank, &f.ch[0], &f.buf[0], 0, {VZ_PEQ_HIGHSHELF1, 6000.0f}, 0, {-6.0f, 1.0f}, 0.0f, 15.0f);
    f.run(state, 0);
}
BENCHMARK(BM_PeqRear)->ArgNames({"hop", "fs"})->Args({480, 48000})->Args({1920, 192000});

// ------------------------------------------------- compressor and limiter

void BM_Complim(benchmark::State& state) {
    const int nch = int(state.range(0));
    const int n = int(state.range(1));
    const unsigned flags = unsigned(state.range(2));
    vz_complim_cfg cfg;
    vz_complim_default_cfg(&cfg);
    vz_complim_inst inst;
    vz_complim_env env;
    vz_complim_init(&inst, &env, &cfg, n == 1920 ? 192000.0f : 48000.0f);
    std::vector<std::vector<float>> in, out;
    std::vector<float*> ip, op;
    for (int c = 0; c < nch; ++c) {
        in.push_back(noise(size_t(n), 100u + unsigned(c)));
        for (float& x : in.back()) x *= 3.0f; // loud enough to compress, limit and clip
        out.emplace_back(size_t(n));
    }
    for (int c = 0; c < nch; ++c) {
        ip.push_back(in[size_t(c)].data());
        op.push_back(out[size_t(c)].data());
    }
    for (auto _ : state) {
        vz_complim_process(&inst, &env, ip.data(), op.data(), n, 0, nch, flags);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Complim)
    ->ArgNames({"nch", "n", "flags"})
    ->ArgsProduct({{12}, {480}, {4, 7}})
    ->ArgsProduct({{20}, {1920}, {4, 7}});

} // namespace
