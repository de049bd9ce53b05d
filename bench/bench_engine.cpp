// Whole-engine costs: the hop at every output format, beamforming setting
// and rate; the worst single call at a small host block; the hop against
// the floor of its transforms; set-up, configuration update and the beam
// curves a display asks for; and a whole file through the renderer.
//
// The audio is A-format capsule noise at -20 dBFS RMS (independent per
// capsule), and every instance runs preset 0's configuration with bf_on
// set as the benchmark says.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "abdec/vz_abdec_QUON.h"
#include "bench_options.h"
#include "tools/render/circle_noise.h"
#include "tools/render/render_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Uniform noise of RMS 0.1 (-20 dBFS) from a fixed seed.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    uint32_t s = seed * 2654435761u + 1u;
    const float a = 0.1f * std::sqrt(3.0f);
    for (float& x : v) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        x = a * ((float)(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return v;
}

// An engine instance with the four capsule channels of input ready to
// stream: `frames` samples per channel, replayed cyclically by next().
struct EngineRig {
    vz_abdec_setup setup{};
    vz_abdec_config config{};
    vz_abdec_handle* engine = nullptr;
    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> output;
    std::vector<float*> in, out;
    size_t frames = 0, pos = 0;

    EngineRig(int outformat, int bf, float rate, int blocksize) {
        vz_abdec_defaultconfig(&setup, &config, 0);
        setup.samplerate = rate;
        setup.blocksize = blocksize;
        setup.informat = VZ_IN_AFORMAT;
        setup.outformat = outformat;
        config.bf_on = bf;
        if (vz_abdec_init(&engine, &setup, &config) != 0) return;
        frames = (size_t)setup.framesize * 64;
        for (uint32_t c = 0; c < 4; ++c) input.push_back(noise(frames + (size_t)blocksize, c + 1));
        output.assign((size_t)setup.nout, std::vector<float>((size_t)blocksize, 0.0f));
        in.resize(4);
        for (auto& ch : output) out.push_back(ch.data());
    }
    ~EngineRig() { vz_abdec_done(engine); }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    bool ok() const { return engine != nullptr; }

    // One vz_abdec_process_var call of n samples (n <= blocksize).
    void next(int n) {
        for (int c = 0; c < 4; ++c) in[c] = input[c].data() + pos;
        vz_abdec_process_var(engine, n, in.data(), out.data());
        pos += (size_t)n;
        if (pos >= frames) pos -= frames;
    }
};

// Seconds of audio to run before a measurement, and of a fixed stretch.
double warmupSeconds() { return benchopts::quickRun() ? 0.02 : 1.0; }
double stretchSeconds(double full) { return benchopts::quickRun() ? std::min(full, 0.2) : full; }

// ---------------------------------------------------------------- per hop

void BM_EngineHop(benchmark::State& state) {
    const int outformat = (int)state.range(0);
    const int bf = (int)state.range(1);
    const float rate = (float)state.range(2);
    EngineRig rig(outformat, bf, rate, 4096);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    const int hop = rig.setup.framesize;
    const long warmup = std::lround(warmupSeconds() * rate / hop);
    for (long i = 0; i < warmup; ++i) rig.next(hop);

    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        rig.next(hop);
        benchmark::ClobberMemory();
    }
    const double perHop = secondsSince(start) / (double)state.iterations();
    state.counters["us_per_hop"] = perHop * 1e6;
    state.counters["x_realtime"] = ((double)hop / rate) / perHop;
}

// --------------------------------------------------------------- worst call

