// Transform timings: our forward + inverse pair against FFTW's r2c + c2r at
// the engine's transform sizes, and the short-time analysis + synthesis pair
// at the engine's frame geometries.
//
// The FFT comparison interleaves the two contenders in rounds of a few dozen
// pairs each, inside one process, so that load from elsewhere on the machine
// hits both alike; it reports the median of the per-round times (at least
// five rounds) as `ours_us` and `fftw_us` per pair, and `ratio` = ours / FFTW.
// BM_FFT_PairVsFFTW times the transforms of a plan, as the engine runs them
// (the widest kernel the processor runs, with the plan's stage table);
// BM_FFT_SSE2PairVsFFTW pins the SSE2 kernel, the one every x86-64
// processor gets, with the same table; BM_FFT_BareTablesPairVsFFTW times
// vz_fft and vz_ifft, which get the cosine and bit-reversal tables alone.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "abdec/common/vz_fft.h"
#include "abdec/common/vz_fft_kernels.h"
#include "fftw_plans.h"

namespace {

struct AlignedFree {
    void operator()(float* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<float[], AlignedFree>;

Buffer alignedBuffer(size_t n) {
    size_t bytes = (n * sizeof(float) + 31) / 32 * 32;
    float* p = static_cast<float*>(std::aligned_alloc(32, bytes));
    if (p == nullptr) std::abort();
    std::memset(p, 0, bytes);
    return Buffer(p);
}

void fillNoise(float* p, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i) p[i] = dist(rng);
}

// Everything one size needs, built once per process: FFTW's planning
// (fftw_plans.h) is slow and must stay out of every timed region.
struct FftRig {
    int N;
    vz_fft_plan plan{};
    Buffer in, spectrum, back;
    Buffer fin, fspectrum, fback;
    fftwf_plan r2c = nullptr, c2r = nullptr;

    explicit FftRig(int n)
        : N(n), in(alignedBuffer(n)), spectrum(alignedBuffer(n)), back(alignedBuffer(n)), fin(alignedBuffer(n)),
          fspectrum(alignedBuffer(n + 2)), fback(alignedBuffer(n)) {
        vz_frameparams fp{N / 4, N, N / 2};
        if (vz_fft_alloc(&plan, fp) != 0) std::abort();
        vz_fft_init(&plan, fp, 1);
        const fftwplans::Pair& plans = fftwplans::fastest(N);
        r2c = plans.r2c;
        c2r = plans.c2r;
        if (r2c == nullptr || c2r == nullptr) std::abort();
        fillNoise(in.get(), N, 1);
        std::memcpy(fin.get(), in.get(), N * sizeof(float));
    }
    ~FftRig() { vz_fft_release(&plan); }

