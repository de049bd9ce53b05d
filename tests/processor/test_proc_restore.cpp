// Restores: loads, undo and redo steps and re-posts run in a restore scope
// that only their own thread sees, their changes carry the restored mark
// through the queue, and a restored format change neither recentres the
// front tilt nor writes the history. Undo and redo steps skip transactions
// that change nothing and leave the tree in line with the parameters, so
// that the state object's deferred flush keeps the redo list.
//
// Results are read after applyPendingChangesNow() and copyState(), which
// runs the state object's deferred flush at once.
#include "processor/EngineFactory.h"
#include "processor_fixture.h"
#include "refusing_engine_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using proctest::allValues;
using proctest::set;
using proctest::valueOf;

namespace
{
// Creations are refused while this is set.
std::atomic<bool>& refuseCreations = proctest::RefusingEngineFactory::refuse;

class Restore : public ::testing::Test
{
protected:
    proctest::RefusingEngineFactory factory;
};

// Watches the changes that reach the processor: whether the thread they
// arrive on restores, and whether a thread started from there sees it too.
// It may also try an undo or redo step from inside.
class ProbeProcessor : public TovProcessor
{
public:
    void parameterChanged (const juce::String& paramID, float newValue) override
    {
        if (probing)
        {
            ++changes;
            restoringHere += isRestoringState() ? 1 : 0;

            bool elsewhere = true;
            std::thread other ([this, &elsewhere] { elsewhere = isRestoringState(); });
            other.join();
            restoringElsewhere += elsewhere ? 1 : 0;

            if (stepFromInside)
                stepsTakenInside += (undoStep() ? 1 : 0) + (redoStep() ? 1 : 0);
        }

        TovProcessor::parameterChanged (paramID, newValue);
    }

    bool probing = false;
    bool stepFromInside = false;
    int changes = 0, restoringHere = 0, restoringElsewhere = 0, stepsTakenInside = 0;
};

// An edit as the views and the orientation control make it: the state value
// through the undo manager.
void writeState (BaseAudioProcessor& processor, const juce::String& id, float plain)
{
    processor.valueTreeState.getParameterAsValue (id).setValue (plain);
}

void settle (BaseAudioProcessor& processor)
{
    processor.applyPendingChangesNow();
    (void) processor.valueTreeState.copyState();
}

// A fresh history from here on: everything flushed first.
void startHistory (BaseAudioProcessor& processor)
{
    settle (processor);
    processor.undoManager.clearUndoHistory();
}

juce::MemoryBlock sessionState (float outFormat, float tilt)
{
    TovProcessor source;
    set (source, ParamIds::outputFormat, outFormat);
    set (source, ParamIds::leftRight_Tilt, tilt);
    return proctest::save (source);
}

std::vector<bool> drainMarks (BaseAudioProcessor& processor)
{
    std::vector<bool> marks;
    processor.parameterQueue->drain ([&marks] (int, float, bool restored) { marks.push_back (restored); }, 1 << 20);
    return marks;
}

int count (const std::vector<bool>& marks, bool value)
{
    return (int) std::count (marks.begin(), marks.end(), value);
}
} // namespace

