// The world's collision: component bodies, the engine's queries, swept moves and
// overlap events.

#include "Object/Class.h"
#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"
#include "World/WorldCollision.h"
#include "World/WorldModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace
{
// Writes every overlap event it hears into a journal: "Begin Self<-Other#Item".
class UOverlapRecorder : public UObject
{
    QUARN_CLASS(UOverlapRecorder, UObject)
public:
    static void RegisterReflection(TClassBuilder<UOverlapRecorder>& Builder)
    {
        Builder.Function("OnBegin", &UOverlapRecorder::OnBegin);
        Builder.Function("OnEnd", &UOverlapRecorder::OnEnd);
    }
    void OnBegin(UPrimitiveComponent* Self, AActor*, UPrimitiveComponent* Other, int32 Item, bool, const FHitResult&)
    {
        Journal.push_back("Begin " + Self->GetName() + "<-" + (Other ? Other->GetName() : "None") + "#" +
                          std::to_string(Item));
    }
    void OnEnd(UPrimitiveComponent* Self, AActor*, UPrimitiveComponent* Other, int32 Item)
    {
        Journal.push_back("End " + Self->GetName() + "<-" + (Other ? Other->GetName() : "None") + "#" +
                          std::to_string(Item));
    }
    void Listen(UPrimitiveComponent* Component)
    {
        Component->OnComponentBeginOverlap.AddDynamic(this, "OnBegin");
        Component->OnComponentEndOverlap.AddDynamic(this, "OnEnd");
    }
    std::vector<FString> Journal;
};
QUARN_IMPLEMENT_CLASS(UOverlapRecorder, "EngineWorldTests");

// A ball of radius 20 as the root from the constructor on, so spawn tests see it
// before construction finishes.
class ASpawnBall : public AActor
{
    QUARN_CLASS(ASpawnBall, AActor)
public:
    ASpawnBall()
    {
        Ball = CreateDefaultSubobject<USphereComponent>("Ball");
        Ball->SetSphereRadius(20);
        Ball->SetCollisionProfileName(FName("Pawn"));
        SetRootComponent(Ball);
    }
    USphereComponent* Ball = nullptr;
};
QUARN_IMPLEMENT_CLASS(ASpawnBall, "EngineWorldTests");

class WorldCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineWorldClasses();
        UOverlapRecorder::StaticClass();
        World = UWorld::CreateWorld(EWorldType::Game);
        World->BeginPlay();
        // A floor slab 2000 across with its top at z = 0.
        Floor = MakeMesh({{EMeshPartKind::Slab, FVector(-1000, -1000, -10), FVector(1000, 1000, 0), 1, 0}});
        Cube = MakeMesh({{EMeshPartKind::Box, FVector(-50, -50, -50), FVector(50, 50, 50), 1, 0}});
    }
    void TearDown() override
    {
        World->DestroyWorld();
        PurgePendingKillObjects();
    }

    UStaticMesh* MakeMesh(std::vector<FMeshPart> Parts)
    {
        UStaticMesh* Mesh = NewObject<UStaticMesh>(World);
        Mesh->Parts = std::move(Parts);
        EXPECT_TRUE(Mesh->Build());
        return Mesh;
    }

    // An actor whose root is a new component of class T at a location, registered.
    template <class T>
    T* SpawnWith(const char* Name, const FVector& Location, FName Profile)
    {
        FActorSpawnParameters Params;
        Params.Name = FName(Name);
        AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Location), Params);
        T* Component = NewObject<T>(Actor, nullptr, FName(Name));
        Actor->SetRootComponent(Component);
        Component->SetWorldLocation(Location);
        Component->SetCollisionProfileName(Profile);
        Component->RegisterComponent();
        return Component;
    }

    UStaticMeshComponent* SpawnMesh(const char* Name, UStaticMesh* Mesh, const FVector& Location,
                                    FName Profile = FName("BlockAll"))
    {
        UStaticMeshComponent* Component = SpawnWith<UStaticMeshComponent>(Name, Location, Profile);
        Component->SetStaticMesh(Mesh);
        return Component;
    }

    // The name of the component a trace down at (X, Y) meets, or "None".
    FString TraceDownAt(float X, float Y, ECollisionChannel Channel = ECC_Visibility)
    {
        FHitResult Hit;
        World->LineTraceSingleByChannel(Hit, FVector(X, Y, 500), FVector(X, Y, -500), Channel);
        return Hit.GetComponent() ? Hit.GetComponent()->GetName() : FString("None");
    }

    UWorld* World = nullptr;
    UStaticMesh* Floor = nullptr;
    UStaticMesh* Cube = nullptr;
};

