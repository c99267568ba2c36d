/*
 * Implements the world: it creates levels and actors, runs the frame, and takes everything down
 * again. Actors enter through SpawnActor, which puts them in both the world's list and their
 * level's list. Tick then walks the world's list by index, in spawn order, with overlap updates
 * between tick groups. Destruction marks an actor and leaves its entry in place, and
 * CompactActorLists drops such entries once the frame's loops are over, so indices stay steady
 * while actors run. The flags bInTick and bDestroying guard against re-entry. A small process-wide
 * exit request, separate from any world, lives here too.
 */
#include "World/World.h"

#include "Core/Format.h"
#include "Object/ObjectLog.h"
#include "World/LevelStreaming.h"
#include "World/MapLoader.h"
#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/WorldCollision.h"

#include <algorithm>
#include <atomic>
#include <cmath>

QUARN_IMPLEMENT_CLASS(ULevel, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UWorld, "EngineWorld");

QUARN_DEFINE_ENUM(EWorldType, {{EWorldType::None, "None"}, {EWorldType::Game, "Game"}, {EWorldType::Preview, "Preview"}});
QUARN_DEFINE_ENUM(ENetMode, {{NM_Standalone, "NM_Standalone"},
                             {NM_DedicatedServer, "NM_DedicatedServer"},
                             {NM_ListenServer, "NM_ListenServer"},
                             {NM_Client, "NM_Client"}});
QUARN_DEFINE_ENUM(ENetRole, {{ROLE_None, "ROLE_None"},
                             {ROLE_SimulatedProxy, "ROLE_SimulatedProxy"},
                             {ROLE_AutonomousProxy, "ROLE_AutonomousProxy"},
                             {ROLE_Authority, "ROLE_Authority"}});
QUARN_DEFINE_ENUM(EComponentMobility::Type, {{EComponentMobility::Static, "Static"},
                                             {EComponentMobility::Stationary, "Stationary"},
                                             {EComponentMobility::Movable, "Movable"}});
QUARN_DEFINE_ENUM(EComponentCreationMethod, {{EComponentCreationMethod::Native, "Native"},
                                             {EComponentCreationMethod::UserConstructionScript, "UserConstructionScript"},
                                             {EComponentCreationMethod::Instance, "Instance"}});
QUARN_DEFINE_ENUM(ECollisionEnabled::Type, {{ECollisionEnabled::NoCollision, "NoCollision"},
                                            {ECollisionEnabled::QueryOnly, "QueryOnly"},
                                            {ECollisionEnabled::PhysicsOnly, "PhysicsOnly"},
                                            {ECollisionEnabled::QueryAndPhysics, "QueryAndPhysics"}});
QUARN_DEFINE_ENUM(ESpawnActorCollisionHandlingMethod,
                  {{ESpawnActorCollisionHandlingMethod::Undefined, "Undefined"},
                   {ESpawnActorCollisionHandlingMethod::AlwaysSpawn, "AlwaysSpawn"},
                   {ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn, "AdjustIfPossibleButAlwaysSpawn"},
                   {ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButDontSpawnIfColliding,
                    "AdjustIfPossibleButDontSpawnIfColliding"},
                   {ESpawnActorCollisionHandlingMethod::DontSpawnIfColliding, "DontSpawnIfColliding"}});
QUARN_DEFINE_ENUM(ETickingGroup, {{TG_PrePhysics, "TG_PrePhysics"},
                                  {TG_DuringPhysics, "TG_DuringPhysics"},
                                  {TG_PostPhysics, "TG_PostPhysics"},
                                  {TG_PostUpdateWork, "TG_PostUpdateWork"}});

