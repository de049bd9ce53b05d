// Multichannel circular buffers: a randomised model test against a deque,
// the sizing rules, the engine's hop loop, and the failure paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "abdec/common/vz_circbuf.h"
#include "tests/support/alloc_counter.h"

using testsupport::AllocationScope;

namespace {

// Compares every byte of the record, padding included, so it holds only after the whole struct was
// cleared, not just its named fields.
bool isZeroed(const vz_circbuf& cb) {
    vz_circbuf zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&cb, &zero, sizeof cb) == 0;
}

// Free and filled must split the capacity exactly, and both indices must stay strictly below it,
// so an index that reaches the end has to wrap to 0. With capacity 0 no index could be below the
// limit, so that part is skipped.
void expectInvariant(const vz_circbuf& cb) {
    EXPECT_EQ(cb.free + cb.filled, cb.capacity);
    if (cb.capacity > 0) {
        EXPECT_LT(cb.read, cb.capacity);
        EXPECT_LT(cb.write, cb.capacity);
    }
}

} // namespace

TEST(Circbuf, InitRefusals) {
    vz_circbuf cb;
    // The pattern gives the record known contents, so the comparison below shows that a refused
    // init writes nothing to it.
    std::memset(&cb, 0x77, sizeof cb);
    vz_circbuf before = cb;
    EXPECT_EQ(vz_circbuf_init(nullptr, 1, 8, 0), EINVAL);
    // One past each limit: 21 channels where 20 are accepted, then a pre-fill of 9 in a capacity
    // of 8.
    EXPECT_EQ(vz_circbuf_init(&cb, 21, 8, 0), EINVAL);
    EXPECT_EQ(vz_circbuf_init(&cb, 2, 8, 9), EINVAL);
    EXPECT_EQ(std::memcmp(&cb, &before, sizeof cb), 0);
    // Both limits are inclusive: 20 channels, and a pre-fill that fills the buffer completely.
    ASSERT_EQ(vz_circbuf_init(&cb, 20, 8, 8), 0);
    vz_circbuf_destroy(&cb);
}

TEST(Circbuf, PrefillIsReadFirstAndAddressesTheEndOfTheBlock) {
    vz_circbuf cb;
    // With capacity 12 and 4 pre-filled zeros, reading starts at 12 - 4 = 8 and writing at 0. The
    // first write region is therefore the 8 samples in front of the pre-fill, in one piece.
    ASSERT_EQ(vz_circbuf_init(&cb, 3, 12, 4), 0);
    float* ptrs[3];
    EXPECT_EQ(vz_circbuf_readN(&cb, ptrs), 4);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(ptrs[c], cb.data[c] + 8);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ptrs[c][i], 0.0f);
    }
    EXPECT_EQ(vz_circbuf_writeN(&cb, ptrs), 8);
    EXPECT_EQ(ptrs[0], cb.data[0]);
    // The channels lie back to back in one block, 12 samples apart, and the pointer after the last
    // used channel is null.
    EXPECT_EQ(cb.data[1], cb.data[0] + 12);
    EXPECT_EQ(cb.data[2], cb.data[0] + 24);
    EXPECT_EQ(cb.data[3], nullptr);
    vz_circbuf_destroy(&cb);
}

