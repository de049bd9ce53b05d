// The processor's life: construction, the fixed answers, preparation for the
// host's rate and block size, bad preparation inputs, engine creation
// through the factory seam, and destruction.
#include "processor/EngineFactory.h"
#include "processor/TovProcessor.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Counts every instance made and destroyed through the factory, and can
// refuse creations.
struct EngineLedger
{
    // The factory takes plain functions, which carry no object, so create and destroy reach their
    // shared state through this one static instance. It outlives the single test, which is why the
    // fixture resets it.
    static EngineLedger& get()
    {
        static EngineLedger ledger;
        return ledger;
    }

    // Has the signature of the engine's own init, so it can take its place. A refusal hands back a
    // null handle and VZ_ERR_ALLOC without calling the engine.
    static int create (vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config)
    {
        auto& ledger = get();
        {
            std::lock_guard<std::mutex> lock (ledger.mutex);
            if (ledger.refuseCreations)
            {
                ++ledger.refused;
                *handle = nullptr;
                return VZ_ERR_ALLOC;
            }
        }

        // Runs outside the lock, so a slow engine creation does not hold up other threads that use
        // the ledger.
        const int result = vz_abdec_init (handle, setup, config);

        std::lock_guard<std::mutex> lock (ledger.mutex);
        // A failure of the engine itself, such as a rate it rejects, passes through unchanged and
        // counts neither as created nor as refused.
        if (result == 0)
        {
            ++ledger.created;
            ++ledger.live[*handle];
        }
        return result;
    }

    // The entry goes before the instance does. Once the engine is freed its address may be handed
    // out again, and a creation on another thread would then find the old count still there.
    static void destroy (vz_abdec_handle* handle)
    {
        auto& ledger = get();
        {
            std::lock_guard<std::mutex> lock (ledger.mutex);
            ++ledger.destroyed;
            // A second destruction of the same handle finds no entry, starts from 0 and leaves -1.
            // That is not 0, so the entry stays and the tests that expect an empty map fail.
            if (--ledger.live[handle] == 0)
                ledger.live.erase (handle);
        }
        vz_abdec_done (handle);
    }

    // Call it with no counted instance alive: a later destruction of a forgotten one would leave
    // -1 in the map.
    void reset()
    {
        std::lock_guard<std::mutex> lock (mutex);
        created = destroyed = refused = 0;
        live.clear();
        refuseCreations = false;
    }

    std::mutex mutex;
    // Read and written under the mutex, since engines may be created on another thread than the
    // test's.
    bool refuseCreations = false;
    int created = 0, destroyed = 0, refused = 0;
    std::map<vz_abdec_handle*, int> live; // count per handle: 1 while alive
};

class Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both steps come before make(), because the processor's constructor already creates an
        // engine and that one must be counted too.
        EngineLedger::get().reset();
        EngineFactory::setFunctionsForTesting (&EngineLedger::create, &EngineLedger::destroy);
    }

    void TearDown() override
    {
        // The processor goes while the counting functions are still installed, so engines that
        // came through the ledger also leave through it.
        processor.reset();
        EngineFactory::setFunctionsForTesting (nullptr, nullptr);
    }

    // The reference is valid until the processor is reset or make() is called again; the fixture
    // keeps the ownership.
    TovProcessor& make()
    {
        processor = std::make_unique<TovProcessor>();
        return *processor;
    }

    static void refuse (bool shouldRefuse)
    {
        std::lock_guard<std::mutex> lock (EngineLedger::get().mutex);
        EngineLedger::get().refuseCreations = shouldRefuse;
    }

    // One host block through processBlock, counted by the allocation counter.
    static long processOneBlock (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
    {
        // Built before the counting scope opens, so that the test's own objects do not add to the
        // count.
        juce::MidiBuffer midi;
        testsupport::AllocationScope scope;
        {
            // Holds the callback lock around the block, as a host wrapper does. Taking it lies
            // inside the counted scope.
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
        }
        return scope.allocations();
    }

    // The fixed seed gives the same noise on each run, with samples from -1 up to just below 1.
    static juce::AudioBuffer<float> noiseBuffer (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::Random random (7);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        return buffer;
    }

    std::unique_ptr<TovProcessor> processor;
};