// Registers the hit's fields under their names. Actor and Component are registered as the stored
// handles, which the two getters below resolve at the time of the call.
QUARN_DEFINE_STRUCT(FHitResult)
{
    Builder.Property("bBlockingHit", &FHitResult::bBlockingHit);
    Builder.Property("bStartPenetrating", &FHitResult::bStartPenetrating);
    Builder.Property("Time", &FHitResult::Time);
    Builder.Property("Distance", &FHitResult::Distance);
    Builder.Property("Location", &FHitResult::Location);
    Builder.Property("ImpactPoint", &FHitResult::ImpactPoint);
    Builder.Property("Normal", &FHitResult::Normal);
    Builder.Property("ImpactNormal", &FHitResult::ImpactNormal);
    Builder.Property("TraceStart", &FHitResult::TraceStart);
    Builder.Property("TraceEnd", &FHitResult::TraceEnd);
    Builder.Property("PenetrationDepth", &FHitResult::PenetrationDepth);
    Builder.Property("Item", &FHitResult::Item);
    Builder.Property("BoneName", &FHitResult::BoneName);
    Builder.Property("Actor", &FHitResult::Actor);
    Builder.Property("Component", &FHitResult::Component);
}

AActor* FHitResult::GetActor() const
{
    return Actor.Get();
}

UPrimitiveComponent* FHitResult::GetComponent() const
{
    return Component.Get();
}

namespace
{
struct FExitState
{
    std::atomic<bool> bRequested{false};
    std::atomic<int32> Code{0};
};

// The state is a function-local static, so it is built on first use, whichever caller comes first.
FExitState& ExitState()
{
    static FExitState State;
    return State;
}
} // namespace

void RequestEngineExit(const FString& Reason, int32 ExitCode)
{
    (void)Reason;
    // exchange returns the previous flag, so only the first request stores its code: a request
    // with code 3 followed by one with code 5 leaves 3 until ResetEngineExitRequest.
    if (!ExitState().bRequested.exchange(true))
    {
        ExitState().Code = ExitCode;
    }
}

bool IsEngineExitRequested()
{
    return ExitState().bRequested;
}

int32 GetEngineExitCode()
{
    return ExitState().Code;
}

// Clearing the flag also lets the next RequestEngineExit store its code again.
void ResetEngineExitRequest()
{
    ExitState().bRequested = false;
    ExitState().Code = 0;
}

UWorld* GetWorldFromContextObject(const UObject* WorldContextObject)
{
    return IsValid(WorldContextObject) ? WorldContextObject->GetWorld() : nullptr;
}

bool ULevel::IsPersistentLevel() const
{
    return OwningWorld && OwningWorld->PersistentLevel == this;
}

// Searches the level's list from the front. Actors being destroyed are passed over, so their names
// do not count as taken here even while their entries are still listed.
AActor* ULevel::FindActorByName(const FName& ActorName) const
{
    for (AActor* Actor : Actors)
    {
        if (Actor && !Actor->IsPendingKillPending() && Actor->GetFName() == ActorName)
        {
            return Actor;
        }
    }
    return nullptr;
}

// The default spawn test captures this world and reads Collision at each call. It is a public
// std::function, so it can be replaced or emptied; SpawnActor checks for the empty case.
UWorld::UWorld() : Collision(std::make_unique<FWorldCollision>())
{
    SpawnCollisionTest = [this](AActor& Actor, ESpawnActorCollisionHandlingMethod Method)
    { return Collision->TestSpawn(Actor, Method); };
}

// Defaulted here rather than in the header, where FWorldCollision is only forward declared:
// unique_ptr needs the complete type to delete it.
UWorld::~UWorld() = default;

// Builds the parts in order of need: the persistent level gets its back pointer before it is
// listed, since SpawnActor refuses a level whose OwningWorld is not this world.
UWorld* UWorld::CreateWorld(EWorldType InWorldType, FName WorldName)
{
    UWorld* World = NewObject<UWorld>(nullptr, nullptr, std::move(WorldName));
    World->WorldType = InWorldType;
    World->PersistentLevel = NewObject<ULevel>(World, nullptr, FName("PersistentLevel"));
    World->PersistentLevel->OwningWorld = World;
    World->Levels.push_back(World->PersistentLevel);
    World->AudioDevice = std::make_unique<FAudioDevice>(World);
    World->NavigationSystem = NewObject<UNavigationSystemV1>(World, nullptr, FName("NavigationSystem"));
    return World;
}

