// Audio, saved state and bypass through the built VST3 and LV2 bundles,
// driven as a host drives them: parameters set through the host's parameter
// objects, blocks through the host's processBlock, state through the host's
// getStateInformation/setStateInformation.
//
// A hosted plug-in applies parameter changes and loaded state on a message
// thread of its own, some time after the host delivered them, and the LV2
// host makes a new instance from the saved state at every preparation. The
// tests never sleep for that: they render noise until the change is
// audible, with a deadline. Where two instances are compared sample for
// sample, they render in step until both have applied everything and the
// histories no longer show.
#include "hosted_allocations.h"
#include "hosted_render.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using namespace hosted;

// Host channels in these layouts (both wrappers expose 12 channels that
// the processor routes in engine order).
constexpr int lfeChannel = 3;
constexpr int rlsChannel = 6;
constexpr int rrsChannel = 7;
constexpr int fluChannel = 8;

bool allSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (! isSilent (buffer, ch))
            return false;

    return true;
}

// The first sample (from `from` on) where output channel ch is not input
// channel ch delayed by latency within tolerance, or -1. Before the
// latency, the output must be silence within tolerance.
int firstMismatchOfDelay (const juce::AudioBuffer<float>& input,
                          const juce::AudioBuffer<float>& output,
                          int ch,
                          int latency,
                          float tolerance,
                          int from = 0)
{
    for (int i = from; i < output.getNumSamples(); ++i)
    {
        const float expected = i >= latency ? input.getSample (ch, i - latency) : 0.0f;

        if (! (std::abs (output.getSample (ch, i) - expected) <= tolerance))
            return i;
    }

    return -1;
}

// Renders short blocks, pumping the host's message loop, until the host
// sees the expected values or the deadline passes. (The LV2 host learns of
// values the plug-in took from a loaded state only through the events the
// plug-in sends back while it runs.)
std::vector<float> hostValuesOnceEqualTo (juce::AudioPluginInstance& plugin, const std::vector<float>& expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    auto values = hostValues (plugin);

    while (values != expected && juce::Time::getMillisecondCounter() < deadline)
    {
        render (plugin, noise (512, 1), 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        values = hostValues (plugin);
    }

    return values;
}

class HostedAudio : public LoadedPlugin, public ::testing::TestWithParam<Format>
{
protected:
    void TearDown() override { unload(); }
};
} // namespace

//==============================================================================
namespace
{
// A session as a host saves it: FuMa in, 7.1.4 out, narrower side pair,
// trim below unity and the rear pair muted.
struct Setting
{
    const char* id;
    float plain;
};

const Setting sessionSettings[] = {
    { "InputFormat", 1.0f }, { "OutputFormat", 9.0f }, { "LsRsWidth", 0.8f }, { "InputTrim", 0.6f }, { "RlsRrsMute", 1.0f },
};

// 7.1.4 is installed (the upper front pair sounds) and the rear pair's mute
// has glided all the way to silence.
bool rearPairSilentIn714 (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>& output)
{
    return isSilent (output, rlsChannel) && isSilent (output, rrsChannel) && ! isSilent (output, fluChannel);
}
} // namespace

