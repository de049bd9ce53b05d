// No header here declares the C allocator: the plain build defines it.
#include "hosted_allocations.h"

#include <cerrno>

namespace hostedalloc
{
namespace
{
// Plain thread-local data without a constructor: reading it never allocates,
// which matters inside malloc.
struct ThreadCounts
{
    // False in a thread that has not opened a Scope, since thread-local data starts zeroed; such a
    // thread's calls pass through uncounted.
    bool active;
    long allocations;
    long frees;
    std::size_t sizes[Scope::sizesKept];
};
thread_local ThreadCounts counts;

void noteAllocation (std::size_t size)
{
    if (! counts.active)
        return;

    // Uses the count before it is incremented as the index. Past the first 16 allocations the
    // sizes are dropped, but the count goes on.
    if (counts.allocations < Scope::sizesKept)
        counts.sizes[counts.allocations] = size;

    ++counts.allocations;
}

void noteFree (const volatile void* p)
{
    // Freeing a null pointer releases nothing and is not counted.
    if (counts.active && p != nullptr)
        ++counts.frees;
}
} // namespace

Scope::Scope()
{
    counts.allocations = 0;
    counts.frees = 0;
    for (auto& size : counts.sizes)
        size = 0;
    // Set last, after the counters are cleared. An inner Scope would clear the outer one's counts,
    // and its end would stop the counting, which is why scopes must not nest.
    counts.active = true;
}

Scope::~Scope() { counts.active = false; }
long Scope::allocations() const { return counts.allocations; }
long Scope::frees() const { return counts.frees; }

std::size_t Scope::sizeOf (long k) const
{
    // A valid index below the count is required: after two allocations, sizeOf (2) gives 0.
    return k >= 0 && k < sizesKept && k < counts.allocations ? counts.sizes[k] : 0;
}
} // namespace hostedalloc

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook registration (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, std::size_t size) { hostedalloc::noteAllocation (size); }
void freeHook (const volatile void* p) { hostedalloc::noteFree (p); }

// Registration happens during static initialisation; the stored result tells seesLoadedBundles()
// whether the runtime accepted the hooks.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace

bool hostedalloc::seesLoadedBundles() { return hooksInstalled != 0; }
#else
// The C library's own entry points, which these definitions forward to.
extern "C" {
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    hostedalloc::noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    hostedalloc::noteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Counts as one allocation and one free, or as an allocation alone when p is null.
    hostedalloc::noteAllocation (size);
    hostedalloc::noteFree (p);
    return __libc_realloc (p, size);
}

void free (void* p)
{
    hostedalloc::noteFree (p);
    __libc_free (p);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    hostedalloc::noteAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    // Rejects alignments smaller than a pointer or not a power of two, before anything is counted.
    // For example, 24 & 23 is 16, so 24 fails.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    hostedalloc::noteAllocation (size);
    void* p = __libc_memalign (alignment, size);

    // The result is reported through the return value, and *out is written only on success.
    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
} // extern "C"

bool hostedalloc::seesLoadedBundles() { return true; }
#endif
