// Single-section, strided and direct-form runners. Each has its own loop with
// the history in locals and evaluates its equation in one fixed order
// (compiled without contraction), so a block split or an in-place call gives
// bit-identical results. The biquad runners subtract a2 y2 before a1 y1, as
// the cascade runner does: the recursion through the previous output is then
// one multiply and one subtraction per sample, and a biquad gives the same
// bits through either runner. The other runners sum left to right as written.
#include "abdec/common/iir/vz_iir.h"

#include "abdec/common/vz_fatal.h"

extern "C" void vz_iir_filter1(float* state, const float* in, float* out, int n, vz_iir_cf1 cf) {
    const float b0 = cf.b0, b1 = cf.b1, a1 = cf.a1;
    float x1 = state[0], y1 = state[1];
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = b0 * x + b1 * x1 - a1 * y1;
        out[i] = y;
        x1 = x;
        y1 = y;
    }
    state[0] = x1;
    state[1] = y1;
}

namespace {

// The biquad of vz_iir_filter2 and vz_iir_filter2_mch, every step samples
// apart; inlined with a constant step of 1 it is the contiguous loop.
inline void biquad_df1(float* state, const float* in, float* out, int n, long step, const vz_iir_cf2& cf) {
    const float b0 = cf.b0, b1 = cf.b1, b2 = cf.b2, a1 = cf.a1, a2 = cf.a2;
    float x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
    for (long i = 0, at = 0; i < n; ++i, at += step) {
        const float x = in[at];
        const float y = b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
        out[at] = y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    state[0] = x1;
    state[1] = x2;
    state[2] = y1;
    state[3] = y2;
}

} // namespace

extern "C" void vz_iir_filter2(float* state, const float* in, float* out, int n, vz_iir_cf2 cf) {
    biquad_df1(state, in, out, n, 1, cf);
}

extern "C" void vz_iir_filter3(float* state, const float* in, float* out, int n, vz_iir_cf3 cf) {
    const float b0 = cf.b0, b1 = cf.b1, b2 = cf.b2, b3 = cf.b3, a1 = cf.a1, a2 = cf.a2, a3 = cf.a3;
    float x1 = state[0], x2 = state[1], x3 = state[2], y1 = state[3], y2 = state[4], y3 = state[5];
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = b0 * x + b1 * x1 + b2 * x2 + b3 * x3 - a1 * y1 - a2 * y2 - a3 * y3;
        out[i] = y;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y3 = y2;
        y2 = y1;
        y1 = y;
    }
    state[0] = x1;
    state[1] = x2;
    state[2] = x3;
    state[3] = y1;
    state[4] = y2;
    state[5] = y3;
}

extern "C" void vz_iir_filter2_mch(float* state, const float* in, float* out, int n, int stride, vz_iir_cf2 cf) {
    biquad_df1(state, in, out, n, stride, cf);
}

namespace {

// Direct form I of a fixed order: the history lives in local arrays that the
// compiler keeps in registers, and only the first N entries of the record
// are read and written back.
template <int N> void direct_form(vz_iir_stateN* state, const float* in, float* out, int n, const vz_iir_cfN& cf) {
    float b[N + 1], a[N], x[N], y[N];
    for (int k = 0; k <= N; ++k) b[k] = cf.b[k];
    for (int k = 0; k < N; ++k) {
        a[k] = cf.a[k];
        x[k] = state->x[k];
        y[k] = state->y[k];
    }
    for (int i = 0; i < n; ++i) {
        const float xin = in[i];
        float acc = b[0] * xin;
        for (int k = 0; k < N; ++k) acc += b[k + 1] * x[k] - a[k] * y[k];
        out[i] = acc;
        for (int k = N - 1; k > 0; --k) {
            x[k] = x[k - 1];
            y[k] = y[k - 1];
        }
        x[0] = xin;
        y[0] = acc;
    }
    for (int k = 0; k < N; ++k) {
        state->x[k] = x[k];
        state->y[k] = y[k];
    }
}

// Order 0 has no history: a plain gain.
template <> void direct_form<0>(vz_iir_stateN*, const float* in, float* out, int n, const vz_iir_cfN& cf) {
    const float b0 = cf.b[0];
    for (int i = 0; i < n; ++i) out[i] = b0 * in[i];
}

} // namespace

extern "C" void vz_iir_filterN(vz_iir_stateN* state, const float* in, float* out, int n, vz_iir_cfN cf) {
    const unsigned N = (unsigned)cf.order;
    if (N > VZ_IIR_ORDER_MAX)
        vz_fatal(-1, "ERROR: %s: N > VZ_IIR_ORDER_MAX (%u, %d)\n", "vz_iir_filterN", N, VZ_IIR_ORDER_MAX);
    if (n <= 0) return;
    switch (N) {
    case 0: direct_form<0>(state, in, out, n, cf); break;
    case 1: direct_form<1>(state, in, out, n, cf); break;
    case 2: direct_form<2>(state, in, out, n, cf); break;
    case 3: direct_form<3>(state, in, out, n, cf); break;
    case 4: direct_form<4>(state, in, out, n, cf); break;
    case 5: direct_form<5>(state, in, out, n, cf); break;
    case 6: direct_form<6>(state, in, out, n, cf); break;
    case 7: direct_form<7>(state, in, out, n, cf); break;
    case 8: direct_form<8>(state, in, out, n, cf); break;
    default: direct_form<9>(state, in, out, n, cf); break;
    }
}

extern "C" void vz_iir_cfN_to_cfNf(vz_iir_cfNf* out, const vz_iir_cfN* in) {
    const int N = in->order;
    // Orders 7..9 need 11, 12 and 14 numerator values; b holds 10.
    if (N < 0 || N > 6) return;
    int ib = 0, ia = 0;
    if (N & 1) {
        out->first.b0 = in->b[ib++];
        out->first.b1 = in->b[ib++];
        out->first.a1 = in->a[ia++];
    }
    for (int k = 0; k < N / 2; ++k) {
        vz_iir_cf2* q = &out->biquad[k];
        q->b0 = in->b[ib++];
        q->b1 = in->b[ib++];
        q->b2 = in->b[ib++];
        q->a1 = in->a[ia++];
        q->a2 = in->a[ia++];
    }
}
