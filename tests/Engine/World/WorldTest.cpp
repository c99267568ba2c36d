/*
 * Drives the engine's world through its public calls and checks what comes of it: actor lifecycle,
 * ticking, attachment, visibility, instancing, sound records, map loading and level streaming, and
 * after those static meshes and textures without a world. Most order checks read one static
 * journal on the test actor class, into which actors and components write as they are constructed,
 * begun, ticked, ended and destroyed. That journal and the content root are shared between tests,
 * so the fixture clears the one before each test and restores the other after it. World tests make
 * things happen by calling Tick with chosen frame times, so life spans, intervals and streaming
 * fall on known frames.
 */
#include "WorldTestTypes.h"

#include "Object/Content.h"
#include "World/Audio.h"
#include "World/LevelStreaming.h"
#include "World/LightComponent.h"
#include "World/Texture.h"
#include "World/WorldModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace
{
// Gives each test a fresh game world that has not begun play. Tests that need BeginPlay call it
// themselves, which lets them look at the state before it.
class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineWorldClasses();
        AWorldTestActor::StaticClass();
        // The journal is static and outlives a test, so entries of the previous one would
        // otherwise show up in the exact comparisons.
        AWorldTestActor::Journal.clear();
        World = UWorld::CreateWorld(EWorldType::Game);
    }
    void TearDown() override
    {
        // The world goes first and the purge second, so that objects given up by the world are
        // pending when the purge runs.
        World->DestroyWorld();
        PurgePendingKillObjects();
        // The content root is global, and MapTest points it at its own directory; putting it back
        // keeps later tests from reading there.
        SetContentRoot("Content");
    }
    // Names of the live test actors in iteration order. Classes derived from AWorldTestActor are
    // included, while others, such as the point light of the test map, are not.
    std::vector<FString> Names() const
    {
        std::vector<FString> Out;
        for (TActorIterator<AWorldTestActor> It(World); It; ++It)
        {
            Out.push_back(It->GetName());
        }
        return Out;
    }
    UWorld* World = nullptr;
};

TEST_F(WorldTest, LifecycleRunsInOrderAndLifeSpansEndActors)
{
    World->BeginPlay();
    FActorSpawnParameters Params;
    Params.Name = FName("A");
    AWorldTestActor* A = World->SpawnActor<AWorldTestActor>(nullptr, FTransform(FVector(1, 2, 3)), Params);
    ASSERT_NE(A, nullptr);
    EXPECT_TRUE(A->GetActorLocation() == FVector(1, 2, 3));
    // The mesh sits 10 above the root, so the root's Z of 3 puts it at 13.
    EXPECT_TRUE(A->Mesh->GetComponentLocation() == FVector(1, 2, 13));
    // With frames of 0.1 s the span of 0.25 s runs out in the third frame, at 0.3 s. The journal
    // shows that the actor still ticks in that frame before it ends play and is destroyed.
    A->SetLifeSpan(0.25f);
    for (int32 Frame = 0; Frame < 3; ++Frame)
    {
        World->Tick(0.1f);
    }
    EXPECT_THAT(AWorldTestActor::Journal, ElementsAre("A:Construction", "A:BeginPlay", "A:Tick", "A:Tick", "A:Tick",
                                                      "A:EndPlay0", "A:Destroyed"));
    EXPECT_TRUE(Names().empty());
    EXPECT_NEAR(World->GetTimeSeconds(), 0.3, 1e-6);
}

