// The inputs panel at 285 x 160 on a real processor: layout and frame, the
// trim slider's marks and colours, the channel captions per input format
// with their cross-fade through snapshots, the orientation caption and
// control following the parameter (and not during a drag), construction
// from the parameters' current values, the meter pass, bad values, and the
// allocation-free listener callback.
#include "panels_fixture.h"

#include "tests/support/alloc_counter.h"

#include <limits>
#include <thread>

using edtest::mouseEvent;
using edtest::paintOnce;

namespace
{
using R = juce::Rectangle<int>;
using namespace QuonColourScheme;

class Inputs : public edtest::PanelsFixture
{
protected:
    std::vector<juce::String> captions() const
    {
        std::vector<juce::String> texts;
        for (auto& label : inputs->channelLabels)
            texts.push_back (label.getText());
        return texts;
    }

    std::vector<juce::String> expect (std::initializer_list<const char*> texts) const
    {
        return { texts.begin(), texts.end() };
    }

    // A drag of the orientation handle to `degrees`, left pressed.
    void startOrientationDrag (float degrees)
    {
        auto& control = inputs->orientationControl;
        paintOnce (control);
        const auto handle = control.handlePath.getBounds().getCentre();
        control.mouseDown (mouseEvent (control, handle, handle));
        ASSERT_TRUE (control.handleGrabbed);
        control.mouseDrag (mouseEvent (control, edtest::atAngle ({ 44.0f, 44.0f }, 30.0f, degrees), handle));
        ASSERT_TRUE (control.dragging);
    }
};
} // namespace

//==============================================================================
TEST_F (Inputs, LayoutAt285By160)
{
    openInputs();
    auto& p = *inputs;

    EXPECT_EQ (p.border, juce::BorderSize<int> (0, 8, 0, 4));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.meters[(size_t) i].getBounds(), R (34 + 24 * i, 30, 4, 105)) << i;
        EXPECT_EQ (p.channelLabels[(size_t) i].getBounds(), R (22 + 24 * i, 7, 28, 14)) << i;
        EXPECT_EQ (p.meters[(size_t) i].index, (MeterIds) (InputMeter1 + i));
    }
    EXPECT_EQ (p.trimSlider.getBounds(), R (120, 18, 64, 118));
    EXPECT_EQ (p.trimLabel.getBounds(), R (124, 7, 56, 14));
    EXPECT_EQ (p.orientationControl.getBounds(), R (173, 28, 88, 88));
    // The caption reaches past the panel's right edge, as laid out.
    EXPECT_EQ (p.orientationLabel.getBounds(), R (152, 120, 140, 15));
    EXPECT_EQ (p.microphoneLabel.getBounds(), R (166, 7, 112, 14));

    EXPECT_EQ (p.trimLabel.getText(), "TRIM");
    EXPECT_EQ (p.microphoneLabel.getText(), "MICROPHONE");
    EXPECT_EQ (p.orientationLabel.getText(), "UPRIGHT");
    for (auto* label : { &p.channelLabels[0], &p.trimLabel, &p.microphoneLabel, &p.orientationLabel })
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));

    // Snapshots are hidden children until a caption changes.
    for (auto& snapshot : p.labelSnapshots)
    {
        EXPECT_EQ (snapshot.getParentComponent(), &p);
        EXPECT_FALSE (snapshot.isVisible());
    }
}

TEST_F (Inputs, FramePaintsOnlyTheBorder)
{
    openInputs();
    auto image = guitest::sentinelImage (285, 160);
    {
        juce::Graphics g (image);
        inputs->paint (g);
    }

    const juce::Colour sentinel (0xff123456);
    for (int y : { 0, 80, 159 })
    {
        GUITEST_EXPECT_PIXEL (image, 0, y, Col_PanelBorders, 0);
        GUITEST_EXPECT_PIXEL (image, 7, y, Col_PanelBorders, 0);
        GUITEST_EXPECT_PIXEL (image, 8, y, sentinel, 0);
        GUITEST_EXPECT_PIXEL (image, 280, y, sentinel, 0);
        GUITEST_EXPECT_PIXEL (image, 281, y, Col_PanelBorders, 0);
        GUITEST_EXPECT_PIXEL (image, 284, y, Col_PanelBorders, 0);
    }
    EXPECT_TRUE (inputs->isOpaque());
}

