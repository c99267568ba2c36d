// World queries, player starts and room tracking.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "Core/Format.h"

#include <cmath>

// Records the room events as "Enter <room>" and "Exit <room>" with the pawn.
class UQuarnRoomEventRecorder : public UObject
{
    QUARN_CLASS(UQuarnRoomEventRecorder, UObject)
public:
    static void RegisterReflection(TClassBuilder<UQuarnRoomEventRecorder>& B)
    {
        B.Function("HandleEntered", &UQuarnRoomEventRecorder::HandleEntered);
        B.Function("HandleExited", &UQuarnRoomEventRecorder::HandleExited);
    }
    void HandleEntered(APawn* Pawn, int32 RoomId, const FQuarnRoom& Room)
    {
        Events.push_back(Printf("Enter %d", RoomId));
        Pawns.push_back(Pawn);
        bRoomMatches = bRoomMatches && Room.Id == RoomId;
    }
    void HandleExited(APawn* Pawn, int32 RoomId, const FQuarnRoom& Room)
    {
        Events.push_back(Printf("Exit %d", RoomId));
        Pawns.push_back(Pawn);
        bRoomMatches = bRoomMatches && Room.Id == RoomId;
    }
    std::vector<FString> Events;
    std::vector<APawn*> Pawns;
    bool bRoomMatches = true;
};
QUARN_IMPLEMENT_CLASS(UQuarnRoomEventRecorder, "QuarnDungeonTests");

namespace
{
class QuarnDungeonQueries : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        UQuarnRoomEventRecorder::StaticClass();
        Theme = LoadObject<UQuarnTheme>(KitThemePath); // 300 x 350
        ASSERT_NE(Theme, nullptr);
    }

    AQuarnDungeon* Built(UWorld* World, const FQuarnLayout& Layout, UQuarnTheme* WithTheme, const FTransform& At)
    {
        AQuarnDungeon* D = SpawnDungeon(World, Quiet);
        D->SetActorTransform(At);
        PrepareApply(*D, WithTheme);
        D->ApplyLayout(Layout);
        EXPECT_TRUE(D->IsBuilt());
        return D;
    }

    // A player of this machine (or not) with a player state and a pawn at Location.
    APawn* SpawnPlayer(UWorld* World, const FVector& Location, bool bLocal = true)
    {
        APlayerController* Controller = World->SpawnActor<APlayerController>(nullptr, FTransform());
        Controller->bIsLocalPlayer = bLocal;
        Controller->PlayerState = World->SpawnActor<APlayerState>(nullptr, FTransform());
        APawn* Pawn = World->SpawnActor<ADefaultPawn>(nullptr, FTransform(Location));
        Controller->Possess(Pawn);
        return Pawn;
    }

    UQuarnRoomEventRecorder* ListenRooms(AQuarnDungeon* D)
    {
        UQuarnRoomEventRecorder* Recorder = NewObject<UQuarnRoomEventRecorder>();
        EXPECT_TRUE(D->OnRoomEntered.AddDynamic(Recorder, "HandleEntered"));
        EXPECT_TRUE(D->OnRoomExited.AddDynamic(Recorder, "HandleExited"));
        return Recorder;
    }

    UQuarnTheme* Theme = nullptr;
};

// A 5 x 5 grid with one 3 x 3 room on floor 1 (the start room), its doorway on
// (3, 2) PosX to the corridor cell (4, 2).
FQuarnLayout MakeNineCellStart()
{
    FQuarnLayout Layout =
        FLayoutSketch({{".....", ".....", ".....", ".....", "....."}, {".....", ".000.", ".000#", ".000.", "....."}})
            .Door(1, {3, 2}, EQuarnDirection::PosX)
            .Build();
    Layout.LinkDoorsToRooms();
    Layout.bSuccess = true;
    Layout.StartRoom = 0;
    return Layout;
}

const FTransform Placed(FRotator(0.0f, 90.0f, 0.0f), FVector(1000.0f, -2000.0f, 40.0f), FVector(2.0f, 2.0f, 2.0f));
} // namespace

