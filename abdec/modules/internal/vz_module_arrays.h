/*
 * The arrays of a spectral module, obtained and released as one set
 * (internal).
 *
 * A module describes its arrays in a table, in allocation order: where each
 * pointer is kept and how many floats it holds. Allocation gives zeroed
 * arrays (calloc) and is all or nothing; release frees every array of the
 * table and nulls its pointer, so it is safe on a set never allocated, on
 * one whose allocation failed and on one already released.
 */
#ifndef VZ_MODULE_ARRAYS_H
#define VZ_MODULE_ARRAYS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One array of a module. */
typedef struct vz_mod_array {
    float** slot; /* where the array's pointer is kept */
    size_t count; /* floats in the array; unused by vz_mod_free_arrays */
} vz_mod_array;

/* Nulls every slot of the table, then allocates each array zeroed, in table
 * order. VZ_OK (0) when all were obtained; otherwise VZ_ERR_ALLOC (-2) after
 * releasing exactly the arrays obtained, with every slot null again. */
int vz_mod_alloc_arrays(const vz_mod_array* table, int n);

/* Frees the array of every slot (null slots included) and nulls the slots. */
void vz_mod_free_arrays(const vz_mod_array* table, int n);

#ifdef __cplusplus
}
#endif

#endif /* VZ_MODULE_ARRAYS_H */
