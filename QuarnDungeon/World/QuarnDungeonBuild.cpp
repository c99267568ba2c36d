// The world build and its tear-down: the queue of mesh instances and spawns that the
// producers fill, its order (nearest the start room first), the pump that works it
// off within a time budget, spawning one queued actor, the end of a build, and the
// tear-down of the previous build at once or over later frames.

#include "World/QuarnBuildQueue.h"

#include "Core/Format.h"
#include "Core/PlatformTime.h"
#include "Object/PropertyType.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnTheme.h"
#include "World/LevelStreaming.h"
#include "World/NavigationSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
// At most this many instances go to an instancer in one call, so batches take turns
// and the time check runs often.
constexpr int32 InstancesPerTurn = 96;

// Times a budget from the moment it is made, on the platform's high-resolution
// counter.
class FBudgetTimer
{
public:
    // The clock starts in the constructor, so make the timer right before the work it should
    // measure.
    explicit FBudgetTimer(double InBudgetSeconds) : Start(FPlatformTime::Cycles64()), BudgetSeconds(InBudgetSeconds) {}

    // The budget is soft. Both users ask after a step is done, so even a budget of zero gets one
    // step done per call, and a slow step can overrun the budget.
    bool IsOver() const { return FPlatformTime::ToSeconds64(FPlatformTime::Cycles64() - Start) > BudgetSeconds; }

private:
    uint64 Start;
    double BudgetSeconds;
};

// The door's and key's state comes with their classes; until a class reflects the
// field, setting it does nothing.
template <class T>
void SetReflectedField(UObject* Object, const char* Name, const T& Value)
{
    // The type must match exactly as well as the name, because the value is written through a raw
    // cast pointer. A field of the same name but another type is left untouched.
    const FProperty* Property = Object->GetClass()->FindPropertyByName(FName(Name));
    if (Property && &Property->GetType() == &TypeOf<T>())
    {
        *static_cast<T*>(Property->GetValuePtr(Object)) = Value;
    }
}

bool ContainsIgnoringCase(const FString& Text, const FString& Part)
{
    // Folds ASCII letters only: 'R' (82) becomes 82 - 65 + 97 = 114, which is 'r'. Other bytes
    // pass unchanged.
    const auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
    const auto It = std::search(Text.begin(), Text.end(), Part.begin(), Part.end(),
                                [&Lower](char A, char B) { return Lower(A) == Lower(B); });
    // An empty Part counts as contained. It needs its own test because a search in an empty Text
    // returns end() even then.
    return It != Text.end() || Part.empty();
}
} // namespace

// Start must be in the same space as the queued transforms, which is relative to the dungeon
// actor. The batches keep their own order and only the transforms inside them are sorted, since
// the pump visits the batches in turn anyway.
void OrderBuildQueue(std::vector<FQuarnInstanceBatch>& Batches, std::vector<FQuarnSpawnJob>& Jobs,
                     const FVector& Start)
{
    // A NaN distance (from a broken transform) sorts last, keeping the order total.
    const auto Key = [](float Distance) { return std::isnan(Distance) ? INFINITY : Distance; };
    for (FQuarnInstanceBatch& Batch : Batches)
    {
        // Squared distances order the same way as real ones, so no root is needed. The sort is
        // stable, so equally distant instances stay in the order they were queued.
        std::stable_sort(Batch.Transforms.begin(), Batch.Transforms.end(),
                         [&Start, &Key](const FTransform& A, const FTransform& B) {
                             return Key(FVector::DistSquared(A.GetTranslation(), Start)) <
                                    Key(FVector::DistSquared(B.GetTranslation(), Start));
                         });
    }
    for (FQuarnSpawnJob& Job : Jobs)
    {
        // Priority is the plain distance, and a smaller value spawns sooner. A job offset by (300,
        // 400, 0) from the start has a squared distance of 250000 and gets priority 500.
        Job.Priority = std::sqrt(FVector::DistSquared(Job.Transform.GetTranslation(), Start));
    }
    std::stable_sort(Jobs.begin(), Jobs.end(), [&Key](const FQuarnSpawnJob& A, const FQuarnSpawnJob& B)
                     { return Key(A.Priority) < Key(B.Priority); });
}

