// The time-sliced build: the queue's order, the pump under a budget (timed by a clock
// that moves a fixed step per read, never by real time), spawning queued actors, the
// end of a build and the tear-down of the previous one.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "Props/QuarnKey.h"
#include "Props/QuarnRoomActor.h"
#include "World/LevelStreaming.h"
#include "World/NavigationSystem.h"
#include "World/QuarnBuildQueue.h"

#include <string>

// A room actor that records the dungeon's call after its spawn.
class AQuarnBuildTestRoom : public AQuarnRoomActor
{
    QUARN_CLASS(AQuarnBuildTestRoom, AQuarnRoomActor)
public:
    void OnRoomPlaced(AQuarnDungeon* Dungeon, const FQuarnRoom& Room) override
    {
        PlacedBy = Dungeon;
        PlacedId = Room.Id;
    }
    void BeginPlay() override
    {
        Super::BeginPlay();
        bOwnerSetBeforeBeginPlay = OwningDungeon != nullptr && PlacedRoom.Id >= 0;
    }
    AQuarnDungeon* PlacedBy = nullptr;
    int32 PlacedId = -2;
    bool bOwnerSetBeforeBeginPlay = false;
};
QUARN_IMPLEMENT_CLASS(AQuarnBuildTestRoom, "QuarnDungeonTests");

namespace
{
class QuarnDungeonBuild : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        AQuarnBuildTestRoom::StaticClass();
        Theme = LoadObject<UQuarnTheme>(KitThemePath);
        ASSERT_NE(Theme, nullptr);
    }

    // A game-world dungeon that builds over frames and generates nothing by itself.
    AQuarnDungeon* SpawnAsync(UWorld* World, bool bProxy = false)
    {
        return SpawnDungeon(World, [](AQuarnDungeon& D) { D.bGenerateOnBeginPlay = false; }, bProxy);
    }

    static FQuarnSpawnJob Job(EQuarnSpawnKind Kind, UClass* Class, const FVector& At, int32 Index,
                              bool bServerOnly = false, int32 RoomId = -1)
    {
        FQuarnSpawnJob J;
        J.Kind = Kind;
        J.ActorClass = Class;
        J.Transform = FTransform(At);
        J.Index = Index;
        J.RoomId = RoomId;
        J.bServerOnly = bServerOnly;
        return J;
    }

    UQuarnTheme* Theme = nullptr;
};

// A layout of one Size x Size room, the start room.
FQuarnLayout MakeSquareRoom(int32 Size)
{
    std::vector<std::string> Rows(static_cast<std::size_t>(Size), std::string(static_cast<std::size_t>(Size), '0'));
    FQuarnLayout Layout = FLayoutSketch({Rows}).Build();
    Layout.bSuccess = true;
    Layout.StartRoom = 0;
    return Layout;
}
} // namespace

TEST_F(QuarnDungeonBuild, QueueIsOrderedNearestTheStartFirstAndStably)
{
    std::vector<FQuarnInstanceBatch> Batches(1);
    Batches[0].Transforms = {FTransform(FVector(3, 0, 0)), FTransform(FVector(0, 1, 0)), FTransform(FVector(-3, 0, 0)),
                             FTransform(FVector(1, 0, 0))};
    std::vector<FQuarnSpawnJob> Jobs;
    const float Distances[] = {5.0f, 1.0f, 5.0f, 0.0f, 1.0f};
    for (int32 I = 0; I < 5; ++I)
    {
        Jobs.push_back(Job(EQuarnSpawnKind::Prop, AActor::StaticClass(), FVector(0, -Distances[I], 0), I));
    }
    OrderBuildQueue(Batches, Jobs, FVector::ZeroVector);
    // Equal distances keep the order they were queued in.
    std::vector<FVector> Order;
    for (const FTransform& T : Batches[0].Transforms)
    {
        Order.push_back(T.GetTranslation());
    }
    EXPECT_EQ(Order, (std::vector<FVector>{{0, 1, 0}, {1, 0, 0}, {3, 0, 0}, {-3, 0, 0}}));
    std::vector<int32> Indices;
    std::vector<float> Priorities;
    for (const FQuarnSpawnJob& J : Jobs)
    {
        Indices.push_back(J.Index);
        Priorities.push_back(J.Priority);
    }
    EXPECT_EQ(Indices, (std::vector<int32>{3, 1, 4, 0, 2}));
    EXPECT_EQ(Priorities, (std::vector<float>{0.0f, 1.0f, 1.0f, 5.0f, 5.0f}));
    EXPECT_EQ(CountBuildWork(Batches, Jobs), 9);
}