    using Kernel = void (*)(const float*, float*, int, const float*, const int*, const float*);
    void oursPair(Kernel forward, Kernel inverse) {
        const float* stages = plan.costab + 5 * N / 4;
        forward(in.get(), spectrum.get(), N, plan.costab, plan.bitrev, stages);
        inverse(spectrum.get(), back.get(), N, plan.costab, plan.bitrev, stages);
        benchmark::ClobberMemory();
    }
    void fftwPair() {
        auto* fc = reinterpret_cast<fftwf_complex*>(fspectrum.get());
        fftwf_execute_dft_r2c(r2c, fin.get(), fc);
        fftwf_execute_dft_c2r(c2r, fc, fback.get());
        benchmark::ClobberMemory();
    }
};

FftRig& rig(int N) {
    static std::map<int, std::unique_ptr<FftRig>> rigs;
    auto& r = rigs[N];
    if (!r) r = std::make_unique<FftRig>(N);
    return *r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

template <typename Fn> double secondsPerCall(Fn&& fn, int calls) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) fn();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / calls;
}

constexpr int kPairsPerRound = 32;
constexpr size_t kMinRounds = 5;

// One benchmark iteration is one round of each contender; the reported time
// is that of our round (kPairsPerRound pairs), the counters are per pair.
void pairVsFftw(benchmark::State& state, FftRig::Kernel forward, FftRig::Kernel inverse) {
    FftRig& r = rig(static_cast<int>(state.range(0)));
    auto ours = [&] { r.oursPair(forward, inverse); };
    auto fftw = [&] { r.fftwPair(); };
    ours(); // warm caches and tables
    fftw();
    std::vector<double> oursT, fftwT;
    for (auto _ : state) {
        double a = secondsPerCall(ours, kPairsPerRound);
        double b = secondsPerCall(fftw, kPairsPerRound);
        oursT.push_back(a);
        fftwT.push_back(b);
        state.SetIterationTime(a * kPairsPerRound);
    }
    while (oursT.size() < kMinRounds) { // short runs still give a median of five
        oursT.push_back(secondsPerCall(ours, kPairsPerRound));
        fftwT.push_back(secondsPerCall(fftw, kPairsPerRound));
    }
    const double o = median(oursT), f = median(fftwT);
    state.counters["ours_us"] = o * 1e6;
    state.counters["fftw_us"] = f * 1e6;
    state.counters["ratio"] = o / f;
    state.counters["rounds"] = static_cast<double>(oursT.size());
}
// The plan's transforms, and vz_fft / vz_ifft, in the kernels' signature.
void planForward(const float* in, float* out, int N, const float* costab, const int* bitrev, const float*) {
    vz_fft_plan p{N / 4, N, N / 2, N / 4, nullptr, const_cast<int*>(bitrev), const_cast<float*>(costab)};
    vz_fft_planned(in, out, &p);
}
void planInverse(const float* in, float* out, int N, const float* costab, const int* bitrev, const float*) {
    vz_fft_plan p{N / 4, N, N / 2, N / 4, nullptr, const_cast<int*>(bitrev), const_cast<float*>(costab)};
    vz_ifft_planned(in, out, &p);
}
void bareForward(const float* in, float* out, int N, const float* costab, const int* bitrev, const float*) {
    vz_fft(in, out, N, costab, bitrev);
}
void bareInverse(const float* in, float* out, int N, const float* costab, const int* bitrev, const float*) {
    vz_ifft(in, out, N, costab, bitrev);
}

void BM_FFT_PairVsFFTW(benchmark::State& state) { pairVsFftw(state, planForward, planInverse); }
BENCHMARK(BM_FFT_PairVsFFTW)->Arg(1024)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kMicrosecond);

#if defined(__SSE2__)
void BM_FFT_SSE2PairVsFFTW(benchmark::State& state) {
    pairVsFftw(state, vz_fft_forward_sse2_staged, vz_fft_inverse_sse2_staged);
}
BENCHMARK(BM_FFT_SSE2PairVsFFTW)->Arg(1024)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kMicrosecond);
#endif

void BM_FFT_BareTablesPairVsFFTW(benchmark::State& state) { pairVsFftw(state, bareForward, bareInverse); }
BENCHMARK(BM_FFT_BareTablesPairVsFFTW)->Arg(1024)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Analysis + synthesis of one hop at the engine's geometries (by sample rate).
void BM_STFFT_Pair(benchmark::State& state) {
    struct G {
        int rate, H, W, N;
    };
    static const G geometries[] = {
        {44100, 441, 882, 1024},  {48000, 480, 960, 1024},    {88200, 882, 1764, 2048},
        {96000, 960, 1920, 2048}, {192000, 1920, 3840, 4096},
    };
    const G* g = nullptr;
    for (const G& c : geometries)
        if (c.rate == state.range(0)) g = &c;
    if (g == nullptr) {
        state.SkipWithError("unknown rate");
        return;
    }
    vz_frameparams fp{g->H, g->N, g->W};
    vz_fft_plan plan{};
    if (vz_fft_alloc(&plan, fp) != 0) {
        state.SkipWithError("allocation failed");
        return;
    }
    vz_fft_init(&plan, fp, 1);
    Buffer frame = alignedBuffer(g->W), ola = alignedBuffer(g->W), spectrum = alignedBuffer(g->N),
           scratch = alignedBuffer(g->N);
    fillNoise(frame.get(), g->W, 2);
    for (auto _ : state) {
        vz_stfft(frame.get(), spectrum.get(), scratch.get(), plan);
        vz_istfft(spectrum.get(), ola.get(), scratch.get(), plan);
        benchmark::ClobberMemory();
    }
    vz_fft_release(&plan);
    state.counters["N"] = g->N;
}
BENCHMARK(BM_STFFT_Pair)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
