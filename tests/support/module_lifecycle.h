// The life-cycle contract of the engine's modules, stated once as two typed
// suites over a module's traits. A module's test file defines its traits M
// and instantiates both:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Lifecycle, ModuleLifecycle, M);
//   INSTANTIATE_TYPED_TEST_SUITE_P(RealTime, ModuleRealTime, M);
//
// Lifecycle
//   AllocRefusalsAllocateAndPrintNothing: every row of M::allocRows()
//     returns its code and prints nothing; a success obtains
//     M::kAllocations blocks, a refusal none and leaves the block as
//     M::clearedAfterRefusal describes; _done then leaves no block behind.
//   EachFailedAllocationReleasesEverything: with allocation k failing, for
//     k = 1, 2, ... until none fails (M::kAllocations + 1 attempts), _alloc
//     returns VZ_ERR_ALLOC, keeps no block, prints nothing and leaves the
//     block cleared; the clean run keeps M::kAllocations blocks, which
//     _done releases.
//   InitRefusalsPrintTheirLineAndChangeNothing: every row of M::initRows(),
//     on a block that has worked for a while, returns its code, prints
//     exactly its line and leaves the block (records and arrays) and the
//     configuration byte for byte as they were; _init on a zeroed block
//     gives M::zeroedInit().
//   DoneIsSafeOnZeroedFailedAndReleasedBlocks: _done on a zeroed block,
//     twice after every failed allocation and twice after a release, and
//     with null records, leaves no block behind; _init on the released
//     block gives M::releasedInit().
// RealTime
//   ThousandHopsNeitherAllocateNorPrint: 1000 hops of M::Workload allocate
//     nothing and print nothing.
//
// Traits M provide:
//   Block, Cfg                  the module's records (Block: state and
//                               buffers; default-constructed = zeroed)
//   kAllocations                blocks one successful _alloc obtains
//   AllocRow, allocRows()       argument rows for _alloc with their codes
//   alloc(Block&, row), alloc(Block&)   _alloc with a row's arguments / the
//                               module's usual 48 kHz geometry
//   allocRowHolds(Block&, row)  the module's own checks of a row's result
//   clearedAfterRefusal(Block&) what a refused _alloc leaves
//   ownsNothing(Block&)         every array pointer null
//   zero(Block&)                back to a zeroed block (no release)
//   done(Block&), doneWithNullRecords(Block&)
//   InitRow, initRows()         argument rows for _init with code and line
//   working(Block&)             a block that has been set up and has run
//   refusedCfg(Block&)          a configuration a successful _init would change
//   arrange(Block&, Cfg&, row)  a row's changes to the block or the
//                               configuration before the call
//   init(Block&, Cfg&, row), init(Block&, Cfg&)
//   snapshot(Block&)            the records' and the arrays' bytes
//   zeroedInit(), releasedInit()  {code, line} of _init on those blocks
//   afterRelease(Block&)        the module's own checks of a released block
//   Workload                    hop(int), check(): the real-time load
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "abdec/vz_abdec_records.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"