struct FQueryCase
{
    const char* Name;
    enum EKind
    {
        Line,
        Sweep,
        Overlap
    } Kind;
    FVector Start;
    FVector End;
    ECollisionChannel Channel;
    float SphereRadius; // sweeps and overlaps
    bool bIgnoreCrate;
    // Expected: the first blocking component (traces, sweeps) or every component found
    // (overlaps, joined by ","), the distance and the item of the hit.
    const char* Expected;
    float Distance;
    int32 Item;
};

TEST_F(WorldCollisionTest, QueriesMeetComponentsAsTheirShapes)
{
    SpawnMesh("Floor", Floor, FVector(0, 0, 0));
    // A crate: a cube of 100 standing on the floor at x = 300.
    SpawnMesh("Crate", Cube, FVector(300, 0, 50));
    USphereComponent* Trigger = SpawnWith<USphereComponent>("Trigger", FVector(-300, 0, 50), "OverlapAllDynamic");
    Trigger->SetSphereRadius(50);
    UCapsuleComponent* Capsule = SpawnWith<UCapsuleComponent>("Capsule", FVector(0, 300, 90), "Pawn");
    Capsule->SetCapsuleSize(30, 90);
    // Two cubes of one instancer at y = -300, x = -100 and x = 100, scaled 2 high.
    UInstancedStaticMeshComponent* Posts =
        SpawnWith<UInstancedStaticMeshComponent>("Posts", FVector(0, -300, 0), "BlockAll");
    Posts->SetStaticMesh(Cube);
    Posts->AddInstances({FTransform(FRotator::ZeroRotator, FVector(-100, 0, 100), FVector(1, 1, 2)),
                         FTransform(FRotator::ZeroRotator, FVector(100, 0, 100), FVector(1, 1, 2))},
                        false);

    const FQueryCase Cases[] = {
        // Down onto the floor's top face, 500 below the start.
        {"line onto the floor", FQueryCase::Line, FVector(0, 0, 500), FVector(0, 0, -500), ECC_Visibility, 0, false,
         "Floor", 500, -1},
        // The crate's top at z = 100.
        {"line onto the crate", FQueryCase::Line, FVector(300, 0, 500), FVector(300, 0, -500), ECC_Visibility, 0,
         false, "Crate", 400, -1},
        {"ignored crate: the floor", FQueryCase::Line, FVector(300, 0, 500), FVector(300, 0, -500), ECC_Visibility, 0,
         true, "Floor", 500, -1},
        // Triggers only overlap: a line passes them.
        {"line through the trigger", FQueryCase::Line, FVector(-600, 0, 50), FVector(-100, 0, 50), ECC_Visibility, 0,
         false, "None", 0, -1},
        // Pawns ignore visibility but block the camera: the capsule's side at y = 270.
        {"visibility passes the pawn", FQueryCase::Line, FVector(0, 0, 90), FVector(0, 600, 90), ECC_Visibility, 0,
         false, "None", 0, -1},
        {"camera meets the pawn", FQueryCase::Line, FVector(0, 0, 90), FVector(0, 600, 90), ECC_Camera, 0, false,
         "Capsule", 270, -1},
        // The second post spans z 0..200 (scaled 2 high): a line at z = 150 meets its face x = 50.
        {"line meets an instance", FQueryCase::Line, FVector(0, -300, 150), FVector(400, -300, 150), ECC_Visibility,
         0, false, "Posts", 50, 1},
        // A sphere of 10 swept along x at z = 50 touches the crate's face x = 250 at x = 240.
        {"sweep stops at the crate", FQueryCase::Sweep, FVector(100, 0, 50), FVector(500, 0, 50), ECC_Pawn, 10, false,
         "Crate", 140, -1},
        {"sweep past the ignored crate", FQueryCase::Sweep, FVector(100, 0, 50), FVector(500, 0, 50), ECC_Pawn, 10,
         true, "None", 0, -1},
        // A sweep starting inside the crate is blocked at once.
        {"sweep starting inside", FQueryCase::Sweep, FVector(300, 0, 50), FVector(600, 0, 50), ECC_Pawn, 10, false,
         "Crate", 0, -1},
        // A sphere of 60 at the trigger's side reaches into the trigger and the floor.
        {"overlap of trigger and floor", FQueryCase::Overlap, FVector(-300, 0, 40), FVector(), ECC_Pawn, 60, false,
         "Floor,Trigger", 0, -1},
        {"overlap of both posts", FQueryCase::Overlap, FVector(0, -300, 150), FVector(), ECC_Pawn, 60, false,
         "Posts#0,Posts#1", 0, -1},
        {"overlap in open air", FQueryCase::Overlap, FVector(0, 0, 300), FVector(), ECC_Pawn, 60, false, "", 0, -1},
    };
    AActor* Crate = World->PersistentLevel->FindActorByName(FName("Crate"));
    for (const FQueryCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FCollisionQueryParams Params(FName("CollisionTest"));
        if (Case.bIgnoreCrate)
        {
            Params.AddIgnoredActor(Crate);
        }
        if (Case.Kind == FQueryCase::Overlap)
        {
            std::vector<FOverlapResult> Found;
            World->OverlapMultiByChannel(Found, Case.Start, FQuat::Identity, Case.Channel,
                                         FCollisionShape::MakeSphere(Case.SphereRadius), Params);
            FString Names;
            for (const FOverlapResult& Result : Found)
            {
                Names += (Names.empty() ? "" : ",") + Result.GetComponent()->GetName() +
                         (Result.ItemIndex >= 0 ? "#" + std::to_string(Result.ItemIndex) : FString());
            }
            // Results come in body order; the table lists them sorted.
            std::vector<FString> Parts;
            for (std::size_t At = 0; At <= Names.size();)
            {
                const std::size_t Comma = std::min(Names.find(',', At), Names.size());
                if (Comma > At)
                {
                    Parts.push_back(Names.substr(At, Comma - At));
                }
                At = Comma + 1;
            }
            std::sort(Parts.begin(), Parts.end());
            FString Sorted;
            for (const FString& Part : Parts)
            {
                Sorted += (Sorted.empty() ? "" : ",") + Part;
            }
            EXPECT_EQ(Sorted, Case.Expected);
            continue;
        }
        FHitResult Hit;
        const bool bHit =
            Case.Kind == FQueryCase::Line
                ? World->LineTraceSingleByChannel(Hit, Case.Start, Case.End, Case.Channel, Params)
                : World->SweepSingleByChannel(Hit, Case.Start, Case.End, FQuat::Identity, Case.Channel,
                                              FCollisionShape::MakeSphere(Case.SphereRadius), Params);
        const FString Name = Hit.GetComponent() ? Hit.GetComponent()->GetName() : FString("None");
        EXPECT_EQ(Name, Case.Expected);
        EXPECT_EQ(bHit, FString(Case.Expected) != "None");
        if (bHit)
        {
            EXPECT_NEAR(Hit.Distance, Case.Distance, 0.01f);
            EXPECT_EQ(Hit.Item, Case.Item);
            EXPECT_EQ(Hit.GetActor(), Hit.GetComponent()->GetOwner());
            EXPECT_TRUE(Hit.TraceStart == Case.Start);
            EXPECT_EQ(Hit.bStartPenetrating, Case.Distance == 0.0f);
        }
    }
}