TEST_F(WorldTest, DeferredSpawnsSeeTheirFieldsBeforeConstructionAndBeginPlay)
{
    World->BeginPlay();
    AWorldTestActor* Owner = World->SpawnActor<AWorldTestActor>();
    AWorldTestActor* A = World->SpawnActorDeferred<AWorldTestActor>(
        nullptr, FTransform(FVector(5, 0, 0)), Owner, nullptr, ESpawnActorCollisionHandlingMethod::AlwaysSpawn);
    ASSERT_NE(A, nullptr);
    EXPECT_FALSE(A->IsActorInitialized());
    EXPECT_FALSE(A->HasActorBegunPlay());
    // Fields set between the deferred spawn and FinishSpawning must already be there when the
    // construction step runs, which ValueAtConstruction records.
    A->Value = 7;
    A->Tags.push_back(FName("QuarnSpawned"));
    World->Tick(0.1f); // a deferred actor does not tick yet
    EXPECT_EQ(A->Ticks, 0);
    // The transform given here replaces the one from the spawn call: the actor ends at X = 9, not
    // 5.
    A->FinishSpawning(FTransform(FVector(9, 0, 0)));
    EXPECT_EQ(A->ValueAtConstruction, 7);
    EXPECT_TRUE(A->HasActorBegunPlay());
    EXPECT_TRUE(A->GetActorLocation() == FVector(9, 0, 0));
    EXPECT_EQ(A->GetOwner(), Owner);
    EXPECT_THAT(Owner->GetChildren(), ElementsAre(A));
    // A different word must not match. The tag asked for next differs from the stored one only in
    // case and does match, as names compare without case.
    EXPECT_TRUE(A->ActorHasTag(FName("questspawned")) == false);
    EXPECT_TRUE(A->ActorHasTag(FName("quarnspawned")));
    EXPECT_TRUE(A->HasAuthority());
}

TEST_F(WorldTest, PreviewWorldsBeginNothingAndKeepTransientFlags)
{
    UWorld* Preview = UWorld::CreateWorld(EWorldType::Preview);
    AWorldTestActor* A = Preview->SpawnActorDeferred<AWorldTestActor>(
        nullptr, FTransform(), nullptr, nullptr, ESpawnActorCollisionHandlingMethod::AlwaysSpawn, RF_Transient);
    A->FinishSpawning(FTransform());
    Preview->Tick(0.1f);
    EXPECT_TRUE(A->HasAnyFlags(RF_Transient));
    EXPECT_EQ(A->ValueAtConstruction, 0);
    EXPECT_FALSE(A->HasActorBegunPlay());
    EXPECT_EQ(A->Ticks, 0);
    // The fixture destroys only its own world, so this second one has to be destroyed here.
    Preview->DestroyWorld();
}

TEST_F(WorldTest, IterationIsSpawnOrderSkippingTheDestroyedAndTicksFollowGroups)
{
    World->BeginPlay();
    std::vector<AWorldTestActor*> Spawned;
    for (const char* Name : {"One", "Two", "Three"})
    {
        FActorSpawnParameters Params;
        Params.Name = FName(Name);
        Spawned.push_back(World->SpawnActor<AWorldTestActor>(Params));
    }
    FActorSpawnParameters EarlyParams;
    EarlyParams.Name = FName("Early");
    World->SpawnActor<AWorldTestEarlyActor>(EarlyParams);
    // The component belongs to One, yet its tick is expected after those of all the actors, not
    // straight after its owner's.
    NewObject<UWorldTestComponent>(Spawned[0], nullptr, FName("Part"))->RegisterComponent();
    Spawned[1]->Destroy();
    // The destroyed actor drops out of iteration at once, without waiting for a tick.
    EXPECT_THAT(Names(), ElementsAre("One", "Three", "Early"));
    AWorldTestActor::Journal.clear();
    World->Tick(0.1f);
    // Early was spawned last but ticks first, so the tick group outranks spawn order; within a
    // group spawn order holds.
    EXPECT_THAT(AWorldTestActor::Journal, ElementsAre("Early:Tick", "One:Tick", "Three:Tick", "One.Part:Tick"));
    // A name taken in the level refuses the spawn.
    FActorSpawnParameters Taken;
    // The level already has One; names compare without case, so this counts as the same name.
    Taken.Name = FName("one");
    EXPECT_EQ(World->SpawnActor<AWorldTestActor>(Taken), nullptr);
    // Disabled ticks and intervals.
    Spawned[0]->SetActorTickEnabled(false);
    Spawned[2]->SetActorTickInterval(0.25f);
    AWorldTestActor::Journal.clear();
    // Five frames make 0.5 s. After the tick at 0.3 s only 0.2 s are left, short of another
    // interval, so a single tick is counted.
    for (int32 Frame = 0; Frame < 5; ++Frame)
    {
        World->Tick(0.1f);
    }
    EXPECT_EQ(std::count(AWorldTestActor::Journal.begin(), AWorldTestActor::Journal.end(), "One:Tick"), 0);
    // 0.1 s frames against a 0.25 s interval: the third frame ticks, with 0.3 s.
    EXPECT_EQ(std::count(AWorldTestActor::Journal.begin(), AWorldTestActor::Journal.end(), "Three:Tick"), 1);
}

