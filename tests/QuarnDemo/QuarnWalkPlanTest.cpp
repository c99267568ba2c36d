// The walk planner on hand-drawn layouts: regions of rooms, corridors and stairs, the
// search through open doorways only, the fixed order of goals as keys are fetched and
// locks opened, and the waypoints of a leg. Every expected value is worked out from the
// drawing below with 400-unit cells and the dungeon at the origin.

#include "../QuarnDungeon/Layout/LayoutFixture.h"
#include "HarnessTestSupport.h"

#include "Props/QuarnDoor.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr float Cs = 400.0f;

FVector CellCentre(FIntPoint Cell, int32 Floor)
{
    return FVector((static_cast<float>(Cell.X) + 0.5f) * Cs, (static_cast<float>(Cell.Y) + 0.5f) * Cs,
                   static_cast<float>(Floor) * 300.0f);
}

// Stand-ins for the actors the planner only names and compares. Doors are real
// objects: waypoints hold them weakly.
AActor* const Key0 = reinterpret_cast<AActor*>(0x2000);
AActor* const Key1 = reinterpret_cast<AActor*>(0x2001);
AActor* const Chest = reinterpret_cast<AActor*>(0x3000);
AActor* const Exit = reinterpret_cast<AActor*>(0x4000);

// Four rooms off one corridor (region 4). Room 1 holds key 0 and a chest; room 2, behind
// lock 0, holds key 1; room 3, the boss room behind lock 1, holds the exit.
//
//     x: 0 1 2 3 4
//  y=0   0 0 # 1 1      D0: (1,0) PosX, open      D1: (2,0) PosX, open
//  y=1   0 0 # . .
//  y=2   . . # 2 2      D2: (2,2) PosX, lock 0
//  y=3   3 3 # . .      D3: (2,3) NegX, lock 1
class QuarnWalkPlan : public FHarnessTest
{
protected:
    void SetUp() override
    {
        FHarnessTest::SetUp();
        Door2 = NewObject<AQuarnDoor>();
        Door3 = NewObject<AQuarnDoor>();
        FLayoutSketch Sketch({{"00#11", "00#..", "..#22", "33#.."}});
        Sketch.Door(0, {1, 0}, EQuarnDirection::PosX)
            .Door(0, {2, 0}, EQuarnDirection::PosX)
            .Door(0, {2, 2}, EQuarnDirection::PosX, 0)
            .Door(0, {2, 3}, EQuarnDirection::NegX, 1);
        Layout = Sketch.Build();
        Layout.LayoutHash = 77;
        Layout.StartRoom = 0;
        Layout.BossRoom = 3;
        Layout.Rooms[0].Role = EQuarnRoomRole::Start;
        Layout.Rooms[1].Role = EQuarnRoomRole::Key;
        Layout.Rooms[2].Role = EQuarnRoomRole::Key;
        Layout.Rooms[3].Role = EQuarnRoomRole::Boss;
        Walk.BuildCellRegions(Layout);

        for (const FQuarnDoorway& Doorway : Layout.Doors)
        {
            const FIntPoint Across = Doorway.Cell + DirectionStep(Doorway.Side);
            View.DoorwayMidpoints.push_back((CellCentre(Doorway.Cell, 0) + CellCentre(Across, 0)) * 0.5f);
        }
        View.DoorwayDoors = {nullptr, nullptr, Door2, Door3};
        View.RoomCenters = {FVector(400, 400, 0), FVector(1600, 200, 0), FVector(1600, 1000, 0),
                             FVector(400, 1400, 0)};
        View.Keys = {{Key0, 0, false, 1, FVector(1600, 200, 0)}, {Key1, 1, false, 2, FVector(1700, 1000, 0)}};
        View.Chests = {{Chest, -1, false, 1, FVector(1800, 100, 0)}};
        View.Exits = {{Exit, -1, false, 3, FVector(600, 1400, 0)}};
        View.bGoalOpen = true;
    }

    void TearDown() override
    {
        Door2->MarkPendingKill();
        Door3->MarkPendingKill();
        FHarnessTest::TearDown();
    }

