/*
 * Converts plain parameter values to display text and typed text back to plain values.
 * PluginProcessor.cpp hands several of these functions to createParameter as a parameter's two
 * converters, so each pair must keep inverse formulas. The number formatters scale first, then
 * pass through nearest or truncate, and the angles also through wrapDegrees. No state is kept
 * apart from the two constant name lists.
 */
#include "processor/ParameterText.h"

#include <cmath>

namespace ParameterText
{
namespace
{
int nearest (float x)
{
    return juce::roundToInt (x);
}

// Conversion toward zero. Values outside the int range (or NaN, which a
// misbehaving host can hand in as a normalised value) would be undefined
// behaviour in a plain cast; they read as 0.
int truncate (float x)
{
    // The negated comparison also catches NaN, for which every comparison is false; writing it as
    // >= would let NaN reach the cast.
    if (! (std::abs (x) < 2147483520.0f))
        return 0;

    return static_cast<int> (x);
}

// The remainder with the sign of n, then one more turn off above 180.
int wrapDegrees (int n)
{
    // Plain values 0..1 give n = 0..360: 270 becomes -90, 180 stays, 360 becomes 0.
    int wrapped = n - 360 * (n / 360);

    if (wrapped > 180)
        wrapped -= 360;

    return wrapped;
}

juce::String withoutDecibelSign (const juce::String& text)
{
    return text.removeCharacters ("dB");
}

juce::String nameAt (const juce::StringArray& names, float value)
{
    const int index = nearest (value);
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}
} // namespace

const juce::StringArray& inputFormatNames()
{
    // The position in the list is the parameter's value, so reordering names changes what a stored
    // value shows.
    static const juce::StringArray names { "HX-PA9", "B-Format (FuMa)", "B-Format (AmbiX)" };
    return names;
}

const juce::StringArray& outputFormatNames()
{
    static const juce::StringArray names { "B-Format (FuMa)", "B-Format (AmbiX)", "Mono", "Stereo", "5.1",
                                           "7.1", "5.1.2", "7.1.2", "5.1.4", "7.1.4" };
    return names;
}

juce::String rotationToText (float value)
{
    return juce::String (wrapDegrees (nearest (value * 360.0f)));
}

float rotationFromText (const juce::String& text)
{
    const float degrees = text.getFloatValue();

    if (degrees >= 0.0f)
        return degrees / 360.0f;

    // -90 gives 0.75, which rotationToText turns into 270 and wraps back to -90.
    return 1.0f - std::abs (degrees) / 360.0f;
}

juce::String elevationToText (float value)
{
    return juce::String (wrapDegrees (nearest ((1.0f - value) * 360.0f)));
}

float elevationFromText (const juce::String& text)
{
    const float degrees = text.getFloatValue();

    // Typing 0 gives 1, not 0; both ends of the range show as 0. Typing 90 gives 0.75.
    if (degrees >= 0.0f)
        return 1.0f - degrees / 360.0f;

    return std::abs (degrees) / 360.0f;
}

juce::String inputFormatToText (float value)
{
    return nameAt (inputFormatNames(), value);
}

juce::String outputFormatToText (float value)
{
    return nameAt (outputFormatNames(), value);
}

float numberFromText (const juce::String& text)
{
    return text.getFloatValue();
}

juce::String orientationToText (float value)
{
    switch (nearest (value))
    {
        case 0: return "UPRIGHT";
        case 1: return "HORIZONTAL";
        default: return "INVERTED";
    }
}

float orientationFromText (const juce::String& text)
{
    if (text == "UPRIGHT")
        return 0.0f;

    if (text == "HORIZONTAL")
        return 1.0f;

    return 2.0f;
}

juce::String onOffToText (float value)
{
    // A mute value of 2 (MutedBySolo) also reads "On"; exactly 0.5 rounds to the even 0 and reads
    // "Off".
    return nearest (value) != 0 ? "On" : "Off";
}

// Nearest, not truncation: grid values such as 0.525 are stored a hair off
// (40 x 0.525000036 - 30 = -8.9999986) and would otherwise show one dB short.
juce::String trimToText (float value)
{
    return juce::String (nearest (value * 40.0f - 30.0f)) + "dB";
}

float trimFromText (const juce::String& text)
{
    // "-9dB" becomes (-9 + 30) / 40 = 0.525.
    return (withoutDecibelSign (text).getFloatValue() + 30.0f) / 40.0f;
}

juce::String levelToText (float value)
{
    // Dropping the fraction pulls both signs toward zero: -3.7 shows "-3dB".
    return juce::String (truncate (value)) + "dB";
}

float levelFromText (const juce::String& text)
{
    return withoutDecibelSign (text).getFloatValue();
}

juce::String widthToText (float value)
{
    return juce::String (truncate (value * 180.0f));
}

float widthFromText (const juce::String& text)
{
    return text.getFloatValue() / 180.0f;
}

juce::String tiltToText (float value)
{
    // 0.75 gives 135 - 90 = 45 degrees; 0.5 is level.
    return juce::String (nearest (value * 180.0f - 90.0f));
}

float tiltFromText (const juce::String& text)
{
    return (text.getFloatValue() + 90.0f) / 180.0f;
}

juce::String polarToText (float value)
{
    return juce::String (value, 2);
}
} // namespace ParameterText
