// The view-checks mode on a headless world with the example character and a kit
// dungeon that builds at once, frame by frame at 64 frames a second. The character's
// requests regenerate the dungeon the way the example game's do (reroll, next theme,
// next layout preset, floors 1 -> 2 -> 3 -> 1), so every tapped key starts a rebuild.
// Some runs break an invariant on purpose between two frames and expect its check
// to fail.

#include "HarnessPlayFixture.h"
#include "PoolGate.h"

#include "Core/Format.h"
#include "Core/ThreadPool.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/Camera.h"
#include "Object/Content.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnTheme.h"
#include "World/PrimitiveComponent.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The example character with the example game's request bodies.
class AQuarnViewChecksCharacter : public AQuarnExampleCharacter
{
    QUARN_CLASS(AQuarnViewChecksCharacter, AQuarnExampleCharacter)
public:
    // Counts the calls of the four request bodies below, so a test can tell how many tapped keys
    // reached the character.
    int32 Requests = 0;

protected:
    void ServerCycleFloors_Implementation() override
    {
        ++Requests;
        AQuarnDungeon* Dungeon = GetDungeon();
        // Wraps 1 -> 2 -> 3 -> 1: for 3, (0 + 3) % 3 + 1 = 1. The inner + 3 keeps a negative count
        // in range, since % keeps the sign: -1 gives (-1 + 3) % 3 + 1 = 3. The new count takes
        // effect with the Generate call after it.
        Dungeon->Settings.Floors = (Dungeon->Settings.Floors % 3 + 3) % 3 + 1;
        Dungeon->Generate();
    }
    void ServerCycleLayout_Implementation() override
    {
        ++Requests;
        AQuarnDungeon* Dungeon = GetDungeon();
        // The 1 is added before the cast, so an index of -1 would become 0 and not a huge unsigned
        // number. With the three layouts of RunViewChecks, index 2 wraps to 0. Layouts must not be
        // empty, as the modulo would divide by zero.
        const FQuarnExampleLayout& Preset = Layouts[static_cast<std::size_t>(GetLayoutIndex() + 1) % Layouts.size()];
        Dungeon->Settings.Mode = Preset.Mode;
        Dungeon->Settings.Style = Preset.Style;
        Dungeon->Generate();
    }
    void ServerCycleTheme_Implementation() override
    {
        ++Requests;
        // With one theme in the list this sets the same theme again, (0 + 1) % 1 = 0. The run on
        // the bare theme alone still expects its overview_after_T_1 line, so that call has to
        // start a rebuild as well.
        GetDungeon()->SetTheme(Themes[static_cast<std::size_t>(GetThemeIndex() + 1) % Themes.size()], true);
    }
    void ServerReroll_Implementation() override
    {
        ++Requests;
        GetDungeon()->Reroll();
    }
};
QUARN_IMPLEMENT_CLASS(AQuarnViewChecksCharacter, "QuarnDemoTests");

// The example character whose requests are refused: no key rebuilds anything.
class AQuarnViewChecksInertCharacter : public AQuarnExampleCharacter
{
    QUARN_CLASS(AQuarnViewChecksInertCharacter, AQuarnExampleCharacter)
protected:
    // The four empty bodies take the request and generate nothing, so BuiltCount stays where it
    // was and a step that waits for a rebuild keeps waiting.
    void ServerCycleFloors_Implementation() override {}
    void ServerCycleLayout_Implementation() override {}
    void ServerCycleTheme_Implementation() override {}
    void ServerReroll_Implementation() override {}
};
QUARN_IMPLEMENT_CLASS(AQuarnViewChecksInertCharacter, "QuarnDemoTests");

