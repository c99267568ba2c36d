/*
 * Checks the tool's three text conversions without starting a process: settings JSON into a
 * record, a layout into JSON, and a layout into a character map. The settings tests go through one
 * helper that ties the returned flag to the error text, and cover both merging with defaults and
 * the exact wording of each refusal. The two view tests build tiny layouts by hand, so that the
 * expected fields and characters can be worked out from the values set in the test.
 */
#include "AsciiMap.h"
#include "LayoutJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace
{
// Parses onto default settings and checks that the error text is empty exactly when parsing
// succeeds. The settings are returned even after a refusal, and ErrorOut, if given, receives the
// message for a closer check by the caller.
FQuarnSettings Parse(const std::string& Text, bool bExpectOk, FString* ErrorOut = nullptr)
{
    FQuarnSettings Settings;
    FString Error;
    const bool bOk = ParseSettingsJson(Text, Settings, Error);
    EXPECT_EQ(bOk, bExpectOk) << Text << " -> " << Error;
    EXPECT_EQ(Error.empty(), bOk) << Text;
    if (ErrorOut)
    {
        *ErrorOut = Error;
    }
    return Settings;
}
} // namespace

TEST(SettingsJson, FieldsReplaceDefaultsAndMissingOnesStay)
{
    const FQuarnSettings S = Parse(R"({
        "Style": "Caves", "Floors": 3, "MinRoomSize": {"X": 4}, "LoopChance": 0.25,
        "RoomSet": null,
        "RoomRules": [{"RoomType": "Shrine", "MinCount": 2, "bOnlyDeadEnds": true}, {}]
    })", true);
    EXPECT_EQ(S.Style, EQuarnLayoutStyle::Caves);
    EXPECT_EQ(S.Floors, 3);
    // Only X is given, so Y keeps its default of 3: a partial point is merged into the default,
    // not reset.
    EXPECT_EQ(S.MinRoomSize, FIntPoint(4, 3));
    EXPECT_EQ(S.LoopChance, 0.25f);
    // This and the next value are absent from the text, so they show the defaults coming through.
    EXPECT_EQ(S.MaxRoomsPerFloor, 12);
    EXPECT_EQ(S.TunnelWidening, 0.3f);
    // The empty second object still counts as a rule, made wholly of defaults, hence Hall and a
    // MaxCount of -1 below.
    ASSERT_EQ(S.RoomRules.size(), 2u);
    EXPECT_EQ(S.RoomRules[0].RoomType, FName("Shrine"));
    EXPECT_EQ(S.RoomRules[0].MinCount, 2);
    EXPECT_TRUE(S.RoomRules[0].bOnlyDeadEnds);
    EXPECT_EQ(S.RoomRules[1].RoomType, FName("Hall"));
    EXPECT_EQ(S.RoomRules[1].MaxCount, -1);

    // Values outside the sanitiser's ranges are the sanitiser's business, not errors.
    EXPECT_EQ(Parse(R"({"Floors": 99, "LoopChance": -3})", true).Floors, 99);
}

TEST(SettingsJson, BadInputIsRefusedWithOneLine)
{
    struct FCase
    {
        const char* Text;
        const char* Error;
    };
    // Several inputs sit just beyond a type: 2.5 is a number but not whole, 3000000000 is above
    // 2147483647, and 1e300 fits a double but not a float, whose largest value is about 3.4e38.
    // The nested cases check that the path leads to the exact field: in RoomRules[1].Weight the
    // empty rule at index 0 passes first.
    const FCase Cases[] = {
        {"{", "malformed JSON"},
        {"", "malformed JSON"},
        {"[1, 2]", "expected a JSON object of settings"},
        {R"({"Flors": 2})", "unknown field \"Flors\""},
        {R"({"Floors": "2"})", "Floors: expected a whole number"},
        {R"({"Floors": 2.5})", "Floors: expected a whole number"},
        {R"({"Floors": 3000000000})", "Floors: number out of range for a 32-bit integer"},
        {R"({"Floors": -3000000000})", "Floors: number out of range for a 32-bit integer"},
        {R"({"LoopChance": 1e300})", "LoopChance: number out of range for a float"},
        {R"({"LoopChance": true})", "LoopChance: expected a number"},
        {R"({"Style": "Maze"})", "Style: expected one of the value names"},
        {R"({"Mode": 0})", "Mode: expected one of the value names"},
        {R"({"AreaSize": [1, 2]})", "AreaSize: expected an object {\"X\": n, \"Y\": n}"},
        {R"({"AreaSize": {"X": 1, "Z": 2}})", "unknown field \"AreaSize.Z\""},
        {R"({"RoomRules": {}})", "RoomRules: expected an array"},
        {R"({"RoomRules": [3]})", "RoomRules[0]: expected an object"},
        {R"({"RoomRules": [{}, {"Weight": "x"}]})", "RoomRules[1].Weight: expected a number"},
        {R"({"RoomRules": [{"Colour": 1}]})", "unknown field \"RoomRules[0].Colour\""},
        {R"({"RoomSet": "/Game/Rooms"})", "RoomSet: room sets cannot be loaded by this tool (use null)"},
    };
    for (const FCase& Case : Cases)
    {
        FString Error;
        Parse(Case.Text, false, &Error);
        EXPECT_EQ(Error, Case.Error) << Case.Text;
    }

    // A refused file leaves the settings as they were.
    FQuarnSettings Settings;
    Settings.Floors = 5;
    FString Error;
    // Floors is valid and is read before the unknown field is noticed, so the 5 below survives
    // only because parsing works on a copy.
    EXPECT_FALSE(ParseSettingsJson(R"({"Floors": 2, "Nope": 1})", Settings, Error));
    EXPECT_EQ(Settings.Floors, 5);
}

