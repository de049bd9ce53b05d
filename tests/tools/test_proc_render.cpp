// proc-render's parts in-process: the A-format scene against the capsule
// model, the scene's sources against the beams the processor's engine
// reports, and command-line settings reaching the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "processor/ParamIds.h"
#include "processor/TovProcessor.h"
#include "tests/tools/proc_render_beams.h"
#include "tools/procrender/parameter_settings.h"
#include "tools/procrender/processor_render.h"
#include "tools/procrender/scene.h"

using namespace procrender;
using procrendertest::Beam;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The complex amplitude of the sine component at `frequency` (whole cycles
// over the signal): a * sin(w t + phase) gives a * exp(i (phase - pi/2)).
std::complex<double> toneAmplitude(const std::vector<float>& x, double frequency, double rate) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * kPi * frequency * (double)i / rate;
        sum += (double)x[i] * std::complex<double>(std::cos(w), -std::sin(w));
    }
    return sum * (2.0 / (double)x.size());
}

TEST(ProcRenderScene, IsTheCardioidCapsuleModelOfFourPlaneWaves) {
    const render::Audio scene = makeScene();
    ASSERT_EQ(scene.rate, 48000u);
    ASSERT_EQ(scene.channelCount(), 4u);
    ASSERT_EQ(scene.frames(), 192000u);

    // Closed forms of the ideal tetrahedron: the capsule directions sum to
    // 0 and sum u u^T = 4/3 I, so for capsules c_i = s (1 + u_i . d) / 2,
    // (c1 + c2 + c3 + c4) / 2 = s and 3/2 sum u_i c_i = s d.
    const double k = 1.0 / std::sqrt(3.0);
    const double u[4][3] = {{k, k, k}, {k, -k, -k}, {-k, k, -k}, {-k, -k, k}};
    const struct {
        double frequency, azimuth, elevation;
    } sources[] = {{500, 0, 0}, {800, -90, 0}, {1250, 135, -45}, {2000, -30, 45}};
    for (const auto& src : sources) {
        SCOPED_TRACE(src.frequency);
        std::complex<double> c[4];
        for (int i = 0; i < 4; ++i) c[i] = toneAmplitude(scene.channels[i], src.frequency, scene.rate);
        const std::complex<double> omni = (c[0] + c[1] + c[2] + c[3]) * 0.5;
        // A sine of amplitude 0.1 starting at phase 0.
        EXPECT_NEAR(omni.real(), 0.0, 1e-6);
        EXPECT_NEAR(omni.imag(), -0.1, 1e-6);
        // x front, y left (azimuth clockwise), z up.
        const double a = src.azimuth * kPi / 180.0, e = src.elevation * kPi / 180.0;
        const double d[3] = {std::cos(a) * std::cos(e), -std::sin(a) * std::cos(e), std::sin(e)};
        for (int j = 0; j < 3; ++j) {
            std::complex<double> v = 0.0;
            for (int i = 0; i < 4; ++i) v += 1.5 * u[i][j] * c[i];
            EXPECT_NEAR(v.real(), 0.0, 1e-6) << "axis " << j;
            EXPECT_NEAR(v.imag(), -0.1 * d[j], 1e-6) << "axis " << j;
        }
    }
    // Nothing else is in the signal: the four tones hold all its energy.
    double energy = 0.0;
    for (const auto& ch : scene.channels)
        for (float x : ch) energy += (double)x * x;
    double toneEnergy = 0.0;
    for (int i = 0; i < 4; ++i)
        for (const auto& src : sources)
            toneEnergy += std::norm(toneAmplitude(scene.channels[i], src.frequency, scene.rate)) / 2.0 * 192000.0;
    EXPECT_NEAR(energy / toneEnergy, 1.0, 1e-6);
}

// A processor on the message thread, with the message loop pumped after
// every change as the renderer does.
class ProcRenderProcessor : public testing::Test {
protected:
    void SetUp() override { processor = std::make_unique<TovProcessor>(); }
    void TearDown() override { processor.reset(); }

