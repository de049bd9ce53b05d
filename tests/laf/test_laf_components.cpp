// TwoSegmentButton's hit areas and SliderLabel: its construction by the
// look and feel, hit areas with and without Alt, and its editing mode, which
// survives the slider's enablement changes without being re-set needlessly.
#include "editor/Components.h"
#include "editor/LookAndFeel.h"
#include "tests/support/gui_kit.h"

namespace
{
// lf is declared before defaultScope because the scope takes a reference to it: members are built
// in this order and destroyed in reverse, so lf outlives the scope.
class LafComponents : public ::testing::Test
{
protected:
    QuonLookAndFeel lf;
    guitest::ScopedDefaultLookAndFeel defaultScope { lf };
};

// Holds Alt (or nothing) in JUCE's process-wide modifier state.
struct ScopedModifiers
{
    // The old state is copied into saved before the body overwrites it. The flags replace the
    // whole modifier state, so 0 would mean no key or button held.
    explicit ScopedModifiers (int flags) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    // Runs on a failed ASSERT's early return too. Without it the held key would carry over into
    // later tests, as the state belongs to the process.
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }

    juce::ModifierKeys saved;
};

// The point is in c's own coordinates, so a position taken from a parent has to go through
// getLocalPoint first.
juce::MouseEvent clickOn (juce::Component& c, juce::Point<int> at, int clicks)
{
    return guitest::mouseEvent (c, at.toFloat(), at.toFloat(), juce::ModifierKeys::leftButtonModifier, clicks);
}

// box is a plain pointer to a child the slider owns. It dangles as soon as the slider rebuilds its
// text box, for example on a later change of style or look and feel.
struct BoxedSlider
{
    BoxedSlider (QuonLookAndFeel& lf, juce::Slider::SliderStyle style, int w, int h)
    {
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
        slider.setBounds (0, 0, w, h);
        slider.setVisible (true);
        // Read last, because each setter above that changes something makes JUCE create a new text
        // box. The result is null if the child is not a SliderLabel, so tests assert on it before
        // use.
        box = dynamic_cast<SliderLabel*> (slider.getChildComponent (0));
    }
    ~BoxedSlider() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
    SliderLabel* box = nullptr;
};
} // namespace

TEST (LafTwoSegmentButton, OnlyTheUnlitSegmentTakesTheMouse)
{
    TwoSegmentButton button ("bf", juce::DrawableButton::ImageStretched);
    button.setBounds (0, 0, 60, 20);

    struct Case
    {
        bool on;
        int x;
        bool hits;
    };
    // Column 30 of 60 belongs to both segments: it hits in either state. When on, columns 0 to 30
    // hit; when off, 30 to 59.
    const Case cases[] = {
        { true, 0, true },  { true, 29, true },  { true, 30, true },  { true, 31, false }, { true, 59, false },
        { false, 0, false }, { false, 29, false }, { false, 30, true }, { false, 31, true }, { false, 59, true },
    };

    for (auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        // The rows -5 and 100 lie outside the 20 px button and still expect the same answer, since
        // x alone decides.
        for (int y : { 0, 10, 19, -5, 100 })
            EXPECT_EQ (button.hitTest (c.x, y), c.hits) << (c.on ? "on" : "off") << " x " << c.x << " y " << y;
    }

    // An odd width: the middle column rounds down.
    button.setSize (61, 20);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (button.hitTest (30, 5));
    EXPECT_FALSE (button.hitTest (31, 5));
}

