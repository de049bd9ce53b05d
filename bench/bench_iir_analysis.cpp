// Filter analysis and structures: runner timings per call of 480 samples and
// the cost of the off-line analysis functions, with FTZ/DAZ set as on the
// audio thread (see bench_main.cpp). Targets (Release):
//   IirAnalysis_Filter1/2, _SsFilter1/2, _ApFilter1/2/12, _CapFilter1  <= 2 us
//   IirAnalysis_ApFilter22                                             <= 4 us
//   IirAnalysis_FilterN order 9                                        <= 15 us
//   IirAnalysis_CompOdd (N = 5), IirAnalysis_CompEven (8 sections)    <= 10 us
//   responses, IirAnalysis_RootPolynomial (degree 9),
//   IirAnalysis_Factorization (order 9)                     <= 200 us per call
// Select them with --benchmark_filter=IirAnalysis.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "abdec/common/iir/vz_iir.h"

namespace {

// Each benchmark designs its coefficients once, outside the timed loop, then measures either a
// runner over one block or an analysis function alone. The runner cases share a Block of noise and
// go through run_blocks, which calls the filter once per iteration and reports throughput in
// samples. Filter histories live outside the timed lambda, so they carry over from block to block
// as in a continuous stream. The analysis cases at the end loop directly and keep their results
// alive with DoNotOptimize.
const int kBlock = 480;
const float kRate = 48000.0f;

// Repeatable noise from a 32-bit congruential generator that relies on unsigned wrap-around.
// Reading the state as signed and scaling by 0.5 / 2^31 gives values from -0.5 to 0.5: seed 1
// steps to 1015568748, which becomes about 0.236.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed)) * (0.5f / 2147483648.0f);
    }
    return v;
}

// Signal buffers for one run. in_im has its own seed, so it differs from in when the two form a
// complex input; aux takes the second output of runners that produce two.
struct Block {
    std::vector<float> in = noise(kBlock, 1);
    std::vector<float> out = std::vector<float>(kBlock);
    std::vector<float> aux = std::vector<float>(kBlock);
    std::vector<float> in_im = noise(kBlock, 2);
};