TEST(LayoutJsonView, NamesFieldsAndRoundTripsFloats)
{
    FQuarnLayout L;
    L.GridSize = {2, 1};
    L.Floors = 1;
    // A grid of 2 by 1 on one floor has two cells, so each cell array holds two entries.
    L.CellTypes = {1, 2};
    L.CellOwners = {0, 0};
    L.Rooms.resize(1);
    L.Rooms[0].Id = 0;
    L.Rooms[0].Role = EQuarnRoomRole::Boss;
    L.Rooms[0].Cells = {{0, 0}};
    L.Doors.resize(1);
    L.Doors[0].Side = EQuarnDirection::NegY;
    // The new element is left as constructed; the PosX expected below is its default direction,
    // just as Normal and Default are the default room and door types.
    L.Stairs.resize(1);
    L.Messages = {"a \"quoted\" note"};
    L.GenerationMs = 0.1f;
    // Built before writing, so that the DoorMap checks below look at a layout whose index has been
    // made.
    L.RebuildDoorIndex();

    const auto J = nlohmann::json::parse(LayoutToJson(L));
    EXPECT_EQ(J["GridSize"]["X"], 2);
    EXPECT_EQ(J["Rooms"][0]["Role"], "Boss");
    EXPECT_EQ(J["Rooms"][0]["RoomType"], "Normal");
    EXPECT_EQ(J["Rooms"][0]["Cells"][0]["Y"], 0);
    EXPECT_EQ(J["Doors"][0]["Side"], "NegY");
    EXPECT_EQ(J["Doors"][0]["DoorType"], "Default");
    EXPECT_EQ(J["Stairs"][0]["Direction"], "PosX");
    EXPECT_EQ(J["Messages"][0], "a \"quoted\" note");
    // The parser gives a double, and narrowing it must return exactly the float that was stored.
    EXPECT_EQ(static_cast<float>(J["GenerationMs"].get<double>()), 0.1f);
    EXPECT_EQ(J["CellTypes"], nlohmann::json::array({1, 2}));
    EXPECT_FALSE(J.contains("DoorMap"));
    EXPECT_FALSE(J.contains("bDoorMapValid"));

    // Field order follows the record.
    const std::string Text = LayoutToJson(L);
    // find gives the position of the first match, so comparing positions compares the order of the
    // fields in the text.
    EXPECT_LT(Text.find("\"bSuccess\""), Text.find("\"Seed\""));
    EXPECT_LT(Text.find("\"Messages\""), Text.find("\"CellTypes\""));

    // Out-of-range enum bytes are written as their numbers, never dropped.
    L.Doors[0].Side = static_cast<EQuarnDirection>(9);
    EXPECT_EQ(nlohmann::json::parse(LayoutToJson(L))["Doors"][0]["Side"], 9);
}

TEST(LayoutAsciiView, DrawsCellsEdgesAndDoorways)
{
    // Start room (0,0), corridor (1,0), locked doorway between them, boss room (2,0)
    // behind an open doorway.
    FQuarnLayout L;
    L.GridSize = {3, 1};
    L.Floors = 1;
    L.CellTypes = {1, 2, 1};
    // Owners are indexes into Rooms: the end cells belong to rooms 0 and 1, and the corridor has
    // -1 for no room.
    L.CellOwners = {0, -1, 1};
    L.Rooms.resize(2);
    L.Rooms[0].Id = 0;
    L.Rooms[0].Role = EQuarnRoomRole::Start;
    L.Rooms[1].Id = 1;
    L.Rooms[1].Role = EQuarnRoomRole::Boss;
    L.Doors.resize(2);
    L.Doors[0].Id = 0;
    // A door is stored with the cell on one side and a direction; Side keeps its default here, and
    // the expected map shows both doors on the +X edge of their cells.
    L.Doors[0].Cell = {0, 0};
    L.Doors[0].LockId = 3;
    L.Doors[1].Id = 1;
    L.Doors[1].Cell = {1, 0};
    L.RebuildDoorIndex();
    const FString Map = DrawLayoutAscii(L);
    // The middle row reads, column by column: border wall, start cell, lock 3 as 3 % 10, corridor,
    // a doorway without a lock as +, boss cell, border wall. The rows above and below hold a dash
    // over each cell and blank corners, with the last blank trimmed. Cutting at the legend keeps
    // this test free of its wording.
    EXPECT_EQ(Map.substr(0, Map.find("legend")), "floor 0:\n"
                                                 " - - -\n"
                                                 "|S3#+B|\n"
                                                 " - - -\n");
}