TEST_F(WorldTest, AttachmentKeepsRelativeOrWorldTransforms)
{
    AWorldTestActor* Parent = World->SpawnActor<AWorldTestActor>(
        nullptr, FTransform(FRotator(0, 90, 0), FVector(100, 0, 0), FVector(2, 2, 2)));
    AWorldTestActor* Child = World->SpawnActor<AWorldTestActor>(nullptr, FTransform(FVector(0, 0, 50)));
    // Keep relative: the child's (0, 0, 50) is now measured from the parent.
    ASSERT_TRUE(Child->AttachToActor(Parent, FAttachmentTransformRules::KeepRelativeTransform));
    // The parent's scale of 2 turns the 50 into 100 and its yaw leaves Z alone; the X of 100 is
    // the parent's own.
    EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(100, 0, 100), 1e-3f));
    // Keep world: detach and reattach without moving.
    Child->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);
    Child->SetActorLocation(FVector(100, 20, 0));
    ASSERT_TRUE(Child->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform));
    EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(100, 20, 0), 1e-3f));
    // Yaw 90 and scale 2: 20 units along world Y are 10 units along the parent's X.
    EXPECT_TRUE(Child->GetRootComponent()->GetRelativeLocation().Equals(FVector(10, 0, 0), 1e-3f));
    // The child took the parent's scale of 2 while attached relatively and keeps it.
    EXPECT_TRUE(Child->GetActorScale3D().Equals(FVector(2, 2, 2), 1e-6f));
    // Keeping the world scale divides it by the parent's: 2 / 2 = 1.
    EXPECT_TRUE(Child->GetRootComponent()->GetRelativeScale3D().Equals(FVector(1, 1, 1), 1e-6f));
    // Moving the parent moves the subtree; a cycle is refused.
    Parent->SetActorLocation(FVector(0, 0, 0));
    // The child was 20 along Y from the parent, and that offset survives the move to the origin.
    EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(0, 20, 0), 1e-3f));
    EXPECT_FALSE(Parent->AttachToActor(Child, FAttachmentTransformRules::KeepWorldTransform));
    // The same rule inside one actor: Mesh hangs below Root, so Root cannot be hung from Mesh.
    EXPECT_FALSE(Parent->Root->AttachToComponent(Parent->Mesh, FAttachmentTransformRules::KeepWorldTransform));
    // World rotation through a parent.
    Child->GetRootComponent()->SetWorldRotation(FRotator(0, 45, 0));
    EXPECT_NEAR(Child->GetActorRotation().Yaw, 45.0f, 1e-3f);
    // The parent's yaw is 90, so a world yaw of 45 is stored as 45 - 90 = -45.
    EXPECT_NEAR(Child->GetRootComponent()->GetRelativeRotation().Yaw, -45.0f, 1e-3f);
}

TEST_F(WorldTest, VisibilityAndHiddenInGamePropagate)
{
    AWorldTestActor* A = World->SpawnActor<AWorldTestActor>();
    UPointLightComponent* Light = NewObject<UPointLightComponent>(A, nullptr, FName("Light"));
    Light->SetupAttachment(A->Mesh);
    Light->RegisterComponent();
    // The second argument decides whether children follow. Without it only the root changes, with
    // it the change reaches the light two levels down.
    A->Root->SetVisibility(false, false);
    EXPECT_FALSE(A->Root->IsVisible());
    EXPECT_TRUE(A->Mesh->IsVisible());
    A->Root->SetVisibility(false, true);
    EXPECT_FALSE(Light->IsVisible());
    // Everything is made visible again, so that the checks below fail to render only because of
    // the hidden flag.
    A->Root->SetVisibility(true, true);
    A->Mesh->SetHiddenInGame(true, true);
    EXPECT_TRUE(Light->bHiddenInGame);
    EXPECT_FALSE(Light->ShouldRender());
    // Hiding spreads downwards only: the mesh and its light are hidden while the root above them
    // still renders.
    EXPECT_TRUE(A->Root->ShouldRender());
    A->SetActorHiddenInGame(true);
    EXPECT_FALSE(A->Root->ShouldRender());
    // Destroying a component hangs its children from its parent, where they are.
    const FVector Before = Light->GetComponentLocation();
    A->Mesh->DestroyComponent();
    EXPECT_EQ(Light->GetAttachParent(), A->Root);
    EXPECT_TRUE(Light->GetComponentLocation().Equals(Before, 1e-4f));
    EXPECT_EQ(A->FindComponentByClass<UStaticMeshComponent>(), nullptr);
}