    FQuarnWalkLeg Plan(int32 Start = 0)
    {
        Search.Run(Layout, Walk, Start, View.OpenedLocks);
        return ChooseWalkLeg(Layout, Walk, Search, View);
    }

    FQuarnLayout Layout;
    FQuarnWalkState Walk;
    FQuarnWalkWorld View;
    FQuarnWalkSearch Search;
    AQuarnDoor* Door2 = nullptr;
    AQuarnDoor* Door3 = nullptr;
};

TEST_F(QuarnWalkPlan, RoomsKeepTheirIdsAndTheCorridorIsTheNextRegion)
{
    const std::vector<int32> Expected = {
        0, 0, 4, 1, 1,    //
        0, 0, 4, -1, -1,  //
        -1, -1, 4, 2, 2,  //
        3, 3, 4, -1, -1,
    };
    EXPECT_EQ(Walk.Regions, Expected);
    EXPECT_EQ(Walk.RegionsHash, 77);
}

TEST_F(QuarnWalkPlan, TheSearchStopsAtLocksThatAreNotOpen)
{
    Search.Run(Layout, Walk, 0, {});
    EXPECT_EQ(Search.Queue, (std::vector<int32>{0, 4, 1}));
    // Opening lock 0 lets the corridor reach room 2 through D2, listed before D3.
    Search.Run(Layout, Walk, 0, {0});
    EXPECT_EQ(Search.Queue, (std::vector<int32>{0, 4, 1, 2}));
    EXPECT_EQ(Search.ReconstructRoute(2), (std::vector<int32>{0, 2}));
    EXPECT_TRUE(Search.ReconstructRoute(0).empty());
    // From the boss room with every lock open, the corridor is one doorway away.
    Search.Run(Layout, Walk, 3, {0, 1});
    EXPECT_EQ(Search.Queue, (std::vector<int32>{3, 4, 0, 1, 2}));
    EXPECT_EQ(Search.ReconstructRoute(1), (std::vector<int32>{3, 1}));
}

// One walk played out: after each leg the test makes the progress the walker would
// have made, and the next call must pick the goal the priority order gives.
TEST_F(QuarnWalkPlan, KeysComeBeforeTheirLocksAndTheExitComesLast)
{
    struct FStep
    {
        EQuarnWalkGoal Kind;
        const char* Label;
        AActor* Goal;
        int32 Region;
        std::vector<int32> Route;
        std::function<void()> Progress;
    };
    const std::vector<FStep> Steps = {
        {EQuarnWalkGoal::TryLockedDoor, "try locked door 2 without its key", Door2, 4, {0}, {}},
        {EQuarnWalkGoal::GetKey, "get key 0", Key0, 1, {0, 1},
         [this]
         {
             View.Keys[0].bDone = true;
             View.CollectedKeys.push_back(0);
         }},
        // Key 1 lies behind lock 0: the held key's door comes first.
        {EQuarnWalkGoal::UnlockDoor, "unlock door 2", Door2, 4, {0},
         [this] { View.OpenedLocks.push_back(0); }},
        {EQuarnWalkGoal::GetKey, "get key 1", Key1, 2, {0, 2},
         [this]
         {
             View.Keys[1].bDone = true;
             View.CollectedKeys.push_back(1);
         }},
        {EQuarnWalkGoal::UnlockDoor, "unlock door 3", Door3, 4, {0},
         [this] { View.OpenedLocks.push_back(1); }},
        {EQuarnWalkGoal::OpenChest, "open chest", Chest, 1, {0, 1},
         [this] { View.Chests[0].bDone = true; }},
        // Rooms nearest first in doorway steps; the start room is not walked yet.
        {EQuarnWalkGoal::WalkRoom, "walk through room 0 (EQuarnRoomRole::Start)", nullptr, 0, {},
         [this] { Walk.RoomsWalked.insert(0); }},
        {EQuarnWalkGoal::WalkRoom, "walk through room 1 (EQuarnRoomRole::Key)", nullptr, 1, {0, 1},
         [this] { Walk.GivenUpRooms.insert(1); }},
        // The boss room is never swept; the exit leg goes there.
        {EQuarnWalkGoal::WalkRoom, "walk through room 2 (EQuarnRoomRole::Key)", nullptr, 2, {0, 2},
         [this] { Walk.RoomsWalked.insert(2); }},
        {EQuarnWalkGoal::ReachExit, "reach the exit portal", Exit, 3, {0, 3},
         [this] { View.bGoalOpen = false; }},
        {EQuarnWalkGoal::None, "", nullptr, -1, {}, {}},
    };
    for (std::size_t I = 0; I < Steps.size(); ++I)
    {
        SCOPED_TRACE(testing::Message() << "leg " << I << ": " << Steps[I].Label);
        const FQuarnWalkLeg Leg = Plan();
        EXPECT_EQ(Leg.Kind, Steps[I].Kind);
        EXPECT_EQ(Leg.Label, Steps[I].Label);
        EXPECT_EQ(Leg.Goal, Steps[I].Goal);
        EXPECT_EQ(Leg.Region, Steps[I].Region);
        EXPECT_EQ(Leg.Route, Steps[I].Route);
        EXPECT_TRUE(Walk.bTriedLockedDoor);
        if (Steps[I].Progress)
        {
            Steps[I].Progress();
        }
    }
}

