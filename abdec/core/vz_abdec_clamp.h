/*
 * Configuration clamping (internal to the engine).
 *
 * vz_abdec_clamp_config brings every one of the 59 fields of a configuration
 * record into its range, in place: a flag below 0 becomes 0 and above 1
 * becomes 1; a float below (above) its bound becomes that bound; a float that
 * is NaN or infinite becomes its preset-0 value. Values already in range are
 * left bit for bit. Returns the number of fields rewritten.
 */
#ifndef VZ_ABDEC_CLAMP_H
#define VZ_ABDEC_CLAMP_H

#include "abdec/vz_abdec_records.h"

#ifdef __cplusplus
extern "C" {
#endif

int vz_abdec_clamp_config(vz_abdec_config* config);

#ifdef __cplusplus
}
#endif

#endif
