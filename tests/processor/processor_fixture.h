// Helpers for tests that drive a processor as a host does: parameters set
// through their host-facing objects, the message thread's work applied, and
// every block processed under the callback lock inside the allocation
// counter.
#pragma once

#include "processor/TovProcessor.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace proctest
{
using Planar = std::vector<std::vector<float>>;

inline juce::RangedAudioParameter& parameter (BaseAudioProcessor& processor, const juce::String& id)
{
    auto* found = processor.valueTreeState.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

// A host's automation: the plain value through the parameter object (the
// framework snaps it to the parameter's interval).
inline void automate (BaseAudioProcessor& processor, const juce::String& id, float plain)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

inline float valueOf (BaseAudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

// Every parameter's plain value, in host order.
inline std::vector<float> allValues (BaseAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.parametersInHostOrder)
        values.push_back (valueOf (processor, parameter->paramID));
    return values;
}

// Automates, then lets the message thread apply it.
inline void set (BaseAudioProcessor& processor, const juce::String& id, float plain)
{
    automate (processor, id, plain);
    processor.applyPendingChangesNow();
}

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// One host block, as the wrapper runs it; fails the test on any allocation.
inline void processBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, bool bypassed = false)
{
    juce::MidiBuffer midi;
    long allocations = 0;
    {
        testsupport::AllocationScope scope;
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ (allocations, 0) << "processBlock allocated";
}

// Renders planar input (up to four channels) in blocks of blockSize through
// a host buffer of numChannels; returns every host channel.
inline Planar render (BaseAudioProcessor& processor, const Planar& input, int numChannels = 12, int blockSize = 512)
{
    const int length = input.empty() ? 0 : (int) input[0].size();
    Planar output ((size_t) numChannels, std::vector<float> ((size_t) length, 0.0f));
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = juce::jmin (blockSize, length - start);
        buffer.setSize (numChannels, n, false, false, true);
        buffer.clear();

        for (int ch = 0; ch < juce::jmin (numChannels, (int) input.size()); ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);

        processBlock (processor, buffer);

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[(size_t) ch].begin() + start);
    }

    return output;
}

// Four channels of independent uniform noise in -amplitude..amplitude.
inline Planar noise (int length, float amplitude, int seed = 1)
{
    juce::Random random (seed);
    Planar channels (4, std::vector<float> ((size_t) length));

    for (auto& channel : channels)
        for (auto& sample : channel)
            sample = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return channels;
}

// A FuMa plane wave of a sine of amplitude s from counter-clockwise azimuth
// phi (degrees, left positive) on the horizon: W = s / sqrt 2,
// X = s cos phi, Y = s sin phi, Z = 0.
inline Planar planeWave (int length, double rate, double frequency, double s, double phiDegrees)
{
    const double phi = phiDegrees * juce::MathConstants<double>::pi / 180.0;
    Planar channels (4, std::vector<float> ((size_t) length, 0.0f));

    for (int i = 0; i < length; ++i)
    {
        const double wave = s * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        channels[0][(size_t) i] = (float) (wave / std::sqrt (2.0));
        channels[1][(size_t) i] = (float) (wave * std::cos (phi));
        channels[2][(size_t) i] = (float) (wave * std::sin (phi));
    }

    return channels;
}

// Amplitude of the sine of this frequency in samples [start, end), by least
// squares against sine and cosine.
inline double sineAmplitude (const std::vector<float>& x, int start, int end, double rate, double frequency)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;

    for (int i = start; i < end; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        const double sn = std::sin (phase), cs = std::cos (phase);
        ss += sn * sn;
        cc += cs * cs;
        sc += sn * cs;
        xs += x[(size_t) i] * sn;
        xc += x[(size_t) i] * cs;
    }

    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::sqrt (a * a + b * b);
}

inline double rms (const std::vector<float>& x, int start, int end)
{
    double sum = 0;

    for (int i = start; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];

    return end > start ? std::sqrt (sum / (end - start)) : 0.0;
}

// The saved state as bytes.
inline juce::MemoryBlock save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Applies a layout to both main buses; true when accepted.
inline bool applyLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = input;
    layout.getChannelSet (false, 0) = output;
    return processor.setBusesLayout (layout);
}
} // namespace proctest
