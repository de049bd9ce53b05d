// The probe functions of lanes4_probe.h on the portable lanes.
#define VZ_LANES4_PORTABLE 1
#define LANES4_PROBE_BUILD kPortable
#include "tests/modules/lanes4_probe.inc"

static_assert(!VZ_LANES4_SSE, "the portable probe must not use SSE lanes");
