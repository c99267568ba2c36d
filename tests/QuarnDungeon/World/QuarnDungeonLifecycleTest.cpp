// The dungeon actor's class: defaults and room rules, its reflection table, the
// current-state rule, baked dungeons, clearing, and end play with a running task.

#include "DungeonWorldFixture.h"

#include "Object/Content.h"
#include "Object/Function.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnLibrary.h"

#include <gmock/gmock.h>

#include <thread>

namespace
{
const FString BakedMap = "/QuarnDungeon/Tests/Maps/M_Test_Baked";

class QuarnDungeonLifecycle : public QuarnDungeonWorldTest
{
};

// Takes only the fields in which the two default rules differ. The values both share are fixed in
// the body, so a change to a shared default is made in one place.
void ExpectRule(const FQuarnRoomRule& Rule, const char* Type, float Weight, int32 MaxPerFloor, int32 MinCells,
                int32 MaxCells)
{
    // Adds the room type to any failure message, since both rules run through the same checks.
    SCOPED_TRACE(Type);
    EXPECT_EQ(Rule.RoomType, FName(Type));
    EXPECT_EQ(Rule.Weight, Weight);
    EXPECT_EQ(Rule.MinCount, 0);
    EXPECT_EQ(Rule.MaxCount, -1);
    EXPECT_EQ(Rule.MaxPerFloor, MaxPerFloor);
    EXPECT_EQ(Rule.MinFloor, -1);
    EXPECT_EQ(Rule.MaxFloor, -1);
    EXPECT_EQ(Rule.MinCells, MinCells);
    EXPECT_EQ(Rule.MaxCells, MaxCells);
    EXPECT_TRUE(Rule.bAllowOnCriticalPath);
    EXPECT_FALSE(Rule.bOnlyDeadEnds);
}
} // namespace

TEST_F(QuarnDungeonLifecycle, FreshDungeonHasItsDefaultsAndTheTwoRoomRules)
{
    // The class default object is enough to see what the constructor sets, so no world is needed
    // and no begin play can change the values.
    const AQuarnDungeon* D = AQuarnDungeon::StaticClass()->GetDefaultObject<AQuarnDungeon>();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->Seed, 1337);
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_EQ(D->BuildBudgetMs, 4.0f);
    EXPECT_EQ(D->Theme, nullptr);
    EXPECT_EQ(D->NavMeshBounds, nullptr);
    // Every flag is set but these four.
    EXPECT_FALSE(D->bRandomSeedOnBeginPlay);
    EXPECT_FALSE(D->bTrackAllPawns);
    EXPECT_FALSE(D->bShowDebugInGame);
    EXPECT_FALSE(D->bBaked);
    for (bool bFlag : {D->bGenerateOnBeginPlay, D->bAsyncBuild, D->bMovePlayersToStart, D->bHoldPawnsUntilBuilt,
                       D->bTrackRooms, D->bPlayAmbience, D->bRegisterWithTrevik, D->bShowDebug,
                       D->bLivePreviewInEditor})
    {
        EXPECT_TRUE(bFlag);
    }

    ASSERT_EQ(D->Settings.RoomRules.size(), 2u);
    ExpectRule(D->Settings.RoomRules[0], "Hall", 1.0f, -1, 16, 0);
    ExpectRule(D->Settings.RoomRules[1], "Shrine", 0.5f, 2, 0, 12);
    // The rest of the settings are the record's own defaults.
    FQuarnSettings Expected;
    // The two rules are copied over first, so that the comparison reports any other setting in
    // which the dungeon differs from a plain record.
    Expected.RoomRules = D->Settings.RoomRules;
    EXPECT_TRUE(TypeOf<FQuarnSettings>().Identical(&Expected, &D->Settings));

    // The replicated state starts all zero, with the record's settings (no rules).
    const FQuarnNetState Zero;
    EXPECT_TRUE(TypeOf<FQuarnNetState>().Identical(&Zero, &D->NetState));
    // The dungeon's default rules are absent here until a generation copies the settings into the
    // replicated state.
    EXPECT_TRUE(D->NetState.Settings.RoomRules.empty());

    // Actor settings and components.
    EXPECT_TRUE(D->PrimaryActorTick.bCanEverTick);
    // Lets the actor tick in an editor viewport too, where the tick has to collect a background
    // result.
    EXPECT_TRUE(D->ShouldTickIfViewportsOnly());
    EXPECT_TRUE(D->bReplicates);
    EXPECT_TRUE(D->bAlwaysRelevant);
    EXPECT_EQ(D->NetUpdateFrequency, 2.0f);
    ASSERT_NE(D->Root, nullptr);
    EXPECT_EQ(D->GetRootComponent(), D->Root);
    EXPECT_EQ(D->Root->GetMobility(), EComponentMobility::Static);
    ASSERT_NE(D->DebugLines, nullptr);
    EXPECT_EQ(D->DebugLines->GetAttachParent(), D->Root);
    EXPECT_TRUE(D->DebugLines->bHiddenInGame);
    EXPECT_FALSE(D->DebugLines->IsCollisionEnabled());
    EXPECT_FALSE(D->DebugLines->CanEverAffectNavigation());
    EXPECT_EQ(AQuarnDungeon::SpawnedTag, FName("QuarnSpawned"));
}

