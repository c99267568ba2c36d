// The picture-taking modes on a headless world, frame by frame at 64 frames a second
// (frame times add up exactly, so every wait ends on a known frame). Nothing renders,
// so each shot is seen as the file name TakeShot asked the engine for.
//
// Golden frames, from the waits: the marketing mode starts once 3 s have passed (frame
// 192), and a row then takes one frame to configure, 192 frames (3 s) until it frames
// and 77 (1.2 s, 76.8 frames) until it shoots: row r is shot at frame 461 + 270 r and
// the summary follows the last row's shot. The shots mode: configure at 192, frame 160
// (2.5 s) later, shoot 64 later: entry e at 416 + 225 e. The close-ups start at frame
// 256 (4 s), views wait 4 frames (0.05 s; 20 frames, 0.3 s, on the first view of a
// walk or run), shots 33 (more than 0.5 s), and a state's set-up 96 (1.5 s). The HUD
// shots add up the table's strict waits the same way.

#include "HarnessPlayFixture.h"
#include "PoolGate.h"

#include "Core/CommandLine.h"
#include "Core/ThreadPool.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/Camera.h"
#include "Game/GameViewport.h"
#include "Object/Content.h"
#include "Object/SaveGame.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "QuarnDemo/Harness/QuarnShotMarketing.h"
#include "World/LightComponent.h"
#include "World/SceneLighting.h"
#include "World/World.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace
{
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr float Dt = 1.0f / 64.0f;

// A requested picture: its path under the screenshot folder, and the frame (from 1)
// whose tick asked for it.
using FShot = std::pair<std::string, int32>;

class QuarnShotPictureModes : public FHarnessPlayTest
{
protected:
    void SetUp() override
    {
        FHarnessPlayTest::SetUp();
        SavedDirBefore = GetSavedDir();
        SetSavedDir((Scratch.Path() / "Saved").string());
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();

        // The project's themes and test rooms, with the test's template room set in
        // place of the crypt's: the timelines below pin the frames its layouts give.
        const std::filesystem::path Content = Scratch.Path() / "Content";
        std::filesystem::create_directories(Content);
        std::filesystem::copy(std::filesystem::path(QUARN_CONTENT_DIR) / "QuarnDungeon", Content / "QuarnDungeon",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Content / "QuarnDungeon" / "Examples" / "Rooms");
        std::filesystem::copy_file(Content / "QuarnDungeon" / "Tests" / "Rooms" / "DA_Quarn_RoomSet_World.json",
                                   Content / "QuarnDungeon" / "Examples" / "Rooms" / "DA_Quarn_RoomSet_Crypt.json",
                                   std::filesystem::copy_options::overwrite_existing);
        SetContentRoot(Content.string());
    }
    void TearDown() override
    {
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();
        FScreenshotRequest::Reset();
        SetSavedDir(SavedDirBefore);
        FHarnessPlayTest::TearDown();
    }

    // The game on CommandLine: a floor, a quickly built dungeon (Setup may change it
    // first), the example character with the example HUD.
    void StartMode(const FString& CommandLine, const std::function<void(AQuarnDungeon&)>& Setup = {},
                   const char* ResultName = "result.txt")
    {
        Result = ResultPath(ResultName);
        Harness = CreateGame(CommandLine + " -QuarnResult=" + Result);
        ASSERT_NE(Harness, nullptr);
        AddFloor();
        Dungeon = SpawnDungeon(
            [&](AQuarnDungeon& D)
            {
                QuickDungeon(D);
                D.bMovePlayersToStart = false;
                if (Setup)
                {
                    Setup(D);
                }
            });
        ASSERT_NE(Dungeon, nullptr);

        World->SpawnActor<APlayerStart>(APlayerStart::StaticClass(), FTransform(FVector(0.0f, 0.0f, StandZ)));
        AGameModeBase* Mode = World->SpawnActor<AGameModeBase>();
        Mode->DefaultPawnClass = AQuarnExampleCharacter::StaticClass();
        Mode->HUDClass = AQuarnExampleHUD::StaticClass();
        World->AuthorityGameMode = Mode;
        FString Error;
        Player = Mode->SpawnLocalPlayer(Error);
        ASSERT_NE(Player, nullptr) << Error;
        Pawn = Cast<ACharacter>(Player->GetPawn());
        ASSERT_NE(Pawn, nullptr);
        World->BeginPlay();
    }

    // Frames until the summary line is written (frame cap), recording every shot; the
    // frame that wrote the summary is kept in FinishFrame.
    void RunToEnd(int32 MaxFrames = 8000, const std::function<void(int32)>& EachFrame = {})
    {
        const std::string Folder = (Scratch.Path() / "Saved" / "Screenshots").string() + "/";
        FString Last = GetHighResScreenshotConfig().Filename;
        for (int32 FrameIndex = 1; FrameIndex <= MaxFrames; ++FrameIndex)
        {
            Frame(Dt);
            const FString& Now = GetHighResScreenshotConfig().Filename;
            if (Now != Last)
            {
                Last = Now;
                Shots.emplace_back(Now.rfind(Folder, 0) == 0 ? Now.substr(Folder.size()) : Now, FrameIndex);
            }
            if (EachFrame)
            {
                EachFrame(FrameIndex);
            }
            if (ReadFile(Result).find("QUARN_HARNESS") != FString::npos)
            {
                FinishFrame = FrameIndex;
                return;
            }
        }
        ADD_FAILURE() << "no summary line within " << MaxFrames << " frames";
    }

    std::vector<std::string> ShotNames() const
    {
        std::vector<std::string> Names;
        for (const FShot& Shot : Shots)
        {
            Names.push_back(Shot.first);
        }
        return Names;
    }

    // The result file holds only the summary: these modes write no check lines.
    void ExpectOnlySummary() const
    {
        EXPECT_EQ(ReadFile(Result), "QUARN_HARNESS done passed=0 failed=0\r\n");
    }

    AQuarnExampleHUD* Hud() const { return Cast<AQuarnExampleHUD>(Player->GetHUD()); }

    // Nothing renders: every shot leaves the engine's refusal here.
    FLogCapture Log;
    FString SavedDirBefore;
    FString Result;
    UQuarnShotSubsystem* Harness = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    std::vector<FShot> Shots;
    int32 FinishFrame = -1;
};

// Every shot of a list with its frame: first at First, then every Every frames.
std::vector<FShot> Evenly(const std::vector<std::string>& Names, int32 First, int32 Every)
{
    std::vector<FShot> Out;
    for (std::size_t I = 0; I < Names.size(); ++I)
    {
        Out.emplace_back(Names[I] + ".png", First + Every * static_cast<int32>(I));
    }
    return Out;
}

const std::vector<std::string> MarketingNames = {
    "m01_crypt_boss",         "m02_crypt_overview",    "m03_crypt_key",         "m04_crypt_locked",
    "m05_crypt_player",       "m06_crypt_debug",       "m07_floors_exploded",   "m08_mine_hall",
    "m09_mine_overview",      "m10_bunker_room",       "m11_bunker_overview",   "m12_cave_room",
    "m13_cave_overview",      "m14_templates_overview", "m15_templates_boss",   "m16_templates_treasure",
    "m17_crypt_treasure",
};

// ---------------------------------------------------------------------------------
// Marketing

TEST_F(QuarnShotPictureModes, MarketingShootsEveryRowOnItsFrameAndRegeneratesOnlyOnChange)
{
    StartMode("Game -QuarnMarketing");
    const int32 RevisionBefore = Dungeon->NetState.Revision;
    RunToEnd();
    EXPECT_THAT(Shots, ElementsAreArray(Evenly(MarketingNames, 461, 270)));
    EXPECT_EQ(FinishFrame, 4782);
    ExpectOnlySummary();
    // The themes and the template room set all loaded: the log holds only the
    // engine's refusals, one per shot.
    ASSERT_EQ(Log.Messages.size(), MarketingNames.size());
    for (const FString& Message : Log.Messages)
    {
        EXPECT_THAT(Message, ::testing::HasSubstr("Screenshot refused"));
    }

    // m01, m06, m07, m08, m10, m12, m14 and m17 differ from the row before; the rows
    // of one dungeon after them only re-frame it.
    EXPECT_EQ(Dungeon->NetState.Revision - RevisionBefore, 8);
    // The last row's configuration stays.
    EXPECT_EQ(Dungeon->GetCurrentSeed(), 2026);
    EXPECT_EQ(Dungeon->Settings.Mode, EQuarnMode::Kit);
    EXPECT_EQ(Dungeon->Settings.Floors, 2);
    EXPECT_EQ(Dungeon->Theme, UQuarnShotSubsystem::LoadThemeByIndex(0));
    ASSERT_NE(Hud(), nullptr);
    EXPECT_TRUE(Hud()->bHideAll);
}

TEST_F(QuarnShotPictureModes, MarketingOnlyRunsTheRowsWhoseNamesContainItsValue)
{
    struct FCase
    {
        const char* Option;
        std::vector<std::string> Names;
    };
    const std::vector<FCase> Cases = {
        {"-MarketingOnly=boss", {"m01_crypt_boss", "m15_templates_boss"}},
        {"-MarketingOnly=BoSS", {"m01_crypt_boss", "m15_templates_boss"}},
        // The value ends at ",".
        {"-MarketingOnly=treasure,boss", {"m16_templates_treasure", "m17_crypt_treasure"}},
        {"-MarketingOnly=bunker", {"m10_bunker_room", "m11_bunker_overview"}},
    };
    int32 Run = 0;
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Option);
        const FString ResultName = "result" + std::to_string(++Run) + ".txt";
        StartMode(FString("Game -QuarnMarketing ") + Case.Option, {}, ResultName.c_str());
        RunToEnd();
        std::vector<std::string> Expected;
        for (const std::string& Name : Case.Names)
        {
            Expected.push_back(Name + ".png");
        }
        EXPECT_THAT(ShotNames(), ElementsAreArray(Expected));
        ExpectOnlySummary();
        EndGame();
        Shots.clear();
        GetHighResScreenshotConfig() = FHighResScreenshotConfig();
    }
}

