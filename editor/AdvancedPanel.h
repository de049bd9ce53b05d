// The advanced panel, the strip across the bottom of the editor. For each of
// the six loudspeaker pairs (no LFE) it holds two knobs on one spot, the
// pair's polar pattern and its beam width, under the pair's caption. The
// beamformer switch picks the family on show; the other family fades out.
// Pairs the output format does not have are dimmed to 0.3 and disabled. The
// edit-all toggle (or Shift) links a family: turning one knob sets all six.
// On the right: a separator, the wordmark, the version caption, and an
// invisible spot on the wordmark that opens the colour-map menu.
//
// Parameter changes. The panel listens to the edit-all link, the beamformer
// switch, the output format and the twelve knob parameters, and is told of
// installed output formats through BaseAudioProcessor::Listener. Its
// listener callback runs on any thread and only pushes into the panel's
// PanelParameterFifo; the message thread handles the entries in order.
//
// What the panel reads: the installed output format and the beamformer's
// state from the processor's atomics (installedOutFormat,
// beamFormingActive), never from the engine records, which a host thread
// rewrites; parameter values from the parameters, never from the tree.
//
// Linked edits. A knob change handled while edit-all is set or Shift is held
// is copied to the other five knobs of its family at once: the cause's own
// value first, then each copy that differs, all through the state tree with
// the undo manager, without returning to the message loop, so that cause and
// copies are one undo step. The copies run inside the FIFO's own-write scope:
// they reach the processor, the views, the attachments and the host, but not
// this panel, which stays registered throughout (a host change arriving
// meanwhile is queued and linked in its turn). Changes that restore values (a
// load, an undo or redo step, a re-post) link nothing.
//
// Fades go through the Fader. A knob is enabled exactly when it is fading to
// full opacity; a knob fading out goes behind its sibling at once, so it
// takes neither clicks nor focus.
#pragma once

#include "editor/ColourMapMenu.h"
#include "editor/Components.h"
#include "editor/Fader.h"
#include "editor/PanelComponent.h"
#include "editor/PanelParameterFifo.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <memory>

class QuonAdvancedPanelComponent
    : public PanelComponent
    , public juce::AudioProcessorValueTreeState::Listener
    , public BaseAudioProcessor::Listener
    , private PanelParameterFifo::Owner
{
public:
    static constexpr int numPairs = 6;
    static constexpr float dimmedAlpha = 0.3f;
    static const char* const versionText;

    explicit QuonAdvancedPanelComponent (BaseAudioProcessor& processor);
    ~QuonAdvancedPanelComponent() override;

    // A mouse-up inside colourMapHotspot opens the colour-map menu.
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Message thread, after a real output-format change.
    void outputFormatChanged (BaseAudioProcessor::OutFormat) override;

    // Any thread, the audio thread included: queues the change.
    void parameterChanged (const juce::String& paramID, float newValue) override;

    // Message thread: one change, in the order the changes came; `restored`
    // marks the changes of a load, an undo or redo step or a re-post.
    void handleParameterChanged (const juce::String& paramID, float value, bool restored);

    // Fades, enabling and stacking of the knobs and captions for a format and
    // the beamformer's state. Does nothing before the panel has a size, or
    // for a format outside 0..9.
    void setChannelEnableStates (BaseAudioProcessor::OutFormat format, bool beamFormingOn);

    // The colour-map menu for the current colourMapIndex, with the panel's
    // look and feel.
    ColourMapMenu buildColourMapMenu();
    // Builds the menu and shows it.
    void openColourMapMenu();
    // The menu's answer: result 1..14 stores map result - 1 and hands it to
    // the views; anything else, or no panel (it was deleted), does nothing.
    static void menuCallback (int result, QuonAdvancedPanelComponent* panel);

    // The opacity each knob and caption is fading to.
    float getBeamWidthTarget (int pair) const noexcept { return beamWidthTargets[(size_t) pair]; }
    float getPolarTarget (int pair) const noexcept { return polarTargets[(size_t) pair]; }
    float getCaptionTarget (int pair) const noexcept { return captionTargets[(size_t) pair]; }

    // The six knob parameters of each family, in pair order.
    static const std::array<const juce::String*, numPairs>& polarParameters();
    static const std::array<const juce::String*, numPairs>& beamWidthParameters();

    // The knob track colour of a pair colour: saturation 0.3, then brighter
    // by 0.2.
    static juce::Colour trackColourFor (juce::Colour pairColour);

    std::array<juce::Slider, numPairs> beamWidthKnobs;
    std::array<juce::Slider, numPairs> polarKnobs;
    std::array<juce::Label, numPairs> pairLabels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numPairs> polarAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numPairs> beamWidthAttachments;
    juce::DrawableButton editAllButton;
    juce::AudioProcessorValueTreeState::ButtonAttachment editAllAttachment;
    juce::DrawableButton logoButton;
    TwoSegmentButton beamFormingButton;
    juce::AudioProcessorValueTreeState::ButtonAttachment beamFormingAttachment;
    // The last handled state of the edit-all link (ParamIds::editAllPolars).
    bool editAll = false;
    juce::Rectangle<float> versionArea;
    juce::Rectangle<float> colourMapHotspot;
    BaseAudioProcessor& processor;

    PanelParameterFifo parameterFifo;

    // Message thread: whether one of the panel's fades still runs (for
    // tests that wait until the editor has settled).
    bool isFading() const { return fader.isAnimating(); }

protected:
    // Shows a built menu asynchronously; the answer goes to menuCallback with
    // this panel, or with none once the panel is gone. Tests replace it: a
    // menu shown without a display crashes the framework.
    virtual void showColourMapMenu (ColourMapMenu& menu);

private:
    void handleParameterEntry (const juce::String& paramID, float value, bool restored) override;

    void listenToKnobs (bool add);
    // Gives the whole family `value`; see Linked edits.
    void linkFamily (const std::array<const juce::String*, numPairs>& family, const juce::String& cause, float value);
    void fadeKnob (juce::Slider& knob, float target);
    void loadButtonImages();

    AnimatorFader ownFader;
    Fader& fader;
    std::array<float, numPairs> beamWidthTargets {};
    std::array<float, numPairs> polarTargets {};
    std::array<float, numPairs> captionTargets {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuonAdvancedPanelComponent)
};
