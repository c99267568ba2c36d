// The room actor's shell and socket preview: pieces pinned piece by piece from an
// independent model of the shell's rules on stream 77, the edge cases of the footprint,
// sockets and levels, the components the construction step makes, and the preview
// lines outside play.

#include "World/BuildTestSupport.h"
#include "World/DungeonWorldFixture.h"

#include "Props/QuarnRoomActor.h"

#include <cmath>
#include <functional>

namespace
{
const FString ShellThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Shell.DA_Quarn_Theme_Shell";

FQuarnDoorSocket Socket(int32 X, int32 Y, int32 Z, EQuarnDirection Side)
{
    FQuarnDoorSocket S;
    S.Cell = FIntVector(X, Y, Z);
    S.Side = Side;
    return S;
}

int32 YawOf(const FTransform& Transform)
{
    const int32 Yaw = static_cast<int32>(std::lround(Transform.Rotator().Yaw));
    return ((Yaw % 360) + 360) % 360;
}

struct FPiece
{
    float X, Y, Z;
    int32 Yaw;
};

struct FExpectedGroup
{
    const char* Mesh;
    bool bCeiling;
    std::vector<FPiece> Pieces;
};

class QuarnRoomActorTest : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        ShellTheme = LoadObject<UQuarnTheme>(ShellThemePath);
        ASSERT_NE(ShellTheme, nullptr);
    }

    AQuarnRoomActor* SpawnRoom(UWorld* World, const std::function<void(AQuarnRoomActor&)>& Setup,
                               const FTransform& At = FTransform())
    {
        AQuarnRoomActor* Room = World->SpawnActorDeferred<AQuarnRoomActor>(nullptr, At);
        EXPECT_NE(Room, nullptr);
        if (Room)
        {
            Setup(*Room);
            Room->FinishSpawning(At);
        }
        return Room;
    }

    // The room of the pinned case: 3 x 2 cells on two levels, stairs climbing +X from
    // (0, 0, 0), a socket on the rim of each level and one inside the footprint.
    void PinnedRoom(AQuarnRoomActor& Room)
    {
        Room.RoomSize = FIntVector(3, 2, 2);
        Room.CellSize = 300.0f;
        Room.FloorHeight = 350.0f;
        Room.ShellTheme = ShellTheme;
        Room.ShellSeed = 5;
        Room.DoorSockets = {Socket(2, 1, 0, EQuarnDirection::PosX), Socket(1, 1, 0, EQuarnDirection::NegY),
                            Socket(0, 1, 1, EQuarnDirection::NegX)};
        FQuarnRoomStairs Stairs;
        Stairs.Cell = FIntVector(0, 0, 0);
        Stairs.Direction = EQuarnDirection::PosX;
        Room.Stairs = {Stairs};
    }

    // A one-level room of the shell theme with no stairs and no sockets.
    std::function<void(AQuarnRoomActor&)> Plain(FIntVector Size, std::vector<FQuarnDoorSocket> Sockets = {})
    {
        return [this, Size, Sockets](AQuarnRoomActor& Room)
        {
            Room.RoomSize = Size;
            Room.CellSize = 300.0f;
            Room.FloorHeight = 350.0f;
            Room.ShellTheme = ShellTheme;
            Room.DoorSockets = Sockets;
        };
    }

    static int32 CountMesh(const AQuarnRoomActor& Room, const UStaticMesh* Mesh)
    {
        int32 Count = 0;
        for (const UInstancedStaticMeshComponent* Part : Room.ShellParts)
        {
            Count += Part->GetStaticMesh() == Mesh ? Part->GetInstanceCount() : 0;
        }
        return Count;
    }

    static bool HasPiece(const AQuarnRoomActor& Room, const UStaticMesh* Mesh, const FVector& At)
    {
        for (const UInstancedStaticMeshComponent* Part : Room.ShellParts)
        {
            if (Part->GetStaticMesh() != Mesh)
            {
                continue;
            }
            for (const FTransform& T : Part->GetInstanceTransforms())
            {
                if (T.GetTranslation().Equals(At, 0.01f))
                {
                    return true;
                }
            }
        }
        return false;
    }

    UQuarnTheme* ShellTheme = nullptr;
};

