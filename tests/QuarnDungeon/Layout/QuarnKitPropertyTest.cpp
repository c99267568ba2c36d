// Whole kit attempts: invariants over many seeds, and pinned fingerprints.

#include "KitFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{
using D = EQuarnDirection;

struct FKitParam
{
    EQuarnLayoutStyle Style;
    int32 Floors;
};

const char* StyleName(EQuarnLayoutStyle Style)
{
    switch (Style)
    {
    case EQuarnLayoutStyle::Scatter: return "Scatter";
    case EQuarnLayoutStyle::BSP: return "BSP";
    case EQuarnLayoutStyle::Caves: return "Caves";
    }
    return "?";
}

void PrintTo(const FKitParam& P, std::ostream* Os)
{
    *Os << StyleName(P.Style) << " on " << P.Floors << " floors";
}

// Default settings but for style and floors; the attempt's layout linked as the driver
// would link it.
struct FKitRun
{
    FKitRun(EQuarnLayoutStyle Style, int32 Floors, int32 Seed)
        : Kit(Settings(Style, Floors), Seed)
    {
        bSuccess = Kit->GenerateKit();
        Kit->Layout.LinkDoorsToRooms();
    }

    static FQuarnSettings Settings(EQuarnLayoutStyle Style, int32 Floors)
    {
        FQuarnSettings S;
        S.Style = Style;
        S.Floors = Floors;
        return S;
    }

    FKitContext Kit;
    bool bSuccess = false;
};

class KitSeeds : public testing::TestWithParam<FKitParam>
{
};

void CheckRooms(const FQuarnLayout& L)
{
    int64 RoomCells = 0;
    for (const FQuarnRoom& Room : L.Rooms)
    {
        ASSERT_FALSE(Room.Cells.empty());
        EXPECT_TRUE(std::is_sorted(Room.Cells.begin(), Room.Cells.end()));
        FIntPoint Min(INT32_MAX, INT32_MAX);
        FIntPoint Max(INT32_MIN, INT32_MIN);
        for (const FIntPoint& C : Room.Cells)
        {
            // Each cell belongs to this room alone, and lies off the outer ring.
            ASSERT_EQ(L.GetRoomAtCell(C.X, C.Y, Room.Floor), Room.Id) << "room " << Room.Id;
            EXPECT_TRUE(C.X >= 1 && C.Y >= 1 && C.X <= L.GridSize.X - 2 && C.Y <= L.GridSize.Y - 2);
            Min = {std::min(Min.X, C.X), std::min(Min.Y, C.Y)};
            Max = {std::max(Max.X, C.X + 1), std::max(Max.Y, C.Y + 1)};
        }
        EXPECT_EQ(Room.Min, Min);
        EXPECT_EQ(Room.Max, Max);
        RoomCells += static_cast<int64>(Room.Cells.size());
    }
    // No cell is claimed twice: the room cells of the grid are exactly the rooms' cells.
    int64 GridRoomCells = 0;
    for (uint8 Type : L.CellTypes)
    {
        GridRoomCells += Type == static_cast<uint8>(EQuarnCellType::Room) ? 1 : 0;
    }
    EXPECT_EQ(GridRoomCells, RoomCells);
}

