// Counts the allocations a thread makes inside a loaded plug-in as well as in
// the test host. The link-time counter of tests/support sees only the
// executable's own code; a plug-in bundle is a shared object of its own that
// calls the C allocator directly. So the plain build exports malloc, calloc,
// realloc, free, aligned_alloc and posix_memalign from the test executable,
// which the bundle's calls bind to, and forwards them to the C library; the
// ASan build, whose runtime owns those functions, counts through the
// sanitizer's allocation hooks instead. The global operator new and delete of
// tests/support are exported too and end in malloc and free, so every
// allocation is counted once, whoever makes it.
#pragma once

#include <cstddef>

namespace hostedalloc
{
// Counts the calling thread's allocations while alive (other threads are not
// counted). Scopes do not nest.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    long allocations() const;
    long frees() const;
    // The size of the k-th allocation (from 0) of the first few, or 0.
    std::size_t sizeOf (long k) const;

    static constexpr long sizesKept = 16;
};

// True when this build sees the allocations of loaded bundles at all.
bool seesLoadedBundles();
} // namespace hostedalloc
