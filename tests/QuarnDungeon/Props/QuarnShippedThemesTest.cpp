// The themes the game ships: each loads without a message, passes its own check, has
// pieces sized to its grid (a floor tile covers a cell, walls and pillars reach the
// floor above, stairs climb one floor over two cells), and builds a generated dungeon
// with its props dressed: door leaves, keys, the chest and the exit have their meshes.

#include "../World/DungeonWorldFixture.h"

#include "Object/Content.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnLight.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "World/World.h"
#include "ScratchDir.h"
#include "World/StaticMesh.h"

namespace
{
// One test parameter: GetParam returns it in the TEST_P bodies, and the suite instantiation below
// turns Name into the test's suffix, as in LoadCleanlyWithPiecesSizedToTheirGrid/Crypt.
struct FShippedTheme
{
    // Must be unique in the table and hold only letters, digits or underscores, since GoogleTest
    // rejects other parameter names.
    const char* Name;
    // Object path as LoadObject takes it: the package, a dot, then the object inside it.
    const char* Path;
};

// A new row gets both TEST_P bodies without further code. Crypt has to stay first: the room-set
// test takes its theme by index 0.
const FShippedTheme ShippedThemes[] = {
    {"Crypt", "/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt"},
    {"Mine", "/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine"},
    {"Bunker", "/QuarnDungeon/Themes/Bunker/DA_Quarn_Theme_Bunker.DA_Quarn_Theme_Bunker"},
    {"Cave", "/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave"},
};

// The room-set test uses this fixture through TEST_F, where no parameter is set, so GetParam must
// not be called there.
class QuarnShippedThemes : public QuarnDungeonWorldTest, public ::testing::WithParamInterface<FShippedTheme>
{
};

// Every mesh of a list, which must have at least one.
std::vector<const UStaticMesh*> Meshes(const std::vector<FQuarnMeshChoice>& Choices)
{
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A null entry
    // fails the test but is left out of the result, so callers can dereference what they get.
    std::vector<const UStaticMesh*> Out;
    for (const FQuarnMeshChoice& Choice : Choices)
    {
        EXPECT_NE(Choice.Mesh, nullptr);
        if (Choice.Mesh)
        {
            Out.push_back(Choice.Mesh);
        }
    }
    // Without this an empty list would pass unnoticed, as the caller's loop would have nothing to
    // check.
    EXPECT_FALSE(Out.empty());
    return Out;
}
} // namespace

TEST_P(QuarnShippedThemes, LoadCleanlyWithPiecesSizedToTheirGrid)
{
    // Has to exist before the load, or messages logged while loading would be missed.
    FLogCapture Log;
    const UQuarnTheme* Theme = LoadObject<UQuarnTheme>(GetParam().Path);
    ASSERT_NE(Theme, nullptr);
    // The streamed part runs only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(Log.Messages.empty()) << Log.Messages.front();
    EXPECT_TRUE(Theme->Check().empty());
    const float Cs = Theme->CellSize;
    const float Fh = Theme->FloorHeight;
    const float Half = Cs * 0.5f;

    for (const UStaticMesh* Floor : Meshes(Theme->Floors))
    {
        const FBox& B = Floor->GetBoundingBox();
        // The piece's origin is the middle of the cell. Overhang is allowed, a gap is not: with a
        // cell of 400 the box must reach at least from -200 to 200 on both axes.
        EXPECT_TRUE(B.Min.X <= -Half && B.Min.Y <= -Half && B.Max.X >= Half && B.Max.Y >= Half);
        EXPECT_EQ(B.Max.Z >= 0.0f && B.Max.Z <= 5.0f, true) << "a floor's top is at the piece";
    }
    for (const UStaticMesh* Wall : Meshes(Theme->Walls))
    {
        const FBox& B = Wall->GetBoundingBox();
        // On the cell's side, reaching into the cell (+X) and spanning the whole side.
        EXPECT_EQ(B.Min.X, 0.0f);
        EXPECT_TRUE(B.Min.Y <= -Half && B.Max.Y >= Half);
        EXPECT_TRUE(B.Min.Z <= 0.0f && B.Max.Z >= Fh);
    }
    for (const UStaticMesh* Frame : Meshes(Theme->DoorFrames))
    {
        const FBox& B = Frame->GetBoundingBox();
        EXPECT_TRUE(B.Min.Y <= -Half && B.Max.Y >= Half && B.Max.Z >= Fh);
        // The opening takes a door of 220 units.
        for (const FMeshBox& Box : Frame->GetBoxes())
        {
            // Tested box by box, since the bounds of the whole frame enclose the opening too. A
            // box passes if it lies wholly to one side (110 is half of 220) or starts at 280 or
            // higher. One from Y 100 to 200 standing on the floor would fail, as it reaches 10
            // units into the opening.
            EXPECT_TRUE(Box.Box.Min.Y >= 110.0f || Box.Box.Max.Y <= -110.0f || Box.Box.Min.Z >= 280.0f);
        }
    }
    for (const UStaticMesh* Stairs : Meshes(Theme->Stairs))
    {
        const FBox& B = Stairs->GetBoundingBox();
        EXPECT_EQ(B.Min.X, 0.0f);
        // Exact, unlike the floor and wall checks: a run longer than two cells fails as well as a
        // shorter one.
        EXPECT_EQ(B.Max.X, 2.0f * Cs);
        EXPECT_EQ(B.Max.Z, Fh);
    }
    // A theme without pillars may leave the list empty, which Meshes would report as a failure.
    if (Theme->PillarMode != EQuarnPillarMode::None)
    {
        for (const UStaticMesh* Pillar : Meshes(Theme->Pillars))
        {
            EXPECT_GE(Pillar->GetBoundingBox().Max.Z, Fh);
        }
    }
}

