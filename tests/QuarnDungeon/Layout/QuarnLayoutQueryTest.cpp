#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
using E = EQuarnCellType;
using D = EQuarnDirection;

// An 8 x 4 grid on two floors:
//   floor 0: kit room 0 at (0..1, 0..1), doorway (1,0)+X into corridor (2,0)-(3,0),
//            stairs 0 at (4,0)-(5,0) climbing +X, entered from (3,0); a corridor at
//            (4,1) beside the stairs; kit room 2 at (5..6, 2..3) with a doorway
//            between two of its own cells, (5,2)+X.
//   floor 1: shafts (4,0)-(5,0), landing (6,0), corridors (3,0) and (5,1) beside the
//            shafts; template room 1 at (0..1, 2..3).
class LayoutQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L.GridSize = {8, 4};
        L.Floors = 2;
        L.CellTypes.assign(8 * 4 * 2, static_cast<uint8>(E::Empty));
        L.CellOwners.assign(8 * 4 * 2, -1);

        AddRoom(0, 0, {0, 0}, {2, 2}, -1);
        AddRoom(1, 1, {0, 2}, {2, 4}, 0);
        AddRoom(2, 0, {5, 2}, {7, 4}, -1);

        Set(2, 0, 0, E::Corridor, -1);
        Set(3, 0, 0, E::Corridor, -1);
        Set(4, 1, 0, E::Corridor, -1);
        L.Stairs.push_back({0, {4, 0}, D::PosX});
        Set(4, 0, 0, E::Stairs, 0);
        Set(5, 0, 0, E::Stairs, 0);
        Set(4, 0, 1, E::Shaft, 0);
        Set(5, 0, 1, E::Shaft, 0);
        Set(6, 0, 1, E::Corridor, -1);
        Set(3, 0, 1, E::Corridor, -1);
        Set(5, 1, 1, E::Corridor, -1);

        AddDoor(0, {1, 0}, D::PosX);
        AddDoor(0, {5, 2}, D::PosX);
        L.RebuildDoorIndex();
    }

    void Set(int32 X, int32 Y, int32 F, E Type, int32 Owner)
    {
        const int32 I = L.GetCellIndex(X, Y, F);
        ASSERT_GE(I, 0);
        L.CellTypes[I] = static_cast<uint8>(Type);
        L.CellOwners[I] = Owner;
    }

    void AddRoom(int32 Id, int32 F, FIntPoint Min, FIntPoint Max, int32 TemplateIndex)
    {
        FQuarnRoom Room;
        Room.Id = Id;
        Room.Floor = F;
        Room.Min = Min;
        Room.Max = Max;
        Room.TemplateIndex = TemplateIndex;
        for (int32 Y = Min.Y; Y < Max.Y; ++Y)
        {
            for (int32 X = Min.X; X < Max.X; ++X)
            {
                Room.Cells.push_back({X, Y});
                Set(X, Y, F, E::Room, Id);
            }
        }
        L.Rooms.push_back(Room);
    }

    void AddDoor(int32 F, FIntPoint Cell, D Side)
    {
        FQuarnDoorway Door;
        Door.Id = static_cast<int32>(L.Doors.size());
        Door.Floor = F;
        Door.Cell = Cell;
        Door.Side = Side;
        L.Doors.push_back(Door);
    }

    FQuarnLayout L;
};
} // namespace

TEST_F(LayoutQueries, OwnersAndRooms)
{
    EXPECT_EQ(L.GetCellIndex(3, 2, 1), 3 + 8 * (2 + 1 * 4));
    EXPECT_EQ(L.GetCellOwner(1, 1, 0), 0);
    EXPECT_EQ(L.GetRoomAtCell(1, 1, 0), 0);
    EXPECT_EQ(L.GetCellOwner(4, 0, 0), 0); // stairs 0
    EXPECT_EQ(L.GetRoomAtCell(4, 0, 0), -1);
    EXPECT_EQ(L.GetRoomAtCell(2, 0, 0), -1);
    EXPECT_EQ(L.GetCellType(5, 0, 1), E::Shaft);
}

