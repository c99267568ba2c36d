// Kit geometry: the pieces of a hand-drawn two-floor layout with the kit test theme,
// pinned piece by piece kind and pick by pick. The pinned picks come from an
// independent model of the rules on stream 9001 (seed 2024); the first floor pick is
// worked by hand below.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "World/QuarnKitGeometry.h"

#include <cmath>
#include <map>
#include <string>

namespace
{
class QuarnKitGeometry : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        Theme = LoadObject<UQuarnTheme>(KitThemePath);
        ASSERT_NE(Theme, nullptr);
        FloorA = TestMesh("SM_Test_Floor");
        FloorB = TestMesh("SM_Test_FloorB");
        WallA = TestMesh("SM_Test_Wall");
        WallB = TestMesh("SM_Test_WallB");
        CorridorWall = TestMesh("SM_Test_CorridorWall");
        Ceiling = TestMesh("SM_Test_Ceiling");
        Pillar = TestMesh("SM_Test_Pillar");
        DoorFrame = TestMesh("SM_Test_DoorFrame");
        StairsMesh = TestMesh("SM_Test_Stairs");
    }

    // A copy of the kit theme to change in one test.
    UQuarnTheme* CopyTheme()
    {
        UQuarnTheme* Copy = NewObject<UQuarnTheme>();
        for (const FProperty* Property : UQuarnTheme::StaticClass()->GetProperties())
        {
            Property->GetType().GetOps().Copy(Property->GetValuePtr(Copy), Property->GetValuePtr(Theme));
        }
        return Copy;
    }

    FQuarnPieceGroups Build(const FQuarnLayout& Layout, const UQuarnTheme& WithTheme, int32 Seed = 2024)
    {
        FQuarnPieceGroups Groups;
        BuildKitPieces(Layout, WithTheme, Seed, Groups);
        return Groups;
    }

    int32 Count(const FQuarnPieceGroups& Groups, const UStaticMesh* Mesh, int32 Floor) const
    {
        const FQuarnPieceGroup* Group = Groups.Find(Mesh, Floor);
        return Group ? static_cast<int32>(Group->Transforms.size()) : 0;
    }

    UQuarnTheme* Theme = nullptr;
    UStaticMesh* FloorA = nullptr;
    UStaticMesh* FloorB = nullptr;
    UStaticMesh* WallA = nullptr;
    UStaticMesh* WallB = nullptr;
    UStaticMesh* CorridorWall = nullptr;
    UStaticMesh* Ceiling = nullptr;
    UStaticMesh* Pillar = nullptr;
    UStaticMesh* DoorFrame = nullptr;
    UStaticMesh* StairsMesh = nullptr;
};

int32 YawOf(const FTransform& Transform)
{
    const int32 Yaw = static_cast<int32>(std::lround(Transform.Rotator().Yaw));
    return ((Yaw % 360) + 360) % 360;
}

// Which of the two meshes holds a piece at Location on Floor with the yaw, as 'A' or
// 'B'; '?' when neither or both.
char WhichPiece(const FQuarnPieceGroups& Groups, const UStaticMesh* A, const UStaticMesh* B, int32 Floor,
                const FVector& Location, int32 Yaw)
{
    char Found = '?';
    int32 Hits = 0;
    for (const auto& [Mesh, Letter] : {std::pair{A, 'A'}, std::pair{B, 'B'}})
    {
        if (const FQuarnPieceGroup* Group = Groups.Find(Mesh, Floor))
        {
            for (const FTransform& T : Group->Transforms)
            {
                if (T.GetTranslation().Equals(Location, 0.01f) && YawOf(T) == Yaw)
                {
                    Found = Letter;
                    ++Hits;
                }
            }
        }
    }
    return Hits == 1 ? Found : '?';
}

// The floor picks ('A'/'B') of the room and corridor cells in scan order, with their
// yaws; and the wall picks of the room cells in scan and side order.
struct FPicks
{
    std::string Floors;
    std::vector<int32> Yaws;
    std::string Walls;
};

