// The walk mode on a played world: an example character and HUD, a generated kit dungeon
// with a theme (doors, a locked door, its key, an exit in the boss room) and a navigation
// mesh, pumped frame by frame at a fixed step on a frozen clock. Also its options, the
// end-of-walk checks on broken invariants, and the stuck handling against a wall built by
// hand.

#include "HarnessPlayFixture.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Object/Content.h"
#include "Object/SaveGame.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnTheme.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"
#include "World/NavigationSystem.h"
#include "World/StaticMesh.h"

#include <gmock/gmock.h>

namespace
{
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr const char* CryptPath = "/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt";
constexpr float Dt = 0.05f;

// The line's leading words that do not vary with where the pawn happens to stand: the
// verdict and name of a check, "QUARN_WALK" and the leg or event of a walk line.
FString Gist(const FString& Line)
{
    if (Line.rfind("QUARN_CHECK ", 0) == 0)
    {
        const std::size_t NameEnd = Line.find(' ', 12 + 5);
        return Line.substr(12, NameEnd - 12);
    }
    if (Line.rfind("QUARN_WALK t=", 0) == 0)
    {
        // "QUARN_WALK t=12 get key 0 from room ...": the label.
        const std::size_t LabelStart = Line.find(' ', 11) + 1;
        return "leg " + Line.substr(LabelStart, Line.find(" from room ") - LabelStart);
    }
    const std::size_t Colon = Line.find(':');
    return Colon == FString::npos ? Line : Line.substr(0, Colon);
}

class QuarnShotWalk : public FHarnessTest
{
protected:
    void SetUp() override
    {
        FHarnessTest::SetUp();
        // A failed door takes a screenshot: never into the source folder.
        OldSavedDir = GetSavedDir();
        SetSavedDir((Scratch.Path() / "Saved").string());
        Crypt = LoadObject<UQuarnTheme>(CryptPath);
        ASSERT_NE(Crypt, nullptr);
        // The engine's exit in the boss room, whatever the shipped content places.
        OldBossRoomClass = Crypt->BossRoomClass;
        Crypt->BossRoomClass = AQuarnExit::StaticClass();
        // And the engine's chest in the treasure room.
        OldTreasureClass = Crypt->TreasureClass;
        Crypt->TreasureClass = AQuarnChest::StaticClass();
    }

    void TearDown() override
    {
        if (Crypt)
        {
            Crypt->BossRoomClass = OldBossRoomClass;
            Crypt->TreasureClass = OldTreasureClass;
        }
        SetSavedDir(OldSavedDir);
        FHarnessTest::TearDown();
    }

    // The game on Switches with an example character and HUD and a dungeon that builds
    // at once, with a navigation mesh built all at once around it.
    void StartWalk(const FString& Switches, int32 Seed = 2024, int32 Locks = 1)
    {
        Shot = StartGame(Switches + " -QuarnResult=" + ResultPath(), true, [](AGameModeBase& Mode) {
            Mode.DefaultPawnClass = AQuarnExampleCharacter::StaticClass();
            Mode.HUDClass = AQuarnExampleHUD::StaticClass();
        });
        ASSERT_NE(World->GetFirstPlayerController(), nullptr);
        ASSERT_NE(Shot, nullptr);

        Dungeon = SpawnDungeon(
            [this, Seed, Locks](AQuarnDungeon& D)
            {
                D.bAsyncBuild = false;
                D.Theme = Crypt;
                D.Seed = Seed;
                D.Settings.MinRoomsPerFloor = 4;
                D.Settings.MaxRoomsPerFloor = 5;
                D.Settings.KeyLocks = Locks;
            });
        ASSERT_NE(Dungeon, nullptr);
        ASSERT_TRUE(Dungeon->bBuilt);
        // The HUD began play before there was a dungeon to follow.
        Hud = Cast<AQuarnExampleHUD>(World->GetFirstPlayerController()->GetHUD());
        ASSERT_NE(Hud, nullptr);
        Hud->BindToDungeon();

        ASSERT_TRUE(BuildNavigationOver(*Dungeon));
        GiveDoorsLeaves();
    }

