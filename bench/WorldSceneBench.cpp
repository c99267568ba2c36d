// Gathering the render scene of a dungeon-sized world every frame: 20 instanced
// components of 500 instances each, 200 single meshes and 64 lamps. The world does not
// change between frames, so this is the steady per-frame cost of the bridge.
// Run: build/release/bench/EngineRenderBridgeBench

#include "Game/GameFramework.h"
#include "Game/WorldScene.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"
#include "World/World.h"
#include "World/WorldModule.h"

#include <benchmark/benchmark.h>

namespace
{
// Sets up the world once outside the timing, then gathers it repeatedly into the same scene. Setup
// follows a fixed order: classes are registered before objects are created, and components are
// configured and made root before they are registered.
void BM_GatherDungeonSizedWorld(benchmark::State& State)
{
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    UWorld* World = UWorld::CreateWorld(EWorldType::Game, FName("BenchWorld"));
    UStaticMesh* Mesh = NewObject<UStaticMesh>(nullptr, nullptr, FName("Tile"));
    FMeshPart Part;
    Part.Min = FVector(-200, -200, -10);
    Part.Max = FVector(200, 200, 0);
    Mesh->Parts.push_back(Part);
    // Called once the part is in place, since the mesh is built from Parts.
    Mesh->Build();
    for (int32 Index = 0; Index < 20; ++Index)
    {
        AActor* Actor = World->SpawnActor<AActor>();
        auto* Tiles = NewObject<UHierarchicalInstancedStaticMeshComponent>(Actor);
        Tiles->SetStaticMesh(Mesh);
        Tiles->SetCollisionEnabled(ECollisionEnabled::NoCollision);
        Actor->SetRootComponent(Tiles);
        Tiles->RegisterComponent();
        std::vector<FTransform> Transforms;
        for (int32 Instance = 0; Instance < 500; ++Instance)
        {
            // 25 columns by 20 rows at a spacing of 400, the width of the tile mesh: instance 26
            // lands at (400, 400). The 20 actors share these positions, so their tiles coincide.
            Transforms.emplace_back(FVector(float(Instance % 25) * 400.0f, float(Instance / 25) * 400.0f, 0.0f));
        }
        Tiles->AddInstances(Transforms, false);
    }
    for (int32 Index = 0; Index < 200; ++Index)
    {
        AActor* Actor = World->SpawnActor<AActor>();
        auto* Single = NewObject<UStaticMeshComponent>(Actor);
        Single->SetStaticMesh(Mesh);
        Single->SetCollisionEnabled(ECollisionEnabled::NoCollision);
        Actor->SetRootComponent(Single);
        Single->RegisterComponent();
    }
    for (int32 Index = 0; Index < 64; ++Index)
    {
        World->SpawnActor<APointLight>(APointLight::StaticClass(), FVector(float(Index) * 300.0f, 0, 200), FRotator());
    }
    // Gatherer and scene outlive the iterations, so whatever they retain from one frame is there
    // for the next, as in a running game.
    FWorldSceneGatherer Gatherer;
    FRenderScene Scene;
    for (auto _ : State)
    {
        Gatherer.Gather(World, FRenderView(), Scene);
        benchmark::DoNotOptimize(Scene.Meshes.data());
    }
    State.counters["draws"] = double(Scene.Meshes.size());
    // The world goes first, while the mesh its components refer to still exists. The mesh was
    // created outside the world, so it is marked separately, and the purge then frees what is
    // pending.
    World->DestroyWorld();
    Mesh->MarkPendingKill();
    PurgePendingKillObjects();
}
BENCHMARK(BM_GatherDungeonSizedWorld)->Unit(benchmark::kMicrosecond);
} // namespace

// Supplies main(), which parses the command line and runs the registered benchmarks.
BENCHMARK_MAIN();