void UWorld::DestroyWorld()
{
    if (bDestroying)
    {
        return;
    }
    // Set before any EndPlay runs: from here on SpawnActor refuses, Tick returns at once, and a
    // nested DestroyWorld does nothing.
    bDestroying = true;
    const EEndPlayReason::Type Reason = EEndPlayReason::Quit;
    // End play for everything first, so EndPlay may still look at other actors.
    for (std::size_t Index = 0; Index < Actors.size(); ++Index)
    {
        if (AActor* Actor = Actors[Index]; Actor && !Actor->IsPendingKill())
        {
            Actor->RouteEndPlay(Reason);
        }
    }
    // The second pass does the rest of the destruction without going through DestroyActor, which
    // would route EndPlay once more with the reason Destroyed. Setting bActorIsBeingDestroyed
    // first makes a DestroyActor call from within Destroyed return early.
    for (std::size_t Index = 0; Index < Actors.size(); ++Index)
    {
        if (AActor* Actor = Actors[Index]; Actor && !Actor->IsPendingKill())
        {
            Actor->bActorIsBeingDestroyed = true;
            Actor->Destroyed();
            Actor->UnregisterAllComponents();
            Actor->MarkPendingKill();
        }
    }
    // The lists go only after both passes, because the passes and the actors' own callbacks still
    // read them.
    Actors.clear();
    Levels.clear();
    StreamingLevels.clear();
    Controllers.clear();
    SceneObservers.clear();
    PersistentLevel = nullptr;
    AuthorityGameMode = nullptr;
    MarkPendingKill();
}

bool UWorld::LoadMap(const FString& MapPath, FString* OutError)
{
    FString Error;
    UClass* GameModeClass = nullptr;
    // The map name and game mode class are written only after a successful load, so a failed one
    // leaves the previous values. The error goes to OutError if given, otherwise to the log.
    if (!FMapLoader::LoadInto(*this, *PersistentLevel, MapPath, FTransform::Identity, &GameModeClass, Error))
    {
        if (OutError)
        {
            *OutError = Error;
        }
        else
        {
            LogObjectError(Error);
        }
        return false;
    }
    MapName = MapPath;
    MapGameModeClass = GameModeClass;
    return true;
}

void UWorld::AddStreamingLevel(ULevelStreaming* StreamingLevel)
{
    if (StreamingLevel && std::find(StreamingLevels.begin(), StreamingLevels.end(), StreamingLevel) == StreamingLevels.end())
    {
        StreamingLevel->OwningWorld = this;
        StreamingLevels.push_back(StreamingLevel);
    }
}