    // The engine's door has no leaf mesh of its own: give each the leaf a content door
    // class would (220 wide, 240 high, hanging from the hinge toward -Y).
    // Called again after a rebuild: its new doors and chests get theirs too.
    void GiveDoorsLeaves()
    {
        if (!LeafMesh)
        {
            LeafMesh = NewObject<UStaticMesh>(World);
            LeafMesh->Parts = {{EMeshPartKind::Box, FVector(-5, -220, 0), FVector(5, 0, 240), 1, 0}};
            ASSERT_TRUE(LeafMesh->Build());
        }
        for (TActorIterator<AQuarnDoor> It(World); It; ++It)
        {
            if (!It->Leaf->GetStaticMesh())
            {
                It->Leaf->SetStaticMesh(LeafMesh);
            }
        }
        // Nor has the chest a body or lid: a box, and a lid from the hinge forward, so
        // that the chest can be bumped into and focused.
        if (!BodyMesh)
        {
            BodyMesh = NewObject<UStaticMesh>(World);
            BodyMesh->Parts = {{EMeshPartKind::Box, FVector(-31, -22, 0), FVector(31, 22, 46), 1, 0}};
            LidMesh = NewObject<UStaticMesh>(World);
            LidMesh->Parts = {{EMeshPartKind::Box, FVector(0, -22, 0), FVector(62, 22, 6), 1, 0}};
            ASSERT_TRUE(BodyMesh->Build());
            ASSERT_TRUE(LidMesh->Build());
        }
        for (TActorIterator<AQuarnChest> It(World); It; ++It)
        {
            if (!It->Body->GetStaticMesh())
            {
                It->Body->SetStaticMesh(BodyMesh);
                It->Lid->SetStaticMesh(LidMesh);
            }
        }
    }

    // Frames until Done, rebuilt doors and chests given their meshes as they appear.
    bool PumpWalk(const std::function<bool()>& Done, int32 MaxFrames)
    {
        return PumpUntil(
            [&]
            {
                GiveDoorsLeaves();
                return Done();
            },
            MaxFrames, Dt);
    }
    bool PumpToEnd(int32 MaxFrames = 40000)
    {
        return PumpWalk([this] { return Result().find("QUARN_HARNESS done") != FString::npos; }, MaxFrames);
    }

    FString Result() const { return ReadFile(ResultPath()); }
    std::vector<FString> Lines() const { return SplitLines(Result()); }
    FString LineOf(const FString& Name) const
    {
        for (const FString& Line : Lines())
        {
            if (Line.find(" " + Name + " ") != FString::npos)
            {
                return Line;
            }
        }
        return FString();
    }