TEST_F(QuarnShotPictureModes, SkippedRowsTakeOneFrameEachAndKeepTheTimeline)
{
    // m01 as usual; rows 2 to 14 skip on frames 462 to 474; m15 configures on 475,
    // frames 192 later and shoots 77 after that; m16 and m17 skip, then the summary.
    StartMode("Game -QuarnMarketing -MarketingOnly=boss -ShotPrefix=promo/");
    RunToEnd();
    EXPECT_THAT(Shots, ElementsAreArray(std::vector<FShot>{{"promo/m01_crypt_boss.png", 461},
                                                           {"promo/m15_templates_boss.png", 744}}));
    EXPECT_EQ(FinishFrame, 747);
    EXPECT_EQ(Dungeon->Settings.Mode, EQuarnMode::RoomTemplates);
    EXPECT_EQ(Dungeon->Settings.MinTemplateRooms, 14);
    EXPECT_EQ(Dungeon->Settings.MaxTemplateRooms, 20);
    ASSERT_NE(Dungeon->Settings.RoomSet, nullptr);
    EXPECT_EQ(Dungeon->Settings.RoomSet->GetName(), "DA_Quarn_RoomSet_Crypt");
}

TEST_F(QuarnShotPictureModes, AValueNoRowContainsFinishesRightAfterTheStartWait)
{
    // Frames 192 to 208 skip the 17 rows; 209 finds none left.
    StartMode("Game -QuarnMarketing -MarketingOnly=nosuchrow");
    const int32 RevisionBefore = Dungeon->NetState.Revision;
    RunToEnd();
    EXPECT_THAT(Shots, IsEmpty());
    EXPECT_EQ(FinishFrame, 209);
    ExpectOnlySummary();
    EXPECT_EQ(Dungeon->NetState.Revision, RevisionBefore);
}

