// The editor window of one plug-in instance: 750 x 720, fixed, holding one
// QuonMainComponent that covers it. It is the canvas the level meters are
// drawn into.
//
// Keys. Ctrl+Z steps back through the processor's history and Ctrl+Y
// forward (BaseAudioProcessor::undoStep, redoStep), and either key is
// consumed even when there is nothing to step to. Keys are matched by key
// code (case-folded) and by the modifier flags alone: under X11 a Ctrl+Z
// press carries the text character 0x1a, which a comparison with
// KeyPress ('z', ctrl, 'z') would reject. Every other key is left to the
// host.
#pragma once

#include "editor/MeterCanvas.h"
#include "editor/QuonMainComponent.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PelloranByQuonAudioProcessorEditor
    : public juce::AudioProcessorEditor
    , public MeterCanvas
{
public:
    static constexpr int editorWidth = 750;
    static constexpr int editorHeight = 720;

    // What a key press asks of the editor.
    enum class KeyAction
    {
        none,
        undo,
        redo
    };

    explicit PelloranByQuonAudioProcessorEditor (BaseAudioProcessor& processor);
    ~PelloranByQuonAudioProcessorEditor() override;

    // Draws nothing: the main component covers the editor.
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Ctrl (exactly: no Shift, Alt, Command other than Ctrl, nor a mouse
    // button) with the key code 'z' or 'Z' is undo, with 'y' or 'Y' redo;
    // the text character does not count.
    static KeyAction actionFor (const juce::KeyPress& key) noexcept;

    QuonMainComponent mainComponent;
    BaseAudioProcessor* processor = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelloranByQuonAudioProcessorEditor)
};
