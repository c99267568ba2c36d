#include "Navigation/NavMesh.h"

#include "Core/PlatformTime.h"
#include "../Core/CorePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float Cell = 200.0f;
constexpr float WallHeight = 300.0f;

// A plan of 200-unit cells: '.' floor, '#' a wall block 300 high standing on the floor.
// Column is X, row is Y. Everything stands on one floor slab whose top is z = 0.
FNavGeometry PlanGeometry(const std::vector<std::string>& Rows)
{
    FNavGeometry G;
    const float W = static_cast<float>(Rows[0].size()) * Cell, H = static_cast<float>(Rows.size()) * Cell;
    G.AddBox(FTransform(FVector(W / 2, H / 2, -10)), FVector(W / 2, H / 2, 10));
    for (std::size_t Y = 0; Y < Rows.size(); ++Y)
    {
        for (std::size_t X = 0; X < Rows[Y].size(); ++X)
        {
            if (Rows[Y][X] == '#')
            {
                G.AddBox(FTransform(FVector((X + 0.5f) * Cell, (Y + 0.5f) * Cell, WallHeight / 2)),
                         FVector(Cell / 2, Cell / 2, WallHeight / 2));
            }
        }
    }
    return G;
}

FVector CellCentre(float X, float Y, float Z = 50.0f)
{
    return FVector((X + 0.5f) * Cell, (Y + 0.5f) * Cell, Z);
}

// Room A (columns 1-4, rows 1-4) and room B (columns 10-13) joined by a corridor along
// row 3; room C (rows 6-8) is walled in all round.
const std::vector<std::string> TwoRoomsAndACorridor = {
    "###############", //
    "#....#####....#", //
    "#....#####....#", //
    "#.............#", //
    "#....#####....#", //
    "###############", //
    "#....##########", //
    "#....##########", //
    "#....##########", //
    "###############", //
};

class NavMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Plan = Mesh.AddGeometry(PlanGeometry(TwoRoomsAndACorridor));
        ASSERT_TRUE(Plan.IsValid());
        Mesh.SetBounds(FullBounds);
        const FNavBuildResult Built = Mesh.Rebuild();
        ASSERT_TRUE(Built.bSuccess) << Built.Error;
        ASSERT_TRUE(Mesh.HasNavData());
    }

    // Every point along the path stays on the mesh, on the floor.
    void ExpectPathOnFloor(const FNavPath& Path)
    {
        for (std::size_t I = 1; I < Path.Points.size(); ++I)
        {
            for (int32 Step = 0; Step <= 10; ++Step)
            {
                const FVector P = Path.Points[I - 1] + (Path.Points[I] - Path.Points[I - 1]) * (Step / 10.0f);
                FVector On;
                EXPECT_TRUE(Mesh.ProjectPoint(P, FVector(5, 5, 30), On)) << P.ToString();
                EXPECT_NEAR(P.Z, 0.0f, 25.0f) << P.ToString();
            }
        }
    }

    const FBox FullBounds = FBox(FVector(0, 0, -50), FVector(15 * Cell, 10 * Cell, 350));
    FNavMesh Mesh;
    FNavGeometryId Plan;
};

