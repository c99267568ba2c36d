// Actor placement: doors, role actors and population on hand-drawn layouts. Values
// that depend on draws of stream 4242 are pinned from an independent model of the
// rules; door positions, anchors, reservations and spot geometry are worked by hand
// in the comments.

#include "BuildTestSupport.h"
#include "DungeonWorldFixture.h"

#include "Props/QuarnRoomSet.h"
#include "World/QuarnDungeonPlacement.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace
{
const FString ClassDir = "/QuarnDungeon/Tests/Themes/";

UClass* TestClass(const char* Name)
{
    const FString N(Name);
    return LoadClass<AActor>(ClassDir + N + "." + N + "_C");
}

float NormalYaw(float Yaw)
{
    const float Y = std::fmod(Yaw, 360.0f);
    return Y < 0.0f ? Y + 360.0f : Y;
}

float YawOf(const FTransform& Transform)
{
    return NormalYaw(Transform.Rotator().Yaw);
}

// Yaws compared on the circle, so 0 and 359.999 agree.
bool SameYaw(float A, float B, float Tolerance = 0.02f)
{
    const float D = std::fabs(NormalYaw(A) - NormalYaw(B));
    return std::min(D, 360.0f - D) <= Tolerance;
}

// How many draws took a fresh stream of Seed to After's state; -1 beyond 100000.
int32 DrawsTaken(const FQuarnRandom& After, int32 Seed)
{
    FQuarnRandom Fresh = MakeSeedStream(Seed, 4242);
    for (int32 N = 0; N <= 100000; ++N)
    {
        if (Fresh.State == After.State)
        {
            return N;
        }
        Fresh.Next();
    }
    return -1;
}

FQuarnPopulationRule MakeRule(EQuarnPlacement Placement, int32 MinCount, int32 MaxCount, const char* Name = "Props")
{
    FQuarnPopulationRule Rule;
    Rule.Name = FName(Name);
    Rule.Placement = Placement;
    Rule.MinCount = MinCount;
    Rule.MaxCount = MaxCount;
    return Rule;
}

// One-floor layout with every role (cell size 400 in the tests that use it):
//   x: 0 1 2 3 4 5 6
//   y0 0 0 0 # 1 1 .     room 0: 3 x 3 key room (key 0)
//   y1 0 0 0 # 1 1 .     room 1: 2 x 2 start room
//   y2 0 0 0 # # # #     room 2: L of (4,3) (5,3) (6,3) (6,4), treasure
//   y3 . # 3 3 2 2 2     room 3: (2,3) (3,3), boss
//   y4 4 # . . . . 2     room 4: (0,4), a key room without a key
// Doorways: 0 (2,0)+X, 1 (3,1)+X lock 0, 2 (6,2)+Y, 3 (1,2)+Y, 4 (3,3)+X lock 1
// (room 3 to room 2), 5 (0,4)+X.
FQuarnLayout MakeRolesLayout(int32 Seed)
{
    FQuarnLayout Layout = FLayoutSketch({{"000#11.", "000#11.", "000####", ".#33222", "4#....2"}})
                              .Door(0, {2, 0}, EQuarnDirection::PosX)
                              .Door(0, {3, 1}, EQuarnDirection::PosX, 0)
                              .Door(0, {6, 2}, EQuarnDirection::PosY)
                              .Door(0, {1, 2}, EQuarnDirection::PosY)
                              .Door(0, {3, 3}, EQuarnDirection::PosX, 1)
                              .Door(0, {0, 4}, EQuarnDirection::PosX)
                              .Build();
    Layout.LinkDoorsToRooms();
    Layout.Seed = Seed;
    Layout.Rooms[0].Role = EQuarnRoomRole::Key;
    Layout.Rooms[0].KeyId = 0;
    Layout.Rooms[1].Role = EQuarnRoomRole::Start;
    Layout.Rooms[2].Role = EQuarnRoomRole::Treasure;
    Layout.Rooms[3].Role = EQuarnRoomRole::Boss;
    Layout.Rooms[4].Role = EQuarnRoomRole::Key; // KeyId stays -1
    Layout.StartRoom = 1;
    Layout.BossRoom = 3;
    return Layout;
}

struct FJobCase
{
    EQuarnSpawnKind Kind;
    const char* Class;
    FVector Location;
    float Yaw;
    int32 Room;
    int32 Index;
    bool bServerOnly;
};

struct FPointCase
{
    const char* Tag;
    FVector Location;
    float Yaw;
    float Scale;
    int32 Room;
    int32 Floor;
};

struct FMeshCase
{
    const char* Mesh;
    FVector Location;
    float Yaw;
    float Scale;
    int32 Floor;
    bool bCollision;
};

void ExpectActors(const std::vector<FQuarnPlacedActor>& Actors, const std::vector<FJobCase>& Cases)
{
    ASSERT_EQ(Actors.size(), Cases.size());
    for (std::size_t I = 0; I < Cases.size(); ++I)
    {
        SCOPED_TRACE("actor " + std::to_string(I));
        const FQuarnPlacedActor& A = Actors[I];
        const FJobCase& C = Cases[I];
        EXPECT_EQ(A.Kind, C.Kind);
        ASSERT_NE(A.ActorClass, nullptr);
        EXPECT_EQ(A.ActorClass->GetName(), FString(C.Class));
        EXPECT_TRUE(A.Transform.GetTranslation().Equals(C.Location, 0.01f)) << A.Transform.GetTranslation().ToString();
        EXPECT_TRUE(SameYaw(YawOf(A.Transform), C.Yaw)) << YawOf(A.Transform);
        EXPECT_EQ(A.RoomId, C.Room);
        EXPECT_EQ(A.Index, C.Index);
        EXPECT_EQ(A.bServerOnly, C.bServerOnly);
    }
}

void ExpectPoints(const std::vector<FQuarnSpawnPoint>& Points, const std::vector<FPointCase>& Cases,
                  float Tolerance = 0.01f)
{
    ASSERT_EQ(Points.size(), Cases.size());
    for (std::size_t I = 0; I < Cases.size(); ++I)
    {
        SCOPED_TRACE("point " + std::to_string(I));
        const FQuarnSpawnPoint& P = Points[I];
        const FPointCase& C = Cases[I];
        EXPECT_EQ(P.Tag, FName(C.Tag));
        EXPECT_TRUE(P.Transform.GetTranslation().Equals(C.Location, Tolerance)) << P.Transform.GetTranslation().ToString();
        EXPECT_TRUE(SameYaw(YawOf(P.Transform), C.Yaw)) << YawOf(P.Transform);
        EXPECT_NEAR(P.Transform.GetScale3D().X, C.Scale, 1e-3f);
        EXPECT_EQ(P.Room, C.Room);
        EXPECT_EQ(P.Floor, C.Floor);
    }
}

class QuarnPlacement : public QuarnDungeonWorldTest
{
protected:
    UQuarnTheme* NewTheme(float DoorChance)
    {
        UQuarnTheme* Theme = NewObject<UQuarnTheme>();
        Theme->DoorChance = DoorChance;
        return Theme;
    }

    FQuarnActorPlacer Place(const FQuarnLayout& Layout, const UQuarnTheme* Theme, float Cs = 400.0f, float Fh = 400.0f,
                            EQuarnMode Mode = EQuarnMode::Kit, const UQuarnRoomSet* RoomSet = nullptr)
    {
        FQuarnPlacementInput Input;
        Input.Layout = &Layout;
        Input.Theme = Theme;
        Input.Mode = Mode;
        Input.RoomSet = RoomSet;
        Input.CellSize = Cs;
        Input.FloorHeight = Fh;
        FQuarnActorPlacer Placer(Input);
        Placer.Run();
        return Placer;
    }

    static std::vector<int32> DoorIndices(const FQuarnActorPlacement& Result)
    {
        std::vector<int32> Out;
        for (const FQuarnPlacedActor& A : Result.Actors)
        {
            if (A.Kind == EQuarnSpawnKind::Door)
            {
                Out.push_back(A.Index);
            }
        }
        return Out;
    }
};
} // namespace

