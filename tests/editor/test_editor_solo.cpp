// Solo logic, level ganging and what opening the panel does.
//
// Solos become the pairs' mutes from the parameters' current values (a host
// soloing two pairs before the panel handles either still gives the right
// mutes), with the blink of the mute buttons muted by solo; restored solos
// are only followed. Shift-ganged level moves are measured from the level
// the panel last handled, move every other pair clamped to the range, form
// one undo step, and survive a host change arriving in the middle of one.
// Opening the panel keeps the user's mutes and solos, derives the rest
// outside the history, and neither layout passes nor re-posts write
// anything; only a real change to a loudspeaker format resets.
#include "editor_fixture.h"

#include <array>
#include <thread>

using edtest::OutputsFixture;
using edtest::OutputsRig;
using edtest::ScopedModifiers;
using edtest::valueOf;

namespace
{
using Mutes = std::array<float, 3>;

Mutes mutesOf (OutputsRig& rig)
{
    return { rig.mute (0), rig.mute (1), rig.mute (2) };
}

// A fresh history with the tree in line with the parameters.
void startHistory (BaseAudioProcessor& processor)
{
    processor.applyPendingChangesNow();
    (void) processor.valueTreeState.copyState();
    processor.undoManager.clearUndoHistory();
}

// Closes the undo step, as the processor's 500 ms timer would.
void closeStep (BaseAudioProcessor& processor)
{
    processor.applyPendingChangesNow();
    (void) processor.valueTreeState.copyState();
    processor.timerCallback();
}
} // namespace

// In 5.1, with A = L.R, B = C and C = LFE.
TEST (Solo, TurnsSolosIntoMutes)
{
    enum Blink
    {
        runs,
        stops
    };
    struct Row
    {
        const char* name;
        std::function<void (OutputsRig&)> before, event;
        Mutes after;
        Blink blink;
    };
    auto setMute = [] (int k)
    {
        return [k] (OutputsRig& r)
        {
            r.automate (r.strip (k).muteId, 1.0f);
            r.settle();
        };
    };
    auto clickSolo = [] (int k)
    {
        return [k] (OutputsRig& r)
        {
            r.clickSolo (k);
            r.settle();
        };
    };
    auto both = [] (auto a, auto b)
    {
        return [a, b] (OutputsRig& r)
        {
            a (r);
            b (r);
        };
    };
    auto nothing = [] (OutputsRig&) {};

    const Row rows[] = {
        { "solo A", nothing, clickSolo (0), { 0, 2, 2 }, runs },
        { "solo A while muted", setMute (0), clickSolo (0), { 0, 2, 2 }, runs },
        { "solo A, B muted", setMute (1), clickSolo (0), { 0, 1, 2 }, runs },
        { "solo B after A", clickSolo (0), clickSolo (1), { 0, 0, 2 }, runs },
        { "un-solo B of A and B", both (clickSolo (0), clickSolo (1)), clickSolo (1), { 0, 2, 2 }, runs },
        { "un-solo A, B muted", both (setMute (1), clickSolo (0)), clickSolo (0), { 0, 1, 0 }, stops },
        { "host solos A then B, one drain",
          nothing,
          [] (OutputsRig& r)
          {
              r.automate (ParamIds::leftRight_Solo, 1.0f);
              r.automate (ParamIds::centre_Solo, 1.0f);
              r.settle();
          },
          { 0, 0, 2 },
          runs },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        OutputsRig rig;
        rig.setFormat (BaseAudioProcessor::Out5_1);
        rig.open();
        row.before (rig);
        row.event (rig);

        EXPECT_EQ (mutesOf (rig), row.after);
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (rig.strip (k).muteButton.getShownState(), (int) rig.mute (k)) << "pair " << k;

        auto& panel = *rig.panel;
        const bool running = row.blink == runs;
        EXPECT_EQ (panel.isTimerRunning(), running);
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (rig.strip (k).muteButton.anySolo, running);

        if (running)
        {
            // The first step ran at once: every "M" off, the next step on.
            EXPECT_EQ (panel.getTimerInterval(), 500);
            for (int k = 0; k < 7; ++k)
                EXPECT_FALSE (rig.strip (k).muteButton.flashPhase);
            EXPECT_TRUE (panel.blinkPhase);
            panel.timerCallback();
            for (int k = 0; k < 7; ++k)
                EXPECT_TRUE (rig.strip (k).muteButton.flashPhase);
            panel.timerCallback();
            EXPECT_FALSE (rig.strip (2).muteButton.flashPhase);
        }
    }
}

