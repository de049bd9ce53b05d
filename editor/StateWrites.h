// How the editor writes parameters: through the "value" property of the
// parameter's "PARAM" child in the state tree, so that the write reaches the
// processor, the host and every listener at once and, through the undo
// manager, the history.
//
// The tree lags the parameters: changes made through the parameter objects
// (host automation, attachments) reach it only when the state object's timer
// flushes them, 20 to 500 ms later. These writes read the parameters'
// current values instead of the tree, and bring the tree in line first
// where a write would otherwise be lost in it.
//
// Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace StateWrites
{
// The parameter's current plain value; 0 for an unknown ID.
float currentValue (const juce::AudioProcessorValueTreeState& state, const juce::String& paramID) noexcept;

// Puts the parameter's current value into its state value when the tree
// still holds another one, through `undoManager` (null: outside the
// history). The state object's later flush of it then writes nothing.
void alignWithCurrentValue (juce::AudioProcessorValueTreeState& state, const juce::String& paramID,
                            juce::UndoManager* undoManager);

// Gives the parameter `value` through its state value, unless it holds that
// value already. When the tree holds `value` while the parameter does not
// (the tree lags), the current value goes into the tree first, or the write
// would change nothing. Returns whether it wrote.
bool writeValue (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, float value,
                 juce::UndoManager* undoManager);
} // namespace StateWrites
