#include "Physics/PhysicsScene.h"

#include "Core/Rotator.h"
#include "../Core/CorePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr uint64 WallHandle = 7;
constexpr uint64 FloorHandle = 8;
constexpr uint64 StepHandle = 9;

FPhysicsBodyDesc BoxBody(const FVector& Center, const FVector& HalfExtent, uint64 Handle,
                         const FCollisionProfile& Profile = FCollisionProfile::BlockAll())
{
    FPhysicsBodyDesc D;
    D.Geometry = FBodyGeometry::Box(HalfExtent);
    D.Transform = FTransform(Center);
    D.Profile = Profile;
    D.UserHandle = Handle;
    return D;
}

void ExpectBoxNear(const FBox& Actual, const FBox& Expected)
{
    EXPECT_TRUE(Actual.bIsValid);
    EXPECT_VECTOR_NEAR(Actual.Min, Expected.Min, 1e-3f);
    EXPECT_VECTOR_NEAR(Actual.Max, Expected.Max, 1e-3f);
}

// A floor whose top is z = 0, a wall standing on it from x = 450 to 550, y = -200 to
// 200, z = 0 to 200, and a step 30 high whose riser faces +X at x = -250.
class PhysicsSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Floor = Scene.AddBody(BoxBody({0, 0, -10}, {1000, 1000, 10}, FloorHandle));
        Wall = Scene.AddBody(BoxBody({500, 0, 100}, {50, 200, 100}, WallHandle));
        Step = Scene.AddBody(BoxBody({-300, 0, 15}, {50, 200, 15}, StepHandle));
        ASSERT_TRUE(Floor.IsValid() && Wall.IsValid() && Step.IsValid());
    }

    FPhysicsHit Trace(const FVector& Start, const FVector& End,
                     ECollisionChannel Channel = ECollisionChannel::Visibility, const FPhysicsQueryParams& Params = {})
    {
        FPhysicsHit Hit;
        bHit = Scene.LineTraceSingleByChannel(Hit, Start, End, Channel, Params);
        return Hit;
    }

    FPhysicsHit Sweep(const FCollisionShape& Shape, const FVector& Start, const FVector& End,
                     const FQuat& Rotation = FQuat::Identity, const FPhysicsQueryParams& Params = {})
    {
        FPhysicsHit Hit;
        bHit = Scene.SweepSingleByChannel(Hit, Start, End, Rotation, ECollisionChannel::Pawn, Shape, Params);
        return Hit;
    }

    FPhysicsScene Scene;
    FPhysicsBodyId Floor, Wall, Step;
    bool bHit = false;
};

struct FTraceCase
{
    const char* Name;
    FVector Start;
    FVector End;
    bool bHit;
    float Distance;
    FVector Normal;
    uint64 Handle;
};

const FTraceCase TraceCases[] = {
    {"WallFrontFace", {0, 0, 100}, {1000, 0, 100}, true, 450.0f, {-1, 0, 0}, WallHandle},
    {"WallBackFace", {1000, 0, 100}, {0, 0, 100}, true, 450.0f, {1, 0, 0}, WallHandle},
    {"WallTopFromAbove", {500, 0, 500}, {500, 0, -500}, true, 300.0f, {0, 0, 1}, WallHandle},
    {"WallSideFace", {500, 500, 100}, {500, -500, 100}, true, 300.0f, {0, 1, 0}, WallHandle},
    // Along y = x - 450 from x = 300: meets the front face at (450, 0), half way.
    {"WallDiagonal", {300, -150, 100}, {600, 150, 100}, true, 0.5f * 300.0f * std::sqrt(2.0f), {-1, 0, 0}, WallHandle},
    {"FloorFromAbove", {-500, 0, 50}, {-500, 0, -50}, true, 50.0f, {0, 0, 1}, FloorHandle},
    {"StepRiser", {0, 0, 20}, {-1000, 0, 20}, true, 250.0f, {1, 0, 0}, StepHandle},
    {"BesideTheWall", {0, 500, 100}, {1000, 500, 100}, false, 0.0f, {0, 0, 0}, 0},
    {"StopsShortOfTheWall", {0, 0, 100}, {400, 0, 100}, false, 0.0f, {0, 0, 0}, 0},
    {"AboveEverything", {-900, -900, 300}, {900, 900, 300}, false, 0.0f, {0, 0, 0}, 0},
};

class PhysicsTraceTable : public PhysicsSceneTest, public ::testing::WithParamInterface<FTraceCase>
{
};