TEST_F(WorldCollisionTest, BodiesFollowMovesAttachmentAndInstances)
{
    UStaticMeshComponent* Crate = SpawnMesh("Crate", Cube, FVector(300, 0, 50));
    UStaticMeshComponent* Lid = NewObject<UStaticMeshComponent>(Crate->GetOwner(), nullptr, FName("Lid"));
    Lid->SetStaticMesh(Cube);
    Lid->SetupAttachment(Crate);
    Lid->SetRelativeLocation(FVector(0, 0, 100));
    Lid->RegisterComponent();
    EXPECT_EQ(TraceDownAt(300, 0), "Lid");

    // Moving the root moves the child's body with it.
    Crate->GetOwner()->SetActorLocation(FVector(600, 0, 50));
    EXPECT_EQ(TraceDownAt(300, 0), "None");
    EXPECT_EQ(TraceDownAt(600, 0), "Lid");

    // A static component moved all the same takes its body along.
    Crate->SetMobility(EComponentMobility::Static);
    Crate->SetWorldLocation(FVector(-600, 0, 50));
    EXPECT_EQ(TraceDownAt(-600, 0), "Lid");

    // A scale change reshapes the body: the crate twice as wide reaches x = -500.
    Lid->DestroyComponent();
    Crate->SetWorldScale3D(FVector(2, 1, 1));
    EXPECT_EQ(TraceDownAt(-510, 0), "Crate");

    UInstancedStaticMeshComponent* Posts = SpawnWith<UInstancedStaticMeshComponent>("Posts", FVector(), "BlockAll");
    Posts->SetStaticMesh(Cube);
    Posts->AddInstance(FTransform(FVector(0, 300, 0)));
    Posts->AddInstances({FTransform(FVector(0, 600, 0)), FTransform(FVector(0, 900, 0))}, false);
    EXPECT_EQ(Posts->GetBodyIds().size(), 3u);
    FHitResult Hit;
    ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 900, 500), FVector(0, 900, -500), ECC_Visibility));
    EXPECT_EQ(Hit.Item, 2);
    Posts->UpdateInstanceTransform(2, FTransform(FVector(0, 1200, 0)));
    EXPECT_EQ(TraceDownAt(0, 900), "None");
    EXPECT_EQ(TraceDownAt(0, 1200), "Posts");
    // Removing an instance renumbers the ones after it.
    Posts->RemoveInstance(0);
    ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 1200, 500), FVector(0, 1200, -500), ECC_Visibility));
    EXPECT_EQ(Hit.Item, 1);
    EXPECT_EQ(TraceDownAt(0, 300), "None");
    Posts->ClearInstances();
    EXPECT_TRUE(Posts->GetBodyIds().empty());
    EXPECT_EQ(TraceDownAt(0, 1200), "None");
}

