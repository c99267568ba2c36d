// Speed of the per-attempt steps that read a whole layout: the region graph, role
// assignment and validation, on a layout of the largest size generation reaches.

#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRegionGraph.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// 600 rooms of 6 x 6 cells on 3 floors, 20 x 10 per floor at a pitch of 9 cells. Each
// row is a chain of rooms joined by short corridors; column 0 joins the rows, and
// column 10 joins every other pair of rows again, which makes loops. Stairs climb from
// the last room of row f on floor f to the same room on floor f + 1.
constexpr int32 RoomsX = 20;
constexpr int32 RoomsY = 10;
constexpr int32 FloorCount = 3;
constexpr int32 RoomSize = 6;
// Leaves a gap of 3 cells between rooms for the corridors: the first room covers 0 to 5, the
// corridor 6 to 8, and the next room starts at 9.
constexpr int32 Pitch = 9;

// Builds the layout in dependency order: empty grid, rooms, corridors and stairs with their doors,
// then links and roles. L stops before the roles so that role assignment can be timed from the
// same input again and again, while Roled is the finished, validated copy that the graph and
// validation benchmarks read.
class FSyntheticLayout
{
public:
    FSyntheticLayout()
    {
        // 185 x 90 cells. The 5 extra columns hold the stairs: their landing is in column 180,
        // just past the 180 columns that the room pitch covers.
        L.GridSize = {Pitch * RoomsX + 5, Pitch * RoomsY};
        L.Floors = FloorCount;
        // The cast comes first so that the whole product is computed in std::size_t. It comes to
        // 49,950 cells.
        const std::size_t Cells = static_cast<std::size_t>(L.GridSize.X) * L.GridSize.Y * FloorCount;
        L.CellTypes.assign(Cells, static_cast<uint8>(EQuarnCellType::Empty));
        // An owner of -1 means none. Corridors keep it, while rooms and stairs store their index.
        L.CellOwners.assign(Cells, -1);

        for (int32 F = 0; F < FloorCount; ++F)
            for (int32 J = 0; J < RoomsY; ++J)
                for (int32 I = 0; I < RoomsX; ++I)
                    AddRoom(F, I, J);

        for (int32 F = 0; F < FloorCount; ++F)
            for (int32 J = 0; J < RoomsY; ++J)
                for (int32 I = 0; I < RoomsX; ++I)
                {
                    if (I + 1 < RoomsX)
                    {
                        // The corridor meets both rooms in their third row of cells. Between rooms
                        // 0 and 1 of the first row it fills (6, 2) to (8, 2).
                        const int32 Y = Pitch * J + 2;
                        for (int32 X = Pitch * I + RoomSize; X < Pitch * (I + 1); ++X)
                            Set(X, Y, F, EQuarnCellType::Corridor, -1);
                        Door(F, {Pitch * I + RoomSize - 1, Y}, EQuarnDirection::PosX);
                        // Both doors face PosX, since a door is stored on the cell before the
                        // wall: (5, 2) leaves room 0 and (8, 2) leaves the corridor for room 1.
                        Door(F, {Pitch * (I + 1) - 1, Y}, EQuarnDirection::PosX);
                    }
                    // Column 0 makes 9 joins per floor. Column 10 adds 5, at J = 0, 2, 4, 6 and 8,
                    // and each of these closes one loop.
                    if (J + 1 < RoomsY && (I == 0 || (I == 10 && J % 2 == 0)))
                    {
                        const int32 X = Pitch * I + 2;
                        for (int32 Y = Pitch * J + RoomSize; Y < Pitch * (J + 1); ++Y)
                            Set(X, Y, F, EQuarnCellType::Corridor, -1);
                        Door(F, {X, Pitch * J + RoomSize - 1}, EQuarnDirection::PosY);
                        Door(F, {X, Pitch * (J + 1) - 1}, EQuarnDirection::PosY);
                    }
                }

        const int32 East = Pitch * (RoomsX - 1) + RoomSize; // first column past the last rooms
        for (int32 F = 0; F + 1 < FloorCount; ++F)
        {
            const int32 Y = Pitch * F + 1;
            // Read before the push, so it is the index the new stair receives and the owner
            // written into its cells.
            const int32 Index = static_cast<int32>(L.Stairs.size());
            L.Stairs.push_back({F, {East + 1, Y}, EQuarnDirection::PosX});
            Set(East, Y, F, EQuarnCellType::Corridor, -1);
            Set(East + 1, Y, F, EQuarnCellType::Stairs, Index);
            Set(East + 2, Y, F, EQuarnCellType::Stairs, Index);
            // The two cells above the steps become Shaft under the same owner. They block the
            // straight way back to the room, hence the detour through the next row.
            Set(East + 1, Y, F + 1, EQuarnCellType::Shaft, Index);
            Set(East + 2, Y, F + 1, EQuarnCellType::Shaft, Index);
            Set(East + 3, Y, F + 1, EQuarnCellType::Corridor, -1); // landing
            Door(F, {East - 1, Y}, EQuarnDirection::PosX);
            // For F = 0 the landing is (180, 1) on floor 1; this walkway runs from (177, 2) to
            // (180, 2) and ends at the door of the room's cell (176, 2).
            for (int32 X = East; X <= East + 3; ++X)
                Set(X, Y + 1, F + 1, EQuarnCellType::Corridor, -1);
            Door(F + 1, {East - 1, Y + 1}, EQuarnDirection::PosX);
        }
        // Has to wait until the rooms, cells and doors are in place, because it ties them
        // together.
        L.LinkDoorsToRooms();

        Settings.KeyLocks = 16;
        Settings.TreasureRooms = 20;
        FQuarnRoomRule Hall;
        Hall.MinCount = 30;
        FQuarnRoomRule Crypt;
        Crypt.RoomType = FName("Crypt");
        Crypt.bOnlyDeadEnds = true;
        Crypt.MaxPerFloor = 5;
        Settings.RoomRules = {Hall, Crypt};
        Request.Seed = 12345;
        Request.Settings = Settings;

        FQuarnGenContext Context(Request, Settings, 0);
        // Puts the finished layout into a new context in place of a generated one. It is a copy,
        // so L stays without roles.
        Context.Layout = L;
        if (!Context.AssignRoles())
        {
            std::fprintf(stderr, "synthetic layout: %s\n", Context.FailureText.c_str());
            std::abort();
        }
        Roled = Context.Layout;
        std::vector<FString> Errors;
        // Stops the program if the layout is invalid, since timings taken on it would not stand
        // for a real one.
        if (!Roled.Validate(Errors))
        {
            std::fprintf(stderr, "synthetic layout invalid: %s\n", Errors.front().c_str());
            std::abort();
        }
    }

