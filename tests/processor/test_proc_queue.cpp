// The parameter queue on its own: order, overflow into the per-parameter
// slots, newest value winning, the restored mark riding with each value,
// many producers against one consumer, and no allocation on the producing
// side.
#include "processor/ParameterChangeQueue.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Change = std::pair<int, float>;

std::vector<Change> drainAll (ParameterChangeQueue& queue, int maxEntries = 1 << 20)
{
    std::vector<Change> changes;
    queue.drain ([&changes] (int index, float value) { changes.emplace_back (index, value); }, maxEntries);
    return changes;
}
} // namespace

TEST (ParameterQueue, DeliversInPushOrder)
{
    ParameterChangeQueue queue (5, 128);
    EXPECT_EQ (queue.getCapacity(), 128);
    EXPECT_TRUE (queue.isIdle());

    std::vector<Change> pushed;
    for (int i = 0; i < 100; ++i)
    {
        pushed.emplace_back (i % 5, (float) i);
        EXPECT_TRUE (queue.push (i % 5, (float) i));
    }

    EXPECT_FALSE (queue.isIdle());
    EXPECT_EQ (drainAll (queue), pushed);
    EXPECT_TRUE (queue.isIdle());
    EXPECT_TRUE (drainAll (queue).empty());
}

TEST (ParameterQueue, CapacityIsAPowerOfTwo)
{
    EXPECT_EQ (ParameterChangeQueue (1, 1000).getCapacity(), 1024);
    EXPECT_EQ (ParameterChangeQueue (1, 0).getCapacity(), 2);
    EXPECT_EQ (ParameterChangeQueue (1, 3).getCapacity(), 4);
}

TEST (ParameterQueue, IndicesOutsideTheRangeAreIgnored)
{
    ParameterChangeQueue queue (3, 8);
    EXPECT_TRUE (queue.push (-1, 1.0f));
    EXPECT_TRUE (queue.push (3, 1.0f));
    EXPECT_TRUE (queue.isIdle());
    EXPECT_TRUE (drainAll (queue).empty());
}

// A full ring sends each further change to its parameter's slot, which keeps
// the newest value and is applied after the queued entries.
TEST (ParameterQueue, OverflowKeepsTheNewestValuePerParameter)
{
    ParameterChangeQueue queue (3, 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (queue.push (0, (float) i));

    EXPECT_FALSE (queue.push (1, 10.0f));
    EXPECT_FALSE (queue.push (1, 11.0f));
    EXPECT_FALSE (queue.push (2, 20.0f));
    EXPECT_FALSE (queue.push (0, 99.0f));

    const std::vector<Change> expected { { 0, 0.0f }, { 0, 1.0f }, { 0, 2.0f }, { 0, 3.0f },
                                         { 0, 99.0f }, { 1, 11.0f }, { 2, 20.0f } };
    EXPECT_EQ (drainAll (queue), expected);
    EXPECT_TRUE (queue.isIdle());
}

// Entries left in the ring behind a newer slot value are stale and dropped;
// a change pushed after the slot was taken is newer and applied.
TEST (ParameterQueue, StaleEntriesNeverOvertakeANewerValue)
{
    ParameterChangeQueue queue (2, 4);

    for (int i = 1; i <= 4; ++i)
        queue.push (0, (float) i);
    EXPECT_FALSE (queue.push (0, 9.0f));

    // Two entries, then the slot.
    const std::vector<Change> first { { 0, 1.0f }, { 0, 2.0f }, { 0, 9.0f } };
    EXPECT_EQ (drainAll (queue, 2), first);

    // 3 and 4 are older than 9.
    queue.push (1, 5.0f);
    const std::vector<Change> second { { 1, 5.0f } };
    EXPECT_EQ (drainAll (queue), second);

    queue.push (0, 10.0f);
    const std::vector<Change> third { { 0, 10.0f } };
    EXPECT_EQ (drainAll (queue), third);
}

TEST (ParameterQueue, PushingAllocatesNothingFullOrNot)
{
    ParameterChangeQueue queue (51, 64);
    testsupport::AllocationScope scope;

    for (int i = 0; i < 10000; ++i)
        queue.push (i % 51, (float) i);

    EXPECT_EQ (scope.allocations(), 0);
}

// Producers race each other and the consumer through a small ring: every
// parameter's values arrive strictly increasing, and each ends at its last.
TEST (ParameterQueue, ManyProducersOneConsumer)
{
    constexpr int producers = 4;
    constexpr int parametersEach = 3;
    constexpr int values = 20000;
    constexpr int numParameters = producers * parametersEach;

    ParameterChangeQueue queue (numParameters, 64);
    std::vector<float> last ((size_t) numParameters, 0.0f);
    std::vector<int> outOfOrder ((size_t) numParameters, 0);
    std::atomic<int> running { producers };

    auto consume = [&] {
        queue.drain (
            [&] (int index, float value) {
                if (value <= last[(size_t) index])
                    ++outOfOrder[(size_t) index];
                last[(size_t) index] = value;
            },
            queue.getCapacity());
    };

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&queue, &running, p] {
            for (int v = 1; v <= values; ++v)
                for (int k = 0; k < parametersEach; ++k)
                    queue.push (p * parametersEach + k, (float) v);
            --running;
        });

    while (running.load() > 0)
        consume();

    for (auto& thread : threads)
        thread.join();

    consume();
    consume();

    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (outOfOrder[(size_t) i], 0) << i;
        EXPECT_EQ (last[(size_t) i], (float) values) << i;
    }
    EXPECT_TRUE (queue.isIdle());
}