TEST(Circbuf, PushToFullThenRangeErrorChangesNothing) {
    vz_circbuf cb;
    ASSERT_EQ(vz_circbuf_init(&cb, 1, 8, 0), 0);
    // One sample longer than the buffer, so the arrays can serve the requests of 9 and a refusal
    // can only come from the fill level.
    std::vector<float> x(9, 1.0f);
    float* ch[1] = {x.data()};
    EXPECT_EQ(vz_circbuf_pushN(&cb, ch, 8), 0);
    EXPECT_EQ(cb.free, 0u);
    // Taken while the buffer is full. Both refusals below must leave the record identical to this
    // copy, indices and counts included.
    vz_circbuf before = cb;
    EXPECT_EQ(vz_circbuf_pushN(&cb, ch, 1), ERANGE);
    EXPECT_EQ(std::memcmp(&cb, &before, sizeof cb), 0);

    std::vector<float> out(9, -5.0f);
    float* och[1] = {out.data()};
    EXPECT_EQ(vz_circbuf_popN(&cb, och, 9), ERANGE);
    EXPECT_EQ(std::memcmp(&cb, &before, sizeof cb), 0);
    EXPECT_EQ(out[0], -5.0f); // a refused pop leaves the caller's arrays alone
    vz_circbuf_destroy(&cb);
}

TEST(Circbuf, CapacityZero) {
    vz_circbuf cb;
    // A capacity of zero is a valid set-up, not an error: requests for 0 samples succeed, and a
    // request for even one is out of range in both directions.
    ASSERT_EQ(vz_circbuf_init(&cb, 2, 0, 0), 0);
    float x[2] = {1, 2};
    float* ch[2] = {x, x};
    vz_circbuf before = cb;
    EXPECT_EQ(vz_circbuf_pushN(&cb, ch, 0), 0);
    EXPECT_EQ(vz_circbuf_popN(&cb, ch, 0), 0);
    EXPECT_EQ(vz_circbuf_pushN(&cb, ch, 1), ERANGE);
    EXPECT_EQ(vz_circbuf_popN(&cb, ch, 1), ERANGE);
    EXPECT_EQ(std::memcmp(&cb, &before, sizeof cb), 0);
    vz_circbuf_destroy(&cb);
}

TEST(Circbuf, NullArguments) {
    // A marker address that is compared but not dereferenced. It must survive the queries on a
    // null buffer, which shows that they return 0 without writing the pointer array.
    float* ptrs[1] = {reinterpret_cast<float*>(0x1)};
    EXPECT_EQ(vz_circbuf_pushN(nullptr, nullptr, 1), EINVAL);
    EXPECT_EQ(vz_circbuf_popN(nullptr, nullptr, 1), EINVAL);
    EXPECT_EQ(vz_circbuf_readN(nullptr, ptrs), 0);
    EXPECT_EQ(vz_circbuf_writeN(nullptr, ptrs), 0);
    EXPECT_EQ(ptrs[0], reinterpret_cast<float*>(0x1));
    vz_circbuf cb;
    ASSERT_EQ(vz_circbuf_init(&cb, 1, 4, 2), 0);
    // The buffer holds 2 samples and has room for 2, yet both queries report 0 when there is
    // nowhere to put the pointers.
    EXPECT_EQ(vz_circbuf_readN(&cb, nullptr), 0);
    EXPECT_EQ(vz_circbuf_writeN(&cb, nullptr), 0);
    vz_circbuf_destroy(&cb);
    vz_circbuf_destroy(&cb); // twice is harmless
    EXPECT_TRUE(isZeroed(cb));
    vz_circbuf_destroy(nullptr);
    vz_circbuf_destroy2(nullptr, nullptr);
}

