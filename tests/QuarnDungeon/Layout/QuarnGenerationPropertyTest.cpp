// Properties every generated kit layout must have, over many seeds, every style and
// one and three floors; and pinned fingerprints of a few whole generations.

#include "Layout/QuarnGenerator.h"
#include "Layout/QuarnRegionGraph.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace
{
struct FStyleCase
{
    EQuarnLayoutStyle Style;
    int32 Floors;
};

std::string CaseName(const ::testing::TestParamInfo<FStyleCase>& Info)
{
    return std::string(EnumName(Info.param.Style)) + "_" + std::to_string(Info.param.Floors) + "Floors";
}

FQuarnLayout Generate(const FStyleCase& Case, int32 Seed)
{
    FQuarnGenRequest Request;
    Request.Seed = Seed;
    Request.Settings.Style = Case.Style;
    Request.Settings.Floors = Case.Floors;
    Request.Settings.KeyLocks = 2;
    return GenerateWithAttempts(Request);
}


// Room B reached from room A over critical-path doorways without entering another room.
bool JoinedOnPath(const FQuarnLayout& L, const FQuarnRegionGraph& G, int32 A, int32 B)
{
    std::vector<bool> Seen(static_cast<std::size_t>(G.NodeCount), false);
    std::deque<int32> Queue{A};
    Seen[A] = true;
    while (!Queue.empty())
    {
        const int32 U = Queue.front();
        Queue.pop_front();
        if (U == B)
        {
            return true;
        }
        if (U != A && G.IsRoomNode(U))
        {
            continue;
        }
        for (const FQuarnGraphEdge& E : G.Edges[U])
        {
            if (!Seen[E.Node] && L.Doors[E.Door].bCriticalPath)
            {
                Seen[E.Node] = true;
                Queue.push_back(E.Node);
            }
        }
    }
    return false;
}

class GeneratedLayouts : public ::testing::TestWithParam<FStyleCase>
{
};
} // namespace

