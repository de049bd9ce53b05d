// Loading the built VST3 and LV2 bundles as a host does, for the hosted
// tests: one fixture base per loaded instance, a way to make further
// instances of the same bundle, and the host's view of the parameters.
#pragma once

#include "parameter_table.h"
#include "pelloran_artefacts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace hosted
{
// The loaded bundles' wrappers connect to the X display as soon as they start
// (DISPLAY, or :0 when it is unset), and the process ends when that server
// goes away (see the README). The hosted tests give them a display that
// cannot be reached, so that no X server of another program can take a test
// down with it; a test that wants a display sets its own. The display the
// process was started with (empty without one) is kept for the tests that
// show windows on a server of their own; it is read first, since both are
// initialised in the order they appear here.
inline const std::string startingDisplay = []
{
    const char* display = std::getenv ("DISPLAY");
    return std::string (display != nullptr ? display : "");
}();
inline const bool displayUnreachable = [] { return setenv ("DISPLAY", ":-1", 1) == 0; }();

enum class Format
{
    vst3,
    lv2
};

inline std::string formatName (const ::testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

// The host's parameter of one of the processor's IDs (LV2 lists them in
// another order, so they are found by name), or null.
inline juce::AudioProcessorParameter* parameterById (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (1024) == id)
            return p;

    return nullptr;
}

class LoadedPlugin
{
protected:
    // A new instance of the built bundle, as a host creates one.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (Format which, double rate = 44100.0, int block = 512)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::AudioPluginFormat* format = nullptr;

        if (which == Format::vst3)
        {
            format = &vst3;
            vst3.findAllTypesForFile (types, PELLORAN_VST3_BUNDLE);
        }
        else
        {
            format = &lv2;
            const juce::File bundle (PELLORAN_LV2_BUNDLE);
            const auto found = lv2.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                          true,
                                                          false);
            EXPECT_TRUE (found.contains (PELLORAN_LV2URI)) << found.joinIntoString (", ");
            lv2.findAllTypesForFile (types, PELLORAN_LV2URI);
        }

        EXPECT_EQ (types.size(), 1);

        if (types.isEmpty())
            return {};

        juce::String error;
        auto created = format->createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_NE (created, nullptr) << error;
        return created;
    }

    void load (Format which)
    {
        instance = createInstance (which);
        ASSERT_NE (instance, nullptr);
    }

    void unload()
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    // Prepares plugin and waits, pumping the host's message loop with a
    // bounded deadline, until the reported latency is the expected one.
    static int latencyAfterPreparing (juce::AudioPluginInstance& plugin, double rate, int block, int expectedLatency)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);

        // A VST3 plug-in reports a new latency through the host's
        // restartComponent, which may arrive after preparation returns.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while (plugin.getLatencySamples() != expectedLatency && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return plugin.getLatencySamples();
    }

    int latencyAfterPreparing (double rate, int block, int expectedLatency)
    {
        return latencyAfterPreparing (*instance, rate, block, expectedLatency);
    }

    juce::AudioProcessorParameter* hostedParameter (int index) { return instance->getParameters()[index]; }

    // The format objects outlive every instance they made.
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace hosted
