// The microphone orientation control at the editor's 88 x 88 pixels on a
// real processor: its geometry and painting, the pointer fold, the drag,
// release and stray-drag rules, the 10 ms turn to a detent, a grab during a
// turn, the icons' cross-fade, and its writes through the undo manager.
#include "panels_fixture.h"

#include <limits>

using edtest::atAngle;
using edtest::mouseEvent;
using edtest::paintOnce;

namespace
{
using Control = MicOrientationControl;
using namespace QuonColourScheme;

// Draws a rectangle of its own colour over its bounds, so that a recording
// context shows where, how often and at which opacity it was drawn.
class RecordingDrawable : public juce::Drawable
{
public:
    explicit RecordingDrawable (juce::Colour c) : colour (c) {}

    void paint (juce::Graphics& g) override
    {
        g.setColour (colour);
        g.fillRect (getDrawableBounds());
    }

    juce::Rectangle<float> getDrawableBounds() const override { return { 0.0f, 0.0f, 70.866f, 70.866f }; }
    std::unique_ptr<juce::Drawable> createCopy() const override { return std::make_unique<RecordingDrawable> (colour); }
    juce::Path getOutlineAsPath() const override
    {
        juce::Path p;
        p.addRectangle (getDrawableBounds());
        return p;
    }

    const juce::Colour colour;
};

const juce::Colour frontMark { 0xff0000ffu };
const juce::Colour sideMark { 0xff00ff00u };

class Orientation : public ::testing::Test
{
protected:
    Orientation() { control.setBounds (0, 0, 88, 88); }

    float orientationValue() { return edtest::valueOf (processor, ParamIds::microphoneOrientation); }

    juce::Point<float> centre() const { return { 44.0f, 44.0f }; }
    juce::Point<float> pointAt (float degrees, float radius = 30.0f) const
    {
        return atAngle (centre(), radius, degrees);
    }

    void press (juce::Point<float> p) { control.mouseDown (mouseEvent (control, p, p)); }
    void dragTo (juce::Point<float> p, juce::Point<float> from) { control.mouseDrag (mouseEvent (control, p, from)); }
    void release (juce::Point<float> p, juce::Point<float> from) { control.mouseUp (mouseEvent (control, p, from)); }

    // A press on the handle as last painted.
    juce::Point<float> grabHandle()
    {
        paintOnce (control);
        const auto handle = control.handlePath.getBounds().getCentre();
        press (handle);
        EXPECT_TRUE (control.handleGrabbed);
        return handle;
    }

    // Timer ticks until it stops (at most `limit`).
    int ticksUntilStopped (int limit = 100)
    {
        int ticks = 0;
        while (control.isTimerRunning() && ticks < limit)
        {
            control.timerCallback();
            ++ticks;
        }
        return ticks;
    }

    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel { lookAndFeel };
    TovProcessor processor;
    Control control { processor.valueTreeState };
};
} // namespace

