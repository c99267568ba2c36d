/*
 * Holds the dungeon actor's life cycle: its reflection tables, defaults, start, tick, clearing and
 * simple getters. A baked dungeon copies its stored layout and is built at once; otherwise
 * BeginPlay requests a generation, and Tick carries it through polling, tear-down of old pieces
 * and the time-sliced build. bGenerating and bBuilt tell Tick which of these steps apply, and
 * bTaskPending guards the background result. Clearing has to wait for that task before it resets
 * anything, or a late layout could follow the reset.
 */
#include "World/QuarnDungeon.h"

#include "Props/QuarnRoomSet.h"
#include "Props/QuarnSaveGame.h"
#include "Props/QuarnTheme.h"
#include "World/Texture.h"

#include <algorithm>

std::function<void(AQuarnDungeon*)> GQuarnOpenSeedBrowserHook;

const FName AQuarnDungeon::SpawnedTag("QuarnSpawned");

// All six fields are registered because clients generate from this record. A new field that
// affects the layout has to be added here as well as to the struct.
QUARN_DEFINE_STRUCT(FQuarnNetState)
{
    Builder.Property("Seed", &FQuarnNetState::Seed);
    Builder.Property("Version", &FQuarnNetState::Version);
    Builder.Property("Settings", &FQuarnNetState::Settings);
    Builder.Property("Theme", &FQuarnNetState::Theme);
    Builder.Property("Revision", &FQuarnNetState::Revision);
    Builder.Property("LayoutHash", &FQuarnNetState::LayoutHash);
}

QUARN_DEFINE_ENUM(EQuarnSpawnKind, {{EQuarnSpawnKind::RoomActor, "RoomActor"},
                                    {EQuarnSpawnKind::RoomLevel, "RoomLevel"},
                                    {EQuarnSpawnKind::Door, "Door"},
                                    {EQuarnSpawnKind::Key, "Key"},
                                    {EQuarnSpawnKind::Treasure, "Treasure"},
                                    {EQuarnSpawnKind::BossRoomActor, "BossRoomActor"},
                                    {EQuarnSpawnKind::Prop, "Prop"}});

QUARN_DEFINE_STRUCT(FQuarnSpawnPoint)
{
    Builder.Property("Transform", &FQuarnSpawnPoint::Transform);
    Builder.Property("Tag", &FQuarnSpawnPoint::Tag);
    Builder.Property("Room", &FQuarnSpawnPoint::Room);
    Builder.Property("Floor", &FQuarnSpawnPoint::Floor);
}

QUARN_IMPLEMENT_CLASS(AQuarnDungeon, "QuarnDungeon");

