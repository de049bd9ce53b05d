// FFTW plans for the benchmarks' references: the FFT pair comparison and the
// floor of a hop's transforms.
//
// FFTW_MEASURE picks its plan by timing candidate algorithms once, and on a
// shared machine that pick varies from one planning to the next: at 4096
// points, plannings in a row gave pairs between 9.4 and 14.9 us. A single
// planning therefore makes an unsteady yardstick, and one that tends to
// flatter whatever is compared with it. Here each size is planned several
// times from scratch (FFTW's wisdom forgotten in between, so that every
// planning measures anew), each resulting plan is timed over many short
// rounds, and the fastest real-to-complex and the fastest complex-to-real
// plan are kept for the rest of the process.
#pragma once

#include <fftw3.h>

namespace fftwplans {

// Out-of-place plans of size N, for arrays aligned as fftwf_alloc_* aligns
// them (run with fftwf_execute_dft_r2c / _c2r on the caller's arrays).
struct Pair {
    fftwf_plan r2c = nullptr;
    fftwf_plan c2r = nullptr;
};

// The fastest plans of `plannings` independent FFTW_MEASURE plannings of
// size N (one planning in quick runs), made on first use and kept for the
// process. Both plans are null when FFTW cannot plan the size.
const Pair& fastest(int N);

} // namespace fftwplans
