// Views of a built dungeon, as component and actor state: which instancers and actors
// the cut-away hides per mode and floor, the exploded view's offsets and bases, the
// client's periodic refresh of replicated actors, and the debug lines of a small
// layout with their colours and thicknesses.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "Props/QuarnDoor.h"
#include "Props/QuarnRoomActor.h"

#include <algorithm>

// A prop with a movable root, so it can be placed and lifted.
class AQuarnViewTestProp : public AActor
{
    QUARN_CLASS(AQuarnViewTestProp, AActor)
public:
    AQuarnViewTestProp()
    {
        Root = CreateDefaultSubobject<USceneComponent>("Root");
        SetRootComponent(Root);
    }
    USceneComponent* Root = nullptr;
};
QUARN_IMPLEMENT_CLASS(AQuarnViewTestProp, "QuarnDungeonTests");

namespace
{
const FString ShellRoomClassPath = "/QuarnDungeon/Tests/Rooms/BP_Test_Room_Shell.BP_Test_Room_Shell_C";

class QuarnDungeonViews : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        AQuarnViewTestProp::StaticClass();
        Theme = LoadObject<UQuarnTheme>(KitThemePath);
        ASSERT_NE(Theme, nullptr);
        Ceiling = TestMesh("SM_Test_Ceiling");
    }

    // The two-floor kit layout built (cells of 300, floors of 350), then props at the
    // given dungeon-local heights and room actors for rooms 0 (floor 0) and 1 (floor 1),
    // both standing at floor 1's height.
    AQuarnDungeon* BuildWithActors(UWorld* World, const std::vector<float>& PropHeights,
                                   const FTransform& Placement = FTransform())
    {
        AQuarnDungeon* D = SpawnDungeon(World, Quiet);
        D->SetActorTransform(Placement);
        PrepareApply(*D, Theme);
        D->ApplyLayout(MakeTwoFloorLayout());
        EXPECT_TRUE(D->IsBuilt());
        for (float Z : PropHeights)
        {
            D->QueueSpawn(EQuarnSpawnKind::Prop, AQuarnViewTestProp::StaticClass(), FTransform(FVector(150, 150, Z)),
                          -1, -1, false);
        }
        UClass* RoomClass = LoadClass<AQuarnRoomActor>(ShellRoomClassPath);
        EXPECT_NE(RoomClass, nullptr);
        D->QueueSpawn(EQuarnSpawnKind::RoomActor, RoomClass, FTransform(FVector(0, 0, 350)), 0, -1, false);
        D->QueueSpawn(EQuarnSpawnKind::RoomActor, RoomClass, FTransform(FVector(0, 0, 350)), 1, -1, false);
        EXPECT_TRUE(D->PumpBuildQueue(1e9));
        // Only these: the build's own actors (doors, keys) are not what these tests see.
        Placed.clear();
        for (AActor* Actor : D->SpawnedActors)
        {
            if (Actor->IsA<AQuarnViewTestProp>() || Actor->IsA<AQuarnRoomActor>())
            {
                Placed.push_back(Actor);
            }
        }
        EXPECT_EQ(Placed.size(), PropHeights.size() + 2);
        return D;
    }

    // Whether every instancer of the floor that is (or is not) a ceiling is visible.
    bool AllVisible(const AQuarnDungeon& D, int32 Floor, bool bCeilings) const
    {
        for (std::size_t I = 0; I < D.InstancerList.size(); ++I)
        {
            const UHierarchicalInstancedStaticMeshComponent* Instancer = D.InstancerList[I];
            if (D.InstancerFloors[I] == Floor && (Instancer->GetStaticMesh() == Ceiling) == bCeilings &&
                !Instancer->IsVisible())
            {
                return false;
            }
        }
        return true;
    }

    // Whether no instancer of the floor (only its ceilings, when asked) is visible.
    bool NoneVisible(const AQuarnDungeon& D, int32 Floor, bool bCeilingsOnly) const
    {
        for (std::size_t I = 0; I < D.InstancerList.size(); ++I)
        {
            const UHierarchicalInstancedStaticMeshComponent* Instancer = D.InstancerList[I];
            if (D.InstancerFloors[I] == Floor && (!bCeilingsOnly || Instancer->GetStaticMesh() == Ceiling) &&
                Instancer->IsVisible())
            {
                return false;
            }
        }
        return true;
    }

    static bool CeilingsVisible(AActor* Actor)
    {
        const AQuarnRoomActor* Room = Cast<AQuarnRoomActor>(Actor);
        bool bAny = false;
        for (const UInstancedStaticMeshComponent* Part : Room->ShellParts)
        {
            if (Part->ComponentHasTag(FName("QuarnCeiling")))
            {
                bAny = true;
                if (!Part->IsVisible())
                {
                    return false;
                }
            }
        }
        return bAny;
    }

    UQuarnTheme* Theme = nullptr;
    UStaticMesh* Ceiling = nullptr;
    std::vector<AActor*> Placed; // the props and room actors of the last BuildWithActors
};
} // namespace