// Pins the name and kind of the functions and the flags of key properties, because calls by name
// and replication both work from this table and the compiler does not check either.
TEST_F(QuarnDungeonLifecycle, ReflectionTableNamesEveryFunctionWithItsKind)
{
    const UClass* Class = AQuarnDungeon::StaticClass();
    struct FExpected
    {
        const char* Name;
        uint32 Flags;
    };
    const uint32 Pure = FUNC_Callable | FUNC_Pure;
    const uint32 Authority = FUNC_Callable | FUNC_AuthorityOnly;
    const uint32 Multicast = FUNC_NetMulticast | FUNC_NetReliable;
    // Each name is looked up in the class, so a new function has to be added here by hand and the
    // count below raised with it.
    const FExpected Table[] = {
        {"BakeToLevel", FUNC_Editor}, {"CellToWorld", Pure}, {"Clear", FUNC_Editor},
        {"ClearDungeon", FUNC_Callable}, {"CollectKey", Authority}, {"CreateLayoutTexture", FUNC_Callable},
        {"Generate", FUNC_Callable},
        {"GenerateFromText", FUNC_Callable}, {"GenerateInEditor", FUNC_Editor}, {"GenerateWithSeed", FUNC_Callable},
        {"GetBuildProgress", Pure}, {"GetCellSize", Pure}, {"GetCollectedKeys", Pure}, {"GetCurrentSeed", Pure},
        {"GetDungeonBounds", Pure}, {"GetFloorHeight", Pure}, {"GetKeyColor", Pure | FUNC_Static},
        {"GetLayout", Pure}, {"GetOpenedLocks", Pure}, {"GetPlayerStart", Pure}, {"GetRoom", Pure},
        {"GetRoomAtLocation", Pure}, {"GetRoomCenter", Pure}, {"GetRoomCount", Pure}, {"GetRoomsOfType", Pure},
        {"GetRoomsWithRole", Pure}, {"GetSpawnedActors", Pure}, {"GetSpawnPoints", Pure}, {"HasKey", Pure},
        {"IsBuilt", Pure}, {"IsGenerating", Pure}, {"IsRoomVisited", Pure}, {"LoadFromSlot", FUNC_Callable},
        {"MulticastGoalReached", Multicast}, {"MulticastKeyCollected", Multicast},
        {"MulticastLockOpened", Multicast}, {"MulticastTreasureOpened", Multicast}, {"NewSeed", FUNC_Editor},
        {"NotifyGoalReached", Authority}, {"NotifyLockOpened", Authority}, {"NotifyTreasureOpened", Authority},
        {"OnRep_Keys", FUNC_None}, {"OnRep_NetState", FUNC_None}, {"OpenSeedBrowser", FUNC_Editor},
        {"ReadSaveData", FUNC_Callable}, {"Reroll", FUNC_Callable}, {"SaveToSlot", Pure | FUNC_Const},
        {"SetCutaway", FUNC_Callable}, {"SetDebugView", FUNC_Callable}, {"SetExplodedView", FUNC_Callable},
        {"SetTheme", FUNC_Callable}, {"WorldToCell", Pure}, {"WriteSaveData", FUNC_Callable | FUNC_Const},
    };
    EXPECT_EQ(std::size(Table), 53u);
    for (const FExpected& E : Table)
    {
        const UFunction* Function = Class->FindFunctionByName(FName(E.Name));
        ASSERT_NE(Function, nullptr) << E.Name;
        // Const member functions carry FUNC_Const on top of their kind.
        EXPECT_EQ(Function->GetFunctionFlags() & ~uint32(FUNC_Const), E.Flags & ~uint32(FUNC_Const)) << E.Name;
        // Constness is checked only where the table lists it. SaveToSlot is compared as Pure first
        // and must then also carry FUNC_Const, while a const getter listed as plain Pure passes
        // either way.
        if (E.Flags & FUNC_Const)
        {
            EXPECT_TRUE(Function->HasAnyFunctionFlags(FUNC_Const)) << E.Name;
        }
    }

    // An unknown name gives a value with all bits set, which equals none of the expected flags. A
    // renamed property thus fails its check without a null pointer being read.
    const auto Flags = [Class](const char* Name)
    {
        const FProperty* Property = Class->FindPropertyByName(FName(Name));
        return Property ? Property->GetFlags() : ~0u;
    };
    EXPECT_EQ(Flags("Seed"), uint32(CPF_Edit));
    EXPECT_EQ(Flags("Settings"), uint32(CPF_Edit));
    EXPECT_EQ(Flags("NetState"), uint32(CPF_Replicated | CPF_RepNotify));
    EXPECT_EQ(Class->FindPropertyByName(FName("NetState"))->GetRepNotifyFunction(), FName("OnRep_NetState"));
    EXPECT_EQ(Class->FindPropertyByName(FName("CollectedKeys"))->GetRepNotifyFunction(), FName("OnRep_Keys"));
    // Exactly this flag: unlike CollectedKeys, the opened locks replicate without a notify
    // function.
    EXPECT_EQ(Flags("OpenedLocks"), uint32(CPF_Replicated));
    // No flags at all, so the baked state is neither editable nor replicated nor transient.
    // SpawnedActors below is transient.
    EXPECT_EQ(Flags("bBaked"), uint32(CPF_None));
    EXPECT_EQ(Flags("BakedLayout"), uint32(CPF_None));
    EXPECT_EQ(Flags("SpawnedActors"), uint32(CPF_Transient));
    EXPECT_EQ(Flags("DebugLines"), uint32(CPF_Transient));
}

