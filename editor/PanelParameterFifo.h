// The way parameter changes reach a panel: from the state object's listener
// callback, on any thread (hosts automate on the audio thread), to the
// panel's handler on the message thread.
//
// push() maps the ID to the parameter's host index and queues (index, value,
// restored mark) in a preallocated lock-free ParameterChangeQueue, the
// processor's own kind: it allocates nothing, takes no lock and makes no
// system call. The mark is processor.isRestoringState() on the pushing
// thread: true for the changes of a state load, an undo or redo step or a
// re-post. When the queue is full the newest value of each parameter is kept.
//
// A 10 ms timer on the message thread calls drain(), which hands the entries
// to the owner in push order as (paramID, value, restored), then tells the
// owner the drain is over. Tests call drain() directly.
//
// OwnWriteScope: while the owner writes its own reactions on the message
// thread, the changes those writes report back on that thread are dropped,
// so a panel never handles its own writes. Changes from other threads are
// queued all the same.
#pragma once

#include "processor/ParameterChangeQueue.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>

class PanelParameterFifo : private juce::Timer
{
public:
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // One queued change, in order; message thread.
        virtual void handleParameterEntry (const juce::String& paramID, float value, bool restored) = 0;
        // After every drain, with or without entries.
        virtual void parameterEntriesHandled() {}
    };

    static constexpr int minimumCapacity = 256;
    static constexpr int drainIntervalMs = 10;

    // Message thread; starts the timer.
    PanelParameterFifo (BaseAudioProcessor& processor, Owner& owner, int capacity = minimumCapacity);
    ~PanelParameterFifo() override;

    // Any thread. Unknown IDs are ignored. Returns whether the change was
    // queued (false: an unknown ID, or the owner's own write).
    bool push (const juce::String& paramID, float value) noexcept;

    // Message thread: hands every queued change to the owner. Returns how many.
    int drain();

    // True when nothing waits (a push in progress elsewhere may not show yet).
    bool isIdle() const noexcept { return queue.isIdle(); }
    int getCapacity() const noexcept { return queue.getCapacity(); }

    // Message thread: the owner's own writes, for its lifetime. Scopes nest.
    class OwnWriteScope
    {
    public:
        explicit OwnWriteScope (PanelParameterFifo& fifo) noexcept;
        ~OwnWriteScope();

    private:
        PanelParameterFifo& fifo;

        JUCE_DECLARE_NON_COPYABLE (OwnWriteScope)
    };

    bool isInsideOwnWrite() const noexcept { return ownWriteDepth.load (std::memory_order_relaxed) > 0; }

private:
    void timerCallback() override { drain(); }

    BaseAudioProcessor& processor;
    Owner& owner;
    ParameterChangeQueue queue;
    // The thread that built the FIFO: the message thread.
    const juce::Thread::ThreadID ownerThread;
    std::atomic<int> ownWriteDepth { 0 };
    bool draining = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelParameterFifo)
};