TEST_P(PhysicsTraceTable, HitsAtTheExpectedDistanceAndNormal)
{
    const FTraceCase& C = GetParam();
    const FPhysicsHit Hit = Trace(C.Start, C.End);
    ASSERT_EQ(bHit, C.bHit);
    EXPECT_EQ(Hit.bBlockingHit, C.bHit);
    if (!C.bHit)
    {
        EXPECT_FALSE(Hit.Body.IsValid());
        return;
    }
    const float Length = (C.End - C.Start).Size();
    EXPECT_NEAR(Hit.Distance, C.Distance, 0.01f);
    EXPECT_NEAR(Hit.Time, C.Distance / Length, 1e-5f);
    EXPECT_VECTOR_NEAR(Hit.Normal, C.Normal, 1e-4f);
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, C.Normal, 1e-4f);
    const FVector Expected = C.Start + (C.End - C.Start) * (C.Distance / Length);
    EXPECT_VECTOR_NEAR(Hit.Location, Expected, 0.01f);
    EXPECT_VECTOR_NEAR(Hit.ImpactPoint, Expected, 0.01f);
    EXPECT_FALSE(Hit.bStartPenetrating);
    EXPECT_EQ(Hit.UserHandle, C.Handle);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PhysicsTraceTable, ::testing::ValuesIn(TraceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct FSweepCase
{
    const char* Name;
    FCollisionShape Shape;
    FQuat Rotation;
    FVector Start;
    FVector End;
    float Distance;
    FVector Normal;       // toward the shape's centre
    FVector ImpactNormal; // of the face met
    FVector ImpactPoint;
    float Tolerance; // for distance and normals: edges converge less tightly than faces
};

const float Sqrt1363 = std::sqrt(1363.0f);
const float Sqrt300 = std::sqrt(300.0f);

const FSweepCase SweepCases[] = {
    {"SphereIntoFace", FCollisionShape::MakeSphere(20), FQuat::Identity, {0, 0, 100}, {1000, 0, 100}, 430.0f,
     {-1, 0, 0}, {-1, 0, 0}, {450, 0, 100}, 0.01f},
    {"CapsuleIntoFace", FCollisionShape::MakeCapsule(38, 92), FQuat::Identity, {0, 0, 100}, {1000, 0, 100}, 412.0f,
     {-1, 0, 0}, {-1, 0, 0}, {450, 0, 100}, 0.01f},
    // The free-distance probe: a wall 50 ahead of the capsule's surface.
    {"CapsuleFiftyShortOfWall", FCollisionShape::MakeCapsule(38, 82), FQuat::Identity, {362, 0, 100},
     {1362, 0, 100}, 50.0f, {-1, 0, 0}, {-1, 0, 0}, {450, 0, 100}, 0.01f},
    {"BoxIntoFace", FCollisionShape::MakeBox({10, 20, 30}), FQuat::Identity, {0, 0, 100}, {1000, 0, 100}, 440.0f,
     {-1, 0, 0}, {-1, 0, 0}, {450, 0, 100}, 0.01f},
    // A quarter turn swaps the box's X and Y extents.
    {"TurnedBoxIntoFace", FCollisionShape::MakeBox({10, 20, 30}), FRotator(0, 90, 0).Quaternion(), {0, 0, 100},
     {1000, 0, 100}, 430.0f, {-1, 0, 0}, {-1, 0, 0}, {450, 0, 100}, 0.01f},
    {"CapsuleDownOntoWallTop", FCollisionShape::MakeCapsule(38, 92), FQuat::Identity, {500, 0, 500}, {500, 0, 0},
     208.0f, {0, 0, 1}, {0, 0, 1}, {500, 0, 200}, 0.01f},
    // 10 beyond the back face, a sphere of radius 20 lands on the top edge: its centre is
    // sqrt(20^2 - 10^2) above the edge when it touches.
    {"SphereDownOntoWallEdge", FCollisionShape::MakeSphere(20), FQuat::Identity, {560, 0, 500}, {560, 0, 0},
     300.0f - Sqrt300, {0.5f, 0, Sqrt300 / 20.0f}, {0, 0, 1}, {550, 0, 200}, 0.02f},
    // A walking capsule (bottom 1 above the floor) meets the step's top edge with its
    // lower hemisphere (centre z = 39): the face it reports is the riser.
    {"CapsuleIntoStepEdge", FCollisionShape::MakeCapsule(38, 92), FQuat::Identity, {0, 0, 93}, {-1000, 0, 93},
     250.0f - Sqrt1363, {Sqrt1363 / 38.0f, 0, 9.0f / 38.0f}, {1, 0, 0}, {-250, 0, 30}, 0.02f},
};

class PhysicsSweepTable : public PhysicsSceneTest, public ::testing::WithParamInterface<FSweepCase>
{
};

TEST_P(PhysicsSweepTable, HitsAtTheExpectedDistanceAndNormals)
{
    const FSweepCase& C = GetParam();
    const FPhysicsHit Hit = Sweep(C.Shape, C.Start, C.End, C.Rotation);
    ASSERT_TRUE(bHit);
    EXPECT_TRUE(Hit.bBlockingHit);
    EXPECT_FALSE(Hit.bStartPenetrating);
    EXPECT_NEAR(Hit.Distance, C.Distance, C.Tolerance);
    const FVector Direction = (C.End - C.Start).GetSafeNormal();
    EXPECT_VECTOR_NEAR(Hit.Location, C.Start + Direction * C.Distance, C.Tolerance);
    EXPECT_VECTOR_NEAR(Hit.Normal, C.Normal, C.Tolerance);
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, C.ImpactNormal, 1e-4f);
    // Along a face the contact point may lie anywhere on the touching patch; check the
    // coordinate the face fixes.
    EXPECT_NEAR(FVector::DotProduct(Hit.ImpactPoint - C.ImpactPoint, C.Normal), 0.0f, C.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PhysicsSweepTable, ::testing::ValuesIn(SweepCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PhysicsSceneTest, RotatedBoxFaceAndDistance)
{
    // A cube turned 45 degrees about Z; a trace along y = 820 meets its face whose
    // normal is (-1, 1) / sqrt(2) at x = 20 - 100 sqrt(2).
    FPhysicsBodyDesc D = BoxBody({0, 800, 100}, {100, 100, 100}, 42);
    D.Transform.Rotation = FRotator(0, 45, 0).Quaternion();
    ASSERT_TRUE(Scene.AddBody(D).IsValid());
    const FPhysicsHit Hit = Trace({-500, 820, 100}, {500, 820, 100});
    ASSERT_TRUE(bHit);
    EXPECT_EQ(Hit.UserHandle, 42u);
    EXPECT_NEAR(Hit.Distance, 520.0f - 100.0f * std::sqrt(2.0f), 0.01f);
    const float H = std::sqrt(0.5f);
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, FVector(-H, H, 0), 1e-4f);
}

TEST_F(PhysicsSceneTest, SweepsThatStartInsideReportDistanceZero)
{
    struct FCase
    {
        const char* Name;
        FCollisionShape Shape;
        FVector Start;
        FVector Normal;
        float Depth;
    };
    const FCase Cases[] = {
        // Centre 10 inside the front face: out through that face, 10 + 20 deep.
        {"SphereCentreInside", FCollisionShape::MakeSphere(20), {460, 0, 100}, {-1, 0, 0}, 30.0f},
        // Centre 10 in front of the face: the sphere reaches 10 into the wall.
        {"SphereReachingIn", FCollisionShape::MakeSphere(20), {440, 0, 100}, {-1, 0, 0}, 10.0f},
        {"CapsuleReachingIn", FCollisionShape::MakeCapsule(38, 92), {420, 0, 100}, {-1, 0, 0}, 8.0f},
        {"BoxReachingIn", FCollisionShape::MakeBox({10, 10, 10}), {445, 0, 100}, {-1, 0, 0}, 5.0f},
        // Sunk 5 into the floor.
        {"CapsuleSunkIntoFloor", FCollisionShape::MakeCapsule(38, 92), {-600, 0, 87}, {0, 0, 1}, 5.0f},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        for (const FVector& End : {C.Start + FVector(300, 0, 0), C.Start - FVector(300, 0, 0), C.Start})
        {
            const FPhysicsHit Hit = Sweep(C.Shape, C.Start, End);
            ASSERT_TRUE(bHit);
            EXPECT_TRUE(Hit.bStartPenetrating);
            EXPECT_EQ(Hit.Distance, 0.0f);
            EXPECT_EQ(Hit.Time, 0.0f);
            EXPECT_EQ(Hit.Location, C.Start);
            EXPECT_VECTOR_NEAR(Hit.Normal, C.Normal, 1e-3f);
            EXPECT_NEAR(Hit.PenetrationDepth, C.Depth, 0.01f);
        }
    }
}

TEST_F(PhysicsSceneTest, TouchingIsNotPenetrating)
{
    // A capsule standing exactly on the floor walks freely and is not overlapping it.
    const FCollisionShape Capsule = FCollisionShape::MakeCapsule(38, 92);
    Sweep(Capsule, {-600, 0, 92}, {-900, 0, 92});
    EXPECT_FALSE(bHit);
    std::vector<FPhysicsOverlap> Overlaps;
    EXPECT_FALSE(
        Scene.OverlapMultiByChannel(Overlaps, {-600, 0, 92}, FQuat::Identity, ECollisionChannel::Pawn, Capsule));
    EXPECT_TRUE(Overlaps.empty());

    // A sphere touching the wall's face: moving into it stops at once, away is free.
    const FCollisionShape Sphere = FCollisionShape::MakeSphere(20);
    FPhysicsHit Into = Sweep(Sphere, {430, 0, 100}, {530, 0, 100});
    EXPECT_TRUE(bHit);
    EXPECT_FALSE(Into.bStartPenetrating);
    EXPECT_NEAR(Into.Distance, 0.0f, 0.01f);
    Sweep(Sphere, {430, 0, 100}, {330, 0, 100});
    EXPECT_FALSE(bHit);
}

TEST_F(PhysicsSceneTest, LineTraceFromInsideABox)
{
    const FPhysicsHit Hit = Trace({500, 0, 100}, {1000, 0, 100});
    ASSERT_TRUE(bHit);
    EXPECT_TRUE(Hit.bStartPenetrating);
    EXPECT_EQ(Hit.Distance, 0.0f);
    EXPECT_EQ(Hit.UserHandle, WallHandle);
    EXPECT_VECTOR_NEAR(Hit.Normal, FVector(-1, 0, 0), 1e-6f); // against the trace

    // A zero-length trace inside is pushed out through the nearest face (the top, 20 away).
    const FPhysicsHit Point = Trace({500, 0, 180}, {500, 0, 180});
    ASSERT_TRUE(bHit);
    EXPECT_TRUE(Point.bStartPenetrating);
    EXPECT_VECTOR_NEAR(Point.Normal, FVector(0, 0, 1), 1e-6f);
    EXPECT_NEAR(Point.PenetrationDepth, 20.0f, 1e-4f);

    // Outside nothing is hit by a zero-length trace.
    Trace({0, 0, 100}, {0, 0, 100});
    EXPECT_FALSE(bHit);
}

TEST_F(PhysicsSceneTest, IgnoredHandlesAndChannels)
{
    // A pawn between the trace start and the wall; a trigger sphere too.
    FPhysicsBodyDesc PawnDesc;
    PawnDesc.Geometry = FBodyGeometry::Capsule(38, 92);
    PawnDesc.Transform = FTransform(FVector(200, 0, 92));
    PawnDesc.Profile = FCollisionProfile::Pawn();
    PawnDesc.Mobility = EBodyMobility::Movable;
    PawnDesc.UserHandle = 100;
    ASSERT_TRUE(Scene.AddBody(PawnDesc).IsValid());
    FPhysicsBodyDesc TriggerDesc;
    TriggerDesc.Geometry = FBodyGeometry::Sphere(50);
    TriggerDesc.Transform = FTransform(FVector(100, 0, 100));
    TriggerDesc.Profile = FCollisionProfile::OverlapAllDynamic();
    TriggerDesc.UserHandle = 101;
    ASSERT_TRUE(Scene.AddBody(TriggerDesc).IsValid());

    // Visibility: pawns ignore it and triggers only touch it.
    FPhysicsHit Hit = Trace({0, 0, 100}, {1000, 0, 100});
    EXPECT_EQ(Hit.UserHandle, WallHandle);
    // The pawn channel stops at the pawn.
    Hit = Trace({0, 0, 100}, {1000, 0, 100}, ECollisionChannel::Pawn);
    EXPECT_EQ(Hit.UserHandle, 100u);
    EXPECT_NEAR(Hit.Distance, 162.0f, 0.01f);
    // Ignoring the pawn lets the trace reach the wall; ignoring the wall too, nothing.
    Hit = Trace({0, 0, 100}, {1000, 0, 100}, ECollisionChannel::Pawn, FPhysicsQueryParams("QuarnFree", 100));
    EXPECT_EQ(Hit.UserHandle, WallHandle);
    FPhysicsQueryParams Both("QuarnFree", 100);
    Both.AddIgnoredHandle(WallHandle);
    Trace({0, 0, 100}, {1000, 0, 100}, ECollisionChannel::Pawn, Both);
    EXPECT_FALSE(bHit);

    // Sweeps filter the same way.
    const FCollisionShape Sphere = FCollisionShape::MakeSphere(20);
    Hit = Sweep(Sphere, {0, 0, 100}, {1000, 0, 100});
    EXPECT_EQ(Hit.UserHandle, 100u);
    EXPECT_NEAR(Hit.Distance, 142.0f, 0.01f);
    Hit = Sweep(Sphere, {0, 0, 100}, {1000, 0, 100}, FQuat::Identity, FPhysicsQueryParams("QuarnCheck", 100));
    EXPECT_EQ(Hit.UserHandle, WallHandle);
    // Starting inside an ignored body is no hit either.
    Hit = Sweep(Sphere, {200, 0, 100}, {300, 0, 100}, FQuat::Identity, FPhysicsQueryParams("QuarnCheck", 100));
    EXPECT_FALSE(bHit);
}

TEST_F(PhysicsSceneTest, MultiTraceListsTouchesThenTheBlock)
{
    FPhysicsBodyDesc Trigger;
    Trigger.Geometry = FBodyGeometry::Sphere(50);
    Trigger.Profile = FCollisionProfile::OverlapAllDynamic();
    for (const auto& [X, Handle] : {std::pair{300.0f, 201u}, std::pair{100.0f, 202u}, std::pair{800.0f, 203u}})
    {
        Trigger.Transform = FTransform(FVector(X, 0, 100));
        Trigger.UserHandle = Handle;
        ASSERT_TRUE(Scene.AddBody(Trigger).IsValid());
    }
    std::vector<FPhysicsHit> Hits;
    EXPECT_TRUE(Scene.LineTraceMultiByChannel(Hits, {0, 0, 100}, {1000, 0, 100}, ECollisionChannel::Visibility));
    ASSERT_EQ(Hits.size(), 3u); // the trigger behind the wall is not reached
    EXPECT_EQ(Hits[0].UserHandle, 202u);
    EXPECT_NEAR(Hits[0].Distance, 50.0f, 0.01f);
    EXPECT_FALSE(Hits[0].bBlockingHit);
    EXPECT_EQ(Hits[1].UserHandle, 201u);
    EXPECT_NEAR(Hits[1].Distance, 250.0f, 0.01f);
    EXPECT_EQ(Hits[2].UserHandle, WallHandle);
    EXPECT_TRUE(Hits[2].bBlockingHit);
    EXPECT_NEAR(Hits[2].Distance, 450.0f, 0.01f);

    // Without a block every touch comes back, and the result says nothing blocked.
    EXPECT_FALSE(Scene.LineTraceMultiByChannel(Hits, {0, 500, 100}, {0, -500, 100}, ECollisionChannel::Visibility));
    EXPECT_TRUE(Hits.empty());
    EXPECT_FALSE(Scene.LineTraceMultiByChannel(Hits, {0, 0, 100}, {400, 0, 100}, ECollisionChannel::Visibility));
    ASSERT_EQ(Hits.size(), 2u);
    EXPECT_EQ(Hits[0].UserHandle, 202u);

    // Starting inside a trigger touches it at distance 0.
    EXPECT_TRUE(Scene.LineTraceMultiByChannel(Hits, {100, 0, 100}, {1000, 0, 100}, ECollisionChannel::Visibility));
    ASSERT_EQ(Hits.size(), 3u);
    EXPECT_EQ(Hits[0].UserHandle, 202u);
    EXPECT_TRUE(Hits[0].bStartPenetrating);
    EXPECT_EQ(Hits[0].Distance, 0.0f);
}

TEST_F(PhysicsSceneTest, MoveRemoveAndEnable)
{
    const FVector Start(0, 0, 100), End(1000, 0, 100);
    // Static bodies stay where they are.
    EXPECT_FALSE(Scene.MoveBody(Wall, FTransform(FVector(700, 0, 100))));
    EXPECT_TRUE(Scene.SetBodyMobility(Wall, EBodyMobility::Movable));
    EXPECT_TRUE(Scene.MoveBody(Wall, FTransform(FVector(700, 0, 100))));
    EXPECT_NEAR(Trace(Start, End).Distance, 650.0f, 0.01f);
    ExpectBoxNear(Scene.GetBodyBounds(Wall), FBox(FVector(650, -200, 0), FVector(750, 200, 200)));

    // A scaled move scales the geometry: twice as deep along X.
    EXPECT_TRUE(Scene.MoveBody(Wall, FTransform(FQuat::Identity, FVector(700, 0, 100), FVector(2, 1, 1))));
    EXPECT_NEAR(Trace(Start, End).Distance, 600.0f, 0.01f);
    EXPECT_FALSE(Scene.MoveBody(Wall, FTransform(FQuat::Identity, FVector(700, 0, 100), FVector(0, 1, 1))));
    EXPECT_NEAR(Trace(Start, End).Distance, 600.0f, 0.01f);

    EXPECT_TRUE(Scene.SetBodyEnabled(Wall, false));
    Trace(Start, End);
    EXPECT_FALSE(bHit);
    EXPECT_TRUE(Scene.MoveBody(Wall, FTransform(FVector(500, 0, 100)))); // moves while disabled
    EXPECT_TRUE(Scene.SetBodyEnabled(Wall, true));
    EXPECT_NEAR(Trace(Start, End).Distance, 450.0f, 0.01f);

    EXPECT_TRUE(Scene.RemoveBody(Wall));
    EXPECT_FALSE(Scene.IsValidBody(Wall));
    Trace(Start, End);
    EXPECT_FALSE(bHit);
    EXPECT_EQ(Scene.GetBodyCount(), 2);

    // The freed slot is reused under a new serial: the old id stays dead.
    const FPhysicsBodyId Again = Scene.AddBody(BoxBody({500, 0, 100}, {50, 200, 100}, WallHandle));
    EXPECT_EQ(Again.Index, Wall.Index);
    EXPECT_NE(Again, Wall);
    EXPECT_FALSE(Scene.RemoveBody(Wall));
    EXPECT_FALSE(Scene.MoveBody(Wall, FTransform::Identity));
    EXPECT_FALSE(Scene.SetBodyEnabled(Wall, false));
    EXPECT_EQ(Scene.FindBody(Wall), nullptr);
    EXPECT_FALSE(Scene.GetBodyBounds(Wall).bIsValid);
    EXPECT_EQ(Trace(Start, End).Body, Again);
}

// Enough bodies that queries rebuild the broadphase tree, then changes on top of it.
TEST(PhysicsSceneMany, QueriesStayRightAcrossTreeRebuilds)
{
    FPhysicsScene Scene;
    std::vector<FPhysicsBodyId> Posts;
    for (int32 I = 0; I < 300; ++I)
    {
        // A row of posts along X, 100 apart, each 20 wide.
        Posts.push_back(Scene.AddBody(BoxBody({I * 100.0f, 0, 50}, {10, 10, 50}, 1000 + I)));
    }
    const auto FirstPostHit = [&](float FromX) {
        FPhysicsHit Hit;
        Scene.LineTraceSingleByChannel(Hit, {FromX, 0, 50}, {FromX + 1000, 0, 50}, ECollisionChannel::Visibility);
        return Hit.UserHandle;
    };
    EXPECT_EQ(FirstPostHit(-50), 1000u);
    EXPECT_EQ(FirstPostHit(1050), 1011u);
    // Remove every other post, more than enough to rebuild the tree again.
    for (int32 I = 0; I < 300; I += 2)
    {
        ASSERT_TRUE(Scene.RemoveBody(Posts[static_cast<std::size_t>(I)]));
    }
    EXPECT_EQ(FirstPostHit(-50), 1001u);
    EXPECT_EQ(FirstPostHit(1050), 1011u);
    // Move one post far away and add one in front.
    ASSERT_TRUE(Scene.SetBodyMobility(Posts[11], EBodyMobility::Movable));
    ASSERT_TRUE(Scene.MoveBody(Posts[11], FTransform(FVector(0, 5000, 50))));
    EXPECT_EQ(FirstPostHit(1050), 1013u);
    ASSERT_TRUE(Scene.AddBody(BoxBody({1100, 0, 50}, {10, 10, 50}, 7777)).IsValid());
    EXPECT_EQ(FirstPostHit(1050), 7777u);
    std::vector<FPhysicsOverlap> Overlaps;
    EXPECT_TRUE(Scene.OverlapMultiByChannel(Overlaps, {0, 5000, 50}, FQuat::Identity, ECollisionChannel::Pawn,
                                            FCollisionShape::MakeSphere(30)));
    ASSERT_EQ(Overlaps.size(), 1u);
    EXPECT_EQ(Overlaps[0].Body, Posts[11]);
    EXPECT_EQ(Scene.GetBodyCount(), 151);
}

TEST_F(PhysicsSceneTest, ProfileChangesWhatBlocks)
{
    EXPECT_TRUE(Scene.SetBodyProfile(Wall, FCollisionProfile::OverlapAllDynamic()));
    EXPECT_EQ(Trace({0, 0, 100}, {1000, 0, 100}).UserHandle, 0u);
    EXPECT_FALSE(bHit);
    ASSERT_NE(Scene.FindBody(Wall), nullptr);
    EXPECT_EQ(Scene.FindBody(Wall)->Profile.Name, FName("OverlapAllDynamic"));
}

TEST_F(PhysicsSceneTest, OverlapQueries)
{
    FPhysicsBodyDesc TriggerDesc;
    TriggerDesc.Geometry = FBodyGeometry::Sphere(50);
    TriggerDesc.Transform = FTransform(FVector(500, 0, 300));
    TriggerDesc.Profile = FCollisionProfile::OverlapAllDynamic();
    TriggerDesc.UserHandle = 300;
    const FPhysicsBodyId Trigger = Scene.AddBody(TriggerDesc);

    std::vector<FPhysicsOverlap> Overlaps;
    // A sphere of 100 on the wall top's centre line, 300 up: touches the top, does not
    // enter it; the trigger is inside it.
    const FCollisionShape Touching = FCollisionShape::MakeSphere(100);
    EXPECT_FALSE(
        Scene.OverlapMultiByChannel(Overlaps, {500, 0, 300}, FQuat::Identity, ECollisionChannel::Pawn, Touching));
    ASSERT_EQ(Overlaps.size(), 1u);
    EXPECT_EQ(Overlaps[0].Body, Trigger);
    EXPECT_FALSE(Overlaps[0].bBlockingHit);

    const FCollisionShape Entering = FCollisionShape::MakeSphere(101);
    EXPECT_TRUE(
        Scene.OverlapMultiByChannel(Overlaps, {500, 0, 300}, FQuat::Identity, ECollisionChannel::Pawn, Entering));
    ASSERT_EQ(Overlaps.size(), 2u); // in id order: the wall, then the trigger
    EXPECT_EQ(Overlaps[0].Body, Wall);
    EXPECT_TRUE(Overlaps[0].bBlockingHit);
    EXPECT_EQ(Overlaps[1].Body, Trigger);

    // By object type: every body of the types, whatever it answers; here the statics.
    FCollisionObjectQueryParams Statics;
    Statics.AddObjectType(ECollisionChannel::WorldStatic);
    const FCollisionShape Big = FCollisionShape::MakeBox({600, 50, 400});
    EXPECT_TRUE(Scene.OverlapMultiByObjectType(Overlaps, {0, 0, 0}, FQuat::Identity, Statics, Big));
    ASSERT_EQ(Overlaps.size(), 3u);
    EXPECT_EQ(Overlaps[0].Body, Floor);
    EXPECT_EQ(Overlaps[1].Body, Wall);
    EXPECT_EQ(Overlaps[2].Body, Step);
    EXPECT_TRUE(Scene.OverlapMultiByObjectType(Overlaps, {0, 0, 0}, FQuat::Identity,
                                               FCollisionObjectQueryParams::AllObjects(), Big));
    EXPECT_EQ(Overlaps.size(), 4u);
    // Ignored handles drop out of overlaps too.
    EXPECT_TRUE(Scene.OverlapMultiByObjectType(Overlaps, {0, 0, 0}, FQuat::Identity,
                                               FCollisionObjectQueryParams::AllObjects(), Big,
                                               FPhysicsQueryParams("QuarnFocus", FloorHandle)));
    EXPECT_EQ(Overlaps.size(), 3u);
    // A point query: what holds the point.
    EXPECT_TRUE(Scene.OverlapMultiByChannel(Overlaps, {500, 0, 100}, FQuat::Identity, ECollisionChannel::Pawn,
                                            FCollisionShape::MakeLine()));
    ASSERT_EQ(Overlaps.size(), 1u);
    EXPECT_EQ(Overlaps[0].Body, Wall);
}

TEST_F(PhysicsSceneTest, TriangleMeshTracesAndSweeps)
{
    // A square of two triangles 50 above the floor, wound to face up.
    auto Mesh = std::make_shared<FCollisionMesh>();
    Mesh->Vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
    Mesh->Indices = {0, 1, 2, 0, 2, 3};
    FPhysicsBodyDesc D;
    D.Geometry = FBodyGeometry::TriangleMesh(Mesh);
    D.Transform = FTransform(FVector(-600, 500, 50));
    D.UserHandle = 400;
    const FPhysicsBodyId Plate = Scene.AddBody(D);
    ASSERT_TRUE(Plate.IsValid());

    FPhysicsHit Hit = Trace({-600, 500, 150}, {-600, 500, -150});
    ASSERT_TRUE(bHit);
    EXPECT_EQ(Hit.Body, Plate);
    EXPECT_NEAR(Hit.Distance, 100.0f, 0.01f);
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, FVector(0, 0, 1), 1e-4f);
    // From below the plate faces the trace.
    Hit = Trace({-600, 500, 20}, {-600, 500, 150});
    ASSERT_TRUE(bHit);
    EXPECT_NEAR(Hit.Distance, 30.0f, 0.01f);
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, FVector(0, 0, -1), 1e-4f);

    Hit = Sweep(FCollisionShape::MakeSphere(20), {-620, 480, 300}, {-620, 480, 0});
    ASSERT_TRUE(bHit);
    EXPECT_EQ(Hit.Body, Plate);
    EXPECT_NEAR(Hit.Distance, 230.0f, 0.01f);
    EXPECT_VECTOR_NEAR(Hit.Normal, FVector(0, 0, 1), 1e-3f);
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, FVector(0, 0, 1), 1e-4f);

    // A sphere sunk into the plate starts blocked, pushed up.
    Hit = Sweep(FCollisionShape::MakeSphere(20), {-600, 500, 60}, {-500, 500, 60});
    ASSERT_TRUE(bHit);
    EXPECT_TRUE(Hit.bStartPenetrating);
    EXPECT_VECTOR_NEAR(Hit.Normal, FVector(0, 0, 1), 1e-3f);
    EXPECT_NEAR(Hit.PenetrationDepth, 10.0f, 0.01f);

    // Scaled instances share the mesh: at scale 2 the plate reaches x = -400.
    D.Transform = FTransform(FQuat::Identity, FVector(-600, -500, 50), FVector(2, 2, 1));
    const FPhysicsBodyId Big = Scene.AddBody(D);
    Hit = Trace({-410, -500, 150}, {-410, -500, -150});
    EXPECT_EQ(Hit.Body, Big);
    Hit = Trace({-390, -500, 150}, {-390, -500, -150});
    EXPECT_EQ(Hit.Body, Floor);
}