TEST_F(QuarnDungeonBuild, BatchesAreOrderedFromTheStartRoomInTheDungeonsOwnFrame)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* Plain = SpawnDungeon(World, Quiet);
    AQuarnDungeon* Moved = SpawnDungeon(World, Quiet);
    Moved->SetActorTransform(FTransform(FRotator(0.0f, 90.0f, 0.0f), FVector(1000.0f, -500.0f, 30.0f)));
    for (AQuarnDungeon* D : {Plain, Moved})
    {
        PrepareApply(*D, Theme);
        D->ApplyLayout(MakeTwoFloorLayout());
    }
    // The start room's centre is (300, 300, 0) in the dungeon's frame: every instancer
    // holds its instances nearest that first, whatever the dungeon's placement (ties
    // may fall either way once the centre has been through the dungeon's transform).
    const FVector Start(300.0f, 300.0f, 0.0f);
    ASSERT_EQ(Plain->InstancerList.size(), Moved->InstancerList.size());
    for (AQuarnDungeon* D : {Plain, Moved})
    {
        for (const UHierarchicalInstancedStaticMeshComponent* Instancer : D->InstancerList)
        {
            const std::vector<FTransform>& Instances = Instancer->GetInstanceTransforms();
            for (std::size_t J = 1; J < Instances.size(); ++J)
            {
                EXPECT_LE(FVector::DistSquared(Instances[J - 1].GetTranslation(), Start),
                          FVector::DistSquared(Instances[J].GetTranslation(), Start) + 1.0f);
            }
        }
    }
    // Without a valid start room, the dungeon's origin is the start.
    FQuarnLayout NoStart = MakeTwoFloorLayout();
    NoStart.StartRoom = 7;
    PrepareApply(*Plain, Theme);
    Plain->ApplyLayout(NoStart);
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : Plain->InstancerList)
    {
        const std::vector<FTransform>& Instances = Instancer->GetInstanceTransforms();
        for (std::size_t J = 1; J < Instances.size(); ++J)
        {
            EXPECT_LE(Instances[J - 1].GetTranslation().SizeSquared(), Instances[J].GetTranslation().SizeSquared());
        }
    }
}

