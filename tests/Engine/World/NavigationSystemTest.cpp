// The world's navigation: geometry from components, bounds from volumes, budgeted
// builds and path queries.

#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"
#include "World/WorldModule.h"

#include <gtest/gtest.h>

namespace
{
class NavigationSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineWorldClasses();
        World = UWorld::CreateWorld(EWorldType::Game);
        World->BeginPlay();
        Navigation = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World);
        ASSERT_NE(Navigation, nullptr);
        // Room A (0..800 square), a corridor 200 wide east to room B (1200..2000), and
        // room C north of A across a gap of 600: floors with their tops at z = 0.
        Slab = NewObject<UStaticMesh>(World);
        Slab->Parts = {{EMeshPartKind::Slab, FVector(0, 0, -10), FVector(1, 1, 0), 1, 0}};
        ASSERT_TRUE(Slab->Build());
        AddFloor("RoomA", FVector(0, 0, 0), FVector(800, 800, 1));
        AddFloor("Corridor", FVector(800, 300, 0), FVector(400, 200, 1));
        AddFloor("RoomB", FVector(1200, 0, 0), FVector(800, 800, 1));
        AddFloor("RoomC", FVector(0, 1400, 0), FVector(800, 800, 1));
    }
    void TearDown() override
    {
        World->DestroyWorld();
        PurgePendingKillObjects();
    }

    // A unit slab scaled to a floor of Size at Min.
    UStaticMeshComponent* AddFloor(const char* Name, const FVector& Min, const FVector& Size)
    {
        FActorSpawnParameters Params;
        Params.Name = FName(Name);
        AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Min), Params);
        UStaticMeshComponent* Floor = NewObject<UStaticMeshComponent>(Actor, nullptr, FName(Name));
        Floor->SetStaticMesh(Slab);
        Actor->SetRootComponent(Floor);
        Floor->SetWorldTransform(FTransform(FRotator::ZeroRotator, Min, Size));
        Floor->SetCollisionProfileName(FName("BlockAll"));
        Floor->RegisterComponent();
        return Floor;
    }

    // A bounds volume scaled to cover the box, as the dungeon does: the default brush is
    // a cube of 200, so the scale is the size times 0.005.
    ANavMeshBoundsVolume* AddBounds(const FBox& Box)
    {
        ANavMeshBoundsVolume* Volume = World->SpawnActor<ANavMeshBoundsVolume>(
            ANavMeshBoundsVolume::StaticClass(), FTransform(FRotator::ZeroRotator, Box.GetCenter(), Box.GetSize() * 0.005f));
        return Volume;
    }

    // Ticks until the build is done; the number of ticks it took.
    int32 TickUntilBuilt(int32 Limit = 200)
    {
        for (int32 Ticks = 1; Ticks <= Limit; ++Ticks)
        {
            World->Tick(1.0f / 60.0f);
            if (!Navigation->IsNavigationBuildInProgress())
            {
                return Ticks;
            }
        }
        return -1;
    }

    UWorld* World = nullptr;
    UNavigationSystemV1* Navigation = nullptr;
    UStaticMesh* Slab = nullptr;
};

TEST_F(NavigationSystemTest, TwoRoomsGiveAPathAndAnUnreachableRoomAPartialOne)
{
    // Without bounds there is no mesh, and no path.
    World->Tick(1.0f / 60.0f);
    EXPECT_FALSE(Navigation->GetNavMesh().HasNavData());
    UNavigationPath* None = UNavigationSystemV1::FindPathToLocationSynchronously(World, FVector(400, 400, 0),
                                                                                 FVector(1600, 400, 0));
    ASSERT_NE(None, nullptr);
    EXPECT_FALSE(None->IsValid());

    // 2200 x 2400 of bounds: 2 x 2 tiles of 1216, built one a tick.
    Navigation->TilesPerTick = 1;
    AddBounds(FBox(FVector(-100, -100, -200), FVector(2100, 2300, 300)));
    EXPECT_TRUE(Navigation->IsNavigationBuildInProgress());
    EXPECT_EQ(TickUntilBuilt(), 4);
    EXPECT_TRUE(Navigation->GetNavMesh().HasNavData());
    EXPECT_TRUE(Navigation->GetLastBuildError().empty());

    UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(World, FVector(400, 400, 0),
                                                                                 FVector(1600, 400, 0));
    ASSERT_NE(Path, nullptr);
    ASSERT_TRUE(Path->IsValid());
    EXPECT_FALSE(Path->IsPartial());
    ASSERT_GE(Path->PathPoints.size(), 2u);
    EXPECT_NEAR(Path->PathPoints.front().X, 400.0f, 1.0f);
    EXPECT_NEAR(Path->PathPoints.back().X, 1600.0f, 1.0f);
    // Through the corridor: every point lies in a room or in the corridor's band.
    for (const FVector& Point : Path->PathPoints)
    {
        EXPECT_TRUE(Point.X <= 800 || Point.X >= 1200 || (Point.Y > 300 && Point.Y < 500)) << Point.ToString();
    }
    EXPECT_GE(Path->GetPathLength(), 1200.0f);

    // Room C cannot be reached: the path ends in room A, at its edge nearest C (the
    // agent keeps 34 from the floor's edge at y = 800).
    UNavigationPath* Partial = UNavigationSystemV1::FindPathToLocationSynchronously(World, FVector(400, 400, 0),
                                                                                    FVector(400, 1800, 0));
    ASSERT_NE(Partial, nullptr);
    ASSERT_TRUE(Partial->IsValid());
    EXPECT_TRUE(Partial->IsPartial());
    EXPECT_LT(Partial->PathPoints.back().Y, 800.0f);
    EXPECT_GT(Partial->PathPoints.back().Y, 700.0f);

    // Paths are the system's until its next tick.
    World->Tick(1.0f / 60.0f);
    EXPECT_FALSE(::IsValid(Path));
    EXPECT_FALSE(::IsValid(Partial));
}

