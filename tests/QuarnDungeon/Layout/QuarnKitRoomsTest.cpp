/*
 * Checks how the kit generator sizes its grid, places rooms and reports a floor that cannot hold
 * them. Some tests run GenerateKit as a whole and read the layout or failure text it leaves;
 * others size the grid with InitGrid and then call a single placement step, which needs those
 * arrays in place. Several tests copy the context's random stream beforehand, replay the expected
 * draws on the copy and compare the two streams afterwards. The number and order of draws are
 * therefore part of what is tested, and an extra draw fails a test even when the rooms look right.
 */
#include "KitFixture.h"
#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
// Everything but the style keeps its default, and the worked numbers below rest on those defaults,
// such as room sides of 3 to 6 cells. Changing a default moves the expected grids and draws.
FQuarnSettings StyleSettings(EQuarnLayoutStyle Style)
{
    FQuarnSettings S;
    S.Style = Style;
    return S;
}

// Grid of a kit attempt; the later steps may fail, the grid is set before them.
FIntPoint KitGrid(const FQuarnSettings& S, int32 Seed, int32 Attempt)
{
    FKitContext Kit(S, Seed, Attempt);
    Kit->GenerateKit();
    return Kit->Layout.GridSize;
}
} // namespace

// Automatic grids for seed 1 with default room sizes (cx = cy = 7, or 9 for caves),
// worked out from the sizing rule: e.g. Scatter attempt 0 draws 11 rooms and aspect
// 107, budget 7 * 7 * 210 * 11 / 100 + 24 = 1155, side 2 + ceil(sqrt 1155) = 36,
// grid (107 * 36 / 100, 3600 / 107) = (38, 33).
TEST(KitGrid, AutomaticSizeTable)
{
    struct FCase
    {
        EQuarnLayoutStyle Style;
        int32 Attempt;
        FIntPoint Grid;
    };
    // A later attempt raises the factor but need not give a larger grid, because the room count is
    // drawn anew. Scatter attempt 2 has budget 49 * 270 * 9 / 100 + 24 = 1214, side 2 + 35 = 37
    // and grid (99 * 37 / 100, 3700 / 99) = (36, 37), narrower than the 45 of attempt 1.
    const FCase Cases[] = {
        {EQuarnLayoutStyle::Scatter, 0, {38, 33}}, // factor 210, 11 rooms, aspect 107
        {EQuarnLayoutStyle::Scatter, 1, {45, 35}}, // factor 240, 12 rooms, aspect 114
        {EQuarnLayoutStyle::Scatter, 2, {36, 37}}, // factor 270, 9 rooms, aspect 99
        {EQuarnLayoutStyle::BSP, 0, {33, 28}},     // factor 150: budget 832, side 31
        {EQuarnLayoutStyle::Caves, 0, {49, 42}},   // pad 3: cx 9, budget 1895, side 46
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(Case.Style) << " attempt " << Case.Attempt);
        EXPECT_EQ(KitGrid(StyleSettings(Case.Style), 1, Case.Attempt), Case.Grid);
    }
}

