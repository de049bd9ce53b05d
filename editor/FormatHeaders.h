// The two strips across the top of the editor: a caption ("INPUT",
// "OUTPUT") and the combo box of the input or the output format, attached to
// its parameter.
//
// The attachment maps the parameter to the combo box by item index, so the
// items are added in value order, each with the ID value + 1. It is made
// before the items exist, so its own first update selects nothing; the
// header then selects the parameter's current value (not the state tree's,
// which lags host and attachment changes) without telling anyone, so that
// opening the editor writes no parameter.
//
// Under AAX the processor takes the output format from the host's track:
// the output combo box and its attachment exist but are never shown, and the
// caption still ends where the combo box would begin.
//
// Message thread only.
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class FormatHeader : public juce::Component
{
public:
    // What makes the input and the output header differ.
    struct Description
    {
        const juce::String& parameterID;
        const char* caption;
        juce::StringArray items; // in value order
        int comboRightInset;     // the combo box's x is W minus this
        int labelInsetX;         // the caption's left inset (its top inset is 6)
    };

    static constexpr int comboY = 5;
    static constexpr int comboWidth = 132;
    static constexpr int labelInsetY = 6;

    FormatHeader (BaseAudioProcessor& processor, const Description& description, bool showCombo);
    ~FormatHeader() override;

    // Fills the whole header with Col_PanelBorders.
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label label;
    juce::ComboBox comboBox;
    juce::AudioProcessorValueTreeState::ComboBoxAttachment attachment;

private:
    const int comboRightInset;
    const int labelInsetX;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FormatHeader)
};

// "INPUT" and the input format: "HX-PA9", "B-Format (FuMa)", "B-Format (AmbiX)".
class InputHeader : public FormatHeader
{
public:
    explicit InputHeader (BaseAudioProcessor& processor);
    ~InputHeader() override;
};

// "OUTPUT" and the ten output formats; no combo box under AAX.
class OutputHeader : public FormatHeader
{
public:
    explicit OutputHeader (BaseAudioProcessor& processor);
    ~OutputHeader() override;
};