namespace
{
using ::testing::ElementsAreArray;

// A power of two, so the frame time is exact in binary and sums of it don't drift: 192 frames are
// 3 s to the bit.
constexpr float Dt = 1.0f / 64.0f;

const FString KitTheme = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Kit.DA_Quarn_Theme_Kit";
const FString ShellTheme = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Shell.DA_Quarn_Theme_Shell";
// Floors, walls and doors but no ceiling mesh.
const FString BareTheme = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test";

// The order is part of what the tests assert, and the first test also picks lines by index.
// Entries 0 to 9 are taken with the overview on, 10 with it off, 13 and 14 are the map and the
// reset. The number at the end of a key's name counts the taps from 0 to 8. An entry added in the
// middle shifts those indexes.
const std::vector<std::string> AllChecks = {
    "overview_on",
    "overview_after_R_0",
    "overview_after_T_1",
    "overview_after_G_2",
    "overview_after_G_3",
    "overview_after_N_4",
    "overview_after_G_5",
    "overview_after_N_6",
    "overview_after_G_7",
    "overview_after_R_8",
    "overview_off_during_build",
    "overview_on_during_build",
    "exploded_after_reroll",
    "big_map_stays_open",
    "exploded_reset",
};

class QuarnShotViewChecks : public FHarnessPlayTest
{
protected:
    // Runs the mode to its end (frame cap); Meddle runs before every frame and may
    // break an invariant.
    void RunViewChecks(const std::vector<FString>& ThemePaths, UClass* PawnClass = AQuarnViewChecksCharacter::StaticClass(),
                       const std::function<void()>& Meddle = {}, float FrameTime = Dt, int32 FloorCount = 1)
    {
        Result = ResultPath();
        // The wait below ends as soon as the file holds the summary line. A file left by the case
        // before would end this run before its first check.
        std::filesystem::remove(Result); // a run of a table of cases starts afresh
        Harness = CreateGame("Game -QuarnViewChecks -QuarnResult=" + Result);
        ASSERT_NE(Harness, nullptr);
        AddFloor();
        std::vector<UQuarnTheme*> Themes;
        for (const FString& Path : ThemePaths)
        {
            Themes.push_back(LoadObject<UQuarnTheme>(Path));
            ASSERT_NE(Themes.back(), nullptr) << Path;
        }
        // The settings go in through the callback, so that they stand before BeginPlay further
        // down. ThemePaths needs at least one entry, whose theme the dungeon starts with; the
        // theme key then moves on to the second.
        Dungeon = SpawnDungeon(
            [&](AQuarnDungeon& D)
            {
                D.bAsyncBuild = bAsyncBuild;
                D.bMovePlayersToStart = false;
                D.Theme = Themes.front();
                D.Seed = 4711;
                D.Settings.Floors = FloorCount;
            });
        ASSERT_NE(Dungeon, nullptr);
        BeginPlay(PawnClass, FVector(0.0f, 0.0f, StandZ));
        Player->ClientSetHUD(AQuarnExampleHUD::StaticClass());
        // A pawn of another class gives null here and is left without themes and layouts; the run
        // with a plain ACharacter takes this way.
        if (AQuarnExampleCharacter* Example = Cast<AQuarnExampleCharacter>(Pawn))
        {
            Example->Themes = Themes;
            // The three presets share the Kit mode and differ in style alone, so the layout key
            // changes how the rooms are laid out and never leaves the mode whose ceilings are
            // counted.
            Example->Layouts = {{FText(), EQuarnMode::Kit, EQuarnLayoutStyle::Scatter, nullptr},
                                {FText(), EQuarnMode::Kit, EQuarnLayoutStyle::BSP, nullptr},
                                {FText(), EQuarnMode::Kit, EQuarnLayoutStyle::Caves, nullptr}};
        }
        const bool bDone = PumpUntil(
            [&]
            {
                if (Meddle)
                {
                    // Runs ahead of the file test and so ahead of the frame's tick: what it breaks
                    // now is what the coming frame's check sees.
                    Meddle();
                }
                // The summary is the last line the mode writes, so once it is found all check
                // lines are in the file too.
                return ReadFile(Result).find("QUARN_HARNESS") != FString::npos;
            },
            30000, FrameTime);
        // False when the frame cap came first. At the default frame time 30000 frames are 468.75 s
        // of game time.
        ASSERT_TRUE(bDone);
        Lines = ReadCheckLines(ReadFile(Result));
    }