void UWorld::UpdateLevelStreaming()
{
    // Requests may add streaming levels (a level's actors stream others): by index.
    for (std::size_t Index = 0; Index < StreamingLevels.size(); ++Index)
    {
        // The pointer is copied out of the list, so it stays usable if loading makes the vector
        // grow and move its storage.
        ULevelStreaming* Streaming = StreamingLevels[Index];
        if (!IsValid(Streaming))
        {
            continue;
        }
        // A removal request outweighs bShouldBeLoaded: with both set, the level is unloaded.
        const bool bWantLoaded = Streaming->bShouldBeLoaded && !Streaming->bRequestingUnloadAndRemoval;
        // bLoadFailed keeps a broken level from being read again, and its error logged again, on
        // every tick.
        if (bWantLoaded && !Streaming->LoadedLevel && !Streaming->bLoadFailed)
        {
            // The level is named after the last part of the path: "/Game/Maps/Cave" gives "Cave",
            // and a path without a slash is used whole.
            const std::size_t Slash = Streaming->PackageNameToLoad.find_last_of('/');
            const FName LevelName(Slash == FString::npos ? Streaming->PackageNameToLoad
                                                         : Streaming->PackageNameToLoad.substr(Slash + 1));
            FString Error;
            Streaming->LoadedLevel = LoadLevelIntoWorld(Streaming->WorldAsset, Streaming->LevelTransform, LevelName, &Error);
            if (!Streaming->LoadedLevel)
            {
                Streaming->bLoadFailed = true;
                Streaming->LoadError = Error;
                LogObjectError(Error);
            }
        }
        else if (!bWantLoaded && Streaming->LoadedLevel)
        {
            UnloadLevel(Streaming->LoadedLevel);
            Streaming->LoadedLevel = nullptr;
        }
        // Visibility is copied on every update, so a change to bShouldBeVisible reaches an already
        // loaded level at the next one.
        if (Streaming->LoadedLevel)
        {
            Streaming->LoadedLevel->bIsVisible = Streaming->bShouldBeVisible;
        }
    }
    // Entries are erased after the loop, as erasing inside it would shift the indices. One asked
    // to be removed leaves only when its level is gone, which the loop above has normally just
    // seen to.
    std::erase_if(StreamingLevels,
                  [](ULevelStreaming* Streaming)
                  {
                      if (!IsValid(Streaming))
                      {
                          return true;
                      }
                      if (Streaming->bRequestingUnloadAndRemoval && !Streaming->LoadedLevel)
                      {
                          Streaming->MarkPendingKill();
                          return true;
                      }
                      return false;
                  });
}

ULevel* UWorld::LoadLevelIntoWorld(const FString& LevelPath, const FTransform& Transform, FName LevelName,
                                   FString* OutError)
{
    ULevel* Level = NewObject<ULevel>(this, nullptr, std::move(LevelName));
    Level->OwningWorld = this;
    Level->LevelTransform = Transform;
    // The level is listed before its file is read, so the failure path below has to take it out
    // again before marking it.
    Levels.push_back(Level);
    FString Error;
    if (!FMapLoader::LoadInto(*this, *Level, LevelPath, Transform, nullptr, Error))
    {
        std::erase(Levels, Level);
        Level->MarkPendingKill();
        if (OutError)
        {
            *OutError = Error;
        }
        return nullptr;
    }
    return Level;
}

// Ignores null, the persistent level, and a level not in this world's list, so unloading the same
// level twice does nothing the second time.
void UWorld::UnloadLevel(ULevel* Level)
{
    if (!Level || Level == PersistentLevel || std::find(Levels.begin(), Levels.end(), Level) == Levels.end())
    {
        return;
    }
    // Works on a copy, since EndPlay and destruction may change the level's own list. EndPlay goes
    // to the whole level before any of its actors is destroyed, so they can still look at each
    // other there.
    const std::vector<AActor*> LevelActors = Level->Actors;
    for (AActor* Actor : LevelActors)
    {
        if (Actor && !Actor->IsPendingKillPending())
        {
            Actor->RouteEndPlay(EEndPlayReason::RemovedFromWorld);
        }
    }
    for (AActor* Actor : LevelActors)
    {
        if (Actor && !Actor->IsPendingKillPending())
        {
            DestroyActor(Actor);
        }
    }
    std::erase(Levels, Level);
    Level->MarkPendingKill();
}

FName UWorld::MakeUniqueActorName(ULevel* Level, const UClass* Class)
{
    // The serial is shared by all classes and levels of the world and moves on with every attempt.
    // With the serial at 7, a class named Door tries "Door_7"; if that is taken, "Door_8". The
    // second check also asks for an object of that name under the level, beyond the live actors
    // that FindActorByName sees.
    for (;;)
    {
        const FName Candidate(Class->GetName() + "_" + std::to_string(NextActorSerial++));
        if (!Level->FindActorByName(Candidate) && !FindObjectWithOuter(Level, Candidate))
        {
            return Candidate;
        }
    }
}

// Sets the back pointers and appends to both lists; appending is what keeps them in spawn order.
void UWorld::AddActorToLists(AActor* Actor, ULevel* Level)
{
    Actor->WorldPrivate = this;
    Actor->LevelPrivate = Level;
    Level->Actors.push_back(Actor);
    Actors.push_back(Actor);
}