TEST_F(NavMeshTest, PathFromRoomToRoomThroughTheCorridor)
{
    const FVector Start = CellCentre(2.5f, 2.5f), End = CellCentre(11.5f, 2.5f);
    const FNavPath Path = Mesh.FindPath(Start, End);
    ASSERT_TRUE(Path.bValid);
    EXPECT_FALSE(Path.bPartial);
    ASSERT_GE(Path.Points.size(), 2u);
    EXPECT_NEAR(FVector::Dist2D(Path.Points.front(), Start), 0.0f, 1.0f);
    EXPECT_NEAR(FVector::Dist2D(Path.Points.back(), End), 0.0f, 1.0f);
    ExpectPathOnFloor(Path);

    // The corridor runs from y = 600 to 800; an agent of radius 34 keeps about two cells
    // of 19 off its walls, so the path crosses the corridor's middle inside that band.
    bool bCrossed = false;
    for (std::size_t I = 1; I < Path.Points.size(); ++I)
    {
        const FVector& A = Path.Points[I - 1];
        const FVector& B = Path.Points[I];
        if ((A.X - 1500.0f) * (B.X - 1500.0f) <= 0.0f && A.X != B.X)
        {
            const float Y = A.Y + (B.Y - A.Y) * (1500.0f - A.X) / (B.X - A.X);
            EXPECT_GT(Y, 600.0f + 34.0f);
            EXPECT_LT(Y, 800.0f - 34.0f);
            bCrossed = true;
        }
    }
    EXPECT_TRUE(bCrossed);
    // From y = 700 down to the corridor band and back: little more than the 1800 straight.
    EXPECT_GT(Path.GetLength(), 1800.0f);
    EXPECT_LT(Path.GetLength(), 1900.0f);
}

TEST_F(NavMeshTest, UnreachableRoomGivesAPartialPath)
{
    const FVector Start = CellCentre(2.5f, 2.5f), Goal = CellCentre(2.5f, 7.0f);
    const FNavPath Path = Mesh.FindPath(Start, Goal);
    ASSERT_TRUE(Path.bValid);
    EXPECT_TRUE(Path.bPartial);
    ASSERT_GE(Path.Points.size(), 2u);
    // It ends where room A comes nearest room C: at its far wall (y = 1000), minus the
    // agent's clearance, straight below the goal.
    const FVector Last = Path.Points.back();
    EXPECT_GT(Last.Y, 1000.0f - 60.0f);
    EXPECT_LT(Last.Y, 1000.0f);
    EXPECT_NEAR(Last.X, Goal.X, 40.0f);
    ExpectPathOnFloor(Path);

    // Within room C paths are whole.
    const FNavPath Inside = Mesh.FindPath(CellCentre(1.5f, 6.5f), CellCentre(3.5f, 8.5f));
    EXPECT_TRUE(Inside.bValid);
    EXPECT_FALSE(Inside.bPartial);
}

TEST_F(NavMeshTest, NearestPointOnTheMesh)
{
    FVector On;
    // Above the corridor floor: straight down onto it.
    ASSERT_TRUE(Mesh.ProjectPoint(CellCentre(7, 3, 100), On));
    EXPECT_NEAR(On.X, CellCentre(7, 3).X, 1.0f);
    EXPECT_NEAR(On.Y, CellCentre(7, 3).Y, 1.0f);
    EXPECT_NEAR(On.Z, 0.0f, 15.0f);
    // 10 off room A's west wall (x = 200): out to where the agent fits, about 34 off it.
    ASSERT_TRUE(Mesh.ProjectPoint(FVector(210, 600, 20), On));
    EXPECT_GT(On.X, 200.0f + 30.0f);
    EXPECT_LT(On.X, 200.0f + 60.0f);
    EXPECT_NEAR(On.Y, 600.0f, 1.0f);
    // A wider search reaches further; outside everything nothing is found.
    FVector Untouched(1, 2, 3);
    EXPECT_FALSE(Mesh.ProjectPoint(FVector(600, 600, 600), Untouched));
    EXPECT_EQ(Untouched, FVector(1, 2, 3));
    EXPECT_TRUE(Mesh.ProjectPoint(FVector(600, 600, 600), FVector(50, 50, 700), On));
    EXPECT_FALSE(Mesh.ProjectPoint(FVector(9000, 9000, 0), On));
}