TEST_F(QuarnShotPictureModes, ThePlayerRowShowsTheHudAndLooksDownFourteenDegrees)
{
    // m05 is the fifth row: the four before it skip on frames 192 to 195, it
    // configures on 196, frames 192 later and shoots 77 after that.
    StartMode("Game -QuarnMarketing -MarketingOnly=player");
    Pawn->SetActorRotation(FRotator(0.0f, 123.0f, 0.0f));
    bool bHudShown = false;
    FRotator ViewAtShot;
    const AActor* TargetAtShot = nullptr;
    RunToEnd(8000,
             [&](int32 FrameIndex)
             {
                 if (FrameIndex == 465)
                 {
                     bHudShown = Hud() && !Hud()->bHideAll;
                     ViewAtShot = Player->GetControlRotation().GetNormalized();
                     TargetAtShot = Player->GetViewTarget();
                 }
             });
    EXPECT_THAT(Shots, ElementsAreArray(std::vector<FShot>{{"m05_crypt_player.png", 465}}));
    EXPECT_TRUE(bHudShown);
    EXPECT_EQ(TargetAtShot, Pawn);
    EXPECT_NEAR(ViewAtShot.Pitch, -14.0f, 0.01f);
    EXPECT_NEAR(ViewAtShot.Yaw, FRotator::NormalizeAxis(Pawn->GetActorRotation().Yaw), 0.01f);
    EXPECT_NEAR(ViewAtShot.Roll, 0.0f, 0.01f);
}

// What the view was when a shot was asked for.
struct FShotView
{
    FVector Location;
    FRotator Rotation;
    bool bOnCamera = false;
    bool bHideCeilings = false;
    int32 HideAboveFloor = -2;
    float ExtraFloorGap = -1.0f;
    bool bShowDebug = false;
    float ExposureBias = -99.0f;
    float Extent = 0.0f;
    FVector Center;
    // The first key and chest of the world then, when there were any.
    bool bKey = false;
    FVector Key;
    bool bChest = false;
    FVector Chest;
    // The first locked door: its location and forward vector.
    bool bLockedDoor = false;
    FVector Door;
    FVector DoorForward;
};

// The direction from a camera to a point as (pitch, yaw), roll 0.
void ExpectAimedAt(const FShotView& View, const FVector& Point)
{
    const FRotator Want = (Point - View.Location).Rotation();
    EXPECT_NEAR(FRotator::NormalizeAxis(View.Rotation.Pitch - Want.Pitch), 0.0f, 0.01f);
    EXPECT_NEAR(FRotator::NormalizeAxis(View.Rotation.Yaw - Want.Yaw), 0.0f, 0.01f);
    EXPECT_NEAR(View.Rotation.Roll, 0.0f, 0.01f);
}

class QuarnShotMarketingFraming : public QuarnShotPictureModes
{
protected:
    // Runs the mode, keeping the view at each listed shot frame.
    void RunRecording(const FString& Option, const std::vector<int32>& ShotFrames,
                      const std::function<void(int32)>& EachFrame = {})
    {
        StartMode("Game -QuarnMarketing " + Option);
        Volume = World->SpawnActor<APostProcessVolume>(APostProcessVolume::StaticClass(), FTransform());
        ASSERT_NE(Volume, nullptr);
        RunToEnd(8000,
                 [&](int32 FrameIndex)
                 {
                     if (EachFrame)
                     {
                         EachFrame(FrameIndex);
                     }
                     if (std::find(ShotFrames.begin(), ShotFrames.end(), FrameIndex) == ShotFrames.end())
                     {
                         return;
                     }
                     FShotView View;
                     const AActor* Target = Player->GetViewTarget();
                     View.bOnCamera = Cast<ACameraActor>(Target) != nullptr;
                     View.Location = Target->GetActorLocation();
                     View.Rotation = Target->GetActorRotation();
                     View.bHideCeilings = Dungeon->bHideCeilings;
                     View.HideAboveFloor = Dungeon->HideAboveFloor;
                     View.ExtraFloorGap = Dungeon->ExtraFloorGap;
                     View.bShowDebug = Dungeon->bShowDebug && Dungeon->bShowDebugInGame;
                     View.ExposureBias =
                         Volume->Settings.bOverride_AutoExposureBias ? Volume->Settings.AutoExposureBias : -99.0f;
                     const FBox Bounds = Dungeon->GetDungeonBounds();
                     View.Extent = std::max(Bounds.Max.X - Bounds.Min.X, Bounds.Max.Y - Bounds.Min.Y);
                     View.Center = FVector((Bounds.Min.X + Bounds.Max.X) * 0.5f, (Bounds.Min.Y + Bounds.Max.Y) * 0.5f,
                                           Bounds.Min.Z);
                     TActorIterator<AQuarnKey> Key(World);
                     View.bKey = static_cast<bool>(Key);
                     View.Key = View.bKey ? Key->GetActorLocation() : FVector();
                     TActorIterator<AQuarnChest> Chest(World);
                     View.bChest = static_cast<bool>(Chest);
                     View.Chest = View.bChest ? Chest->GetActorLocation() : FVector();
                     for (TActorIterator<AQuarnDoor> Door(World); Door; ++Door)
                     {
                         if (Door->LockId >= 0 && !Door->bUnlocked)
                         {
                             View.bLockedDoor = true;
                             View.Door = Door->GetActorLocation();
                             View.DoorForward = Door->GetActorForwardVector();
                             break;
                         }
                     }
                     Views[FrameIndex] = View;
                 });
    }