// Within one unit in the last place.
::testing::AssertionResult withinOneUlp (float actual, float expected)
{
    // Steps one float from the actual value towards the expected one and accepts if that lands on
    // it. A NaN equals nothing, so it fails both comparisons.
    if (actual == expected || std::nextafter (actual, expected) == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is more than 1 ulp from " << expected;
}
} // namespace

TEST_F (Lifecycle, FixedAnswers)
{
    auto& p = make();
    EXPECT_EQ (p.getName(), "Pelloran By QUON");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (5), "");

    // Neither call may have an effect: there is one program, its index stays 0 and its name stays
    // empty.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::discreteChannels (4));
    EXPECT_EQ (p.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::discreteChannels (12));
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

// Pins the state before any prepareToPlay, since a host may ask for the tail or send a block that
// early.
TEST_F (Lifecycle, ConstructionLeavesAnEngineAndEveryAudioRecordReady)
{
    auto& p = make();
    ASSERT_NE (p.engine, nullptr);
    EXPECT_FALSE (p.engineMissing.load());
    EXPECT_EQ (p.engineSetup.samplerate, 44100.0f);
    EXPECT_EQ (p.engineSetup.blocksize, 512);
    EXPECT_EQ (p.engineSetup.histres, 5.0f);
    EXPECT_EQ (p.engineSetup.nbins, 72);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.2);
    // The tail in samples is 0.2 s at the default rate: 0.2 * 44100 = 8820.
    EXPECT_EQ (p.engineSetup.tail, 8820);

    EXPECT_EQ (p.workBuffer.getNumChannels(), 12);
    EXPECT_EQ (p.workBuffer.getNumSamples(), 512);
    EXPECT_EQ (p.trimTarget.load(), 1.0f);
    EXPECT_EQ (p.trimCurrent, 1.0f);
    EXPECT_EQ (p.smoothingCoefficient, 7.1212556e-4f);

    for (const auto& dezipper : p.dezippers)
    {
        EXPECT_EQ (dezipper.level.load(), 0.0f);
        EXPECT_TRUE (withinOneUlp (dezipper.decay, 0.999921679f));
    }

    for (int ch = 0; ch < numWorkChannels; ++ch)
    {
        EXPECT_EQ (p.channelEnabled[(size_t) ch].load(), 1);
        EXPECT_EQ (p.channelMeters[(size_t) ch].target, 1.0f);
        EXPECT_EQ (p.channelMeters[(size_t) ch].current, 1.0f);
        // Until the first preparation this is the value that CoefficientsAreComputedForTheRate
        // lists for 48 kHz, while smoothingCoefficient above already has the 44.1 kHz one.
        // Preparation makes the two equal.
        EXPECT_EQ (p.channelMeters[(size_t) ch].coeff, 6.542843e-4f);
    }

    for (int f = 0; f < numOutputFormats; ++f)
        for (int r = 0; r < numSpeakerRoles; ++r)
        {
            const int channel = BaseAudioProcessor::channelMap[f][r];
            // Addresses are compared, not levels, because the table points straight at the live
            // values. Output channels start at dezipper 4, so channel 2 reads dezipper 6; a
            // negative map entry means the format lacks that role, and the pointer is null.
            const auto* expected = channel < 0 ? nullptr : &p.dezippers[(size_t) (4 + channel)].level;
            EXPECT_EQ (p.meterSource[f][r], expected) << f << "/" << r;
        }

    for (const auto& entry : p.diagnostics)
        EXPECT_EQ (entry.load(), 0.0f);

    EXPECT_EQ (p.colourMapIndex.load(), 0);
    EXPECT_EQ (p.audioActive.load(), 0);
    EXPECT_EQ (p.topViewComponent, nullptr);
    EXPECT_EQ (p.sideViewComponent, nullptr);
}

TEST_F (Lifecycle, ConstructAndDestroyDestroysEveryInstanceOnce)
{
    make();
    // Construction may create more than one engine, so the test asks for at least one and then for
    // a balance.
    EXPECT_GE (EngineLedger::get().created, 1);
    processor.reset();

    auto& ledger = EngineLedger::get();
    EXPECT_EQ (ledger.destroyed, ledger.created);
    // Equal totals alone could hide one engine destroyed twice and another leaked. The map would
    // then still hold entries of -1 and 1.
    EXPECT_TRUE (ledger.live.empty());
}