TEST_F(PhysicsSceneTest, BodyOfSeveralBoxes)
{
    // A door frame: two posts and a lintel, 220 apart, 250 high, as one body.
    FPhysicsBodyDesc D;
    D.Geometry.Add(FCollisionShape::MakeBox({10, 20, 125}), FTransform(FVector(0, -130, 125)))
        .Add(FCollisionShape::MakeBox({10, 20, 125}), FTransform(FVector(0, 130, 125)))
        .Add(FCollisionShape::MakeBox({10, 150, 20}), FTransform(FVector(0, 0, 270)));
    D.Transform = FTransform(FRotator(0, 90, 0), FVector(-700, -500, 0)); // the opening faces +Y
    D.UserHandle = 500;
    const FPhysicsBodyId Frame = Scene.AddBody(D);
    ASSERT_TRUE(Frame.IsValid());

    // Through the opening nothing is hit; into a post (now at x = -700 + 130) the frame is.
    Trace({-700, -800, 100}, {-700, -200, 100});
    EXPECT_FALSE(bHit);
    FPhysicsHit Hit = Trace({-570, -800, 100}, {-570, -200, 100});
    ASSERT_TRUE(bHit);
    EXPECT_EQ(Hit.Body, Frame);
    EXPECT_NEAR(Hit.Distance, 290.0f, 0.01f); // the post spans y = -510 to -490
    EXPECT_VECTOR_NEAR(Hit.ImpactNormal, FVector(0, -1, 0), 1e-4f);
    // A sphere of 100 passes the 220-wide opening; one of 120 catches a post.
    Sweep(FCollisionShape::MakeSphere(100), {-700, -800, 120}, {-700, -200, 120});
    EXPECT_FALSE(bHit);
    Hit = Sweep(FCollisionShape::MakeSphere(120), {-700, -800, 125}, {-700, -200, 125});
    EXPECT_TRUE(bHit);
    EXPECT_EQ(Hit.UserHandle, 500u);
    ExpectBoxNear(Scene.GetBodyBounds(Frame), FBox(FVector(-850, -510, 0), FVector(-550, -490, 290)));
}

