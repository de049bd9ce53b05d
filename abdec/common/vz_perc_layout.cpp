// Band layout on the ERB-rate scale and the conversions between
// frequencies, bins and bands.
#include "abdec/common/vz_perc.h"

#include <math.h>
#include <string.h>

#include "abdec/common/vz_fatal.h"

namespace {

// ERB rate of frequency f (Hz).
float erb_rate(float f) { return 21.4f * log10f(1.0f + 0.00437f * f); }

// Frequency (Hz) of ERB rate e. The power is taken in double precision and
// rounded to single before the rest, so layouts are reproducible exactly.
float erb_freq(float e) {
    float p = (float)pow(10.0, (double)(e / 21.4f));
    return (p - 1.0f) / 0.00437f;
}

// Upper frequency (Hz) of bin edge h.
float edge_freq(int h, int N, float fs) { return (float)h * fs / (float)N; }

} // namespace

extern "C" int vz_perc_makepercbands(int N, int npart_max, int* npart, int* edges, float* weights, int minbins,
                                     float fs, float step, float fstart) {
    const int half = N / 2;

    float target = step;
    if (fstart > 0.0f) {
        float e0 = erb_rate(fstart);
        target = step > e0 ? step : e0;
    }

    int lower = 0;
    int minwidth = 0;
    int count = 0;
    int upper;
    do {
        // Smallest width that reaches the target frequency, never narrower
        // than the band before it nor than minbins.
        const float ftarget = erb_freq(target);
        int width = minwidth;
        if (width < minbins) width = minbins;
        if (width < 1) width = 1;
        // A band that passes N/2 is the last one and is cut there, so the
        // search need not go further (this also bounds it for targets above
        // the Nyquist frequency).
        while (lower + width < half && edge_freq(lower + width, N, fs) < ftarget) ++width;
        upper = lower + width;

        minwidth = width;
        if (fstart > 0.0f && count == 0) {
            // Band 0 swallowed everything below fstart; the bands above start
            // from the width one step needs at the bottom of the spectrum.
            minwidth = (int)lroundf(erb_freq(step) * (float)N / fs);
        }

        if (count >= npart_max) vz_fatal(1, "Constant npart_max is too small (%d)!\n", npart_max);

        edges[count] = upper < half ? upper : half;
        ++count;
        target += step;
        lower = upper;
    } while (upper < half);
    *npart = count;

    // Interpolation weights: reciprocal distances between band centres. A
    // leading run of one-bin bands is taken bin by bin (weight 1), and the
    // first bin after the run stands as the centre before the next band.
    int j = 0;
    int centre;
    if (edges[0] == 1) {
        while (j < count && edges[j] == j + 1) {
            weights[j] = 1.0f;
            ++j;
        }
        centre = edges[j - 1];
    } else {
        weights[0] = 1.0f;
        centre = edges[0] / 2;
        j = 1;
    }
    for (; j < count; ++j) {
        const int next = (edges[j - 1] + edges[j]) / 2;
        weights[j] = 1.0f / (float)(next - centre);
        centre = next;
    }
    return 0;
}

extern "C" int vz_perc_freq2band(int N, int npart, const int* edges, float f, float fs) {
    const float bin = f * (float)N / fs;
    for (int j = 0; j < npart; ++j) {
        if ((float)edges[j] >= bin) return j;
    }
    return npart;
}

extern "C" long vz_perc_freq2bin(int N, float f, float fs) { return lroundf(f * (float)N / fs); }

extern "C" void vz_perc_parts2bins(float* bins, const float* bands, int npart, const int* edges) {
    // Values travel as bit patterns: a band may carry any 32-bit value.
    int lower = 0;
    for (int j = 0; j < npart; ++j) {
        uint32_t bits;
        memcpy(&bits, &bands[j], sizeof bits);
        for (int b = lower; b < edges[j]; ++b) memcpy(&bins[b], &bits, sizeof bits);
        lower = edges[j];
    }
    memcpy(&bins[edges[npart - 1]], &bands[npart - 1], sizeof(float));
}
