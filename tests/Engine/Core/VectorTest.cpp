/*
 * Checks the text output, normalisation, products and rotation of float vectors, and the wrapping
 * arithmetic, ordering and hashing of integer vectors. Vectors too short to normalise give the
 * zero vector, so callers get no division by zero. The angles and the round trip through a
 * rotation allow for rounding, while most other results are compared exactly.
 */
#include "Core/IntVector.h"
#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "Core/Vector2D.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

TEST(Vector, ToStringUsesThreeDecimals)
{
    // The third decimal is rounded, not cut off: 1234.5678 prints as 1234.568.
    EXPECT_EQ(FVector(1.0f, -2.5f, 1234.5678f).ToString(), "X=1.000 Y=-2.500 Z=1234.568");
    EXPECT_EQ(FVector().ToString(), "X=0.000 Y=0.000 Z=0.000");
    EXPECT_EQ(FVector2D(3.0f, -0.25f).ToString(), "X=3.000 Y=-0.250");
}

TEST(Vector, CompactStringListsOnlyNonZeroComponents)
{
    struct FCase
    {
        FVector V;
        const char* Text;
    };
    // The vector is first judged as a whole: with components no larger than 0.0001 it prints V(0).
    // Otherwise each component is tested against a much smaller limit, so 1e-9 beside 1 is left
    // out. Two decimals are printed, which turns 300.126 into 300.13.
    const FCase Cases[] = {
        {FVector(0, 0, 0), "V(0)"},
        {FVector(0.00005f, -0.0001f, 0), "V(0)"},
        {FVector(1, 0, 0), "V(X=1.00)"},
        {FVector(0, -2.5f, 0), "V(Y=-2.50)"},
        {FVector(0, 0, 300.126f), "V(Z=300.13)"},
        {FVector(1, 1e-9f, 0), "V(X=1.00)"},
        // Once one component is not near zero, the small ones above 1e-8 show too.
        {FVector(1, 0.00005f, 3), "V(X=1.00, Y=0.00, Z=3.00)"},
        {FVector(-1200, 400, -50), "V(X=-1200.00, Y=400.00, Z=-50.00)"},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(C.V.ToCompactString(), C.Text);
    }
}

TEST(Vector, SafeNormals)
{
    // The length is 5, giving 3/5 and 4/5.
    EXPECT_EQ(FVector(3, 4, 0).GetSafeNormal(), FVector(0.6f, 0.8f, 0));
    EXPECT_EQ(FVector(0, 0, 0).GetSafeNormal(), FVector::ZeroVector);
    // Squared length 1e-10 is below the 1e-8 tolerance.
    EXPECT_EQ(FVector(1e-5f, 0, 0).GetSafeNormal(), FVector::ZeroVector);
    // The same vector passes with a tolerance of 1e-12, which is below its squared length of
    // 1e-10.
    EXPECT_EQ(FVector(1e-5f, 0, 0).GetSafeNormal(1e-12f), FVector(1, 0, 0));
    const FVector Unit(0.6f, 0.0f, 0.8f);
    // Makes sure the squared length is exactly 1 in float arithmetic, so that the next check may
    // ask for the identical vector back.
    ASSERT_EQ(Unit.SizeSquared(), 1.0f);
    EXPECT_EQ(Unit.GetSafeNormal(), Unit);

    // Z takes no part in the length and comes out as zero.
    EXPECT_EQ(FVector(3, 4, 5).GetSafeNormal2D(), FVector(0.6f, 0.8f, 0));
    EXPECT_EQ(FVector(0, 0, 5).GetSafeNormal2D(), FVector::ZeroVector);
    // X and Y already have length 1, yet Z must still be cleared.
    EXPECT_EQ(FVector(1, 0, 7).GetSafeNormal2D(), FVector(1, 0, 0));
    EXPECT_EQ(FVector(1e-5f, 0, 0).GetSafeNormal2D(), FVector::ZeroVector);

    EXPECT_EQ(FVector2D(0, -2).GetSafeNormal(), FVector2D(0, -1));
    EXPECT_EQ(FVector2D().GetSafeNormal(), FVector2D::ZeroVector);
}