// Runs in a fixed order: check the class, level and name, construct, list, set roles and owner,
// place the root, test for collision, then finish. The test needs the root in place, and
// FinishSpawning needs the transform the test may have changed. Every refusal returns null; those
// before construction also log an error.
AActor* UWorld::SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& Params)
{
    if (!Class || !Class->IsChildOf(AActor::StaticClass()) || Class->IsAbstract() || bDestroying)
    {
        LogObjectError(Class ? "cannot spawn " + Class->GetPathName() + ": not a class of actor that can be made"
                             : FString("cannot spawn: no class given"));
        return nullptr;
    }
    ULevel* Level = Params.OverrideLevel ? Params.OverrideLevel : PersistentLevel;
    if (!Level || Level->OwningWorld != this)
    {
        LogObjectError("cannot spawn " + Class->GetPathName() + ": the level is not of this world");
        return nullptr;
    }
    FName ActorName = Params.Name;
    if (ActorName.IsNone())
    {
        ActorName = MakeUniqueActorName(Level, Class);
    }
    else if (Level->FindActorByName(ActorName))
    {
        LogObjectError("cannot spawn " + Class->GetPathName() + ": the name " + ActorName.ToString() +
                       " is taken in its level");
        return nullptr;
    }

    // The level becomes the actor's outer, which is why names need to be unique per level and not
    // per world.
    AActor* Actor = static_cast<AActor*>(StaticConstructObject(Class, Level, ActorName, Params.ObjectFlags));
    // The actor is listed before it is finished. BeginPlay and ShouldActorTick check
    // IsActorInitialized, so a deferred actor may sit in the lists without being run.
    AddActorToLists(Actor, Level);
    if (NetMode == NM_Client)
    {
        // A client is the authority over what it spawns itself.
        Actor->SetRoles(ROLE_Authority, ROLE_None);
    }
    else
    {
        Actor->SetRoles(ROLE_Authority, Actor->bReplicates ? ROLE_SimulatedProxy : ROLE_None);
    }
    if (Params.Owner)
    {
        Actor->SetOwner(Params.Owner);
    }
    FTransform SpawnTransform = Transform ? *Transform : FTransform::Identity;
    if (Actor->RootComponent)
    {
        Actor->RootComponent->SetWorldTransform(SpawnTransform);
    }

    ESpawnActorCollisionHandlingMethod Method = Params.SpawnCollisionHandlingOverride;
    // A spawn that leaves the method Undefined is treated as AlwaysSpawn, so it is never tested
    // for collision.
    if (Method == ESpawnActorCollisionHandlingMethod::Undefined)
    {
        Method = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
    }
    const bool bMayCollide = Method == ESpawnActorCollisionHandlingMethod::DontSpawnIfColliding ||
                             Method == ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButDontSpawnIfColliding;
    if (Method == ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn && SpawnCollisionTest)
    {
        // Only the adjustment matters: the actor spawns whatever the test says.
        SpawnCollisionTest(*Actor, Method);
    }
    // The order of the conditions matters: with bNoFail set the test is not called at all, so an
    // actor using AdjustIfPossibleButDontSpawnIfColliding is not moved either.
    if (bMayCollide && SpawnCollisionTest && !Params.bNoFail && !SpawnCollisionTest(*Actor, Method))
    {
        // A refused actor is marked directly, without EndPlay or Destroyed. Its list entries stay
        // until the next compaction, and iteration skips them meanwhile.
        Actor->bActorIsBeingDestroyed = true;
        Actor->MarkPendingKill();
        return nullptr;
    }
    if (Actor->RootComponent)
    {
        // The test may have pushed the actor out of what it overlapped.
        SpawnTransform = Actor->RootComponent->GetComponentTransform();
    }
    // When deferred, the actor is returned listed and placed, and the caller must call
    // FinishSpawning on it.
    if (!Params.bDeferConstruction)
    {
        Actor->FinishSpawning(SpawnTransform);
    }
    return Actor;
}

