// Collision queries on a scene of the size a built dungeon reaches: 4,000 boxes.

#include "Physics/PhysicsScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// A fixed little generator: the same scene and queries on every run.
struct FSequence
{
    // Callers that want another stream pass their own seed: 777 for the queries, 99 for the
    // triggers and pawns. BuildScene takes this default, so its walls come from the same stream
    // whenever it runs.
    uint32 State = 12345;
    float Next(float Range)
    {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on. Changing the type to
        // a signed integer would make the overflow undefined.
        State = State * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the quotient runs
        // from 0 up to but not including 1. A State of 0x80000000 gives 8388608 / 16777216 = 0.5,
        // or 8000 for a Range of 16000.
        return static_cast<float>(State >> 8) / 16777216.0f * Range;
    }
};

// Must match the floor grid in BuildScene, 40 tiles x 400 and 50 tiles x 320, both 16000, so that
// random positions land above a tile.
constexpr float Extent = 16000.0f; // a 160 m square

// 2,000 floor tiles of 400 x 320 (top at z = 0) and 2,000 walls 300 high standing on
// them, each its own body as the dungeon's instanced pieces are.
void BuildScene(FPhysicsScene& Scene)
{
    // One descriptor serves both loops, so a field set for the tiles carries over to the walls
    // unless it is written again.
    FPhysicsBodyDesc D;
    for (int32 Y = 0; Y < 50; ++Y)
    {
        for (int32 X = 0; X < 40; ++X)
        {
            D.Geometry = FBodyGeometry::Box({200, 160, 10});
            // Box sizes are half extents, so the centre sits half a tile in: tile (0, 0) covers 0
            // to 400 by 0 to 320, from z = -20 to 0.
            D.Transform = FTransform(FVector(X * 400.0f + 200.0f, Y * 320.0f + 160.0f, -10.0f));
            D.UserHandle = 1;
            Scene.AddBody(D);
        }
    }
    FSequence R;
    for (int32 I = 0; I < 2000; ++I)
    {
        const bool bAlongX = (I & 1) != 0;
        // Odd indices run along X and even ones along Y, 1,000 of each, 400 long and 20 thick.
        D.Geometry = FBodyGeometry::Box(bAlongX ? FVector(200, 10, 150) : FVector(10, 200, 150));
        D.Transform = FTransform(FVector(R.Next(Extent), R.Next(Extent), 150.0f));
        D.UserHandle = 2;
        Scene.AddBody(D);
    }
}

struct FQuery
{
    FVector Start, End;
};

// The sequence is reseeded on entry, so calls with the same Count give the same start points and
// headings, and Length alone changes the ends. A Length of 0 makes End equal Start, which suits
// callers that need just a point.
std::vector<FQuery> HorizontalQueries(int32 Count, float Length)
{
    FSequence R{777};
    std::vector<FQuery> Out;
    for (int32 I = 0; I < Count; ++I)
    {
        const FVector Start(R.Next(Extent), R.Next(Extent), 100.0f);
        // A heading in radians, from 0 to a full turn of 2 pi.
        const float A = R.Next(6.2831853f);
        Out.push_back({Start, Start + FVector(std::cos(A), std::sin(A), 0.0f) * Length});
    }
    return Out;
}

// Builds the scene on the first call and hands out the same one afterwards. The benchmarks call it
// before their timing loops, so the build is not measured, and they bind it as const because a
// change would carry over into later benchmarks.
FPhysicsScene& SharedScene()
{
    static FPhysicsScene Scene;
    static bool bBuilt = false;
    if (!bBuilt)
    {
        BuildScene(Scene);
        bBuilt = true;
    }
    return Scene;
}

void BM_Build4000Boxes(benchmark::State& State)
{
    for (auto _ : State)
    {
        // Declared inside the loop, so the scene's destruction is timed along with the build.
        FPhysicsScene Scene;
        BuildScene(Scene);
        benchmark::DoNotOptimize(Scene.GetBodyCount());
    }
}
BENCHMARK(BM_Build4000Boxes)->Unit(benchmark::kMillisecond);