TEST_F (LafComponents, TheValueBoxTheLookAndFeelMakes)
{
    juce::Slider slider;
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x33445566));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::red);

    for (int style = juce::Slider::LinearHorizontal; style <= juce::Slider::ThreeValueVertical; ++style)
    {
        slider.setSliderStyle ((juce::Slider::SliderStyle) style);
        // The caller owns the label the look and feel returns, so the unique_ptr frees one per
        // style.
        std::unique_ptr<juce::Label> label (lf.createSliderTextBox (slider));
        auto* box = dynamic_cast<SliderLabel*> (label.get());
        ASSERT_NE (box, nullptr);
        // Values 4 to 7 are JUCE's four rotary styles, from Rotary to
        // RotaryHorizontalVerticalDrag. The loop and this range both rest on the order of JUCE's
        // enum.
        EXPECT_EQ (box->isRotary, style >= 4 && style <= 7) << "style " << style;

        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0));
        EXPECT_FALSE (box->isEditableOnSingleClick());
        EXPECT_TRUE (box->isEditableOnDoubleClick());
        EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
        EXPECT_EQ (box->getFont().getTypefaceName(), "Roboto");
        EXPECT_TRUE (box->getFont().isBold());
        EXPECT_EQ (box->getFont().getHeight(), 14.5f);
        EXPECT_FLOAT_EQ (box->getFont().getExtraKerningFactor(), 0.05f);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0x33445566));
        // The text colour comes from the look and feel, not the slider.
        EXPECT_FALSE (box->isColourSpecified (juce::Label::textColourId));
    }
}

TEST_F (LafComponents, RotaryBoxesKeepA2PxMarginAndAltFallsThrough)
{
    BoxedSlider knob (lf, juce::Slider::RotaryHorizontalVerticalDrag, 40, 40);
    ASSERT_NE (knob.box, nullptr);
    ASSERT_TRUE (knob.box->isRotary);
    // The look and feel's layout decides this size, not the 50 x 14 passed to setTextBoxStyle.
    EXPECT_EQ (knob.box->getBounds(), juce::Rectangle<int> (6, 15, 28, 11));

    const auto w = knob.box->getWidth(), h = knob.box->getHeight();
    struct Case
    {
        int x, y;
        bool hits;
    };
    // The box is 28 wide, so with 2 px off at both sides columns 2 to 25 hit (w - 3 is 25) and 26
    // and 27 do not. Rows have no margin: 0 and 10 both hit.
    const Case cases[] = { { 0, 5, false }, { 1, 5, false }, { 2, 5, true }, { w - 3, 5, true },
                           { w - 2, 5, false }, { w - 1, 5, false }, { 14, 0, true }, { 14, h - 1, true } };
    for (auto& c : cases)
        EXPECT_EQ (knob.box->hitTest (c.x, c.y), c.hits) << "x " << c.x << " y " << c.y;

    // The click 1 px from the left edge goes to the knob beneath.
    EXPECT_EQ (knob.slider.getComponentAt (knob.box->getX() + 1, knob.box->getY() + 5), &knob.slider);
    EXPECT_EQ (knob.slider.getComponentAt (knob.box->getX() + 5, knob.box->getY() + 5), knob.box);

    BoxedSlider linear (lf, juce::Slider::LinearVertical, 64, 118);
    ASSERT_NE (linear.box, nullptr);
    ASSERT_FALSE (linear.box->isRotary);
    for (auto [x, y] : { std::pair { 0, 0 }, { 1, 5 }, { linear.box->getWidth() - 1, linear.box->getHeight() - 1 } })
        EXPECT_TRUE (linear.box->hitTest (x, y)) << x << ", " << y;

    {
        // The point 5, 5 hits both boxes without Alt, so the misses here come from the modifier.
        // The braces end the scope before the next modifiers are set.
        ScopedModifiers alt (juce::ModifierKeys::altModifier);
        for (auto* box : { knob.box, linear.box })
            for (auto [x, y] : { std::pair { 0, 0 }, { 5, 5 }, { 14, 5 } })
                EXPECT_FALSE (box->hitTest (x, y)) << x << ", " << y;
        EXPECT_EQ (knob.slider.getComponentAt (knob.box->getX() + 5, knob.box->getY() + 5), &knob.slider);
    }
    {
        ScopedModifiers shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
        EXPECT_TRUE (knob.box->hitTest (5, 5));
    }

    // A box with no area never hits on a knob.
    SliderLabel empty (true);
    // With a width of 0, x 2 clears the left margin but lies beyond the right one.
    EXPECT_FALSE (empty.hitTest (0, 0));
    EXPECT_FALSE (empty.hitTest (2, 0));
}

