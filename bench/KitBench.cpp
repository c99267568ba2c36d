// Speed of kit generation on one core: the corridor search alone, and whole kit
// attempts (GenerateKit on a fresh context) at default and large settings.

#include "Layout/QuarnGenContext.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace
{
FQuarnSettings KitSettings(EQuarnLayoutStyle Style, int32 Floors = 1, int32 Rooms = 0)
{
    FQuarnSettings S;
    S.Style = Style;
    S.Floors = Floors;
    if (Rooms > 0)
    {
        S.MinRoomsPerFloor = S.MaxRoomsPerFloor = Rooms;
    }
    return S;
}

// One kit attempt per iteration, cycling through 16 seeds.
void RunGenerateKit(benchmark::State& State, const FQuarnSettings& Settings)
{
    FQuarnGenRequest Request;
    Request.Settings = Settings;
    int32 Seed = 0;
    int64 Rooms = 0;
    for (auto _ : State)
    {
        Request.Seed = 1000 + (Seed++ % 16);
        FQuarnGenContext Context(Request, Settings, 0);
        benchmark::DoNotOptimize(Context.GenerateKit());
        Rooms += static_cast<int64>(Context.Layout.Rooms.size());
    }
    State.counters["rooms"] = benchmark::Counter(static_cast<double>(Rooms), benchmark::Counter::kAvgIterations);
}

void BM_GenerateKitDefault(benchmark::State& State)
{
    RunGenerateKit(State, KitSettings(static_cast<EQuarnLayoutStyle>(State.range(0))));
}
BENCHMARK(BM_GenerateKitDefault)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_GenerateKitDefaultThreeFloors(benchmark::State& State)
{
    RunGenerateKit(State, KitSettings(static_cast<EQuarnLayoutStyle>(State.range(0)), 3));
}
BENCHMARK(BM_GenerateKitDefaultThreeFloors)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_GenerateKitScatter600Rooms(benchmark::State& State)
{
    RunGenerateKit(State, KitSettings(EQuarnLayoutStyle::Scatter, 1, 600));
}
BENCHMARK(BM_GenerateKitScatter600Rooms)->Unit(benchmark::kMillisecond);

void BM_GenerateKitBsp200RoomsThreeFloors(benchmark::State& State)
{
    RunGenerateKit(State, KitSettings(EQuarnLayoutStyle::BSP, 3, 200));
}
BENCHMARK(BM_GenerateKitBsp200RoomsThreeFloors)->Unit(benchmark::kMillisecond);

void BM_GenerateKitCaves500Rooms(benchmark::State& State)
{
    RunGenerateKit(State, KitSettings(EQuarnLayoutStyle::Caves, 1, 500));
}
BENCHMARK(BM_GenerateKitCaves500Rooms)->Unit(benchmark::kMillisecond);

// A Side x Side floor with two 3 x 3 rooms in opposite corners and, when walled, a
// wall of room cells closing the corner around the second one (up to the grid edge),
// so that the search exhausts the rest of the floor.
struct FRouteBench
{
    FRouteBench(int32 Side, bool bWalled, bool bCaves)
        : Context(Request, Request.Settings, 0)
        , bCaves(bCaves)
    {
        Request.Seed = 77;
        Context.InitGrid(Side, Side, 1);
        Context.AddRoomFromCells(0, {2, 2}, {3, 3});
        Context.AddRoomFromCells(0, {Side - 5, Side - 5}, {3, 3});
        if (bWalled)
        {
            std::vector<FIntPoint> Wall;
            for (int32 I = Side - 7; I < Side; ++I)
            {
                Wall.push_back({I, Side - 7});
                Wall.push_back({Side - 7, I});
            }
            Context.AddRoomFromCells(0, {Side - 7, Side - 7}, {1, 1}, &Wall);
        }
        // A few rooms in the way, so the search has to bend.
        for (int32 I = 1; I < 6; ++I)
        {
            const int32 At = I * Side / 7;
            if (Context.IsAreaFree(0, {At, At - 4}, {4, 8}, 1))
            {
                Context.AddRoomFromCells(0, {At, At - 4}, {4, 8});
            }
        }
        Types = Context.Layout.CellTypes;
        Owners = Context.Layout.CellOwners;
    }

    // Undo the corridor and doorways of the previous run.
    void Reset()
    {
        Context.Layout.CellTypes = Types;
        Context.Layout.CellOwners = Owners;
        Context.Layout.Doors.clear();
        Context.DoorMap.clear();
    }

    FQuarnGenRequest Request;
    FQuarnGenContext Context;
    bool bCaves;
    std::vector<uint8> Types;
    std::vector<int32> Owners;
};

void BM_RouteCorridor(benchmark::State& State)
{
    FRouteBench Bench(static_cast<int32>(State.range(0)), false, State.range(1) != 0);
    for (auto _ : State)
    {
        Bench.Reset();
        benchmark::DoNotOptimize(Bench.Context.RouteCorridor(0, 0, 1, std::nullopt, Bench.bCaves));
    }
}
BENCHMARK(BM_RouteCorridor)->ArgNames({"side", "caves"})->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The worst case: the goal is walled off, so every node of the floor is expanded.
void BM_RouteCorridorUnreachable(benchmark::State& State)
{
    FRouteBench Bench(static_cast<int32>(State.range(0)), true, false);
    for (auto _ : State)
    {
        benchmark::DoNotOptimize(Bench.Context.RouteCorridor(0, 0, 1, std::nullopt, false));
    }
}
BENCHMARK(BM_RouteCorridorUnreachable)->ArgName("side")->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
} // namespace
