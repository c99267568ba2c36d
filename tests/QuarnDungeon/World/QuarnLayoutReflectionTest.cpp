// The layout records as reflected values: JSON round trips (maps, baked layouts, save
// games), enum names, references inside settings, and refusal of bad values.

#include "DungeonTestSupport.h"

#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnGenerator.h"
#include "Object/Content.h"
#include "Object/PropertyJson.h"
#include "Props/QuarnRoomSet.h"
#include "World/QuarnLayoutReflection.h"

#include <gmock/gmock.h>

using nlohmann::json;
using ::testing::HasSubstr;

namespace
{
// Checks that layout records keep their contents when written to JSON and read back through the
// reflected value functions. RoundTrip carries the good cases: it writes a record, reads it into a
// fresh one and hands that back for comparison by reflected Identical, by hash or field by field.
// The settings test starts from hand-written JSON instead, and the parameterized suite at the end
// feeds malformed layouts to the same reader and looks at the error text. Each read gets its own
// FJsonReadContext, so errors do not carry over between reads.
class QuarnLayoutReflection : public FDungeonTestBase
{
};

// A failed read is recorded with EXPECT rather than ASSERT, so the function still returns whatever
// was read and the caller's comparisons run as well. T has to be default constructible, because
// the reader fills an existing value.
template <class T>
T RoundTrip(const T& Value)
{
    const json Written = WriteValueToJson(Value);
    T Read;
    FJsonReadContext Context;
    EXPECT_TRUE(ReadValueFromJson(Read, Written, Context)) << Context.GetErrorText();
    return Read;
}
} // namespace

TEST_F(QuarnLayoutReflection, GeneratedLayoutSurvivesJsonWhole)
{
    FQuarnGenRequest Request;
    Request.Seed = 4242;
    Request.Settings.Floors = 2;
    const FQuarnLayout Layout = GenerateWithAttempts(Request);
    // An empty layout would pass the comparisons below without proving much, so the test stops
    // here.
    ASSERT_FALSE(Layout.Rooms.empty());

    const FQuarnLayout Read = RoundTrip(Layout);
    EXPECT_TRUE(TypeOf<FQuarnLayout>().Identical(&Layout, &Read));
    EXPECT_EQ(Read.ComputeHash(), Layout.ComputeHash());
    // The line above compares two fresh computations. This one ties the read copy to the hash that
    // generation stored in the layout.
    EXPECT_EQ(Read.ComputeHash(), Layout.LayoutHash);
    EXPECT_EQ(Read.Messages, Layout.Messages);
    EXPECT_EQ(Read.CellTypes, Layout.CellTypes);
    // The door lookup is not data: a read layout starts stale and still answers.
    EXPECT_FALSE(Read.bDoorMapValid);
    const FQuarnDoorway& Door = Layout.Doors.front();
    EXPECT_EQ(Read.FindDoorAt(Door.Cell.X, Door.Cell.Y, Door.Floor, Door.Side), Door.Id);
}

TEST_F(QuarnLayoutReflection, RecordsUseEnumNamesAndKeepTheirBits)
{
    FQuarnRoom Room;
    Room.Id = 3;
    Room.Role = EQuarnRoomRole::Treasure;
    Room.RoomType = FName("Shrine");
    Room.SocketConnected = {true, false, true};
    const json Written = WriteValueToJson(Room);
    EXPECT_EQ(Written["Role"], "Treasure");
    // The connected bits are written as JSON booleans, the same form the reader insists on in the
    // BitNotBool case below.
    EXPECT_EQ(Written["SocketConnected"], json::parse("[true, false, true]"));
    const FQuarnRoom Read = RoundTrip(Room);
    EXPECT_EQ(Read.SocketConnected, Room.SocketConnected);
    EXPECT_TRUE(TypeOf<FQuarnRoom>().Identical(&Room, &Read));
    // Other differs from Room in a single bit, index 1 going from false to true. The array sizes
    // match, so Identical can only tell them apart by looking at the bits themselves.
    FQuarnRoom Other = Room;
    Other.SocketConnected[1] = true;
    EXPECT_FALSE(TypeOf<FQuarnRoom>().Identical(&Room, &Other));

    FQuarnStairs Stairs;
    Stairs.Direction = EQuarnDirection::NegY;
    EXPECT_EQ(WriteValueToJson(Stairs)["Direction"], "NegY");
    // Side is never assigned here, so this shows that a field still at its default is written, and
    // by its enum name.
    FQuarnDoorSocket Socket;
    EXPECT_EQ(WriteValueToJson(Socket)["Side"], "PosX");
}