// Once a revision exists, the seed in force is the one that was generated, whatever the Seed
// property says by now. Clear sets the revision back to 0 and so makes the property count again.
TEST_F(QuarnDungeonLifecycle, CurrentSeedFollowsTheReplicatedStateOnceARevisionExists)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    EXPECT_EQ(D->GetCurrentSeed(), 1337);
    D->GenerateFromText("7");
    EXPECT_EQ(D->GetCurrentSeed(), 7);
    D->Seed = 99; // changed since: the generation's seed stays current
    EXPECT_EQ(D->GetCurrentSeed(), 7);
    // Starts at 0 so that a call by name that leaves the result unset is noticed.
    int32 ByName = 0;
    ASSERT_TRUE(CallFunctionByNameWithResult(D, "GetCurrentSeed", ByName));
    EXPECT_EQ(ByName, 7);
    EXPECT_EQ(D->GetRoomCount(), static_cast<int32>(D->Layout.Rooms.size()));
    EXPECT_GT(D->GetRoomCount(), 0);

    D->Clear();
    EXPECT_EQ(D->NetState.Revision, 0);
    // The 99 stored earlier had no effect while revision 1 stood and becomes current only now.
    EXPECT_EQ(D->GetCurrentSeed(), 99);
    EXPECT_EQ(D->GetRoomCount(), 0);
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_FALSE(D->IsGenerating());
}

TEST_F(QuarnDungeonLifecycle, GettersAndTheSeedBrowserHook)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    // Neither sorted nor complete, so a key must be found by its value and not by its position: 1
    // is a valid index here but not a collected key.
    D->CollectedKeys = {2, 0};
    D->VisitedRooms = {3};
    EXPECT_TRUE(D->HasKey(0));
    EXPECT_TRUE(D->HasKey(2));
    EXPECT_FALSE(D->HasKey(1));
    EXPECT_TRUE(D->IsRoomVisited(3));
    EXPECT_FALSE(D->IsRoomVisited(-1));

    D->OpenSeedBrowser(); // unbound: nothing
    AQuarnDungeon* Seen = nullptr;
    GQuarnOpenSeedBrowserHook = [&Seen](AQuarnDungeon* Dungeon) { Seen = Dungeon; };
    ASSERT_TRUE(CallFunctionByName(D, "OpenSeedBrowser"));
    // The hook is global and its lambda holds a reference to a local variable, so it has to be
    // reset before this test returns.
    GQuarnOpenSeedBrowserHook = nullptr;
    EXPECT_EQ(Seen, D);
}