TEST_F(PhysicsSceneTest, OverlapEventsBeginAndEnd)
{
    FPhysicsBodyDesc KeyTrigger;
    KeyTrigger.Geometry = FBodyGeometry::Sphere(110);
    KeyTrigger.Transform = FTransform(FVector(0, 0, 110));
    KeyTrigger.Profile = FCollisionProfile::OverlapAllDynamic();
    KeyTrigger.UserHandle = 600;
    KeyTrigger.bGenerateOverlapEvents = true;
    const FPhysicsBodyId Key = Scene.AddBody(KeyTrigger);

    FPhysicsBodyDesc PawnDesc;
    PawnDesc.Geometry = FBodyGeometry::Capsule(38, 92);
    PawnDesc.Transform = FTransform(FVector(-600, 0, 94));
    PawnDesc.Profile = FCollisionProfile::Pawn();
    PawnDesc.Mobility = EBodyMobility::Movable;
    PawnDesc.UserHandle = 601;
    PawnDesc.bGenerateOverlapEvents = true;
    const FPhysicsBodyId Pawn = Scene.AddBody(PawnDesc);

    std::vector<FOverlapEvent> Events;
    Scene.UpdateOverlaps(Events);
    EXPECT_TRUE(Events.empty()); // the floor and wall make no events

    // Into the trigger: capsule axis 147 from the centre, radii 38 + 110 = 148.
    ASSERT_TRUE(Scene.MoveBody(Pawn, FTransform(FVector(-147, 0, 110))));
    Scene.UpdateOverlaps(Events);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_TRUE(Events[0].bBegin);
    EXPECT_EQ(Events[0].A, Key);
    EXPECT_EQ(Events[0].B, Pawn);
    EXPECT_EQ(Events[0].HandleA, 600u);
    EXPECT_EQ(Events[0].HandleB, 601u);
    EXPECT_EQ(Scene.GetOverlappingBodies(Key), std::vector<FPhysicsBodyId>{Pawn});
    EXPECT_EQ(Scene.GetOverlappingBodies(Pawn), std::vector<FPhysicsBodyId>{Key});

    // Moving inside raises nothing; just out of reach ends it.
    Events.clear();
    ASSERT_TRUE(Scene.MoveBody(Pawn, FTransform(FVector(-50, 0, 110))));
    Scene.UpdateOverlaps(Events);
    EXPECT_TRUE(Events.empty());
    ASSERT_TRUE(Scene.MoveBody(Pawn, FTransform(FVector(-149, 0, 110))));
    Scene.UpdateOverlaps(Events);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_FALSE(Events[0].bBegin);
    EXPECT_TRUE(Scene.GetOverlappingBodies(Key).empty());

    // Disabling the trigger while touched ends the overlap; enabling begins it again.
    Events.clear();
    ASSERT_TRUE(Scene.MoveBody(Pawn, FTransform(FVector(0, 0, 110))));
    Scene.UpdateOverlaps(Events);
    ASSERT_EQ(Events.size(), 1u);
    Events.clear();
    ASSERT_TRUE(Scene.SetBodyEnabled(Key, false));
    EXPECT_TRUE(Scene.GetOverlappingBodies(Pawn).empty());
    Scene.UpdateOverlaps(Events);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_FALSE(Events[0].bBegin);
    Events.clear();
    ASSERT_TRUE(Scene.SetBodyEnabled(Key, true));
    Scene.UpdateOverlaps(Events);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_TRUE(Events[0].bBegin);

    // Removing the pawn ends it, reported with the pawn's old id.
    Events.clear();
    ASSERT_TRUE(Scene.RemoveBody(Pawn));
    Scene.UpdateOverlaps(Events);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_FALSE(Events[0].bBegin);
    EXPECT_EQ(Events[0].B, Pawn);
    EXPECT_EQ(Events[0].HandleB, 601u);
    EXPECT_TRUE(Scene.GetOverlappingBodies(Key).empty());
}