//==============================================================================
// The scope: true on the restoring thread for the length of the call, false
// on every other thread meanwhile, false everywhere afterwards.
TEST_F (Restore, OnlyTheRestoringThreadSeesTheScope)
{
    struct Row
    {
        const char* name;
        std::function<void (ProbeProcessor&)> prepare;
        std::function<void (ProbeProcessor&)> call;
    };

    const auto chunk = sessionState (4.0f, 0.75f);
    auto rotationEdit = [] (ProbeProcessor& p) {
        startHistory (p);
        writeState (p, ParamIds::globalRotation, 0.25f);
        settle (p);
    };

    const Row rows[] = {
        { "load", [] (ProbeProcessor&) {}, [&chunk] (ProbeProcessor& p) { proctest::load (p, chunk); } },
        { "undo step", rotationEdit, [] (ProbeProcessor& p) { EXPECT_TRUE (p.undoStep()); } },
        { "redo step",
          [&rotationEdit] (ProbeProcessor& p) {
              rotationEdit (p);
              EXPECT_TRUE (p.undoStep());
              settle (p);
          },
          [] (ProbeProcessor& p) { EXPECT_TRUE (p.redoStep()); } },
        { "re-post", [] (ProbeProcessor&) {}, [] (ProbeProcessor& p) { p.repostParameters(); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ProbeProcessor processor;
        row.prepare (processor);
        EXPECT_FALSE (processor.isRestoringState());

        processor.probing = true;
        row.call (processor);
        processor.probing = false;

        EXPECT_GT (processor.changes, 0);
        EXPECT_EQ (processor.restoringHere, processor.changes);
        EXPECT_EQ (processor.restoringElsewhere, 0);

        EXPECT_FALSE (processor.isRestoringState());
        bool elsewhere = true;
        std::thread other ([&] { elsewhere = processor.isRestoringState(); });
        other.join();
        EXPECT_FALSE (elsewhere);
        settle (processor);
    }
}

// Bytes that hold no tree change nothing and open no scope.
TEST_F (Restore, ALoadOfNoTreeRestoresNothing)
{
    ProbeProcessor processor;
    settle (processor);
    processor.probing = true;

    const char garbage[] = { 0, 1, 2, 3 };
    processor.setStateInformation (garbage, sizeof garbage);
    processor.setStateInformation (nullptr, 8);

    processor.probing = false;
    EXPECT_EQ (processor.changes, 0);
    EXPECT_TRUE (processor.parameterQueue->isIdle());
    EXPECT_FALSE (processor.isRestoringState());
}

// Every change a restore pushes carries the mark, in the ring and in the
// overflow slot alike; a host's automation afterwards carries none.
TEST_F (Restore, ChangesPushedInsideCarryTheMark)
{
    const auto chunk = sessionState (9.0f, 0.75f);

    for (const bool ringFull : { false, true })
    {
        SCOPED_TRACE (ringFull ? "ring full" : "ring free");

        struct Row
        {
            const char* name;
            std::function<void (TovProcessor&)> call;
        };

        const Row rows[] = {
            { "load", [&chunk] (TovProcessor& p) { proctest::load (p, chunk); } },
            { "re-post", [] (TovProcessor& p) { p.repostParameters(); } },
        };

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            TovProcessor processor;
            settle (processor);

            const int filler = processor.parameterIndexById.at (ParamIds::inputTrim);
            const int fill = ringFull ? processor.parameterQueue->getCapacity() : 0;
            for (int i = 0; i < fill; ++i)
                processor.parameterQueue->push (filler, valueOf (processor, ParamIds::inputTrim));

            row.call (processor);
            const auto marks = drainMarks (processor);

            EXPECT_EQ (count (marks, false), fill);
            if (ringFull)
                EXPECT_EQ (count (marks, true), 51); // the newest of each parameter
            else
                EXPECT_GE (count (marks, true), 51);
            if (ringFull)
            {
                // The ring keeps its unmarked fill in front; every change of
                // the restore came after it, through the slots.
                for (int i = 0; i < fill; ++i)
                    ASSERT_FALSE (marks[(size_t) i]) << i;
            }

            proctest::automate (processor, ParamIds::globalRotation, 0.5f);
            EXPECT_EQ (drainMarks (processor), std::vector<bool> { false });
        }
    }

    // Undo and redo steps mark what they change.
    TovProcessor processor;
    startHistory (processor);
    writeState (processor, ParamIds::ls_rs_Width, 0.25f);
    writeState (processor, ParamIds::centre_Level, 3.0f);
    settle (processor);

    ASSERT_TRUE (processor.undoStep());
    auto marks = drainMarks (processor);
    EXPECT_EQ (marks, (std::vector<bool> { true, true }));
    ASSERT_TRUE (processor.redoStep());
    marks = drainMarks (processor);
    EXPECT_EQ (marks, (std::vector<bool> { true, true }));
}

//==============================================================================
// The mended fault: restores keep the saved front tilt and add no step.
namespace
{
struct Outcome
{
    int installed;
    float tilt;
    float lrTilt;
    bool canUndo;
    bool canRedo;
};

Outcome outcomeOf (BaseAudioProcessor& processor)
{
    settle (processor);
    return { processor.engineSetup.outformat,
             valueOf (processor, ParamIds::leftRight_Tilt),
             processor.engineConfig.lr_tilt,
             processor.undoManager.canUndo(),
             processor.undoManager.canRedo() };
}

void expectOutcome (BaseAudioProcessor& processor, int installed, float tilt, float lrTilt, bool canUndo, bool canRedo)
{
    const auto o = outcomeOf (processor);
    EXPECT_EQ (o.installed, installed);
    EXPECT_EQ (o.tilt, tilt);
    EXPECT_EQ (o.lrTilt, lrTilt);
    EXPECT_EQ (o.canUndo, canUndo);
    EXPECT_EQ (o.canRedo, canRedo);
}
} // namespace

TEST_F (Restore, ALoadKeepsTheSavedTiltAndLeavesNoStep)
{
    const auto chunk = sessionState (4.0f, 0.75f);

    for (const float instanceFormat : { 3.0f, 4.0f })
    {
        SCOPED_TRACE (instanceFormat == 3.0f ? "into Stereo" : "into 5.1");
        TovProcessor processor;
        set (processor, ParamIds::outputFormat, instanceFormat);
        startHistory (processor);

        proctest::load (processor, chunk);
        expectOutcome (processor, BaseAudioProcessor::Out5_1, 0.75f, 45.0f, false, false);
    }
}

TEST_F (Restore, UndoingAFormatChangeKeepsTiltAndRedo)
{
    // 5.1 -> 7.1 recentred the tilt; the step back brings both back.
    {
        TovProcessor processor;
        set (processor, ParamIds::outputFormat, 4.0f);
        set (processor, ParamIds::leftRight_Tilt, 0.75f);
        startHistory (processor);

        writeState (processor, ParamIds::outputFormat, 5.0f);
        expectOutcome (processor, BaseAudioProcessor::Out7_1, 0.5f, 0.0f, true, false);

        ASSERT_TRUE (processor.undoStep());
        expectOutcome (processor, BaseAudioProcessor::Out5_1, 0.75f, 45.0f, false, true);

        ASSERT_TRUE (processor.redoStep());
        expectOutcome (processor, BaseAudioProcessor::Out7_1, 0.5f, 0.0f, true, false);
    }

    // 5.1 -> Stereo, undone: the tilt field is derived again for 5.1.
    {
        TovProcessor processor;
        set (processor, ParamIds::outputFormat, 4.0f);
        set (processor, ParamIds::leftRight_Tilt, 0.75f);
        startHistory (processor);

        writeState (processor, ParamIds::outputFormat, 3.0f);
        expectOutcome (processor, BaseAudioProcessor::OutStereo, 0.75f, 0.0f, true, false);

        ASSERT_TRUE (processor.undoStep());
        expectOutcome (processor, BaseAudioProcessor::Out5_1, 0.75f, 45.0f, false, true);
    }
}

// A value off the interval comes back snapped from the history; the tree
// takes the snapped value at once, so the deferred flush writes nothing and
// the redo list stays.
TEST_F (Restore, UndoingAnOffGridValueKeepsRedo)
{
    struct Row
    {
        const juce::String* id;
        float from;
        float to;
        float undone;
    };

    const Row rows[] = {
        { &ParamIds::flu_fru_Width, 0.335f, 0.5f, 60.0f / 180.0f },
        { &ParamIds::ls_rs_Width, 1.0f, 0.5f, 1.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id->toStdString());
        TovProcessor processor;
        startHistory (processor);
        ASSERT_EQ ((double) processor.valueTreeState.getParameterAsValue (*row.id).getValue(), (double) row.from);

        writeState (processor, *row.id, row.to);
        settle (processor);

        ASSERT_TRUE (processor.undoStep());
        settle (processor);
        EXPECT_FLOAT_EQ (valueOf (processor, *row.id), row.undone);
        EXPECT_EQ ((double) processor.valueTreeState.getParameterAsValue (*row.id).getValue(), (double) valueOf (processor, *row.id));
        EXPECT_TRUE (processor.undoManager.canRedo());

        // The flush's own timer, too.
        proctest::pumpMessages (600);
        EXPECT_TRUE (processor.undoManager.canRedo());

        ASSERT_TRUE (processor.redoStep());
        settle (processor);
        EXPECT_EQ (valueOf (processor, *row.id), row.to);
    }
}

// Under AAX the track's format replaces the saved one without leaving a
// step, and the saved tilt stays.
TEST_F (Restore, UnderAaxTheTrackFormatLeavesNoStep)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    TovProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_TRUE (proctest::applyLayout (processor, juce::AudioChannelSet::discreteChannels (4), juce::AudioChannelSet::create5point1()));
    startHistory (processor);

    // A Stereo state with a tilt: saved tilts of Stereo sessions are kept
    // too, though Stereo does not use them.
    TovProcessor source;
    set (source, ParamIds::leftRight_Tilt, 0.75f);
    proctest::load (processor, proctest::save (source));

    EXPECT_EQ (valueOf (processor, ParamIds::outputFormat), 4.0f);
    expectOutcome (processor, BaseAudioProcessor::Out5_1, 0.75f, 45.0f, false, false);
}

