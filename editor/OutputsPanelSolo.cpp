// The outputs panel's solo logic, the blink of the mute buttons muted by solo,
// and the Shift-ganged level edit.
#include "editor/OutputsPanel.h"

#include "editor/StateWrites.h"
#include "processor/ParameterValues.h"

namespace
{
float current (BaseAudioProcessor& processor, const juce::String& paramID)
{
    return StateWrites::currentValue (processor.valueTreeState, paramID);
}

constexpr float minimumLevel = -10.0f;
constexpr float maximumLevel = 10.0f;
} // namespace

int QuonOutputsPanelComponent::countSolos() const
{
    int count = 0;

    for (auto* strip : strips)
        count += strip->isSoloOn() ? 1 : 0;

    return count;
}

void QuonOutputsPanelComponent::setAnySolo (bool anySolo)
{
    for (auto* strip : strips)
        strip->muteButton.anySolo = anySolo;
}

void QuonOutputsPanelComponent::startBlink()
{
    blinkPhase = false;
    timerCallback();
    startTimer (blinkIntervalMs);
}

void QuonOutputsPanelComponent::timerCallback()
{
    for (auto* strip : strips)
    {
        strip->muteButton.flashPhase = blinkPhase;
        strip->muteButton.repaint();
    }

    blinkPhase = ! blinkPhase;
}

void QuonOutputsPanelComponent::recomputeDerivedMutesAtOpening()
{
    // Opening the editor changes nothing the user set: a pair's own mute
    // stays, and the mutes that solos imply are made to agree with the solos
    // there are, outside the history.
    const bool someSolo = countSolos() > 0;

    for (auto* strip : strips)
    {
        if (MuteButton::muteStateOf (current (processor, strip->muteId)) == MuteOn)
            continue;

        const float derived = someSolo && ! strip->isSoloOn() ? (float) MutedBySolo : (float) MuteOff;
        StateWrites::writeValue (processor.valueTreeState, strip->muteId, derived, nullptr);
    }

    setAnySolo (someSolo);

    if (someSolo)
        startBlink();
}

void QuonOutputsPanelComponent::handleSolo (const juce::String& paramID, float newValue, bool restored)
{
    int soloed = -1;

    for (int k = 0; k < numPairs; ++k)
        if (paramID == strips[k]->soloId)
            soloed = k;

    const int count = countSolos();
    setAnySolo (count > 0);

    if (count > 0)
        startBlink();
    else
        stopTimer();

    if (soloed >= 0)
        strips[soloed]->updateMuteEnablement (strips[soloed]->isSoloOn());

    // A restored solo brings its mutes back with it.
    if (restored)
        return;

    auto& state = processor.valueTreeState;
    auto* undoManager = state.undoManager;
    const PanelParameterFifo::OwnWriteScope ownWrites (parameterFifo);

    // The cause first, so that it shares the reactions' undo step.
    StateWrites::alignWithCurrentValue (state, paramID, undoManager);

    for (int k = 0; k < numPairs; ++k)
    {
        const auto& muteId = strips[k]->muteId;
        const int mute = MuteButton::muteStateOf (current (processor, muteId));

        if (newValue > 0.5f)
        {
            if (k == soloed)
                StateWrites::writeValue (state, muteId, (float) MuteOff, undoManager);
            else if (mute != MuteOn && ! strips[k]->isSoloOn())
                StateWrites::writeValue (state, muteId, (float) MutedBySolo, undoManager);
        }
        else if (count == 0)
        {
            if (mute == MutedBySolo)
                StateWrites::writeValue (state, muteId, (float) MuteOff, undoManager);
        }
        else if (k == soloed)
        {
            StateWrites::writeValue (state, muteId, (float) MutedBySolo, undoManager);
        }
    }
}

void QuonOutputsPanelComponent::handleLevel (const juce::String& paramID, float newValue, bool restored)
{
    int moved = -1;

    for (int k = 0; k < numPairs; ++k)
        if (paramID == strips[k]->levelId)
            moved = k;

    if (moved < 0)
        return;

    const float previous = lastLevels[(size_t) moved];
    lastLevels[(size_t) moved] = newValue;

    if (restored || ! juce::ModifierKeys::currentModifiers.isShiftDown())
        return;

    const float delta = newValue - previous;

    if (delta == 0.0f)
        return;

    auto& state = processor.valueTreeState;
    auto* undoManager = state.undoManager;

    // The panel stays a listener of every level; its own writes do not come
    // back to it, while a host's change meanwhile is queued as usual.
    const PanelParameterFifo::OwnWriteScope ownWrites (parameterFifo);
    StateWrites::alignWithCurrentValue (state, paramID, undoManager);

    for (int k = 0; k < numPairs; ++k)
    {
        if (k == moved)
            continue;

        const auto& levelId = strips[k]->levelId;
        const float target = juce::jlimit (minimumLevel, maximumLevel, current (processor, levelId) + delta);
        StateWrites::writeValue (state, levelId, target, undoManager);
        lastLevels[(size_t) k] = current (processor, levelId);
    }
}