    // Reads the whole number after "Key=": for "ceilings=12 visible=0" and "ceilings" it gives 12,
    // as stoi stops at the blank. A missing key gives -99999, which no expected count equals. The
    // first match counts, even inside a longer key: "cut" would be found in "above_cut=".
    static int32 Number(const std::string& Detail, const std::string& Key)
    {
        const std::size_t At = Detail.find(Key + "=");
        return At == std::string::npos ? -99999 : std::stoi(Detail.substr(At + Key.size() + 1));
    }

    // Null when no line has that name. The pointer leads into Lines and holds until the next run
    // assigns them anew.
    const FCheckLine* Find(const std::string& Name) const
    {
        for (const FCheckLine& Line : Lines)
        {
            if (Line.Name == Name)
            {
                return &Line;
            }
        }
        return nullptr;
    }

    // The dungeon's ceiling instancers with instances.
    std::vector<UHierarchicalInstancedStaticMeshComponent*> CeilingInstancers() const
    {
        std::vector<UHierarchicalInstancedStaticMeshComponent*> Out;
        for (UHierarchicalInstancedStaticMeshComponent* Instancer : Dungeon->InstancerList)
        {
            // Instancers without instances are left out, so a test that shows or hides the first
            // of the list changes something that can be seen.
            if (IsValid(Instancer) && Instancer->GetInstanceCount() > 0 &&
                Dungeon->IsCeilingMesh(Instancer->GetStaticMesh()))
            {
                Out.push_back(Instancer);
            }
        }
        return Out;
    }

    void TearDown() override
    {
        // The base fixture goes down first, while the pool can still finish a generation that was
        // started on it. Stopping the pool comes last.
        FHarnessPlayTest::TearDown();
        if (bPoolStarted)
        {
            FGlobalThreadPool::Stop();
        }
    }

    // The fields down to Lines are set anew by each run. Meddle callbacks reach them through this
    // at each frame, so they may be written before the game exists and still see the current run's
    // objects.
    FString Result;
    UQuarnShotSubsystem* Harness = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    std::vector<FCheckLine> Lines;
    // Generate on the global pool instead of at once.
    bool bAsyncBuild = false;
    // Set once the pool has started, so that TearDown stops it even when an assertion ends the
    // test early, and leaves it alone in the tests that never started it.
    bool bPoolStarted = false;
};

TEST_F(QuarnShotViewChecks, ExampleCharacterPassesEveryCheckInOrder)
{
    RunViewChecks({KitTheme, ShellTheme});
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
    for (const FCheckLine& Line : Lines)
    {
        SCOPED_TRACE(Line.Name + " " + Line.Detail);
        EXPECT_EQ(Line.Verdict, "PASS");
    }
    // The overview cuts at the pawn's floor, 0; the theme key moved to the shell theme.
    for (std::size_t I = 0; I < 10; ++I)
    {
        SCOPED_TRACE(Lines[I].Name);
        // The pattern has to match the whole line. It asks for at least one ceiling, because with
        // none at all "visible=0" would hold without showing anything. The seed is left open.
        EXPECT_THAT(Lines[I].Detail, ::testing::MatchesRegex("ceilings=[1-9][0-9]* visible=0 above_cut=0 cut=0 seed=.*"));
    }
    EXPECT_THAT(Lines[1].Detail, ::testing::HasSubstr("theme=DA_Quarn_Theme_Kit"));
    EXPECT_THAT(Lines[2].Detail, ::testing::HasSubstr("theme=DA_Quarn_Theme_Shell"));
    // Two N taps from one floor: 1 -> 2 -> 3, so step 25 taps nothing more.
    EXPECT_THAT(Lines[5].Detail, ::testing::HasSubstr("floors=2"));
    EXPECT_THAT(Lines[7].Detail, ::testing::HasSubstr("floors=3"));
    // The number of ceilings depends on the layout, so the expected text is built from the line's
    // own count: with ceilings=24 it must read "ceilings=24 visible=24" and nothing more.
    EXPECT_EQ(Lines[10].Detail, Printf("ceilings=%d visible=%d", Number(Lines[10].Detail, "ceilings"),
                                       Number(Lines[10].Detail, "ceilings")));
    EXPECT_EQ(Lines[13].Detail, "open=1");
    EXPECT_EQ(Lines[14].Detail, "lifted=0");
    // Nine keys, the two rerolls around the Tab taps and the last one: twelve requests.
    EXPECT_EQ(Cast<AQuarnViewChecksCharacter>(Pawn)->Requests, 12);
    EXPECT_EQ(Harness->Step, 29);
    EXPECT_EQ(Dungeon->Layout.Floors, 3);

    const FString Text = ReadFile(Result);
    const std::string Summary = "QUARN_HARNESS done passed=15 failed=0\r\n";
    // The size is compared first because the subtraction is unsigned and would wrap on a short
    // file. Matching the tail shows that nothing was written after the summary.
    EXPECT_TRUE(Text.size() > Summary.size() && Text.compare(Text.size() - Summary.size(), Summary.size(), Summary) == 0)
        << Text;
    // The map was closed again and the overview is off.
    const AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Player->GetHUD());
    ASSERT_NE(Hud, nullptr);
    EXPECT_FALSE(Hud->bMapOpen);
    EXPECT_FALSE(Cast<AQuarnExampleCharacter>(Pawn)->bOverview);
}

