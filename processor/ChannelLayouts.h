// Which host channel layouts the plug-in accepts, and which output format a
// host track's layout stands for under AAX.
//
// Input: at most 8 channels and none of the framework's 1-, 2-, 3-, 5-, 7- or
// 9-channel sets (so sets of 4, 6 or 8 channels of any kind and an empty
// input pass). Output: mono, stereo, discrete 4, quadraphonic, L R C LFE,
// 5.1, 7.1 or 7.1 SDDS, or any set of exactly 8, 10 or 12 channels. Sets are
// compared by their channel types; the order plays no part.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ChannelLayouts
{
bool isInputAccepted (const juce::AudioChannelSet& input);
bool isOutputAccepted (const juce::AudioChannelSet& output);

// Both main buses accepted; further buses are not examined.
bool isLayoutAccepted (const juce::AudioProcessor::BusesLayout& layout);

// Left, right, centre and LFE: a set the framework has no name for.
juce::AudioChannelSet lcrLfe();

// The output format (BaseAudioProcessor::OutFormat) that a host track of this
// layout selects: mono 2, stereo 3, discrete 4 / quadraphonic / L R C LFE 1
// (AmbiX B-format), 5.1 4, 7.1 and 7.1 SDDS 5, 7.1.2 7, anything else 3.
int outputFormatForTrack (const juce::AudioChannelSet& output);
} // namespace ChannelLayouts
