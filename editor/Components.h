// Small components drawn by QuonLookAndFeel.
//
// TwoSegmentButton: a DrawableButton whose pictures show a switch of two
// segments side by side, the left one lit while the button is off and the
// right one while it is on. Only the segment that does not show the current
// state takes the mouse (the middle column takes it in both states), so a
// click on the lit segment does nothing. Its pictures, style, toggling and
// attachment are its owner's business.
//
// SliderLabel: the value box of every slider. It opens its editor on a
// double click only (never on a single click, never on gaining focus), lets
// every click with Alt held fall through to the slider beneath, and on knobs
// (rotary styles) leaves a 2 px margin at both sides to the knob.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TwoSegmentButton : public juce::DrawableButton
{
public:
    using juce::DrawableButton::DrawableButton;
    ~TwoSegmentButton() override;

    bool hitTest (int x, int y) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoSegmentButton)
};

class SliderLabel : public juce::Label
{
public:
    explicit SliderLabel (bool isRotary);
    ~SliderLabel() override;

    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType) override;

    const bool isRotary;

    /** How often this label has re-set its editing mode: it does so only when
        something else (the slider, when its enablement changes) changed it. */
    int getEditingModeWrites() const noexcept { return editingModeWrites; }

private:
    void restoreEditingMode();

    int editingModeWrites = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabel)
};