TEST_P (HostedAudio, ASavedSessionLoadsIntoFreshInstancesThatSoundTheSame)
{
    auto saved = createInstance (GetParam());
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (latencyAfterPreparing (*saved, 44100.0, 512, 882), 882);

    for (const auto& setting : sessionSettings)
        ASSERT_NO_FATAL_FAILURE (setPlain (*saved, setting.id, setting.plain));

    ASSERT_TRUE (renderUntil (*saved, 512, rearPairSilentIn714));

    juce::MemoryBlock chunk;
    saved->getStateInformation (chunk);
    const auto savedValues = hostValues (*saved);

    std::unique_ptr<juce::AudioPluginInstance> fresh[2] = { createInstance (GetParam()), createInstance (GetParam()) };
    ASSERT_NE (fresh[0], nullptr);
    ASSERT_NE (fresh[1], nullptr);

    // What was saved: the five settings, and every other value as a new
    // instance has it.
    const auto defaultValues = hostValues (*fresh[0]);
    const auto& rows = testtable::parameters();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        float expected = defaultValues[i];

        for (const auto& setting : sessionSettings)
            if (juce::String (setting.id) == rows[i].id)
                expected = normalisedOf (setting.id, setting.plain);

        EXPECT_EQ (savedValues[i], expected) << rows[i].id;
    }

    for (auto& plugin : fresh)
    {
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_EQ (latencyAfterPreparing (*plugin, 44100.0, 512, 882), 882);

        const auto loadedValues = hostValuesOnceEqualTo (*plugin, savedValues);

        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (loadedValues[i], savedValues[i]) << rows[i].id;

        juce::MemoryBlock again;
        plugin->getStateInformation (again);
        EXPECT_TRUE (again == chunk) << "a loaded instance saves other bytes";
    }

    // The three instances now render the same noise in step, in blocks of
    // one hop (so that an engine installed at any block boundary frames the
    // input alike). The plug-in applies loaded values later, on its own
    // thread, in the order they arrived (and the LV2 host even makes a new
    // instance from the saved state at each preparation). So a mute set
    // after the load has sounded only once everything loaded before it is
    // applied; once it has glided to silence, the trim and the rear pair's
    // mute have landed as well. After a further second of the same input
    // nothing of the different histories is left.
    constexpr int hop = 441;
    const std::initializer_list<juce::AudioPluginInstance*> instances { saved.get(), fresh[0].get(), fresh[1].get() };

    for (auto* plugin : instances)
    {
        ASSERT_EQ (latencyAfterPreparing (*plugin, 44100.0, hop, 882), 882);
        ASSERT_NO_FATAL_FAILURE (setPlain (*plugin, "LfeMute", 1.0f));
    }

    ASSERT_TRUE (renderAllUntil (instances, hop, [] (const auto& in, const auto& out) {
        return isSilent (out, lfeChannel) && rearPairSilentIn714 (in, out);
    }));

    const auto input = noise (44100, 7);
    juce::OwnedArray<juce::AudioBuffer<float>> outputs;

    for (auto* plugin : instances)
        outputs.add (new juce::AudioBuffer<float> (render (*plugin, input, hop)));

    EXPECT_EQ (firstDifference (*outputs[1], *outputs[2]), "") << "the two loaded instances";
    EXPECT_EQ (firstDifference (*outputs[0], *outputs[1]), "") << "the saved and a loaded instance";

    // The render is the session's, not the defaults' (which output stereo):
    // every 7.1.4 channel sounds except the muted ones.
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        const bool muted = ch == lfeChannel || ch == rlsChannel || ch == rrsChannel;
        EXPECT_EQ (isSilent (*outputs[1], ch), muted) << "channel " << ch;

        if (! muted)
        {
            EXPECT_GT (outputs[1]->getRMSLevel (ch, 0, 44100), 1.0e-3f) << "channel " << ch;
        }
    }
}

//==============================================================================
// A host may destroy an instance on a thread of its own while the plug-in's
// message thread is still applying what the instance was given. The LV2 host
// does so at every preparation: it saves the state, makes a new instance
// from it and destroys the old one; its wrapper deletes the processor
// without any lock.
TEST_P (HostedAudio, SurvivesDestructionWhileApplyingALoadedState)
{
    ASSERT_NO_FATAL_FAILURE (load (GetParam()));
    ASSERT_EQ (latencyAfterPreparing (44100.0, 512, 882), 882);

    for (const auto& setting : sessionSettings)
        ASSERT_NO_FATAL_FAILURE (setPlain (*instance, setting.id, setting.plain));

    render (*instance, noise (512, 1), 512);
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);

    for (int round = 0; round < 24; ++round)
    {
        auto plugin = createInstance (GetParam());
        ASSERT_NE (plugin, nullptr);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());

        // Not a wait for anything: each round destroys the instance at
        // another moment of the dispatch, which runs every 10 ms.
        juce::Thread::sleep (round % 12);
        plugin.reset();
    }
}

