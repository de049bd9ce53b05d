// Behaviour under the AAX wrapper, tested by creating processors as the AAX
// wrapper does: the output format follows the host track's layout.
#include "processor/ChannelLayouts.h"
#include "processor/TovProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// Creates processors as if a given wrapper had asked for them.
std::unique_ptr<TovProcessor> createFor (juce::AudioProcessor::WrapperType wrapper)
{
    // JUCE's AudioProcessor constructor reads this static setting to learn its wrapper type, so it
    // has to be set before make_unique runs and put back to Undefined afterwards. Otherwise the
    // next processor built on this thread would take the type over.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<TovProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Replaces the set of the main output bus and leaves the input as it was. Output bus 0 must exist,
// since its set is written through a reference. The result is false when the processor refuses the
// layout.
bool applyOutputLayout (juce::AudioProcessor& processor, const Set& output)
{
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (false, 0) = output;
    return processor.setBusesLayout (layout);
}

struct TrackRow
{
    const char* name;
    Set output;
    BaseAudioProcessor::OutFormat format;
};

// The rows are applied in sequence to the same processors, so their order matters: 5.1.4 follows
// 7.1.2, which also has ten channels, and must bring the format back to stereo instead of leaving
// the previous answer standing.
const std::vector<TrackRow>& trackRows()
{
    static const std::vector<TrackRow> rows {
        { "mono", Set::mono(), BaseAudioProcessor::OutMono },
        { "stereo", Set::stereo(), BaseAudioProcessor::OutStereo },
        { "discrete 4", Set::discreteChannels (4), BaseAudioProcessor::OutBFormatAmbiX },
        { "quadraphonic", Set::quadraphonic(), BaseAudioProcessor::OutBFormatAmbiX },
        { "L R C LFE", ChannelLayouts::lcrLfe(), BaseAudioProcessor::OutBFormatAmbiX },
        { "5.1", Set::create5point1(), BaseAudioProcessor::Out5_1 },
        { "7.1", Set::create7point1(), BaseAudioProcessor::Out7_1 },
        { "7.1 SDDS", Set::create7point1SDDS(), BaseAudioProcessor::Out7_1 },
        { "7.1.2", Set::create7point1point2(), BaseAudioProcessor::Out7_1_2 },
        { "5.1.4: ten channels, not 7.1.2", Set::create5point1point4(), BaseAudioProcessor::OutStereo },
        { "discrete 12", Set::discreteChannels (12), BaseAudioProcessor::OutStereo },
    };
    return rows;
}

// A processor whose output bus can be taken away.
class RemovableOutputProcessor : public TovProcessor
{
public:
    // JUCE's removeBus() asks this first and gives up on false, so the override is what lets the
    // test reach a bus count of zero.
    bool canRemoveBus (bool isInput) const override { return ! isInput; }
};

// Records what reaches the message thread.
class RecordingProcessor : public TovProcessor
{
public:
    // Stands in for the inherited handling without calling it, and drops changes of other
    // parameters.
    void handleParameterChanged (const juce::String& paramID, float value) override
    {
        if (paramID == ParamIds::outputFormat)
            received.push_back (value);
    }

    std::vector<float> received;
};
} // namespace

TEST (AaxLayer, OnlyTheAaxWrapperCountsAsAax)
{
    EXPECT_TRUE (createFor (juce::AudioProcessor::wrapperType_AAX)->isAaxLayer());

    for (auto wrapper : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                          juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Standalone })
        EXPECT_FALSE (createFor (wrapper)->isAaxLayer()) << wrapper;
}

TEST (AaxLayer, TrackLayoutSelectsTheOutputFormat)
{
    auto aax = createFor (juce::AudioProcessor::wrapperType_AAX);
    auto vst3 = createFor (juce::AudioProcessor::wrapperType_VST3);

    for (const auto& row : trackRows())
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (applyOutputLayout (*aax, row.output));
        ASSERT_TRUE (applyOutputLayout (*vst3, row.output));
        EXPECT_EQ (aax->GetAaxOutputFormat(), row.format);
        // The VST3 processor accepts the same layout but reports stereo for each row, which shows
        // that the format comes from the wrapper type as well as the bus.
        EXPECT_EQ (vst3->GetAaxOutputFormat(), BaseAudioProcessor::OutStereo);
    }
}

TEST (AaxLayer, RefusedLayoutChangesNothing)
{
    auto aax = createFor (juce::AudioProcessor::wrapperType_AAX);
    ASSERT_TRUE (applyOutputLayout (*aax, Set::create5point1()));

    // Starting from 5.1 matters: stereo is what unmatched layouts report, so a fallback would show
    // below. First-order ambisonic has four channels like the accepted discrete 4, so the channel
    // count alone does not decide.
    EXPECT_FALSE (applyOutputLayout (*aax, Set::create5point0()));
    EXPECT_FALSE (applyOutputLayout (*aax, Set::ambisonic (1)));
    EXPECT_EQ (aax->getChannelLayoutOfBus (false, 0), Set::create5point1());
    EXPECT_EQ (aax->GetAaxOutputFormat(), BaseAudioProcessor::Out5_1);
}

TEST (AaxLayer, NoOutputBusMeansStereo)
{
    // createFor() builds a plain TovProcessor, so the wrapper type is set by hand around this
    // subclass.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    RemovableOutputProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    ASSERT_TRUE (applyOutputLayout (processor, Set::create5point1()));
    ASSERT_EQ (processor.GetAaxOutputFormat(), BaseAudioProcessor::Out5_1);

    ASSERT_TRUE (processor.removeBus (false));
    ASSERT_EQ (processor.getBusCount (false), 0);
    EXPECT_EQ (processor.GetAaxOutputFormat(), BaseAudioProcessor::OutStereo);
}

// A new output format from anywhere is replaced by the track's and written
// back, so the parameter snaps to the track; outside AAX it passes as it is.
TEST (AaxLayer, OutputFormatChangeSnapsBackToTheTrack)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    RecordingProcessor aax;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    RecordingProcessor vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    ASSERT_TRUE (applyOutputLayout (aax, Set::create5point1()));
    ASSERT_TRUE (applyOutputLayout (vst3, Set::create5point1()));

    for (auto* processor : { &aax, &vst3 })
    {
        auto* parameter = processor->valueTreeState.getParameter (ParamIds::outputFormat);
        // setValueNotifyingHost() takes a normalised value from 0 to 1, so the format number 9 is
        // converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (9.0f));
    }

    // Runs the message loop for 50 ms, because the handler is reached on the message thread and
    // the value tree is also brought up to date there, by a timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const float aaxFormat = (float) BaseAudioProcessor::Out5_1;
    // The raw atomic and the value tree are updated by different routes, so both are checked for
    // the written-back format.
    EXPECT_EQ (aax.valueTreeState.getRawParameterValue (ParamIds::outputFormat)->load(), aaxFormat);
    EXPECT_EQ ((float) aax.valueTreeState.getParameterAsValue (ParamIds::outputFormat).getValue(), aaxFormat);
    // The loop below would pass on an empty list. How often the handler runs is left open, but a 9
    // must not get through to it.
    ASSERT_FALSE (aax.received.empty());
    for (float value : aax.received)
        EXPECT_EQ (value, aaxFormat);

    EXPECT_EQ (vst3.valueTreeState.getRawParameterValue (ParamIds::outputFormat)->load(), 9.0f);
    // Exactly one call is expected here: the 9 arrives unchanged and nothing is written back to
    // cause a second.
    EXPECT_EQ (vst3.received, std::vector<float> { 9.0f });
}
