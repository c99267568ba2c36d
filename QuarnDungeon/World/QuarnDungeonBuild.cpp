// The world build and its tear-down.
//
// PLACEHOLDER: the time-sliced build (queueing, ordering, the pump, spawning queued
// jobs, moving players, navigation bounds, ambience) is not written yet. Until then a
// build queues nothing and finishes at once, so the generation lifecycle runs end to
// end: FinishBuild sets the built state, releases held pawns, refreshes the views and
// broadcasts OnDungeonBuilt. The tear-down below is complete except for unloading
// streamed room levels.

#include "World/QuarnDungeon.h"

#include "Core/PlatformTime.h"

void AQuarnDungeon::BuildLayout()
{
    InstanceBatches.clear();
    SpawnQueue.clear();
    NextSpawnJob = 0;
    SpawnPoints.clear();
    // PLACEHOLDER: kit geometry or template rooms, then actor placement, then the
    // ordering by distance from the start point.
    TotalBuildWork = 0;
    BuildWorkDone = 0;
}

bool AQuarnDungeon::PumpBuildQueue(double BudgetSeconds)
{
    // PLACEHOLDER: nothing is ever queued yet.
    (void)BudgetSeconds;
    return true;
}

void AQuarnDungeon::FinishBuild()
{
    bBuilt = true;
    bGenerating = false;
    InstanceBatches.clear();
    SpawnQueue.clear();
    BuildWorkDone = TotalBuildWork;
    NextSpawnJob = 0;

    ApplyView();

    const UWorld* World = GetWorld();
    if (World && World->IsGameWorld())
    {
        // PLACEHOLDER: players to their start points (authority, bMovePlayersToStart)
        // before the release; navigation bounds, map bounds and ambience after it.
        HoldPawns(false);
        UpdateNavBounds();
        RegisterMapBounds();
    }

    UpdateDebugLines();
    OnDungeonBuilt.Broadcast(this);
}

void AQuarnDungeon::UpdateNavBounds()
{
    // Seam for the navigation module: there is no navigation system yet, and the
    // update acts only when the world has one.
}

void AQuarnDungeon::DestroyBuiltWorld()
{
    // In play with bAsyncBuild, once begin play is over, the old build is hidden now
    // and destroyed over later frames; otherwise it goes at once.
    const UWorld* World = GetWorld();
    const bool bDeferred = World && World->IsGameWorld() && bAsyncBuild && HasActorBegunPlay();

    for (AActor* Actor : SpawnedActors)
    {
        if (!IsValid(Actor) || Actor->IsPendingKillPending())
        {
            continue;
        }
        if (bDeferred)
        {
            // A hidden leftover must not be touched any more (an old key collected
            // after a reroll): it loses its collision too.
            Actor->SetActorHiddenInGame(true);
            Actor->SetActorEnableCollision(false);
            Actor->SetActorTickEnabled(false);
            PendingDestroyActors.emplace_back(Actor);
        }
        else
        {
            Actor->Destroy(false, true);
        }
    }
    SpawnedActors.clear();

    for (UHierarchicalInstancedStaticMeshComponent* Instancer : InstancerList)
    {
        if (!IsValid(Instancer))
        {
            continue;
        }
        if (bDeferred)
        {
            Instancer->SetVisibility(false, true);
            Instancer->SetCollisionEnabled(ECollisionEnabled::NoCollision);
            PendingDestroyComps.push_back(Instancer);
        }
        else
        {
            Instancer->DestroyComponent();
        }
    }
    InstancerList.clear();

    InstancerFloors.clear();
    InstancerMap.clear();
    InstanceBatches.clear();
    SpawnQueue.clear();
    NextSpawnJob = 0;

    // PLACEHOLDER: unload and remove the streamed room levels named "<dungeon>_Room".

    PawnRooms.clear();
    CutawayHiddenActors.clear();
    ExplodedBaseLocations.clear();
    SpawnPoints.clear();
    VisitedRooms.clear();
    bBossSoundPlayed = false;
    bBuilt = false;
    if (DebugLines)
    {
        DebugLines->Flush();
    }
}

void AQuarnDungeon::ProcessPendingDestroys(double BudgetSeconds)
{
    const uint64 Start = FPlatformTime::Cycles64();
    const auto OverBudget = [Start, BudgetSeconds]()
    { return FPlatformTime::ToSeconds64(FPlatformTime::Cycles64() - Start) > BudgetSeconds; };

    // Newest leftovers first.
    while (!PendingDestroyComps.empty())
    {
        UHierarchicalInstancedStaticMeshComponent* Instancer = PendingDestroyComps.back();
        PendingDestroyComps.pop_back();
        if (IsValid(Instancer))
        {
            Instancer->DestroyComponent();
        }
        if (OverBudget())
        {
            return;
        }
    }
    while (!PendingDestroyActors.empty())
    {
        AActor* Actor = PendingDestroyActors.back().Get();
        PendingDestroyActors.pop_back();
        if (Actor)
        {
            Actor->Destroy(false, true);
        }
        if (OverBudget())
        {
            return;
        }
    }
}