TEST(KitGrid, GivenAndRaisedSizesTable)
{
    struct FCase
    {
        const char* Name;
        FIntPoint Area;
        FIntPoint MaxRoom;
        int32 Floors;
        FIntPoint Grid; // (0, 0): the automatic grid of the same settings
    };
    // A given side is raised to the largest room plus 4 cells: 6 + 4 = 10. The 12 x 9 area passes
    // unchanged because it needs only 10 x 9, so its height sits exactly on the limit. With two
    // floors, 3 + 4 = 7 would do for the room, and the least side of 8 decides instead.
    const FCase Cases[] = {
        {"one axis below 1 sizes both automatically", {20, 0}, {6, 6}, 1, {0, 0}},
        {"a given area is taken as is", {12, 9}, {6, 5}, 1, {12, 9}},
        {"raised to fit the largest room", {5, 5}, {6, 6}, 1, {10, 10}},
        {"several floors need at least 8 cells a side", {5, 5}, {3, 3}, 2, {8, 8}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FQuarnSettings S;
        S.AreaSize = Case.Area;
        S.MaxRoomSize = Case.MaxRoom;
        S.Floors = Case.Floors;
        FIntPoint Expected = Case.Grid;
        // The expected grid comes from a second run with both axes at 0 and the same seed and
        // attempt. If the given 20 had any influence on the first run, the two grids would differ.
        if (Expected == FIntPoint(0, 0))
        {
            FQuarnSettings Auto = S;
            Auto.AreaSize = {0, 0};
            Expected = KitGrid(Auto, 4, 0);
        }
        EXPECT_EQ(KitGrid(S, 4, 0), Expected);
    }
}

TEST(KitGrid, InitGridSizesCellsAndScratch)
{
    FKitContext Kit;
    // Starting from a nonzero counter makes the final check meaningful: 0 can then only come from
    // the reset in InitGrid, not from a counter nobody touched.
    Kit->SearchStampCounter = 9;
    Kit->InitGrid(5, 4, 3);
    EXPECT_EQ(Kit->Layout.GridSize, FIntPoint(5, 4));
    EXPECT_EQ(Kit->Layout.Floors, 3);
    // The cell arrays span all floors, 5 * 4 * 3 = 60 entries. The search arrays have their own
    // length of 80, so a cell index and a search index must not be taken for one another.
    EXPECT_EQ(Kit->Layout.CellTypes, std::vector<uint8>(60, 0));
    EXPECT_EQ(Kit->Layout.CellOwners, std::vector<int32>(60, -1));
    EXPECT_EQ(Kit->SearchCost.size(), 80u);
    EXPECT_EQ(Kit->SearchParent.size(), 80u);
    EXPECT_EQ(Kit->SearchStamp, std::vector<int32>(80, 0));
    EXPECT_EQ(Kit->SearchStampCounter, 0);
}

TEST(KitRooms, IsAreaFreeTable)
{
    // Room 0 at (5, 1), a corridor at (1, 3), stairs cells at (6, 4) and (7, 4).
    FKitContext Kit;
    Kit.Load(FLayoutSketch::Floors({{
                                  "..........",
                                  ".....0....",
                                  "..........",
                                  ".#........",
                                  "..........",
                                  "..........",
                              }})
                 .Build());
    // Only the type is written and the owners stay as loaded, so the stairs cases show that the
    // cell type by itself is enough to block.
    for (int32 X : {6, 7})
    {
        const int32 I = Kit->Layout.GetCellIndex(X, 4, 0);
        Kit->Layout.CellTypes[I] = static_cast<uint8>(EQuarnCellType::Stairs);
    }
    struct FCase
    {
        const char* Name;
        FIntPoint Corner;
        FIntPoint Size;
        int32 Margin;
        bool bFree;
    };
    // The grid is 10 x 6, which leaves columns 1..8 and rows 1..4 inside the ring. The area itself
    // must stay within these and hold no used cell, while its margin looks for rooms only and may
    // run over the ring or off the grid. For the room at (5, 1), a single cell at (3, 1) with
    // margin 2 scans columns 1..5 and is blocked; margin 1 stops at column 4 and is free.
    const FCase Cases[] = {
        {"touches the left ring", {0, 1}, {2, 2}, 0, false},
        {"touches the top ring", {1, 0}, {2, 2}, 0, false},
        {"ends on the last inner row", {2, 3}, {2, 2}, 0, true},
        {"reaches the right ring", {8, 1}, {2, 2}, 0, false},
        {"reaches the bottom ring", {2, 4}, {2, 2}, 0, false},
        {"a corridor inside blocks", {1, 2}, {2, 2}, 0, false},
        {"a corridor in the margin does not", {2, 3}, {2, 2}, 1, true},
        {"a room in the margin does", {3, 1}, {1, 1}, 2, false},
        {"a room just beyond the margin does not", {3, 1}, {1, 1}, 1, true},
        {"stairs inside block", {6, 3}, {2, 2}, 0, false},
        {"stairs in the margin do not", {4, 4}, {1, 1}, 2, true},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Kit->IsAreaFree(0, Case.Corner, Case.Size, Case.Margin), Case.bFree);
    }
}

