// Template rooms in the world: where a placed template stands, the room set's door
// frames and socket caps, the jobs of a hand-placed layout, room actors and room
// levels in the editor and in play (authority and client), and generated template
// dungeons whose rooms cover their own cells.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "Props/QuarnRoomActor.h"
#include "Props/QuarnRoomSet.h"
#include "World/LevelStreaming.h"
#include "World/QuarnTemplateRooms.h"

#include <cmath>

namespace
{
const FString WorldRoomSetPath = "/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_World.DA_Quarn_RoomSet_World";
const FString ShellThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Shell.DA_Quarn_Theme_Shell";

int32 YawOf(const FTransform& Transform)
{
    const int32 Yaw = static_cast<int32>(std::lround(Transform.Rotator().Yaw));
    return ((Yaw % 360) + 360) % 360;
}

// Floor 0 (rows from y = 0), cells of 300, floors of 350:
//   0 0 0 # 1 1 1      room 0: the shell room (template 0), as placed
//   0 0 0 # 1 1 1      room 1: the level (template 1, 2 x 3) turned once at (4, 0)
//   . . . # . . .      room 2: the replicated room (template 2) turned twice at (0, 3)
//   2 2 2 # . . 4      room 3: a template index past the list
//   2 2 2 . . 3 3      room 4: a kit room
//   2 2 2 . . 3 3
// Floor 1 is empty. Doorways: 0 on (2, 1) PosX, 1 on (4, 1) NegX (lock 0), 2 on
// (1, 3) NegY.
FQuarnLayout MakeTemplateLayout()
{
    FQuarnLayout L = FLayoutSketch({{"000#111", "000#111", "...#...", "222#..4", "222..33", "222..33"},
                                    {".......", ".......", ".......", ".......", ".......", "......."}})
                         .Door(0, {2, 1}, EQuarnDirection::PosX)
                         .Door(0, {4, 1}, EQuarnDirection::NegX, 0)
                         .Door(0, {1, 3}, EQuarnDirection::NegY)
                         .Build();
    L.LinkDoorsToRooms();
    L.bSuccess = true;
    L.Seed = 99;
    L.StartRoom = 0;
    L.BossRoom = 2;
    const auto Place = [&L](int32 Room, int32 Template, int32 Rotation, FIntPoint Origin, std::vector<bool> Connected)
    {
        L.Rooms[Room].TemplateIndex = Template;
        L.Rooms[Room].TemplateRotation = Rotation;
        L.Rooms[Room].TemplateOrigin = Origin;
        L.Rooms[Room].SocketConnected = std::move(Connected);
    };
    Place(0, 0, 0, {0, 0}, {true, false});
    Place(1, 1, 1, {4, 0}, {false, true}); // the third socket is past the array
    Place(2, 2, 2, {0, 3}, {true, false, true, true});
    Place(3, 7, 0, {5, 4}, {});
    return L;
}

class QuarnTemplateRooms : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        FString Error;
        RoomSet = LoadObject<UQuarnRoomSet>(WorldRoomSetPath, &Error);
        ASSERT_NE(RoomSet, nullptr) << Error;
        ShellTheme = LoadObject<UQuarnTheme>(ShellThemePath);
        ASSERT_NE(ShellTheme, nullptr);
    }

    std::vector<FQuarnTemplateInfo> Templates() const
    {
        std::vector<FQuarnTemplateInfo> Out;
        std::vector<FString> Messages;
        PrepareRoomSet(RoomSet, Out, Messages);
        return Out;
    }

    // The dungeon at (1000, -500, 200) turned a quarter: local (x, y, z) stands at
    // (1000 - y, -500 + x, 200 + z).
    AQuarnDungeon* SpawnPlaced(UWorld* World, bool bProxy = false)
    {
        AQuarnDungeon* D = SpawnDungeon(World, Quiet, bProxy);
        D->SetActorLocationAndRotation(FVector(1000, -500, 200), FRotator(0, 90, 0));
        return D;
    }

    void Build(AQuarnDungeon* D, const FQuarnLayout& L)
    {
        PrepareApply(*D, ShellTheme, EQuarnMode::RoomTemplates);
        D->NetState.Settings.RoomSet = RoomSet;
        D->ApplyLayout(L);
    }

    static std::vector<AQuarnRoomActor*> RoomActors(const AQuarnDungeon* D)
    {
        std::vector<AQuarnRoomActor*> Out;
        for (AActor* Actor : D->GetSpawnedActors())
        {
            if (AQuarnRoomActor* Room = Cast<AQuarnRoomActor>(Actor))
            {
                Out.push_back(Room);
            }
        }
        return Out;
    }

    UQuarnRoomSet* RoomSet = nullptr;
    UQuarnTheme* ShellTheme = nullptr;
};
} // namespace

