// The checks mode on a played world: an example character, a generated kit dungeon with
// a theme (walls, floors, doors, keys and an exit portal) and a navigation volume around
// it, pumped frame by frame on a frozen clock. A healthy dungeon passes every check in
// order; an invariant broken on purpose fails its own check.

#include "HarnessTestSupport.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Object/Content.h"
#include "Object/SaveGame.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnTheme.h"
#include "Props/QuarnWisp.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"
#include "World/NavigationSystem.h"
#include "World/StaticMesh.h"

#include <gmock/gmock.h>

#include <sstream>

namespace
{
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr const char* CryptPath = "/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt";
constexpr float Dt = 0.1f;

// "PASS name" or "FAIL name" of a check line, the line itself otherwise.
FString Verdict(const FString& Line)
{
    const FString Prefix = "QUARN_CHECK ";
    if (Line.rfind(Prefix, 0) != 0)
    {
        return Line;
    }
    const std::size_t NameEnd = Line.find(' ', Prefix.size() + 5);
    return Line.substr(Prefix.size(), NameEnd - Prefix.size());
}

class QuarnShotChecks : public FHarnessTest
{
protected:
    void SetUp() override
    {
        FHarnessTest::SetUp();
        OldSavedDir = GetSavedDir();
        SetSavedDir((Scratch.Path() / "Saved").string());
        Crypt = LoadObject<UQuarnTheme>(CryptPath);
        ASSERT_NE(Crypt, nullptr);
        // The engine's exit in the boss room, whatever the shipped content places.
        OldBossRoomClass = Crypt->BossRoomClass;
        Crypt->BossRoomClass = AQuarnExit::StaticClass();
    }

    void TearDown() override
    {
        if (Crypt)
        {
            Crypt->BossRoomClass = OldBossRoomClass;
        }
        SetSavedDir(OldSavedDir);
        FHarnessTest::TearDown();
    }

    // The game on the checks mode with an example character and HUD, and a dungeon that
    // generates at begin play and builds at once; returns once the first build is done
    // and a navigation volume stands around it.
    void StartChecks(const FString& Switches = "-QuarnChecks")
    {
        Shot = StartGame(Switches + " -QuarnResult=" + ResultPath(), true, [](AGameModeBase& Mode) {
            Mode.DefaultPawnClass = AQuarnExampleCharacter::StaticClass();
            Mode.HUDClass = AQuarnExampleHUD::StaticClass();
        });
        ASSERT_NE(World->GetFirstPlayerController(), nullptr);
        ASSERT_NE(Shot, nullptr);

        Dungeon = SpawnDungeon(
            [this](AQuarnDungeon& D)
            {
                D.bAsyncBuild = false;
                D.Theme = Crypt;
                D.Seed = 2024;
                D.Settings.MinRoomsPerFloor = 6;
                D.Settings.MaxRoomsPerFloor = 7;
                D.Settings.KeyLocks = 1;
            });
        ASSERT_NE(Dungeon, nullptr);
        ASSERT_TRUE(Dungeon->bBuilt);

        ASSERT_TRUE(BuildNavigationOver(*Dungeon));
        GiveDoorsLeaves();
    }

    // The engine's door has no leaf mesh of its own: give each door the leaf a content
    // door class would (220 wide, 240 high, hanging from the hinge toward -Y), so that the
    // checks do not depend on the shipped content's door and closed doors block.
    void GiveDoorsLeaves()
    {
        UStaticMesh* LeafMesh = NewObject<UStaticMesh>(World);
        LeafMesh->Parts = {{EMeshPartKind::Box, FVector(-5, -220, 0), FVector(5, 0, 240), 1, 0}};
        ASSERT_TRUE(LeafMesh->Build());
        for (TActorIterator<AQuarnDoor> It(World); It; ++It)
        {
            It->Leaf->SetStaticMesh(LeafMesh);
        }
    }

    // Frames until the checks of the first build are written (the last of them is the
    // wall check) or the run ends.
    bool PumpFirstChecks()
    {
        return PumpUntil([this] { return Result().find("walls_block") != FString::npos; }, 2000, Dt);
    }
    bool PumpToEnd()
    {
        return PumpUntil([this] { return Result().find("QUARN_HARNESS done") != FString::npos; }, 4000, Dt);
    }

    FString Result() const { return ReadFile(ResultPath()); }
    std::vector<FString> Lines() const { return SplitLines(Result()); }
    FString LineOf(const char* Name) const
    {
        for (const FString& Line : Lines())
        {
            if (Line.find(FString(" ") + Name + " ") != FString::npos)
            {
                return Line;
            }
        }
        return FString();
    }

