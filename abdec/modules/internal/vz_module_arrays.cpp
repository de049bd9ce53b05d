/*
 * Obtains or releases a table of float arrays as one unit, the allocator calling the release
 * function to undo a partial success.
 */
#include "abdec/modules/internal/vz_module_arrays.h"

#include <stdlib.h>

#include "abdec/common/vz_memory.h"
#include "abdec/vz_abdec_records.h"

extern "C" int vz_mod_alloc_arrays(const vz_mod_array* table, int n) {
    for (int i = 0; i < n; ++i) *table[i].slot = nullptr;
    for (int i = 0; i < n; ++i) {
        *table[i].slot = static_cast<float*>(vz_calloc_touched(table[i].count, sizeof(float)));
        if (*table[i].slot == nullptr) {
            // Passing i frees entries 0..i-1 only; the later slots are already null.
            vz_mod_free_arrays(table, i);
            return VZ_ERR_ALLOC;
        }
    }
    return VZ_OK;
}

extern "C" void vz_mod_free_arrays(const vz_mod_array* table, int n) {
    for (int i = 0; i < n; ++i) {
        free(*table[i].slot);
        *table[i].slot = nullptr;
    }
}