//==============================================================================
TEST_P (HostedAudio, BypassSilencesEveryChannelAndKeepsTheLatency)
{
    ASSERT_NO_FATAL_FAILURE (load (GetParam()));
    ASSERT_EQ (latencyAfterPreparing (44100.0, 512, 882), 882);

    // Every one of the 12 channels carries sound before the bypass.
    ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "OutputFormat", 9.0f));
    ASSERT_TRUE (renderUntil (*instance, 512, [] (const auto&, const auto& out) {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (isSilent (out, ch))
                return false;
        return true;
    }));

    // VST3 has the wrapper's own bypass parameter; the LV2 host turns the
    // plug-in's "enabled" port into one.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (renderUntil (*instance, 512, [] (const auto&, const auto& out) { return allSilent (out); }));
    EXPECT_TRUE (allSilent (render (*instance, noise (44100, 3), 512)));

    // A latency change would come through the host's message loop; give it
    // the chance to arrive before checking that none did.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (instance->getLatencySamples(), 882);

    // Prepared again while bypassed: the latency of the new rate, and still
    // silence.
    EXPECT_EQ (latencyAfterPreparing (48000.0, 480, 960), 960);
    EXPECT_TRUE (allSilent (render (*instance, noise (48000, 4), 480)));

    bypass->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (renderUntil (*instance, 480, [] (const auto&, const auto& out) { return ! isSilent (out, fluChannel); }));
    EXPECT_EQ (instance->getLatencySamples(), 960);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedAudio, ::testing::Values (Format::vst3, Format::lv2), hosted::formatName);

//==============================================================================
namespace
{
// What one processed block allocates through a wrapper: JUCE 7.0.5's VST3
// wrapper copies the input bus's channel mapping (a vector of one int per
// channel) by value in every block; the LV2 wrapper allocates nothing.
struct BlockAllocations
{
    long allocations;
    std::size_t bytes;
};

BlockAllocations wrapperAllocationsPerBlock (Format format)
{
    return format == Format::vst3 ? BlockAllocations { 1, numInputs * sizeof (int) } : BlockAllocations { 0, 0 };
}
} // namespace

// Blocks of 7.1.4 from B-format through the host's processBlock, at two rates
// and block sizes, with a parameter automated in every block: each block
// allocates exactly what the wrapper does, and the plug-in's own code
// nothing.
TEST_P (HostedAudio, EveryBlockAllocatesOnlyWhatTheWrapperDoes)
{
    ASSERT_TRUE (hostedalloc::seesLoadedBundles());
    ASSERT_NO_FATAL_FAILURE (load (GetParam()));
    const auto expected = wrapperAllocationsPerBlock (GetParam());

    for (const auto& [rate, block] : { std::pair { 48000.0, 512 }, std::pair { 96000.0, 64 } })
    {
        SCOPED_TRACE ("rate " + std::to_string ((int) rate) + ", block " + std::to_string (block));
        const int latency = 2 * (int) (rate / 100.0);
        ASSERT_EQ (latencyAfterPreparing (rate, block, latency), latency);
        ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "InputFormat", 1.0f));
        ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "OutputFormat", 9.0f));
        ASSERT_TRUE (renderUntil (*instance, block, [] (const auto&, const auto& out) { return ! isSilent (out, fluChannel); }));

        auto* rotation = hosted::parameterById (*instance, "Rotation");
        ASSERT_NE (rotation, nullptr);
        const auto input = noise (block, 5);
        juce::AudioBuffer<float> io (numOutputs, block);
        juce::MidiBuffer midi;

        constexpr int blocks = 300;
        long unexpected = 0;
        std::string firstUnexpected;

        for (int b = 0; b < blocks; ++b)
        {
            io.clear();
            for (int ch = 0; ch < numInputs; ++ch)
                io.copyFrom (ch, 0, input, ch, 0, block);
            rotation->setValueNotifyingHost ((float) (b % 360) / 360.0f);

            long allocations = 0, frees = 0;
            std::size_t firstSize = 0;
            {
                hostedalloc::Scope scope;
                instance->processBlock (io, midi);
                allocations = scope.allocations();
                frees = scope.frees();
                firstSize = scope.sizeOf (0);
            }

            if (allocations != expected.allocations || frees != expected.allocations
                || (allocations > 0 && firstSize != expected.bytes))
            {
                if (unexpected++ == 0)
                    firstUnexpected = "block " + std::to_string (b) + ": " + std::to_string (allocations) + " allocations (first of "
                                      + std::to_string (firstSize) + " bytes), " + std::to_string (frees) + " frees";
            }
        }

        EXPECT_EQ (unexpected, 0) << firstUnexpected;
        EXPECT_FALSE (isSilent (io, fluChannel));
    }
}

