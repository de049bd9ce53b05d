/*
 * Constants and conversions shared by the engine and its toolkit.
 *
 * The float constants are the single-precision values nearest to their
 * numbers, the double ones the nearest doubles. Degrees and radians convert
 * by one multiplication in single precision. Decibels become factors with
 * the exponent and the power of ten in double precision, rounded once to
 * float; the _single forms take the exponent in single precision first, as
 * the designers that compute in single precision do.
 */
#ifndef VZ_MATH_H
#define VZ_MATH_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#define VZ_PI 3.14159265358979323846
#define VZ_PI_F 3.14159265358979323846f
#define VZ_HALF_PI_F 1.57079632679489661923f
#define VZ_TWO_PI_F 6.28318530717958647692f
#define VZ_INV_PI_F 0.318309886183790671538f   /* 1 / pi */
#define VZ_DEG2RAD_F 0.0174532925199432957692f /* pi / 180 */

#ifdef __cplusplus
extern "C" {
#endif

/* Degrees to radians: deg x VZ_DEG2RAD_F. */
static inline float vz_deg2rad(float deg) { return deg * VZ_DEG2RAD_F; }

/* Amplitude decibels to a factor: 10^(dB/20). */
static inline float vz_db2lin(float db) { return (float)pow(10.0, 0.05 * (double)db); }

/* Power decibels to a ratio: 10^(dB/10). */
static inline float vz_db2pow(float db) { return (float)pow(10.0, 0.1 * (double)db); }

/* 10^(dB/20) in double precision. */
static inline double vz_db2lin_double(double db) { return pow(10.0, 0.05 * db); }

/* 10^(dB/20) from the single-precision exponent 0.05f dB. */
static inline float vz_db2lin_single(float db) { return (float)pow(10.0, (double)(0.05f * db)); }

/* 10^(dB/10) from the single-precision exponent 0.1f dB. */
static inline float vz_db2pow_single(float db) { return (float)pow(10.0, (double)(0.1f * db)); }

/* Whether a and b are the same float bit for bit: +0 and -0 differ, and a
 * NaN matches only its own pattern. */
static inline int vz_same_bits(float a, float b) {
    uint32_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return x == y;
}

#ifdef __cplusplus
}
#endif

#endif /* VZ_MATH_H */
