// Themes and room sets as data assets: defaults, loading from content, refusal of bad
// files, and the theme's editor check.

#include "DungeonTestSupport.h"

#include "Object/Content.h"
#include "Object/Function.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "World/StaticMesh.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using FStrings = std::vector<FString>;

namespace
{
// Builds themes and room sets with NewObject, loads them from the tests' content, or writes JSON
// into a scratch folder, then compares fields, error text or the list returned by Check(). Two
// parameterized suites run one body per table row: bad files go through LoadObject and its error
// string, while check rows edit a fresh theme and expect an exact, ordered list of messages.
// Objects made with NewObject are marked for destruction at the end of the test that made them.
const FString ThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test";
const FString FloorMeshPath = "/QuarnDungeon/Tests/Meshes/SM_Test_Floor.SM_Test_Floor";
// The _C suffix names the class generated from the Blueprint, which is what LoadClass takes, and
// not the Blueprint asset.
const FString DoorClassPath = "/QuarnDungeon/Tests/Themes/BP_Test_Door.BP_Test_Door_C";

class QuarnAssets : public FDungeonTestBase
{
};
} // namespace

// Content files give only the fields they change, so a changed default here silently changes every
// file that leaves the field out.
TEST_F(QuarnAssets, NewAssetsAndRecordsStartFromTheirDefaults)
{
    UQuarnTheme* Theme = NewObject<UQuarnTheme>();
    EXPECT_EQ(Theme->CellSize, 400.0f);
    EXPECT_EQ(Theme->FloorHeight, 400.0f);
    EXPECT_TRUE(Theme->bBuildCeilings);
    EXPECT_EQ(Theme->PillarMode, EQuarnPillarMode::CornersAndEnds);
    EXPECT_EQ(Theme->DoorChance, 0.35f);
    EXPECT_EQ(Theme->AmbientVolume, 0.6f);
    EXPECT_TRUE(Theme->MapColor == FLinearColor(0.55f, 0.6f, 0.7f, 1.0f));
    EXPECT_TRUE(Theme->FogColor == FLinearColor(0.02f, 0.025f, 0.035f, 1.0f));
    EXPECT_TRUE(Theme->Floors.empty() && Theme->Walls.empty() && Theme->Population.empty());
    EXPECT_EQ(Theme->DoorClass.Get(), nullptr);
    EXPECT_EQ(Theme->KeyClass.Get(), nullptr);
    Theme->MarkPendingKill();

    UQuarnRoomSet* Set = NewObject<UQuarnRoomSet>();
    EXPECT_EQ(Set->CellSize, 400.0f);
    EXPECT_EQ(Set->FloorHeight, 400.0f);
    // The room set has its own door chance, 0.3 against the theme's 0.35; the two defaults are
    // separate on purpose of this test and must not be merged.
    EXPECT_EQ(Set->DoorChance, 0.3f);
    EXPECT_EQ(Set->DoorFrameMesh, nullptr);
    Set->MarkPendingKill();

    const FQuarnPopulationRule Rule;
    EXPECT_EQ(Rule.Name, FName("Props"));
    EXPECT_EQ(Rule.Placement, EQuarnPlacement::Floor);
    EXPECT_EQ(Rule.MinCount, 0);
    EXPECT_EQ(Rule.MaxCount, 2);
    EXPECT_EQ(Rule.Chance, 1.0f);
    EXPECT_TRUE(Rule.bInRoomTemplates && Rule.bRandomYaw && Rule.bCollision);
    EXPECT_FALSE(Rule.bServerOnly || Rule.bAlignToCorridor);
    EXPECT_TRUE(Rule.SpawnTag.IsNone());

    const FQuarnMeshChoice Choice;
    EXPECT_EQ(Choice.Mesh, nullptr);
    EXPECT_EQ(Choice.Weight, 1.0f);

    const FQuarnRoomEntry Entry;
    EXPECT_EQ(Entry.Size, FIntVector(3, 3, 1));
    EXPECT_EQ(Entry.RoomType, FName("Normal"));
    EXPECT_EQ(Entry.MaxCount, -1);
    EXPECT_EQ(Entry.MinFloor, -1);
    EXPECT_TRUE(Entry.bOnCriticalPath && Entry.bInBranches && Entry.bAllowRotation);
    EXPECT_FALSE(Entry.bCanBeStart || Entry.bCanBeBoss);

    // The room actor's defaults are what preparation reads from a class.
    const AQuarnRoomActor* Room = AQuarnRoomActor::StaticClass()->GetDefaultObject<AQuarnRoomActor>();
    // ASSERT stops the test before a null default object is dereferenced; the size check below
    // likewise guards the indexing in the loop.
    ASSERT_NE(Room, nullptr);
    EXPECT_EQ(Room->RoomSize, FIntVector(3, 3, 1));
    ASSERT_EQ(Room->DoorSockets.size(), 4u);
    const FIntVector Cells[] = {{2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {1, 0, 0}};
    for (std::size_t I = 0; I < 4; ++I)
    {
        EXPECT_EQ(Room->DoorSockets[I].Cell, Cells[I]);
        EXPECT_EQ(Room->DoorSockets[I].Side, QuarnDirections[I]);
        EXPECT_EQ(Room->DoorSockets[I].DoorType, FName("Default"));
    }
}

TEST_F(QuarnAssets, ThemeLoadsFromContent)
{
    FString Error;
    const UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath, &Error);
    ASSERT_NE(Theme, nullptr) << Error;
    EXPECT_EQ(Theme->DisplayName.ToString(), "Test Halls");
    // 500 and 450 differ from the default 400, so a field the loader skipped would show up here.
    EXPECT_EQ(Theme->CellSize, 500.0f);
    EXPECT_EQ(Theme->FloorHeight, 450.0f);
    ASSERT_EQ(Theme->Floors.size(), 2u);
    // Compares pointers: the reference inside the theme and a direct load of the same path must
    // give one shared mesh object.
    EXPECT_EQ(Theme->Floors[0].Mesh, LoadObject<UStaticMesh>(FloorMeshPath));
    EXPECT_EQ(Theme->Floors[0].Weight, 2.5f);
    // An entry without a mesh stays in the list and keeps its place; Check() decides later whether
    // the list is usable.
    EXPECT_EQ(Theme->Floors[1].Mesh, nullptr);
    EXPECT_EQ(Theme->PillarMode, EQuarnPillarMode::EveryWallJoint);
    // The door is given as a Blueprint class and the key as a native one, so both ways of naming a
    // class are covered.
    EXPECT_EQ(Theme->DoorClass.Get(), LoadClass<AQuarnDoor>(DoorClassPath));
    EXPECT_EQ(Theme->KeyClass.Get(), AQuarnKey::StaticClass());
    EXPECT_EQ(Theme->DoorChance, 0.5f);
    ASSERT_EQ(Theme->Population.size(), 1u);
    const FQuarnPopulationRule& Rule = Theme->Population[0];
    EXPECT_EQ(Rule.Name, FName("Crates"));
    EXPECT_EQ(Rule.Placement, EQuarnPlacement::Corner);
    EXPECT_THAT(Rule.RoomTypes, ElementsAre(FName("Hall")));
    EXPECT_TRUE(Rule.Offset == FVector(0, 0, 20));
    EXPECT_TRUE(Rule.bServerOnly);
    EXPECT_EQ(Rule.MaxCount, 1); // given
    EXPECT_EQ(Rule.PerCell, 0.0f); // left at its default
    EXPECT_TRUE(Theme->MapColor == FLinearColor(0.1f, 0.2f, 0.3f, 1.0f));

    // Floors and walls are usable; the rest is missing, and the rule's counts cross.
    const FStrings Expected{"no door frame mesh", "no stairs mesh", "no ceiling mesh", "no pillar mesh",
                            "population rule Crates: Max Count below Min Count"};
    // The order counts: missing pieces come first, then the population rules. The theme wants
    // pillars at every wall joint, so an empty pillar list is reported.
    EXPECT_EQ(Theme->Check(), Expected);
    FStrings ByName;
    // Goes through the reflected function, so Check must stay callable by name and return the same
    // list. The const_cast is needed because the loaded theme is held as const.
    ASSERT_TRUE(CallFunctionByNameWithResult(const_cast<UQuarnTheme*>(Theme), "Check", ByName));
    EXPECT_EQ(ByName, Expected);
}

