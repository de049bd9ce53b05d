// The outputs panel's strips: one per loudspeaker pair, and the B-format strip.
#include "editor/OutputsPanel.h"
#include "editor/StateWrites.h"
#include "processor/ParameterValues.h"

using ChannelStrip = QuonOutputsPanelComponent::ChannelStrip;
using BFormatChannelStrip = QuonOutputsPanelComponent::BFormatChannelStrip;

namespace
{
// Products in single precision, truncated towards zero.
int scaled (float fraction, int width, float offset = 0.0f)
{
    // The offset is added before the truncation, so fractions are dropped only once: 0.35 of 75
    // with an offset of -7 is 19.25, which gives 19.
    return (int) (fraction * (float) width + offset);
}

// The text box behind a level: the pair's colour at 40 % (each channel
// truncated), a little less saturated.
juce::Colour textBoxColourFor (juce::Colour colour)
{
    // A colour of (201, 101, 52) becomes (80, 40, 20) before the saturation step; alpha is kept.
    const auto darker = juce::Colour ((juce::uint8) (int) ((float) colour.getRed() * 0.4f),
                                      (juce::uint8) (int) ((float) colour.getGreen() * 0.4f),
                                      (juce::uint8) (int) ((float) colour.getBlue() * 0.4f), colour.getAlpha());
    return darker.withMultipliedSaturation (0.85f);
}

// QuonLookAndFeel::getSliderLayout sets its own width of 44 px and adds 2 px to the height, so
// under that look and feel this width does not decide the size on screen.
constexpr int levelTextBoxWidth = 128;
constexpr int levelTextBoxHeight = 14;
} // namespace

//==============================================================================
ChannelStrip::ChannelStrip (BaseAudioProcessor& processorIn, juce::String name, MeterIds left, MeterIds right,
                            juce::String levelIdIn, juce::Colour colour, juce::String soloIdIn, juce::String muteIdIn)
    : leftMeter (processorIn, left), rightMeter (processorIn, right),
      levelAttachment (processorIn.valueTreeState, levelIdIn, levelSlider),
      muteButton (processorIn.valueTreeState, muteIdIn),
      soloAttachment (processorIn.valueTreeState, soloIdIn, soloButton), processor (processorIn), levelId (levelIdIn),
      soloId (soloIdIn), muteId (muteIdIn)
{
    nameLabel.setText (name, juce::dontSendNotification);

    addAndMakeVisible (nameLabel);
    // Children added later lie in front. The slider follows the meters, so it gets the mouse where
    // their bounds overlap.
    addAndMakeVisible (leftMeter);
    // A strip with no right meter id still owns and lays out rightMeter, but never shows it.
    if (right > 0)
        addAndMakeVisible (rightMeter);
    addAndMakeVisible (levelSlider);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (muteButton);

    levelSlider.setSliderStyle (juce::Slider::LinearVertical);
    levelSlider.setColour (juce::Slider::trackColourId, colour);
    levelSlider.setColour (juce::Slider::textBoxBackgroundColourId, textBoxColourFor (colour));
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, levelTextBoxWidth, levelTextBoxHeight);
    // QuonLookAndFeel looks for this exact ID to draw the 0 dB tick at half height. With another
    // string the tick would vanish.
    levelSlider.setComponentID ("ChannelGain");
    // The parameter's current value: the tree lags host changes.
    levelSlider.setValue (StateWrites::currentValue (processor.valueTreeState, levelId), juce::dontSendNotification);

    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    soloButton.setButtonText ("S");
    soloButton.setClickingTogglesState (true);
    soloButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x26));
    soloButton.setColour (juce::TextButton::buttonOnColourId, QuonColourScheme::Col_SoloButtons);
    soloButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    soloButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    soloButton.setComponentID ("MS");
    soloButton.addListener (this);

    muteButton.setButtonText ("M");
    muteButton.setColour (juce::TextButton::buttonColourId, juce::Colours::white.withAlpha ((juce::uint8) 0));
    muteButton.setColour (juce::TextButton::buttonOnColourId, QuonColourScheme::Col_MuteButtons);
    muteButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    muteButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    muteButton.setComponentID ("MS");

    // The solo attachment set the button before the strip listened to it.
    updateMuteEnablement (isSoloOn());
}

ChannelStrip::~ChannelStrip()
{
    // The strip stops listening in the destructor body, while soloButton still exists.
    soloButton.removeListener (this);
}

void ChannelStrip::paint (juce::Graphics&) {}

void ChannelStrip::resized()
{
    const int w = getWidth();

    nameLabel.setBounds (0, 7, w, 14);
    // The slider ends at y 136, so the buttons below it sit at 138. In a strip 100 px wide the
    // slider covers x 15 to 79, and the meters at 23 and 40 lie within its bounds.
    levelSlider.setBounds (scaled (0.15f, w), 18, 64, 118);
    leftMeter.setBounds (scaled (0.235f, w), 30, 3, 76);
    rightMeter.setBounds (scaled (0.4f, w), 30, 3, 76);
    // The offset of -7 is half the 15 px button, rounded down, which centres the buttons at about
    // 35 % and 65 % of the width.
    soloButton.setBounds (scaled (0.35f, w, -7.0f), levelSlider.getBottom() + 2, 15, 15);
    muteButton.setBounds (scaled (0.65f, w, -7.0f), levelSlider.getBottom() + 2, 15, 15);
}