//==============================================================================
TEST_F (Orientation, GeometryAndPainting)
{
    EXPECT_EQ (control.getCentre(), juce::Point<float> (44.0f, 44.0f));
    EXPECT_FLOAT_EQ (control.getArcRadius(), 36.96f);

    // Without icons, so that the disc shows in the middle.
    control.icons.clear();
    auto image = guitest::sentinelImage (88, 88);
    {
        juce::Graphics g (image);
        control.paint (g);
    }

    const juce::Colour sentinel (0xff123456);
    GUITEST_EXPECT_PIXEL (image, 44, 44, juce::Colour (0xff6c6c6c), 0);
    GUITEST_EXPECT_PIXEL (image, 17, 44, juce::Colour (0xff6c6c6c), 0); // the disc's left edge area
    GUITEST_EXPECT_PIXEL (image, 14, 44, sentinel, 0);                  // outside the disc

    // The handle sits on the 12 o'clock detent at angle 0; the 3 and 6
    // o'clock dots are background with a gold ring; 9 o'clock has none.
    GUITEST_EXPECT_PIXEL (image, 44, 7, Quon_Gold, 40);
    GUITEST_EXPECT_PIXEL (image, 81, 44, Col_PanelBackground, 8);
    GUITEST_EXPECT_PIXEL (image, 44, 81, Col_PanelBackground, 8);
    EXPECT_GT (image.getPixelAt (81, 40).getRed(), 80) << "the dot's gold ring";
    GUITEST_EXPECT_PIXEL (image, 7, 44, sentinel, 0);

    // The arc runs down the right side only.
    const auto right = atAngle ({ 44.0f, 44.0f }, 36.96f, 45.0f);
    const auto left = atAngle ({ 44.0f, 44.0f }, 36.96f, -45.0f);
    EXPECT_NE (image.getPixelAt ((int) right.x, (int) right.y), sentinel);
    EXPECT_EQ (image.getPixelAt ((int) left.x, (int) left.y), sentinel);

    // The hit area is the handle as painted: a circle of diameter 8 on the arc.
    const auto handle = control.handlePath.getBounds();
    EXPECT_NEAR (handle.getWidth(), 8.0f, 1.0e-4f);
    EXPECT_NEAR (handle.getCentreX(), 44.0f, 1.0e-3f);
    EXPECT_NEAR (handle.getCentreY(), 44.0f - 36.96f, 1.0e-3f);
}

TEST_F (Orientation, TheHandlePathExistsOnlyAfterAPaint)
{
    const auto onHandle = juce::Point<float> (44.0f, 7.04f);
    press (onHandle);
    EXPECT_FALSE (control.handleGrabbed);

    paintOnce (control);
    press (onHandle);
    EXPECT_TRUE (control.handleGrabbed);
}

//==============================================================================
TEST_F (Orientation, TheRules)
{
    struct Fold
    {
        float a, folded;
    };
    for (const auto& row :
         { Fold { 10.0f, 10.0f }, Fold { -30.0f, 0.0f }, Fold { -89.9f, 0.0f }, Fold { -90.0f, 180.0f },
           Fold { -150.0f, 180.0f }, Fold { -180.0f, 180.0f }, Fold { 180.0f, 180.0f } })
        EXPECT_EQ (Control::foldAngle (row.a), row.folded) << row.a;

    struct Drag
    {
        float a;
        int v;
    };
    for (const auto& row : { Drag { 30.0f, 0 }, Drag { 45.0f, 0 }, Drag { 46.0f, 1 }, Drag { 134.9f, 1 },
                             Drag { 135.0f, 2 }, Drag { 170.0f, 2 } })
        EXPECT_EQ (Control::orientationForDragAngle (row.a), row.v) << row.a;

    struct Release
    {
        float a, detent;
    };
    for (const auto& row : { Release { 30.0f, 0.0f }, Release { 45.0f, 0.0f }, Release { 46.0f, 90.0f },
                             Release { 100.0f, 90.0f }, Release { 134.9f, 90.0f }, Release { 135.0f, 180.0f } })
        EXPECT_EQ (Control::detentForReleaseAngle (row.a), row.detent) << row.a;
}

TEST_F (Orientation, PointerPositionsAnywhereFoldIntoTheHalfCircle)
{
    for (int y = -100; y <= 200; y += 7)
        for (int x = -100; x <= 200; x += 7)
        {
            const float a = control.pointerAngle ({ (float) x, (float) y });
            EXPECT_TRUE (a >= 0.0f && a <= 180.0f) << x << ", " << y << ": " << a;
        }

    // Straight left of the centre (-90) and straight below it (either sign
    // of zero) count as Inverted's side.
    EXPECT_EQ (control.pointerAngle ({ 10.0f, 44.0f }), 180.0f);
    EXPECT_EQ (control.pointerAngle ({ 44.0f, 80.0f }), 180.0f);
    EXPECT_EQ (control.pointerAngle ({ 20.0f, 20.0f }), 0.0f);
    EXPECT_NEAR (control.pointerAngle (pointAt (60.0f)), 60.0f, 1.0e-3f);
}