TEST_F(QuarnDungeonQueries, CellsMapToTheWorldThroughTheDungeonsTransform)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    // The default 400 without a theme, on an untransformed dungeon.
    AQuarnDungeon* Plain = Built(World, MakeTwoFloorLayout(), nullptr, FTransform());
    EXPECT_EQ(Plain->GetCellSize(), 400.0f);
    EXPECT_TRUE(Plain->CellToWorld(0, 0, 0).Equals(FVector(200.0f, 200.0f, 0.0f)));
    int32 X = 9, Y = 9, F = 9;
    EXPECT_TRUE(Plain->WorldToCell(FVector(399.0f, 0.0f, -99.0f), X, Y, F));
    EXPECT_EQ((std::vector<int32>{X, Y, F}), (std::vector<int32>{0, 0, 0}));
    EXPECT_FALSE(Plain->WorldToCell(FVector(399.0f, 0.0f, -101.0f), X, Y, F));
    EXPECT_EQ((std::vector<int32>{X, Y, F}), (std::vector<int32>{0, 0, -1})); // still written
    EXPECT_FALSE(Plain->WorldToCell(FVector(-1.0f, 1600.0f, 0.0f), X, Y, F));
    EXPECT_EQ((std::vector<int32>{X, Y, F}), (std::vector<int32>{-1, 4, 0}));
    EXPECT_FALSE(Plain->WorldToCell(FVector(NAN, 0.0f, 0.0f), X, Y, F));
    EXPECT_EQ(X, -1);

    // Rotated, moved and scaled: every cell's centre comes back to its cell.
    AQuarnDungeon* D = Built(World, MakeTwoFloorLayout(), Theme, Placed);
    EXPECT_TRUE(D->CellToWorld(0, 0, 0).Equals(Placed.TransformPosition(FVector(150.0f, 150.0f, 0.0f)), 0.01f));
    for (int32 Floor = 0; Floor < 2; ++Floor)
    {
        for (int32 CY = 0; CY < 4; ++CY)
        {
            for (int32 CX = 0; CX < 4; ++CX)
            {
                const FVector Centre = D->CellToWorld(CX, CY, Floor);
                ASSERT_TRUE(D->WorldToCell(Centre, X, Y, F));
                EXPECT_EQ((std::vector<int32>{X, Y, F}), (std::vector<int32>{CX, CY, Floor}));
                // A point just inside the cell's far corner, a fifth of a floor up.
                const FVector Corner =
                    Placed.TransformPosition(FVector((CX + 0.99f) * 300.0f, (CY + 0.99f) * 300.0f, (Floor + 0.2f) * 350.0f));
                ASSERT_TRUE(D->WorldToCell(Corner, X, Y, F));
                EXPECT_EQ((std::vector<int32>{X, Y, F}), (std::vector<int32>{CX, CY, Floor}));
            }
        }
    }

    // Bounds: the grid from 50 below the ground to 50 above the top floor, as the box
    // around the transformed corners.
    EXPECT_EQ(Plain->GetDungeonBounds(), FBox(FVector(0, 0, -50), FVector(1600, 1600, 850)));
    const FBox Bounds = D->GetDungeonBounds();
    const FBox Expected = FBox(FVector(0, 0, -50), FVector(1200, 1200, 750)).TransformBy(Placed);
    EXPECT_TRUE(Bounds.Min.Equals(Expected.Min, 0.01f));
    EXPECT_TRUE(Bounds.Max.Equals(Expected.Max, 0.01f));
    EXPECT_TRUE(Bounds.Min.Equals(FVector(-1400.0f, -2000.0f, -60.0f), 0.01f));
    EXPECT_TRUE(Bounds.Max.Equals(FVector(1000.0f, 400.0f, 1540.0f), 0.01f));
}

TEST_F(QuarnDungeonQueries, RoomsAreFoundByPointAndCentredOnTheirBounds)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = Built(World, MakeTwoFloorLayout(), Theme, Placed);
    const auto At = [](float X, float Y, float Z) { return Placed.TransformPosition(FVector(X, Y, Z)); };
    struct FCase
    {
        FVector Point;
        int32 Room;
    };
    const FCase Cases[] = {
        {At(10, 10, 0), 0},       {At(590, 590, 20), 0},  {At(100, 400, 350), 1}, {At(100, 800, 300), 1},
        {At(700, 100, 0), -1},    {At(700, 400, 0), -1},  {At(700, 400, 350), -1}, {At(1000, 1000, 0), -1},
        {At(-5, 10, 0), -1},      {At(10, 10, 1000), -1}, {FVector(NAN, 0, 0), -1},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(D->GetRoomAtLocation(Case.Point), Case.Room) << Case.Point.ToString();
    }

    // Max is exclusive: room 1 spans x 0..1 and y 1..3 on floor 1.
    EXPECT_TRUE(D->GetRoomCenter(1).Equals(At(150.0f, 600.0f, 350.0f), 0.01f));
    EXPECT_TRUE(D->GetRoomCenter(0).Equals(At(300.0f, 300.0f, 0.0f), 0.01f));
    EXPECT_TRUE(D->GetRoomCenter(2).Equals(D->GetActorLocation()));
    EXPECT_TRUE(D->GetRoomCenter(-1).Equals(D->GetActorLocation()));
    EXPECT_EQ(D->GetRoomsWithRole(EQuarnRoomRole::Boss), (std::vector<int32>{1}));
}