// One unit per instance plus one per spawn job, the same units by which the pump raises
// BuildWorkDone. Two batches of 100 and 50 instances with 7 jobs give 157.
int32 CountBuildWork(const std::vector<FQuarnInstanceBatch>& Batches, const std::vector<FQuarnSpawnJob>& Jobs)
{
    int64 Work = static_cast<int64>(Jobs.size());
    for (const FQuarnInstanceBatch& Batch : Batches)
    {
        Work += static_cast<int64>(Batch.Transforms.size());
    }
    // The sum is kept in 64 bits and capped, so a huge queue cannot wrap to a negative total.
    return static_cast<int32>(std::min<int64>(Work, INT32_MAX));
}

// Fills and orders the queues but spawns no queued actor; PumpBuildQueue does that afterwards. The
// old queues are emptied first, because the producers append to them.
void AQuarnDungeon::BuildLayout()
{
    InstanceBatches.clear();
    SpawnQueue.clear();
    NextSpawnJob = 0;
    SpawnPoints.clear();

    if (NetState.Settings.Mode == EQuarnMode::Kit)
    {
        QueueKitGeometry();
    }
    else
    {
        BuildTemplateRooms();
    }
    QueueActors();

    // Nearest the start room first, so the player's surroundings appear first.
    FVector Start = FVector::ZeroVector;
    // With no valid start room, Start stays at the dungeon's own origin and the order is measured
    // from there.
    if (Layout.StartRoom >= 0 && static_cast<std::size_t>(Layout.StartRoom) < Layout.Rooms.size())
    {
        // Queued transforms are relative to the dungeon, so the room centre is brought into that
        // space before distances are compared.
        Start = GetActorTransform().InverseTransformPosition(GetRoomCenter(Layout.StartRoom));
    }
    OrderBuildQueue(InstanceBatches, SpawnQueue, Start);
    // Counted once all producers have run, so the total covers the whole build and progress can be
    // read against it.
    TotalBuildWork = CountBuildWork(InstanceBatches, SpawnQueue);
    BuildWorkDone = 0;
}

// Transform is relative to the dungeon, as the instancer hangs on Root. The instance is only
// queued here, while its instancer is created and registered at once if none exists yet. A null
// mesh is ignored.
void AQuarnDungeon::AddMeshInstance(UStaticMesh* Mesh, const FTransform& Transform, int32 Floor, bool bCollision)
{
    if (!Mesh)
    {
        return;
    }
    UHierarchicalInstancedStaticMeshComponent* Instancer = GetOrCreateInstancer(Mesh, Floor, bCollision);
    if (!Instancer)
    {
        return;
    }
    // Newest batches are the likeliest to match.
    for (auto It = InstanceBatches.rbegin(); It != InstanceBatches.rend(); ++It)
    {
        // Keeping one batch per instancer lets the pump treat the end of a batch as the end of
        // that instancer, and so build its tree once.
        if (It->Instancer == Instancer)
        {
            It->Transforms.push_back(Transform);
            return;
        }
    }
    FQuarnInstanceBatch Batch;
    Batch.Instancer = Instancer;
    Batch.Transforms.push_back(Transform);
    InstanceBatches.push_back(std::move(Batch));
}

UHierarchicalInstancedStaticMeshComponent* AQuarnDungeon::GetOrCreateInstancer(UStaticMesh* Mesh, int32 Floor,
                                                                                bool bCollision)
{
    // Floor and collision share one number: floor 3 gives 6 with collision and 7 without, floor 0
    // gives 0 and 1. The same mesh on two floors therefore gets two instancers, which lets a floor
    // be hidden on its own.
    const FQuarnInstancerKey Key(Mesh, Floor * 2 + (bCollision ? 0 : 1));
    // A mapped component that is no longer valid is not reused; a new one takes its place in the
    // map below.
    if (const auto It = InstancerMap.find(Key); It != InstancerMap.end() && IsValid(It->second))
    {
        return It->second;
    }

    UHierarchicalInstancedStaticMeshComponent* Instancer = NewObject<UHierarchicalInstancedStaticMeshComponent>(this);
    Instancer->SetStaticMesh(Mesh);
    Instancer->SetMobility(EComponentMobility::Static);
    // The pump rebuilds the cluster tree once, when the batch is complete.
    Instancer->bAutoRebuildTreeOnInstanceChanges = false;
    if (bCollision)
    {
        Instancer->SetCollisionProfileName(FName("BlockAll"));
    }
    else
    {
        Instancer->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    }
    // Meshes without collision are kept out of navigation too, so decoration does not shape the
    // nav mesh.
    Instancer->SetCanEverAffectNavigation(bCollision);
    Instancer->AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform);
    // An instancer made while the view is cut away must start hidden, or it would show up in the
    // middle of a build. With HideAboveFloor at 1, floors 2 and up are hidden; a negative value
    // turns the floor cut off.
    if ((HideAboveFloor >= 0 && Floor > HideAboveFloor) || (bHideCeilings && IsCeilingMesh(Mesh)))
    {
        Instancer->SetVisibility(false, true);
    }
    // Registered last, so the component enters the world with its mesh, mobility, collision and
    // attachment already set.
    Instancer->RegisterComponent();

    InstancerMap[Key] = Instancer;
    InstancerList.push_back(Instancer);
    // InstancerFloors runs parallel to InstancerList: entry i is the floor of instancer i. Add to
    // both and clear both together.
    InstancerFloors.push_back(Floor);
    return Instancer;
}