void CheckStairs(const FQuarnLayout& L)
{
    int64 StairsCells = 0;
    for (std::size_t I = 0; I < L.Stairs.size(); ++I)
    {
        const FQuarnStairs& S = L.Stairs[I];
        const int32 Owner = static_cast<int32>(I);
        const FIntPoint Step = DirectionStep(S.Direction);
        const FIntPoint Entry = S.Cell - Step;
        const FIntPoint Upper = S.Cell + Step;
        const FIntPoint Landing = S.Cell + Step * 2;
        EXPECT_EQ(CellAt(L, Entry, S.Floor), EQuarnCellType::Corridor);
        EXPECT_EQ(CellAt(L, S.Cell, S.Floor), EQuarnCellType::Stairs);
        EXPECT_EQ(CellAt(L, Upper, S.Floor), EQuarnCellType::Stairs);
        EXPECT_EQ(CellAt(L, S.Cell, S.Floor + 1), EQuarnCellType::Shaft);
        EXPECT_EQ(CellAt(L, Upper, S.Floor + 1), EQuarnCellType::Shaft);
        EXPECT_EQ(CellAt(L, Landing, S.Floor + 1), EQuarnCellType::Corridor);
        EXPECT_EQ(L.GetCellOwner(S.Cell.X, S.Cell.Y, S.Floor), Owner);
        EXPECT_EQ(L.GetCellOwner(Upper.X, Upper.Y, S.Floor), Owner);
        EXPECT_EQ(L.GetCellOwner(S.Cell.X, S.Cell.Y, S.Floor + 1), Owner);
        EXPECT_EQ(L.GetCellOwner(Upper.X, Upper.Y, S.Floor + 1), Owner);
        // The walker's rules see the pattern: only the entry reaches the foot, only the
        // landing leaves the top.
        EXPECT_TRUE(L.CanStep(Entry.X, Entry.Y, S.Floor, S.Direction));
        EXPECT_TRUE(L.CanStep(Upper.X, Upper.Y, S.Floor + 1, S.Direction));
        for (FIntPoint C : {Entry, S.Cell, Upper, Landing})
        {
            EXPECT_TRUE(C.X >= 1 && C.Y >= 1 && C.X <= L.GridSize.X - 2 && C.Y <= L.GridSize.Y - 2);
        }
        StairsCells += 2;
    }
    int64 GridStairs = 0;
    int64 GridShafts = 0;
    for (uint8 Type : L.CellTypes)
    {
        GridStairs += Type == static_cast<uint8>(EQuarnCellType::Stairs) ? 1 : 0;
        GridShafts += Type == static_cast<uint8>(EQuarnCellType::Shaft) ? 1 : 0;
    }
    EXPECT_EQ(GridStairs, StairsCells);
    EXPECT_EQ(GridShafts, StairsCells);
    // No two stairs crowd each other on a floor: a stairs' entry, landing and cells keep
    // one cell (diagonals too) from the stairs and shaft cells of every earlier stairs.
    // (A later stairs may stand beside an earlier landing: that is a corridor cell.)
    for (std::size_t I = 0; I < L.Stairs.size(); ++I)
    {
        for (std::size_t J = 0; J < I; ++J)
        {
            const FQuarnStairs& A = L.Stairs[I];
            const FQuarnStairs& B = L.Stairs[J];
            const FIntPoint SA = DirectionStep(A.Direction);
            const FIntPoint SB = DirectionStep(B.Direction);
            for (int32 FloorA : {A.Floor, A.Floor + 1})
            {
                for (int32 FloorB : {B.Floor, B.Floor + 1})
                {
                    if (FloorA != FloorB)
                    {
                        continue;
                    }
                    const FIntPoint Opening = FloorA == A.Floor ? A.Cell - SA : A.Cell + SA * 2;
                    for (FIntPoint CA : {Opening, A.Cell, A.Cell + SA})
                    {
                        for (FIntPoint CB : {B.Cell, B.Cell + SB})
                        {
                            EXPECT_GT(std::max(std::abs(CA.X - CB.X), std::abs(CA.Y - CB.Y)), 1);
                        }
                    }
                }
            }
        }
    }
}

void CheckDoorsAndReach(const FQuarnLayout& L, bool bSuccess)
{
    // Every kit doorway stands between a room cell and a corridor cell.
    for (const FQuarnDoorway& Door : L.Doors)
    {
        const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
        const EQuarnCellType A = CellAt(L, Door.Cell, Door.Floor);
        const EQuarnCellType B = CellAt(L, Across, Door.Floor);
        EXPECT_TRUE((A == EQuarnCellType::Room && B == EQuarnCellType::Corridor) ||
                    (A == EQuarnCellType::Corridor && B == EQuarnCellType::Room))
            << "door " << Door.Id;
        EXPECT_EQ(Door.DoorType, FName("Default"));
    }
    if (!bSuccess)
    {
        return;
    }
    // Every room and every corridor cell is reached from room 0 through the graph.
    FQuarnRegionGraph Graph;
    L.BuildRegionGraph(Graph);
    std::vector<int32> Distance, Parent, ParentDoor;
    Graph.RoomDistances(0, Distance, Parent, ParentDoor);
    for (int32 R = 0; R < Graph.RoomCount; ++R)
    {
        EXPECT_NE(Distance[R], FQuarnRegionGraph::Unreached) << "room " << R;
    }
    for (std::size_t I = 0; I < L.CellTypes.size(); ++I)
    {
        if (L.CellTypes[I] == static_cast<uint8>(EQuarnCellType::Corridor))
        {
            ASSERT_GE(Graph.CellNodes[I], 0);
            EXPECT_NE(Distance[Graph.CellNodes[I]], FQuarnRegionGraph::Unreached) << "cell " << I;
            EXPECT_EQ(L.CellOwners[I], Graph.CellNodes[I] - Graph.RoomCount);
        }
    }
}
} // namespace