TEST_F(WorldCollisionTest, SwitchingCollisionOffRemovesHits)
{
    UStaticMeshComponent* Crate = SpawnMesh("Crate", Cube, FVector(0, 0, 50));
    const auto Check = [&](const char* Step, bool bHits)
    {
        SCOPED_TRACE(Step);
        EXPECT_EQ(TraceDownAt(0, 0), bHits ? "Crate" : "None");
    };
    Check("registered", true);
    Crate->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Check("no collision", false);
    Crate->SetCollisionEnabled(ECollisionEnabled::PhysicsOnly);
    Check("physics only: no queries", false);
    Crate->SetCollisionEnabled(ECollisionEnabled::QueryOnly);
    Check("query only", true);
    Crate->GetOwner()->SetActorEnableCollision(false);
    Check("actor collision off", false);
    Crate->GetOwner()->SetActorEnableCollision(true);
    Check("actor collision on", true);
    Crate->SetCollisionProfileName(FName("NoCollision"));
    Check("NoCollision profile", false);
    Crate->SetCollisionProfileName(FName("BlockAll"));
    Check("BlockAll again", true);
    Crate->SetCollisionProfileName(FName("OverlapAllDynamic"));
    Check("overlap only: traces pass", false);
    Crate->SetCollisionProfileName(FName("BlockAllDynamic"));
    Crate->SetVisibility(false, true);
    Crate->GetOwner()->SetActorHiddenInGame(true);
    Check("hidden things still block", true);
    Crate->UnregisterComponent();
    Check("unregistered", false);
    Crate->RegisterComponent();
    Check("registered again", true);
    Crate->GetOwner()->Destroy();
    Check("destroyed", false);

    // A component whose collision starts off gets bodies only once it is switched on.
    UStaticMeshComponent* Late = SpawnWith<UStaticMeshComponent>("Late", FVector(0, 0, 50), "NoCollision");
    Late->SetStaticMesh(Cube);
    EXPECT_TRUE(Late->GetBodyIds().empty());
    Late->SetCollisionProfileName(FName("BlockAll"));
    EXPECT_EQ(Late->GetBodyIds().size(), 1u);
    EXPECT_EQ(TraceDownAt(0, 0), "Late");
}

