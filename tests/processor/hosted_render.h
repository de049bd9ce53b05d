// Driving a loaded bundle's audio for the hosted tests: noise in, the 12
// outputs back through the host's processBlock, renders until a condition
// is heard (with a deadline, pumping the host's message loop between
// chunks), parameters set as a host sets them, and bitwise comparison.
#pragma once

#include "hosted_plugin.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hosted
{
constexpr int numInputs = 4;
constexpr int numOutputs = 12;

inline const testtable::ParameterRow& rowOf (const juce::String& id)
{
    for (const auto& row : testtable::parameters())
        if (id == row.id)
            return row;

    ADD_FAILURE() << "no parameter " << id;
    return testtable::parameters().front();
}

// The host's normalised value of a plain value, by the parameter's range.
inline float normalisedOf (const juce::String& id, float plain)
{
    return testtable::rangeOf (rowOf (id)).convertTo0to1 (plain);
}

// Four channels of uniform noise in [-0.5, 0.5), the same for the same seed.
inline juce::AudioBuffer<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> input (numInputs, numSamples);

    for (int ch = 0; ch < numInputs; ++ch)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    return input;
}

// The plug-in's 12 outputs for input, fed in blocks of at most block
// samples through the host's processBlock.
inline juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int block)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (numOutputs, total);
    juce::AudioBuffer<float> io (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;

    for (int offset = 0; offset < total; offset += block)
    {
        const int n = juce::jmin (block, total - offset);
        io.setSize (io.getNumChannels(), n, false, false, true);
        io.clear();

        for (int ch = 0; ch < numInputs; ++ch)
            io.copyFrom (ch, 0, input, ch, offset, n);

        plugin.processBlock (io, midi);

        for (int ch = 0; ch < numOutputs; ++ch)
            output.copyFrom (ch, offset, io, ch, 0, n);
    }

    return output;
}

inline bool isSilent (const juce::AudioBuffer<float>& buffer, int channel)
{
    const float* samples = buffer.getReadPointer (channel);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (samples[i] != 0.0f)
            return false;

    return true;
}

using Check = std::function<bool (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)>;

// Renders the same noise through every plug-in, in chunks of whole blocks
// (at least 8192 samples), pumping the host's message loop between chunks,
// until check holds for every plug-in's chunk or the deadline passes.
inline bool renderAllUntil (std::initializer_list<juce::AudioPluginInstance*> plugins, int block, const Check& check)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    const int chunkSamples = block * ((8192 + block - 1) / block);
    juce::int64 seed = 1000;

    do
    {
        const auto input = noise (chunkSamples, seed++);
        bool held = true;

        for (auto* plugin : plugins)
            held = check (input, render (*plugin, input, block)) && held;

        if (held)
            return true;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    } while (juce::Time::getMillisecondCounter() < deadline);

    return false;
}

inline bool renderUntil (juce::AudioPluginInstance& plugin, int block, const Check& check)
{
    return renderAllUntil ({ &plugin }, block, check);
}

// One change as a host's automation lane makes it, delivered with the next
// block.
inline void setPlain (juce::AudioPluginInstance& plugin, const juce::String& id, float plain)
{
    auto* parameter = parameterById (plugin, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedOf (id, plain));
    parameter->endChangeGesture();
}

// The 51 values as the host sees them, in host order.
inline std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (const auto& row : testtable::parameters())
    {
        auto* parameter = parameterById (plugin, row.id);
        values.push_back (parameter != nullptr ? parameter->getValue() : std::nanf (""));
    }

    return values;
}

// Where two renders first differ in any bit, as "channel:sample", or empty.
inline std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "size";

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
                return std::to_string (ch) + ":" + std::to_string (i) + " (" + std::to_string (a.getSample (ch, i)) + " vs "
                       + std::to_string (b.getSample (ch, i)) + ")";

    return {};
}

} // namespace hosted
