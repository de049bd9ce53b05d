// The saved state: the parameter tree with the colour-map index, in the
// framework's ValueTree stream format.
#include "processor/MessageThreadCall.h"
#include "processor/PluginProcessor.h"
#include "processor/StateChunkReader.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier stateType { "PelloranParams" };
const juce::Identifier colourMapProperty { "ColourMapIndex" };
const juce::Identifier parameterNodeType { "PARAM" };
const juce::Identifier parameterIdProperty { "id" };
const juce::Identifier parameterValueProperty { "value" };

constexpr int numColourMaps = 14;

// The child the state object would bind a parameter to: the last one that
// carries its ID.
const StateChunk::StoredChild* boundChildFor (const StateChunk::Contents& loaded, const juce::String& paramID)
{
    for (auto child = loaded.children.rbegin(); child != loaded.children.rend(); ++child)
        if (child->id == paramID)
            return &*child;

    return nullptr;
}

// A stored value as a plain value of the parameter: a number clamped into
// the range, the default for a missing value or one that is no finite
// number. A number nearer to zero than the framework's epsilon is zero: the
// tree takes two such doubles for one value and would keep it where the
// parameter snaps to 0, so the next save would hold what no parameter does.
float plainValueFrom (const StateChunk::StoredChild* child, const juce::RangedAudioParameter& parameter, float defaultValue)
{
    if (child == nullptr || ! child->value.present || ! std::isfinite (child->value.number))
        return defaultValue;

    const double number = std::abs (child->value.number) < std::numeric_limits<double>::epsilon() ? 0.0 : child->value.number;
    const auto& range = parameter.getNormalisableRange();
    return (float) juce::jlimit ((double) range.start, (double) range.end, number);
}
} // namespace

void BaseAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken under the state object's lock, after it has written
    // the values that changed since its last flush. That flush writes the
    // live tree through the undo manager, so it runs on the message thread;
    // everything after it works on the copy alone.
    juce::ValueTree copy;
    MessageThreadCall::runAndWait ([this, &copy] { copy = valueTreeState.copyState(); }, messageThreadPatienceMs);

    for (auto* parameter : parametersInHostOrder)
    {
        auto child = copy.getChildWithProperty (parameterIdProperty, parameter->paramID);

        if (child.isValid() && ! child.hasProperty (parameterValueProperty))
            if (const auto value = currentParameterValue (parameter->paramID))
                child.setProperty (parameterValueProperty, (double) *value, nullptr);
    }

    // Only on the copy: the live tree is not touched from the host's thread.
    copy.setProperty (colourMapProperty, colourMapIndex.load (std::memory_order_relaxed), nullptr);

    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    copy.writeToStream (stream);
}

void BaseAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto loaded = StateChunk::read (data, (size_t) sizeInBytes);

    // Bytes that hold no tree at all change nothing.
    if (! loaded.valid)
        return;

    // The live tree, the parameters' bindings to it and the undo history are
    // the message thread's; the host still finds every value restored when
    // this returns.
    MessageThreadCall::runAndWait ([this, &loaded] { applyLoadedState (loaded); }, messageThreadPatienceMs);
}

void BaseAudioProcessor::applyLoadedState (const StateChunk::Contents& loaded)
{
    {
        // Everything the load changes is a restore: the format changes it
        // brings must not recentre the tilt it brings too, nor write the
        // history it has just emptied.
        const RestoreScope restoring (*this);

        // Replaces the live tree under the state object's lock, binds every
        // parameter to its child and empties the undo history.
        valueTreeState.replaceState (stateFromLoadedTree (loaded));

        if (isAaxLayer())
            writeTrackOutputFormat();

        alignStateWithParameters();

        {
            const juce::ScopedLock records (recordsLock);
            refreshChannelEnables (engineSetup.outformat);
        }

        repostParameters();
        triggerAsyncUpdate();
    }

    restoreColourMap (loaded.colourMapIndex);
}

void BaseAudioProcessor::writeTrackOutputFormat()
{
    // The track's format replaces the saved one without the undo manager:
    // undoing it would set a format the track does not have. The parameter
    // follows the tree as it does for any state value.
    auto child = valueTreeState.state.getChildWithProperty (parameterIdProperty, ParamIds::outputFormat);

    if (child.isValid())
        child.setProperty (parameterValueProperty, (double) GetAaxOutputFormat(), nullptr);
}

juce::ValueTree BaseAudioProcessor::stateFromLoadedTree (const StateChunk::Contents& loaded) const
{
    // Whatever tree a chunk holds is accepted, and read the way the state
    // object binds one: each parameter takes the value of the last child
    // with its ID, its default where that child has no value or there is
    // none. The live tree is then built afresh from those values, in host
    // order: a chunk's broken names, stray children or values that are no
    // numbers never reach the next save, so a saved load loads back the same.
    juce::ValueTree tree (stateType);

    for (auto* parameter : parametersInHostOrder)
    {
        const float value = plainValueFrom (boundChildFor (loaded, parameter->paramID), *parameter, defaultPlainValue (*parameter));

        juce::ValueTree child (parameterNodeType);
        child.setProperty (parameterIdProperty, parameter->paramID, nullptr);
        child.setProperty (parameterValueProperty, (double) value, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void BaseAudioProcessor::alignStateWithParameters()
{
    // A parameter set from the tree snaps to its interval (unless the value
    // is the one it already holds); the tree takes the value the parameter
    // ended with, so that tree, host and engine agree.
    for (auto* parameter : parametersInHostOrder)
    {
        auto child = valueTreeState.state.getChildWithProperty (parameterIdProperty, parameter->paramID);
        const auto value = currentParameterValue (parameter->paramID);

        if (child.isValid() && value.has_value() && (double) child.getProperty (parameterValueProperty) != (double) *value)
            child.setProperty (parameterValueProperty, (double) *value, nullptr);
    }
}

void BaseAudioProcessor::restoreColourMap (const StateChunk::StoredValue& stored)
{
    const double index = stored.present ? stored.number : 0.0;
    colourMapIndex.store (std::isfinite (index) ? (int) juce::jlimit (0.0, (double) (numColourMaps - 1), index) : 0,
                          std::memory_order_relaxed);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyColourMapToViews();
        return;
    }

    juce::MessageManager::callAsync ([processor = selfReference] {
        if (auto* self = processor.get())
            self->applyColourMapToViews();
    });
}