void AQuarnDungeon::RegisterReflection(TClassBuilder<AQuarnDungeon>& B)
{
    // Properties in declaration order. Edit: set in the editor, read-only to scripts.
    B.Property("Seed", &AQuarnDungeon::Seed, CPF_Edit);
    B.Property("SeedText", &AQuarnDungeon::SeedText, CPF_Edit);
    B.Property("bRandomSeedOnBeginPlay", &AQuarnDungeon::bRandomSeedOnBeginPlay, CPF_Edit);
    B.Property("Settings", &AQuarnDungeon::Settings, CPF_Edit);
    B.Property("Theme", &AQuarnDungeon::Theme, CPF_Edit);
    B.Property("bGenerateOnBeginPlay", &AQuarnDungeon::bGenerateOnBeginPlay, CPF_Edit);
    B.Property("bAsyncBuild", &AQuarnDungeon::bAsyncBuild, CPF_Edit);
    B.Property("BuildBudgetMs", &AQuarnDungeon::BuildBudgetMs, CPF_Edit);
    B.Property("bMovePlayersToStart", &AQuarnDungeon::bMovePlayersToStart, CPF_Edit);
    B.Property("bHoldPawnsUntilBuilt", &AQuarnDungeon::bHoldPawnsUntilBuilt, CPF_Edit);
    B.Property("NavMeshBounds", &AQuarnDungeon::NavMeshBounds, CPF_Edit);
    B.Property("bTrackRooms", &AQuarnDungeon::bTrackRooms, CPF_Edit);
    B.Property("bTrackAllPawns", &AQuarnDungeon::bTrackAllPawns, CPF_Edit);
    B.Property("bPlayAmbience", &AQuarnDungeon::bPlayAmbience, CPF_Edit);
    B.Property("bRegisterWithTrevik", &AQuarnDungeon::bRegisterWithTrevik, CPF_Edit);
    B.Property("bShowDebug", &AQuarnDungeon::bShowDebug, CPF_Edit);
    B.Property("bShowDebugInGame", &AQuarnDungeon::bShowDebugInGame, CPF_Edit);
    B.Property("bLivePreviewInEditor", &AQuarnDungeon::bLivePreviewInEditor, CPF_Edit);
    B.Property("Root", &AQuarnDungeon::Root);
    B.Property("DebugLines", &AQuarnDungeon::DebugLines, CPF_Transient);
    // The notification names here and on CollectedKeys have to match the OnRep functions
    // registered further down. OpenedLocks replicates without one, so clients get no callback from
    // the property itself.
    B.Property("NetState", &AQuarnDungeon::NetState, CPF_None, "OnRep_NetState");
    B.Property("CollectedKeys", &AQuarnDungeon::CollectedKeys, CPF_None, "OnRep_Keys");
    B.Property("OpenedLocks", &AQuarnDungeon::OpenedLocks, CPF_Replicated);
    // These two belong together: OnConstruction and BeginPlay take bBaked as proof that
    // BakedLayout can be used.
    B.Property("bBaked", &AQuarnDungeon::bBaked);
    B.Property("BakedLayout", &AQuarnDungeon::BakedLayout);
    // The transient entries point at things made while running, so they are not saved with the
    // map.
    B.Property("SpawnedActors", &AQuarnDungeon::SpawnedActors, CPF_Transient);
    B.Property("InstancerList", &AQuarnDungeon::InstancerList, CPF_Transient);
    B.Property("PendingDestroyComps", &AQuarnDungeon::PendingDestroyComps, CPF_Transient);
    B.Property("Ambience", &AQuarnDungeon::Ambience, CPF_Transient);
    B.Property("ActiveTheme", &AQuarnDungeon::ActiveTheme, CPF_Transient);

    // Three flag sets shared by the table below: queries without side effects, calls reserved for
    // the authority, and reliable multicasts. The name lists follow the order of the C++
    // parameters, output parameters included.
    constexpr uint32 Pure = FUNC_Callable | FUNC_Pure;
    constexpr uint32 Authority = FUNC_Callable | FUNC_AuthorityOnly;
    constexpr uint32 Multicast = FUNC_NetMulticast | FUNC_NetReliable;
    B.Function("BakeToLevel", &AQuarnDungeon::BakeToLevel, FUNC_Editor);
    B.Function("CellToWorld", &AQuarnDungeon::CellToWorld, Pure, {"X", "Y", "Floor"});
    B.Function("Clear", &AQuarnDungeon::Clear, FUNC_Editor);
    B.Function("ClearDungeon", &AQuarnDungeon::ClearDungeon, FUNC_Callable);
    B.Function("CollectKey", &AQuarnDungeon::CollectKey, Authority, {"LockId", "Pawn"});
    B.Function("CreateLayoutTexture", &AQuarnDungeon::CreateLayoutTexture, FUNC_Callable,
               {"Floor", "PixelsPerCell", "bOnlyVisitedRooms"});
    B.Function("Generate", &AQuarnDungeon::Generate, FUNC_Callable);
    B.Function("GenerateFromText", &AQuarnDungeon::GenerateFromText, FUNC_Callable, {"Text"});
    B.Function("GenerateInEditor", &AQuarnDungeon::GenerateInEditor, FUNC_Editor);
    B.Function("GenerateWithSeed", &AQuarnDungeon::GenerateWithSeed, FUNC_Callable, {"NewSeed"});
    B.Function("GetBuildProgress", &AQuarnDungeon::GetBuildProgress, Pure);
    B.Function("GetCellSize", &AQuarnDungeon::GetCellSize, Pure);
    B.Function("GetCollectedKeys", &AQuarnDungeon::GetCollectedKeys, Pure);
    B.Function("GetCurrentSeed", &AQuarnDungeon::GetCurrentSeed, Pure);
    B.Function("GetDungeonBounds", &AQuarnDungeon::GetDungeonBounds, Pure);
    B.Function("GetFloorHeight", &AQuarnDungeon::GetFloorHeight, Pure);
    B.StaticFunction("GetKeyColor", &AQuarnDungeon::GetKeyColor, Pure, {"LockId"});
    B.Function("GetLayout", &AQuarnDungeon::GetLayout, Pure);
    B.Function("GetOpenedLocks", &AQuarnDungeon::GetOpenedLocks, Pure);
    B.Function("GetPlayerStart", &AQuarnDungeon::GetPlayerStart, Pure, {"PlayerIndex"});
    B.Function("GetRoom", &AQuarnDungeon::GetRoom, Pure, {"RoomId", "OutRoom"});
    B.Function("GetRoomAtLocation", &AQuarnDungeon::GetRoomAtLocation, Pure, {"WorldLocation"});
    B.Function("GetRoomCenter", &AQuarnDungeon::GetRoomCenter, Pure, {"RoomId"});
    B.Function("GetRoomCount", &AQuarnDungeon::GetRoomCount, Pure);
    B.Function("GetRoomsOfType", &AQuarnDungeon::GetRoomsOfType, Pure, {"RoomType"});
    B.Function("GetRoomsWithRole", &AQuarnDungeon::GetRoomsWithRole, Pure, {"RoomRole"});
    B.Function("GetSpawnedActors", &AQuarnDungeon::GetSpawnedActors, Pure);
    B.Function("GetSpawnPoints", &AQuarnDungeon::GetSpawnPoints, Pure, {"Tag"});
    B.Function("HasKey", &AQuarnDungeon::HasKey, Pure, {"LockId"});
    B.Function("IsBuilt", &AQuarnDungeon::IsBuilt, Pure);
    B.Function("IsGenerating", &AQuarnDungeon::IsGenerating, Pure);
    B.Function("IsRoomVisited", &AQuarnDungeon::IsRoomVisited, Pure, {"RoomId"});
    B.Function("LoadFromSlot", &AQuarnDungeon::LoadFromSlot, FUNC_Callable, {"SlotName", "UserIndex"});
    B.Function("MulticastGoalReached", &AQuarnDungeon::MulticastGoalReached, Multicast, {"Pawn"});
    B.Function("MulticastKeyCollected", &AQuarnDungeon::MulticastKeyCollected, Multicast, {"LockId", "Pawn"});
    B.Function("MulticastLockOpened", &AQuarnDungeon::MulticastLockOpened, Multicast, {"LockId", "Pawn"});
    B.Function("MulticastTreasureOpened", &AQuarnDungeon::MulticastTreasureOpened, Multicast, {"Pawn", "RoomId"});
    B.Function("NewSeed", &AQuarnDungeon::NewSeed, FUNC_Editor);
    B.Function("NotifyGoalReached", &AQuarnDungeon::NotifyGoalReached, Authority, {"Pawn"});
    B.Function("NotifyLockOpened", &AQuarnDungeon::NotifyLockOpened, Authority, {"LockId", "Pawn"});
    B.Function("NotifyTreasureOpened", &AQuarnDungeon::NotifyTreasureOpened, Authority, {"Pawn", "RoomId"});
    B.Function("OnRep_Keys", &AQuarnDungeon::OnRep_Keys, FUNC_None);
    B.Function("OnRep_NetState", &AQuarnDungeon::OnRep_NetState, FUNC_None);
    B.Function("OpenSeedBrowser", &AQuarnDungeon::OpenSeedBrowser, FUNC_Editor);
    B.Function("ReadSaveData", &AQuarnDungeon::ReadSaveData, FUNC_Callable, {"SaveGame"});
    B.Function("Reroll", &AQuarnDungeon::Reroll, FUNC_Callable);
    // Pure and const although it writes a slot: scripts see a pure node.
    B.Function("SaveToSlot", &AQuarnDungeon::SaveToSlot, Pure, {"SlotName", "UserIndex"});
    B.Function("SetCutaway", &AQuarnDungeon::SetCutaway, FUNC_Callable, {"bHideCeilings", "HideAboveFloor"});
    B.Function("SetDebugView", &AQuarnDungeon::SetDebugView, FUNC_Callable, {"bShow", "bInGame"});
    B.Function("SetExplodedView", &AQuarnDungeon::SetExplodedView, FUNC_Callable, {"ExtraFloorGap"});
    B.Function("SetTheme", &AQuarnDungeon::SetTheme, FUNC_Callable, {"NewTheme", "bRegenerate"});
    B.Function("WorldToCell", &AQuarnDungeon::WorldToCell, Pure, {"WorldLocation", "X", "Y", "Floor"});
    B.Function("WriteSaveData", &AQuarnDungeon::WriteSaveData, FUNC_Callable, {"SaveGame"});
}