TEST_F(QuarnRoomActorTest, ShellGivesTheModelsPiecesGroupByGroupOnStream77)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnRoomActor* Room = SpawnRoom(World, [this](AQuarnRoomActor& R) { PinnedRoom(R); });

    // From the independent model. The first draws of stream 77 of seed 5 are 2135782420
    // and 4276146588: (2135782420 << 32 | 4276146588) mod 2000 = 908, below 1000, so the
    // stairs take the first mesh; then 1601764044 (yaw 90 x 0) and 2557073688,
    // 2873418219 (mod 4000 = 1867, the second floor) for the first floor tile, cell
    // (2, 0). Floors skip the stair cells on level 0 and the shafts above them on level
    // 1; the ceiling covers every top cell; the inside socket (1, 1, 0) NegY opens no
    // wall; pillars stand at the corners and at the ends of the two openings.
    const FExpectedGroup Expected[] = {
        {"SM_Test_Stairs", false, {{0, 150, 0, 0}}},
        {"SM_Test_Wall", false, {{0, 150, 0, 0},     {750, 0, 0, 90},     {150, 600, 0, 270}, {0, 450, 0, 0},
                                 {450, 600, 0, 270}, {750, 600, 0, 270},  {900, 150, 350, 180}, {750, 0, 350, 90},
                                 {450, 600, 350, 270}, {750, 600, 350, 270}}},
        {"SM_Test_WallB", false, {{150, 0, 0, 90}, {450, 0, 0, 90}, {900, 150, 0, 180}, {0, 150, 350, 0},
                                  {150, 0, 350, 90}, {450, 0, 350, 90}, {150, 600, 350, 270}, {900, 450, 350, 180}}},
        {"SM_Test_FloorB", false, {{750, 150, 0, 0}, {450, 450, 0, 180}, {750, 450, 0, 90}, {750, 150, 350, 270},
                                   {150, 450, 350, 0}, {750, 450, 350, 0}}},
        {"SM_Test_Floor", false, {{150, 450, 0, 180}, {450, 450, 350, 90}}},
        {"SM_Test_Pillar", false, {{0, 0, 0, 0}, {900, 0, 0, 0}, {900, 300, 0, 0}, {0, 600, 0, 0}, {900, 600, 0, 0},
                                   {0, 0, 350, 0}, {900, 0, 350, 0}, {0, 300, 350, 0}, {0, 600, 350, 0},
                                   {900, 600, 350, 0}}},
        {"SM_Test_Ceiling", true, {{150, 150, 700, 0}, {450, 150, 700, 0}, {750, 150, 700, 0}, {150, 450, 700, 0},
                                   {450, 450, 700, 0}, {750, 450, 700, 0}}},
    };
    ASSERT_EQ(Room->ShellParts.size(), std::size(Expected));
    for (std::size_t G = 0; G < std::size(Expected); ++G)
    {
        SCOPED_TRACE(Expected[G].Mesh);
        const UInstancedStaticMeshComponent* Part = Room->ShellParts[G];
        EXPECT_EQ(Part->GetStaticMesh(), TestMesh(Expected[G].Mesh));
        EXPECT_EQ(Part->ComponentHasTag(FName("QuarnCeiling")), Expected[G].bCeiling);
        ASSERT_EQ(Part->GetInstanceCount(), static_cast<int32>(Expected[G].Pieces.size()));
        for (std::size_t I = 0; I < Expected[G].Pieces.size(); ++I)
        {
            const FPiece& P = Expected[G].Pieces[I];
            const FTransform& T = Part->GetInstanceTransforms()[I];
            EXPECT_TRUE(T.GetTranslation().Equals(FVector(P.X, P.Y, P.Z), 0.01f)) << I;
            EXPECT_EQ(YawOf(T), P.Yaw) << I;
        }

        // Made by the construction step, static, blocking, on the root, in the world.
        EXPECT_EQ(Part->GetOwner(), Room);
        EXPECT_EQ(Part->CreationMethod, EComponentCreationMethod::UserConstructionScript);
        EXPECT_EQ(Part->GetMobility(), EComponentMobility::Static);
        EXPECT_EQ(Part->GetCollisionProfileName(), FName("BlockAll"));
        EXPECT_EQ(Part->GetAttachParent(), Room->Root);
        EXPECT_TRUE(Part->IsRegistered());
    }

    // The same fields give the same shell, in another world and at another place.
    UWorld* Other = MakeWorld(EWorldType::Game);
    AQuarnRoomActor* Copy =
        SpawnRoom(Other, [this](AQuarnRoomActor& R) { PinnedRoom(R); }, FTransform(FVector(5000, 0, 0)));
    ASSERT_EQ(Copy->ShellParts.size(), Room->ShellParts.size());
    for (std::size_t G = 0; G < Copy->ShellParts.size(); ++G)
    {
        EXPECT_EQ(Copy->ShellParts[G]->GetStaticMesh(), Room->ShellParts[G]->GetStaticMesh());
        EXPECT_EQ(Copy->ShellParts[G]->GetInstanceCount(), Room->ShellParts[G]->GetInstanceCount());
    }
}

