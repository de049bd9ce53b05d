// Allocation counter for real-time tests.
//
// Every test executable links with --wrap for malloc, calloc, realloc, free,
// aligned_alloc and posix_memalign, and this library replaces the global
// operator new/delete. Inside an AllocationScope the calling thread's
// allocations are counted (other threads are not), and the scope can make the
// k-th allocation fail to exercise out-of-memory paths. Counting works in the
// plain and in the ASan+UBSan builds alike, because the wrappers forward to the
// real functions, which the sanitizer runtime intercepts as usual.
#pragma once

#include <cstddef>

namespace testsupport {

struct AllocationCounts {
    long mallocs = 0;
    long callocs = 0;
    long reallocs = 0;
    long alignedAllocs = 0; // aligned_alloc and posix_memalign
    long operatorNews = 0;  // every global operator new
    long frees = 0;         // free and operator delete of non-null pointers
    long failed = 0;        // allocations refused by fault injection

    long allocations() const { return mallocs + callocs + reallocs + alignedAllocs + operatorNews; }
};

// Counts the calling thread's allocations while alive. Scopes nest: an inner
// scope sees only its own allocations, the outer one sees both.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Makes the k-th allocation from now on (1-based) return null (operator
    // new throws std::bad_alloc). 0 switches injection off.
    void failAllocation(long k);

    // Total successful allocations in this scope.
    long allocations() const;
    // Successful allocations minus frees: 0 when everything obtained inside
    // the scope has been released again.
    long liveBlocks() const;
    AllocationCounts counts() const;

private:
    AllocationCounts start_;
    AllocationScope* outer_;
    long failAt_ = 0;
};

// Calls fn() with allocation k failing, for k = 1, 2, ... until fn() succeeds
// without any injected failure, and hands every attempt to check(k, result,
// scope). Returns the number of attempts. fn returns true on success.
template <typename Fn, typename Check> long forEachAllocationFailure(Fn&& fn, Check&& check, long limit = 10000) {
    for (long k = 1; k <= limit; ++k) {
        AllocationScope scope;
        scope.failAllocation(k);
        bool ok = fn();
        bool injected = scope.counts().failed > 0;
        check(k, ok, scope);
        if (!injected) return k;
    }
    return limit;
}

} // namespace testsupport
