/*
 * Checks the shape maths on its own, without a physics scene: scaling a shape, the depth of a
 * point in it, the surface normal at a contact, and the time at which a segment enters it. Points
 * and segments are given in the shape's own space, centred on the origin with a capsule's axis
 * along Z. The tables run each row through the same checks, so the row's name is traced to tell
 * which one failed.
 */
#include "Physics/CollisionShapes.h"

#include "Core/Rotator.h"
#include "../Core/CorePrinters.h"

#include <gtest/gtest.h>

namespace
{
TEST(CollisionShapes, ScalingFollowsTheElementAxes)
{
    const FVector Scale(2, 3, 4);
    // An unturned box stretches axis by axis; a box turned a quarter about Z takes Y's
    // scale on its X axis and X's on its Y axis.
    EXPECT_EQ(ScaleShape(FCollisionShape::MakeBox({1, 1, 1}), FQuat::Identity, Scale).HalfExtent, FVector(2, 3, 4));
    EXPECT_VECTOR_NEAR(
        ScaleShape(FCollisionShape::MakeBox({1, 1, 1}), FRotator(0, 90, 0).Quaternion(), Scale).HalfExtent,
        FVector(3, 2, 4), 1e-5f);
    // A sphere must stay round, so its radius takes the smallest scale: 10 * 2 = 20. The capsule's
    // radius also grows by 2, while its half height follows Z: 50 * 4 = 200.
    EXPECT_EQ(ScaleShape(FCollisionShape::MakeSphere(10), FQuat::Identity, Scale).Radius, 20.0f);
    const FCollisionShape Capsule = ScaleShape(FCollisionShape::MakeCapsule(10, 50), FQuat::Identity, Scale);
    EXPECT_EQ(Capsule.Radius, 20.0f);
    EXPECT_EQ(Capsule.HalfHeight, 200.0f);
}

TEST(CollisionShapes, PointDepth)
{
    struct FCase
    {
        const char* Name;
        FCollisionShape Shape;
        FVector Point;
        bool bInside;
        // Signed: positive inside, negative outside. With a half extent of 50, x = 40 gives 10 and
        // x = 60 gives -10.
        float Depth;
        FVector Normal;
    };
    // A capsule's half height includes its caps, so MakeCapsule(10, 50) has cap centres at z =
    // +-40. The point at z = 47 is 7 from the upper one, which leaves a depth of 10 - 7 = 3.
    const FCase Cases[] = {
        {"BoxNearX", FCollisionShape::MakeBox({50, 100, 100}), {40, 0, 0}, true, 10, {1, 0, 0}},
        {"BoxNearNegZ", FCollisionShape::MakeBox({50, 100, 100}), {0, 10, -95}, true, 5, {0, 0, -1}},
        {"BoxOutside", FCollisionShape::MakeBox({50, 100, 100}), {60, 0, 0}, false, -10, {1, 0, 0}},
        {"Sphere", FCollisionShape::MakeSphere(20), {0, 12, 0}, true, 8, {0, 1, 0}},
        {"CapsuleSide", FCollisionShape::MakeCapsule(10, 50), {6, 0, 30}, true, 4, {1, 0, 0}},
        {"CapsuleCap", FCollisionShape::MakeCapsule(10, 50), {0, 0, 47}, true, 3, {0, 0, 1}},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        float Depth = 0.0f;
        FVector Normal;
        EXPECT_EQ(PointDepthInShape(C.Shape, C.Point, Depth, Normal), C.bInside);
        EXPECT_NEAR(Depth, C.Depth, 1e-5f);
        EXPECT_VECTOR_NEAR(Normal, C.Normal, 1e-6f);
    }
}

// On an edge two faces fit equally well, so the query's direction decides: the face that looks
// against it wins.
TEST(CollisionShapes, BoxEdgeNormalOpposesTheQuery)
{
    const FCollisionShape Box = FCollisionShape::MakeBox({50, 50, 15});
    const FVector Edge(50, 0, 15);                                                 // the +X top edge
    EXPECT_EQ(ShapeSurfaceNormal(Box, Edge, FVector(-1, 0, 0)), FVector(1, 0, 0)); // walking into the riser
    EXPECT_EQ(ShapeSurfaceNormal(Box, Edge, FVector(0, 0, -1)), FVector(0, 0, 1)); // landing on the tread
    // Mid-face points take their face whatever the direction.
    EXPECT_EQ(ShapeSurfaceNormal(Box, FVector(10, 20, 15), FVector(-1, 0, 0)), FVector(0, 0, 1));
    // Without a direction the face the point is nearest.
    EXPECT_EQ(ShapeSurfaceNormal(Box, FVector(49, 0, 10), FVector::ZeroVector), FVector(1, 0, 0));
    // At z = 30 the point is on the straight side, and (6, 8) has length 10, so the normal is
    // (0.6, 0.8, 0) even for a downward query.
    EXPECT_VECTOR_NEAR(ShapeSurfaceNormal(FCollisionShape::MakeCapsule(10, 50), FVector(6, 8, 30), FVector(0, 0, -1)),
                       FVector(0.6f, 0.8f, 0.0f), 1e-6f);
}
} // namespace