    UQuarnTheme* Crypt = nullptr;
    TSubclassOf<AActor> OldBossRoomClass;
    TSubclassOf<AActor> OldTreasureClass;
    FString OldSavedDir;
    UQuarnShotSubsystem* Shot = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    AQuarnExampleHUD* Hud = nullptr;
    UStaticMesh* LeafMesh = nullptr;
    UStaticMesh* BodyMesh = nullptr;
    UStaticMesh* LidMesh = nullptr;
};

TEST_F(QuarnShotWalk, AWalkReachesItsRoomsKeysLocksAndGoalInOrder)
{
    StartWalk("-QuarnWalk");
    ASSERT_TRUE(PumpToEnd()) << Result();
    std::vector<FString> Gists;
    for (const FString& Line : Lines())
    {
        Gists.push_back(Gist(Line));
    }
    // The locked door is tried first and refuses, then its key, the lock, the chest and
    // the exit; every room was entered on the way, so no room sweep is needed.
    const std::vector<FString> Expected = {
        "QUARN_WALK start of walk 0",
        "PASS walk0_objectives_start_open",
        "leg try locked door 5 without its key",
        "PASS walk0_locked_prompt",
        "PASS walk0_locked_refuses",
        "leg get key 0",
        "QUARN_WALK key picked up",
        "leg unlock door 5",
        "PASS walk0_unlock_prompt",
        "PASS walk0_door_unlocked",
        "QUARN_WALK door unlocked",
        "leg open chest",
        "QUARN_WALK chest opened",
        "PASS walk0_chest_lid_up",
        "leg reach the exit portal",
        "QUARN_WALK exit reached",
        "PASS walk0_explore_ticks",
        "PASS walk0_every_room_walked",
        "PASS walk0_keys_tick",
        "PASS walk0_locks_tick",
        "PASS walk0_treasure_ticks",
        "PASS walk0_goal_ticks",
        "PASS walk0_all_floors_walked",
        "PASS walk0_no_trap",
        "PASS walk0_never_stuck",
        "QUARN_WALK end of walk 0",
        "QUARN_HARNESS done passed=15 failed=0",
    };
    EXPECT_THAT(Gists, ElementsAreArray(Expected)) << Result();

    const FString Described = UQuarnShotSubsystem::DescribeDungeon(Dungeon);
    EXPECT_EQ(Lines().front(), "QUARN_WALK start of walk 0: " + Described);
    EXPECT_EQ(LineOf("walk0_locked_prompt"), "QUARN_CHECK PASS walk0_locked_prompt prompt='Locked - find the key'");
    EXPECT_EQ(LineOf("walk0_unlock_prompt"), "QUARN_CHECK PASS walk0_unlock_prompt prompt='Unlock'");
    EXPECT_EQ(LineOf("walk0_door_unlocked"), "QUARN_CHECK PASS walk0_door_unlocked lock=0");
    EXPECT_EQ(LineOf("walk0_every_room_walked"), "QUARN_CHECK PASS walk0_every_room_walked unvisited:");
    EXPECT_EQ(LineOf("walk0_explore_ticks"), Printf("QUARN_CHECK PASS walk0_explore_ticks visited=%d of %d",
                                                    static_cast<int32>(Dungeon->Layout.Rooms.size()),
                                                    static_cast<int32>(Dungeon->Layout.Rooms.size())));
    EXPECT_EQ(LineOf("walk0_keys_tick"), "QUARN_CHECK PASS walk0_keys_tick keys=1 locks=1");
    EXPECT_EQ(LineOf("walk0_treasure_ticks"), "QUARN_CHECK PASS walk0_treasure_ticks treasure rooms=1 found=1");
    // Walking, not running (walk 0 without "WalkRun"): three doors opened, nothing in
    // the way.
    EXPECT_THAT(LineOf("walk0_no_trap"),
                HasSubstr("stuck moments=0 door bumps=0 wisp holds=0 partial paths=0 doors opened=3 flashes=0 "));
    EXPECT_EQ(Lines()[Lines().size() - 2], "QUARN_WALK end of walk 0: " + Described);
    EXPECT_TRUE(Hud->bGoalReached);
    EXPECT_TRUE(IsEngineExitRequested());
}
} // namespace

