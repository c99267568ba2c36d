#pragma once

// AQuarnDungeon: the actor placed in a map to get a generated dungeon. It owns the
// seed, the settings and the theme, the replicated generation state, the working
// layout, everything it builds in the world and the running generation task.
//
// One generation: requested (Generate fills NetState and bumps its revision) ->
// generator running (on the global thread pool in a game world with bAsyncBuild, else
// at once) -> layout applied (only while NetState.Revision still equals the revision
// it was started for) -> build queued and pumped by the tick -> built (OnDungeonBuilt).
// Everything but the generator runs on the game thread; the generator touches no
// engine object and hands its layout back through a future.
//
// The members are grouped by the part of the dungeon that implements them; each group
// lives in its own source file:
//   QuarnDungeon.cpp            class, lifecycle, getters, clearing
//   QuarnDungeonGeneration.cpp  generation control and background generation
//   QuarnDungeonBuild.cpp       the time-sliced world build and its tear-down
//   QuarnDungeonQueries.cpp     world queries, held pawns, room tracking
//   QuarnDungeonProgress.cpp    keys, locks, progress events, save games
//   QuarnDungeonKit.cpp         kit geometry
//   QuarnDungeonPlacement.cpp   actor placement
//   QuarnDungeonTemplates.cpp   template rooms in the world
//   QuarnDungeonViews.cpp       cut-away, exploded and debug views
//   QuarnDungeonMaps.cpp        map images, key colours, map-bounds registration

#include "Core/Box.h"
#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Core/Future.h"
#include "Core/Name.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnSettings.h"
#include "Layout/QuarnTemplateInfo.h"
#include "Object/Delegate.h"
#include "Object/SoftObjectPtr.h"
#include "Object/SubclassOf.h"
#include "Object/WeakObjectPtr.h"
#include "Game/GameFramework.h"
#include "World/Actor.h"
#include "World/Audio.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnLayoutReflection.h"
#include "World/World.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class AQuarnDungeon;
class UQuarnRoomSet;
class UQuarnSaveGame;
class UQuarnTheme;
class UStaticMesh;
class UTexture2D; // World/Texture.h

// Event types: dynamic multicast events, bound by reflected function name.
using FQuarnGeneratedSignature = TMulticastDelegate<AQuarnDungeon*, bool>;
using FQuarnFailedSignature = TMulticastDelegate<AQuarnDungeon*, const std::vector<FString>&>;
using FQuarnBuiltSignature = TMulticastDelegate<AQuarnDungeon*>;
using FQuarnRoomSignature = TMulticastDelegate<APawn*, int32, const FQuarnRoom&>;
using FQuarnKeySignature = TMulticastDelegate<int32, APawn*>;
using FQuarnPawnSignature = TMulticastDelegate<APawn*, int32>;

// The replicated generation state: every machine generates from it.
struct FQuarnNetState
{
    int32 Seed = 0;    // the seed of the current generation
    int32 Version = 0; // 1 once a generation has run
    FQuarnSettings Settings;
    UQuarnTheme* Theme = nullptr;
    // Generations requested on the authority. 0: none has run; the dungeon's own Seed,
    // Settings and Theme are in force until it is at least 1.
    int32 Revision = 0;
    int32 LayoutHash = 0; // of the applied layout, written by the authority
};

// What one queued spawn makes.
enum class EQuarnSpawnKind : uint8
{
    RoomActor = 0,
    RoomLevel = 1,
    Door = 2,
    Key = 3,
    Treasure = 4,
    BossRoomActor = 5,
    Prop = 6,
};

// The instances still to add to one instancer of the running build.
struct FQuarnInstanceBatchFields
{
    UHierarchicalInstancedStaticMeshComponent* Instancer = nullptr;
    std::vector<FTransform> Transforms; // dungeon-local
    int32 Next = 0;                     // first transform not yet added
};
struct FQuarnInstanceBatch : TValueRecord<FQuarnInstanceBatchFields>
{
};

