#pragma once

// The world: its levels and actors, spawning, time and the frame's world tick.
//
//     UWorld* World = UWorld::CreateWorld(EWorldType::Game, "Example");
//     FString Error;
//     if (!World->LoadMap("/Game/Maps/Example", &Error)) { ... }
//     World->BeginPlay();
//     AQuarnThing* Thing = World->SpawnActor<AQuarnThing>(AQuarnThing::StaticClass(), FTransform(Location));
//     World->Tick(1.0f / 60.0f);
//     World->DestroyWorld();
//
// Actors are kept in spawn order (map actors first, in file order); iteration
// (TActorIterator) skips actors being destroyed and sees actors spawned while it runs.
// The world's tick runs, per tick group in order, the high-priority actor ticks, then
// the others, then the component ticks, each in spawn order; then life spans expire.
// The world owns its collision scene (WorldCollision.h: the bodies of its primitive
// components and the engine's queries over them) and its navigation system
// (NavigationSystem.h). Each tick starts with an overlap update and the navigation
// system's tick (geometry changes, a budgeted rebuild), and every tick group ends with
// an overlap update, so begin and end overlap events caused by one group's moves are
// raised before the next group runs. The renderer follows the components through
// FWorldSceneObserver.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/Transform.h"
#include "Object/Class.h"
#include "Object/Object.h"
#include "Object/SoftObjectPtr.h"
#include "Object/WeakObjectPtr.h"
#include "World/Actor.h"
#include "World/Audio.h"
#include "World/CollisionQueryParams.h"
#include "World/EngineTypes.h"

#include <functional>
#include <memory>
#include <vector>

class APlayerController;
class APawn;
class FPhysicsScene;
class FWorldCollision;
class ULevelStreaming;
class UNavigationSystemBase;
class UWorld;

// A set of actors loaded together: the persistent level of a map, or a level instance
// streamed in at a transform. Its actors' outer is the level, so names are unique in
// a level and actors placed by its file keep their names.
class ULevel : public UObject
{
    QUARN_CLASS(ULevel, UObject)
public:
    UWorld* OwningWorld = nullptr;
    // The level instance's placement (identity for the persistent level).
    FTransform LevelTransform;
    bool bIsVisible = true;

    // In spawn order; destroyed actors leave at the world's next clean-up.
    std::vector<AActor*> Actors;

    UWorld* GetWorld() const override { return OwningWorld; }
    bool IsPersistentLevel() const;
    AActor* FindActorByName(const FName& Name) const;
};

// Gets the world's component changes: the collision scene, navigation and the
// renderer keep their own data from these.
class FWorldSceneObserver
{
public:
    virtual ~FWorldSceneObserver() = default;
    virtual void OnComponentRegistered(UActorComponent* Component) { (void)Component; }
    virtual void OnComponentUnregistered(UActorComponent* Component) { (void)Component; }
    virtual void OnComponentTransformChanged(USceneComponent* Component) { (void)Component; }
};

struct FActorSpawnParameters
{
    // None: "ClassName_N", unique in the level. A name taken in the level fails.
    FName Name;
    AActor* Owner = nullptr;
    APawn* Instigator = nullptr;
    // The level to spawn into (the persistent level when null).
    ULevel* OverrideLevel = nullptr;
    ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
    // Stop after the constructor and the fields: FinishSpawning does the rest.
    bool bDeferConstruction = false;
    bool bNoFail = false;
    // RF_Transient: never saved (spawns into preview worlds).
    uint32 ObjectFlags = RF_NoFlags;
};

class UWorld : public UObject
{
    QUARN_CLASS(UWorld, UObject)
public:
    UWorld();
    ~UWorld() override;

    // A new world with an empty persistent level. Destroy it with DestroyWorld.
    static UWorld* CreateWorld(EWorldType WorldType, FName WorldName = FName("World"));
    // Ends play (EndPlay with Quit on every actor), destroys every actor and level, and
    // ends the world's own life.
    void DestroyWorld();

    UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }

    EWorldType WorldType = EWorldType::Game;
    bool IsGameWorld() const { return WorldType == EWorldType::Game; }
    bool IsPreviewWorld() const { return WorldType == EWorldType::Preview; }

    ENetMode GetNetMode() const { return NetMode; }
    void SetNetMode(ENetMode NewNetMode) { NetMode = NewNetMode; }
    bool IsNetMode(ENetMode Mode) const { return NetMode == Mode; }
    bool IsServer() const { return NetMode != NM_Client; }

    // Levels.
    ULevel* PersistentLevel = nullptr;
    const std::vector<ULevel*>& GetLevels() const { return Levels; }
    // Loads a map's actors into the persistent level (see MapLoader.h for the file).
    // False with a message when the file is missing or broken; nothing of it is kept.
    bool LoadMap(const FString& MapPath, FString* OutError = nullptr);
    const FString& GetMapName() const { return MapName; }
    // The game mode class the map names (its "GameMode"); none when it names none.
    UClass* GetMapGameModeClass() const { return MapGameModeClass; }

    // Level streaming (LevelStreaming.h): the world loads and unloads what its
    // streaming levels ask for at the start of each tick, or now with this.
    const std::vector<ULevelStreaming*>& GetStreamingLevels() const { return StreamingLevels; }
    void AddStreamingLevel(ULevelStreaming* StreamingLevel);
    void UpdateLevelStreaming();
    // Made by LoadLevelInstance; loads a level file into a new level at a transform.
    ULevel* LoadLevelIntoWorld(const FString& LevelPath, const FTransform& Transform, FName LevelName,
                               FString* OutError = nullptr);
    void UnloadLevel(ULevel* Level);

    // Spawning.
    AActor* SpawnActor(UClass* Class, const FTransform* Transform = nullptr,
                       const FActorSpawnParameters& Params = FActorSpawnParameters());
    template <class T>
    T* SpawnActor(UClass* Class, const FTransform& Transform,
                  const FActorSpawnParameters& Params = FActorSpawnParameters())
    {
        return Cast<T>(SpawnActor(Class ? Class : T::StaticClass(), &Transform, Params));
    }
    template <class T>
    T* SpawnActor(UClass* Class, const FVector& Location, const FRotator& Rotation,
                  const FActorSpawnParameters& Params = FActorSpawnParameters())
    {
        const FTransform Transform(Rotation, Location);
        return Cast<T>(SpawnActor(Class ? Class : T::StaticClass(), &Transform, Params));
    }
    template <class T>
    T* SpawnActor(const FActorSpawnParameters& Params = FActorSpawnParameters())
    {
        return Cast<T>(SpawnActor(T::StaticClass(), nullptr, Params));
    }
    // Constructed and given its owner but not yet started: set fields, then call
    // FinishSpawning on it.
    template <class T>
    T* SpawnActorDeferred(UClass* Class, const FTransform& Transform, AActor* Owner = nullptr,
                          APawn* Instigator = nullptr,
                          ESpawnActorCollisionHandlingMethod CollisionHandling =
                              ESpawnActorCollisionHandlingMethod::Undefined,
                          uint32 ObjectFlags = RF_NoFlags)
    {
        FActorSpawnParameters Params;
        Params.Owner = Owner;
        Params.Instigator = Instigator;
        Params.SpawnCollisionHandlingOverride = CollisionHandling;
        Params.bDeferConstruction = true;
        Params.ObjectFlags = ObjectFlags;
        return Cast<T>(SpawnActor(Class ? Class : T::StaticClass(), &Transform, Params));
    }
    // Decides whether a spawn that must not collide may go ahead. The world's own test
    // (FWorldCollision::TestSpawn) looks at the actor's root primitive: a root whose
    // shape overlaps something blocking its object type refuses the spawn, unless the
    // method allows an adjustment and pushing the actor out of what it overlaps frees
    // it. Unset, every spawn goes ahead.
    std::function<bool(AActor& Actor, ESpawnActorCollisionHandlingMethod Method)> SpawnCollisionTest;

    bool DestroyActor(AActor* Actor, bool bNetForce = false, bool bShouldModifyLevel = true);

    // Every live actor in spawn order (those being destroyed are left out).
    std::vector<AActor*> GetActorsOfClass(const UClass* Class) const;
    // Iteration in spawn order by index (TActorIterator); null entries are gone ones.
    const std::vector<AActor*>& GetActorList() const { return Actors; }

    // Play.
    void BeginPlay();
    bool HasBegunPlay() const { return bBegunPlay; }
    // Runs one frame of the world (see the note at the top).
    void Tick(float DeltaSeconds);
    bool IsTicking() const { return bInTick; }

    // Time: game time is dilated and stops while paused; real time always runs.
    double GetTimeSeconds() const { return TimeSeconds; }
    double GetRealTimeSeconds() const { return RealTimeSeconds; }
    double GetUnpausedTimeSeconds() const { return UnpausedTimeSeconds; }
    float GetDeltaSeconds() const { return DeltaTimeSeconds; }
    uint64 GetFrameCount() const { return FrameCount; }
    void SetTimeDilation(float Dilation);
    float GetTimeDilation() const { return TimeDilation; }
    void SetPaused(bool bInPaused) { bPaused = bInPaused; }
    bool IsPaused() const { return bPaused; }

    // The game framework (Engine/Game) keeps its objects here.
    UObject* OwningGameInstance = nullptr;
    AActor* AuthorityGameMode = nullptr;
    template <class T = UObject>
    T* GetGameInstance() const
    {
        return Cast<T>(OwningGameInstance);
    }
    template <class T = AActor>
    T* GetAuthGameMode() const
    {
        return Cast<T>(AuthorityGameMode);
    }
    // Player controllers in the order they were made (Engine/Game defines the typed
    // accessors).
    void AddController(AActor* Controller);
    void RemoveController(AActor* Controller);
    const std::vector<TWeakObjectPtr<AActor>>& GetControllerList() const { return Controllers; }
    std::vector<APlayerController*> GetPlayerControllerIterator() const;
    APlayerController* GetFirstPlayerController() const;
    int32 GetNumPlayerControllers() const;

    // Audio: null in a world that plays no sound (a dedicated server).
    FAudioDevice* GetAudioDevice() const { return AudioDevice.get(); }
    void SetAudioEnabled(bool bEnabled);

    // Collision (WorldCollision.h). Queries see the bodies as they are now; overlap
    // events wait for the next overlap update.
    FWorldCollision* GetCollision() const { return Collision.get(); }
    FPhysicsScene* GetPhysicsScene() const;
    bool LineTraceSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End,
                                  ECollisionChannel TraceChannel,
                                  const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
                                  const FCollisionResponseParams& ResponseParam =
                                      FCollisionResponseParams::DefaultResponseParam) const;
    bool SweepSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End, const FQuat& Rot,
                              ECollisionChannel TraceChannel, const FCollisionShape& CollisionShape,
                              const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
                              const FCollisionResponseParams& ResponseParam =
                                  FCollisionResponseParams::DefaultResponseParam) const;
    bool OverlapMultiByChannel(std::vector<FOverlapResult>& OutOverlaps, const FVector& Pos, const FQuat& Rot,
                               ECollisionChannel TraceChannel, const FCollisionShape& CollisionShape,
                               const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
                               const FCollisionResponseParams& ResponseParam =
                                   FCollisionResponseParams::DefaultResponseParam) const;
    bool OverlapMultiByObjectType(std::vector<FOverlapResult>& OutOverlaps, const FVector& Pos, const FQuat& Rot,
                                  const FCollisionObjectQueryParams& ObjectQueryParams,
                                  const FCollisionShape& CollisionShape,
                                  const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam) const;
    // Whether anything blocking the channel overlaps the shape there.
    bool OverlapBlockingTestByChannel(const FVector& Pos, const FQuat& Rot, ECollisionChannel TraceChannel,
                                      const FCollisionShape& CollisionShape,
                                      const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
                                      const FCollisionResponseParams& ResponseParam =
                                          FCollisionResponseParams::DefaultResponseParam) const;

    // Navigation (NavigationSystem.h): a UNavigationSystemV1 in every world.
    UNavigationSystemBase* GetNavigationSystem() const { return NavigationSystem; }

    // DestroyWorld has begun: components leaving now need not tidy the scenes up.
    bool IsTearingDown() const { return bDestroying; }

    // Scenes that follow the world's components.
    void AddSceneObserver(FWorldSceneObserver* Observer);
    void RemoveSceneObserver(FWorldSceneObserver* Observer);
    const std::vector<FWorldSceneObserver*>& GetSceneObservers() const { return SceneObservers; }

    // Drops destroyed actors from the lists (the world does it after each tick).
    void CompactActorLists();

