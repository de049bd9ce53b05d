// The inputs panel: the levels of the four input channels under their
// channel captions, the input trim as a vertical slider, and the microphone
// orientation control with a caption naming the position. When the input
// format changes, the captions change to that format's channel names at
// once, under pictures of the old ones that fade out (the labels themselves
// never fade).
//
// Parameter changes. The panel listens to the input format and the
// microphone orientation. Its listener callback runs on any thread (hosts
// automate on the audio thread) and only pushes into the panel's
// PanelParameterFifo; the message thread handles the entries in order. The
// orientation caption always follows the parameter; the control turns to it
// only while the user is not dragging it. The panel writes no parameter
// itself: the trim through its attachment, the orientation through the
// control.
//
// What the panel reads: the parameters' current values, never the state
// tree, which lags host and attachment changes. Values outside the
// parameters' ranges leave captions and control as they are; values that are
// not numbers count as the parameter's default.
//
// Render thread: drawMeters reads only the meters' published values.
#pragma once

#include "editor/Fader.h"
#include "editor/LevelMeter.h"
#include "editor/MicOrientationControl.h"
#include "editor/PanelComponent.h"
#include "editor/PanelParameterFifo.h"
#include "processor/PluginProcessor.h"

#include <array>

class QuonInputsPanelComponent
    : public PanelComponent
    , public juce::AudioProcessorValueTreeState::Listener
    , private PanelParameterFifo::Owner
    , private juce::ChangeListener
{
public:
    explicit QuonInputsPanelComponent (BaseAudioProcessor& processor);
    ~QuonInputsPanelComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Any thread, the audio thread included: queues the change.
    void parameterChanged (const juce::String& paramID, float newValue) override;

    // Message thread: one change, in the order the changes came.
    void handleParameterChanged (const juce::String& paramID, float value);

    // The four captions of an input format; a format outside 0..2 leaves
    // them as they are.
    void setInputLabels (int format);

    // Puts a picture of caption i over it and fades the picture out.
    void fadeLabel (int index);

    // Render thread (or any thread): the input half of the frame's meter
    // pass, the four meters in channel order, into a context in the
    // canvas's coordinates.
    void drawMeters (juce::Graphics& g) const;

    static constexpr int numChannels = 4;

    std::array<juce::Label, numChannels> channelLabels;
    juce::Label trimLabel;
    juce::Label microphoneLabel;
    // The input meters, in channel order.
    std::array<BarGraphComponentValue, numChannels> meters;
    juce::Slider trimSlider;
    juce::AudioProcessorValueTreeState::SliderAttachment trimAttachment;
    MicOrientationControl orientationControl;
    juce::Label orientationLabel;
    std::array<juce::ImageComponent, numChannels> labelSnapshots;
    BaseAudioProcessor& processor;

    PanelParameterFifo parameterFifo;

    // Message thread: whether one of the panel's fades still runs (for
    // tests that wait until the editor has settled).
    bool isFading() const { return fader.isAnimating(); }

private:
    void handleParameterEntry (const juce::String& paramID, float value, bool restored) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void handleInputFormat (float value);
    void handleOrientation (float value);
    float finiteValue (const juce::String& paramID, float value) const;

    AnimatorFader ownFader;
    Fader& fader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuonInputsPanelComponent)
};