TEST_F(QuarnWalkPlan, LegsCrossEachDoorwayStraightThroughItsMiddle)
{
    // The locked door is approached from the corridor: 150 before D2's middle (1200, 1000).
    const FQuarnWalkLeg Try = Plan();
    ASSERT_EQ(Try.Kind, EQuarnWalkGoal::TryLockedDoor);
    EXPECT_EQ(Try.Target, FVector(1050, 1000, 95));
    std::vector<FQuarnWalkWaypoint> Points = CrossDoorwayWaypoints(Layout, Walk, View, 0, Try.Route, Try.Target);
    ASSERT_EQ(Points.size(), 3u);
    EXPECT_EQ(Points[0].Location, FVector(650, 200, 95)); // D0's middle is (800, 200)
    EXPECT_EQ(Points[1].Location, FVector(950, 200, 95));
    EXPECT_EQ(Points[2].Location, FVector(1050, 1000, 95));

    // The exit leg: D0 east, then D3 west, whose door is met at its near point.
    View.OpenedLocks = {0, 1};
    View.CollectedKeys = {0, 1};
    View.Keys.clear();
    View.Chests.clear();
    View.bWalkDirect = true;
    const FQuarnWalkLeg Exit = Plan();
    ASSERT_EQ(Exit.Kind, EQuarnWalkGoal::ReachExit);
    Points = CrossDoorwayWaypoints(Layout, Walk, View, 0, Exit.Route, Exit.Target);
    ASSERT_EQ(Points.size(), 5u);
    const FVector Expected[] = {FVector(650, 200, 95), FVector(950, 200, 95), FVector(950, 1400, 95),
                                FVector(650, 1400, 95), FVector(600, 1400, 95)};
    for (std::size_t I = 0; I < Points.size(); ++I)
    {
        EXPECT_EQ(Points[I].Location, Expected[I]) << "waypoint " << I;
        // Only the near point of a doorway with a door names the door.
        EXPECT_EQ(Points[I].Door.Get(), I == 2 ? Door3 : nullptr) << "waypoint " << I;
    }

    // Walking back from the boss room crosses D3 the other way: near point on the room's side.
    Search.Run(Layout, Walk, 3, View.OpenedLocks);
    Points = CrossDoorwayWaypoints(Layout, Walk, View, 3, Search.ReconstructRoute(1), FVector(0, 0, 0));
    ASSERT_EQ(Points.size(), 4u); // a target at the origin is left out
    EXPECT_EQ(Points[0].Location, FVector(650, 1400, 95));
    EXPECT_EQ(Points[1].Location, FVector(950, 1400, 95));
    EXPECT_EQ(Points[2].Location, FVector(1050, 200, 95)); // D1's middle is (1200, 200)
    EXPECT_EQ(Points[3].Location, FVector(1350, 200, 95));
}

