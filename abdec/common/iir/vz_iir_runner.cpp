// Cascade runner: single-precision direct form I, one section over the whole
// block before the next, history kept in the caller's state record. Every
// section is evaluated in one fixed order of operations (compiled without
// contraction), so results are bit-identical across block splits and in place.
#include "abdec/common/iir/vz_iir.h"

#include "abdec/common/vz_fatal.h"

namespace {

void run_first(vz_iir_hist1* h, const vz_iir_cf1& c, const float* in, float* out, int n) {
    const float b0 = c.b0, b1 = c.b1, a1 = c.a1;
    float x1 = h->x1, y1 = h->y1;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        out[i] = y;
    }
    h->x1 = x1;
    h->y1 = y1;
}

void run_biquad(vz_iir_hist2* h, const vz_iir_cf2& c, const float* in, float* out, int n) {
    const float b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    float x1 = h->x1, x2 = h->x2, y1 = h->y1, y2 = h->y2;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        // y2 is subtracted before y1: the recursion through the previous
        // output is then one multiply and one subtraction per sample, which
        // is what bounds the speed of this loop.
        const float y = b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    h->x1 = x1;
    h->x2 = x2;
    h->y1 = y1;
    h->y2 = y2;
}

} // namespace

extern "C" void vz_iir_filterNf(vz_iir_stateNf* state, const float* in, float* out, int n, vz_iir_cfNf cf) {
    const unsigned N = (unsigned)cf.order;
    if (N > VZ_IIR_ORDER_MAX)
        vz_fatal(-1, "ERROR: %s: N > VZ_IIR_ORDER_MAX (%u, %d)\n", "vz_iir_filterNf", N, VZ_IIR_ORDER_MAX);
    if (N == 0 || n <= 0) return;
    const float* src = in;
    if (N & 1u) {
        run_first(&state->first, cf.first, src, out, n);
        src = out;
    }
    for (unsigned k = 0; k < N / 2; ++k) {
        run_biquad(&state->biquad[k], cf.biquad[k], src, out, n);
        src = out;
    }
}