TEST_F(QuarnRoomActorTest, ConstructionRebuildsTheShellAndAThemeLessRoomHasNone)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnRoomActor* Room = SpawnRoom(World, [this](AQuarnRoomActor& R) { PinnedRoom(R); });
    const std::vector<UInstancedStaticMeshComponent*> First = Room->ShellParts;
    ASSERT_FALSE(First.empty());

    Room->OnConstruction(Room->GetActorTransform());
    EXPECT_EQ(Room->ShellParts.size(), First.size());
    for (UInstancedStaticMeshComponent* Old : First)
    {
        EXPECT_TRUE(Old->IsBeingDestroyed()); // replaced, not added to
    }

    Room->ShellTheme = nullptr;
    const std::vector<UInstancedStaticMeshComponent*> Second = Room->ShellParts;
    Room->BuildShell();
    EXPECT_TRUE(Room->ShellParts.empty());
    for (UInstancedStaticMeshComponent* Old : Second)
    {
        EXPECT_TRUE(Old->IsBeingDestroyed());
    }
    std::vector<UInstancedStaticMeshComponent*> Left;
    Room->GetComponents(Left);
    EXPECT_TRUE(Left.empty());

    // A default room actor has no theme: no shell at all.
    AQuarnRoomActor* Bare = SpawnRoom(World, [](AQuarnRoomActor&) {});
    EXPECT_TRUE(Bare->ShellParts.empty());
}

