// Restores: the scope that marks the changes a load, an undo or redo step or
// a re-post makes, and the undo and redo steps themselves.
#include "processor/PluginProcessor.h"

#include <vector>

BaseAudioProcessor::RestoreScope::RestoreScope (BaseAudioProcessor& ownerIn) : owner (ownerIn)
{
    // Restores run on one thread at a time (the message thread, or the host
    // thread a stuck message thread left a load to), so the first scope
    // names the thread and nested ones only count.
    if (owner.restoreDepth.load (std::memory_order_acquire) == 0)
        owner.restoringThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);

    owner.restoreDepth.fetch_add (1, std::memory_order_acq_rel);
}

BaseAudioProcessor::RestoreScope::~RestoreScope()
{
    if (owner.restoreDepth.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        auto self = juce::Thread::getCurrentThreadId();
        owner.restoringThread.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);
    }
}

bool BaseAudioProcessor::isRestoringState() const noexcept
{
    return restoreDepth.load (std::memory_order_acquire) > 0
           && restoringThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

void BaseAudioProcessor::repostParameters()
{
    const RestoreScope restoring (*this);

    // The parameters, not the tree: the tree lags changes made through the
    // parameter objects until the state object flushes them.
    for (auto* parameter : parametersInHostOrder)
        if (const auto value = currentParameterValue (parameter->paramID))
            parameterChanged (parameter->paramID, *value);
}

bool BaseAudioProcessor::undoStep()
{
    return stepThroughHistory (true);
}

bool BaseAudioProcessor::redoStep()
{
    return stepThroughHistory (false);
}

bool BaseAudioProcessor::stepThroughHistory (bool backwards)
{
    // The history is the message thread's; a step asked for from inside a
    // restore (a listener reacting to one) would nest in it.
    if (! juce::MessageManager::existsAndIsCurrentThread() || restoreDepth.load (std::memory_order_acquire) > 0)
        return false;

    // Queued changes still have follow-up writes to make (a format change
    // recentres the front tilt); they belong to the step being undone.
    applyPendingChangesNow();

    const RestoreScope restoring (*this);

    std::vector<float> before (parametersInHostOrder.size());
    bool changed = false;

    auto takeValues = [this] (std::vector<float>& values) {
        for (size_t i = 0; i < parametersInHostOrder.size(); ++i)
            values[i] = currentParameterValue (parametersInHostOrder[i]->paramID).value_or (0.0f);
    };

    auto differs = [this, &before] {
        for (size_t i = 0; i < parametersInHostOrder.size(); ++i)
            if (currentParameterValue (parametersInHostOrder[i]->paramID).value_or (0.0f) != before[i])
                return true;

        return false;
    };

    // A transaction that changes no value (a tree write the parameter
    // snapped back, a flush of a value already held) is stepped over, so
    // that every key press does something the user sees.
    while (backwards ? undoManager.canUndo() : undoManager.canRedo())
    {
        takeValues (before);

        if (backwards)
            undoManager.undo();
        else
            undoManager.redo();

        if (differs())
        {
            changed = true;
            break;
        }
    }

    // The tree took the history's values, the parameters snapped them to
    // their intervals; the state object's deferred flush would write the
    // snapped ones through the undo manager and lose the redo list.
    alignStateWithParameters();
    return changed;
}
