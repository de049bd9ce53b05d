// The four-channel inputs the GUI tests feed a processor with: a
// first-order plane wave of white noise in FuMa B-format, independent white
// noise on every input, or silence. One definition for the stepped feeder
// of the display tests and the real-time feeder of the editor tests.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace guitest
{
constexpr int inputChannels = 4;

// The source's direction: azimuth counter-clockwise (left positive) and
// elevation, degrees; RMS of the noise before encoding.
struct PlaneWave
{
    double azimuthDegrees = 0.0;
    double elevationDegrees = 0.0;
    float rms = 0.1f;
    bool silent = false;
};

// Uniform noise of this RMS spans +-sqrt(3) RMS.
inline float noiseSample (juce::Random& random, float rms)
{
    return rms * std::sqrt (3.0f) * (2.0f * random.nextFloat() - 1.0f);
}

// Clears the buffer's first numSamples samples, then writes
// W = s / sqrt 2, X = s cos(az) cos(el), Y = s sin(az) cos(el),
// Z = s sin(el) into channels 0..3; every other channel stays silent.
inline void fillPlaneWave (juce::AudioBuffer<float>& buffer, int numSamples, const PlaneWave& source,
                           juce::Random& random)
{
    buffer.clear (0, numSamples);

    if (source.silent)
        return;

    const double az = source.azimuthDegrees * juce::MathConstants<double>::pi / 180.0;
    const double el = source.elevationDegrees * juce::MathConstants<double>::pi / 180.0;
    const float gains[] = { (float) (1.0 / std::sqrt (2.0)), (float) (std::cos (az) * std::cos (el)),
                            (float) (std::sin (az) * std::cos (el)), (float) std::sin (el) };

    for (int i = 0; i < numSamples; ++i)
    {
        const float s = noiseSample (random, source.rms);

        for (int ch = 0; ch < inputChannels && ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, gains[ch] * s);
    }
}

// Independent noise of this RMS on channels 0..3, silence elsewhere.
inline void fillNoise (juce::AudioBuffer<float>& buffer, int numSamples, float rms, juce::Random& random)
{
    buffer.clear (0, numSamples);

    for (int ch = 0; ch < inputChannels && ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, noiseSample (random, rms));
}
} // namespace guitest