TEST_F (Inputs, TrimSlider)
{
    openInputs();
    auto& trim = inputs->trimSlider;

    EXPECT_EQ (trim.getComponentID(), "TrimSlider");
    EXPECT_EQ (trim.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (trim.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (trim.getTextBoxWidth(), 128);
    EXPECT_EQ (trim.getTextBoxHeight(), 14);
    EXPECT_TRUE (trim.isTextBoxEditable());
    EXPECT_EQ (trim.findColour (juce::Slider::trackColourId), Quon_Gold);

    // Quon_Gold darkened by 1.5 is 0xff483c24; its saturation times 0.85,
    // by Python's colorsys (HSV): (72, 61.8, 41.4).
    const auto box = trim.findColour (juce::Slider::textBoxBackgroundColourId);
    EXPECT_EQ (Quon_Gold.darker (1.5f), juce::Colour (0xff483c24));
    EXPECT_NEAR (box.getRed(), 72.0, 1.0);
    EXPECT_NEAR (box.getGreen(), 61.8, 1.0);
    EXPECT_NEAR (box.getBlue(), 41.4, 1.0);
    EXPECT_EQ (box.getAlpha(), 255);

    // The slider moves the trim parameter through its attachment.
    {
        const juce::Slider::ScopedDragNotification drag (trim);
        trim.setValue (0.5, juce::sendNotificationSync);
    }
    EXPECT_EQ (value (ParamIds::inputTrim), 0.5f);
}

//==============================================================================
TEST_F (Inputs, CaptionsFollowTheInputFormat)
{
    openInputs();
    EXPECT_EQ (captions(), expect ({ "LF", "RF", "LB", "RB" }));

    struct Row
    {
        float format;
        std::vector<const char*> texts;
    };
    const Row rows[] = {
        { 1.0f, { "W", "X", "Y", "Z" } },
        { 2.0f, { "W", "Y", "Z", "X" } },
        { 3.0f, { "W", "Y", "Z", "X" } }, // no such format: unchanged
        { -1.0f, { "W", "Y", "Z", "X" } },
        { 0.0f, { "LF", "RF", "LB", "RB" } },
        { 1.9f, { "W", "X", "Y", "Z" } },
        { std::numeric_limits<float>::quiet_NaN(), { "LF", "RF", "LB", "RB" } }, // the default
    };

    for (const auto& row : rows)
    {
        inputs->handleParameterChanged (ParamIds::inputFormat, row.format);
        EXPECT_EQ (captions(), std::vector<juce::String> (row.texts.begin(), row.texts.end())) << row.format;
    }
}

// 0 to 2 shows the new captions at once, under four visible pictures of the
// old ones that fade out (the captions themselves stay opaque); when the
// fades end, the pictures are hidden.
TEST_F (Inputs, ACaptionChangeCrossFadesThroughSnapshots)
{
    openInputs();
    auto& p = *inputs;
    std::vector<juce::Image> before;
    for (auto& label : p.channelLabels)
        before.push_back (label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f));

    const auto requestsBefore = fader.requests.size();
    automate (ParamIds::inputFormat, 2.0f);
    p.parameterFifo.drain();

    EXPECT_EQ (captions(), expect ({ "W", "Y", "Z", "X" }));
    ASSERT_EQ (fader.requests.size(), requestsBefore + 4);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto& snapshot = p.labelSnapshots[(size_t) i];
        auto& label = p.channelLabels[(size_t) i];
        const auto& request = fader.requests[requestsBefore + (size_t) i];

        EXPECT_TRUE (snapshot.isVisible());
        EXPECT_EQ (snapshot.getBounds(), label.getBounds());
        EXPECT_GT (p.getIndexOfChildComponent (&snapshot), p.getIndexOfChildComponent (&label));
        EXPECT_EQ (snapshot.getImagePlacement(), juce::RectanglePlacement (juce::RectanglePlacement::fillDestination));

        EXPECT_EQ (request.component.getComponent(), &snapshot);
        EXPECT_EQ (request.alpha, 0.0f);
        EXPECT_EQ (request.bounds, label.getBounds());
        EXPECT_EQ (request.milliseconds, 250);
        EXPECT_FALSE (request.useProxy);
        EXPECT_EQ (request.startSpeed, 0.5);
        EXPECT_EQ (request.endSpeed, 0.5);
        EXPECT_EQ (fader.lastRequestFor (label), nullptr) << "the caption itself never fades";
        EXPECT_EQ (label.getAlpha(), 1.0f);

        // The picture is the old caption.
        const auto image = snapshot.getImage();
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getBounds(), before[(size_t) i].getBounds());
        int differing = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += image.getPixelAt (x, y) != before[(size_t) i].getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }

    fader.completeAll();
    for (auto& snapshot : p.labelSnapshots)
        EXPECT_FALSE (snapshot.isVisible());
}

// The editor's own fader: the animator's end hides the pictures.
TEST (InputsAnimated, TheAnimatorsEndHidesTheSnapshots)
{
    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel (lookAndFeel);
    TovProcessor processor;
    QuonInputsPanelComponent panel (processor);
    panel.setBounds (0, 0, 285, 160);

    proctest::automate (processor, ParamIds::inputFormat, 1.0f);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return panel.channelLabels[1].getText() == "X"; }, 5000));
    EXPECT_TRUE (panel.labelSnapshots[1].isVisible());

    EXPECT_TRUE (guitest::pumpUntil (
        [&]
        {
            for (auto& snapshot : panel.labelSnapshots)
                if (snapshot.isVisible())
                    return false;
            return true;
        },
        5000));
}

