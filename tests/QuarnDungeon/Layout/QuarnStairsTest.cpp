/*
 * Checks where stairs between floors are placed and how their two ends are connected to rooms.
 * Each test draws its floors as text rows, loads the layout into a kit context, calls PlaceStairs
 * or JoinStairs, and reads back the cells, doors and failure text. PlaceStairs picks a room and
 * searches for a spot by random tries; JoinStairs then ties the landing and the entry on a floor
 * to rooms. Several tests also compare the random stream afterwards, because the number of draws
 * is part of the expected behaviour.
 */
#include "KitFixture.h"
#include "LayoutFixture.h"

#include <gtest/gtest.h>

namespace
{
using D = EQuarnDirection;

// Builds H rows of W dots each, a floor with nothing on it.
const std::vector<std::string> EmptyFloor(int32 W, int32 H)
{
    return std::vector<std::string>(static_cast<std::size_t>(H), std::string(static_cast<std::size_t>(W), '.'));
}

// The draws of one full stairs search near Room, on a W x H grid: all 600 tries.
FQuarnRandom AfterStairsSearch(FQuarnRandom Random, const FQuarnRoom& Room, int32 W, int32 H)
{
    // Replays the draws, not the search: one draw and then Y before X for each try, so 1800 calls
    // in all. Random is a copy, which leaves the caller's stream where it was. If the search
    // changes its ranges, its order or its number of tries, this function has to change with it.
    for (int32 Try = 0; Try < 600; ++Try)
    {
        Random.Next();
        if (Try < 400)
        {
            // The first 400 tries stay near the room. Rows from Min.Y - 4 to Max.Y + 3, both
            // included, make Max.Y - Min.Y + 8 values, and the columns work the same way.
            Random.NextBelow(Room.Max.Y + 3 - (Room.Min.Y - 4) + 1);
            Random.NextBelow(Room.Max.X + 3 - (Room.Min.X - 4) + 1);
        }
        else
        {
            // The last 200 tries cover the whole grid without its outer ring: on 12 x 7 that is 5
            // rows and 10 columns.
            Random.NextBelow(H - 2);
            Random.NextBelow(W - 2);
        }
    }
    return Random;
}

// Room 0 fills the inner area of floor 0 but for the cells marked '.' on row 3.
FQuarnLayout CrowdedFloor(const char* Row3)
{
    // Row3 must be 12 characters long like its neighbours. The upper floor is empty, so floor 0
    // alone decides whether stairs fit.
    return FLayoutSketch::Floors({
                                     {
                                         "............",
                                         ".0000000000.",
                                         ".0000000000.",
                                         Row3,
                                         ".0000000000.",
                                         ".0000000000.",
                                         "............",
                                     },
                                     EmptyFloor(12, 7),
                                 })
        .Build();
}

// Checks the six cells of one staircase. For stairs at (12, 3) going PosX from floor 0, the entry
// corridor is (11, 3), the stairs are (12, 3) and (13, 3), the shafts lie above those two on floor
// 1, and the landing corridor is (14, 3) on floor 1. Stairs and shaft cells are owned by the
// staircase's index, corridor cells by -1.
void ExpectStairsCells(const FQuarnLayout& L, int32 Index)
{
    const FQuarnStairs& S = L.Stairs[Index];
    const FIntPoint Step = DirectionStep(S.Direction);
    const auto Expect = [&](FIntPoint C, int32 Floor, EQuarnCellType Type, int32 Owner) {
        EXPECT_EQ(L.GetCellType(C.X, C.Y, Floor), Type) << C.X << "," << C.Y << " floor " << Floor;
        EXPECT_EQ(L.GetCellOwner(C.X, C.Y, Floor), Owner) << C.X << "," << C.Y << " floor " << Floor;
    };
    Expect(S.Cell - Step, S.Floor, EQuarnCellType::Corridor, -1);
    Expect(S.Cell, S.Floor, EQuarnCellType::Stairs, Index);
    Expect(S.Cell + Step, S.Floor, EQuarnCellType::Stairs, Index);
    Expect(S.Cell, S.Floor + 1, EQuarnCellType::Shaft, Index);
    Expect(S.Cell + Step, S.Floor + 1, EQuarnCellType::Shaft, Index);
    // The landing is two steps on from the stairs' cell and one floor up, just past the second
    // shaft cell.
    Expect(S.Cell + Step * 2, S.Floor + 1, EQuarnCellType::Corridor, -1);
}
} // namespace

