// The minimal standard random generator (Park and Miller), in 32-bit integers.
#include "abdec/modules/vz_decorr.h"

extern "C" float frandom(int* seed) {
    // Schrage's decomposition of 16807 s mod (2^31 - 1) with 127773 =
    // (2^31 - 1) / 16807 and 2836 = (2^31 - 1) mod 16807; the quotient is
    // taken through the reciprocal, exact for every seed in range.
    int s = *seed;
    int hi = (int)((double)s * 7.82637959506312e-6);
    int lo = s - 127773 * hi;
    int next = 16807 * lo - 2836 * hi;
    if (next < 0) next += 2147483647;
    *seed = next;
    return (float)((double)next * 4.656612875245797e-10);
}