TEST_F(QuarnTemplateRooms, EachRotationPutsTheFootprintOnTheCellsFromTheOrigin)
{
    // A 3 x 2 template at (10, 4). The template cell (x, y) belongs on the cell given by
    // the placement's own rule: 0 (x, y), 1 (sy - 1 - y, x), 2 (sx - 1 - x, sy - 1 - y),
    // 3 (y, sx - 1 - x), plus the origin.
    const int32 SX = 3;
    const int32 SY = 2;
    const struct
    {
        int32 Rotation;
        FIntPoint Pivot;
    } Cases[] = {{0, {10, 4}}, {1, {12, 4}}, {2, {13, 6}}, {3, {10, 7}}, {5, {12, 4}}, {-1, {10, 7}}};
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.Rotation);
        FQuarnRoom Room;
        Room.TemplateRotation = Case.Rotation;
        Room.TemplateOrigin = {10, 4};
        Room.Floor = 2;
        const FTransform T = GetTemplateRoomTransform(Room, FIntVector(SX, SY, 1), 300.0f, 350.0f);
        EXPECT_TRUE(T.GetTranslation().Equals(FVector(Case.Pivot.X * 300.0f, Case.Pivot.Y * 300.0f, 700.0f), 0.01f));
        const int32 R = Case.Rotation & 3;
        EXPECT_EQ(YawOf(T), 90 * R);
        for (int32 Y = 0; Y < SY; ++Y)
        {
            for (int32 X = 0; X < SX; ++X)
            {
                const FIntPoint Turned = R == 1   ? FIntPoint(SY - 1 - Y, X)
                                         : R == 2 ? FIntPoint(SX - 1 - X, SY - 1 - Y)
                                         : R == 3 ? FIntPoint(Y, SX - 1 - X)
                                                  : FIntPoint(X, Y);
                const FVector Centre = T.TransformPosition(FVector((X + 0.5f) * 300.0f, (Y + 0.5f) * 300.0f, 0.0f));
                EXPECT_EQ(static_cast<int32>(std::floor(Centre.X / 300.0f)), 10 + Turned.X) << X << "," << Y;
                EXPECT_EQ(static_cast<int32>(std::floor(Centre.Y / 300.0f)), 4 + Turned.Y) << X << "," << Y;
            }
        }
    }
}