// Ids follow the order of the calls and Max is exclusive: corner (2, 1) with size (3, 2) gives Max
// (5, 3). With a cell list, the corner and size no longer decide the bounds or which cells are
// claimed.
TEST(KitRooms, AddRoomFromCellsClaimsCellsInRowOrder)
{
    FKitContext Kit;
    Kit->InitGrid(8, 6, 2);
    EXPECT_EQ(Kit->AddRoomFromCells(1, {2, 1}, {3, 2}), 0);
    const std::vector<FIntPoint> Cave = {{5, 3}, {4, 4}, {5, 4}};
    EXPECT_EQ(Kit->AddRoomFromCells(0, {3, 2}, {4, 4}, &Cave), 1);

    const FQuarnRoom& Rect = Kit->Layout.Rooms[0];
    EXPECT_EQ(Rect.Floor, 1);
    EXPECT_EQ(Rect.Min, FIntPoint(2, 1));
    EXPECT_EQ(Rect.Max, FIntPoint(5, 3));
    EXPECT_EQ(Rect.Cells, (std::vector<FIntPoint>{{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}}));
    EXPECT_EQ(Rect.RoomType, FName("Normal"));
    EXPECT_EQ(Rect.TemplateIndex, -1);
    EXPECT_EQ(Rect.KeyId, -1);
    EXPECT_EQ(Rect.FloorSpan, 1);

    const FQuarnRoom& Shaped = Kit->Layout.Rooms[1];
    EXPECT_EQ(Shaped.Min, FIntPoint(4, 3)) << "bounds come from the cells, not the box";
    EXPECT_EQ(Shaped.Max, FIntPoint(6, 5));
    EXPECT_EQ(Shaped.Cells, Cave);
    EXPECT_EQ(Kit->Layout.GetRoomAtCell(4, 4, 0), 1);
    // Cell (4, 3) lies within the bounds of the shaped room but is not in its list, so it must
    // stay unowned. Bounds alone never tell whether a cell belongs to a cave.
    EXPECT_EQ(Kit->Layout.GetRoomAtCell(4, 3, 0), -1);
    // Both rooms could meet at (3, 2) if floors were mixed up: room 0 owns it on floor 1, and on
    // floor 0 it is only the unused corner of the cave's box.
    EXPECT_EQ(Kit->Layout.GetRoomAtCell(3, 2, 1), 0);
    EXPECT_EQ(Kit->Layout.GetRoomAtCell(3, 2, 0), -1);
}

TEST(KitRooms, BspSingleRoomUsesOneLeafOverTheInnerArea)
{
    FQuarnSettings S = StyleSettings(EQuarnLayoutStyle::BSP);
    for (int32 Seed = 1; Seed <= 20; ++Seed)
    {
        FKitContext Kit(S, Seed);
        Kit->InitGrid(14, 11, 1);
        std::vector<FQuarnRoomPair> Pairs;
        // Draws: width (3..6), height (3..6), then the offsets inside the leaf.
        FQuarnRandom Expected = Kit->Random;
        const int32 RW = 3 + static_cast<int32>(Expected.NextBelow(4));
        const int32 RH = 3 + static_cast<int32>(Expected.NextBelow(4));
        const int32 OY = static_cast<int32>(Expected.NextBelow(8 - RH + 1)); // leaf 12 x 9 less spacing
        // The spacing is kept free at the far side of the leaf. A room 6 wide has offsets 0..5, so
        // its Max.X is at most 1 + 5 + 6 = 12, one short of the inner area's end at 13.
        const int32 OX = static_cast<int32>(Expected.NextBelow(11 - RW + 1));
        ASSERT_TRUE(Kit->SplitBsp(0, 1, Pairs));
        EXPECT_TRUE(Pairs.empty());
        ASSERT_EQ(Kit->Layout.Rooms.size(), 1u);
        EXPECT_EQ(Kit->Layout.Rooms[0].Min, FIntPoint(1 + OX, 1 + OY));
        EXPECT_EQ(Kit->Layout.Rooms[0].Max, FIntPoint(1 + OX + RW, 1 + OY + RH));
        EXPECT_TRUE(SameStream(Expected, Kit->Random));
    }
}