bool ChannelStrip::isSoloOn() const noexcept
{
    return StateWrites::currentValue (processor.valueTreeState, soloId) > 0.5f;
}

void ChannelStrip::buttonClicked (juce::Button* button)
{
    // A click has toggled the button before the attachment passes it on to
    // the parameter, and an update from the parameter has set it: either
    // way the button's state is the one the parameter has or is about to get.
    if (button == &soloButton)
        updateMuteEnablement (soloButton.getToggleState());
}

void ChannelStrip::updateMuteEnablement (bool soloIsOn)
{
    // Mute can be used only while the strip is enabled, not locked and not soloed. The solo state
    // is passed in because buttonClicked may know it before the parameter does.
    muteButton.setEnabled (stripEnabled && ! soloAndMuteLocked && ! soloIsOn);
}

void ChannelStrip::enable (bool shouldBeEnabled, bool resetSoloAndMute)
{
    // The reset goes through the undo manager, so it can be undone. It stands before the
    // enablement below, which depends on the solo state.
    if (resetSoloAndMute)
    {
        auto& state = processor.valueTreeState;
        StateWrites::writeValue (state, soloId, 0.0f, state.undoManager);
        StateWrites::writeValue (state, muteId, (float) MuteOff, state.undoManager);
    }

    stripEnabled = shouldBeEnabled;
    nameLabel.setEnabled (shouldBeEnabled);
    levelSlider.setEnabled (shouldBeEnabled);
    updateMuteEnablement (isSoloOn());
    soloButton.setEnabled (shouldBeEnabled && ! soloAndMuteLocked);
    // Both meters are switched, even when the right one is not shown. The flag is published on its
    // own, so relaxed order is enough.
    leftMeter.active.store (shouldBeEnabled, std::memory_order_relaxed);
    rightMeter.active.store (shouldBeEnabled, std::memory_order_relaxed);
}

// The lock is kept apart from stripEnabled, so each survives changes to the other: unlocking a
// disabled strip leaves its buttons disabled. The level slider and the meters are not affected.
void ChannelStrip::lockSoloAndMute (bool shouldBeLocked)
{
    soloAndMuteLocked = shouldBeLocked;
    updateMuteEnablement (isSoloOn());
    soloButton.setEnabled (stripEnabled && ! soloAndMuteLocked);
}

//==============================================================================
BFormatChannelStrip::BFormatChannelStrip (BaseAudioProcessor& processorIn)
    : meter1 (processorIn, LeftOutputMeter), meter2 (processorIn, RightOutputMeter),
      meter3 (processorIn, LsOutputMeter), meter4 (processorIn, RsOutputMeter), processor (processorIn)
{
    for (auto* label : { &label1, &label2, &label3, &label4 })
        addAndMakeVisible (label);

    for (auto* meter : { &meter1, &meter2, &meter3, &meter4 })
        addAndMakeVisible (meter);

    for (auto* label : { &label1, &label2, &label3, &label4 })
        label->setJustificationType (juce::Justification::centred);

    // Gives the copy a valid value before alphaChanged is first called.
    publishedAlpha.store (getAlpha(), std::memory_order_relaxed);
}

BFormatChannelStrip::~BFormatChannelStrip() = default;

void BFormatChannelStrip::paint (juce::Graphics&) {}

void BFormatChannelStrip::resized()
{
    const int w = getWidth();
    const float fractions[] = { 0.2f, 0.4f, 0.6f, 0.8f };
    BarGraphComponentValue* meters[] = { &meter1, &meter2, &meter3, &meter4 };
    juce::Label* labels[] = { &label1, &label2, &label3, &label4 };

    for (int i = 0; i < 4; ++i)
    {
        // The offset of -1.5 is half the meter's width, which centres the bars at 20, 40, 60 and
        // 80 % of the strip.
        meters[i]->setBounds (scaled (fractions[i], w, -1.5f), 30, 3, 76);
        // Each label is as wide as the whole strip but centred on its meter, so labels overlap and
        // may start left of the strip. At a width of 104 the first meter is at 19 and its label at
        // -32; only the centred text has to fit.
        labels[i]->setBounds (meters[i]->getX() + meters[i]->getWidth() / 2 - w / 2, 7, w, 14);
    }
}

void BFormatChannelStrip::alphaChanged()
{
    // The atomic copy lets the opacity be read without calling into the component. It has to be
    // refreshed here, or readers would keep the old value.
    publishedAlpha.store (getAlpha(), std::memory_order_relaxed);
    juce::Component::alphaChanged();
}

void BFormatChannelStrip::setLabels (juce::String labels)
{
    juce::StringArray tokens;
    // The text is split at full stops, so "A.B" labels the first two meters. Missing parts read as
    // empty strings and clear the remaining labels, and parts after the fourth are ignored.
    tokens.addTokens (labels, ".", "");

    juce::Label* targets[] = { &label1, &label2, &label3, &label4 };

    for (int i = 0; i < 4; ++i)
        targets[i]->setText (tokens[i], juce::dontSendNotification);
}
