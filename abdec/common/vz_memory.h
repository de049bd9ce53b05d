/*
 * Zeroed storage that is really there (internal to the engine).
 *
 * calloc may hand out pages the system has only promised: the first write
 * to each one then stops the writer while the system provides it. For the
 * engine's buffers that would happen inside the first hops, on the audio
 * thread, and make them several times slower than the rest. vz_calloc_touched
 * allocates like calloc and then writes every page once (a zero over a zero,
 * through a volatile access the compiler keeps), so that set-up pays for
 * the pages and the hops find them in place.
 */
#ifndef VZ_MEMORY_H
#define VZ_MEMORY_H

#include <stddef.h>
#include <stdlib.h>

/* Page stride of the touch: the smallest page size of x86-64. */
#define VZ_MEMORY_PAGE 4096

static inline void vz_touch_pages(void* p, size_t bytes) {
    volatile unsigned char* b = (volatile unsigned char*)p;
    for (size_t i = 0; i < bytes; i += VZ_MEMORY_PAGE) b[i] = 0;
    if (bytes != 0) b[bytes - 1] = 0;
}

/* calloc(count, size) with every page written once; null when calloc fails. */
static inline void* vz_calloc_touched(size_t count, size_t size) {
    void* p = calloc(count, size);
    if (p != NULL) vz_touch_pages(p, count * size);
    return p;
}

#endif /* VZ_MEMORY_H */