    APostProcessVolume* Volume = nullptr;
    std::map<int32, FShotView> Views;
};

TEST_F(QuarnShotMarketingFraming, OverviewsKeyHallAndExplodedStandWhereTheirRowsSay)
{
    // "m0" keeps the first nine rows, shot on their usual frames.
    RunRecording("-MarketingOnly=m0", {731, 1001, 1271, 1811, 2081, 2351});
    ASSERT_EQ(Shots.size(), 9u);
    ASSERT_EQ(Views.size(), 6u);

    // Overviews: pitch -46, yaw 50, f x E back from the bounds' floor centre, cut away
    // above floor 0; the debug one shows the debug lines in game and stands 0.88 E back.
    for (const auto& [FrameIndex, Factor, bDebug] :
         {std::tuple{731, 0.74f, false}, std::tuple{1811, 0.88f, true}})
    {
        SCOPED_TRACE(FrameIndex);
        const FShotView& View = Views[FrameIndex];
        EXPECT_TRUE(View.bOnCamera);
        EXPECT_NEAR(View.Rotation.Pitch, -46.0f, 0.01f);
        EXPECT_NEAR(View.Rotation.Yaw, 50.0f, 0.01f);
        ExpectAimedAt(View, View.Center);
        EXPECT_NEAR(FVector::Dist(View.Location, View.Center), Factor * View.Extent, 0.5f);
        EXPECT_TRUE(View.bHideCeilings);
        EXPECT_EQ(View.HideAboveFloor, 0);
        EXPECT_EQ(View.bShowDebug, bDebug);
        EXPECT_EQ(View.ExposureBias, 0.0f);
    }

    // The key: 380 out at yaw 35 and 165 up, aimed 95 above it; views cleared.
    {
        const FShotView& View = Views[1001];
        ASSERT_TRUE(View.bKey) << "the crypt dungeon of seed 2026 has a key";
        const FVector K = View.Key;
        const float C = std::cos(35.0f * 3.14159265f / 180.0f);
        const float S = std::sin(35.0f * 3.14159265f / 180.0f);
        EXPECT_NEAR(View.Location.X, K.X + 380.0f * C, 0.05f);
        EXPECT_NEAR(View.Location.Y, K.Y + 380.0f * S, 0.05f);
        EXPECT_NEAR(View.Location.Z, K.Z + 165.0f, 0.05f);
        ExpectAimedAt(View, K + FVector(0.0f, 0.0f, 95.0f));
        EXPECT_FALSE(View.bHideCeilings);
        EXPECT_EQ(View.HideAboveFloor, -1);
    }

    // The locked door: aimed 130 above it, from 380 in front and 170 up or from one
    // of the eight spots 900 to 480 in front or behind, 0.28 of that to its side and
    // 230 up.
    {
        const FShotView& View = Views[1271];
        ASSERT_TRUE(View.bLockedDoor) << "the crypt dungeon of seed 2026 has a locked door";
        const FVector D = View.Door;
        const FVector F = View.DoorForward;
        const FVector Side(-F.Y, F.X, 0.0f);
        std::vector<FVector> Spots = {D + F * 380.0f + FVector(0.0f, 0.0f, 170.0f)};
        for (float Distance : {900.0f, 760.0f, 620.0f, 480.0f})
        {
            for (float Sign : {1.0f, -1.0f})
            {
                Spots.push_back(D + F * (Sign * Distance) + Side * (0.28f * Distance) + FVector(0.0f, 0.0f, 230.0f));
            }
        }
        const bool bAtSpot = std::any_of(Spots.begin(), Spots.end(),
                                         [&](const FVector& Spot) { return FVector::Dist(Spot, View.Location) < 0.1f; });
        EXPECT_TRUE(bAtSpot) << View.Location.X << ", " << View.Location.Y << ", " << View.Location.Z;
        ExpectAimedAt(View, D + FVector(0.0f, 0.0f, 130.0f));
    }

    // Exploded: everything cut away, floors 3800 apart, pitch -32.
    {
        const FShotView& View = Views[2081];
        EXPECT_TRUE(View.bHideCeilings);
        EXPECT_EQ(View.HideAboveFloor, -1);
        EXPECT_EQ(View.ExtraFloorGap, 3800.0f);
        EXPECT_NEAR(View.Rotation.Pitch, -32.0f, 0.01f);
        EXPECT_NEAR(View.Rotation.Yaw, 50.0f, 0.01f);
    }

    // The hall: 120 behind the longest run's first cell and 210 up, aimed at its end.
    {
        const FShotView& View = Views[2351];
        EXPECT_EQ(View.ExtraFloorGap, 0.0f);
        const FQuarnCorridorRun Run = FindLongestCorridorRun(Dungeon->Layout);
        ASSERT_GT(Run.Length, 0);
        const FIntPoint D = DirectionStep(Run.Direction);
        const FVector Start = Dungeon->CellToWorld(Run.Start.X, Run.Start.Y, 0);
        const FVector End = Dungeon->CellToWorld(Run.Start.X + Run.Length * D.X, Run.Start.Y + Run.Length * D.Y, 0);
        EXPECT_NEAR(View.Location.X, Start.X - 120.0f * D.X, 0.05f);
        EXPECT_NEAR(View.Location.Y, Start.Y - 120.0f * D.Y, 0.05f);
        EXPECT_NEAR(View.Location.Z, Start.Z + 210.0f, 0.05f);
        ExpectAimedAt(View, End + FVector(0.0f, 0.0f, 140.0f));
    }
}

