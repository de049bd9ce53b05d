// The functions built on the four-lane primitives (vz_lanes4.h) and the band
// sums (vz_bandsum.h), run over arrays, once compiled with the lanes in use
// (SSE on x86-64) and once with the portable lanes, so one test can hold the
// two builds to the same bits.
#pragma once

namespace lanes4probe {

// n is a multiple of 4 throughout.
struct Build {
    bool sse; // the lanes are SSE registers
    void (*atan2)(const float* y, const float* x, float* out, int n);
    void (*sin)(const float* x, float* out, int n);
    void (*cos)(const float* x, float* out, int n);
    void (*sincos)(const float* x, float* c, float* s, int n);
    void (*round)(const float* x, float* out, int n);
    void (*clamp)(const float* x, const float* lo, const float* hi, float* out, int n);
    // Band b of npart over packed spectra: vz_band_pair, vz_band_quad,
    // vz_band_quad_slots.
    void (*bandPair)(const float* F, const float* B, const int* edges, int b, int npart, float sums[3]);
    void (*bandQuad)(const float* const* wxyz, const int* edges, int b, int npart, float sums[7]);
    void (*bandQuadSlots)(const float* const* wxyz, const int* edges, int b, int npart, float sums[7]);
};

extern const Build kInUse;
extern const Build kPortable;

} // namespace lanes4probe