// MakeTwoFloorLayout: doorway 0 (unlocked) on (1,0)+X of floor 0, doorway 1 (lock 0)
// on (0,2)+Y of floor 1. Stream 4242 of seed 2024 rolls 132 then 410, of seed 1 578
// then 242 (model), so at 0.35 doorway 0 gets a door with seed 2024 only.
TEST_F(QuarnPlacement, DoorsRollOncePerDoorwayStrictlyBetweenNoneAndEvery)
{
    struct FCase
    {
        float Chance;
        int32 Seed;
        std::vector<int32> Doors;
        int32 Draws;
    };
    const FCase Cases[] = {
        {0.0f, 2024, {1}, 0},    {1.0f, 2024, {0, 1}, 0}, {0.35f, 2024, {0, 1}, 2}, {0.35f, 1, {1}, 2},
        {-0.5f, 2024, {1}, 0},   {7.0f, 1, {0, 1}, 0},    {0.0004f, 1, {1}, 0},     {0.9996f, 1, {0, 1}, 0},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.Chance) + " seed " + std::to_string(C.Seed));
        const FQuarnLayout Layout = MakeTwoFloorLayout(C.Seed);
        const FQuarnActorPlacer Placer = Place(Layout, NewTheme(C.Chance), 300.0f, 350.0f);
        EXPECT_EQ(DoorIndices(Placer.Result), C.Doors);
        EXPECT_EQ(DrawsTaken(Placer.Random, C.Seed), C.Draws);
    }

    // Door 0 at the middle of (1,0)+X: (2, 0.5) cells; door 1 at (0,2)+Y: (0.5, 3)
    // cells on floor 1, turned 90. Each belongs to its doorway's first room.
    const FQuarnLayout Layout = MakeTwoFloorLayout(2024);
    const FQuarnActorPlacer Placer = Place(Layout, NewTheme(1.0f), 300.0f, 350.0f);
    ExpectActors(Placer.Result.Actors, {
                                           {EQuarnSpawnKind::Door, "QuarnDoor", {600, 150, 0}, 0, 0, 0, true},
                                           {EQuarnSpawnKind::Door, "QuarnDoor", {150, 900, 350}, 90, 1, 1, true},
                                       });
}

TEST_F(QuarnPlacement, DoorClassAndChanceComeFromTheThemeOrTheRoomSetInTemplateMode)
{
    UClass* Door = TestClass("BP_Test_Door");
    UClass* NotADoor = TestClass("BP_Test_Chest");
    ASSERT_NE(Door, nullptr);
    ASSERT_NE(NotADoor, nullptr);
    struct FCase
    {
        const char* Name;
        UClass* ThemeClass;
        float ThemeChance;
        bool bRoomSet;
        UClass* SetClass;
        float SetChance;
        EQuarnMode Mode;
        const char* Expected;
        std::size_t Doors;
    };
    const FCase Cases[] = {
        {"theme class", Door, 0.0f, false, nullptr, 0.0f, EQuarnMode::Kit, "BP_Test_Door_C", 1},
        {"not a door class", NotADoor, 0.0f, false, nullptr, 0.0f, EQuarnMode::Kit, "QuarnDoor", 1},
        {"room set ignored in kit mode", nullptr, 0.0f, true, Door, 1.0f, EQuarnMode::Kit, "QuarnDoor", 1},
        {"room set class and chance", nullptr, 0.0f, true, Door, 1.0f, EQuarnMode::RoomTemplates, "BP_Test_Door_C", 2},
        {"room set without class keeps the theme's", Door, 1.0f, true, nullptr, 0.0f, EQuarnMode::RoomTemplates,
         "BP_Test_Door_C", 1},
        {"room set with another class keeps the theme's", Door, 0.0f, true, NotADoor, 1.0f,
         EQuarnMode::RoomTemplates, "BP_Test_Door_C", 2},
        {"template mode without a room set", Door, 1.0f, false, nullptr, 0.0f, EQuarnMode::RoomTemplates,
         "BP_Test_Door_C", 2},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        UQuarnTheme* Theme = NewTheme(C.ThemeChance);
        Theme->DoorClass = C.ThemeClass;
        UQuarnRoomSet* Set = nullptr;
        if (C.bRoomSet)
        {
            Set = NewObject<UQuarnRoomSet>();
            Set->DoorClass = C.SetClass;
            Set->DoorChance = C.SetChance;
        }
        const FQuarnLayout Layout = MakeTwoFloorLayout();
        const FQuarnActorPlacer Placer = Place(Layout, Theme, 300.0f, 350.0f, C.Mode, Set);
        ASSERT_EQ(Placer.Result.Actors.size(), C.Doors);
        for (const FQuarnPlacedActor& A : Placer.Result.Actors)
        {
            EXPECT_EQ(A.ActorClass->GetName(), FString(C.Expected));
        }
    }
}

