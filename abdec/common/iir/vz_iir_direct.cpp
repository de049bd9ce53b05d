// Direct-form designers: the sections of the factored designers, multiplied
// in double precision into one numerator and one denominator and rounded to
// float once.
#include "abdec/common/iir/vz_iir.h"

#include "abdec/common/iir/vz_iir_section_values.h"
#include "abdec/common/vz_fatal.h"

extern "C" void vz_iir_multpolynomial(double* out, int outdeg, const double* p, int pdeg, const double* q, int qdeg) {
    const int deg = pdeg + qdeg;
    if (outdeg < deg) vz_fatal(-1, "ERROR: %s: Invalid size\n", "vz_iir_multpolynomial");
    for (int j = 0; j <= deg; ++j) {
        const int lo = (j - qdeg > 0) ? j - qdeg : 0;
        const int hi = (j < pdeg) ? j : pdeg;
        double s = 0.0;
        for (int k = lo; k <= hi; ++k) s += p[k] * q[j - k];
        out[j] = s;
    }
}

namespace {

// Numerator and denominator of degree `deg` in ascending powers of z^-1.
struct Polynomials {
    int deg;
    double num[VZ_IIR_ORDER_MAX + 1];
    double den[VZ_IIR_ORDER_MAX + 1];
};

// Multiplies the polynomial of degree *deg in `acc` by the factor of degree
// fdeg (through a scratch copy: the product must not overlap its inputs).
void multiply_in(double* acc, int deg, const double* factor, int fdeg) {
    double copy[VZ_IIR_ORDER_MAX + 1];
    for (int i = 0; i <= deg; ++i) copy[i] = acc[i];
    vz_iir_multpolynomial(acc, VZ_IIR_ORDER_MAX, copy, deg, factor, fdeg);
}

void expand(Polynomials* poly, const vz_iir_section_values& v) {
    poly->deg = 0;
    poly->num[0] = 1.0;
    poly->den[0] = 1.0;
    if (v.order & 1u) {
        poly->num[0] = v.first[0];
        poly->num[1] = v.first[1];
        poly->den[1] = v.first[2];
        poly->deg = 1;
    }
    for (unsigned k = 0; k < v.order / 2; ++k) {
        const double* s = v.biquad[k];
        const double num[3] = {s[0], s[1], s[2]};
        const double den[3] = {1.0, s[3], s[4]};
        multiply_in(poly->num, poly->deg, num, 2);
        multiply_in(poly->den, poly->deg, den, 2);
        poly->deg += 2;
    }
}

void store(vz_iir_cfN* cf, const double* num, const double* den, int deg) {
    for (int i = 0; i <= deg; ++i) cf->b[i] = (float)num[i];
    for (int i = 1; i <= deg; ++i) cf->a[i - 1] = (float)den[i];
    cf->order = deg;
}

void design(vz_iir_cfN* cf, unsigned N, float fc, float gain, float fs, vz_iir_family kind) {
    if (N > VZ_IIR_ORDER_MAX) return;
    vz_iir_section_values v;
    vz_iir_compute_sections(&v, kind, N, fc, gain, fs);
    Polynomials poly;
    expand(&poly, v);
    store(cf, poly.num, poly.den, poly.deg);
}

void linkwitz_riley(vz_iir_cfN* cf, unsigned N, float fc, float fs, vz_iir_family kind, const char* name) {
    if (N & 1u) vz_fatal(-1, "ERROR: %s should only be called for even order filters (%u found)\n", name, N);
    if (N > VZ_IIR_ORDER_MAX - 1) return;
    const int M = (int)(N / 2);
    vz_iir_cfN half;
    design(&half, (unsigned)M, fc, 0.0f, fs, kind);
    double num[VZ_IIR_ORDER_MAX + 1], den[VZ_IIR_ORDER_MAX + 1];
    for (int i = 0; i <= M; ++i) num[i] = half.b[i];
    den[0] = 1.0;
    for (int i = 1; i <= M; ++i) den[i] = half.a[i - 1];
    double num2[VZ_IIR_ORDER_MAX + 1], den2[VZ_IIR_ORDER_MAX + 1];
    vz_iir_multpolynomial(num2, VZ_IIR_ORDER_MAX, num, M, num, M);
    vz_iir_multpolynomial(den2, VZ_IIR_ORDER_MAX, den, M, den, M);
    // Negated when M is odd, so that the crossover pair sums to an allpass
    // (the squared odd high-pass is in phase opposition to the low-pass).
    if (kind == VZ_IIR_FAMILY_HIGHPASS && (M & 1))
        for (int i = 0; i <= 2 * M; ++i) num2[i] = -num2[i];
    store(cf, num2, den2, 2 * M);
}

} // namespace

extern "C" void vz_iir_lpbutter(vz_iir_cfN* cf, unsigned N, float fc, float fs) {
    design(cf, N, fc, 0.0f, fs, VZ_IIR_FAMILY_LOWPASS);
}

extern "C" void vz_iir_hpbutter(vz_iir_cfN* cf, unsigned N, float fc, float fs) {
    design(cf, N, fc, 0.0f, fs, VZ_IIR_FAMILY_HIGHPASS);
}

extern "C" void vz_iir_lpshelving(vz_iir_cfN* cf, unsigned N, float fc, float gain, float fs) {
    design(cf, N, fc, gain, fs, VZ_IIR_FAMILY_LOWSHELF);
}

extern "C" void vz_iir_hpshelving(vz_iir_cfN* cf, unsigned N, float fc, float gain, float fs) {
    design(cf, N, fc, gain, fs, VZ_IIR_FAMILY_HIGHSHELF);
}

extern "C" void vz_iir_lplinkriley(vz_iir_cfN* cf, unsigned N, float fc, float fs) {
    linkwitz_riley(cf, N, fc, fs, VZ_IIR_FAMILY_LOWPASS, "vz_iir_lplinkriley");
}

extern "C" void vz_iir_hplinkriley(vz_iir_cfN* cf, unsigned N, float fc, float fs) {
    linkwitz_riley(cf, N, fc, fs, VZ_IIR_FAMILY_HIGHPASS, "vz_iir_hplinkriley");
}
