// The outputs panel: one strip per loudspeaker pair (seven: level slider,
// one or two meters, solo and mute) and a B-format strip with four meters,
// following the output format parameter. The pairs the format has are shown
// bright and enabled, the others dimmed to 0.3 and disabled; in B-format
// output the pair strips fade out and the B-format strip fades in. The panel
// also turns solos into the pairs' mutes and gangs the levels while Shift is
// held.
//
// Parameter changes. The panel listens to the output format and to the seven
// Level and seven Solo parameters. Its listener callback runs on any thread
// and only pushes into the panel's PanelParameterFifo; the message thread
// handles the entries in order (handleParameterChanged). Each mute button
// listens to its own parameter and shows it after the panel's drain.
//
// What the panel reads. Values always come from the parameters' current
// values, never from the state tree, which lags host and attachment changes.
// The level that a ganged move is measured from is the one the panel last
// handled for that pair, kept on the message thread.
//
// What the panel writes. Reactions (derived mutes, ganged levels, the resets
// of a format change) go through the state tree with the undo manager, after
// the cause's own current value, in one go on the message thread, so that
// cause and reactions are one undo step. Nothing is written for changes that
// restore values (a load, an undo or redo step, a re-post): the panel only
// follows them. The panel's own writes run inside the FIFO's own-write scope
// and do not come back to it.
//
// Fades go through the Fader. A strip fading out stops taking clicks and
// leaves the keyboard focus order when its fade starts, and is hidden when
// it ends; a fade in gives all of it back first.
//
// Render thread: drawMeters reads only published values (each meter's
// placement and level, the B-format strip's opacity), never the component
// tree.
#pragma once

#include "editor/Fader.h"
#include "editor/LevelMeter.h"
#include "editor/MuteButton.h"
#include "editor/PanelComponent.h"
#include "editor/PanelParameterFifo.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <atomic>