// Returns true on every path, also for null and for an actor already going, so the result does not
// tell whether this call did the work.
bool UWorld::DestroyActor(AActor* Actor, bool, bool)
{
    if (!Actor || Actor->IsPendingKill())
    {
        return true;
    }
    if (Actor->bActorIsBeingDestroyed)
    {
        return true;
    }
    // Set before EndPlay and Destroyed, so that a call back into DestroyActor from either one
    // returns at once instead of recursing.
    Actor->bActorIsBeingDestroyed = true;
    Actor->RouteEndPlay(EEndPlayReason::Destroyed);
    Actor->Destroyed();
    // Actors attached to this one stay where they are.
    if (USceneComponent* Root = Actor->GetRootComponent())
    {
        // Walks a copy, because detaching a child changes the list it came from.
        const std::vector<USceneComponent*> Children = Root->GetAttachChildren();
        for (USceneComponent* Child : Children)
        {
            // Only components of other actors are detached; the actor's own children go with it.
            if (Child->GetOwner() != Actor)
            {
                Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
            }
        }
    }
    Actor->UnregisterAllComponents();
    // References held by the world are dropped before the actor is marked, so the controller list
    // and the game mode pointer no longer name it.
    RemoveController(Actor);
    if (AuthorityGameMode == Actor)
    {
        AuthorityGameMode = nullptr;
    }
    Actor->MarkPendingKill();
    return true;
}

std::vector<AActor*> UWorld::GetActorsOfClass(const UClass* Class) const
{
    std::vector<AActor*> Out;
    for (TActorIterator<AActor> It(this, Class); It; ++It)
    {
        Out.push_back(*It);
    }
    return Out;
}

void UWorld::BeginPlay()
{
    if (bBegunPlay)
    {
        return;
    }
    // Set before the loop, so a nested call returns at once. The loop reads the size afresh each
    // round and thus also reaches actors spawned by another's BeginPlay.
    bBegunPlay = true;
    for (std::size_t Index = 0; Index < Actors.size(); ++Index)
    {
        AActor* Actor = Actors[Index];
        if (Actor && !Actor->IsPendingKillPending() && Actor->IsActorInitialized())
        {
            Actor->DispatchBeginPlay();
        }
    }
}

// 0 becomes 0.0001, 50 becomes 20, and NaN or infinity becomes 1. Dilation alone therefore never
// stops game time; SetPaused does that.
void UWorld::SetTimeDilation(float Dilation)
{
    // Kept finite and within what the engine's clock can take.
    TimeDilation = std::isfinite(Dilation) ? std::clamp(Dilation, 0.0001f, 20.0f) : 1.0f;
}

void UWorld::AddController(AActor* Controller)
{
    if (Controller)
    {
        // Removing first prevents duplicates; adding a controller again moves it to the end.
        RemoveController(Controller);
        Controllers.emplace_back(Controller);
    }
}

void UWorld::RemoveController(AActor* Controller)
{
    // Entries whose actor no longer exists are pruned on the same pass, whichever controller was
    // asked for.
    std::erase_if(Controllers, [Controller](const TWeakObjectPtr<AActor>& Entry)
                  { return !Entry.IsValid() || Entry.Get() == Controller; });
}

// Enabling keeps a device that already exists. Disabling destroys it, so a pointer from
// GetAudioDevice must not be held across this call.
void UWorld::SetAudioEnabled(bool bEnabled)
{
    if (!bEnabled)
    {
        AudioDevice.reset();
    }
    else if (!AudioDevice)
    {
        AudioDevice = std::make_unique<FAudioDevice>(this);
    }
}

// Duplicates and null are ignored. The world holds a plain pointer and does not own the observer,
// which must be removed before it is destroyed.
void UWorld::AddSceneObserver(FWorldSceneObserver* Observer)
{
    if (Observer && std::find(SceneObservers.begin(), SceneObservers.end(), Observer) == SceneObservers.end())
    {
        SceneObservers.push_back(Observer);
    }
}