//==============================================================================
// Host automation to Horizontal: the caption at once, the control turning to
// 90 in 17 ticks; the arrival writes nothing (the value is there already).
TEST_F (Inputs, TheOrientationFollowsTheHost)
{
    openInputs();
    auto& control = inputs->orientationControl;
    processor.undoManager.clearUndoHistory();

    automate (ParamIds::microphoneOrientation, 1.0f);
    inputs->parameterFifo.drain();
    (void) processor.valueTreeState.copyState();
    processor.undoManager.beginNewTransaction();

    EXPECT_EQ (inputs->orientationLabel.getText(), "HORIZONTAL");
    EXPECT_EQ (control.targetAngle, 90.0f);
    ASSERT_TRUE (control.isTimerRunning());

    int ticks = 0;
    while (control.isTimerRunning() && ticks < 100)
    {
        control.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 17);
    EXPECT_EQ (control.angle, 90.0f);
    EXPECT_EQ (control.orientation, 1);
    EXPECT_EQ (value (ParamIds::microphoneOrientation), 1.0f);
    (void) processor.valueTreeState.copyState();
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);

    struct Row
    {
        float value;
        const char* caption;
        float target;
    };
    for (const auto& row :
         { Row { 2.0f, "INVERTED", 180.0f }, Row { 0.0f, "UPRIGHT", 0.0f }, Row { 5.0f, "UPRIGHT", 0.0f },
           Row { -1.0f, "UPRIGHT", 0.0f }, Row { 1.0f, "HORIZONTAL", 90.0f },
           Row { std::numeric_limits<float>::infinity(), "UPRIGHT", 0.0f } })
    {
        inputs->handleParameterChanged (ParamIds::microphoneOrientation, row.value);
        EXPECT_EQ (inputs->orientationLabel.getText(), row.caption) << row.value;
        EXPECT_EQ (control.targetAngle, row.target) << row.value;
    }
}

// A turn that follows the parameter writes nothing when it arrives: an
// undo step (or the host) that moved the parameter on during the turn, and
// was not yet handled, keeps its value, and the redo list stays.
TEST_F (Inputs, AFollowingTurnDoesNotOverwriteANewerValue)
{
    openInputs();
    auto& control = inputs->orientationControl;
    processor.undoManager.clearUndoHistory();

    // Horizontal, as the user's drag or the host sets it: the panel turns
    // the control toward 90.
    edtest::writeState (processor, ParamIds::microphoneOrientation, 1.0f);
    processor.applyPendingChangesNow();
    inputs->parameterFifo.drain();
    (void) processor.valueTreeState.copyState();
    processor.undoManager.beginNewTransaction();
    ASSERT_EQ (control.targetAngle, 90.0f);
    ASSERT_TRUE (control.isTimerRunning());

    // Undone while the turn runs; the turn arrives before the panel has
    // handled the undo.
    ASSERT_TRUE (processor.undoStep());
    ASSERT_EQ (value (ParamIds::microphoneOrientation), 0.0f);
    for (int ticks = 0; control.isTimerRunning() && ticks < 100; ++ticks)
        control.timerCallback();
    EXPECT_EQ (control.angle, 90.0f);
    EXPECT_EQ (value (ParamIds::microphoneOrientation), 0.0f);
    (void) processor.valueTreeState.copyState();
    EXPECT_TRUE (processor.undoManager.canRedo());

    // Then the panel handles it and turns back.
    inputs->parameterFifo.drain();
    EXPECT_EQ (control.targetAngle, 0.0f);
    for (int ticks = 0; control.isTimerRunning() && ticks < 100; ++ticks)
        control.timerCallback();
    EXPECT_EQ (control.angle, 0.0f);
    EXPECT_EQ (control.orientation, 0);
    EXPECT_EQ (value (ParamIds::microphoneOrientation), 0.0f);
    EXPECT_TRUE (processor.undoManager.canRedo());
}

// While the user drags the control, the caption follows the parameter and
// the control stays with the pointer.
TEST_F (Inputs, DuringADragTheCaptionChangesAndTheControlDoesNot)
{
    openInputs();
    auto& control = inputs->orientationControl;
    startOrientationDrag (20.0f);
    const auto angle = control.angle;

    automate (ParamIds::microphoneOrientation, 2.0f);
    inputs->parameterFifo.drain();

    EXPECT_EQ (inputs->orientationLabel.getText(), "INVERTED");
    EXPECT_EQ (control.angle, angle);
    EXPECT_EQ (control.targetAngle, MicOrientationControl::noTarget);
    EXPECT_FALSE (control.isTimerRunning());
}

