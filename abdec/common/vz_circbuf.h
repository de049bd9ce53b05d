/*
 * Multichannel circular buffers of 32-bit float samples.
 *
 * The engine interface collects host blocks of any length into whole hops
 * with one input buffer, and releases processed hops in host-sized blocks from
 * one output buffer that starts pre-filled with silence. All channels of a
 * buffer share one pair of positions and move together. Storage is one zeroed
 * block of channels x capacity floats, allocated at set-up; pushing, popping
 * and the region queries allocate nothing.
 *
 * Codes are errno values: 0, EINVAL (22) for a missing record or argument,
 * ENOMEM (12) when storage cannot be allocated, ERANGE (34) when a push finds
 * too little room or a pop too little data. A refused push or pop changes
 * nothing, and a refused pop leaves the caller's arrays untouched.
 */
#ifndef VZ_CIRCBUF_H
#define VZ_CIRCBUF_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VZ_CIRCBUF_MAXCHANNELS 20

typedef struct vz_circbuf {
    size_t channels;                     /* 0..20 */
    size_t capacity;                     /* samples per channel */
    size_t write;                        /* write position, 0..capacity-1 */
    size_t read;                         /* read position, 0..capacity-1 */
    size_t free;                         /* samples per channel that can still be written */
    size_t filled;                       /* samples per channel waiting to be read; free + filled = capacity */
    float* data[VZ_CIRCBUF_MAXCHANNELS]; /* channel c at c x capacity in one block owned
                                            through data[0]; unused slots null */
} vz_circbuf;

/* Sets up one buffer holding `prefill` samples of silence, read first.
 * EINVAL for a null record, more than 20 channels or capacity < prefill
 * (record untouched); ENOMEM with the record zeroed. */
int vz_circbuf_init(vz_circbuf* cb, size_t channels, size_t capacity, size_t prefill);

/* Sizes and sets up an input and an output buffer for blocks of at most
 * `blocksize` samples and a processing hop of `hop`.
 *
 * With `prefillflag` set, capacity C is the smallest multiple of hop that is
 * at least blocksize + hop and the output starts with P = hop samples of
 * silence: every push and pop of up to blocksize samples then succeeds when
 * whole hops are processed in between. The engine interface always sets it.
 *
 * With the flag clear: C = hop and P = hop - blocksize when hop is a multiple
 * of blocksize; else C = blocksize and P = 0 when blocksize is a multiple of
 * hop; else as with the flag set. These sizes hold only for calls of exactly
 * `blocksize` samples.
 *
 * EINVAL for hop 0, or blocksize 0 with the flag clear. On any failure the
 * storage this call obtained is released, both records (where not null) are
 * zeroed, and the input buffer's code is returned if it failed, else the
 * output buffer's. The records need not hold anything valid beforehand. On success C and P are stored through
 * capacity_out and prefill_out when those are not null. */
int vz_circbuf_smartinit2(vz_circbuf* in, vz_circbuf* out, size_t nin, size_t nout, size_t blocksize, size_t hop,
                          int prefillflag, size_t* capacity_out, size_t* prefill_out);

/* Releases the storage and zeroes the record; a null or zeroed record is ignored. */
void vz_circbuf_destroy(vz_circbuf* cb);
/* vz_circbuf_destroy on both; each ignored when null. */
void vz_circbuf_destroy2(vz_circbuf* in, vz_circbuf* out);

/* Appends n samples to every channel from chans[c]; with chans null only
 * advances. n = 0 returns 0 at once; n > free gives ERANGE. */
int vz_circbuf_pushN(vz_circbuf* cb, float** chans, size_t n);
/* Removes n samples of every channel into chans[c]; with chans null only
 * advances. n = 0 returns 0 at once; n > filled gives ERANGE. */
int vz_circbuf_popN(vz_circbuf* cb, float** chans, size_t n);

/* Fills ptrs[c] with channel c's read address and returns the number of
 * samples readable without wrapping, min(filled, capacity - read). A null
 * record or null ptrs gives 0 (no region) and writes nothing. */
int vz_circbuf_readN(vz_circbuf* cb, float** ptrs);
/* The same for the write address and min(free, capacity - write). */
int vz_circbuf_writeN(vz_circbuf* cb, float** ptrs);

#ifdef __cplusplus
}
#endif

#endif /* VZ_CIRCBUF_H */