// Doorway rolls of seed 77: 836 635 755 164 208 3; at 0.35 doorways 1 and 4 (locked),
// 3 and 5 get doors. Anchors: room 0 fills 3 x 3, middle (1.5, 1.5) cells; the L room 2
// does not fill its 3 x 2 bounds, its cell nearest the centre cell (5, 3) is (5, 3);
// room 3 fills 2 x 1, middle (3, 3.5). Reserved: room 0 only its middle (1,1) (the
// others lie a cell away), the 2 x 2 start room all four (0.71 cell), room 2 only
// (5,3), room 3 both cells (0.5 cell); the key room without a key nothing.
TEST_F(QuarnPlacement, RoleActorsStandAtTheAnchorAndReserveTheCellsAroundIt)
{
    UQuarnTheme* Theme = NewTheme(0.35f);
    Theme->TreasureClass = TestClass("BP_Test_Chest");
    Theme->BossRoomClass = TestClass("BP_Test_BossRoom");
    const FQuarnLayout Layout = MakeRolesLayout(77);
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    ExpectActors(Placer.Result.Actors,
                 {
                     {EQuarnSpawnKind::Door, "QuarnDoor", {1600, 600, 0}, 0, -1, 1, true},
                     {EQuarnSpawnKind::Door, "QuarnDoor", {600, 1200, 0}, 90, 0, 3, true},
                     {EQuarnSpawnKind::Door, "QuarnDoor", {1600, 1400, 0}, 0, 3, 4, true},
                     {EQuarnSpawnKind::Door, "QuarnDoor", {400, 1800, 0}, 0, 4, 5, true},
                     {EQuarnSpawnKind::Key, "QuarnKey", {600, 600, 0}, 0, 0, 0, true},
                     {EQuarnSpawnKind::Treasure, "BP_Test_Chest_C", {2200, 1400, 0}, 0, 2, -1, true},
                     {EQuarnSpawnKind::BossRoomActor, "BP_Test_BossRoom_C", {1200, 1400, 0}, 0, 3, -1, true},
                 });
    // Cell index x + 7y.
    EXPECT_EQ(Placer.ReservedCells, (std::set<int64>{8, 4, 5, 11, 12, 26, 23, 24}));
    EXPECT_TRUE(Placer.Result.SpawnPoints.empty());
    EXPECT_EQ(DrawsTaken(Placer.Random, 77), 6);

    // The theme's key class when it is one; no treasure or boss actor without a class,
    // and then no reservation there either.
    UQuarnTheme* KeyTheme = NewTheme(0.0f);
    KeyTheme->KeyClass = TestClass("BP_Test_Key");
    const FQuarnActorPlacer Keyed = Place(Layout, KeyTheme);
    ExpectActors(Keyed.Result.Actors, {
                                          {EQuarnSpawnKind::Door, "QuarnDoor", {1600, 600, 0}, 0, -1, 1, true},
                                          {EQuarnSpawnKind::Door, "QuarnDoor", {1600, 1400, 0}, 0, 3, 4, true},
                                          {EQuarnSpawnKind::Key, "BP_Test_Key_C", {600, 600, 0}, 0, 0, 0, true},
                                      });
    EXPECT_EQ(Keyed.ReservedCells, (std::set<int64>{8, 4, 5, 11, 12}));

    // Without a theme: locked doorways only, the default key, nothing drawn.
    const FQuarnActorPlacer Bare = Place(Layout, nullptr);
    EXPECT_EQ(DoorIndices(Bare.Result), (std::vector<int32>{1, 4}));
    ASSERT_EQ(Bare.Result.Actors.size(), 3u);
    EXPECT_EQ(Bare.Result.Actors[2].ActorClass, AQuarnKey::StaticClass());
    EXPECT_EQ(DrawsTaken(Bare.Random, 77), 0);
}

TEST_F(QuarnPlacement, CellNearestTheCentreIsTheFirstOfTheNearest)
{
    const FQuarnLayout Layout = FLayoutSketch({{"...."}}).Build();
    FQuarnPlacementInput Input;
    Input.Layout = &Layout;
    const FQuarnActorPlacer Placer(Input);
    const auto MakeRoom = [](std::vector<FIntPoint> Cells, FIntPoint Min, FIntPoint Max)
    {
        FQuarnRoom Room;
        Room.Cells = std::move(Cells);
        Room.Min = Min;
        Room.Max = Max;
        return Room;
    };
    struct FCase
    {
        const char* Name;
        FQuarnRoom Room;
        FIntPoint Nearest;
        FVector Anchor;
    };
    const FCase Cases[] = {
        // Centre cell (1, 0); all three cells lie 1 away: the first wins.
        {"tie", MakeRoom({{0, 0}, {2, 0}, {1, 1}}, {0, 0}, {3, 2}), {0, 0}, {200, 200, 0}},
        // Centre cell (2, 1) of bounds 0..5 x 0..3 is not a cell; (2, 2) is nearest.
        {"ring", MakeRoom({{0, 0}, {4, 0}, {2, 2}, {3, 2}}, {0, 0}, {5, 3}), {2, 2}, {1000, 1000, 0}},
        // A room without cells: the centre cell, and its bounds' middle as anchor.
        {"empty", MakeRoom({}, {0, 0}, {0, 0}), {0, 0}, {0, 0, 0}},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Placer.FindCellNearestCenter(C.Room), C.Nearest);
        EXPECT_TRUE(Placer.GetRoomAnchorPoint(C.Room).Equals(C.Anchor, 0.01f));
    }
}

