// Undo and redo with the outputs panel alive: every kind of edit the panel
// takes part in is one step back and one step forward, whatever JUCE's
// deferred flush does, and the redo list survives the panel's reactions.
// Then the processor's channel enables agree with the mutes through every
// format change and its undo.
#include "editor_fixture.h"

#include "processor/PairRoles.h"

#include <functional>
#include <random>

using edtest::OutputsRig;
using edtest::ScopedModifiers;
using edtest::valueOf;

namespace
{
// Settling comes first because it can change parameters itself. In JUCE, copyState() writes
// outstanding parameter values into the tree at once instead of on a later timer tick, so nothing
// is left to reach the undo history afterwards.
void settleAll (OutputsRig& rig)
{
    rig.settle();
    (void) rig.processor.valueTreeState.copyState();
}

// 5.1 with a tilted front pair, a muted pair and a soloed one (so some pair
// is muted by solo).
void session (OutputsRig& rig)
{
    rig.setFormat (BaseAudioProcessor::Out5_1);
    // Set before the panel opens, so the panel starts with this tilt already in place.
    rig.automate (ParamIds::leftRight_Tilt, 0.75f);
    rig.open();
    rig.automate (ParamIds::ls_rs_Mute, 1.0f);
    rig.settle();
    rig.clickSolo (1);
    settleAll (rig);
    // Cleared only after settleAll(): a value flushed later would become an undoable step of its
    // own, and the tests' single undoStep() would no longer meet just their edit.
    rig.processor.undoManager.clearUndoHistory();
}
} // namespace