TEST_F(QuarnShotViewChecks, OverviewOffWhileTheNextDungeonGeneratesBringsItsCeilingsBack)
{
    // The reroll of step 20 generates in the background and is held there for 3 s: Tab
    // turns the overview off while nothing stands, and the new dungeon builds without it.
    ASSERT_TRUE(FGlobalThreadPool::Start(1));
    bPoolStarted = true;
    bAsyncBuild = true;
    std::unique_ptr<FPoolGate> Gate;
    int32 HeldFrames = 0;
    // Starts true and can only fall, so a single held frame of step 22 that breaks the condition
    // fails the test.
    bool bHeldInStep22 = true;
    // -1 means not released yet, and so also keeps the release from running twice.
    int32 StepAtRelease = -1;
    bool bLineBeforeRelease = true;
    RunViewChecks({KitTheme, ShellTheme}, AQuarnViewChecksCharacter::StaticClass(),
                  [&]
                  {
                      // Taken before the frame that ticks step 20, so the worker is already held
                      // when that step's reroll queues its generation.
                      if (!Gate && Harness->Step == 20)
                      {
                          Gate = std::make_unique<FPoolGate>();
                      }
                      // 192 frames at 1/64 s are the 3 s of the hold. The frame that takes the
                      // gate counts as the first.
                      if (Gate && HeldFrames < 192)
                      {
                          if (Harness->Step == 22 && HeldFrames > 0)
                          {
                              // Still generating, so still waiting, with the overview off.
                              bHeldInStep22 = bHeldInStep22 && Dungeon->bTaskPending &&
                                              Harness->BuiltCount == Harness->ExpectedBuiltCount &&
                                              !Cast<AQuarnExampleCharacter>(Pawn)->bOverview;
                          }
                          ++HeldFrames;
                          // Must leave before the Wait at the end: the held worker can't finish
                          // the task, so waiting here would never return.
                          return;
                      }
                      if (Gate && StepAtRelease < 0)
                      {
                          StepAtRelease = Harness->Step;
                          // Read before the gate opens. A line already in the file would mean the
                          // check ran on a dungeon that wasn't there yet.
                          bLineBeforeRelease = ReadFile(Result).find("overview_off") != FString::npos;
                          // The release comes before the Wait below, which this same call goes on
                          // to and which can end only once the worker is free.
                          Gate->Release();
                      }
                      // Every other generation finishes before the frame that takes it.
                      if (Dungeon->bTaskPending)
                      {
                          // Makes the run independent of thread speed: the result is ready when
                          // the next frame looks for it, however slow the worker was.
                          Dungeon->GenerationTask.Wait();
                      }
                  });
    EXPECT_TRUE(bHeldInStep22);
    EXPECT_EQ(HeldFrames, 192);
    EXPECT_EQ(StepAtRelease, 22);
    EXPECT_FALSE(bLineBeforeRelease);
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
    for (const FCheckLine& Line : Lines)
    {
        SCOPED_TRACE(Line.Name + " " + Line.Detail);
        EXPECT_EQ(Line.Verdict, "PASS");
    }
}

