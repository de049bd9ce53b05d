/*
 * The bins of a packed spectrum in the segments of a band layout (internal
 * to the frame core), in the order the per-band gain functions of vz_perc.h
 * write them: bins 1 .. edges[npart-1]-1 once each, in increasing order
 * (slot 0, DC and Nyquist, is left to the caller). A segment is either
 * constant, every bin taking one band's gains, or a ramp from band `from`
 * towards band `to`, where every gain grows by (g[to] - g[from]) weight
 * before each bin, starting from g[from].
 *
 * The sink receives
 *   constant(first, count, band)
 *   ramp(first, count, from, to, weight)
 * with count >= 1.
 */
#ifndef ABDEC_BAND_WALK_H
#define ABDEC_BAND_WALK_H

#include "abdec/common/vz_perc.h"

template <class Sink> void abdec_walk_bands(const vz_percbands* bands, const Sink& sink) {
    const int npart = bands->npart;
    const int* edges = bands->edges;
    const float* weights = bands->weights;
    int band, bin;
    if (edges[0] == 1) {
        // A leading run of one-bin bands: bin k takes band k's gains.
        int run = 1;
        while (run < npart && edges[run] == run + 1) ++run;
        for (int k = 1; k < run; ++k) sink.constant(k, 1, k);
        band = run;
        bin = run;
    } else {
        // Band 0's gains up to its centre.
        const int c0 = edges[0] / 2;
        if (c0 > 1) sink.constant(1, c0 - 1, 0);
        band = 1;
        bin = c0;
    }
    for (int j = band; j < npart; ++j) {
        const int centre = (edges[j - 1] + edges[j]) / 2;
        if (centre <= bin) continue;
        sink.ramp(bin, centre - bin, j - 1, j, weights[j]);
        bin = centre;
    }
    if (edges[npart - 1] > bin) sink.constant(bin, edges[npart - 1] - bin, npart - 1);
}

#endif /* ABDEC_BAND_WALK_H */
