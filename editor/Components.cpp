#include "Components.h"

TwoSegmentButton::~TwoSegmentButton() = default;

bool TwoSegmentButton::hitTest (int x, int /*y*/)
{
    const auto half = getWidth() / 2;
    return getToggleState() ? x <= half : x >= half;
}

//==============================================================================
SliderLabel::SliderLabel (bool rotary) : juce::Label ({}, {}), isRotary (rotary) {}

SliderLabel::~SliderLabel() = default;

void SliderLabel::restoreEditingMode()
{
    // JUCE's Slider switches its box to single-click editing whenever the
    // slider's enablement changes. Setting the mode again is only done when
    // it differs: each setEditable also rebuilds the accessibility handler.
    if (isEditableOnSingleClick() || ! isEditableOnDoubleClick() || doesLossOfFocusDiscardChanges())
    {
        setEditable (false, true, false);
        ++editingModeWrites;
    }
}

bool SliderLabel::hitTest (int x, int y)
{
    if (juce::ModifierKeys::currentModifiers.isAltDown())
        return false;

    restoreEditingMode();

    if (! isRotary)
        return true;

    return x >= 2 && x < 2 + juce::jmax (0, getWidth() - 4) && y >= 0 && y < juce::jmax (0, getHeight());
}

void SliderLabel::focusGained (FocusChangeType)
{
    restoreEditingMode();
}