TEST_F(PhysicsSceneTest, OverlapEventsNeedBothSidesAndAResponse)
{
    FPhysicsBodyDesc A;
    A.Geometry = FBodyGeometry::Sphere(50);
    A.Transform = FTransform(FVector(0, 0, 200));
    A.Profile = FCollisionProfile::OverlapAllDynamic();
    A.bGenerateOverlapEvents = true;
    FPhysicsBodyDesc B = A;
    B.Transform = FTransform(FVector(60, 0, 200));
    FPhysicsBodyDesc Quiet = A;
    Quiet.Transform = FTransform(FVector(-60, 0, 200));
    Quiet.bGenerateOverlapEvents = false;
    FPhysicsBodyDesc Deaf = A;
    Deaf.Transform = FTransform(FVector(0, 60, 200));
    Deaf.Profile.Responses.Set(ECollisionChannel::WorldDynamic, ECollisionResponse::Ignore);

    const FPhysicsBodyId IdA = Scene.AddBody(A);
    const FPhysicsBodyId IdB = Scene.AddBody(B);
    Scene.AddBody(Quiet);
    Scene.AddBody(Deaf);
    std::vector<FOverlapEvent> Events;
    Scene.UpdateOverlaps(Events);
    // Added in one batch, every pair is decided once: only A with B qualifies.
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].A, IdA);
    EXPECT_EQ(Events[0].B, IdB);
}

