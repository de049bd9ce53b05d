// Text conversions of the host parameters, as pure functions.
#include "processor/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace ParameterText;

namespace
{
using ToText = std::function<juce::String (float)>;
using FromText = std::function<float (const juce::String&)>;

// One row of the value-to-text table. The row carries its converter as a std::function, so a
// single loop can run rotations, names and decibels alike, and a new case needs only a new row.
struct ToTextCase
{
    // Printed when a row fails and used for nothing else; it does not pick the converter, which is
    // how the "mute" row can share onOffToText.
    const char* what;
    ToText convert;
    float value;
    const char* text;
};

// The reverse of ToTextCase: here the text goes in and the float is the expected result.
struct FromTextCase
{
    const char* what;
    FromText convert;
    const char* text;
    float value;
};
} // namespace

// Rotation and elevation both spread 0 to 1 over a full turn and fold it around 180, but in
// opposite directions: 0.75 is 270 degrees, shown as -90 for rotation, while elevation shows -90
// at 0.25. Both ends of either range therefore read "0", and the middle reads "180", not "-180".
TEST (ParameterText, ValueToText)
{
    // Trim is 40 * value - 30 dB rounded to the nearest: 0.65 gives 26 - 30 = -4, and 0.525000036
    // lands just above -9, where cutting off the fraction would show -8. Level does cut it off.
    // Outside their lists the format names turn empty, whereas an unknown orientation falls back
    // to INVERTED.
    const std::vector<ToTextCase> cases {
        { "rotation", rotationToText, 0.0f, "0" },
        { "rotation", rotationToText, 1.0f, "0" },
        { "rotation", rotationToText, 0.25f, "90" },
        { "rotation", rotationToText, 0.5f, "180" },
        { "rotation", rotationToText, 0.75f, "-90" },
        { "rotation", rotationToText, 0.999f, "0" },      // nearest(359.64) = 360
        { "elevation", elevationToText, 0.0f, "0" },
        { "elevation", elevationToText, 1.0f, "0" },
        { "elevation", elevationToText, 0.25f, "-90" },
        { "elevation", elevationToText, 0.75f, "90" },
        { "elevation", elevationToText, 0.5f, "180" },
        { "input format", inputFormatToText, 0.0f, "HX-PA9" },
        { "input format", inputFormatToText, 1.0f, "B-Format (FuMa)" },
        { "input format", inputFormatToText, 2.0f, "B-Format (AmbiX)" },
        { "input format", inputFormatToText, 3.0f, "" },
        { "input format", inputFormatToText, -1.0f, "" },
        { "output format", outputFormatToText, 0.0f, "B-Format (FuMa)" },
        { "output format", outputFormatToText, 1.0f, "B-Format (AmbiX)" },
        { "output format", outputFormatToText, 2.0f, "Mono" },
        { "output format", outputFormatToText, 3.0f, "Stereo" },
        { "output format", outputFormatToText, 4.0f, "5.1" },
        { "output format", outputFormatToText, 5.0f, "7.1" },
        { "output format", outputFormatToText, 6.0f, "5.1.2" },
        { "output format", outputFormatToText, 7.0f, "7.1.2" },
        { "output format", outputFormatToText, 8.0f, "5.1.4" },
        { "output format", outputFormatToText, 9.0f, "7.1.4" },
        { "output format", outputFormatToText, 10.0f, "" },
        { "orientation", orientationToText, 0.0f, "UPRIGHT" },
        { "orientation", orientationToText, 1.0f, "HORIZONTAL" },
        { "orientation", orientationToText, 2.0f, "INVERTED" },
        { "orientation", orientationToText, 7.0f, "INVERTED" },
        { "orientation", orientationToText, -1.0f, "INVERTED" },
        { "on/off", onOffToText, 0.0f, "Off" },
        { "on/off", onOffToText, 1.0f, "On" },
        { "on/off", onOffToText, 0.5f, "Off" },           // halves to even
        { "mute", onOffToText, 2.0f, "On" },
        { "trim", trimToText, 0.75f, "0dB" },
        { "trim", trimToText, 0.0f, "-30dB" },
        { "trim", trimToText, 1.0f, "10dB" },
        { "trim", trimToText, 0.525000036f, "-9dB" },     // a grid value stored a hair off
        { "trim", trimToText, 0.65f, "-4dB" },
        { "level", levelToText, 0.0f, "0dB" },
        { "level", levelToText, -10.0f, "-10dB" },
        { "level", levelToText, 3.0f, "3dB" },
        { "level", levelToText, -2.5f, "-2dB" },          // toward zero
        { "width", widthToText, 0.5f, "90" },
        { "width", widthToText, 0.335f, "60" },
        { "width", widthToText, 1.0f, "180" },
        { "tilt", tiltToText, 0.5f, "0" },
        { "tilt", tiltToText, 0.25f, "-45" },
        { "tilt", tiltToText, 0.75f, "45" },
        { "tilt", tiltToText, 0.0f, "-90" },
        { "polar", polarToText, 0.75f, "0.75" },
        { "polar", polarToText, 1.0f, "1.00" },
        { "polar", polarToText, 0.0f, "0.00" },
    };

    // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it.
    for (const auto& c : cases)
        EXPECT_EQ (c.convert (c.value), juce::String (c.text)) << c.what << " " << c.value;
}

