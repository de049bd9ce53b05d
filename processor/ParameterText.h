// Text conversions of the host parameters.
//
// Each pair turns a parameter's plain value (the value in its own range, not
// the host's normalised 0..1) into the text a host shows, and a typed text
// back into a plain value. The host side normalises and clamps the result;
// nothing here range-checks. All arithmetic is single precision in the order
// written, because hosts compare these texts with what they stored earlier.
//
// Rounding: "nearest" is juce::roundToInt (halves to even); "truncate" drops
// the fraction toward zero. Numbers are read the way juce::String's
// getFloatValue reads them: a text that does not begin with a number is 0.
#pragma once

#include <juce_core/juce_core.h>

namespace ParameterText
{
// The texts of the input-format and output-format choices, in index order.
const juce::StringArray& inputFormatNames();
const juce::StringArray& outputFormatNames();

// Rotation, plain 0..1: nearest(v x 360) wrapped into (-180, 180] degrees.
juce::String rotationToText (float value);
// Degrees to 0..1: a / 360 for a >= 0, else 1 - |a| / 360.
float rotationFromText (const juce::String& text);

// Elevation, plain 0..1: as rotation with v replaced by 1 - v.
juce::String elevationToText (float value);
float elevationFromText (const juce::String& text);

// Input and output format: the name at nearest(v), "" outside the list.
juce::String inputFormatToText (float value);
juce::String outputFormatToText (float value);

// Plain number: the text read as a number.
float numberFromText (const juce::String& text);

// Microphone orientation: 0 "UPRIGHT", 1 "HORIZONTAL", anything else
// "INVERTED"; back by exact, case-sensitive comparison (everything else is 2).
juce::String orientationToText (float value);
float orientationFromText (const juce::String& text);

// On/off and mute: "On" when nearest(v) is not 0, else "Off".
juce::String onOffToText (float value);

// Input trim, plain 0..1 for -30..+10 dB: "<n>dB" with n = nearest(40v - 30);
// back: the number with every 'd' and 'B' removed, + 30, / 40.
juce::String trimToText (float value);
float trimFromText (const juce::String& text);

// Level in dB: "<truncate(v)>dB"; back: the number with 'd' and 'B' removed.
juce::String levelToText (float value);
float levelFromText (const juce::String& text);

// Width, plain 0..1 for 0..180 degrees: truncate(v x 180); back: a / 180.
juce::String widthToText (float value);
float widthFromText (const juce::String& text);

// Tilt, plain 0..1 for -90..90 degrees: nearest(v x 180 - 90); back:
// (a + 90) / 180.
juce::String tiltToText (float value);
float tiltFromText (const juce::String& text);

// Polar pattern and beam width: the value with two decimals.
juce::String polarToText (float value);
} // namespace ParameterText