TEST(StairsPlacement, CrowdedFloorFindsItsOnlySpotAfterAllTries)
{
    FQuarnSettings S;
    S.Floors = 2;
    FKitContext Kit(S, 8);
    Kit.Load(CrowdedFloor(".000...0000."));
    // Worked out before the call, since PlaceStairs moves the kit's own stream on.
    const FQuarnRandom Expected = AfterStairsSearch(Kit->Random, Kit->Layout.Rooms[0], 12, 7);
    std::vector<int32> StairsRooms;
    ASSERT_TRUE(Kit->PlaceStairs(0, {0}, StairsRooms));
    EXPECT_EQ(StairsRooms, std::vector<int32>{0});
    ASSERT_EQ(Kit->Layout.Stairs.size(), 1u);
    const FQuarnStairs& Stairs = Kit->Layout.Stairs[0];
    EXPECT_EQ(Stairs.Floor, 0);
    // Columns 4 to 6 of row 3 are free. One end takes the entry and the other the second stairs
    // cell, so the middle is fixed while the direction can go either way.
    EXPECT_EQ(Stairs.Cell, FIntPoint(5, 3)) << "the middle of the only free run of three";
    EXPECT_TRUE(Stairs.Direction == D::PosX || Stairs.Direction == D::NegX);
    ExpectStairsCells(Kit->Layout, 0);
    // The search goes on drawing after it has found a spot. Success and failure therefore use up
    // the same number of draws, and later steps do not depend on which try succeeded.
    EXPECT_TRUE(SameStream(Expected, Kit->Random)) << "one room, no pick draw; every try drawn";
}

TEST(StairsPlacement, NoSpotFailsAndKeepsNothing)
{
    FQuarnSettings S;
    S.Floors = 2;
    FKitContext Kit(S, 8);
    // The gap is two cells long, columns 4 and 5, but a staircase needs three in a row on its
    // lower floor: the entry and two stairs cells.
    Kit.Load(CrowdedFloor(".000..00000."));
    // A copy from before the call, to show that a failed search writes no cell types.
    const FQuarnLayout Before = Kit->Layout;
    const FQuarnRandom Expected = AfterStairsSearch(Kit->Random, Kit->Layout.Rooms[0], 12, 7);
    std::vector<int32> StairsRooms;
    EXPECT_FALSE(Kit->PlaceStairs(0, {0}, StairsRooms));
    EXPECT_EQ(Kit->FailureText, "no space for stairs from floor 0 to 1 (increase Area Size)");
    // The room that was picked is not reported either; it is listed only together with stairs that
    // were placed.
    EXPECT_TRUE(StairsRooms.empty());
    EXPECT_TRUE(Kit->Layout.Stairs.empty());
    EXPECT_EQ(Kit->Layout.CellTypes, Before.CellTypes);
    EXPECT_TRUE(SameStream(Expected, Kit->Random));
}

TEST(StairsPlacement, NothingToDoTable)
{
    FQuarnSettings S;
    S.Floors = 2;
    FKitContext Kit(S);
    Kit.Load(FLayoutSketch::Floors({{"......", ".0....", "......"}, EmptyFloor(6, 3)}).Build());
    std::vector<int32> Out;
    // Taken before both calls: each must return before its first draw.
    const FQuarnRandom Before = Kit->Random;
    EXPECT_FALSE(Kit->PlaceStairs(0, {}, Out)) << "no rooms";
    // The layout has two floors, so floor 1 is the top one and nothing can lead up from it.
    EXPECT_FALSE(Kit->PlaceStairs(1, {0}, Out)) << "no floor above";
    // Both calls return false without a text, so a false result alone does not mean that a reason
    // was recorded.
    EXPECT_TRUE(Kit->FailureText.empty());
    EXPECT_TRUE(Out.empty());
    EXPECT_TRUE(Kit->Layout.Stairs.empty());
    EXPECT_TRUE(SameStream(Before, Kit->Random));

    // Stairs wanted with a single floor: generation places none and succeeds.
    FQuarnSettings One;
    // The floor count stays at its default of 1, which leaves the four wanted stairs without a
    // second floor to lead to.
    One.StairsPerFloor = 4;
    FKitContext Single(One, 2);
    EXPECT_TRUE(Single->GenerateKit());
    EXPECT_TRUE(Single->Layout.Stairs.empty());
}

