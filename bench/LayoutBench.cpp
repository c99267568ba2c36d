// Speed of the layout library's hot primitives on one core.

#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_RandomNext(benchmark::State& State)
{
    // Built outside the loop, so each iteration continues the stream and does not repeat its first
    // draw.
    FQuarnRandom R(12345, 1);
    for (auto _ : State)
    {
        benchmark::DoNotOptimize(R.Next());
    }
}
BENCHMARK(BM_RandomNext);

void BM_RandomNextBelow(benchmark::State& State)
{
    FQuarnRandom R(12345, 1);
    for (auto _ : State)
    {
        benchmark::DoNotOptimize(R.NextBelow(1000));
    }
}
BENCHMARK(BM_RandomNextBelow);

// A grid of the size the largest runs reach: 256 x 256 cells on 3 floors.
FQuarnLayout MakeLargeLayout()
{
    FQuarnLayout L;
    L.GridSize = {256, 256};
    L.Floors = 3;
    const std::size_t Count = 256u * 256u * 3u;
    L.CellTypes.resize(Count);
    L.CellOwners.resize(Count);
    // A fixed pattern keeps the hash input the same in every run: types cycle through 0 to 2 and
    // owners through 0 to 599.
    for (std::size_t I = 0; I < Count; ++I)
    {
        L.CellTypes[I] = static_cast<uint8>(I % 3);
        L.CellOwners[I] = static_cast<int32>(I % 600);
    }
    // Matches the owner values above, so each one is a valid room index. The rooms themselves stay
    // default-constructed.
    L.Rooms.resize(600);
    return L;
}

void BM_ComputeHashLargeGrid(benchmark::State& State)
{
    // Made once before the loop, which leaves only the hash in the measured time.
    const FQuarnLayout L = MakeLargeLayout();
    for (auto _ : State)
    {
        benchmark::DoNotOptimize(L.ComputeHash());
    }
    State.counters["cells"] = static_cast<double>(L.CellTypes.size());
}
BENCHMARK(BM_ComputeHashLargeGrid)->Unit(benchmark::kMillisecond);
} // namespace