TEST_F(NavigationSystemTest, GeometryChangesRebuildWhatTheyTouch)
{
    AddBounds(FBox(FVector(-100, -100, -200), FVector(2100, 2300, 300)));
    Navigation->Build();
    EXPECT_FALSE(Navigation->IsNavigationBuildInProgress());
    const auto Reaches = [&](const FVector& To)
    {
        UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(World, FVector(400, 400, 0), To);
        return Path && Path->IsValid() && !Path->IsPartial();
    };
    ASSERT_TRUE(Reaches(FVector(1600, 400, 0)));

    // A bridge across the gap: room C comes within reach.
    UStaticMeshComponent* Bridge = AddFloor("Bridge", FVector(300, 800, 0), FVector(200, 600, 1));
    EXPECT_TRUE(Navigation->IsNavigationBuildInProgress());
    Navigation->Build();
    EXPECT_TRUE(Reaches(FVector(400, 1800, 0)));

    // A floor without collision, or one that cannot affect navigation, is no floor.
    Bridge->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Navigation->Build();
    EXPECT_FALSE(Reaches(FVector(400, 1800, 0)));
    Bridge->SetCollisionEnabled(ECollisionEnabled::QueryAndPhysics);
    Navigation->Build();
    EXPECT_TRUE(Reaches(FVector(400, 1800, 0)));
    Bridge->GetOwner()->Destroy();
    Navigation->Build();
    EXPECT_FALSE(Reaches(FVector(400, 1800, 0)));

    // Moving the bounds off room B leaves only a partial path there.
    ANavMeshBoundsVolume* Volume = *TActorIterator<ANavMeshBoundsVolume>(World);
    Volume->SetActorLocation(FVector(500, 1100, 50));
    Volume->SetActorScale3D(FVector(1200, 2400, 500) * 0.005f);
    Navigation->Build();
    EXPECT_FALSE(Reaches(FVector(1600, 400, 0)));
    EXPECT_TRUE(Navigation->GetNavigableBounds().IsInside(FVector(0, 0, 0)));
    EXPECT_FALSE(Navigation->GetNavigableBounds().IsInside(FVector(1600, 400, 0)));
}

// A prop that moves every frame without collision (a bobbing key) gives no geometry, so
// it must not keep the build in progress; turning its collision on makes it count.
TEST_F(NavigationSystemTest, AMovingComponentWithoutCollisionLeavesTheBuildSettled)
{
    AddBounds(FBox(FVector(-100, -100, -200), FVector(2100, 2300, 300)));
    Navigation->Build();
    UStaticMeshComponent* Prop = AddFloor("Prop", FVector(100, 100, 50), FVector(50, 50, 1));
    Prop->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    World->Tick(1.0f / 60.0f);
    ASSERT_GT(TickUntilBuilt(), 0);
    for (int32 Frame = 0; Frame < 5; ++Frame)
    {
        Prop->SetWorldLocation(FVector(100, 100, 50 + Frame));
        EXPECT_FALSE(Navigation->IsNavigationBuildInProgress()) << Frame;
        World->Tick(1.0f / 60.0f);
    }
    Prop->SetCollisionEnabled(ECollisionEnabled::QueryAndPhysics);
    EXPECT_TRUE(Navigation->IsNavigationBuildInProgress());
    // And a source that loses its collision is taken out again.
    Navigation->Build();
    Prop->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    EXPECT_TRUE(Navigation->IsNavigationBuildInProgress());
}

TEST_F(NavigationSystemTest, InstancedFloorsAreSourcesPerInstance)
{
    AddBounds(FBox(FVector(-100, -100, -200), FVector(2100, 2300, 300)));
    // Room C's floor removed; an instancer lays it again (y 1500..2200, still beyond the
    // gap), then the gap's floor (y 800..1500) as a second instance.
    World->PersistentLevel->FindActorByName(FName("RoomC"))->Destroy();
    Navigation->Build();
    FActorSpawnParameters Params;
    Params.Name = FName("Tiles");
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(), Params);
    UInstancedStaticMeshComponent* Tiles = NewObject<UInstancedStaticMeshComponent>(Actor, nullptr, FName("Tiles"));
    Actor->SetRootComponent(Tiles);
    Tiles->SetStaticMesh(Slab);
    Tiles->SetCollisionProfileName(FName("BlockAll"));
    Tiles->RegisterComponent();
    Tiles->AddInstance(FTransform(FRotator::ZeroRotator, FVector(0, 1500, 0), FVector(800, 700, 1)));
    Navigation->Build();
    UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(World, FVector(400, 400, 0),
                                                                                 FVector(400, 1800, 0));
    ASSERT_TRUE(Path && Path->IsValid());
    EXPECT_TRUE(Path->IsPartial());
    Tiles->AddInstance(FTransform(FRotator::ZeroRotator, FVector(0, 800, 0), FVector(800, 700, 1)));
    Navigation->Build();
    Path = UNavigationSystemV1::FindPathToLocationSynchronously(World, FVector(400, 400, 0), FVector(400, 1800, 0));
    ASSERT_TRUE(Path && Path->IsValid());
    EXPECT_FALSE(Path->IsPartial());
}
} // namespace
