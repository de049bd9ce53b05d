/*
 * Judges bus layouts partly by channel count and partly by set equality, and turns a track layout
 * into an output format number. isLayoutAccepted joins the input and output tests, while
 * outputFormatForTrack works apart from them and refuses nothing. The set from lcrLfe serves both
 * the output test and the format choice, so the two agree on it. No function keeps state.
 */
#include "processor/ChannelLayouts.h"

#include "processor/PluginProcessor.h"

namespace ChannelLayouts
{
bool isInputAccepted (const juce::AudioChannelSet& input)
{
    if (input.size() > 8)
        return false;

    for (int count : { 1, 2, 3, 5, 7, 9 })
        for (const auto& refused : juce::AudioChannelSet::channelSetsWithNumberOfChannels (count))
            if (input == refused)
                return false;

    return true;
}

bool isOutputAccepted (const juce::AudioChannelSet& output)
{
    using Set = juce::AudioChannelSet;

    const int size = output.size();

    // The count alone decides here, so the ten channels of 7.1.2 pass without being named in the
    // list below.
    if (size == 8 || size == 10 || size == 12)
        return true;

    for (const auto& accepted : { Set::mono(), Set::stereo(), Set::discreteChannels (4), Set::quadraphonic(),
                                  lcrLfe(), Set::create5point1(), Set::create7point1(), Set::create7point1SDDS() })
        if (output == accepted)
            return true;

    return false;
}

bool isLayoutAccepted (const juce::AudioProcessor::BusesLayout& layout)
{
    return isInputAccepted (layout.getMainInputChannelSet()) && isOutputAccepted (layout.getMainOutputChannelSet());
}

juce::AudioChannelSet lcrLfe()
{
    using Set = juce::AudioChannelSet;
    return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE });
}

int outputFormatForTrack (const juce::AudioChannelSet& output)
{
    using Set = juce::AudioChannelSet;

    if (output == Set::mono())
        return BaseAudioProcessor::OutMono;

    if (output == Set::stereo())
        return BaseAudioProcessor::OutStereo;

    if (output == Set::discreteChannels (4) || output == Set::quadraphonic() || output == lcrLfe())
        return BaseAudioProcessor::OutBFormatAmbiX;

    if (output == Set::create5point1())
        return BaseAudioProcessor::Out5_1;

    if (output == Set::create7point1() || output == Set::create7point1SDDS())
        return BaseAudioProcessor::Out7_1;

    if (output == Set::create7point1point2())
        return BaseAudioProcessor::Out7_1_2;

    // Sets accepted by count alone can end here: 7.1.4 has twelve channels, matches no case above
    // and yields OutStereo.
    return BaseAudioProcessor::OutStereo;
}
} // namespace ChannelLayouts