TEST (History, EveryPanelEditIsOneStepBackAndForth)
{
    struct Row
    {
        const char* name;
        std::function<void (OutputsRig&)> edit;
    };
    // The strips are picked against session(): strip 1 is already soloed, so clicking it turns
    // solo off, while strip 2 adds a second solo. Strip 3 starts with its own mute.
    const Row rows[] = {
        { "level slider", [] (OutputsRig& r) { r.moveSlider (3, 4.0); } },
        { "Shift-ganged level",
          [] (OutputsRig& r)
          {
              // Shift stays held until the lambda returns, so the drain below runs with it down
              // too.
              const ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
              r.moveSlider (0, -3.0);
              r.panel->parameterFifo.drain();
          } },
        { "solo on", [] (OutputsRig& r) { r.clickSolo (2); } },
        { "solo off", [] (OutputsRig& r) { r.clickSolo (1); } },
        { "mute click", [] (OutputsRig& r) { r.clickMute (3); } },
        { "5.1 to 7.1",
          [] (OutputsRig& r) { r.automate (ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1); } },
        { "off-grid width", [] (OutputsRig& r) { edtest::writeState (r.processor, ParamIds::flu_fru_Width, 0.5f); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        OutputsRig rig;
        session (rig);
        auto& p = rig.processor;
        const auto before = proctest::allValues (p);

        // The edit and the panel's reactions to it have to come back together with the one
        // undoStep() below.
        p.undoManager.beginNewTransaction();
        row.edit (rig);
        // Delivers by hand what the message loop would otherwise deliver at some later time, so
        // that after holds the finished result of the edit.
        rig.panel->parameterFifo.drain();
        p.applyPendingChangesNow();
        (void) p.valueTreeState.copyState();
        p.timerCallback();
        settleAll (rig);
        const auto after = proctest::allValues (p);
        // Without a real change the undo and redo comparisons would pass while proving nothing.
        ASSERT_NE (after, before) << "the edit changed nothing";

        ASSERT_TRUE (p.undoStep());
        settleAll (rig);
        auto undone = proctest::allValues (p);

        if (std::string (row.name) == "off-grid width")
        {
            // The history's value comes back on the parameter's interval.
            const auto i = (size_t) p.parameterIndexById.at (ParamIds::flu_fru_Width);
            EXPECT_FLOAT_EQ (undone[i], 60.0f / 180.0f);
            // This entry has had its own check, with float tolerance; putting the starting value
            // in lets the exact comparison below cover all the other parameters.
            undone[i] = before[i];
        }
        EXPECT_EQ (undone, before) << edtest::describeDifferences (p, before, undone);
        // A new undoable write clears JUCE's redo list, so this fails if the panel answered the
        // undo by recording a change.
        EXPECT_TRUE (p.undoManager.canRedo());

        ASSERT_TRUE (p.redoStep());
        settleAll (rig);
        const auto redone = proctest::allValues (p);
        EXPECT_EQ (redone, after) << edtest::describeDifferences (p, after, redone);
    }
}

TEST (History, TheFormatChangeStepBringsBackSolosMutesAndTilt)
{
    OutputsRig rig;
    session (rig);
    auto& p = rig.processor;
    // Mute value 2 is a mute caused by another pair's solo, here strip 1's; 1 is a mute of the
    // pair's own, as on strip 3.
    ASSERT_EQ (rig.mute (0), 2.0f);

    p.undoManager.beginNewTransaction();
    rig.automate (ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1);
    settleAll (rig);
    p.timerCallback();
    EXPECT_EQ (valueOf (p, ParamIds::leftRight_Tilt), 0.5f);
    // Mute and solo values are not negative, so a zero sum means both are off.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (rig.mute (k) + rig.solo (k), 0.0f) << k;

    ASSERT_TRUE (p.undoStep());
    settleAll (rig);
    EXPECT_EQ (p.installedOutFormat.load(), BaseAudioProcessor::Out5_1);
    EXPECT_EQ (valueOf (p, ParamIds::leftRight_Tilt), 0.75f);
    EXPECT_EQ (rig.solo (1), 1.0f);
    EXPECT_EQ (rig.mute (3), 1.0f);
    EXPECT_EQ (rig.mute (0), 2.0f);
    EXPECT_EQ (rig.panel->getHandledFormat(), BaseAudioProcessor::Out5_1);
    EXPECT_TRUE (rig.panel->isTimerRunning());
    EXPECT_TRUE (p.undoManager.canRedo());
}

//==============================================================================
namespace
{
// Work channel c is audible exactly when the pair that owns c in the
// installed format is not muted; channels no pair owns are audible.
std::string channelEnableViolations (BaseAudioProcessor& processor)
{
    const int format = processor.installedOutFormat.load();
    std::string out;

    for (int c = 0; c < numWorkChannels; ++c)
    {
        // Stays true unless a pair's role maps to c. Both mute values, 1 and 2, then make it
        // false.
        bool expected = true;
        for (const auto& pair : loudspeakerPairs())
            for (int r = 0; r < pair.numRoles; ++r)
                if (BaseAudioProcessor::channelMap[format][pair.roles[r]] == c)
                    expected = valueOf (processor, *pair.muteId) == 0.0f;

        // The text names the actual state: "channel 3 silent; " means that channel 3 should have
        // been audible. An empty result means full agreement.
        if ((processor.channelEnabled[(size_t) c].load() != 0) != expected)
            out += "channel " + std::to_string (c) + (expected ? " silent; " : " audible; ");
    }

    return out;
}
} // namespace

TEST (History, ChannelEnablesFollowTheMutesThroughEveryFormatChange)
{
    // The fixed seed repeats the same generator sequence on each run, so a failing pair of formats
    // can be reproduced.
    std::mt19937 random (18);
    std::uniform_real_distribution<float> chance (0.0f, 1.0f);

    for (int from = 0; from < numOutputFormats; ++from)
    {
        // One rig serves all targets of a starting format; the undo that ends each round restores
        // that format for the next.
        OutputsRig rig;
        rig.setFormat (from);
        rig.open();
        auto& p = rig.processor;

        for (int to = 0; to < numOutputFormats; ++to)
        {
            if (to == from)
                continue;
            SCOPED_TRACE ("from " + std::to_string (from) + " to " + std::to_string (to));

            for (int k = 0; k < 7; ++k)
            {
                rig.automate (rig.strip (k).muteId, chance (random) < 0.3f ? 1.0f : 0.0f);
                rig.automate (rig.strip (k).soloId, chance (random) < 0.15f ? 1.0f : 0.0f);
            }
            settleAll (rig);
            EXPECT_EQ (channelEnableViolations (p), "") << "before";
            p.timerCallback();

            rig.automate (ParamIds::outputFormat, (float) to);
            settleAll (rig);
            // The check below reads the installed format, so it could pass against the old one if
            // the change had not taken place.
            ASSERT_EQ (p.installedOutFormat.load(), to);
            EXPECT_EQ (channelEnableViolations (p), "") << "after the change";
            p.timerCallback();

            ASSERT_TRUE (p.undoStep());
            settleAll (rig);
            ASSERT_EQ (p.installedOutFormat.load(), from);
            EXPECT_EQ (channelEnableViolations (p), "") << "after its undo";
            p.timerCallback();
        }
    }
}
