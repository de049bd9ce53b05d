// An audio thread for GUI tests that watch the editor live: it processes
// one block per block duration of wall-clock time, as a sound card's
// callback would (under the processor's callback lock, inside the
// allocation counter), until it is destroyed. Its input is silence,
// independent white noise on the four inputs, or a FuMa plane wave of
// noise (input_signals.h); it can change between blocks.
//
// It keeps each output channel's energy for the last 100 ms processed, so
// that a test can ask for a channel's level without touching the audio
// path.
#pragma once

#include "tests/gui/input_signals.h"
#include "tests/support/alloc_counter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace guitest
{
class RealtimeFeeder
{
public:
    enum class Input
    {
        silence,
        noise,
        wave
    };

    static constexpr int maxChannels = 16;
    static constexpr int maxHistoryBlocks = 64;
    static constexpr float inputRms = 0.1f;

    RealtimeFeeder (juce::AudioProcessor& processorIn, double sampleRateIn, int blockSizeIn, int seed = 1)
        : processor (processorIn), blockSize (blockSizeIn),
          blockDuration (std::chrono::duration_cast<std::chrono::steady_clock::duration> (
              std::chrono::duration<double> (blockSizeIn / sampleRateIn))),
          historyBlocks (juce::jlimit (1, maxHistoryBlocks, (int) std::lround (0.1 * sampleRateIn / blockSizeIn))),
          random (seed), buffer (juce::jlimit (1, maxChannels,
                                               juce::jmax (processorIn.getTotalNumInputChannels(),
                                                           processorIn.getTotalNumOutputChannels())),
                                 blockSizeIn),
          outputChannels (juce::jmin (maxChannels, processorIn.getTotalNumOutputChannels())), thread ([this] { run(); })
    {
    }

    ~RealtimeFeeder()
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Any thread; the next block uses it.
    void setInput (Input kind, double azimuthDegrees = 0.0)
    {
        azimuth = azimuthDegrees;
        input = kind;
    }

    // The RMS level of an output channel over the last 100 ms processed, in
    // dB full scale; minus infinity for silence, NaN for a channel the
    // processor does not have or before 100 ms were processed.
    double rmsDb (int channel) const
    {
        const long blocks = blockCount.load();

        if (channel < 0 || channel >= outputChannels || blocks < historyBlocks)
            return std::numeric_limits<double>::quiet_NaN();

        double energy = 0.0;
        for (int b = 0; b < historyBlocks; ++b)
            energy += energies[(size_t) b][(size_t) channel].load();

        const double meanSquare = energy / ((double) historyBlocks * blockSize);
        return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) : -std::numeric_limits<double>::infinity();
    }

    int numOutputChannels() const noexcept { return outputChannels; }
    long blocksProcessed() const noexcept { return blockCount.load(); }
    // Allocations the processing made, over every block so far.
    long allocations() const noexcept { return allocationCount.load(); }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        std::unique_lock<std::mutex> hold (mutex);

        while (! quitting)
        {
            processOneBlock();

            // Late by more than a few blocks (a loaded machine): start
            // again from now instead of catching up in a burst.
            next += blockDuration;
            if (clock::now() > next + 4 * blockDuration)
                next = clock::now();

            wake.wait_until (hold, next, [this] { return quitting; });
        }
    }

    void processOneBlock()
    {
        switch (input.load())
        {
            case Input::silence:
                buffer.clear();
                break;
            case Input::noise:
                fillNoise (buffer, blockSize, inputRms, random);
                break;
            case Input::wave:
            {
                PlaneWave wave;
                wave.azimuthDegrees = azimuth.load();
                wave.rms = inputRms;
                fillPlaneWave (buffer, blockSize, wave, random);
                break;
            }
        }

        {
            testsupport::AllocationScope scope;
            {
                const juce::ScopedLock callback (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            allocationCount += scope.allocations();
        }

        auto& slot = energies[(size_t) (blockCount.load() % historyBlocks)];
        for (int ch = 0; ch < outputChannels; ++ch)
        {
            const float* samples = buffer.getReadPointer (ch);
            double sum = 0.0;
            for (int i = 0; i < blockSize; ++i)
                sum += (double) samples[i] * samples[i];
            slot[(size_t) ch] = sum;
        }
        ++blockCount;
    }

    juce::AudioProcessor& processor;
    const int blockSize;
    const std::chrono::steady_clock::duration blockDuration;
    const int historyBlocks;
    juce::Random random; // feeder thread only
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    const int outputChannels;

    std::atomic<Input> input { Input::silence };
    std::atomic<double> azimuth { 0.0 };
    // Per block of the last historyBlocks, per output channel: sum of squares.
    std::array<std::array<std::atomic<double>, maxChannels>, maxHistoryBlocks> energies {};
    std::atomic<long> allocationCount { 0 }, blockCount { 0 };

    std::mutex mutex;
    std::condition_variable wake;
    bool quitting = false;

    std::thread thread; // last: starts once everything above exists
};
} // namespace guitest
