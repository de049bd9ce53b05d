// Whole-engine costs: the hop at every output format, beamforming setting
// and rate, each against the floor of its own transforms; the distribution
// of single calls at a small host block; set-up, configuration update and
// the beam curves a display asks for; and a whole file through the renderer.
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
#include <ctime>
#include <sys/resource.h>
#include <vector>

#include "abdec/vz_abdec_QUON.h"
#include "bench_options.h"
#include "fftw_plans.h"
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

// ------------------------------------------------------------------- floor

// The transforms a hop cannot avoid, done by FFTW with its fastest measured
// plans (fftw_plans.h):
// one real-to-complex transform per input channel and one complex-to-real
// per synthesised output channel (7.1.4: 4 and 12), of the instance's FFT
// size. FFTW's inverse real transform overwrites its input, so each one
// starts from a fresh copy of its spectrum (a few per cent of the total);
// repeated in place the values would overflow.
class FftwFloor {
public:
    FftwFloor(int n, int forward, int inverse) : N(n) {
        const fftwplans::Pair& plans = fftwplans::fastest(N);
        r2c = plans.r2c;
        c2r = plans.c2r;
        for (int i = 0; i < forward + inverse; ++i) real.push_back(fftwf_alloc_real((size_t)N));
        for (int i = 0; i < forward; ++i) spectrum.push_back(fftwf_alloc_complex((size_t)N / 2 + 1));
        for (int i = 0; i < inverse; ++i) pristine.push_back(fftwf_alloc_complex((size_t)N / 2 + 1));
        work = fftwf_alloc_complex((size_t)N / 2 + 1);
        for (size_t i = 0; i < real.size(); ++i) {
            const std::vector<float> v = noise((size_t)N, 100 + (uint32_t)i);
            std::copy(v.begin(), v.end(), real[i]);
        }
        for (size_t i = 0; i < pristine.size(); ++i) {
            const std::vector<float> v = noise((size_t)N + 2, 200 + (uint32_t)i);
            for (int k = 0; k <= N / 2; ++k) {
                pristine[i][k][0] = v[2 * (size_t)k];
                pristine[i][k][1] = k == 0 || k == N / 2 ? 0.0f : v[2 * (size_t)k + 1];
            }
        }
    }
    ~FftwFloor() {
        for (float* r : real) fftwf_free(r);
        for (fftwf_complex* s : spectrum) fftwf_free(s);
        for (fftwf_complex* s : pristine) fftwf_free(s);
        fftwf_free(work);
    }
    FftwFloor(const FftwFloor&) = delete;
    FftwFloor& operator=(const FftwFloor&) = delete;

    bool ok() const { return r2c != nullptr && c2r != nullptr; }

    void hop() {
        const size_t forward = spectrum.size();
        for (size_t i = 0; i < forward; ++i) fftwf_execute_dft_r2c(r2c, real[i], spectrum[i]);
        for (size_t i = 0; i < pristine.size(); ++i) {
            std::memcpy(work, pristine[i], sizeof(fftwf_complex) * ((size_t)N / 2 + 1));
            fftwf_execute_dft_c2r(c2r, work, real[forward + i]);
        }
        benchmark::ClobberMemory();
    }

private:
    int N;
    std::vector<float*> real;
    std::vector<fftwf_complex*> spectrum, pristine;
    fftwf_complex* work = nullptr;
    fftwf_plan r2c = nullptr, c2r = nullptr;
};

// Inverse transforms a hop of this set-up runs: one per output channel (the
// LFE's included), one per beam for the re-encoded layouts.
int inverseTransforms(const vz_abdec_setup& setup) { return setup.outformat >= 10 ? setup.nbeams : setup.nout; }

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---------------------------------------------------------------- per hop