// A host may destroy the processor on a thread of its own while the message
// thread applies a loaded state (installing engines on the way). The
// destruction waits for the message thread instead of pulling the processor
// from under it, and every instance is still destroyed once.
TEST_F (Lifecycle, DestructionOnAHostThreadWaitsForTheMessageThread)
{
    juce::MemoryBlock chunk;
    {
        // Lives in its own scope, so it is gone before the rounds begin. Its engines pass through
        // the ledger too and are part of the final balance.
        TovProcessor source;
        source.valueTreeState.getParameterAsValue ("InputFormat").setValue (1.0);
        source.valueTreeState.getParameterAsValue ("OutputFormat").setValue (9.0);
        source.getStateInformation (chunk);
    }

    for (int round = 0; round < 24; ++round)
    {
        make().setStateInformation (chunk.getData(), (int) chunk.getSize());

        // A different moment of the 10 ms drain each round.
        std::atomic<bool> destroyed { false };
        // The thread refers to the processor and to the local flag, so it must be joined before
        // the round ends.
        std::thread host ([this, round, &destroyed] {
            // Twenty-four rounds run through the delays of 0 to 11 ms twice.
            juce::Thread::sleep (round % 12);
            processor.reset();
            destroyed = true;
        });

        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        // The message loop has to keep running here. Joining at once would block the very thread
        // the destructor waits for, and neither would get further.
        while (! destroyed && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        host.join();
        ASSERT_TRUE (destroyed) << "round " << round;
    }

    auto& ledger = EngineLedger::get();
    EXPECT_EQ (ledger.destroyed, ledger.created);
    EXPECT_TRUE (ledger.live.empty());
}

// One processor goes through the rates in turn, up and down, so a value left over from the
// previous rate would show. Latency is 20 ms in whole samples: 0.02 * 44100 = 882, and 220.5 at
// 11025 Hz becomes 220.
TEST_F (Lifecycle, LatencyAndTailFollowThePreparedRate)
{
    auto& p = make();

    struct Row
    {
        double rate;
        int latency;
        int tail;
    };

    for (const auto& row : { Row { 44100.0, 882, 8820 }, Row { 48000.0, 960, 9600 }, Row { 96000.0, 1920, 19200 },
                             Row { 11025.0, 220, 2205 }, Row { 192000.0, 3840, 38400 } })
    {
        p.prepareToPlay (row.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), row.latency) << row.rate;
        EXPECT_EQ (p.engineSetup.latency, row.latency) << row.rate;
        EXPECT_EQ (p.engineSetup.samplerate, (float) row.rate);
        EXPECT_EQ (p.engineSetup.tail, row.tail) << row.rate;
        EXPECT_NEAR (p.getTailLengthSeconds(), 0.2, 1.0e-4) << row.rate;
    }
}

TEST_F (Lifecycle, CoefficientsAreComputedForTheRate)
{
    auto& p = make();

    struct Row
    {
        double rate;
        float decay;
        float smoothing;
    };

    // The order matters: the checks after the loop expect the 44.1 kHz row to be the last one
    // prepared. A higher rate brings the decay nearer to 1 and makes the smoothing step smaller,
    // so glides last equally long in seconds; step times rate is about 31.4 in both rows.
    for (const auto& row : { Row { 48000.0, 0.999928057f, 6.5428432e-4f }, Row { 44100.0, 0.999921679f, 7.1212556e-4f } })
    {
        p.prepareToPlay (row.rate, 256);
        SCOPED_TRACE (row.rate);
        for (const auto& dezipper : p.dezippers)
            EXPECT_TRUE (withinOneUlp (dezipper.decay, row.decay));
        EXPECT_TRUE (withinOneUlp (p.smoothingCoefficient, row.smoothing));
        for (const auto& meter : p.channelMeters)
            EXPECT_EQ (meter.coeff, p.smoothingCoefficient);
    }

    // 48 kHz then 44.1 kHz: everything is back at 44.1 kHz.
    EXPECT_EQ (p.getLatencySamples(), 882);
    EXPECT_EQ (p.engineSetup.samplerate, 44100.0f);
}