// A baked dungeon shows its stored layout from the moment the map is loaded. Neither begin play
// nor a later request in play may replace it, and the replicated state stays unused at revision 0.
TEST_F(QuarnDungeonLifecycle, BakedDungeonRestoresItsLayoutAndNeverGeneratesInPlay)
{
    // The last argument keeps the world from beginning play, so the state after loading can be
    // checked apart from what BeginPlay does further down.
    UWorld* World = MakeWorld(EWorldType::Game, NM_Standalone, false);
    FString Error;
    ASSERT_TRUE(World->LoadMap(BakedMap, &Error)) << Error;
    AQuarnDungeon* D = UQuarnLibrary::GetDungeon(World);
    ASSERT_NE(D, nullptr);
    // Attached before begin play, so an event fired while play starts would be caught too.
    UDungeonEventRecorder* Events = Listen(D);
    // The construction step already shows the stored layout.
    EXPECT_TRUE(D->IsBuilt());
    ASSERT_EQ(D->GetRoomCount(), 2);

    World->BeginPlay();
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_FALSE(D->IsGenerating());
    // The dungeon is built although no revision exists, so IsBuilt cannot be derived from the
    // revision alone.
    EXPECT_EQ(D->NetState.Revision, 0);
    // The hash stored with the map is taken over as it is and not worked out again.
    EXPECT_EQ(D->Layout.LayoutHash, 12345);
    EXPECT_EQ(D->Layout.Rooms[1].RoomType, FName("Shrine"));
    EXPECT_EQ(D->Layout.Rooms[0].SocketConnected, (std::vector<bool>{true, false}));
    EXPECT_TRUE(D->Layout.bDoorMapValid); // rebuilt: the stored copy has none
    EXPECT_EQ(D->Layout.FindDoorAt(1, 0, 0, EQuarnDirection::NegX), 0);

    // In play a baked dungeon refuses to generate; the seed still changes.
    D->GenerateWithSeed(5);
    // Both requests run into the baked flag before the revision is raised, so no event fires and
    // the two stored rooms stay.
    D->Reroll();
    EXPECT_EQ(D->NetState.Revision, 0);
    EXPECT_TRUE(Events->Events.empty());
    EXPECT_EQ(D->GetRoomCount(), 2);

    // Baking does nothing.
    const FQuarnLayout Before = D->BakedLayout;
    D->BakeToLevel();
    EXPECT_TRUE(D->bBaked);
    EXPECT_TRUE(TypeOf<FQuarnLayout>().Identical(&Before, &D->BakedLayout));

    // Shows that the refused requests left nothing behind for the tick to pick up.
    World->Tick(0.1f);
    EXPECT_TRUE(Events->Events.empty());
}

// The same map outside play: here the stored layout is only a starting point, and a request
// replaces it.
TEST_F(QuarnDungeonLifecycle, BakedDungeonInTheEditorRegeneratesOnRequest)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    FString Error;
    ASSERT_TRUE(World->LoadMap(BakedMap, &Error)) << Error;
    AQuarnDungeon* D = UQuarnLibrary::GetDungeon(World);
    ASSERT_NE(D, nullptr);
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_EQ(D->GetRoomCount(), 2);

    // Outside play the baked flag does not stop a generation; the editor button also
    // forgets it.
    D->GenerateInEditor();
    EXPECT_FALSE(D->bBaked);
    EXPECT_EQ(D->NetState.Revision, 1);
    // The seed saved with the map's dungeon is used, not the class default of 1337.
    EXPECT_EQ(D->NetState.Seed, 77);
    // The stored layout has two rooms, so any other count shows that a generated one has taken its
    // place.
    EXPECT_NE(D->GetRoomCount(), 2);
    EXPECT_TRUE(D->IsBuilt());

    // Put back by hand, because GenerateInEditor has already cleared it and the next checks are
    // about what Clear does.
    D->bBaked = true;
    D->Clear();
    EXPECT_FALSE(D->bBaked);
    const FQuarnLayout Default;
    // Clear resets the stored layout as well as the flag, so a later load has nothing old to
    // restore.
    EXPECT_TRUE(TypeOf<FQuarnLayout>().Identical(&Default, &D->BakedLayout));
    EXPECT_EQ(D->GetRoomCount(), 0);
}

