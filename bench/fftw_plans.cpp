#include "fftw_plans.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>

#include "bench_options.h"

namespace fftwplans {
namespace {

constexpr int kPlannings = 5;
constexpr int kRounds = 20;
constexpr int kRunsPerRound = 8;

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Arrays to plan and time on: FFTW_MEASURE overwrites them while planning,
// so their content is given before each timing.
struct Scratch {
    explicit Scratch(int n) : N(n) {
        real = fftwf_alloc_real((size_t)N);
        out = fftwf_alloc_real((size_t)N);
        spectrum = fftwf_alloc_complex((size_t)N / 2 + 1);
        work = fftwf_alloc_complex((size_t)N / 2 + 1);
    }
    ~Scratch() {
        fftwf_free(real);
        fftwf_free(out);
        fftwf_free(spectrum);
        fftwf_free(work);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return real && out && spectrum && work; }

    void fill() {
        uint32_t s = 12345u;
        for (int i = 0; i < N; ++i) {
            s = s * 1664525u + 1013904223u;
            real[i] = (float)(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
        }
    }

    int N;
    float *real = nullptr, *out = nullptr;
    fftwf_complex *spectrum = nullptr, *work = nullptr;
};

// Best round, per transform, of the forward plan and of the inverse plan
// (each inverse from a fresh copy of the spectrum: it overwrites its input,
// and the copy costs every candidate alike).
double forwardSeconds(fftwf_plan p, Scratch& s) {
    double best = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        const double t = threadSeconds();
        for (int i = 0; i < kRunsPerRound; ++i) fftwf_execute_dft_r2c(p, s.real, s.spectrum);
        best = std::min(best, (threadSeconds() - t) / kRunsPerRound);
    }
    return best;
}

double inverseSeconds(fftwf_plan p, Scratch& s) {
    const size_t bytes = sizeof(fftwf_complex) * ((size_t)s.N / 2 + 1);
    double best = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        const double t = threadSeconds();
        for (int i = 0; i < kRunsPerRound; ++i) {
            std::memcpy(s.work, s.spectrum, bytes);
            fftwf_execute_dft_c2r(p, s.work, s.out);
        }
        best = std::min(best, (threadSeconds() - t) / kRunsPerRound);
    }
    return best;
}

// Keeps the candidate when it is faster than the kept plan (or none is kept
// yet) and destroys the other one.
void keepFaster(fftwf_plan& kept, double& keptSeconds, fftwf_plan candidate, double seconds) {
    if (kept != nullptr && seconds >= keptSeconds) {
        fftwf_destroy_plan(candidate);
        return;
    }
    if (kept != nullptr) fftwf_destroy_plan(kept);
    kept = candidate;
    keptSeconds = seconds;
}

Pair plan(int N) {
    Pair best;
    Scratch s(N);
    if (!s.ok()) return best;
    const int plannings = benchopts::quickRun() ? 1 : kPlannings;
    double bestForward = 1e30, bestInverse = 1e30;
    for (int k = 0; k < plannings; ++k) {
        fftwf_forget_wisdom();
        fftwf_plan r2c = fftwf_plan_dft_r2c_1d(N, s.real, s.spectrum, FFTW_MEASURE);
        fftwf_plan c2r = fftwf_plan_dft_c2r_1d(N, s.work, s.out, FFTW_MEASURE);
        if (r2c == nullptr || c2r == nullptr) {
            if (r2c) fftwf_destroy_plan(r2c);
            if (c2r) fftwf_destroy_plan(c2r);
            continue;
        }
        s.fill();
        fftwf_execute_dft_r2c(r2c, s.real, s.spectrum);
        const double f = plannings > 1 ? forwardSeconds(r2c, s) : 0.0;
        const double b = plannings > 1 ? inverseSeconds(c2r, s) : 0.0;
        keepFaster(best.r2c, bestForward, r2c, f);
        keepFaster(best.c2r, bestInverse, c2r, b);
    }
    if (best.r2c == nullptr || best.c2r == nullptr) {
        if (best.r2c) fftwf_destroy_plan(best.r2c);
        if (best.c2r) fftwf_destroy_plan(best.c2r);
        best = Pair{};
    }
    return best;
}

// The plans of every size planned so far, destroyed as the process ends:
// they outlive every benchmark.
struct Cache {
    std::map<int, Pair> plans;
    ~Cache() {
        for (auto& entry : plans) {
            if (entry.second.r2c) fftwf_destroy_plan(entry.second.r2c);
            if (entry.second.c2r) fftwf_destroy_plan(entry.second.c2r);
        }
    }
};

} // namespace

const Pair& fastest(int N) {
    static Cache cache;
    auto found = cache.plans.find(N);
    if (found != cache.plans.end()) return found->second;
    return cache.plans.emplace(N, plan(N)).first->second;
}

} // namespace fftwplans
