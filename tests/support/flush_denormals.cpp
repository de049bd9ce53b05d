#include "tests/support/flush_denormals.h"

#include <xmmintrin.h>

namespace testsupport {

ScopedFlushDenormals::ScopedFlushDenormals() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
}

ScopedFlushDenormals::~ScopedFlushDenormals() { _mm_setcsr(saved_); }

} // namespace testsupport