TEST_F(QuarnDungeonViews, CutawayHidesCeilingsAndFloorsAboveTheCutAndShowsOnlyWhatItHid)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    // Props at heights 0 (floor 0), 350 and 349.5 (floor 1: half a unit below a floor
    // still counts as it), -400 (below the ground: floor 0).
    AQuarnDungeon* D = BuildWithActors(World, {0.0f, 350.0f, 349.5f, -400.0f});
    const std::vector<AActor*> A = Placed;
    // Spawned nearest the start room first; find them by what they are.
    const auto Prop = [&A](float Z)
    {
        return *std::find_if(A.begin(), A.end(), [Z](AActor* Actor)
                             { return Actor->IsA<AQuarnViewTestProp>() && Actor->GetActorLocation().Z == Z; });
    };
    const auto Room = [&A](int32 Id)
    {
        return *std::find_if(A.begin(), A.end(),
                             [Id](AActor* Actor)
                             {
                                 const AQuarnRoomActor* Room = Cast<AQuarnRoomActor>(Actor);
                                 return Room && Room->PlacedRoom.Id == Id;
                             });
    };
    EXPECT_EQ(D->GetActorFloor(Prop(349.5f)), 1);
    EXPECT_EQ(D->GetActorFloor(Prop(-400.0f)), 0);

    // Ceilings only: the ceiling instancers of both floors and the rooms' ceilings go,
    // nothing else.
    D->SetCutaway(true, -1);
    EXPECT_TRUE(NoneVisible(*D, 0, true));
    EXPECT_TRUE(NoneVisible(*D, 1, true));
    EXPECT_TRUE(AllVisible(*D, 0, false));
    EXPECT_TRUE(AllVisible(*D, 1, false));
    EXPECT_FALSE(CeilingsVisible(Room(0)));
    for (AActor* Actor : A)
    {
        EXPECT_FALSE(Actor->IsHidden());
    }

    // Above floor 0: floor 1 goes whole, its instancers and actors; floor 0 keeps its
    // ceilings, and so does the room actor of floor 0 (its placed room decides, not
    // where it stands). A prop someone else hid stays out of the cut-away's books.
    Prop(350.0f)->SetActorHiddenInGame(true);
    D->SetCutaway(false, 0);
    EXPECT_TRUE(AllVisible(*D, 0, true));
    EXPECT_TRUE(AllVisible(*D, 0, false));
    EXPECT_TRUE(NoneVisible(*D, 1, false));
    EXPECT_FALSE(Prop(0.0f)->IsHidden());
    EXPECT_FALSE(Prop(-400.0f)->IsHidden());
    EXPECT_TRUE(Prop(349.5f)->IsHidden());
    EXPECT_FALSE(Room(0)->IsHidden());
    EXPECT_TRUE(CeilingsVisible(Room(0)));
    EXPECT_TRUE(Room(1)->IsHidden());
    // The 349.5 prop and room 1, and the build's own door of the locked doorway on floor 1.
    int32 HiddenDoors = 0;
    for (const TWeakObjectPtr<AActor>& Actor : D->CutawayHiddenActors)
    {
        HiddenDoors += Actor.IsValid() && Actor.Get()->IsA<AQuarnDoor>() ? 1 : 0;
    }
    EXPECT_EQ(HiddenDoors, 1);
    EXPECT_EQ(D->CutawayHiddenActors.size(), 3u);

    // Off again: everything the cut-away hid comes back, the other hidden prop does not.
    D->SetCutaway(true, 0);
    D->SetCutaway(false, -1);
    EXPECT_TRUE(AllVisible(*D, 0, true) && AllVisible(*D, 1, true));
    EXPECT_TRUE(AllVisible(*D, 0, false) && AllVisible(*D, 1, false));
    EXPECT_FALSE(Prop(349.5f)->IsHidden());
    EXPECT_FALSE(Room(1)->IsHidden());
    EXPECT_TRUE(Prop(350.0f)->IsHidden());
    EXPECT_TRUE(D->CutawayHiddenActors.empty());

    // An actor spawned while a cut-away is set gets it at once.
    D->SetCutaway(false, 0);
    D->QueueSpawn(EQuarnSpawnKind::Prop, AQuarnViewTestProp::StaticClass(), FTransform(FVector(0, 0, 700)), -1, -1,
                  false);
    D->NextSpawnJob = static_cast<int32>(D->SpawnQueue.size()) - 1;
    D->PumpBuildQueue(1e9);
    EXPECT_TRUE(D->SpawnedActors.back()->IsHidden());
}