TEST(KitRooms, BspLeafOfTwiceTheLeastExtentDrawsOnlyTheAxis)
{
    // Root 8 x 8 with lx = ly = 4: the axis costs one draw (the leaf is square), the
    // cut position none (a bounded draw of 1), so the halves are 4 cells exactly.
    // Rooms of 3 x 3 then draw only their offset along the long side of their leaf.
    FQuarnSettings S = StyleSettings(EQuarnLayoutStyle::BSP);
    S.MaxRoomSize = {3, 3};
    for (int32 Seed = 1; Seed <= 10; ++Seed)
    {
        SCOPED_TRACE(Seed);
        FKitContext Kit(S, Seed);
        Kit->InitGrid(10, 10, 1);
        FQuarnRandom Probe = Kit->Random;
        // A set low bit cuts the height, giving two leaves of 8 x 4 stacked along Y; a clear bit
        // cuts the width.
        const bool bCutHeight = (Probe.Next() & 1u) != 0;
        // Along the long side there are 8 - 1 - 3 + 1 = 5 offsets. Along the short side 4 - 1 - 3
        // + 1 = 1 is left, which costs no draw, so the second room starts exactly at 1 + 4 = 5.
        const int32 OffsetA = static_cast<int32>(Probe.NextBelow(5));
        const int32 OffsetB = static_cast<int32>(Probe.NextBelow(5));
        std::vector<FQuarnRoomPair> Pairs;
        ASSERT_TRUE(Kit->SplitBsp(0, 2, Pairs));
        ASSERT_EQ(Kit->Layout.Rooms.size(), 2u);
        if (bCutHeight)
        {
            EXPECT_EQ(Kit->Layout.Rooms[0].Min, FIntPoint(1 + OffsetA, 1));
            EXPECT_EQ(Kit->Layout.Rooms[1].Min, FIntPoint(1 + OffsetB, 5));
        }
        else
        {
            EXPECT_EQ(Kit->Layout.Rooms[0].Min, FIntPoint(1, 1 + OffsetA));
            EXPECT_EQ(Kit->Layout.Rooms[1].Min, FIntPoint(5, 1 + OffsetB));
        }
        EXPECT_TRUE(SameStream(Probe, Kit->Random));
        EXPECT_EQ(Pairs, (std::vector<FQuarnRoomPair>{{0, 1}}));
    }
}

TEST(KitRooms, BspSiblingPairsFormATreeOverThePlacedRooms)
{
    for (int32 Seed = 1; Seed <= 30; ++Seed)
    {
        FKitContext Kit(StyleSettings(EQuarnLayoutStyle::BSP), Seed);
        Kit->InitGrid(40, 32, 1);
        std::vector<FQuarnRoomPair> Pairs;
        ASSERT_TRUE(Kit->SplitBsp(0, 12, Pairs));
        const int32 Rooms = static_cast<int32>(Kit->Layout.Rooms.size());
        ASSERT_GE(Rooms, 2);
        EXPECT_LE(Rooms, 12);
        // One pair fewer than rooms, together with the check below that no pair closes a cycle,
        // proves that the pairs connect all the rooms. Either check alone would let a separated
        // room through.
        ASSERT_EQ(static_cast<int32>(Pairs.size()), Rooms - 1);
        std::vector<int32> Parent(static_cast<std::size_t>(Rooms));
        std::iota(Parent.begin(), Parent.end(), 0);
        const auto Find = [&](int32 X) {
            while (Parent[X] != X)
            {
                X = Parent[X];
            }
            return X;
        };
        for (const auto& [A, B] : Pairs)
        {
            EXPECT_NE(Find(A), Find(B)) << "a sibling pair never closes a cycle";
            // Joins the two groups only after the check; done earlier, both ends would already
            // share a root and each pair would look like a cycle.
            Parent[Find(A)] = Find(B);
        }
    }
}