class QuonOutputsPanelComponent
    : public PanelComponent
    , public juce::AudioProcessorValueTreeState::Listener
    , public juce::Timer
    , private PanelParameterFifo::Owner
    , private juce::ChangeListener
{
public:
    //==============================================================================
    // One pair: name, level slider, meters, solo and mute.
    class ChannelStrip
        : public juce::Component
        , public juce::Button::Listener
    {
    public:
        ChannelStrip (BaseAudioProcessor& processor, juce::String name, MeterIds left, MeterIds right,
                      juce::String levelId, juce::Colour colour, juce::String soloId, juce::String muteId);
        ~ChannelStrip() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        // The solo button: the mute button follows its state.
        void buttonClicked (juce::Button* button) override;

        // Enables or disables the strip's controls and dims its meters.
        // resetSoloAndMute also sets the pair's Solo and Mute to 0, through
        // the undo manager (a real change to a loudspeaker format).
        void enable (bool shouldBeEnabled, bool resetSoloAndMute = false);

        // Disables the solo and mute buttons whatever else holds (L.R and C in
        // Mono and Stereo), or gives them back to the usual rule.
        void lockSoloAndMute (bool shouldBeLocked);

        // Message thread: the mute button is enabled exactly when the strip
        // is, the pair is not soloed and the buttons are not locked.
        void updateMuteEnablement (bool soloIsOn);
        bool isSoloOn() const noexcept;
        bool isStripEnabled() const noexcept { return stripEnabled; }
        bool areSoloAndMuteLocked() const noexcept { return soloAndMuteLocked; }

        juce::Label nameLabel;
        juce::Slider levelSlider;
        BarGraphComponentValue leftMeter;
        BarGraphComponentValue rightMeter;
        juce::AudioProcessorValueTreeState::SliderAttachment levelAttachment;
        juce::TextButton soloButton;
        MuteButton muteButton;
        juce::AudioProcessorValueTreeState::ButtonAttachment soloAttachment;
        BaseAudioProcessor& processor;
        const juce::String levelId;
        const juce::String soloId;
        const juce::String muteId;

    private:
        bool stripEnabled = true;
        bool soloAndMuteLocked = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
    };

    //==============================================================================
    // Four meters under four channel letters, for B-format output.
    class BFormatChannelStrip : public juce::Component
    {
    public:
        explicit BFormatChannelStrip (BaseAudioProcessor& processor);
        ~BFormatChannelStrip() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        // Publishes the opacity for the render pass.
        void alphaChanged() override;

        // The channel letters as one "."-separated string: the first four
        // tokens, missing ones empty.
        void setLabels (juce::String labels);

        // Any thread: the opacity last set.
        float getPublishedAlpha() const noexcept { return publishedAlpha.load (std::memory_order_relaxed); }

        BarGraphComponentValue meter1, meter2, meter3, meter4;
        juce::Label label1, label2, label3, label4;
        BaseAudioProcessor& processor;

    private:
        std::atomic<float> publishedAlpha { 1.0f };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BFormatChannelStrip)
    };

    //==============================================================================
    explicit QuonOutputsPanelComponent (BaseAudioProcessor& processor);
    ~QuonOutputsPanelComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Any thread, the audio thread included: queues the change.
    void parameterChanged (const juce::String& paramID, float newValue) override;

    // Message thread: one change, in the order the changes came.
    void handleParameterChanged (const juce::String& paramID, float newValue, bool restored);

    // The blink of the mute buttons muted by solo: every button takes
    // blinkPhase as its flash phase, then the phase flips.
    void timerCallback() override;

    // Opacity, visibility and enabling of the strips for a format, then the
    // labels. Writes no parameter.
    void setChannelEnableStates (BaseAudioProcessor::OutFormat format);
    void setStripLabels (BaseAudioProcessor::OutFormat format);

    // Adds or removes the panel as listener of the seven Solo (Level)
    // parameters, in pair order.
    void listenToSolos (bool add);
    void listenToGains (bool add);

    // Render thread (or any thread): the output half of the frame's meter
    // pass, into a context in the canvas's coordinates. The B-format strip's
    // four meters while its opacity is above 0.5, else the first and second
    // meter of each pair strip, in pair order.
    void drawMeters (juce::Graphics& g) const;

    // The format the panel shows: the last one it handled.
    BaseAudioProcessor::OutFormat getHandledFormat() const noexcept { return handledFormat; }

    // Whether a pair is part of an output format.
    static bool isPairActive (int pairIndex, int format) noexcept;

    static constexpr int numPairs = 7;
    static constexpr int blinkIntervalMs = 500;
    static constexpr float dimmedAlpha = 0.3f;

    ChannelStrip leftRightStrip, centreStrip, lfeStrip, lsRsStrip, rlsRrsStrip, fluFruStrip, rluRruStrip;
    BFormatChannelStrip bFormatStrip;
    // The seven pair strips in pair order: every loop over the pairs uses it.
    juce::Array<ChannelStrip*> strips;
    BaseAudioProcessor& processor;
    bool blinkPhase = false;

    PanelParameterFifo parameterFifo;

    // Message thread: whether one of the panel's fades still runs (for
    // tests that wait until the editor has settled).
    bool isFading() const { return fader.isAnimating(); }

private:
    void handleParameterEntry (const juce::String& paramID, float value, bool restored) override;
    void parameterEntriesHandled() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void applyFormat (int format, bool resetSoloAndMute);
    void handleOutputFormat (float value, bool restored);
    void handleLevel (const juce::String& paramID, float newValue, bool restored);
    void handleSolo (const juce::String& paramID, float newValue, bool restored);
    void recomputeDerivedMutesAtOpening();
    void setAnySolo (bool anySolo);
    void startBlink();
    int countSolos() const;

    // Strip k (a pair, or bFormatStripIndex) fades to `target`; one fading
    // out stops taking clicks and focus at once.
    void fadeStrip (int k, float target);
    void hideFadedOutStrips();
    juce::Component& fadeableStrip (int k);
    static constexpr int bFormatStripIndex = numPairs;

    AnimatorFader ownFader;
    Fader& fader;
    // The opacity each strip is fading to: the pair strips, then the
    // B-format strip.
    std::array<float, numPairs + 1> fadeTargets {};
    // Per pair, the level the panel last handled or wrote.
    std::array<float, numPairs> lastLevels {};
    BaseAudioProcessor::OutFormat handledFormat = BaseAudioProcessor::OutStereo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuonOutputsPanelComponent)
};