// Appends one job, with Transform relative to the dungeon. The meaning of Index depends on the
// class: for a door it is a position in Layout.Doors, for a key it is the lock id itself. A null
// class queues nothing.
void AQuarnDungeon::QueueSpawn(EQuarnSpawnKind Kind, UClass* ActorClass, const FTransform& Transform, int32 RoomId,
                               int32 Index, bool bServerOnly)
{
    if (!ActorClass)
    {
        return;
    }
    FQuarnSpawnJob Job;
    Job.Kind = Kind;
    Job.ActorClass = ActorClass;
    Job.Transform = Transform;
    Job.RoomId = RoomId;
    Job.Index = Index;
    Job.bServerOnly = bServerOnly;
    SpawnQueue.push_back(std::move(Job));
}

// Returns true once nothing is left and false when time ran out, so it is called again until it
// returns true. Progress lives in Batch.Next and NextSpawnJob, which lets the next call resume. If
// time runs out just as the last instances go in, the result is false even with no spawns queued,
// and the next call returns true.
bool AQuarnDungeon::PumpBuildQueue(double BudgetSeconds)
{
    const FBudgetTimer Timer(BudgetSeconds);
    const UWorld* World = GetWorld();
    // Outside a game world the tree is built before the call returns, so the meshes are complete
    // straight away. In play it may be built in the background to avoid a hitch.
    const bool bAsyncTree = !World || World->IsGameWorld();

    // Instances: batches take turns until none has anything left.
    bool bPassDidWork = true;
    while (bPassDidWork)
    {
        bPassDidWork = false;
        for (std::size_t I = 0; I < InstanceBatches.size(); ++I)
        {
            FQuarnInstanceBatch& Batch = InstanceBatches[I];
            const int32 Count = static_cast<int32>(Batch.Transforms.size());
            // A batch whose instancer has gone is skipped and does not count as work. Otherwise
            // the outer loop would never see an idle pass and would not end.
            if (Batch.Next >= Count || !IsValid(Batch.Instancer))
            {
                continue;
            }
            // A batch of 200 goes in as 96, 96 and 8 over three passes, with the other batches
            // served in between.
            const int32 Take = std::min(Count - Batch.Next, InstancesPerTurn);
            const std::vector<FTransform> Slice(Batch.Transforms.begin() + Batch.Next,
                                                Batch.Transforms.begin() + Batch.Next + Take);
            Batch.Instancer->AddInstances(Slice, false);
            Batch.Next += Take;
            BuildWorkDone += Take;
            bPassDidWork = true;
            if (Batch.Next >= Count)
            {
                // Automatic rebuilds are off for these instancers, so this call is what brings the
                // tree up to date with the added instances.
                Batch.Instancer->BuildTreeIfOutdated(bAsyncTree, true);
            }
            if (Timer.IsOver())
            {
                return false;
            }
        }
    }

    // Spawns, one per step, only once every batch is complete.
    while (NextSpawnJob >= 0 && static_cast<std::size_t>(NextSpawnJob) < SpawnQueue.size())
    {
        // A copy: the spawned actor's start may run code that changes the queue.
        const FQuarnSpawnJob Job = SpawnQueue[static_cast<std::size_t>(NextSpawnJob)];
        // The index moves on before the spawn. If the actor's start code resets the queue, that
        // reset stands and is not altered by a late increment.
        ++NextSpawnJob;
        // Counted whether or not an actor results, since a job that yields null is finished as
        // well.
        ++BuildWorkDone;
        if (AActor* Actor = SpawnQueuedActor(Job))
        {
            SpawnedActors.push_back(Actor);
            // The cutaway may have been set before this actor existed, so it is applied to the
            // newcomer here.
            if (bHideCeilings || HideAboveFloor >= 0)
            {
                ApplyCutawayToActor(Actor);
            }
        }
        if (Timer.IsOver())
        {
            // Running out of time on the very last job still reports the build as complete.
            return static_cast<std::size_t>(NextSpawnJob) >= SpawnQueue.size();
        }
    }
    return true;
}