// 64-sample host blocks at 48 kHz, 7.1.4 with beamforming: most calls only
// move samples, every seventh or eighth one runs a hop. Each call is timed
// on its own; the Time column shows the worst one.
void BM_EngineWorstCall(benchmark::State& state) {
    const int block = 64;
    EngineRig rig(VZ_OUT_7_1_4, 1, 48000.0f, block);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    const long warmup = std::lround(warmupSeconds() * 48000.0 / block);
    const size_t calls = (size_t)std::lround(stretchSeconds(10.0) * 48000.0 / block);
    std::vector<double> us(calls);
    for (auto _ : state) {
        for (long i = 0; i < warmup; ++i) rig.next(block);
        for (size_t i = 0; i < calls; ++i) {
            const Clock::time_point t = Clock::now();
            rig.next(block);
            us[i] = secondsSince(t) * 1e6;
        }
        state.SetIterationTime(*std::max_element(us.begin(), us.end()) * 1e-6);
    }
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    const auto quantile = [&](double q) {
        const size_t k = (size_t)std::ceil(q * (double)sorted.size());
        return sorted[std::min(sorted.size() - 1, k == 0 ? 0 : k - 1)];
    };
    double sum = 0.0;
    for (double v : us) sum += v;
    state.counters["max_us"] = sorted.back();
    state.counters["p999_us"] = quantile(0.999);
    state.counters["p99_us"] = quantile(0.99);
    state.counters["mean_us"] = sum / (double)us.size();
    state.counters["audio_s"] = (double)calls * block / 48000.0;
    state.counters["budget_us"] = 0.1 * block / 48000.0 * 1e6; // a tenth of the block's duration
}

// ------------------------------------------------------------------- floor

// The transforms a 7.1.4 hop cannot avoid: four forward (the capsules) and
// twelve inverse (the outputs) real transforms of 1024 points, by FFTW with
// its measured plans. FFTW's inverse real transform overwrites its input,
// so each one starts from a fresh copy of its spectrum (12 copies of 4 KiB,
// a few per cent of the total); repeated in place the values would overflow.
struct FftwFloor {
    static constexpr int N = 1024;
    static constexpr int kForward = 4, kInverse = 12;
    float* real[kForward + kInverse];
    fftwf_complex* spectrum[kForward];
    fftwf_complex* pristine[kInverse];
    fftwf_complex* work;
    fftwf_plan r2c = nullptr, c2r = nullptr;

    FftwFloor() {
        for (float*& r : real) r = fftwf_alloc_real(N);
        for (fftwf_complex*& s : spectrum) s = fftwf_alloc_complex(N / 2 + 1);
        for (fftwf_complex*& s : pristine) s = fftwf_alloc_complex(N / 2 + 1);
        work = fftwf_alloc_complex(N / 2 + 1);
        r2c = fftwf_plan_dft_r2c_1d(N, real[0], spectrum[0], FFTW_MEASURE);
        c2r = fftwf_plan_dft_c2r_1d(N, work, real[kForward], FFTW_MEASURE);
        // Planning overwrites the arrays; content is given afterwards.
        for (int i = 0; i < kForward + kInverse; ++i) {
            const std::vector<float> v = noise(N, 100 + i);
            std::copy(v.begin(), v.end(), real[i]);
        }
        for (int i = 0; i < kInverse; ++i) {
            const std::vector<float> v = noise(N + 2, 200 + i);
            for (int k = 0; k <= N / 2; ++k) {
                pristine[i][k][0] = v[2 * k];
                pristine[i][k][1] = k == 0 || k == N / 2 ? 0.0f : v[2 * k + 1];
            }
        }
    }
    ~FftwFloor() {
        fftwf_destroy_plan(r2c);
        fftwf_destroy_plan(c2r);
        for (float* r : real) fftwf_free(r);
        for (fftwf_complex* s : spectrum) fftwf_free(s);
        for (fftwf_complex* s : pristine) fftwf_free(s);
        fftwf_free(work);
    }
    void hop() {
        for (int i = 0; i < kForward; ++i) fftwf_execute_dft_r2c(r2c, real[i], spectrum[i]);
        for (int i = 0; i < kInverse; ++i) {
            std::memcpy(work, pristine[i], sizeof(fftwf_complex) * (N / 2 + 1));
            fftwf_execute_dft_c2r(c2r, work, real[kForward + i]);
        }
        benchmark::ClobberMemory();
    }
};

