/*
 * Checks quaternion products, inverses, normalising, interpolation and the rotation between two
 * directions. Expected values mostly come from FRotator, whose arguments are pitch, yaw and roll
 * in degrees, so a change in the rotator's conventions shows up here too. Comparisons either
 * rotate vectors or use Equals, which treats a quaternion and its negation as the same rotation.
 */
#include "Core/Quat.h"
#include "Core/Rotator.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

TEST(Quat, ProductAppliesTheRightHandSideFirst)
{
    const FQuat Roll90 = FRotator(0, 0, 90).Quaternion();
    const FQuat Pitch90 = FRotator(90, 0, 0).Quaternion();
    const FVector X = FVector::ForwardVector;
    // Pitch lifts X to Z, then roll turns Z to Y.
    EXPECT_VECTOR_NEAR((Roll90 * Pitch90).RotateVector(X), FVector(0, 1, 0), 1e-6f);
    // Roll leaves X alone, then pitch lifts it to Z.
    EXPECT_VECTOR_NEAR((Pitch90 * Roll90).RotateVector(X), FVector(0, 0, 1), 1e-6f);
    // The rotator's own order is yaw * pitch * roll.
    const FRotator R(30, 60, 45);
    const FQuat Composed =
        FRotator(0, 60, 0).Quaternion() * FRotator(30, 0, 0).Quaternion() * FRotator(0, 0, 45).Quaternion();
    EXPECT_TRUE(Composed.Equals(R.Quaternion(), 1e-6f));
}

TEST(Quat, AxisAngleInverseAndAxes)
{
    const FQuat Yaw90(FVector::UpVector, FMath::Pi / 2);
    EXPECT_TRUE(Yaw90.Equals(FRotator(0, 90, 0).Quaternion(), 1e-6f));
    const FQuat Q = FRotator(20, -35, 70).Quaternion();
    const FVector V(3, -4, 5);
    EXPECT_VECTOR_NEAR(Q.UnrotateVector(Q.RotateVector(V)), V, 1e-5f);
    EXPECT_VECTOR_NEAR((Q.Inverse() * Q).RotateVector(V), V, 1e-5f);
    EXPECT_VECTOR_NEAR(Q.GetForwardVector(), FRotator(20, -35, 70).Vector(), 1e-6f);
    // Yaw turns X toward Y, so a quarter turn carries the right axis Y on to -X.
    EXPECT_VECTOR_NEAR(Yaw90.GetRightVector(), FVector(-1, 0, 0), 1e-6f);
    EXPECT_VECTOR_NEAR(FRotator(0, 0, 90).Quaternion().GetUpVector(), FVector(0, 1, 0), 1e-6f);
    // -Q is the same rotation.
    EXPECT_TRUE(Q.Equals(-Q));
}

TEST(Quat, NormalisingRepairsOrGivesIdentity)
{
    EXPECT_EQ(FQuat(0, 0, 0, 0).GetNormalized(), FQuat::Identity);
    // A length of 1e-5 is too small to give a reliable direction, so it is treated like zero and
    // not scaled up.
    EXPECT_EQ(FQuat(1e-5f, 0, 0, 0).GetNormalized(), FQuat::Identity);
    const FQuat Scaled = FRotator(10, 20, 30).Quaternion() * 3.0f;
    EXPECT_TRUE(Scaled.GetNormalized().Equals(FRotator(10, 20, 30).Quaternion(), 1e-6f));
    EXPECT_FALSE(Scaled.IsNormalized());
    EXPECT_TRUE(Scaled.GetNormalized().IsNormalized());
}

// B and -B are the same rotation, but -B has a negative dot product with A. Blending toward it
// without flipping the sign would take the long way round and miss the 45-degree midpoint.
TEST(Quat, SlerpTakesTheShorterArc)
{
    const FQuat A = FQuat::Identity;
    const FQuat B = FRotator(0, 90, 0).Quaternion();
    EXPECT_TRUE(FQuat::Slerp(A, B, 0.5f).Equals(FRotator(0, 45, 0).Quaternion(), 1e-6f));
    EXPECT_TRUE(FQuat::Slerp(A, -B, 0.5f).Equals(FRotator(0, 45, 0).Quaternion(), 1e-6f));
    EXPECT_TRUE(FQuat::Slerp(A, B, 0.0f).Equals(A, 1e-6f));
    EXPECT_TRUE(FQuat::Slerp(A, B, 1.0f).Equals(B, 1e-6f));
    // Upright correction: 70 percent of a 20-degree lean.
    EXPECT_TRUE(FQuat::Slerp(A, FRotator(20, 0, 0).Quaternion(), 0.7f).Equals(FRotator(14, 0, 0).Quaternion(), 1e-6f));
    // Nearly equal rotations blend linearly and stay unit.
    const FQuat Near = FQuat::Slerp(A, FRotator(0, 0.01f, 0).Quaternion(), 0.5f);
    EXPECT_NEAR(Near.SizeSquared(), 1.0f, 1e-6f);
    EXPECT_TRUE(Near.Equals(FRotator(0, 0.005f, 0).Quaternion(), 1e-6f));
}

TEST(Quat, FindBetweenNormalsTurnsOneDirectionOntoTheOther)
{
    struct FCase
    {
        FVector A, B;
    };
    // Opposite vectors have a zero cross product and so give no axis. Any perpendicular axis will
    // do, which is why the loop checks where A lands and not which quaternion was chosen.
    const FCase Cases[] = {
        {FVector(1, 0, 0), FVector(0, 1, 0)},
        {FVector(0.6f, 0, 0.8f), FVector(0, 0, 1)},
        {FVector(0, 0.28f, 0.96f), FVector(0, 0, 1)},
        {FVector(1, 0, 0), FVector(1, 0, 0)},
        // Opposite vectors.
        {FVector(1, 0, 0), FVector(-1, 0, 0)},
        {FVector(0, 0, 1), FVector(0, 0, -1)},
        {FVector(0, 1, 0), FVector(0, -1, 0)},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.A.ToString() + " to " + C.B.ToString());
        const FQuat Q = FQuat::FindBetweenNormals(C.A, C.B);
        EXPECT_NEAR(Q.SizeSquared(), 1.0f, 1e-6f);
        EXPECT_VECTOR_NEAR(Q.RotateVector(C.A), C.B, 1e-6f);
    }
    // Many rotations carry X onto Y, differing in twist. This pins the direct one, a plain
    // 90-degree yaw, and the next check requires no turn at all for equal inputs.
    EXPECT_TRUE(FQuat::FindBetweenNormals(FVector(1, 0, 0), FVector(0, 1, 0)).Equals(FRotator(0, 90, 0).Quaternion(), 1e-6f));
    EXPECT_EQ(FQuat::FindBetweenNormals(FVector(1, 0, 0), FVector(1, 0, 0)), FQuat::Identity);
}
