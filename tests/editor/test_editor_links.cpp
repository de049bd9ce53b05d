// The advanced panel's linked edits on a real processor: Shift links a
// family while edit-all is off; edit-all links changes from the knobs, from
// tree writes (the plan view's way) and from host automation on another
// thread; a linked edit notifies every other parameter once and never comes
// back to the panel; changes that restore values (an undo step, a load)
// link nothing.
#include "panels_fixture.h"

#include <map>
#include <thread>

using edtest::ScopedModifiers;

namespace
{
using Panel = QuonAdvancedPanelComponent;

// Counts the notifications of every knob parameter.
class NotificationCounter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit NotificationCounter (juce::AudioProcessorValueTreeState& s) : state (s)
    {
        for (const auto* family : { &Panel::polarParameters(), &Panel::beamWidthParameters() })
            for (auto* id : *family)
                state.addParameterListener (*id, this);
    }

    ~NotificationCounter() override
    {
        for (const auto* family : { &Panel::polarParameters(), &Panel::beamWidthParameters() })
            for (auto* id : *family)
                state.removeParameterListener (*id, this);
    }

    void parameterChanged (const juce::String& id, float) override { ++counts[id]; }

    std::map<juce::String, int> counts;

private:
    juce::AudioProcessorValueTreeState& state;
};

class Links : public edtest::PanelsFixture
{
protected:
    // The six polars at 0.1 ... 0.6 and the six beam widths at 0.15 ...
    // 0.65, set with edit-all off; then edit-all as asked.
    void distinctValues (bool editAll)
    {
        automate (ParamIds::editAllPolars, 0.0f);
        settle();
        for (int k = 0; k < Panel::numPairs; ++k)
        {
            automate (*Panel::polarParameters()[(size_t) k], 0.1f * (float) (k + 1));
            automate (*Panel::beamWidthParameters()[(size_t) k], 0.1f * (float) (k + 1) + 0.05f);
        }
        automate (ParamIds::editAllPolars, editAll ? 1.0f : 0.0f);
        settle();
        (void) processor.valueTreeState.copyState();
        ASSERT_EQ (advanced->editAll, editAll);
        ASSERT_FLOAT_EQ (value (ParamIds::rlu_rru_Polar), 0.6f);
    }

    std::vector<float> family (const std::array<const juce::String*, Panel::numPairs>& ids)
    {
        std::vector<float> values;
        for (auto* id : ids)
            values.push_back (value (*id));
        return values;
    }

    std::vector<float> polars() { return family (Panel::polarParameters()); }
    std::vector<float> widths() { return family (Panel::beamWidthParameters()); }

    static std::vector<float> all (float v) { return std::vector<float> (Panel::numPairs, v); }

    static void turn (juce::Slider& knob, double v)
    {
        const juce::Slider::ScopedDragNotification drag (knob);
        knob.setValue (v, juce::sendNotificationSync);
    }
};
} // namespace

// With edit-all off, Shift and the C polar knob set all six polars and leave
// the beam widths; Shift and a beam-width knob set the six widths and leave
// the polars. Without Shift a knob moves only its own parameter.
TEST_F (Links, ShiftLinksAFamilyWhileEditAllIsOff)
{
    openAdvanced();
    distinctValues (false);
    const auto widthsBefore = widths();

    turn (advanced->polarKnobs[1], 0.33);
    settle();
    EXPECT_FLOAT_EQ (value (ParamIds::centre_Polar), 0.33f);
    EXPECT_FLOAT_EQ (value (ParamIds::leftRight_Polar), 0.1f) << "no Shift, no link";

    {
        const ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        turn (advanced->polarKnobs[1], 0.44);
        advanced->parameterFifo.drain();
    }
    settle();
    for (float v : polars())
        EXPECT_FLOAT_EQ (v, 0.44f);
    EXPECT_EQ (widths(), widthsBefore);

    // The other knobs follow through their attachments.
    EXPECT_DOUBLE_EQ (advanced->polarKnobs[5].getValue(), (double) value (ParamIds::rlu_rru_Polar));

    automate (ParamIds::beamFormingOn, 1.0f);
    settle();
    {
        const ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        turn (advanced->beamWidthKnobs[3], 0.9);
        advanced->parameterFifo.drain();
    }
    settle();
    for (float v : widths())
        EXPECT_FLOAT_EQ (v, 0.9f);
    for (float v : polars())
        EXPECT_FLOAT_EQ (v, 0.44f);
}

