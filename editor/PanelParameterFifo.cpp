/*
 * Carries parameter changes from whichever thread reports them to one owner on the message thread.
 * push() filters and queues; the timer's drain() empties the queue into the owner's handler.
 * ownWriteDepth links the two ends: while the owner holds an OwnWriteScope, push() drops what that
 * same thread reports back.
 */
#include "editor/PanelParameterFifo.h"

PanelParameterFifo::PanelParameterFifo (BaseAudioProcessor& processorIn, Owner& ownerIn, int capacity)
    : processor (processorIn), owner (ownerIn),
      queue ((int) processorIn.parametersInHostOrder.size(), juce::jmax (capacity, minimumCapacity)),
      ownerThread (juce::Thread::getCurrentThreadId())
{
    startTimer (drainIntervalMs);
}

PanelParameterFifo::~PanelParameterFifo()
{
    // Stopped before the members go, so that no tick drains a queue being destroyed.
    stopTimer();
}

bool PanelParameterFifo::push (const juce::String& paramID, float value) noexcept
{
    const auto found = processor.parameterIndexById.find (paramID);

    if (found == processor.parameterIndexById.end())
        return false;

    // Only the owner's thread writes inside the scope; the same change from
    // another thread at that moment is someone else's.
    if (isInsideOwnWrite() && juce::Thread::getCurrentThreadId() == ownerThread)
        return false;

    queue.push (found->second, value, processor.isRestoringState());
    return true;
}

int PanelParameterFifo::drain()
{
    // A handler that ran the message loop must not start a second consumer.
    if (draining)
        return 0;

    // Set back on every way out of drain(), also when a handler throws; left true, it would block
    // all later drains.
    const juce::ScopedValueSetter<bool> inDrain (draining, true);
    const auto& parameters = processor.parametersInHostOrder;

    const int handled =
        queue.drain ([this, &parameters] (int index, float value, bool restored)
                     { owner.handleParameterEntry (parameters[(size_t) index]->paramID, value, restored); },
                     queue.getCapacity());

    owner.parameterEntriesHandled();
    return handled;
}

PanelParameterFifo::OwnWriteScope::OwnWriteScope (PanelParameterFifo& fifoIn) noexcept : fifo (fifoIn)
{
    // A count rather than a flag: with nested scopes it runs 1, 2, 1, and push() keeps dropping
    // until the outer scope ends too.
    fifo.ownWriteDepth.fetch_add (1, std::memory_order_relaxed);
}

PanelParameterFifo::OwnWriteScope::~OwnWriteScope()
{
    fifo.ownWriteDepth.fetch_sub (1, std::memory_order_relaxed);
}