TEST_F(WorldTest, InstancedMeshesBatchAndRebuildTheirTreeOnRequest)
{
    AWorldTestActor* A = World->SpawnActor<AWorldTestActor>(nullptr, FTransform(FVector(1000, 0, 0)));
    auto* Instancer = NewObject<UHierarchicalInstancedStaticMeshComponent>(A);
    // Without this the tree could be rebuilt as instances arrive, and the outdated state checked
    // below would not be seen.
    Instancer->bAutoRebuildTreeOnInstanceChanges = false;
    Instancer->SetupAttachment(A->Root);
    Instancer->RegisterComponent();
    const std::vector<FTransform> Batch(96, FTransform(FVector(400, 0, 0)));
    // With false the returned list stays empty, so the instance count is what tells that the batch
    // went in.
    EXPECT_TRUE(Instancer->AddInstances(Batch, false).empty());
    EXPECT_EQ(Instancer->GetInstanceCount(), 96);
    EXPECT_FALSE(Instancer->IsTreeFullyBuilt());
    EXPECT_TRUE(Instancer->BuildTreeIfOutdated(true, true));
    EXPECT_EQ(Instancer->GetTreeBuildCount(), 1);
    FTransform World0;
    ASSERT_TRUE(Instancer->GetInstanceTransform(0, World0, true));
    // The instance lies at 400 in the component's space and the actor at 1000, which makes 1400 in
    // world space.
    EXPECT_TRUE(World0.GetLocation().Equals(FVector(1400, 0, 0), 1e-3f));
    // Valid indices run from 0 to 95; the count itself is one past the end and is refused.
    EXPECT_FALSE(Instancer->GetInstanceTransform(96, World0));
    EXPECT_EQ(Instancer->CreationMethod, EComponentCreationMethod::Instance);
}

TEST_F(WorldTest, SoundsAreRecordedWithPlaceAndTime)
{
    World->BeginPlay();
    AWorldTestActor* A = World->SpawnActor<AWorldTestActor>();
    USoundWave* Sound = NewObject<USoundWave>(nullptr, nullptr, FName("S_Test"));
    Sound->Duration = 0.5f;
    auto* Audio = NewObject<UAudioComponent>(A);
    // Playing must start with FadeIn alone, since a start on registration could add a record of
    // its own.
    Audio->bAutoActivate = false;
    Audio->SetupAttachment(A->Root);
    Audio->RegisterComponent();
    Audio->SetSound(Sound);
    // Moves the clock off zero, so the recorded time of 0.25 can only come from the moment of
    // playing.
    World->Tick(0.25f);
    // The fade of 2 s is longer than the sound. It does not stretch it: playing still ends after
    // the sound's 0.5 s.
    Audio->FadeIn(2.0f, 0.7f);
    EXPECT_TRUE(Audio->IsPlaying());
    World->Tick(0.5f);
    EXPECT_FALSE(Audio->IsPlaying()); // a half-second sound has ended
    ASSERT_EQ(World->GetAudioDevice()->GetRecords().size(), 1u);
    const FAudioPlayRecord& Record = World->GetAudioDevice()->GetRecords()[0];
    EXPECT_EQ(Record.SoundPath, "S_Test");
    EXPECT_DOUBLE_EQ(Record.WorldTime, 0.25);
    EXPECT_FLOAT_EQ(Record.Volume, 0.7f);
    EXPECT_FLOAT_EQ(Record.FadeInDuration, 2.0f);
    // The sound was made without an outer, so the test gives it up itself instead of relying on
    // the world.
    Sound->MarkPendingKill();
}