TEST(KitRooms, PlacementEndsATryWithoutDrawsWhenTheBoxCannotFit)
{
    struct FCase
    {
        const char* Name;
        FIntPoint RoomSize;
        bool bCaves;
    };
    // Both cases miss by one cell on a 6 x 6 grid: 5 + 2 for the ring is 7, and a cave of 3 + 2
    // reaches the same 7. A scatter room of 3 would fit, so the second case depends on the larger
    // cave box.
    const FCase Cases[] = {
        {"scatter box plus the ring exceeds the grid", {5, 5}, false},
        {"a cave box is two cells larger", {3, 3}, true},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FQuarnSettings S;
        S.MinRoomSize = S.MaxRoomSize = Case.RoomSize;
        FKitContext Kit(S);
        Kit->InitGrid(6, 6, 1);
        const FQuarnRandom Before = Kit->Random;
        EXPECT_FALSE(Kit->PlaceRooms(0, 3, Case.bCaves));
        EXPECT_TRUE(Kit->Layout.Rooms.empty());
        EXPECT_TRUE(SameStream(Before, Kit->Random));
    }
}

TEST(KitRooms, PlacedRoomsKeepOffTheRingAndEachOther)
{
    // Unequal least and largest sides, and a spacing other than the 1 used above, keep a mix-up of
    // X and Y or a fixed spacing from going unnoticed.
    for (EQuarnLayoutStyle Style : {EQuarnLayoutStyle::Scatter, EQuarnLayoutStyle::Caves})
    {
        for (int32 Seed = 1; Seed <= 25; ++Seed)
        {
            SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(Style) << " seed " << Seed);
            FQuarnSettings S = StyleSettings(Style);
            S.MinRoomSize = {2, 3};
            S.MaxRoomSize = {7, 5};
            S.RoomSpacing = 2;
            FKitContext Kit(S, Seed);
            Kit->InitGrid(30, 24, 1);
            const bool bCaves = Style == EQuarnLayoutStyle::Caves;
            EXPECT_TRUE(Kit->PlaceRooms(0, 15, bCaves));
            const FQuarnLayout& L = Kit->Layout;
            for (const FQuarnRoom& Room : L.Rooms)
            {
                ASSERT_FALSE(Room.Cells.empty());
                EXPECT_TRUE(std::is_sorted(Room.Cells.begin(), Room.Cells.end())) << "cells by Y, then X";
                if (bCaves)
                {
                    EXPECT_GE(Room.Cells.size(), 4u) << "at least 2 * 2 * 3 / 3 cells";
                }
                else
                {
                    const int64 Area = static_cast<int64>(Room.Max.X - Room.Min.X) * (Room.Max.Y - Room.Min.Y);
                    EXPECT_EQ(static_cast<int64>(Room.Cells.size()), Area);
                }
                for (const FIntPoint& C : Room.Cells)
                {
                    EXPECT_TRUE(C.X >= 1 && C.Y >= 1 && C.X <= 28 && C.Y <= 22) << "off the outer ring";
                    EXPECT_EQ(L.GetRoomAtCell(C.X, C.Y, 0), Room.Id);
                    // Spacing: no other room within two cells along either axis.
                    for (int32 DY = -2; DY <= 2; ++DY)
                    {
                        for (int32 DX = -2; DX <= 2; ++DX)
                        {
                            // Near the ring this asks for cells outside the grid, such as X = 1 -
                            // 2 = -1. GetRoomAtCell answers -1 there, which counts as no other
                            // room.
                            const int32 Other = L.GetRoomAtCell(C.X + DX, C.Y + DY, 0);
                            EXPECT_TRUE(Other < 0 || Other == Room.Id);
                        }
                    }
                }
            }
        }
    }
}

TEST(KitRooms, CaveShapeReference)
{
    // Worked out independently from the fill, smoothing and region rules: a 7 x 6 box
    // has 18 ring cells, each one draw below 100.
    FQuarnRandom Stream = MakeSeedStream(5, 1);
    FDrawCounter Expected{Stream};
    Expected.Below(100, 18);
    // The cells come back in grid coordinates, already shifted by the corner (10, 20), and the
    // stream passed in is advanced by the call.
    const std::vector<FIntPoint> Cells = FQuarnGenContext::ShapeCaveRoom(Stream, {10, 20}, 7, 6);
    EXPECT_EQ(Cells, (std::vector<FIntPoint>{{12, 20}, {13, 20}, {11, 21}, {12, 21}, {13, 21}, {14, 21},
                                             {15, 21}, {11, 22}, {12, 22}, {13, 22}, {14, 22}, {15, 22},
                                             {16, 22}, {11, 23}, {12, 23}, {13, 23}, {14, 23}, {15, 23},
                                             {16, 23}, {12, 24}, {13, 24}, {14, 24}, {15, 24}}));
    EXPECT_TRUE(SameStream(Expected.Random, Stream));

    // A box without width gives no cells and must leave the stream alone; a fresh stream from the
    // same seed serves as the reference.
    FQuarnRandom Untouched = MakeSeedStream(5, 1);
    EXPECT_TRUE(FQuarnGenContext::ShapeCaveRoom(Untouched, {0, 0}, 0, 4).empty());
    EXPECT_TRUE(SameStream(Untouched, MakeSeedStream(5, 1)));
}