// Both contenders run in alternating rounds, so load from elsewhere on the
// machine hits them alike; the medians of the per-round times are reported.
void BM_EngineFloor(benchmark::State& state) {
    EngineRig rig(VZ_OUT_7_1_4, 1, 48000.0f, 4096);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    FftwFloor fftw;
    const int hop = rig.setup.framesize;
    const long warmup = std::lround(warmupSeconds() * 48000.0 / hop);
    for (long i = 0; i < warmup; ++i) rig.next(hop);
    const int rounds = benchopts::quickRun() ? 3 : 25;
    const int perRound = benchopts::quickRun() ? 2 : 40;
    std::vector<double> engineUs, fftUs;
    for (auto _ : state) {
        engineUs.clear();
        fftUs.clear();
        for (int r = 0; r < rounds; ++r) {
            Clock::time_point t = Clock::now();
            for (int i = 0; i < perRound; ++i) rig.next(hop);
            engineUs.push_back(secondsSince(t) * 1e6 / perRound);
            t = Clock::now();
            for (int i = 0; i < perRound; ++i) fftw.hop();
            fftUs.push_back(secondsSince(t) * 1e6 / perRound);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double e = median(engineUs), f = median(fftUs);
    state.counters["hop_us"] = e;
    state.counters["fftw16_us"] = f;
    state.counters["floor_ratio"] = e / f;
}

// ---------------------------------------------- control-thread operations

void BM_EngineInit(benchmark::State& state) {
    const int outformat = (int)state.range(0);
    const float rate = (float)state.range(1);
    vz_abdec_setup setup;
    vz_abdec_config config;
    vz_abdec_defaultconfig(&setup, &config, 0);
    setup.samplerate = rate;
    setup.blocksize = 512;
    setup.informat = VZ_IN_AFORMAT;
    setup.outformat = outformat;
    config.bf_on = 1;
    for (auto _ : state) {
        vz_abdec_handle* h = nullptr;
        if (vz_abdec_init(&h, &setup, &config) != 0) {
            state.SkipWithError("vz_abdec_init failed");
            return;
        }
        vz_abdec_done(h);
    }
}

// A rotation drag: every update turns the beams.
void BM_EngineUpdateConfig(benchmark::State& state) {
    EngineRig rig(VZ_OUT_7_1_4, 1, (float)state.range(0), 512);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    float rotation = 0.0f;
    for (auto _ : state) {
        rotation = rotation >= 170.0f ? -180.0f : rotation + 10.0f;
        rig.config.global_rotation = rotation;
        vz_abdec_updateconfig(rig.engine, &rig.config);
        benchmark::ClobberMemory();
    }
}

// The 361-point polar curves of every beam, as a display redraws them.
void BM_EngineBeamResponses361(benchmark::State& state) {
    EngineRig rig(VZ_OUT_7_1_4, 1, 48000.0f, 512);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    const float logrange = (float)state.range(0);
    static vz_abdec_beampoint points[361][20];
    for (auto _ : state) {
        for (int a = 0; a <= 360; ++a)
            vz_abdec_beamresponses(rig.engine, &rig.setup, &rig.config, points[a], logrange, (float)(a - 180));
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------- whole renders

// The renderer's own path: the circling-noise signal (FuMa) into 7.1.4 with
// beamforming, 512-sample blocks, engine set-up included.
void BM_EngineRenderCircle(benchmark::State& state) {
    const render::Audio in = render::makeCircleNoise(48000, stretchSeconds(4.0));
    render::Audio out;
    double audio = 0.0, busy = 0.0;
    for (auto _ : state) {
        vz_abdec_setup setup;
        vz_abdec_config config;
        vz_abdec_defaultconfig(&setup, &config, 0);
        setup.blocksize = 512;
        setup.informat = VZ_IN_FUMA;
        setup.outformat = VZ_OUT_7_1_4;
        config.bf_on = 1;
        render::EnginePtr engine;
        if (render::createEngine(setup, config, engine) != 0) {
            state.SkipWithError("vz_abdec_init failed");
            return;
        }
        const render::RenderStats s = render::renderBlocks(engine.get(), setup, in, 512, true, out);
        audio += s.audioSeconds;
        busy += s.seconds;
    }
    state.counters["x_realtime"] = busy > 0.0 ? audio / busy : 0.0;
}

} // namespace

BENCHMARK(BM_EngineHop)
    ->ArgNames({"outformat", "bf", "rate"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}, {44100, 48000, 96000, 192000}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineWorstCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineInit)
    ->ArgNames({"outformat", "rate"})
    ->ArgsProduct({{0, 9}, {48000, 192000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineUpdateConfig)->ArgNames({"rate"})->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineBeamResponses361)->ArgNames({"logrange"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRenderCircle)->Unit(benchmark::kMillisecond);
