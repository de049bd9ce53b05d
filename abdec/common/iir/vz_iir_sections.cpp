// Factored designers: Butterworth low/high-pass, low/high shelves and
// Linkwitz-Riley low/high-pass of order N as one first-order section (odd N)
// and floor(N/2) biquads. The section values come from the double-precision
// design shared with the direct forms; each section is rounded to float once
// and then passed through the rounding guard.
#include "abdec/common/iir/vz_iir.h"

#include "abdec/common/iir/vz_iir_guard.h"
#include "abdec/common/iir/vz_iir_section_values.h"
#include "abdec/common/vz_fatal.h"

namespace {

// The guard comes last because it is handed the float section, so it sees the rounded values.
void store_first(vz_iir_cf1* s, double b0, double b1, double a1) {
    s->b0 = (float)b0;
    s->b1 = (float)b1;
    s->a1 = (float)a1;
    vz_iir_guard_first(s);
}

void store_biquad(vz_iir_cf2* s, double b0, double b1, double b2, double a1, double a2) {
    s->b0 = (float)b0;
    s->b1 = (float)b1;
    s->b2 = (float)b2;
    s->a1 = (float)a1;
    s->a2 = (float)a2;
    vz_iir_guard_biquad(s);
}

// An order above the limit leaves cf untouched, its order field included. Slots that a smaller
// order does not use keep their old contents, so readers must go by cf->order.
void design(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs, vz_iir_family kind) {
    if (N > VZ_IIR_ORDER_MAX) return;
    vz_iir_section_values v;
    vz_iir_compute_sections(&v, kind, N, fc, gain, fs);
    if (v.order & 1u) store_first(&cf->first, v.first[0], v.first[1], v.first[2]);
    for (unsigned k = 0; k < v.order / 2; ++k) {
        const double* q = v.biquad[k];
        store_biquad(&cf->biquad[k], q[0], q[1], q[2], q[3], q[4]);
    }
    cf->order = (int32_t)N;
}

// Squares a Butterworth design of order N/2, so the 3 dB loss at the corner becomes 6 dB. N = 6
// gives M = 3: the squared first-order section is biquad 0, and the single order-3 biquad fills
// slots 1 and 2.
void linkwitz_riley(vz_iir_cfNf* cf, unsigned N, float fc, float fs, vz_iir_family kind, const char* name) {
    if (N & 1u) vz_fatal(-1, "ERROR: %s should only be called for even order filters (%u found)\n", name, N);
    if (N > VZ_IIR_ORDER_MAX - 1) return;
    const unsigned M = N / 2;
    vz_iir_cfNf half;
    design(&half, M, fc, 0.0f, fs, kind);
    unsigned next = 0;
    if (M & 1u) {
        // The squared first-order section becomes biquad 0.
        const double b0 = half.first.b0, b1 = half.first.b1, a1 = half.first.a1;
        // For odd M the squared high-pass is in antiphase with the low-pass at the corner;
        // negating it lets the two bands add up to an all-pass. With b0 = 0.5 and b1 = -0.5 the
        // numerator becomes -0.25, 0.5, -0.25.
        const double sign = (kind == VZ_IIR_FAMILY_HIGHPASS) ? -1.0 : 1.0;
        store_biquad(&cf->biquad[next++], sign * b0 * b0, sign * 2.0 * b0 * b1, sign * b1 * b1, 2.0 * a1, a1 * a1);
    }
    for (unsigned k = 0; k < M / 2; ++k) {
        cf->biquad[next++] = half.biquad[k];
        cf->biquad[next++] = half.biquad[k];
    }
    cf->order = (int32_t)N;
}

} // namespace

extern "C" void vz_iir_lpbutterf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    design(cf, N, fc, 0.0f, fs, VZ_IIR_FAMILY_LOWPASS);
}

extern "C" void vz_iir_hpbutterf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    design(cf, N, fc, 0.0f, fs, VZ_IIR_FAMILY_HIGHPASS);
}

// The gain in dB is shared out by section order: 12 dB at N = 3 puts 4 dB in the first-order
// section and 8 dB in the biquad.
extern "C" void vz_iir_lpshelvingf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs) {
    design(cf, N, fc, gain, fs, VZ_IIR_FAMILY_LOWSHELF);
}

extern "C" void vz_iir_hpshelvingf(vz_iir_cfNf* cf, unsigned N, float fc, float gain, float fs) {
    design(cf, N, fc, gain, fs, VZ_IIR_FAMILY_HIGHSHELF);
}

extern "C" void vz_iir_lplinkrileyf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    linkwitz_riley(cf, N, fc, fs, VZ_IIR_FAMILY_LOWPASS, "vz_iir_lplinkrileyf");
}

extern "C" void vz_iir_hplinkrileyf(vz_iir_cfNf* cf, unsigned N, float fc, float fs) {
    linkwitz_riley(cf, N, fc, fs, VZ_IIR_FAMILY_HIGHPASS, "vz_iir_hplinkrileyf");
}