TEST_F(WorldTest, SpawnDestroyChurnLeavesNothingBehind)
{
    World->BeginPlay();
    // Taken after BeginPlay, so that objects made by starting the world belong to the baseline.
    const int32 Before = GetObjectCount();
    for (int32 Round = 0; Round < 20; ++Round)
    {
        std::vector<AWorldTestActor*> Batch;
        for (int32 Index = 0; Index < 250; ++Index)
        {
            AWorldTestActor* A = World->SpawnActor<AWorldTestActor>();
            // Each actor is owned by the one before it, so a round ends a chain of 250 owners and
            // children in mixed order.
            A->SetOwner(Batch.empty() ? nullptr : Batch.back());
            // Odd actors live 0.05 s and expire in the next tick of 0.1 s. A span of 0 sets no
            // limit, so the even ones remain for the loop below to destroy.
            A->SetLifeSpan(Index % 2 ? 0.05f : 0.0f);
            Batch.push_back(A);
        }
        World->Tick(0.1f);
        for (AWorldTestActor* A : Batch)
        {
            // Some of these pointers lead to actors that have already expired. They may still be
            // asked because the purge only comes at the end of the round.
            if (IsValid(A))
            {
                A->Destroy();
            }
        }
        World->Tick(0.1f);
        PurgePendingKillObjects();
    }
    EXPECT_TRUE(World->GetActorList().empty());
    // After 20 rounds of 250 actors, even one object left over from a single spawn would change
    // the count.
    EXPECT_EQ(GetObjectCount(), Before);
}

// Adds a content directory of its own holding a map and a room, which the tests load by paths such
// as /Maps/Test for Maps/Test.json.
class MapTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        SetContentRoot(Dir.Path().string());
        // First refers to Second, which stands later in the list, so the reference can only be
        // resolved once both exist. The light has no name, and the mesh location gives only Z.
        Dir.Write("Maps/Test.json", R"({
            "GameMode": null,
            "Actors": [
                {"Class": "/Script/WorldTests.WorldTestActor", "Name": "First",
                 "Location": {"X": 10}, "Properties": {"Value": 3, "Friend": "Second",
                 "Mesh": {"RelativeLocation": {"Z": 99}, "ComponentTags": ["QuarnCeiling"]}}},
                {"Class": "/Script/WorldTests.WorldTestActor", "Name": "Second", "Rotation": {"Yaw": 90}},
                {"Class": "/Script/EngineWorld.PointLight"}
            ]})");
        Dir.Write("Rooms/L_Room.json", R"({"Actors": [
                {"Class": "/Script/WorldTests.WorldTestActor", "Name": "Shell", "Location": {"X": 100}}]})");
    }
    FWorldTestDir Dir;
};

TEST_F(MapTest, MapsPlaceActorsWithStableNamesAndReferences)
{
    FString Error;
    ASSERT_TRUE(World->LoadMap("/Maps/Test", &Error)) << Error;
    EXPECT_THAT(Names(), ElementsAre("First", "Second"));
    AWorldTestActor* First = Cast<AWorldTestActor>(World->PersistentLevel->FindActorByName(FName("First")));
    ASSERT_NE(First, nullptr);
    // Properties from the map are in place before construction runs, as with a deferred spawn.
    EXPECT_EQ(First->ValueAtConstruction, 3);
    EXPECT_EQ(First->Friend, World->PersistentLevel->FindActorByName(FName("Second")));
    // X = 10 comes from the actor's location and Z = 99 from the mesh; the coordinates the map
    // leaves out are 0.
    EXPECT_TRUE(First->Mesh->GetComponentLocation() == FVector(10, 0, 99));
    EXPECT_TRUE(First->Mesh->ComponentHasTag(FName("QuarnCeiling")));
    EXPECT_EQ(AWorldTestActor::Journal.size(), 2u); // constructed, not begun
    World->BeginPlay();
    EXPECT_TRUE(First->HasActorBegunPlay());
    EXPECT_EQ(World->GetActorsOfClass(APointLight::StaticClass()).size(), 1u);
}