// Random pushes, pops (copying or advance-only) and region queries against a
// deque per channel, with pre-fill and wrap-around.
TEST(Circbuf, RandomisedAgainstDequeModel) {
    // A fixed seed makes a failing sequence repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        size_t channels = rng() % 4 + 1;
        // Round 0 draws a capacity of 0 to 36, later rounds 1 to 37, so only the first round can
        // meet an empty buffer. The pre-fill may be anything up to and including the capacity.
        size_t capacity = rng() % 37 + (round == 0 ? 0 : 1);
        size_t prefill = capacity == 0 ? 0 : rng() % (capacity + 1);
        vz_circbuf cb;
        ASSERT_EQ(vz_circbuf_init(&cb, channels, capacity, prefill), 0);
        // The pre-fill is readable as zeros, so each model queue starts with that many zeros.
        std::vector<std::deque<float>> model(channels, std::deque<float>(prefill, 0.0f));
        float next = 1.0f;

        for (int op = 0; op < 400; ++op) {
            // Reaches up to capacity + 2, so some requests cannot be met whatever the fill level.
            size_t n = rng() % (capacity + 3);
            // Two of the four kinds push and one pops, which drives the buffer towards full and
            // makes refusals and wrap-around frequent.
            int kind = rng() % 4;
            // The extra element is a guard behind the n samples, and it also gives the refusal
            // check an element 0 to look at when n is 0.
            std::vector<std::vector<float>> bufs(channels, std::vector<float>(n + 1, -1.0f));
            std::vector<float*> ptrs(channels);
            for (size_t c = 0; c < channels; ++c) ptrs[c] = bufs[c].data();
            // One operation in three passes no arrays and only moves the indices.
            bool copy = rng() % 3 != 0;

            if (kind == 0 || kind == 1) { // push
                // The offset of 1000 per channel exposes swapped channels. The values are whole
                // numbers far below 2^24, since 400 pushes of at most 39 samples stay under 16000,
                // so float holds them exactly.
                for (size_t c = 0; c < channels; ++c)
                    for (size_t i = 0; i < n; ++i) bufs[c][i] = next + float(c) * 1000.0f + float(i);
                int r = vz_circbuf_pushN(&cb, copy ? ptrs.data() : nullptr, n);
                // Taken from the model rather than the record, so a wrong count in the buffer
                // cannot hide itself.
                size_t room = capacity - model[0].size();
                if (n > room) {
                    EXPECT_EQ(r, ERANGE);
                } else {
                    ASSERT_EQ(r, 0);
                    // An advance-only push adds samples of unknown content. NaN stands for them in
                    // the model, so they count towards the fill level but are not compared.
                    for (size_t c = 0; c < channels; ++c)
                        for (size_t i = 0; i < n; ++i) model[c].push_back(copy ? bufs[c][i] : NAN);
                }
                // Moves on after a refused push as well, so values that leaked in from it would
                // not match those of the next push.
                next += float(n);
            } else if (kind == 2) { // pop
                int r = vz_circbuf_popN(&cb, copy ? ptrs.data() : nullptr, n);
                if (n > model[0].size()) {
                    EXPECT_EQ(r, ERANGE);
                    for (size_t c = 0; c < channels; ++c) EXPECT_EQ(bufs[c][0], -1.0f);
                } else {
                    ASSERT_EQ(r, 0);
                    for (size_t c = 0; c < channels; ++c) {
                        for (size_t i = 0; i < n; ++i) {
                            float want = model[c].front();
                            model[c].pop_front();
                            // Advance-only pushes leave whatever was there; skip those.
                            if (copy && !std::isnan(want)) {
                                ASSERT_EQ(bufs[c][i], want);
                            }
                        }
                        if (copy) {
                            EXPECT_EQ(bufs[c][n], -1.0f); // nothing past n
                        }
                    }
                }
            } else { // regions
                std::vector<float*> rp(channels, nullptr), wp(channels, nullptr);
                int readable = vz_circbuf_readN(&cb, rp.data());
                int writable = vz_circbuf_writeN(&cb, wp.data());
                // A region ends at the fill level or at the end of the storage, whichever comes
                // first. With capacity 10, read index 8 and 5 samples filled, only 2 are readable
                // in one piece.
                EXPECT_EQ(size_t(readable), std::min(cb.filled, cb.capacity - cb.read));
                EXPECT_EQ(size_t(writable), std::min(cb.free, cb.capacity - cb.write));
                for (size_t c = 0; c < channels; ++c) {
                    for (int i = 0; i < readable; ++i)
                        if (!std::isnan(model[c][i])) {
                            ASSERT_EQ(rp[c][i], model[c][i]);
                        }
                    if (capacity > 0) {
                        EXPECT_EQ(wp[c], cb.data[c] + cb.write);
                    }
                }
            }
            // Channel 0 can stand for all of them because every operation moves the channels
            // together.
            ASSERT_EQ(cb.filled, model[0].size());
            expectInvariant(cb);
        }
        vz_circbuf_destroy(&cb);
        EXPECT_TRUE(isZeroed(cb));
    }
}

