/*
 * Shows the input side of the editor: four meters with captions, the trim slider and the
 * microphone orientation. Parameter changes arrive in parameterChanged, are queued, and come back
 * through handleParameterEntry, which sends them to the format or the orientation handler. A new
 * format swaps the captions under snapshots of the old ones, which fade out and are hidden from
 * changeListenerCallback. The constructor reads the same two parameters directly for its starting
 * state.
 */
#include "editor/InputsPanel.h"

#include "editor/StateWrites.h"
#include "processor/ParameterValues.h"

#include <cmath>

namespace
{
using Panel = QuonInputsPanelComponent;
using namespace QuonColourScheme;

// The channel captions per input format (InFormat).
const char* const captionsByFormat[3][Panel::numChannels] = {
    { "LF", "RF", "LB", "RB" },
    { "W", "X", "Y", "Z" },
    { "W", "Y", "Z", "X" },
};

const char* const orientationNames[3] = { "UPRIGHT", "HORIZONTAL", "INVERTED" };

// Guards the row index into captionsByFormat, just as isOrientation guards orientationNames.
bool isInputFormat (int format)
{
    return format >= BaseAudioProcessor::InAFormat && format <= BaseAudioProcessor::InBFormatAmbiX;
}

bool isOrientation (int v)
{
    return v >= Upright && v <= Inverted;
}
} // namespace

QuonInputsPanelComponent::QuonInputsPanelComponent (BaseAudioProcessor& processorIn)
    : meters { { { processorIn, InputMeter1 },
                 { processorIn, InputMeter2 },
                 { processorIn, InputMeter3 },
                 { processorIn, InputMeter4 } } },
      trimAttachment (processorIn.valueTreeState, ParamIds::inputTrim, trimSlider),
      orientationControl (processorIn.valueTreeState), processor (processorIn), parameterFifo (processorIn, *this),
      fader (Fader::choose (ownFader))
{
    border = juce::BorderSize<int> (0, 8, 0, 4);

    for (auto& label : channelLabels)
        addAndMakeVisible (label);

    addAndMakeVisible (trimLabel);

    for (auto& meter : meters)
        addAndMakeVisible (meter);

    addAndMakeVisible (trimSlider);
    addAndMakeVisible (orientationControl);
    addAndMakeVisible (orientationLabel);
    addAndMakeVisible (microphoneLabel);

    // Added last and hidden, so that the snapshots lie above the labels they will cover.
    for (auto& snapshot : labelSnapshots)
        addChildComponent (snapshot);

    for (auto& label : channelLabels)
        label.setJustificationType (juce::Justification::centred);

    trimLabel.setJustificationType (juce::Justification::centred);
    microphoneLabel.setJustificationType (juce::Justification::centred);
    trimLabel.setText ("TRIM", juce::dontSendNotification);
    microphoneLabel.setText ("MICROPHONE", juce::dontSendNotification);

    trimSlider.setSliderStyle (juce::Slider::LinearVertical);
    trimSlider.setColour (juce::Slider::trackColourId, Quon_Gold);
    trimSlider.setColour (juce::Slider::textBoxBackgroundColourId,
                          Quon_Gold.darker (1.5f).withMultipliedSaturation (0.85f));
    trimSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 128, 14);
    trimSlider.setComponentID ("TrimSlider");

    // Stays in place if the value read below is not one of the three orientations.
    orientationLabel.setText (orientationNames[Upright], juce::dontSendNotification);
    orientationLabel.setJustificationType (juce::Justification::centred);

    // Listening first, reading second: a change arriving in between is then
    // queued rather than lost.
    processor.valueTreeState.addParameterListener (ParamIds::inputFormat, this);
    processor.valueTreeState.addParameterListener (ParamIds::microphoneOrientation, this);

    // The parameters' current values: the tree lags host changes.
    const auto& state = processor.valueTreeState;
    setInputLabels (
        (int) finiteValue (ParamIds::inputFormat, StateWrites::currentValue (state, ParamIds::inputFormat)));

    // The caption names the orientation shown from the start, not only
    // after the first change.
    const int orientation = (int) finiteValue (ParamIds::microphoneOrientation,
                                               StateWrites::currentValue (state, ParamIds::microphoneOrientation));
    orientationControl.setValue (orientation);

    if (isOrientation (orientation))
        orientationLabel.setText (orientationNames[orientation], juce::dontSendNotification);

    fader.addChangeListener (this);
}

QuonInputsPanelComponent::~QuonInputsPanelComponent()
{
    // The parameters outlive the panel, and so may a fader installed from outside; a listener left
    // behind would be called after its end.
    processor.valueTreeState.removeParameterListener (ParamIds::inputFormat, this);
    processor.valueTreeState.removeParameterListener (ParamIds::microphoneOrientation, this);
    fader.removeChangeListener (this);
}

//==============================================================================
void QuonInputsPanelComponent::paint (juce::Graphics& g)
{
    PanelComponent::paint (g);
}

void QuonInputsPanelComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const int left = border.getLeft();
    const int top = border.getTop();

    for (int i = 0; i < numChannels; ++i)
    {
        // Meter and caption share a centre: with the left border of 8, the first meter spans 34 to
        // 38 and its caption 22 to 50, both centred on 36. Captions are 28 wide at a pitch of 24,
        // so neighbours overlap by 4 px.
        meters[(size_t) i].setBounds (left + 26 + 24 * i, top + 30, 4, 105);
        channelLabels[(size_t) i].setBounds (left + 14 + 24 * i, top + 7, 28, 14);
    }

    trimSlider.setBounds (left + 112, top + 18, 64, 118);
    trimLabel.setBounds (left + 116, top + 7, 56, 14);

    const int side = juce::jmax (0, h - 72);
    // For heights from 72 up the right edge comes out at w - 24 and the bottom at h - 44: with h =
    // 180 the side is 108 and x is w - 132.
    orientationControl.setBounds (w - h + 48, 28, side, side);

    const int centreX = orientationControl.getX() + orientationControl.getWidth() / 2;
    // Both captions are centred 5 px to the right of centreX: -65 + 140 / 2 and -51 + 112 / 2.
    orientationLabel.setBounds (centreX - 65, orientationControl.getBottom() + 4, 140, 15);
    microphoneLabel.setBounds (centreX - 51, top + 7, 112, 14);
}

//==============================================================================
void QuonInputsPanelComponent::drawMeters (juce::Graphics& g) const
{
    for (const auto& meter : meters)
        meter.renderOpenGLGraphics (g);
}

//==============================================================================
void QuonInputsPanelComponent::parameterChanged (const juce::String& paramID, float newValue)
{
    // JUCE calls this on whichever thread sets the parameter, the audio thread included, so it
    // touches no component and only queues.
    parameterFifo.push (paramID, newValue);
}

void QuonInputsPanelComponent::handleParameterEntry (const juce::String& paramID, float value, bool)
{
    // Restores are followed like any other change: the panel writes nothing.
    handleParameterChanged (paramID, value);
}

void QuonInputsPanelComponent::handleParameterChanged (const juce::String& paramID, float value)
{
    if (paramID == ParamIds::inputFormat)
        handleInputFormat (finiteValue (paramID, value));
    else if (paramID == ParamIds::microphoneOrientation)
        handleOrientation (finiteValue (paramID, value));
}

float QuonInputsPanelComponent::finiteValue (const juce::String& paramID, float value) const
{
    // Callers cast the result to int, which is undefined for NaN and infinity; finite values pass
    // unchanged, even out of range, and the handlers check those.
    return std::isfinite (value) ? value : processor.sanitisedValue (paramID, value);
}

void QuonInputsPanelComponent::handleInputFormat (float value)
{
    const int format = (int) value;

    if (! isInputFormat (format))
        return;

    // The snapshots must be taken while the labels still show the old text, so this runs before
    // setInputLabels. A repeat of the current format fades between equal captions.
    for (int i = 0; i < numChannels; ++i)
        fadeLabel (i);

    setInputLabels (format);
}

void QuonInputsPanelComponent::handleOrientation (float value)
{
    const int v = (int) value;

    if (! isOrientation (v))
        return;

    orientationLabel.setText (orientationNames[v], juce::dontSendNotification);

    // The user's drag has the control; the caption follows all the same.
    if (orientationControl.dragging)
        return;

    // Orientations 0, 1 and 2 map to 0, 90 and 180 degrees.
    orientationControl.targetAngle = 90.0f * (float) v;
    orientationControl.storesOnArrival = false;

    if (orientationControl.targetAngle != orientationControl.angle)
        orientationControl.startTimer (MicOrientationControl::timerIntervalMs);
}

void QuonInputsPanelComponent::setInputLabels (int format)
{
    if (! isInputFormat (format))
        return;

    for (int i = 0; i < numChannels; ++i)
        channelLabels[(size_t) i].setText (captionsByFormat[format][i], juce::dontSendNotification);
}

//==============================================================================
void QuonInputsPanelComponent::fadeLabel (int index)
{
    if (index < 0 || index >= numChannels)
        return;

    auto& label = channelLabels[(size_t) index];
    auto& snapshot = labelSnapshots[(size_t) index];

    // At scale 1 the image has the label's size and covers it without stretching.
    snapshot.setImage (label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f),
                       juce::RectanglePlacement::fillDestination);
    // An earlier fade leaves the snapshot transparent or part way there, so it is made opaque
    // again before the new one starts.
    snapshot.setAlpha (1.0f);
    snapshot.setBounds (label.getBounds());
    snapshot.toFront (false);
    snapshot.setVisible (true);
    fader.fadeTo (snapshot, 0.0f);
}

void QuonInputsPanelComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A message also comes when a fade starts, and the four fades share one fader, so hiding waits
    // until none is running. Fades that other components run on a shared fader delay it too.
    if (fader.isAnimating())
        return;

    // At opacity 0 a snapshot still counts as visible to JUCE and lies over its label until
    // hidden.
    for (auto& snapshot : labelSnapshots)
        snapshot.setVisible (false);
}