AQuarnDungeon::AQuarnDungeon()
{
    // Ticking must be on from the start, because Tick is what collects a finished background
    // layout and builds it.
    PrimaryActorTick.bCanEverTick = true;
    PrimaryActorTick.bStartWithTickEnabled = true;
    bReplicates = true;
    // Every client needs NetState to generate, however far its player is from this actor. The
    // state changes seldom, so two updates a second are enough, at the price of a delay of up to
    // about half a second.
    bAlwaysRelevant = true;
    NetUpdateFrequency = 2.0f;

    Root = CreateDefaultSubobject<USceneComponent>("Root");
    Root->SetMobility(EComponentMobility::Static);
    SetRootComponent(Root);

    DebugLines = CreateDefaultSubobject<ULineBatchComponent>("DebugLines");
    DebugLines->SetupAttachment(Root);
    // Debug lines start hidden in play, matching the default of bShowDebugInGame, and they stay
    // out of collision and navigation so that drawing them cannot affect the game.
    DebugLines->SetHiddenInGame(true, true);
    DebugLines->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    DebugLines->SetCanEverAffectNavigation(false);

    // Each limit of the two default rules is written out, so they do not shift if the defaults of
    // FQuarnRoomRule change. Their sizes do not meet: Hall asks for at least 16 cells and Shrine
    // for at most 12, so a room of 14 cells suits neither.
    FQuarnRoomRule Hall;
    Hall.RoomType = FName("Hall");
    Hall.Weight = 1.0f;
    Hall.MinCount = 0;
    Hall.MaxCount = -1;
    Hall.MaxPerFloor = -1;
    Hall.MinFloor = -1;
    Hall.MaxFloor = -1;
    Hall.MinCells = 16;
    Hall.MaxCells = 0;
    Hall.bAllowOnCriticalPath = true;
    Hall.bOnlyDeadEnds = false;
    Settings.RoomRules.push_back(Hall);

    FQuarnRoomRule Shrine;
    Shrine.RoomType = FName("Shrine");
    Shrine.Weight = 0.5f;
    Shrine.MinCount = 0;
    Shrine.MaxCount = -1;
    Shrine.MaxPerFloor = 2;
    Shrine.MinFloor = -1;
    Shrine.MaxFloor = -1;
    Shrine.MinCells = 0;
    Shrine.MaxCells = 12;
    Shrine.bAllowOnCriticalPath = true;
    Shrine.bOnlyDeadEnds = false;
    Settings.RoomRules.push_back(Shrine);
}