//==============================================================================
// Dragging the handle from 12 to 3 o'clock writes 1 once past 45 degrees,
// the handle following the pointer; a release at 100 turns to 90 in one
// tick, which stores 1.
TEST_F (Orientation, DragFromTwelveToThreeAndRelease)
{
    const auto from = grabHandle();
    struct Step
    {
        float degrees;
        float value;
    };
    for (const auto& step : { Step { 10.0f, 0.0f }, Step { 30.0f, 0.0f }, Step { 44.0f, 0.0f }, Step { 46.0f, 1.0f },
                              Step { 80.0f, 1.0f }, Step { 100.0f, 1.0f } })
    {
        dragTo (pointAt (step.degrees), from);
        EXPECT_TRUE (control.dragging);
        EXPECT_NEAR (control.angle, step.degrees, 1.0e-3f);
        EXPECT_EQ (orientationValue(), step.value) << step.degrees;

        paintOnce (control);
        const auto handle = control.handlePath.getBounds().getCentre();
        const auto expected = atAngle ({ 44.0f, 44.0f }, 36.96f, step.degrees);
        EXPECT_NEAR (handle.x, expected.x, 1.0e-3f);
        EXPECT_NEAR (handle.y, expected.y, 1.0e-3f);
    }
    EXPECT_EQ (control.orientation, 0) << "a drag leaves orientation alone";

    release (pointAt (100.0f), from);
    EXPECT_FALSE (control.dragging);
    EXPECT_EQ (control.targetAngle, 90.0f);
    ASSERT_TRUE (control.isTimerRunning());

    EXPECT_EQ (ticksUntilStopped(), 1);
    EXPECT_EQ (control.angle, 90.0f);
    EXPECT_EQ (control.targetAngle, Control::noTarget);
    EXPECT_EQ (control.orientation, 1);
    EXPECT_EQ (orientationValue(), 1.0f);
}

TEST_F (Orientation, TimerTurnsInFiveDegreeStepsAndStoresOnArrival)
{
    struct Row
    {
        float from, to;
        int ticks;
    };
    for (const auto& row :
         { Row { 0.0f, 90.0f, 17 }, Row { 180.0f, 0.0f, 35 }, Row { 100.0f, 90.0f, 1 }, Row { 90.0f, 180.0f, 17 } })
    {
        SCOPED_TRACE (juce::String (row.from) + " to " + juce::String (row.to));
        control.angle = row.from;
        control.targetAngle = row.to;
        control.startTimer (Control::timerIntervalMs);

        // Every step but the last lands on a multiple of 5 short of the target.
        control.timerCallback();
        if (row.ticks > 1)
        {
            EXPECT_EQ (control.angle, std::trunc (row.from) + (row.to > row.from ? 5.0f : -5.0f));
        }

        EXPECT_EQ (1 + ticksUntilStopped(), row.ticks);
        EXPECT_EQ (control.angle, row.to);
        EXPECT_EQ (control.orientation, (int) (row.to / 90.0f));
        EXPECT_EQ (orientationValue(), row.to / 90.0f);
    }

    // A fractional angle steps from its whole part.
    control.angle = 12.7f;
    control.targetAngle = 90.0f;
    control.startTimer (Control::timerIntervalMs);
    control.timerCallback();
    EXPECT_EQ (control.angle, 17.0f);

    // With no target, a tick only stops the timer.
    control.targetAngle = Control::noTarget;
    control.timerCallback();
    EXPECT_FALSE (control.isTimerRunning());
    EXPECT_EQ (control.angle, 17.0f);
}

