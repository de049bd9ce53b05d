// What the command line asked of the whole benchmark run, for benchmarks
// whose own work does not scale with Google Benchmark's iteration count.
#pragma once

namespace benchopts {

// --benchmark_min_time in seconds (0.5 when not given).
double minTime();

// True for short passes such as the CI smoke run (min_time below 0.1 s):
// benchmarks that replay fixed stretches of audio then take short ones.
inline bool quickRun() { return minTime() < 0.1; }

// Called once by main() before the benchmarks run.
void parseArguments(int argc, char** argv);

} // namespace benchopts