TEST_F(LayoutQueries, OutsideTheGridIsNeutral)
{
    struct FCell
    {
        int32 X, Y, F;
    };
    const FCell Outside[] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {8, 0, 0}, {0, 4, 0}, {0, 0, 2},
                             {INT32_MAX, 0, 0}, {INT32_MIN, INT32_MIN, INT32_MIN}};
    for (const FCell& C : Outside)
    {
        EXPECT_EQ(L.GetCellIndex(C.X, C.Y, C.F), -1);
        EXPECT_EQ(L.GetCellOwner(C.X, C.Y, C.F), -1);
        EXPECT_EQ(L.GetRoomAtCell(C.X, C.Y, C.F), -1);
        EXPECT_FALSE(L.IsWalkable(C.X, C.Y, C.F));
        for (D Dir : QuarnDirections)
        {
            EXPECT_FALSE(L.CanStep(C.X, C.Y, C.F, Dir));
        }
    }
    // Seen from outside, the border edge of a walkable cell is still a wall.
    EXPECT_EQ(L.ClassifyEdge(-1, 0, 0, D::PosX), EQuarnEdge::Wall);
    EXPECT_EQ(L.ClassifyEdge(8, 0, 0, D::NegX), EQuarnEdge::Open);
    // Stepping off the grid's edge from inside.
    EXPECT_FALSE(L.CanStep(0, 0, 0, D::NegX));
    EXPECT_FALSE(L.CanStep(0, 0, 0, D::NegY));
}

TEST_F(LayoutQueries, DefaultLayoutIsNeutral)
{
    const FQuarnLayout Empty;
    for (D Dir : QuarnDirections)
    {
        EXPECT_EQ(Empty.GetCellOwner(0, 0, 0), -1);
        EXPECT_EQ(Empty.GetRoomAtCell(0, 0, 0), -1);
        EXPECT_FALSE(Empty.IsWalkable(0, 0, 0));
        EXPECT_FALSE(Empty.CanStep(0, 0, 0, Dir));
        EXPECT_EQ(Empty.FindDoorAt(0, 0, 0, Dir), -1);
        EXPECT_EQ(Empty.ClassifyEdge(0, 0, 0, Dir), EQuarnEdge::Open);
    }
}

TEST_F(LayoutQueries, BrokenArraysAndBytesAreNeutral)
{
    FQuarnLayout Short = L;
    Short.CellTypes.resize(10);
    Short.CellOwners.resize(3);
    EXPECT_EQ(Short.GetCellOwner(4, 0, 0), -1);
    EXPECT_EQ(Short.GetCellType(4, 1, 0), E::Empty); // index 12, past the 10 types
    EXPECT_FALSE(Short.IsWalkable(4, 1, 0));
    EXPECT_FALSE(Short.CanStep(4, 0, 0, D::PosY));
    // Types present but owners missing: a room cell with no owner still walks.
    EXPECT_TRUE(Short.IsWalkable(1, 0, 0));

    FQuarnLayout BadBytes = L;
    BadBytes.CellTypes[L.GetCellIndex(2, 0, 0)] = 200;
    EXPECT_EQ(BadBytes.GetCellType(2, 0, 0), E::Empty);
    EXPECT_FALSE(BadBytes.IsWalkable(2, 0, 0));
    EXPECT_FALSE(BadBytes.CanStep(3, 0, 0, D::NegX));

    const auto NoDirection = static_cast<D>(7);
    EXPECT_FALSE(L.CanStep(2, 0, 0, NoDirection));
    EXPECT_EQ(L.FindDoorAt(1, 0, 0, NoDirection), -1);
    EXPECT_EQ(L.ClassifyEdge(2, 0, 0, NoDirection), EQuarnEdge::Open);
    EXPECT_EQ(L.MakeDoorKey(1, 0, 0, NoDirection), -1);

    // A doorway with no valid side is left out of the index and never found.
    FQuarnLayout BadDoor = L;
    BadDoor.Doors[0].Side = NoDirection;
    BadDoor.RebuildDoorIndex();
    EXPECT_EQ(BadDoor.FindDoorAt(1, 0, 0, D::PosX), -1);
    EXPECT_EQ(BadDoor.FindDoorAt(5, 2, 0, D::PosX), 1);

    // Stairs owners that are no stairs index join nothing.
    FQuarnLayout BadStairs = L;
    BadStairs.CellOwners[L.GetCellIndex(4, 0, 0)] = 9;
    EXPECT_FALSE(BadStairs.CanStep(3, 0, 0, D::PosX));
}