TEST_F(QuarnShotViewChecks, ExplodedCheckCountsLiftedFloorsOfThreeFloorDungeon)
{
    // The lifted count is that of the instancers with instances above floor 0, and one
    // of floor 0 lifted by two gaps just before the check.
    int32 Expected = -1;
    RunViewChecks({KitTheme, ShellTheme}, AQuarnViewChecksCharacter::StaticClass(),
                  [&]
                  {
                      // Waits for the rebuild of the reroll, since the instancers counted before
                      // it belong to the dungeon being replaced. Expected is below zero just once,
                      // so the count and the lift happen in one frame.
                      if (Harness->Step == 28 && Expected < 0 && Harness->BuiltCount > Harness->ExpectedBuiltCount)
                      {
                          Expected = 0;
                          bool bFloorZeroLifted = false;
                          for (std::size_t I = 0; I < Dungeon->InstancerList.size(); ++I)
                          {
                              UHierarchicalInstancedStaticMeshComponent* Instancer = Dungeon->InstancerList[I];
                              if (Instancer->GetInstanceCount() == 0)
                              {
                                  continue;
                              }
                              // InstancerFloors runs parallel to InstancerList: the same index
                              // gives the floor of that instancer.
                              if (Dungeon->InstancerFloors[I] > 0)
                              {
                                  ++Expected;
                              }
                              else if (!bFloorZeroLifted)
                              {
                                  // Two gaps up: lifted, and a whole multiple.
                                  Instancer->SetRelativeLocation(FVector(0, 0, 1800));
                                  bFloorZeroLifted = true;
                                  ++Expected;
                              }
                          }
                      }
                  });
    const FCheckLine* Exploded = Find("exploded_after_reroll");
    ASSERT_NE(Exploded, nullptr);
    // Also catches a callback that never found its moment, which would leave -1.
    ASSERT_GT(Expected, 0);
    EXPECT_EQ(Exploded->Verdict, "PASS");
    EXPECT_EQ(Number(Exploded->Detail, "lifted"), Expected);
    // The extra lift of 1800 is two gaps of 900, so it adds to the lifted count without being
    // wrong.
    EXPECT_EQ(Number(Exploded->Detail, "wrong"), 0);
    EXPECT_EQ(Number(Exploded->Detail, "floors"), 3);
}