TEST_F (LafComponents, OnlyADoubleClickOpensTheEditorAlsoAfterTheSliderWasDisabled)
{
    BoxedSlider s (lf, juce::Slider::LinearVertical, 64, 118);
    ASSERT_NE (s.box, nullptr);
    const auto inBox = s.box->getBounds().getCentre();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "as made" : "after disabling and enabling the slider");
        if (round == 1)
        {
            // Both calls are needed: the slider rewrites its box's editing mode only when its
            // enablement really changes, first to off, then back to on.
            s.slider.setEnabled (false);
            s.slider.setEnabled (true);
            // JUCE's slider has switched its box to single-click editing.
            EXPECT_TRUE (s.box->isEditableOnSingleClick());
        }

        // A mouse press first finds its target, which hit-tests the box.
        auto* target = s.slider.getComponentAt (inBox);
        // The lookup above is part of the sequence: its hit test puts the box back to double-click
        // editing. Without it, round 1 would reach mouseUp in single-click mode and the editor
        // would open.
        ASSERT_EQ (target, s.box);
        const auto local = s.box->getLocalPoint (&s.slider, inBox);

        // Label's handlers are protected; a click reaches them as a Component's.
        juce::Component& box = *s.box;
        // JUCE's Label opens a single-click editor on release, so the press alone would prove
        // nothing.
        box.mouseDown (clickOn (box, local, 1));
        box.mouseUp (clickOn (box, local, 1));
        EXPECT_FALSE (s.box->isBeingEdited());

        box.mouseDoubleClick (clickOn (box, local, 2));
        EXPECT_TRUE (s.box->isBeingEdited());
        s.box->hideEditor (true);
        EXPECT_FALSE (s.box->isBeingEdited());
    }
}

TEST_F (LafComponents, GainingFocusNeverOpensTheEditor)
{
    BoxedSlider s (lf, juce::Slider::RotaryVerticalDrag, 40, 40);
    ASSERT_NE (s.box, nullptr);

    s.box->setEditable (true, true, false); // as the slider leaves it
    // Tab has to come first. It is the cause on which JUCE's Label opens a single-click editor,
    // and the mode is set once before the loop, so later passes start from the mode already
    // corrected.
    for (auto cause : { juce::Component::focusChangedByTabKey, juce::Component::focusChangedByMouseClick,
                        juce::Component::focusChangedDirectly })
    {
        s.box->focusGained (cause);
        EXPECT_FALSE (s.box->isBeingEdited());
        EXPECT_FALSE (s.box->isEditableOnSingleClick());
        EXPECT_TRUE (s.box->isEditableOnDoubleClick());
    }
}

TEST_F (LafComponents, TheEditingModeIsWrittenOnlyWhenItChanged)
{
    BoxedSlider s (lf, juce::Slider::LinearVertical, 64, 118);
    ASSERT_NE (s.box, nullptr);

    // Counts are compared with this starting value, so the number of writes made during
    // construction does not matter.
    const auto start = s.box->getEditingModeWrites();
    for (int i = 0; i < 100; ++i)
        s.box->hitTest (5, 5);
    EXPECT_EQ (s.box->getEditingModeWrites(), start);

    s.slider.setEnabled (false); // the slider turns editing off
    EXPECT_FALSE (s.box->isEditable());
    s.box->hitTest (5, 5);
    // The first hit test finds editing off and writes the mode once; the hundred that follow find
    // it right and write nothing.
    EXPECT_EQ (s.box->getEditingModeWrites(), start + 1);
    for (int i = 0; i < 100; ++i)
        s.box->hitTest (5, 5);
    EXPECT_EQ (s.box->getEditingModeWrites(), start + 1);

    // Alt-clicks fall through before the mode is looked at.
    s.box->setEditable (true);
    {
        ScopedModifiers alt (juce::ModifierKeys::altModifier);
        s.box->hitTest (5, 5);
    }
    // The direct setEditable call is not counted either, and the box is still in single-click mode
    // here. That leaves one write for focusGained to make below, after which a second call finds
    // nothing to do.
    EXPECT_EQ (s.box->getEditingModeWrites(), start + 1);

    s.box->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (s.box->getEditingModeWrites(), start + 2);
    s.box->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (s.box->getEditingModeWrites(), start + 2);
}