TEST_F(LayoutQueries, Walkability)
{
    EXPECT_TRUE(L.IsWalkable(0, 0, 0));  // kit room
    EXPECT_FALSE(L.IsWalkable(0, 2, 1)); // template room
    EXPECT_TRUE(L.IsWalkable(2, 0, 0));
    EXPECT_TRUE(L.IsWalkable(4, 0, 0));
    EXPECT_TRUE(L.IsWalkable(4, 0, 1));
    EXPECT_FALSE(L.IsWalkable(7, 3, 0));

    // A room cell owned by no room, or by a number that is no room, walks.
    FQuarnLayout Orphan = L;
    Orphan.CellOwners[L.GetCellIndex(0, 2, 1)] = -1;
    EXPECT_TRUE(Orphan.IsWalkable(0, 2, 1));
    Orphan.CellOwners[L.GetCellIndex(0, 2, 1)] = 42;
    EXPECT_TRUE(Orphan.IsWalkable(0, 2, 1));
}

TEST_F(LayoutQueries, StepsWithinRoomsAndCorridors)
{
    EXPECT_TRUE(L.CanStep(0, 0, 0, D::PosX));
    EXPECT_TRUE(L.CanStep(0, 0, 0, D::PosY));
    EXPECT_TRUE(L.CanStep(2, 0, 0, D::PosX));
    // Room and corridor meet only through the doorway, which CanStep never passes.
    EXPECT_FALSE(L.CanStep(1, 0, 0, D::PosX));
    EXPECT_FALSE(L.CanStep(2, 0, 0, D::NegX));
    // A doorway between two cells of one room blocks the step too.
    EXPECT_FALSE(L.CanStep(5, 2, 0, D::PosX));
    EXPECT_FALSE(L.CanStep(6, 2, 0, D::NegX));
    EXPECT_TRUE(L.CanStep(5, 3, 0, D::PosX));
    // Into empty cells.
    EXPECT_FALSE(L.CanStep(1, 1, 0, D::PosX));
}

TEST_F(LayoutQueries, StepsOntoStairsOnlyAtEntryAndLanding)
{
    // Entry corridor (3,0) -> stairs cell (4,0), both ways.
    EXPECT_TRUE(L.CanStep(3, 0, 0, D::PosX));
    EXPECT_TRUE(L.CanStep(4, 0, 0, D::NegX));
    // Along the stairs.
    EXPECT_TRUE(L.CanStep(4, 0, 0, D::PosX));
    // The corridor beside the stairs does not join it.
    EXPECT_FALSE(L.CanStep(4, 1, 0, D::NegY));
    EXPECT_FALSE(L.CanStep(4, 0, 0, D::PosY));

    // Floor above: only the landing (6,0) joins the shaft cell (5,0).
    EXPECT_TRUE(L.CanStep(6, 0, 1, D::NegX));
    EXPECT_TRUE(L.CanStep(5, 0, 1, D::PosX));
    EXPECT_TRUE(L.CanStep(4, 0, 1, D::PosX));
    EXPECT_FALSE(L.CanStep(3, 0, 1, D::PosX)); // behind the shaft
    EXPECT_FALSE(L.CanStep(5, 1, 1, D::NegY)); // beside the shaft
}

