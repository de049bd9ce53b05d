/*
 * Counts each thread's heap calls and can refuse a chosen one, by standing between the program's
 * allocation calls and the real allocator. A wrapper or operator new first asks admit, which
 * counts or refuses the attempt, and only an admitted one goes on to a __real_ function; releases
 * pass through noteFree. The totals live in one thread-local state and are not reset when a scope
 * opens: a scope remembers where they stood and reports the difference. Scopes on a thread must
 * therefore close in the reverse order of opening.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

extern "C" {
// The linker's --wrap option binds these names to the real allocator, so calls through them bypass
// the counting below.
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void __real_free(void*);
void* __real_aligned_alloc(size_t, size_t);
int __real_posix_memalign(void**, size_t, size_t);
}

namespace testsupport {
namespace {

// Plain thread-local data with no constructor: reading it can never allocate,
// which matters because it is touched from inside malloc.
struct ThreadState {
    AllocationCounts counts;
    AllocationScope* innermost;
    long failAt;   // absolute allocation attempt number to refuse, 0 = none
    long attempts; // allocation attempts while any scope is active
};
// Thread storage starts zeroed, so a new thread has no scope, no pending failure and zero
// attempts.
thread_local ThreadState tls;

enum class Kind { Malloc, Calloc, Realloc, Aligned, New };

// Returns false when this attempt must fail.
bool admit(Kind kind) {
    if (tls.innermost == nullptr) return true;
    // Refused attempts advance the number too, so it passes failAt after one match and a retry is
    // admitted.
    ++tls.attempts;
    if (tls.failAt != 0 && tls.attempts == tls.failAt) {
        ++tls.counts.failed;
        return false;
    }
    switch (kind) {
    case Kind::Malloc: ++tls.counts.mallocs; break;
    case Kind::Calloc: ++tls.counts.callocs; break;
    case Kind::Realloc: ++tls.counts.reallocs; break;
    case Kind::Aligned: ++tls.counts.alignedAllocs; break;
    case Kind::New: ++tls.counts.operatorNews; break;
    }
    return true;
}

void noteFree(void* p) {
    if (p != nullptr && tls.innermost != nullptr) ++tls.counts.frees;
}

AllocationCounts difference(const AllocationCounts& a, const AllocationCounts& b) {
    AllocationCounts d;
    d.mallocs = a.mallocs - b.mallocs;
    d.callocs = a.callocs - b.callocs;
    d.reallocs = a.reallocs - b.reallocs;
    d.alignedAllocs = a.alignedAllocs - b.alignedAllocs;
    d.operatorNews = a.operatorNews - b.operatorNews;
    d.frees = a.frees - b.frees;
    d.failed = a.failed - b.failed;
    return d;
}

void* newImpl(size_t n) {
    if (!admit(Kind::New)) throw std::bad_alloc();
    // Calls the real malloc directly, so one new is not also counted as a malloc. Size 0 becomes 1
    // because malloc(0) may return null, which would be taken for a failure.
    void* p = __real_malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* newAlignedImpl(size_t n, size_t align) {
    if (!admit(Kind::New)) throw std::bad_alloc();
    void* p = nullptr;
    // posix_memalign rejects alignments below the pointer size: with 8-byte pointers, a request
    // for 4 is raised to 8.
    if (align < sizeof(void*)) align = sizeof(void*);
    if (__real_posix_memalign(&p, align, n == 0 ? 1 : n) != 0) throw std::bad_alloc();
    return p;
}

} // namespace

AllocationScope::AllocationScope() : start_(tls.counts), outer_(tls.innermost) { tls.innermost = this; }

AllocationScope::~AllocationScope() {
    // Clears only a failure this scope set and that is still the current one; a different number
    // set by another scope stays pending.
    if (failAt_ != 0 && tls.failAt == failAt_) tls.failAt = 0;
    tls.innermost = outer_;
}

void AllocationScope::failAllocation(long k) {
    // Turns the relative k into an absolute attempt number: after 7 attempts, k = 3 gives 10, so
    // attempts 8 and 9 pass and 10 is refused. The thread has a single failAt, so a call here
    // replaces what an outer scope had pending, and 0 cancels it.
    failAt_ = k > 0 ? tls.attempts + k : 0;
    tls.failAt = failAt_;
}

long AllocationScope::allocations() const { return counts().allocations(); }

long AllocationScope::liveBlocks() const {
    AllocationCounts c = counts();
    // Goes negative when the scope releases blocks obtained before it opened.
    return c.allocations() - c.frees;
}

AllocationCounts AllocationScope::counts() const { return difference(tls.counts, start_); }

} // namespace testsupport

using testsupport::admit;
using testsupport::Kind;
using testsupport::noteFree;

extern "C" {

void* __wrap_malloc(size_t n) {
    if (!admit(Kind::Malloc)) return nullptr;
    return __real_malloc(n);
}

void* __wrap_calloc(size_t count, size_t n) {
    if (!admit(Kind::Calloc)) return nullptr;
    return __real_calloc(count, n);
}

// A refusal leaves p allocated and counts no free, like a realloc that fails. Success on a
// non-null p counts one realloc and one free, so malloc then realloc gives 2 - 1 = 1 live block; a
// null p counts the realloc alone.
void* __wrap_realloc(void* p, size_t n) {
    if (!admit(Kind::Realloc)) return nullptr;
    void* moved = __real_realloc(p, n);
    if (moved != nullptr) noteFree(p); // the old block is gone either way
    return moved;
}

void __wrap_free(void* p) {
    noteFree(p);
    __real_free(p);
}

void* __wrap_aligned_alloc(size_t align, size_t n) {
    if (!admit(Kind::Aligned)) return nullptr;
    return __real_aligned_alloc(align, n);
}

int __wrap_posix_memalign(void** out, size_t align, size_t n) {
    // Failure is reported by the return code, and *out is left unwritten.
    if (!admit(Kind::Aligned)) return 12; // ENOMEM
    return __real_posix_memalign(out, align, n);
}

} // extern "C"

// clang-format off
void* operator new(size_t n) { return testsupport::newImpl(n); }
void* operator new[](size_t n) { return testsupport::newImpl(n); }
// The nothrow forms must turn bad_alloc into null here, since an exception leaving a noexcept
// function ends the program.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try { return testsupport::newImpl(n); } catch (...) { return nullptr; }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try { return testsupport::newImpl(n); } catch (...) { return nullptr; }
}
void* operator new(size_t n, std::align_val_t a) { return testsupport::newAlignedImpl(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return testsupport::newAlignedImpl(n, size_t(a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try { return testsupport::newAlignedImpl(n, size_t(a)); } catch (...) { return nullptr; }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try { return testsupport::newAlignedImpl(n, size_t(a)); } catch (...) { return nullptr; }
}

// Every delete form can end in the real free, because both new paths take their memory from malloc
// or posix_memalign; size and alignment are not needed. Going past the free wrapper keeps one
// delete from counting as two frees.
void operator delete(void* p) noexcept { noteFree(p); __real_free(p); }
void operator delete[](void* p) noexcept { noteFree(p); __real_free(p); }
void operator delete(void* p, size_t) noexcept { noteFree(p); __real_free(p); }
void operator delete[](void* p, size_t) noexcept { noteFree(p); __real_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { noteFree(p); __real_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { noteFree(p); __real_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { noteFree(p); __real_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { noteFree(p); __real_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { noteFree(p); __real_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { noteFree(p); __real_free(p); }
// clang-format on