TEST_F (Lifecycle, RepeatedPreparationMakesAFreshInstanceInTheSameBuffer)
{
    auto& p = make();
    p.prepareToPlay (48000.0, 480);
    const auto* firstEngine = p.engine;
    const float* storage = p.workBuffer.getReadPointer (0);
    const int createdBefore = EngineLedger::get().created;

    p.prepareToPlay (48000.0, 480);

    // The addresses are sure to differ only if the new engine is made while the old one still
    // exists. Freeing the old one first could give the same address back.
    EXPECT_NE (p.engine, firstEngine);
    EXPECT_EQ (EngineLedger::get().created, createdBefore + 1);
    // With an unchanged size the work buffer must keep its storage, not merely its dimensions.
    EXPECT_EQ (p.workBuffer.getReadPointer (0), storage);
    EXPECT_EQ (p.workBuffer.getNumSamples(), 480);
    EXPECT_EQ (EngineLedger::get().live.size(), 1u);
}

TEST_F (Lifecycle, BadPreparationInputsKeepWhatRuns)
{
    auto& p = make();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Row
    {
        double rate;
        int block;
        // True for rates that are not positive finite numbers, which must leave the coefficients
        // alone. False does not mean that they have to change: the rows with a bad block size use
        // 48000 Hz, and for them neither branch below applies.
        bool coefficientsKept;
    };

    for (const auto& row : { Row { nan, 480, true }, Row { 0.0, 480, true }, Row { -48000.0, 480, true },
                             Row { std::numeric_limits<double>::infinity(), 480, true }, Row { 8000.0, 480, false },
                             Row { 250000.0, 480, false }, Row { 1.0e300, 480, false }, Row { 48000.0, 0, false },
                             Row { 48000.0, -1, false } })
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.block));
        // Starts each row from the same good state, so that coefficients changed by an earlier row
        // do not leak into this one.
        p.prepareToPlay (48000.0, 480);

        const auto* engine = p.engine;
        const float* storage = p.workBuffer.getReadPointer (0);
        const float decay = p.dezippers[0].decay;
        const float smoothing = p.smoothingCoefficient;

        p.prepareToPlay (row.rate, row.block);

        EXPECT_EQ (p.engine, engine);
        EXPECT_EQ (p.engineSetup.samplerate, 48000.0f);
        EXPECT_EQ (p.engineSetup.blocksize, 480);
        EXPECT_EQ (p.getLatencySamples(), 960);
        EXPECT_EQ (p.workBuffer.getReadPointer (0), storage);
        EXPECT_EQ (p.workBuffer.getNumSamples(), 480);
        EXPECT_EQ (p.workBuffer.getNumChannels(), 12);
        // Needed besides the comparisons below: a NaN differs from every number, so the inequality
        // check would accept it.
        EXPECT_FALSE (std::isnan (p.dezippers[0].decay));
        EXPECT_FALSE (std::isnan (p.smoothingCoefficient));

        if (row.coefficientsKept)
        {
            EXPECT_EQ (p.dezippers[0].decay, decay);
            EXPECT_EQ (p.smoothingCoefficient, smoothing);
        }
        else if (row.rate != 48000.0)
        {
            // A refused rate that is a positive number still sets the
            // coefficients for itself, although the engine stays at 48 kHz.
            EXPECT_NE (p.smoothingCoefficient, smoothing);
        }
    }
}

TEST_F (Lifecycle, RefusedCreationChangesNothingAndIsReported)
{
    auto& p = make();
    p.prepareToPlay (48000.0, 480);

    const auto* engine = p.engine;
    // A whole copy for the byte comparison below, so that a field written before the refusal shows
    // up whichever it is.
    const auto setup = p.engineSetup;

    refuse (true);
    BaseAudioProcessor::EngineRequest request;
    request.outFormat = BaseAudioProcessor::Out7_1_4;
    EXPECT_EQ (p.installEngine (request), VZ_ERR_ALLOC);

    // Asks for another rate and block size while creations are refused. The latency must stay at
    // 960 and not become 882, since the 48 kHz engine goes on running.
    p.prepareToPlay (44100.0, 512);
    refuse (false);

    EXPECT_EQ (p.engine, engine);
    EXPECT_EQ (std::memcmp (&p.engineSetup, &setup, sizeof (setup)), 0);
    EXPECT_EQ (p.getLatencySamples(), 960);
    EXPECT_FALSE (p.engineMissing.load());
    // One refusal comes from installEngine and at least one from the preparation, which shows that
    // both really tried.
    EXPECT_GE (EngineLedger::get().refused, 2);

    // The engine's own refusal takes the same path.
    request.sampleRate = 8000.0f;
    // Refusals are lifted by now, so this error comes from the engine's init and reaches the
    // caller through the ledger unchanged.
    EXPECT_EQ (p.installEngine (request), VZ_ERR_SAMPLERATE);
    EXPECT_EQ (p.engine, engine);
    EXPECT_EQ (std::memcmp (&p.engineSetup, &setup, sizeof (setup)), 0);
}