FPicks ReadPicks(const FQuarnLayout& L, const FQuarnPieceGroups& Groups, const UStaticMesh* FloorA,
                 const UStaticMesh* FloorB, const UStaticMesh* WallA, const UStaticMesh* WallB, float Cs, float Fh)
{
    FPicks Picks;
    for (int32 F = 0; F < L.Floors; ++F)
    {
        for (int32 Y = 0; Y < L.GridSize.Y; ++Y)
        {
            for (int32 X = 0; X < L.GridSize.X; ++X)
            {
                const EQuarnCellType Type = L.GetCellType(X, Y, F);
                if (Type != EQuarnCellType::Room && Type != EQuarnCellType::Corridor)
                {
                    continue;
                }
                const FVector Centre((X + 0.5f) * Cs, (Y + 0.5f) * Cs, F * Fh);
                for (int32 Yaw : {0, 90, 180, 270})
                {
                    const char Letter = WhichPiece(Groups, FloorA, FloorB, F, Centre, Yaw);
                    if (Letter != '?')
                    {
                        Picks.Floors += Letter;
                        Picks.Yaws.push_back(Yaw);
                    }
                }
                if (Type != EQuarnCellType::Room)
                {
                    continue;
                }
                for (EQuarnDirection Side : QuarnDirections)
                {
                    if (L.ClassifyEdge(X, Y, F, Side) != EQuarnEdge::Wall)
                    {
                        continue;
                    }
                    const FIntPoint D = DirectionStep(Side);
                    const FVector Mid((X + 0.5f + 0.5f * D.X) * Cs, (Y + 0.5f + 0.5f * D.Y) * Cs, F * Fh);
                    const int32 Yaw = (90 * static_cast<int32>(Side) + 180) % 360;
                    Picks.Walls += WhichPiece(Groups, WallA, WallB, F, Mid, Yaw);
                }
            }
        }
    }
    return Picks;
}
} // namespace

TEST_F(QuarnKitGeometry, TwoFloorLayoutGivesTheExactPiecesInFirstAppearanceOrder)
{
    const FQuarnLayout L = MakeTwoFloorLayout();
    const FQuarnPieceGroups Groups = Build(L, *Theme);

    struct FExpected
    {
        const UStaticMesh* Mesh;
        int32 Floor;
        int32 Count;
    };
    // Floor 0: 4 room + 2 corridor tiles; 5 ceilings (the room cell under room 1's cell
    // and the stairs get none); 7 room walls; 9 corridor and stairs walls (the stairs
    // use the corridor list); 10 pillars. Floor 1: 2 + 3 tiles; 7 ceilings (top floor,
    // shafts included); 5 room walls; 11 corridor and shaft walls; 9 pillars. One
    // frame per doorway (the null entry of weight 5 is never picked), one stair piece.
    const FExpected Expected[] = {
        {FloorA, 0, 2},        {Ceiling, 0, 5},  {WallB, 0, 4}, {FloorB, 0, 4},     {CorridorWall, 0, 9},
        {WallA, 0, 3},         {Pillar, 0, 10},  {FloorB, 1, 3}, {Ceiling, 1, 7},   {WallA, 1, 3},
        {WallB, 1, 2},         {CorridorWall, 1, 11}, {FloorA, 1, 2}, {Pillar, 1, 9}, {DoorFrame, 0, 1},
        {DoorFrame, 1, 1},     {StairsMesh, 0, 1},
    };
    ASSERT_EQ(Groups.Groups.size(), std::size(Expected));
    for (std::size_t I = 0; I < std::size(Expected); ++I)
    {
        SCOPED_TRACE(I);
        EXPECT_EQ(Groups.Groups[I].Mesh, Expected[I].Mesh);
        EXPECT_EQ(Groups.Groups[I].Floor, Expected[I].Floor);
        EXPECT_EQ(static_cast<int32>(Groups.Groups[I].Transforms.size()), Expected[I].Count);
    }

    // The first cell (0, 0, 0): the stream's first outputs are 3387038025, 1654319157
    // and 2652718626. Yaw = 90 x (3387038025 & 3) = 90. The floor weights are 1000 and
    // 3000: ((1654319157 << 32) | 2652718626) mod 4000 = 98, below 1000: the first mesh.
    const FPicks Picks = ReadPicks(L, Groups, FloorA, FloorB, WallA, WallB, 300.0f, 350.0f);
    EXPECT_EQ(Picks.Floors, "ABBABBBBAAB");
    EXPECT_EQ(Picks.Yaws, (std::vector<int32>{90, 0, 90, 0, 0, 180, 90, 0, 270, 180, 270}));
    EXPECT_EQ(Picks.Walls, "BBBABAAABAAB");

    // Placements: the frames on their edges (turned along X for a PosY side), the
    // stairs at the middle of the side they are entered from, facing up the stairs.
    const FTransform& Frame0 = Groups.Find(DoorFrame, 0)->Transforms[0];
    EXPECT_TRUE(Frame0.GetTranslation().Equals(FVector(600.0f, 150.0f, 0.0f)));
    EXPECT_EQ(YawOf(Frame0), 0);
    const FTransform& Frame1 = Groups.Find(DoorFrame, 1)->Transforms[0];
    EXPECT_TRUE(Frame1.GetTranslation().Equals(FVector(150.0f, 900.0f, 350.0f)));
    EXPECT_EQ(YawOf(Frame1), 90);
    const FTransform& Stair = Groups.Find(StairsMesh, 0)->Transforms[0];
    EXPECT_TRUE(Stair.GetTranslation().Equals(FVector(750.0f, 300.0f, 0.0f)));
    EXPECT_EQ(YawOf(Stair), 90);
    // Ceilings hang at the next floor's level; pillars stand on grid vertices.
    EXPECT_TRUE(Groups.Find(Ceiling, 0)->Transforms[0].GetTranslation().Equals(FVector(150.0f, 150.0f, 350.0f)));
    const std::vector<FTransform>& Pillars0 = Groups.Find(Pillar, 0)->Transforms;
    const FVector PillarSpots[] = {{0, 0, 0},     {600, 0, 0},   {1200, 0, 0}, {600, 300, 0}, {900, 300, 0},
                                   {1200, 300, 0}, {0, 600, 0},  {600, 600, 0}, {600, 900, 0}, {900, 900, 0}};
    ASSERT_EQ(Pillars0.size(), std::size(PillarSpots));
    for (std::size_t I = 0; I < Pillars0.size(); ++I)
    {
        EXPECT_TRUE(Pillars0[I].GetTranslation().Equals(PillarSpots[I])) << I;
    }
    EXPECT_EQ(Groups.CountTransforms(), 77);
}

