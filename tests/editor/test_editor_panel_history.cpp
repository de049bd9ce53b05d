// Undo and redo with the inputs and advanced panels alive: a linked polar
// edit, a Shift-linked beam-width edit, an orientation drag, a trim move and
// the two toggles are each one step back and one step forward over all 51
// values, whatever JUCE's deferred flush does, and the redo list survives.
#include "panels_fixture.h"

#include <functional>

using edtest::PanelsRig;
using edtest::ScopedModifiers;

namespace
{
using Panel = QuonAdvancedPanelComponent;

void settleAll (PanelsRig& rig)
{
    rig.settle();
    (void) rig.processor.valueTreeState.copyState();
    rig.settle();
}

void turn (juce::Slider& slider, double v)
{
    const juce::Slider::ScopedDragNotification drag (slider);
    slider.setValue (v, juce::sendNotificationSync);
}

// 5.1, different polars and beam widths per pair, edit-all and beamformer
// as asked, both panels open, an empty history.
void session (PanelsRig& rig, bool editAll, bool beamFormingOn)
{
    rig.automate (ParamIds::outputFormat, (float) BaseAudioProcessor::Out5_1);
    rig.automate (ParamIds::editAllPolars, 0.0f);
    rig.automate (ParamIds::beamFormingOn, beamFormingOn ? 1.0f : 0.0f);
    rig.openInputs();
    rig.openAdvanced();
    settleAll (rig);

    for (int k = 0; k < Panel::numPairs; ++k)
    {
        rig.automate (*Panel::polarParameters()[(size_t) k], 0.1f * (float) (k + 1));
        rig.automate (*Panel::beamWidthParameters()[(size_t) k], 0.9f - 0.1f * (float) k);
    }
    rig.automate (ParamIds::editAllPolars, editAll ? 1.0f : 0.0f);
    settleAll (rig);
    rig.processor.timerCallback();
    rig.processor.undoManager.clearUndoHistory();
}

void dragOrientation (PanelsRig& rig)
{
    auto& control = rig.inputs->orientationControl;
    edtest::paintOnce (control);
    const auto handle = control.handlePath.getBounds().getCentre();
    control.mouseDown (edtest::mouseEvent (control, handle, handle));
    for (float degrees : { 20.0f, 60.0f, 100.0f, 150.0f })
        control.mouseDrag (edtest::mouseEvent (control, edtest::atAngle ({ 44.0f, 44.0f }, 30.0f, degrees), handle));
    const auto up = edtest::atAngle ({ 44.0f, 44.0f }, 30.0f, 150.0f);
    control.mouseUp (edtest::mouseEvent (control, up, handle));
    for (int i = 0; i < 100 && control.isTimerRunning(); ++i)
        control.timerCallback();
}
} // namespace

TEST (PanelHistory, EveryPanelEditIsOneStepBackAndForth)
{
    struct Row
    {
        const char* name;
        bool editAll;
        bool beamFormingOn;
        std::function<void (PanelsRig&)> edit;
        // The family a linked edit sets to one value, if any, and the value.
        const std::array<const juce::String*, Panel::numPairs>* linkedFamily = nullptr;
        float linkedValue = 0.0f;
    };
    const Row rows[] = {
        { "linked polar edit", true, false, [] (PanelsRig& r) { turn (r.advanced->polarKnobs[2], 0.45); },
          &Panel::polarParameters(), 0.45f },
        { "Shift-linked beam width", false, true,
          [] (PanelsRig& r)
          {
              const ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
              turn (r.advanced->beamWidthKnobs[1], 0.35);
              r.advanced->parameterFifo.drain();
          },
          &Panel::beamWidthParameters(), 0.35f },
        { "orientation drag", true, false, dragOrientation },
        { "trim move", true, false, [] (PanelsRig& r) { turn (r.inputs->trimSlider, 0.3); } },
        { "edit-all toggle", true, false,
          [] (PanelsRig& r) { edtest::OutputsRig::click (r.advanced->editAllButton); } },
        { "beamformer toggle", false, false,
          [] (PanelsRig& r) { edtest::OutputsRig::click (r.advanced->beamFormingButton); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        PanelsRig rig;
        session (rig, row.editAll, row.beamFormingOn);
        auto& p = rig.processor;
        const auto before = proctest::allValues (p);

        p.undoManager.beginNewTransaction();
        row.edit (rig);
        rig.drainPanels();
        p.applyPendingChangesNow();
        (void) p.valueTreeState.copyState();
        p.timerCallback();
        settleAll (rig);
        const auto after = proctest::allValues (p);
        ASSERT_NE (after, before) << "the edit changed nothing";
        if (row.linkedFamily != nullptr)
        {
            for (auto* id : *row.linkedFamily)
                EXPECT_FLOAT_EQ (rig.value (*id), row.linkedValue) << *id;
        }

        ASSERT_TRUE (p.undoStep());
        settleAll (rig);
        const auto undone = proctest::allValues (p);
        EXPECT_EQ (undone, before) << edtest::describeDifferences (p, before, undone);
        EXPECT_TRUE (p.undoManager.canRedo());

        ASSERT_TRUE (p.redoStep());
        settleAll (rig);
        const auto redone = proctest::allValues (p);
        EXPECT_EQ (redone, after) << edtest::describeDifferences (p, after, redone);

        // Back once more, to see that the redo did not split the step.
        ASSERT_TRUE (p.undoStep());
        settleAll (rig);
        EXPECT_EQ (proctest::allValues (p), before);
    }
}