private:
    friend class AActor;
    friend class UActorComponent;
    friend class FMapLoader;

    FName MakeUniqueActorName(ULevel* Level, const UClass* Class);
    // An actor's life ended: its entries turn null until the next compaction, so
    // iterations by index stay in step.
    void ForgetActor(AActor* Actor);
    void AddActorToLists(AActor* Actor, ULevel* Level);
    void TickGroup(ETickingGroup Group, float DeltaSeconds);

    ENetMode NetMode = NM_Standalone;
    std::vector<ULevel*> Levels;
    std::vector<ULevelStreaming*> StreamingLevels;
    std::vector<AActor*> Actors;
    std::vector<TWeakObjectPtr<AActor>> Controllers;
    std::vector<FWorldSceneObserver*> SceneObservers;
    std::unique_ptr<FAudioDevice> AudioDevice;
    std::unique_ptr<FWorldCollision> Collision;
    UNavigationSystemBase* NavigationSystem = nullptr;
    FString MapName;
    UClass* MapGameModeClass = nullptr;
    double TimeSeconds = 0.0;
    double RealTimeSeconds = 0.0;
    double UnpausedTimeSeconds = 0.0;
    float DeltaTimeSeconds = 0.0f;
    float TimeDilation = 1.0f;
    uint64 FrameCount = 0;
    uint32 NextActorSerial = 0;
    bool bBegunPlay = false;
    bool bInTick = false;
    bool bPaused = false;
    bool bDestroying = false;
};