TEST_F(QuarnDungeonBuild, BuildFinishesWithinFramesUnderTheBudget)
{
    // Every clock read moves 1 ms on: with 4 ms the pump stops after the fifth step.
    FSteppingClock Clock(0.001);
    FScopedPlatformClock UseClock(Clock);
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    UDungeonEventRecorder* Events = Listen(D);
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    // Queued, not built: 17 batches of at most 11 instances, one turn each, and the
    // two doors (doorway 0 rolls 132 of 1000 at the theme's 0.35, doorway 1 is locked).
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_TRUE(D->IsGenerating());
    ASSERT_EQ(D->InstanceBatches.size(), 17u);
    EXPECT_EQ(D->TotalBuildWork, 79);
    EXPECT_EQ(D->GetBuildProgress(), 0.0f);

    std::vector<int32> DonePerFrame;
    for (int32 Frame = 0; Frame < 3; ++Frame)
    {
        World->Tick(1.0f / 60.0f);
        EXPECT_FALSE(D->IsBuilt());
        DonePerFrame.push_back(D->BuildWorkDone);
    }
    // Five whole batches per frame, in batch order.
    int32 Expected = 0;
    for (int32 Frame = 0; Frame < 3; ++Frame)
    {
        for (int32 B = Frame * 5; B < Frame * 5 + 5; ++B)
        {
            Expected += static_cast<int32>(D->InstanceBatches[B].Transforms.size());
            EXPECT_EQ(D->InstanceBatches[B].Next, static_cast<int32>(D->InstanceBatches[B].Transforms.size()));
        }
        EXPECT_EQ(DonePerFrame[Frame], Expected) << Frame;
    }
    EXPECT_EQ(D->InstanceBatches[15].Next, 0);
    EXPECT_GT(D->GetBuildProgress(), 0.0f);
    EXPECT_LT(D->GetBuildProgress(), 1.0f);

    World->Tick(1.0f / 60.0f); // the last two batches, then the end of the build
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_FALSE(D->IsGenerating());
    EXPECT_EQ(D->GetBuildProgress(), 1.0f);
    EXPECT_EQ(D->BuildWorkDone, 79);
    EXPECT_TRUE(D->InstanceBatches.empty());
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : D->InstancerList)
    {
        EXPECT_EQ(Instancer->GetTreeBuildCount(), 1);
    }
    for (int32 Frame = 0; Frame < 3; ++Frame)
    {
        World->Tick(1.0f / 60.0f);
    }
    EXPECT_EQ(Events->Events, (std::vector<FString>{"Generated 1", "Built"}));

    // A second build announces itself once more.
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    for (int32 Frame = 0; Frame < 12; ++Frame)
    {
        World->Tick(1.0f / 60.0f);
    }
    EXPECT_EQ(Events->Events, (std::vector<FString>{"Generated 1", "Built", "Generated 1", "Built"}));
}

TEST_F(QuarnDungeonBuild, InstancesGoInTurnsOfAtMost96)
{
    // Over the budget after every step: one turn per frame.
    FSteppingClock Clock(0.001);
    FScopedPlatformClock UseClock(Clock);
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    D->BuildBudgetMs = 0.5f;
    UQuarnTheme* Tiles = NewObject<UQuarnTheme>();
    Tiles->Floors = {{TestMesh("SM_Test_Floor"), 1.0f}};
    Tiles->Ceilings = {{TestMesh("SM_Test_Ceiling"), 1.0f}};
    PrepareApply(*D, Tiles);
    D->ApplyLayout(MakeSquareRoom(12)); // 144 floor tiles and 144 ceiling tiles
    ASSERT_EQ(D->InstanceBatches.size(), 2u);
    UHierarchicalInstancedStaticMeshComponent* Floors = D->InstanceBatches[0].Instancer;
    UHierarchicalInstancedStaticMeshComponent* Ceilings = D->InstanceBatches[1].Instancer;

    // Each call starts its passes from the first batch: with room for one turn per
    // frame the first batch is served to the end before the second starts. A batch's
    // tree is built once, when it is complete.
    const std::pair<int32, int32> OneTurn[] = {{96, 0}, {144, 0}, {144, 96}, {144, 144}};
    for (const auto& [FloorCount, CeilingCount] : OneTurn)
    {
        World->Tick(0.01f);
        EXPECT_FALSE(D->IsBuilt());
        EXPECT_EQ(Floors->GetInstanceCount(), FloorCount);
        EXPECT_EQ(Ceilings->GetInstanceCount(), CeilingCount);
        EXPECT_EQ(Floors->GetTreeBuildCount(), FloorCount == 144 ? 1 : 0);
        EXPECT_EQ(Ceilings->GetTreeBuildCount(), CeilingCount == 144 ? 1 : 0);
    }
    World->Tick(0.01f);
    EXPECT_TRUE(D->IsBuilt());

    // With room for two turns, the batches take turns within the frame.
    D->BuildBudgetMs = 1.5f;
    PrepareApply(*D, Tiles);
    D->ApplyLayout(MakeSquareRoom(12));
    ASSERT_EQ(D->InstanceBatches.size(), 2u);
    Floors = D->InstanceBatches[0].Instancer;
    Ceilings = D->InstanceBatches[1].Instancer;
    const std::pair<int32, int32> TwoTurns[] = {{96, 96}, {144, 144}};
    for (const auto& [FloorCount, CeilingCount] : TwoTurns)
    {
        World->Tick(0.01f);
        EXPECT_EQ(Floors->GetInstanceCount(), FloorCount);
        EXPECT_EQ(Ceilings->GetInstanceCount(), CeilingCount);
    }
    EXPECT_FALSE(D->IsBuilt());
    World->Tick(0.01f);
    EXPECT_TRUE(D->IsBuilt());
}