// A rule of every kind in the roles layout with seed 43; the whole result pinned from
// the model. Spot checks by hand: wall spots stand 180 in front of the cell centre and
// face in (NegY: yaw 450, plus the offset 10), the offset (10, 0, 150) turned by the
// spot's yaw; the corridor run (4,2) (5,2) is straight along X, (3,2) is a junction;
// the Center rule finds the key, start, treasure and boss rooms' centres reserved and
// places only in room 4; corner spots share side keys with wall spots, so the torches
// leave room 2 one corner.
TEST_F(QuarnPlacement, PopulationOfEveryKindIsPinned)
{
    UStaticMesh* FloorA = TestMesh("SM_Test_Floor");
    UStaticMesh* FloorB = TestMesh("SM_Test_FloorB");
    UStaticMesh* Wall = TestMesh("SM_Test_Wall");
    UStaticMesh* Pillar = TestMesh("SM_Test_Pillar");
    UStaticMesh* Ceiling = TestMesh("SM_Test_Ceiling");
    UClass* Prop = TestClass("BP_Test_Prop");
    UClass* Replicated = TestClass("BP_Test_Prop_Replicated");
    ASSERT_TRUE(FloorA && FloorB && Wall && Pillar && Ceiling && Prop && Replicated);

    UQuarnTheme* Theme = NewTheme(0.35f);
    Theme->TreasureClass = TestClass("BP_Test_Chest");
    Theme->BossRoomClass = TestClass("BP_Test_BossRoom");

    FQuarnPopulationRule Crates = MakeRule(EQuarnPlacement::Floor, 1, 3, "Crates");
    Crates.Meshes = {{FloorA, 1.0f}, {FloorB, 3.0f}};
    Crates.bCollision = false;
    Crates.MinScale = 0.8f;
    Crates.MaxScale = 1.2f;
    Crates.ExcludeRoomTypes = {FName("Shrine")};
    FQuarnPopulationRule Torches = MakeRule(EQuarnPlacement::Wall, 2, 2, "Torches");
    Torches.ActorClass = Prop;
    Torches.PerCell = 0.5f;
    Torches.SpawnTag = FName("Light");
    Torches.YawOffset = 10.0f;
    Torches.Offset = FVector(10.0f, 0.0f, 150.0f);
    FQuarnPopulationRule Banners = MakeRule(EQuarnPlacement::NearDoor, 1, 1, "Banners");
    Banners.MinRoomCells = 4;
    FQuarnPopulationRule Rubble = MakeRule(EQuarnPlacement::Corridor, 0, 3, "Rubble");
    Rubble.bAlignToCorridor = true;
    Rubble.Meshes = {{Wall, 1.0f}};
    Rubble.Chance = 0.5f;
    FQuarnPopulationRule Pipes = MakeRule(EQuarnPlacement::CorridorWall, 1, 1, "Pipes");
    Pipes.RoomTypes = {FName("Corridor")};
    Pipes.ActorClass = Replicated;
    FQuarnPopulationRule Altar = MakeRule(EQuarnPlacement::Center, 1, 1, "Altar");
    Altar.ActorClass = Prop;
    Altar.bServerOnly = true;
    Altar.RoomTypes = {FName("Shrine"), FName("Normal")};
    FQuarnPopulationRule Cobwebs = MakeRule(EQuarnPlacement::Corner, 1, 2, "Cobwebs");
    Cobwebs.Meshes = {{Pillar, 1.0f}};
    Cobwebs.MinDepth = 2;
    FQuarnPopulationRule Lamps = MakeRule(EQuarnPlacement::Ceiling, 1, 1, "Lamps");
    Lamps.Meshes = {{Ceiling, 1.0f}};
    Lamps.Chance = 0.35f;
    Lamps.bRandomYaw = false;
    Theme->Population = {Crates, Torches, Banners, Rubble, Pipes, Altar, Cobwebs, Lamps};

    FQuarnLayout Layout = MakeRolesLayout(43);
    Layout.Rooms[3].RoomType = FName("Shrine");
    const int32 Depths[] = {1, 0, 2, 3, 1};
    for (int32 R = 0; R < 5; ++R)
    {
        Layout.Rooms[R].Depth = Depths[R];
    }
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    const FQuarnActorPlacement& Result = Placer.Result;

    const auto P = EQuarnSpawnKind::Prop;
    ExpectActors(Result.Actors,
                 {
                     {EQuarnSpawnKind::Door, "QuarnDoor", {1600, 600, 0}, 0, -1, 1, true},
                     {EQuarnSpawnKind::Door, "QuarnDoor", {1600, 1400, 0}, 0, 3, 4, true},
                     {EQuarnSpawnKind::Door, "QuarnDoor", {400, 1800, 0}, 0, 4, 5, true},
                     {EQuarnSpawnKind::Key, "QuarnKey", {600, 600, 0}, 0, 0, 0, true},
                     {EQuarnSpawnKind::Treasure, "BP_Test_Chest_C", {2200, 1400, 0}, 0, 2, -1, true},
                     {EQuarnSpawnKind::BossRoomActor, "BP_Test_BossRoom_C", {1200, 1400, 0}, 0, 3, -1, true},
                     {P, "BP_Test_Prop_C", {1170, 600, 150}, 190, 0, -1, false},
                     {P, "BP_Test_Prop_C", {600, 30, 150}, 460, 0, -1, false},
                     {P, "BP_Test_Prop_C", {30, 600, 150}, 370, 0, -1, false},
                     {P, "BP_Test_Prop_C", {1000, 30, 150}, 460, 0, -1, false},
                     {P, "BP_Test_Prop_C", {200, 30, 150}, 460, 0, -1, false},
                     {P, "BP_Test_Prop_C", {30, 1000, 150}, 370, 0, -1, false},
                     {P, "BP_Test_Prop_C", {1800, 30, 150}, 460, 1, -1, false},
                     {P, "BP_Test_Prop_C", {1800, 770, 150}, 280, 1, -1, false},
                     {P, "BP_Test_Prop_C", {2370, 600, 150}, 190, 1, -1, false},
                     {P, "BP_Test_Prop_C", {2370, 200, 150}, 190, 1, -1, false},
                     {P, "BP_Test_Prop_C", {2770, 1800, 150}, 190, 2, -1, false},
                     {P, "BP_Test_Prop_C", {2200, 1570, 150}, 280, 2, -1, false},
                     {P, "BP_Test_Prop_C", {2200, 1230, 150}, 460, 2, -1, false},
                     {P, "BP_Test_Prop_C", {1800, 1570, 150}, 280, 2, -1, false},
                     {P, "BP_Test_Prop_C", {1400, 1230, 150}, 460, 3, -1, false},
                     {P, "BP_Test_Prop_C", {830, 1400, 150}, 370, 3, -1, false},
                     {P, "BP_Test_Prop_C", {1400, 1570, 150}, 280, 3, -1, false},
                     {P, "BP_Test_Prop_C", {200, 1970, 150}, 280, 4, -1, false},
                     {P, "BP_Test_Prop_C", {30, 1800, 150}, 370, 4, -1, false},
                     {P, "BP_Test_Prop_C", {200, 1800, 0}, 210.93f, 4, -1, true},
                     {P, "BP_Test_Prop_Replicated_C", {1220, 1000, 0}, 360, -1, -1, true},
                 });
    ExpectPoints(Result.SpawnPoints,
                 {
                     {"Crates", {1038.14f, 989.34f, 0}, 317.18f, 1.0197f, 0, 0},
                     {"Crates", {250.54f, 137.78f, 0}, 127.24f, 0.8693f, 0, 0},
                     {"Light", {1170, 600, 150}, 190, 1, 0, 0},
                     {"Light", {600, 30, 150}, 460, 1, 0, 0},
                     {"Light", {30, 600, 150}, 370, 1, 0, 0},
                     {"Light", {1000, 30, 150}, 460, 1, 0, 0},
                     {"Light", {200, 30, 150}, 460, 1, 0, 0},
                     {"Light", {30, 1000, 150}, 370, 1, 0, 0},
                     {"Banners", {1155, 50, 0}, 180, 1, 0, 0},
                     {"Lamps", {200, 600, 400}, 0, 1, 0, 0},
                     {"Light", {1800, 30, 150}, 460, 1, 1, 0},
                     {"Light", {1800, 770, 150}, 280, 1, 1, 0},
                     {"Light", {2370, 600, 150}, 190, 1, 1, 0},
                     {"Light", {2370, 200, 150}, 190, 1, 1, 0},
                     {"Banners", {1645, 750, 0}, 360, 1, 1, 0},
                     {"Crates", {2572.69f, 1794.94f, 0}, 21.96f, 0.9688f, 2, 0},
                     {"Light", {2770, 1800, 150}, 190, 1, 2, 0},
                     {"Light", {2200, 1570, 150}, 280, 1, 2, 0},
                     {"Light", {2200, 1230, 150}, 460, 1, 2, 0},
                     {"Light", {1800, 1570, 150}, 280, 1, 2, 0},
                     {"Banners", {2450, 1245, 0}, 450, 1, 2, 0},
                     {"Cobwebs", {2475, 1925, 0}, 315, 1, 2, 0},
                     {"Light", {1400, 1230, 150}, 460, 1, 3, 0},
                     {"Light", {830, 1400, 150}, 370, 1, 3, 0},
                     {"Light", {1400, 1570, 150}, 280, 1, 3, 0},
                     {"Cobwebs", {875, 1525, 0}, 315, 1, 3, 0},
                     {"Light", {200, 1970, 150}, 280, 1, 4, 0},
                     {"Light", {30, 1800, 150}, 370, 1, 4, 0},
                     {"Altar", {200, 1800, 0}, 210.93f, 1, 4, 0},
                     {"Rubble", {1800, 1000, 0}, 0, 1, -1, 0},
                     {"Rubble", {2200, 1000, 0}, 0, 1, -1, 0},
                     {"Pipes", {1220, 1000, 0}, 360, 1, -1, 0},
                 });

    const std::vector<FMeshCase> Meshes = {
        {"SM_Test_FloorB", {1038.14f, 989.34f, 0}, 317.18f, 1.0197f, 0, false},
        {"SM_Test_Floor", {250.54f, 137.78f, 0}, 127.24f, 0.8693f, 0, false},
        {"SM_Test_Ceiling", {200, 600, 400}, 0, 1, 0, true},
        {"SM_Test_FloorB", {2572.69f, 1794.94f, 0}, 21.96f, 0.9688f, 0, false},
        {"SM_Test_Pillar", {2475, 1925, 0}, 315, 1, 0, true},
        {"SM_Test_Pillar", {875, 1525, 0}, 315, 1, 0, true},
        {"SM_Test_Wall", {1800, 1000, 0}, 0, 1, 0, true},
        {"SM_Test_Wall", {2200, 1000, 0}, 0, 1, 0, true},
    };
    ASSERT_EQ(Result.Meshes.size(), Meshes.size());
    for (std::size_t I = 0; I < Meshes.size(); ++I)
    {
        SCOPED_TRACE("mesh " + std::to_string(I));
        const FQuarnPlacedMesh& M = Result.Meshes[I];
        EXPECT_EQ(M.Mesh, TestMesh(Meshes[I].Mesh));
        EXPECT_TRUE(M.Transform.GetTranslation().Equals(Meshes[I].Location, 0.01f));
        EXPECT_TRUE(SameYaw(YawOf(M.Transform), Meshes[I].Yaw));
        EXPECT_NEAR(M.Transform.GetScale3D().Z, Meshes[I].Scale, 1e-3f);
        EXPECT_EQ(M.Floor, Meshes[I].Floor);
        EXPECT_EQ(M.bCollision, Meshes[I].bCollision);
    }
    EXPECT_EQ(DrawsTaken(Placer.Random, 43), 143);
}

