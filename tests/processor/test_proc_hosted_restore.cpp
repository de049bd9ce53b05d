// The front tilt through the built VST3 and LV2 bundles, as a DAW uses them:
// a session saved at 7.1.4 with the front pair tilted reopens tilted, and a
// host that sets the format and the tilt in the same processing cycle keeps
// the tilt it sent. Both once went back to the centre: the format change of
// the reload (or of that cycle) recentred the tilt that came with it.
#include "hosted_render.h"

namespace
{
using hosted::Format;
using hosted::isSilent;
using hosted::LoadedPlugin;
using hosted::normalisedOf;
using hosted::render;
using hosted::renderAllUntil;
using hosted::renderUntil;
using hosted::setPlain;

// Host channels of 7.1.4 on the 12-channel layouts.
constexpr int centreChannel = 2;
constexpr int lfeChannel = 3;
constexpr int fluChannel = 8;
constexpr int hop = 441;
constexpr float tilt = 0.7f;

float hostTilt (juce::AudioPluginInstance& plugin)
{
    auto* parameter = hosted::parameterById (plugin, "LeftRightTilt");
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

// Renders blocks of one hop (the prepared size: the VST3 wrapper takes no
// longer ones), pumping the host's message loop, until the host sees the
// expected tilt or the deadline passes; then a little longer, so that a
// later recentring would show as well.
float hostTiltOnceSettled (juce::AudioPluginInstance& plugin, float expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (hostTilt (plugin) != expected && juce::Time::getMillisecondCounter() < deadline)
    {
        render (plugin, hosted::noise (hop, 1), hop);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    for (int i = 0; i < 20; ++i)
    {
        render (plugin, hosted::noise (hop, 2), hop);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return hostTilt (plugin);
}

// A mute set after everything else: once it has glided to silence, the
// plug-in has applied every change that arrived before it.
bool muteLands (juce::AudioPluginInstance& plugin, const char* muteId, int channel)
{
    setPlain (plugin, muteId, 1.0f);
    return renderUntil (plugin, hop, [channel] (const auto&, const auto& out) { return isSilent (out, channel); });
}

class HostedRestore : public LoadedPlugin, public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostedRestore, ASessionAt714ReopensWithItsTilt)
{
    // Tilted the way a user does it: the format first, then the tilt.
    auto saved = createInstance (GetParam());
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (latencyAfterPreparing (*saved, 44100.0, hop, 882), 882);
    ASSERT_NO_FATAL_FAILURE (setPlain (*saved, "OutputFormat", 9.0f));
    ASSERT_TRUE (renderUntil (*saved, hop, [] (const auto&, const auto& out) { return ! isSilent (out, fluChannel); }));
    ASSERT_TRUE (muteLands (*saved, "CentreMute", centreChannel));
    ASSERT_NO_FATAL_FAILURE (setPlain (*saved, "LeftRightTilt", tilt));
    ASSERT_TRUE (muteLands (*saved, "LfeMute", lfeChannel));
    ASSERT_EQ (hostTiltOnceSettled (*saved, normalisedOf ("LeftRightTilt", tilt)), normalisedOf ("LeftRightTilt", tilt));

    juce::MemoryBlock chunk;
    saved->getStateInformation (chunk);

    auto loaded = createInstance (GetParam());
    ASSERT_NE (loaded, nullptr);
    loaded->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_EQ (latencyAfterPreparing (*loaded, 44100.0, hop, 882), 882);
    EXPECT_EQ (hostTiltOnceSettled (*loaded, normalisedOf ("LeftRightTilt", tilt)), normalisedOf ("LeftRightTilt", tilt));

    // Both render alike once the loaded instance has applied everything
    // (a marker mute on both, then a second of the same input).
    const std::initializer_list<juce::AudioPluginInstance*> instances { saved.get(), loaded.get() };
    for (auto* plugin : instances)
        ASSERT_NO_FATAL_FAILURE (setPlain (*plugin, "RlsRrsMute", 1.0f));
    ASSERT_TRUE (renderAllUntil (instances, hop, [] (const auto&, const auto& out) {
        return isSilent (out, 6) && isSilent (out, 7) && isSilent (out, lfeChannel);
    }));
    render (*saved, hosted::noise (44100, 5), hop);
    render (*loaded, hosted::noise (44100, 5), hop);

    const auto input = hosted::noise (44100, 7);
    const auto expected = render (*saved, input, hop);
    const auto heard = render (*loaded, input, hop);
    EXPECT_EQ (hosted::firstDifference (heard, expected), "");
    EXPECT_FALSE (isSilent (heard, 0));
    EXPECT_FALSE (isSilent (heard, fluChannel));

    EXPECT_EQ (hostTilt (*loaded), normalisedOf ("LeftRightTilt", tilt));
}

TEST_P (HostedRestore, FormatAndTiltInOneCycleKeepTheTilt)
{
    ASSERT_NO_FATAL_FAILURE (load (GetParam()));
    ASSERT_EQ (latencyAfterPreparing (44100.0, hop, 882), 882);

    // Both before one block, on a Stereo instance.
    ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "OutputFormat", 9.0f));
    ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "LeftRightTilt", tilt));
    ASSERT_TRUE (renderUntil (*instance, hop, [] (const auto&, const auto& out) { return ! isSilent (out, fluChannel); }));
    ASSERT_TRUE (muteLands (*instance, "LfeMute", lfeChannel));

    EXPECT_EQ (hosted::parameterById (*instance, "OutputFormat")->getValue(), normalisedOf ("OutputFormat", 9.0f));
    EXPECT_EQ (hostTiltOnceSettled (*instance, normalisedOf ("LeftRightTilt", tilt)), normalisedOf ("LeftRightTilt", tilt));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedRestore, ::testing::Values (Format::vst3, Format::lv2), hosted::formatName);
