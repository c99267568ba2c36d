/*
 * Checks the scalar math helpers: conversion to integers, clamping, blending, remainders, angle
 * wrapping, sine and cosine, and stepwise interpolation. The tests are independent and concentrate
 * on edges such as halves, range ends, NaN and infinity. Exact comparison is used where a result
 * must be hit precisely, and a float tolerance where rounding is acceptable.
 */
#include "Core/MathUtility.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
} // namespace

// Halves round toward positive infinity, so 0.5 gives 1, -0.5 gives 0 and -1.5 gives -1. Values
// beyond int32 stop at its limits and NaN becomes 0; a plain cast would be undefined for both.
TEST(MathUtility, IntegerConversionsRoundAsDocumentedAndSaturate)
{
    struct FCase
    {
        float X;
        int32 Round, Floor, Ceil, Trunc;
    };
    const FCase Cases[] = {
        {0.5f, 1, 0, 1, 0},
        {-0.5f, 0, -1, 0, 0},
        {1.5f, 2, 1, 2, 1},
        {-1.5f, -1, -2, -1, -1},
        {2.4999f, 2, 2, 3, 2},
        {7.44f, 7, 7, 8, 7},
        {-7.6f, -8, -8, -7, -7},
        {1e20f, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {-1e20f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {Inf, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {NaN, 0, 0, 0, 0},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.X);
        EXPECT_EQ(FMath::RoundToInt(C.X), C.Round);
        EXPECT_EQ(FMath::FloorToInt(C.X), C.Floor);
        EXPECT_EQ(FMath::CeilToInt(C.X), C.Ceil);
        EXPECT_EQ(FMath::TruncToInt(C.X), C.Trunc);
    }
}

TEST(MathUtility, ClampLerpAndFmod)
{
    EXPECT_EQ(FMath::Clamp(5, 0, 3), 3);
    EXPECT_EQ(FMath::Clamp(-5, 0, 3), 0);
    EXPECT_EQ(FMath::Clamp(0.5f, 0.0f, 1.0f), 0.5f);
    // NaN compares false with everything, so the order of comparisons inside Clamp decides the
    // result; it has to be the lower bound.
    EXPECT_EQ(FMath::Clamp(NaN, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(FMath::Lerp(10.0f, 20.0f, 0.25f), 12.5f);

    EXPECT_FLOAT_EQ(FMath::Fmod(5.5f, 2.0f), 1.5f);
    // The remainder takes the sign of the dividend: -5.5 is -2 * 2 - 1.5.
    EXPECT_FLOAT_EQ(FMath::Fmod(-5.5f, 2.0f), -1.5f);
    // A period within 1e-8 of 0 gives 0, not NaN.
    EXPECT_EQ(FMath::Fmod(3.0f, 0.0f), 0.0f);
    EXPECT_EQ(FMath::Fmod(3.0f, 1e-9f), 0.0f);
}

// NormalizeAxis yields angles above -180 up to and including 180, so -180 becomes 180. ClampAxis
// yields 0 up to but not including 360, so -90 becomes 270.
TEST(MathUtility, AngleWrapping)
{
    struct FCase
    {
        float Angle, Normalized, Clamped;
    };
    const FCase Cases[] = {
        {0.0f, 0.0f, 0.0f},       {180.0f, 180.0f, 180.0f}, {-180.0f, 180.0f, 180.0f},
        {540.0f, 180.0f, 180.0f}, {190.0f, -170.0f, 190.0f}, {-190.0f, 170.0f, 170.0f},
        {360.0f, 0.0f, 0.0f},     {-90.0f, -90.0f, 270.0f},  {725.0f, 5.0f, 5.0f},
        {-1e-8f, 0.0f, 0.0f}, // -1e-8 + 360 rounds to 360, which wraps to 0
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Angle);
        EXPECT_FLOAT_EQ(FMath::NormalizeAxis(C.Angle), C.Normalized);
        EXPECT_FLOAT_EQ(FMath::ClampAxis(C.Angle), C.Clamped);
    }
}

TEST(MathUtility, SinCosDegreesIsExactOnQuarterTurns)
{
    struct FCase
    {
        float Degrees, Sin, Cos;
    };
    // Going through radians would leave a tiny non-zero cosine at 90 degrees, because pi / 2 has
    // no exact float, so these rows are compared exactly.
    const FCase Exact[] = {{0, 0, 1},   {90, 1, 0},   {180, 0, -1},  {270, -1, 0},
                           {-90, -1, 0}, {450, 1, 0}, {-540, 0, -1}, {360, 0, 1}};
    for (const FCase& C : Exact)
    {
        SCOPED_TRACE(C.Degrees);
        float S, Co;
        FMath::SinCosDegrees(C.Degrees, S, Co);
        EXPECT_EQ(S, C.Sin);
        EXPECT_EQ(Co, C.Cos);
    }
    float S, C;
    FMath::SinCosDegrees(30.0f, S, C);
    EXPECT_FLOAT_EQ(S, 0.5f);
    EXPECT_FLOAT_EQ(C, 0.8660254f);
    FMath::SinCosDegrees(100.0f, S, C);
    EXPECT_FLOAT_EQ(S, 0.98480775f);
    EXPECT_FLOAT_EQ(C, -0.17364818f);
    FMath::SinCosDegrees(NaN, S, C);
    EXPECT_TRUE(std::isnan(S) && std::isnan(C));
}

TEST(MathUtility, FInterpToStepsByClampedFraction)
{
    // Camera arm easing out: 2140 to go, dt * speed = 0.5.
    EXPECT_FLOAT_EQ(FMath::FInterpTo(460.0f, 2600.0f, 0.1f, 5.0f), 1530.0f);
    // A fraction above 1 lands on the target, a negative delta does not move.
    EXPECT_EQ(FMath::FInterpTo(460.0f, 2600.0f, 1.0f, 5.0f), 2600.0f);
    EXPECT_EQ(FMath::FInterpTo(460.0f, 2600.0f, -1.0f, 5.0f), 460.0f);
    // No speed, or a tiny remainder, gives the target itself.
    EXPECT_EQ(FMath::FInterpTo(0.0f, -62.0f, 0.016f, 0.0f), -62.0f);
    // A normal step would close 0.016 * 4 = 0.064 of the gap, so landing exactly on the target
    // shows the snap.
    EXPECT_EQ(FMath::FInterpTo(-62.00005f, -62.0f, 0.016f, 4.0f), -62.0f);
}
