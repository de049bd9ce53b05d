// Argument checks, clamps and conversions shared by the spectral modules:
// the NaN rules of both clamps, where they part (the sign of a zero at a
// bound) and the band layout check. The stderr lines and result codes of the
// checks are exercised through each module's own init tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "abdec/modules/internal/vz_module_checks.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(ModuleChecks, ClampsReturnTheLowerBoundForNaN) {
    struct Row {
        float x, want;
    } rows[] = {{kNaN, 10.0f},      {-kInf, 10.0f},   {kInf, 1000.0f}, {5.0f, 10.0f},
                {2000.0f, 1000.0f}, {100.0f, 100.0f}, {10.0f, 10.0f},  {1000.0f, 1000.0f}};
    for (const Row& r : rows) {
        EXPECT_EQ(vz_mod_clampf(r.x, 10.0f, 1000.0f), r.want) << r.x;
        EXPECT_EQ(vz_mod_clampf(r.x, 10.0f, 1000.0f), std::fmin(std::fmax(r.x, 10.0f), 1000.0f)) << r.x;
    }
    EXPECT_EQ(vz_mod_maxf(kNaN, 2.0f), 2.0f);
    EXPECT_EQ(vz_mod_maxf(3.0f, 2.0f), 3.0f);
    EXPECT_EQ(vz_mod_finite_or(kNaN, 7.0f), 7.0f);
    EXPECT_EQ(vz_mod_finite_or(-kInf, 7.0f), 7.0f);
    EXPECT_EQ(vz_mod_finite_or(-3.0f, 7.0f), -3.0f);
}

// The field clamp leaves a value in range exactly as given, the value clamp
// returns the bound itself: they differ only for a zero of the other sign at
// a zero bound.
TEST(ModuleChecks, FieldClampWritesBackAndKeepsValuesInRange) {
    struct Row {
        float lo, hi, def, x, want;
    } rows[] = {
        {0.0f, 1.0f, 0.75f, kNaN, 0.75f},   {0.0f, 1.0f, 0.75f, kInf, 0.75f},      {0.0f, 1.0f, 0.75f, -kInf, 0.75f},
        {0.0f, 1.0f, 0.75f, -0.5f, 0.0f},   {0.0f, 1.0f, 0.75f, 1.5f, 1.0f},       {0.0f, 1.0f, 0.75f, 0.25f, 0.25f},
        {0.0f, 1.0f, 0.75f, -0.0f, -0.0f},  {-180.0f, 0.0f, -40.0f, -0.0f, -0.0f}, {-180.0f, 0.0f, -40.0f, 3.0f, 0.0f},
        {1.0f, 2000.0f, 30.0f, 1.0f, 1.0f},
    };
    for (const Row& r : rows) {
        float field = r.x;
        const float got = vz_mod_clamp_field(&field, r.lo, r.hi, r.def);
        EXPECT_TRUE(sameBits(got, r.want)) << r.x << " in " << r.lo << ".." << r.hi << " gave " << got;
        EXPECT_TRUE(sameBits(field, r.want)) << r.x;
    }
    EXPECT_TRUE(sameBits(vz_mod_clampf(-0.0f, 0.0f, 1.0f), 0.0f));
    EXPECT_TRUE(sameBits(vz_mod_clampf(-0.0f, -180.0f, 0.0f), 0.0f));
}

TEST(ModuleChecks, HopCoefficientIsCappedAtOne) {
    struct Row {
        int hop;
        float rate, ms;
    } rows[] = {{480, 48000.0f, 30.0f},  {480, 48000.0f, 10.0f}, {480, 48000.0f, 5.0f},
                {1, 192000.0f, 2000.0f}, {480, kNaN, 30.0f},     {480, 48000.0f, 0.0f}};
    for (const Row& r : rows) {
        const float c = (float)r.hop * 1000.0f / r.rate / r.ms;
        EXPECT_TRUE(sameBits(vz_mod_hop_coef(r.hop, r.rate, r.ms), std::fmin(1.0f, c)))
            << r.hop << " " << r.rate << " " << r.ms;
    }
    EXPECT_EQ(vz_mod_hop_coef(480, 48000.0f, 5.0f), 1.0f);
}

TEST(ModuleChecks, LayoutMustCoverTheSpectrum) {
    const int good[] = {1, 2, 4, 8};
    const int zeroFirst[] = {0, 2, 4, 8};
    const int flat[] = {1, 2, 2, 8};
    const int falling[] = {1, 3, 2, 8};
    EXPECT_TRUE(vz_mod_layout_covers(good, 4, 8));
    EXPECT_FALSE(vz_mod_layout_covers(good, 4, 9));
    EXPECT_FALSE(vz_mod_layout_covers(good, 3, 8));
    EXPECT_FALSE(vz_mod_layout_covers(nullptr, 4, 8));
    EXPECT_FALSE(vz_mod_layout_covers(good, 0, 8));
    EXPECT_FALSE(vz_mod_layout_covers(zeroFirst, 4, 8));
    EXPECT_FALSE(vz_mod_layout_covers(flat, 4, 8));
    EXPECT_FALSE(vz_mod_layout_covers(falling, 4, 8));
}
