// Direction diagnostics: which elements are written, the histogram bins of
// plane waves, the 3 dB neighbours of the bin smoothing, and the range of the
// scaled values for any input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using enginetest::Signal;

namespace {

constexpr float kSentinel = -7.0f;

vz_abdec_diagnostics sentinelDiagnostics() {
    vz_abdec_diagnostics d;
    std::fill(d.azimuthhist, d.azimuthhist + VZ_ABDEC_HISTBINS_MAX, kSentinel);
    std::fill(d.circlehist, d.circlehist + VZ_ABDEC_HISTBINS_MAX, kSentinel);
    d.diffuse = kSentinel;
    return d;
}

int argmax(const float* v, int n) { return (int)(std::max_element(v, v + n) - v); }

} // namespace

TEST(Diagnostics, AfterSetUpZerosWhereWrittenAndNothingElse) {
    struct Row {
        float histres;
        int nbins;
    } rows[] = {{5, 72}, {10, 36}, {15, 24}, {20, 18}, {30, 12}, {45, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.histres);
        Engine e(VZ_OUT_5_1, 48000, VZ_IN_AFORMAT, 512,
                 [&](vz_abdec_setup& s, vz_abdec_config&) { s.histres = row.histres; });
        ASSERT_EQ(e.setup.nbins, row.nbins);
        vz_abdec_diagnostics d = sentinelDiagnostics();
        EXPECT_EQ(vz_abdec_getdiagnostics(e.handle, &d), 0);
        for (int i = 0; i < VZ_ABDEC_HISTBINS_MAX; ++i) {
            const float want = i < row.nbins ? 0.0f : kSentinel;
            EXPECT_EQ(d.azimuthhist[i], want) << "azimuth bin " << i;
            EXPECT_EQ(d.circlehist[i], want) << "circle bin " << i;
        }
        EXPECT_EQ(d.diffuse, 0.0f);
    }
}

// A plane wave lands in the bin of its direction: the azimuth histogram has
// straight ahead in bin (n + 1) / 2 and grows clockwise; the circle
// histogram grows from ahead over the zenith to the back. The bin smoothing
// gives both neighbours half the energy, 3 dB or 0.0301 below the peak.
TEST(Diagnostics, PlaneWavesLandInTheirBins) {
    struct Row {
        float histres;
        double azimuth, elevation;
        int azimuthBin; // -1: not checked
        int circleBin;  // -1: not checked
        bool onAxis;    // along X, Y or Z rather than on a diagonal
    } rows[] = {
        {5, 0, 0, 36, 36, true},   {5, 90, 0, 54, -1, true},    {5, -90, 0, 18, -1, true},  {5, 180, 0, 0, 0, true},
        {5, 45, 0, 45, -1, false}, {10, 0, 0, 18, 18, true},    {10, 90, 0, 27, -1, true},  {5, 0, 90, -1, 54, true},
        {5, 0, 45, -1, 45, false}, {5, 180, 45, -1, 63, false}, {5, 0, -45, -1, 27, false},
    };
    testsupport::ScopedFlushDenormals ftz;
    const int n = 48000;
    const std::vector<float> s = enginetest::monoNoise(n, 171, 0.3f);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "histres " << row.histres << ", source " << row.azimuth << "/"
                                        << row.elevation);
        Engine e(VZ_OUT_5_1, 48000, VZ_IN_FUMA, 512,
                 [&](vz_abdec_setup& s, vz_abdec_config&) { s.histres = row.histres; });
        e.run(enginetest::fumaPlaneWave(s, row.azimuth, row.elevation), 512);
        vz_abdec_diagnostics d = sentinelDiagnostics();
        vz_abdec_getdiagnostics(e.handle, &d);
        const int nb = e.setup.nbins;
        if (row.azimuthBin >= 0) {
            const int k = row.azimuthBin;
            EXPECT_EQ(argmax(d.azimuthhist, nb), k);
            EXPECT_NEAR(d.azimuthhist[k] - d.azimuthhist[(k + nb - 1) % nb], 0.0301, 0.002);
            EXPECT_NEAR(d.azimuthhist[k] - d.azimuthhist[(k + 1) % nb], 0.0301, 0.002);
            EXPECT_GT(d.azimuthhist[k], 0.3f);
        }
        if (row.circleBin >= 0) {
            const int k = row.circleBin;
            EXPECT_EQ(argmax(d.circlehist, nb), k);
            EXPECT_GT(d.circlehist[k], 0.3f);
        }
        // Diffuseness comes from the sum of the absolute intensity
        // components: a wave along an axis reads as partly diffuse
        // (D = 1 - 1/sqrt 2), one on a diagonal as not diffuse at all.
        if (row.onAxis) {
            EXPECT_GT(d.diffuse, 0.5f);
        } else {
            EXPECT_EQ(d.diffuse, 0.0f);
        }
        for (int i = nb; i < VZ_ABDEC_HISTBINS_MAX; ++i) {
            EXPECT_EQ(d.azimuthhist[i], kSentinel);
            EXPECT_EQ(d.circlehist[i], kSentinel);
        }
    }
}

