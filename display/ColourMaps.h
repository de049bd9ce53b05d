// The 14 colour maps of the energy ring: 100 opaque colours each, entry 0
// for the weakest level, entry 99 for the strongest. The maps are computed
// on every call, the HSL ones through ColourUtils::HSLtoRGB with their
// inputs in single precision, the gradient ones by sampling a
// juce::ColourGradient at positions that add 0.01 in double precision from
// 0 while below 1 (100 positions close to, not exactly, k / 100).
//
// Index (as saved in "ColourMapIndex") and the name the menu shows:
//   0 "Default"      HSL   5 "Rain Forest"  gradient  10 "Peaks Blue"  HSL
//   1 "Meters"       grad. 6 "Neon"         gradient  11 "Peaks B&W"   gradient
//   2 "Perula"       grad. 7 "Argon"        gradient  12 "Default 2"   HSL
//   3 "Plasma"       grad. 8 "Xenon"        gradient  13 "Default 3"   HSL
//   4 "Gold Flare"   grad. 9 "Peaks Green"  HSL
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ColourMaps
{
constexpr int numMaps = 14;
constexpr int numColours = 100;

// The 100 colours of map `index`; empty for an index outside 0..numMaps-1.
// Pure, any thread.
juce::Array<juce::Colour> makeColourMap (int index);

// The map's name in the menu; empty for an index outside 0..numMaps-1.
juce::String getMapName (int index);
} // namespace ColourMaps