TEST_F(QuarnKitGeometry, VariantsChangeOnlyWhatTheirRulesSay)
{
    const FQuarnLayout L = MakeTwoFloorLayout();

    // Pillars at every joint: straight runs of walls get pillars too. None: no pillar,
    // and the other pieces stay as they were (a list of one draws nothing).
    UQuarnTheme* Joints = CopyTheme();
    Joints->PillarMode = EQuarnPillarMode::EveryWallJoint;
    const FQuarnPieceGroups JointGroups = Build(L, *Joints);
    EXPECT_EQ(Count(JointGroups, Pillar, 0), 15);
    EXPECT_EQ(Count(JointGroups, Pillar, 1), 16);
    UQuarnTheme* NoPillars = CopyTheme();
    NoPillars->PillarMode = EQuarnPillarMode::None;
    const FQuarnPieceGroups Bare = Build(L, *NoPillars);
    EXPECT_EQ(Count(Bare, Pillar, 0) + Count(Bare, Pillar, 1), 0);
    EXPECT_EQ(Bare.CountTransforms(), 77 - 19);
    EXPECT_EQ(ReadPicks(L, Bare, FloorA, FloorB, WallA, WallB, 300, 350).Walls, "BBBABAAABAAB");

    // Only the floors have meshes: every room and corridor cell still draws its yaw,
    // the empty lists draw nothing, so the picks differ from the full theme's.
    UQuarnTheme* FloorsOnly = NewObject<UQuarnTheme>();
    FloorsOnly->Floors = Theme->Floors;
    const FQuarnPieceGroups Tiles = Build(L, *FloorsOnly);
    ASSERT_EQ(Tiles.Groups.size(), 4u);
    const FPicks TilePicks = ReadPicks(L, Tiles, FloorA, FloorB, WallA, WallB, 400, 400);
    EXPECT_EQ(TilePicks.Floors, "AABBBABBBAB");
    EXPECT_EQ(TilePicks.Yaws, (std::vector<int32>{90, 270, 180, 90, 90, 0, 0, 270, 180, 270, 0}));

    // Without ceilings enabled no ceiling is placed.
    UQuarnTheme* Open = CopyTheme();
    Open->bBuildCeilings = false;
    const FQuarnPieceGroups OpenGroups = Build(L, *Open);
    EXPECT_EQ(Count(OpenGroups, Ceiling, 0) + Count(OpenGroups, Ceiling, 1), 0);
    EXPECT_EQ(ReadPicks(L, OpenGroups, FloorA, FloorB, WallA, WallB, 300, 350).Floors, "ABBABBBBAAB");

    // A negative seed is widened without sign.
    const FPicks Negative = ReadPicks(L, Build(L, *Theme, -7), FloorA, FloorB, WallA, WallB, 300, 350);
    EXPECT_EQ(Negative.Floors, "BBBBBBBBBBB");
    EXPECT_EQ(Negative.Walls, "ABABAAABBABA");

    // A template room gets no kit piece; the corridor beside it still has its doorway
    // edge (no wall), and the cell below it still gets no ceiling.
    FQuarnLayout WithTemplate = L;
    WithTemplate.Rooms[1].TemplateIndex = 0;
    const FQuarnPieceGroups T = Build(WithTemplate, *Theme);
    EXPECT_EQ(Count(T, FloorA, 1) + Count(T, FloorB, 1), 3);
    EXPECT_EQ(Count(T, WallA, 1) + Count(T, WallB, 1), 0);
    EXPECT_EQ(Count(T, CorridorWall, 1), 11);
    EXPECT_EQ(Count(T, Ceiling, 0), 5);
    EXPECT_EQ(Count(T, Ceiling, 1), 5);
    EXPECT_EQ(Count(T, Pillar, 1), 7);

    // A layout whose cell arrays do not match its grid gives nothing.
    FQuarnLayout Broken = L;
    Broken.GridSize = {1000000, 1000000};
    EXPECT_TRUE(Build(Broken, *Theme).Groups.empty());
}

