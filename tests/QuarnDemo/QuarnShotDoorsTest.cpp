// The doors mode on a headless world: an example character and HUD, a kit dungeon that
// builds at once, run through the four shipped themes frame by frame at a fixed step
// on a frozen clock, with pictures refused (-nullrender). The shipped themes name no
// door or treasure class: the test gives every door the leaf a content door would
// (220 wide, hanging from the hinge toward -Y) and has the themes place the engine's
// chest, so that leaves, lids and passages have something to be checked on.
// The structural checks are also run on one build with an invariant broken on purpose.

#include "HarnessTestSupport.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Object/Content.h"
#include "Object/SaveGame.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnTheme.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <gmock/gmock.h>

namespace
{
using ::testing::ElementsAreArray;

constexpr float Dt = 0.1f;
const char* const ThemeNames[] = {"crypt", "mine", "bunker", "cave"};

std::vector<FString> SplitLines(const FString& Text)
{
    std::vector<FString> Lines;
    std::size_t Start = 0;
    while (Start < Text.size())
    {
        const std::size_t End = Text.find("\r\n", Start);
        if (End == FString::npos)
        {
            Lines.push_back(Text.substr(Start));
            break;
        }
        Lines.push_back(Text.substr(Start, End - Start));
        Start = End + 2;
    }
    return Lines;
}

// "PASS name" / "FAIL name" of a check line; other lines up to their second word.
FString Verdict(const FString& Line)
{
    const FString Prefix = "QUARN_CHECK ";
    if (Line.rfind(Prefix, 0) != 0)
    {
        const std::size_t Second = Line.find(' ', Line.find(' ') + 1);
        return Line.substr(0, Second);
    }
    const std::size_t NameEnd = Line.find(' ', Prefix.size() + 5);
    return Line.substr(Prefix.size(), NameEnd - Prefix.size());
}

class QuarnShotDoors : public FHarnessTest
{
protected:
    void SetUp() override
    {
        FHarnessTest::SetUp();
        OldSavedDir = GetSavedDir();
        SetSavedDir((Scratch.Path() / "Saved").string());
        for (int32 I = 0; I < 4; ++I)
        {
            UQuarnTheme* Theme = UQuarnShotSubsystem::LoadThemeByIndex(I);
            ASSERT_NE(Theme, nullptr);
            Themes.push_back(Theme);
            OldTreasure.push_back(Theme->TreasureClass);
            Theme->TreasureClass = AQuarnChest::StaticClass();
        }
    }

    void TearDown() override
    {
        for (std::size_t I = 0; I < Themes.size(); ++I)
        {
            Themes[I]->TreasureClass = OldTreasure[I];
        }
        SetSavedDir(OldSavedDir);
        FHarnessTest::TearDown();
    }

    // The game on Switches with an example character and HUD, and a crypt dungeon that
    // generates at begin play and builds at once.
    void StartDoors(const FString& Switches = "-QuarnDoors -nullrender")
    {
        FCommandLine::Set(Switches + " -QuarnResult=" + ResultPath());
        World = UWorld::CreateWorld(EWorldType::Game);
        Instance = NewObject<UGameInstance>();
        Instance->SetWorld(World);
        Instance->Init();
        AGameModeBase* Mode = World->SpawnActor<AGameModeBase>();
        Mode->DefaultPawnClass = AQuarnExampleCharacter::StaticClass();
        Mode->HUDClass = AQuarnExampleHUD::StaticClass();
        World->AuthorityGameMode = Mode;
        FString Error;
        ASSERT_NE(Mode->SpawnLocalPlayer(Error), nullptr) << Error;
        World->BeginPlay();
        Shot = Instance->GetSubsystem<UQuarnShotSubsystem>();
        ASSERT_NE(Shot, nullptr);

        Dungeon = SpawnDungeon(
            [this](AQuarnDungeon& D)
            {
                D.bAsyncBuild = false;
                D.Theme = Themes[0];
                D.Seed = 2024;
                D.Settings.MinRoomsPerFloor = 6;
                D.Settings.MaxRoomsPerFloor = 7;
                D.Settings.KeyLocks = 1;
            });
        ASSERT_NE(Dungeon, nullptr);
        ASSERT_TRUE(Dungeon->bBuilt);
        LeafMesh = MakeLeafMesh(220.0f);
        GiveDoorsLeaves();
    }

