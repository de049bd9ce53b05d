// First- and second-order state-space sections in scaled normal form, their
// runners, and coefficient switches by similarity transform.
//
// A switch must not disturb a running filter: the state keeps its values, so
// the next realisation has to read that state as the current one does. Both
// switches therefore turn the next design into a realisation similar to it
// (same transfer function) whose output row C, and for second order also C A,
// equal the current ones: the state's contribution to the next two outputs
// is unchanged, and from then on the filter is exactly the next design.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>

extern "C" void vz_iir_ss1transform(vz_iir_ss1* out, const vz_iir_cf1* in) {
    const float b0 = in->b0, b1 = in->b1, a1 = in->a1;
    const double a = a1;
    const double bgain = sqrt(1.0 - a * a);
    const float num = b1 - b0 * a1;
    out->pole = -a1;
    out->bgain = (float)bgain;
    out->cgain = (float)((double)num / bgain);
    out->direct = b0;
    out->switched = 0;
}

extern "C" void vz_iir_ss2transform(vz_iir_ss2* out, const vz_iir_cf2* in) {
    const float fb = in->b1 - in->b0 * in->a1; // numerator of the strictly proper part
    const float eb = in->b2 - in->b0 * in->a2;
    const double f = fb, e = eb;
    const double a1 = in->a1, a2 = in->a2;
    double disc = a1 * a1 - 4.0 * a2;
    out->switched = 0;
    if (isnan(disc)) return;
    // A double pole has no normal form with two independent states; split it
    // into two real poles 1e-3 apart.
    if (disc == 0.0) disc = 1e-6;
    if (disc > 0.0) {
        const double root = sqrt(disc);
        const double p1 = (float)((root - a1) / 2.0);
        const double p2 = (float)((-a1 - root) / 2.0);
        const double g1 = sqrt(1.0 - p1 * p1), g2 = sqrt(1.0 - p2 * p2);
        out->a11 = (float)p1;
        out->a12 = 0.0f;
        out->a21 = 0.0f;
        out->a22 = (float)p2;
        out->b1 = (float)g1;
        out->b2 = (float)g2;
        out->c1 = (float)((f * p1 + e) / ((p1 - p2) * g1));
        out->c2 = (float)((f * p2 + e) / ((p2 - p1) * g2));
    } else {
        const double sigma = -a1 / 2.0, omega = sqrt(-disc) / 2.0;
        const double r = 1.0 - sigma * sigma - omega * omega;
        const double s = 1.0 - sigma * sigma + omega * omega;
        const double m = -2.0 * sigma * omega;
        const double o = (sqrt(s * s + m * m) + m) / s;
        const double t = 1.0 + o * o;
        const double g1 = sqrt(2.0 * o * o * r / t), g2 = sqrt(2.0 * r / t);
        const double nrm = omega * (g1 * g1 + g2 * g2);
        out->a11 = (float)sigma;
        out->a12 = (float)omega;
        out->a21 = (float)-omega;
        out->a22 = (float)sigma;
        out->b1 = (float)g1;
        out->b2 = (float)g2;
        out->c1 = (float)((e * g2 + f * (omega * g1 + sigma * g2)) / nrm);
        out->c2 = (float)((f * (omega * g2 - sigma * g1) - e * g1) / nrm);
    }
    out->direct = in->b0;
}

extern "C" void vz_iir_ss1switch(vz_iir_ss1* current, vz_iir_ss1* next) {
    current->switched = 1;
    const double G = current->cgain;
    // With no output gain the current state is invisible: nothing to match.
    if (G == 0.0) return;
    // Similarity by T = G'/G: the pole stays, B scales by T, C becomes G.
    next->bgain = (float)((double)next->bgain * (double)next->cgain / G);
    next->cgain = current->cgain;
}

extern "C" void vz_iir_ss2switch(vz_iir_ss2* current, vz_iir_ss2* next) {
    current->switched = 1;
    // Observability matrices O = [C; C A] of both realisations.
    const double c1 = current->c1, c2 = current->c2;
    const double g1 = (double)(current->c1 * current->a11 + current->c2 * current->a21);
    const double g2 = (double)(current->c1 * current->a12 + current->c2 * current->a22);
    const double det = c1 * g2 - c2 * g1;
    const double n1 = next->c1, n2 = next->c2;
    const double h1 = (double)(next->c1 * next->a11 + next->c2 * next->a21);
    const double h2 = (double)(next->c1 * next->a12 + next->c2 * next->a22);
    const double det_next = n1 * h2 - n2 * h1;
    // A state the output does not see (on either side) cannot be matched.
    if (det == 0.0 || det_next == 0.0 || isnan(det) || isnan(det_next)) return;
    // T = O^-1 O', T^-1 = O'^-1 O.
    const double t11 = (g2 * n1 - c2 * h1) / det, t12 = (g2 * n2 - c2 * h2) / det;
    const double t21 = (-g1 * n1 + c1 * h1) / det, t22 = (-g1 * n2 + c1 * h2) / det;
    const double u11 = (h2 * c1 - n2 * g1) / det_next, u12 = (h2 * c2 - n2 * g2) / det_next;
    const double u21 = (-h1 * c1 + n1 * g1) / det_next, u22 = (-h1 * c2 + n1 * g2) / det_next;
    const double a11 = next->a11, a12 = next->a12, a21 = next->a21, a22 = next->a22;
    // T A'
    const double m11 = t11 * a11 + t12 * a21, m12 = t11 * a12 + t12 * a22;
    const double m21 = t21 * a11 + t22 * a21, m22 = t21 * a12 + t22 * a22;
    const double b1 = next->b1, b2 = next->b2;
    next->a11 = (float)(m11 * u11 + m12 * u21);
    next->a12 = (float)(m11 * u12 + m12 * u22);
    next->a21 = (float)(m21 * u11 + m22 * u21);
    next->a22 = (float)(m21 * u12 + m22 * u22);
    next->b1 = (float)(t11 * b1 + t12 * b2);
    next->b2 = (float)(t21 * b1 + t22 * b2);
    next->c1 = current->c1;
    next->c2 = current->c2;
}

extern "C" void vz_iir_ssfilter1(float* state, const float* in, float* out, int n, vz_iir_ss1 current,
                                 vz_iir_ss1 next) {
    const vz_iir_ss1& s = current.switched ? next : current;
    const float p = s.pole, b = s.bgain, c = s.cgain, d = s.direct;
    float x = state[0];
    for (int i = 0; i < n; ++i) {
        const float u = in[i];
        out[i] = c * x + d * u;
        x = p * x + b * u;
    }
    state[0] = x;
}

extern "C" void vz_iir_ssfilter2(float* state, const float* in, float* out, int n, vz_iir_ss2 current,
                                 vz_iir_ss2 next) {
    const vz_iir_ss2& s = current.switched ? next : current;
    const float a11 = s.a11, a12 = s.a12, a21 = s.a21, a22 = s.a22;
    const float b1 = s.b1, b2 = s.b2, c1 = s.c1, c2 = s.c2, d = s.direct;
    float x1 = state[0], x2 = state[1];
    for (int i = 0; i < n; ++i) {
        const float u = in[i];
        out[i] = c1 * x1 + c2 * x2 + d * u;
        const float y1 = a11 * x1 + a12 * x2 + b1 * u;
        const float y2 = a21 * x1 + a22 * x2 + b2 * u;
        x1 = y1;
        x2 = y2;
    }
    state[0] = x1;
    state[1] = x2;
}