TEST_F(QuarnShotMarketingFraming, TreasureRowsLookAtTheChestWithTheirOwnExposure)
{
    // Rows 1 to 15 skip on frames 192 to 206; m16 configures on 207 and shoots on 476,
    // m17 configures on 477, frames on 669 and shoots on 746. The template dungeon has
    // no chest; the kit one gets one in its start room before it is framed. (The shipped
    // themes put a chest in every treasure room: this test places its own.)
    std::vector<std::pair<UQuarnTheme*, TSubclassOf<AActor>>> Treasures;
    for (const char* Name : {"Crypt", "Mine", "Bunker", "Cave"})
    {
        const FString N(Name);
        if (UQuarnTheme* Theme = LoadObject<UQuarnTheme>("/QuarnDungeon/Themes/" + N + "/DA_Quarn_Theme_" + N +
                                                         ".DA_Quarn_Theme_" + N))
        {
            Treasures.emplace_back(Theme, Theme->TreasureClass);
            Theme->TreasureClass = nullptr;
        }
    }
    struct FRestore
    {
        std::vector<std::pair<UQuarnTheme*, TSubclassOf<AActor>>>& List;
        ~FRestore()
        {
            for (auto& [Theme, Class] : List)
            {
                Theme->TreasureClass = Class;
            }
        }
    } Restore{Treasures};
    RunRecording("-MarketingOnly=treasure", {476, 746},
                 [this](int32 FrameIndex)
                 {
                     if (FrameIndex == 600)
                     {
                         const FVector At = Dungeon->GetRoomCenter(Dungeon->Layout.StartRoom);
                         ASSERT_NE(World->SpawnActor<AQuarnChest>(AQuarnChest::StaticClass(), FTransform(At)), nullptr);
                     }
                 });
    EXPECT_THAT(Shots, ElementsAreArray(std::vector<FShot>{{"m16_templates_treasure.png", 476},
                                                           {"m17_crypt_treasure.png", 746}}));
    ASSERT_EQ(Views.size(), 2u);

    // No chest: the boss room from its corner, 280 up; the exposure is left alone.
    const FShotView& Templates = Views[476];
    EXPECT_FALSE(Templates.bChest);
    EXPECT_EQ(Templates.ExposureBias, 0.0f);
    EXPECT_TRUE(Templates.bOnCamera);

    const FShotView& View = Views[746];
    ASSERT_TRUE(View.bChest);
    EXPECT_EQ(View.ExposureBias, 1.3f);
    const FVector L = View.Chest;
    ExpectAimedAt(View, L + FVector(0.0f, 0.0f, 60.0f));
    // From the far side of the chest's room: 230 above its floor's cell centres,
    // farther out than any of them by 0.3 of a cell.
    EXPECT_TRUE(View.bOnCamera);
    FQuarnRoom Room;
    ASSERT_TRUE(Dungeon->GetRoom(Dungeon->GetRoomAtLocation(L + FVector(0.0f, 0.0f, 20.0f)), Room));
    EXPECT_EQ(Room.Id, Dungeon->Layout.StartRoom);
    float Farthest = 0.0f;
    for (const FIntPoint& Cell : Room.Cells)
    {
        const FVector P = Dungeon->CellToWorld(Cell.X, Cell.Y, Room.Floor);
        EXPECT_NEAR(View.Location.Z, P.Z + 230.0f, 0.05f);
        Farthest = std::max(Farthest, FVector::Dist2D(P, L));
    }
    EXPECT_NEAR(FVector::Dist2D(View.Location, L), Farthest + 0.3f * Dungeon->GetCellSize(), 0.1f);
}

// ---------------------------------------------------------------------------------
// The corridor search of the hall still

struct FRunCase
{
    const char* Name;
    FIntPoint Grid;
    std::vector<FIntPoint> Corridors;
    FQuarnCorridorRun Expected;
};

TEST(QuarnShotHallRun, TheLongestStraightRunOnFloorZeroWinsAndTiesKeepTheFirst)
{
    std::vector<FIntPoint> Line50;
    for (int32 X = 0; X < 50; ++X)
    {
        Line50.push_back({X, 0});
    }
    const std::vector<FRunCase> Cases = {
        {"no corridor", {6, 4}, {}, {{0, 0}, EQuarnDirection::PosX, 0}},
        {"single cell", {6, 4}, {{2, 2}}, {{0, 0}, EQuarnDirection::PosX, 0}},
        // Both ends give 3; the west end is met first.
        {"straight row", {6, 4}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {{1, 1}, EQuarnDirection::PosX, 3}},
        // The row gives 2, the column from (4, 0) 3; its far end ties and loses.
        {"row then longer column",
         {6, 4},
         {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}},
         {{4, 0}, EQuarnDirection::PosY, 3}},
        // Stops at 40 steps.
        {"long row", {50, 1}, Line50, {{0, 0}, EQuarnDirection::PosX, 40}},
    };
    for (const FRunCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FQuarnLayout Layout;
        Layout.GridSize = Case.Grid;
        Layout.Floors = 2;
        const std::size_t Cells = static_cast<std::size_t>(Case.Grid.X * Case.Grid.Y * 2);
        Layout.CellTypes.assign(Cells, static_cast<uint8>(EQuarnCellType::Empty));
        Layout.CellOwners.assign(Cells, -1);
        for (const FIntPoint& Cell : Case.Corridors)
        {
            Layout.CellTypes[static_cast<std::size_t>(Layout.GetCellIndex(Cell.X, Cell.Y, 0))] =
                static_cast<uint8>(EQuarnCellType::Corridor);
        }
        // A longer run on floor 1 is never considered.
        for (int32 X = 0; X < Case.Grid.X; ++X)
        {
            Layout.CellTypes[static_cast<std::size_t>(Layout.GetCellIndex(X, Case.Grid.Y - 1, 1))] =
                static_cast<uint8>(EQuarnCellType::Corridor);
        }
        const FQuarnCorridorRun Run = FindLongestCorridorRun(Layout);
        EXPECT_EQ(Run.Start, Case.Expected.Start);
        EXPECT_EQ(Run.Direction, Case.Expected.Direction);
        EXPECT_EQ(Run.Length, Case.Expected.Length);
    }
}

