// An audio thread for GUI tests that must be deterministic: it processes
// exactly the blocks it is asked for, as a host's audio callback would
// (under the processor's callback lock, inside the allocation counter), and
// the caller waits until they are done. Its input is a first-order plane
// wave of white noise in FuMa B-format, or silence.
#pragma once

#include "tests/gui/input_signals.h"
#include "tests/support/alloc_counter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace guitest
{
class AudioFeeder
{
public:
    using PlaneWave = guitest::PlaneWave;

    AudioFeeder (juce::AudioProcessor& processorIn, int blockSizeIn, int seed = 1)
        : processor (processorIn), blockSize (blockSizeIn), random (seed),
          buffer (juce::jmax (processorIn.getTotalNumInputChannels(), processorIn.getTotalNumOutputChannels()),
                  blockSizeIn),
          thread ([this] { run(); })
    {
    }

    ~AudioFeeder()
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Message thread, between steps.
    void setSource (PlaneWave source)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        wave = source;
    }

    // Processes this many blocks on the feeder thread and waits for them.
    void process (int blocks)
    {
        std::unique_lock<std::mutex> hold (mutex);
        pending = blocks;
        wake.notify_all();
        done.wait (hold, [this] { return pending == 0; });
    }

    // Allocations the processing made, over every block so far.
    long allocations() const { return allocationCount.load(); }
    long blocksProcessed() const { return blockCount.load(); }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold (mutex);

        for (;;)
        {
            wake.wait (hold, [this] { return quitting || pending > 0; });

            if (quitting)
                return;

            const auto source = wave;

            while (pending > 0)
            {
                fill (source);
                {
                    testsupport::AllocationScope scope;
                    {
                        const juce::ScopedLock callback (processor.getCallbackLock());
                        processor.processBlock (buffer, midi);
                    }
                    allocationCount += scope.allocations();
                }
                ++blockCount;
                --pending;
            }

            done.notify_all();
        }
    }

    void fill (const PlaneWave& source) { fillPlaneWave (buffer, buffer.getNumSamples(), source, random); }

    juce::AudioProcessor& processor;
    const int blockSize;
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    PlaneWave wave;

    std::mutex mutex;
    std::condition_variable wake, done;
    int pending = 0;
    bool quitting = false;
    std::atomic<long> allocationCount { 0 }, blockCount { 0 };

    std::thread thread; // last: starts once everything above exists
};
} // namespace guitest