TEST_F(QuarnTemplateRooms, FramesGoOnEveryDoorwayAndCapsOnTheSocketsNoDoorwayUses)
{
    const FQuarnLayout L = MakeTemplateLayout();
    FQuarnPieceGroups Groups;
    BuildTemplateDoorFrames(L, *RoomSet, Templates(), 300.0f, 350.0f, Groups);

    UStaticMesh* Frame = TestMesh("SM_Test_DoorFrame");
    UStaticMesh* Cap = TestMesh("SM_Test_SocketCap");
    struct FPiece
    {
        float X, Y, Z;
        int32 Yaw;
    };
    struct FGroup
    {
        UStaticMesh* Mesh;
        int32 Floor;
        std::vector<FPiece> Pieces;
    };
    // Frames: the middle of each doorway's side, turned along X for a Y side. Caps:
    // room 0's level-1 socket (0, 1) NegX; room 1's sockets 0 and 2 turned once, (1, 1)
    // PosX onto (5, 1) PosY and (0, 0) NegY onto (6, 0) PosX; room 2's socket 1 turned
    // twice, (1, 2) PosY onto (1, 3) NegY; each facing back into its room.
    const FGroup Expected[] = {
        {Frame, 0, {{900, 450, 0, 0}, {1200, 450, 0, 0}, {450, 900, 0, 90}}},
        {Cap, 1, {{0, 450, 350, 0}}},
        {Cap, 0, {{1650, 600, 0, 270}, {2100, 150, 0, 180}, {450, 900, 0, 90}}},
    };
    ASSERT_EQ(Groups.Groups.size(), std::size(Expected));
    for (std::size_t G = 0; G < std::size(Expected); ++G)
    {
        SCOPED_TRACE(G);
        EXPECT_EQ(Groups.Groups[G].Mesh, Expected[G].Mesh);
        EXPECT_EQ(Groups.Groups[G].Floor, Expected[G].Floor);
        ASSERT_EQ(Groups.Groups[G].Transforms.size(), Expected[G].Pieces.size());
        for (std::size_t I = 0; I < Expected[G].Pieces.size(); ++I)
        {
            const FPiece& P = Expected[G].Pieces[I];
            EXPECT_TRUE(Groups.Groups[G].Transforms[I].GetTranslation().Equals(FVector(P.X, P.Y, P.Z), 0.01f)) << I;
            EXPECT_EQ(YawOf(Groups.Groups[G].Transforms[I]), P.Yaw) << I;
        }
    }

    // Without the meshes nothing is placed.
    UQuarnRoomSet* Bare = NewObject<UQuarnRoomSet>();
    Bare->Rooms = RoomSet->Rooms;
    FQuarnPieceGroups None;
    BuildTemplateDoorFrames(L, *Bare, Templates(), 300.0f, 350.0f, None);
    EXPECT_TRUE(None.Groups.empty());
}

TEST_F(QuarnTemplateRooms, PlacedRoomsBecomeJobsThroughTheirEntries)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    D->Layout = MakeTemplateLayout();
    D->NetState.Settings.Mode = EQuarnMode::RoomTemplates;
    D->NetState.Revision = 1;

    // Without a room set nothing is queued.
    D->BuildTemplateRooms();
    EXPECT_TRUE(D->SpawnQueue.empty());
    EXPECT_TRUE(D->InstanceBatches.empty());

    D->NetState.Settings.RoomSet = RoomSet;
    D->BuildTemplateRooms();
    // Template 2 comes from entry 3 (entry 2 fails to load); rooms 3 and 4 have no
    // template of the list.
    ASSERT_EQ(D->SpawnQueue.size(), 3u);
    const FQuarnSpawnJob& Shell = D->SpawnQueue[0];
    EXPECT_EQ(Shell.Kind, EQuarnSpawnKind::RoomActor);
    EXPECT_EQ(Shell.ActorClass.Get()->GetName(), "BP_Test_Room_Shell_C");
    EXPECT_EQ(Shell.RoomId, 0);
    EXPECT_EQ(Shell.Index, -1);
    EXPECT_FALSE(Shell.bServerOnly);
    EXPECT_TRUE(Shell.Transform.GetTranslation().Equals(FVector::ZeroVector));

    const FQuarnSpawnJob& Level = D->SpawnQueue[1];
    EXPECT_EQ(Level.Kind, EQuarnSpawnKind::RoomLevel);
    EXPECT_EQ(Level.ActorClass.Get(), nullptr);
    EXPECT_EQ(Level.Level.ToString(), "/QuarnDungeon/Tests/Maps/L_Test_Room.L_Test_Room");
    EXPECT_EQ(Level.RoomId, 1);
    EXPECT_FALSE(Level.bServerOnly);
    EXPECT_TRUE(Level.Transform.GetTranslation().Equals(FVector(2100, 0, 0), 0.01f)); // pivot (7, 0)
    EXPECT_EQ(YawOf(Level.Transform), 90);

    const FQuarnSpawnJob& Replicated = D->SpawnQueue[2];
    EXPECT_EQ(Replicated.ActorClass.Get()->GetName(), "BP_Test_Room_Replicated_C");
    EXPECT_EQ(Replicated.RoomId, 2);
    EXPECT_TRUE(Replicated.bServerOnly); // its class replicates
    EXPECT_TRUE(Replicated.Transform.GetTranslation().Equals(FVector(900, 1800, 0), 0.01f)); // pivot (3, 6)
    EXPECT_EQ(YawOf(Replicated.Transform), 180);

    // Frames and caps go to instancers with collision, per floor.
    ASSERT_EQ(D->InstanceBatches.size(), 3u);
    EXPECT_EQ(D->InstanceBatches[0].Transforms.size(), 3u);
    EXPECT_EQ(D->InstanceBatches[0].Instancer->GetStaticMesh(), TestMesh("SM_Test_DoorFrame"));
    EXPECT_EQ(D->InstanceBatches[0].Instancer->GetCollisionProfileName(), FName("BlockAll"));
    EXPECT_EQ(D->InstancerFloors, (std::vector<int32>{0, 1, 0}));
}