//==============================================================================
namespace
{
class HostedIdentity : public LoadedPlugin, public ::testing::TestWithParam<std::tuple<Format, double>>
{
protected:
    void TearDown() override { unload(); }
};

std::string identityCaseName (const ::testing::TestParamInfo<std::tuple<Format, double>>& info)
{
    return (std::get<0> (info.param) == Format::vst3 ? "VST3_" : "LV2_") + std::to_string ((int) std::get<1> (info.param));
}

constexpr float identityTolerance = 1.0e-5f;
} // namespace

// FuMa in and FuMa out pass the four channels through the engine's frames
// unchanged, two hops (20 ms) late, at any rate and host block size.
TEST_P (HostedIdentity, FumaInFumaOutIsTheInputTwoHopsLate)
{
    const auto [format, rate] = GetParam();
    const int hop = (int) (rate / 100.0);
    const int latency = 2 * hop;

    ASSERT_NO_FATAL_FAILURE (load (format));
    ASSERT_EQ (latencyAfterPreparing (rate, 512, latency), latency);
    ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "InputFormat", 1.0f));
    ASSERT_NO_FATAL_FAILURE (setPlain (*instance, "OutputFormat", 0.0f));

    const auto passesTheInputThrough = [latency] (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) {
        for (int ch = 0; ch < numInputs; ++ch)
            if (firstMismatchOfDelay (input, output, ch, latency, identityTolerance, latency) >= 0)
                return false;

        return true;
    };

    for (const int block : { 64, 441, 512, 1024 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        EXPECT_EQ (latencyAfterPreparing (rate, block, latency), latency);

        // The LV2 host makes a new instance from the saved state at each
        // preparation, which applies the formats a moment later.
        ASSERT_TRUE (renderUntil (*instance, block, passesTheInputThrough));

        const auto input = noise ((int) rate, block);
        const auto output = render (*instance, input, block);

        for (int ch = 0; ch < numInputs; ++ch)
            EXPECT_EQ (firstMismatchOfDelay (input, output, ch, latency, identityTolerance, latency), -1) << "channel " << ch;

        for (int ch = numInputs; ch < numOutputs; ++ch)
            EXPECT_TRUE (isSilent (output, ch)) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (FormatsAndRates,
                          HostedIdentity,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::Values (44100.0, 48000.0, 96000.0)),
                          identityCaseName);

//==============================================================================
namespace
{
class HostedLv2 : public LoadedPlugin, public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE (load (Format::lv2)); }
    void TearDown() override { unload(); }
};
} // namespace

