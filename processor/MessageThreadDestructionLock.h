// Keeps the message thread out of an object while the object is destroyed.
//
// A host may destroy a plug-in on a thread of its own while the message
// thread is inside, or about to enter, one of the object's timer callbacks,
// its asynchronous update or a call it posted: the LV2 wrapper deletes its
// instance without any lock (the VST3 wrapper holds the message manager's
// lock itself). Stopping a timer or cancelling an update from another thread
// does not wait for a callback that is already running.
//
// A class derives from this first, so that it is destroyed last, and each of
// its destructors calls lockMessageThread() before anything else. From then
// on until the whole object is gone the message thread waits between two
// messages, so nothing the destructors stop or cancel can be running, and
// nothing runs afterwards. On the message thread itself, or on a thread that
// already holds the message manager's lock, the call costs nothing.
#pragma once

#include <juce_events/juce_events.h>

#include <optional>

class MessageThreadDestructionLock
{
protected:
    MessageThreadDestructionLock() = default;
    ~MessageThreadDestructionLock() = default;

    // Destructors only. Blocks until the message thread is between two
    // messages; later calls do nothing.
    void lockMessageThread()
    {
        if (! lock.has_value())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadDestructionLock)
};