// ---------------------------------------------------------------------------------
// Shots

const std::vector<std::string> KitShotNames = {
    "kit_crypt_player",  "kit_crypt_room",     "kit_crypt_overview",   "kit_mine_player",
    "kit_mine_room",     "kit_mine_overview",  "kit_bunker_player",    "kit_bunker_room",
    "kit_bunker_overview", "kit_cave_player",  "kit_cave_room",        "kit_cave_overview",
    "style_bsp_room",    "style_bsp_overview", "style_caves_room",     "style_caves_overview",
    "style_floors3_overview",
};

TEST_F(QuarnShotPictureModes, ShotsOfAKitDungeonCoverEveryThemeOnTheSameSeed)
{
    StartMode("Game -QuarnShots -ShotPrefix=run_", [](AQuarnDungeon& D) { D.Seed = 4321; });
    const int32 RevisionBefore = Dungeon->NetState.Revision;
    struct FSeen
    {
        bool bOnPawn = false;
        bool bHudHidden = false;
        FRotator Rotation;
        float Distance = 0.0f; // from the bounds' floor centre (raised 1800 for floors3)
        float Extent = 0.0f;
        int32 HideAboveFloor = -2;
        float Gap = -1.0f;
    };
    std::map<int32, FSeen> Seen;
    RunToEnd(8000,
             [&](int32 FrameIndex)
             {
                 if (FrameIndex != 416 && FrameIndex != 641 && FrameIndex != 866 && FrameIndex != 4016)
                 {
                     return;
                 }
                 FSeen View;
                 const AActor* Target = Player->GetViewTarget();
                 View.bOnPawn = Target == Pawn;
                 View.bHudHidden = Hud() && Hud()->bHideAll;
                 View.Rotation = Target->GetActorRotation();
                 const FBox Bounds = Dungeon->GetDungeonBounds();
                 View.Extent = std::max(Bounds.Max.X - Bounds.Min.X, Bounds.Max.Y - Bounds.Min.Y);
                 const FVector Center((Bounds.Min.X + Bounds.Max.X) * 0.5f, (Bounds.Min.Y + Bounds.Max.Y) * 0.5f,
                                      Bounds.Min.Z + (FrameIndex == 4016 ? 1800.0f : 0.0f));
                 View.Distance = FVector::Dist(Target->GetActorLocation(), Center);
                 View.HideAboveFloor = Dungeon->HideAboveFloor;
                 View.Gap = Dungeon->ExtraFloorGap;
                 Seen[FrameIndex] = View;
             });
    // Player: through the pawn with the HUD; room: the harness camera without it.
    EXPECT_TRUE(Seen[416].bOnPawn);
    EXPECT_FALSE(Seen[416].bHudHidden);
    EXPECT_FALSE(Seen[641].bOnPawn);
    EXPECT_TRUE(Seen[641].bHudHidden);
    // Overview: pitch -62 from 0.85 E, floor 0 only; three floors: exploded by 1400,
    // pitch -38 from 1.05 E above the centre raised by 1800.
    EXPECT_NEAR(Seen[866].Rotation.Pitch, -62.0f, 0.01f);
    EXPECT_NEAR(Seen[866].Distance, 0.85f * Seen[866].Extent, 0.5f);
    EXPECT_EQ(Seen[866].HideAboveFloor, 0);
    EXPECT_EQ(Seen[866].Gap, 0.0f);
    EXPECT_NEAR(Seen[4016].Rotation.Pitch, -38.0f, 0.01f);
    EXPECT_NEAR(Seen[4016].Distance, 1.05f * Seen[4016].Extent, 0.5f);
    EXPECT_EQ(Seen[4016].HideAboveFloor, -1);
    EXPECT_EQ(Seen[4016].Gap, 1400.0f);
    std::vector<FShot> Expected = Evenly(KitShotNames, 416, 225);
    for (FShot& Shot : Expected)
    {
        Shot.first = "run_" + Shot.first;
    }
    EXPECT_THAT(Shots, ElementsAreArray(Expected));
    EXPECT_EQ(FinishFrame, 4017);
    ExpectOnlySummary();
    // Four theme rows, two styles and the three floors: seven generations, all on
    // the dungeon's own seed; the last configuration stays.
    EXPECT_EQ(Dungeon->NetState.Revision - RevisionBefore, 7);
    EXPECT_EQ(Dungeon->GetCurrentSeed(), 4321);
    EXPECT_EQ(Dungeon->Theme, UQuarnShotSubsystem::LoadThemeByIndex(0));
    EXPECT_EQ(Dungeon->Settings.Style, EQuarnLayoutStyle::Scatter);
    EXPECT_EQ(Dungeon->Settings.Floors, 3);
    // The last overview is the exploded three-floor one.
    EXPECT_EQ(Dungeon->ExtraFloorGap, 1400.0f);
}

TEST_F(QuarnShotPictureModes, ARoomTemplateDungeonIsShotThreeTimesAsItStands)
{
    StartMode("Game -QuarnShots",
              [](AQuarnDungeon& D)
              {
                  // The marketing table's template dungeon, which this room set fills.
                  D.Seed = 7;
                  D.Settings.Mode = EQuarnMode::RoomTemplates;
                  D.Settings.Floors = 2;
                  D.Settings.MinTemplateRooms = 14;
                  D.Settings.MaxTemplateRooms = 20;
                  D.Settings.RoomSet =
                      LoadObject<UQuarnRoomSet>("/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_World.DA_Quarn_RoomSet_World");
              });
    ASSERT_NE(Dungeon->Settings.RoomSet, nullptr);
    ASSERT_TRUE(Dungeon->IsBuilt());
    const int32 RevisionBefore = Dungeon->NetState.Revision;
    RunToEnd();
    EXPECT_THAT(Shots, ElementsAreArray(Evenly({"templates_player", "templates_room", "templates_overview"}, 416, 225)));
    EXPECT_EQ(FinishFrame, 416 + 2 * 225 + 1);
    ExpectOnlySummary();
    EXPECT_EQ(Dungeon->NetState.Revision, RevisionBefore);
}