TEST_F(QuarnRoomActorTest, FootprintAndSocketEdgeCases)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    UStaticMesh* Pillar = TestMesh("SM_Test_Pillar");
    const auto Walls = [](const AQuarnRoomActor& R)
    { return CountMesh(R, TestMesh("SM_Test_Wall")) + CountMesh(R, TestMesh("SM_Test_WallB")); };
    const auto Floors = [](const AQuarnRoomActor& R)
    { return CountMesh(R, TestMesh("SM_Test_Floor")) + CountMesh(R, TestMesh("SM_Test_FloorB")); };

    // A size below one cell builds as one cell on one level.
    AQuarnRoomActor* Tiny = SpawnRoom(World, Plain(FIntVector(0, -2, 0)));
    EXPECT_EQ(Floors(*Tiny), 1);
    EXPECT_EQ(Walls(*Tiny), 4);
    EXPECT_EQ(CountMesh(*Tiny, Pillar), 4);
    EXPECT_TRUE(HasPiece(*Tiny, TestMesh("SM_Test_Ceiling"), FVector(150, 150, 350)));

    // A rim socket opens exactly one wall and puts pillars at both ends of its edge,
    // which a straight wall would not get in CornersAndEnds mode.
    AQuarnRoomActor* Closed = SpawnRoom(World, Plain(FIntVector(3, 1, 1)));
    AQuarnRoomActor* Open = SpawnRoom(World, Plain(FIntVector(3, 1, 1), {Socket(1, 0, 0, EQuarnDirection::NegY)}));
    EXPECT_EQ(Walls(*Closed), 8);
    EXPECT_EQ(Walls(*Open), 7);
    EXPECT_EQ(CountMesh(*Closed, Pillar), 4);
    EXPECT_EQ(CountMesh(*Open, Pillar), 6);
    EXPECT_TRUE(HasPiece(*Open, Pillar, FVector(300, 0, 0)));
    EXPECT_TRUE(HasPiece(*Open, Pillar, FVector(600, 0, 0)));
    UQuarnTheme* Joints = NewObject<UQuarnTheme>();
    Joints->Walls = ShellTheme->Walls;
    Joints->Pillars = ShellTheme->Pillars;
    Joints->PillarMode = EQuarnPillarMode::EveryWallJoint;
    AQuarnRoomActor* OpenJoints = SpawnRoom(World,
                                            [&](AQuarnRoomActor& R)
                                            {
                                                Plain(FIntVector(3, 1, 1), {Socket(1, 0, 0, EQuarnDirection::NegY)})(R);
                                                R.ShellTheme = Joints;
                                            });
    EXPECT_EQ(Walls(*OpenJoints), 7);
    EXPECT_EQ(CountMesh(*OpenJoints, Pillar), 8); // every joint of the rim
    EXPECT_TRUE(HasPiece(*OpenJoints, Pillar, FVector(300, 0, 0)));
    EXPECT_TRUE(HasPiece(*OpenJoints, Pillar, FVector(600, 0, 0)));

    // A socket inside the footprint opens nothing.
    AQuarnRoomActor* Inner = SpawnRoom(World, Plain(FIntVector(3, 3, 1), {Socket(1, 1, 0, EQuarnDirection::PosX)}));
    EXPECT_EQ(Walls(*Inner), 12);

    // Floor tiles on level 0 only, walls on every level, ceilings above the top one.
    AQuarnRoomActor* Tower = SpawnRoom(World,
                                       [&](AQuarnRoomActor& R)
                                       {
                                           Plain(FIntVector(2, 2, 3))(R);
                                           R.bFloorOnEveryLevel = false;
                                       });
    EXPECT_EQ(Floors(*Tower), 4);
    EXPECT_EQ(Walls(*Tower), 24);
    EXPECT_EQ(CountMesh(*Tower, TestMesh("SM_Test_Ceiling")), 4);
    EXPECT_TRUE(HasPiece(*Tower, TestMesh("SM_Test_Ceiling"), FVector(150, 150, 1050)));
    for (const UInstancedStaticMeshComponent* Part : Tower->ShellParts)
    {
        if (Part->GetStaticMesh() == TestMesh("SM_Test_Floor") || Part->GetStaticMesh() == TestMesh("SM_Test_FloorB"))
        {
            for (const FTransform& T : Part->GetInstanceTransforms())
            {
                EXPECT_EQ(T.GetTranslation().Z, 0.0f);
            }
        }
    }

    // A footprint no real room has builds nothing rather than millions of pieces.
    AQuarnRoomActor* Huge = SpawnRoom(World, Plain(FIntVector(QuarnMaxShellExtent + 1, 1, 1)));
    EXPECT_TRUE(Huge->ShellParts.empty());
    AQuarnRoomActor* Wide = SpawnRoom(World, Plain(FIntVector(300, 300, 1)));
    EXPECT_TRUE(Wide->ShellParts.empty());
}

TEST_F(QuarnRoomActorTest, CeilingsShowAndHideAndSocketsReportTheirConnection)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnRoomActor* Room = SpawnRoom(World, [this](AQuarnRoomActor& R) { PinnedRoom(R); });
    const auto Visible = [Room](bool bCeiling)
    {
        int32 Count = 0;
        for (const UInstancedStaticMeshComponent* Part : Room->ShellParts)
        {
            Count += Part->ComponentHasTag(FName("QuarnCeiling")) == bCeiling && Part->IsVisible() ? 1 : 0;
        }
        return Count;
    };
    EXPECT_EQ(Visible(true), 1);
    Room->SetCeilingVisible(false);
    EXPECT_EQ(Visible(true), 0);
    EXPECT_EQ(Visible(false), 6); // only the ceiling goes
    Room->SetCeilingVisible(true);
    EXPECT_EQ(Visible(true), 1);

    Room->PlacedRoom.SocketConnected = {false, true};
    EXPECT_FALSE(Room->IsSocketConnected(-1));
    EXPECT_FALSE(Room->IsSocketConnected(0));
    EXPECT_TRUE(Room->IsSocketConnected(1));
    EXPECT_FALSE(Room->IsSocketConnected(2));
}

