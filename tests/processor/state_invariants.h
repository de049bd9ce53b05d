// What every settled state of a processor satisfies, however it was reached
// (construction, automation, a load of any bytes): shared by the GoogleTest
// suites and the fuzz targets, so it reports instead of asserting. Each
// function returns one line per violation, empty when there is none.
#pragma once

#include "abdec/core/vz_abdec_clamp.h"
#include "processor/EngineMapping.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace proctest
{
// Enough digits to tell any two doubles apart.
inline std::string describeFloat (double value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.17g", value);
    return text;
}

// Every parameter a number within its range, every configuration field
// within the range the engine documents (the engine's own clamp finds
// nothing to change), formats the processor knows, the trim gain between
// -30 and +10 dB, each channel enable 0 or 1, the colour map one of the
// fourteen.
inline std::string saneStateViolations (BaseAudioProcessor& processor)
{
    std::string found;
    auto violation = [&found] (const std::string& line) { found += line + "\n"; };

    for (auto* parameter : processor.parametersInHostOrder)
    {
        const float v = processor.valueTreeState.getRawParameterValue (parameter->paramID)->load();
        const auto& range = parameter->getNormalisableRange();

        if (! (std::isfinite (v) && v >= range.start && v <= range.end))
            violation ("parameter " + parameter->paramID.toStdString() + " = " + describeFloat (v) + ", outside "
                       + describeFloat (range.start) + ".." + describeFloat (range.end));
    }

    auto clamped = processor.engineConfig;
    if (vz_abdec_clamp_config (&clamped) != 0)
    {
        float before[sizeof (vz_abdec_config) / sizeof (float)], after[sizeof before / sizeof (float)];
        std::memcpy (before, &processor.engineConfig, sizeof before);
        std::memcpy (after, &clamped, sizeof after);

        for (size_t word = 0; word < sizeof before / sizeof (float); ++word)
            if (std::memcmp (&before[word], &after[word], sizeof (float)) != 0)
                violation ("configuration word " + std::to_string (word) + " out of range (" + describeFloat (before[word])
                           + " as a float)");
    }

    if (! juce::isPositiveAndBelow ((int) processor.engineSetup.informat, 3))
        violation ("input format " + std::to_string (processor.engineSetup.informat));

    if (! juce::isPositiveAndBelow ((int) processor.engineSetup.outformat, numOutputFormats))
        violation ("output format " + std::to_string (processor.engineSetup.outformat));

    const float trim = processor.trimTarget.load();
    if (! (std::isfinite (trim) && trim >= EngineMapping::trimGain (0.0f) && trim <= EngineMapping::trimGain (1.0f)))
        violation ("trim target " + describeFloat (trim));

    for (size_t ch = 0; ch < processor.channelEnabled.size(); ++ch)
        if (const int enabled = processor.channelEnabled[ch].load(); enabled != 0 && enabled != 1)
            violation ("channel " + std::to_string (ch) + " enable " + std::to_string (enabled));

    if (const int index = processor.colourMapIndex.load(); ! juce::isPositiveAndBelow (index, 14))
        violation ("colour map " + std::to_string (index));

    return found;
}

// The engine records that reference derives from processor's parameter
// values, compared with processor's own. The values are written as state
// values, so that an unchanged default is not snapped to its interval;
// reference must be a processor of the same kind and may be reused.
//
// They are written twice, each pass applied before the next: a format
// change of the first pass recentres the front tilt when the tilt's own
// write changed nothing (the reused reference held it already), and the
// second pass, which changes no format, sets it back.
inline std::string engineMismatches (BaseAudioProcessor& processor, BaseAudioProcessor& reference)
{
    std::string found;
    auto violation = [&found] (const std::string& line) { found += line + "\n"; };

    for (int pass = 0; pass < 2; ++pass)
    {
        for (auto* parameter : processor.parametersInHostOrder)
            reference.valueTreeState.getParameterAsValue (parameter->paramID)
                .setValue (processor.valueTreeState.getRawParameterValue (parameter->paramID)->load());
        reference.applyPendingChangesNow();
    }

    for (auto* parameter : processor.parametersInHostOrder)
    {
        const float mine = processor.valueTreeState.getRawParameterValue (parameter->paramID)->load();
        const float theirs = reference.valueTreeState.getRawParameterValue (parameter->paramID)->load();

        if (std::memcmp (&mine, &theirs, sizeof mine) != 0)
            violation ("parameter " + parameter->paramID.toStdString() + " = " + describeFloat (mine) + ", set from it "
                       + describeFloat (theirs));
    }

    if (processor.engineSetup.informat != reference.engineSetup.informat)
        violation ("input format " + std::to_string (processor.engineSetup.informat) + ", expected "
                   + std::to_string (reference.engineSetup.informat));

    if (processor.engineSetup.outformat != reference.engineSetup.outformat)
        violation ("output format " + std::to_string (processor.engineSetup.outformat) + ", expected "
                   + std::to_string (reference.engineSetup.outformat));

    float mine[sizeof (vz_abdec_config) / sizeof (float)], theirs[sizeof mine / sizeof (float)];
    std::memcpy (mine, &processor.engineConfig, sizeof mine);
    std::memcpy (theirs, &reference.engineConfig, sizeof theirs);

    for (size_t word = 0; word < sizeof mine / sizeof (float); ++word)
        if (std::memcmp (&mine[word], &theirs[word], sizeof (float)) != 0)
            violation ("configuration word " + std::to_string (word) + " = " + describeFloat (mine[word]) + ", expected "
                       + describeFloat (theirs[word]) + " (as floats)");

    if (processor.trimTarget.load() != reference.trimTarget.load())
        violation ("trim target " + describeFloat (processor.trimTarget.load()) + ", expected "
                   + describeFloat (reference.trimTarget.load()));

    for (size_t ch = 0; ch < processor.channelEnabled.size(); ++ch)
        if (processor.channelEnabled[ch].load() != reference.channelEnabled[ch].load())
            violation ("channel " + std::to_string (ch) + " enable " + std::to_string (processor.channelEnabled[ch].load())
                       + ", expected " + std::to_string (reference.channelEnabled[ch].load()));

    return found;
}
} // namespace proctest
