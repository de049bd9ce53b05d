/*
 * Builds the header strips from a Description: the base class fills the combo box, picks the
 * current item and lays out both children, while the two subclasses supply only the texts, the
 * insets and whether the combo box shows.
 */
#include "editor/FormatHeaders.h"

#include "editor/StateWrites.h"
#include "processor/ParamIds.h"

#include <cmath>

FormatHeader::FormatHeader (BaseAudioProcessor& processor, const Description& description, bool showCombo)
    : attachment (processor.valueTreeState, description.parameterID, comboBox),
      comboRightInset (description.comboRightInset), labelInsetX (description.labelInsetX)
{
    if (showCombo)
        addAndMakeVisible (comboBox);

    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setText (description.caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::lightgrey);

    for (int value = 0; value < description.items.size(); ++value)
        comboBox.addItem (description.items[value], value + 1);

    const float current = StateWrites::currentValue (processor.valueTreeState, description.parameterID);

    // NaN and infinity have no int value, so they select nothing here. Otherwise value 2 selects
    // index 2, the item with ID 3.
    if (std::isfinite (current))
        comboBox.setSelectedItemIndex ((int) current, juce::dontSendNotification);

    // Holds because paint covers the whole area; JUCE then skips drawing what lies behind.
    setOpaque (true);
}

FormatHeader::~FormatHeader() = default;

void FormatHeader::paint (juce::Graphics& g)
{
    g.fillAll (QuonColourScheme::Col_PanelBorders);
}

void FormatHeader::resized()
{
    const int w = getWidth(), h = getHeight();
    const int comboX = w - comboRightInset;
    comboBox.setBounds (comboX, comboY, comboWidth, juce::jmax (0, h - 2 * comboY));
    // The caption ends where the combo box starts: at width 300 the input header gets comboX 164
    // and a caption 156 wide from x = 8. At width 140 comboX is 4, so the caption moves to x = 4
    // with width 0.
    label.setBounds (juce::jmin (labelInsetX, comboX), labelInsetY, juce::jmax (0, comboX - labelInsetX),
                     juce::jmax (0, h - 2 * labelInsetY));
}

//==============================================================================
InputHeader::InputHeader (BaseAudioProcessor& processor)
    : FormatHeader (processor,
                    { ParamIds::inputFormat, "INPUT", { "HX-PA9", "B-Format (FuMa)", "B-Format (AmbiX)" }, 136, 8 },
                    true)
{
}

InputHeader::~InputHeader() = default;

OutputHeader::OutputHeader (BaseAudioProcessor& processor)
    : FormatHeader (
        processor,
        { ParamIds::outputFormat,
          "OUTPUT",
          { "B-Format (FuMa)", "B-Format (AmbiX)", "Mono", "Stereo", "5.1", "7.1", "5.1.2", "7.1.2", "5.1.4", "7.1.4" },
          140,
          2 },
        processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
{
}

OutputHeader::~OutputHeader() = default;