// One queued spawn of the running build.
struct FQuarnSpawnJob
{
    EQuarnSpawnKind Kind = EQuarnSpawnKind::Prop;
    TSubclassOf<AActor> ActorClass;      // none for a level job
    FTransform Transform;                // dungeon-local
    int32 RoomId = -1;                   // -1 in corridors
    int32 Index = -1;                    // doorway id of a door, lock id of a key
    bool bServerOnly = false;            // spawned only by the authority in play
    TSoftObjectPtr<UWorld> Level;        // the level of a streamed room
    float Priority = 0.0f;               // distance from the start point
};

// A tagged spot recorded by a population rule.
struct FQuarnSpawnPoint
{
    FTransform Transform; // world placement
    FName Tag;
    int32 Room = -1; // -1 in corridors
    int32 Floor = 0;
};

QUARN_DECLARE_STRUCT(FQuarnNetState);
QUARN_DECLARE_ENUM(EQuarnSpawnKind);
QUARN_DECLARE_STRUCT(FQuarnSpawnPoint);

// Instancers are keyed by mesh and floor x 2 + (collision ? 0 : 1).
using FQuarnInstancerKey = std::pair<const UStaticMesh*, int32>;

// A hook for tooling outside the system; OpenSeedBrowser calls it when it is bound.
extern std::function<void(AQuarnDungeon*)> GQuarnOpenSeedBrowserHook;

class AQuarnDungeon : public AActor
{
    QUARN_CLASS(AQuarnDungeon, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnDungeon>& Builder);

    // The tag on every actor the dungeon spawns.
    static const FName SpawnedTag;

    AQuarnDungeon();

    // --- Reflected properties, in declaration order. ---
    int32 Seed = 1337;
    FString SeedText;
    bool bRandomSeedOnBeginPlay = false;
    FQuarnSettings Settings; // the record's defaults plus the "Hall" and "Shrine" rules
    UQuarnTheme* Theme = nullptr;
    bool bGenerateOnBeginPlay = true;
    bool bAsyncBuild = true;
    float BuildBudgetMs = 4.0f;
    bool bMovePlayersToStart = true;
    bool bHoldPawnsUntilBuilt = true;
    // The navigation-mesh bounds volume the finished build fits to the grid; an actor of
    // another class is kept but left alone.
    AActor* NavMeshBounds = nullptr;
    bool bTrackRooms = true;
    bool bTrackAllPawns = false;
    bool bPlayAmbience = true;
    bool bRegisterWithTrevik = true;
    bool bShowDebug = true;
    bool bShowDebugInGame = false;
    bool bLivePreviewInEditor = true; // nothing reads it

    // Events. Scripts bind handlers by name (AddDynamic); they are not properties.
    FQuarnGeneratedSignature OnDungeonGenerated;
    FQuarnFailedSignature OnDungeonGenerationFailed;
    FQuarnBuiltSignature OnDungeonBuilt;
    FQuarnRoomSignature OnRoomEntered;
    FQuarnRoomSignature OnRoomExited;
    FQuarnKeySignature OnKeyCollected;
    FQuarnKeySignature OnLockOpened;
    FQuarnPawnSignature OnGoalReached;
    FQuarnPawnSignature OnTreasureOpened;

    USceneComponent* Root = nullptr;
    ULineBatchComponent* DebugLines = nullptr;
    FQuarnNetState NetState;          // replicated, OnRep_NetState
    std::vector<int32> CollectedKeys; // replicated, OnRep_Keys
    std::vector<int32> OpenedLocks;   // replicated
    bool bBaked = false;              // stored with the map
    FQuarnLayout BakedLayout;         // stored with the map
    std::vector<AActor*> SpawnedActors;
    std::vector<UHierarchicalInstancedStaticMeshComponent*> InstancerList;
    std::vector<UHierarchicalInstancedStaticMeshComponent*> PendingDestroyComps;
    UAudioComponent* Ambience = nullptr;