//==============================================================================
// A press beside the handle moves nothing while dragged; released within 3
// pixels of its start it is a click toward the nearest detent, further away
// it changes nothing.
TEST_F (Orientation, StrayDragsAndClicks)
{
    control.setValue (1);
    paintOnce (control);

    struct Row
    {
        const char* name;
        juce::Point<float> down;
        juce::Point<float> offset;
        float target;
    };
    const Row rows[] = {
        { "3 px away, upper left", { 20.0f, 20.0f }, { 3.0f, 0.0f }, 0.0f },
        { "4 px away, upper left", { 20.0f, 20.0f }, { 4.0f, 0.0f }, Control::noTarget },
        { "3.4 px rounds to 3", { 20.0f, 20.0f }, { 2.4f, 2.4f }, 0.0f },
        { "lower left quarter", { 20.0f, 70.0f }, { 0.0f, 0.0f }, 180.0f },
        { "outside the control", { -50.0f, 200.0f }, { 0.0f, 0.0f }, 180.0f },
        // A release on the current detent starts nothing, and keeps its target.
        { "toward 3 o'clock", { 75.0f, 40.0f }, { 0.0f, 2.0f }, 90.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        control.stopTimer();
        control.targetAngle = Control::noTarget;
        control.angle = 90.0f;

        press (row.down);
        EXPECT_FALSE (control.handleGrabbed);
        const auto up = row.down + row.offset;
        dragTo (up, row.down);
        EXPECT_EQ (control.angle, 90.0f) << "a stray drag moves nothing";
        EXPECT_EQ (orientationValue(), 1.0f);

        release (up, row.down);
        EXPECT_EQ (control.targetAngle, row.target);
        EXPECT_EQ (control.isTimerRunning(), row.target != Control::noTarget && row.target != 90.0f);
    }
}

// A press on the handle while the timer turns stops the turn, so that the
// timer and the drag do not both move the angle.
TEST_F (Orientation, AGrabDuringATurnStopsTheTimer)
{
    press ({ 75.0f, 40.0f });
    release ({ 75.0f, 40.0f }, { 75.0f, 40.0f });
    ASSERT_TRUE (control.isTimerRunning());
    for (int i = 0; i < 5; ++i)
        control.timerCallback();
    ASSERT_EQ (control.angle, 25.0f);

    const auto from = grabHandle();
    EXPECT_FALSE (control.isTimerRunning());
    EXPECT_EQ (control.targetAngle, Control::noTarget);

    dragTo (pointAt (30.0f), from);
    control.timerCallback();
    EXPECT_NEAR (control.angle, 30.0f, 1.0e-3f);

    // A press beside the handle leaves a turn running.
    release (pointAt (30.0f), from);
    ASSERT_TRUE (control.isTimerRunning());
    press ({ 20.0f, 20.0f });
    EXPECT_TRUE (control.isTimerRunning());
}

//==============================================================================
TEST_F (Orientation, SetValueIsIgnoredWhileDragging)
{
    const auto from = grabHandle();
    dragTo (pointAt (20.0f), from);

    control.setValue (2);
    EXPECT_NEAR (control.angle, 20.0f, 1.0e-3f);
    EXPECT_EQ (control.orientation, 0);
    EXPECT_EQ (orientationValue(), 0.0f);

    release (pointAt (20.0f), from);
    control.setValue (2);
    EXPECT_EQ (control.angle, 180.0f);
    EXPECT_EQ (control.orientation, 2);
    EXPECT_EQ (orientationValue(), 2.0f);

    // Values that are no orientation change nothing.
    for (int v : { -1, 3, 42 })
    {
        control.setValue (v);
        EXPECT_EQ (control.orientation, 2);
        EXPECT_EQ (control.angle, 180.0f);
        EXPECT_EQ (orientationValue(), 2.0f);
    }
}

// Each write is one undoable change of the state value; a write of the
// value already there adds nothing to the history.
TEST_F (Orientation, WritesGoThroughTheUndoManager)
{
    auto& undo = processor.undoManager;
    undo.clearUndoHistory();

    control.setValue (0);
    EXPECT_FALSE (undo.canUndo());

    undo.beginNewTransaction();
    control.setValue (2);
    EXPECT_EQ (orientationValue(), 2.0f);
    EXPECT_EQ (processor.valueTreeState.state.getChildWithProperty ("id", ParamIds::microphoneOrientation)
                   .getProperty ("value"),
               juce::var (2.0));
    ASSERT_TRUE (undo.canUndo());

    undo.beginNewTransaction();
    const int actions = undo.getNumActionsInCurrentTransaction();
    control.setValue (2);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), actions);

    ASSERT_TRUE (processor.undoStep());
    EXPECT_EQ (orientationValue(), 0.0f);
}