TEST (Solo, UndoingASoloWritesNothingFurther)
{
    OutputsRig rig;
    rig.setFormat (BaseAudioProcessor::Out5_1);
    rig.open();
    startHistory (rig.processor);

    rig.clickSolo (0);
    rig.settle();
    ASSERT_EQ (mutesOf (rig), (Mutes { 0, 2, 2 }));
    closeStep (rig.processor);

    ASSERT_TRUE (rig.processor.undoStep());
    rig.settle();
    (void) rig.processor.valueTreeState.copyState();

    EXPECT_EQ (mutesOf (rig), (Mutes { 0, 0, 0 }));
    EXPECT_EQ (rig.solo (0), 0.0f);
    EXPECT_FALSE (rig.panel->isTimerRunning());
    EXPECT_TRUE (rig.processor.undoManager.canRedo()) << "the panel wrote nothing after the undo";

    ASSERT_TRUE (rig.processor.redoStep());
    rig.settle();
    EXPECT_EQ (mutesOf (rig), (Mutes { 0, 2, 2 }));
    EXPECT_EQ (rig.solo (0), 1.0f);
    EXPECT_TRUE (rig.panel->isTimerRunning());
}

//==============================================================================
namespace
{
class Ganging : public OutputsFixture
{
protected:
    void SetUp() override
    {
        setFormat (BaseAudioProcessor::Out7_1_4);
        open();
    }

    void setLevels (std::array<float, 7> levels)
    {
        for (int k = 0; k < 7; ++k)
            automate (strip (k).levelId, levels[(size_t) k]);
        settle();
        startHistory (processor);
    }

    std::array<float, 7> levels()
    {
        std::array<float, 7> values {};
        for (int k = 0; k < 7; ++k)
            values[(size_t) k] = level (k);
        return values;
    }

    ScopedModifiers shift() { return ScopedModifiers (juce::ModifierKeys::shiftModifier); }
};

using Levels = std::array<float, 7>;
} // namespace

TEST_F (Ganging, ShiftMovesEveryPairByTheSameAmount)
{
    const Levels start { 0, 10, -10, 5, 0, 0, 0 };
    setLevels (start);
    {
        const auto held = shift();
        moveSlider (0, 1.0);
        settle();
    }
    EXPECT_EQ (levels(), (Levels { 1, 10, -9, 6, 1, 1, 1 }));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (strip (k).levelSlider.getValue(), (double) levels()[(size_t) k]) << k;

    // One step back restores all seven; one forward brings them again.
    closeStep (processor);
    ASSERT_TRUE (processor.undoStep());
    settle();
    EXPECT_EQ (levels(), start);
    ASSERT_TRUE (processor.redoStep());
    settle();
    EXPECT_EQ (levels(), (Levels { 1, 10, -9, 6, 1, 1, 1 }));
}

TEST_F (Ganging, WithoutShiftOnlyThePairMoves)
{
    setLevels ({ 0, 10, -10, 5, 0, 0, 0 });
    moveSlider (0, 1.0);
    settle();
    EXPECT_EQ (levels(), (Levels { 1, 10, -10, 5, 0, 0, 0 }));
}