TEST_F(QuarnDungeonViews, ExplodedViewLiftsFloorsFromTheirBasesAndPutsThemBack)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = BuildWithActors(World, {0.0f, 350.0f}, FTransform(FVector(1000, 2000, 300)));
    AActor* Ground = nullptr;
    AActor* Upper = nullptr;
    for (AActor* Actor : Placed)
    {
        if (Actor->IsA<AQuarnViewTestProp>())
        {
            (Actor->GetActorLocation().Z == 300.0f ? Ground : Upper) = Actor;
        }
    }
    ASSERT_NE(Ground, nullptr);
    ASSERT_NE(Upper, nullptr);

    D->SetExplodedView(500.0f);
    for (std::size_t I = 0; I < D->InstancerList.size(); ++I)
    {
        const UHierarchicalInstancedStaticMeshComponent* Instancer = D->InstancerList[I];
        EXPECT_TRUE(Instancer->IsMovable());
        EXPECT_EQ(Instancer->GetRelativeLocation(), FVector(0, 0, D->InstancerFloors[I] * 500.0f)) << I;
    }
    EXPECT_TRUE(Ground->GetActorLocation().Equals(FVector(1150, 2150, 300), 1e-3f));
    EXPECT_TRUE(Upper->GetActorLocation().Equals(FVector(1150, 2150, 650 + 500), 1e-3f));

    // A new gap counts from the base, not from the lifted place.
    D->SetExplodedView(300.0f);
    EXPECT_TRUE(Upper->GetActorLocation().Equals(FVector(1150, 2150, 650 + 300), 1e-3f));
    EXPECT_EQ(D->GetActorFloor(Upper), 1); // judged by its base

    // Back exactly where they were.
    D->SetExplodedView(0.0f);
    EXPECT_EQ(Upper->GetActorLocation(), FVector(1150, 2150, 650));
    EXPECT_EQ(Ground->GetActorLocation(), FVector(1150, 2150, 300));
    EXPECT_TRUE(D->ExplodedBaseLocations.empty());
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : D->InstancerList)
    {
        EXPECT_EQ(Instancer->GetRelativeLocation(), FVector::ZeroVector);
    }

    // A gap of 0 on a build that never exploded moves nothing and records nothing.
    AQuarnDungeon* Still = BuildWithActors(MakeWorld(EWorldType::Preview), {350.0f});
    Still->SetExplodedView(0.0f);
    EXPECT_TRUE(Still->ExplodedBaseLocations.empty());
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : Still->InstancerList)
    {
        EXPECT_FALSE(Instancer->IsMovable());
    }
}

TEST_F(QuarnDungeonViews, ExplodedViewLiftsAlongTheDungeonsUpAxis)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    // Rolled a quarter turn: the dungeon's up axis lies in the world's horizontal plane.
    const FTransform Tilted(FRotator(0, 0, 90), FVector(0, 0, 1000));
    AQuarnDungeon* D = BuildWithActors(World, {350.0f}, Tilted);
    AActor* Upper = *std::find_if(Placed.begin(), Placed.end(),
                                  [](AActor* Actor) { return Actor->IsA<AQuarnViewTestProp>(); });
    const FVector Base = Upper->GetActorLocation();
    const FVector Up = D->GetActorUpVector();
    ASSERT_LT(std::abs(Up.Z), 0.01f);
    EXPECT_EQ(D->GetActorFloor(Upper), 1);
    D->SetExplodedView(200.0f);
    EXPECT_TRUE(Upper->GetActorLocation().Equals(Base + Up * 200.0f, 0.01f));
}

