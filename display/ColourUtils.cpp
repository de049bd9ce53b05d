/*
 * Converts HSL to an opaque colour: HSLtoRGB clamps the inputs and derives two levels,
 * channelPercent blends them per channel, and byteOfPercent scales the result.
 */
#include "display/ColourUtils.h"

namespace
{
// One channel's whole percent for its position t (0..1) on the hue circle.
int channelPercent (double t, double t1, double t2)
{
    // t1 is the floor, kept from two thirds of the circle on; t2 is the peak, held from one sixth
    // to one half.
    double v = t1;

    if (6.0 * t < 1.0)
        v = t1 + (t2 - t1) * 6.0 * t;
    else if (2.0 * t < 1.0)
        v = t2;
    else if (3.0 * t < 2.0)
        v = t1 + (t2 - t1) * (0.66666 - t) * 6.0;

    return (int) (v * 100.0);
}

juce::uint8 byteOfPercent (int percent)
{
    return (juce::uint8) (int) (percent / 100.0 * 255.0);
}
} // namespace

juce::Colour ColourUtils::HSLtoRGB (HSL hsl)
{
    const double h = (double) juce::jlimit (0.0f, 360.0f, hsl.hue) / 360.0;
    const float saturation = juce::jlimit (0.0f, 100.0f, hsl.saturation);
    const float lightness = juce::jlimit (0.0f, 100.0f, hsl.lightness);

    if (saturation == 0.0f)
    {
        const auto grey = byteOfPercent ((int) lightness);
        return juce::Colour (grey, grey, grey);
    }

    const double l = lightness / 100.0;
    const double s = saturation / 100.0;
    // Hue 245, saturation 100 and lightness 37.6875 give t2 = 0.75375 and t1 = 0, then 6, 0 and 75
    // percent, so the bytes are 15, 0 and 191.
    const double t2 = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double t1 = 2.0 * l - t2;

    double red = h + 0.33333;
    if (red > 1.0)
        red -= 1.0;

    double blue = h - 0.33333;
    if (blue < 0.0)
        blue += 1.0;

    return juce::Colour (byteOfPercent (channelPercent (red, t1, t2)), byteOfPercent (channelPercent (h, t1, t2)),
                         byteOfPercent (channelPercent (blue, t1, t2)));
}
