// Benchmark entry point: denormals are flushed, as on the audio thread.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstdlib>
#include <cstring>

#include "bench_options.h"

namespace benchopts {

namespace {
double gMinTime = 0.5;
}

double minTime() { return gMinTime; }

void parseArguments(int argc, char** argv) {
    const char flag[] = "--benchmark_min_time=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0) {
            const char* value = argv[i] + sizeof flag - 1;
            char* end = nullptr;
            const double v = std::strtod(value, &end);
            // "<n>x" asks for a number of iterations: as short as it gets.
            gMinTime = end != value && *end == 'x' ? 0.0 : v;
        }
}

} // namespace benchopts

int main(int argc, char** argv) {
    _mm_setcsr(_mm_getcsr() | 0x8040u); // FTZ and DAZ
    benchopts::parseArguments(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