TEST_F(QuarnDungeonQueries, PlayersStartAroundTheStartRoomsCentreFacingItsFirstDoorway)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = Built(World, MakeNineCellStart(), nullptr, FTransform());
    D->ExtraFloorGap = 100.0f;

    // Nine cells: the centre stays free; by distance, then y, then x:
    // (2,1) (1,2) (3,2) (2,3) (1,1) (3,1) (1,3) (3,3).
    const FIntPoint Order[] = {{2, 1}, {1, 2}, {3, 2}, {2, 3}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
    for (int32 Player = 0; Player < 10; ++Player)
    {
        const FIntPoint Cell = Order[Player % 8];
        const FVector Expected((Cell.X + 0.5f) * 400.0f, (Cell.Y + 0.5f) * 400.0f, 1.0f * (400.0f + 100.0f) + 110.0f);
        const FTransform Start = D->GetPlayerStart(Player);
        EXPECT_TRUE(Start.GetLocation().Equals(Expected)) << Player;
        // Facing the middle of the doorway's side, (1600, 1000), level.
        const float Yaw = FMath::RadiansToDegrees(std::atan2(1000.0f - Expected.Y, 1600.0f - Expected.X));
        EXPECT_NEAR(Start.Rotator().Yaw, Yaw, 0.01f) << Player;
        EXPECT_NEAR(Start.Rotator().Pitch, 0.0f, 1e-3f);
    }
    EXPECT_TRUE(D->GetPlayerStart(0).Equals(D->GetPlayerStart(8)));
    EXPECT_NEAR(D->GetPlayerStart(0).Rotator().Yaw, 33.690f, 0.01f);

    // Four cells: all used, in the sorted order; player 4 shares player 0's cell.
    AQuarnDungeon* Small = Built(World, MakeTwoFloorLayout(), Theme, Placed);
    const FVector Cells[] = {{150, 150, 110}, {450, 150, 110}, {150, 450, 110}, {450, 450, 110}, {150, 150, 110}};
    for (int32 Player = 0; Player < 5; ++Player)
    {
        const FTransform Start = Small->GetPlayerStart(Player);
        EXPECT_TRUE(Start.GetLocation().Equals(Placed.TransformPosition(Cells[Player]), 0.01f)) << Player;
    }
    // The doorway of (1, 0) PosX lies straight along +X from the first cells; the
    // dungeon's yaw of 90 turns that.
    EXPECT_NEAR(Small->GetPlayerStart(0).Rotator().Yaw, 90.0f, 0.01f);

    // Without a valid start room: the dungeon's own transform.
    FQuarnLayout NoStart = MakeTwoFloorLayout();
    NoStart.StartRoom = -1;
    AQuarnDungeon* Lost = Built(World, NoStart, Theme, Placed);
    EXPECT_TRUE(Lost->GetPlayerStart(0).Equals(Lost->GetActorTransform()));
}