// Reading is not an exact mirror of showing. Elevation "0" comes back as 1 although 0 shows the
// same text, and text without a leading number counts as 0, so "north" is rotation 0. Orientation
// compares the whole text, case and blanks included, and anything but its first two names gives 2.
TEST (ParameterText, TextToValue)
{
    // Trim undoes its scale, so "-6 dB" is (-6 + 30) / 40 = 0.6, and the unit may be missing or
    // set off by a blank. Level keeps plain decibels.
    const std::vector<FromTextCase> cases {
        { "rotation", rotationFromText, "90", 0.25f },
        { "rotation", rotationFromText, "-90", 0.75f },
        { "rotation", rotationFromText, "0", 0.0f },
        { "rotation", rotationFromText, "north", 0.0f },
        { "elevation", elevationFromText, "90", 0.75f },
        { "elevation", elevationFromText, "-90", 0.25f },
        { "elevation", elevationFromText, "0", 1.0f },
        { "number", numberFromText, "Stereo", 0.0f },     // a name reads as 0
        { "number", numberFromText, "1", 1.0f },
        { "number", numberFromText, "  7.5xyz", 7.5f },
        { "orientation", orientationFromText, "UPRIGHT", 0.0f },
        { "orientation", orientationFromText, "HORIZONTAL", 1.0f },
        { "orientation", orientationFromText, "INVERTED", 2.0f },
        { "orientation", orientationFromText, "horizontal", 2.0f },
        { "orientation", orientationFromText, "1", 2.0f },
        { "orientation", orientationFromText, " UPRIGHT", 2.0f },
        { "trim", trimFromText, "-6 dB", 0.6f },
        { "trim", trimFromText, "0dB", 0.75f },
        { "trim", trimFromText, "-9", 0.525f },
        { "level", levelFromText, "+3dB", 3.0f },
        { "level", levelFromText, "-10 dB", -10.0f },
        { "width", widthFromText, "90", 0.5f },
        { "tilt", tiltFromText, "-30", (-30.0f + 90.0f) / 180.0f },
        { "tilt", tiltFromText, "45", 0.75f },
    };

    // Compared to within a few units in the last place, since the divisions by 40, 180 or 360 are
    // rounded.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.convert (juce::String (c.text)), c.value) << c.what << " '" << c.text << "'";
}

// Grid values of the trim as the framework snaps them: every step shows its
// own whole dB.
TEST (ParameterText, TrimShowsEveryGridStepAsItsWholeDecibel)
{
    // Steps of 0.025 over 0 to 1 make 41 grid values, one for each whole decibel from -30 to 10.
    const juce::NormalisableRange<float> range (0.0f, 1.0f, 0.025f);

    for (int i = 0; i <= 40; ++i)
    {
        // Step 0 is "-30dB", step 21 is "-9dB" and step 30 is "0dB".
        const juce::String expected = juce::String (i - 30) + "dB";
        // Snapping and the plain product i * 0.025f can differ in their last bits, so both are
        // checked against the same text.
        const float snapped = range.snapToLegalValue (range.convertFrom0to1 ((float) i / 40.0f));
        EXPECT_EQ (trimToText (snapped), expected) << i;
        EXPECT_EQ (trimToText ((float) i * 0.025f), expected) << i;
    }

    // The full round: typed text to value, value onto the grid, and back to the same text.
    EXPECT_EQ (trimToText (range.snapToLegalValue (trimFromText ("-9"))), "-9dB");
}

// Converting NaN or a float beyond the range of int to an int is undefined in C++, so these inputs
// need a defined answer: the text of zero, with each conversion's own unit.
TEST (ParameterText, ValuesAHostShouldNeverSendStillGiveText)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Far too large for an int, yet still finite after a scale of 180, so it tests the range
    // rather than infinity.
    const float huge = 1.0e30f;

    for (float v : { nan, huge, -huge })
    {
        EXPECT_NO_FATAL_FAILURE (levelToText (v));
        EXPECT_NO_FATAL_FAILURE (widthToText (v));
        EXPECT_EQ (levelToText (v), "0dB");
        EXPECT_EQ (widthToText (v), "0");
    }
}