TEST_F(QuarnShotViewChecks, BrokenInvariantsFailTheirChecks)
{
    struct FCase
    {
        const char* Label;
        int32 Step; // the step the mode waits in when the invariant is broken
        const char* FailedCheck;
        std::function<void()> Break;
        // Text the failed line has to contain. The blank at the end of "wrong=1 " and "above_cut=1
        // " keeps 10 or 12 from matching.
        const char* DetailPart;
        // Puts things right once the step is over, where the break would outlive it.
        std::function<void()> Mend = {};
    };
    // Lives outside the table because two callbacks of one case share it: Break spawns the prop
    // and Mend destroys it.
    AActor* Prop = nullptr;
    const std::vector<FCase> Cases = {
        {"a ceiling left visible under the overview", 1, "overview_on",
         [this] { CeilingInstancers().front()->SetVisibility(true, true); }, "visible="},
        {"a prop standing visible above the cut", 1, "overview_on",
         [this, &Prop]
         {
             Prop = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(0, 0, 5000)));
             USceneComponent* Root = NewObject<USceneComponent>(Prop);
             Prop->SetRootComponent(Root);
             Root->RegisterComponent();
             // Set again although the spawn had the same transform: a plain actor has no root
             // component at that time, and without one it has nowhere to keep a location.
             Prop->SetActorLocation(FVector(0, 0, 5000));
             // The owner ties the prop to the dungeon; an actor of nobody's is not counted above
             // the cut.
             Prop->SetOwner(Dungeon);
         },
         "above_cut=1 ", [&Prop] { Prop->Destroy(); }},
        {"a ceiling hidden after the overview went off", 22, "overview_off_during_build",
         [this] { CeilingInstancers().front()->SetVisibility(false, true); }, "visible="},
        {"a floor lifted by half the gap", 28, "exploded_after_reroll",
         [this]
         {
             for (std::size_t I = 0; I < Dungeon->InstancerList.size(); ++I)
             {
                 if (Dungeon->InstancerFloors[I] == 1 && Dungeon->InstancerList[I]->GetInstanceCount() > 0)
                 {
                     // Half of the 900 gap, so no whole multiple. The loop stops after this one
                     // instancer, which is why the detail must say exactly one is wrong.
                     Dungeon->InstancerList[I]->SetRelativeLocation(FVector(0, 0, 450));
                     return;
                 }
             }
         },
         "wrong=1 "},
        {"the map closed before the reroll", 27, "big_map_stays_open",
         [this] { Cast<AQuarnExampleHUD>(Player->GetHUD())->bMapOpen = false; }, "open=0"},
        {"the map closed by something else", 28, "big_map_stays_open",
         [this] { Cast<AQuarnExampleHUD>(Player->GetHUD())->bMapOpen = false; }, "open=0"},
        {"a floor left lifted after the reset", 29, "exploded_reset",
         [this] { Dungeon->InstancerList.front()->SetRelativeLocation(FVector(0, 0, 1800)); },
         "lifted=1"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Label);
        bool bBroken = false;
        bool bMended = false;
        RunViewChecks({KitTheme, ShellTheme}, AQuarnViewChecksCharacter::StaticClass(),
                      [&]
                      {
                          // Once the step's wait is met (a rebuild where it waits for one), just
                          // before the frame whose tick runs the check.
                          const bool bReady = (Case.Step != 22 && Case.Step != 28) ||
                                              (Harness->BuiltCount > Harness->ExpectedBuiltCount &&
                                               Harness->StepTime > 0.25f);
                          // Steps 22 and 28 wait for a rebuild, and a break made before it would
                          // vanish with the old instancers. There the break waits until the build
                          // has come and the step is more than 0.25 s old; in the other steps it
                          // is made on the first frame seen in the step.
                          if (!bBroken && Harness->Step == Case.Step && bReady)
                          {
                              Case.Break();
                              bBroken = true;
                          }
                          // The step has moved on, so its check has been written and the prop can
                          // go before it spoils the checks that follow.
                          if (bBroken && !bMended && Harness->Step > Case.Step && Case.Mend)
                          {
                              Case.Mend();
                              bMended = true;
                          }
                      });
        // Without this a step that was never reached would look like a check that missed the
        // break.
        ASSERT_TRUE(bBroken);
        ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
        for (const FCheckLine& Line : Lines)
        {
            SCOPED_TRACE(Line.Name + " " + Line.Detail);
            // Works both ways: the named check must fail, and the other fourteen must pass, so a
            // break may not spill over into them.
            EXPECT_EQ(Line.Verdict, Line.Name == Case.FailedCheck ? "FAIL" : "PASS");
            if (Line.Name == Case.FailedCheck)
            {
                EXPECT_THAT(Line.Detail, ::testing::HasSubstr(Case.DetailPart));
            }
        }
        // Each case plays a whole game of its own, so this one ends before the next run creates
        // another.
        EndGame();
    }
}

TEST_F(QuarnShotViewChecks, KeyThatStartsNoRebuildLeavesTheWaitOpenUntilTheTimeLimit)
{
    // R rebuilds nothing, so the dungeon stays built and only OnDungeonBuilt could end
    // the wait.
    RunViewChecks({KitTheme}, AQuarnViewChecksInertCharacter::StaticClass(), {}, 0.125f);
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray({"overview_on", "view_timeout"}));
    // The first check needs no key and so no rebuild, which is why it still passes.
    EXPECT_EQ(Lines[0].Verdict, "PASS");
    EXPECT_EQ(Lines[1].Verdict, "FAIL");
    EXPECT_EQ(Lines[1].Detail, "step 3");
    // The dungeon is built and yet the wait didn't end, so being built is not enough: the count of
    // finished builds has to pass the expected one, and the next line shows that it didn't.
    EXPECT_TRUE(Dungeon->IsBuilt());
    EXPECT_EQ(Harness->BuiltCount, Harness->ExpectedBuiltCount);
}