TEST_P(QuarnShippedThemes, BuildAGeneratedDungeonOnEveryFloor)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World, [this](AQuarnDungeon& Dungeon) {
        Dungeon.Theme = LoadObject<UQuarnTheme>(GetParam().Path);
        Dungeon.Settings.Floors = 2;
    });
    ASSERT_NE(D->Theme, nullptr);
    D->GenerateWithSeed(1337);
    ASSERT_TRUE(D->IsBuilt());
    ASSERT_TRUE(D->Layout.bSuccess);
    int32 Instances[2] = {0, 0};
    for (const auto& [Key, Instancer] : D->InstancerMap)
    {
        // Two consecutive values of the key's second part share a floor: 0 and 1 give floor 0, 2
        // and 3 give floor 1.
        const int32 Floor = Key.second / 2;
        // Stops the test before an unexpected floor could index past the two counters.
        ASSERT_TRUE(Floor == 0 || Floor == 1);
        Instances[Floor] += Instancer->GetInstanceCount();
    }
    EXPECT_GT(Instances[0], 0);
    EXPECT_GT(Instances[1], 0);

    // The props, spawned in play.
    UWorld* Game = MakeWorld(EWorldType::Game);
    AQuarnDungeon* Played = SpawnDungeon(Game, [this](AQuarnDungeon& Dungeon) {
        Dungeon.Theme = LoadObject<UQuarnTheme>(GetParam().Path);
        Dungeon.Settings.Floors = 2;
        Dungeon.bGenerateOnBeginPlay = false;
        // IsBuilt is asserted right after GenerateWithSeed with no tick between, so the build must
        // finish within the call.
        Dungeon.bAsyncBuild = false;
    });
    Played->GenerateWithSeed(1337);
    ASSERT_TRUE(Played->IsBuilt());
    int32 KeyRooms = 0;
    int32 TreasureRooms = 0;
    for (const FQuarnRoom& Room : Played->Layout.Rooms)
    {
        // A key room with a negative KeyId is not counted, so the exact comparison below also
        // fails if a key is spawned for it.
        KeyRooms += Room.Role == EQuarnRoomRole::Key && Room.KeyId >= 0 ? 1 : 0;
        TreasureRooms += Room.Role == EQuarnRoomRole::Treasure ? 1 : 0;
    }
    int32 Doors = 0, Keys = 0, Chests = 0, Exits = 0, Lights = 0;
    for (TActorIterator<AActor> It(Game); It; ++It)
    {
        if (const AQuarnDoor* Door = Cast<AQuarnDoor>(*It))
        {
            ++Doors;
            EXPECT_NE(Door->Leaf->GetStaticMesh(), nullptr);
        }
        else if (const AQuarnKey* Key = Cast<AQuarnKey>(*It))
        {
            ++Keys;
            EXPECT_NE(Key->KeyMesh->GetStaticMesh(), nullptr);
        }
        else if (const AQuarnChest* Chest = Cast<AQuarnChest>(*It))
        {
            ++Chests;
            EXPECT_TRUE(Chest->Body->GetStaticMesh() && Chest->Lid->GetStaticMesh());
        }
        else if (const AQuarnExit* Exit = Cast<AQuarnExit>(*It))
        {
            ++Exits;
            EXPECT_NE(Exit->Mesh->GetStaticMesh(), nullptr);
        }
        else if (const AQuarnLight* Light = Cast<AQuarnLight>(*It))
        {
            ++Lights;
            EXPECT_NE(Light->Mesh->GetStaticMesh(), nullptr);
        }
    }
    // A lower bound only: doors beyond the number of locks are accepted, while keys and chests
    // must match their rooms exactly.
    EXPECT_GE(Doors, Played->Layout.LockCount);
    EXPECT_EQ(Keys, KeyRooms);
    EXPECT_EQ(Chests, TreasureRooms);
    EXPECT_EQ(Exits, 1);
    // One light per two rooms, rounded down: 9 rooms need at least 4.
    EXPECT_GE(Lights, static_cast<int32>(Played->Layout.Rooms.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Shipped, QuarnShippedThemes, ::testing::ValuesIn(ShippedThemes),
                         [](const ::testing::TestParamInfo<FShippedTheme>& Info) { return Info.param.Name; });

// The crypt's room set, which the game's room-template presets and pictures use: it
// loads cleanly and builds room-template dungeons from its rooms, on one floor with the
// default settings and on two with 14 to 20 rooms.
TEST_F(QuarnShippedThemes, TheCryptRoomSetBuildsRoomTemplateDungeons)
{
    FLogCapture Log;
    UQuarnRoomSet* Set =
        LoadObject<UQuarnRoomSet>("/QuarnDungeon/Examples/Rooms/DA_Quarn_RoomSet_Crypt.DA_Quarn_RoomSet_Crypt");
    ASSERT_NE(Set, nullptr);
    EXPECT_TRUE(Log.Messages.empty()) << Log.Messages.front();
    struct FCase
    {
        int32 Seed;
        int32 Floors;
        int32 MinRooms;
        // Zero keeps the settings' default room limits; MinRooms is then ignored too.
        int32 MaxRooms;
    };
    for (const FCase& C : {FCase{1337, 1, 0, 0}, FCase{7, 2, 14, 20}, FCase{42, 1, 0, 0}})
    {
        // Adds the seed to failure messages, which otherwise would not tell which case of the loop
        // failed.
        SCOPED_TRACE(C.Seed);
        UWorld* World = MakeWorld(EWorldType::Preview);
        AQuarnDungeon* D = SpawnDungeon(World, [&](AQuarnDungeon& Dungeon) {
            Dungeon.Theme = LoadObject<UQuarnTheme>(ShippedThemes[0].Path);
            Dungeon.Settings.Mode = EQuarnMode::RoomTemplates;
            Dungeon.Settings.RoomSet = Set;
            Dungeon.Settings.Floors = C.Floors;
            if (C.MaxRooms > 0)
            {
                Dungeon.Settings.MinTemplateRooms = C.MinRooms;
                Dungeon.Settings.MaxTemplateRooms = C.MaxRooms;
            }
        });
        D->GenerateWithSeed(C.Seed);
        // A failed layout may carry no message, so the list is checked before front() is read.
        ASSERT_TRUE(D->Layout.bSuccess) << (D->Layout.Messages.empty() ? FString() : D->Layout.Messages.front());
        EXPECT_TRUE(D->IsBuilt());
        EXPECT_GE(D->Layout.Rooms.size(), 3u);
        for (const FQuarnRoom& Room : D->Layout.Rooms)
        {
            EXPECT_GE(Room.TemplateIndex, 0);
        }
    }
}