    // --- Actor overrides. ---
    void OnConstruction(const FTransform& Transform) override;
    void BeginPlay() override;
    void EndPlay(EEndPlayReason::Type EndPlayReason) override;
    void Tick(float DeltaSeconds) override;
    // The dungeon ticks in editor viewports too, where its tick only polls a pending
    // generation.
    bool ShouldTickIfViewportsOnly() const override { return true; }

    // --- Lifecycle, getters and clearing. ---
    void BakeToLevel(); // does nothing: baked layouts come only with saved maps
    void Clear();       // also forgets the baked layout and the replicated revision
    void ClearDungeon();
    int32 GetCurrentSeed() const;
    int32 GetRoomCount() const;
    bool HasKey(int32 LockId) const;
    bool IsBuilt() const { return bBuilt; }
    bool IsGenerating() const { return bGenerating; }
    bool IsRoomVisited(int32 RoomId) const;
    void OpenSeedBrowser();

    // --- Generation control. ---
    void Generate();
    void GenerateWithSeed(int32 NewSeed);
    void GenerateFromText(const FString& Text);
    void GenerateInEditor();
    void Reroll();
    void NewSeed();
    void SetTheme(UQuarnTheme* NewTheme, bool bRegenerate);
    void OnRep_NetState();

    // --- World queries. ---
    FVector CellToWorld(int32 X, int32 Y, int32 Floor) const;
    bool WorldToCell(const FVector& WorldLocation, int32& X, int32& Y, int32& Floor) const;
    float GetCellSize() const;
    float GetFloorHeight() const;
    FBox GetDungeonBounds() const;
    float GetBuildProgress() const;
    FQuarnLayout GetLayout() const;
    FTransform GetPlayerStart(int32 PlayerIndex) const;
    bool GetRoom(int32 RoomId, FQuarnRoom& OutRoom) const;
    int32 GetRoomAtLocation(const FVector& WorldLocation) const;
    FVector GetRoomCenter(int32 RoomId) const;
    std::vector<int32> GetRoomsOfType(FName RoomType) const;
    std::vector<int32> GetRoomsWithRole(EQuarnRoomRole RoomRole) const;
    std::vector<AActor*> GetSpawnedActors() const;
    std::vector<FQuarnSpawnPoint> GetSpawnPoints(FName Tag) const;

    // --- Progress, events and save games. ---
    void CollectKey(int32 LockId, APawn* Pawn);
    void NotifyLockOpened(int32 LockId, APawn* Pawn);
    void NotifyGoalReached(APawn* Pawn);
    void NotifyTreasureOpened(APawn* Pawn, int32 RoomId);
    std::vector<int32> GetCollectedKeys() const;
    std::vector<int32> GetOpenedLocks() const;
    bool SaveToSlot(const FString& SlotName, int32 UserIndex) const;
    bool LoadFromSlot(const FString& SlotName, int32 UserIndex);
    void WriteSaveData(UQuarnSaveGame* SaveGame) const;
    bool ReadSaveData(const UQuarnSaveGame* SaveGame);
    void OnRep_Keys();

    // --- Views and debug drawing. ---
    void SetCutaway(bool bInHideCeilings, int32 InHideAboveFloor);
    void SetExplodedView(float InExtraFloorGap);
    void SetDebugView(bool bShow, bool bInGame);

    // --- Map images and key colours. ---
    static FLinearColor GetKeyColor(int32 LockId);
    UTexture2D* CreateLayoutTexture(int32 Floor, int32 PixelsPerCell, bool bOnlyVisitedRooms);

protected:
    // Reliable multicasts; the network layer sends them, these are their local bodies.
    void MulticastKeyCollected(int32 LockId, APawn* Pawn);
    void MulticastLockOpened(int32 LockId, APawn* Pawn);
    void MulticastGoalReached(APawn* Pawn);
    void MulticastTreasureOpened(APawn* Pawn, int32 RoomId);

public:
    // --- Internal operations, by the part that implements them. ---