// fn must write b.out or guard its own output, since only b.out is named here. The barrier after
// each call keeps the compiler from dropping or merging the repeated filtering.
template <typename Fn> void run_blocks(benchmark::State& state, Block& b, Fn&& fn) {
    for (auto _ : state) {
        fn();
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// ---------------------------------------------------------------- runners

void IirAnalysis_Filter1(benchmark::State& state) {
    Block b;
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 1, 1000.0f, kRate);
    float h[2] = {};
    run_blocks(state, b, [&] { vz_iir_filter1(h, b.in.data(), b.out.data(), kBlock, cf.first); });
}
BENCHMARK(IirAnalysis_Filter1);

void IirAnalysis_Filter2(benchmark::State& state) {
    Block b;
    vz_iir_cf2 cf;
    vz_iir_lpbutter2(&cf, 1000.0f, kRate);
    float h[4] = {};
    run_blocks(state, b, [&] { vz_iir_filter2(h, b.in.data(), b.out.data(), kBlock, cf); });
}
BENCHMARK(IirAnalysis_Filter2);

void IirAnalysis_Filter3(benchmark::State& state) {
    Block b;
    vz_iir_cfN d;
    vz_iir_lpbutter(&d, 3, 1000.0f, kRate);
    vz_iir_cf3 cf;
    // The third-order runner takes its own coefficient type, so the general design is converted
    // first, outside the timing.
    vz_iir_cfNtocfX(&cf, &d);
    float h[6] = {};
    run_blocks(state, b, [&] { vz_iir_filter3(h, b.in.data(), b.out.data(), kBlock, cf); });
}
BENCHMARK(IirAnalysis_Filter3);

// One channel of a four-channel interleaved buffer.
void IirAnalysis_Filter2Mch(benchmark::State& state) {
    Block b;
    // 480 frames of four channels make 1920 floats. The runner gets a stride of 4 and filters one
    // channel, so the item count of 480 still holds.
    std::vector<float> in = noise(4 * kBlock, 3), out(4 * kBlock);
    vz_iir_cf2 cf;
    vz_iir_lpbutter2(&cf, 1000.0f, kRate);
    float h[4] = {};
    run_blocks(state, b, [&] {
        vz_iir_filter2_mch(h, in.data(), out.data(), kBlock, 4, cf);
        // The output goes to this local buffer, not to b.out, so it needs its own guard.
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(IirAnalysis_Filter2Mch);

void IirAnalysis_FilterN(benchmark::State& state) {
    Block b;
    vz_iir_cfN cf;
    vz_iir_lpbutter(&cf, unsigned(state.range(0)), 4000.0f, kRate);
    vz_iir_stateN st = {};
    run_blocks(state, b, [&] { vz_iir_filterN(&st, b.in.data(), b.out.data(), kBlock, cf); });
}
BENCHMARK(IirAnalysis_FilterN)->ArgName("order")->Arg(2)->Arg(4)->Arg(9);

void IirAnalysis_SsFilter1(benchmark::State& state) {
    Block b;
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 1, 1000.0f, kRate);
    vz_iir_ss1 cur, next;
    vz_iir_ss1transform(&cur, &cf.first);
    // The runner takes a current and a next coefficient set; equal sets measure a block in which
    // the filter does not change.
    next = cur;
    float h[1] = {};
    run_blocks(state, b, [&] { vz_iir_ssfilter1(h, b.in.data(), b.out.data(), kBlock, cur, next); });
}
BENCHMARK(IirAnalysis_SsFilter1);

void IirAnalysis_SsFilter2(benchmark::State& state) {
    Block b;
    vz_iir_cf2 cf;
    vz_iir_lpbutter2(&cf, 1000.0f, kRate);
    vz_iir_ss2 cur, next;
    vz_iir_ss2transform(&cur, &cf);
    next = cur;
    float h[2] = {};
    run_blocks(state, b, [&] { vz_iir_ssfilter2(h, b.in.data(), b.out.data(), kBlock, cur, next); });
}
BENCHMARK(IirAnalysis_SsFilter2);

void IirAnalysis_ApFilter1(benchmark::State& state) {
    Block b;
    float h[2] = {};
    run_blocks(state, b, [&] { vz_iir_apfilter1(h, b.in.data(), b.out.data(), kBlock, -0.7f); });
}
BENCHMARK(IirAnalysis_ApFilter1);

void IirAnalysis_ApFilter2(benchmark::State& state) {
    Block b;
    float h[4] = {};
    const vz_iir_ap2 c = {-1.6f, 0.81f};
    run_blocks(state, b, [&] { vz_iir_apfilter2(h, b.in.data(), b.out.data(), kBlock, c); });
}
BENCHMARK(IirAnalysis_ApFilter2);

void IirAnalysis_ApFilter12(benchmark::State& state) {
    Block b;
    // Each section has its own history, with the sizes and coefficients of the two separate
    // all-pass benchmarks, so the combined cost can be compared with theirs.
    float h1[2] = {}, h2[4] = {};
    const vz_iir_ap2 c = {-1.6f, 0.81f};
    run_blocks(state, b, [&] { vz_iir_apfilter12(h1, h2, b.in.data(), b.out.data(), kBlock, -0.7f, c); });
}
BENCHMARK(IirAnalysis_ApFilter12);

void IirAnalysis_ApFilter22(benchmark::State& state) {
    Block b;
    float hist[6] = {};
    const float c[4] = {-1.6f, 0.81f, 0.4f, 0.3f};
    run_blocks(state, b, [&] {
        // The runner receives the address of the history pointer and may move it. A fresh cursor
        // starts every block at hist[0], while the values in hist carry over.
        float* cursor = hist;
        vz_iirapfilter22(c, &cursor, b.in.data(), b.out.data(), kBlock);
    });
}
BENCHMARK(IirAnalysis_ApFilter22);

void IirAnalysis_CapFilter1(benchmark::State& state) {
    Block b;
    float h[4] = {};
    run_blocks(state, b, [&] {
        vz_iir_capfilter1(h, b.in.data(), b.in_im.data(), b.out.data(), b.aux.data(), kBlock, 0.3f, -0.5f);
    });
}
BENCHMARK(IirAnalysis_CapFilter1);

void IirAnalysis_CompOdd(benchmark::State& state) {
    Block b;
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, unsigned(state.range(0)), 6000.0f, kRate);
    // An odd-order low-pass splits into two all-pass branches, hence the orders 5 and 9. Each
    // branch needs its own coefficients and history; the runner fills both out and aux.
    vz_iir_apNf b1, b2;
    vz_iir_apoddtransform(&b1, &b2, cf);
    vz_iir_stateNf s1 = {}, s2 = {};
    run_blocks(state, b,
               [&] { vz_iir_compoddfilters(&s1, &s2, b.in.data(), b.out.data(), b.aux.data(), kBlock, b1, b2); });
}
BENCHMARK(IirAnalysis_CompOdd)->ArgName("N")->Arg(5)->Arg(9);

void IirAnalysis_CompEven(benchmark::State& state) {
    Block b;
    vz_iir_capN cap;
    std::memset(&cap, 0, sizeof cap);
    cap.count = int32_t(state.range(0));
    // The weight has unit magnitude: 0.36 + 0.64 = 1.
    cap.weight = {0.6f, 0.8f};
    // Section 0 gets (-0.4, 0.5) and section 7 gets (0.3, -0.2). Over the eight sections in use
    // the magnitude peaks at about 0.64, in section 0, so it stays below 1.
    for (int k = 0; k < VZ_IIR_CAP_MAX; ++k) cap.coef[k] = {0.1f * float(k) - 0.4f, 0.5f - 0.1f * float(k)};
    // Four floats per section, as in IirAnalysis_CapFilter1, sized for the largest count the
    // struct can hold.
    float st[4 * VZ_IIR_CAP_MAX] = {};
    run_blocks(state, b, [&] { vz_iir_compevenfilters(st, b.in.data(), b.out.data(), b.aux.data(), kBlock, cap); });
}
BENCHMARK(IirAnalysis_CompEven)->ArgName("sections")->Arg(8);

// --------------------------------------------------------------- analysis

void IirAnalysis_Responses(benchmark::State& state) {
    vz_iir_cfN d;
    vz_iir_lpbutter(&d, 9, 1000.0f, kRate);
    vz_iir_cfNf c;
    vz_iir_lpbutterf(&c, 9, 1000.0f, kRate);
    float f = 10.0f;
    for (auto _ : state) {
        // Sweeps upwards in 1 % steps and restarts at 10 Hz after passing 20 kHz, about 764 steps
        // per sweep. The changing frequency keeps the calls from being folded into one; the time
        // reported covers all six.
        f = (f > 20000.0f) ? 10.0f : f * 1.01f;
        benchmark::DoNotOptimize(vz_iir_freqresponseN(kRate, f, d));
        benchmark::DoNotOptimize(vz_iir_phaseresponseN(kRate, f, d));
        benchmark::DoNotOptimize(vz_iir_groupdelayN(kRate, f, d));
        benchmark::DoNotOptimize(vz_iir_freqresponseNf(kRate, f, c));
        benchmark::DoNotOptimize(vz_iir_phaseresponseNf(kRate, f, c));
        benchmark::DoNotOptimize(vz_iir_groupdelayNf(kRate, f, c));
    }
}
BENCHMARK(IirAnalysis_Responses);

void IirAnalysis_RootPolynomial(benchmark::State& state) {
    // (x^2 + 1)(x - 2)(x + 3)(x - 0.5)(x^2 - x + 1)(x + 0.1)(x - 7)
    const double coef[10] = {-0.21, 1.447, -4.3369, 5.9, -3.56, 6.51, -6.51, 3.3, -1.5, 1.0};
    // Degree 9 means ten coefficients and nine roots, whose real and imaginary parts go to
    // separate arrays.
    double re[9], im[9];
    for (auto _ : state) {
        vz_iir_rootpolynomial(coef, 9, re, im);
        benchmark::DoNotOptimize(re);
        benchmark::DoNotOptimize(im);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(IirAnalysis_RootPolynomial);

void IirAnalysis_Factorization(benchmark::State& state) {
    vz_iir_cfN d;
    vz_iir_lpbutter(&d, 9, 4000.0f, kRate);
    vz_iir_cfNf out;
    for (auto _ : state) {
        // d stays the same throughout and out is overwritten, so every iteration factors the same
        // order-9 filter.
        vz_iir_factorization(&d, &out);
        benchmark::DoNotOptimize(&out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(IirAnalysis_Factorization);

// Times the branch split that IirAnalysis_CompOdd performs once during its set-up, here at order
// 9.
void IirAnalysis_ApOddTransform(benchmark::State& state) {
    vz_iir_cfNf cf;
    vz_iir_lpbutterf(&cf, 9, 6000.0f, kRate);
    vz_iir_apNf b1, b2;
    for (auto _ : state) {
        vz_iir_apoddtransform(&b1, &b2, cf);
        benchmark::DoNotOptimize(&b1);
        benchmark::DoNotOptimize(&b2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(IirAnalysis_ApOddTransform);

} // namespace