TEST(Circbuf, SmartSizing) {
    struct Case {
        size_t block, hop;
        int flag;
        // With the flag set, capacity is the block rounded up to whole hops plus one hop, and the
        // pre-fill is one hop: 512 at hop 441 gives 882 + 441 = 1323. Without it, a block of whole
        // hops needs no pre-fill, and a block of 160 that divides the hop of 480 needs 480 - 160 =
        // 320. Where neither divides the other, as in 512 and 441, the result is the flagged one.
        size_t capacity, prefill;
    } cases[] = {
        {512, 441, 1, 1323, 441}, {441, 441, 1, 882, 441},  {441, 441, 0, 441, 0}, {160, 480, 0, 480, 320},
        {960, 480, 0, 960, 0},    {512, 441, 0, 1323, 441}, {1, 480, 1, 960, 480}, {0, 480, 1, 480, 480},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.block << "/" << k.hop << " flag " << k.flag);
        vz_circbuf in, out;
        size_t cap = 0, pre = 0;
        ASSERT_EQ(vz_circbuf_smartinit2(&in, &out, 4, 12, k.block, k.hop, k.flag, &cap, &pre), 0);
        EXPECT_EQ(cap, k.capacity);
        EXPECT_EQ(pre, k.prefill);
        EXPECT_EQ(in.capacity, k.capacity);
        // Only the output side starts with the pre-fill; the input side starts empty at the same
        // capacity.
        EXPECT_EQ(in.filled, 0u);
        EXPECT_EQ(out.filled, k.prefill);
        EXPECT_EQ(in.channels, 4u);
        EXPECT_EQ(out.channels, 12u);
        vz_circbuf_destroy2(&in, &out);
    }
}

// The records handed in may hold anything: a refusal must zero them without
// freeing what they point at.
TEST(Circbuf, SmartInitRefusalsZeroBothRecords) {
    vz_circbuf in, out;
    std::memset(&in, 0xA5, sizeof in);
    std::memset(&out, 0xA5, sizeof out);
    EXPECT_EQ(vz_circbuf_smartinit2(&in, &out, 4, 4, 512, 0, 1, nullptr, nullptr), EINVAL);
    EXPECT_TRUE(isZeroed(in) && isZeroed(out));
    std::memset(&in, 0xA5, sizeof in);
    // A block of 0 is refused without the flag, though the sizing table accepts it with the flag
    // set.
    EXPECT_EQ(vz_circbuf_smartinit2(&in, &out, 4, 4, 0, 480, 0, nullptr, nullptr), EINVAL);
    EXPECT_TRUE(isZeroed(in));
    std::memset(&in, 0xA5, sizeof in);
    EXPECT_EQ(vz_circbuf_smartinit2(&in, nullptr, 4, 4, 512, 480, 1, nullptr, nullptr), EINVAL);
    EXPECT_TRUE(isZeroed(in));
    // Too many channels first for the input buffer, then for the output one. In the second case
    // the input request alone is valid, so the count of live blocks shows that nothing stays
    // allocated for it.
    for (int which = 0; which < 2; ++which) {
        std::memset(&in, 0xA5, sizeof in);
        std::memset(&out, 0xA5, sizeof out);
        AllocationScope scope;
        EXPECT_EQ(
            vz_circbuf_smartinit2(&in, &out, which == 0 ? 21 : 4, which == 0 ? 4 : 21, 512, 480, 1, nullptr, nullptr),
            EINVAL);
        EXPECT_TRUE(isZeroed(in) && isZeroed(out));
        EXPECT_EQ(scope.liveBlocks(), 0);
    }
}