void UWorld::RemoveSceneObserver(FWorldSceneObserver* Observer)
{
    std::erase(SceneObservers, Observer);
}

void AActor::TickActorAndLifeSpan(float DeltaSeconds)
{
    FTickFunction& TickFunction = PrimaryActorTick;
    // A disabled tick returns before adding time, so the disabled stretch does not appear in a
    // later delta.
    if (!TickFunction.IsTickFunctionEnabled())
    {
        return;
    }
    TickFunction.TimeSinceLastTick += DeltaSeconds;
    if (TickFunction.TickInterval > 0.0f && TickFunction.TimeSinceLastTick < TickFunction.TickInterval)
    {
        return;
    }
    const float Delta = TickFunction.TickInterval > 0.0f ? TickFunction.TimeSinceLastTick : DeltaSeconds;
    // Reset before Tick is called, so whatever Tick does to the tick function is not overwritten
    // afterwards.
    TickFunction.TimeSinceLastTick = 0.0f;
    Tick(Delta);
}

namespace
{
// In a game world an actor ticks only once its play has begun. In other worlds the actor decides
// through ShouldTickIfViewportsOnly.
bool ShouldActorTick(const AActor* Actor, const UWorld& World)
{
    return Actor && !Actor->IsPendingKillPending() && Actor->IsActorInitialized() &&
           (World.IsGameWorld() ? Actor->HasActorBegunPlay() : Actor->ShouldTickIfViewportsOnly());
}

// Applies the same interval rule as TickActorAndLifeSpan. It does not check whether the tick is
// enabled; TickGroup does that before calling.
void TickComponentFunction(UActorComponent* Component, float DeltaSeconds)
{
    FTickFunction& TickFunction = Component->PrimaryComponentTick;
    TickFunction.TimeSinceLastTick += DeltaSeconds;
    if (TickFunction.TickInterval > 0.0f && TickFunction.TimeSinceLastTick < TickFunction.TickInterval)
    {
        return;
    }
    const float Delta = TickFunction.TickInterval > 0.0f ? TickFunction.TimeSinceLastTick : DeltaSeconds;
    TickFunction.TimeSinceLastTick = 0.0f;
    Component->TickComponent(Delta);
}
} // namespace

void UWorld::TickGroup(ETickingGroup Group, float DeltaSeconds)
{
    // Actors spawned during the group wait for the next frame.
    const std::size_t Count = Actors.size();
    // Two passes over the same range: high-priority actors first, then the others. Both use the
    // count taken above, so Actors must not shrink during the group; an actor that goes away
    // leaves a null or marked entry, which ShouldActorTick rejects.
    for (const bool bHighPriority : {true, false})
    {
        for (std::size_t Index = 0; Index < Count; ++Index)
        {
            AActor* Actor = Actors[Index];
            if (ShouldActorTick(Actor, *this) && Actor->PrimaryActorTick.TickGroup == Group &&
                Actor->PrimaryActorTick.bHighPriority == bHighPriority)
            {
                Actor->TickActorAndLifeSpan(DeltaSeconds);
            }
        }
    }
    // Components run after the actors' ticks of this group and are chosen by their own TickGroup,
    // so an actor ticking in one group may have components ticking in another.
    for (std::size_t Index = 0; Index < Count; ++Index)
    {
        AActor* Actor = Actors[Index];
        if (!ShouldActorTick(Actor, *this))
        {
            continue;
        }
        // A copy, since a component's tick may add or remove components of the actor.
        const std::vector<UActorComponent*> Components = Actor->GetComponents();
        for (UActorComponent* Component : Components)
        {
            // Checked anew for each component, because an earlier one in the copy may have
            // destroyed or unregistered this one, or destroyed the actor.
            if (IsValid(Component) && !Component->IsBeingDestroyed() && Component->IsRegistered() &&
                Component->IsComponentTickEnabled() && Component->PrimaryComponentTick.TickGroup == Group &&
                !Actor->IsPendingKillPending())
            {
                TickComponentFunction(Component, DeltaSeconds);
            }
        }
    }
}