TEST_F (Ganging, UndoWithShiftHeldMovesNothingElse)
{
    setLevels ({ 0, 0, 0, 0, 0, 0, 0 });
    moveSlider (2, 3.0);
    settle();
    closeStep (processor);

    const auto held = shift();
    ASSERT_TRUE (processor.undoStep());
    settle();
    EXPECT_EQ (levels(), (Levels { 0, 0, 0, 0, 0, 0, 0 }));
    ASSERT_TRUE (processor.redoStep());
    settle();
    EXPECT_EQ (levels(), (Levels { 0, 0, 3, 0, 0, 0, 0 }));
}

// The tree still holds 0 when the Shift move from 3 to 4 arrives: the move
// is 1, not 4.
TEST_F (Ganging, MeasuredFromTheLastHandledLevelNotTheTree)
{
    setLevels ({ 0, 0, 0, 0, 0, 0, 0 });
    automate (ParamIds::leftRight_Level, 3.0f);
    settle();
    ASSERT_EQ ((double) processor.valueTreeState.getParameterAsValue (ParamIds::leftRight_Level).getValue(), 0.0);

    const auto held = shift();
    automate (ParamIds::leftRight_Level, 4.0f);
    settle();
    EXPECT_EQ (levels(), (Levels { 4, 1, 1, 1, 1, 1, 1 }));
}

// A host change of pair 0 lands while the panel writes its ganged levels;
// the panel still handles it, so the next Shift move starts from it.
TEST_F (Ganging, AHostChangeDuringAGangedWriteIsKept)
{
    setLevels ({ 0, 0, 0, 0, 0, 0, 0 });

    struct Probe : juce::AudioProcessorValueTreeState::Listener
    {
        explicit Probe (BaseAudioProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            if (fired || ! juce::MessageManager::existsAndIsCurrentThread())
                return;
            fired = true;
            std::thread host ([this] { proctest::automate (processor, ParamIds::leftRight_Level, 5.0f); });
            host.join();
            // The user lets go of Shift before the host's change is handled:
            // a change handled with Shift held is ganged, whoever made it.
            juce::ModifierKeys::currentModifiers = {};
        }
        BaseAudioProcessor& processor;
        bool fired = false;
    } probe (processor);
    // The last pair the ganged write reaches.
    processor.valueTreeState.addParameterListener (ParamIds::rlu_rru_Level, &probe);

    {
        const auto held = shift();
        moveSlider (1, 2.0);
        settle();
    }
    processor.valueTreeState.removeParameterListener (ParamIds::rlu_rru_Level, &probe);
    ASSERT_TRUE (probe.fired);
    settle();
    EXPECT_EQ (levels(), (Levels { 5, 2, 2, 2, 2, 2, 2 }));

    const auto held = shift();
    automate (ParamIds::leftRight_Level, 6.0f);
    settle();
    EXPECT_EQ (levels(), (Levels { 6, 3, 3, 3, 3, 3, 3 }));
}

//==============================================================================
namespace
{
// A session saved in 5.1 with these values, loaded into a fresh processor.
void restoreSession (BaseAudioProcessor& into, std::initializer_list<std::pair<const juce::String*, float>> values)
{
    TovProcessor source;
    proctest::set (source, ParamIds::outputFormat, (float) BaseAudioProcessor::Out5_1);
    for (const auto& [id, value] : values)
        proctest::set (source, *id, value);
    proctest::load (into, proctest::save (source));
    into.applyPendingChangesNow();
}

class Opening : public OutputsFixture
{
};
} // namespace

