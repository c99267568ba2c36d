// The harness camera and its framing: room pictures from the corner cell, pictures
// around a target, the largest room of a floor, the view cuts between the camera and
// the player.
//
// Expected positions and angles are worked out by hand from a small hand-made layout
// on a dungeon standing at (1000, -2000, 50) with the default 400 cm cells and floors.

#include "HarnessTestSupport.h"

#include "Game/Camera.h"
#include "World/LightComponent.h"
#include "World/World.h"

#include <gmock/gmock.h>

namespace
{
using ::testing::IsNull;
using ::testing::NotNull;

const FVector DungeonOrigin(1000.0f, -2000.0f, 50.0f);

FQuarnRoom MakeRoom(int32 Id, int32 Floor, FIntPoint Min, FIntPoint Max, std::vector<FIntPoint> Cells,
                    int32 FloorSpan = 1)
{
    FQuarnRoom Room;
    Room.Id = Id;
    Room.Floor = Floor;
    Room.FloorSpan = FloorSpan;
    Room.Min = Min;
    Room.Max = Max;
    Room.Cells = std::move(Cells);
    return Room;
}

// Room 0: a 3 x 2 rectangle on floor 0. Room 1: an L of five cells on floor 1 whose two
// cells nearest the origin tie on x + y, (3, 2) listed before (2, 3). Room 2: one cell.
// Room 3: a room with no cells at all (a damaged layout).
FQuarnLayout MakeFramingLayout()
{
    FQuarnLayout Layout;
    Layout.GridSize = {8, 8};
    Layout.Floors = 2;
    Layout.Rooms.push_back(MakeRoom(0, 0, {0, 0}, {3, 2}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    Layout.Rooms.push_back(MakeRoom(1, 1, {2, 2}, {5, 5}, {{4, 3}, {3, 2}, {2, 3}, {3, 3}, {2, 4}}));
    Layout.Rooms.push_back(MakeRoom(2, 0, {5, 5}, {6, 6}, {{5, 5}}));
    Layout.Rooms.push_back(MakeRoom(3, 0, {6, 0}, {7, 1}, {}));
    return Layout;
}

class QuarnShotCamera : public FHarnessTest
{
protected:
    // A game with a local player and a dungeon that never generates, holding the
    // hand-made layout.
    UQuarnShotSubsystem* StartWithLayout(bool bPlayer = true)
    {
        UQuarnShotSubsystem* Harness = StartGame("", bPlayer);
        Dungeon = SpawnDungeon(
            [](AQuarnDungeon& D)
            {
                QuickDungeon(D);
                D.bGenerateOnBeginPlay = false;
            });
        if (Dungeon)
        {
            Dungeon->SetActorLocation(DungeonOrigin);
            Dungeon->Layout = MakeFramingLayout();
        }
        return Harness;
    }

    // The harness's camera: the world holds no other.
    ACameraActor* HarnessCamera(UQuarnShotSubsystem*) const
    {
        TActorIterator<ACameraActor> It(World);
        return It ? *It : nullptr;
    }

    int32 CountCameras() const
    {
        int32 Count = 0;
        for (TActorIterator<ACameraActor> It(World); It; ++It)
        {
            ++Count;
        }
        return Count;
    }

    AQuarnDungeon* Dungeon = nullptr;
};

void ExpectView(const ACameraActor* Camera, const FVector& Location, const FRotator& Rotation)
{
    ASSERT_THAT(Camera, NotNull());
    const FVector At = Camera->GetActorLocation();
    const FRotator Facing = Camera->GetActorRotation();
    EXPECT_NEAR(At.X, Location.X, 0.01f);
    EXPECT_NEAR(At.Y, Location.Y, 0.01f);
    EXPECT_NEAR(At.Z, Location.Z, 0.01f);
    EXPECT_NEAR(Facing.Pitch, Rotation.Pitch, 0.001f);
    EXPECT_NEAR(Facing.Yaw, Rotation.Yaw, 0.001f);
    EXPECT_NEAR(Facing.Roll, Rotation.Roll, 0.001f);
}

// ---------------------------------------------------------------------------------
// Room pictures

struct FRoomFrameCase
{
    const char* Name;
    int32 RoomId;
    float Height;
    float MaxOffset;
    FVector Location;
    FRotator Rotation;
};

TEST_F(QuarnShotCamera, ARoomIsSeenFromOutsideItsCornerCellTowardsItsCentre)
{
    const FRoomFrameCase Cases[] = {
        // Corner (0, 0) at (1200, -1800, 50), centre (1600, -1600, 50): outward is
        // (-2, -1) / sqrt 5; the offset is 0.3 x 400 = 120, under the limit of 500.
        // The aim (1600, -1600, 110) lies 567.2136 across and 240 down.
        {"rectangle", 0, 300.0f, 500.0f, FVector(1092.668737f, -1853.665631f, 350.0f),
         FRotator(-22.934244f, 26.565051f, 0.0f)},
        // Tie on x + y: (3, 2) comes first, at (2400, -1000, 450); centre (2400, -600,
        // 450); outward -Y; offset limited to 100; aim 500 across and 200 down.
        {"L-shaped, first of two corners", 1, 260.0f, 100.0f, FVector(2400.0f, -1100.0f, 710.0f),
         FRotator(-21.801409f, 90.0f, 0.0f)},
        // One cell: corner and centre coincide, no outward push; looking straight down.
        {"one cell", 2, 280.0f, 100.0f, FVector(3200.0f, 200.0f, 330.0f), FRotator(-90.0f, 0.0f, 0.0f)},
    };
    UQuarnShotSubsystem* Harness = StartWithLayout();
    ASSERT_THAT(Harness, NotNull());
    ASSERT_THAT(Dungeon, NotNull());
    for (const FRoomFrameCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        Harness->FrameRoomShot(Case.RoomId, Case.Height, Case.MaxOffset);
        ExpectView(HarnessCamera(Harness), Case.Location, Case.Rotation);
    }
    // One camera served every picture, and the player looks through it.
    EXPECT_EQ(CountCameras(), 1);
    EXPECT_EQ(World->GetFirstPlayerController()->GetViewTarget(), HarnessCamera(Harness));
}

TEST_F(QuarnShotCamera, AMissingRoomOrDungeonLeavesTheLastFramingInPlace)
{
    UQuarnShotSubsystem* Harness = StartWithLayout();
    ASSERT_THAT(Harness, NotNull());
    ASSERT_THAT(Dungeon, NotNull());

    // Nothing framed yet: no camera is made for a room that is not there.
    Harness->FrameRoomShot(-1, 300.0f, 100.0f);
    EXPECT_THAT(HarnessCamera(Harness), IsNull());

    Harness->FrameRoomShot(2, 280.0f, 100.0f);
    for (const int32 RoomId : {-1, 4, 1000, 3})
    {
        SCOPED_TRACE(RoomId);
        Harness->FrameRoomShot(RoomId, 999.0f, 100.0f);
        ExpectView(HarnessCamera(Harness), FVector(3200.0f, 200.0f, 330.0f), FRotator(-90.0f, 0.0f, 0.0f));
    }

    // With the dungeon gone the request is ignored too.
    Dungeon->Destroy();
    Harness->FrameRoomShot(0, 300.0f, 100.0f);
    ExpectView(HarnessCamera(Harness), FVector(3200.0f, 200.0f, 330.0f), FRotator(-90.0f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------------
// Pictures around a target

struct FAroundCase
{
    const char* Name;
    float Pitch;
    float Distance;
    FVector Target;
    FVector Location;
};

TEST_F(QuarnShotCamera, AroundATargetTheCameraLooksAtItFromYawFifty)
{
    // Location = target - distance x (cos p cos 50, cos p sin 50, sin p).
    const FAroundCase Cases[] = {
        {"overview", -46.0f, 5000.0f, FVector(1000.0f, 2000.0f, 0.0f), FVector(-1232.588967f, -660.695923f, 3596.699002f)},
        {"exploded", -32.0f, 2300.0f, FVector(-400.0f, 600.0f, 4200.0f),
         FVector(-1653.764060f, -894.177823f, 5418.814308f)},
        {"level", 0.0f, 1000.0f, FVector(0.0f, 0.0f, 0.0f), FVector(-642.787610f, -766.044443f, 0.0f)},
    };
    UQuarnShotSubsystem* Harness = StartGame("", true);
    ASSERT_THAT(Harness, NotNull());
    for (const FAroundCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        Harness->PlaceCameraAround(Case.Pitch, Case.Distance, Case.Target);
        ExpectView(HarnessCamera(Harness), Case.Location, FRotator(Case.Pitch, 50.0f, 0.0f));
        // Looking exactly at the target.
        const ACameraActor* Camera = HarnessCamera(Harness);
        const FVector Ahead = Camera->GetActorLocation() + Camera->GetActorForwardVector() * Case.Distance;
        EXPECT_NEAR((Ahead - Case.Target).Size(), 0.0f, 0.05f);
    }
    EXPECT_EQ(CountCameras(), 1);
    // The overview lighting came on with the first of them.
    EXPECT_TRUE(Harness->bLightingSaved);
    int32 Lights = 0;
    for (TActorIterator<ADirectionalLight> It(World); It; ++It)
    {
        ++Lights;
        EXPECT_TRUE(It->DirectionalLightComponent->IsVisible());
    }
    EXPECT_EQ(Lights, 1);
}

// ---------------------------------------------------------------------------------
// The camera and the player's view

TEST_F(QuarnShotCamera, TheCameraIsMadeOnceWithTheShotFieldOfView)
{
    UQuarnShotSubsystem* Harness = StartGame("", true);
    ASSERT_THAT(Harness, NotNull());
    Harness->SetShotCamera(FVector(10.0f, 20.0f, 30.0f), FRotator(-10.0f, 45.0f, 0.0f));
    ACameraActor* First = HarnessCamera(Harness);
    ASSERT_THAT(First, NotNull());
    Harness->SetShotCamera(FVector(-500.0f, 0.0f, 800.0f), FRotator(-60.0f, 180.0f, 0.0f));
    EXPECT_EQ(HarnessCamera(Harness), First);
    EXPECT_EQ(CountCameras(), 1);
    ExpectView(First, FVector(-500.0f, 0.0f, 800.0f), FRotator(-60.0f, 180.0f, 0.0f));
    EXPECT_FLOAT_EQ(First->GetCameraComponent()->FieldOfView, 72.0f);
    EXPECT_FALSE(First->GetCameraComponent()->bConstrainAspectRatio);
    EXPECT_EQ(World->GetFirstPlayerController()->GetViewTarget(), First);

    // A camera destroyed behind the harness's back is replaced.
    First->Destroy();
    Harness->SetShotCamera(FVector(1.0f, 2.0f, 3.0f), FRotator());
    ACameraActor* Second = HarnessCamera(Harness);
    ASSERT_THAT(Second, NotNull());
    EXPECT_NE(Second, First);
    EXPECT_EQ(CountCameras(), 1);
    EXPECT_EQ(World->GetFirstPlayerController()->GetViewTarget(), Second);
}

TEST_F(QuarnShotCamera, WithoutAPlayerTheCameraStillMoves)
{
    UQuarnShotSubsystem* Harness = StartGame("", false);
    ASSERT_THAT(Harness, NotNull());
    ASSERT_THAT(World->GetFirstPlayerController(), IsNull());
    Harness->SetShotCamera(FVector(1.0f, 2.0f, 3.0f), FRotator(0.0f, 90.0f, 0.0f));
    Harness->SetShotCamera(FVector(4.0f, 5.0f, 6.0f), FRotator(0.0f, 10.0f, 0.0f));
    ExpectView(HarnessCamera(Harness), FVector(4.0f, 5.0f, 6.0f), FRotator(0.0f, 10.0f, 0.0f));
    // And giving the view back is harmless with nobody to give it to.
    Harness->RestorePlayerView();
    EXPECT_TRUE(Harness->bLightingSaved);
}

TEST_F(QuarnShotCamera, TheViewGoesBackToThePawnOnlyWhenThereIsOne)
{
    UQuarnShotSubsystem* Harness = StartGame("", true);
    ASSERT_THAT(Harness, NotNull());
    APlayerController* Controller = World->GetFirstPlayerController();
    ASSERT_THAT(Controller, NotNull());
    APawn* Pawn = Controller->GetPawn();
    ASSERT_THAT(Pawn, NotNull());

    Harness->PlaceCameraAround(-46.0f, 3000.0f, FVector::ZeroVector);
    ACameraActor* Camera = HarnessCamera(Harness);
    EXPECT_EQ(Controller->GetViewTarget(), Camera);
    Harness->RestorePlayerView();
    EXPECT_EQ(Controller->GetViewTarget(), Pawn);

    // No pawn: the lighting is restored but the harness camera stays the view.
    Harness->PlaceCameraAround(-46.0f, 3000.0f, FVector::ZeroVector);
    Controller->UnPossess();
    ASSERT_THAT(Controller->GetPawn(), IsNull());
    Harness->RestorePlayerView();
    EXPECT_EQ(Controller->GetViewTarget(), Camera);
    for (TActorIterator<ADirectionalLight> It(World); It; ++It)
    {
        EXPECT_FALSE(It->DirectionalLightComponent->IsVisible());
    }
}

// ---------------------------------------------------------------------------------
// The largest room of a floor

struct FLargestCase
{
    const char* Name;
    int32 Floor;
    bool bPreferBoss;
    int32 BossRoom;
    int32 Expected;
};

TEST(QuarnShotLargestRoom, PicksTheBossRoomOrTheMostCellsTimesFloorsFirstOnTies)
{
    // Floor 0: room 0 with 4 cells, room 1 with 6, room 2 with 3 cells over 2 floors
    // (also 6, but later), room 4 with 6 cells and an Id that is not its index.
    // Floor 1: room 3 with 1 cell. Floor 2: nothing.
    FQuarnLayout Layout;
    Layout.Rooms.push_back(MakeRoom(0, 0, {0, 0}, {2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    Layout.Rooms.push_back(MakeRoom(1, 0, {3, 0}, {6, 2}, {{3, 0}, {4, 0}, {5, 0}, {3, 1}, {4, 1}, {5, 1}}));
    Layout.Rooms.push_back(MakeRoom(2, 0, {7, 0}, {10, 1}, {{7, 0}, {8, 0}, {9, 0}}, 2));
    Layout.Rooms.push_back(MakeRoom(3, 1, {0, 0}, {1, 1}, {{0, 0}}));
    Layout.Rooms.push_back(MakeRoom(14, 0, {0, 5}, {3, 7}, {{0, 5}, {1, 5}, {2, 5}, {0, 6}, {1, 6}, {2, 6}}));
    const FLargestCase Cases[] = {
        {"largest, first of three", 0, false, 0, 1},
        {"boss ignored when not preferred", 0, false, 3, 1},
        {"boss on the floor", 0, true, 0, 0},
        {"boss on another floor", 0, true, 3, 1},
        {"boss index out of range", 0, true, 5, 1},
        {"no boss room", 0, true, -1, 1},
        {"the only room", 1, false, -1, 3},
        {"boss room preferred on its floor", 1, true, 3, 3},
        {"empty floor", 2, false, -1, -1},
        {"empty floor, boss elsewhere", 2, true, 0, -1},
        {"negative floor", -1, false, -1, -1},
    };
    for (const FLargestCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        Layout.BossRoom = Case.BossRoom;
        EXPECT_EQ(UQuarnShotSubsystem::FindLargestRoomOnFloor(Layout, Case.Floor, Case.bPreferBoss), Case.Expected);
    }

    // The room's Id is returned, not its place in the list.
    Layout.Rooms[4].Cells.push_back({3, 5});
    EXPECT_EQ(UQuarnShotSubsystem::FindLargestRoomOnFloor(Layout, 0, false), 14);
    EXPECT_EQ(UQuarnShotSubsystem::FindLargestRoomOnFloor(FQuarnLayout(), 0, true), -1);
}
} // namespace