TEST_F(WorldCollisionTest, OverlapEventsBeginAndEndInOrderAtEachUpdate)
{
    UOverlapRecorder* Recorder = NewObject<UOverlapRecorder>(World);
    USphereComponent* Trigger = SpawnWith<USphereComponent>("Trigger", FVector(0, 0, 100), "OverlapAllDynamic");
    Trigger->SetSphereRadius(100);
    UBoxComponent* Visitor = SpawnWith<UBoxComponent>("Visitor", FVector(500, 0, 100), "Pawn");
    UBoxComponent* Second = SpawnWith<UBoxComponent>("Second", FVector(-500, 0, 100), "Pawn");
    UBoxComponent* Quiet = SpawnWith<UBoxComponent>("Quiet", FVector(0, 500, 100), "Pawn");
    Quiet->SetGenerateOverlapEvents(false);
    Recorder->Listen(Trigger);
    Recorder->Listen(Visitor);
    Recorder->Listen(Second);
    Recorder->Listen(Quiet);
    World->Tick(0.01f);
    EXPECT_TRUE(Recorder->Journal.empty());

    // Events wait for the update: nothing is raised by the move itself.
    Visitor->SetWorldLocation(FVector(80, 0, 100));
    Second->SetWorldLocation(FVector(-80, 0, 100));
    Quiet->SetWorldLocation(FVector(0, 80, 100));
    EXPECT_TRUE(Recorder->Journal.empty());
    World->Tick(0.01f);
    // Both sides of each pair hear it, pairs in body order (the trigger was made first).
    EXPECT_THAT(Recorder->Journal, ElementsAre("Begin Trigger<-Visitor#-1", "Begin Visitor<-Trigger#-1",
                                               "Begin Trigger<-Second#-1", "Begin Second<-Trigger#-1"));
    std::vector<AActor*> Actors;
    Trigger->GetOverlappingActors(Actors);
    ASSERT_EQ(Actors.size(), 2u);
    EXPECT_EQ(Actors[0]->GetName(), "Visitor");
    EXPECT_EQ(Actors[1]->GetName(), "Second");
    Trigger->GetOverlappingActors(Actors, UWorld::StaticClass());
    EXPECT_TRUE(Actors.empty());

    // Staying inside raises nothing; leaving raises the end; ends come before begins.
    Recorder->Journal.clear();
    Visitor->SetWorldLocation(FVector(60, 0, 100));
    World->Tick(0.01f);
    EXPECT_TRUE(Recorder->Journal.empty());
    Second->SetWorldLocation(FVector(-500, 0, 100));
    Visitor->SetWorldLocation(FVector(500, 0, 100));
    Quiet->SetGenerateOverlapEvents(true);
    World->Tick(0.01f);
    EXPECT_THAT(Recorder->Journal, ElementsAre("End Trigger<-Visitor#-1", "End Visitor<-Trigger#-1",
                                               "End Trigger<-Second#-1", "End Second<-Trigger#-1",
                                               "Begin Trigger<-Quiet#-1", "Begin Quiet<-Trigger#-1"));

    // Switching collision off, or destroying, ends an overlap too; the survivor hears it.
    Recorder->Journal.clear();
    Quiet->GetOwner()->Destroy();
    World->Tick(0.01f);
    EXPECT_THAT(Recorder->Journal, ElementsAre("End Trigger<-None#-1"));
    Trigger->GetOverlappingActors(Actors);
    EXPECT_TRUE(Actors.empty());
}