TEST_F(LayoutQueries, EdgesClassify)
{
    EXPECT_EQ(L.ClassifyEdge(1, 0, 0, D::PosX), EQuarnEdge::Doorway);
    EXPECT_EQ(L.ClassifyEdge(2, 0, 0, D::NegX), EQuarnEdge::Doorway);
    EXPECT_EQ(L.ClassifyEdge(0, 0, 0, D::PosX), EQuarnEdge::Open);
    EXPECT_EQ(L.ClassifyEdge(1, 1, 0, D::PosX), EQuarnEdge::Wall);  // room to nothing
    EXPECT_EQ(L.ClassifyEdge(4, 1, 0, D::NegY), EQuarnEdge::Wall);  // corridor beside stairs
    EXPECT_EQ(L.ClassifyEdge(7, 1, 0, D::NegX), EQuarnEdge::Open);  // both empty
    EXPECT_EQ(L.ClassifyEdge(1, 2, 1, D::NegX), EQuarnEdge::Open);  // template room: not walkable
    EXPECT_EQ(L.ClassifyEdge(0, 0, 0, D::NegX), EQuarnEdge::Wall);  // grid border
}

TEST_F(LayoutQueries, DoorKeysShareEdges)
{
    for (int32 F : {0, 1})
    {
        for (int32 Y = 0; Y < 4; ++Y)
        {
            for (int32 X = 0; X < 8; ++X)
            {
                EXPECT_EQ(L.MakeDoorKey(X, Y, F, D::NegX), L.MakeDoorKey(X - 1, Y, F, D::PosX));
                EXPECT_EQ(L.MakeDoorKey(X, Y, F, D::NegY), L.MakeDoorKey(X, Y - 1, F, D::PosY));
            }
        }
    }
    // Worked key: (X', Y') = (1, 0) on floor 0 along X: ((6*0 + 1) * 10 + 2) * 2 + 0.
    EXPECT_EQ(L.MakeDoorKey(1, 0, 0, D::PosX), 24);
    EXPECT_EQ(L.MakeDoorKey(1, 0, 0, D::PosY), 25);
    EXPECT_EQ(L.MakeDoorKey(0, 0, 0, D::NegX), 20); // X' = -1: ((0 + 1) * 10 + 0) * 2
    EXPECT_NE(L.MakeDoorKey(1, 0, 0, D::PosX), L.MakeDoorKey(1, 0, 1, D::PosX));
    EXPECT_NE(L.MakeDoorKey(1, 0, 0, D::PosX), L.MakeDoorKey(2, 0, 0, D::PosX));

    // Every edge of the grid, border edges included, gets its own key.
    std::set<int64> Keys;
    int Edges = 0;
    for (int32 F = 0; F < 2; ++F)
        for (int32 Y = -1; Y < 4; ++Y)
            for (int32 X = -1; X < 8; ++X)
                for (D Dir : {D::PosX, D::PosY})
                {
                    Keys.insert(L.MakeDoorKey(X, Y, F, Dir));
                    ++Edges;
                }
    EXPECT_EQ(Keys.size(), static_cast<std::size_t>(Edges));
}

TEST_F(LayoutQueries, FindDoorAtFromBothSides)
{
    EXPECT_EQ(L.FindDoorAt(1, 0, 0, D::PosX), 0);
    EXPECT_EQ(L.FindDoorAt(2, 0, 0, D::NegX), 0);
    EXPECT_EQ(L.FindDoorAt(6, 2, 0, D::NegX), 1);
    EXPECT_EQ(L.FindDoorAt(1, 0, 1, D::PosX), -1);
    EXPECT_EQ(L.FindDoorAt(1, 0, 0, D::PosY), -1);
}