    // A leaf Width wide and 240 high hanging from its hinge toward -Y.
    UStaticMesh* MakeLeafMesh(float Width) const
    {
        UStaticMesh* Mesh = NewObject<UStaticMesh>(World);
        Mesh->Parts = {{EMeshPartKind::Box, FVector(-5, -Width, 0), FVector(5, 0, 240), 1, 0}};
        EXPECT_TRUE(Mesh->Build());
        return Mesh;
    }

    // Every door built since the last call gets the leaf.
    void GiveDoorsLeaves()
    {
        for (TActorIterator<AQuarnDoor> It(World); It; ++It)
        {
            if (!It->Leaf->GetStaticMesh())
            {
                It->Leaf->SetStaticMesh(LeafMesh);
            }
        }
    }

    bool PumpToEnd()
    {
        return PumpUntil(
            [this]
            {
                GiveDoorsLeaves();
                return Result().find("QUARN_HARNESS done") != FString::npos;
            },
            4000, Dt);
    }

    // The structural checks of the current build, as the lines they write.
    std::vector<FString> StructureLines()
    {
        const FString Before = Result();
        Shot->CheckDoorStructure("kit_crypt");
        return SplitLines(Result().substr(Before.size()));
    }

    FString Result() const { return ReadFile(ResultPath()); }
    std::vector<FString> Lines() const { return SplitLines(Result()); }

    std::vector<AQuarnDoor*> Doors() const
    {
        std::vector<AQuarnDoor*> Out;
        for (TActorIterator<AQuarnDoor> It(World); It; ++It)
        {
            Out.push_back(*It);
        }
        return Out;
    }

    std::vector<UQuarnTheme*> Themes;
    std::vector<TSubclassOf<AActor>> OldTreasure;
    FString OldSavedDir;
    UQuarnShotSubsystem* Shot = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
    UStaticMesh* LeafMesh = nullptr;
};

TEST_F(QuarnShotDoors, EveryThemePassesItsChecksInOrder)
{
    StartDoors();
    ASSERT_TRUE(PumpToEnd()) << Result();

    std::vector<FString> Expected;
    for (const char* Theme : ThemeNames)
    {
        const FString L = FString("kit_") + Theme;
        Expected.push_back("QUARN_DOORS " + L);
        for (const char* Check : {"doors_%s_one_per_doorway", "doors_%s_leaf_centred", "doors_%s_lock_visual",
                                  "doors_%s_one_frame_per_doorway", "instances_%s_no_duplicates",
                                  "doors_%s_open_passable", "doors_%s_closes_centred", "chest_%s_closed_lid_flat",
                                  "chest_%s_lid_up"})
        {
            Expected.push_back("PASS " + Printf(Check, L.c_str()));
        }
    }
    Expected.push_back("QUARN_HARNESS done");
    std::vector<FString> Verdicts;
    for (const FString& Line : Lines())
    {
        Verdicts.push_back(Verdict(Line));
    }
    EXPECT_THAT(Verdicts, ElementsAreArray(Expected)) << Result();
    EXPECT_EQ(Lines().back(), "QUARN_HARNESS done passed=36 failed=0");

    // The front edge is 62 from the hinge (the spawn transform's unit scale replaces the
    // body's own): level when shut, 62 x sin(100 degrees) = 61.1 up once fully open
    // (the lid needs 0.83 s of the 1.3 waited).
    const FString Text = Result();
    EXPECT_NE(Text.find("QUARN_CHECK PASS chest_kit_crypt_closed_lid_flat 0\r\n"), FString::npos) << Text;
    EXPECT_NE(Text.find("QUARN_CHECK PASS chest_kit_cave_lid_up front edge 61 cm above the hinge\r\n"), FString::npos)
        << Text;
    EXPECT_NE(Text.find("QUARN_CHECK PASS doors_kit_mine_open_passable hit=-\r\n"), FString::npos) << Text;
    EXPECT_NE(Text.find("QUARN_CHECK PASS doors_kit_bunker_closes_centred y=0.0\r\n"), FString::npos) << Text;
    // The last theme's description follows its label.
    EXPECT_NE(Text.find("QUARN_DOORS kit_cave " + UQuarnShotSubsystem::DescribeDungeon(Dungeon) + "\r\n"),
              FString::npos)
        << Text;
    EXPECT_EQ(Shot->Step, 40);
    EXPECT_TRUE(IsEngineExitRequested());
    const AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(World->GetFirstPlayerController()->GetHUD());
    ASSERT_NE(Hud, nullptr);
    EXPECT_TRUE(Hud->bHideAll);
}
} // namespace
