// The test support itself: the allocation counter must see allocations made
// inside the engine library, and fault injection must reach them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

#include "abdec/common/vz_circbuf.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/stderr_capture.h"

using testsupport::AllocationScope;

namespace {
// Keeps the compiler from eliding an allocation whose result is unused.
void* keep(void* p) {
    asm volatile("" : : "g"(p) : "memory");
    return p;
}
} // namespace

TEST(AllocationCounter, CountsAndFailsCallocInsideEngine) {
    vz_circbuf cb;
    {
        AllocationScope scope;
        ASSERT_EQ(vz_circbuf_init(&cb, 2, 16, 0), 0);
        EXPECT_EQ(scope.counts().callocs, 1);
        vz_circbuf_destroy(&cb);
        EXPECT_EQ(scope.liveBlocks(), 0);
    }
    {
        AllocationScope scope;
        scope.failAllocation(1);
        EXPECT_EQ(vz_circbuf_init(&cb, 2, 16, 0), ENOMEM);
        EXPECT_EQ(scope.counts().failed, 1);
        EXPECT_EQ(scope.allocations(), 0);
    }
}

TEST(AllocationCounter, CountsEveryKindOnThisThreadOnly) {
    AllocationScope scope;
    void* a = keep(std::malloc(8));
    void* b = keep(std::realloc(a, 64));
    void* c = keep(std::aligned_alloc(32, 64));
    void* d = nullptr;
    int rc = posix_memalign(&d, 32, 64);
    keep(d);
    int* e = static_cast<int*>(keep(new int(3)));
    delete e;
    std::free(b);
    std::free(c);
    std::free(d);
    auto n = scope.counts();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(n.mallocs, 1);
    EXPECT_EQ(n.reallocs, 1);
    EXPECT_EQ(n.alignedAllocs, 2);
    EXPECT_EQ(n.operatorNews, 1);
    EXPECT_EQ(scope.liveBlocks(), 0);
}

TEST(AllocationCounter, NestedScopesAndInjectedNewFailure) {
    AllocationScope outer;
    {
        AllocationScope inner;
        inner.failAllocation(2);
        void* first = keep(std::malloc(4));
        EXPECT_NE(first, nullptr);
        EXPECT_THROW(keep(new int(1)), std::bad_alloc);
        std::free(first);
        EXPECT_EQ(inner.allocations(), 1);
    }
    void* later = keep(std::malloc(4)); // injection ended with the inner scope
    EXPECT_NE(later, nullptr);
    std::free(later);
    EXPECT_EQ(outer.allocations(), 2);
}

TEST(StderrCapture, SeesStdioAndRawWrites) {
    std::string text = testsupport::captureStderr([] {
        std::fprintf(stderr, "one %d\n", 1);
        ssize_t w = write(2, "two\n", 4);
        (void)w;
    });
    EXPECT_EQ(text, "one 1\ntwo\n");
}

// The capture file goes to the test's temporary folder, never to a fixed one:
// a folder that does not exist makes the capture give up.
TEST(StderrCaptureDeathTest, WritesIntoTheTemporaryFolderItIsGiven) {
    for (const char* variable : {"TEST_TMPDIR", "TMPDIR"}) {
        EXPECT_DEATH(
            {
                unsetenv("TEST_TMPDIR");
                setenv(variable, "/nonexistent-abdec-folder", 1);
                testsupport::StderrCapture capture;
            },
            "")
            << variable;
    }
    // Starting a capture allocates nothing, so it may open inside an
    // allocation scope.
    testsupport::AllocationScope scope;
    testsupport::StderrCapture capture;
    EXPECT_EQ(scope.allocations(), 0);
}

TEST(ScopedFlushDenormals, FlushesSubnormalResults) {
    volatile float tiny = std::numeric_limits<float>::min();
    {
        testsupport::ScopedFlushDenormals ftz;
        volatile float half = tiny * 0.5f;
        EXPECT_EQ(half, 0.0f);
    }
    volatile float half = tiny * 0.5f;
    EXPECT_GT(half, 0.0f);
}