// ---------------------------------------------------------------------------------
// Close-ups

TEST_F(QuarnShotPictureModes, CloseupsFilmThreeStatesFromFourSidesInSlowMotion)
{
    StartMode("Game -QuarnCloseups");
    // A wall across +X: every direction with an eastward part is cut short, so the
    // most open of the twelve is the first that runs along it, yaw 90.
    AddBlock(FVector(300, -3000, 0), FVector(340, 3000, 400));

    float DilationAtWalkShot = 0.0f;
    float DilationAtIdleShot = 0.0f;
    // The idle shots (frames 293, 330, 367, 404): the camera relative to the pawn.
    std::vector<std::pair<FVector, FRotator>> IdleViews;
    RunToEnd(8000,
             [&](int32 FrameIndex)
             {
                 if (FrameIndex == 293)
                 {
                     DilationAtIdleShot = World->GetTimeDilation();
                 }
                 if (FrameIndex == 553)
                 {
                     DilationAtWalkShot = World->GetTimeDilation();
                 }
                 if (FrameIndex >= 293 && FrameIndex <= 404 && (FrameIndex - 293) % 37 == 0)
                 {
                     const AActor* Target = Player->GetViewTarget();
                     IdleViews.emplace_back(Target->GetActorLocation() - Pawn->GetActorLocation(),
                                            Target->GetActorRotation());
                 }
             });
    const std::vector<FShot> Expected = {
        {"close_idle_front.png", 293}, {"close_idle_side.png", 330}, {"close_idle_threequarter.png", 367},
        {"close_idle_back.png", 404},  {"close_walk_front.png", 553}, {"close_walk_side.png", 590},
        {"close_walk_threequarter.png", 627}, {"close_walk_back.png", 664}, {"close_run_front.png", 813},
        {"close_run_side.png", 850},   {"close_run_threequarter.png", 887}, {"close_run_back.png", 924},
    };
    EXPECT_THAT(Shots, ElementsAreArray(Expected));
    EXPECT_EQ(FinishFrame, 925);
    ExpectOnlySummary();

    // Facing yaw 90: forward (0, 1), right (-1, 0); three-quarters is (-0.8, 1) over
    // its length 1.2806. 230 out and 60 up, aimed 35 above the pawn.
    const FVector Offsets[] = {{0.0f, 230.0f, 60.0f},
                               {-230.0f, 0.0f, 60.0f},
                               {-143.69f, 179.61f, 60.0f},
                               {0.0f, -230.0f, 60.0f}};
    ASSERT_EQ(IdleViews.size(), 4u);
    for (int32 I = 0; I < 4; ++I)
    {
        SCOPED_TRACE(I);
        const auto& [Offset, Rotation] = IdleViews[static_cast<std::size_t>(I)];
        EXPECT_NEAR(Offset.X, Offsets[I].X, 0.05f);
        EXPECT_NEAR(Offset.Y, Offsets[I].Y, 0.05f);
        EXPECT_NEAR(Offset.Z, Offsets[I].Z, 0.05f);
        const FRotator Want = (FVector(0.0f, 0.0f, 35.0f) - Offset).Rotation();
        EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Yaw - Want.Yaw), 0.0f, 0.01f);
        EXPECT_NEAR(Rotation.Pitch, Want.Pitch, 0.01f);
    }
    EXPECT_EQ(DilationAtIdleShot, 1.0f);
    EXPECT_FLOAT_EQ(DilationAtWalkShot, 0.08f);
    EXPECT_EQ(World->GetTimeDilation(), 1.0f);
    EXPECT_TRUE(Harness->HeldKeyCounts.empty());
    EXPECT_NEAR(Player->GetControlRotation().GetNormalized().Yaw, 90.0f, 0.01f);
    EXPECT_NEAR(Player->GetControlRotation().GetNormalized().Pitch, -5.0f, 0.01f);
    ASSERT_NE(Hud(), nullptr);
    EXPECT_TRUE(Hud()->bHideAll);

    // The camera and one lamp ride on the pawn.
    const AActor* Target = Player->GetViewTarget();
    ASSERT_NE(Cast<ACameraActor>(Target), nullptr);
    EXPECT_EQ(Target->GetAttachParentActor(), Pawn);
    int32 Lamps = 0;
    for (TActorIterator<APointLight> It(World); It; ++It)
    {
        ++Lamps;
        EXPECT_EQ(It->GetAttachParentActor(), Pawn);
        ASSERT_NE(It->PointLightComponent, nullptr);
        EXPECT_EQ(It->PointLightComponent->Intensity, 3500.0f);
        EXPECT_EQ(It->PointLightComponent->AttenuationRadius, 900.0f);
        EXPECT_FALSE(It->PointLightComponent->CastShadows);
    }
    EXPECT_EQ(Lamps, 1);
}

TEST_F(QuarnShotPictureModes, CloseupsWaitForTheExampleCharacterAndStopAtTheirTimeLimit)
{
    // A plain character never qualifies: nothing is shot and the mode ends once
    // 220 s have passed (frame 14081, the first past 220 s).
    Result = ResultPath();
    Harness = CreateGame("Game -QuarnCloseups -QuarnResult=" + Result);
    AddFloor();
    ASSERT_NE(AddBuiltDungeon(), nullptr);
    BeginPlay(ACharacter::StaticClass());
    RunToEnd(15000);
    EXPECT_THAT(Shots, IsEmpty());
    EXPECT_EQ(FinishFrame, 14081);
    ExpectOnlySummary();
}

// ---------------------------------------------------------------------------------
// HUD shots

