// Scalar transform kernels: one complex operation at a time, written out in
// real arithmetic (no std::complex, whose multiply calls a library routine).
// They serve the small sizes and are the model the vector kernels follow.
#include "abdec/common/vz_fft_kernels.h"

namespace {

// Radix-2 decimation in time on M complex points stored (re, im) in z, which
// must already be in bit-reversed order. Inverse uses conjugate twiddles.
template <bool Inverse> void butterflies(float* z, int M, int N, const float* costab) {
    const int quarter = N / 4;
    for (int k = 0; k < M; k += 2) {
        float ar = z[2 * k], ai = z[2 * k + 1];
        float br = z[2 * k + 2], bi = z[2 * k + 3];
        z[2 * k] = ar + br;
        z[2 * k + 1] = ai + bi;
        z[2 * k + 2] = ar - br;
        z[2 * k + 3] = ai - bi;
    }
    for (int b = 2; b < M; b *= 2) {
        const int stride = N / (2 * b);
        for (int g = 0; g < M; g += 2 * b) {
            float* top = z + 2 * g;
            float* bot = z + 2 * (g + b);
            {
                float ar = top[0], ai = top[1];
                float br = bot[0], bi = bot[1];
                top[0] = ar + br;
                top[1] = ai + bi;
                bot[0] = ar - br;
                bot[1] = ai - bi;
            }
            for (int j = 1; j < b; ++j) {
                float wr = costab[j * stride];
                float wi = Inverse ? -costab[j * stride + quarter] : costab[j * stride + quarter];
                float br = bot[2 * j], bi = bot[2 * j + 1];
                float tr = br * wr - bi * wi;
                float ti = br * wi + bi * wr;
                float ar = top[2 * j], ai = top[2 * j + 1];
                top[2 * j] = ar + tr;
                top[2 * j + 1] = ai + ti;
                bot[2 * j] = ar - tr;
                bot[2 * j + 1] = ai - ti;
            }
        }
    }
}

} // namespace

void vz_fft_forward_scalar(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    const int M = N / 2;
    const int quarter = N / 4;
    for (int k = 0; k < M; ++k) {
        out[2 * k] = in[bitrev[k]];
        out[2 * k + 1] = in[bitrev[k] + 1];
    }
    butterflies<false>(out, M, N, costab);

    const float z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = z0r - z0i;
    out[2 * quarter + 1] = -out[2 * quarter + 1];
    for (int k = 1; k < quarter; ++k) {
        float ar = out[2 * k], ai = out[2 * k + 1];
        float br = out[2 * (M - k)], bi = out[2 * (M - k) + 1];
        // E = (A + conj B) / 2, O = -i (A - conj B) / 2
        float er = 0.5f * (ar + br);
        float ei = 0.5f * (ai - bi);
        float dr = ar - br;
        float di = ai + bi;
        float orr = 0.5f * di;
        float oi = -(0.5f * dr);
        float tr = costab[k], ti = costab[k + quarter];
        float pr = tr * orr - ti * oi;
        float pi = tr * oi + ti * orr;
        out[2 * k] = er + pr;
        out[2 * k + 1] = ei + pi;
        out[2 * (M - k)] = er - pr;
        out[2 * (M - k) + 1] = -(ei - pi);
    }
}

void vz_fft_inverse_scalar(const float* in, float* out, int N, const float* costab, const int* bitrev) {
    const int M = N / 2;
    const int quarter = N / 4;
    out[0] = in[0] + in[1];
    out[1] = in[0] - in[1];
    out[bitrev[quarter]] = 2.0f * in[2 * quarter];
    out[bitrev[quarter] + 1] = -2.0f * in[2 * quarter + 1];
    for (int k = 1; k < quarter; ++k) {
        float ar = in[2 * k], ai = in[2 * k + 1];
        float br = in[2 * (M - k)], bi = in[2 * (M - k) + 1];
        // P = A + conj B, Q = A - conj B, V = e^(+2 pi i k / N)
        float pr = ar + br;
        float pi = ai - bi;
        float qr = ar - br;
        float qi = ai + bi;
        float vr = costab[k], vi = -costab[k + quarter];
        float ur = vr * qr - vi * qi;
        float ui = vr * qi + vi * qr;
        // P + i U and conj(P - i U), with i U = (-ui, ur)
        out[bitrev[k]] = pr - ui;
        out[bitrev[k] + 1] = pi + ur;
        out[bitrev[M - k]] = pr + ui;
        out[bitrev[M - k] + 1] = -(pi - ur);
    }
    butterflies<true>(out, M, N, costab);
    const float scale = 1.0f / static_cast<float>(N);
    for (int i = 0; i < N; ++i) out[i] *= scale;
}