namespace
{
TEST_F(QuarnShotWalk, TheTimeLimitEndsTheRunWithTheWalkUnderWay)
{
    // The setup waits 1.2 s before the walk starts: the limit strikes first, with no
    // leg under way and no end-of-walk checks.
    StartWalk("-QuarnWalk -WalkMaxSeconds=0.5");
    ASSERT_TRUE(PumpToEnd(100));
    EXPECT_EQ(Result(), "QUARN_CHECK FAIL walk_timeout walk 0, \r\nQUARN_HARNESS done passed=0 failed=1\r\n");
}

TEST_F(QuarnShotWalk, ThePlanGivesOneWalkPerPieceAndOddWalksRun)
{
    // Empty pieces are dropped: two walks, each on seed 5 after its own rebuild.
    StartWalk("-QuarnWalk -WalkPlan=+s5++s5+ -WalkMaxSeconds=400");
    const auto Started = [this](int32 Walk)
    { return Result().find(Printf("QUARN_WALK start of walk %d:", Walk)) != FString::npos; };
    ASSERT_TRUE(PumpWalk([&] { return Started(0); }, 2000)) << Result();
    EXPECT_EQ(Dungeon->Seed, 5);
    EXPECT_EQ(Shot->HeldKeyCounts.count(EKeys::LeftShift), 0u);
    ASSERT_TRUE(PumpWalk([&] { return Started(1); }, 20000)) << Result();
    EXPECT_EQ(Shot->HeldKeyCounts.count(EKeys::LeftShift), 1u);
    ASSERT_TRUE(PumpToEnd()) << Result();

    std::vector<FString> Walks;
    for (const FString& Line : Lines())
    {
        if (Line.rfind("QUARN_WALK start", 0) == 0 || Line.rfind("QUARN_WALK end", 0) == 0)
        {
            Walks.push_back(Gist(Line) + ": " + Line.substr(Line.find("seed="), 7));
        }
    }
    EXPECT_THAT(Walks, ElementsAreArray(std::vector<FString>{
                           "QUARN_WALK start of walk 0: seed=5 ", "QUARN_WALK end of walk 0: seed=5 ",
                           "QUARN_WALK start of walk 1: seed=5 ", "QUARN_WALK end of walk 1: seed=5 "}))
        << Result();
    EXPECT_EQ(Shot->HeldKeyCounts.count(EKeys::LeftShift), 0u);
    // Both walks achieve everything; the rebuild before walk 1 gave the keys back.
    EXPECT_EQ(Lines().back(), "QUARN_HARNESS done passed=30 failed=0") << Result();
    // Walk 1 ran: it took less time for the same layout.
    const auto Seconds = [this](int32 Walk)
    {
        const FString Line = LineOf(Printf("walk%d_no_trap", Walk));
        return std::stoi(Line.substr(Line.find("seconds=") + 8));
    };
    EXPECT_LT(Seconds(1), Seconds(0));
}

TEST_F(QuarnShotWalk, ADoorThatNeverPromptsFailsAndEndsTheWalk)
{
    StartWalk("-QuarnWalk");
    // The first leg is the locked door; without a leaf nothing of it is in reach of the
    // pawn's focus, so its prompt never shows.
    AQuarnDoor* Locked = nullptr;
    for (TActorIterator<AQuarnDoor> It(World); It; ++It)
    {
        Locked = It->LockId == 0 ? *It : Locked;
    }
    ASSERT_NE(Locked, nullptr);
    Locked->Leaf->SetStaticMesh(nullptr);
    ASSERT_TRUE(PumpUntil([this] { return Result().find("QUARN_HARNESS done") != FString::npos; }, 40000, Dt));

    const FString Prompt = LineOf("walk0_door_prompt");
    EXPECT_EQ(Prompt.rfind(Printf("QUARN_CHECK FAIL walk0_door_prompt no prompt at door %s, focus=None, at X=",
                                  Locked->GetActorLocation().ToString().c_str()),
                           0),
              0u)
        << Prompt;
    EXPECT_THAT(Prompt, HasSubstr(", on 'try locked door "));
    // The walk ends there, failed; the run goes on to its summary.
    EXPECT_EQ(LineOf("walk0_locked_prompt"), "");
    EXPECT_THAT(LineOf("walk0_no_trap"), HasSubstr("QUARN_CHECK FAIL walk0_no_trap "));
    EXPECT_THAT(LineOf("walk0_keys_tick"), "QUARN_CHECK FAIL walk0_keys_tick keys=0 locks=1");
    EXPECT_THAT(Result(), HasSubstr("QUARN_WALK end of walk 0: "));
}

TEST_F(QuarnShotWalk, KeysHeldBeforeTheWalkFailItsObjectivesCheck)
{
    StartWalk("-QuarnWalk -WalkMaxSeconds=2 -WalkDump");
    // As a loaded game would have it.
    Dungeon->CollectedKeys = {0};
    ASSERT_TRUE(PumpToEnd(200));
    EXPECT_EQ(LineOf("walk0_objectives_start_open"), "QUARN_CHECK FAIL walk0_objectives_start_open ");
    // The dump: every room and doorway of the layout, in order.
    const FQuarnLayout& Layout = Dungeon->Layout;
    const FQuarnRoom& Room = Layout.Rooms[0];
    EXPECT_THAT(Result(), HasSubstr(Printf("\r\nQUARN_DUMP room 0 floor %d span %d min (%d %d) max (%d %d) role %d "
                                           "template -1 turn 0 origin (0 0)\r\n",
                                           Room.Floor, Room.FloorSpan, Room.Min.X, Room.Min.Y, Room.Max.X,
                                           Room.Max.Y, static_cast<int32>(Room.Role))));
    int32 DumpLines = 0;
    for (const FString& Line : Lines())
    {
        DumpLines += Line.rfind("QUARN_DUMP ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(DumpLines, static_cast<int32>(Layout.Rooms.size() + Layout.Doors.size()));
}

TEST_F(QuarnShotWalk, TheOverviewCutLeftOnAnotherFloorFailsOncePerRun)
{
    StartWalk("-QuarnWalk -WalkOverview -WalkRun -WalkMaxSeconds=8");
    AQuarnExampleCharacter* Character = Cast<AQuarnExampleCharacter>(World->GetFirstPlayerController()->GetPawn());
    ASSERT_NE(Character, nullptr);
    // The walk starts with Tab (the overview, cut at the pawn's floor 0) and LeftShift
    // held even though walk 0 would walk.
    ASSERT_TRUE(PumpWalk([&] { return Character->bOverview; }, 100)) << Result();
    EXPECT_EQ(Dungeon->HideAboveFloor, 0);
    EXPECT_EQ(Shot->HeldKeyCounts.count(EKeys::LeftShift), 1u);
    // The cut moves away from the pawn's floor and stays there.
    Dungeon->HideAboveFloor = 2;
    ASSERT_TRUE(PumpToEnd(400));
    int32 Reports = 0;
    for (const FString& Line : Lines())
    {
        Reports += Line.find("overview_follows_floor") != FString::npos ? 1 : 0;
    }
    EXPECT_EQ(Reports, 1) << Result();
    EXPECT_EQ(LineOf("walk0_overview_follows_floor"), "QUARN_CHECK FAIL walk0_overview_follows_floor cut=2 floor=0");
    EXPECT_THAT(Lines().back(), HasSubstr(" failed=2")) << Result();
    EXPECT_THAT(LineOf("walk_timeout"), HasSubstr("QUARN_CHECK FAIL walk_timeout walk 0, "));
}

// The leg walker alone, on a floor with a wall built across the way to the waypoint and
// no navigation mesh (the pawn steers straight at it).
class QuarnShotWalkStuck : public FHarnessPlayTest
{
protected:
    void StartStuck()
    {
        Shot = CreateGame("-NoMode -QuarnResult=" + ResultPath());
        ASSERT_NE(Shot, nullptr);
        AddFloor();
        AddBlock(FVector(200, -1500, 0), FVector(240, 1500, 300));
        ASSERT_NE(AddBuiltDungeon(), nullptr);
        BeginPlay(AQuarnExampleCharacter::StaticClass());
        Character = Cast<AQuarnExampleCharacter>(Pawn);
        ASSERT_NE(Character, nullptr);

        Walk.Phase = EQuarnWalkPhase::Walk;
        Walk.Kind = EQuarnWalkGoal::WalkRoom;
        Walk.Label = "walk through room 9";
        Walk.TargetRegion = 9;
        Walk.Waypoints = {{FVector(900, 0, 95), nullptr}};
        Walk.LastProgressLocation = Pawn->GetActorLocation();
        Shot->ReportPartialPath(Walk, Pawn);
    }

    // One frame of the walk mode's leg: taps of the last frame end, the phase clock
    // grows, the leg acts, then the engine runs the frame.
    void Step()
    {
        Shot->ReleaseHeldKeys(Player);
        Walk.PhaseTime += Dt;
        Shot->TickWalkLeg(Walk, Shot->LookUpFrame(), Character, Dt);
        Frame(Dt);
    }

    FString Result() const { return ReadFile(ResultPath()); }

    UQuarnShotSubsystem* Shot = nullptr;
    AQuarnExampleCharacter* Character = nullptr;
    FQuarnWalkState Walk;
};

TEST_F(QuarnShotWalkStuck, AWallIsFiveStuckMomentsThenTheRoomIsGivenUp)
{
    StartStuck();
    // Without a path the waypoint itself is the one path point.
    ASSERT_EQ(Walk.NavPoints.size(), 1u);
    EXPECT_EQ(Walk.NavIndex, 0);

    int32 BackOffs = 0;
    EQuarnWalkPhase Last = Walk.Phase;
    for (int32 I = 0; I < 2000 && Walk.Phase != EQuarnWalkPhase::Plan; ++I)
    {
        Step();
        if (Walk.Phase == EQuarnWalkPhase::BackOff && Last != EQuarnWalkPhase::BackOff)
        {
            ++BackOffs;
            // Backing off: S, and the side alternates with each back-off.
            Step();
            EXPECT_TRUE(Player->IsInputKeyDown(EKeys::S));
            EXPECT_EQ(Player->IsInputKeyDown(EKeys::D), Walk.UnstickCount % 2 == 1);
            EXPECT_EQ(Player->IsInputKeyDown(EKeys::A), Walk.UnstickCount % 2 == 0);
        }
        Last = Walk.Phase;
    }
    ASSERT_EQ(Walk.Phase, EQuarnWalkPhase::Plan) << Result();
    // The fifth moment traps instead of backing off.
    EXPECT_EQ(BackOffs, 4);
    EXPECT_EQ(Walk.UnstickCount, 4);
    EXPECT_EQ(Walk.StuckMoments, 5);
    EXPECT_EQ(Walk.StuckCount, 0);
    EXPECT_EQ(Walk.Kind, EQuarnWalkGoal::None);
    EXPECT_EQ(Walk.GivenUpRooms, (std::set<int32>{9}));
    EXPECT_TRUE(Walk.bWalkFailed);
    // The pawn never got past the wall.
    EXPECT_LT(Pawn->GetActorLocation().X, 200.0f);

    const std::vector<FString> Lines = [&]
    {
        std::vector<FString> Out;
        const FString Text = Result();
        std::size_t Start = 0;
        while (Start < Text.size())
        {
            const std::size_t End = Text.find("\r\n", Start);
            Out.push_back(Text.substr(Start, End - Start));
            Start = End + 2;
        }
        return Out;
    }();
    ASSERT_EQ(Lines.size(), 6u) << Result();
    for (int32 I = 0; I < 5; ++I)
    {
        EXPECT_EQ(Lines[I].rfind(Printf("QUARN_WALK STUCK %d at V(X=", I + 1), 0), 0u) << Lines[I];
        // The wall is what the probe meets: its actor, its component and the block mesh.
        EXPECT_THAT(Lines[I], HasSubstr(" on 'walk through room 9', goal V(X=900.00, Z=95.00), blocked by "));
        EXPECT_THAT(Lines[I], HasSubstr(" / StaticMeshComponent"));
        EXPECT_THAT(Lines[I], HasSubstr(" / " + Cube->GetName() + ", seed="));
    }
    EXPECT_EQ(Lines[5].rfind("QUARN_CHECK FAIL walk0_trapped at V(X=", 0), 0u) << Lines[5];
    EXPECT_THAT(Lines[5], HasSubstr(" on 'walk through room 9'"));
}
} // namespace