TEST_F(QuarnDungeonViews, ClientsApplyTheViewToReplicatedActorsEveryHalfSecond)
{
    UWorld* ClientWorld = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* Client = SpawnDungeon(ClientWorld, Quiet, true);
    const auto Arrive = [&](AQuarnDungeon* Owner, UWorld* World)
    {
        FActorSpawnParameters Params;
        Params.Owner = Owner;
        return World->SpawnActor<AQuarnViewTestProp>(nullptr, FTransform(FVector(0, 0, 800)), Params);
    };
    // Floor 2 at the default 400: replicated actors owned by the dungeon, one of them a
    // leftover of the previous build.
    AActor* Door = Arrive(Client, ClientWorld);
    AActor* Leftover = Arrive(Client, ClientWorld);
    Client->PendingDestroyActors.emplace_back(Leftover);
    std::vector<AActor*> Visited;
    Client->ForEachSpawned([&Visited](AActor* Actor) { Visited.push_back(Actor); });
    EXPECT_EQ(Visited, std::vector<AActor*>{Door});

    Client->SetCutaway(false, 0);
    EXPECT_TRUE(Door->IsHidden());
    EXPECT_FALSE(Leftover->IsHidden());
    ClientWorld->Tick(0.1f); // refreshed at once, then every 0.5 s
    AActor* Key = Arrive(Client, ClientWorld);
    ClientWorld->Tick(0.3f);
    EXPECT_FALSE(Key->IsHidden());
    ClientWorld->Tick(0.3f);
    EXPECT_TRUE(Key->IsHidden());

    // The authority visits only its own spawns: what it owns otherwise is not its build.
    UWorld* ServerWorld = MakeWorld(EWorldType::Game);
    AQuarnDungeon* Server = SpawnDungeon(ServerWorld, Quiet);
    AActor* Owned = Arrive(Server, ServerWorld);
    Server->SetCutaway(false, 0);
    EXPECT_FALSE(Owned->IsHidden());
}

TEST_F(QuarnDungeonViews, DebugLinesDrawTheLayoutInItsColours)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    D->SetActorLocation(FVector(1000, 0, 0));
    FQuarnLayout L = MakeTwoFloorLayout();
    L.CriticalPath = {0, 1};
    L.Rooms[0].bCriticalPath = true;
    L.Rooms[1].bCriticalPath = true;
    L.Rooms[0].KeyId = 0; // the key of door 1's lock lies in the start room
    PrepareApply(*D, Theme);
    D->ApplyLayout(L); // the finished build draws the lines

    const std::vector<FBatchedLine>& Lines = D->DebugLines->GetLines();
    // Outlines: 8 sides of the 2 x 2 start room, 6 of the 1 x 2 boss room; one path
    // line; the open doorway, the locked one and its line to the key's room; the stairs
    // and their two barbs.
    ASSERT_EQ(Lines.size(), 8u + 6u + 1u + 3u + 3u);
    const auto Count = [&Lines](const FLinearColor& Color, float Thickness)
    {
        return std::count_if(Lines.begin(), Lines.end(),
                             [&](const FBatchedLine& Line) {
                                 return Line.Color.Equals(Color, 1e-6f) && std::abs(Line.Thickness - Thickness) < 1e-4f;
                             });
    };
    EXPECT_EQ(Count(FLinearColor(0.2f, 1.0f, 0.4f, 1.0f), 18.75f), 8);  // start, critical: 0.0625 cs
    EXPECT_EQ(Count(FLinearColor(1.0f, 0.15f, 0.15f, 1.0f), 18.75f), 6); // boss
    EXPECT_EQ(Count(FLinearColor(1.0f, 0.2f, 0.9f, 1.0f), 15.0f), 1);    // path: 0.05 cs
    EXPECT_EQ(Count(FLinearColor(0.9f, 0.9f, 0.9f, 1.0f), 15.0f), 1);    // open doorway
    const FLinearColor Key0(1.0f, 0.72f, 0.18f, 1.0f);
    EXPECT_EQ(Count(Key0, 33.75f), 1);  // locked, key not collected: 0.1125 cs
    EXPECT_EQ(Count(Key0, 5.625f), 1);  // to the key's room: 0.01875 cs
    EXPECT_EQ(Count(FLinearColor(0.75f, 0.6f, 1.0f, 1.0f), 18.75f), 3);
    for (const FBatchedLine& Line : Lines)
    {
        EXPECT_EQ(Line.DepthPriority, SDPG_Foreground);
        EXPECT_EQ(Line.RemainingLifeTime, 0.0f);
    }

    // Start room cell (0, 0): its NegX side 12 inside the cell, 138 either side of the
    // middle; then its NegY side. All through the dungeon's transform (+1000 in X).
    EXPECT_TRUE(Lines[0].Start.Equals(FVector(1012, 12, 25), 0.01f));
    EXPECT_TRUE(Lines[0].End.Equals(FVector(1012, 288, 25), 0.01f));
    EXPECT_TRUE(Lines[1].Start.Equals(FVector(1288, 12, 25), 0.01f));
    EXPECT_TRUE(Lines[1].End.Equals(FVector(1012, 12, 25), 0.01f));
    // The path joins the room centres 80 above their floors.
    EXPECT_TRUE(Lines[14].Start.Equals(FVector(1300, 300, 80), 0.01f));
    EXPECT_TRUE(Lines[14].End.Equals(FVector(1150, 600, 430), 0.01f));
    // Door 1 on (0, 2) PosY, floor 1: along the edge, then up to the start room's centre.
    EXPECT_TRUE(Lines[16].Start.Equals(FVector(1060, 900, 380), 0.01f));
    EXPECT_TRUE(Lines[16].End.Equals(FVector(1240, 900, 380), 0.01f));
    EXPECT_TRUE(Lines[17].Start.Equals(FVector(1150, 900, 490), 0.01f));
    EXPECT_TRUE(Lines[17].End.Equals(FVector(1300, 300, 140), 0.01f));
    // Stairs from (2, 1) up +Y: foot (750, 300, 30), top two cells on and a floor up.
    EXPECT_TRUE(Lines[18].Start.Equals(FVector(1750, 300, 30), 0.01f));
    EXPECT_TRUE(Lines[18].End.Equals(FVector(1750, 900, 380), 0.01f));
    EXPECT_TRUE(Lines[19].Start.Equals(FVector(1690, 820, 340), 0.01f));
    EXPECT_TRUE(Lines[20].Start.Equals(FVector(1810, 820, 340), 0.01f));

    // Collecting the key thins its doorway; the key line stays.
    D->CollectedKeys = {0};
    D->UpdateDebugLines();
    EXPECT_EQ(Count(Key0, 33.75f), 0);
    EXPECT_EQ(Count(Key0, 15.0f), 1);
    EXPECT_EQ(Count(Key0, 5.625f), 1);

    // Off: no lines.
    D->SetDebugView(false, false);
    EXPECT_TRUE(D->DebugLines->GetLines().empty());
}