TEST_P(KitSeeds, InvariantsHoldOverManySeeds)
{
    const FKitParam P = GetParam();
    int32 Successes = 0;
    constexpr int32 Seeds = 120;
    for (int32 Seed = 1; Seed <= Seeds; ++Seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << Seed);
        const FKitRun Run(P.Style, P.Floors, Seed * 7919 - 100000);
        const FQuarnLayout& L = Run.Kit.Context.Layout;
        ASSERT_EQ(L.CellTypes.size(), static_cast<std::size_t>(L.GridSize.X) * L.GridSize.Y * L.Floors);
        CheckRooms(L);
        CheckStairs(L);
        CheckDoorsAndReach(L, Run.bSuccess);
        if (Run.bSuccess)
        {
            ++Successes;
            EXPECT_EQ(static_cast<int32>(L.Stairs.size()), P.Floors - 1);
        }
        else
        {
            // A first attempt may be too tight; the driver's later attempts get more room.
            EXPECT_EQ(Run.Kit.Context.FailureText.rfind("floor ", 0), 0u) << Run.Kit.Context.FailureText;
        }
        if (testing::Test::HasFatalFailure())
        {
            return;
        }
    }
    EXPECT_GE(Successes, Seeds * 9 / 10) << "default settings nearly always fit the first automatic grid";
}

INSTANTIATE_TEST_SUITE_P(Styles, KitSeeds,
                         testing::Values(FKitParam{EQuarnLayoutStyle::Scatter, 1}, FKitParam{EQuarnLayoutStyle::BSP, 1},
                                         FKitParam{EQuarnLayoutStyle::Caves, 1},
                                         FKitParam{EQuarnLayoutStyle::Scatter, 3}, FKitParam{EQuarnLayoutStyle::BSP, 3},
                                         FKitParam{EQuarnLayoutStyle::Caves, 3}),
                         [](const testing::TestParamInfo<FKitParam>& Info) {
                             return std::string(StyleName(Info.param.Style)) + "_" +
                                    std::to_string(Info.param.Floors) + "Floors";
                         });

TEST(KitProperty, SameSeedSameLayout)
{
    for (EQuarnLayoutStyle Style : {EQuarnLayoutStyle::Scatter, EQuarnLayoutStyle::BSP, EQuarnLayoutStyle::Caves})
    {
        const FKitRun A(Style, 2, 99);
        const FKitRun B(Style, 2, 99);
        EXPECT_EQ(A.Kit.Context.Layout.CellTypes, B.Kit.Context.Layout.CellTypes);
        EXPECT_EQ(A.Kit.Context.Layout.ComputeHash(), B.Kit.Context.Layout.ComputeHash());
        EXPECT_TRUE(SameStream(A.Kit.Context.Random, B.Kit.Context.Random));
    }
}

TEST(KitProperty, CrowdedSettingsFailCleanly)
{
    // Many small rooms and more stairs than fit on a small area; spacing 0 (below what
    // sanitising allows) also walls rooms in. Each attempt either succeeds or fails
    // with one of the kit steps' texts, and what it built keeps the invariants.
    const std::vector<std::string> Prefixes = {"floor ", "no space for stairs", "some rooms could not be connected"};
    std::vector<int32> Seen(Prefixes.size(), 0);
    for (int32 Spacing : {1, 0})
    {
        for (int32 Seed = 1; Seed <= 40; ++Seed)
        {
            for (EQuarnLayoutStyle Style :
                 {EQuarnLayoutStyle::Scatter, EQuarnLayoutStyle::BSP, EQuarnLayoutStyle::Caves})
            {
                SCOPED_TRACE(testing::Message() << "spacing " << Spacing << " seed " << Seed << " style "
                                                << StyleName(Style));
                FQuarnSettings S;
                S.Style = Style;
                S.Floors = 3;
                S.MinRoomsPerFloor = 12;
                S.MaxRoomsPerFloor = 30;
                S.MinRoomSize = {1, 1};
                S.MaxRoomSize = {2, 2};
                S.AreaSize = {12, 10};
                S.RoomSpacing = Spacing;
                S.StairsPerFloor = 4;
                S.LoopChance = 1.0f;
                S.TunnelWidening = 1.0f;
                FKitContext Kit(S, Seed);
                const bool bOk = Kit->GenerateKit();
                Kit->Layout.LinkDoorsToRooms();
                if (!bOk)
                {
                    bool bKnown = false;
                    for (std::size_t I = 0; I < Prefixes.size(); ++I)
                    {
                        if (Kit->FailureText.rfind(Prefixes[I], 0) == 0)
                        {
                            bKnown = true;
                            ++Seen[I];
                        }
                    }
                    EXPECT_TRUE(bKnown) << Kit->FailureText;
                }
                CheckRooms(Kit->Layout);
                CheckStairs(Kit->Layout);
                CheckDoorsAndReach(Kit->Layout, bOk);
            }
        }
    }
    for (std::size_t I = 0; I < Prefixes.size(); ++I)
    {
        EXPECT_GT(Seen[I], 0) << "no attempt failed with \"" << Prefixes[I] << "...\"";
    }
}