TEST_F(QuarnDungeonQueries, RoomTrackingRaisesExitsBeforeEntriesEveryTenthOfASecond)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    UQuarnTheme* Boss = NewObject<UQuarnTheme>();
    Boss->BossRoomSound = NewObject<USoundWave>();
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    D->bMovePlayersToStart = false;
    UQuarnRoomEventRecorder* Rooms = ListenRooms(D);

    APawn* Local = SpawnPlayer(World, FVector(200, 200, 0)); // room 0 at 400 a cell
    APawn* Remote = SpawnPlayer(World, FVector(-5000, 0, 0), false);
    APawn* Stray = World->SpawnActor<ADefaultPawn>(nullptr, FTransform(FVector(200, 600, 0))); // no player state
    PrepareApply(*D, Boss);
    D->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_TRUE(D->IsBuilt());

    // The first tick after the build tracks at once, then every 0.1 s.
    World->Tick(0.05f);
    EXPECT_EQ(Rooms->Events, (std::vector<FString>{"Enter 0"}));
    EXPECT_EQ(Rooms->Pawns, (std::vector<APawn*>{Local}));
    Local->SetActorLocation(FVector(1000, 200, 0)); // corridor
    World->Tick(0.05f);
    EXPECT_EQ(Rooms->Events.size(), 1u); // not yet
    World->Tick(0.05f);
    EXPECT_EQ(Rooms->Events, (std::vector<FString>{"Enter 0", "Exit 0"}));

    // Straight into another room: the exit comes first. Room 1 is the boss room.
    Local->SetActorLocation(FVector(200, 600, 0));
    D->TrackPawnRooms();
    Local->SetActorLocation(FVector(200, 600, 400));
    D->TrackPawnRooms();
    EXPECT_EQ(Rooms->Events, (std::vector<FString>{"Enter 0", "Exit 0", "Enter 0", "Exit 0", "Enter 1"}));
    EXPECT_EQ(D->VisitedRooms, (std::set<int32>{0, 1}));
    const auto BossPlays = [World]()
    {
        int32 Plays = 0;
        for (const FAudioPlayRecord& Record : World->GetAudioDevice()->GetRecords())
        {
            Plays += Record.Kind == EAudioPlayKind::OneShot && Record.bUISound && !Record.bSpatialized ? 1 : 0;
        }
        return Plays;
    };
    EXPECT_TRUE(D->bBossSoundPlayed);
    EXPECT_EQ(BossPlays(), 1);

    // A player of another machine raises events but visits nothing here; the boss
    // sound plays once per build.
    Local->SetActorLocation(FVector(200, 200, 0));
    Remote->SetActorLocation(FVector(200, 600, 400));
    D->TrackPawnRooms();
    Local->SetActorLocation(FVector(200, 600, 400));
    D->TrackPawnRooms();
    EXPECT_EQ(BossPlays(), 1);
    D->VisitedRooms.clear();
    Remote->SetActorLocation(FVector(200, 200, 0));
    D->TrackPawnRooms();
    EXPECT_TRUE(D->VisitedRooms.empty());
    EXPECT_EQ(Rooms->Events, (std::vector<FString>{"Enter 0", "Exit 0", "Enter 0", "Exit 0", "Enter 1", "Exit 1",
                                                   "Enter 0", "Enter 1", "Exit 0", "Enter 1", "Exit 1", "Enter 0"}));
    EXPECT_TRUE(Rooms->bRoomMatches);
    for (APawn* Pawn : Rooms->Pawns)
    {
        EXPECT_NE(Pawn, Stray);
    }

    // A destroyed pawn drops out without an exit; with every pawn tracked, the stray
    // one counts too.
    const std::size_t Before = Rooms->Events.size();
    Remote->Destroy();
    D->TrackPawnRooms();
    EXPECT_EQ(Rooms->Events.size(), Before);
    EXPECT_EQ(D->PawnRooms.size(), 1u);
    D->bTrackAllPawns = true;
    D->TrackPawnRooms();
    EXPECT_EQ(Rooms->Events.back(), "Enter 0");
    EXPECT_EQ(Rooms->Pawns.back(), Stray);

    // A new build forgets rooms, visits and the boss sound.
    PrepareApply(*D, Boss);
    EXPECT_TRUE(D->PawnRooms.empty());
    EXPECT_TRUE(D->VisitedRooms.empty());
    EXPECT_FALSE(D->bBossSoundPlayed);
}

TEST_F(QuarnDungeonQueries, HoldingNeedsCharactersAndReleasingForgetsEveryHeldPawn)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    APawn* Pawn = SpawnPlayer(World, FVector::ZeroVector);
    // The engine has no characters yet, so no pawn qualifies to be held.
    D->HoldPawns(true);
    EXPECT_TRUE(D->HeldPawns.empty());
    D->HeldPawns.insert(TWeakObjectPtr<APawn>(Pawn));
    D->HoldPawns(false);
    EXPECT_TRUE(D->HeldPawns.empty());
}