// ClearDungeon blocks until the worker is done, so no task can outlive the state it was started
// for. The finished result is then thrown away and the next tick finds nothing to apply.
TEST_F(QuarnDungeonLifecycle, ClearDungeonWaitsForTheRunningTaskAndDropsItsResult)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.bGenerateOnBeginPlay = false; });
    UDungeonEventRecorder* Events = Listen(D);
    // No gate is used here on purpose: ClearDungeon waits on this same thread, so a held worker
    // would block the test for good.
    D->GenerateWithSeed(3);
    ASSERT_TRUE(D->bTaskPending);
    EXPECT_TRUE(D->IsGenerating());

    D->ClearDungeon();
    EXPECT_FALSE(D->bTaskPending);
    EXPECT_TRUE(D->GenerationTask.IsReady());
    EXPECT_FALSE(D->IsGenerating());
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_EQ(D->GetRoomCount(), 0);
    World->Tick(0.1f);
    EXPECT_TRUE(Events->Events.empty());
    EXPECT_EQ(D->GetRoomCount(), 0);
}

// An actor must not go away while a task still works for it, so end play waits. The test holds the
// worker until Destroy is about to be called, which makes an early finish before that point
// impossible.
TEST_F(QuarnDungeonLifecycle, EndPlayWaitsForTheRunningTask)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.bGenerateOnBeginPlay = false; });
    std::promise<void> AboutToEnd;
    {
        FPoolGate Gate; // the generation cannot start before end play has begun
        D->GenerateWithSeed(3);
        // Asserted before the thread is created, because a failed assertion returns at once, and
        // destroying a thread that was not joined ends the process.
        ASSERT_TRUE(D->bTaskPending);
        // The gate has to be opened from a second thread, since this one is blocked inside Destroy
        // until the task has run.
        std::thread Opener(
            [&Gate, Ready = AboutToEnd.get_future()]() mutable
            {
                Ready.wait();
                Gate.Release();
            });
        // Sent just before Destroy, as nothing can be sent from this thread once it is waiting.
        AboutToEnd.set_value();
        D->Destroy(); // end play blocks until the task has run
        EXPECT_FALSE(D->bTaskPending);
        EXPECT_TRUE(D->GenerationTask.IsReady());
        // The thread uses the gate by reference, so it has to be finished before the gate goes out
        // of scope at the end of this block.
        Opener.join();
    }
}

TEST_F(QuarnDungeonLifecycle, PreviewTickOnlyPollsTheGeneration)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    UDungeonEventRecorder* Events = Listen(D);
    FPoolGate Gate;
    // A background start outside play (as a client would): the tick takes the result.
    D->StartGeneration(false);
    // The generation was started directly as a background task, because a request in a preview
    // world would have run at once. With the worker held, this tick must pass without blocking and
    // without an event.
    World->Tick(0.1f);
    EXPECT_TRUE(Events->Events.empty());
    Gate.Release();
    D->GenerationTask.Wait();
    World->Tick(0.1f);
    EXPECT_EQ(Events->Events, (std::vector<FString>{"Generated 1", "Built"}));
    EXPECT_TRUE(D->IsBuilt());
}

// Destroying a large build in one frame would cause a hitch, so in play the old actors are only
// put out of action at once and then destroyed bit by bit within the frame budget.
TEST_F(QuarnDungeonLifecycle, ANewGenerationInPlayHidesTheOldBuildAndDestroysItOverLaterFrames)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.bGenerateOnBeginPlay = false; });
    D->GenerateWithSeed(1);
    D->GenerationTask.Wait();
    World->Tick(0.1f);
    ASSERT_TRUE(D->IsBuilt());

    // Leftovers of a build: two spawned actors.
    AActor* Old = World->SpawnActor<AActor>(nullptr, FTransform());
    AActor* Older = World->SpawnActor<AActor>(nullptr, FTransform());
    // The list order decides who counts as newest, not the order of spawning. Old was spawned
    // first but is listed last, so it has to go first.
    D->SpawnedActors = {Older, Old};
    // Weak pointers can still be asked about after the actors are gone, when the plain pointers
    // may no longer be used.
    const TWeakObjectPtr<AActor> WeakOld(Old);
    const TWeakObjectPtr<AActor> WeakOlder(Older);
    {
        // Keeps the layout for seed 2 from arriving, so the ticks below deal with the leftovers
        // alone.
        FPoolGate Gate;
        D->GenerateWithSeed(2);
        // The actors have moved to the pending list, so the next build starts with an empty list
        // of its own.
        EXPECT_TRUE(D->SpawnedActors.empty());
        EXPECT_FALSE(D->IsBuilt());
        ASSERT_EQ(D->PendingDestroyActors.size(), 2u);
        EXPECT_TRUE(Old->IsHidden());
        EXPECT_FALSE(Old->GetActorEnableCollision()); // an old key must not be collectable
        EXPECT_FALSE(Old->IsActorTickEnabled());
        // Each tick destroys at least one leftover, the newest first; a budget below 0
        // is always exceeded, so exactly one goes per tick.
        D->BuildBudgetMs = -1.0f;
        World->Tick(0.1f);
        EXPECT_FALSE(WeakOld.IsValid()); // listed last
        EXPECT_TRUE(WeakOlder.IsValid());
        // The count goes from 2 to 1 and, after the next tick, to 0. Destroying at least one each
        // time guarantees that the list empties even when the budget is used up.
        EXPECT_EQ(D->PendingDestroyActors.size(), 1u);
        World->Tick(0.1f);
        EXPECT_TRUE(D->PendingDestroyActors.empty());
        EXPECT_FALSE(WeakOld.IsValid());
        EXPECT_FALSE(WeakOlder.IsValid());
    }

    // Outside play, or without bAsyncBuild, leftovers go at once.
    AActor* Spare = World->SpawnActor<AActor>(nullptr, FTransform());
    D->SpawnedActors = {Spare};
    D->bAsyncBuild = false;
    D->GenerateWithSeed(3);
    // Checked straight after the call with no tick in between, so the actor was destroyed directly
    // and not queued.
    EXPECT_TRUE(Spare->IsPendingKillPending());
    EXPECT_TRUE(D->PendingDestroyActors.empty());
}