// Fingerprints of GenerateKit + LinkDoorsToRooms at default settings, checked against an
// independent model of the kit rules before being pinned here. Any change in the order
// or number of draws shows up.
TEST(KitGolden, DefaultSettingsHashes)
{
    struct FCase
    {
        EQuarnLayoutStyle Style;
        int32 Floors;
        int32 Seed;
        int32 Hash;
    };
    const FCase Cases[] = {
        {EQuarnLayoutStyle::Scatter, 1, 1, -1803430942},  {EQuarnLayoutStyle::Scatter, 1, 7, -1466889111},
        {EQuarnLayoutStyle::Scatter, 1, 12345, 254489217}, {EQuarnLayoutStyle::Scatter, 1, -1, 1591058871},
        {EQuarnLayoutStyle::BSP, 1, 1, -1676644623},       {EQuarnLayoutStyle::BSP, 1, 7, -1803267742},
        {EQuarnLayoutStyle::BSP, 1, 12345, -1501180455},   {EQuarnLayoutStyle::BSP, 1, -1, -879015327},
        {EQuarnLayoutStyle::Caves, 1, 1, -614533317},      {EQuarnLayoutStyle::Caves, 1, 7, 1237065045},
        {EQuarnLayoutStyle::Caves, 1, 12345, -867097556},  {EQuarnLayoutStyle::Caves, 1, -1, -2110312989},
        {EQuarnLayoutStyle::Scatter, 3, 1, 295251568},     {EQuarnLayoutStyle::Scatter, 3, 7, -5655665},
        {EQuarnLayoutStyle::Scatter, 3, 12345, 301960731}, {EQuarnLayoutStyle::Scatter, 3, -1, -1762938652},
        {EQuarnLayoutStyle::BSP, 3, 1, 1859724065},        {EQuarnLayoutStyle::BSP, 3, 7, 1956143016},
        {EQuarnLayoutStyle::BSP, 3, 12345, -1128494752},   {EQuarnLayoutStyle::BSP, 3, -1, -920122724},
        {EQuarnLayoutStyle::Caves, 3, 1, -1657461162},     {EQuarnLayoutStyle::Caves, 3, 7, -1495835454},
        {EQuarnLayoutStyle::Caves, 3, 12345, -322802946},  {EQuarnLayoutStyle::Caves, 3, -1, 2081487631},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << StyleName(Case.Style) << " floors " << Case.Floors << " seed " << Case.Seed);
        const FKitRun Run(Case.Style, Case.Floors, Case.Seed);
        EXPECT_TRUE(Run.bSuccess);
        EXPECT_EQ(Run.Kit.Context.Layout.ComputeHash(), Case.Hash);
    }
}

// A case small enough to follow by hand. Seed 7, stream 1: the room counts and sizes
// are fixed and the area given, so the first four draws place the rooms: y = 1 +
// 2686289330 % 5 = 1, x = 1 + 1714459009 % 7 = 5 for room 0, and y = 1 + 4292285919 % 5
// = 5, x = 1 + 2778410787 % 7 = 6 for room 1. The one tree link is searched from room
// 0's lower side: (6, 3) and (6, 4) at cost 16 + 10, reaching the goal cell above room 1.
TEST(KitGolden, TwoRoomsByHand)
{
    FQuarnSettings S;
    S.MinRoomsPerFloor = S.MaxRoomsPerFloor = 2;
    S.MinRoomSize = S.MaxRoomSize = {2, 2};
    S.AreaSize = {10, 8};
    S.LoopChance = 0.0f;
    FKitContext Kit(S, 7);
    ASSERT_TRUE(Kit->GenerateKit());
    Kit->Layout.LinkDoorsToRooms();
    const FQuarnLayout& L = Kit->Layout;
    EXPECT_EQ(DrawFloor(L, 0), (std::vector<std::string>{
                                   "..........",
                                   ".....00...",
                                   ".....00...",
                                   "......#...",
                                   "......#...",
                                   "......11..",
                                   "......11..",
                                   "..........",
                               }));
    ASSERT_EQ(L.Doors.size(), 2u);
    EXPECT_EQ(L.Doors[0].Cell, FIntPoint(6, 2));
    EXPECT_EQ(L.Doors[0].Side, D::PosY);
    EXPECT_EQ(L.Doors[1].Cell, FIntPoint(6, 4));
    EXPECT_EQ(L.Doors[1].Side, D::PosY);
    EXPECT_EQ(L.GetCellOwner(6, 3, 0), 0) << "corridor region 0 after linking";
    FDrawCounter Expected{MakeSeedStream(7, 1)};
    Expected.Next(4);
    EXPECT_TRUE(SameStream(Expected.Random, Kit->Random)) << "four draws in all";
    EXPECT_EQ(L.ComputeHash(), -505652645);
}
