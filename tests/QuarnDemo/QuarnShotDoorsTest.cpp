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
public:
    // Open to the broken-invariant table's functions.
    using FHarnessTest::World;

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
    void StartDoors(const FString& Switches = "-QuarnDoors -nullrender", int32 KeyLocks = 1)
    {
        Shot = StartGame(Switches + " -QuarnResult=" + ResultPath(), true, [](AGameModeBase& Mode) {
            Mode.DefaultPawnClass = AQuarnExampleCharacter::StaticClass();
            Mode.HUDClass = AQuarnExampleHUD::StaticClass();
        });
        ASSERT_NE(World->GetFirstPlayerController(), nullptr);
        ASSERT_NE(Shot, nullptr);

        Dungeon = SpawnDungeon(
            [this, KeyLocks](AQuarnDungeon& D)
            {
                D.bAsyncBuild = false;
                D.Theme = Themes[0];
                D.Seed = 2024;
                D.Settings.MinRoomsPerFloor = 6;
                D.Settings.MaxRoomsPerFloor = 7;
                D.Settings.KeyLocks = KeyLocks;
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

TEST_F(QuarnShotDoors, ADoorThatClosesOffCentreFailsOnlyTheCentringCheck)
{
    StartDoors();
    // Once the crypt's structure is checked, every hinge of it moves 10 along the
    // doorway: a door that closes 10 off its middle.
    bool bMoved = false;
    ASSERT_TRUE(PumpUntil(
        [this, &bMoved]
        {
            GiveDoorsLeaves();
            if (!bMoved && Result().find("doors_kit_crypt_one_per_doorway") != FString::npos)
            {
                for (AQuarnDoor* Door : Doors())
                {
                    Door->Hinge->SetRelativeLocation(FVector(0, Door->HalfWidth + 10, 0));
                }
                bMoved = true;
            }
            return Result().find("QUARN_HARNESS done") != FString::npos;
        },
        4000, Dt));
    const FString Text = Result();
    EXPECT_NE(Text.find("QUARN_CHECK FAIL doors_kit_crypt_closes_centred y=10.0\r\n"), FString::npos) << Text;
    EXPECT_NE(Text.find("QUARN_CHECK PASS doors_kit_mine_closes_centred y=0.0\r\n"), FString::npos) << Text;
    EXPECT_EQ(Lines().back(), "QUARN_HARNESS done passed=35 failed=1");
}

TEST_F(QuarnShotDoors, WithoutChestsTheLidChecksAreNotWritten)
{
    for (UQuarnTheme* Theme : Themes)
    {
        Theme->TreasureClass = nullptr;
    }
    StartDoors();
    ASSERT_TRUE(PumpToEnd()) << Result();
    const FString Text = Result();
    EXPECT_EQ(Text.find("chest_"), FString::npos) << Text;
    // Seven checks per theme: five structural ones, passage and centring.
    EXPECT_EQ(Lines().back(), "QUARN_HARNESS done passed=28 failed=0");
}

TEST_F(QuarnShotDoors, WithoutLocksTheLockedRowsAreSkippedAndTheRunStillPasses)
{
    StartDoors("-QuarnDoors -nullrender", 0);
    EXPECT_EQ(Shot->PickDoor(true), nullptr);
    ASSERT_TRUE(PumpToEnd()) << Result();
    const FString Text = Result();
    EXPECT_EQ(Text.find("QUARN_CHECK FAIL"), FString::npos) << Text;
    EXPECT_NE(Text.find("QUARN_CHECK PASS doors_kit_cave_closes_centred y=0.0\r\n"), FString::npos) << Text;
}

TEST_F(QuarnShotDoors, WithoutAPawnTheModeTimesOutAtStepZero)
{
    StartGame("-QuarnDoors -nullrender -QuarnResult=" + ResultPath());
    ASSERT_TRUE(PumpUntil([this] { return Result().find("QUARN_HARNESS") != FString::npos; }, 600, 1.0f));
    EXPECT_EQ(Result(), "QUARN_CHECK FAIL doors_timeout step 0\r\nQUARN_HARNESS done passed=0 failed=1\r\n");
}

TEST_F(QuarnShotDoors, PickDoorTakesTheNearestLiveDoorOfEachKind)
{
    StartDoors("-NoMode");
    AQuarnDoor* Locked = Shot->PickDoor(true);
    ASSERT_NE(Locked, nullptr);
    EXPECT_EQ(Locked->LockId, 0);
    AQuarnDoor* Unlocked = Shot->PickDoor(false);
    ASSERT_NE(Unlocked, nullptr);
    EXPECT_EQ(Unlocked->LockId, -1);
    // The only locked door going away leaves none; an unlocked one its next nearest.
    Locked->Destroy();
    EXPECT_EQ(Shot->PickDoor(true), nullptr);
    Unlocked->Destroy();
    AQuarnDoor* Next = Shot->PickDoor(false);
    ASSERT_NE(Next, nullptr);
    EXPECT_NE(Next, Unlocked);
}

// Each case breaks one invariant of the crypt build; the checks it must fail, with the
// start of their details. Every other structural check still passes.
class QuarnShotDoorsSabotage;
struct FDoorSabotage
{
    const char* Name;
    std::function<void(QuarnShotDoorsSabotage&)> Break;
    std::vector<std::pair<const char*, FString>> Fails;
};

void PrintTo(const FDoorSabotage& Sabotage, std::ostream* Out)
{
    *Out << Sabotage.Name;
}

class QuarnShotDoorsSabotage : public QuarnShotDoors, public ::testing::WithParamInterface<FDoorSabotage>
{
public:
    // The first closed, unlocked door in actor order.
    AQuarnDoor* PlainDoor() const
    {
        for (AQuarnDoor* Door : Doors())
        {
            if (Door->LockId < 0 && !Door->bOpen)
            {
                return Door;
            }
        }
        return nullptr;
    }
    AQuarnDoor* LockedDoor() const
    {
        for (AQuarnDoor* Door : Doors())
        {
            if (Door->LockId >= 0)
            {
                return Door;
            }
        }
        return nullptr;
    }
    UHierarchicalInstancedStaticMeshComponent* InstancerOf(const UStaticMesh* Mesh) const
    {
        std::vector<UHierarchicalInstancedStaticMeshComponent*> All;
        Dungeon->GetComponents(All);
        for (UHierarchicalInstancedStaticMeshComponent* Each : All)
        {
            if (Each->GetStaticMesh() == Mesh && Each->GetInstanceCount() > 0)
            {
                return Each;
            }
        }
        return nullptr;
    }
    // The frame instancer's instance at the first doorway, in world space.
    bool FirstFrame(UHierarchicalInstancedStaticMeshComponent*& OutFrames, FTransform& OutWorld) const
    {
        OutFrames = InstancerOf(Themes[0]->DoorFrames[0].Mesh);
        if (!OutFrames)
        {
            return false;
        }
        const FVector Mid = DoorwayMidpoint(*Dungeon, Dungeon->Layout.Doors[0]);
        for (int32 I = 0; I < OutFrames->GetInstanceCount(); ++I)
        {
            OutFrames->GetInstanceTransform(I, OutWorld, true);
            if (FVector::DistSquared(OutWorld.GetLocation(), Mid) < 1.0f)
            {
                return true;
            }
        }
        return false;
    }
    // The first doorway's middle as the duplicate text writes it (whole units).
    FString FirstDoorwayAt() const
    {
        const FVector Mid = DoorwayMidpoint(*Dungeon, Dungeon->Layout.Doors[0]);
        return Printf("(%d %d %d)", static_cast<int32>(std::lround(Mid.X)), static_cast<int32>(std::lround(Mid.Y)),
                      static_cast<int32>(std::lround(Mid.Z)));
    }
    // A leaf Width wide, centred on the doorway when closed (its middle HalfWidth from
    // the hinge).
    void GiveCentredLeaf(AQuarnDoor& Door, float Width) const
    {
        UStaticMesh* Mesh = NewObject<UStaticMesh>(World);
        Mesh->Parts = {{EMeshPartKind::Box, FVector(-5, -110 - Width / 2, 0), FVector(5, -110 + Width / 2, 240), 1, 0}};
        ASSERT_TRUE(Mesh->Build());
        Door.Leaf->SetStaticMesh(Mesh);
    }
};

TEST_P(QuarnShotDoorsSabotage, TheBrokenInvariantFailsItsCheck)
{
    StartDoors("-NoMode");
    GetParam().Break(*this);
    const std::vector<FString> Got = StructureLines();
    // The crypt has no sliding door: no pocket check.
    ASSERT_EQ(Got.size(), 5u);
    int32 Failures = 0;
    for (const FString& Line : Got)
    {
        Failures += Line.rfind("QUARN_CHECK FAIL", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(Failures, static_cast<int32>(GetParam().Fails.size())) << ::testing::PrintToString(Got);
    for (const auto& [Check, Detail] : GetParam().Fails)
    {
        const FString Want = Printf("QUARN_CHECK FAIL %s %s", Check, Detail.c_str());
        bool bFound = false;
        for (const FString& Line : Got)
        {
            bFound = bFound || Line.rfind(Want, 0) == 0;
        }
        EXPECT_TRUE(bFound) << Want << "\n" << ::testing::PrintToString(Got);
    }
}

const FDoorSabotage DoorSabotages[] = {
    {"Untouched", [](QuarnShotDoorsSabotage&) {}, {}},
    {"DoorPlacedTwice",
     [](QuarnShotDoorsSabotage& T)
     {
         AQuarnDoor* First = T.Doors()[0];
         AQuarnDoor* Twin = T.World->SpawnActorDeferred<AQuarnDoor>(AQuarnDoor::StaticClass(),
                                                                   First->GetActorTransform(), T.Dungeon);
         ASSERT_NE(Twin, nullptr);
         Twin->FinishSpawning(First->GetActorTransform());
     },
     {{"doors_kit_crypt_one_per_doorway", "doors=6 doubled=1 off_edge=0 doorways=10"}}},
    {"DoorOffItsDoorway",
     [](QuarnShotDoorsSabotage& T)
     {
         AQuarnDoor* Door = T.Doors()[0];
         Door->SetActorLocation(Door->GetActorLocation() + FVector(0, 0, 10));
     },
     // Ten up is two grid steps: the frame below it no longer counts as its own.
     {{"doors_kit_crypt_one_per_doorway", "doors=5 doubled=0 off_edge=1 doorways=10"},
      {"doors_kit_crypt_one_frame_per_doorway", "frames=10 doorways=10 doubled=0 wall_in_doorway=0 door_no_frame=1"}}},
    {"ClosedLeafOffCentre",
     [](QuarnShotDoorsSabotage& T)
     {
         AQuarnDoor* Door = T.PlainDoor();
         ASSERT_NE(Door, nullptr);
         Door->Leaf->SetRelativeLocation(FVector(0, 10, 0));
     },
     {{"doors_kit_crypt_leaf_centred", "off_centre=1 wrong_size=0 local=(0.0 10.0)"}}},
    {"OpenLeafIsNotMeasured",
     [](QuarnShotDoorsSabotage& T)
     {
         AQuarnDoor* Door = T.PlainDoor();
         ASSERT_NE(Door, nullptr);
         Door->bOpen = true;
         Door->Leaf->SetRelativeLocation(FVector(0, 10, 0));
     },
     {}},
    {"LeafWithinThreeOfTheDoorway",
     [](QuarnShotDoorsSabotage& T)
     { T.GiveCentredLeaf(*T.PlainDoor(), 221); },
     {}},
    {"LeafFourWiderThanTheDoorway",
     [](QuarnShotDoorsSabotage& T)
     { T.GiveCentredLeaf(*T.PlainDoor(), 224); },
     {{"doors_kit_crypt_leaf_centred", "off_centre=0 wrong_size=1"}}},
    {"LockShownOnAnUnlockedDoor",
     [](QuarnShotDoorsSabotage& T) { T.PlainDoor()->LockMesh->SetVisibility(true); },
     {{"doors_kit_crypt_lock_visual", "wrong=1"}}},
    {"LockHiddenOnALockedDoor",
     [](QuarnShotDoorsSabotage& T) { T.LockedDoor()->LockMesh->SetVisibility(false); },
     {{"doors_kit_crypt_lock_visual", "wrong=1"}}},
    {"UnlockedDoorStillShowingItsLock",
     [](QuarnShotDoorsSabotage& T) { T.LockedDoor()->bUnlocked = true; },
     {{"doors_kit_crypt_lock_visual", "wrong=1"}}},
    {"FramePlacedTwice",
     [](QuarnShotDoorsSabotage& T)
     {
         auto& S = T;
         UHierarchicalInstancedStaticMeshComponent* Frames = nullptr;
         FTransform At;
         ASSERT_TRUE(S.FirstFrame(Frames, At));
         Frames->AddInstance(At, true);
     },
     {{"doors_kit_crypt_one_frame_per_doorway", "frames=10 doorways=10 doubled=1 wall_in_doorway=0 door_no_frame=0"},
      {"instances_kit_crypt_no_duplicates", "duplicates=1 "}}},
    {"FrameTurnedOnTheSameSpot",
     [](QuarnShotDoorsSabotage& T)
     {
         auto& S = T;
         UHierarchicalInstancedStaticMeshComponent* Frames = nullptr;
         FTransform At;
         ASSERT_TRUE(S.FirstFrame(Frames, At));
         At.SetRotation(FQuat(FRotator(0, At.GetRotation().Rotator().Yaw + 90, 0)));
         Frames->AddInstance(At, true);
     },
     // Turned, it is no copy, but still a second frame in the doorway.
     {{"doors_kit_crypt_one_frame_per_doorway", "frames=10 doorways=10 doubled=1 wall_in_doorway=0 door_no_frame=0"}}},
    {"WallAcrossADoorway",
     [](QuarnShotDoorsSabotage& T)
     {
         auto& S = T;
         UHierarchicalInstancedStaticMeshComponent* Frames = nullptr;
         FTransform At;
         ASSERT_TRUE(S.FirstFrame(Frames, At));
         UHierarchicalInstancedStaticMeshComponent* Walls = S.InstancerOf(S.Themes[0]->Walls[0].Mesh);
         ASSERT_NE(Walls, nullptr);
         Walls->AddInstance(At, true);
     },
     {{"doors_kit_crypt_one_frame_per_doorway", "frames=10 doorways=10 doubled=0 wall_in_doorway=1 door_no_frame=0"}}},
    {"FrameMissing",
     [](QuarnShotDoorsSabotage& T)
     {
         auto& S = T;
         UHierarchicalInstancedStaticMeshComponent* Frames = nullptr;
         FTransform At;
         ASSERT_TRUE(S.FirstFrame(Frames, At));
         std::vector<FTransform> Kept;
         for (int32 I = 0; I < Frames->GetInstanceCount(); ++I)
         {
             FTransform Each;
             Frames->GetInstanceTransform(I, Each, true);
             if (FVector::DistSquared(Each.GetLocation(), At.GetLocation()) >= 1.0f)
             {
                 Kept.push_back(Each);
             }
         }
         Frames->ClearInstances();
         for (const FTransform& Each : Kept)
         {
             Frames->AddInstance(Each, true);
         }
     },
     // Nine frames for ten doorways; a door stands in the first doorway only at times.
     {{"doors_kit_crypt_one_frame_per_doorway", "frames=9 doorways=10 doubled=0 wall_in_doorway=0 door_no_frame="}}},
};

INSTANTIATE_TEST_SUITE_P(Broken, QuarnShotDoorsSabotage, ::testing::ValuesIn(DoorSabotages),
                         [](const ::testing::TestParamInfo<FDoorSabotage>& Info) { return FString(Info.param.Name); });

using QuarnShotDoorsSlide = QuarnShotDoorsSabotage;

TEST_F(QuarnShotDoorsSlide, ADoubledFrameIsNamedWhereItStands)
{
    StartDoors("-NoMode");
    UHierarchicalInstancedStaticMeshComponent* Frames = nullptr;
    FTransform At;
    ASSERT_TRUE(FirstFrame(Frames, At));
    Frames->AddInstance(At, true);
    const std::vector<FString> Got = StructureLines();
    ASSERT_EQ(Got.size(), 5u);
    EXPECT_EQ(Got[4], Printf("QUARN_CHECK FAIL instances_kit_crypt_no_duplicates duplicates=1 %s at %s",
                             Themes[0]->DoorFrames[0].Mesh->GetName().c_str(), FirstDoorwayAt().c_str()));
}

// With no frame meshes to look for (a theme without door frames, or room templates
// without a frame mesh) no frame count is required.
TEST_F(QuarnShotDoorsSlide, WithoutFrameMeshesNoFramesAreRequired)
{
    StartDoors("-NoMode");
    struct FRestore
    {
        UQuarnTheme* Theme;
        std::vector<FQuarnMeshChoice> Frames;
        ~FRestore() { Theme->DoorFrames = Frames; }
    } Restore{Themes[0], Themes[0]->DoorFrames};
    Themes[0]->DoorFrames.clear();
    const std::vector<FString> Got = StructureLines();
    ASSERT_EQ(Got.size(), 5u);
    EXPECT_EQ(Got[3], "QUARN_CHECK PASS doors_kit_crypt_one_frame_per_doorway frames=0 doorways=10 doubled=0 "
                      "wall_in_doorway=0 door_no_frame=0");
}

// A sliding door whose pocket lies in the open doorway itself is exposed from the room
// side and counted once; the text names its doorway and its root, whose zero Z the
// compact vector text leaves out.
TEST_F(QuarnShotDoorsSlide, APocketOpenToTheRoomFailsOncePerDoor)
{
    StartDoors("-NoMode");
    EXPECT_EQ(StructureLines().size(), 5u) << "no sliding door, no pocket check";

    const FQuarnLayout& Layout = Dungeon->Layout;
    AQuarnDoor* Door = nullptr;
    int32 Id = -1;
    for (const FQuarnDoorway& Doorway : Layout.Doors)
    {
        Door = FindDoorForDoorway(World, DoorwayMidpoint(*Dungeon, Doorway));
        if (Door)
        {
            Id = Doorway.Id;
            break;
        }
    }
    ASSERT_NE(Door, nullptr);
    Door->bSliding = true;
    Door->SlideDistance = 20.0f - Door->HalfWidth;
    const FVector L = Door->GetActorLocation();
    ASSERT_EQ(L.Z, 0.0f);
    const std::vector<FString> Got = StructureLines();
    ASSERT_EQ(Got.size(), 6u);
    EXPECT_EQ(Got[5], Printf("QUARN_CHECK FAIL doors_kit_crypt_slide_pocket sliding=1 exposed=1 door %d at "
                             "V(X=%.2f, Y=%.2f)",
                             Id, L.X, L.Y));
}
} // namespace