// Returns the actor the dungeon must track and later destroy, or null when there is none: the job
// belongs to the authority, it loads a level, the spawn failed, or the actor is already gone.
AActor* AQuarnDungeon::SpawnQueuedActor(const FQuarnSpawnJob& Job)
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return nullptr;
    }
    const bool bGameWorld = World->IsGameWorld();
    if (bGameWorld && Job.bServerOnly && !HasAuthority())
    {
        return nullptr; // the authority's actor arrives by replication
    }
    // Local transform first, then the dungeon's own, so rooms follow wherever the dungeon is
    // placed and turned.
    const FTransform WorldTransform = Job.Transform * GetActorTransform();

    if (Job.Kind == EQuarnSpawnKind::RoomLevel)
    {
        if (!bGameWorld)
        {
            return nullptr; // levels stream only in play
        }
        // Never reset, so instance names never repeat during the dungeon's life.
        ++LevelInstanceCounter;
        bool bLoaded = false;
        // The instance name is also how DestroyBuiltWorld finds the level again. A dungeon named
        // "D" with room 4 and counter 7 gives "D_Room4_7", matched there by "D_Room". Change both
        // places together.
        ULevelStreamingDynamic::LoadLevelInstanceBySoftObjectPtr(
            this, Job.Level, WorldTransform.GetLocation(), WorldTransform.Rotator(), bLoaded,
            Printf("%s_Room%d_%d", GetName().c_str(), Job.RoomId, LevelInstanceCounter));
        return nullptr;
    }

    UClass* Class = Job.ActorClass.Get();
    if (!Class)
    {
        return nullptr;
    }
    // Spawning is deferred so that the lock state, owner and room below are in place before the
    // actor starts. Outside play the actor is transient, so it is not saved with the level.
    AActor* Actor = World->SpawnActorDeferred<AActor>(Class, WorldTransform, this, nullptr,
                                                      ESpawnActorCollisionHandlingMethod::AlwaysSpawn,
                                                      bGameWorld ? RF_NoFlags : RF_Transient);
    if (!Actor)
    {
        return nullptr;
    }

    Actor->Tags.push_back(SpawnedTag);
    if (Actor->IsA(AQuarnDoor::StaticClass()))
    {
        // -1 stands for no lock and stays when Index names no door.
        int32 LockId = -1;
        if (Job.Index >= 0 && static_cast<std::size_t>(Job.Index) < Layout.Doors.size())
        {
            LockId = Layout.Doors[static_cast<std::size_t>(Job.Index)].LockId;
        }
        // Locks opened earlier are remembered outside the actors, so a door rebuilt for such a
        // lock starts open. A LockId of -1 can never count as opened.
        const bool bOpened =
            LockId >= 0 && std::find(OpenedLocks.begin(), OpenedLocks.end(), LockId) != OpenedLocks.end();
        SetReflectedField<int32>(Actor, "LockId", LockId);
        SetReflectedField<bool>(Actor, "bOpen", bOpened);
        SetReflectedField<bool>(Actor, "bUnlocked", bOpened);
    }
    else if (Actor->IsA(AQuarnKey::StaticClass()))
    {
        SetReflectedField<int32>(Actor, "LockId", Job.Index);
    }
    AQuarnRoomActor* RoomActor = Cast<AQuarnRoomActor>(Actor);
    if (RoomActor)
    {
        RoomActor->OwningDungeon = this;
        if (Job.RoomId >= 0 && static_cast<std::size_t>(Job.RoomId) < Layout.Rooms.size())
        {
            RoomActor->PlacedRoom = Layout.Rooms[static_cast<std::size_t>(Job.RoomId)];
        }
    }

    // The actor's start code runs in here, so anything it reads must be set above this line. It
    // may also destroy the actor, hence the check that follows.
    Actor->FinishSpawning(WorldTransform);
    if (!IsValid(Actor) || Actor->IsPendingKillPending())
    {
        return nullptr; // ended itself while starting
    }
    if (RoomActor)
    {
        // Called after the start has finished, so the room actor is fully running when it is told
        // of its room. With a RoomId out of range, PlacedRoom keeps the value the actor came with.
        RoomActor->OnRoomPlaced(this, RoomActor->PlacedRoom);
    }
    if (Actor->IsA(AQuarnKey::StaticClass()) && HasKey(Job.Index))
    {
        // Collected before this build (a loaded save game).
        Actor->Destroy(false, true);
        return nullptr;
    }
    return Actor;
}