// With edit-all on, a tree write of "LeftRightPolar" (how the plan view
// writes) and host automation from another thread are both copied.
TEST_F (Links, EditAllLinksTreeWritesAndHostAutomation)
{
    openAdvanced();
    distinctValues (true);

    edtest::writeState (processor, ParamIds::leftRight_Polar, 0.4f);
    settle();
    EXPECT_EQ (polars(), all (value (ParamIds::leftRight_Polar)));
    EXPECT_FLOAT_EQ (value (ParamIds::leftRight_Polar), 0.4f);

    std::thread host ([this] { automate (ParamIds::ls_rs_Polar, 0.6f); });
    host.join();
    settle();
    EXPECT_EQ (polars(), all (value (ParamIds::ls_rs_Polar)));
    EXPECT_FLOAT_EQ (value (ParamIds::ls_rs_Polar), 0.6f);

    std::thread widthHost ([this] { automate (ParamIds::centre_BeamWidth, 0.85f); });
    widthHost.join();
    settle();
    EXPECT_EQ (widths(), all (value (ParamIds::centre_BeamWidth)));
    EXPECT_FLOAT_EQ (value (ParamIds::centre_BeamWidth), 0.85f);
    EXPECT_EQ (polars(), all (value (ParamIds::ls_rs_Polar)));
}

// Every other parameter of the family hears of a linked edit exactly once,
// the other family not at all, and the copies never come back to the panel.
TEST_F (Links, ALinkedEditNotifiesEachCopyOnce)
{
    openAdvanced();
    distinctValues (true);
    NotificationCounter counter (processor.valueTreeState);

    automate (ParamIds::rls_rrs_Polar, 0.8f);
    ASSERT_EQ (advanced->parameterFifo.drain(), 1);
    EXPECT_TRUE (advanced->parameterFifo.isIdle()) << "the copies came back to the panel";
    settle();
    (void) processor.valueTreeState.copyState();
    settle();

    for (auto* id : Panel::polarParameters())
        EXPECT_EQ (counter.counts[*id], 1) << *id;
    for (auto* id : Panel::beamWidthParameters())
        EXPECT_EQ (counter.counts[*id], 0) << *id;
    EXPECT_EQ (polars(), all (value (ParamIds::rls_rrs_Polar)));

    // A value the others hold already is written nowhere.
    counter.counts.clear();
    edtest::writeState (processor, ParamIds::rls_rrs_Polar, 0.8f);
    automate (ParamIds::flu_fru_Polar, 0.8f);
    settle();
    EXPECT_TRUE (counter.counts.empty());
}

// Undoing a linked edit brings back the six different values and links
// none of them again; the redo list stays.
TEST_F (Links, UndoingALinkedEditLinksNothing)
{
    openAdvanced();
    distinctValues (true);
    processor.undoManager.clearUndoHistory();
    const auto before = polars();

    processor.undoManager.beginNewTransaction();
    turn (advanced->polarKnobs[0], 0.5);
    settle();
    (void) processor.valueTreeState.copyState();
    processor.timerCallback();
    ASSERT_EQ (polars(), all (value (ParamIds::leftRight_Polar)));

    ASSERT_TRUE (processor.undoStep());
    settle();
    (void) processor.valueTreeState.copyState();
    settle();
    EXPECT_EQ (polars(), before);
    EXPECT_TRUE (processor.undoManager.canRedo());

    ASSERT_TRUE (processor.redoStep());
    settle();
    EXPECT_EQ (polars(), all (value (ParamIds::leftRight_Polar)));
    EXPECT_FLOAT_EQ (value (ParamIds::leftRight_Polar), 0.5f);
}

// A load with edit-all on restores the stored values as they are.
TEST_F (Links, ALoadLinksNothing)
{
    openAdvanced();
    distinctValues (true);
    const auto stored = proctest::save (processor);
    const auto storedPolars = polars();

    turn (advanced->polarKnobs[2], 0.9);
    settle();
    ASSERT_EQ (polars(), all (value (ParamIds::ls_rs_Polar)));

    proctest::load (processor, stored);
    settle();
    ASSERT_TRUE (advanced->editAll);
    EXPECT_EQ (polars(), storedPolars);
}

// The cause's own value goes into the tree with its copies: when the state
// object's deferred flush comes only after the processor has begun a new
// undo transaction, the edit is still one step.
TEST_F (Links, TheCauseAndItsCopiesAreOneStepWhateverTheFlush)
{
    openAdvanced();
    distinctValues (true);
    processor.undoManager.clearUndoHistory();
    const auto before = proctest::allValues (processor);

    processor.undoManager.beginNewTransaction();
    turn (advanced->polarKnobs[4], 0.7);
    advanced->parameterFifo.drain();
    processor.applyPendingChangesNow();
    processor.timerCallback(); // a new transaction before the flush
    (void) processor.valueTreeState.copyState();
    settle();
    ASSERT_EQ (polars(), all (value (ParamIds::flu_fru_Polar)));

    ASSERT_TRUE (processor.undoStep());
    settle();
    EXPECT_EQ (proctest::allValues (processor), before);
    EXPECT_TRUE (processor.undoManager.canRedo());
}
