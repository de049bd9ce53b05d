// Helpers shared by the filter tests: double-precision frequency responses
// and pole radii of stored coefficient records, and a reproducible noise
// source.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>

#include "abdec/common/iir/vz_iir.h"

namespace iirtest {

using cplx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

inline cplx zinv(double f, double fs) { return std::polar(1.0, -2.0 * kPi * f / fs); }

inline cplx response(const vz_iir_cf1& s, cplx z1) {
    return (double(s.b0) + double(s.b1) * z1) / (1.0 + double(s.a1) * z1);
}

inline cplx response(const vz_iir_cf2& s, cplx z1) {
    return (double(s.b0) + z1 * (double(s.b1) + z1 * double(s.b2))) / (1.0 + z1 * (double(s.a1) + z1 * double(s.a2)));
}

// H(e^{j 2 pi f / fs}) of the cascade, in double on the stored floats.
inline cplx response(const vz_iir_cfNf& cf, double f, double fs) {
    const cplx z1 = zinv(f, fs);
    cplx h = 1.0;
    if (cf.order & 1) h *= response(cf.first, z1);
    for (int k = 0; k < cf.order / 2; ++k) h *= response(cf.biquad[k], z1);
    return h;
}

// H(e^{j 2 pi f / fs}) of a direct form, in double on the stored floats.
inline cplx response(const vz_iir_cfN& cf, double f, double fs) {
    const cplx z1 = zinv(f, fs);
    cplx num = 0.0, den = 0.0, zk = 1.0;
    for (int k = 0; k <= cf.order; ++k, zk *= z1) {
        num += double(cf.b[k]) * zk;
        den += (k == 0 ? 1.0 : double(cf.a[k - 1])) * zk;
    }
    return num / den;
}

// Largest pole radius of a biquad's denominator z^2 + a1 z + a2, from its
// roots (independent of the stability-triangle test the designers use).
inline double pole_radius(const vz_iir_cf2& s) {
    const double a1 = s.a1, a2 = s.a2;
    const double disc = a1 * a1 - 4.0 * a2;
    if (disc < 0.0) return std::sqrt(a2); // complex pair, |p|^2 = a2
    const double q = -0.5 * (a1 + std::copysign(std::sqrt(disc), a1));
    const double p1 = std::fabs(q); // larger root in magnitude
    const double p2 = (q != 0.0) ? std::fabs(a2 / q) : 0.0;
    return std::fmax(p1, p2);
}

// Largest pole radius of every section the record uses (0 for order 0).
inline double max_pole_radius(const vz_iir_cfNf& cf) {
    double r = 0.0;
    if (cf.order & 1) r = std::fabs(double(cf.first.a1));
    for (int k = 0; k < cf.order / 2; ++k) r = std::fmax(r, pole_radius(cf.biquad[k]));
    return r;
}

// xorshift32 noise, uniform in [-amplitude, amplitude).
struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed = 0x12345678u) : s(seed ? seed : 1u) {}
    float next(float amplitude) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return amplitude * (float(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
};

} // namespace iirtest
