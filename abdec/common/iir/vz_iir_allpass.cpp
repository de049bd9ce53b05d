// Allpass runners (real first and second order, complex first order), their
// cascades, and the doubly complementary low-/high-pass pairs built from two
// allpass branches.
//
// Every section evaluates one fixed expression per sample (compiled without
// contraction), so results do not depend on block splits. In a second-order
// section the term through y1 is added last: it alone feeds the next
// sample's recursion, which then costs one subtraction, one multiply and one
// addition. Cascades run all their sections per sample rather than section
// by section (the complex cascade as a vector wavefront, see
// vz_iir_cap_cascade.cpp): each section sees exactly the same inputs either
// way, but the recursions of the sections then overlap in flight instead of
// queueing.
#include "abdec/common/iir/vz_iir.h"

#include "abdec/common/iir/vz_iir_cap_cascade.h"

namespace {

// First order, history {x1, y1}.
struct Ap1 {
    float a, x1, y1;
    float step(float x) {
        const float y = x1 + a * (x - y1);
        x1 = x;
        y1 = y;
        return y;
    }
};

// Second order, history {x1, x2, y1, y2}.
struct Ap2 {
    float a1, a2, x1, x2, y1, y2;
    float step(float x) {
        const float y = x2 + a2 * (x - y2) + a1 * (x1 - y1);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

Ap1 load1(const float* h, float a) { return Ap1{a, h[0], h[1]}; }
void save1(float* h, const Ap1& s) {
    h[0] = s.x1;
    h[1] = s.y1;
}
Ap2 load2(const float* h, float a1, float a2) { return Ap2{a1, a2, h[0], h[1], h[2], h[3]}; }
void save2(float* h, const Ap2& s) {
    h[0] = s.x1;
    h[1] = s.x2;
    h[2] = s.y1;
    h[3] = s.y2;
}

} // namespace

extern "C" void vz_iir_apfilter1(float* state, const float* in, float* out, int n, float a) {
    Ap1 s = load1(state, a);
    for (int i = 0; i < n; ++i) out[i] = s.step(in[i]);
    save1(state, s);
}

extern "C" void vz_iir_apfilter2(float* state, const float* in, float* out, int n, vz_iir_ap2 coef) {
    Ap2 s = load2(state, coef.a1, coef.a2);
    for (int i = 0; i < n; ++i) out[i] = s.step(in[i]);
    save2(state, s);
}

extern "C" void vz_iir_apfilter12(float* state1, float* state2, const float* in, float* out, int n, float a,
                                  vz_iir_ap2 coef) {
    Ap1 s1 = load1(state1, a);
    Ap2 s2 = load2(state2, coef.a1, coef.a2);
    for (int i = 0; i < n; ++i) out[i] = s2.step(s1.step(in[i]));
    save1(state1, s1);
    save2(state2, s2);
}

extern "C" void vz_iirapfilter22(const float* coef, float** cursor, const float* in, float* out, int n) {
    float* h = *cursor; // {x1, x2, m1, m2, y1, y2}
    Ap2 s1 = {coef[0], coef[1], h[0], h[1], h[2], h[3]};
    Ap2 s2 = {coef[2], coef[3], h[2], h[3], h[4], h[5]};
    for (int i = 0; i < n; ++i) out[i] = s2.step(s1.step(in[i]));
    // The first section's outputs are the second's inputs: s1.y and s2.x
    // hold the same values.
    h[0] = s1.x1;
    h[1] = s1.x2;
    h[2] = s1.y1;
    h[3] = s1.y2;
    h[4] = s2.y1;
    h[5] = s2.y2;
    *cursor = h + 6;
}

namespace {

// Complex first order y = conj(a) x + x1 - a y1, history {x1 re, y1 re,
// x1 im, y1 im}. step() overwrites (re, im) with the output.
struct Cap1 {
    float ar, ai, x1r, y1r, x1i, y1i;
    void step(float& re, float& im) {
        const float xr = re, xi = im;
        const float yr = (ar * xr + ai * xi) + x1r - (ar * y1r - ai * y1i);
        const float yi = (ar * xi - ai * xr) + x1i - (ar * y1i + ai * y1r);
        x1r = xr;
        x1i = xi;
        y1r = yr;
        y1i = yi;
        re = yr;
        im = yi;
    }
};

Cap1 loadc(const float* h, float ar, float ai) { return Cap1{ar, ai, h[0], h[1], h[2], h[3]}; }
void savec(float* h, const Cap1& s) {
    h[0] = s.x1r;
    h[1] = s.y1r;
    h[2] = s.x1i;
    h[3] = s.y1i;
}

} // namespace

extern "C" void vz_iir_capfilter1(float* state, const float* in_re, const float* in_im, float* out_re, float* out_im,
                                  int n, float a_re, float a_im) {
    Cap1 s = loadc(state, a_re, a_im);
    for (int i = 0; i < n; ++i) {
        float re = in_re[i], im = in_im[i];
        s.step(re, im);
        out_re[i] = re;
        out_im[i] = im;
    }
    savec(state, s);
}

// ------------------------------------------------ complementary pairs

namespace {

// Branch 1 (first order and S1 sections) and branch 2 (S2 sections) per
// sample, then the half sum and half difference.
template <int S1, int S2>
void odd_pair(vz_iir_stateNf* state1, vz_iir_stateNf* state2, const float* in, float* lp, float* hp, int n,
              const vz_iir_apNf& b1, const vz_iir_apNf& b2) {
    Ap1 f = load1(&state1->first.x1, b1.first);
    Ap2 u[S1 > 0 ? S1 : 1], v[S2 > 0 ? S2 : 1];
    for (int k = 0; k < S1; ++k) u[k] = load2(&state1->biquad[k].x1, b1.section[k].a1, b1.section[k].a2);
    for (int k = 0; k < S2; ++k) v[k] = load2(&state2->biquad[k].x1, b2.section[k].a1, b2.section[k].a2);
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        float A1 = f.step(x);
        for (int k = 0; k < S1; ++k) A1 = u[k].step(A1);
        float A2 = x;
        for (int k = 0; k < S2; ++k) A2 = v[k].step(A2);
        lp[i] = (A1 + A2) * 0.5f;
        hp[i] = (A1 - A2) * 0.5f;
    }
    save1(&state1->first.x1, f);
    for (int k = 0; k < S1; ++k) save2(&state1->biquad[k].x1, u[k]);
    for (int k = 0; k < S2; ++k) save2(&state2->biquad[k].x1, v[k]);
}

typedef void (*OddPair)(vz_iir_stateNf*, vz_iir_stateNf*, const float*, float*, float*, int, const vz_iir_apNf&,
                        const vz_iir_apNf&);

template <int S1> OddPair odd_pair_for(int s2) {
    switch (s2) {
    case 0: return odd_pair<S1, 0>;
    case 1: return odd_pair<S1, 1>;
    case 2: return odd_pair<S1, 2>;
    case 3: return odd_pair<S1, 3>;
    default: return odd_pair<S1, 4>;
    }
}

OddPair odd_pair_for(int s1, int s2) {
    switch (s1) {
    case 0: return odd_pair_for<0>(s2);
    case 1: return odd_pair_for<1>(s2);
    case 2: return odd_pair_for<2>(s2);
    case 3: return odd_pair_for<3>(s2);
    default: return odd_pair_for<4>(s2);
    }
}

int clamp_sections(int s) { return s < 0 ? 0 : (s > VZ_IIR_NBIQUADS ? VZ_IIR_NBIQUADS : s); }

} // namespace

extern "C" void vz_iir_compoddfilters(vz_iir_stateNf* state1, vz_iir_stateNf* state2, const float* in, float* lp,
                                      float* hp, int n, vz_iir_apNf branch1, vz_iir_apNf branch2) {
    if (n <= 0) return;
    const int s1 = clamp_sections((branch1.order - 1) / 2), s2 = clamp_sections(branch2.order / 2);
    odd_pair_for(s1, s2)(state1, state2, in, lp, hp, n, branch1, branch2);
}

extern "C" void vz_iir_compevenfilters(float* state, const float* in, float* lp, float* hp, int n, vz_iir_capN cap) {
    if (cap.count < 0 || cap.count > VZ_IIR_CAP_MAX || n <= 0) return;
    if (cap.count == 0) {
        for (int i = 0; i < n; ++i) {
            lp[i] = in[i];
            hp[i] = 0.0f;
        }
    } else {
        vz_iir_cap_cascade(state, cap.coef, cap.count, in, lp, hp, n);
    }
    const float wr = cap.weight.re, wi = cap.weight.im;
    for (int i = 0; i < n; ++i) {
        const float re = lp[i], im = hp[i];
        lp[i] = re * wr - im * wi;
        hp[i] = im * wr + re * wi;
    }
}