// The host's values just before the panel opens, still missing from the
// state tree, are what the panel shows.
TEST_F (Inputs, OpensWithTheParametersCurrentValues)
{
    automate (ParamIds::inputFormat, 2.0f);
    automate (ParamIds::microphoneOrientation, 2.0f);
    ASSERT_NE (processor.valueTreeState.state.getChildWithProperty ("id", ParamIds::inputFormat).getProperty ("value"),
               juce::var (2.0))
        << "the tree has caught up: nothing left to test";

    openInputs();
    EXPECT_EQ (captions(), expect ({ "W", "Y", "Z", "X" }));
    EXPECT_EQ (inputs->orientationControl.angle, 180.0f);
    EXPECT_EQ (inputs->orientationControl.orientation, 2);
    EXPECT_EQ (inputs->orientationLabel.getText(), "INVERTED");
    EXPECT_FALSE (processor.undoManager.canUndo()) << "opening writes nothing";
}

// Before the panel has a size, layout does nothing.
TEST_F (Inputs, NothingIsLaidOutWithoutASize)
{
    inputs = std::make_unique<QuonInputsPanelComponent> (processor);
    inputs->setBounds (0, 0, 0, 160);
    inputs->setBounds (0, 0, 285, 0);
    EXPECT_TRUE (inputs->trimSlider.getBounds().isEmpty());
    EXPECT_TRUE (inputs->orientationControl.getBounds().isEmpty());
    EXPECT_TRUE (inputs->meters[0].getBounds().isEmpty());
}

//==============================================================================
// The input half of the meter pass: the four meters, in channel order, at
// their places in the canvas, each at its own level.
TEST_F (Inputs, DrawMetersDrawsTheFourInputMeters)
{
    openInputs();
    edtest::Canvas canvas;
    canvas.setBounds (0, 0, 750, 720);
    canvas.addAndMakeVisible (*inputs);
    inputs->setBounds (0, 27, 285, 160);

    const float levels[] = { 1.0f, 0.1f, 0.01f, 0.0f }; // 0, -20, -40 dB, silence
    for (int i = 0; i < 4; ++i)
        processor.meterLevels[(size_t) i].store (levels[i]);
    for (size_t i = 4; i < processor.meterLevels.size(); ++i)
        processor.meterLevels[i].store (1.0f);

    guitest::RecordingContext recorder ({ 0, 0, 750, 720 });
    {
        juce::Graphics g (recorder);
        inputs->drawMeters (g);
    }
    ASSERT_EQ (recorder.fills.size(), 8u);
    for (int i = 0; i < 4; ++i)
    {
        const auto& background = recorder.fills[(size_t) (2 * i)];
        const auto& bar = recorder.fills[(size_t) (2 * i + 1)];
        EXPECT_EQ (background.bounds, juce::Rectangle<float> ((float) (34 + 24 * i), 57.0f, 4.0f, 105.0f)) << i;
        EXPECT_EQ (background.colour(), Col_BarGraphBackground);
        EXPECT_EQ (bar.colour(), Col_BarGraphLevel);
        EXPECT_NEAR (bar.bounds.getHeight(), BarGraphComponentValue::barHeightFor (levels[i], 105.0f), 1.0e-3f) << i;
        EXPECT_EQ (bar.bounds.getBottom(), 162.0f);
    }
    EXPECT_NEAR (recorder.fills[1].bounds.getHeight(), 105.0f, 1.0e-3f);
    EXPECT_NEAR (recorder.fills[3].bounds.getHeight(), 63.0f, 1.0e-3f);
    EXPECT_NEAR (recorder.fills[5].bounds.getHeight(), 21.0f, 1.0e-3f);
    canvas.removeChildComponent (inputs.get());
}

//==============================================================================
// Hosts call the listener on the audio thread: the callback allocates
// nothing there.
TEST_F (Inputs, TheListenerCallbackAllocatesNothing)
{
    openInputs();
    const juce::String unknown ("NotAParameter");
    long allocations = -1;

    std::thread audio (
        [&]
        {
            testsupport::AllocationScope scope;
            for (int i = 0; i < 100000; ++i)
            {
                inputs->parameterChanged (i % 2 == 0 ? ParamIds::inputFormat : ParamIds::microphoneOrientation,
                                          (float) (i % 3));
                if (i % 1000 == 0)
                    inputs->parameterChanged (unknown, 1.0f);
            }
            allocations = scope.allocations();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    inputs->parameterFifo.drain();
    EXPECT_EQ (captions(), expect ({ "W", "Y", "Z", "X" })); // the newest value, 99998 % 3
}