// Room "00", seed 5: the first draws are a = 1055679216, b = 924087130 for cell (0,0).
// b >> 8 = 3609715, times 0.36 x 2^-24 = 0.07746, less 0.18, times 400: X = 200 - 41.02;
// a >> 8 = 4123746 gives Y = 200 - 36.61. Then two draws for cell (1,0), one shuffle
// draw, and a scale draw per spot (no yaw draw without bRandomYaw).
TEST_F(QuarnPlacement, FloorSpotsJitterWithTheSecondDrawAlongX)
{
    FQuarnLayout Layout = FLayoutSketch({{"00"}}).Build();
    Layout.Seed = 5;
    UQuarnTheme* Theme = NewTheme(0.0f);
    FQuarnPopulationRule Rule = MakeRule(EQuarnPlacement::Floor, 2, 2);
    Rule.bRandomYaw = false;
    Theme->Population = {Rule};
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    ExpectPoints(Placer.Result.SpawnPoints, {
                                                {"Props", {158.98f, 163.39f, 0}, 0, 1, 0, 0},
                                                {"Props", {650.39f, 170.82f, 0}, 0, 1, 0, 0},
                                            });
    EXPECT_EQ(DrawsTaken(Placer.Random, 5), 7);
}

// Cell (1,1) of a one-cell room, cell size 400: walls on all four sides. Wall spots
// stand 180 from the centre (600, 600) facing in; corner spots 125 along both sides,
// yaw 90 i + 225; ceiling spots under the room's top (floor span 2: z = 2 x 300).
TEST_F(QuarnPlacement, SideAndCeilingSpotsStandWhereTheirKindSays)
{
    struct FCase
    {
        EQuarnPlacement Placement;
        std::vector<std::tuple<float, float, float, float>> Spots; // x, y, z, yaw
    };
    const FCase Cases[] = {
        {EQuarnPlacement::Wall, {{780, 600, 0, 180}, {600, 780, 0, 270}, {420, 600, 0, 0}, {600, 420, 0, 90}}},
        {EQuarnPlacement::Corner, {{725, 725, 0, 225}, {475, 725, 0, 315}, {475, 475, 0, 45}, {725, 475, 0, 135}}},
        {EQuarnPlacement::Ceiling, {{600, 600, 600, 0}}},
        {EQuarnPlacement::Center, {{600, 600, 0, 0}}},
        {EQuarnPlacement::Corridor, {}},
        {EQuarnPlacement::CorridorWall, {}},
    };
    FQuarnLayout Layout = FLayoutSketch({{"...", ".0.", "..."}}).Build();
    Layout.Rooms[0].FloorSpan = 2;
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(static_cast<int32>(C.Placement));
        UQuarnTheme* Theme = NewTheme(0.0f);
        FQuarnPopulationRule Rule = MakeRule(C.Placement, 8, 8);
        Rule.bRandomYaw = false;
        Theme->Population = {Rule};
        const FQuarnActorPlacer Placer = Place(Layout, Theme, 400.0f, 300.0f);
        std::vector<std::tuple<float, float, float, float>> Got;
        for (const FQuarnSpawnPoint& P : Placer.Result.SpawnPoints)
        {
            const FVector L = P.Transform.GetTranslation();
            Got.emplace_back(std::round(L.X), std::round(L.Y), std::round(L.Z),
                             std::fmod(std::round(YawOf(P.Transform)), 360.0f));
        }
        std::sort(Got.begin(), Got.end());
        std::vector<std::tuple<float, float, float, float>> Want = C.Spots;
        std::sort(Want.begin(), Want.end());
        EXPECT_EQ(Got, Want);
    }
}

