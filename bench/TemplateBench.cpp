// Speed of room-template generation on one core: single attempts (placement and grid
// only) and whole generations through the attempt driver, at the default room counts
// and at large ones.

#include "Layout/QuarnGenerator.h"

#include <benchmark/benchmark.h>

namespace
{
using D = EQuarnDirection;

FQuarnDoorSocket Sock(int32 X, int32 Y, int32 Z, D Side)
{
    FQuarnDoorSocket S;
    S.Cell = {X, Y, Z};
    S.Side = Side;
    return S;
}

FQuarnTemplateInfo Template(const char* Name, FIntVector Size, std::vector<FQuarnDoorSocket> Sockets)
{
    FQuarnTemplateInfo T;
    T.Name = Name;
    T.Size = Size;
    T.Sockets = std::move(Sockets);
    return T;
}

// One ground-level socket in the middle of each side. For 5 x 3 they are (4, 1), (2, 2), (0, 1)
// and (2, 0). The integer halves are true middles because the sizes used here are odd.
std::vector<FQuarnDoorSocket> MidSockets(int32 SX, int32 SY)
{
    return {Sock(SX - 1, SY / 2, 0, D::PosX), Sock(SX / 2, SY - 1, 0, D::PosY), Sock(0, SY / 2, 0, D::NegX),
            Sock(SX / 2, 0, 0, D::NegY)};
}

// A small set of the usual kind: halls, a gallery, a two-level stair hall, a boss room.
std::vector<FQuarnTemplateInfo> RoomSet()
{
    FQuarnTemplateInfo Hall = Template("Hall", {3, 3, 1}, MidSockets(3, 3));
    Hall.bCanBeStart = true;
    FQuarnTemplateInfo Gallery = Template("Gallery", {5, 3, 1}, MidSockets(5, 3));
    // The lower level opens along X and the upper level along Y, so entering by one pair of doors
    // and leaving by the other changes floor.
    FQuarnTemplateInfo Stair = Template("Stair", {3, 3, 2}, {Sock(2, 1, 0, D::PosX), Sock(0, 1, 0, D::NegX),
                                                             Sock(1, 2, 1, D::PosY), Sock(1, 0, 1, D::NegY)});
    Stair.Weight = 300;
    FQuarnTemplateInfo Boss = Template("Throne", {5, 5, 1}, MidSockets(5, 5));
    Boss.bCanBeBoss = true;
    // Caps the set's one boss-capable template at a single use per layout.
    Boss.MaxCount = 1;
    return {Hall, Gallery, Stair, Boss};
}

// Rooms of 0 keeps the default room counts, path share and lock count, and a positive value sets
// minimum and maximum alike, so the generator has no range to choose from. Floors and Seed apply
// in both cases.
FQuarnGenRequest MakeRequest(int32 Rooms, int32 Floors, int32 Seed)
{
    FQuarnGenRequest Request;
    Request.Seed = Seed;
    Request.Settings.Mode = EQuarnMode::RoomTemplates;
    Request.Settings.Floors = Floors;
    if (Rooms > 0)
    {
        Request.Settings.MinTemplateRooms = Request.Settings.MaxTemplateRooms = Rooms;
        Request.Settings.CriticalPathShare = 0.2f;
        Request.Settings.KeyLocks = 3;
    }
    Request.Templates = RoomSet();
    return Request;
}

// One room-template attempt per iteration (no roles or validation), cycling through 16
// seeds.
void BM_TemplateAttempt(benchmark::State& State)
{
    const int32 Rooms = static_cast<int32>(State.range(0));
    const int32 Floors = static_cast<int32>(State.range(1));
    int32 Seed = 0;
    int64 Placed = 0, Successes = 0, Attempts = 0;
    for (auto _ : State)
    {
        // Seeds run from 1000 to 1015 and start over, so averages cover the same mix once
        // iterations are many. Building the request, its templates included, is part of the timed
        // work.
        const FQuarnGenRequest Request = MakeRequest(Rooms, Floors, 1000 + (Seed++ % 16));
        FQuarnGenContext Context(Request, Request.Settings, 0);
        const bool bOk = Context.GenerateFromTemplates();
        benchmark::DoNotOptimize(bOk);
        // Rooms of failed attempts count as well, so the average can lie below the requested
        // number when success is under 1.
        Placed += static_cast<int64>(Context.Layout.Rooms.size());
        Successes += bOk ? 1 : 0;
        ++Attempts;
    }
    // Avoids dividing by zero if the loop body has not run.
    const double N = Attempts > 0 ? static_cast<double>(Attempts) : 1.0;
    State.counters["rooms"] = static_cast<double>(Placed) / N;
    State.counters["success"] = static_cast<double>(Successes) / N;
}
// The first pair, {0, 1}, measures the default room counts on one floor; the others fix the count.
BENCHMARK(BM_TemplateAttempt)
    ->ArgNames({"rooms", "floors"})
    ->Args({0, 1})->Args({200, 3})->Args({1000, 4})->Args({4000, 16})
    ->Unit(benchmark::kMillisecond);

// Whole generations: attempts, links, roles, validation and the hash.
void BM_GenerateTemplates(benchmark::State& State)
{
    const int32 Rooms = static_cast<int32>(State.range(0));
    const int32 Floors = static_cast<int32>(State.range(1));
    int32 Seed = 0;
    int64 Attempts = 0, Placed = 0, Successes = 0, Layouts = 0;
    for (auto _ : State)
    {
        // Unlike BM_TemplateAttempt, one iteration here may hold several attempts, so its time
        // depends on how often the seeds need a retry.
        const FQuarnLayout Layout = GenerateWithAttempts(MakeRequest(Rooms, Floors, 1000 + (Seed++ % 16)));
        benchmark::DoNotOptimize(Layout.LayoutHash);
        // Attempt counts from zero: a layout finished on its third try has Attempt 2 and adds 3.
        Attempts += Layout.Attempt + 1;
        Placed += static_cast<int64>(Layout.Rooms.size());
        Successes += Layout.bSuccess ? 1 : 0;
        ++Layouts;
    }
    const double N = Layouts > 0 ? static_cast<double>(Layouts) : 1.0;
    State.counters["attempts"] = static_cast<double>(Attempts) / N;
    State.counters["rooms"] = static_cast<double>(Placed) / N;
    State.counters["success"] = static_cast<double>(Successes) / N;
}
// The 0-room pairs compare default settings on one and three floors.
BENCHMARK(BM_GenerateTemplates)
    ->ArgNames({"rooms", "floors"})
    ->Args({0, 1})->Args({0, 3})->Args({200, 3})->Args({4000, 16})
    ->Unit(benchmark::kMillisecond);
} // namespace
