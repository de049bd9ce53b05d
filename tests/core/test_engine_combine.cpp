// The beamforming path's one-pass combination equals the step-by-step
// rendering with the per-band gain functions, bit for bit, in every kernel
// this processor runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_perc.h"
#include "abdec/core/abdec_spectral.h"
#include "abdec/core/abdec_spectral_kernels.h"

namespace {

// direct = scale(F, g1) + scale(B, g2); diffuse = scale(F, d1) + scale(B, d2),
// decorrelated by scalebands_cplx; beam = gd direct + gf diffuse.
std::vector<float> stepByStep(const std::vector<float>& F, const std::vector<float>& B, const abdec_beamgains& g,
                              int diffuse, float gd, float gf, const vz_percbands& bands) {
    const size_t n = F.size();
    std::vector<float> a(n), b(n), direct(n), dif(n);
    vz_perc_scalebands(a.data(), F.data(), g.g1, bands.npart, bands.edges, bands.weights);
    vz_perc_scalebands(b.data(), B.data(), g.g2, bands.npart, bands.edges, bands.weights);
    for (size_t k = 0; k < n; ++k) direct[k] = a[k] + b[k];
    if (!diffuse) return direct;
    vz_perc_scalebands(a.data(), F.data(), g.d1, bands.npart, bands.edges, bands.weights);
    vz_perc_scalebands(b.data(), B.data(), g.d2, bands.npart, bands.edges, bands.weights);
    for (size_t k = 0; k < n; ++k) dif[k] = a[k] + b[k];
    if (g.decorr) vz_perc_scalebands_cplx(dif.data(), dif.data(), g.decorr, bands.npart, bands.edges, bands.weights);
    for (size_t k = 0; k < n; ++k) direct[k] = gd * direct[k] + gf * dif[k];
    return direct;
}

using Combine = void (*)(float*, const float*, const float*, const abdec_beamgains*, int, float, float,
                         const vz_percbands*);

struct Kernel {
    const char* name;
    Combine combine;
};

std::vector<Kernel> kernels() {
    std::vector<Kernel> k = {{"chosen", abdec_beam_combine}, {"sse2", abdec_beam_combine_sse2}};
    if (vz_cpu_avx()) k.push_back({"avx", abdec_beam_combine_avx});
    return k;
}

} // namespace

TEST(BeamCombine, EqualsTheStepByStepRenderingBitForBit) {
    // The engine's layouts, and two whose band 0 is wider than one bin (a
    // start frequency; bands of three ERB), so no leading run of one-bin
    // bands precedes the ramps.
    struct Geometry {
        int N;
        float fs, step, fstart;
    } geometries[] = {{256, 11025, 1, 0},   {1024, 44100, 1, 0},   {1024, 48000, 1, 0}, {2048, 96000, 1, 0},
                      {4096, 192000, 1, 0}, {1024, 48000, 1, 500}, {2048, 44100, 3, 0}};
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (const Geometry& geo : geometries) {
        vz_percbands bands;
        ASSERT_EQ(vz_perc_makepercbands(geo.N, VZ_PERC_NPART_MAX, &bands.npart, bands.edges, bands.weights, 1, geo.fs,
                                        geo.step, geo.fstart),
                  0);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << geo.N << " points at " << geo.fs << " Hz, bands of " << geo.step
                                            << " ERB from " << geo.fstart << " Hz, round " << round);
            std::vector<float> F(geo.N), B(geo.N), g1(bands.npart), g2(bands.npart), d1(bands.npart), d2(bands.npart),
                c(2 * bands.npart);
            for (auto* v : {&F, &B, &g1, &g2, &d1, &d2, &c})
                for (float& x : *v) x = u(rng);
            if (round == 1) std::fill(g2.begin(), g2.end(), -0.0f); // signed zeros survive
            const float gd = u(rng), gf = u(rng);
            for (int diffuse : {0, 1}) {
                for (bool decorr : {false, true}) {
                    abdec_beamgains gains = {g1.data(), g2.data(), d1.data(), d2.data(), decorr ? c.data() : nullptr};
                    std::vector<float> want = stepByStep(F, B, gains, diffuse, gd, gf, bands);
                    for (const Kernel& kernel : kernels()) {
                        // Floats past the spectrum stay as they were: the
                        // kernels write a segment's last bins as part of a
                        // group of four.
                        std::vector<float> got(geo.N + 8, NAN);
                        kernel.combine(got.data(), F.data(), B.data(), &gains, diffuse, gd, gf, &bands);
                        ASSERT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0)
                            << kernel.name << ": diffuse " << diffuse << " decorr " << decorr;
                        for (size_t i = want.size(); i < got.size(); ++i)
                            ASSERT_TRUE(std::isnan(got[i])) << kernel.name << ": float " << i << " written";
                    }
                }
            }
        }
    }
}
