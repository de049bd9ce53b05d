/*
 * Internal kernels of the per-band gain functions (vz_perc_scalebands and
 * its complex variants).
 *
 * Spectra are packed (2 floats per bin). `dst` and `src` either are the same
 * pointer or do not overlap. Every output float is computed with exactly the
 * single-precision operations of a plain bin-by-bin loop: real gains
 * y = x g per float; complex gains (re, im) yr = xr gr - xi gi,
 * yi = xr gi + xi gr.
 */
#ifndef VZ_PERC_KERNELS_H
#define VZ_PERC_KERNELS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bins 0 .. n-1 of dst/src (n <= 0: nothing) times gains: */
void vz_perc_apply_real(float* dst, const float* src, const float* gain, int n);        /* gain[k] */
void vz_perc_apply_real_const(float* dst, const float* src, float g, int n);            /* g */
void vz_perc_apply_cplx(float* dst, const float* src, const float* gain, int n);        /* gain[2k], gain[2k+1] */
void vz_perc_apply_cplx_const(float* dst, const float* src, float gr, float gi, int n); /* (gr, gi) */

/*
 * The interpolation segments of a layout, in bin order. The segment of band
 * j runs from the first bin not yet scaled (the previous centre) up to band
 * j's centre c_j = (edges[j-1] + edges[j]) / 2, exclusive; its gain starts at
 * band j-1's and grows by d = (g_j - g_(j-1)) weights[j], added before each
 * bin is scaled. A segment without bins leaves the position where it is.
 */
typedef struct vz_perc_segments {
    const float* gains;  /* 1 (real) or 2 (re, im) floats per band */
    const float* levels; /* real level per band multiplying its gain, or null */
    int npart;
    const int* edges;
    const float* weights;
    int band; /* band j of the next segment, >= 1 */
    int bin;  /* first bin not yet scaled */
} vz_perc_segments;

/* Scales every remaining segment; afterwards `bin` is the last centre (the
 * first bin of the tail) and `band` is npart. */
void vz_perc_ramps_real(float* dst, const float* src, vz_perc_segments* s);
void vz_perc_ramps_cplx(float* dst, const float* src, vz_perc_segments* s);

/* The forms behind vz_perc_apply_cplx_const and vz_perc_ramps_cplx: SSE2
 * (or plain loops where there is none) and AVX, the latter only where
 * vz_cpu_avx() is 1 and never under VZ_PERC_PLAIN_KERNELS. Same bits. */
void vz_perc_apply_cplx_const_sse2(float* dst, const float* src, float gr, float gi, int n);
void vz_perc_apply_cplx_const_avx(float* dst, const float* src, float gr, float gi, int n);
void vz_perc_ramps_cplx_sse2(float* dst, const float* src, vz_perc_segments* s);
void vz_perc_ramps_cplx_avx(float* dst, const float* src, vz_perc_segments* s);

/* The complex ramps of three spectra in place, spectra[c] with s[c], whose
 * gains differ (no levels) while band and bin agree; all three advance.
 * Chosen form, SSE2 (each spectrum in turn) and AVX (one pass over the
 * bins, only where vz_cpu_avx() is 1). Same bits as vz_perc_ramps_cplx on
 * each spectrum. */
void vz_perc_ramps_cplx3(float* const* spectra, vz_perc_segments* s);
void vz_perc_ramps_cplx3_sse2(float* const* spectra, vz_perc_segments* s);
void vz_perc_ramps_cplx3_avx(float* const* spectra, vz_perc_segments* s);

/* vz_perc_scalebands_cplx3 with the SSE2 (avx 0) or the AVX kernels (avx 1,
 * only where vz_cpu_avx() is 1), for tests of both. */
void vz_perc_scalebands_cplx3_form(float* const* spectra, const float* const* gains, int npart, const int* edges,
                                   const float* weights, int avx);

/* vz_perc_scalebands_cplx with the SSE2 (avx 0) or the AVX kernels (avx 1,
 * only where vz_cpu_avx() is 1), for tests of both. */
void vz_perc_scalebands_cplx_form(float* dst, const float* src, const float* gains, int npart, const int* edges,
                                  const float* weights, int avx);

#ifdef __cplusplus
}
#endif

#endif /* VZ_PERC_KERNELS_H */