// 1,000 visibility traces of 2,000 units in random directions.
void BM_LineTraces1000(benchmark::State& State)
{
    const FPhysicsScene& Scene = SharedScene();
    const std::vector<FQuery> Queries = HorizontalQueries(1000, 2000.0f);
    int64 Hits = 0;
    for (auto _ : State)
    {
        for (const FQuery& Q : Queries)
        {
            FPhysicsHit Hit;
            Hits += Scene.LineTraceSingleByChannel(Hit, Q.Start, Q.End, ECollisionChannel::Visibility) ? 1 : 0;
        }
    }
    // kAvgIterations divides the total by the iteration count, giving the hits per pass of 1,000
    // traces. The queries are fixed, so a different figure means the trace results changed, not
    // just their speed.
    State.counters["hits"] = benchmark::Counter(static_cast<double>(Hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LineTraces1000)->Unit(benchmark::kMicrosecond);

// 1,000 floor checks: short traces straight down.
void BM_FloorTraces1000(benchmark::State& State)
{
    const FPhysicsScene& Scene = SharedScene();
    std::vector<FQuery> Queries = HorizontalQueries(1000, 0.0f);
    for (FQuery& Q : Queries)
    {
        Q.Start.Z = 120.0f;
        // From 120 down to -200, through the tile's top at 0 and its bottom at -20. Start.Z has to
        // be set first because End is derived from it.
        Q.End = Q.Start - FVector(0, 0, 320.0f);
    }
    for (auto _ : State)
    {
        for (const FQuery& Q : Queries)
        {
            FPhysicsHit Hit;
            benchmark::DoNotOptimize(
                Scene.LineTraceSingleByChannel(Hit, Q.Start, Q.End, ECollisionChannel::Visibility));
        }
    }
}
BENCHMARK(BM_FloorTraces1000)->Unit(benchmark::kMicrosecond);

// 1,000 free-distance probes: a walking capsule swept 300 ahead.
void BM_CapsuleSweeps1000(benchmark::State& State)
{
    const FPhysicsScene& Scene = SharedScene();
    std::vector<FQuery> Queries = HorizontalQueries(1000, 300.0f);
    const FCollisionShape Capsule = FCollisionShape::MakeCapsule(38.0f, 82.0f);
    for (auto _ : State)
    {
        // Taken by value so that the height change below stays out of the stored queries.
        for (FQuery Q : Queries)
        {
            // With a half height of 82, a centre at 102 leaves the capsule's lower end 20 above
            // the floor, so the sweep meets walls rather than tiles.
            Q.Start.Z = Q.End.Z = 102.0f;
            FPhysicsHit Hit;
            benchmark::DoNotOptimize(
                Scene.SweepSingleByChannel(Hit, Q.Start, Q.End, FQuat::Identity, ECollisionChannel::Pawn, Capsule));
        }
    }
}
BENCHMARK(BM_CapsuleSweeps1000)->Unit(benchmark::kMicrosecond);

// 1,000 focus searches: a sphere of 360 against every object type.
void BM_SphereOverlaps1000(benchmark::State& State)
{
    const FPhysicsScene& Scene = SharedScene();
    const std::vector<FQuery> Queries = HorizontalQueries(1000, 0.0f);
    const FCollisionShape Sphere = FCollisionShape::MakeSphere(360.0f);
    // Kept outside the loop so that its storage can be reused between queries.
    std::vector<FPhysicsOverlap> Overlaps;
    int64 Found = 0;
    for (auto _ : State)
    {
        for (const FQuery& Q : Queries)
        {
            Scene.OverlapMultiByObjectType(Overlaps, Q.Start, FQuat::Identity,
                                           FCollisionObjectQueryParams::AllObjects(), Sphere);
            Found += static_cast<int64>(Overlaps.size());
        }
    }
    State.counters["found"] = benchmark::Counter(static_cast<double>(Found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SphereOverlaps1000)->Unit(benchmark::kMicrosecond);

// One frame of four players walking among 200 pickup triggers: move, then overlaps.
void BM_MoveAndUpdateOverlaps(benchmark::State& State)
{
    // A scene of its own, because this benchmark adds and moves bodies, which would alter the
    // shared one for the others.
    FPhysicsScene Scene;
    BuildScene(Scene);
    FSequence R{99};
    FPhysicsBodyDesc Trigger;
    Trigger.Geometry = FBodyGeometry::Sphere(110.0f);
    Trigger.Profile = FCollisionProfile::OverlapAllDynamic();
    Trigger.bGenerateOverlapEvents = true;
    for (int32 I = 0; I < 200; ++I)
    {
        // The centre height equals the radius of 110, so the sphere just touches the floor.
        Trigger.Transform = FTransform(FVector(R.Next(Extent), R.Next(Extent), 110.0f));
        Scene.AddBody(Trigger);
    }
    std::vector<FPhysicsBodyId> Pawns;
    FPhysicsBodyDesc Pawn;
    Pawn.Geometry = FBodyGeometry::Capsule(38.0f, 92.0f);
    Pawn.Profile = FCollisionProfile::Pawn();
    Pawn.Mobility = EBodyMobility::Movable;
    Pawn.bGenerateOverlapEvents = true;
    for (int32 I = 0; I < 4; ++I)
    {
        // A half height of 92 at 94 keeps the pawn 2 above the floor. The random X and Y last
        // until the first iteration moves it.
        Pawn.Transform = FTransform(FVector(R.Next(Extent), R.Next(Extent), 94.0f));
        Pawns.push_back(Scene.AddBody(Pawn));
    }
    std::vector<FOverlapEvent> Events;
    float T = 0.0f;
    for (auto _ : State)
    {
        T += 1.0f;
        for (std::size_t I = 0; I < Pawns.size(); ++I)
        {
            // Pawns advance 7 units per iteration, start 3000 apart and wrap at the edge. At T = 1
            // pawn 2 stands at X = 6007, Y = 8000; pawn 3 reaches 16000 at T = 1000 and returns to
            // 0.
            const float X = std::fmod(T * 7.0f + static_cast<float>(I) * 3000.0f, Extent);
            Scene.MoveBody(Pawns[I], FTransform(FVector(X, 4000.0f + static_cast<float>(I) * 2000.0f, 94.0f)));
        }
        Events.clear();
        // Runs after the four moves, so one update covers the whole frame.
        Scene.UpdateOverlaps(Events);
        benchmark::DoNotOptimize(Events.size());
    }
}
BENCHMARK(BM_MoveAndUpdateOverlaps)->Unit(benchmark::kMicrosecond);
} // namespace