//==============================================================================
// The icon of the angle's half at full opacity, the next detent's icon over
// it at (trunc (angle) mod 90) / 90; both fitted into (18, 18, 52, 52) and
// turned by the angle about the centre.
TEST_F (Orientation, IconsCrossFadeAndTurn)
{
    control.icons.clear();
    control.icons.add (new RecordingDrawable (frontMark));
    control.icons.add (new RecordingDrawable (sideMark));

    struct Draw
    {
        juce::Colour icon;
        float opacity;
    };
    struct Row
    {
        float angle;
        std::vector<Draw> draws;
    };
    const Row rows[] = {
        { 0.0f, { { frontMark, 1.0f } } },   { 60.0f, { { frontMark, 1.0f }, { sideMark, 60.0f / 90.0f } } },
        { 90.0f, { { sideMark, 1.0f } } },   { 120.0f, { { sideMark, 1.0f }, { frontMark, 30.0f / 90.0f } } },
        { 180.0f, { { frontMark, 1.0f } } }, { 89.6f, { { frontMark, 1.0f }, { sideMark, 89.0f / 90.0f } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.angle);
        control.angle = row.angle;
        guitest::RecordingContext recorder (control.getLocalBounds());
        {
            juce::Graphics g (recorder);
            control.paint (g);
        }

        std::vector<const guitest::RecordedFill*> iconFills;
        for (const auto& fill : recorder.fills)
            if (fill.colour().withAlpha ((juce::uint8) 255) == frontMark
                || fill.colour().withAlpha ((juce::uint8) 255) == sideMark)
                iconFills.push_back (&fill);

        ASSERT_EQ (iconFills.size(), row.draws.size());
        for (size_t i = 0; i < row.draws.size(); ++i)
        {
            const auto& fill = *iconFills[i];
            EXPECT_EQ (fill.colour(), row.draws[i].icon) << i;
            EXPECT_NEAR (fill.layerOpacity, row.draws[i].opacity, 1.0e-3f) << i;

            // The drawing's centre lands on the control's centre, and its
            // top edge turns with the angle.
            const auto t = fill.transform;
            const auto mid = juce::Point<float> (35.433f, 35.433f).transformedBy (t);
            EXPECT_NEAR (mid.x, 44.0f, 1.0e-2f);
            EXPECT_NEAR (mid.y, 44.0f, 1.0e-2f);
            const auto topMid = juce::Point<float> (35.433f, 0.0f).transformedBy (t);
            const auto expected = atAngle ({ 44.0f, 44.0f }, 26.0f, row.angle);
            EXPECT_NEAR (topMid.x, expected.x, 1.0e-2f);
            EXPECT_NEAR (topMid.y, expected.y, 1.0e-2f);
        }
    }
}

TEST_F (Orientation, TheEmbeddedIconsLoad)
{
    ASSERT_EQ (control.icons.size(), 2);
    for (auto* icon : control.icons)
    {
        ASSERT_NE (icon, nullptr);
        EXPECT_NEAR (icon->getDrawableBounds().getWidth(), 70.866f, 0.01f);
        EXPECT_NEAR (icon->getDrawableBounds().getHeight(), 70.866f, 0.01f);
    }

    // Something of the icon shows inside the disc.
    auto image = guitest::sentinelImage (88, 88);
    {
        juce::Graphics g (image);
        control.paint (g);
    }
    int iconPixels = 0;
    for (int y = 20; y < 68; ++y)
        for (int x = 20; x < 68; ++x)
            iconPixels += image.getPixelAt (x, y) != juce::Colour (0xff6c6c6c) ? 1 : 0;
    EXPECT_GT (iconPixels, 100);
}