// Energies out of float range (inputs near the float limit overflow the
// band powers) read as 0, never as NaN, and everything stays in 0..1.
TEST(Diagnostics, ValuesStayInRangeForAnyInput) {
    testsupport::ScopedFlushDenormals ftz;
    for (float amplitude : {1e-30f, 1.0f, 1e18f, 1e30f, 3e38f}) {
        SCOPED_TRACE(amplitude);
        Engine e(VZ_OUT_7_1_4, 48000, VZ_IN_AFORMAT, 512);
        Signal in = enginetest::noise(4, 9600, 181, amplitude);
        e.run(in, 512);
        vz_abdec_diagnostics d = sentinelDiagnostics();
        vz_abdec_getdiagnostics(e.handle, &d);
        for (int i = 0; i < e.setup.nbins; ++i) {
            EXPECT_TRUE(d.azimuthhist[i] >= 0.0f && d.azimuthhist[i] <= 1.0f) << i << ": " << d.azimuthhist[i];
            EXPECT_TRUE(d.circlehist[i] >= 0.0f && d.circlehist[i] <= 1.0f) << i << ": " << d.circlehist[i];
        }
        EXPECT_TRUE(d.diffuse >= 0.0f && d.diffuse <= 1.0f) << d.diffuse;
    }
}

// The global rotation turns the circle view and the global elevation tilts
// the azimuth view: a source at the right is seen ahead on the circle once
// the field is turned 90 degrees to the right (behind when turned to the
// left), and one 70 degrees up is seen ahead in the azimuth view once it is
// tilted 70 degrees up (behind, over the top, when tilted down). Untilted and
// unturned, both lie outside the views' +-60 degree windows.
TEST(Diagnostics, RotationAndElevationTurnTheViews) {
    struct Row {
        const char* what;
        double azimuth, elevation;
        float rotation, tilt;
        bool circle; // which view is checked
        int bin;     // expected peak bin, or -1 for an empty view
    } rows[] = {
        {"right source, turned", 90, 0, 90, 0, true, 36},
        {"right source, not turned", 90, 0, 0, 0, true, -1},
        {"right source, turned the other way", 90, 0, -90, 0, true, 0},
        {"high source, tilted", 0, 70, 0, 70, false, 36},
        {"high source, not tilted", 0, 70, 0, 0, false, -1},
        {"high source, tilted down", 0, 70, 0, -70, false, 0},
    };
    testsupport::ScopedFlushDenormals ftz;
    const int n = 48000;
    const std::vector<float> s = enginetest::monoNoise(n, 291, 0.3f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e(VZ_OUT_5_1, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup& su, vz_abdec_config& c) {
            su.histres = 5;
            c.global_rotation = row.rotation;
            c.global_elevation = row.tilt;
        });
        e.run(enginetest::fumaPlaneWave(s, row.azimuth, row.elevation), 512);
        vz_abdec_diagnostics d;
        vz_abdec_getdiagnostics(e.handle, &d);
        const float* view = row.circle ? d.circlehist : d.azimuthhist;
        const int k = argmax(view, e.setup.nbins);
        if (row.bin < 0) {
            EXPECT_EQ(view[k], 0.0f);
        } else {
            EXPECT_EQ(k, row.bin);
            EXPECT_GT(view[k], 0.3f);
        }
    }
}

// Without band_filter the band limits bound the direction analysis only:
// the audio is bit for bit what the default limits give, while a tone
// outside the limits leaves the histograms all but empty (only the window's
// leakage, some 60 dB down, reaches the bands inside).
TEST(Diagnostics, BandLimitsBoundTheAnalysisOnly) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 48000;
    const Signal wave = enginetest::fumaPlaneWave(enginetest::sine(n, 500, 48000, 0.3f), 0, 0);
    for (int out : {VZ_OUT_FUMA, VZ_OUT_5_1}) {
        SCOPED_TRACE(testing::Message() << "outformat " << out);
        Engine wide(out, 48000, VZ_IN_FUMA, 512);
        Engine narrow(out, 48000, VZ_IN_FUMA, 512, [](vz_abdec_setup&, vz_abdec_config& c) {
            c.band_low = 2000;
            c.band_high = 3000;
        });
        ASSERT_EQ(narrow.config.band_filter, 0);
        Signal a = wide.run(wave, 512), b = narrow.run(wave, 512);
        for (size_t c = 0; c < a.size(); ++c) EXPECT_EQ(a[c], b[c]) << "channel " << c;
        vz_abdec_diagnostics dw, dn;
        vz_abdec_getdiagnostics(wide.handle, &dw);
        vz_abdec_getdiagnostics(narrow.handle, &dn);
        const int nb = wide.setup.nbins;
        const float wideAz = *std::max_element(dw.azimuthhist, dw.azimuthhist + nb);
        const float wideCircle = *std::max_element(dw.circlehist, dw.circlehist + nb);
        EXPECT_GT(wideAz, 0.7f);
        EXPECT_GT(wideCircle, 0.7f);
        // 0.4 is 40 dB.
        EXPECT_GT(wideAz - *std::max_element(dn.azimuthhist, dn.azimuthhist + nb), 0.4f);
        EXPECT_GT(wideCircle - *std::max_element(dn.circlehist, dn.circlehist + nb), 0.4f);
    }
}