// The format a failed installation left in the parameter is installed by
// the next re-post (an editor opening) without recentring the tilt.
TEST_F (Restore, ARepostAfterAFailedInstallationKeepsTheTilt)
{
    TovProcessor processor;
    set (processor, ParamIds::outputFormat, 4.0f);
    set (processor, ParamIds::leftRight_Tilt, 0.75f);

    refuseCreations = true;
    set (processor, ParamIds::outputFormat, 5.0f);
    refuseCreations = false;
    ASSERT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1);
    ASSERT_EQ (valueOf (processor, ParamIds::outputFormat), 5.0f);
    startHistory (processor);

    processor.repostParameters();
    expectOutcome (processor, BaseAudioProcessor::Out7_1, 0.75f, 45.0f, false, false);
}

// A host that sets the format and the front tilt in one go (a session
// restored value by value, both automated in one cycle) keeps its tilt,
// whichever of the two it sent first. A format change alone still recentres.
TEST_F (Restore, ATiltArrivingWithAFormatChangeIsKept)
{
    for (const bool tiltFirst : { false, true })
    {
        SCOPED_TRACE (tiltFirst ? "tilt first" : "format first");
        TovProcessor processor;
        startHistory (processor);

        if (tiltFirst)
            proctest::automate (processor, ParamIds::leftRight_Tilt, 0.7f);
        proctest::automate (processor, ParamIds::outputFormat, 9.0f);
        if (! tiltFirst)
            proctest::automate (processor, ParamIds::leftRight_Tilt, 0.7f);

        const auto o = outcomeOf (processor);
        EXPECT_EQ (o.installed, BaseAudioProcessor::Out7_1_4);
        EXPECT_FLOAT_EQ (o.tilt, 0.7f);
        EXPECT_FLOAT_EQ (o.lrTilt, 36.0f);

        // In the next batch, alone: recentred.
        proctest::automate (processor, ParamIds::outputFormat, 5.0f);
        expectOutcome (processor, BaseAudioProcessor::Out7_1, 0.5f, 0.0f, true, false);
    }
}

