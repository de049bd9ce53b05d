/*
 * Prints a formatted message, then ends the process.
 */
#include "abdec/common/vz_fatal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

// exit still runs atexit handlers and static destructors.
extern "C" void vz_fatal(int status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
    exit(status);
}