TEST_F (Lifecycle, NoEngineAtAllRunsSilentUntilAPreparationRepairsIt)
{
    // Has to be set before make(), as the constructor creates the first engine. It is lifted
    // straight afterwards so that the later preparation can succeed.
    refuse (true);
    auto& p = make();
    refuse (false);

    EXPECT_EQ (p.engine, nullptr);
    EXPECT_TRUE (p.engineMissing.load());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);

    // Noise rather than silence goes in, so a zero result proves that the block was cleared and
    // not passed through.
    auto buffer = noiseBuffer (12, 512);
    EXPECT_EQ (processOneBlock (p, buffer), 0);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    p.prepareToPlay (48000.0, 480);
    EXPECT_NE (p.engine, nullptr);
    EXPECT_FALSE (p.engineMissing.load());
    EXPECT_EQ (p.getLatencySamples(), 960);

    // Destroyed here instead of in TearDown, so that the ledger can still be checked within the
    // test.
    processor.reset();
    EXPECT_TRUE (EngineLedger::get().live.empty());
}

TEST_F (Lifecycle, BlocksAllocateNothingBeforeAndAfterPreparation)
{
    auto& p = make();

    // Before any preparation the construction buffer serves.
    auto first = noiseBuffer (12, 512);
    EXPECT_EQ (processOneBlock (p, first), 0);

    p.prepareToPlay (48000.0, 480);
    // Host buffers narrower than the 12-channel work buffer must not lead to an allocation either.
    // The block length equals the prepared 480.
    for (int channels : { 12, 4, 2, 1 })
    {
        auto buffer = noiseBuffer (channels, 480);
        EXPECT_EQ (processOneBlock (p, buffer), 0) << channels;
    }
}

TEST_F (Lifecycle, UndoKeepsThirtyTransactionsAndThirtyThousandUnits)
{
    // An action that does nothing and always succeeds; its reported size is what the undo history
    // weighs.
    struct Step : juce::UndoableAction
    {
        explicit Step (int unitsIn) : units (unitsIn) {}
        bool perform() override { return true; }
        bool undo() override { return true; }
        int getSizeInUnits() override { return units; }
        int units;
    };

    auto countUndoable = [] (juce::UndoManager& undo, int transactions, int units)
    {
        // Clears what earlier changes or the previous call left behind, which would otherwise be
        // counted as well.
        undo.clearUndoHistory();
        for (int i = 0; i < transactions; ++i)
        {
            // Without a new transaction for each step the actions would be grouped, and one undo
            // would take back several of them.
            undo.beginNewTransaction();
            // The undo manager takes ownership of the action and deletes it when it drops the
            // transaction.
            undo.perform (new Step (units));
        }
        int count = 0;
        // undo() returns false once nothing is left, so the count is the number of transactions
        // that were kept.
        while (undo.undo())
            ++count;
        return count;
    };

    // The two calls reach different limits: 300 * 100 is exactly the 30000 units, while 30 * 10000
    // is ten times as much and is kept because of the minimum number of transactions.
    auto& p = make();
    // Small steps: the unit budget holds 300 steps of 100 units.
    EXPECT_EQ (countUndoable (p.undoManager, 400, 100), 300);
    // Big steps: 30 transactions are kept whatever they cost.
    EXPECT_EQ (countUndoable (p.undoManager, 40, 10000), 30);
}

TEST_F (Lifecycle, EditorIsTheGenericOneForNow)
{
    auto& p = make();
    // The caller owns the editor. The local pointer deletes it at the end of the test, before
    // TearDown destroys the processor it refers to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
}
