// The audio path: trim, engine, mute gains, peak followers and the copy to
// the host channels; and the meters published from the followers.
#include "processor/PluginProcessor.h"

namespace
{
// Peak followers over four channels at once: |x| when it exceeds the level,
// else the level falls by the decay factor. Each level depends on its
// previous sample, so the four chains run side by side rather than one
// after another.
void followPeaks (DezipperControl* followers, float* const* channels, int count)
{
    float level[4], decay[4];

    for (int k = 0; k < 4; ++k)
    {
        level[k] = followers[k].level.load (std::memory_order_relaxed);
        decay[k] = followers[k].decay;
    }

    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
        {
            const float magnitude = std::abs (channels[k][i]);
            level[k] = magnitude > level[k] ? magnitude : level[k] * decay[k];
        }

    for (int k = 0; k < 4; ++k)
        followers[k].level.store (level[k], std::memory_order_relaxed);
}

// Applies a smoothed gain; a gain that has arrived is a plain multiply.
void applyGlidingGain (Meter& meter, float* samples, int count)
{
    if (meter.current == meter.target)
    {
        if (meter.current != 1.0f)
            juce::FloatVectorOperations::multiply (samples, meter.current, count);
        return;
    }

    const float c = meter.coeff;
    const float target = meter.target;
    float current = meter.current;

    for (int i = 0; i < count; ++i)
    {
        current = glideTowards (current, target, c);
        samples[i] *= current;
    }

    meter.current = current;
}

static_assert (numWorkChannels % 4 == 0, "the output followers run in groups of four");

void clearSamples (float* samples, int count)
{
    juce::FloatVectorOperations::clear (samples, count);
}
} // namespace

void BaseAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioActive.exchange (1, std::memory_order_relaxed);

    // Decaying followers, fading gains and the engine's filters would
    // otherwise run into denormal numbers.
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numHostChannels = buffer.getNumChannels();

    if (numSamples <= 0)
        return;

    // The host may deliver more than it prepared for; the work buffer and
    // the engine take at most the prepared size at a time.
    int chunk = workBuffer.getNumSamples();

    if (engine != nullptr)
        chunk = juce::jmin (chunk, (int) engineSetup.blocksize);

    chunk = juce::jmax (chunk, 1);

    const int numInputs = juce::jmin (routedInputChannels, numHostChannels, 4);
    const int format = juce::jlimit (0, numOutputFormats - 1, (int) engineSetup.outformat);
    const int* route = hostRouting[format];
    const int engineOutputs = engine != nullptr ? juce::jlimit (0, numWorkChannels, (int) engineSetup.nout) : 0;
    const float s = smoothingCoefficient;
    const float trimGoal = trimTarget.load (std::memory_order_relaxed);

    for (int ch = 0; ch < numWorkChannels; ++ch)
        channelMeters[(size_t) ch].target = channelEnabled[(size_t) ch].load (std::memory_order_relaxed) != 0 ? 1.0f : 0.0f;

    float* work[numWorkChannels];

    for (int ch = 0; ch < numWorkChannels; ++ch)
        work[ch] = workBuffer.getWritePointer (ch);

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - offset);

        // Smoothed input trim, per sample.
        float trim = trimCurrent;
        const float* input[4] {};

        for (int k = 0; k < numInputs; ++k)
            input[k] = buffer.getReadPointer (k, offset);

        if (trim == trimGoal)
        {
            for (int k = 0; k < numInputs; ++k)
                juce::FloatVectorOperations::multiply (work[k], input[k], trim, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                trim = glideTowards (trim, trimGoal, s);

                for (int k = 0; k < numInputs; ++k)
                    work[k][i] = input[k][i] * trim;
            }
        }

        trimCurrent = trim;

        // Channels the host does not supply carry silence, not the previous
        // block's output.
        for (int k = numInputs; k < 4; ++k)
            clearSamples (work[k], n);

        followPeaks (&dezippers[0], work, n);

        if (engine != nullptr)
            vz_abdec_process_var (engine, n, work, work);

        for (int ch = engineOutputs; ch < numWorkChannels; ++ch)
            clearSamples (work[ch], n);

        // Mute gains glide with a 5 Hz one-pole instead of stepping.
        for (int ch = 0; ch < numWorkChannels; ++ch)
            applyGlidingGain (channelMeters[(size_t) ch], work[ch], n);

        for (int ch = 0; ch < numWorkChannels; ch += 4)
            followPeaks (&dezippers[(size_t) (4 + ch)], work + ch, n);

        for (int ch = 0; ch < numHostChannels; ++ch)
        {
            float* host = buffer.getWritePointer (ch, offset);
            const int source = ch < numWorkChannels ? route[ch] : OutputRouting::silent;

            if (source >= 0)
                juce::FloatVectorOperations::copy (host, work[source], n);
            else
                clearSamples (host, n);
        }
    }
}

void BaseAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The input (capsule signals or B-format) is no mix of the output format,
    // and passed through undelayed it would not line up with the latency the
    // host compensates: bypass is silence.
    buffer.clear();
}

void BaseAudioProcessor::processorLayoutsChanged()
{
    updateRouting();
}

void BaseAudioProcessor::updateRouting()
{
    const juce::ScopedLock callback (getCallbackLock());

    const auto output = getBusCount (false) > 0 ? getChannelLayoutOfBus (false, 0) : juce::AudioChannelSet::disabled();
    OutputRouting::compute (output, isAaxLayer(), hostRouting);

    const int inputs = getBusCount (true) > 0 ? getChannelLayoutOfBus (true, 0).size() : 0;
    routedInputChannels = juce::jlimit (0, 4, inputs);
}

//==============================================================================
void BaseAudioProcessor::publishMeter (int index, float level)
{
    meterLevels[(size_t) index].store (level, std::memory_order_relaxed);

    if (index < meterValues.size())
        meterValues.getReference (index).setValue ((double) level);
}

void BaseAudioProcessor::updateMeters()
{
    if (audioActive.load (std::memory_order_relaxed) != 0)
    {
        const int format = installedOutFormat.load (std::memory_order_relaxed);
        const bool known = juce::isPositiveAndBelow (format, numOutputFormats);

        for (int k = 0; k < 4; ++k)
            publishMeter (k, dezippers[(size_t) k].level.load (std::memory_order_relaxed));

        for (int role = 0; role < numSpeakerRoles; ++role)
        {
            const auto* source = known ? meterSource[format][role] : nullptr;
            publishMeter (4 + role, source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f);
        }
    }
    else
    {
        // No audio since the last tick: meters fall about 18 dB a second and
        // the energy rings fade faster still.
        for (int k = 0; k < numMeters; ++k)
        {
            const float level = meterLevels[(size_t) k].load (std::memory_order_relaxed);

            if (level >= 0.0f)
                publishMeter (k, level * 0.9f);
        }

        for (int i = 0; i < 2 * VZ_ABDEC_HISTBINS_MAX; ++i)
        {
            auto& entry = diagnostics[(size_t) i];
            const float value = entry.load (std::memory_order_relaxed);

            if (value >= 0.0f)
                entry.store (value * 0.25f, std::memory_order_relaxed);
        }
    }

    audioActive.exchange (0, std::memory_order_relaxed);
}