TEST_F(QuarnLayoutReflection, SettingsReadTheirRoomSetAndRulesFromJson)
{
    FQuarnSettings Settings;
    FJsonReadContext Context;
    ASSERT_TRUE(ReadValueFromJson(Settings, json::parse(R"({
        "Mode": "RoomTemplates", "Style": "Caves", "LoopChance": 0.25,
        "RoomSet": "/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_Test.DA_Quarn_RoomSet_Test",
        "RoomRules": [{"RoomType": "Crypt", "MaxPerFloor": 1}]
    })"), Context)) << Context.GetErrorText();
    EXPECT_EQ(Settings.Mode, EQuarnMode::RoomTemplates);
    EXPECT_EQ(Settings.Style, EQuarnLayoutStyle::Caves);
    EXPECT_EQ(Settings.LoopChance, 0.25f);
    EXPECT_EQ(Settings.RoomSet,
              FindLoadedObject<UQuarnRoomSet>("/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_Test.DA_Quarn_RoomSet_Test"));
    // Stops the test on a wrong size, since the checks below index element 0.
    ASSERT_EQ(Settings.RoomRules.size(), 1u);
    EXPECT_EQ(Settings.RoomRules[0].RoomType, FName("Crypt"));
    EXPECT_EQ(Settings.RoomRules[0].MaxPerFloor, 1);
    EXPECT_EQ(Settings.RoomRules[0].MinCells, 0); // the record's default

    // The first read went from a path to an object. This trip also writes the room set reference
    // and the nested rule out again and must arrive at the same values.
    const FQuarnSettings Read = RoundTrip(Settings);
    EXPECT_TRUE(TypeOf<FQuarnSettings>().Identical(&Settings, &Read));
}

// Label becomes the test name suffix, so it must be unique and use only characters GoogleTest
// accepts in names. Json must be well formed, because it is parsed before the reader sees it.
struct FBadValue
{
    const char* Label;
    const char* Json;
    const char* Expected;
};

class QuarnBadLayoutValues : public QuarnLayoutReflection, public ::testing::WithParamInterface<FBadValue>
{
};

TEST_P(QuarnBadLayoutValues, AreRefusedWithThePlace)
{
    FQuarnLayout Layout;
    FJsonReadContext Context;
    EXPECT_FALSE(ReadValueFromJson(Layout, json::parse(GetParam().Json), Context));
    // A substring match lets a case pin either the full message or just the path to the bad value,
    // such as CellTypes[1] for the second element, where 256 is one more than a byte holds.
    EXPECT_THAT(Context.GetErrorText(), HasSubstr(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, QuarnBadLayoutValues,
    ::testing::Values(FBadValue{"BitNotBool", R"({"Rooms": [{"SocketConnected": [true, 1]}]})",
                                "Rooms[0].SocketConnected[1]: expected true or false, got an integer"},
                      FBadValue{"BitsNotArray", R"({"Rooms": [{"SocketConnected": 3}]})",
                                "Rooms[0].SocketConnected: expected an array, got an integer"},
                      FBadValue{"UnknownRole", R"({"Rooms": [{"Role": "Dragon"}]})", "Rooms[0].Role"},
                      FBadValue{"CellTypeOutOfByte", R"({"CellTypes": [1, 256]})", "CellTypes[1]"},
                      FBadValue{"UnknownField", R"({"DoorMap": {}})", "DoorMap"}),
    [](const ::testing::TestParamInfo<FBadValue>& Info) { return FString(Info.param.Label); });
