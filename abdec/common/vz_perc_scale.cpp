// Per-band gains applied to a packed spectrum, interpolated linearly between
// band centres. The bins below the first centre and from the last centre up
// take constant gains; the segments between centres ramp
// (vz_perc_kernels.cpp).
#include "abdec/common/vz_perc.h"

#include "abdec/common/vz_perc_kernels.h"

namespace {

// Part c (0 real, 1 imaginary) of band j's gain.
inline float gain_part(const vz_perc_segments& s, bool complex, int j, int c) {
    const float v = s.gains[(complex ? 2 * j : j) + c];
    return s.levels ? s.levels[j] * v : v;
}

// The complex kernels of one form.
struct CplxKernels {
    void (*constant)(float* dst, const float* src, float gr, float gi, int n);
    void (*ramps)(float* dst, const float* src, vz_perc_segments* s);
};

const CplxKernels kChosen = {vz_perc_apply_cplx_const, vz_perc_ramps_cplx};

// Bins first .. first + n - 1 times band j's gain.
void apply_band_gain(float* dst, const float* src, const vz_perc_segments& s, bool complex, const CplxKernels& k, int j,
                     int first, int n) {
    if (complex)
        k.constant(dst + 2 * first, src + 2 * first, gain_part(s, true, j, 0), gain_part(s, true, j, 1), n);
    else
        vz_perc_apply_real_const(dst + 2 * first, src + 2 * first, gain_part(s, false, j, 0), n);
}

// DC, Nyquist and the bins below the first centre; leaves s at the first
// ramp.
void scale_prefix(float* dst, const float* src, vz_perc_segments& s, bool complex, const CplxKernels& kernels) {
    const int npart = s.npart;
    const int* edges = s.edges;
    // DC and Nyquist are real: they take the real parts of the first and
    // last bands' gains.
    dst[0] = src[0] * gain_part(s, complex, 0, 0);
    dst[1] = src[1] * gain_part(s, complex, npart - 1, 0);

    // Below the first centre: a leading run of one-bin bands gives each of
    // its bins its own band's gain; without such a run band 0's gain holds.
    if (edges[0] == 1) {
        int run = 1;
        while (run < npart && edges[run] == run + 1) ++run;
        if (s.levels) {
            for (int k = 1; k < run; ++k) apply_band_gain(dst, src, s, complex, kernels, k, k, 1);
        } else if (complex) {
            vz_perc_apply_cplx(dst + 2, src + 2, s.gains + 2, run - 1);
        } else {
            vz_perc_apply_real(dst + 2, src + 2, s.gains + 1, run - 1);
        }
        s.band = run;
        s.bin = run;
    } else {
        const int c0 = edges[0] / 2;
        apply_band_gain(dst, src, s, complex, kernels, 0, 1, c0 - 1);
        s.band = 1;
        s.bin = c0;
    }
}

// From the last centre up: the last band's gain.
void scale_suffix(float* dst, const float* src, const vz_perc_segments& s, bool complex, const CplxKernels& kernels) {
    apply_band_gain(dst, src, s, complex, kernels, s.npart - 1, s.bin, s.edges[s.npart - 1] - s.bin);
}

vz_perc_segments segments(const float* gains, const float* levels, int npart, const int* edges, const float* weights) {
    vz_perc_segments s;
    s.gains = gains;
    s.levels = levels;
    s.npart = npart;
    s.edges = edges;
    s.weights = weights;
    s.band = 1;
    s.bin = 1;
    return s;
}

void scale_bands(float* dst, const float* src, const float* gains, const float* levels, bool complex, int npart,
                 const int* edges, const float* weights, const CplxKernels& kernels = kChosen) {
    vz_perc_segments s = segments(gains, levels, npart, edges, weights);
    scale_prefix(dst, src, s, complex, kernels);
    if (complex)
        kernels.ramps(dst, src, &s);
    else
        vz_perc_ramps_real(dst, src, &s);
    scale_suffix(dst, src, s, complex, kernels);
}

// Three spectra in place, each with its own complex gains; the ramps of all
// three in one call.
void scale_bands3(float* const* spectra, const float* const* gains, int npart, const int* edges, const float* weights,
                  const CplxKernels& kernels, void (*ramps3)(float* const*, vz_perc_segments*)) {
    vz_perc_segments s[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = segments(gains[c], nullptr, npart, edges, weights);
        scale_prefix(spectra[c], spectra[c], s[c], true, kernels);
    }
    ramps3(spectra, s);
    for (int c = 0; c < 3; ++c) scale_suffix(spectra[c], spectra[c], s[c], true, kernels);
}

} // namespace

extern "C" void vz_perc_scalebands(float* dst, const float* src, const float* gains, int npart, const int* edges,
                                   const float* weights) {
    scale_bands(dst, src, gains, nullptr, false, npart, edges, weights);
}

extern "C" void vz_perc_scalebands_cplx(float* dst, const float* src, const float* gains, int npart, const int* edges,
                                        const float* weights) {
    scale_bands(dst, src, gains, nullptr, true, npart, edges, weights);
}

extern "C" void vz_perc_scalebands_cplx_eq(float* dst, const float* src, const float* gains, const float* levels,
                                           int npart, const int* edges, const float* weights) {
    scale_bands(dst, src, gains, levels, true, npart, edges, weights);
}

extern "C" void vz_perc_scalebands_cplx3(float* const* spectra, const float* const* gains, int npart, const int* edges,
                                         const float* weights) {
    scale_bands3(spectra, gains, npart, edges, weights, kChosen, vz_perc_ramps_cplx3);
}

extern "C" void vz_perc_scalebands_cplx3_form(float* const* spectra, const float* const* gains, int npart,
                                              const int* edges, const float* weights, int avx) {
    const CplxKernels sse2 = {vz_perc_apply_cplx_const_sse2, vz_perc_ramps_cplx_sse2};
    const CplxKernels wide = {vz_perc_apply_cplx_const_avx, vz_perc_ramps_cplx_avx};
    scale_bands3(spectra, gains, npart, edges, weights, avx ? wide : sse2,
                 avx ? vz_perc_ramps_cplx3_avx : vz_perc_ramps_cplx3_sse2);
}

extern "C" void vz_perc_scalebands_cplx_form(float* dst, const float* src, const float* gains, int npart,
                                             const int* edges, const float* weights, int avx) {
    const CplxKernels sse2 = {vz_perc_apply_cplx_const_sse2, vz_perc_ramps_cplx_sse2};
    const CplxKernels wide = {vz_perc_apply_cplx_const_avx, vz_perc_ramps_cplx_avx};
    scale_bands(dst, src, gains, nullptr, true, npart, edges, weights, avx ? wide : sse2);
}