TEST_F(QuarnDungeonViews, DebugLinesShowInGameOnlyWhenAskedTo)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    EXPECT_TRUE(D->DebugLines->GetLines().empty()); // shown in the editor only, by default
    EXPECT_TRUE(D->DebugLines->bHiddenInGame);

    D->SetDebugView(true, true);
    EXPECT_FALSE(D->DebugLines->GetLines().empty());
    EXPECT_FALSE(D->DebugLines->bHiddenInGame);
    D->SetDebugView(true, false);
    EXPECT_TRUE(D->DebugLines->GetLines().empty());
    EXPECT_TRUE(D->DebugLines->bHiddenInGame);

    // Nothing to draw without rooms.
    D->Layout = FQuarnLayout();
    D->SetDebugView(true, true);
    EXPECT_TRUE(D->DebugLines->GetLines().empty());
}

TEST_F(QuarnDungeonViews, RoomColoursFollowRoleAndType)
{
    FQuarnRoom Room;
    const auto Colour = [&Room](EQuarnRoomRole Role, const char* Type, int32 KeyId = -1)
    {
        Room.Role = Role;
        Room.RoomType = FName(Type);
        Room.KeyId = KeyId;
        return AQuarnDungeon::GetRoomDebugColor(Room);
    };
    EXPECT_EQ(Colour(EQuarnRoomRole::Treasure, "Shrine"), FLinearColor(1.0f, 0.8f, 0.1f, 1.0f));
    EXPECT_EQ(Colour(EQuarnRoomRole::Key, "Normal", 9), AQuarnDungeon::GetKeyColor(1));
    EXPECT_EQ(Colour(EQuarnRoomRole::Normal, "normal"), FLinearColor(0.45f, 0.55f, 0.8f, 1.0f));
    // From an independent model of the hash: "Shrine" gives hue byte 115 (161.7
    // degrees); "shrine", spelt otherwise, 35.
    EXPECT_TRUE(Colour(EQuarnRoomRole::Normal, "Shrine").Equals(FLinearColor(0.411765f, 1.0f, 0.820772f, 1.0f), 1e-5f));
    EXPECT_TRUE(Colour(EQuarnRoomRole::Normal, "shrine").Equals(FLinearColor(1.0f, 0.894301f, 0.411765f, 1.0f), 1e-5f));
    EXPECT_EQ(Colour(EQuarnRoomRole::Normal, "Shrine"), Colour(EQuarnRoomRole::Normal, "Shrine"));
}