//==============================================================================
// Undo and redo steps over whole sets of values.
namespace
{
struct Edit
{
    const char* name;
    std::function<void (TovProcessor&)> setUp;
    std::function<void (TovProcessor&)> edit;
};

std::vector<Edit> edits()
{
    return {
        { "level", [] (TovProcessor&) {}, [] (TovProcessor& p) { writeState (p, ParamIds::centre_Level, 4.0f); } },
        { "tilt through automation", [] (TovProcessor& p) { set (p, ParamIds::outputFormat, 9.0f); },
          [] (TovProcessor& p) { proctest::automate (p, ParamIds::rls_rrs_Tilt, 0.9f); } },
        { "format with its recentring",
          [] (TovProcessor& p) {
              set (p, ParamIds::outputFormat, 4.0f);
              set (p, ParamIds::leftRight_Tilt, 0.75f);
          },
          [] (TovProcessor& p) { writeState (p, ParamIds::outputFormat, 9.0f); } },
        { "off-grid width",
          [] (TovProcessor& p) { set (p, ParamIds::flu_fru_Width, 0.5f); },
          [] (TovProcessor& p) { writeState (p, ParamIds::flu_fru_Width, 0.7013f); } },
    };
}
} // namespace

TEST_F (Restore, UndoAndRedoStepsRestoreEveryValue)
{
    for (const auto& e : edits())
    {
        SCOPED_TRACE (e.name);
        TovProcessor processor;
        e.setUp (processor);
        startHistory (processor);
        const auto before = allValues (processor);
        const int formatBefore = processor.engineSetup.outformat;

        e.edit (processor);
        settle (processor);
        const auto after = allValues (processor);
        const int formatAfter = processor.engineSetup.outformat;
        ASSERT_NE (after, before);

        ASSERT_TRUE (processor.undoStep());
        settle (processor);
        EXPECT_EQ (allValues (processor), before);
        EXPECT_EQ (processor.engineSetup.outformat, formatBefore);
        EXPECT_TRUE (processor.undoManager.canRedo());

        ASSERT_TRUE (processor.redoStep());
        settle (processor);
        EXPECT_EQ (allValues (processor), after);
        EXPECT_EQ (processor.engineSetup.outformat, formatAfter);
        EXPECT_TRUE (processor.undoManager.canUndo());

        // Once more each way: the steps leave the history as they found it.
        ASSERT_TRUE (processor.undoStep());
        settle (processor);
        EXPECT_EQ (allValues (processor), before);
        ASSERT_TRUE (processor.redoStep());
        settle (processor);
        EXPECT_EQ (allValues (processor), after);
    }
}