TEST_P(GeneratedLayouts, HoldTheirInvariantsOverManySeeds)
{
    const FStyleCase Case = GetParam();
    int32 Successes = 0;
    const int32 Seeds = 120;
    for (int32 Seed = 0; Seed < Seeds; ++Seed)
    {
        const FQuarnLayout L = Generate(Case, Seed * 7919 - 300000);
        SCOPED_TRACE("seed " + std::to_string(Seed * 7919 - 300000));
        if (!L.bSuccess)
        {
            continue;
        }
        ++Successes;
        std::vector<FString> Errors;
        EXPECT_TRUE(L.Validate(Errors)) << (Errors.empty() ? "" : Errors.front());
        EXPECT_EQ(L.LayoutHash, L.ComputeHash());

        // Every room cell is owned by exactly the room that lists it.
        std::vector<int32> Cover(L.CellTypes.size(), 0);
        for (const FQuarnRoom& Room : L.Rooms)
        {
            for (const FIntPoint& C : Room.Cells)
            {
                const int32 I = L.GetCellIndex(C.X, C.Y, Room.Floor);
                ASSERT_GE(I, 0);
                EXPECT_EQ(++Cover[I], 1) << "rooms overlap";
                EXPECT_EQ(L.GetRoomAtCell(C.X, C.Y, Room.Floor), Room.Id);
                EXPECT_GE(C.X, 1);
                EXPECT_GE(C.Y, 1);
                EXPECT_LE(C.X, L.GridSize.X - 2);
                EXPECT_LE(C.Y, L.GridSize.Y - 2);
            }
        }

        FQuarnRegionGraph G;
        L.BuildRegionGraph(G);
        ASSERT_TRUE(G.IsRoomNode(L.StartRoom));

        // With every door open, every room and every corridor cell is reachable.
        const std::vector<bool> All = ReachableNodes(L, G, L.StartRoom, -1);
        for (int32 R = 0; R < G.RoomCount; ++R)
        {
            EXPECT_TRUE(All[R]) << "room " << R << " unreachable";
        }
        for (std::size_t I = 0; I < L.CellTypes.size(); ++I)
        {
            if (L.CellTypes[I] == static_cast<uint8>(EQuarnCellType::Corridor) ||
                L.CellTypes[I] == static_cast<uint8>(EQuarnCellType::Stairs))
            {
                ASSERT_GE(G.CellNodes[I], 0);
                EXPECT_TRUE(All[G.CellNodes[I]]) << "cell " << I << " unreachable";
            }
        }

        // Each key lies before its lock: reachable with that lock and every later one
        // closed.
        EXPECT_EQ(L.LockCount, [&] {
            int32 Count = 0;
            for (const FQuarnRoom& Room : L.Rooms)
                Count += Room.KeyId >= 0;
            return Count;
        }());
        for (const FQuarnRoom& Room : L.Rooms)
        {
            if (Room.KeyId >= 0)
            {
                EXPECT_EQ(Room.Role, EQuarnRoomRole::Key);
                EXPECT_TRUE(ReachableNodes(L, G, L.StartRoom, Room.KeyId)[Room.Id]) << "key " << Room.KeyId;
            }
        }

        // The critical path runs from start to boss through the path's doorways, and
        // every lock stands on it.
        ASSERT_FALSE(L.CriticalPath.empty());
        EXPECT_EQ(L.CriticalPath.front(), L.StartRoom);
        EXPECT_EQ(L.CriticalPath.back(), L.BossRoom);
        for (std::size_t I = 0; I + 1 < L.CriticalPath.size(); ++I)
        {
            EXPECT_TRUE(JoinedOnPath(L, G, L.CriticalPath[I], L.CriticalPath[I + 1])) << "path step " << I;
        }
        for (const FQuarnDoorway& Door : L.Doors)
        {
            if (Door.LockId >= 0)
            {
                EXPECT_TRUE(Door.bCriticalPath);
            }
        }
        EXPECT_EQ(L.Rooms[L.BossRoom].Floor, Case.Floors - 1);
        EXPECT_EQ(L.Rooms[L.StartRoom].Floor, 0);

        // Stairs: two stairs cells, their entry, two shafts above and the landing.
        EXPECT_EQ(static_cast<int32>(L.Stairs.size()), (Case.Floors - 1) * 1);
        for (std::size_t S = 0; S < L.Stairs.size(); ++S)
        {
            const FQuarnStairs& St = L.Stairs[S];
            const FIntPoint D = DirectionStep(St.Direction);
            const FIntPoint E = St.Cell - D, S2 = St.Cell + D, Land = St.Cell + D * 2;
            EXPECT_EQ(L.GetCellType(E.X, E.Y, St.Floor), EQuarnCellType::Corridor);
            EXPECT_EQ(L.GetCellType(St.Cell.X, St.Cell.Y, St.Floor), EQuarnCellType::Stairs);
            EXPECT_EQ(L.GetCellType(S2.X, S2.Y, St.Floor), EQuarnCellType::Stairs);
            EXPECT_EQ(L.GetCellType(St.Cell.X, St.Cell.Y, St.Floor + 1), EQuarnCellType::Shaft);
            EXPECT_EQ(L.GetCellType(S2.X, S2.Y, St.Floor + 1), EQuarnCellType::Shaft);
            EXPECT_EQ(L.GetCellType(Land.X, Land.Y, St.Floor + 1), EQuarnCellType::Corridor);
            for (const FIntPoint& C : {St.Cell, S2})
            {
                EXPECT_EQ(L.GetCellOwner(C.X, C.Y, St.Floor), static_cast<int32>(S));
                EXPECT_EQ(L.GetCellOwner(C.X, C.Y, St.Floor + 1), static_cast<int32>(S));
            }
        }
    }
    // Default settings succeed for nearly every seed.
    EXPECT_GE(Successes, Seeds * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(AllStyles, GeneratedLayouts,
                         ::testing::Values(FStyleCase{EQuarnLayoutStyle::Scatter, 1}, FStyleCase{EQuarnLayoutStyle::BSP, 1},
                                           FStyleCase{EQuarnLayoutStyle::Caves, 1}, FStyleCase{EQuarnLayoutStyle::Scatter, 3},
                                           FStyleCase{EQuarnLayoutStyle::BSP, 3}, FStyleCase{EQuarnLayoutStyle::Caves, 3}),
                         CaseName);

// Whole generations with default settings. Any change to a draw, a sort or a rule of
// any step moves these. The kit steps under them are checked against an independent
// model of the rules (see the kit tests); these add roles, locks, keys and types and
// the driver's choice of attempt.
TEST(GoldenLayouts, DefaultSettingsPerStyleAndFloorCount)
{
    struct FGolden
    {
        int32 Seed;
        int32 Hash;
        int32 Attempt;
    };
    struct FCase
    {
        EQuarnLayoutStyle Style;
        int32 Floors;
        std::vector<FGolden> Layouts;
    };
    const FCase Cases[] = {
        {EQuarnLayoutStyle::Scatter, 1, {{1, -318079201, 0}, {7, 1288790192, 3}, {12345, 1485986068, 2}, {-1, 1309094783, 0}}},
        {EQuarnLayoutStyle::Scatter, 3, {{1, 1255082525, 0}, {7, -1924278213, 0}, {12345, 530988596, 0}, {-1, -1733377470, 0}}},
        {EQuarnLayoutStyle::BSP, 1, {{1, 216216444, 0}, {7, -780642230, 0}, {12345, -167632616, 0}, {-1, -183643773, 0}}},
        {EQuarnLayoutStyle::BSP, 3, {{1, 227139713, 0}, {7, -1818948165, 0}, {12345, 220948430, 0}, {-1, -1804447796, 0}}},
        {EQuarnLayoutStyle::Caves, 1, {{1, -1984789593, 0}, {7, 1198770743, 1}, {12345, -439220565, 3}, {-1, 1017828642, 1}}},
        {EQuarnLayoutStyle::Caves, 3, {{1, -2081569762, 0}, {7, 1560309175, 0}, {12345, 11017725, 0}, {-1, -1321215067, 0}}},
    };
    for (const FCase& Case : Cases)
    {
        for (const FGolden& G : Case.Layouts)
        {
            FQuarnGenRequest Request;
            Request.Seed = G.Seed;
            Request.Settings.Style = Case.Style;
            Request.Settings.Floors = Case.Floors;
            const FQuarnLayout L = GenerateWithAttempts(Request);
            EXPECT_TRUE(L.bSuccess);
            EXPECT_EQ(L.LayoutHash, G.Hash) << EnumName(Case.Style) << " floors " << Case.Floors << " seed " << G.Seed;
            EXPECT_EQ(L.Attempt, G.Attempt) << EnumName(Case.Style) << " floors " << Case.Floors << " seed " << G.Seed;
            EXPECT_EQ(L.LockCount, 1);
        }
    }
}