namespace
{
TEST(CollisionShapes, SegmentEntry)
{
    struct FCase
    {
        const char* Name;
        FCollisionShape Shape;
        FVector Start;
        FVector Delta;
        bool bEnters;
        // A fraction of Delta, not a distance: from x = -150 to the face at -50 is 100 of 200, so
        // 0.5.
        float Time;
    };
    const FCollisionShape Box = FCollisionShape::MakeBox({50, 100, 100});
    const FCollisionShape Sphere = FCollisionShape::MakeSphere(20);
    const FCollisionShape Capsule = FCollisionShape::MakeCapsule(10, 50); // caps centred at z = +-40
    // A start exactly on a face enters at time 0 when moving inward and not at all when moving
    // outward. CapsuleSide meets the side at x = -10, after 90 of 200, so 0.45.
    const FCase Cases[] = {
        {"BoxFace", Box, {-150, 0, 0}, {200, 0, 0}, true, 0.5f},
        {"BoxShort", Box, {-150, 0, 0}, {90, 0, 0}, false, 0.0f},
        {"BoxBeside", Box, {-150, 101, 0}, {300, 0, 0}, false, 0.0f},
        {"BoxBehind", Box, {150, 0, 0}, {100, 0, 0}, false, 0.0f},
        {"BoxFromFaceInward", Box, {-50, 0, 0}, {10, 0, 0}, true, 0.0f},
        {"BoxFromFaceOutward", Box, {-50, 0, 0}, {-10, 0, 0}, false, 0.0f},
        {"SphereCentreLine", Sphere, {0, 0, 100}, {0, 0, -100}, true, 0.8f},
        // 12 off the centre line: meets the sphere sqrt(20^2 - 12^2) = 16 before the centre.
        {"SphereOffCentre", Sphere, {0, 12, 100}, {0, 0, -200}, true, 84.0f / 200.0f},
        {"SphereMiss", Sphere, {0, 21, 100}, {0, 0, -200}, false, 0.0f},
        {"CapsuleSide", Capsule, {-100, 0, 10}, {200, 0, 0}, true, 0.45f},
        {"CapsuleTopCap", Capsule, {0, 0, 100}, {0, 0, -100}, true, 0.5f},
        // Through the upper cap off axis: x = 6 meets it 8 above its centre (z = 48).
        {"CapsuleCapOffAxis", Capsule, {6, 0, 100}, {0, 0, -100}, true, 0.52f},
        {"CapsuleAboveCap", Capsule, {-100, 0, 51}, {200, 0, 0}, false, 0.0f},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        // Lies outside the valid range of 0 to 1, so an entry that leaves the time unset fails the
        // check.
        float Time = -1.0f;
        EXPECT_EQ(SegmentEntryTime(C.Shape, C.Start, C.Delta, Time), C.bEnters);
        // The time is compared only on entry; the zeros in the other rows are placeholders.
        if (C.bEnters)
        {
            EXPECT_NEAR(Time, C.Time, 1e-5f);
        }
    }
}
} // namespace