TEST_F(QuarnDungeonBuild, WithoutAsyncBuildOrOutsidePlayTheBuildRunsAtOnce)
{
    FSteppingClock Clock(0.001); // far over any budget: the one-off pump ignores it
    FScopedPlatformClock UseClock(Clock);
    UWorld* Game = MakeWorld(EWorldType::Game);
    UWorld* Preview = MakeWorld(EWorldType::Preview);
    for (AQuarnDungeon* D : {SpawnDungeon(Game, Quiet), SpawnDungeon(Preview)})
    {
        UDungeonEventRecorder* Events = Listen(D);
        PrepareApply(*D, Theme);
        D->ApplyLayout(MakeTwoFloorLayout());
        EXPECT_TRUE(D->IsBuilt());
        EXPECT_FALSE(D->IsGenerating());
        EXPECT_EQ(D->InstancerList.size(), 17u);
        EXPECT_EQ(CountInstances(*D, TestMesh("SM_Test_CorridorWall"), 1), 11);
        EXPECT_EQ(Events->Events, (std::vector<FString>{"Generated 1", "Built"}));
    }
}

TEST_F(QuarnDungeonBuild, PumpSpawnsOneJobPerStepAfterEveryBatch)
{
    FSteppingClock Clock(0.001);
    FScopedPlatformClock UseClock(Clock);
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    D->SetActorLocation(FVector(100.0f, 0.0f, 0.0f));
    D->Layout = MakeTwoFloorLayout();
    D->AddMeshInstance(TestMesh("SM_Test_Floor"), FTransform(), 0, true);
    D->AddMeshInstance(nullptr, FTransform(), 0, true); // ignored
    D->QueueSpawn(EQuarnSpawnKind::Prop, nullptr, FTransform(), -1, -1, false); // ignored
    D->QueueSpawn(EQuarnSpawnKind::Prop, APlayerStart::StaticClass(), FTransform(FVector(0, 10, 0)), 0, -1, false);
    D->QueueSpawn(EQuarnSpawnKind::RoomActor, AQuarnBuildTestRoom::StaticClass(), FTransform(FVector(0, 20, 0)), 1,
                  -1, true);
    ASSERT_EQ(D->SpawnQueue.size(), 2u);
    EXPECT_EQ(D->SpawnQueue[1].RoomId, 1);
    EXPECT_TRUE(D->SpawnQueue[1].bServerOnly);
    EXPECT_EQ(D->SpawnQueue[1].Priority, 0.0f);

    // A budget of 0 still makes progress: the batch first, then one spawn per call.
    EXPECT_FALSE(D->PumpBuildQueue(0.0));
    EXPECT_TRUE(D->SpawnedActors.empty());
    EXPECT_FALSE(D->PumpBuildQueue(0.0));
    ASSERT_EQ(D->SpawnedActors.size(), 1u);
    EXPECT_TRUE(D->PumpBuildQueue(0.0));
    ASSERT_EQ(D->SpawnedActors.size(), 2u);
    EXPECT_EQ(D->BuildWorkDone, 3);

    // Every spawn carries the tag and has the dungeon as its owner, placed through the
    // dungeon's transform.
    for (AActor* Actor : D->SpawnedActors)
    {
        EXPECT_TRUE(Actor->ActorHasTag(FName("QuarnSpawned")));
        EXPECT_EQ(Actor->GetOwner(), D);
        EXPECT_FALSE(Actor->HasAnyFlags(RF_Transient)); // only editor previews are transient
    }
    EXPECT_TRUE(D->SpawnedActors[0]->GetActorLocation().Equals(FVector(100.0f, 10.0f, 0.0f)));
    AQuarnBuildTestRoom* Room = Cast<AQuarnBuildTestRoom>(D->SpawnedActors[1]);
    ASSERT_NE(Room, nullptr);
    EXPECT_TRUE(Room->bOwnerSetBeforeBeginPlay); // set before the spawn finished
    EXPECT_EQ(Room->OwningDungeon, D);
    EXPECT_EQ(Room->PlacedRoom.Id, 1);
    EXPECT_EQ(Room->PlacedBy, D);
    EXPECT_EQ(Room->PlacedId, 1);
    EXPECT_EQ(D->GetSpawnedActors(), D->SpawnedActors);
}