// Once the dungeon has ended play it gets no more ticks to work off the list, so end play has to
// destroy the remaining actors itself.
TEST_F(QuarnDungeonLifecycle, EndPlayFlushesPendingDestroys)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    AActor* Leftover = World->SpawnActor<AActor>(nullptr, FTransform());
    // Placed in the list directly, which leaves the flush as the only thing that could destroy it.
    D->PendingDestroyActors.emplace_back(Leftover);
    D->Destroy();
    EXPECT_TRUE(Leftover->IsPendingKillPending());
    EXPECT_TRUE(D->PendingDestroyActors.empty());
}

// Both timers count down by the tick's length and, on reaching 0, do their work and start again.
// The test reads them to see whether that branch of the tick ran, without looking at the views or
// rooms themselves.
TEST_F(QuarnDungeonLifecycle, TickRefreshesViewsOnlyOnClientsAndTracksRoomsOnlyOnceBuilt)
{
    UWorld* Server = MakeWorld(EWorldType::Game);
    AQuarnDungeon* Authority = SpawnDungeon(Server, Quiet);
    // Gives the authority a view call before its tick, to show that the tick still leaves the
    // refresh timer alone.
    Authority->SetCutaway(false, 0);
    Server->Tick(0.1f);
    EXPECT_EQ(Authority->ViewRefreshTimer, 0.0f); // an authority never refreshes in its tick
    EXPECT_EQ(Authority->RoomTrackTimer, 0.0f);   // nothing built yet

    Authority->GenerateWithSeed(4);
    // The timer still stands at 0, so tracking is due at once and the timer is then set to the
    // full 0.1.
    Server->Tick(0.05f);
    EXPECT_EQ(Authority->RoomTrackTimer, 0.1f); // tracked, then every 0.1 s
    Server->Tick(0.05f);
    // 0.1 - 0.05 = 0.05, so nothing is due yet. The result of a subtraction is compared with a
    // tolerance, the freshly set value above exactly.
    EXPECT_NEAR(Authority->RoomTrackTimer, 0.05f, 1e-6);
    Authority->bTrackRooms = false;
    Server->Tick(0.05f);
    // With tracking switched off the timer is not even counted down and keeps its 0.05.
    EXPECT_NEAR(Authority->RoomTrackTimer, 0.05f, 1e-6);

    UWorld* ClientWorld = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* Client = SpawnDungeon(ClientWorld, Quiet, true);
    ClientWorld->Tick(0.1f);
    EXPECT_EQ(Client->ViewRefreshTimer, 0.0f); // no view setting active
    // Any active view setting turns on the client's refresh. It has to repeat because actors can
    // reach a client after the setting was made.
    Client->SetExplodedView(200.0f);
    ClientWorld->Tick(0.1f);
    EXPECT_EQ(Client->ViewRefreshTimer, 0.5f);
    ClientWorld->Tick(0.1f);
    // The refresh set the timer to 0.5 in the tick before, and this tick takes off 0.1.
    EXPECT_NEAR(Client->ViewRefreshTimer, 0.4f, 1e-6);
}