void UWorld::Tick(float DeltaSeconds)
{
    // A Tick called from within a tick is dropped, not queued.
    if (bInTick || bDestroying)
    {
        return;
    }
    // A negative or non-finite delta becomes 0: the frame still counts and runs, but no clock
    // moves or turns into NaN.
    if (!std::isfinite(DeltaSeconds) || DeltaSeconds < 0.0f)
    {
        DeltaSeconds = 0.0f;
    }
    bInTick = true;
    ++FrameCount;
    // Streaming comes before the overlap update, so levels loaded now already take part in it, and
    // in this frame's ticks.
    UpdateLevelStreaming();
    // What changed between frames (spawns, moves by the core ticker) is taken in first.
    Collision->UpdateOverlaps();
    if (IsValid(NavigationSystem))
    {
        NavigationSystem->Tick(DeltaSeconds);
    }

    // With a delta of 0.1 and a dilation of 0.5, real and unpaused time gain 0.1 and game time
    // gains 0.05. While paused, only real time moves and GetDeltaSeconds gives 0.
    RealTimeSeconds += DeltaSeconds;
    const float GameDelta = bPaused ? 0.0f : DeltaSeconds * TimeDilation;
    DeltaTimeSeconds = GameDelta;
    if (!bPaused)
    {
        UnpausedTimeSeconds += DeltaSeconds;
        // Game time advances before the groups run, so every tick in the frame reads the time that
        // includes this frame.
        TimeSeconds += GameDelta;
    }

    if (!bPaused)
    {
        // This list sets the order in which the groups run. Overlaps are updated after each one,
        // so events from one group's moves arrive before the next group starts.
        for (const ETickingGroup Group : {TG_PrePhysics, TG_DuringPhysics, TG_PostPhysics, TG_PostUpdateWork})
        {
            TickGroup(Group, GameDelta);
            Collision->UpdateOverlaps();
        }
        // Life spans run on game time, after the ticks of the frame.
        const std::size_t Count = Actors.size();
        for (std::size_t Index = 0; Index < Count; ++Index)
        {
            AActor* Actor = Actors[Index];
            // LifeSpanEndsAt is a point in game time, not a remaining duration; 0 or less means no
            // limit. An actor with 5.0 goes in the first unpaused frame whose TimeSeconds reaches
            // 5.0.
            if (Actor && !Actor->IsPendingKillPending() && Actor->LifeSpanEndsAt > 0.0 &&
                TimeSeconds >= Actor->LifeSpanEndsAt)
            {
                Actor->Destroy();
            }
        }
    }
    bInTick = false;
    // Erases entries only now that no loop of this frame still counts on their indices. It also
    // runs in a paused frame.
    CompactActorLists();
}

// Searches from the back, stops at the first match and nulls the entry instead of erasing it. The
// level's list is reached through GetLevel, so the actor must still know its level when this is
// called.
void UWorld::ForgetActor(AActor* Actor)
{
    const auto Clear = [Actor](std::vector<AActor*>& List)
    {
        for (auto It = List.rbegin(); It != List.rend(); ++It)
        {
            if (*It == Actor)
            {
                *It = nullptr;
                return;
            }
        }
    };
    Clear(Actors);
    if (ULevel* Level = Actor->GetLevel())
    {
        Clear(Level->Actors);
    }
    RemoveController(Actor);
}

// Tests IsPendingKill, so an actor whose destruction has begun but is not yet marked keeps its
// place. Remaining actors keep their order, but their indices shift, so it must not run during a
// loop over the lists.
void UWorld::CompactActorLists()
{
    const auto Gone = [](AActor* Actor) { return !Actor || Actor->IsPendingKill(); };
    std::erase_if(Actors, Gone);
    for (ULevel* Level : Levels)
    {
        std::erase_if(Level->Actors, Gone);
    }
}
