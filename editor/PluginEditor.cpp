/*
 * Gives its one child the whole window and turns two key presses into history steps. keyPressed()
 * asks actionFor(), which depends on the key alone, and calls the processor only for undo or redo.
 * For any other key it returns false, which leaves the press unconsumed.
 */
#include "editor/PluginEditor.h"

PelloranByQuonAudioProcessorEditor::PelloranByQuonAudioProcessorEditor (BaseAudioProcessor& processorIn)
    : juce::AudioProcessorEditor (processorIn), mainComponent (processorIn)
{
    processor = &processorIn;
    addAndMakeVisible (mainComponent);
    // Must follow addAndMakeVisible: setting the size runs resized(), and the main component lays
    // out its children only when it finds this editor among its parents.
    setSize (editorWidth, editorHeight);
    setWantsKeyboardFocus (true);
}

PelloranByQuonAudioProcessorEditor::~PelloranByQuonAudioProcessorEditor() = default;

void PelloranByQuonAudioProcessorEditor::paint (juce::Graphics&) {}

void PelloranByQuonAudioProcessorEditor::resized()
{
    mainComponent.setBounds (0, 0, getWidth(), getHeight());
}

PelloranByQuonAudioProcessorEditor::KeyAction
    PelloranByQuonAudioProcessorEditor::actionFor (const juce::KeyPress& key) noexcept
{
    // The raw flags: Ctrl and nothing else, no mouse button either.
    if (key.getModifiers().getRawFlags() != juce::ModifierKeys::ctrlModifier)
        return KeyAction::none;

    // Both cases of each letter are listed, because the key code may arrive as either.
    switch (key.getKeyCode())
    {
        case 'z':
        case 'Z':
            return KeyAction::undo;
        case 'y':
        case 'Y':
            return KeyAction::redo;
        default:
            return KeyAction::none;
    }
}

bool PelloranByQuonAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    switch (actionFor (key))
    {
        case KeyAction::undo:
            processor->undoStep();
            return true;
        case KeyAction::redo:
            processor->redoStep();
            return true;
        case KeyAction::none:
            break;
    }

    return false;
}
