// The parameter queue on its own: order, overflow into the per-parameter
// slots, newest value winning, many producers against one consumer, and no
// allocation on the producing side.
#include "processor/ParameterChangeQueue.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <atomic>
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
