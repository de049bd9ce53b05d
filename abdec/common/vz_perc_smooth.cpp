// Smoothing of per-band or per-bin values across frequency.
#include "abdec/common/vz_perc.h"

#include <math.h>

namespace {

// The smaller of v and m; a NaN mean leaves v as it is.
inline float lower_of(float v, float m) { return m < v ? m : v; }

} // namespace

extern "C" void vz_perc_freqsmooth(float* v, int n) {
    if (n == 3) {
        const float a = v[0], b = v[1], c = v[2];
        v[0] = lower_of(a, (b + c) / 2.0f);
        v[1] = lower_of(b, (a + c) / 2.0f);
        v[2] = lower_of(c, (a + b) / 2.0f);
        return;
    }
    // Every new value is formed from the old ones; the window below keeps
    // the old values that writing has already replaced.
    const float v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
    const float vl3 = v[n - 4], vl2 = v[n - 3], vl1 = v[n - 2], vl0 = v[n - 1];
    v[0] = lower_of(v0, (v1 + v2) / 2.0f);
    v[1] = lower_of(v1, (v2 + v0 + v2 + v3) / 4.0f);
    float a = v0, b = v1; // old v[i-2], v[i-1]
    for (int i = 2; i < n - 2; ++i) {
        const float c = v[i];
        v[i] = lower_of(c, (a + b + v[i + 1] + v[i + 2]) / 4.0f);
        a = b;
        b = c;
    }
    v[n - 2] = lower_of(vl1, (vl3 + vl2 + vl0 + vl2) / 4.0f);
    v[n - 1] = lower_of(vl0, (vl2 + vl1) / 2.0f);
}

extern "C" void vz_perc_octave_smoothing(float* values, float* work, int n, float octaves, float mode) {
    const float halfspan = octaves / 2.0f;
    const float up = (float)pow(2.0, (double)halfspan);
    const float down = (float)pow(2.0, (double)-halfspan);

    for (int i = 0; i < n; ++i) work[i] = mode == 0.0f ? values[i] : values[i] * values[i];
    if (mode != 0.0f && mode != 1.0f) return;

    for (int i = 0; i < n; ++i) {
        const float k = (float)(i + 1);
        // Truncated products; the upper end is limited before conversion so
        // that wide spans cannot overflow an int.
        const float flo = down * k;
        const float fhi = up * k;
        const int lo = flo > 0.0f ? (int)flo : 0;
        const int hi = fhi < (float)n ? (int)fhi : n;
        // An empty range has no mean: the value stays.
        if (hi <= lo) continue;
        float s = 0.0f;
        for (int m = lo; m < hi; ++m) s += work[m];
        const float mean = s / (float)(hi - lo);
        values[i] = mode == 0.0f ? mean : sqrtf(mean);
    }
}