TEST_F(PhysicsSceneTest, BadInputIsRefused)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Scene.AddBody(BoxBody({NaN, 0, 0}, {10, 10, 10}, 1)).IsValid());
    EXPECT_FALSE(Scene.AddBody(BoxBody({0, 0, 0}, {10, 0, 10}, 1)).IsValid());
    EXPECT_FALSE(Scene.AddBody(BoxBody({0, 0, 0}, {10, -1, 10}, 1)).IsValid());
    FPhysicsBodyDesc Empty;
    EXPECT_FALSE(Scene.AddBody(Empty).IsValid());
    FPhysicsBodyDesc ZeroScale = BoxBody({0, 0, 0}, {10, 10, 10}, 1);
    ZeroScale.Transform.Scale3D = FVector(1, 0, 1);
    EXPECT_FALSE(Scene.AddBody(ZeroScale).IsValid());
    auto BadMesh = std::make_shared<FCollisionMesh>();
    BadMesh->Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    BadMesh->Indices = {0, 1, 3};
    FPhysicsBodyDesc MeshDesc;
    MeshDesc.Geometry = FBodyGeometry::TriangleMesh(BadMesh);
    EXPECT_FALSE(Scene.AddBody(MeshDesc).IsValid());
    EXPECT_EQ(Scene.GetBodyCount(), 3);

    FPhysicsHit Hit;
    EXPECT_FALSE(Scene.LineTraceSingleByChannel(Hit, {NaN, 0, 0}, {1000, 0, 100}, ECollisionChannel::Visibility));
    EXPECT_FALSE(Scene.SweepSingleByChannel(Hit, {0, 0, 100}, {1000, 0, 100}, FQuat::Identity,
                                            ECollisionChannel::Pawn, FCollisionShape::MakeSphere(-5)));
    EXPECT_FALSE(Scene.SweepSingleByChannel(Hit, {0, 0, 100}, {1000, 0, 100}, FQuat(NaN, 0, 0, 1),
                                            ECollisionChannel::Pawn, FCollisionShape::MakeSphere(5)));
    std::vector<FPhysicsOverlap> Overlaps;
    EXPECT_FALSE(Scene.OverlapMultiByChannel(Overlaps, {500, 0, NaN}, FQuat::Identity, ECollisionChannel::Pawn,
                                             FCollisionShape::MakeSphere(10)));
    EXPECT_TRUE(Overlaps.empty());
    EXPECT_FALSE(Scene.MoveBody(Wall, FTransform(FVector(NaN, 0, 0))));
    EXPECT_FALSE(Scene.IsValidBody(FPhysicsBodyId()));

    // A sweep of a shape too small to matter is a line trace.
    EXPECT_TRUE(Scene.SweepSingleByChannel(Hit, {0, 0, 100}, {1000, 0, 100}, FQuat::Identity,
                                           ECollisionChannel::Pawn, FCollisionShape::MakeSphere(0)));
    EXPECT_NEAR(Hit.Distance, 450.0f, 0.01f);
}

TEST(CollisionProfiles, PresetsByName)
{
    FCollisionProfile P;
    EXPECT_TRUE(FCollisionProfile::FindByName("blockall", P));
    EXPECT_EQ(P.ObjectType, ECollisionChannel::WorldStatic);
    EXPECT_EQ(P.Responses, FCollisionResponses(ECollisionResponse::Block));
    EXPECT_TRUE(FCollisionProfile::FindByName("OverlapAllDynamic", P));
    EXPECT_EQ(P.ObjectType, ECollisionChannel::WorldDynamic);
    EXPECT_EQ(P.Responses.Get(ECollisionChannel::Pawn), ECollisionResponse::Overlap);
    EXPECT_TRUE(FCollisionProfile::FindByName("Pawn", P));
    EXPECT_EQ(P.Responses.Get(ECollisionChannel::Visibility), ECollisionResponse::Ignore);
    EXPECT_EQ(P.Responses.Get(ECollisionChannel::Camera), ECollisionResponse::Block);
    EXPECT_FALSE(FCollisionProfile::FindByName("NoSuchProfile", P));
    EXPECT_EQ(P.Name, FName("Pawn"));
}
} // namespace