struct FBadTheme
{
    // Becomes the test's name suffix through the lambda at the end of the suite, so it must be
    // unique and use only letters, digits and underscores, as gtest demands.
    const char* Label;
    const char* Json;
    const char* Expected; // a part of the message
};

// TEST_P needs both bases: the dungeon support for SetUp and TearDown around each row, and gtest's
// interface for GetParam().
class QuarnBadThemes : public FDungeonTestBase, public ::testing::WithParamInterface<FBadTheme>
{
};

TEST_P(QuarnBadThemes, AreRefusedWithAMessage)
{
    FScratchDir Dir;
    // The root must move to the scratch folder before any load, so that /Themes/DA_Bad is looked
    // up in the file written below.
    SetContentRoot(Dir.Path().string());
    Dir.Write("Themes/DA_Bad.json", GetParam().Json);
    // A valid door Blueprint, so the DoorClassAsKey row fails for the wrong kind of class and not
    // for a missing file.
    Dir.Write("Props/BP_Door.json", R"({"ParentClass": "/Script/QuarnDungeon.QuarnDoor"})");
    // A loadable mesh inside the root. A loader that merely dropped the ".." in the
    // MeshOutsideTheRoot row would find it and accept the theme.
    Dir.Write("Meshes/SM_Wall.json", R"({"Class": "/Script/EngineWorld.StaticMesh", "Properties": {}})");
    FString Error;
    // One bad field refuses the whole theme: the result is null, not a partly filled object.
    EXPECT_EQ(LoadObject<UQuarnTheme>("/Themes/DA_Bad.DA_Bad", &Error), nullptr);
    EXPECT_THAT(Error, HasSubstr(GetParam().Expected));
}

