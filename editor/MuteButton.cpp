/*
 * Carries parameter values from the listener callback to the painted button, and turns clicks into
 * parameter writes. The callback stores the value first and sets the dirty flag second;
 * applyPendingState takes the flag first and reads the value second. That order, with release on
 * one side and acquire on the other, ensures that a raised flag comes with its value. Until
 * applyPendingState runs, painting and clicks both work from the old muteState.
 */
#include "editor/MuteButton.h"

#include "editor/StateWrites.h"
#include "processor/ParamIds.h"
#include "processor/ParameterValues.h"

#include <cmath>

MuteButton::MuteButton (juce::AudioProcessorValueTreeState& stateIn, const juce::String& parameterIDIn)
    : state (stateIn), parameterID (parameterIDIn)
{
    state.addParameterListener (parameterID, this);

    // The parameter, not the tree: the tree lags host changes.
    muteState = StateWrites::currentValue (state, parameterID);
    pendingState.store (muteState, std::memory_order_relaxed);
    setOpaque (true);
}

MuteButton::~MuteButton()
{
    state.removeParameterListener (parameterID, this);
}

int MuteButton::muteStateOf (float value) noexcept
{
    // A NaN or an infinity counts as off; other values are limited to the valid range and rounded,
    // so 1.4 gives 1 and 7 gives 2.
    if (! std::isfinite (value))
        return MuteOff;

    return juce::roundToInt (juce::jlimit ((float) MuteOff, (float) MutedBySolo, value));
}

int MuteButton::getShownState() const noexcept
{
    return muteStateOf (muteState);
}

void MuteButton::parameterChanged (const juce::String&, float newValue)
{
    pendingState.store (newValue, std::memory_order_relaxed);
    pendingDirty.store (true, std::memory_order_release);
}

bool MuteButton::applyPendingState()
{
    // The flag is cleared before the value is read, so a value arriving in between raises it again
    // for the next call.
    if (! pendingDirty.exchange (false, std::memory_order_acquire))
        return false;

    muteState = pendingState.load (std::memory_order_relaxed);
    repaint();
    return true;
}

void MuteButton::clicked()
{
    const int shown = getShownState();

    if (shown != MutedBySolo)
    {
        // Off goes to on. On goes to off, or to muted by solo while some pair is soloed. A button
        // already muted by solo ignores the click.
        const int next = shown == MuteOff ? MuteOn : (anySolo ? MutedBySolo : MuteOff);
        StateWrites::writeValue (state, parameterID, (float) next, state.undoManager);
    }

    repaint();
}

void MuteButton::paintButton (juce::Graphics& g, bool /*mouseOver*/, bool buttonDown)
{
    // Opacity bytes, set rather than scaled (withAlpha (0.5f) would give 128).
    const bool enabled = isEnabled();
    const juce::uint8 alpha = enabled ? 255 : 127;
    const int shown = getShownState();

    if (shown == MuteOn)
        g.fillAll (QuonColourScheme::Col_MuteButtons.withAlpha (alpha));
    else
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x26));

    juce::Colour text;

    // Only an enabled button blinks; a disabled one shows steady, dimmed text.
    if (enabled && shown == MutedBySolo)
        text = flashPhase ? QuonColourScheme::Col_FlashingMuteButtons : juce::Colours::transparentBlack;
    else
        text = findColour (buttonDown ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                   .withAlpha (alpha);

    g.setColour (text);
    // The lower limit keeps the font height above zero before the button has been given a size.
    g.setFont (juce::Font ("Roboto", "Regular", juce::jlimit (0.1f, 10000.0f, (float) getHeight())));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}
