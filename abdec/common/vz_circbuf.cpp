/*
 * Keeps a ring of float samples per channel, with all channels laid end to end in one heap block
 * and sharing one read and one write position. Samples enter and leave either by copying, or in
 * place through pointers followed by a push or pop without arrays. Between calls free + filled
 * equals capacity; these counts, not the positions, tell a full ring from an empty one, since read
 * equals write in both.
 */
#include "abdec/common/vz_circbuf.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/common/vz_memory.h"

namespace {

// Copies n samples per channel between the caller's arrays and the ring,
// starting at ring position pos and wrapping at the end of the block.
void copyIn(vz_circbuf* cb, float** chans, size_t pos, size_t n) {
    // With capacity 8, pos 6 and n 5, two samples go to 6..7 and three to 0..2. One wrap is enough
    // because pushN has already checked n against the free space.
    size_t first = cb->capacity - pos < n ? cb->capacity - pos : n;
    for (size_t c = 0; c < cb->channels; ++c) {
        memcpy(cb->data[c] + pos, chans[c], first * sizeof(float));
        memcpy(cb->data[c], chans[c] + first, (n - first) * sizeof(float));
    }
}

void copyOut(vz_circbuf* cb, float** chans, size_t pos, size_t n) {
    size_t first = cb->capacity - pos < n ? cb->capacity - pos : n;
    for (size_t c = 0; c < cb->channels; ++c) {
        memcpy(chans[c], cb->data[c] + pos, first * sizeof(float));
        memcpy(chans[c] + first, cb->data[c], (n - first) * sizeof(float));
    }
}

} // namespace

extern "C" {

// EINVAL leaves the record as it was, while ENOMEM clears it. A block the record already owns is
// not freed here, so destroy it first.
int vz_circbuf_init(vz_circbuf* cb, size_t channels, size_t capacity, size_t prefill) {
    if (cb == nullptr || channels > VZ_CIRCBUF_MAXCHANNELS || capacity < prefill) return EINVAL;
    float* block = nullptr;
    if (channels != 0 && capacity != 0) {
        block = static_cast<float*>(vz_calloc_touched(channels * capacity, sizeof(float)));
        if (block == nullptr) {
            memset(cb, 0, sizeof *cb);
            return ENOMEM;
        }
    }
    memset(cb, 0, sizeof *cb);
    cb->channels = channels;
    cb->capacity = capacity;
    if (block != nullptr)
        for (size_t c = 0; c < channels; ++c) cb->data[c] = block + c * capacity;
    cb->write = 0;
    // The prefill sits just before the write position: capacity 8 and prefill 3 give read 5 and
    // write 0. Without prefill the formula would give 8, which is outside the ring.
    cb->read = prefill != 0 ? capacity - prefill : 0;
    cb->free = capacity - prefill;
    cb->filled = prefill;
    return 0;
}

int vz_circbuf_smartinit2(vz_circbuf* in, vz_circbuf* out, size_t nin, size_t nout, size_t blocksize, size_t hop,
                          int prefillflag, size_t* capacity_out, size_t* prefill_out) {
    int result = 0, rin = EINVAL, rout = EINVAL;
    size_t capacity = 0, prefill = 0;
    if (hop == 0 || (prefillflag == 0 && blocksize == 0)) {
        result = EINVAL;
    } else {
        bool sized = false;
        if (prefillflag == 0) {
            // A hop of 512 with blocks of 128 needs 384 samples of prefill: three blocks can be
            // popped before the fourth push completes a hop.
            if (hop % blocksize == 0) {
                capacity = hop;
                prefill = hop - blocksize;
                sized = true;
            } else if (blocksize % hop == 0) {
                capacity = blocksize;
                prefill = 0;
                sized = true;
            }
        }
        if (!sized) {
            // Rounds blocksize + hop up to a whole number of hops: 100 and 64 give 192.
            capacity = (blocksize + hop + hop - 1) / hop * hop;
            prefill = hop;
        }
        rin = vz_circbuf_init(in, nin, capacity, 0);
        rout = out == nullptr ? EINVAL : vz_circbuf_init(out, nout, capacity, prefill);
        result = rin != 0 ? rin : rout;
    }
    if (result != 0) {
        // Release only what this call set up: a record refused with EINVAL
        // still holds whatever the caller left in it, which must not be freed.
        if (rin == 0) vz_circbuf_destroy(in);
        if (rout == 0) vz_circbuf_destroy(out);
        if (in != nullptr) memset(in, 0, sizeof *in);
        if (out != nullptr) memset(out, 0, sizeof *out);
        return result;
    }
    if (capacity_out != nullptr) *capacity_out = capacity;
    if (prefill_out != nullptr) *prefill_out = prefill;
    return 0;
}

void vz_circbuf_destroy(vz_circbuf* cb) {
    if (cb == nullptr) return;
    // Channel 0 points at the start of the shared block, so this one free releases every channel.
    // Clearing the record makes a second destroy harmless.
    free(cb->data[0]);
    memset(cb, 0, sizeof *cb);
}

void vz_circbuf_destroy2(vz_circbuf* in, vz_circbuf* out) {
    vz_circbuf_destroy(in);
    vz_circbuf_destroy(out);
}

// All or nothing: ERANGE changes no state. Null chans only advances the position, which commits
// samples already stored through the writeN pointers. Returning early on n == 0 also keeps a ring
// of capacity 0 away from the modulo.
int vz_circbuf_pushN(vz_circbuf* cb, float** chans, size_t n) {
    if (cb == nullptr) return EINVAL;
    if (n == 0) return 0;
    if (cb->free < n) return ERANGE;
    size_t at = cb->write;
    cb->write = (cb->write + n) % cb->capacity;
    cb->free -= n;
    if (chans != nullptr) copyIn(cb, chans, at, n);
    cb->filled += n;
    return 0;
}

// Null chans discards n samples, or consumes those already used through the readN pointers.
int vz_circbuf_popN(vz_circbuf* cb, float** chans, size_t n) {
    if (cb == nullptr) return EINVAL;
    if (n == 0) return 0;
    if (cb->filled < n) return ERANGE;
    size_t at = cb->read;
    cb->read = (cb->read + n) % cb->capacity;
    cb->filled -= n;
    if (chans != nullptr) copyOut(cb, chans, at, n);
    cb->free += n;
    return 0;
}

// Returns only the run up to the end of the block and consumes nothing. With capacity 8, read 6
// and filled 5 it gives 2; after popping those, the next call gives the other 3.
int vz_circbuf_readN(vz_circbuf* cb, float** ptrs) {
    if (cb == nullptr || ptrs == nullptr) return 0;
    for (size_t c = 0; c < cb->channels; ++c) ptrs[c] = cb->data[c] + cb->read;
    size_t straight = cb->capacity - cb->read;
    return int(cb->filled < straight ? cb->filled : straight);
}

int vz_circbuf_writeN(vz_circbuf* cb, float** ptrs) {
    if (cb == nullptr || ptrs == nullptr) return 0;
    for (size_t c = 0; c < cb->channels; ++c) ptrs[c] = cb->data[c] + cb->write;
    size_t straight = cb->capacity - cb->write;
    return int(cb->free < straight ? cb->free : straight);
}

} // extern "C"