TEST_F(QuarnShotPictureModes, HudShotsWalkTheHudThroughItsStatesByKeys)
{
    StartMode("Game -QuarnHudShots");
    bool bOverviewAtShot = false;
    bool bMapAtShot = false;
    bool bControlsHiddenAtShot = false;
    RunToEnd(8000,
             [&](int32 FrameIndex)
             {
                 const AQuarnExampleCharacter* Example = Cast<AQuarnExampleCharacter>(Pawn);
                 if (FrameIndex == 392)
                 {
                     bOverviewAtShot = Example && Example->bOverview;
                 }
                 if (FrameIndex == 561)
                 {
                     bMapAtShot = Hud() && Hud()->bMapOpen;
                 }
                 if (FrameIndex == 665)
                 {
                     bControlsHiddenAtShot = Hud() && !Hud()->bShowControls;
                 }
             });
    // The reroll builds within its own frame, so "hud_building" is never caught and
    // step 14 begins once 5 s have passed without it.
    const std::vector<FShot> Expected = {
        {"hud_default.png", 256},       {"hud_overview.png", 392}, {"hud_map.png", 561},
        {"hud_controls_hidden.png", 665}, {"hud_prompt.png", 781}, {"hud_message.png", 853},
        {"hud_bunker.png", 1535},       {"hud_cave.png", 1767},
    };
    EXPECT_THAT(Shots, ElementsAreArray(Expected));
    EXPECT_EQ(FinishFrame, 1832);
    ExpectOnlySummary();
    EXPECT_TRUE(bOverviewAtShot);
    EXPECT_TRUE(bMapAtShot);
    EXPECT_TRUE(bControlsHiddenAtShot);
    ASSERT_NE(Hud(), nullptr);
    EXPECT_FALSE(Hud()->bMapOpen);
    EXPECT_TRUE(Hud()->bShowControls);
    EXPECT_TRUE(Harness->TappedKeys.empty());
}

TEST_F(QuarnShotPictureModes, HudShotsStandThePawnBeforeTheNearestDoorFacingIt)
{
    StartMode("Game -QuarnHudShots");
    // Two doors facing +Y; the pawn at the origin is behind the nearer one (its
    // forward side is away from the pawn), so it stands 170 behind it, facing +Y.
    const auto AddDoor = [this](const FVector& At)
    {
        return World->SpawnActor<AQuarnDoor>(AQuarnDoor::StaticClass(), FTransform(FRotator(0.0f, 90.0f, 0.0f), At));
    };
    ASSERT_NE(AddDoor(FVector(-900.0f, 800.0f, 0.0f)), nullptr);
    ASSERT_NE(AddDoor(FVector(200.0f, 100.0f, 0.0f)), nullptr);
    FVector Placed;
    FRotator Facing;
    FRotator View;
    // Step 8 runs on frame 704: hud_controls_hidden (665) plus 39 frames (> 0.6 s).
    RunToEnd(8000,
             [&](int32 FrameIndex)
             {
                 if (FrameIndex == 704)
                 {
                     Placed = Pawn->GetActorLocation();
                     Facing = Pawn->GetActorRotation().GetNormalized();
                     View = Player->GetControlRotation().GetNormalized();
                 }
             });
    EXPECT_NEAR(Placed.X, 200.0f, 0.01f);
    EXPECT_NEAR(Placed.Y, 100.0f - 170.0f, 0.01f);
    EXPECT_NEAR(Facing.Yaw, 90.0f, 0.01f);
    EXPECT_NEAR(View.Yaw, 90.0f, 0.01f);
    EXPECT_NEAR(View.Pitch, -10.0f, 0.01f);
}

class QuarnShotHudBuilding : public QuarnShotPictureModes
{
protected:
    void TearDown() override
    {
        Gate.reset();
        QuarnShotPictureModes::TearDown();
        FGlobalThreadPool::Stop();
    }
    std::unique_ptr<FPoolGate> Gate;
};

TEST_F(QuarnShotHudBuilding, ARerollHeldInTheBackgroundIsShotWhileItGenerates)
{
    ASSERT_TRUE(FGlobalThreadPool::Start(1));
    StartMode("Game -QuarnHudShots", [](AQuarnDungeon& D) { D.bAsyncBuild = true; });
    // Frames do not wait for the worker: a pending generation is finished by hand,
    // except while the gate holds the reroll's.
    const auto FinishPending = [this]
    {
        if (Dungeon->bTaskPending && !Gate)
        {
            Dungeon->GenerationTask.Wait();
        }
    };
    FinishPending();
    bool bGeneratingAtShot = false;
    RunToEnd(8000,
             [&](int32 FrameIndex)
             {
                 // Closed once hud_message is taken, before step 12 taps R.
                 if (Harness->Step == 12 && !Gate)
                 {
                     Gate = std::make_unique<FPoolGate>();
                 }
                 if (FrameIndex == 896)
                 {
                     bGeneratingAtShot = Dungeon->IsGenerating();
                 }
                 if (Harness->Step == 14 && Gate)
                 {
                     Gate.reset();
                 }
                 FinishPending();
             });
    // R at 892, caught 4 frames later (more than 0.05 s); then each wait counts
    // from there: T T at 1025, the bunker at 1218, T at 1257, the cave at 1450.
    const std::vector<FShot> Expected = {
        {"hud_default.png", 256},         {"hud_overview.png", 392}, {"hud_map.png", 561},
        {"hud_controls_hidden.png", 665}, {"hud_prompt.png", 781},   {"hud_message.png", 853},
        {"hud_building.png", 896},        {"hud_bunker.png", 1218},  {"hud_cave.png", 1450},
    };
    EXPECT_THAT(Shots, ElementsAreArray(Expected));
    EXPECT_EQ(FinishFrame, 1515);
    EXPECT_TRUE(bGeneratingAtShot);
    ExpectOnlySummary();
}
} // namespace