// Call this after PumpBuildQueue has returned true: it drops the queues, so jobs still waiting
// would be lost.
void AQuarnDungeon::FinishBuild()
{
    bBuilt = true;
    bGenerating = false;
    InstanceBatches.clear();
    SpawnQueue.clear();
    // Skipped batches can leave the count short of the total, so it is set to the full value to
    // show a finished build.
    BuildWorkDone = TotalBuildWork;
    NextSpawnJob = 0;

    ApplyView();

    UWorld* World = GetWorld();
    if (World && World->IsGameWorld())
    {
        // Only the authority moves pawns.
        if (HasAuthority() && bMovePlayersToStart)
        {
            // Player i is the i-th controller that has a pawn.
            int32 PlayerIndex = 0;
            for (APlayerController* Controller : World->GetPlayerControllerIterator())
            {
                APawn* Pawn = Controller ? Controller->GetPawn() : nullptr;
                if (!IsValid(Pawn) || Pawn->IsPendingKillPending())
                {
                    continue;
                }
                // Controllers without a usable pawn do not use up a start. If the second of three
                // has none, the first and third get starts 0 and 1.
                const FTransform Start = GetPlayerStart(PlayerIndex);
                const FRotator StartRotation = Start.Rotator();
                Pawn->TeleportTo(Start.GetLocation(), StartRotation, false, true);
                // Seam for character movement: a character's movement is stopped here
                // once the engine has characters.
                Controller->SetControlRotation(StartRotation);
                // The control rotation set above is local to this machine, so the owning client is
                // told to turn its view as well.
                Controller->ClientSetRotation(StartRotation, true);
                ++PlayerIndex;
            }
        }
        // Outside the authority test, so clients run it too, and after the teleport, so pawns are
        // already at their start by then.
        HoldPawns(false);
        UpdateNavBounds();
        RegisterMapBounds();

        const UQuarnTheme* SoundTheme = ActiveTheme;
        if (bPlayAmbience && SoundTheme && SoundTheme->AmbientSound)
        {
            // The component is made once and reused by later builds.
            if (!Ambience)
            {
                Ambience = NewObject<UAudioComponent>(this);
                Ambience->bAutoActivate = false;
                Ambience->bAllowSpatialization = false;
                Ambience->bIsUISound = false;
                Ambience->AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform);
                Ambience->RegisterComponent();
            }
            // A rebuild with the same sound still playing leaves it alone, so the ambience does
            // not start over.
            if (Ambience->Sound != SoundTheme->AmbientSound || !Ambience->IsPlaying())
            {
                Ambience->SetSound(SoundTheme->AmbientSound);
                Ambience->SetVolumeMultiplier(SoundTheme->AmbientVolume);
                Ambience->FadeIn(2.0f, SoundTheme->AmbientVolume, 0.0f, EAudioFaderCurve::Linear);
            }
        }
        else if (Ambience)
        {
            Ambience->Stop();
        }
    }

    UpdateDebugLines();
    // Broadcast last, and outside play too, so listeners find the view, player positions and nav
    // bounds already updated.
    OnDungeonBuilt.Broadcast(this);
}

