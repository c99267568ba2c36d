/*
 * Checks how transforms combine, invert and move points, and how axis-aligned boxes grow and
 * follow a transform. The rule under test is that A * B applies A first and B second, so a child's
 * transform stands to the left of its parent's. A transform applies scale, then rotation, then
 * location. Results that went through a rotation are compared within a tolerance, while the plain
 * box and zero-scale results use numbers that floats hold exactly and are compared for equality.
 */
#include "Core/Box.h"
#include "Core/Transform.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

namespace
{
// The scales are uniform (1, 1, 2 and 0.5) because rotation combined with non-uniform scale can
// produce shear. One location, rotation and scale cannot express shear, so products and inverses
// would no longer match point by point.
const FTransform Uniform[] = {
    FTransform::Identity,
    FTransform(FRotator(0, 90, 0), FVector(1000, 0, 0)),
    FTransform(FRotator(20, -35, 70), FVector(-50, 12, 300), FVector(2.0f)),
    FTransform(FRotator(-10, 170, 5), FVector(3, 4, 5), FVector(0.5f)),
};
const FVector Points[] = {FVector(0, 0, 0), FVector(400, 200, -50), FVector(-1.5f, 62, 7)};
} // namespace

TEST(Transform, ChildTimesParentIsTheChildsWorldTransform)
{
    const FTransform Child(FRotator(0, 0, 0), FVector(100, 0, 0));
    const FTransform Parent(FRotator(0, 90, 0), FVector(0, 0, 50));
    const FTransform World = Child * Parent;
    // The child's (100, 0, 0) is turned by yaw 90 to (0, 100, 0) and then raised by the parent's
    // 50.
    EXPECT_VECTOR_NEAR(World.GetLocation(), FVector(0, 100, 50), 1e-4f);
    EXPECT_TRUE(World.Rotator().Equals(FRotator(0, 90, 0), 1e-4f));

    // The identity is among the transforms, so it is also tested as a neutral element on either
    // side.
    for (const FTransform& A : Uniform)
    {
        for (const FTransform& B : Uniform)
        {
            for (const FVector& P : Points)
            {
                EXPECT_VECTOR_NEAR((A * B).TransformPosition(P), B.TransformPosition(A.TransformPosition(P)), 2e-3f);
            }
        }
    }
}

TEST(Transform, PositionsAndDirections)
{
    const FTransform T(FRotator(0, 90, 0), FVector(1000, 0, 0), FVector(2.0f));
    // Scale makes (2, 0, 0), yaw 90 turns it to (0, 2, 0), and the location adds 1000 on X.
    EXPECT_VECTOR_NEAR(T.TransformPosition(FVector(1, 0, 0)), FVector(1000, 2, 0), 1e-4f);
    EXPECT_VECTOR_NEAR(T.TransformPositionNoScale(FVector(1, 0, 0)), FVector(1000, 1, 0), 1e-4f);
    // Directions ignore the location, so the 1000 does not appear.
    EXPECT_VECTOR_NEAR(T.TransformVector(FVector(1, 0, 0)), FVector(0, 2, 0), 1e-6f);
    EXPECT_VECTOR_NEAR(T.TransformVectorNoScale(FVector(1, 0, 0)), FVector(0, 1, 0), 1e-6f);
    EXPECT_VECTOR_NEAR(T.InverseTransformVector(FVector(0, 2, 0)), FVector(1, 0, 0), 1e-6f);
    // The rotation is undone but the factor 2 stays, while the scaled version above divides it
    // away.
    EXPECT_VECTOR_NEAR(T.InverseTransformVectorNoScale(FVector(0, 2, 0)), FVector(2, 0, 0), 1e-6f);
    EXPECT_VECTOR_NEAR(T.InverseTransformPositionNoScale(FVector(1000, 2, 0)), FVector(2, 0, 0), 1e-4f);

    // A door at (500, 500) turned by yaw 90: an opener 100 along +Y in the world stands
    // on the door's +X face.
    const FTransform Door(FRotator(0, 90, 0), FVector(500, 500, 0));
    // The offset from the door is (0, 100, 0), and undoing yaw 90 turns it to (100, 0, 0).
    EXPECT_VECTOR_NEAR(Door.InverseTransformPosition(FVector(500, 600, 0)), FVector(100, 0, 0), 1e-4f);
}

TEST(Transform, InverseUndoesTheTransform)
{
    for (const FTransform& T : Uniform)
    {
        const FTransform Inv = T.Inverse();
        EXPECT_TRUE((T * Inv).Equals(FTransform::Identity, 1e-4f));
        for (const FVector& P : Points)
        {
            EXPECT_VECTOR_NEAR(Inv.TransformPosition(T.TransformPosition(P)), P, 1e-3f);
            EXPECT_VECTOR_NEAR(T.InverseTransformPosition(T.TransformPosition(P)), P, 1e-3f);
            // P was not transformed first here, so this compares the two ways of inverting
            // directly.
            EXPECT_VECTOR_NEAR(Inv.TransformPosition(P), T.InverseTransformPosition(P), 1e-3f);
        }
    }
    // Non-uniform scale: the inverse-transform functions are still exact.
    const FTransform Squashed(FRotator(20, 30, 40), FVector(7, -8, 9), FVector(1, 2, 4));
    // Inverse() is left out of this loop: undoing a non-uniform scale after a rotation generally
    // needs shear, which a transform cannot store.
    for (const FVector& P : Points)
    {
        EXPECT_VECTOR_NEAR(Squashed.InverseTransformPosition(Squashed.TransformPosition(P)), P, 1e-3f);
        EXPECT_VECTOR_NEAR(Squashed.InverseTransformVector(Squashed.TransformVector(P)), P, 1e-3f);
    }
}