TEST(StairsPlacement, SecondStairsTakesTheFarthestUnusedRoom)
{
    // Three rooms: with pick 1 the farthest from room 0 goes first (room 2), then the
    // farthest not yet used (room 1), with no draw for either pick.
    FQuarnSettings S;
    S.Floors = 2;
    S.StairsPerFloor = 2;
    FKitContext Kit(S, 4);
    Kit.Load(FLayoutSketch::Floors({{
                                        "....................",
                                        "....................",
                                        "..00......11.....22.",
                                        "..00......11.....22.",
                                        "....................",
                                        "....................",
                                        "....................",
                                    },
                                    EmptyFloor(20, 7)})
                 .Build());
    std::vector<int32> StairsRooms;
    ASSERT_TRUE(Kit->PlaceStairs(0, {0, 1, 2}, StairsRooms));
    // Room 0 starts at column 2, room 1 at 10 and room 2 at 17. Seen from room 0 they are 8 and 15
    // columns away, so room 2 is taken first and room 1 second.
    EXPECT_EQ(StairsRooms, (std::vector<int32>{2, 1}));
    ASSERT_EQ(Kit->Layout.Stairs.size(), 2u);
    for (int32 I = 0; I < 2; ++I)
    {
        ExpectStairsCells(Kit->Layout, I);
        // Each entry lies within reach of its room's box.
        const FQuarnRoom& Room = Kit->Layout.Rooms[StairsRooms[I]];
        const FIntPoint Entry = Kit->Layout.Stairs[I].Cell - DirectionStep(Kit->Layout.Stairs[I].Direction);
        // The search draws the stairs' cell from Min.X - 4 to Max.X + 3, and the entry lies one
        // step back from it. That widens the range by one on each side.
        EXPECT_GE(Entry.X, Room.Min.X - 5);
        EXPECT_LE(Entry.X, Room.Max.X + 4);
    }
}

TEST(StairsPlacement, FloorReachedByStairsMeasuresFromItsLanding)
{
    // Stairs from floor 0 land at (14, 3) on floor 1. Measured from room 1 (the first
    // room) room 2 would be farthest; measured from the landing, room 1 is.
    FQuarnSettings S;
    S.Floors = 3;
    FKitContext Kit(S, 6);
    Kit.Load(FLayoutSketch::Floors({{
                                        "................",
                                        ".0..............",
                                        "................",
                                        "................",
                                        "................",
                                        "................",
                                        "................",
                                        "................",
                                    },
                                    {
                                        "................",
                                        ".11.............",
                                        ".11.............",
                                        "................",
                                        ".........22.....",
                                        ".........22.....",
                                        "................",
                                        "................",
                                    },
                                    EmptyFloor(16, 8)})
                 .Stairs(0, {12, 3}, D::PosX)
                 .Build());
    std::vector<int32> StairsRooms;
    ASSERT_TRUE(Kit->PlaceStairs(1, {1, 2}, StairsRooms));
    // From the landing at (14, 3), room 2 ends 4 columns away and room 1 ends 12 columns away, so
    // room 1 is the farthest.
    EXPECT_EQ(StairsRooms, std::vector<int32>{1});
    // The sketch already holds the stairs from floor 0 at index 0, so the new ones are index 1.
    ASSERT_EQ(Kit->Layout.Stairs.size(), 2u);
    EXPECT_EQ(Kit->Layout.Stairs[1].Floor, 1);
    ExpectStairsCells(Kit->Layout, 1);
    // Keeps clear of the shafts arriving on floor 1.
    const FQuarnStairs& New = Kit->Layout.Stairs[1];
    // The three cells the new stairs take on floor 1. The blocked area is the two shaft cells (12,
    // 3) and (13, 3) with one cell around them, X 11 to 14 and Y 2 to 4. It also covers the
    // landing at (14, 3).
    for (FIntPoint C : {New.Cell - DirectionStep(New.Direction), New.Cell, New.Cell + DirectionStep(New.Direction)})
    {
        EXPECT_FALSE(C.X >= 11 && C.X <= 14 && C.Y >= 2 && C.Y <= 4) << C.X << "," << C.Y;
    }
}

TEST(StairsJoin, PreferredRoomGoesFirstEvenWhenAnotherIsNearer)
{
    // The entry (9, 2) lies nearer room 1; the stairs were placed for room 0.
    const FQuarnLayout Floor = FLayoutSketch::Floors({{
                                                         "..............",
                                                         ".0.....1......",
                                                         "..............",
                                                         "..............",
                                                         "..............",
                                                     },
                                                     EmptyFloor(14, 5)})
                                   .Stairs(0, {10, 2}, D::PosX)
                                   .Build();
    struct FCase
    {
        const char* Name;
        std::vector<int32> StairsRooms;
        int32 Joined;
    };
    // From the entry, room 1 at (7, 1) is 2 + 1 = 3 steps away and room 0 at (1, 1) is 8 + 1 = 9.
    // Joining room 0 in the first row can therefore only come from the preference.
    const FCase Cases[] = {
        {"the stairs' own room first", {0}, 0},
        {"without one, the nearest room", {}, 1},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // JoinStairs changes the layout, so each row loads the shared floor into a new context.
        FKitContext Kit;
        Kit.Load(Floor);
        ASSERT_TRUE(Kit->JoinStairs(0, {0, 1}, Case.StairsRooms, false));
        ASSERT_EQ(Kit->Layout.Doors.size(), 1u) << "no doorway at the entry end";
        const FQuarnDoorway& Door = Kit->Layout.Doors[0];
        // The door's cell belongs to the room it opens, so looking up the room there tells which
        // one was joined.
        EXPECT_EQ(Kit->Layout.GetRoomAtCell(Door.Cell.X, Door.Cell.Y, 0), Case.Joined);
    }
}