TEST_F(WorldCollisionTest, SweptMovesStopShortOfWhatTheyMeet)
{
    SpawnMesh("Wall", Cube, FVector(300, 0, 50));
    USphereComponent* Ball = SpawnWith<USphereComponent>("Ball", FVector(0, 0, 50), "Pawn");
    Ball->SetSphereRadius(20);
    AActor* Mover = Ball->GetOwner();

    FHitResult Hit;
    Mover->SetActorLocation(FVector(400, 0, 50), true, &Hit);
    ASSERT_TRUE(Hit.bBlockingHit);
    EXPECT_EQ(Hit.GetActor()->GetName(), "Wall");
    // Contact at x = 230 (the wall's face at 250 less the radius), pulled back 0.1.
    EXPECT_NEAR(Mover->GetActorLocation().X, 229.9f, 1e-3f);
    EXPECT_NEAR(Hit.Time, 229.9f / 400.0f, 1e-5f);
    EXPECT_NEAR(Hit.ImpactNormal.X, -1.0f, 1e-4f);

    // Away from the wall nothing stops the move; without a sweep nothing is tested.
    Mover->SetActorLocation(FVector(100, 0, 50), true, &Hit);
    EXPECT_FALSE(Hit.bBlockingHit);
    EXPECT_NEAR(Mover->GetActorLocation().X, 100.0f, 1e-4f);
    Mover->SetActorLocation(FVector(300, 0, 50), false, &Hit);
    EXPECT_FALSE(Hit.bBlockingHit);
    EXPECT_NEAR(Mover->GetActorLocation().X, 300.0f, 1e-4f);

    // Started inside, near the face x = 250: a move further in is refused, a move out
    // is free.
    Mover->SetActorLocation(FVector(270, 0, 50));
    Mover->SetActorLocation(FVector(280, 0, 50), true, &Hit);
    EXPECT_TRUE(Hit.bStartPenetrating);
    EXPECT_NEAR(Mover->GetActorLocation().X, 270.0f, 1e-4f);
    Mover->SetActorLocation(FVector(100, 0, 50), true, &Hit);
    EXPECT_FALSE(Hit.bBlockingHit);
    EXPECT_NEAR(Mover->GetActorLocation().X, 100.0f, 1e-4f);
}

TEST_F(WorldCollisionTest, SpawnsThatMustNotCollideAreTestedAtTheirRoot)
{
    SpawnMesh("Wall", Cube, FVector(0, 0, 50));
    struct FSpawn
    {
        ESpawnActorCollisionHandlingMethod Method;
        FVector Location;
        bool bSpawns;
        FVector Final;
    };
    // A ball of radius 20 sunk 10 into the wall's top (z = 100): pushed up it is free.
    const FSpawn Cases[] = {
        {ESpawnActorCollisionHandlingMethod::DontSpawnIfColliding, FVector(0, 0, 110), false, FVector()},
        {ESpawnActorCollisionHandlingMethod::DontSpawnIfColliding, FVector(0, 0, 200), true, FVector(0, 0, 200)},
        {ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButDontSpawnIfColliding, FVector(0, 0, 110), true,
         FVector(0, 0, 120.125f)},
        {ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn, FVector(0, 0, 110), true,
         FVector(0, 0, 120.125f)},
        {ESpawnActorCollisionHandlingMethod::AlwaysSpawn, FVector(0, 0, 110), true, FVector(0, 0, 110)},
    };
    for (const FSpawn& Case : Cases)
    {
        SCOPED_TRACE(static_cast<int>(Case.Method));
        FActorSpawnParameters Params;
        Params.SpawnCollisionHandlingOverride = Case.Method;
        FTransform Transform(Case.Location);
        AActor* Spawned = World->SpawnActor(ASpawnBall::StaticClass(), &Transform, Params);
        EXPECT_EQ(Spawned != nullptr, Case.bSpawns);
        if (Spawned)
        {
            EXPECT_NEAR(Spawned->GetActorLocation().Z, Case.Final.Z, 1e-3f);
            Spawned->Destroy();
        }
    }
}
} // namespace
