// The four-lane arithmetic behind the band estimators and the decorrelation
// phases: the polynomial atan2, sin, cos and the reduced sincos against
// double-precision references, and the IEEE details the estimators rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "abdec/vz_simd4.h"

namespace {

using vz4::F4;

struct Out4 {
    float v[4];
};

Out4 lanes(F4 a) {
    Out4 o;
    vz4::store(o.v, a);
    return o;
}

F4 four(float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return vz4::load(v);
}

// Error in units of the float spacing at the reference value (at least the
// spacing at 1e-7, so values near zero are judged absolutely).
double ulps(float got, double want) {
    double spacing = std::max(std::fabs(want), 1e-7) * std::numeric_limits<float>::epsilon();
    return std::fabs(got - want) / spacing;
}

} // namespace

TEST(Simd4Math, Atan2OverAllQuadrantsAndMagnitudes) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-30, 30);
    double worst = 0.0;
    for (int i = 0; i < 200000; i += 4) {
        float y[4], x[4];
        for (int k = 0; k < 4; ++k) {
            y[k] = std::ldexp(u(gen), e(gen));
            x[k] = std::ldexp(u(gen), e(gen));
        }
        Out4 r = lanes(vz4::atan2(vz4::load(y), vz4::load(x)));
        for (int k = 0; k < 4; ++k) worst = std::max(worst, ulps(r.v[k], std::atan2((double)y[k], (double)x[k])));
    }
    EXPECT_LT(worst, 4.0);
    RecordProperty("atan2_worst_ulps", std::to_string(worst));
}

TEST(Simd4Math, Atan2AxesAndZeros) {
    struct Case {
        float y, x, want;
    } cases[] = {{0.0f, 0.0f, 0.0f},        {-0.0f, 0.0f, -0.0f},     {0.0f, 1.0f, 0.0f},
                 {1.0f, 0.0f, 1.5707964f},  {-1.0f, 0.0f, -1.5707964f}, {0.0f, -1.0f, 3.1415927f},
                 {-0.0f, -1.0f, -3.1415927f}, {1.0f, 1.0f, 0.78539819f}, {1e-10f, 1e10f, 1e-20f}};
    for (const Case& c : cases) {
        float got = lanes(vz4::atan2(vz4::set1(c.y), vz4::set1(c.x))).v[0];
        EXPECT_FLOAT_EQ(got, c.want) << c.y << " " << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.y << " " << c.x;
    }
}

TEST(Simd4Math, SinCosOnTheEstimatorRange) {
    double worstS = 0.0, worstC = 0.0;
    for (int i = 0; i <= 100000; i += 4) {
        float x[4];
        for (int k = 0; k < 4; ++k) x[k] = -1.6707964f + 3.3415928f * (float)(i + k) / 100000.0f;
        Out4 s = lanes(vz4::sin(vz4::load(x))), c = lanes(vz4::cos(vz4::load(x)));
        for (int k = 0; k < 4; ++k) {
            // Absolute error against the spacing at 1: what the estimators see.
            worstS = std::max(worstS, std::fabs(s.v[k] - std::sin((double)x[k])) / 5.96e-8);
            worstC = std::max(worstC, std::fabs(c.v[k] - std::cos((double)x[k])) / 5.96e-8);
        }
    }
    EXPECT_LT(worstS, 3.0);
    EXPECT_LT(worstC, 3.0);
    EXPECT_EQ(lanes(vz4::sin(vz4::set1(0.0f))).v[0], 0.0f);
    EXPECT_EQ(lanes(vz4::cos(vz4::set1(0.0f))).v[0], 1.0f);
}

TEST(Simd4Math, ReducedSinCosAcrossItsRange) {
    std::mt19937 gen(5);
    double worst = 0.0;
    for (float range : {1.0f, 10.0f, 1000.0f, vz4::kSinCosRange}) {
        std::uniform_real_distribution<float> u(-range, range);
        for (int i = 0; i < 100000; i += 4) {
            float x[4];
            for (int k = 0; k < 4; ++k) x[k] = u(gen);
            F4 c, s;
            vz4::sincos(vz4::load(x), &c, &s);
            Out4 co = lanes(c), so = lanes(s);
            for (int k = 0; k < 4; ++k) {
                worst = std::max(worst, std::fabs(co.v[k] - std::cos((double)x[k])) / 5.96e-8);
                worst = std::max(worst, std::fabs(so.v[k] - std::sin((double)x[k])) / 5.96e-8);
            }
        }
    }
    EXPECT_LT(worst, 3.0);
    // Quadrant boundaries and signs.
    const float at[] = {0.0f, 1.5707964f, 3.1415927f, -1.5707964f, -3.1415927f, 4.712389f, 6.2831855f};
    for (float x : at) {
        F4 c, s;
        vz4::sincos(vz4::set1(x), &c, &s);
        EXPECT_NEAR(lanes(c).v[0], std::cos((double)x), 1.2e-7) << x;
        EXPECT_NEAR(lanes(s).v[0], std::sin((double)x), 1.2e-7) << x;
    }
}

TEST(Simd4Math, MinMaxAndClampFollowTheScalarExpressions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Out4 mn = lanes(vz4::min(four(1.0f, nan, 2.0f, -0.0f), four(2.0f, 1.0f, nan, 0.0f)));
    EXPECT_EQ(mn.v[0], 1.0f);
    EXPECT_EQ(mn.v[1], 1.0f);         // a NaN first argument yields the second
    EXPECT_TRUE(std::isnan(mn.v[2])); // a NaN second argument is returned
    EXPECT_FALSE(std::signbit(mn.v[3]));
    Out4 cl = lanes(vz4::clamp(four(nan, -5.0f, 5.0f, 0.5f), vz4::set1(0.0f), vz4::set1(1.0f)));
    EXPECT_EQ(cl.v[0], 0.0f); // NaN gives the lower bound
    EXPECT_EQ(cl.v[1], 0.0f);
    EXPECT_EQ(cl.v[2], 1.0f);
    EXPECT_EQ(cl.v[3], 0.5f);
}
