#pragma once

// Worlds with a dungeon in them: Preview worlds (outside play), Game worlds as the
// authority or as a client, a one-worker global thread pool whose worker a gate can
// hold (so a background generation stays pending until the test lets it run), and a
// listener that records the dungeon's events.

#include "DungeonTestSupport.h"
#include "PoolGate.h"

#include "Core/PlatformTime.h"
#include "Core/ThreadPool.h"
#include "Object/Class.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <functional>
#include <future>
#include <memory>
#include <vector>

class UDungeonEventRecorder : public UObject
{
    QUARN_CLASS(UDungeonEventRecorder, UObject)
public:
    static void RegisterReflection(TClassBuilder<UDungeonEventRecorder>& Builder);

    // One line per event, in order: "Generated 1", "Failed <first reason>", "Built".
    std::vector<FString> Events;
    std::vector<FString> LastReasons;
    // Run inside the built handler, to see the dungeon's state at that moment.
    std::function<void(AQuarnDungeon*)> OnBuilt;

    void HandleGenerated(AQuarnDungeon* Dungeon, bool bSuccess);
    void HandleFailed(AQuarnDungeon* Dungeon, const std::vector<FString>& Reasons);
    void HandleBuilt(AQuarnDungeon* Dungeon);

    void Listen(AQuarnDungeon* Dungeon);
};

class QuarnDungeonWorldTest : public FDungeonTestBase
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A world of the kind; Game worlds begin play unless told otherwise.
    UWorld* MakeWorld(EWorldType Type, ENetMode NetMode = NM_Standalone, bool bBeginPlay = true);
    // Spawns a dungeon, letting Setup change it before its spawn finishes (before
    // construction and begin play). bProxy makes it a replicated copy on a client.
    AQuarnDungeon* SpawnDungeon(UWorld* World, const std::function<void(AQuarnDungeon&)>& Setup = {},
                                bool bProxy = false);
    UDungeonEventRecorder* Listen(AQuarnDungeon* Dungeon);
    // Starts the one-worker global pool that background generation uses.
    void StartPool();

    std::vector<UWorld*> Worlds;
    std::vector<UDungeonEventRecorder*> Recorders;
    bool bPoolStarted = false;

private:
    // Frame budgets are measured on a clock that stands still unless a test installs
    // its own: a build then finishes in one tick however loaded the machine is, and
    // the tests that count frames under a budget step their own clock.
    FManualClock FrozenClock;
    std::unique_ptr<FScopedPlatformClock> UseFrozenClock;
};

// A dungeon that neither generates on begin play nor builds over frames.
void Quiet(AQuarnDungeon& Dungeon);
