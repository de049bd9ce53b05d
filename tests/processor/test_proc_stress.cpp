// One processor driven from five threads at once, as Linux hosts drive a
// plug-in: blocks on an audio thread (automation just before each, as VST3
// and LV2 deliver it), automation on a thread of its own, the message thread
// changing formats and publishing meters, a host thread saving and loading,
// and preparation for other rates and block sizes on yet another thread.
// Afterwards the records must agree with the last preparation and with the
// parameters. Written for ThreadSanitizer, which fails the run on any race
// it sees; the plain builds run it briefly.
//
// PELLORAN_STRESS_SECONDS in the environment overrides how long the threads
// run (the build sets the default: long under ThreadSanitizer).
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#ifndef PELLORAN_STRESS_DEFAULT_SECONDS
#define PELLORAN_STRESS_DEFAULT_SECONDS 2
#endif

using proctest::allValues;
using proctest::valueOf;

namespace
{
using Clock = std::chrono::steady_clock;

double stressSeconds()
{
    if (const char* text = std::getenv ("PELLORAN_STRESS_SECONDS"))
    {
        const double seconds = std::atof (text);

        if (seconds > 0.0)
            return seconds;
    }

    return PELLORAN_STRESS_DEFAULT_SECONDS;
}

void sleepMicroseconds (int microseconds)
{
    std::this_thread::sleep_for (std::chrono::microseconds (microseconds));
}

std::vector<juce::RangedAudioParameter*> automatableParameters (BaseAudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> found;

    for (auto* parameter : processor.parametersInHostOrder)
        if (parameter->isAutomatable())
            found.push_back (parameter);

    return found;
}

// Saved states of other sessions for the host thread to load: each its own
// formats, some with muted pairs and beamforming.
std::vector<juce::MemoryBlock> otherSessions()
{
    struct Session
    {
        float inFormat, outFormat, mute, beamForming, width;
    };

    const Session sessions[] = {
        { 0.0f, 9.0f, 0.0f, 0.0f, 0.8f },
        { 1.0f, 4.0f, 1.0f, 1.0f, 0.3f },
        { 2.0f, 0.0f, 0.0f, 0.0f, 0.5f },
        { 0.0f, 6.0f, 2.0f, 1.0f, 1.0f },
    };

    std::vector<juce::MemoryBlock> chunks;

    for (const auto& session : sessions)
    {
        TovProcessor source;
        proctest::set (source, ParamIds::inputFormat, session.inFormat);
        proctest::set (source, ParamIds::outputFormat, session.outFormat);
        proctest::set (source, ParamIds::rls_rrs_Mute, session.mute);
        proctest::set (source, ParamIds::beamFormingOn, session.beamForming);
        proctest::set (source, ParamIds::ls_rs_Width, session.width);
        chunks.push_back (proctest::save (source));
    }

    return chunks;
}

// What the stressed threads leave behind for the checks.
struct Tally
{
    std::atomic<bool> running { true };
    std::atomic<int> finished { 0 };
    std::atomic<int> preparedBlock { 512 };
    std::atomic<double> lastRate { 44100.0 };
    std::atomic<int> lastBlock { 512 };
    std::atomic<long> blocks { 0 }, blockAllocations { 0 }, nonFiniteSamples { 0 };
    std::atomic<long> automations { 0 }, saves { 0 }, emptySaves { 0 }, loads { 0 }, preparations { 0 };
};

// The host's audio callback: automation, then one block under the callback
// lock of 1 to 2 times the prepared size.
void audioThread (TovProcessor& processor, Tally& tally)
{
    constexpr int longest = 2 * 1024;
    const auto automatable = automatableParameters (processor);
    std::vector<float> storage ((size_t) (numWorkChannels * longest), 0.0f);
    float* channels[numWorkChannels];

    for (int ch = 0; ch < numWorkChannels; ++ch)
        channels[ch] = storage.data() + ch * longest;

    std::mt19937 random (1);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::MidiBuffer midi;

    while (tally.running.load())
    {
        auto* automated = automatable[random() % automatable.size()];
        automated->setValueNotifyingHost (unit (random));

        const int prepared = tally.preparedBlock.load();
        const int n = prepared + (int) (random() % (unsigned) (prepared + 1));
        juce::AudioBuffer<float> buffer (channels, numWorkChannels, n);

        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                channels[ch][i] = 0.25f * (2.0f * unit (random) - 1.0f);

        long allocations = 0;
        {
            testsupport::AllocationScope scope;
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            allocations = scope.allocations();
        }

        long nonFinite = 0;

        for (int ch = 0; ch < numWorkChannels; ++ch)
            for (int i = 0; i < n; ++i)
                nonFinite += std::isfinite (channels[ch][i]) ? 0 : 1;

        tally.blockAllocations += allocations;
        tally.nonFiniteSamples += nonFinite;
        ++tally.blocks;

        // Somewhat less than a block's worth of time.
        sleepMicroseconds (500);
    }

    ++tally.finished;
}

// A host's automation lane on a thread of its own.
void automationThread (TovProcessor& processor, Tally& tally)
{
    const auto automatable = automatableParameters (processor);
    std::mt19937 random (2);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    while (tally.running.load())
    {
        for (int k = 0; k < 2; ++k)
            automatable[random() % automatable.size()]->setValueNotifyingHost (unit (random));

        ++tally.automations;
        sleepMicroseconds (1000);
    }

    ++tally.finished;
}

// The host saving the session and loading this or another one.
void stateThread (TovProcessor& processor, const std::vector<juce::MemoryBlock>& sessions, Tally& tally)
{
    std::mt19937 random (3);

    while (tally.running.load())
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        ++tally.saves;
        tally.emptySaves += saved.getSize() == 0 ? 1 : 0;

        if (random() % 2 == 0)
        {
            const auto& chunk = random() % 3 == 0 ? saved : sessions[random() % sessions.size()];
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            ++tally.loads;
        }

        sleepMicroseconds (20000);
    }