void AQuarnDungeon::UpdateNavBounds()
{
    UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(this);
    if (!Nav)
    {
        return;
    }
    // The volume is fitted to the grid, 50 below the lowest floor to 50 above the top;
    // its brush is 200 units on a side, so the scale is the size x 0.005.
    if (ANavMeshBoundsVolume* Volume = Cast<ANavMeshBoundsVolume>(NavMeshBounds))
    {
        const float S = GetCellSize();
        const float H = GetFloorHeight();
        // With cells of 400, a 10 x 8 grid and two floors of 500, the box is 4000 x 3200 x 1100
        // and the scale below becomes 20, 16 and 5.5. At least one floor is assumed, so the box
        // never collapses.
        const FBox Local(FVector(0.0f, 0.0f, -50.0f),
                         FVector(static_cast<float>(Layout.GridSize.X) * S, static_cast<float>(Layout.GridSize.Y) * S,
                                 static_cast<float>(std::max(Layout.Floors, 1)) * H + 50.0f));
        // For a turned dungeon this is the axis-aligned box around the turned one, so it is larger
        // than the grid but still covers it.
        const FBox World = Local.TransformBy(GetActorTransform());
        if (UBrushComponent* Brush = Volume->GetBrushComponent())
        {
            // A static component cannot be moved in play, so this comes before the location and
            // scale are set.
            Brush->SetMobility(EComponentMobility::Movable);
        }
        Volume->SetActorLocation(World.GetCenter());
        Volume->SetActorScale3D(World.GetSize() * 0.005f);
        Nav->OnNavigationBoundsUpdated(Volume);
    }
    for (UHierarchicalInstancedStaticMeshComponent* Instancer : InstancerList)
    {
        if (IsValid(Instancer))
        {
            // Done even when no bounds volume is set, so the navigation system learns of the newly
            // built meshes either way.
            Nav->UpdateComponentInNavOctree(*Instancer);
        }
    }
}

// Takes down everything the last build made and resets its per-build state. OpenedLocks is not
// touched, so the next build can still restore opened doors.
void AQuarnDungeon::DestroyBuiltWorld()
{
    // In play with bAsyncBuild, once begin play is over, the old build is hidden now
    // and destroyed over later frames; otherwise it goes at once.
    UWorld* World = GetWorld();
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
            // From here the pending list is responsible for the actor, as SpawnedActors is cleared
            // below. ProcessPendingDestroys finishes the job.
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
            // The maps and lists are emptied at once even though the component lives on, so a new
            // build makes its own instancers and cannot add to a leftover.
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

    // The room levels this dungeon streamed in (named "<dungeon>_Room<room>_<n>").
    if (World)
    {
        const FString Prefix = GetName() + "_Room";
        for (ULevelStreaming* Streaming : World->GetStreamingLevels())
        {
            if (Streaming && ContainsIgnoringCase(Streaming->GetWorldAssetPackageName(), Prefix))
            {
                // The level is asked to unload, to hide and to leave the world's streaming list.
                // The last request is what keeps old room levels from piling up over repeated
                // builds.
                Streaming->SetShouldBeLoaded(false);
                Streaming->SetShouldBeVisible(false);
                Streaming->SetIsRequestingUnloadAndRemoval(true);
            }
        }
    }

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

// Call repeatedly until both pending lists are empty. Components go before actors, and each call
// removes at least one entry if there is one, whatever the budget.
void AQuarnDungeon::ProcessPendingDestroys(double BudgetSeconds)
{
    const FBudgetTimer Timer(BudgetSeconds);

    // Newest leftovers first.
    while (!PendingDestroyComps.empty())
    {
        UHierarchicalInstancedStaticMeshComponent* Instancer = PendingDestroyComps.back();
        // Taken off the list before it is destroyed, so the entry cannot be handled twice.
        PendingDestroyComps.pop_back();
        if (IsValid(Instancer))
        {
            Instancer->DestroyComponent();
        }
        if (Timer.IsOver())
        {
            return;
        }
    }
    while (!PendingDestroyActors.empty())
    {
        // The actor may have been destroyed by something else while it waited. Get then gives null
        // and the entry is simply dropped.
        AActor* Actor = PendingDestroyActors.back().Get();
        PendingDestroyActors.pop_back();
        if (Actor)
        {
            Actor->Destroy(false, true);
        }
        if (Timer.IsOver())
        {
            return;
        }
    }
}