TEST_F(QuarnKitGeometry, WeightedPicksDrawOnlyFromListsOfTwoOrMore)
{
    const auto Picks = [](const std::vector<FQuarnMeshChoice>& Choices, UStaticMesh*& Out)
    {
        FQuarnRandom Random = MakeSeedStream(5, 9001);
        Out = PickWeightedMesh(Choices, Random);
        const FQuarnRandom Fresh = MakeSeedStream(5, 9001);
        return Random.State == Fresh.State ? 0 : 1;
    };
    UStaticMesh* Out = nullptr;
    EXPECT_EQ(Picks({}, Out), 0);
    EXPECT_EQ(Out, nullptr);
    // One entry: its mesh whatever its weight, even none.
    EXPECT_EQ(Picks({{FloorA, -3.0f}}, Out), 0);
    EXPECT_EQ(Out, FloorA);
    EXPECT_EQ(Picks({{nullptr, 1.0f}}, Out), 0);
    EXPECT_EQ(Out, nullptr);
    // Nothing counts: none, without a draw. A weight below half a thousandth is 0.
    EXPECT_EQ(Picks({{FloorA, 0.0004f}, {nullptr, 2.0f}, {FloorB, -1.0f}}, Out), 0);
    EXPECT_EQ(Out, nullptr);
    // A negative weight or a missing mesh is never picked from two or more.
    for (int32 Seed = 0; Seed < 50; ++Seed)
    {
        FQuarnRandom Random = MakeSeedStream(Seed, 9001);
        EXPECT_EQ(PickWeightedMesh({{FloorB, -2.0f}, {nullptr, 9.0f}, {FloorA, 0.001f}}, Random), FloorA);
    }
}

