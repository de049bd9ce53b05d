/*
 * Fatal programming errors of the toolkit.
 *
 * A few toolkit operations treat a broken fixed limit (a table too small, an
 * order above the maximum) as a programming error that no caller inside the
 * engine can reach: they print one line to standard error and end the
 * process. They all go through this one function.
 */
#ifndef VZ_FATAL_H
#define VZ_FATAL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the formatted message to stderr, flushes it and exits with `status`. */
#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
void vz_fatal(int status, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif /* VZ_FATAL_H */