    UQuarnTheme* Crypt = nullptr;
    TSubclassOf<AActor> OldBossRoomClass;
    FString OldSavedDir;
    UQuarnShotSubsystem* Shot = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
};

TEST_F(QuarnShotChecks, AHealthyDungeonPassesEveryCheckInOrder)
{
    StartChecks();
    // Noted before the reroll of step 0 replaces the layout.
    const FQuarnLayout First = Dungeon->Layout;
    ASSERT_TRUE(PumpToEnd()) << Result();

    const std::vector<FString> Expected = {
        "PASS built",
        "PASS player_in_start_room",
        "PASS player_standing",
        "PASS exit_in_boss_room",
        "PASS keys_match_locks",
        "PASS one_exit",
        "PASS instances",
        "PASS navmesh_start_to_boss",
        "PASS floor_under_path",
        "PASS doorways_open",
        "PASS closed_doors_block",
        "PASS walls_block",
        "PASS reroll_new_layout",
        "PASS reroll_player_moved_to_start",
        "PASS theme_keeps_layout",
        "PASS save_slot",
        "PASS load_slot",
        "PASS load_restores_layout",
        "QUARN_HARNESS done passed=18 failed=0",
    };
    std::vector<FString> Verdicts;
    for (const FString& Line : Lines())
    {
        Verdicts.push_back(Verdict(Line));
    }
    EXPECT_THAT(Verdicts, ElementsAreArray(Expected)) << Result();

    EXPECT_EQ(LineOf("built"), Printf("QUARN_CHECK PASS built rooms=%d floors=%d hash=%d",
                                      static_cast<int32>(First.Rooms.size()), First.Floors, First.LayoutHash));
    EXPECT_EQ(LineOf("player_in_start_room"),
              Printf("QUARN_CHECK PASS player_in_start_room room=%d start=%d", First.StartRoom, First.StartRoom));
    // Checks without a detail keep the blank before it.
    EXPECT_EQ(LineOf("exit_in_boss_room"), "QUARN_CHECK PASS exit_in_boss_room ");
    EXPECT_EQ(LineOf("save_slot"), "QUARN_CHECK PASS save_slot ");
    EXPECT_EQ(LineOf("load_slot"), "QUARN_CHECK PASS load_slot ");
    EXPECT_EQ(LineOf("keys_match_locks").rfind("QUARN_CHECK PASS keys_match_locks keys=1 locked=1 locks=1 doors=", 0),
              0u);
    EXPECT_EQ(LineOf("load_restores_layout"), Printf("QUARN_CHECK PASS load_restores_layout hash=%d saved=%d",
                                                     Dungeon->Layout.LayoutHash, Dungeon->Layout.LayoutHash));
    // The run is over: the tick is gone and the game was asked to quit.
    EXPECT_EQ(Shot->Step, 4);
    EXPECT_TRUE(IsEngineExitRequested());
}

// Each case breaks one invariant after the first build, before the checks look at it.
struct FSabotage
{
    const char* Name;
    std::function<void(UWorld&, AQuarnDungeon&, APawn&)> Break;
    const char* Check;    // the check that must fail; null: nothing fails
    const char* Detail;   // the start of its detail
};

void PrintTo(const FSabotage& Sabotage, std::ostream* Out)
{
    *Out << Sabotage.Name;
}

class QuarnShotChecksSabotage : public QuarnShotChecks, public ::testing::WithParamInterface<FSabotage>
{
};

TEST_P(QuarnShotChecksSabotage, TheBrokenInvariantFailsItsCheck)
{
    StartChecks();
    APlayerController* Controller = World->GetFirstPlayerController();
    ASSERT_NE(Controller, nullptr);
    // Broken once the pawn has landed, well before the checks look (they also wait for
    // the navigation build, which every change of a prop restarts).
    for (int32 I = 0; I < 10; ++I)
    {
        Frame(Dt);
    }
    ASSERT_EQ(Result(), "");
    GetParam().Break(*World, *Dungeon, *Controller->GetPawn());
    ASSERT_TRUE(PumpFirstChecks()) << Result();

    if (GetParam().Check)
    {
        const FString Line = LineOf(GetParam().Check);
        EXPECT_EQ(Line.rfind(Printf("QUARN_CHECK FAIL %s %s", GetParam().Check, GetParam().Detail), 0), 0u)
            << Result();
    }
    // Everything else of the first build still passes.
    int32 Failures = 0;
    for (const FString& Each : Lines())
    {
        Failures += Each.rfind("QUARN_CHECK FAIL", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(Failures, GetParam().Check ? 1 : 0) << Result();
}

// The middle of the first doorway without a door, on its floor.
bool DoorlessDoorwayMiddle(UWorld& World, const AQuarnDungeon& Dungeon, FVector& OutMiddle)
{
    for (const FQuarnDoorway& Doorway : Dungeon.Layout.Doors)
    {
        const FIntPoint Across = Doorway.Cell + DirectionStep(Doorway.Side);
        const FVector M = (Dungeon.CellToWorld(Doorway.Cell.X, Doorway.Cell.Y, Doorway.Floor) +
                           Dungeon.CellToWorld(Across.X, Across.Y, Doorway.Floor)) *
                          0.5f;
        bool bDoor = false;
        for (TActorIterator<AQuarnDoor> It(&World); It; ++It)
        {
            const FVector L = It->GetActorLocation();
            bDoor = bDoor || (L.X - M.X) * (L.X - M.X) + (L.Y - M.Y) * (L.Y - M.Y) < 100.0f;
        }
        if (!bDoor)
        {
            OutMiddle = M;
            return true;
        }
    }
    return false;
}

// A solid box in the first doorway without a door, at the sweep's height.
void BlockADoorway(UWorld& World, AQuarnDungeon& Dungeon, APawn&)
{
    FVector M;
    ASSERT_TRUE(DoorlessDoorwayMiddle(World, Dungeon, M));
    UStaticMesh* Cube = NewObject<UStaticMesh>(&World);
    Cube->Parts = {{EMeshPartKind::Box, FVector(-30, -30, 50), FVector(30, 30, 150), 1, 0}};
    ASSERT_TRUE(Cube->Build());
    AActor* Block = World.SpawnActor<AActor>(AActor::StaticClass(), FTransform(M));
    UStaticMeshComponent* Mesh = NewObject<UStaticMeshComponent>(Block);
    Mesh->SetStaticMesh(Cube);
    Block->SetRootComponent(Mesh);
    Mesh->SetWorldTransform(FTransform(M));
    Mesh->SetCollisionProfileName(FName("BlockAll"));
    Mesh->RegisterComponent();
}

// A wisp that blocks everything, hovering in the same doorway: walkers do not close it.
void PutAWispInADoorway(UWorld& World, AQuarnDungeon& Dungeon, APawn&)
{
    FVector M;
    ASSERT_TRUE(DoorlessDoorwayMiddle(World, Dungeon, M));
    AQuarnWisp* Wisp = World.SpawnActor<AQuarnWisp>(AQuarnWisp::StaticClass(), FTransform(M));
    ASSERT_NE(Wisp, nullptr);
    // At the sweep's height (the wisp lifts itself by its hover height on begin play).
    const FVector P = M + FVector(0, 0, 100);
    Wisp->SetActorLocation(P);
    Wisp->Collision->SetCollisionProfileName(FName("BlockAll"));
    Wisp->Speed = 0.0f; // holds still until the checks run
    // It does stand in the way of a sweep like the check's.
    FHitResult Hit;
    ASSERT_TRUE(World.SweepSingleByChannel(Hit, P - FVector(80, 0, 0), P + FVector(80, 0, 0), FQuat::Identity, ECC_Pawn,
                                           FCollisionShape::MakeSphere(20.0f)));
    ASSERT_EQ(Hit.GetActor(), Wisp);
}

const FSabotage Sabotages[] = {
    {"ExitRemoved", [](UWorld& W, AQuarnDungeon&, APawn&)
     {
         for (TActorIterator<AQuarnExit> It(&W); It; ++It)
         {
             It->Destroy();
         }
     },
     "one_exit", "exits=0 chests="},
    {"ExtraKey", [](UWorld& W, AQuarnDungeon& D, APawn&)
     { W.SpawnActor<AQuarnKey>(AQuarnKey::StaticClass(), FTransform(D.GetRoomCenter(D.Layout.StartRoom))); },
     "keys_match_locks", "keys=2 locked=1 locks=1"},
    {"PlayerInBossRoom", [](UWorld&, AQuarnDungeon& D, APawn& P)
     { P.SetActorLocation(D.GetRoomCenter(D.Layout.BossRoom) + FVector(100, 100, 95)); },
     "player_in_start_room", ""},
    {"DoorwayBlocked", BlockADoorway, "doorways_open", "open="},
    {"WispInDoorway", PutAWispInADoorway, nullptr, ""},
    {"EveryDoorOpen", [](UWorld& W, AQuarnDungeon&, APawn&)
     {
         for (TActorIterator<AQuarnDoor> It(&W); It; ++It)
         {
             It->bOpen = true;
         }
     },
     "closed_doors_block", "blocked=0 of 0"},
};

INSTANTIATE_TEST_SUITE_P(Broken, QuarnShotChecksSabotage, ::testing::ValuesIn(Sabotages),
                         [](const ::testing::TestParamInfo<FSabotage>& Info) { return FString(Info.param.Name); });

// The planner on the live dungeon: the pawn is placed on the grid from its feet, doors
// are found at their doorways' middles and keys in their rooms.
TEST_F(QuarnShotChecks, PlanWalkRouteStartsLegsFromWhereThePawnStands)
{
    StartChecks("-NoMode");
    APawn* Pawn = World->GetFirstPlayerController()->GetPawn();
    AQuarnExampleCharacter* Character = Cast<AQuarnExampleCharacter>(Pawn);
    ASSERT_NE(Character, nullptr);
    const FQuarnLayout& Layout = Dungeon->Layout;
    int32 LockedDoorway = -1;
    for (const FQuarnDoorway& Doorway : Layout.Doors)
    {
        LockedDoorway = Doorway.LockId == 0 ? Doorway.Id : LockedDoorway;
    }
    ASSERT_GE(LockedDoorway, 0);

    // In the air one floor above the start room (a single-floor dungeon): placed by the
    // floor below.
    const FVector Centre = Dungeon->GetRoomCenter(Layout.StartRoom);
    Pawn->SetActorLocation(Centre + FVector(0, 0, 400 + 90));
    FQuarnWalkState Walk;
    ASSERT_TRUE(Shot->PlanWalkRoute(Walk, Character));
    EXPECT_EQ(Walk.LastRegion, Layout.StartRoom);
    EXPECT_EQ(Walk.RegionsHash, Layout.LayoutHash);
    EXPECT_EQ(Walk.Phase, EQuarnWalkPhase::Walk);
    EXPECT_EQ(Walk.Kind, EQuarnWalkGoal::TryLockedDoor);
    const AQuarnDoor* Door = Cast<AQuarnDoor>(Walk.TargetActor.Get());
    ASSERT_NE(Door, nullptr);
    EXPECT_EQ(Door->LockId, 0);
    EXPECT_EQ(FindDoorForDoorway(World, DoorwayMidpoint(*Dungeon, Layout.Doors[LockedDoorway])), Door);
    ASSERT_FALSE(Walk.Waypoints.empty());
    EXPECT_EQ(Walk.Waypoints.back().Location.Z, 95.0f);
    EXPECT_THAT(Result(), HasSubstr(Printf("QUARN_WALK t=0 try locked door %d without its key from room %d, ",
                                           LockedDoorway, Layout.StartRoom)));

    // Tried once: the key comes next, and the key actor is the goal.
    Walk.Phase = EQuarnWalkPhase::Plan;
    ASSERT_TRUE(Shot->PlanWalkRoute(Walk, Character));
    EXPECT_EQ(Walk.Kind, EQuarnWalkGoal::GetKey);
    EXPECT_EQ(Walk.Label, "get key 0");
    const AQuarnKey* Key = Cast<AQuarnKey>(Walk.TargetActor.Get());
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Walk.Waypoints.back().Location, Key->GetActorLocation() + FVector(0, 0, 95));

    // Off the grid: the last region stands in; without one the planner gives up with a
    // line naming the cell, (-10000 - 90 below the root) / 400 rounded down.
    Pawn->SetActorLocation(FVector(-10000, -10000, 90));
    EXPECT_TRUE(Shot->PlanWalkRoute(Walk, Character));
    EXPECT_EQ(Walk.LastRegion, Layout.StartRoom);
    FQuarnWalkState Fresh;
    EXPECT_FALSE(Shot->PlanWalkRoute(Fresh, Character));
    EXPECT_THAT(Result(), HasSubstr("QUARN_WALK cannot place the pawn on the grid: cell (-25 -25 0)\r\n"));
    EXPECT_EQ(Fresh.Kind, EQuarnWalkGoal::None);
}

TEST_F(QuarnShotChecks, WithoutADungeonTheRunTimesOutAtItsLimit)
{
    StartGame("-QuarnChecks -QuarnResult=" + ResultPath(), true);
    // 240 s of frames: still waiting; the next frame passes the limit.
    for (int32 I = 0; I < 240; ++I)
    {
        Frame(1.0f);
    }
    EXPECT_EQ(Result(), "");
    Frame(1.0f);
    EXPECT_EQ(Result(), "QUARN_CHECK FAIL timeout step 0\r\nQUARN_HARNESS done passed=0 failed=1\r\n");
    Frame(1.0f);
    EXPECT_THAT(Lines(), ::testing::SizeIs(2));
}
} // namespace