    ++tally.finished;
}

// The host re-preparing the processor on a thread of its own, as the Linux
// wrappers let it: deactivate, then rate and block size, then prepare.
void preparationThread (TovProcessor& processor, Tally& tally)
{
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    std::mt19937 random (4);

    while (tally.running.load())
    {
        const double rate = rates[random() % 3];
        const int block = 64 + (int) (random() % (1024 - 64 + 1));

        processor.releaseResources();
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);

        tally.lastRate = rate;
        tally.lastBlock = block;
        tally.preparedBlock = block;
        ++tally.preparations;

        sleepMicroseconds (30000);
    }

    ++tally.finished;
}

// The engine records of a fresh processor given the same parameter values
// (as state values, so that an unchanged default is not snapped). A format
// change recentres the front tilt, so the values go in twice.
void expectEngineMatchesParameters (BaseAudioProcessor& processor)
{
    TovProcessor reference;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (auto* parameter : processor.parametersInHostOrder)
            reference.valueTreeState.getParameterAsValue (parameter->paramID).setValue (valueOf (processor, parameter->paramID));

        reference.applyPendingChangesNow();
    }

    EXPECT_EQ (allValues (reference), allValues (processor));
    EXPECT_EQ (processor.engineSetup.informat, reference.engineSetup.informat);
    EXPECT_EQ (processor.engineSetup.outformat, reference.engineSetup.outformat);
    EXPECT_EQ (std::memcmp (&processor.engineConfig, &reference.engineConfig, sizeof (vz_abdec_config)), 0);
    EXPECT_EQ (processor.trimTarget.load(), reference.trimTarget.load());

    for (size_t ch = 0; ch < processor.channelEnabled.size(); ++ch)
        EXPECT_EQ (processor.channelEnabled[ch].load(), reference.channelEnabled[ch].load()) << ch;
}
} // namespace