TEST_F(QuarnDungeonBuild, ClientsSkipServerOnlyJobsAndCollectedKeysAreRemoved)
{
    const auto QueueAll = [](AQuarnDungeon& D)
    {
        D.SpawnQueue = {Job(EQuarnSpawnKind::Door, AQuarnDoor::StaticClass(), FVector(0, 0, 0), 0, true),
                        Job(EQuarnSpawnKind::Key, AQuarnKey::StaticClass(), FVector(0, 1, 0), 0, true),
                        Job(EQuarnSpawnKind::Key, AQuarnKey::StaticClass(), FVector(0, 2, 0), 2, true),
                        Job(EQuarnSpawnKind::Prop, APlayerStart::StaticClass(), FVector(0, 3, 0), -1, false),
                        Job(EQuarnSpawnKind::Prop, AActor::StaticClass(), FVector(0, 4, 0), -1, true)};
        D.CollectedKeys = {2};
        D.TotalBuildWork = 5;
        return D.PumpBuildQueue(1e9);
    };

    UWorld* Server = MakeWorld(EWorldType::Game, NM_ListenServer);
    AQuarnDungeon* Authority = SpawnAsync(Server);
    EXPECT_TRUE(QueueAll(*Authority));
    // The key of an already collected lock is destroyed right after its spawn.
    ASSERT_EQ(Authority->SpawnedActors.size(), 4u);
    EXPECT_TRUE(Authority->SpawnedActors[0]->IsA(AQuarnDoor::StaticClass()));
    EXPECT_TRUE(Authority->SpawnedActors[1]->IsA(AQuarnKey::StaticClass()));
    EXPECT_EQ(Authority->BuildWorkDone, 5);
    EXPECT_EQ(static_cast<int32>(Server->GetActorsOfClass(AQuarnKey::StaticClass()).size()), 1);

    UWorld* ClientWorld = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* Client = SpawnAsync(ClientWorld, true);
    EXPECT_TRUE(QueueAll(*Client));
    ASSERT_EQ(Client->SpawnedActors.size(), 1u); // only the prop every machine makes
    EXPECT_TRUE(Client->SpawnedActors[0]->GetActorLocation().Equals(FVector(0, 3, 0)));
    EXPECT_EQ(Client->BuildWorkDone, 5); // skipped jobs still count as done

    // Outside play everything spawns, as transient objects.
    UWorld* Preview = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* Editor = SpawnDungeon(Preview);
    Editor->SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
    EXPECT_TRUE(QueueAll(*Editor));
    ASSERT_EQ(Editor->SpawnedActors.size(), 4u);
    EXPECT_TRUE(Editor->SpawnedActors[0]->HasAnyFlags(RF_Transient));
}