TEST(KitFloors, TooFewRoomsFailTable)
{
    struct FCase
    {
        const char* Name;
        EQuarnLayoutStyle Style;
        FIntPoint MinRoom;
        FIntPoint MaxRoom;
        FIntPoint Area;
        int32 Rooms;
        const char* Text;
    };
    // The text names the grid really used, not the area asked for: 8 x 8 with rooms of 64 becomes
    // 64 + 4 = 68. In 10 x 10 cells the inner area is 8 wide, so two rooms of 6 overlap on both
    // axes wherever they go, and the count stops at 1 for any seed.
    const FCase Cases[] = {
        {"two big rooms on a small area", EQuarnLayoutStyle::Scatter, {6, 6}, {6, 6}, {10, 10}, 2,
         "floor 0: only 1 of 2 rooms fit in 10 x 10 cells (raise Area Size, or lower the room count or size)"},
        {"huge rooms on a tiny area: the grid grows to fit one", EQuarnLayoutStyle::Scatter, {64, 64}, {64, 64},
         {8, 8}, 8,
         "floor 0: only 1 of 8 rooms fit in 68 x 68 cells (raise Area Size, or lower the room count or size)"},
        {"BSP leaves too small for a second room", EQuarnLayoutStyle::BSP, {6, 6}, {6, 6}, {10, 10}, 2,
         "floor 0: only 1 of 2 rooms fit in 10 x 10 cells (raise Area Size, or lower the room count or size)"},
        {"cave shapes of 1 x 1 rooms always smooth away", EQuarnLayoutStyle::Caves, {1, 1}, {1, 1}, {10, 10}, 3,
         "floor 0: only 0 of 3 rooms fit in 10 x 10 cells (raise Area Size, or lower the room count or size)"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FQuarnSettings S = StyleSettings(Case.Style);
        S.MinRoomSize = Case.MinRoom;
        S.MaxRoomSize = Case.MaxRoom;
        S.AreaSize = Case.Area;
        S.MinRoomsPerFloor = S.MaxRoomsPerFloor = Case.Rooms;
        FKitContext Kit(S, 3);
        EXPECT_FALSE(Kit->GenerateKit());
        EXPECT_EQ(Kit->FailureText, Case.Text);
    }
}

// A room count of 0 is not an error on one floor. With two floors a run without rooms returns
// false while its failure text stays empty, so callers must go by the return value and not by the
// text.
TEST(KitFloors, UnsanitisedZeroRoomsNeverCrash)
{
    for (EQuarnLayoutStyle Style : {EQuarnLayoutStyle::Scatter, EQuarnLayoutStyle::BSP, EQuarnLayoutStyle::Caves})
    {
        SCOPED_TRACE(static_cast<int>(Style));
        FQuarnSettings S = StyleSettings(Style);
        S.MinRoomsPerFloor = S.MaxRoomsPerFloor = 0;
        // A BSP floor always has its root leaf, and a leaf with space gets a room.
        const bool bBsp = Style == EQuarnLayoutStyle::BSP;
        FKitContext One(S);
        EXPECT_TRUE(One->GenerateKit());
        EXPECT_EQ(One->Layout.Rooms.size(), bBsp ? 1u : 0u);
        // Two floors: stairs need a room to start from, and report no text of their own.
        S.Floors = 2;
        FKitContext Two(S);
        EXPECT_EQ(Two->GenerateKit(), bBsp);
        EXPECT_EQ(Two->Layout.Stairs.size(), bBsp ? 1u : 0u);
        EXPECT_EQ(Two->FailureText, "");
    }
}
