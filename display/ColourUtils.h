// HSL to RGB as the sound-field colour maps use it: whole percents per
// channel, the constants 0.33333 and 0.66666 for the channel offsets, and
// truncation at both steps, so colours move in steps of one percent.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ColourUtils
{
struct HSL
{
    float hue;        // degrees; clamped to 0..360
    float saturation; // percent; clamped to 0..100
    float lightness;  // percent; clamped to 0..100
};

// Opaque; pure, any thread.
juce::Colour HSLtoRGB (HSL hsl);
} // namespace ColourUtils
