// First- and second-order low-pass, high-pass and shelves delivered as one
// biquad, in single precision. First-order designs are multiplied by
// (1 + z^-1)/(1 + z^-1); that pole on z = -1 is rounded onto or beyond the
// unit circle for more than half of all corners, and the rounding guard
// nudges a1 back inside by the smallest float steps.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>

#include "abdec/common/iir/vz_iir_guard.h"
#include "abdec/common/vz_math.h"

namespace {

const float kSqrt2F = 1.4142135f;

// tan(pi fc / fs) with fc limited to 0.49 fs.
float prewarp(float fc, float fs) { return tanf(VZ_PI_F * vz_iir_limit_corner(fc, fs) / fs); }

// cot(pi fc / fs) with the same limit, as the first-order shelves use it.
float cotangent(float fc, float fs) { return tanf(VZ_PI_F / 2.0f - VZ_PI_F * vz_iir_limit_corner(fc, fs) / fs); }

// 10^(|gain|/20): the product in single, the power in double.
float shelf_ratio(float gain) { return vz_db2lin_single(fabsf(gain)); }

void store(vz_iir_cf2* cf, float b0, float b1, float b2, float a1, float a2) {
    cf->b0 = b0;
    cf->b1 = b1;
    cf->b2 = b2;
    cf->a1 = a1;
    cf->a2 = a2;
    vz_iir_guard_biquad(cf);
}

void identity(vz_iir_cf2* cf) { store(cf, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }

// Stores num/den (unnormalised, ascending powers of z^-1) for a boost, or the
// inverse den/num for a cut: the cut is then the boost's exact reciprocal.
void store_shelf(vz_iir_cf2* cf, const float* num, const float* den, bool cut) {
    const float* top = cut ? den : num;
    const float* bottom = cut ? num : den;
    const float t = 1.0f / bottom[0];
    store(cf, top[0] * t, top[1] * t, top[2] * t, bottom[1] * t, bottom[2] * t);
}

} // namespace

extern "C" void vz_iir_lpbutter1(vz_iir_cf2* cf, float fc, float fs) {
    const float K = prewarp(fc, fs);
    const float d = 1.0f / (1.0f + K);
    store(cf, K * d, 2.0f * K * d, K * d, 2.0f * K * d, (K - 1.0f) * d);
}

extern "C" void vz_iir_hpbutter1(vz_iir_cf2* cf, float fc, float fs) {
    const float K = prewarp(fc, fs);
    const float d = 1.0f / (1.0f + K);
    store(cf, d, 0.0f, -d, 2.0f * K * d, (K - 1.0f) * d);
}

extern "C" void vz_iir_lpbutter2(vz_iir_cf2* cf, float fc, float fs) {
    const float K = prewarp(fc, fs);
    const float K2 = K * K;
    const float g = 1.0f / (1.0f + kSqrt2F * K + K2);
    store(cf, K2 * g, 2.0f * K2 * g, K2 * g, 2.0f * (K2 - 1.0f) * g, (1.0f - kSqrt2F * K + K2) * g);
}

extern "C" void vz_iir_hpbutter2(vz_iir_cf2* cf, float fc, float fs) {
    const float K = prewarp(fc, fs);
    const float K2 = K * K;
    const float g = 1.0f / (1.0f + kSqrt2F * K + K2);
    store(cf, g, -2.0f * g, g, 2.0f * (K2 - 1.0f) * g, (1.0f - kSqrt2F * K + K2) * g);
}

extern "C" void vz_iir_lfshelving1(vz_iir_cf2* cf, float fc, float gain, float fs) {
    if (gain == 0.0f) return identity(cf);
    const float a = cotangent(fc, fs);
    const float V = shelf_ratio(gain);
    const float num[3] = {a + V, 2.0f * V, V - a};
    const float den[3] = {a + 1.0f, 2.0f, 1.0f - a};
    store_shelf(cf, num, den, gain < 0.0f);
}

extern "C" void vz_iir_hfshelving1(vz_iir_cf2* cf, float fc, float gain, float fs) {
    if (gain == 0.0f) return identity(cf);
    const float a = cotangent(fc, fs);
    const float V = shelf_ratio(gain);
    const float num[3] = {V * a + 1.0f, 2.0f, 1.0f - V * a};
    const float den[3] = {a + 1.0f, 2.0f, 1.0f - a};
    store_shelf(cf, num, den, gain < 0.0f);
}

extern "C" void vz_iir_lfshelving2(vz_iir_cf2* cf, float fc, float gain, float fs) {
    if (gain == 0.0f) return identity(cf);
    const float K = prewarp(fc, fs);
    const float K2 = K * K;
    const float V = shelf_ratio(gain);
    const float s2V = sqrtf(V) * kSqrt2F;
    const float num[3] = {1.0f + s2V * K + V * K2, 2.0f * (V * K2 - 1.0f), 1.0f - s2V * K + V * K2};
    const float den[3] = {1.0f + kSqrt2F * K + K2, 2.0f * (K2 - 1.0f), 1.0f - kSqrt2F * K + K2};
    store_shelf(cf, num, den, gain < 0.0f);
}

extern "C" void vz_iir_hfshelving2(vz_iir_cf2* cf, float fc, float gain, float fs) {
    if (gain == 0.0f) return identity(cf);
    const float K = prewarp(fc, fs);
    const float K2 = K * K;
    const float V = shelf_ratio(gain);
    const float s2V = sqrtf(V) * kSqrt2F;
    const float num[3] = {V + s2V * K + K2, 2.0f * (K2 - V), V - s2V * K + K2};
    const float den[3] = {1.0f + kSqrt2F * K + K2, 2.0f * (K2 - 1.0f), 1.0f - kSqrt2F * K + K2};
    store_shelf(cf, num, den, gain < 0.0f);
}
