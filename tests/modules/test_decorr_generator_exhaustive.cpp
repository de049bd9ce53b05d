// The decorrelator's generator against 16807 s mod (2^31 - 1) for every seed
// in its range (a few seconds; labelled long).
#include <gtest/gtest.h>

#include <cstdint>

#include "abdec/modules/vz_decorr.h"

TEST(DecorrGeneratorExhaustive, EverySeedAgreesWithTheModularDefinition) {
    const int64_t m = 2147483647;
    long mismatches = 0;
    int64_t first = 0;
    int64_t want = 0; // 16807 s mod m, advanced by 16807 per seed
    for (int64_t s = 1; s < m; ++s) {
        want += 16807;
        if (want >= m) want -= m;
        int seed = (int)s;
        frandom(&seed);
        if (seed != want && mismatches++ == 0) first = s;
    }
    EXPECT_EQ(mismatches, 0) << "first at seed " << first;
}
