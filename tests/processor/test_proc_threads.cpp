// Engine installations from several threads, as Linux hosts cause them:
// prepareToPlay on a host thread while the message thread installs format
// changes; and work handed from a host thread to the message thread. Meant
// to run under ThreadSanitizer as well as in the plain builds.
#include "processor/EngineFactory.h"
#include "processor/MessageThreadCall.h"
#include "processor/TovProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// A creator that waits for the test before it builds the instance.
struct GatedCreator
{
    static GatedCreator& get()
    {
        static GatedCreator gate;
        return gate;
    }

    static int create (vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config)
    {
        get().entered.signal();
        get().release.wait (10000);
        return vz_abdec_init (handle, setup, config);
    }

    juce::WaitableEvent entered, release;
};

void setOutputFormatParameter (TovProcessor& processor, int format)
{
    auto* parameter = processor.valueTreeState.getParameter (ParamIds::outputFormat);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) format));
}
} // namespace

// Creation runs outside the callback lock: a block can be processed while a
// new instance is being built.
TEST (ProcessorThreads, CreationLeavesTheCallbackLockFree)
{
    TovProcessor processor;
    processor.prepareToPlay (48000.0, 480);

    EngineFactory::setFunctionsForTesting (&GatedCreator::create, nullptr);

    std::thread installer ([&processor] {
        BaseAudioProcessor::EngineRequest request;
        request.outFormat = BaseAudioProcessor::Out5_1;
        EXPECT_EQ (processor.installEngine (request), 0);
    });

    ASSERT_TRUE (GatedCreator::get().entered.wait (10000));

    bool lockTaken = false;
    {
        const juce::GenericScopedTryLock<juce::CriticalSection> tryLock (processor.getCallbackLock());
        lockTaken = tryLock.isLocked();
        if (lockTaken)
        {
            juce::AudioBuffer<float> buffer (12, 480);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
    }

    GatedCreator::get().release.signal();
    installer.join();
    EngineFactory::setFunctionsForTesting (nullptr, nullptr);

    EXPECT_TRUE (lockTaken);
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1);
}

// Two installers interleave: every read-modify-write of the records is
// serialised, and the records end with the last prepared rate and the last
// installed format.
TEST (ProcessorThreads, PreparationAndFormatChangesInterleave)
{
    TovProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    constexpr int rounds = 40;
    std::atomic<bool> running { true };

    std::thread host ([&processor] {
        for (int i = 0; i < rounds; ++i)
            processor.prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 512);
        processor.prepareToPlay (48000.0, 512);
    });

    std::thread formats ([&processor] {
        const int sequence[] { BaseAudioProcessor::Out5_1, BaseAudioProcessor::OutStereo, BaseAudioProcessor::Out7_1_4 };
        for (int i = 0; i < rounds; ++i)
        {
            // The format goes into the parameter first, as a host's change
            // would, then into the engine.
            const int format = sequence[i % 3];
            setOutputFormatParameter (processor, format);
            BaseAudioProcessor::EngineRequest request;
            request.outFormat = format;
            EXPECT_EQ (processor.installEngine (request), 0);
        }
        setOutputFormatParameter (processor, BaseAudioProcessor::Out7_1);
        BaseAudioProcessor::EngineRequest request;
        request.outFormat = BaseAudioProcessor::Out7_1;
        EXPECT_EQ (processor.installEngine (request), 0);
    });

    // Readers of the values shared without a lock.
    std::thread reader ([&processor, &running] {
        double tail = 0.0;
        while (running.load())
        {
            tail += processor.getTailLengthSeconds();
            tail += processor.engineMissing.load() ? 1.0 : 0.0;
        }
        EXPECT_GE (tail, 0.0);
    });

    host.join();
    formats.join();
    running.store (false);
    reader.join();

    const juce::ScopedLock records (processor.recordsLock);
    EXPECT_EQ (processor.engineSetup.samplerate, 48000.0f);
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out7_1);
    EXPECT_EQ (processor.engineSetup.latency, 960);
    EXPECT_NE (processor.engine, nullptr);
}

// The Linux wrappers create, use and destroy the processor on the host's
// thread while their own message thread runs the processor's timers and
// updates; destruction must not overlap any of those callbacks.
TEST (ProcessorThreads, HostThreadLifecycleWhileTheMessageLoopRuns)
{
    for (int round = 0; round < 4; ++round)
    {
        std::atomic<bool> done { false };

        std::thread host ([&done, round] {
            auto processor = std::make_unique<TovProcessor>();
            processor->prepareToPlay (48000.0, 256);
            setOutputFormatParameter (*processor, BaseAudioProcessor::Out5_1);

            juce::AudioBuffer<float> buffer (12, 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 20; ++block)
            {
                buffer.clear();
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, midi);
            }

            // Leave changes, an update and a colour map in flight, or not.
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            setOutputFormatParameter (*processor, round % 2 == 0 ? BaseAudioProcessor::Out7_1_4 : BaseAudioProcessor::OutStereo);
            juce::Thread::sleep (round * 15);
            processor.reset();
            done = true;
        });

        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        host.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

// Work handed to the message thread: run there while its loop runs, on the
// caller when the loop is stuck, and never twice.
TEST (MessageThreadCall, RunsOnTheMessageThreadWhileItsLoopRuns)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> onMessageThread { false }, returned { false };

    std::thread caller ([&] {
        MessageThreadCall::runAndWait ([&] {
            ++runs;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }, 60000);
        // Complete on return, not merely posted.
        EXPECT_EQ (runs.load(), 1);
        returned = true;
    });

    while (! returned.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    caller.join();
    EXPECT_EQ (runs.load(), 1);
    EXPECT_TRUE (onMessageThread.load());
}

TEST (MessageThreadCall, OnTheMessageThreadRunsAtOnce)
{
    int runs = 0;
    MessageThreadCall::runAndWait ([&] { ++runs; }, 0);
    EXPECT_EQ (runs, 1);
}

// The message thread waits for the caller here (as a host's thread may make
// its own wait on the call): the caller runs the work itself once its
// patience is over, and the posted call, delivered afterwards, does nothing.
TEST (MessageThreadCall, RunsOnTheCallerWhenTheMessageThreadIsStuck)
{
    constexpr int patienceMs = 100;
    std::atomic<int> runs { 0 };
    std::atomic<bool> onMessageThread { true };
    double waitedMs = 0.0;

    std::thread caller ([&] {
        const double start = juce::Time::getMillisecondCounterHiRes();
        MessageThreadCall::runAndWait ([&] {
            ++runs;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }, patienceMs);
        waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
    });
    caller.join();

    EXPECT_EQ (runs.load(), 1);
    EXPECT_FALSE (onMessageThread.load());
    EXPECT_GE (waitedMs, patienceMs - 1.0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (runs.load(), 1);
}