TEST_F(QuarnTemplateRooms, EditorBuildSpawnsRoomActorsOverTheirCellsButStreamsNoLevel)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnPlaced(World);
    Build(D, MakeTemplateLayout());
    ASSERT_TRUE(D->IsBuilt());

    // Nearest the start room first: room 0, then room 2 (the level of room 1 spawns no
    // actor outside play).
    const std::vector<AQuarnRoomActor*> Rooms = RoomActors(D);
    ASSERT_EQ(Rooms.size(), 2u);
    EXPECT_TRUE(World->GetStreamingLevels().empty());
    EXPECT_EQ(Rooms[0]->PlacedRoom.Id, 0);
    EXPECT_EQ(Rooms[1]->PlacedRoom.Id, 2);
    EXPECT_TRUE(Rooms[0]->GetActorLocation().Equals(FVector(1000, -500, 200), 0.01f));
    EXPECT_EQ(YawOf(Rooms[0]->GetActorTransform()), 90);
    EXPECT_TRUE(Rooms[1]->GetActorLocation().Equals(FVector(-800, 400, 200), 0.01f));
    EXPECT_EQ(YawOf(Rooms[1]->GetActorTransform()), 270);
    for (AQuarnRoomActor* Room : Rooms)
    {
        EXPECT_EQ(Room->OwningDungeon, D);
        EXPECT_TRUE(Room->HasAnyFlags(RF_Transient));
        EXPECT_TRUE(Room->ActorHasTag(AQuarnDungeon::SpawnedTag));
    }
    // The shell room built its shell on its own stream: 43 pieces in 7 components.
    ASSERT_EQ(Rooms[0]->ShellParts.size(), 7u);
    int32 Pieces = 0;
    for (const UInstancedStaticMeshComponent* Part : Rooms[0]->ShellParts)
    {
        Pieces += Part->GetInstanceCount();
    }
    EXPECT_EQ(Pieces, 43);
    EXPECT_TRUE(Rooms[1]->ShellParts.empty()); // no shell theme

    // Frames and caps in the dungeon's frame.
    EXPECT_EQ(CountInstances(*D, TestMesh("SM_Test_DoorFrame"), 0), 3);
    EXPECT_EQ(CountInstances(*D, TestMesh("SM_Test_SocketCap"), 0), 3);
    EXPECT_EQ(CountInstances(*D, TestMesh("SM_Test_SocketCap"), 1), 1);
}