namespace modtest {

// What an _init call is expected to give.
struct InitOutcome {
    int code;
    const char* line;
};

// Bytes of trivially copyable records and of float arrays, appended in
// order: what "left untouched" compares.
class Bytes {
public:
    template <typename T> Bytes& add(const T& record) {
        static_assert(std::is_trivially_copyable<T>::value, "records only");
        const auto* p = reinterpret_cast<const unsigned char*>(&record);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
        return *this;
    }
    Bytes& add(const float* p, size_t n) {
        if (p == nullptr) {
            bytes_.push_back(0xEE); // a null array differs from any content
            return *this;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        bytes_.insert(bytes_.end(), b, b + n * sizeof(float));
        return *this;
    }
    bool operator==(const Bytes& o) const { return bytes_ == o.bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// Defaults for the optional traits.
template <typename Block, typename Cfg> struct TraitsBase {
    template <typename Row> static bool allocRowHolds(const Block&, const Row&) { return true; }
    template <typename Row> static void arrange(Block&, Cfg&, const Row&) {}
    static void afterRelease(Block&) {}
};

template <typename M> class ModuleLifecycle : public testing::Test {};
TYPED_TEST_SUITE_P(ModuleLifecycle);

TYPED_TEST_P(ModuleLifecycle, AllocRefusalsAllocateAndPrintNothing) {
    using M = TypeParam;
    for (const auto& row : M::allocRows()) {
        SCOPED_TRACE(row.what);
        typename M::Block b;
        int rc = 0;
        long allocations = -1, live = -1;
        bool cleared = true, holds = false;
        std::string err;
        {
            testsupport::StderrCapture capture;
            {
                testsupport::AllocationScope scope;
                rc = M::alloc(b, row);
                allocations = scope.allocations();
                if (rc != VZ_OK) cleared = M::clearedAfterRefusal(b);
                holds = M::allocRowHolds(b, row);
                M::done(b);
                live = scope.liveBlocks();
            }
            err = capture.text();
        }
        EXPECT_TRUE(holds);
        EXPECT_EQ(rc, row.code);
        EXPECT_EQ(err, "");
        EXPECT_EQ(allocations, rc == VZ_OK ? M::kAllocations : 0);
        EXPECT_TRUE(cleared);
        EXPECT_EQ(live, 0);
    }
}

TYPED_TEST_P(ModuleLifecycle, EachFailedAllocationReleasesEverything) {
    using M = TypeParam;
    typename M::Block b;
    long attempts = 0;
    for (long k = 1; k <= M::kAllocations + 1; ++k) {
        M::zero(b);
        int rc = 0;
        long failed = -1, liveAfterCall = -1, liveAfterRelease = -1;
        bool cleared = true, releasedAll = false;
        std::string err;
        {
            testsupport::StderrCapture capture;
            {
                testsupport::AllocationScope scope;
                scope.failAllocation(k);
                rc = M::alloc(b);
                failed = scope.counts().failed;
                liveAfterCall = scope.liveBlocks();
                if (failed > 0) cleared = M::clearedAfterRefusal(b);
                M::done(b);
                liveAfterRelease = scope.liveBlocks();
                releasedAll = M::ownsNothing(b);
            }
            err = capture.text();
        }
        ++attempts;
        SCOPED_TRACE(testing::Message() << "allocation " << k << " failing");
        EXPECT_EQ(err, "");
        EXPECT_EQ(liveAfterRelease, 0);
        EXPECT_TRUE(releasedAll);
        if (failed > 0) {
            EXPECT_EQ(rc, VZ_ERR_ALLOC);
            EXPECT_EQ(liveAfterCall, 0);
            EXPECT_TRUE(cleared);
        } else {
            EXPECT_EQ(rc, VZ_OK);
            EXPECT_EQ(liveAfterCall, M::kAllocations);
            break;
        }
    }
    EXPECT_EQ(attempts, M::kAllocations + 1);
}

TYPED_TEST_P(ModuleLifecycle, InitRefusalsPrintTheirLineAndChangeNothing) {
    using M = TypeParam;
    for (const auto& row : M::initRows()) {
        SCOPED_TRACE(row.what);
        typename M::Block b;
        M::working(b);
        typename M::Cfg cfg = M::refusedCfg(b);
        M::arrange(b, cfg, row);
        const Bytes before = M::snapshot(b);
        const Bytes cfgBefore = Bytes().add(cfg);
        int rc = 0;
        const std::string err = testsupport::captureStderr([&] { rc = M::init(b, cfg, row); });
        EXPECT_EQ(rc, row.code);
        EXPECT_EQ(err, row.line);
        EXPECT_TRUE(M::snapshot(b) == before) << "the block changed";
        EXPECT_TRUE(Bytes().add(cfg) == cfgBefore) << "the configuration changed";
    }
    SCOPED_TRACE("zeroed block");
    typename M::Block zeroed;
    typename M::Cfg cfg = M::refusedCfg(zeroed);
    int rc = 0;
    const std::string err = testsupport::captureStderr([&] { rc = M::init(zeroed, cfg); });
    EXPECT_EQ(rc, M::zeroedInit().code);
    EXPECT_EQ(err, M::zeroedInit().line);
}

TYPED_TEST_P(ModuleLifecycle, DoneIsSafeOnZeroedFailedAndReleasedBlocks) {
    using M = TypeParam;
    typename M::Block b;
    long live = -1;
    {
        testsupport::AllocationScope scope;
        M::done(b); // zeroed
        for (long k = 1; k <= M::kAllocations; ++k) {
            int rc = 0;
            {
                testsupport::AllocationScope failing;
                failing.failAllocation(k);
                rc = M::alloc(b);
            }
            EXPECT_EQ(rc, VZ_ERR_ALLOC) << "allocation " << k << " failing";
            M::done(b); // failed
            M::done(b);
        }
        EXPECT_EQ(M::alloc(b), VZ_OK);
        M::done(b);
        M::done(b); // released twice
        M::doneWithNullRecords(b);
        EXPECT_TRUE(M::ownsNothing(b));
        live = scope.liveBlocks();
    }
    EXPECT_EQ(live, 0);
    M::afterRelease(b);
    typename M::Cfg cfg = M::refusedCfg(b);
    int rc = 0;
    const std::string err = testsupport::captureStderr([&] { rc = M::init(b, cfg); });
    EXPECT_EQ(rc, M::releasedInit().code);
    EXPECT_EQ(err, M::releasedInit().line);
}

REGISTER_TYPED_TEST_SUITE_P(ModuleLifecycle, AllocRefusalsAllocateAndPrintNothing,
                            EachFailedAllocationReleasesEverything, InitRefusalsPrintTheirLineAndChangeNothing,
                            DoneIsSafeOnZeroedFailedAndReleasedBlocks);

template <typename M> class ModuleRealTime : public testing::Test {};
TYPED_TEST_SUITE_P(ModuleRealTime);

TYPED_TEST_P(ModuleRealTime, ThousandHopsNeitherAllocateNorPrint) {
    using M = TypeParam;
    typename M::Workload load;
    long allocations = -1;
    std::string err;
    {
        testsupport::StderrCapture capture;
        {
            testsupport::AllocationScope scope;
            for (int hop = 0; hop < 1000; ++hop) load.hop(hop);
            allocations = scope.allocations();
        }
        err = capture.text();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(err, "");
    load.check();
}

REGISTER_TYPED_TEST_SUITE_P(ModuleRealTime, ThousandHopsNeitherAllocateNorPrint);

} // namespace modtest