// A cell with walls on two opposite sides only has no corner; in a 1 x 3 room the
// middle cell is open along X and walled along Y.
TEST_F(QuarnPlacement, CornersNeedTwoAdjacentWalls)
{
    const FQuarnLayout Layout = FLayoutSketch({{"000"}}).Build();
    UQuarnTheme* Theme = NewTheme(0.0f);
    Theme->Population = {MakeRule(EQuarnPlacement::Corner, 20, 20)};
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    // Cells 0 and 2 have two corners each: (0,0) NegX-NegY and PosY-NegX, (2,0)
    // PosX-PosY and NegY-PosX.
    EXPECT_THAT(Placer.UsedSides, UnorderedElementsAre(0 * 4 + 1, 0 * 4 + 2, 2 * 4 + 0, 2 * 4 + 3));
}

// Rooms 0 and 1 share the doorway (0,0)+X. Room 0 owns the doorway's cell and faces
// it through +X; room 1 takes the cell across, (1,0), facing back through -X. u is the
// side's step, v u turned counter-clockwise; the draw's low bit picks the sign (seed 9
// draws two odd values, so both spots take -v): room 0 at (200 + 155, 200 - 150), room
// 1 at (600 - 155, 200 + 150). The side keys (0 x 4 + 0 and 1 x 4 + 2) differ.
TEST_F(QuarnPlacement, NearDoorSpotsOfTwoRoomsFaceOneDoorwayFromEachSide)
{
    FQuarnLayout Layout = FLayoutSketch({{"01"}}).Door(0, {0, 0}, EQuarnDirection::PosX).Build();
    Layout.LinkDoorsToRooms();
    Layout.Seed = 9;
    UQuarnTheme* Theme = NewTheme(0.0f);
    Theme->Population = {MakeRule(EQuarnPlacement::NearDoor, 1, 1)};
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    ExpectPoints(Placer.Result.SpawnPoints, {
                                                {"Props", {355, 50, 0}, 180, 1, 0, 0},
                                                {"Props", {445, 350, 0}, 0, 1, 1, 0},
                                            });
    EXPECT_THAT(Placer.UsedSides, UnorderedElementsAre(0, 6));
    EXPECT_EQ(DrawsTaken(Placer.Random, 9), 4); // a sign and a scale per room
}

