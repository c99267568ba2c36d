// Navigation mesh builds and path queries on a generated dungeon-sized floor: 8 x 8
// rooms of 5 x 5 cells joined by corridors, 64 x 64 cells of 400 (256 m square).

#include "Navigation/NavMesh.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int32 GridCells = 64;
constexpr float CellSize = 400.0f;
constexpr int32 RoomsPerSide = 8;
// A pitch of 8 with rooms of 5 leaves 3 cells between neighbours, and 8 rooms at this pitch fill
// the 64 cells of a side.
constexpr int32 RoomPitch = 8; // cells from one room's corner to the next
constexpr int32 RoomCells = 5;

// The walkable grid is stored row by row and is the source for the boxes in Geometry; Boxes counts
// them for the report.
struct FDungeon
{
    std::vector<uint8> Walkable = std::vector<uint8>(GridCells * GridCells, 0);
    FNavGeometry Geometry;
    int32 Boxes = 0;

    // Cells outside the grid count as rock, so callers may ask about any neighbour. Mark has no
    // such check and needs coordinates inside the grid.
    bool At(int32 X, int32 Y) const
    {
        return X >= 0 && Y >= 0 && X < GridCells && Y < GridCells && Walkable[Y * GridCells + X] != 0;
    }
    void Mark(int32 X, int32 Y) { Walkable[Y * GridCells + X] = 1; }
};

FVector RoomCentre(int32 RX, int32 RY)
{
    // The middle of a room lies 1 + 2.5 cells from its pitch corner, which is 1400 units. Room (1,
    // 0) is thus centred at x 4600, y 1400, and the point floats 50 above the floor.
    const float C = (1 + RoomCells / 2.0f) * CellSize; // rooms start one cell in
    return FVector(RX * RoomPitch * CellSize + C, RY * RoomPitch * CellSize + C, 50.0f);
}

// Floor tiles (top at z = 0) under every walkable cell and a wall 300 high on every
// side that faces solid rock, each a box, as the kit builds them.
FDungeon MakeDungeon()
{
    FDungeon D;
    for (int32 RY = 0; RY < RoomsPerSide; ++RY)
    {
        for (int32 RX = 0; RX < RoomsPerSide; ++RX)
        {
            const int32 X0 = RX * RoomPitch + 1, Y0 = RY * RoomPitch + 1;
            for (int32 Y = Y0; Y < Y0 + RoomCells; ++Y)
            {
                for (int32 X = X0; X < X0 + RoomCells; ++X)
                {
                    D.Mark(X, Y);
                }
            }
            // Corridors east and north from the room's middle row and column.
            for (int32 Step = RoomCells; RX + 1 < RoomsPerSide && Step < RoomPitch + 1; ++Step)
            {
                // Steps 5 to 8 lead from room 0 through cells 6, 7 and 8 to cell 9, which is
                // already the next room's first column. The last room of a row gets no corridor,
                // so the marks stay inside the grid.
                D.Mark(X0 + Step, Y0 + RoomCells / 2);
            }
            for (int32 Step = RoomCells; RY + 1 < RoomsPerSide && Step < RoomPitch + 1; ++Step)
            {
                D.Mark(X0 + RoomCells / 2, Y0 + Step);
            }
        }
    }
    // Walls depend on all four neighbours, so boxes can only be made once every room and corridor
    // is marked.
    const float Half = CellSize / 2.0f;
    for (int32 Y = 0; Y < GridCells; ++Y)
    {
        for (int32 X = 0; X < GridCells; ++X)
        {
            if (!D.At(X, Y))
            {
                continue;
            }
            const FVector Centre((X + 0.5f) * CellSize, (Y + 0.5f) * CellSize, 0.0f);
            // The extents are half sizes: a centre at -10 with a half height of 10 spans -20 to 0,
            // which puts the walking surface at z = 0.
            D.Geometry.AddBox(FTransform(Centre - FVector(0, 0, 10)), FVector(Half, Half, 10));
            ++D.Boxes;
            const int32 Steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            for (const auto& S : Steps)
            {
                if (!D.At(X + S[0], Y + S[1]))
                {
                    // The centre lies 210 from the cell's middle and the half thickness is 10, so
                    // the wall spans 200 to 220. Its inner face sits on the cell edge and its body
                    // stands in the rock, leaving the full cell width free.
                    const FVector Offset(S[0] * (Half + 10), S[1] * (Half + 10), 150);
                    const FVector Extent = S[0] != 0 ? FVector(10, Half, 150) : FVector(Half, 10, 150);
                    D.Geometry.AddBox(FTransform(Centre + Offset), Extent);
                    ++D.Boxes;
                }
            }
        }
    }
    return D;
}

