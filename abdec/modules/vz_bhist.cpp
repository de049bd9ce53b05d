#include "abdec/modules/vz_bhist.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_math.h"
#include "abdec/common/vz_perc.h"
#include "abdec/modules/internal/vz_bandsum.h"
#include "abdec/modules/internal/vz_bhist_statistics.h"
#include "abdec/modules/internal/vz_module_arrays.h"
#include "abdec/modules/internal/vz_module_checks.h"
#include "abdec/vz_abdec_records.h"

namespace {

// One ulp below the float nearest to 180 / pi (57.29578f): kept, because
// it decides the bin of every direction that lies on a bin boundary.
constexpr float kRadToDeg = 57.295776f;
constexpr float kStatisticsMs = 30.0f;
constexpr float kDefaultWindow = 60.0f;       // degrees
constexpr float kDefaultTimeConstant = 30.0f; // ms
constexpr float kWindowMax = 90.0f;
constexpr float kTimeConstantMin = 10.0f;
constexpr float kTimeConstantMax = 1000.0f;
constexpr float kFreqLowMax = 24000.0f;
constexpr float kDiffuseFloor = 1e-10f;
constexpr float kTiny = 1e-20f;
constexpr int kKernelTaps = 5;
constexpr float kKernel[kKernelTaps] = {0.0f, 0.25f, 0.5f, 0.25f, 0.0f};
constexpr float kResolutions[] = {5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 45.0f};

// The supported resolution nearest to r, ties to the smaller; 0 when none
// lies less than 180 degrees away (NaN included).
float snapResolution(float r) {
    float best = 0.0f, bestDistance = 180.0f;
    for (float c : kResolutions) {
        float distance = fabsf(c - r);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// The analyser's arrays, in allocation order: the kernel (in the state, when
// given), the seven band statistics and the two histograms (in the buffers,
// when given). Returns how many entries it wrote.
constexpr int kArrays = 10;
int arrayTable(vz_bhist_state* s, vz_bhist_buffers* b, size_t npart, size_t nbins, vz_mod_array (&t)[kArrays]) {
    int n = 0;
    if (s != nullptr) t[n++] = {&s->kernel, (size_t)kKernelTaps};
    if (b != nullptr) {
        float** bands[] = {&b->pw, &b->px, &b->py, &b->pz, &b->ix, &b->iy, &b->iz};
        for (float** p : bands) t[n++] = {p, npart};
        t[n++] = {&b->azimuthhist, nbins};
        t[n++] = {&b->circlehist, nbins};
    }
    return n;
}

void clearDimensions(vz_bhist_state* s) {
    s->hop = 0;
    s->K = 0;
    s->npart = 0;
}

void zero(float* p, int n) {
    if (p != nullptr) memset(p, 0, sizeof(float) * (size_t)n);
}

// A bin from an angle in radians: bin (n + 1) / 2 at angle 0; angle +-pi
// (behind) gives bin 0 or n, and bin n counts as bin 0. The clamp also
// catches NaN, so no angle can index outside the histogram.
inline int angleBin(float angle, float resolution, int n) {
    float a = vz_mod_clampf(angle, -VZ_PI_F, VZ_PI_F);
    long bin = lroundf(a * kRadToDeg / resolution) + (n + 1) / 2;
    if (bin < 0 || bin >= n) bin = 0;
    return (int)bin;
}

// Circular smoothing of h (n bins) with the 5-tap kernel, then one-pole
// smoothing of the stored histogram towards it.
void smoothInto(float* stored, const float* h, const float* kernel, int n, float ch) {
    for (int k = 0; k < n; ++k) {
        float s = 0.0f;
        for (int j = -2; j <= 2; ++j) {
            int i = k + j;
            i = i < 0 ? i + n : (i >= n ? i - n : i);
            s += kernel[j + 2] * h[i];
        }
        stored[k] = (1.0f - ch) * stored[k] + ch * s;
    }
}

} // namespace

extern "C" int vz_bhist_alloc(vz_bhist_state* state, vz_bhist_buffers* buffers, int hop, int K, int npart,
                              const int* edges, float samplerate, float histres) {
    if (state == nullptr || buffers == nullptr) return VZ_ERR_INVALID;
    clearDimensions(state);
    if (vz_mod_check_alloc_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (hop < 1 || K < 1 || npart < 1) return VZ_ERR_INVALID;
    const float resolution = snapResolution(histres);
    if (resolution == 0.0f) return VZ_ERR_INVALID;
    const int nbins = (int)lroundf(360.0f / resolution);

    vz_mod_array arrays[kArrays];
    const int n = arrayTable(state, buffers, (size_t)npart, (size_t)nbins, arrays);
    if (vz_mod_alloc_arrays(arrays, n) != VZ_OK) return VZ_ERR_ALLOC;
    buffers->diffuse = 0.0f;

    state->nch = 4;
    state->samplerate = samplerate;
    state->hop = hop;
    state->K = K;
    state->npart = npart;
    state->edges = edges;
    state->resolution = resolution;
    state->nbins = nbins;
    return VZ_OK;
}

extern "C" void vz_bhist_default_cfg(vz_bhist_cfg* cfg) {
    if (cfg == nullptr) return;
    cfg->flags = 0;
    cfg->window = kDefaultWindow;
    cfg->timeconstant = kDefaultTimeConstant;
}

extern "C" int vz_bhist_init(vz_bhist_state* state, vz_bhist_buffers* buffers, vz_bhist_cfg* cfg, int hop, int K,
                             int npart, float samplerate, const int* edges) {
    if (state == nullptr || buffers == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    if (vz_mod_check_init_rate(samplerate) != VZ_OK) return VZ_ERR_SAMPLERATE;
    if (vz_mod_check_init_dim(hop, state->hop, VZ_DIM_HOP) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(K, state->K, VZ_DIM_SPEC) != VZ_OK) return VZ_ERR_INVALID;
    if (vz_mod_check_init_dim(npart, state->npart, VZ_DIM_NPART) != VZ_OK) return VZ_ERR_INVALID;
    if (!vz_mod_layout_covers(edges, npart, K) || state->kernel == nullptr) return VZ_ERR_INVALID;

    state->nch = 4;
    state->samplerate = samplerate;
    state->edges = edges;
    state->c30 = vz_mod_hop_coef(hop, samplerate, kStatisticsMs);
    memcpy(state->kernel, kKernel, sizeof kKernel);
    vz_bhist_update_cfg(state, cfg);
    vz_bhist_reset(state, buffers);
    return VZ_OK;
}

extern "C" int vz_bhist_update_cfg(vz_bhist_state* state, vz_bhist_cfg* cfg) {
    if (state == nullptr || cfg == nullptr) return VZ_ERR_INVALID;
    cfg->window = vz_mod_clampf(vz_mod_finite_or(cfg->window, kDefaultWindow), 0.0f, kWindowMax);
    cfg->timeconstant =
        vz_mod_clampf(vz_mod_finite_or(cfg->timeconstant, kDefaultTimeConstant), kTimeConstantMin, kTimeConstantMax);
    cfg->freq_low = vz_mod_clampf(vz_mod_finite_or(cfg->freq_low, 0.0f), 0.0f, kFreqLowMax);
    cfg->freq_high = vz_mod_finite_or(cfg->freq_high, 0.0f);

    state->flags = cfg->flags;
    state->window = cfg->window * VZ_PI_F / 180.0f;
    state->ch = vz_mod_hop_coef(state->hop, state->samplerate, cfg->timeconstant);
    const int N = 2 * state->K;
    state->first = vz_perc_freq2band(N, state->npart, state->edges, cfg->freq_low, state->samplerate);
    state->last = vz_perc_freq2band(N, state->npart, state->edges, cfg->freq_high, state->samplerate);
    return VZ_OK;
}

extern "C" void vz_bhist_reset(const vz_bhist_state* state, vz_bhist_buffers* buffers) {
    if (state == nullptr || buffers == nullptr) return;
    vz_mod_array arrays[kArrays] = {};
    const int n = arrayTable(nullptr, buffers, (size_t)state->npart, (size_t)state->nbins, arrays);
    for (int i = 0; i < n; ++i) zero(*arrays[i].slot, (int)arrays[i].count);
    buffers->diffuse = 0.0f;
}

extern "C" void vz_bhist_process_frame(const vz_bhist_state* state, vz_bhist_buffers* buffers,
                                       const float* const* bformat, float rotation, float elevation) {
    if (state == nullptr || buffers == nullptr || bformat == nullptr) return;
    // Never initialised or already released: nothing to work with.
    if (state->npart < 1 || state->edges == nullptr || state->kernel == nullptr || buffers->pw == nullptr) return;
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx())
        vz_bhist_statistics_avx(state, buffers, bformat);
    else
#endif
        vz_bhist_statistics_sse2(state, buffers, bformat);

    const int n = state->nbins;
    const float G = state->window, res = state->resolution;
    float azimuth[VZ_BHIST_MAXBINS] = {0.0f};
    float circle[VZ_BHIST_MAXBINS] = {0.0f};
    const float ce = cosf(elevation), se = sinf(elevation);
    const float cr = cosf(rotation), sr = sinf(rotation);
    float diffuse = 0.0f;

    // Bands outside the range add nothing, so they need no directions.
    const int lo = state->first + 1 > 0 ? state->first + 1 : 0;
    const int hi = state->last < state->npart ? state->last : state->npart;
    for (int b = lo; b < hi; ++b) {
        const float PW = buffers->pw[b];
        const float IX = buffers->ix[b], IY = buffers->iy[b], IZ = buffers->iz[b];
        // Diffuseness from the sum of the absolute intensity components; the
        // tiny term keeps silence at D = 1 instead of 0/0.
        const float den = buffers->px[b] + buffers->py[b] + buffers->pz[b] + 2.0f * PW + kTiny;
        const float D = vz_mod_clampf(1.0f - 2.0f * (fabsf(IX) + fabsf(IY) + fabsf(IZ)) / den, kDiffuseFloor, 1.0f);

        // Azimuth view, tilted by the elevation.
        const float x1 = IX * ce + IZ * se;
        const float z1 = IZ * ce - IX * se;
        const float beta = atan2f(z1, sqrtf(IY * IY + x1 * x1));
        if (fabsf(beta) < G) {
            const float alpha = atan2f(IY, x1); // counter-clockwise, left positive
            const float w = (G - beta) / (1.0f + G);
            azimuth[angleBin(-alpha, res, n)] += PW * (1.0f - D) * w;
        }

        // Circle view, turned by the rotation.
        const float x2 = IX * cr - IY * sr;
        const float y2 = IY * cr + IX * sr;
        const float lambda = atan2f(y2, sqrtf(IZ * IZ + x2 * x2));
        if (fabsf(lambda) < G) {
            const float gamma = atan2f(IZ, x2); // front 0, up positive, back +-pi
            const float w2 = (G + lambda) / (1.0f + G);
            circle[angleBin(gamma, res, n)] += (1.0f - D) * PW * w2;
        }

        diffuse += PW * D;
    }

    buffers->diffuse = (1.0f - state->ch) * buffers->diffuse + state->ch * diffuse;
    smoothInto(buffers->azimuthhist, azimuth, state->kernel, n, state->ch);
    smoothInto(buffers->circlehist, circle, state->kernel, n, state->ch);
}

extern "C" void vz_bhist_statistics_sse2(const vz_bhist_state* state, vz_bhist_buffers* buffers,
                                         const float* const* bformat) {
    vz_bhist_band_statistics<vz_band_quad_slots>(state, buffers, bformat);
}

extern "C" void vz_bhist_done(vz_bhist_state* state, vz_bhist_buffers* buffers) {
    vz_mod_array arrays[kArrays] = {};
    vz_mod_free_arrays(arrays, arrayTable(state, buffers, 0, 0, arrays));
    if (state != nullptr) clearDimensions(state);
}

extern "C" float fsignf(float x) {
    if (x < 0.0f) return -1.0f;
    if (x > 0.0f) return 1.0f;
    return 0.0f;
}
