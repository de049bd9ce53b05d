// A sound-field view that records every call the processor makes into it:
// which call, the table size it found, the colour map it was given, the
// thread, and whether the processor's two locks were free at that moment.
//
// The lock probe asks a second thread to tryEnter recordsLock and the
// callback lock and joins it inside the call: a lock held by the calling
// thread (both are re-entrant) shows as taken. It means something only
// where no other thread takes those locks; race tests switch it off.
//
// A test registers the view by setting topViewComponent or
// sideViewComponent to it, and clears the pointer before the view goes.
#pragma once

#include "processor/PluginProcessor.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace proctest
{
class RecordingView : public SoundFieldView
{
public:
    enum class Kind
    {
        createPolars,
        makeElevationPaths,
        rebuildColourMap
    };

    struct Call
    {
        Kind kind = Kind::createPolars;
        int numBeams = 0;
        int colourMap = -1;
        bool onMessageThread = false;
        std::thread::id thread;
        bool recordsLockFree = false;
        bool callbackLockFree = false;
    };

    explicit RecordingView (BaseAudioProcessor& processorIn, bool probeLocksIn = true)
        : processor (processorIn), probeLocks (probeLocksIn)
    {
    }

    void createPolars() override { record (Kind::createPolars, -1); }
    void makeElevationPaths() override { record (Kind::makeElevationPaths, -1); }
    void rebuildColourMap (int index) override { record (Kind::rebuildColourMap, index); }

    std::vector<Call> calls() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

    std::vector<Call> callsOf (Kind kind) const
    {
        std::vector<Call> found;
        for (const auto& call : calls())
            if (call.kind == kind)
                found.push_back (call);
        return found;
    }

    int count (Kind kind) const { return (int) callsOf (kind).size(); }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.clear();
    }

    // Called at the start of every recorded call, on the caller's thread.
    std::function<void (Kind)> onCall;

private:
    void record (Kind kind, int colourMap)
    {
        if (onCall != nullptr)
            onCall (kind);

        Call call;
        call.kind = kind;
        call.numBeams = numBeams;
        call.colourMap = colourMap;
        call.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        call.thread = std::this_thread::get_id();

        if (probeLocks)
        {
            std::thread probe ([this, &call] {
                call.recordsLockFree = processor.recordsLock.tryEnter();
                if (call.recordsLockFree)
                    processor.recordsLock.exit();

                call.callbackLockFree = processor.getCallbackLock().tryEnter();
                if (call.callbackLockFree)
                    processor.getCallbackLock().exit();
            });
            probe.join();
        }

        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back (call);
    }

    BaseAudioProcessor& processor;
    const bool probeLocks;
    mutable std::mutex mutex;
    std::vector<Call> recorded;
};

// Registers a view for its own lifetime.
class ScopedViewRegistration
{
public:
    ScopedViewRegistration (SoundFieldView*& slotIn, SoundFieldView& view) : slot (slotIn) { slot = &view; }
    ~ScopedViewRegistration() { slot = nullptr; }

private:
    SoundFieldView*& slot;
};
} // namespace proctest