// The expected text names the place of the error. Inside a list it carries the index from 0, so a
// bad placement in the first rule reads Population[0].Placement.
INSTANTIATE_TEST_SUITE_P(
    Files, QuarnBadThemes,
    ::testing::Values(
        FBadTheme{"NotJson", R"({"Class": "/Script/QuarnDungeon.QuarnTheme", )", "DA_Bad"},
        FBadTheme{"NotATheme", R"({"Class": "/Script/QuarnDungeon.QuarnRoomSet", "Properties": {}})", "QuarnTheme"},
        FBadTheme{"UnknownField", R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"Colour": 1}})",
                  "Colour"},
        FBadTheme{"WrongKind",
                  R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"CellSize": "big"}})",
                  "CellSize"},
        FBadTheme{"UnknownPillarMode",
                  R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"PillarMode": "Sometimes"}})",
                  "PillarMode"},
        FBadTheme{"KeyClassAsDoor",
                  R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"DoorClass": "/Script/QuarnDungeon.QuarnKey"}})",
                  "DoorClass"},
        FBadTheme{"DoorClassAsKey",
                  R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"KeyClass": "/Props/BP_Door.BP_Door_C"}})",
                  "KeyClass"},
        FBadTheme{"MeshOutsideTheRoot",
                  R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"Walls": [{"Mesh": "/../Meshes/SM_Wall.SM_Wall"}]}})",
                  "Walls[0].Mesh"},
        FBadTheme{"RuleWithBadPlacement",
                  R"({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {"Population": [{"Placement": 9.5}]}})",
                  "Population[0].Placement"}),
    [](const ::testing::TestParamInfo<FBadTheme>& Info) { return FString(Info.param.Label); });

struct FThemeCheckCase
{
    const char* Label;
    // Gets a new theme and an empty mesh to fill its lists with; a row may ignore the mesh.
    std::function<void(UQuarnTheme&, UStaticMesh*)> Edit;
    FStrings Expected;
};