TEST_F(MapTest, BrokenMapsFailWholeWithAMessage)
{
    // Error is a part of the expected message, not the whole of it.
    struct FCase
    {
        const char* Json;
        const char* Error;
    };
    const FCase Cases[] = {
        {R"({"Actors": [{"Class": "/Script/Nowhere.Thing"}]})", "actor 0: "},
        {R"({"Actors": [{"Class": "/Script/EngineWorld.StaticMesh"}]})", "actor 0: "},
        {R"({"Actors": [{"Class": "/Script/WorldTests.WorldTestActor", "Name": "A"},
                        {"Class": "/Script/WorldTests.WorldTestActor", "Name": "a"}]})", "the name a is used twice"},
        {R"({"Actors": [{"Class": "/Script/WorldTests.WorldTestActor", "Name": "../x"}]})", "\"Name\" must be"},
        {R"({"Actors": [{"Class": "/Script/WorldTests.WorldTestActor", "Properties": {"Nope": 1}}]})", "Nope"},
        {R"({"Actors": [{"Class": "/Script/WorldTests.WorldTestActor", "Properties": {"Friend": "Ghost"}}]})",
         "no actor named Ghost"},
        {R"({"Actors": [{"Class": "/Script/WorldTests.WorldTestActor", "Location": {"X": "far"}}]})", "Location.X"},
        {R"({"Actors": {}})", "\"Actors\" must be an array"},
        {R"({"Actors": [], "Script": "rm -rf"})", "unexpected entry \"Script\""},
        {R"({"Actors": [)", "cannot load the level"},
        {R"([1, 2])", "must hold a JSON object"},
    };
    for (const FCase& Case : Cases)
    {
        Dir.Write("Maps/Bad.json", Case.Json);
        FString Error;
        EXPECT_FALSE(World->LoadMap("/Maps/Bad", &Error)) << Case.Json;
        EXPECT_NE(Error.find(Case.Error), FString::npos) << Error;
        World->Tick(0.0f);
        // A map can fail at its second actor, as with the name used twice; the first must not stay
        // behind.
        EXPECT_TRUE(World->GetActorList().empty()) << Case.Json;
    }
    FString Error;
    // Only the refusal is checked for the path that climbs out of the root; the message tested
    // below is that of the missing file.
    EXPECT_FALSE(World->LoadMap("/../etc/passwd", &Error));
    EXPECT_FALSE(World->LoadMap("/Maps/Missing", &Error));
    EXPECT_NE(Error.find("there is no file Maps/Missing.json"), FString::npos) << Error;
}

TEST_F(MapTest, LevelInstancesLoadAtATransformUnderTheirNameAndUnload)
{
    World->BeginPlay();
    bool bSuccess = false;
    TSoftObjectPtr<UWorld> Level(FSoftObjectPath("/Rooms/L_Room.L_Room"));
    ULevelStreamingDynamic* Streaming = ULevelStreamingDynamic::LoadLevelInstanceBySoftObjectPtr(
        World, Level, FVector(0, 1000, 0), FRotator(0, 90, 0), bSuccess, "Dungeon_Room3_1");
    ASSERT_TRUE(bSuccess);
    // The instance name takes the place of the asset's last path part, while the folder /Rooms
    // stays.
    EXPECT_EQ(Streaming->GetWorldAssetPackageName(), "/Rooms/Dungeon_Room3_1");
    EXPECT_TRUE(Names().empty()); // loads at the next tick
    World->Tick(0.1f);
    ASSERT_TRUE(Streaming->IsLevelLoaded());
    EXPECT_EQ(Streaming->GetLoadedLevel()->GetName(), "Dungeon_Room3_1");
    AActor* Shell = Streaming->GetLoadedLevel()->FindActorByName(FName("Shell"));
    ASSERT_NE(Shell, nullptr);
    // Yaw 90 turns the shell's X of 100 into Y, and the instance's own Y of 1000 is added.
    EXPECT_TRUE(Shell->GetActorLocation().Equals(FVector(0, 1100, 0), 1e-3f));
    // The world had begun play before the level came in, so its actors begin on loading.
    EXPECT_TRUE(Shell->HasActorBegunPlay());

    // These calls only ask for the unload; it is carried out by the next tick, as loading was. The
    // one level left afterwards is the persistent one.
    Streaming->SetShouldBeLoaded(false);
    Streaming->SetShouldBeVisible(false);
    Streaming->SetIsRequestingUnloadAndRemoval(true);
    World->Tick(0.1f);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(World->GetStreamingLevels().empty());
    EXPECT_EQ(World->GetLevels().size(), 1u);
    EXPECT_EQ(AWorldTestActor::Journal.back(), "Shell:Destroyed");
}