TEST_F(QuarnShotViewChecks, ThemeWithoutCeilingsFailsEveryCeilingCheck)
{
    RunViewChecks({BareTheme});
    ASSERT_THAT(CheckNames(Lines), ElementsAreArray(AllChecks));
    for (const FCheckLine& Line : Lines)
    {
        SCOPED_TRACE(Line.Name + " " + Line.Detail);
        // rfind from position 0 tries that one place, so this is a test for the prefix. It holds
        // for twelve of the fifteen names; the exploded view and the map don't depend on ceilings
        // and pass.
        const bool bCeilingCheck = Line.Name.rfind("overview_", 0) == 0;
        EXPECT_EQ(Line.Verdict, bCeilingCheck ? "FAIL" : "PASS");
        if (bCeilingCheck)
        {
            // Nothing is visible here either, but a count of zero ceilings must fail and not pass
            // for want of anything to hide.
            EXPECT_EQ(Number(Line.Detail, "ceilings"), 0);
        }
    }
}

TEST_F(QuarnShotViewChecks, WithoutTheExampleCharacterTheModeTimesOut)
{
    RunViewChecks({KitTheme}, ACharacter::StaticClass(), {}, 1.0f);
    // The whole file is compared: the mode never leaves step 0, writes no other check, and its
    // timeout counts as one failure in the summary.
    EXPECT_EQ(ReadFile(Result), "QUARN_CHECK FAIL view_timeout step 0\r\nQUARN_HARNESS done passed=0 failed=1\r\n");
}

TEST_F(QuarnShotViewChecks, ActorsCountAboveTheCutFromTwoUnitsOverIt)
{
    // Started without the view-checks switch, so the counting functions are called directly and no
    // mode runs beside them.
    Harness = CreateGame("Game");
    ASSERT_NE(Harness, nullptr);
    Dungeon = SpawnDungeon([](AQuarnDungeon& D) { QuickDungeon(D); });
    ASSERT_NE(Dungeon, nullptr);
    // Raised before BeginPlay, which builds the dungeon. With its base at 0 the test couldn't tell
    // whether the cut takes the base into account.
    Dungeon->SetActorLocation(FVector(0, 0, 100));
    World->BeginPlay();
    ASSERT_TRUE(Dungeon->IsBuilt());
    const float Fh = Dungeon->GetFloorHeight();
    // Floor 0's cut: 1 x the floor height + the base (100) - 1.
    const float Cut = Fh + 100.0f - 1.0f;
    // The dungeon may have things above the cut already, so both counts are taken beforehand and
    // the test compares the difference.
    const int32 Before = UQuarnShotSubsystem::CountCeilingsAboveCut(Dungeon, World, 0);
    const int32 BeforeNoCut = UQuarnShotSubsystem::CountCeilingsAboveCut(Dungeon, World, -1);
    const auto Place = [this](UClass* Class, float Z, bool bOwned, bool bHidden)
    {
        AActor* Actor = World->SpawnActor<AActor>(Class, FTransform(FVector(0, 0, Z)));
        // A class that brings its own root keeps it; a plain actor gets one, as it couldn't hold
        // its height without.
        if (!Actor->GetRootComponent())
        {
            USceneComponent* Root = NewObject<USceneComponent>(Actor);
            Actor->SetRootComponent(Root);
            Root->RegisterComponent();
        }
        Actor->SetActorLocation(FVector(0, 0, Z));
        if (bOwned)
        {
            Actor->SetOwner(Dungeon);
        }
        Actor->SetActorHiddenInGame(bHidden);
    };
    // One actor meets all the conditions and each of the other four misses a single one, so a
    // count that is off points at one rule. The last three stay out with no cut as well, which
    // leaves two there.
    Place(AActor::StaticClass(), Cut + 2.0f, true, false);        // counts
    Place(AActor::StaticClass(), Cut + 1.9f, true, false);        // just below
    Place(AActor::StaticClass(), Cut + 500.0f, false, false);     // not the dungeon's
    Place(AActor::StaticClass(), Cut + 500.0f, true, true);       // hidden
    Place(ACameraActor::StaticClass(), Cut + 500.0f, true, false); // a camera
    EXPECT_EQ(UQuarnShotSubsystem::CountCeilingsAboveCut(Dungeon, World, 0), Before + 1);
    // No cut: from one below the base, so the actor at cut + 1.9 counts too.
    EXPECT_EQ(UQuarnShotSubsystem::CountCeilingsAboveCut(Dungeon, World, -1), BeforeNoCut + 2);
    // A null dungeon gives 0 even though the world is full of actors placed above.
    EXPECT_EQ(UQuarnShotSubsystem::CountCeilingsAboveCut(nullptr, World, 0), 0);
    // Both start at -1, so the zeros below show that the function wrote its results even with
    // nothing to count.
    int32 Ceilings = -1;
    int32 Visible = -1;
    UQuarnShotSubsystem::CountVisibleCeilings(nullptr, nullptr, Ceilings, Visible);
    EXPECT_EQ(Ceilings, 0);
    EXPECT_EQ(Visible, 0);
}
} // namespace