// One hop through vz_abdec_process_var against the FFTW floor of the same
// hop. Both run in short alternating rounds (about half a millisecond of
// engine work each), so load from elsewhere on the machine hits them alike;
// each round's time is this thread's CPU time. A shared machine slows some
// rounds down several times over, so the best round of each stands for the
// machine at rest: us_per_hop (also the Time column), x_realtime, floor_us
// and floor_ratio = us_per_hop / floor_us come from the best rounds,
// median_ratio from the medians.
void BM_EngineHop(benchmark::State& state) {
    const int outformat = (int)state.range(0);
    const int bf = (int)state.range(1);
    const float rate = (float)state.range(2);
    EngineRig rig(outformat, bf, rate, 4096);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    FftwFloor floor(rig.setup.fftsize, rig.setup.nin, inverseTransforms(rig.setup));
    if (!floor.ok()) {
        state.SkipWithError("FFTW planning failed");
        return;
    }
    const int hop = rig.setup.framesize;
    const long warmup = std::lround(warmupSeconds() * rate / hop);
    for (long i = 0; i < warmup; ++i) rig.next(hop);
    floor.hop();

    // Rounds of about 0.5 ms of engine work each.
    double t = threadSeconds();
    for (int i = 0; i < 4; ++i) rig.next(hop);
    const double estimate = (threadSeconds() - t) / 4.0;
    const int perRound = (int)std::min(100.0, std::max(2.0, 0.5e-3 / std::max(estimate, 1e-9)));
    const int rounds = benchopts::quickRun() ? 3 : 101;

    std::vector<double> engineUs, floorUs;
    for (auto _ : state) {
        engineUs.clear();
        floorUs.clear();
        for (int r = 0; r < rounds; ++r) {
            t = threadSeconds();
            for (int i = 0; i < perRound; ++i) rig.next(hop);
            engineUs.push_back((threadSeconds() - t) * 1e6 / perRound);
            t = threadSeconds();
            for (int i = 0; i < perRound; ++i) floor.hop();
            floorUs.push_back((threadSeconds() - t) * 1e6 / perRound);
        }
        state.SetIterationTime(*std::min_element(engineUs.begin(), engineUs.end()) * 1e-6);
    }
    const double e = *std::min_element(engineUs.begin(), engineUs.end());
    const double f = *std::min_element(floorUs.begin(), floorUs.end());
    state.counters["us_per_hop"] = e;
    state.counters["x_realtime"] = ((double)hop / rate) / (e * 1e-6);
    state.counters["floor_us"] = f;
    state.counters["floor_ratio"] = e / f;
    state.counters["median_ratio"] = median(engineUs) / median(floorUs);
}

// ------------------------------------------------------------- single calls

// 64-sample host blocks, 7.1.4 with beamforming, at the rate given: most
// calls only move samples, every 7.5th (48 kHz) or 30th (192 kHz) one runs a
// hop. After a second of warm-up each of at least 20,000 calls is timed on
// its own (wall clock); the counters give their mean, p99, p99.9 and
// maximum, the host's callback period and p99.9 as a share of it. The Time
// column shows p99.9. Before the warm-up, first_hop_us and first_hop_faults
// give the first call that runs a hop after set-up and the page faults this
// thread took in it: set-up writes every page of the engine's storage, so
// a first hop finds it in place and costs only its cold caches. (Run one
// rate alone to see them: memory that earlier benchmarks of the process
// gave back is handed out again without faults.)
void BM_EngineCallTimes(benchmark::State& state) {
    const int block = 64;
    const float rate = (float)state.range(0);
    EngineRig rig(VZ_OUT_7_1_4, 1, rate, block);
    if (!rig.ok()) {
        state.SkipWithError("vz_abdec_init failed");
        return;
    }
    const long warmup = std::lround(warmupSeconds() * rate / block);
    const size_t calls = benchopts::quickRun() ? 2000 : 20000;
    std::vector<double> us(calls);
    double firstHopUs = 0.0, firstHopFaults = 0.0;
    for (int filled = 0; filled < rig.setup.framesize; filled += block) {
        rusage before, after;
        getrusage(RUSAGE_THREAD, &before);
        const Clock::time_point t = Clock::now();
        rig.next(block);
        firstHopUs = secondsSince(t) * 1e6;
        getrusage(RUSAGE_THREAD, &after);
        firstHopFaults = (double)(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt);
    }
    for (auto _ : state) {
        for (long i = 0; i < warmup; ++i) rig.next(block);
        for (size_t i = 0; i < calls; ++i) {
            const Clock::time_point t = Clock::now();
            rig.next(block);
            us[i] = secondsSince(t) * 1e6;
        }
    }
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    const auto quantile = [&](double q) {
        const size_t k = (size_t)std::ceil(q * (double)sorted.size());
        return sorted[std::min(sorted.size() - 1, k == 0 ? 0 : k - 1)];
    };
    double sum = 0.0;
    for (double v : us) sum += v;
    const double period = block / (double)rate * 1e6;
    state.SetIterationTime(quantile(0.999) * 1e-6);
    state.counters["calls"] = (double)calls;
    state.counters["mean_us"] = sum / (double)us.size();
    state.counters["p99_us"] = quantile(0.99);
    state.counters["p999_us"] = quantile(0.999);
    state.counters["max_us"] = sorted.back();
    state.counters["period_us"] = period;
    state.counters["p999_pct"] = 100.0 * quantile(0.999) / period;
    state.counters["first_hop_us"] = firstHopUs;
    state.counters["first_hop_faults"] = firstHopFaults;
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
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCallTimes)
    ->ArgNames({"rate"})
    ->Arg(48000)
    ->Arg(192000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineInit)
    ->ArgNames({"outformat", "rate"})
    ->ArgsProduct({{0, 9}, {48000, 192000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineUpdateConfig)->ArgNames({"rate"})->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineBeamResponses361)->ArgNames({"logrange"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRenderCircle)->Unit(benchmark::kMillisecond);