//==============================================================================
// The restored mark travels with its own value, through the ring and the
// overflow slots alike.
namespace
{
struct Marked
{
    int index;
    float value;
    bool restored;

    bool operator== (const Marked& other) const
    {
        return index == other.index && value == other.value && restored == other.restored;
    }
};

std::ostream& operator<< (std::ostream& out, const Marked& m)
{
    return out << "(" << m.index << ", " << m.value << ", " << (m.restored ? "restored" : "edited") << ")";
}

std::vector<Marked> drainMarked (ParameterChangeQueue& queue, int maxEntries = 1 << 20)
{
    std::vector<Marked> changes;
    queue.drain ([&changes] (int index, float value, bool restored) { changes.push_back ({ index, value, restored }); },
                 maxEntries);
    return changes;
}
} // namespace

TEST (ParameterQueue, TheMarkTravelsWithItsValue)
{
    struct Case
    {
        const char* name;
        int capacity;
        std::vector<Marked> pushed;
        std::vector<Marked> delivered;
    };

    const Case cases[] = {
        { "ring, in order", 8, { { 1, 10, true }, { 2, 20, false }, { 1, 11, false } },
          { { 1, 10, true }, { 2, 20, false }, { 1, 11, false } } },
        { "ring, marks alternate", 8, { { 0, 1, false }, { 0, 2, true }, { 0, 3, false }, { 0, 4, true } },
          { { 0, 1, false }, { 0, 2, true }, { 0, 3, false }, { 0, 4, true } } },
        // A full ring of two: the rest go to the slots, each keeping the
        // mark of its newest value.
        { "overflow, the newest edited", 2, { { 0, 1, false }, { 0, 2, false }, { 1, 10, true }, { 1, 11, false } },
          { { 0, 1, false }, { 0, 2, false }, { 1, 11, false } } },
        { "overflow, the newest restored", 2, { { 0, 1, false }, { 0, 2, false }, { 1, 10, false }, { 1, 11, true } },
          { { 0, 1, false }, { 0, 2, false }, { 1, 11, true } } },
        { "overflow, a value of the ring's parameter", 2, { { 2, 1, true }, { 2, 2, true }, { 2, 3, false } },
          { { 2, 1, true }, { 2, 2, true }, { 2, 3, false } } },
        { "overflow, two slots with their own marks", 2,
          { { 0, 1, false }, { 0, 2, false }, { 1, 10, true }, { 2, 20, false }, { 1, 12, true }, { 2, 21, true } },
          { { 0, 1, false }, { 0, 2, false }, { 1, 12, true }, { 2, 21, true } } },
        // Out of range: ignored, mark and all.
        { "outside the range", 8, { { -1, 5, true }, { 3, 5, true }, { 0, 5, true } }, { { 0, 5, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParameterChangeQueue queue (3, c.capacity);
        for (const auto& change : c.pushed)
            queue.push (change.index, change.value, change.restored);

        EXPECT_EQ (drainMarked (queue), c.delivered);
        EXPECT_TRUE (queue.isIdle());
    }

    // The two-argument push is an edit; the two-argument drain still works.
    ParameterChangeQueue queue (2, 4);
    queue.push (1, 3.0f);
    EXPECT_EQ (drainMarked (queue), (std::vector<Marked> { { 1, 3.0f, false } }));
    queue.push (1, 4.0f, true);
    EXPECT_EQ (drainAll (queue), (std::vector<Change> { { 1, 4.0f } }));
}

TEST (ParameterQueue, MarkedPushesAllocateNothing)
{
    ParameterChangeQueue queue (51, 64);
    testsupport::AllocationScope scope;

    for (int i = 0; i < 10000; ++i)
        queue.push (i % 51, (float) i, i % 3 == 0);

    EXPECT_EQ (scope.allocations(), 0);
}

// As ManyProducersOneConsumer, with every even value marked: each value
// arrives with its own mark, through the ring or the slots.
TEST (ParameterQueue, ManyProducersOneConsumerWithMarks)
{
    constexpr int producers = 4;
    constexpr int parametersEach = 3;
    constexpr int values = 20000;
    constexpr int numParameters = producers * parametersEach;

    ParameterChangeQueue queue (numParameters, 64);
    std::vector<float> last ((size_t) numParameters, 0.0f);
    std::vector<int> outOfOrder ((size_t) numParameters, 0);
    std::vector<int> wrongMarks ((size_t) numParameters, 0);
    std::vector<int> delivered ((size_t) numParameters, 0);
    std::atomic<int> running { producers };

    auto consume = [&] {
        queue.drain (
            [&] (int index, float value, bool restored) {
                if (value <= last[(size_t) index])
                    ++outOfOrder[(size_t) index];
                if (restored != (((int) value % 2) == 0))
                    ++wrongMarks[(size_t) index];
                last[(size_t) index] = value;
                ++delivered[(size_t) index];
            },
            queue.getCapacity());
    };

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&queue, &running, p] {
            for (int v = 1; v <= values; ++v)
                for (int k = 0; k < parametersEach; ++k)
                    queue.push (p * parametersEach + k, (float) v, v % 2 == 0);
            --running;
        });

    while (running.load() > 0)
        consume();

    for (auto& thread : threads)
        thread.join();

    consume();
    consume();

    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (outOfOrder[(size_t) i], 0) << i;
        EXPECT_EQ (wrongMarks[(size_t) i], 0) << i;
        EXPECT_GT (delivered[(size_t) i], 0) << i;
        EXPECT_EQ (last[(size_t) i], (float) values) << i;
    }
    EXPECT_TRUE (queue.isIdle());
}