TEST_F(QuarnDungeonBuild, RoomLevelsStreamOnlyInPlayAndGoWithTheTearDown)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    FQuarnSpawnJob Level = Job(EQuarnSpawnKind::RoomLevel, nullptr, FVector(800, 0, 0), -1, false, 3);
    Level.Level = TSoftObjectPtr<UWorld>(FSoftObjectPath("/QuarnDungeon/Tests/Maps/L_Test_Room.L_Test_Room"));
    D->SpawnQueue = {Level, Level};
    EXPECT_TRUE(D->PumpBuildQueue(1e9));
    EXPECT_TRUE(D->SpawnedActors.empty());
    EXPECT_EQ(D->LevelInstanceCounter, 2);

    // Another streaming level, not the dungeon's.
    bool bOk = false;
    ULevelStreamingDynamic* Other = ULevelStreamingDynamic::LoadLevelInstance(
        World, "/QuarnDungeon/Tests/Maps/L_Test_Room", FVector::ZeroVector, FRotator::ZeroRotator, bOk, "Elsewhere");
    ASSERT_TRUE(bOk);
    const FString Name = D->GetName();
    std::vector<ULevelStreaming*> Mine;
    for (ULevelStreaming* Streaming : World->GetStreamingLevels())
    {
        if (Streaming != Other)
        {
            Mine.push_back(Streaming);
        }
    }
    ASSERT_EQ(Mine.size(), 2u);
    EXPECT_NE(Mine[0]->GetWorldAssetPackageName().find(Name + "_Room3_1"), FString::npos);
    EXPECT_NE(Mine[1]->GetWorldAssetPackageName().find(Name + "_Room3_2"), FString::npos);
    EXPECT_TRUE(Mine[0]->LevelTransform.GetLocation().Equals(FVector(800, 0, 0)));

    D->DestroyBuiltWorld();
    for (ULevelStreaming* Streaming : Mine)
    {
        EXPECT_FALSE(Streaming->ShouldBeLoaded());
        EXPECT_FALSE(Streaming->ShouldBeVisible());
        EXPECT_TRUE(Streaming->GetIsRequestingUnloadAndRemoval());
    }
    EXPECT_FALSE(Other->GetIsRequestingUnloadAndRemoval());
    // The counter is never reset: names never repeat.
    D->SpawnQueue = {Level};
    D->NextSpawnJob = 0;
    D->PumpBuildQueue(1e9);
    EXPECT_EQ(D->LevelInstanceCounter, 3);

    // Outside play no level is streamed and the counter stays.
    UWorld* Preview = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* Editor = SpawnDungeon(Preview);
    Editor->SpawnQueue = {Level};
    EXPECT_TRUE(Editor->PumpBuildQueue(1e9));
    EXPECT_EQ(Editor->LevelInstanceCounter, 0);
    EXPECT_TRUE(Preview->GetStreamingLevels().empty());
}

TEST_F(QuarnDungeonBuild, OldBuildIsHiddenWithoutCollisionAndDestroyedWithinHalfTheBudget)
{
    FSteppingClock Clock(0.001);
    FScopedPlatformClock UseClock(Clock);
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    D->bAsyncBuild = false; // build at once, tear down over frames below
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_TRUE(D->IsBuilt());
    std::vector<UHierarchicalInstancedStaticMeshComponent*> Old = D->InstancerList;
    ASSERT_EQ(Old.size(), 17u);

    D->bAsyncBuild = true;
    D->DestroyBuiltWorld();
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_TRUE(D->InstancerList.empty());
    EXPECT_TRUE(D->InstancerMap.empty());
    ASSERT_EQ(D->PendingDestroyComps.size(), 17u);
    for (UHierarchicalInstancedStaticMeshComponent* Instancer : Old)
    {
        EXPECT_FALSE(Instancer->IsVisible());
        EXPECT_FALSE(Instancer->IsCollisionEnabled());
        EXPECT_FALSE(Instancer->IsBeingDestroyed());
    }

    // Half of 4 ms, 1 ms per read: three leftovers per frame, the newest first.
    const std::size_t Left[] = {14, 11, 8, 5, 2, 0};
    for (std::size_t Frame = 0; Frame < std::size(Left); ++Frame)
    {
        World->Tick(0.01f);
        EXPECT_EQ(D->PendingDestroyComps.size(), Left[Frame]) << Frame;
    }
    EXPECT_TRUE(Old.back()->IsBeingDestroyed());
    for (UHierarchicalInstancedStaticMeshComponent* Instancer : Old)
    {
        EXPECT_TRUE(Instancer->IsBeingDestroyed());
    }
}