TEST(Circbuf, InjectedOutOfMemoryZeroesBothAndLeaksNothing) {
    // Fails the first allocation, then the second. For k = 2 the first has already succeeded and
    // must be released again before the call returns.
    for (long k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        vz_circbuf in, out;
        std::memset(&in, 0x33, sizeof in);
        std::memset(&out, 0x33, sizeof out);
        AllocationScope scope;
        scope.failAllocation(k);
        EXPECT_EQ(vz_circbuf_smartinit2(&in, &out, 4, 12, 512, 441, 1, nullptr, nullptr), ENOMEM);
        EXPECT_TRUE(isZeroed(in));
        EXPECT_TRUE(isZeroed(out));
        EXPECT_EQ(scope.liveBlocks(), 0);
    }
}

// The engine interface's use: push a block, process whole hops straight in
// the regions (advance-only), pop a block. With the pre-fill flag set this
// never fails for any block length up to blocksize, and the output is the
// input delayed by one hop.
TEST(Circbuf, FlaggedSizingNeverFailsInTheHopLoop) {
    std::mt19937 rng(99);
    for (size_t hop : {441u, 480u, 110u}) {
        for (size_t blocksize : {1u, 64u, 441u, 512u, 2048u}) {
            SCOPED_TRACE(testing::Message() << "hop " << hop << " block " << blocksize);
            vz_circbuf in, out;
            size_t pre = 0;
            ASSERT_EQ(vz_circbuf_smartinit2(&in, &out, 1, 1, blocksize, hop, 1, nullptr, &pre), 0);
            std::vector<float> x(blocksize), y(blocksize);
            float* xp[1] = {x.data()};
            float* yp[1] = {y.data()};
            long t = 0, tout = 0;
            // Opened after the set-up, so it counts only what the hop loop allocates.
            AllocationScope scope;
            for (int call = 0; call < 300; ++call) {
                size_t n = rng() % (blocksize + 1);
                // The input counts up from 1, so a zero in the output can only be pre-fill. At
                // most 300 * 2048 samples are sent, which float still represents exactly.
                for (size_t i = 0; i < n; ++i) x[i] = float(t + long(i) + 1);
                ASSERT_EQ(vz_circbuf_pushN(&in, xp, n), 0);
                t += long(n);
                // Moves as many whole hops as input and output allow. The capacity is a whole
                // number of hops, and the input's read index and the output's write index move by
                // hops alone, so no hop is split by the end of the storage.
                for (;;) {
                    float* r[1];
                    float* w[1];
                    if (size_t(vz_circbuf_readN(&in, r)) < hop || size_t(vz_circbuf_writeN(&out, w)) < hop) break;
                    std::memcpy(w[0], r[0], hop * sizeof(float));
                    // The samples were copied between the regions already, so both calls get no
                    // arrays and only move the indices.
                    ASSERT_EQ(vz_circbuf_popN(&in, nullptr, hop), 0);
                    ASSERT_EQ(vz_circbuf_pushN(&out, nullptr, hop), 0);
                }
                // After t input samples the output has received one hop of pre-fill plus the whole
                // hops within t, which is more than t. With hop 441 and t = 512 that is 882
                // samples, so n can always be popped.
                ASSERT_EQ(vz_circbuf_popN(&out, yp, n), 0);
                for (size_t i = 0; i < n; ++i, ++tout) {
                    // With a hop of 441, outputs 0 to 440 are the pre-fill and output 441 is the
                    // first input value, 1.
                    float want = tout < long(hop) ? 0.0f : float(tout - long(hop) + 1);
                    ASSERT_EQ(y[i], want) << "sample " << tout;
                }
            }
            EXPECT_EQ(scope.allocations(), 0);
            vz_circbuf_destroy2(&in, &out);
        }
    }
}