// Corridor cells: (0,0) and (4,0) are dead ends, (2,0) a junction, (2,2) a dead end;
// (1,0) and (3,0) run along X (yaw 0), (2,1) along Y (yaw 90). Aligned spots keep
// their yaw and draw none; without alignment every cell is a spot.
TEST_F(QuarnPlacement, AlignedCorridorSpotsOnlyOnStraightRuns)
{
    const FQuarnLayout Layout = FLayoutSketch({{"#####", "..#..", "..#.."}}).Build();
    for (bool bAlign : {true, false})
    {
        SCOPED_TRACE(bAlign);
        UQuarnTheme* Theme = NewTheme(0.0f);
        FQuarnPopulationRule Rule = MakeRule(EQuarnPlacement::Corridor, 10, 10);
        Rule.bAlignToCorridor = bAlign;
        Theme->Population = {Rule};
        const FQuarnActorPlacer Placer = Place(Layout, Theme);
        std::set<std::pair<int32, int32>> Got;
        for (const FQuarnSpawnPoint& P : Placer.Result.SpawnPoints)
        {
            EXPECT_EQ(P.Room, -1);
            const int32 Cell = static_cast<int32>(P.Transform.GetTranslation().X / 400.0f) +
                               5 * static_cast<int32>(P.Transform.GetTranslation().Y / 400.0f);
            Got.emplace(Cell, bAlign ? static_cast<int32>(std::lround(YawOf(P.Transform))) % 360 : 0);
        }
        if (bAlign)
        {
            EXPECT_EQ(Got, (std::set<std::pair<int32, int32>>{{1, 0}, {3, 0}, {7, 90}}));
            // No count draw (10 to 10), a shuffle of three spots (two draws) and a
            // scale per spot.
            EXPECT_EQ(DrawsTaken(Placer.Random, 0), 2 + 3);
        }
        else
        {
            EXPECT_EQ(Got.size(), 7u);
        }
    }
}

// In template mode a side is a wall only where the room changes: corridor sides
// against empty cells are not, sides against a room are. Rules without
// bInRoomTemplates sit template mode out.
TEST_F(QuarnPlacement, TemplateModeWallsOnlyBetweenDifferentRooms)
{
    const FQuarnLayout Layout = FLayoutSketch({{"0#."}}).Build();
    UQuarnTheme* Theme = NewTheme(0.0f);
    FQuarnPopulationRule CorridorWall = MakeRule(EQuarnPlacement::CorridorWall, 10, 10);
    FQuarnPopulationRule RoomWall = MakeRule(EQuarnPlacement::Wall, 10, 10, "Skipped");
    RoomWall.bInRoomTemplates = false;
    Theme->Population = {RoomWall, CorridorWall};

    const FQuarnActorPlacer Kit = Place(Layout, Theme);
    // Kit: room cell 0 walled on all four sides, corridor cell 1 on all four.
    EXPECT_EQ(Kit.UsedSides.size(), 8u);

    const FQuarnActorPlacer Templates = Place(Layout, Theme, 400.0f, 400.0f, EQuarnMode::RoomTemplates);
    // Only the corridor's side toward room 0 (cell 1, NegX).
    EXPECT_THAT(Templates.UsedSides, UnorderedElementsAre(1 * 4 + 2));
    ASSERT_EQ(Templates.Result.SpawnPoints.size(), 1u);
    EXPECT_EQ(Templates.Result.SpawnPoints[0].Tag, FName("Props"));
}

TEST_F(QuarnPlacement, CountsSpanTheCrossedRangePlusTheShareOfCellsCappedBySpots)
{
    // A 4 x 3 room, twelve free cells.
    const auto Count = [this](int32 Min, int32 Max, float PerCell, int32 Seed)
    {
        FQuarnLayout Layout = FLayoutSketch({{"0000", "0000", "0000"}}).Build();
        Layout.Seed = Seed;
        UQuarnTheme* Theme = NewTheme(0.0f);
        FQuarnPopulationRule Rule = MakeRule(EQuarnPlacement::Floor, Min, Max);
        Rule.PerCell = PerCell;
        Theme->Population = {Rule};
        return Place(Layout, Theme).Result.SpawnPoints.size();
    };
    std::set<std::size_t> Seen;
    for (int32 Seed = 1; Seed <= 30; ++Seed)
    {
        const std::size_t N = Count(3, 1, 0.0f, Seed);
        EXPECT_GE(N, 1u);
        EXPECT_LE(N, 3u);
        Seen.insert(N);
    }
    EXPECT_EQ(Seen, (std::set<std::size_t>{1, 2, 3}));
    EXPECT_EQ(Count(0, 0, 0.5f, 1), 6u);   // 12 x 500 / 1000
    EXPECT_EQ(Count(0, 0, 0.0833f, 1), 0u); // 12 x 83 / 1000 truncates to 0
    EXPECT_EQ(Count(2, 2, 5.0f, 1), 12u);  // 62 wanted, 12 spots
    EXPECT_EQ(Count(0, 0, -1.0f, 1), 0u);
}

TEST_F(QuarnPlacement, ReservedCellsAndUsedSidesAreTakenOnce)
{
    // Center in rooms whose centre a role actor or the start holds: nothing, not even
    // a spawn point, though the rule has an actor class.
    {
        UQuarnTheme* Theme = NewTheme(0.0f);
        Theme->TreasureClass = TestClass("BP_Test_Chest");
        Theme->BossRoomClass = TestClass("BP_Test_BossRoom");
        FQuarnPopulationRule Center = MakeRule(EQuarnPlacement::Center, 1, 1);
        Center.ActorClass = TestClass("BP_Test_Prop");
        Theme->Population = {Center};
        const FQuarnActorPlacer Placer = Place(MakeRolesLayout(77), Theme);
        ASSERT_EQ(Placer.Result.SpawnPoints.size(), 1u);
        EXPECT_EQ(Placer.Result.SpawnPoints[0].Room, 4);
        EXPECT_EQ(Placer.Result.Actors.back().Kind, EQuarnSpawnKind::Prop);
        EXPECT_EQ(Placer.Result.Actors.back().RoomId, 4);
    }
    // Two wall rules in a four-walled cell: the second finds one side left; a floor
    // rule then a centre rule: the centre cell is taken.
    {
        const FQuarnLayout Layout = FLayoutSketch({{"0"}}).Build();
        UQuarnTheme* Theme = NewTheme(0.0f);
        Theme->Population = {MakeRule(EQuarnPlacement::Wall, 3, 3, "A"), MakeRule(EQuarnPlacement::Wall, 3, 3, "B"),
                             MakeRule(EQuarnPlacement::Floor, 1, 1, "C"), MakeRule(EQuarnPlacement::Center, 1, 1, "D")};
        const FQuarnActorPlacer Placer = Place(Layout, Theme);
        std::vector<FName> Tags;
        for (const FQuarnSpawnPoint& P : Placer.Result.SpawnPoints)
        {
            Tags.push_back(P.Tag);
        }
        EXPECT_THAT(Tags, ElementsAre(FName("A"), FName("A"), FName("A"), FName("B"), FName("C")));
        EXPECT_EQ(Placer.UsedSides.size(), 4u);
    }
}

