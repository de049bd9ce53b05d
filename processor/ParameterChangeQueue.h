// Parameter changes on their way from any thread to the message thread.
//
// Hosts deliver automation on the audio thread, where nothing may allocate,
// lock or wait. Producers push (parameter index, plain value, restored mark)
// into a fixed ring of cells preallocated at construction (a bounded
// multi-producer queue after D. Vyukov: one compare-and-swap per push, no
// locks). A single consumer, the message thread, drains it.
//
// The mark says that the change re-applies a value that was restored (a state
// load, an undo or redo step, a re-post) rather than edited; it travels with
// its own value, so the consumer can tell the two apart whenever the change
// is drained.
//
// Nothing is lost when the ring is full: the change goes into a per-parameter
// overflow slot that always keeps the newest value of its parameter, with
// that value's mark. Every change carries a ticket from one counter, and the
// consumer never applies a value older than the last one it applied for that
// parameter, so a slot applied after the queued entries cannot be overtaken by
// a stale entry and the newest value always wins.
//
// Thread rules: push from any thread, concurrently; drain from one thread at
// a time only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

class ParameterChangeQueue
{
public:
    // numParameters: valid indices are 0..numParameters-1. capacity: cells
    // in the ring, rounded up to a power of two (at least 2).
    ParameterChangeQueue (int numParameters, int capacity);

    // Any thread; never blocks, allocates or fails. Returns false when the
    // ring was full and the change went to the parameter's overflow slot.
    // Indices outside the range are ignored (returns true).
    bool push (int index, float value, bool restored) noexcept;
    bool push (int index, float value) noexcept { return push (index, value, false); }

    // Consumer only. Hands at most maxEntries queued changes in push order,
    // then every waiting overflow value, to apply, skipping any value older
    // than one already applied for its parameter. apply takes (index, value,
    // restored), or (index, value) where the mark does not matter. Returns
    // the number of changes applied.
    template <typename Apply>
    int drain (Apply&& apply, int maxEntries)
    {
        int applied = 0;
        Entry entry;

        for (int i = 0; i < maxEntries && pop (entry); ++i)
            if (acceptNewer (entry.index, entry.ticket))
            {
                deliver (apply, entry.index, entry.value, entry.restored);
                ++applied;
            }

        if (overflowPending.exchange (false, std::memory_order_acquire))
            for (int index = 0; index < numParameters; ++index)
            {
                float value = 0.0f;
                bool restored = false;
                std::uint64_t ticket = 0;

                if (takeOverflow (index, value, restored, ticket) && acceptNewer (index, ticket))
                {
                    deliver (apply, index, value, restored);
                    ++applied;
                }
            }

        return applied;
    }

    int getCapacity() const noexcept { return (int) (mask + 1); }
    int getNumParameters() const noexcept { return numParameters; }

    // True when no queued entry and no overflow value is waiting (a push in
    // progress on another thread may not be visible yet).
    bool isIdle() const noexcept;

private:
    struct Entry
    {
        int index = 0;
        float value = 0.0f;
        bool restored = false;
        std::uint64_t ticket = 0;
    };

    template <typename Apply>
    static void deliver (Apply& apply, int index, float value, bool restored)
    {
        if constexpr (std::is_invocable_v<Apply&, int, float, bool>)
            apply (index, value, restored);
        else
            apply (index, value);
    }

    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Entry entry;
    };

    std::uint64_t takeTicket() noexcept;
    bool pop (Entry& entry) noexcept;
    void storeOverflow (int index, float value, bool restored, std::uint64_t ticket) noexcept;
    bool takeOverflow (int index, float& value, bool& restored, std::uint64_t& ticket) noexcept;
    bool acceptNewer (int index, std::uint64_t ticket) noexcept;

    const int numParameters;
    const std::uint64_t mask;
    std::unique_ptr<Cell[]> cells;
    // Per parameter, one word so that a value never travels with another
    // change's mark: the low 31 bits of the ticket in bits 33..63, the mark
    // in bit 32, the value's bits in the lower half; 0 = empty (tickets whose
    // low 31 bits are 0 are never handed out, so a waiting slot is never 0).
    std::unique_ptr<std::atomic<std::uint64_t>[]> overflow;
    std::unique_ptr<std::uint64_t[]> lastApplied; // consumer only

    alignas (64) std::atomic<std::uint64_t> enqueuePosition { 0 };
    alignas (64) std::atomic<std::uint64_t> nextTicket { 1 };
    alignas (64) std::atomic<bool> overflowPending { false };
    alignas (64) std::atomic<std::uint64_t> dequeuePosition { 0 }; // written by the consumer only
};