TEST_F(LayoutQueries, StaleDoorMapStillFindsNewDoorways)
{
    ASSERT_TRUE(L.bDoorMapValid);
    AddDoor(0, {3, 0}, D::PosY);
    EXPECT_EQ(L.FindDoorAt(3, 1, 0, D::NegY), 2);

    // A restored layout: empty map, flag false.
    FQuarnLayout Restored = L;
    Restored.DoorMap.clear();
    Restored.bDoorMapValid = false;
    EXPECT_EQ(Restored.FindDoorAt(2, 0, 0, D::NegX), 0);
    Restored.RebuildDoorIndex();
    EXPECT_TRUE(Restored.bDoorMapValid);
    EXPECT_EQ(Restored.DoorMap.size(), 3u);
    EXPECT_EQ(Restored.FindDoorAt(3, 0, 0, D::PosY), 2);

    // A later doorway on the same edge replaces an earlier one, with or without index.
    AddDoor(0, {2, 0}, D::NegX);
    EXPECT_EQ(L.FindDoorAt(1, 0, 0, D::PosX), 3);
    L.RebuildDoorIndex();
    EXPECT_EQ(L.FindDoorAt(1, 0, 0, D::PosX), 3);
}

TEST_F(LayoutQueries, QueriesRunConcurrentlyOnAStaleMap)
{
    L.bDoorMapValid = false;
    const FQuarnLayout& Shared = L;
    std::vector<std::thread> Threads;
    std::vector<int> Found(4, 0);
    for (int T = 0; T < 4; ++T)
    {
        Threads.emplace_back([&Shared, &Found, T] {
            for (int I = 0; I < 2000; ++I)
            {
                Found[T] += Shared.FindDoorAt(1, 0, 0, D::PosX) == 0;
                Found[T] += Shared.ClassifyEdge(5, 2, 0, D::PosX) == EQuarnEdge::Doorway;
                Found[T] += Shared.ComputeHash() == Shared.ComputeHash();
            }
        });
    }
    for (std::thread& Thread : Threads)
    {
        Thread.join();
    }
    for (int Count : Found)
    {
        EXPECT_EQ(Count, 6000);
    }
    EXPECT_FALSE(L.bDoorMapValid);
}

TEST(GenContext, FindOrAddDoorwaySharesOneEdge)
{
    FQuarnGenRequest Request;
    Request.Seed = -5;
    FQuarnGenContext Context(Request, Request.Settings, 2);
    EXPECT_EQ(Context.Layout.Seed, -5);
    EXPECT_EQ(Context.Layout.Attempt, 2);
    const FQuarnRandom Expected = MakeSeedStream(-5, 3);
    EXPECT_EQ(Context.Random.State, Expected.State);
    EXPECT_EQ(Context.Random.Increment, Expected.Increment);

    Context.Layout.GridSize = {4, 4};
    Context.Layout.Floors = 1;
    const int32 First = Context.FindOrAddDoorway(1, 1, 0, D::PosX, FName("Iron"));
    const int32 Again = Context.FindOrAddDoorway(2, 1, 0, D::NegX, FName("Wood"));
    const int32 Other = Context.FindOrAddDoorway(1, 1, 0, D::PosY, FName("Default"));
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Again, 0);
    EXPECT_EQ(Other, 1);
    ASSERT_EQ(Context.Layout.Doors.size(), 2u);
    const FQuarnDoorway& Door = Context.Layout.Doors[0];
    EXPECT_EQ(Door.DoorType, FName("Iron")); // the existing doorway keeps its type
    EXPECT_EQ(Door.Cell, FIntPoint(1, 1));
    EXPECT_EQ(Door.Side, D::PosX);
    EXPECT_EQ(Door.RoomA, -1);
    EXPECT_EQ(Door.RoomB, -1);
    EXPECT_EQ(Door.LockId, -1);
    EXPECT_FALSE(Door.bCriticalPath);
    // The layout's own map is not touched, yet lookups on the layout find the doorways.
    EXPECT_TRUE(Context.Layout.DoorMap.empty());
    EXPECT_EQ(Context.Layout.FindDoorAt(2, 1, 0, D::NegX), 0);
}
