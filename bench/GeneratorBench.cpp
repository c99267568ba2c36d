// Whole generations through the attempt driver: default settings per style, and the
// three large runs of the performance mode (KeyLocks 3).

#include "Layout/QuarnGenerator.h"

#include <benchmark/benchmark.h>

namespace
{
// One benchmark configuration, turned into a fresh request for each seed.
struct FRun
{
    EQuarnLayoutStyle Style;
    int32 Floors;
    int32 RoomsPerFloor; // 0: the defaults
};

// A positive room count sets the minimum and maximum to the same number, so 600 asks for exactly
// 600 rooms per floor. With 0, the default range and lock count stay in force.
FQuarnGenRequest MakeRequest(const FRun& Run, int32 Seed)
{
    FQuarnGenRequest Request;
    Request.Seed = Seed;
    Request.Settings.Style = Run.Style;
    Request.Settings.Floors = Run.Floors;
    if (Run.RoomsPerFloor > 0)
    {
        Request.Settings.MinRoomsPerFloor = Run.RoomsPerFloor;
        Request.Settings.MaxRoomsPerFloor = Run.RoomsPerFloor;
        Request.Settings.KeyLocks = 3;
    }
    return Request;
}

// Cycles through a fixed set of seeds so one lucky seed cannot stand for the style.
void RunGenerations(benchmark::State& State, const FRun& Run, int32 SeedCount)
{
    int64 Attempts = 0, Rooms = 0, Cells = 0, Layouts = 0, Successes = 0;
    int32 Seed = 0;
    for (auto _ : State)
    {
        // Building the request is part of the measured time. With a SeedCount of 4 the seeds run
        // 1000, 1001, 1002, 1003 and then start over.
        const FQuarnLayout Layout = GenerateWithAttempts(MakeRequest(Run, 1000 + Seed));
        Seed = (Seed + 1) % SeedCount;
        // Attempt counts from zero, so a success at the first try adds 1.
        Attempts += Layout.Attempt + 1;
        Rooms += static_cast<int64>(Layout.Rooms.size());
        Cells += static_cast<int64>(Layout.CellTypes.size());
        Successes += Layout.bSuccess ? 1 : 0;
        ++Layouts;
        // Using a value of the result keeps the compiler from discarding the generation.
        benchmark::DoNotOptimize(Layout.LayoutHash);
    }
    // The fallback to 1 avoids a division by zero when the loop never ran. The counters are
    // averages per layout, which makes success a share between 0 and 1.
    const double N = Layouts > 0 ? static_cast<double>(Layouts) : 1.0;
    State.counters["attempts"] = static_cast<double>(Attempts) / N;
    State.counters["rooms"] = static_cast<double>(Rooms) / N;
    State.counters["cells"] = static_cast<double>(Cells) / N;
    State.counters["success"] = static_cast<double>(Successes) / N;
}

void BM_GenerateDefault(benchmark::State& State)
{
    // The first argument is cast straight to the enum, so the registered numbers 0 to 2 depend on
    // its numeric values.
    const FRun Run{static_cast<EQuarnLayoutStyle>(State.range(0)), static_cast<int32>(State.range(1)), 0};
    RunGenerations(State, Run, 16);
}
BENCHMARK(BM_GenerateDefault)
    ->ArgNames({"style", "floors"})
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->Args({0, 3})->Args({1, 3})->Args({2, 3})
    ->Unit(benchmark::kMillisecond);

void BM_GenerateLargeScatter600(benchmark::State& State)
{
    RunGenerations(State, {EQuarnLayoutStyle::Scatter, 1, 600}, 4);
}
BENCHMARK(BM_GenerateLargeScatter600)->Unit(benchmark::kMillisecond);

void BM_GenerateLargeBsp200x3(benchmark::State& State)
{
    RunGenerations(State, {EQuarnLayoutStyle::BSP, 3, 200}, 4);
}
BENCHMARK(BM_GenerateLargeBsp200x3)->Unit(benchmark::kMillisecond);

void BM_GenerateLargeCaves500(benchmark::State& State)
{
    RunGenerations(State, {EQuarnLayoutStyle::Caves, 1, 500}, 4);
}
BENCHMARK(BM_GenerateLargeCaves500)->Unit(benchmark::kMillisecond);
} // namespace