// The height range takes in the floor boxes, which reach down to -20, and the walls, which reach
// up to 300.
const FBox DungeonBounds(FVector(0, 0, -50), FVector(GridCells * CellSize, GridCells * CellSize, 450));

void BM_BuildDungeonNavMesh(benchmark::State& State)
{
    const FDungeon D = MakeDungeon();
    int32 Polys = 0, Tiles = 0;
    for (auto _ : State)
    {
        // A new mesh per iteration makes each pass a full build from nothing; the dungeon geometry
        // itself is made once, outside the measured time.
        FNavMesh Mesh;
        Mesh.AddGeometry(D.Geometry);
        Mesh.SetBounds(DungeonBounds);
        const FNavBuildResult Result = Mesh.Rebuild();
        if (!Result.bSuccess)
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            State.SkipWithError(Result.Error.c_str());
            break;
        }
        Polys = Mesh.GetPolyCount();
        Tiles = Result.TilesBuilt;
    }
    State.counters["boxes"] = D.Boxes;
    State.counters["tiles"] = Tiles;
    State.counters["polys"] = Polys;
}
BENCHMARK(BM_BuildDungeonNavMesh)->Unit(benchmark::kMillisecond);

// A crate pushed across a room: one source changes, only its tiles rebuild.
void BM_RebuildAfterOneChange(benchmark::State& State)
{
    const FDungeon D = MakeDungeon();
    FNavMesh Mesh;
    Mesh.AddGeometry(D.Geometry);
    Mesh.SetBounds(DungeonBounds);
    // The full build happens before the loop, so the measured rebuilds only deal with the crate.
    Mesh.Rebuild();
    FNavGeometry Crate;
    Crate.AddBox(FTransform(RoomCentre(3, 3)), FVector(60, 60, 60));
    const FNavGeometryId Id = Mesh.AddGeometry(Crate);
    float Shift = 0.0f;
    int32 Tiles = 0;
    for (auto _ : State)
    {
        // Shift runs 100, 200 and so on to 700, then 0, so the crate moves on every iteration. Its
        // offset from the room centre stays between -300 and 400, well within the room's half
        // width of 1000.
        Shift = Shift > 600.0f ? 0.0f : Shift + 100.0f;
        FNavGeometry Moved;
        Moved.AddBox(FTransform(RoomCentre(3, 3) + FVector(Shift - 300.0f, 0, 0)), FVector(60, 60, 60));
        Mesh.UpdateGeometry(Id, Moved);
        Tiles = Mesh.Rebuild().TilesBuilt;
    }
    State.counters["tiles"] = Tiles;
}
BENCHMARK(BM_RebuildAfterOneChange)->Unit(benchmark::kMillisecond);

// 1,000 paths between rooms chosen by a fixed little generator.
void BM_FindPath1000(benchmark::State& State)
{
    const FDungeon D = MakeDungeon();
    FNavMesh Mesh;
    Mesh.AddGeometry(D.Geometry);
    Mesh.SetBounds(DungeonBounds);
    Mesh.Rebuild();
    std::vector<std::pair<FVector, FVector>> Queries;
    uint32 R = 4242;
    const auto Next = [&R](int32 Below) {
        // The multiplication wraps at 32 bits, which is defined for unsigned values. The lowest 8
        // bits are dropped because they repeat quickly in such a generator: the last three alone,
        // all that a remainder by 8 would use, cycle after at most 8 draws.
        R = R * 1664525u + 1013904223u;
        return static_cast<int32>((R >> 8) % static_cast<uint32>(Below));
    };
    for (int32 I = 0; I < 1000; ++I)
    {
        // Start and end are drawn independently and may name the same room.
        Queries.push_back(
            {RoomCentre(Next(RoomsPerSide), Next(RoomsPerSide)), RoomCentre(Next(RoomsPerSide), Next(RoomsPerSide))});
    }
    int64 Points = 0, Whole = 0;
    for (auto _ : State)
    {
        // One iteration answers all 1,000 queries, so the reported time is for the whole batch.
        for (const auto& [Start, End] : Queries)
        {
            const FNavPath Path = Mesh.FindPath(Start, End);
            Points += static_cast<int64>(Path.Points.size());
            Whole += Path.bValid && !Path.bPartial ? 1 : 0;
        }
    }
    // Both totals are divided by the iteration count, so whole reads as complete paths out of
    // 1,000.
    State.counters["points"] = benchmark::Counter(static_cast<double>(Points), benchmark::Counter::kAvgIterations);
    State.counters["whole"] = benchmark::Counter(static_cast<double>(Whole), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindPath1000)->Unit(benchmark::kMillisecond);
} // namespace