    void set(const std::vector<ParameterSetting>& settings) {
        std::vector<ResolvedSetting> resolved;
        std::string error;
        ASSERT_TRUE(resolveSettings(processor->valueTreeState, settings, resolved, error)) << error;
        applySettings(*processor, resolved);
    }

    float plain(const juce::String& id) const { return processor->valueTreeState.getRawParameterValue(id)->load(); }

    std::unique_ptr<TovProcessor> processor;
};

TEST_F(ProcRenderProcessor, SceneSourcesSitOnTheDefault714Beams) {
    set({{"OutputFormat", "9"}});
    prepareProcessor(*processor, 48000.0, 512);
    pumpMessages(*processor);

    vz_abdec_beamid ids[20] = {};
    vz_abdec_beamdir dirs[20] = {};
    int nbeams = 0;
    {
        const juce::ScopedLock lock(processor->getCallbackLock());
        ASSERT_NE(processor->engine, nullptr);
        ASSERT_EQ(processor->engineSetup.outformat, 9);
        nbeams = vz_abdec_beamids(processor->engine, &processor->engineSetup, &processor->engineConfig, ids, dirs);
    }
    ASSERT_EQ(nbeams, 11);
    int matched = 0;
    for (int i = 0; i < nbeams; ++i) {
        const int role = ids[i].role;
        const bool left = dirs[i].azimuth < 0.0f;
        const bool upper = (role & VZ_BEAM_UPPER) != 0;
        const char* name = (role & VZ_BEAM_CENTRE)     ? "C"
                           : (role & VZ_BEAM_REAR)     ? (left ? "Rls" : "Rrs")
                           : (role & VZ_BEAM_FRONT)    ? (upper ? (left ? "Flu" : "Fru") : (left ? "L" : "R"))
                           : (role & VZ_BEAM_SURROUND) ? (upper ? (left ? "Rlu" : "Rru") : (left ? "Ls" : "Rs"))
                                                       : "?";
        SCOPED_TRACE(name);
        const Beam* expected = procrendertest::beamByRole(name);
        ASSERT_NE(expected, nullptr) << "role " << role;
        ++matched;
        EXPECT_NEAR(dirs[i].azimuth, expected->azimuth, 1e-3);
        // The circle angle runs ahead 0, zenith 90, behind 180: for a beam
        // tilted by at most 90 degrees its sine is the elevation's.
        const double elevation = std::asin(std::sin(dirs[i].circleangle * kPi / 180.0)) * 180.0 / kPi;
        EXPECT_NEAR(elevation, expected->elevation, 1e-3);
    }
    EXPECT_EQ(matched, 11);

    for (size_t s = 0; s < kSceneSourceCount; ++s) {
        const SceneSource& src = sceneSources()[s];
        const Beam* beam = procrendertest::beamByRole(src.beam);
        ASSERT_NE(beam, nullptr) << src.beam;
        EXPECT_EQ(src.azimuth, beam->azimuth) << src.beam;
        EXPECT_EQ(src.elevation, beam->elevation) << src.beam;
    }
    EXPECT_NEAR(processor->engineConfig.c_polar, procrendertest::kDefaultPattern, 1e-7);
    EXPECT_NEAR(processor->engineConfig.rlsrrs_polar, procrendertest::kDefaultPattern, 1e-7);
}