TEST_F(QuarnDungeonBuild, FinishingInPlayFitsTheNavigationBoundsToTheGrid)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    D->SetActorLocationAndRotation(FVector(100.0f, 200.0f, 300.0f), FRotator(0.0f, 90.0f, 0.0f));
    ANavMeshBoundsVolume* Volume = World->SpawnActor<ANavMeshBoundsVolume>(nullptr, FTransform());
    ASSERT_NE(Volume, nullptr);
    D->NavMeshBounds = Volume;
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout()); // 4 x 4 cells of 300, two floors of 350
    World->Tick(0.01f);
    ASSERT_TRUE(D->IsBuilt());
    // Local box (0, 0, -50) to (1200, 1200, 750): its centre (600, 600, 350) turned 90
    // degrees and moved; a 200-unit brush scaled to the box's size.
    EXPECT_TRUE(Volume->GetActorLocation().Equals(FVector(-500.0f, 800.0f, 650.0f), 0.01f))
        << Volume->GetActorLocation().ToString();
    EXPECT_TRUE(Volume->GetActorScale3D().Equals(FVector(6.0f, 6.0f, 4.0f), 0.001f));
    EXPECT_EQ(Volume->GetBrushComponent()->Mobility, EComponentMobility::Movable);

    // The navigation mesh is built inside it, over the dungeon's floors.
    UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World);
    ASSERT_NE(Nav, nullptr);
    Nav->Build();
    const FBox Bounds = Nav->GetNavigableBounds();
    EXPECT_TRUE(Bounds.Min.Equals(FVector(-1100.0f, 200.0f, 250.0f), 0.5f)) << Bounds.Min.ToString();
    EXPECT_TRUE(Bounds.Max.Equals(FVector(100.0f, 1400.0f, 1050.0f), 0.5f)) << Bounds.Max.ToString();

    // A volume of another class is left alone.
    UWorld* OtherWorld = MakeWorld(EWorldType::Game);
    AActor* Other = OtherWorld->SpawnActor<APlayerStart>(nullptr, FTransform(FVector(5, 5, 5)));
    ASSERT_TRUE(Other->GetActorLocation().Equals(FVector(5, 5, 5)));
    AQuarnDungeon* Second = SpawnAsync(OtherWorld);
    Second->NavMeshBounds = Other;
    PrepareApply(*Second, Theme);
    Second->ApplyLayout(MakeTwoFloorLayout());
    OtherWorld->Tick(0.01f);
    ASSERT_TRUE(Second->IsBuilt());
    EXPECT_TRUE(Other->GetActorLocation().Equals(FVector(5, 5, 5)));
}

