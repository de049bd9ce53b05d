/*
 * Reads parameters from their raw atomic values and writes them through the state tree, whose
 * property change carries the value on. Both writing functions do nothing when the ID lacks either
 * a tree node or a parameter. They compare with the parameter's own value, because the tree may be
 * behind it.
 */
#include "editor/StateWrites.h"

namespace
{
// The state object's names for a parameter's node.
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

juce::ValueTree nodeOf (juce::AudioProcessorValueTreeState& state, const juce::String& paramID)
{
    return state.state.getChildWithProperty (idProperty, paramID);
}

float treeValueOf (const juce::ValueTree& node)
{
    // Stored as a double and narrowed here: a float survives that round trip exactly, so the
    // callers can compare with == and !=.
    return (float) (double) node.getProperty (valueProperty);
}
} // namespace

namespace StateWrites
{
float currentValue (const juce::AudioProcessorValueTreeState& state, const juce::String& paramID) noexcept
{
    const auto* raw = state.getRawParameterValue (paramID);
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
}

void alignWithCurrentValue (juce::AudioProcessorValueTreeState& state, const juce::String& paramID,
                            juce::UndoManager* undoManager)
{
    auto node = nodeOf (state, paramID);

    if (! node.isValid() || state.getRawParameterValue (paramID) == nullptr)
        return;

    const float current = currentValue (state, paramID);

    if (treeValueOf (node) != current)
        node.setProperty (valueProperty, (double) current, undoManager);
}

bool writeValue (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, float value,
                 juce::UndoManager* undoManager)
{
    auto node = nodeOf (state, paramID);

    if (! node.isValid() || state.getRawParameterValue (paramID) == nullptr)
        return false;

    const float current = currentValue (state, paramID);

    if (current == value)
        return false;

    // Say automation moved the parameter from 3 to 5, the tree still holds 3 and the caller asks
    // for 3. Setting 3 over 3 would notify nobody and leave the parameter at 5, so 5 goes in first
    // and the next write is a real change. With an undo manager both steps are recorded, and
    // undoing them passes through 5.
    if (treeValueOf (node) == value)
        node.setProperty (valueProperty, (double) current, undoManager);

    node.setProperty (valueProperty, (double) value, undoManager);
    return true;
}
} // namespace StateWrites