TEST_F(ProcRenderProcessor, SettingsAreCheckedAgainstTheParameters) {
    const struct {
        const char* id;
        const char* text;
        const char* error; // empty: accepted
    } cases[] = {
        {"LsRsWidth", "0.8", ""},
        {"OutputFormat", "9", ""},
        {"LfeLevel", "-10", ""},
        {"FluFruTilt", "0.5", ""},
        {"InputTrim", "1e-1", ""},
        {"Foo", "1", "unknown parameter ID: Foo"},
        {"lsrswidth", "0.5", "unknown parameter ID: lsrswidth"},
        {"", "0.5", "unknown parameter ID: "},
        {"LsRsWidth", "1.2", "value 1.2 for LsRsWidth is not a number in 0..1"},
        {"LsRsWidth", "-0.01", "value -0.01 for LsRsWidth is not a number in 0..1"},
        {"FluFruTilt", "0.4", "value 0.4 for FluFruTilt is not a number in 0.5..1"},
        {"LeftRightLevel", "-11", "value -11 for LeftRightLevel is not a number in -10..10"},
        {"OutputFormat", "10", "value 10 for OutputFormat is not a number in 0..9"},
        {"InputFormat", "HX-PA9", "value HX-PA9 for InputFormat is not a number in 0..2"},
        {"Rotation", "nan", "value nan for Rotation is not a number in 0..1"},
        {"Rotation", "inf", "value inf for Rotation is not a number in 0..1"},
        {"Rotation", "", "value  for Rotation is not a number in 0..1"},
        {"Rotation", "0.5x", "value 0.5x for Rotation is not a number in 0..1"},
        {"Rotation", " 0.5", "value  0.5 for Rotation is not a number in 0..1"},
        {"CentreMute", "1e40", "value 1e40 for CentreMute is not a number in 0..2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "=" + c.text);
        std::vector<ResolvedSetting> resolved;
        std::string error;
        const bool ok = resolveSettings(processor->valueTreeState, {{c.id, c.text}}, resolved, error);
        EXPECT_EQ(ok, *c.error == '\0');
        EXPECT_EQ(error, c.error);
        if (ok) {
            ASSERT_EQ(resolved.size(), 1u);
            EXPECT_EQ(resolved[0].parameter->paramID, juce::String(c.id));
            EXPECT_EQ(resolved[0].value, std::strtof(c.text, nullptr));
        }
    }
}

TEST_F(ProcRenderProcessor, SettingsReachParametersAndEngine) {
    // The tilt comes first on purpose: the output-format change re-centres
    // LeftRightTilt, so the renderer applies format changes before the rest.
    set({{"LeftRightTilt", "0.7"},
         {"LsRsWidth", "0.8"},
         {"InputTrim", "0.6"},
         {"RlsRrsMute", "1"},
         {"OutputFormat", "9"},
         {"InputFormat", "1"}});

    EXPECT_FLOAT_EQ(plain(ParamIds::leftRight_Tilt), 0.7f);
    EXPECT_FLOAT_EQ(plain(ParamIds::ls_rs_Width), 0.8f);
    EXPECT_FLOAT_EQ(plain(ParamIds::inputTrim), 0.6f);
    EXPECT_EQ(plain(ParamIds::rls_rrs_Mute), 1.0f);
    EXPECT_EQ(plain(ParamIds::outputFormat), 9.0f);
    EXPECT_EQ(plain(ParamIds::inputFormat), 1.0f);
    EXPECT_EQ(processor->valueTreeState.getParameter(ParamIds::ls_rs_Width)->getCurrentValueAsText(), "144");

    // ... and through the processor's dispatch into the engine records.
    const juce::ScopedLock records(processor->recordsLock);
    EXPECT_EQ(processor->engineSetup.outformat, 9);
    EXPECT_EQ(processor->engineSetup.informat, 1);
    EXPECT_NE(processor->engine, nullptr);
    EXPECT_NEAR(processor->engineConfig.lsrs_width, 144.0f, 1e-4);
    EXPECT_NEAR(processor->engineConfig.lr_tilt, 36.0f, 1e-3);
    EXPECT_NEAR(processor->trimTarget.load(), std::pow(10.0, -6.0 / 20.0), 1e-6);
    EXPECT_EQ(processor->channelEnabled[6].load(), 0);
    EXPECT_EQ(processor->channelEnabled[7].load(), 0);
    EXPECT_EQ(processor->channelEnabled[4].load(), 1);
}

} // namespace
