// The 51 host parameters in host order, as a host must see them: ID, plain
// range and interval, plain default, flags, step count and the text of a
// plain value. Shared by the in-process and the hosted tests.
#pragma once

#include "processor/ParameterText.h"

#include <vector>

namespace testtable
{
// Holds the expected value of each host parameter as data and turns a row into the conversions a
// host applies. The rows live in one table, built once, whose order is the host order that callers
// walk. A row's start, end and interval become a range object, and both the snapped plain value
// and the normalised default are computed through that one conversion, so the two agree on scale.
// They differ in that the default skips the snap.
struct ParameterRow
{
    // Doubles as the lookup key: the hosted helpers match it against the name the host reports, so
    // it must equal that name exactly.
    const char* id;
    float start;
    float end;
    // Distance between neighbouring legal values, counted from start rather than from zero.
    float interval;
    // May lie off the interval grid: 0.335 at a step of 1/180 is 60.3 steps from start.
    float defaultValue;
    bool automatable;
    // Not deducible from steps: the mute rows have three steps and the solo rows two, yet both
    // hold false here.
    bool discrete;
    // Counts both ends of the range, (end - start) / interval + 1. A tilt row from 0.5 to 1 at
    // 1/180 gives 90 + 1 = 91. It is written out by hand, so a change to the range or interval
    // must be carried over here.
    int steps;
    juce::String (*toText) (float);
};

// The table is filled on the first call and the same object is returned afterwards, so references
// to its rows stay valid until the program's static objects are destroyed.
inline const std::vector<ParameterRow>& parameters()
{
    using namespace ParameterText;
    // These steps divide the normalised span 0..1, not an angle, into 360 or 180 parts.
    constexpr float deg360 = 1.0f / 360.0f;
    constexpr float deg180 = 1.0f / 180.0f;

    // Row order is significant: callers collect host values by walking this table, so a moved row
    // shifts every position after it.
    static const std::vector<ParameterRow> rows {
        { "Rotation", 0.0f, 1.0f, deg360, 1.0f, true, false, 361, rotationToText },
        { "Elevation", 0.0f, 1.0f, deg360, 0.0f, true, false, 361, elevationToText },
        { "InputFormat", 0.0f, 2.0f, 1.0f, 0.0f, false, true, 3, inputFormatToText },
        { "OutputFormat", 0.0f, 9.0f, 1.0f, 3.0f, false, true, 10, outputFormatToText },
        { "MicrophoneOrientation", 0.0f, 2.0f, 1.0f, 0.0f, true, true, 3, orientationToText },
        { "EditAllPolars", 0.0f, 1.0f, 1.0f, 1.0f, false, false, 2, onOffToText },
        { "BeamFormingOn", 0.0f, 1.0f, 1.0f, 0.0f, false, false, 2, onOffToText },
        { "LeftRightMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "CentreMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "LfeMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "LsRsMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "RlsRrsMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "FluFruMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "RluRruMute", 0.0f, 2.0f, 1.0f, 0.0f, true, false, 3, onOffToText },
        { "LeftRightSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "CentreSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "LfeSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "LsRsSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "RlsRrsSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "FluFruSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "RluRruSolo", 0.0f, 1.0f, 1.0f, 0.0f, true, false, 2, onOffToText },
        { "InputTrim", 0.0f, 1.0f, 0.025f, 0.75f, true, false, 41, trimToText },
        { "LeftRightLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "CentreLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "LfeLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "LsRsLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "RlsRrsLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "FluFruLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "RluRruLevel", -10.0f, 10.0f, 1.0f, 0.0f, true, false, 21, levelToText },
        { "LeftRightWidth", 0.0f, 1.0f, deg180, 0.5f, true, false, 181, widthToText },
        { "LsRsWidth", 0.0f, 1.0f, deg180, 1.0f, true, false, 181, widthToText },
        { "RlsRrsWidth", 0.0f, 1.0f, deg180, 0.5f, true, false, 181, widthToText },
        { "FluFruWidth", 0.0f, 1.0f, deg180, 0.335f, true, false, 181, widthToText },
        { "RluRruWidth", 0.0f, 1.0f, deg180, 0.335f, true, false, 181, widthToText },
        { "LeftRightTilt", 0.0f, 1.0f, deg180, 0.5f, true, false, 181, tiltToText },
        { "LsRsTilt", 0.0f, 1.0f, deg180, 0.5f, true, false, 181, tiltToText },
        { "RlsRrsTilt", 0.0f, 1.0f, deg180, 0.25f, true, false, 181, tiltToText },
        { "FluFruTilt", 0.5f, 1.0f, deg180, 0.75f, true, false, 91, tiltToText },
        { "RluRruTilt", 0.5f, 1.0f, deg180, 0.75f, true, false, 91, tiltToText },
        { "LeftRightPolar", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "CentrePolar", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "LsRsPolar", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "RlsRrsPolar", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "FluFruPolar", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "RluRruPolar", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "LeftRightBeamWidth", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "CentreBeamWidth", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "LsRsBeamWidth", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "RlsRrsBeamWidth", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "FluFruBeamWidth", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
        { "RluRruBeamWidth", 0.0f, 1.0f, 0.01f, 0.75f, true, false, 101, polarToText },
    };
    return rows;
}

// The range a row describes, linear.
inline juce::NormalisableRange<float> rangeOf (const ParameterRow& row)
{
    // With no skew given, the range keeps its default of 1, which makes it linear: on a -10..10
    // row, 5 maps to 0.75.
    return { row.start, row.end, row.interval };
}

// The plain value a host's normalised value stands for, snapped to the grid
// as the framework does.
inline float plainAt (const ParameterRow& row, float normalised)
{
    // On a -10..10 row with interval 1, a normalised 0.52 converts to 0.4 and snaps to 0.
    const auto range = rangeOf (row);
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

// The normalised default a host sees: the range's own conversion, unsnapped.
inline float normalisedDefault (const ParameterRow& row)
{
    // A default of 0.335 on a 0..1 row stays 0.335 here, while plainAt would turn it into 60/180,
    // about 0.3333, so the two results cannot be compared for equality.
    return rangeOf (row).convertTo0to1 (row.defaultValue);
}
} // namespace testtable