TEST_F(QuarnKitGeometry, TheDungeonQueuesThePiecesIntoOneInstancerPerMeshAndFloor)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    UDungeonEventRecorder* Events = Listen(D);
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_TRUE(D->IsBuilt());
    EXPECT_EQ(Events->Events, (std::vector<FString>{"Generated 1", "Built"}));

    const FQuarnPieceGroups Groups = Build(D->Layout, *Theme);
    ASSERT_EQ(D->InstancerList.size(), Groups.Groups.size());
    ASSERT_EQ(D->InstancerFloors.size(), Groups.Groups.size());
    for (std::size_t I = 0; I < Groups.Groups.size(); ++I)
    {
        SCOPED_TRACE(I);
        const UHierarchicalInstancedStaticMeshComponent* Instancer = D->InstancerList[I];
        const FQuarnPieceGroup& Group = Groups.Groups[I];
        EXPECT_EQ(Instancer->GetStaticMesh(), Group.Mesh);
        EXPECT_EQ(D->InstancerFloors[I], Group.Floor);
        EXPECT_EQ(Instancer->GetInstanceCount(), static_cast<int32>(Group.Transforms.size()));
        // Kit pieces block and shape navigation; the tree is built once, at once here.
        EXPECT_EQ(Instancer->GetCollisionProfileName(), FName("BlockAll"));
        EXPECT_TRUE(Instancer->CanEverAffectNavigation());
        EXPECT_EQ(Instancer->GetMobility(), EComponentMobility::Static);
        EXPECT_FALSE(Instancer->bAutoRebuildTreeOnInstanceChanges);
        EXPECT_EQ(Instancer->GetTreeBuildCount(), 1);
        EXPECT_EQ(Instancer->GetAttachParent(), D->Root);
        EXPECT_TRUE(Instancer->IsRegistered());
        EXPECT_EQ(Instancer->GetOwner(), D);
        EXPECT_EQ(D->InstancerMap.at({Group.Mesh, Group.Floor * 2}), Instancer);
    }

    // The same layout always gives the same instances.
    std::vector<std::vector<FTransform>> First;
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : D->InstancerList)
    {
        First.push_back(Instancer->GetInstanceTransforms());
    }
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_EQ(D->InstancerList.size(), First.size());
    for (std::size_t I = 0; I < First.size(); ++I)
    {
        EXPECT_EQ(D->InstancerList[I]->GetInstanceTransforms(), First[I]) << I;
    }
}

TEST_F(QuarnKitGeometry, NothingIsQueuedWithoutATheme)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    UDungeonEventRecorder* Events = Listen(D);
    PrepareApply(*D, nullptr);
    D->ApplyLayout(MakeTwoFloorLayout());
    EXPECT_TRUE(D->InstancerList.empty());
    EXPECT_EQ(D->TotalBuildWork, 1); // only the door of the locked doorway
    EXPECT_EQ(Events->Events, (std::vector<FString>{"Generated 1", "Built"}));
}

TEST_F(QuarnKitGeometry, CeilingMeshesAreTheThemesCeilingsAndCeilingPropMeshes)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    EXPECT_FALSE(D->IsCeilingMesh(Ceiling)); // no applied theme
    UQuarnTheme* WithProps = CopyTheme();
    FQuarnPopulationRule Lamps;
    Lamps.Placement = EQuarnPlacement::Ceiling;
    Lamps.Meshes = {{Pillar, 1.0f}};
    FQuarnPopulationRule Crates;
    Crates.Placement = EQuarnPlacement::Floor;
    Crates.Meshes = {{DoorFrame, 1.0f}};
    WithProps->Population = {Crates, Lamps};
    D->ActiveTheme = WithProps;
    EXPECT_TRUE(D->IsCeilingMesh(Ceiling));
    EXPECT_TRUE(D->IsCeilingMesh(Pillar));
    EXPECT_FALSE(D->IsCeilingMesh(DoorFrame));
    EXPECT_FALSE(D->IsCeilingMesh(FloorA));
    EXPECT_FALSE(D->IsCeilingMesh(nullptr));
    D->ActiveTheme = nullptr;

    // A ceiling instancer starts hidden while ceilings are hidden; floors above the
    // cut start hidden too.
    D->bHideCeilings = true;
    D->HideAboveFloor = 0;
    PrepareApply(*D, Theme);
    D->ApplyLayout(MakeTwoFloorLayout());
    for (std::size_t I = 0; I < D->InstancerList.size(); ++I)
    {
        const UHierarchicalInstancedStaticMeshComponent* Instancer = D->InstancerList[I];
        const bool bHidden = Instancer->GetStaticMesh() == Ceiling || D->InstancerFloors[I] > 0;
        EXPECT_EQ(Instancer->IsVisible(), !bHidden) << I;
    }
}