class QuarnThemeCheck : public FDungeonTestBase, public ::testing::WithParamInterface<FThemeCheckCase>
{
};

TEST_P(QuarnThemeCheck, ReportsMissingPiecesAndCrossedCounts)
{
    UQuarnTheme* Theme = NewObject<UQuarnTheme>();
    UStaticMesh* Mesh = NewObject<UStaticMesh>();
    GetParam().Edit(*Theme, Mesh);
    // EXPECT rather than ASSERT, so a mismatch still reaches the clean-up below.
    EXPECT_EQ(Theme->Check(), GetParam().Expected);
    Theme->MarkPendingKill();
    Mesh->MarkPendingKill();
}

namespace
{
// Has the signature of Edit, so the Complete row passes it directly; other rows call it first and
// then spoil one thing.
void FillAll(UQuarnTheme& Theme, UStaticMesh* Mesh)
{
    // These are the six lists Check() reports on. Leaving one out would add its message to the
    // rows that start from here. The corridor lists stay empty.
    for (std::vector<FQuarnMeshChoice>* List :
         {&Theme.Floors, &Theme.Walls, &Theme.DoorFrames, &Theme.Stairs, &Theme.Ceilings, &Theme.Pillars})
    {
        *List = {FQuarnMeshChoice{Mesh, 1.0f}};
    }
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Themes, QuarnThemeCheck,
    ::testing::Values(
        FThemeCheckCase{"NewTheme", [](UQuarnTheme&, UStaticMesh*) {},
                        {"no floor mesh", "no wall mesh", "no door frame mesh", "no stairs mesh", "no ceiling mesh",
                         "no pillar mesh"}},
        FThemeCheckCase{"Complete", FillAll, {}},
        FThemeCheckCase{"UnusableChoices",
                        [](UQuarnTheme& T, UStaticMesh* M)
                        {
                            FillAll(T, M);
                            // Three entries but none usable: no mesh, weight 0 and a negative
                            // weight. The list then counts as missing, just like an empty one.
                            T.Floors = {{nullptr, 1.0f}, {M, 0.0f}, {M, -1.0f}};
                            // A NaN weight is not usable either, although it is neither zero nor
                            // negative.
                            T.Stairs = {{M, std::numeric_limits<float>::quiet_NaN()}};
                        },
                        {"no floor mesh", "no stairs mesh"}},
        FThemeCheckCase{"NoCeilingsNoPillars",
                        [](UQuarnTheme& T, UStaticMesh* M)
                        {
                            FillAll(T, M);
                            T.Ceilings.clear();
                            T.Pillars.clear();
                            // Without this flag and the pillar mode below, the two cleared lists
                            // would be reported; a piece the theme does not build is not required.
                            T.bBuildCeilings = false;
                            T.PillarMode = EQuarnPillarMode::None;
                        },
                        {}},
        FThemeCheckCase{"CorridorListsAreNotChecked",
                        [](UQuarnTheme& T, UStaticMesh* M)
                        {
                            FillAll(T, M);
                            // The same kinds of unusable entry as in the floor list above, yet no
                            // message is expected.
                            T.CorridorFloors = {{nullptr, 1.0f}};
                            T.CorridorWalls = {{M, -1.0f}};
                        },
                        {}},
        FThemeCheckCase{"CrossedRuleCounts",
                        [](UQuarnTheme& T, UStaticMesh* M)
                        {
                            FillAll(T, M);
                            // Three default rules, each named Props with counts 0 to 2. The first
                            // becomes 3 to 2 and crosses, the second 2 to 2 and passes, the third
                            // 0 to -1 and crosses, so two messages come in rule order.
                            T.Population.resize(3);
                            T.Population[0].MinCount = 3; // default name, max 2
                            T.Population[1].MinCount = 2; // equal counts are fine
                            T.Population[2].Name = FName("Bones");
                            T.Population[2].MaxCount = -1;
                        },
                        {"population rule Props: Max Count below Min Count",
                         "population rule Bones: Max Count below Min Count"}}),
    [](const ::testing::TestParamInfo<FThemeCheckCase>& Info) { return FString(Info.param.Label); });