void AQuarnDungeon::OnConstruction(const FTransform& Transform)
{
    Super::OnConstruction(Transform);
    if (bBaked)
    {
        // Layout is a working copy. ClearDungeon can empty it without losing the baked original,
        // which only Clear discards.
        Layout = BakedLayout;
        bBuilt = true;
        UpdateDebugLines();
    }
}

void AQuarnDungeon::BeginPlay()
{
    Super::BeginPlay();
    // A baked dungeon returns before the tear-down and the generation request below, so neither
    // touches what was stored with the map.
    if (bBaked)
    {
        // The stored copy carries no door lookup.
        Layout = BakedLayout;
        Layout.RebuildDoorIndex();
        bBuilt = true;
        UpdateDebugLines();
        return;
    }
    // Removes anything built before play began, so that a new build does not end up on top of it.
    DestroyBuiltWorld();
    // Only the authority chooses a seed. Reroll replaces Generate when a random seed is wanted,
    // and with bGenerateOnBeginPlay off the dungeon waits for an explicit call.
    if (HasAuthority())
    {
        if (bGenerateOnBeginPlay)
        {
            if (bRandomSeedOnBeginPlay)
            {
                Reroll();
            }
            else
            {
                Generate();
            }
        }
    }
    else if (NetState.Revision > 0)
    {
        // The replicated state had already arrived when play began, so the client can start from
        // it. At revision 0 there is nothing to generate yet.
        StartGeneration(false);
    }
}