// Live actors of T (or a child) in spawn order, skipping those being destroyed. Actors
// spawned during the iteration are visited too.
template <class T = AActor>
class TActorIterator
{
public:
    explicit TActorIterator(const UWorld* InWorld, const UClass* InClass = T::StaticClass())
        : World(InWorld), Class(InClass)
    {
        Advance();
    }

    explicit operator bool() const { return Current != nullptr; }
    T* operator*() const { return Current; }
    T* operator->() const { return Current; }
    TActorIterator& operator++()
    {
        ++Index;
        Advance();
        return *this;
    }

private:
    void Advance()
    {
        Current = nullptr;
        if (!World)
        {
            return;
        }
        const std::vector<AActor*>& List = World->GetActorList();
        for (; Index < List.size(); ++Index)
        {
            AActor* Actor = List[Index];
            if (Actor && !Actor->IsPendingKillPending() && Actor->IsA(Class))
            {
                Current = static_cast<T*>(Actor);
                return;
            }
        }
    }

    const UWorld* World;
    const UClass* Class;
    std::size_t Index = 0;
    T* Current = nullptr;
};

// The world an object belongs to (UObject::GetWorld); null for a null object.
UWorld* GetWorldFromContextObject(const UObject* WorldContextObject);

// Quit requests: the main loop ends the frame it is in and shuts down.
void RequestEngineExit(const FString& Reason, int32 ExitCode = 0);
bool IsEngineExitRequested();
int32 GetEngineExitCode();
// For tests and for a new run in the same process.
void ResetEngineExitRequest();