    // Generation.
    void StartGeneration(bool bSynchronous);
    void ApplyLayout(const FQuarnLayout& NewLayout);
    // Tick step: takes a finished background result.
    void PollGeneration();
    // Blocks until a running generation task has finished; its result is never read.
    void WaitForGenerationTask();

    // Build.
    void BuildLayout();
    void AddMeshInstance(UStaticMesh* Mesh, const FTransform& Transform, int32 Floor, bool bCollision);
    UHierarchicalInstancedStaticMeshComponent* GetOrCreateInstancer(UStaticMesh* Mesh, int32 Floor, bool bCollision);
    void QueueSpawn(EQuarnSpawnKind Kind, UClass* ActorClass, const FTransform& Transform, int32 RoomId,
                    int32 Index, bool bServerOnly);
    bool PumpBuildQueue(double BudgetSeconds);
    AActor* SpawnQueuedActor(const FQuarnSpawnJob& Job);
    void FinishBuild();
    void UpdateNavBounds();
    void DestroyBuiltWorld();
    void ProcessPendingDestroys(double BudgetSeconds);

    // Queries, held pawns, room tracking.
    void HoldPawns(bool bHold);
    void TrackPawnRooms();
    void RaiseRoomEvent(const FQuarnRoomSignature& Event, APawn* Pawn, int32 RoomId, const FQuarnRoom& Room);

    // Kit geometry, actor placement, template rooms.
    void QueueKitGeometry();
    bool IsCeilingMesh(const UStaticMesh* Mesh) const;
    void QueueActors();
    void BuildTemplateRooms();

    // Views.
    void ApplyView();
    void ForEachSpawned(const std::function<void(AActor*)>& Callback);
    void ApplyViewToActor(AActor* Actor);
    void ApplyCutawayToActor(AActor* Actor);
    void ApplyExplodedToActor(AActor* Actor);
    int32 GetActorFloor(const AActor* Actor) const;
    void UpdateDebugLines();
    static FLinearColor GetRoomDebugColor(const FQuarnRoom& Room);

    // Map-bounds registration.
    void RegisterMapBounds();

    // --- Unreflected state. ---
    FQuarnLayout Layout; // the working layout, the one applied last
    TFuture<FQuarnLayout> GenerationTask;
    bool bTaskPending = false;  // a task was started and its result not yet taken
    int32 AppliedRevision = 0;  // the NetState.Revision the latest generation was started for
    bool bGenerating = false;   // a generation or its build is under way
    bool bBuilt = false;        // the last build finished
    std::map<FQuarnInstancerKey, UHierarchicalInstancedStaticMeshComponent*> InstancerMap;
    std::vector<int32> InstancerFloors; // floor of each InstancerList entry
    // View state.
    bool bHideCeilings = false;
    int32 HideAboveFloor = -1;
    float ExtraFloorGap = 0.0f;
    float ViewRefreshTimer = 0.0f;
    std::unordered_set<TWeakObjectPtr<AActor>> CutawayHiddenActors;
    std::unordered_map<TWeakObjectPtr<AActor>, FVector> ExplodedBaseLocations;
    // Build queue.
    std::vector<FQuarnInstanceBatch> InstanceBatches;
    std::vector<FQuarnSpawnJob> SpawnQueue;
    int32 NextSpawnJob = 0;
    int32 TotalBuildWork = 0;
    int32 BuildWorkDone = 0;
    std::vector<TWeakObjectPtr<AActor>> PendingDestroyActors;
    std::vector<FQuarnSpawnPoint> SpawnPoints;
    // Held pawns and room tracking.
    std::unordered_set<TWeakObjectPtr<APawn>> HeldPawns;
    std::unordered_map<TWeakObjectPtr<APawn>, int32> PawnRooms;
    std::set<int32> VisitedRooms;
    float RoomTrackTimer = 0.0f;
    bool bBossSoundPlayed = false;
    int32 LevelInstanceCounter = 0; // numbers the streamed room levels; never reset
    // The theme of the applied layout. Registered as a transient property only so that
    // the purge of destroyed objects clears it.
    UQuarnTheme* ActiveTheme = nullptr;
};