TEST_F(QuarnPlacement, ChanceZeroSkipsTheRuleWithoutDrawing)
{
    FQuarnLayout Layout = FLayoutSketch({{"00"}}).Build();
    Layout.Seed = 5;
    UQuarnTheme* Theme = NewTheme(0.0f);
    FQuarnPopulationRule Rule = MakeRule(EQuarnPlacement::Wall, 1, 3);
    Rule.Chance = 0.0f;
    Theme->Population = {Rule};
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    EXPECT_TRUE(Placer.Result.SpawnPoints.empty());
    EXPECT_EQ(DrawsTaken(Placer.Random, 5), 0);
}

TEST_F(QuarnPlacement, BrokenLayoutsPlaceWhatTheyCanWithoutCrashing)
{
    UQuarnTheme* Theme = NewTheme(1.0f);
    Theme->Population = {MakeRule(EQuarnPlacement::NearDoor, 5, 5), MakeRule(EQuarnPlacement::Corridor, 5, 5)};

    FQuarnLayout Layout = FLayoutSketch({{"0#"}}).Door(0, {0, 0}, EQuarnDirection::PosX).Build();
    Layout.LinkDoorsToRooms();
    Layout.Rooms[0].Doors.push_back(42);                     // no such doorway
    Layout.Doors[0].Side = static_cast<EQuarnDirection>(9);  // no such side
    Layout.CellTypes.resize(1);                             // arrays shorter than the grid
    Layout.Stairs.push_back({0, {5, 5}, static_cast<EQuarnDirection>(7)});
    const FQuarnActorPlacer Placer = Place(Layout, Theme);
    EXPECT_TRUE(DoorIndices(Placer.Result).empty());
    EXPECT_TRUE(Placer.Result.SpawnPoints.empty());

    FQuarnPlacementInput Input; // no layout
    FQuarnActorPlacement Out;
    BuildActorPlacement(Input, Out);
    EXPECT_TRUE(Out.Actors.empty() && Out.SpawnPoints.empty() && Out.Meshes.empty());
}

// Through the dungeon: MakeTwoFloorLayout, cell size 300, floor height 350, the
// dungeon at (1000, 2000, 50) turned 90. Jobs and instances stay dungeon-local; spawn
// points are carried into the world: (x, y, z) -> (1000 - y, 2000 + x, 50 + z).
TEST_F(QuarnPlacement, QueueActorsHandsJobsInstancesAndWorldSpawnPointsToTheBuild)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    ASSERT_NE(D, nullptr);
    D->SetActorTransform(FTransform(FRotator(0.0f, 90.0f, 0.0f), FVector(1000.0f, 2000.0f, 50.0f)));

    UStaticMesh* FloorB = TestMesh("SM_Test_FloorB");
    UQuarnTheme* Theme = NewTheme(0.35f);
    Theme->CellSize = 300.0f;
    Theme->FloorHeight = 350.0f;
    FQuarnPopulationRule Crates = MakeRule(EQuarnPlacement::Floor, 1, 2, "Crates");
    Crates.Meshes = {{TestMesh("SM_Test_Floor"), 1.0f}, {FloorB, 3.0f}};
    Crates.bCollision = false;
    FQuarnPopulationRule Pipes = MakeRule(EQuarnPlacement::CorridorWall, 1, 1, "Pipes");
    Pipes.ActorClass = TestClass("BP_Test_Prop");
    Theme->Population = {Crates, Pipes};

    PrepareApply(*D, Theme);
    D->Layout = MakeTwoFloorLayout(2024);
    D->ActiveTheme = Theme;
    D->QueueActors();

    // Room 0 is the start room (2 x 2, all reserved); room 1's free cell (0,1) on
    // floor 1 takes the crate. The corridor regions are (3,0) on floor 0 and (1,3) on
    // floor 1 (the others are doorway or stairs ends).
    ASSERT_EQ(D->SpawnQueue.size(), 4u);
    const FQuarnSpawnJob& Door0 = D->SpawnQueue[0];
    EXPECT_EQ(Door0.Kind, EQuarnSpawnKind::Door);
    EXPECT_TRUE(Door0.Transform.GetTranslation().Equals(FVector(600, 150, 0), 0.01f));
    EXPECT_TRUE(Door0.bServerOnly);
    const FQuarnSpawnJob& Pipe0 = D->SpawnQueue[2];
    EXPECT_EQ(Pipe0.Kind, EQuarnSpawnKind::Prop);
    EXPECT_TRUE(Pipe0.Transform.GetTranslation().Equals(FVector(1050, 20, 0), 0.01f));
    EXPECT_FALSE(Pipe0.bServerOnly);
    EXPECT_EQ(Pipe0.RoomId, -1);
    EXPECT_TRUE(D->SpawnQueue[3].Transform.GetTranslation().Equals(FVector(450, 920, 350), 0.01f));

    ExpectPoints(D->SpawnPoints,
                 {
                     {"Crates", {504.73f, 2156.05f, 400}, 173.66f, 1, 1, 1},
                     {"Pipes", {980, 3050, 50}, 180, 1, -1, 0},
                     {"Pipes", {80, 2450, 400}, 180, 1, -1, 1},
                 },
                 0.05f);
    EXPECT_EQ(D->GetSpawnPoints(FName("Pipes")).size(), 2u);

    // The crate's mesh goes to a floor-1 instancer without collision.
    ASSERT_EQ(D->InstanceBatches.size(), 1u);
    const FQuarnInstanceBatch& Batch = D->InstanceBatches[0];
    ASSERT_NE(Batch.Instancer, nullptr);
    EXPECT_EQ(Batch.Instancer->GetStaticMesh(), FloorB);
    ASSERT_EQ(Batch.Transforms.size(), 1u);
    EXPECT_TRUE(Batch.Transforms[0].GetTranslation().Equals(FVector(156.05f, 495.27f, 350), 0.05f));
    ASSERT_EQ(D->InstancerFloors.size(), 1u);
    EXPECT_EQ(D->InstancerFloors[0], 1);
    EXPECT_EQ(D->InstancerMap.count({FloorB, 1 * 2 + 1}), 1u);
}