TEST_F(QuarnTemplateRooms, PlayStreamsLevelsAndLeavesReplicatingRoomsToTheAuthority)
{
    UWorld* ServerWorld = MakeWorld(EWorldType::Game);
    AQuarnDungeon* Server = SpawnPlaced(ServerWorld);
    Build(Server, MakeTemplateLayout());
    ASSERT_TRUE(Server->IsBuilt());
    EXPECT_EQ(RoomActors(Server).size(), 2u);
    ASSERT_EQ(ServerWorld->GetStreamingLevels().size(), 1u);
    const ULevelStreaming* Level = ServerWorld->GetStreamingLevels()[0];
    EXPECT_NE(Level->GetWorldAssetPackageName().find(Server->GetName() + "_Room1_1"), FString::npos);
    EXPECT_TRUE(Level->LevelTransform.GetLocation().Equals(FVector(1000, 1600, 200), 0.01f));
    EXPECT_EQ(YawOf(Level->LevelTransform), 180);
    for (AQuarnRoomActor* Room : RoomActors(Server))
    {
        EXPECT_FALSE(Room->HasAnyFlags(RF_Transient));
        EXPECT_TRUE(Room->SocketLines == nullptr || Room->SocketLines->GetLines().empty());
    }

    // A client builds the geometry and streams the level itself, but the replicating
    // room comes from the server.
    UWorld* ClientWorld = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* Client = SpawnPlaced(ClientWorld, true);
    Build(Client, MakeTemplateLayout());
    const std::vector<AQuarnRoomActor*> Rooms = RoomActors(Client);
    ASSERT_EQ(Rooms.size(), 1u);
    EXPECT_EQ(Rooms[0]->PlacedRoom.Id, 0);
    EXPECT_EQ(ClientWorld->GetStreamingLevels().size(), 1u);
    EXPECT_EQ(CountInstances(*Client, TestMesh("SM_Test_SocketCap"), 0), 3);
}

TEST_F(QuarnTemplateRooms, GeneratedDungeonsPlaceEveryRoomOverItsOwnCells)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World,
                                    [this](AQuarnDungeon& Dungeon)
                                    {
                                        Dungeon.Settings.Mode = EQuarnMode::RoomTemplates;
                                        Dungeon.Settings.RoomSet = RoomSet;
                                        Dungeon.Settings.MinTemplateRooms = 5;
                                        Dungeon.Settings.MaxTemplateRooms = 8;
                                        Dungeon.Settings.Floors = 2;
                                        Dungeon.Theme = ShellTheme;
                                    });
    D->SetActorLocationAndRotation(FVector(-300, 700, 50), FRotator(0, 30, 0));
    const std::vector<FQuarnTemplateInfo> List = Templates();
    int32 Checked = 0;
    for (int32 Seed = 1; Seed <= 6; ++Seed)
    {
        SCOPED_TRACE(Seed);
        D->GenerateWithSeed(Seed);
        ASSERT_TRUE(D->IsBuilt());
        for (const AQuarnRoomActor* Room : RoomActors(D))
        {
            const FQuarnRoom& Placed = Room->PlacedRoom;
            ASSERT_GE(Placed.TemplateIndex, 0);
            const FIntVector Size = List[static_cast<std::size_t>(Placed.TemplateIndex)].Size;
            for (int32 N = 0; N < Size.Z; ++N)
            {
                for (int32 Y = 0; Y < Size.Y; ++Y)
                {
                    for (int32 X = 0; X < Size.X; ++X)
                    {
                        // A point inside the template's own cell, carried by the room's
                        // transform, lies in that room, on every level.
                        const FVector Inside((X + 0.4f) * 300.0f, (Y + 0.6f) * 300.0f, N * 350.0f + 10.0f);
                        EXPECT_EQ(D->GetRoomAtLocation(Room->GetActorTransform().TransformPosition(Inside)), Placed.Id)
                            << X << "," << Y << "," << N;
                        ++Checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(Checked, 100);
}
