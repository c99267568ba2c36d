/*
 * Sets up and tears down the worlds, dungeons and event listeners that the world tests work with.
 * MakeWorld and Listen note what they create in Worlds and Recorders, and StartPool raises a flag,
 * so TearDown can release it all without help from the test. The recorder turns the dungeon's
 * delegate calls into short text lines that a test can compare as one list.
 */
#include "DungeonWorldFixture.h"

#include "Object/Delegate.h"

QUARN_IMPLEMENT_CLASS(UDungeonEventRecorder, "QuarnDungeonTests");

void UDungeonEventRecorder::RegisterReflection(TClassBuilder<UDungeonEventRecorder>& B)
{
    // Listen binds by these strings, so a handler renamed here must be renamed there too.
    B.Function("HandleGenerated", &UDungeonEventRecorder::HandleGenerated);
    B.Function("HandleFailed", &UDungeonEventRecorder::HandleFailed);
    B.Function("HandleBuilt", &UDungeonEventRecorder::HandleBuilt);
}

void UDungeonEventRecorder::HandleGenerated(AQuarnDungeon* Dungeon, bool bSuccess)
{
    (void)Dungeon;
    Events.push_back(FString("Generated ") + (bSuccess ? "1" : "0"));
}

void UDungeonEventRecorder::HandleFailed(AQuarnDungeon* Dungeon, const std::vector<FString>& Reasons)
{
    (void)Dungeon;
    LastReasons = Reasons;
    // With no reasons the line is "Failed " with its trailing space.
    Events.push_back("Failed " + (Reasons.empty() ? FString() : Reasons.front()));
}

void UDungeonEventRecorder::HandleBuilt(AQuarnDungeon* Dungeon)
{
    Events.push_back("Built");
    if (OnBuilt)
    {
        OnBuilt(Dungeon);
    }
}

void UDungeonEventRecorder::Listen(AQuarnDungeon* Dungeon)
{
    ASSERT_TRUE(Dungeon->OnDungeonGenerated.AddDynamic(this, "HandleGenerated"));
    ASSERT_TRUE(Dungeon->OnDungeonGenerationFailed.AddDynamic(this, "HandleFailed"));
    ASSERT_TRUE(Dungeon->OnDungeonBuilt.AddDynamic(this, "HandleBuilt"));
}

void QuarnDungeonWorldTest::SetUp()
{
    FDungeonTestBase::SetUp();
    UseFrozenClock = std::make_unique<FScopedPlatformClock>(FrozenClock);
    UDungeonEventRecorder::StaticClass();
}

void QuarnDungeonWorldTest::TearDown()
{
    // Worlds are destroyed while the recorders and the frozen clock are still in place.
    for (UWorld* World : Worlds)
    {
        World->DestroyWorld();
    }
    Worlds.clear();
    for (UDungeonEventRecorder* Recorder : Recorders)
    {
        Recorder->MarkPendingKill();
    }
    Recorders.clear();
    if (bPoolStarted)
    {
        FGlobalThreadPool::Stop();
    }
    UseFrozenClock.reset();
    FDungeonTestBase::TearDown();
}

UWorld* QuarnDungeonWorldTest::MakeWorld(EWorldType Type, ENetMode NetMode, bool bBeginPlay)
{
    UWorld* World = UWorld::CreateWorld(Type);
    World->SetNetMode(NetMode);
    Worlds.push_back(World);
    // A Preview world does not begin play here, even though bBeginPlay defaults to true.
    if (Type == EWorldType::Game && bBeginPlay)
    {
        World->BeginPlay();
    }
    return World;
}

AQuarnDungeon* QuarnDungeonWorldTest::SpawnDungeon(UWorld* World, const std::function<void(AQuarnDungeon&)>& Setup,
                                                   bool bProxy)
{
    AQuarnDungeon* Dungeon = World->SpawnActorDeferred<AQuarnDungeon>(nullptr, FTransform());
    EXPECT_NE(Dungeon, nullptr);
    if (!Dungeon)
    {
        return nullptr;
    }
    if (bProxy)
    {
        // The roles must be set before FinishSpawning, so that construction and begin play already
        // see a proxy.
        Dungeon->SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
    }
    if (Setup)
    {
        Setup(*Dungeon);
    }
    Dungeon->FinishSpawning(FTransform());
    return Dungeon;
}

UDungeonEventRecorder* QuarnDungeonWorldTest::Listen(AQuarnDungeon* Dungeon)
{
    UDungeonEventRecorder* Recorder = NewObject<UDungeonEventRecorder>();
    Recorder->Listen(Dungeon);
    // A failed ASSERT in the recorder's Listen leaves only that function, so the recorder is still
    // stored for TearDown.
    Recorders.push_back(Recorder);
    return Recorder;
}

void QuarnDungeonWorldTest::StartPool()
{
    // On failure this returns before the flag is set, and TearDown then leaves the pool alone.
    ASSERT_TRUE(FGlobalThreadPool::Start(1));
    bPoolStarted = true;
}

void Quiet(AQuarnDungeon& Dungeon)
{
    Dungeon.bGenerateOnBeginPlay = false;
    Dungeon.bAsyncBuild = false;
}