TEST (ProcessorStress, FiveThreadsLeaveConsistentRecords)
{
    const auto sessions = otherSessions();
    TovProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    Tally tally;
    std::vector<std::thread> threads;
    threads.emplace_back (audioThread, std::ref (processor), std::ref (tally));
    threads.emplace_back (automationThread, std::ref (processor), std::ref (tally));
    threads.emplace_back (stateThread, std::ref (processor), std::cref (sessions), std::ref (tally));
    threads.emplace_back (preparationThread, std::ref (processor), std::ref (tally));

    // This thread is the message thread: format changes as the editor makes
    // them (through the parameter object or the undoable state value), edits
    // through state values as the views make them, the plan view's meter
    // ticks, and the dispatch loop for the timers, the queued changes, the
    // asynchronous updates and the loads.
    auto* outputFormat = processor.valueTreeState.getParameter (ParamIds::outputFormat);
    auto* inputFormat = processor.valueTreeState.getParameter (ParamIds::inputFormat);
    std::mt19937 random (5);
    const auto end = Clock::now() + std::chrono::duration<double> (stressSeconds());
    long formatChanges = 0;
    const auto editable = automatableParameters (processor);

    for (int tick = 0; Clock::now() < end; ++tick)
    {
        if (tick % 20 == 0)
        {
            const int format = (int) (random() % 10);

            if (random() % 2 == 0)
                outputFormat->setValueNotifyingHost (outputFormat->convertTo0to1 ((float) format));
            else
                processor.valueTreeState.getParameterAsValue (ParamIds::outputFormat).setValue (format);

            ++formatChanges;
        }

        if (tick % 70 == 0)
            inputFormat->setValueNotifyingHost (inputFormat->convertTo0to1 ((float) (random() % 3)));

        // A view dragging a beam: an undoable state-value write.
        {
            const auto* edited = editable[random() % editable.size()];
            const auto& range = edited->getNormalisableRange();
            processor.valueTreeState.getParameterAsValue (edited->paramID)
                .setValue (range.convertFrom0to1 ((float) (random() % 1000) / 999.0f));
        }

        processor.updateMeters();
        proctest::pumpMessages (5);
    }

    // A load may be waiting for this thread: keep the loop running until
    // every other thread has stopped.
    tally.running = false;

    while (tally.finished.load() < (int) threads.size())
        proctest::pumpMessages (5);

    for (auto& thread : threads)
        thread.join();

    proctest::pumpMessages (50);
    processor.applyPendingChangesNow();

    // Every thread had its turns.
    EXPECT_GT (tally.blocks.load(), 0);
    EXPECT_GT (tally.automations.load(), 0);
    EXPECT_GT (tally.saves.load(), 0);
    EXPECT_GT (tally.loads.load(), 0);
    EXPECT_GT (tally.preparations.load(), 0);
    EXPECT_GT (formatChanges, 0);

    EXPECT_EQ (tally.blockAllocations.load(), 0);
    EXPECT_EQ (tally.nonFiniteSamples.load(), 0);
    EXPECT_EQ (tally.emptySaves.load(), 0);

    {
        const juce::ScopedLock records (processor.recordsLock);

        // The last preparation decides rate and block size; the formats
        // installed since keep them.
        EXPECT_NE (processor.engine, nullptr);
        EXPECT_FALSE (processor.engineMissing.load());
        EXPECT_EQ (processor.engineSetup.samplerate, (float) tally.lastRate.load());
        EXPECT_EQ (processor.engineSetup.blocksize, tally.lastBlock.load());
        EXPECT_EQ (processor.workBuffer.getNumSamples(), tally.lastBlock.load());
        EXPECT_EQ (processor.getLatencySamples(), processor.engineSetup.latency);

        // The installed formats are the parameters' after draining.
        EXPECT_EQ (processor.engineSetup.outformat, (int) valueOf (processor, ParamIds::outputFormat));
        EXPECT_EQ (processor.engineSetup.informat, (int) valueOf (processor, ParamIds::inputFormat));
        EXPECT_EQ (processor.installedOutFormat.load(), processor.engineSetup.outformat);
    }

    for (auto* parameter : processor.parametersInHostOrder)
    {
        const float v = valueOf (processor, parameter->paramID);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (v)) << parameter->paramID;
        EXPECT_GE (v, range.start) << parameter->paramID;
        EXPECT_LE (v, range.end) << parameter->paramID;
    }

    EXPECT_GE (processor.colourMapIndex.load(), 0);
    EXPECT_LE (processor.colourMapIndex.load(), 13);
    expectEngineMatchesParameters (processor);
}