// A host block of twice the prepared size sounds exactly as two blocks of
// the prepared size. Only LV2 can show it: its wrapper hands any block on,
// while a VST3 host may not exceed the maximum it prepared with (the
// wrapper copies each block into buffers of that size). The defaults (A-format
// in, stereo out) need no change after preparation, which in the LV2 host
// makes a new instance; so each preparation starts from the same state.
TEST_P (HostedLv2, ABlockTwiceThePreparedSizeEqualsTwoPreparedBlocks)
{
    const int prepared = GetParam();
    const auto input = noise (16 * prepared, 11);

    ASSERT_EQ (latencyAfterPreparing (44100.0, prepared, 882), 882);
    const auto doubled = render (*instance, input, 2 * prepared);

    ASSERT_EQ (latencyAfterPreparing (44100.0, prepared, 882), 882);
    const auto single = render (*instance, input, prepared);

    EXPECT_EQ (firstDifference (doubled, single), "");

    for (int ch = 0; ch < numOutputs; ++ch)
        EXPECT_EQ (isSilent (single, ch), ch >= 2) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (PreparedSizes, HostedLv2, ::testing::Values (512, 441));

// JUCE 7.0.5's LV2 wrapper tells the host the plug-in's parameter values only
// in the events of a processed block, and answers no request for them. After
// a state restore the host therefore shows the values it had before, until
// the first block brings the plug-in's; pinned here, so that a framework that
// reports them at once shows (the README says what hosts see meanwhile).
TEST (HostedLv2Values, TheHostLearnsRestoredValuesWithTheFirstBlock)
{
    struct Lv2Host : LoadedPlugin
    {
        using LoadedPlugin::createInstance;
        using LoadedPlugin::latencyAfterPreparing;
    } host;

    auto saved = host.createInstance (Format::lv2);
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (Lv2Host::latencyAfterPreparing (*saved, 44100.0, 512, 882), 882);

    for (const auto& setting : sessionSettings)
        ASSERT_NO_FATAL_FAILURE (setPlain (*saved, setting.id, setting.plain));

    ASSERT_TRUE (renderUntil (*saved, 512, rearPairSilentIn714));
    juce::MemoryBlock chunk;
    saved->getStateInformation (chunk);
    const auto savedValues = hostValues (*saved);

    auto restored = host.createInstance (Format::lv2);
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (Lv2Host::latencyAfterPreparing (*restored, 44100.0, 512, 882), 882);
    const auto before = hostValues (*restored);
    ASSERT_NE (before, savedValues);

    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (hostValues (*restored), before) << "the host learnt restored values without a block";

    render (*restored, noise (512, 1), 512);
    EXPECT_EQ (hostValues (*restored), savedValues);

    // A change the host makes itself it knows at once.
    ASSERT_NO_FATAL_FAILURE (setPlain (*restored, "LsRsWidth", 0.5f));
    EXPECT_EQ (hosted::parameterById (*restored, "LsRsWidth")->getValue(), normalisedOf ("LsRsWidth", 0.5f));

    saved->releaseResources();
    restored->releaseResources();
}

// A host that offers the scale points as a menu sets the value of the point
// the user picks: "7.1.4" must sound on all 12 channels, "Stereo" on the
// first two only (with normalised points they picked AmbiX and FuMa B-format,
// four channels each).
TEST (HostedLv2Choices, PickingAnOutputFormatByItsLabelSetsThatFormat)
{
    struct Lv2Host : LoadedPlugin
    {
        using LoadedPlugin::createInstance;
        using LoadedPlugin::latencyAfterPreparing;
    } host;

    auto plugin = host.createInstance (Format::lv2);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (Lv2Host::latencyAfterPreparing (*plugin, 44100.0, 512, 882), 882);

    auto* outputFormat = hosted::parameterById (*plugin, "OutputFormat");
    ASSERT_NE (outputFormat, nullptr);

    const auto pick = [&] (const juce::String& label, float plain) {
        const float value = outputFormat->getValueForText (label);
        EXPECT_NEAR (value, normalisedOf ("OutputFormat", plain), 1.0e-6f) << label;
        outputFormat->beginChangeGesture();
        outputFormat->setValueNotifyingHost (value);
        outputFormat->endChangeGesture();
    };

    pick ("7.1.4", 9.0f);
    EXPECT_TRUE (renderUntil (*plugin, 512, [] (const auto&, const auto& out) {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (isSilent (out, ch))
                return false;
        return true;
    }));

    pick ("Stereo", 3.0f);
    EXPECT_TRUE (renderUntil (*plugin, 512, [] (const auto&, const auto& out) {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (isSilent (out, ch) != (ch >= 2))
                return false;
        return true;
    }));

    plugin->releaseResources();
}