TEST_F(QuarnDungeonBuild, FinishingInPlayMovesPlayersToTheStartAndReleasesPawns)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnAsync(World);
    D->SetActorLocation(FVector(0.0f, 0.0f, 1000.0f));
    // Three controllers; the middle one has no pawn and does not count.
    std::vector<APawn*> Pawns;
    std::vector<APlayerController*> Controllers;
    for (int32 I = 0; I < 3; ++I)
    {
        APlayerController* Controller = World->SpawnActor<APlayerController>(nullptr, FTransform());
        Controllers.push_back(Controller);
        if (I != 1)
        {
            ADefaultPawn* Pawn = World->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(-5000, 0, 0)));
            Controller->Possess(Pawn);
            Pawns.push_back(Pawn);
        }
    }
    D->HeldPawns.insert(TWeakObjectPtr<APawn>(Pawns[0]));
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    World->Tick(0.01f);
    ASSERT_TRUE(D->IsBuilt());

    for (int32 I = 0; I < 2; ++I)
    {
        SCOPED_TRACE(I);
        const FTransform Start = D->GetPlayerStart(I);
        EXPECT_TRUE(Pawns[I]->GetActorLocation().Equals(Start.GetLocation()));
        APlayerController* Controller = Controllers[I == 0 ? 0 : 2];
        EXPECT_TRUE(Controller->GetControlRotation().Equals(Start.Rotator()));
        EXPECT_EQ(Controller->GetClientSetRotationCount(), 1);
    }
    // The start room's cells nearest its centre, 110 above its floor.
    EXPECT_TRUE(Pawns[0]->GetActorLocation().Equals(FVector(150.0f, 150.0f, 1110.0f)));
    EXPECT_TRUE(Pawns[1]->GetActorLocation().Equals(FVector(450.0f, 150.0f, 1110.0f)));
    EXPECT_TRUE(D->HeldPawns.empty());

    // A client does not move anyone; nor does a dungeon told not to.
    UWorld* ClientWorld = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* Client = SpawnAsync(ClientWorld, true);
    AQuarnDungeon* Still = SpawnAsync(World);
    Still->bMovePlayersToStart = false;
    APlayerController* Remote = ClientWorld->SpawnActor<APlayerController>(nullptr, FTransform());
    ADefaultPawn* RemotePawn = ClientWorld->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(-5000, 0, 0)));
    Remote->Possess(RemotePawn);
    Pawns[0]->SetActorLocation(FVector(-5000, 0, 0));
    for (AQuarnDungeon* Other : {Client, Still})
    {
        PrepareApply(*Other, Theme);
        Other->ApplyLayout(MakeTwoFloorLayout());
        Other->GetWorld()->Tick(0.01f);
        EXPECT_TRUE(Other->IsBuilt());
    }
    EXPECT_TRUE(RemotePawn->GetActorLocation().Equals(FVector(-5000, 0, 0)));
    EXPECT_TRUE(Pawns[0]->GetActorLocation().Equals(FVector(-5000, 0, 0)));
}

TEST_F(QuarnDungeonBuild, AmbienceStartsWithTheThemeAndStopsWithoutIt)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    UQuarnTheme* Loud = NewObject<UQuarnTheme>();
    USoundWave* Sound = NewObject<USoundWave>();
    Sound->bLooping = true;
    Loud->AmbientSound = Sound;
    Loud->AmbientVolume = 0.25f;
    PrepareApply(*D, Loud);
    D->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_NE(D->Ambience, nullptr);
    EXPECT_TRUE(D->Ambience->IsPlaying());
    EXPECT_EQ(D->Ambience->Sound, Sound);
    EXPECT_EQ(D->Ambience->VolumeMultiplier, 0.25f);
    EXPECT_FALSE(D->Ambience->bAllowSpatialization);
    EXPECT_FALSE(D->Ambience->bIsUISound);
    EXPECT_EQ(D->Ambience->GetAttachParent(), D->Root);
    const std::vector<FAudioPlayRecord>& Records = World->GetAudioDevice()->GetRecords();
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].FadeInDuration, 2.0f);
    EXPECT_EQ(Records[0].Volume, 0.25f);

    // Already playing the same sound: left alone.
    UAudioComponent* First = D->Ambience;
    PrepareApply(*D, Loud);
    D->ApplyLayout(MakeTwoFloorLayout());
    EXPECT_EQ(D->Ambience, First);
    EXPECT_EQ(World->GetAudioDevice()->GetRecords().size(), 1u);

    // No ambience wanted: stopped.
    D->bPlayAmbience = false;
    PrepareApply(*D, Loud);
    D->ApplyLayout(MakeTwoFloorLayout());
    EXPECT_FALSE(D->Ambience->IsPlaying());

    // Outside play a build starts no sound.
    UWorld* Preview = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* Editor = SpawnDungeon(Preview);
    PrepareApply(*Editor, Loud);
    Editor->ApplyLayout(MakeTwoFloorLayout());
    EXPECT_EQ(Editor->Ambience, nullptr);
}