// A transaction that changes nothing visible lies on top of a rotation
// edit: a width written to the tree that its parameter snaps back. Plain
// undo() seems to do nothing; one undo step goes through to the rotation.
TEST_F (Restore, AnUndoStepSkipsTransactionsThatChangeNothing)
{
    TovProcessor processor;
    set (processor, ParamIds::flu_fru_Width, 60.0f / 180.0f);
    startHistory (processor);
    const auto before = allValues (processor);

    writeState (processor, ParamIds::globalRotation, 0.25f);
    settle (processor);
    const auto rotated = allValues (processor);
    processor.undoManager.beginNewTransaction();
    writeState (processor, ParamIds::flu_fru_Width, 0.334f);
    settle (processor);
    ASSERT_EQ (allValues (processor), rotated);

    ASSERT_TRUE (processor.undoManager.undo());
    settle (processor);
    EXPECT_EQ (allValues (processor), rotated);
    ASSERT_TRUE (processor.undoManager.redo());
    settle (processor);

    EXPECT_TRUE (processor.undoStep());
    settle (processor);
    EXPECT_EQ (allValues (processor), before);
    EXPECT_EQ (processor.engineConfig.global_rotation, 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Forward again: the rotation comes back with its step.
    EXPECT_TRUE (processor.redoStep());
    settle (processor);
    EXPECT_EQ (allValues (processor), rotated);
    EXPECT_EQ (processor.engineConfig.global_rotation, 90.0f);
}

// Changes still queued belong to the step: a format change undone before
// its drain ends where the same change undone after its drain ends.
TEST_F (Restore, QueuedChangesAreAppliedBeforeTheStep)
{
    TovProcessor drained, queued;

    for (auto* p : { &drained, &queued })
    {
        set (*p, ParamIds::outputFormat, 4.0f);
        set (*p, ParamIds::leftRight_Tilt, 0.75f);
        startHistory (*p);
        writeState (*p, ParamIds::outputFormat, 8.0f);
    }

    drained.applyPendingChangesNow();
    ASSERT_TRUE (drained.undoStep());
    ASSERT_TRUE (queued.undoStep());

    const auto a = outcomeOf (drained);
    const auto b = outcomeOf (queued);
    EXPECT_EQ (allValues (queued), allValues (drained));
    EXPECT_EQ (b.installed, a.installed);
    EXPECT_EQ (b.installed, BaseAudioProcessor::Out5_1);
    EXPECT_EQ (b.tilt, 0.75f);
    EXPECT_EQ (b.lrTilt, a.lrTilt);
    EXPECT_EQ (b.canUndo, a.canUndo);
    EXPECT_EQ (b.canRedo, a.canRedo);
}

TEST_F (Restore, ANewEditAfterAnUndoStepClearsRedo)
{
    TovProcessor processor;
    startHistory (processor);
    writeState (processor, ParamIds::centre_Level, 4.0f);
    settle (processor);
    ASSERT_TRUE (processor.undoStep());
    settle (processor);
    ASSERT_TRUE (processor.undoManager.canRedo());

    writeState (processor, ParamIds::ls_rs_Level, -2.0f);
    settle (processor);
    EXPECT_FALSE (processor.undoManager.canRedo());
    EXPECT_FALSE (processor.redoStep());
}

// An empty history, another thread, and a call from inside a restore: no
// step, no change.
TEST_F (Restore, StepsRefuseWhereTheyCannotRun)
{
    {
        TovProcessor processor;
        startHistory (processor);
        const auto values = allValues (processor);
        EXPECT_FALSE (processor.undoStep());
        EXPECT_FALSE (processor.redoStep());
        settle (processor);
        EXPECT_EQ (allValues (processor), values);
    }

    {
        TovProcessor processor;
        startHistory (processor);
        writeState (processor, ParamIds::centre_Level, 4.0f);
        settle (processor);
        const auto values = allValues (processor);

        bool undone = true, redone = true;
        std::thread other ([&] {
            undone = processor.undoStep();
            redone = processor.redoStep();
        });
        other.join();
        EXPECT_FALSE (undone);
        EXPECT_FALSE (redone);
        settle (processor);
        EXPECT_EQ (allValues (processor), values);
        EXPECT_TRUE (processor.undoManager.canUndo());
    }

    // A listener trying a step while a load, an undo step or a re-post runs.
    {
        ProbeProcessor processor;
        startHistory (processor);
        writeState (processor, ParamIds::centre_Level, 4.0f);
        writeState (processor, ParamIds::globalRotation, 0.5f);
        settle (processor);

        processor.probing = true;
        processor.stepFromInside = true;
        processor.repostParameters();
        EXPECT_TRUE (processor.undoStep());
        proctest::load (processor, sessionState (4.0f, 0.75f));
        processor.stepFromInside = false;
        processor.probing = false;

        EXPECT_GT (processor.changes, 51);
        EXPECT_EQ (processor.stepsTakenInside, 0);
        EXPECT_EQ (outcomeOf (processor).tilt, 0.75f);
    }
}

//==============================================================================
// The audio thread automates and asks isRestoringState() while the message
// thread loads states and steps through the history: it never sees a scope,
// and its pushes allocate nothing.
TEST_F (Restore, AutomationAlongsideRestoresSeesNoScopeAndAllocatesNothing)
{
    constexpr int pushes = 10000;
    constexpr int rounds = 40;

    TovProcessor processor;
    std::vector<juce::MemoryBlock> states { sessionState (4.0f, 0.75f), sessionState (9.0f, 0.25f) };

    std::vector<juce::RangedAudioParameter*> automatable;
    for (auto* parameter : processor.parametersInHostOrder)
        if (parameter->isAutomatable())
            automatable.push_back (parameter);

    std::atomic<bool> started { false }, done { false };
    std::atomic<long> allocations { -1 };
    std::atomic<int> scopesSeen { 0 };

    std::thread audio ([&] {
        juce::Random random (9);
        float values[64];
        for (auto& v : values)
            v = random.nextFloat();

        testsupport::AllocationScope scope;
        started = true;
        for (int i = 0; i < pushes; ++i)
        {
            automatable[(size_t) i % automatable.size()]->setValueNotifyingHost (values[i % 64]);
            if (processor.isRestoringState())
                ++scopesSeen;
        }
        allocations = scope.allocations();
        done = true;
    });

    while (! started.load())
        std::this_thread::yield();

    for (int round = 0; round < rounds || ! done.load(); ++round)
    {
        switch (round % 4)
        {
            case 0: proctest::load (processor, states[(size_t) (round / 4) % states.size()]); break;
            case 1: writeState (processor, ParamIds::globalRotation, (float) (round % 9) / 9.0f); break;
            case 2: processor.undoStep(); break;
            default: processor.redoStep(); break;
        }
        processor.applyPendingChangesNow();
    }

    audio.join();
    processor.applyPendingChangesNow();

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (scopesSeen.load(), 0);
    EXPECT_FALSE (processor.isRestoringState());
}