TEST(Vector, ProductsAndSizes)
{
    // Fixes the handedness of the axes: forward (X) cross right (Y) is up (Z).
    EXPECT_EQ(FVector::CrossProduct(FVector::ForwardVector, FVector::RightVector), FVector::UpVector);
    // 4 - 10 + 18 = 12.
    EXPECT_EQ(FVector::DotProduct(FVector(1, 2, 3), FVector(4, -5, 6)), 12.0f);
    EXPECT_EQ(FVector(1, 2, 3) * FVector(2, 2, -1), FVector(2, 4, -3));
    // The root of 9 + 16 + 144 is 13; without Z, the root of 9 + 16 is 5.
    EXPECT_EQ(FVector(3, 4, 12).Size(), 13.0f);
    EXPECT_EQ(FVector(3, 4, 12).Size2D(), 5.0f);
    EXPECT_EQ(FVector::DistSquared(FVector(1, 1, 1), FVector(2, 3, 4)), 14.0f);
    EXPECT_EQ(FVector::Min(FVector(1, 5, -2), FVector(3, 0, -1)), FVector(1, 0, -2));
    // The default tolerance lies between the two differences tried here, 0.00005 and 0.001.
    EXPECT_TRUE(FVector(1, 2, 3).Equals(FVector(1.00005f, 2, 3)));
    EXPECT_FALSE(FVector(1, 2, 3).Equals(FVector(1.001f, 2, 3)));
}

TEST(Vector, RotationLooksAlongTheDirection)
{
    struct FCase
    {
        FVector V;
        FRotator R;
    };
    // Yaw comes from X and Y, pitch from Z against the horizontal length, so (1, 0, 1) gives pitch
    // 45. The length of the vector does not matter, as (0, -3, 0) shows. Straight down leaves yaw
    // at 0, and the zero vector gives the zero rotation.
    const FCase Cases[] = {
        {FVector(1, 0, 0), FRotator(0, 0, 0)},    {FVector(1, 1, 0), FRotator(0, 45, 0)},
        {FVector(-1, 0, 0), FRotator(0, 180, 0)}, {FVector(0, -3, 0), FRotator(0, -90, 0)},
        {FVector(1, 0, 1), FRotator(45, 0, 0)},   {FVector(0, 0, -1), FRotator(-90, 0, 0)},
        {FVector(0, 0, 0), FRotator(0, 0, 0)},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.V.ToString());
        const FRotator R = C.V.Rotation();
        EXPECT_FLOAT_EQ(R.Pitch, C.R.Pitch);
        EXPECT_FLOAT_EQ(R.Yaw, C.R.Yaw);
        // A direction says nothing about turning around itself, so roll must be exactly 0.
        EXPECT_EQ(R.Roll, 0.0f);
    }
    // The forward vector of the rotation points back along a unit direction.
    const FVector Dir = FVector(2, -3, 1.5f).GetSafeNormal();
    EXPECT_VECTOR_NEAR(Dir.Rotation().Vector(), Dir, 1e-6f);
}

TEST(IntVector, WrapsOrdersFloorByFloorAndHashes)
{
    EXPECT_EQ(FIntVector(1, 2, 3) + FIntVector(10, 20, 30), FIntVector(11, 22, 33));
    EXPECT_EQ(FIntVector(1, 2, 3) - FIntVector(2, 2, 2), FIntVector(-1, 0, 1));
    EXPECT_EQ(FIntVector(1, -2, 3) * 4, FIntVector(4, -8, 12));
    // Overflow wraps instead of being undefined.
    EXPECT_EQ(FIntVector(INT32_MAX, 0, 0) + FIntVector(1, 0, 0), FIntVector(INT32_MIN, 0, 0));
    EXPECT_EQ(FIntVector(INT32_MIN, 0, 0) - FIntVector(1, 0, 0), FIntVector(INT32_MAX, 0, 0));
    // Twice 2147483647 is 4294967294, which wraps to -2 in 32 bits.
    EXPECT_EQ(FIntVector(INT32_MAX, 0, 0) * 2, FIntVector(-2, 0, 0));

    // Floor (Z) first, then row (Y), then column (X).
    EXPECT_TRUE(FIntVector(9, 9, 0) < FIntVector(0, 0, 1));
    EXPECT_TRUE(FIntVector(9, 0, 1) < FIntVector(0, 1, 1));
    EXPECT_TRUE(FIntVector(0, 1, 1) < FIntVector(1, 1, 1));
    // The order is strict: a value is not less than itself, as sorted containers require.
    EXPECT_FALSE(FIntVector(1, 1, 1) < FIntVector(1, 1, 1));

    const std::hash<FIntVector> Hash;
    EXPECT_EQ(Hash(FIntVector(1, 2, 3)), Hash(FIntVector(1, 2, 3)));
    // Unequal values may share a hash in general; this pair shows that the order of the components
    // enters into it.
    EXPECT_NE(Hash(FIntVector(1, 2, 3)), Hash(FIntVector(3, 2, 1)));
}