void AQuarnDungeon::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);

    // Comes before the world check so that a background result is also taken in editor viewports,
    // where the rest of the tick is skipped.
    PollGeneration();

    UWorld* World = GetWorld();
    if (!World || !World->IsGameWorld())
    {
        return;
    }

    if (!PendingDestroyComps.empty() || !PendingDestroyActors.empty())
    {
        // Tear-down gets half of BuildBudgetMs and the build below gets all of it, both converted
        // to seconds. With the default of 4 ms that is 0.002 s and 0.004 s, so a tick doing both
        // aims at about 6 ms.
        ProcessPendingDestroys(static_cast<double>(BuildBudgetMs) * 0.0005);
    }

    if (bGenerating)
    {
        // Repeated each tick, so a pawn that appears in the middle of a build is covered too.
        HoldPawns(true);
        // The queues are filled only after the task's result has been applied. The test for zero
        // total work lets a layout that queued nothing still reach FinishBuild; without it
        // bGenerating would stay set and pawns would stay held.
        if (!bTaskPending && (!InstanceBatches.empty() || !SpawnQueue.empty() || TotalBuildWork == 0))
        {
            if (PumpBuildQueue(static_cast<double>(BuildBudgetMs) * 0.001))
            {
                FinishBuild();
            }
        }
    }

    // Replicated actors arrive on clients over time: keep the view applied to them.
    if (!HasAuthority() && (bHideCeilings || HideAboveFloor >= 0 || ExtraFloorGap != 0.0f))
    {
        // Runs only while some view setting differs from its default; HideAboveFloor counts from
        // 0, so floor 0 is a real setting and -1 means off. The pass repeats every half second
        // over all spawned actors, not just new ones.
        ViewRefreshTimer -= DeltaSeconds;
        if (!(ViewRefreshTimer > 0.0f))
        {
            ViewRefreshTimer = 0.5f;
            ForEachSpawned([this](AActor* Actor) { ApplyViewToActor(Actor); });
        }
    }

    if (bBuilt && bTrackRooms)
    {
        // Rooms are checked about ten times a second. The timer is set and not added to, so a long
        // frame causes one pass and no catching up.
        RoomTrackTimer -= DeltaSeconds;
        if (!(RoomTrackTimer > 0.0f))
        {
            RoomTrackTimer = 0.1f;
            TrackPawnRooms();
        }
    }
}

void AQuarnDungeon::EndPlay(EEndPlayReason::Type EndPlayReason)
{
    // A budget of 1e9 seconds means no limit: everything still pending is destroyed now, as no
    // later tick will do it.
    ProcessPendingDestroys(1e9);
    // The task must have ended before the actor goes away, even though its layout is no longer
    // wanted.
    WaitForGenerationTask();
    Super::EndPlay(EndPlayReason);
}

// Blocks the game thread until the generator is done. Clearing the flag afterwards gives up the
// result, so PollGeneration has nothing left to collect. With no task pending it returns at once.
void AQuarnDungeon::WaitForGenerationTask()
{
    if (bTaskPending)
    {
        GenerationTask.Wait();
        bTaskPending = false;
    }
}

// Leaves NetState and the baked layout alone, so GetCurrentSeed still reports the last generated
// seed afterwards.
void AQuarnDungeon::ClearDungeon()
{
    WaitForGenerationTask();
    DestroyBuiltWorld();
    // Finishes the tear-down in this call instead of spreading it over later ticks, so the caller
    // gets an empty world back.
    ProcessPendingDestroys(1e9);
    Layout = FQuarnLayout();
    // With bGenerating off, Tick stops holding pawns and never reaches FinishBuild for the
    // abandoned build. Pawns caught in the middle of it therefore have to be released here.
    bGenerating = false;
    HoldPawns(false);
    if (Ambience)
    {
        Ambience->Stop();
    }
}

void AQuarnDungeon::Clear()
{
    // The flag goes together with its layout; left set, it would make the next construction mark
    // an empty dungeon as built.
    bBaked = false;
    BakedLayout = FQuarnLayout();
    ClearDungeon();
    // Puts the dungeon's own Seed, Settings and Theme back in force, as if no generation had ever
    // been requested.
    NetState.Revision = 0;
}

void AQuarnDungeon::BakeToLevel()
{
}

int32 AQuarnDungeon::GetCurrentSeed() const
{
    return NetState.Revision >= 1 ? NetState.Seed : Seed;
}

int32 AQuarnDungeon::GetRoomCount() const
{
    return static_cast<int32>(Layout.Rooms.size());
}

// A linear search, so order and duplicates in the list do not matter. CollectedKeys is replicated,
// which lets clients ask as well.
bool AQuarnDungeon::HasKey(int32 LockId) const
{
    return std::find(CollectedKeys.begin(), CollectedKeys.end(), LockId) != CollectedKeys.end();
}

// VisitedRooms is not replicated, so the answer reflects what this machine has tracked. Looking up
// an unknown id gives false and adds nothing to the set.
bool AQuarnDungeon::IsRoomVisited(int32 RoomId) const
{
    return VisitedRooms.count(RoomId) != 0;
}

void AQuarnDungeon::OpenSeedBrowser()
{
    // Calling an empty std::function throws, so without a bound hook this does nothing.
    if (GQuarnOpenSeedBrowserHook)
    {
        GQuarnOpenSeedBrowserHook(this);
    }
}
