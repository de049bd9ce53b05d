/*
 * Converts parameter values to engine fields with stateless functions; the angle conversions share
 * wholeDegrees for rounding.
 */
#include "processor/EngineMapping.h"

#include <cmath>

namespace EngineMapping
{
namespace
{
// Must match the numbers of BaseAudioProcessor's OutMono and OutStereo, since the formats arrive
// here as plain integers.
constexpr int outMono = 2;
constexpr int outStereo = 3;
} // namespace

float wholeDegrees (float degrees)
{
    // 2.5 becomes 3 and -2.5 becomes -2; without the offset, ties to even would turn 2.5 into 2.
    return (float) std::nearbyint ((double) degrees + 1.5e-8);
}

float wrapDegrees (float degrees)
{
    const float turned = degrees < 0.0f ? degrees + 180.0f : degrees - 180.0f;
    const float whole = wholeDegrees (turned);

    // A value just below a half turn rounds up onto +180, which is -180.
    return whole >= 180.0f ? whole - 360.0f : whole;
}

float rotationDegrees (float value)
{
    // 0.25 gives -90, which wraps to 90; 0.5 gives 0, which wraps to -180.
    return wrapDegrees ((value - 0.5f) * 360.0f);
}

float elevationDegrees (float value)
{
    return wrapDegrees (((1.0f - value) - 0.5f) * 360.0f);
}

bool usesFullPatternRange (int outFormat)
{
    return outFormat == outMono || outFormat == outStereo;
}

float patternFor (float value, int outFormat)
{
    if (usesFullPatternRange (outFormat))
        return 1.0f - value;

    return (1.0f - value) * 0.25f + 0.25f;
}

float widthDegrees (float value)
{
    return wholeDegrees (180.0f * value);
}

float frontTiltDegrees (float value)
{
    return (value - 0.5f) * 180.0f;
}

float sideTiltDegrees (float value)
{
    return (180.0f * value + 180.0f) - 270.0f;
}

float trimGain (float value)
{
    // 0.75 gives 0 dB, a gain of 1.
    return std::pow (10.0f, (40.0f * value - 30.0f) / 20.0f);
}
} // namespace EngineMapping