    FQuarnLayout L;     // linked, without roles
    FQuarnLayout Roled; // with roles, locks and keys
    FQuarnSettings Settings;
    FQuarnGenRequest Request;

private:
    void Set(int32 X, int32 Y, int32 F, EQuarnCellType Type, int32 Owner)
    {
        const int32 I = L.GetCellIndex(X, Y, F);
        // at() throws std::out_of_range when the index falls outside the grid arrays, so a wrong
        // stair or corridor position shows up during construction.
        L.CellTypes.at(I) = static_cast<uint8>(Type);
        L.CellOwners.at(I) = Owner;
    }

    // Id must equal the room's position in L.Rooms, so it is read before the push. Max is
    // exclusive: the second room of a row has Min.X 9 and Max.X 15, and its 36 cells end at column
    // 14.
    void AddRoom(int32 F, int32 I, int32 J)
    {
        FQuarnRoom Room;
        Room.Id = static_cast<int32>(L.Rooms.size());
        Room.Floor = F;
        Room.Min = {Pitch * I, Pitch * J};
        Room.Max = {Pitch * I + RoomSize, Pitch * J + RoomSize};
        for (int32 Y = Room.Min.Y; Y < Room.Max.Y; ++Y)
            for (int32 X = Room.Min.X; X < Room.Max.X; ++X)
            {
                Room.Cells.push_back({X, Y});
                Set(X, Y, F, EQuarnCellType::Room, Room.Id);
            }
        L.Rooms.push_back(Room);
    }

    void Door(int32 F, FIntPoint Cell, EQuarnDirection Side)
    {
        FQuarnDoorway Doorway;
        Doorway.Id = static_cast<int32>(L.Doors.size());
        Doorway.Floor = F;
        Doorway.Cell = Cell;
        Doorway.Side = Side;
        L.Doors.push_back(Doorway);
    }
};

// Built on the first call, which the benchmarks make ahead of their loops, and kept until the
// program ends, so references into it stay valid.
const FSyntheticLayout& Synthetic()
{
    static const FSyntheticLayout Layout;
    return Layout;
}

void SetCounters(benchmark::State& State, const FQuarnLayout& L)
{
    State.counters["rooms"] = static_cast<double>(L.Rooms.size());
    State.counters["cells"] = static_cast<double>(L.CellTypes.size());
    State.counters["locks"] = static_cast<double>(L.LockCount);
}

void BM_BuildRegionGraph(benchmark::State& State)
{
    const FQuarnLayout& L = Synthetic().Roled;
    FQuarnRegionGraph Graph;
    for (auto _ : State)
    {
        L.BuildRegionGraph(Graph);
        benchmark::DoNotOptimize(Graph.NodeCount);
    }
    SetCounters(State, L);
}
BENCHMARK(BM_BuildRegionGraph)->Unit(benchmark::kMicrosecond);

void BM_Validate(benchmark::State& State)
{
    const FQuarnLayout& L = Synthetic().Roled;
    std::vector<FString> Errors;
    for (auto _ : State)
    {
        // Keeps messages of earlier passes from piling up in the reused vector.
        Errors.clear();
        benchmark::DoNotOptimize(L.Validate(Errors));
    }
    SetCounters(State, L);
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMicrosecond);

// Includes copying the layout into a fresh context, as every attempt starts afresh.
void BM_AssignRoles(benchmark::State& State)
{
    const FSyntheticLayout& S = Synthetic();
    for (auto _ : State)
    {
        FQuarnGenContext Context(S.Request, S.Settings, 0);
        // AssignRoles works on the context's layout, so a new copy without roles is needed for
        // each pass.
        Context.Layout = S.L;
        benchmark::DoNotOptimize(Context.AssignRoles());
    }
    // The counters come from Roled because S.L has not been given its locks.
    SetCounters(State, S.Roled);
}
BENCHMARK(BM_AssignRoles)->Unit(benchmark::kMicrosecond);
} // namespace