TEST_F(NavMeshTest, RebuildTakesInGeometryChanges)
{
    const FVector Start = CellCentre(2.5f, 2.5f), End = CellCentre(11.5f, 2.5f);
    FNavGeometry Blocker;
    Blocker.AddBox(FTransform(CellCentre(7, 3, WallHeight / 2)), FVector(Cell / 2, Cell / 2, WallHeight / 2));
    const FNavGeometryId Block = Mesh.AddGeometry(Blocker);
    ASSERT_TRUE(Block.IsValid());
    EXPECT_TRUE(Mesh.NeedsRebuild());
    // Until the rebuild the old mesh answers.
    EXPECT_FALSE(Mesh.FindPath(Start, End).bPartial);

    const FNavBuildResult Built = Mesh.Rebuild();
    ASSERT_TRUE(Built.bSuccess) << Built.Error;
    EXPECT_FALSE(Mesh.NeedsRebuild());
    // Only the tiles around the block are rebuilt: the plan spans 3 x 2 tiles of 1216.
    EXPECT_GE(Built.TilesBuilt, 1);
    EXPECT_LT(Built.TilesBuilt, 6);
    FNavPath Path = Mesh.FindPath(Start, End);
    EXPECT_TRUE(Path.bValid);
    EXPECT_TRUE(Path.bPartial);
    EXPECT_LT(Path.Points.back().X, 1400.0f); // stopped in front of the block

    // Moving the block into room B's corner opens the corridor again.
    FNavGeometry Moved;
    Moved.AddBox(FTransform(CellCentre(13, 1, WallHeight / 2)), FVector(Cell / 2, Cell / 2, WallHeight / 2));
    ASSERT_TRUE(Mesh.UpdateGeometry(Block, Moved));
    ASSERT_TRUE(Mesh.Rebuild().bSuccess);
    EXPECT_FALSE(Mesh.FindPath(Start, End).bPartial);

    ASSERT_TRUE(Mesh.RemoveGeometry(Block));
    EXPECT_FALSE(Mesh.RemoveGeometry(Block));
    EXPECT_FALSE(Mesh.UpdateGeometry(Block, Moved));
    ASSERT_TRUE(Mesh.Rebuild().bSuccess);
    EXPECT_EQ(Mesh.GetGeometryCount(), 1);
    EXPECT_FALSE(Mesh.FindPath(Start, End).bPartial);
}

TEST_F(NavMeshTest, RebuildTakesInNewBounds)
{
    const FVector Start = CellCentre(2.5f, 2.5f), End = CellCentre(11.5f, 2.5f);
    // Bounds that stop half way along the corridor leave room B without a mesh.
    Mesh.SetBounds(FBox(FVector(0, 0, -50), FVector(1500, 2000, 350)));
    EXPECT_TRUE(Mesh.NeedsRebuild());
    ASSERT_TRUE(Mesh.Rebuild().bSuccess);
    EXPECT_FALSE(Mesh.FindPath(Start, End).bValid);
    FVector On;
    EXPECT_FALSE(Mesh.ProjectPoint(End, On));
    ASSERT_TRUE(Mesh.ProjectPoint(CellCentre(7, 3), FVector(300, 50, 250), On));
    EXPECT_LE(On.X, 1500.0f);

    Mesh.SetBounds(FullBounds);
    ASSERT_TRUE(Mesh.Rebuild().bSuccess);
    const FNavPath Path = Mesh.FindPath(Start, End);
    EXPECT_TRUE(Path.bValid);
    EXPECT_FALSE(Path.bPartial);
}

TEST_F(NavMeshTest, BudgetedRebuildSpreadsTilesOverCalls)
{
    // With the clock standing still a zero budget still builds one tile per call: the
    // plan's 3 x 2 tiles take six calls, and the mesh counts as building until then.
    FManualClock Clock;
    FScopedPlatformClock UseClock(Clock);
    Mesh.SetBounds(FullBounds);
    int32 Calls = 0;
    while (Mesh.NeedsRebuild() && Calls < 100)
    {
        const FNavBuildResult Step = Mesh.Rebuild(0.0);
        ASSERT_TRUE(Step.bSuccess) << Step.Error;
        EXPECT_EQ(Step.TilesBuilt, 1);
        ++Calls;
        if (Calls == 1)
        {
            // Only the first tile (room A's corner) is there yet.
            EXPECT_TRUE(Mesh.FindPath(CellCentre(2, 2), CellCentre(3, 3)).bValid);
            EXPECT_FALSE(Mesh.FindPath(CellCentre(2.5f, 2.5f), CellCentre(11.5f, 2.5f)).bValid);
        }
    }
    EXPECT_EQ(Calls, 6);
    const FNavPath Path = Mesh.FindPath(CellCentre(2.5f, 2.5f), CellCentre(11.5f, 2.5f));
    EXPECT_TRUE(Path.bValid);
    EXPECT_FALSE(Path.bPartial);

    // A budget the standing clock never uses up builds everything in one call.
    Mesh.SetBounds(FullBounds);
    EXPECT_EQ(Mesh.Rebuild(1.0).TilesBuilt, 6);
    EXPECT_FALSE(Mesh.NeedsRebuild());
}