TEST(StaticMeshTest, PartsBecomeBoxesAroundThePivot)
{
    UStaticMesh* Mesh = NewObject<UStaticMesh>();
    Mesh->Pivot = FVector(0, 0, 10);
    Mesh->Parts = {{EMeshPartKind::Slab, FVector(-200, -200, 0), FVector(200, 200, 10), 1, 0},
                   {EMeshPartKind::Stairs, FVector(0, -100, 10), FVector(400, 100, 210), 4, 1}};
    FString Error;
    ASSERT_TRUE(Mesh->Build(&Error)) << Error;
    // The slab gives one box and the stairs one for each of their 4 steps.
    ASSERT_EQ(Mesh->GetBoxes().size(), 5u);
    // Box 2 is the second step. Each step is 400 / 4 = 100 deep and 200 / 4 = 50 high, so it spans
    // X 100 to 200 and rises 100. It reaches down to the foot of the stairs, at 10 less the
    // pivot's 10.
    EXPECT_TRUE(Mesh->GetBoxes()[2].Box == FBox(FVector(100, -100, 0), FVector(200, 100, 100)));
    // The pivot's Z of 10 is taken off: the slab's underside goes from 0 to -10 and the top step
    // from 210 to 200.
    EXPECT_TRUE(Mesh->GetBoundingBox() == FBox(FVector(-200, -200, -10), FVector(400, 200, 200)));
    Mesh->Parts[1].Steps = 0;
    EXPECT_FALSE(Mesh->Build(&Error));
    EXPECT_EQ(Error, "part 1: stairs need 1 to 256 steps");
    // A failed build also drops the boxes of the earlier successful one.
    EXPECT_TRUE(Mesh->GetBoxes().empty());
    Mesh->MarkPendingKill();
    PurgePendingKillObjects();
}
TEST(TextureTest, TransientTexturesTakePackedWordsAsTheyAre)
{
    RegisterEngineWorldClasses();
    // Sides outside 1..8192 and formats other than BGRA8 are refused.
    EXPECT_EQ(UTexture2D::CreateTransient(0, 4), nullptr);
    EXPECT_EQ(UTexture2D::CreateTransient(4, -1), nullptr);
    EXPECT_EQ(UTexture2D::CreateTransient(UTexture2D::MaxSize + 1, 1), nullptr);
    EXPECT_EQ(UTexture2D::CreateTransient(2, 2, PF_Unknown), nullptr);

    UTexture2D* Texture = UTexture2D::CreateTransient(3, 2);
    ASSERT_NE(Texture, nullptr);
    EXPECT_TRUE(Texture->HasAnyFlags(RF_Transient));
    EXPECT_EQ(Texture->GetSizeX(), 3);
    EXPECT_EQ(Texture->GetSizeY(), 2);
    EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
    EXPECT_TRUE(Texture->SRGB);
    EXPECT_EQ(Texture->Filter, TF_Default);
    ASSERT_EQ(Texture->GetPixels().size(), 6u);
    // A new texture starts with all its 3 * 2 pixels at zero, alpha included.
    EXPECT_EQ(Texture->GetPixels()[5], FColor(0, 0, 0, 0));

    // Three words cannot fill six pixels; the call is refused whole and the first pixel keeps its
    // value.
    EXPECT_FALSE(Texture->SetPixels({1, 2, 3}));
    EXPECT_EQ(Texture->GetPixels()[0], FColor(0, 0, 0, 0));
    ASSERT_TRUE(Texture->SetPixels({0xFF0A0C10, 2, 3, 4, 5, 0x80112233}));
    // Bytes B, G, R, A of each word.
    EXPECT_EQ(Texture->GetPixels()[0], FColor(0x0A, 0x0C, 0x10, 0xFF));
    EXPECT_EQ(Texture->GetPixels()[5].ToPackedARGB(), 0x80112233u);
    // Read after SetPixels, so that the step of one below is due to UpdateResource alone.
    const uint64 Revision = Texture->GetResourceRevision();
    Texture->UpdateResource();
    EXPECT_EQ(Texture->GetResourceRevision(), Revision + 1);
    EXPECT_EQ(FindNativeClass("/Script/EngineWorld.Texture2D"), UTexture2D::StaticClass());
    Texture->MarkPendingKill();
    PurgePendingKillObjects();
}
} // namespace
