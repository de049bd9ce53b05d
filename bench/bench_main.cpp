// Benchmark entry point: denormals are flushed, as on the audio thread.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

int main(int argc, char** argv) {
    _mm_setcsr(_mm_getcsr() | 0x8040u); // FTZ and DAZ
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