TEST(Transform, ZeroScaleMapsToZeroInsteadOfInfinity)
{
    const FTransform Flat(FQuat::Identity, FVector(1, 1, 1), FVector(1, 0, 1));
    // Subtracting the location gives (5, 5, 5). Y has scale 0 and no reciprocal, so it becomes 0
    // instead of infinity.
    EXPECT_EQ(Flat.InverseTransformPosition(FVector(6, 6, 6)), FVector(5, 0, 5));
    const FTransform Inv = Flat.Inverse();
    // The reciprocal of a zero scale is again taken as zero, which also keeps the inverse's
    // location finite.
    EXPECT_EQ(Inv.GetScale3D(), FVector(1, 0, 1));
    EXPECT_TRUE(std::isfinite(Inv.GetLocation().Y));
}

TEST(Box, GrowsFromEmptyAndTestsPoints)
{
    FBox Box;
    EXPECT_FALSE(Box.bIsValid);
    EXPECT_FALSE(Box.IsInsideOrOn(FVector(0, 0, 0)));
    // The first point sets both corners; starting from a box at the origin would wrongly include
    // (0, 0, 0).
    Box += FVector(1, 2, 3);
    EXPECT_EQ(Box, FBox(FVector(1, 2, 3), FVector(1, 2, 3)));
    Box += FVector(-1, 5, 0);
    // Adding an empty box must leave the bounds alone.
    Box += FBox();
    EXPECT_EQ(Box, FBox(FVector(-1, 2, 0), FVector(1, 5, 3)));
    EXPECT_EQ(Box.GetCenter(), FVector(0, 3.5f, 1.5f));
    EXPECT_EQ(Box.GetExtent(), FVector(1, 1.5f, 1.5f));
    EXPECT_EQ(Box.GetSize(), FVector(2, 3, 3));
    EXPECT_TRUE(Box.IsInside(FVector(0, 3, 1)));
    // X = 1 lies on the face, which IsInside excludes and IsInsideOrOn accepts.
    EXPECT_FALSE(Box.IsInside(FVector(1, 3, 1)));
    EXPECT_TRUE(Box.IsInsideOrOn(FVector(1, 3, 1)));
    // Touching at the single corner (1, 5, 3) counts as an intersection; a gap of 0.1 on X does
    // not.
    EXPECT_TRUE(Box.Intersect(FBox(FVector(1, 5, 3), FVector(2, 6, 4))));
    EXPECT_FALSE(Box.Intersect(FBox(FVector(1.1f, 5, 3), FVector(2, 6, 4))));
    EXPECT_FALSE(Box.Intersect(FBox()));
    EXPECT_EQ(FBox::BuildAABB(FVector(10, 0, 0), FVector(1, 2, 3)), FBox(FVector(9, -2, -3), FVector(11, 2, 3)));
    EXPECT_EQ(Box.ExpandBy(1), FBox(FVector(-2, 1, -1), FVector(2, 6, 4)));
}

TEST(Box, TransformedBoxBoundsTheTransformedCorners)
{
    // A dungeon of 2 x 1 cells of 400 on one floor, turned by yaw 90 at (1000, 0, 0).
    const FBox Local(FVector(0, 0, -50), FVector(800, 400, 450));
    // Yaw 90 maps (x, y) to (-y, x), so Y from 0 to 400 becomes X from 1000 down to 600, and X
    // from 0 to 800 becomes Y.
    const FBox World = Local.TransformBy(FTransform(FRotator(0, 90, 0), FVector(1000, 0, 0)));
    ASSERT_TRUE(World.bIsValid);
    EXPECT_VECTOR_NEAR(World.Min, FVector(600, 0, -50), 1e-3f);
    EXPECT_VECTOR_NEAR(World.Max, FVector(1000, 800, 450), 1e-3f);

    // Turned by 45 degrees the box of a square grows by sqrt 2.
    const FBox Square(FVector(-100, -100, 0), FVector(100, 100, 10));
    // The corner lies 100 * sqrt 2 from the centre, doubled by the scale to 282.8427; the height
    // goes from 10 to 20.
    const FBox Turned = Square.TransformBy(FTransform(FRotator(0, 45, 0), FVector(), FVector(2.0f)));
    EXPECT_VECTOR_NEAR(Turned.Min, FVector(-282.8427f, -282.8427f, 0), 1e-2f);
    EXPECT_VECTOR_NEAR(Turned.Max, FVector(282.8427f, 282.8427f, 20), 1e-2f);

    // An empty box stays empty and does not turn into a point at the transform's location.
    EXPECT_FALSE(FBox().TransformBy(FTransform(FVector(5, 5, 5))).bIsValid);
}