TEST_F(QuarnWalkPlan, TheLockedDoorIsTriedOnceAndOnlyWhenADoorStandsThere)
{
    // No door on D2: the next locked doorway with a door is tried instead.
    View.DoorwayDoors[2] = nullptr;
    const FQuarnWalkLeg Next = Plan();
    EXPECT_EQ(Next.Kind, EQuarnWalkGoal::TryLockedDoor);
    EXPECT_EQ(Next.Label, "try locked door 3 without its key");
    EXPECT_EQ(Next.Target, FVector(950, 1400, 95));
    // Tried once per walk: the next call goes for the key.
    EXPECT_EQ(Plan().Kind, EQuarnWalkGoal::GetKey);

    // No door on either: the rule is spent without a leg.
    Walk.bTriedLockedDoor = false;
    View.DoorwayDoors[3] = nullptr;
    EXPECT_EQ(Plan().Kind, EQuarnWalkGoal::GetKey);
    EXPECT_TRUE(Walk.bTriedLockedDoor);

    // A layout without locks never offers the rule; with no keys or chests it sweeps.
    FQuarnWalkState Fresh;
    Walk = Fresh;
    Walk.BuildCellRegions(Layout);
    for (FQuarnDoorway& Doorway : Layout.Doors)
    {
        Doorway.LockId = -1;
    }
    View.Keys.clear();
    View.Chests.clear();
    const FQuarnWalkLeg Leg = Plan();
    EXPECT_EQ(Leg.Kind, EQuarnWalkGoal::WalkRoom);
    EXPECT_EQ(Leg.Region, 0);
    EXPECT_TRUE(Walk.bTriedLockedDoor);
}

TEST_F(QuarnWalkPlan, ItemsOutsideReachedRoomsAreNotOffered)
{
    Walk.bTriedLockedDoor = true;
    // Key 0 in a corridor (no room) and key 1 behind its own lock: neither is a goal;
    // the chest is.
    View.Keys[0].Room = -1;
    EXPECT_EQ(Plan().Kind, EQuarnWalkGoal::OpenChest);
    View.Chests.clear();
    // Without an example HUD (no open goal) and every room walked, nothing is left.
    View.bGoalOpen = false;
    Walk.RoomsWalked = {0, 1, 2};
    EXPECT_EQ(Plan().Kind, EQuarnWalkGoal::None);
}

// Stairs join the corridor below to the landing above; shafts belong to no region.
//
//  floor 0:  0 # S S .      stairs climb PosX from (2,0); entry (1,0)
//            # . . . .      a corridor of its own at (0,1)
//  floor 1:  1 . s s L      shafts above the stairs, landing (4,0)
//            . . # # .      a corridor of its own
TEST(QuarnWalkRegions, StairsJoinTheirEntryAndLandingIntoOneRegion)
{
    FLayoutSketch Sketch({{"0....", "#...."}, {"1....", "..##."}});
    Sketch.Stairs(0, {2, 0}, EQuarnDirection::PosX);
    const FQuarnLayout Layout = Sketch.Build();
    FQuarnWalkState Walk;
    Walk.BuildCellRegions(Layout);
    const std::vector<int32> Expected = {
        0, 2, 2, 2, -1,   //
        3, -1, -1, -1, -1, //
        1, -1, -1, -1, 2,  //
        -1, -1, 4, 4, -1,
    };
    EXPECT_EQ(Walk.Regions, Expected);
    // A pawn on the stairs is in the region that reaches the floor above.
    EXPECT_EQ(Walk.GetRegion(Layout, 3, 0, 0), Walk.GetRegion(Layout, 4, 0, 1));
    EXPECT_EQ(Walk.GetRegion(Layout, 9, 0, 0), -1);
}

TEST(QuarnWalkRegions, ADamagedLayoutGivesNoRegionsRatherThanReadingPastItsCells)
{
    FQuarnLayout Layout;
    Layout.GridSize = {1000, 1000};
    Layout.Floors = 4;
    Layout.CellTypes = {static_cast<uint8>(EQuarnCellType::Corridor)};
    FQuarnWalkState Walk;
    Walk.BuildCellRegions(Layout);
    EXPECT_EQ(Walk.Regions, (std::vector<int32>{0}));
    EXPECT_EQ(Walk.GetRegion(Layout, 5, 5, 1), -1);

    FQuarnWalkSearch Search;
    Search.Run(Layout, Walk, 0, {});
    EXPECT_EQ(Search.Queue, (std::vector<int32>{0}));
}
} // namespace
