// The harness frame: mode selection, the tick's registration and removal, check and
// result lines, the result file, the built counter, the dungeon summary, the theme
// table and the animation step helper.

#include "HarnessTestSupport.h"

#include "Core/CommandLine.h"
#include "Core/Ticker.h"
#include "Object/Content.h"
#include "Props/QuarnTheme.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace
{
using ::testing::IsNull;
using ::testing::NotNull;

// ---------------------------------------------------------------------------------
// Mode selection

struct FModeCase
{
    // Given to SelectMode as plain text; these tests start no game and leave the process's command
    // line alone.
    const char* CommandLine;
    // Compared with the row's TickName by content, not by address.
    const char* Tick; // null: no mode
};

// SelectMode is static and works on the text alone, so every rule of the switch parsing can be
// tested as one row here.
TEST(QuarnShotModes, TheFirstRowWhoseSwitchStandsOnTheCommandLineWins)
{
    // The dash may be a "/" and case does not matter. With two switches the table decides:
    // QuarnWalk is row 10 and QuarnChecks row 11, so "-QuarnChecks -QuarnWalk" gives TickWalk. A
    // switch with a value, such as "-QuarnPerf=1", is not that switch.
    const FModeCase Cases[] = {
        {"-QuarnPerf", "TickPerf"},
        {"/Example/Map -nullrender -QuarnPerf -FixedDeltaTime=0.05", "TickPerf"},
        {"/quarnperf", "TickPerf"},
        // Two switches: the earlier row of the table, not the earlier word.
        {"-QuarnShots -QuarnMarketing", "TickMarketing"},
        {"-QuarnChecks -QuarnWalk", "TickWalk"},
        {"-QuarnPerf -QuarnNetServer", "TickPerf"},
        // Whole words only.
        {"-QuarnAnimCompare", "TickAnimCompare"},
        {"-QuarnAnim", "TickAnimChecks"},
        {"-QuarnAnim -QuarnAnimCompare", "TickAnimCompare"},
        {"-QuarnPerfX", nullptr},
        {"-QuarnPerf=1", nullptr},
        // Both network switches run the one network tick.
        {"-QuarnNetServer -listen", "TickNet"},
        {"-QuarnNetClient -connect=127.0.0.1:7777", "TickNet"},
        // Not switches: no dash, or inside another option's value.
        {"QuarnPerf", nullptr},
        {"-QuarnResult=-QuarnPerf", nullptr},
        {"-ShotPrefix=\"a -QuarnWalk\"", nullptr},
        {"", nullptr},
    };
    for (const FModeCase& Case : Cases)
    {
        SCOPED_TRACE(Case.CommandLine);
        const FQuarnHarnessMode* Mode = UQuarnShotSubsystem::SelectMode(Case.CommandLine);
        // Rows without a mode end here, since there is no TickName to compare.
        if (!Case.Tick)
        {
            EXPECT_THAT(Mode, IsNull());
            continue;
        }
        ASSERT_THAT(Mode, NotNull());
        EXPECT_STREQ(Mode->TickName, Case.Tick);
    }
}

// The order is part of the behaviour, as the first matching row wins. Moving a row changes which
// mode runs when two switches are given, so a new mode needs its place chosen and this list
// updated.
TEST(QuarnShotModes, TheTableHoldsThirteenRowsInTestOrder)
{
    const std::vector<FQuarnHarnessMode>& Table = UQuarnShotSubsystem::GetModeTable();
    std::vector<FString> Switches;
    for (const FQuarnHarnessMode& Mode : Table)
    {
        // Joins a row's two switches with "|" so that each row is one string. OtherSwitch is null
        // in rows with a single switch and must be tested before it is appended.
        Switches.push_back(Mode.OtherSwitch ? FString(Mode.Switch) + "|" + Mode.OtherSwitch : FString(Mode.Switch));
    }
    // Checks the number of rows and their order at once.
    EXPECT_THAT(Switches, ::testing::ElementsAre("QuarnMarketing", "QuarnShots", "QuarnKeys", "QuarnViewChecks",
                                                 "QuarnDoors", "QuarnCloseups", "QuarnHudShots", "QuarnAnimCompare",
                                                 "QuarnAnim", "QuarnWalk", "QuarnChecks", "QuarnPerf",
                                                 "QuarnNetServer|QuarnNetClient"));
}

// ---------------------------------------------------------------------------------
// Start and stop

using QuarnShotFrame = FHarnessTest;

// The command line holds options but no mode switch, so the subsystem exists and has read its
// prefix, yet adds nothing to the ticker.
TEST_F(QuarnShotFrame, WithoutAModeSwitchNothingIsRegistered)
{
    // The core ticker is shared by the whole process, so counts are compared with the one before
    // the start and not with zero.
    const int32 Before = FTicker::GetCoreTicker().GetNumTickers();
    UQuarnShotSubsystem* Shot = StartGame("-nullrender -ShotPrefix=\"run 1\" -QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    EXPECT_EQ(FTicker::GetCoreTicker().GetNumTickers(), Before);
    EXPECT_FALSE(Shot->TickerHandle.IsValid());
    // The prefix is read with or without a mode.
    EXPECT_EQ(Shot->ShotPrefix, "run 1");
    Frame(0.1f);
    EXPECT_FALSE(IsEngineExitRequested());
    // Naming a result file does not create it; that takes a first written line.
    EXPECT_FALSE(std::filesystem::exists(ResultPath()));
}

// Follows the tick from registration to removal: one entry more after the start, time adding up
// over two frames, and the old count again after Shutdown.
TEST_F(QuarnShotFrame, AModeRegistersOneTickThatDeinitializeRemoves)
{
    const int32 Before = FTicker::GetCoreTicker().GetNumTickers();
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf");
    ASSERT_THAT(Shot, NotNull());
    EXPECT_TRUE(Shot->ShotPrefix.empty());
    EXPECT_EQ(FTicker::GetCoreTicker().GetNumTickers(), Before + 1);
    ASSERT_TRUE(Shot->TickerHandle.IsValid());
    EXPECT_TRUE(FTicker::GetCoreTicker().HasTicker(Shot->TickerHandle));

    // The tick runs from the next ticker pass on.
    Frame(0.25f);
    Frame(0.25f);
    // Two frames of 0.25 s give exactly 0.5: starting the game adds no time, and no frame is
    // counted twice.
    EXPECT_FLOAT_EQ(Shot->Elapsed, 0.5f);

    // Copied before Shutdown, so the check afterwards does not rely on what the subsystem does
    // with its own handle.
    const FDelegateHandle Handle = Shot->TickerHandle;
    Instance->Shutdown();
    EXPECT_FALSE(FTicker::GetCoreTicker().HasTicker(Handle));
    EXPECT_EQ(FTicker::GetCoreTicker().GetNumTickers(), Before);
    // A run cut short writes no summary and asks for no quit.
    EXPECT_FALSE(IsEngineExitRequested());
}

// Shutdown is not called before the frame, so the entry is still registered when the pass begins.
// The ticker itself has to notice the dead object and drop the entry.
TEST_F(QuarnShotFrame, TheTickOfADestroyedSubsystemIsDroppedUnrun)
{
    const int32 Before = FTicker::GetCoreTicker().GetNumTickers();
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf");
    ASSERT_THAT(Shot, NotNull());
    Shot->MarkPendingKill();
    Frame(0.1f);
    EXPECT_EQ(FTicker::GetCoreTicker().GetNumTickers(), Before);
}

// Selecting the mode succeeds and the start goes through; the failure is reported by the first
// tick. That is why no exit is requested before the frame and one is after it.
TEST_F(QuarnShotFrame, AModeNotInTheProgramFailsAndFinishesOnItsFirstTick)
{
    const int32 Before = FTicker::GetCoreTicker().GetNumTickers();
    UQuarnShotSubsystem* Shot = StartGame("-QuarnNetServer -QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    EXPECT_FALSE(IsEngineExitRequested());
    Frame(0.1f);
    // The missing mode counts as one failed check with the switch name as its detail, so the
    // summary reads failed=1 and whoever reads the file sees the reason.
    EXPECT_EQ(ReadFile(ResultPath()),
              "QUARN_CHECK FAIL mode_unavailable QuarnNetServer\r\nQUARN_HARNESS done passed=0 failed=1\r\n");
    EXPECT_TRUE(IsEngineExitRequested());
    // Finishing also takes the tick off the ticker, without waiting for the game to shut down.
    EXPECT_EQ(FTicker::GetCoreTicker().GetNumTickers(), Before);
}

// ---------------------------------------------------------------------------------
// Check lines and the result file

struct FCheckCase
{
    const char* Name;
    // Decides between PASS and FAIL and which counter goes up. It has no part in what ReportCheck
    // returns.
    bool bPassed;
    const char* Detail;
    // The expected line without its line ending; the test appends that.
    const char* Line;
};

// No mode switch is given: reporting checks needs only the result option, not a running mode.
TEST_F(QuarnShotFrame, CheckLinesCountAndKeepTheirBlanks)
{
    UQuarnShotSubsystem* Shot = StartGame("-QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    const FCheckCase Cases[] = {
        {"built", true, "rooms=12 floors=1 hash=-5", "QUARN_CHECK PASS built rooms=12 floors=1 hash=-5"},
        {"walk2_reached_target", false, "dist=310 in 40 s", "QUARN_CHECK FAIL walk2_reached_target dist=310 in 40 s"},
        // An empty detail leaves a blank after the name; an empty name two blanks.
        {"save_slot", true, "", "QUARN_CHECK PASS save_slot "},
        {"", false, "x", "QUARN_CHECK FAIL  x"},
        // Percent signs in a detail are text, not formats.
        {"load", true, "100% %d", "QUARN_CHECK PASS load 100% %d"},
    };
    FString Expected;
    for (const FCheckCase& Case : Cases)
    {
        // The result tells whether the line was written, not whether the check passed: the second
        // row reports a failure and still returns true.
        EXPECT_TRUE(Shot->ReportCheck(Case.Name, Case.bPassed, Case.Detail));
        Expected += FString(Case.Line) + "\r\n";
    }
    // The rows built, save_slot and load pass; walk2_reached_target and the one with the empty
    // name fail.
    EXPECT_EQ(Shot->Passed, 3);
    EXPECT_EQ(Shot->Failed, 2);
    // Read once at the end, so the comparison covers the order of the lines as well as their text.
    EXPECT_EQ(ReadFile(ResultPath()), Expected);
}

// Counting and writing are separate: with no file to write to, each call returns false, but the
// counters and the quit request work as usual.
TEST_F(QuarnShotFrame, WithoutAResultFileChecksStillCountAndTheGameStillQuits)
{
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf");
    ASSERT_THAT(Shot, NotNull());
    EXPECT_FALSE(Shot->WriteResultLine("QUARN_WALK key picked up"));
    EXPECT_FALSE(Shot->ReportCheck("a", true, ""));
    EXPECT_FALSE(Shot->ReportCheck("b", false, ""));
    // Only the two checks count; the plain line written before them changes neither counter.
    EXPECT_EQ(Shot->Passed, 1);
    EXPECT_EQ(Shot->Failed, 1);
    Shot->FinishHarness();
    EXPECT_TRUE(IsEngineExitRequested());
    // Nothing was put in the scratch folder, not even an empty file by the summary.
    EXPECT_TRUE(std::filesystem::is_empty(Scratch.Path()));
}

// Each pass is a full game with its own subsystem. The second summary says passed=0 failed=1 and
// not passed=1 failed=1, so the counters start afresh while the file keeps growing.
TEST_F(QuarnShotFrame, TwoRunsAppendToOneFileWithCrLfAndNoByteOrderMark)
{
    const FString Path = ResultPath("runs.txt");
    for (int32 Run = 1; Run <= 2; ++Run)
    {
        UQuarnShotSubsystem* Shot = StartGame("-QuarnResult=" + Path);
        ASSERT_THAT(Shot, NotNull());
        Shot->ReportCheck("run", Run == 1, "n=" + std::to_string(Run));
        Shot->FinishHarness();
        EndGame();
    }
    // Compared from the first byte, so a byte order mark at the start, or one added when the file
    // is opened again, would fail here.
    EXPECT_EQ(ReadFile(Path), "QUARN_CHECK PASS run n=1\r\n"
                              "QUARN_HARNESS done passed=1 failed=0\r\n"
                              "QUARN_CHECK FAIL run n=2\r\n"
                              "QUARN_HARNESS done passed=0 failed=1\r\n");
}

// Changes the command line twice under one running subsystem; each line goes where the option
// points at that moment.
TEST_F(QuarnShotFrame, TheResultOptionIsReadForEveryLine)
{
    UQuarnShotSubsystem* Shot = StartGame("-QuarnResult=" + ResultPath("a.txt"));
    ASSERT_THAT(Shot, NotNull());
    EXPECT_TRUE(Shot->WriteResultLine("first"));
    // The quotes are needed because this file name contains a blank, which would otherwise end the
    // value.
    FCommandLine::Set("-QuarnResult=\"" + ResultPath("b c.txt") + "\"");
    EXPECT_TRUE(Shot->WriteResultLine("second"));
    FCommandLine::Set("-nullrender");
    // With the option gone there is no fallback to the path used before: the line is lost, and
    // both files keep their one line.
    EXPECT_FALSE(Shot->WriteResultLine("third"));
    EXPECT_EQ(ReadFile(Scratch.Path() / "a.txt"), "first\r\n");
    EXPECT_EQ(ReadFile(Scratch.Path() / "b c.txt"), "second\r\n");
}

// The three rows fail for different reasons but must look alike from outside: false is returned,
// the check is counted, and the game still quits.
TEST_F(QuarnShotFrame, AResultPathThatIsNoRegularFileLosesTheLineAndTheRunGoesOn)
{
    std::filesystem::create_directories(Scratch.Path() / "folder");
    const FString Cases[] = {
        (Scratch.Path() / "folder").string(),            // a directory
        (Scratch.Path() / "missing" / "r.txt").string(), // a folder that does not exist
        "",                                             // "-QuarnResult=" with no value
    };
    for (const FString& Path : Cases)
    {
        SCOPED_TRACE(Path);
        // For the empty path this becomes "-QuarnResult= -QuarnPerf": the blank ends the value at
        // once, and the next word stays a switch of its own.
        UQuarnShotSubsystem* Shot = StartGame("-QuarnResult=" + Path + " -QuarnPerf");
        ASSERT_THAT(Shot, NotNull());
        EXPECT_FALSE(Shot->ReportCheck("x", false, "y"));
        EXPECT_EQ(Shot->Failed, 1);
        Shot->FinishHarness();
        EXPECT_TRUE(IsEngineExitRequested());
        EndGame();
        // The exit request outlives the game. Left set, it would make the next row's check pass
        // even if that run never asked to quit.
        ResetEngineExitRequest();
    }
    // The harness neither replaces the directory, nor writes into it, nor creates the missing
    // folder on the way to the file.
    EXPECT_TRUE(std::filesystem::is_directory(Scratch.Path() / "folder"));
    EXPECT_TRUE(std::filesystem::is_empty(Scratch.Path() / "folder"));
    EXPECT_FALSE(std::filesystem::exists(Scratch.Path() / "missing"));
}

// ---------------------------------------------------------------------------------
// The built counter

TEST_F(QuarnShotFrame, BuiltEventsCountFromTheFirstDungeonBoundOnly)
{
    UQuarnShotSubsystem* Shot = StartGame("");
    ASSERT_THAT(Shot, NotNull());
    // Generation is off for both dungeons, so the broadcasts made by hand below are the only built
    // events.
    AQuarnDungeon* First = SpawnDungeon([](AQuarnDungeon& D) { D.bGenerateOnBeginPlay = false; });
    AQuarnDungeon* Second = SpawnDungeon([](AQuarnDungeon& D) { D.bGenerateOnBeginPlay = false; });
    ASSERT_THAT(First, NotNull());
    ASSERT_THAT(Second, NotNull());

    // A null dungeon must not use up the one binding: First is still accepted afterwards.
    Shot->BindHarnessBuilt(nullptr);
    EXPECT_FALSE(Shot->bBuiltBound);
    First->OnDungeonBuilt.Broadcast(First);
    EXPECT_EQ(Shot->BuiltCount, 0);

    Shot->BindHarnessBuilt(First);
    EXPECT_TRUE(Shot->bBuiltBound);
    First->OnDungeonBuilt.Broadcast(First);
    First->OnDungeonBuilt.Broadcast(First);
    EXPECT_EQ(Shot->BuiltCount, 2);

    // Bound once in the subsystem's life: neither a second bind nor another dungeon
    // adds a binding.
    Shot->BindHarnessBuilt(First);
    Shot->BindHarnessBuilt(Second);
    // Second adds nothing and First adds one, so 2 becomes 3. A second binding to First would have
    // made it 4.
    Second->OnDungeonBuilt.Broadcast(Second);
    First->OnDungeonBuilt.Broadcast(First);
    EXPECT_EQ(Shot->BuiltCount, 3);
}

// Here the event comes from the dungeon's own generation instead of a broadcast made by the test.
TEST_F(QuarnShotFrame, ARealBuildReachesTheCounter)
{
    UQuarnShotSubsystem* Shot = StartGame("");
    ASSERT_THAT(Shot, NotNull());
    AQuarnDungeon* Dungeon = SpawnDungeon(
        [](AQuarnDungeon& D)
        {
            QuickDungeon(D);
            // Set after QuickDungeon so that it holds whatever that helper chooses. A build during
            // begin play would come before the binding and be missed.
            D.bGenerateOnBeginPlay = false;
        });
    ASSERT_THAT(Dungeon, NotNull());
    Shot->BindHarnessBuilt(Dungeon);
    // The build finishes inside this call, so both results can be checked at once without running
    // frames.
    Dungeon->GenerateWithSeed(77);
    EXPECT_TRUE(Dungeon->bBuilt);
    EXPECT_EQ(Shot->BuiltCount, 1);
}

// ---------------------------------------------------------------------------------
// Looking things up

TEST_F(QuarnShotFrame, LookUpFindsTheWorldTheFirstDungeonThePlayerAndItsPawn)
{
    // The second argument is on because this test needs a player controller with a pawn.
    UQuarnShotSubsystem* Shot = StartGame("", true);
    ASSERT_THAT(Shot, NotNull());
    // A snapshot of pointers, not a live view: Looked keeps what it found here even when the world
    // changes later.
    FQuarnHarnessFrame Looked = Shot->LookUpFrame();
    EXPECT_EQ(Looked.World, World);
    EXPECT_THAT(Looked.Dungeon, IsNull());
    EXPECT_EQ(Shot->FindDungeon(), nullptr);
    ASSERT_THAT(Looked.Controller, NotNull());
    EXPECT_EQ(Looked.Controller, World->GetFirstPlayerController());
    EXPECT_EQ(Looked.Pawn, Looked.Controller->GetPawn());
    EXPECT_THAT(Looked.Pawn, NotNull());

    AQuarnDungeon* First = SpawnDungeon([](AQuarnDungeon& D) { D.bGenerateOnBeginPlay = false; });
    SpawnDungeon([](AQuarnDungeon& D) { D.bGenerateOnBeginPlay = false; });
    // The dungeon spawned later does not take the place of the first.
    EXPECT_EQ(Shot->LookUpFrame().Dungeon, First);
    EXPECT_EQ(Shot->FindDungeon(), First);

    // Afresh every call: a pawn that is gone is not handed out.
    Looked.Pawn->Destroy();
    EXPECT_THAT(Shot->LookUpFrame().Pawn, IsNull());
}

// Each part of the lookup depends on the world, so without one every pointer in the frame has to
// come back null rather than be read through.
TEST_F(QuarnShotFrame, NothingIsFoundWithoutAWorld)
{
    UQuarnShotSubsystem* Shot = StartGame("");
    ASSERT_THAT(Shot, NotNull());
    // Detaches the world from the game instance only. The fixture still holds it and hands it back
    // at the end, before its own teardown.
    Instance->SetWorld(nullptr);
    const FQuarnHarnessFrame Looked = Shot->LookUpFrame();
    EXPECT_THAT(Looked.World, IsNull());
    EXPECT_THAT(Looked.Dungeon, IsNull());
    EXPECT_THAT(Looked.Controller, IsNull());
    EXPECT_THAT(Shot->FindDungeon(), IsNull());
    // Finishing without a world still asks the engine to quit.
    Shot->FinishHarness();
    EXPECT_TRUE(IsEngineExitRequested());
    Instance->SetWorld(World);
}

// ---------------------------------------------------------------------------------
// The dungeon summary

TEST_F(QuarnShotFrame, TheSummaryDescribesTheWorkingLayoutWithTheDungeonsOwnSettings)
{
    // The subsystem is not needed, as DescribeDungeon is static; the call only sets up the game to
    // spawn the dungeon in.
    StartGame("");
    // Without generation, the layout filled in by hand below stays as it is.
    AQuarnDungeon* Dungeon = SpawnDungeon([](AQuarnDungeon& D) { D.bGenerateOnBeginPlay = false; });
    ASSERT_THAT(Dungeon, NotNull());
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>("/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test");
    ASSERT_THAT(Theme, NotNull());

    // Floors, rooms, doors and locks get four different numbers, so two swapped fields in the text
    // would show.
    Dungeon->Layout.Seed = -42;
    Dungeon->Layout.Floors = 2;
    Dungeon->Layout.Rooms.resize(3);
    Dungeon->Layout.Doors.resize(4);
    Dungeon->Layout.LockCount = 1;
    // The replicated state is not what is described.
    Dungeon->NetState.Seed = 9;
    // Seed 9 and the theme set here must not show up: every row expects seed=-42, and two of them
    // expect theme=none.
    Dungeon->NetState.Revision = 3;
    Dungeon->NetState.Theme = Theme;

    struct FCase
    {
        EQuarnMode Mode;
        EQuarnLayoutStyle Style;
        UQuarnTheme* Theme;
        const char* Text;
    };
    // The mode is written as a word but the style as the number of its enumerator, so reordering
    // EQuarnLayoutStyle changes this text.
    const FCase Cases[] = {
        {EQuarnMode::Kit, EQuarnLayoutStyle::Scatter, nullptr,
         "seed=-42 theme=none mode=kit style=0 floors=2 rooms=3 doors=4 locks=1"},
        {EQuarnMode::Kit, EQuarnLayoutStyle::Caves, Theme,
         "seed=-42 theme=DA_Quarn_Theme_Test mode=kit style=2 floors=2 rooms=3 doors=4 locks=1"},
        {EQuarnMode::RoomTemplates, EQuarnLayoutStyle::BSP, nullptr,
         "seed=-42 theme=none mode=templates style=1 floors=2 rooms=3 doors=4 locks=1"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        Dungeon->Settings.Mode = Case.Mode;
        Dungeon->Settings.Style = Case.Style;
        Dungeon->Theme = Case.Theme;
        EXPECT_EQ(UQuarnShotSubsystem::DescribeDungeon(Dungeon), Case.Text);
    }
    // No dungeon gives an empty string, not a line with empty fields.
    EXPECT_EQ(UQuarnShotSubsystem::DescribeDungeon(nullptr), "");
}

// ---------------------------------------------------------------------------------
// The theme table

TEST_F(QuarnShotFrame, ThemesLoadByIndexModuloFourAndAMissingOneIsNull)
{
    // Stand-in themes at the table's paths; the Cave theme is left out.
    FScratchDir Content;
    // Three of the table's four themes; index 3 has a row in the table but no file behind it.
    const char* Files[] = {"Crypt/DA_Quarn_Theme_Crypt", "Mine/DA_Quarn_Theme_Mine",
                           "Bunker/DA_Quarn_Theme_Bunker"};
    for (const char* File : Files)
    {
        Content.Write(FString("QuarnDungeon/Themes/") + File + ".json",
                      "{\"Class\": \"/Script/QuarnDungeon.QuarnTheme\"}");
    }
    // The content root holds for the whole process, so the test sets it back when it is done.
    SetContentRoot(Content.Path().string());
    FLogCapture Log;

    // The index wraps in both directions: 5 is 1 and 8 is 0, while 3 and 7 both hit the missing
    // theme. For -3 the C++ remainder by 4 is -3, which has to be shifted by 4 to give row 1.
    const std::pair<int32, const char*> Cases[] = {
        {0, "DA_Quarn_Theme_Crypt"}, {1, "DA_Quarn_Theme_Mine"},  {2, "DA_Quarn_Theme_Bunker"},
        {3, nullptr},                {5, "DA_Quarn_Theme_Mine"},  {6, "DA_Quarn_Theme_Bunker"},
        {7, nullptr},                {8, "DA_Quarn_Theme_Crypt"}, {-3, "DA_Quarn_Theme_Mine"},
    };
    for (const auto& [Index, Name] : Cases)
    {
        SCOPED_TRACE(Index);
        UQuarnTheme* Theme = UQuarnShotSubsystem::LoadThemeByIndex(Index);
        if (!Name)
        {
            EXPECT_THAT(Theme, IsNull());
            continue;
        }
        ASSERT_THAT(Theme, NotNull());
        EXPECT_EQ(Theme->GetName(), Name);
    }
    // Loaded once, found afterwards.
    EXPECT_EQ(UQuarnShotSubsystem::LoadThemeByIndex(1), UQuarnShotSubsystem::LoadThemeByIndex(5));
    // A missing theme is an answer, not a message.
    EXPECT_TRUE(Log.Messages.empty());

    const std::vector<FQuarnThemeEntry>& Table = UQuarnShotSubsystem::GetThemeTable();
    // An assertion, because the lines below index up to row 3.
    ASSERT_EQ(Table.size(), 4u);
    EXPECT_STREQ(Table[3].Path, "/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave");
    EXPECT_STREQ(Table[0].ShortName, "crypt");
    EXPECT_STREQ(Table[1].ShortName, "mine");
    EXPECT_STREQ(Table[2].ShortName, "bunker");
    EXPECT_STREQ(Table[3].ShortName, "cave");
    // Back to the content folder of the build, from which other tests load their assets.
    SetContentRoot(QUARN_CONTENT_DIR);
}

// ---------------------------------------------------------------------------------
// The animation step helper

TEST_F(QuarnShotFrame, TheAnimationStepHelperResetsTheStepState)
{
    UQuarnShotSubsystem* Shot = StartGame("");
    ASSERT_THAT(Shot, NotNull());
    // Each field gets a value the reset would not produce, so one that is left alone is noticed.
    Shot->Step = 4;
    Shot->StepTime = 2.5f;
    Shot->StepMax = 7.0f;
    Shot->StepMin = -7.0f;
    Shot->Samples.assign(50, 1.0f);
    // At least 50 after the assign; taken from the vector because the exact number is up to the
    // library.
    const std::size_t Capacity = Shot->Samples.capacity();
    Shot->NextAnimCheckStep();
    EXPECT_EQ(Shot->Step, 5);
    EXPECT_EQ(Shot->StepTime, 0.0f);
    // The extremes start the wrong way round, maximum at -1000 and minimum at 1000, so that the
    // first sample between them can replace both.
    EXPECT_EQ(Shot->StepMax, -1000.0f);
    EXPECT_EQ(Shot->StepMin, 1000.0f);
    EXPECT_TRUE(Shot->Samples.empty());
    // The samples are cleared but their memory is kept, so the next step can fill the vector again
    // without allocating.
    EXPECT_EQ(Shot->Samples.capacity(), Capacity);
}
} // namespace
