// Host parameter values given on the command line, checked against the
// processor's own parameters and applied as a host applies automation.
//
// A setting names a parameter by its ID (case-sensitive, e.g. "LsRsWidth")
// and gives a plain value in the parameter's own range (e.g. 0.8 for a width
// of 144 degrees), not the host's normalised 0..1. Values go through the
// parameter objects (setValueNotifyingHost), so the processor sees them
// exactly as it sees a host's automation, and the message loop is pumped
// until the processor has dispatched them into its engine.
#pragma once

#include <string>
#include <vector>

#include "processor/PluginProcessor.h"

namespace procrender {

struct ParameterSetting {
    std::string id;   // as typed
    std::string text; // the plain value, as typed
};

struct ResolvedSetting {
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f; // plain, within the parameter's range
};

// Finds each setting's parameter and reads its value: the whole text must be
// a finite number within the range. On the first problem returns false with
// `error` set to "unknown parameter ID: X" or "value V for X is not a number
// in LO..HI".
bool resolveSettings(juce::AudioProcessorValueTreeState& state, const std::vector<ParameterSetting>& settings,
                     std::vector<ResolvedSetting>& resolved, std::string& error);

// Applies the settings in order, except that input- and output-format
// changes go first: a change of output format re-centres LeftRightTilt, which
// would otherwise undo a tilt given before it. The framework snaps each value
// to its parameter's interval.
void applySettings(BaseAudioProcessor& processor, const std::vector<ResolvedSetting>& settings);

// Runs the message loop (on the calling thread, which must be the message
// thread) and has the processor apply its queued parameter changes, until
// the engine records mirror the parameters and no engine update is pending.
void pumpMessages(BaseAudioProcessor& processor);

} // namespace procrender
