/*
 * Checks sample rates, dimensions and band edges before a module uses them. The dimension checks
 * hand a bad value to one helper that prints the message and supplies the error code, so each
 * stays a single expression.
 */
#include "abdec/modules/internal/vz_module_checks.h"

#include <stdio.h>

#include "abdec/vz_abdec_records.h"

namespace {

int refuseDim(int value, vz_module_dim which) {
    switch (which) {
    case VZ_DIM_HOP: fprintf(stderr, "Invalid framesize (%d)\n", value); break;
    case VZ_DIM_SPEC: fprintf(stderr, "Invalid specsize (%d)\n", value); break;
    case VZ_DIM_NPART: fprintf(stderr, "Invalid npart (%d)\n", value); break;
    }
    // Reached for a value of `which` without a case too, so the refusal stands even when nothing
    // is printed.
    return VZ_ERR_INVALID;
}

} // namespace

extern "C" int vz_mod_check_init_rate(float samplerate) {
    // Written so that NaN fails both comparisons.
    if (samplerate >= VZ_MODULE_RATE_MIN && samplerate <= VZ_MODULE_RATE_MAX) return VZ_OK;
    return VZ_ERR_SAMPLERATE;
}

extern "C" int vz_mod_check_alloc_rate(float samplerate) { return samplerate > 0.0f ? VZ_OK : VZ_ERR_SAMPLERATE; }

extern "C" int vz_mod_check_dim(int value, vz_module_dim which) { return value >= 1 ? VZ_OK : refuseDim(value, which); }

extern "C" int vz_mod_check_init_dim(int value, int allocated, vz_module_dim which) {
    return value >= 1 && value == allocated ? VZ_OK : refuseDim(value, which);
}

extern "C" int vz_mod_layout_covers(const int* edges, int npart, int K) {
    // Null and npart are tested before edges[0] is read. With K = 8, {2, 5, 8} passes, {2, 2, 8}
    // fails in the loop and {2, 5, 7} at the last comparison.
    if (edges == nullptr || npart < 1 || edges[0] < 1) return 0;
    for (int b = 1; b < npart; ++b)
        if (edges[b] <= edges[b - 1]) return 0;
    return edges[npart - 1] == K;
}