TEST_F (Opening, KeepsTheUsersMutesAndDerivesTheRest)
{
    restoreSession (
        processor,
        { { &ParamIds::ls_rs_Mute, 1.0f }, { &ParamIds::centre_Solo, 1.0f }, { &ParamIds::leftRight_Mute, 0.0f } });
    const bool couldUndo = processor.undoManager.canUndo();

    open();
    processor.applyPendingChangesNow();

    EXPECT_EQ (valueOf (processor, ParamIds::leftRight_Mute), 2.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::ls_rs_Mute), 1.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::centre_Mute), 0.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::lfe_Mute), 2.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::centre_Solo), 1.0f);
    EXPECT_EQ (processor.undoManager.canUndo(), couldUndo);

    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_TRUE (strip (0).muteButton.anySolo);
    EXPECT_FALSE (strip (1).muteButton.isEnabled());
    EXPECT_TRUE (strip (3).muteButton.isEnabled());
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (strip (k).muteButton.getShownState(), (int) mute (k)) << k;
    EXPECT_TRUE (strip (1).soloButton.getToggleState());

    // The processor silences what the mutes say.
    const auto& map = BaseAudioProcessor::channelMap[BaseAudioProcessor::Out5_1];
    EXPECT_EQ (processor.channelEnabled[(size_t) map[RoleLeft]].load(), 0);
    EXPECT_EQ (processor.channelEnabled[(size_t) map[RoleCentre]].load(), 1);
    EXPECT_EQ (processor.channelEnabled[(size_t) map[RoleLs]].load(), 0);
}

TEST_F (Opening, ASavedSoloMuteWithoutASoloIsCleared)
{
    restoreSession (processor, { { &ParamIds::rls_rrs_Mute, 2.0f }, { &ParamIds::lfe_Mute, 1.0f } });
    open();
    EXPECT_EQ (valueOf (processor, ParamIds::rls_rrs_Mute), 0.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::lfe_Mute), 1.0f);
    EXPECT_FALSE (panel->isTimerRunning());
}

TEST_F (Opening, LayoutPassesAndRepostsWriteNothing)
{
    restoreSession (processor, { { &ParamIds::ls_rs_Mute, 1.0f }, { &ParamIds::centre_Solo, 1.0f } });
    open();
    settle();
    startHistory (processor);
    const auto before = proctest::allValues (processor);

    for (int i = 0; i < 3; ++i)
    {
        panel->setBounds (0, 0, 465, 160 + i);
        fader.completeAll();
    }
    // An unmarked report of the format it already shows, and a re-post.
    panel->parameterChanged (ParamIds::outputFormat, (float) BaseAudioProcessor::Out5_1);
    processor.repostParameters();
    settle();
    (void) processor.valueTreeState.copyState();

    EXPECT_EQ (proctest::allValues (processor), before);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_TRUE (panel->isTimerRunning());
}

// Solos and mutes are cleared by a real change to a loudspeaker format only:
// not by one to B-format, not by a restored one.
TEST_F (Opening, OnlyARealChangeToALoudspeakerFormatResets)
{
    setFormat (BaseAudioProcessor::Out5_1);
    open();
    auto soloAndMute = [this]
    {
        clickSolo (3);
        automate (ParamIds::centre_Mute, 1.0f);
        settle();
    };

    soloAndMute();
    setFormat (BaseAudioProcessor::OutBFormatAmbiX);
    EXPECT_EQ (solo (3), 1.0f);
    EXPECT_EQ (mute (1), 1.0f);
    EXPECT_EQ (mute (0), 2.0f);

    setFormat (BaseAudioProcessor::Out7_1);
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ (solo (k), 0.0f) << k;
        EXPECT_EQ (mute (k), 0.0f) << k;
        EXPECT_FALSE (strip (k).muteButton.anySolo);
    }
    EXPECT_FALSE (panel->isTimerRunning());

    // Undone, the change brings the solos back and resets nothing.
    startHistory (processor);
    soloAndMute();
    closeStep (processor);
    setFormat (BaseAudioProcessor::Out5_1_4);
    closeStep (processor);
    ASSERT_TRUE (processor.undoStep());
    settle();
    EXPECT_EQ (panel->getHandledFormat(), BaseAudioProcessor::Out7_1);
    EXPECT_EQ (solo (3), 1.0f);
    EXPECT_EQ (mute (1), 1.0f);
    EXPECT_EQ (mute (0), 2.0f);
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_TRUE (strip (0).muteButton.anySolo);
    (void) processor.valueTreeState.copyState();
    EXPECT_TRUE (processor.undoManager.canRedo());
}
