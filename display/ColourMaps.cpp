/*
 * Turns a map index into its colours by one of two routes, and into its menu name. makeColourMap
 * asks isHslMap first: an HSL index runs hslInputs for each entry and converts the result with
 * ColourUtils::HSLtoRGB, while any other goes to gradientKeys, whose key table sampleGradient
 * reads out. An index that neither route knows gives an empty array.
 */
#include "display/ColourMaps.h"

#include "display/ColourUtils.h"

namespace
{
using ColourUtils::HSL;

struct KeyColour
{
    double position;
    juce::uint32 argb;
};

// The gradient maps' key colours, first at 0 and last at 1.
const std::initializer_list<KeyColour>* gradientKeys (int index)
{
    // The tables are static so that the returned pointer stays valid: the array behind an
    // initializer_list lives only as long as the list object itself.
    static const std::initializer_list<KeyColour> meters { { 0.0, 0xff0b1053 }, { 0.25, 0xff1d2c86 },
                                                           { 0.4, 0xff2262b8 }, { 0.6, 0xff2caa32 },
                                                           { 0.8, 0xff90d15c }, { 1.0, 0xfff7f574 } };
    static const std::initializer_list<KeyColour> perula {
        { 0.0, 0xff313a97 }, { 0.25, 0xff2178bd }, { 0.5, 0xff23bda5 }, { 0.75, 0xfff3b854 }, { 1.0, 0xffe7e930 }
    };
    static const std::initializer_list<KeyColour> plasma { { 0.0, 0xff060145 }, { 0.2, 0xff6500a7 },
                                                           { 0.4, 0xffb52e8c }, { 0.6, 0xffe76e5a },
                                                           { 0.8, 0xfffdb52d }, { 0.9, 0xfff2f026 },
                                                           { 1.0, 0xfffbf3bf } };
    static const std::initializer_list<KeyColour> goldFlare {
        { 0.0, 0xff010220 }, { 0.4, 0xff06108a }, { 0.7, 0xffffb400 }, { 0.85, 0xffffb400 }, { 1.0, 0xffffffff }
    };
    static const std::initializer_list<KeyColour> rainForest { { 0.0, 0xff043107 }, { 0.2, 0xff2c5a36 },
                                                               { 0.4, 0xff04944c }, { 0.6, 0xffe3dc24 },
                                                               { 0.8, 0xffe3ab24 }, { 1.0, 0xffff8d07 } };
    static const std::initializer_list<KeyColour> neon {
        { 0.0, 0xff000000 }, { 0.4, 0xff650101 }, { 0.6, 0xffce5c00 },
        { 0.7, 0xffff6702 }, { 0.9, 0xffffff88 }, { 1.0, 0xffffffff }
    };
    static const std::initializer_list<KeyColour> argon {
        { 0.0, 0xff03001e }, { 0.4, 0xff7303c0 }, { 0.7, 0xffec38bc }, { 0.9, 0xfffdeff9 }, { 1.0, 0xffffffff }
    };
    static const std::initializer_list<KeyColour> xenon {
        { 0.0, 0xff010d1e }, { 0.4, 0xff071a8d }, { 0.7, 0xff386bec }, { 0.9, 0xffeff9fd }, { 1.0, 0xffffffff }
    };
    static const std::initializer_list<KeyColour> peaksBlackAndWhite {
        { 0.0, 0xff000000 }, { 0.5, 0xff000000 }, { 0.75, 0xffcccccc }, { 1.0, 0xffffffff }
    };

    switch (index)
    {
        case 1:
            return &meters;
        case 2:
            return &perula;
        case 3:
            return &plasma;
        case 4:
            return &goldFlare;
        case 5:
            return &rainForest;
        case 6:
            return &neon;
        case 7:
            return &argon;
        case 8:
            return &xenon;
        case 11:
            return &peaksBlackAndWhite;
        // Null covers the HSL indices as well as those out of range, so a caller has to test for
        // it.
        default:
            return nullptr;
    }
}

// Needs at least two keys: the ends go to the constructor and the loop adds those between, so with
// a single key the loop would start at the end and run past it. The ends sit at 0 and 1 whatever
// their position fields say.
juce::Array<juce::Colour> sampleGradient (const std::initializer_list<KeyColour>& keys)
{
    const auto& first = *keys.begin();
    const auto& last = *(keys.end() - 1);
    juce::ColourGradient gradient (juce::Colour (first.argb), 0.0f, 0.0f, juce::Colour (last.argb), 1.0f, 1.0f, false);

    for (auto key = keys.begin() + 1; key + 1 != keys.end(); ++key)
        gradient.addColour (key->position, juce::Colour (key->argb));

    juce::Array<juce::Colour> colours;

    if (gradient.isInvisible())
        return colours;

    // Repeated addition, not k / 100: the positions' last bits decide which
    // key colours the samples right at a key position see.
    for (double p = 0.0; p < 1.0; p += 0.01)
        colours.add (gradient.getColourAtPosition (p));

    return colours;
}

// The HSL maps' inputs for entry i, in single precision and in the written
// order of operations.
HSL hslInputs (int index, int entry)
{
    const float i = (float) entry;

    switch (index)
    {
        case 0:
            // From entry 0 to 99 the hue runs from 320 to 171.5 and the lightness from 0.19 to
            // 74.4. Maps 12 and 13 differ only in the last hue, 146.75 and 122.
            return { 320.0f - 1.5f * i, 100.0f, (i + 0.25f) * 0.75f };
        case 12:
            return { 320.0f - 1.75f * i, 100.0f, (i + 0.25f) * 0.75f };
        case 13:
            return { 320.0f - 2.0f * i, 100.0f, (i + 0.25f) * 0.75f };
        case 9:
        {
            // The lightness is negative up to i = 49 and 0 at i = 50, where b = 25; HSLtoRGB
            // clamps it, so entries 0 to 50 are black. At i = 99, b = 98.01 gives hue 55.4,
            // lightness 91.3 and a saturation of 118, clamped to 100.
            const float b = i * i / 100.0f;
            return { 320.0f - 2.7f * b, b + 20.0f, (b - 25.0f) * 1.25f };
        }
        case 10:
        {
            const float b = i * i / 100.0f;
            // The hue falls 4 degrees per entry through 320 at i = 50. Below i = 40 it exceeds 360
            // and is clamped, which does not show because those entries are black.
            return { 320.0f + (i - 50.0f) * (-0.02f) * 200.0f, b + 20.0f, (b - 25.0f) * 1.25f };
        }
        default:
            return { 0.0f, 0.0f, 0.0f };
    }
}

// Has to list the same indices as the cases of hslInputs: one missing here gives an empty map, one
// without a case there gives 100 black entries.
bool isHslMap (int index)
{
    return index == 0 || index == 9 || index == 10 || index == 12 || index == 13;
}
} // namespace

juce::Array<juce::Colour> ColourMaps::makeColourMap (int index)
{
    juce::Array<juce::Colour> colours;

    if (isHslMap (index))
    {
        colours.ensureStorageAllocated (numColours);

        for (int i = 0; i < numColours; ++i)
            colours.add (ColourUtils::HSLtoRGB (hslInputs (index, i)));
    }
    else if (const auto* keys = gradientKeys (index))
    {
        colours = sampleGradient (*keys);
    }

    return colours;
}

juce::String ColourMaps::getMapName (int index)
{
    // The place in this table is the map index, so the order has to match the cases above.
    static const char* const names[numMaps] = { "Default",     "Meters",    "Perula",    "Plasma",   "Gold Flare",
                                                "Rain Forest", "Neon",      "Argon",     "Xenon",    "Peaks Green",
                                                "Peaks Blue",  "Peaks B&W", "Default 2", "Default 3" };

    return index >= 0 && index < numMaps ? juce::String (names[index]) : juce::String();
}