TEST_F(NavMeshTest, StartAndEndOnOneSpot)
{
    const FNavPath Path = Mesh.FindPath(CellCentre(2, 2), CellCentre(2, 2));
    ASSERT_TRUE(Path.bValid);
    EXPECT_FALSE(Path.bPartial);
    ASSERT_EQ(Path.Points.size(), 2u);
    EXPECT_EQ(Path.Points[0], Path.Points[1]);
    EXPECT_EQ(Path.GetLength(), 0.0f);
}

TEST_F(NavMeshTest, PointsOffTheMeshGiveNoPath)
{
    const FNavPath FromNowhere = Mesh.FindPath(FVector(9000, 9000, 0), CellCentre(2, 2));
    EXPECT_FALSE(FromNowhere.bValid);
    EXPECT_TRUE(FromNowhere.Points.empty());
    EXPECT_FALSE(Mesh.FindPath(CellCentre(2, 2), FVector(9000, 9000, 0)).bValid);
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Mesh.FindPath(FVector(NaN, 0, 0), CellCentre(2, 2)).bValid);
    FVector On;
    EXPECT_FALSE(Mesh.ProjectPoint(CellCentre(2, 2), FVector(0, 50, 50), On));
}

TEST(NavMesh, BadInputIsRefused)
{
    FNavMesh Mesh;
    FNavGeometry OutOfRange;
    OutOfRange.Vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    OutOfRange.Indices = {0, 1, 3};
    EXPECT_FALSE(Mesh.AddGeometry(OutOfRange).IsValid());
    FNavGeometry NotFinite;
    NotFinite.AddTriangle({0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {0, 100, 0});
    EXPECT_FALSE(Mesh.AddGeometry(NotFinite).IsValid());
    EXPECT_EQ(Mesh.GetGeometryCount(), 0);

    // No bounds: nothing to build, and queries give nothing.
    FNavBuildResult Built = Mesh.Rebuild();
    EXPECT_FALSE(Built.bSuccess);
    EXPECT_EQ(Built.Error, "navigation bounds are empty");
    Mesh.SetBounds(FBox(FVector(0, 0, 0), FVector(1000, 0, 100)));
    Built = Mesh.Rebuild();
    EXPECT_FALSE(Built.bSuccess);
    EXPECT_EQ(Built.Error, "navigation bounds are empty");
    EXPECT_FALSE(Mesh.HasNavData());
    EXPECT_FALSE(Mesh.FindPath(FVector(10, 10, 0), FVector(20, 20, 0)).bValid);
    FVector On;
    EXPECT_FALSE(Mesh.ProjectPoint(FVector(10, 10, 0), On));

    // Settings that cannot build say why.
    FNavMeshSettings Settings;
    Settings.Agent.MaxSlopeDegrees = 90.0f;
    FNavMesh Steep(Settings);
    Steep.SetBounds(FBox(FVector(0, 0, 0), FVector(1000, 1000, 100)));
    Built = Steep.Rebuild();
    EXPECT_FALSE(Built.bSuccess);
    EXPECT_EQ(Built.Error, "navigation settings: agent slope must lie in [0, 90) degrees");
    EXPECT_EQ(Steep.Rebuild().Error, Built.Error); // and keep saying so
    EXPECT_FALSE(Steep.NeedsRebuild());
    Settings = FNavMeshSettings();
    Settings.CellSize = 0.0f;
    EXPECT_FALSE(Settings.Validate().empty());
    Settings = FNavMeshSettings();
    Settings.TileSizeCells = 8;
    EXPECT_FALSE(Settings.Validate().empty());
    EXPECT_TRUE(FNavMeshSettings().Validate().empty());
}

// Only surfaces facing up are floors: the same slab wound the other way is no floor.
TEST(NavMesh, WindingDecidesWhichSideIsUp)
{
    for (const bool bFlipped : {false, true})
    {
        FNavGeometry Slab;
        const FVector A(0, 0, 0), B(1000, 0, 0), C(1000, 1000, 0), D(0, 1000, 0);
        if (bFlipped)
        {
            Slab.AddTriangle(A, C, B);
            Slab.AddTriangle(A, D, C);
        }
        else
        {
            Slab.AddTriangle(A, B, C);
            Slab.AddTriangle(A, C, D);
        }
        FNavMesh Mesh;
        Mesh.AddGeometry(Slab);
        Mesh.SetBounds(FBox(FVector(0, 0, -50), FVector(1000, 1000, 300)));
        ASSERT_TRUE(Mesh.Rebuild().bSuccess);
        EXPECT_EQ(Mesh.HasNavData(), !bFlipped);
    }
    // A mirroring transform keeps a box's faces outward.
    FNavGeometry Mirrored;
    Mirrored.AddBox(FTransform(FQuat::Identity, FVector(500, 500, -10), FVector(-1, 1, 1)), FVector(500, 500, 10));
    FNavMesh Mesh;
    Mesh.AddGeometry(Mirrored);
    Mesh.SetBounds(FBox(FVector(0, 0, -50), FVector(1000, 1000, 300)));
    ASSERT_TRUE(Mesh.Rebuild().bSuccess);
    EXPECT_TRUE(Mesh.HasNavData());
}

// What an agent (step 35, slope 44) can climb from the ground onto a platform 200 high
// at x = 1000 to 1600: ramps of 30 and 60 degrees, a 30 step and a 60 ledge.
TEST(NavMesh, SlopesAndSteps)
{
    struct FCase
    {
        const char* Name;
        float RampDegrees; // 0: no ramp, a platform of PlatformHeight instead
        float PlatformHeight;
        bool bReachable;
    };
    const FCase Cases[] = {
        {"Ramp30", 30.0f, 200.0f, true},
        {"Ramp60", 60.0f, 200.0f, false},
        {"Step30", 0.0f, 30.0f, true},
        {"Ledge60", 0.0f, 60.0f, false},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        FNavGeometry G;
        G.AddBox(FTransform(FVector(800, 300, -10)), FVector(800, 300, 10)); // ground x 0..1600
        const float H = C.PlatformHeight;
        G.AddBox(FTransform(FVector(1300, 300, H / 2)), FVector(300, 300, H / 2)); // platform x 1000..1600
        if (C.RampDegrees > 0.0f)
        {
            // A wedge against the platform's west face, rising toward +X.
            const float Run = H / std::tan(C.RampDegrees * 3.14159265f / 180.0f);
            const FVector Low0(1000 - Run, 0, 0), Low1(1000 - Run, 600, 0), High0(1000, 0, H), High1(1000, 600, H);
            G.AddTriangle(Low0, High0, High1);
            G.AddTriangle(Low0, High1, Low1);
        }
        FNavMesh Mesh;
        Mesh.AddGeometry(G);
        Mesh.SetBounds(FBox(FVector(0, 0, -50), FVector(1600, 600, 400)));
        ASSERT_TRUE(Mesh.Rebuild().bSuccess);
        const FNavPath Path = Mesh.FindPath(FVector(150, 300, 50), FVector(1450, 300, H + 50));
        ASSERT_TRUE(Path.bValid);
        EXPECT_EQ(Path.bPartial, !C.bReachable);
    }
}
} // namespace