TEST_F(QuarnRoomActorTest, PreviewDrawsFootprintAndSocketsOutsidePlayOnly)
{
    UWorld* Preview = MakeWorld(EWorldType::Preview);
    // Turned a quarter: local (x, y, z) lands on (100 - y, 200 + x, 30 + z).
    const FTransform At(FRotator(0, 90, 0), FVector(100, 200, 30));
    AQuarnRoomActor* Room = SpawnRoom(Preview, [this](AQuarnRoomActor& R) { PinnedRoom(R); }, At);
    ASSERT_NE(Room->SocketLines, nullptr);
    EXPECT_EQ(Room->SocketLines->CreationMethod, EComponentCreationMethod::UserConstructionScript);
    EXPECT_EQ(Room->SocketLines->GetAttachParent(), Room->Root);
    const std::vector<FBatchedLine>& Lines = Room->SocketLines->GetLines();
    // Four footprint edges per level, four lines per socket.
    ASSERT_EQ(Lines.size(), 2u * 4u + 3u * 4u);

    const FLinearColor Footprint(0.3f, 0.8f, 1.0f, 1.0f);
    const FLinearColor Green(0.2f, 1.0f, 0.35f, 1.0f);
    const FLinearColor Red(1.0f, 0.15f, 0.1f, 1.0f);
    for (std::size_t I = 0; I < 8; ++I)
    {
        EXPECT_EQ(Lines[I].Color, Footprint);
        EXPECT_EQ(Lines[I].Thickness, 4.0f);
        EXPECT_EQ(Lines[I].DepthPriority, SDPG_Foreground);
        EXPECT_EQ(Lines[I].RemainingLifeTime, 0.0f);
    }
    // (0, 0, 15) to (900, 0, 15), and level 1 at 350 + 15.
    EXPECT_TRUE(Lines[0].Start.Equals(FVector(100, 200, 45), 0.01f));
    EXPECT_TRUE(Lines[0].End.Equals(FVector(100, 1100, 45), 0.01f));
    EXPECT_TRUE(Lines[4].Start.Equals(FVector(100, 200, 395), 0.01f));

    // The rim sockets are kept (green), the one inside the footprint is dropped (red).
    const FLinearColor SocketColors[] = {Green, Red, Green};
    for (std::size_t S = 0; S < 3; ++S)
    {
        for (std::size_t I = 0; I < 4; ++I)
        {
            EXPECT_EQ(Lines[8 + 4 * S + I].Color, SocketColors[S]) << S;
            EXPECT_EQ(Lines[8 + 4 * S + I].Thickness, I == 3 ? 4.0f : 10.0f) << S;
        }
    }
    // Socket (2, 1, 0) PosX: edge middle (900, 450, 40), out along +X, left along +Y.
    EXPECT_TRUE(Lines[8].Start.Equals(FVector(-350, 1190, 70), 0.01f)); // tip, 90 out
    EXPECT_TRUE(Lines[8].End.Equals(FVector(-350, 1040, 70), 0.01f));   // 60 in
    EXPECT_TRUE(Lines[9].Start.Equals(FVector(-395, 1140, 70), 0.01f)); // barb: 40 out, 45 left
    EXPECT_TRUE(Lines[9].End.Equals(FVector(-350, 1190, 70), 0.01f));
    EXPECT_TRUE(Lines[11].Start.Equals(FVector(-460, 1100, 70), 0.01f)); // along the edge
    EXPECT_TRUE(Lines[11].End.Equals(FVector(-240, 1100, 70), 0.01f));

    // Turned off, the next construction removes the lines.
    Room->bShowSocketsInEditor = false;
    Room->OnConstruction(Room->GetActorTransform());
    EXPECT_TRUE(Room->SocketLines->GetLines().empty());

    // In play there is no preview.
    UWorld* Game = MakeWorld(EWorldType::Game);
    AQuarnRoomActor* Played = SpawnRoom(Game, [this](AQuarnRoomActor& R) { PinnedRoom(R); });
    EXPECT_TRUE(Played->SocketLines == nullptr || Played->SocketLines->GetLines().empty());
}
} // namespace
