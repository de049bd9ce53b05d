// A pair's mute button "M": shows and sets the pair's Mute parameter
// (MuteState: off, on, muted by solo) and paints itself.
//
// It listens to its parameter, so it follows host automation and the outputs
// panel's solo logic as well as its own clicks. The listener callback runs on
// any thread, the audio thread included: it only stores the value and a
// dirty flag, both atomic. The owner applies them on the message thread
// (applyPendingState, from the outputs panel's drain), so a burst of values
// shows only the last. A click writes the parameter; what the button shows
// changes only when the value comes back.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/ParameterValues.h"

#include <atomic>

class MuteButton
    : public juce::TextButton
    , public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Starts from the parameter's current value and listens to it.
    MuteButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~MuteButton() override;

    void clicked() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;
    // Any thread; allocates and locks nothing.
    void parameterChanged (const juce::String& paramID, float newValue) override;

    // Message thread: shows the latest reported value, if one came since the
    // last call, and repaints. Returns whether it did.
    bool applyPendingState();

    // The MuteState shown: the nearest of 0, 1 and 2.
    int getShownState() const noexcept;

    // Nearest MuteState of a parameter value.
    static int muteStateOf (float value) noexcept;

    float muteState = 0.0f;
    std::atomic<float> pendingState { 0.0f };
    std::atomic<bool> pendingDirty { false };
    // Phase of the blink of the "M" while muted by solo; set by the panel.
    bool flashPhase = false;
    juce::AudioProcessorValueTreeState& state;
    const juce::String parameterID;
    // Whether some pair is soloed; set by the panel.
    bool anySolo = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteButton)
};
