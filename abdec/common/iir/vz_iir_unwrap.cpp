// Phase unwrapping over a whole array. Off the audio path: it takes four
// work arrays from the heap per call.
#include "abdec/common/iir/vz_iir.h"
#include "abdec/common/vz_math.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" void vz_iir_unwrapphase(float* phase, int n) {
    if (n < 2) return;
    const float pi = VZ_PI_F, two_pi = VZ_TWO_PI_F;
    const size_t bytes = (size_t)n * sizeof(float);
    float* step = (float*)malloc(bytes);    // d_i = phase[i+1] - phase[i]
    float* wrapped = (float*)malloc(bytes); // d_i brought into [-pi, pi]
    float* correct = (float*)malloc(bytes); // what step i needs added
    float* total = (float*)malloc(bytes);   // corrections summed up to i
    if (!step || !wrapped || !correct || !total) {
        fprintf(stderr, "Error: memory allocation failed (%d) in %s.\n", n, "vz_iir_unwrapphase");
        free(step);
        free(wrapped);
        free(correct);
        free(total);
        return;
    }
    const int steps = n - 1;
    for (int i = 0; i < steps; ++i) step[i] = phase[i + 1] - phase[i];
    for (int i = 0; i < steps; ++i) {
        const float d = step[i];
        float m = (d + pi) - two_pi * floorf((d + pi) / two_pi) - pi;
        // A step of exactly +pi stays +pi rather than becoming -pi.
        if (m == -pi && d > 0.0f) m = pi;
        wrapped[i] = m;
    }
    for (int i = 0; i < steps; ++i) correct[i] = (fabsf(step[i]) < pi) ? 0.0f : wrapped[i] - step[i];
    float sum = 0.0f;
    for (int i = 0; i < steps; ++i) {
        sum += correct[i];
        total[i] = sum;
    }
    for (int i = 0; i < steps; ++i) phase[i + 1] += total[i];
    free(step);
    free(wrapped);
    free(correct);
    free(total);
}