TEST(StairsJoin, LandingThenEntryAndFailureTexts)
{
    // Floor 1 receives stairs from floor 0 (landing (5, 2)) and sends stairs up
    // (entry (9, 2)); both are joined, the landing first.
    const FQuarnLayout Open = FLayoutSketch::Floors({EmptyFloor(14, 6),
                                                     {
                                                         "..............",
                                                         "..............",
                                                         "..............",
                                                         "..............",
                                                         ".......0......",
                                                         "..............",
                                                     },
                                                     EmptyFloor(14, 6)})
                                  .Stairs(0, {3, 2}, D::PosX)
                                  .Stairs(1, {10, 2}, D::PosX)
                                  .Build();
    {
        FKitContext Kit;
        Kit.Load(Open);
        ASSERT_TRUE(Kit->JoinStairs(1, {0}, {0}, false));
        // One door for the landing and one for the entry, both on room 0, the only room of the
        // floor.
        ASSERT_EQ(Kit->Layout.Doors.size(), 2u);
        // Doors are linked to their rooms before the region graph is built, and the distances are
        // then measured in that graph from room 0.
        Kit->Layout.LinkDoorsToRooms();
        FQuarnRegionGraph Graph;
        Kit->Layout.BuildRegionGraph(Graph);
        std::vector<int32> Distance, Parent, Door;
        Graph.RoomDistances(0, Distance, Parent, Door);
        // The openings are looked up on floor 1: the entry at 10 - 1 = 9 and the landing at 3 + 2
        // = 5, both in row 2.
        const int32 EntryNode = Graph.CellNodes[Kit->Layout.GetCellIndex(9, 2, 1)];
        const int32 LandingNode = Graph.CellNodes[Kit->Layout.GetCellIndex(5, 2, 1)];
        // A corridor that leads straight out of room 0 adds nothing to the distance, so 0 means
        // the opening is joined to it.
        EXPECT_EQ(Distance[LandingNode], 0);
        EXPECT_EQ(Distance[EntryNode], 0);
    }

    struct FCase
    {
        const char* Name;
        int32 Floor;
        FIntPoint WallAround; // cells of room 1 laid around this opening
        const char* Text;
    };
    // The landing is joined first. In the second row it is open and gets its corridor, so the call
    // reaches the entry and fails there with the other text.
    const FCase Cases[] = {
        {"landing walled in", 1, {5, 2}, "floor 1: the stair landing could not be joined to a room"},
        {"entry walled in", 1, {9, 2}, "floor 1: the stairs could not be joined to a room"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FKitContext Kit;
        Kit.Load(Open);
        // Room 1 (not on the floor's list) closes the opening's three free sides.
        FQuarnRoom Wall;
        // The id equals the room's position in the list, as room 0 is already there, and the owner
        // value written below refers to it.
        Wall.Id = 1;
        Wall.Floor = Case.Floor;
        Kit->Layout.Rooms.push_back(Wall);
        for (EQuarnDirection Dir : QuarnDirections)
        {
            const FIntPoint C = Case.WallAround + DirectionStep(Dir);
            const int32 I = Kit->Layout.GetCellIndex(C.X, C.Y, Case.Floor);
            // Skips the neighbour that is part of the staircase: the shaft at (4, 2) beside the
            // landing or the stairs at (10, 2) beside the entry. Overwriting it would damage the
            // stairs under test.
            if (Kit->Layout.CellTypes[I] == static_cast<uint8>(EQuarnCellType::Empty))
            {
                Kit->Layout.CellTypes[I] = static_cast<uint8>(EQuarnCellType::Room);
                // Type and owner are set together, so the cell reads as part of room 1 and not as
                // a room cell without an owner.
                Kit->Layout.CellOwners[I] = 1;
            }
        }
        // The list holds room 0 alone, so the cells of room 1 around the opening act as a wall and
        // not as a room to join.
        EXPECT_FALSE(Kit->JoinStairs(Case.Floor, {0}, {0}, false));
        EXPECT_EQ(Kit->FailureText, Case.Text);
    }
}