namespace
{
TEST_F(QuarnShotViewChecks, RoomActorCeilingsCountOncePerComponentWhateverTheirOwner)
{
    Harness = CreateGame("Game");
    ASSERT_NE(Harness, nullptr);
    UClass* ShellRoom = LoadClass<AQuarnRoomActor>("/QuarnDungeon/Tests/Rooms/BP_Test_Room_Shell.BP_Test_Room_Shell_C");
    ASSERT_NE(ShellRoom, nullptr);
    // A 3 x 2 room two levels high: one ceiling component of 6 instances on top.
    AQuarnRoomActor* First = World->SpawnActor<AQuarnRoomActor>(ShellRoom, FTransform());
    AQuarnRoomActor* Second = World->SpawnActor<AQuarnRoomActor>(ShellRoom, FTransform(FVector(2000, 0, 0)));
    ASSERT_NE(First, nullptr);
    ASSERT_NE(Second, nullptr);
    // Checks the room before the counting relies on it: one tagged part, with 3 x 2 = 6 instances
    // although the room is two levels high.
    int32 Tagged = 0;
    for (const UInstancedStaticMeshComponent* Part : First->ShellParts)
    {
        if (Part->ComponentHasTag(FName("QuarnCeiling")))
        {
            ++Tagged;
            EXPECT_EQ(Part->GetInstanceCount(), 6);
        }
    }
    ASSERT_EQ(Tagged, 1);

    int32 Ceilings = -1;
    int32 Visible = -1;
    UQuarnShotSubsystem::CountVisibleCeilings(nullptr, World, Ceilings, Visible);
    // Two rooms give 2 and not 12, since components are counted and not their instances. No
    // dungeon is passed, so the rooms are found through the world.
    EXPECT_EQ(Ceilings, 2);
    EXPECT_EQ(Visible, 2);
    // Hiding takes the ceiling out of the visible count but leaves it in the total.
    Second->SetCeilingVisible(false);
    UQuarnShotSubsystem::CountVisibleCeilings(nullptr, World, Ceilings, Visible);
    EXPECT_EQ(Ceilings, 2);
    EXPECT_EQ(Visible, 1);
    // One on its way out no longer counts.
    First->Destroy();
    UQuarnShotSubsystem::CountVisibleCeilings(nullptr, World, Ceilings, Visible);
    // What remains is the second room, whose ceiling was hidden above: one ceiling, none visible.
    EXPECT_EQ(Ceilings, 1);
    EXPECT_EQ(Visible, 0);
}
} // namespace
