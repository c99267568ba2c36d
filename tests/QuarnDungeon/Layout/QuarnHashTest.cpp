#include "Layout/QuarnHash.h"
#include "Layout/QuarnLayout.h"

#include <gtest/gtest.h>

namespace
{
// Two cells on one floor: a start room at (0, 0) with a doorway on its +X side into a
// corridor cell at (1, 0).
FQuarnLayout MakeTwoCellLayout()
{
    FQuarnLayout L;
    L.GridSize = {2, 1};
    L.Floors = 1;
    L.CellTypes = {static_cast<uint8>(EQuarnCellType::Room), static_cast<uint8>(EQuarnCellType::Corridor)};
    L.CellOwners = {0, -1};
    FQuarnRoom Room;
    Room.Id = 0;
    Room.Min = {0, 0};
    Room.Max = {1, 1};
    Room.Cells = {{0, 0}};
    Room.Role = EQuarnRoomRole::Start;
    Room.RoomType = FName("Start");
    L.Rooms.push_back(Room);
    FQuarnDoorway Door;
    Door.Id = 0;
    Door.Cell = {0, 0};
    Door.Side = EQuarnDirection::PosX;
    Door.RoomA = 0;
    L.Doors.push_back(Door);
    L.StartRoom = 0;
    L.BossRoom = 0;
    return L;
}
} // namespace

TEST(LayoutHash, ReferenceValues)
{
    EXPECT_EQ(FQuarnLayout().ComputeHash(), 388266235);
    // Worked out byte by byte from the field order: header, two cells, the room with
    // its type text "Start", the doorway, no stairs, start and boss.
    EXPECT_EQ(MakeTwoCellLayout().ComputeHash(), -610211030);
}

TEST(LayoutHash, IgnoresUnhashedFieldsAndSeesHashedOnes)
{
    const FQuarnLayout Base = MakeTwoCellLayout();
    const int32 BaseHash = Base.ComputeHash();

    FQuarnLayout Same = Base;
    Same.Rooms[0].Depth = 7;
    Same.Rooms[0].bCriticalPath = true;
    Same.Rooms[0].Cells.clear();
    Same.Messages.push_back("a note");
    Same.GenerationMs = 12.5f;
    Same.bSuccess = true;
    Same.Seed = 99;
    Same.Attempt = 3;
    Same.Doors[0].RoomB = 4;
    Same.Doors[0].DoorType = FName("Iron");
    Same.CriticalPath = {0};
    Same.LockCount = 2;
    EXPECT_EQ(Same.ComputeHash(), BaseHash);

    FQuarnLayout Side = Base;
    Side.Doors[0].Side = EQuarnDirection::PosY;
    EXPECT_NE(Side.ComputeHash(), BaseHash);

    FQuarnLayout Type = Base;
    Type.Rooms[0].RoomType = FName("Hall");
    EXPECT_NE(Type.ComputeHash(), BaseHash);

    FQuarnLayout Owner = Base;
    Owner.CellOwners[1] = 0;
    EXPECT_NE(Owner.ComputeHash(), BaseHash);

    FQuarnLayout WithStairs = Base;
    WithStairs.Stairs.push_back({});
    EXPECT_NE(WithStairs.ComputeHash(), BaseHash);
}

TEST(LayoutHash, BrokenArraysDoNotReadOutOfBounds)
{
    FQuarnLayout Broken = MakeTwoCellLayout();
    Broken.CellOwners.clear();
    EXPECT_NE(Broken.ComputeHash(), MakeTwoCellLayout().ComputeHash());
}

TEST(SeedText, NumbersReadAsNumbers)
{
    struct FCase
    {
        const char* Text;
        int32 Seed;
    };
    const FCase Cases[] = {
        {"  42 ", 42},
        {"-7", -7},
        {"+5", 5},
        {"12.7", 12},
        {"4294967297", 1},
        {"-", 0},
        {"+", 0},
        {".", 0},
        {"\t\r\n 3\xE3\x80\x80", 3},               // ASCII blanks and an ideographic space
        {"007", 7},
        {"4294967295", -1},
        {"99999999999999999999", -1},             // saturates at 2^63 - 1
        {"-99999999999999999999", 0},             // saturates at -2^63
        {"9223372036854775807", -1},
        {"-9223372036854775808", 0},
        {"-2147483648", INT32_MIN},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(HashSeedText(Case.Text), Case.Seed) << '"' << Case.Text << '"';
    }
}

TEST(SeedText, OtherTextsHashLowerCased)
{
    EXPECT_EQ(HashSeedText("abc"), 54973869);
    EXPECT_EQ(HashSeedText(""), 930208845);
    EXPECT_EQ(HashSeedText("   "), 930208845);
    EXPECT_EQ(HashSeedText("quarn"), 631286661);
    EXPECT_EQ(HashSeedText("Quarn"), 631286661);
    EXPECT_EQ(HashSeedText(" QUARN\t"), 631286661);
    // Only A to Z are lowered: capital and small a-umlaut give different seeds.
    EXPECT_EQ(HashSeedText("\xC3\x84quarn"), 1152529096);
    EXPECT_EQ(HashSeedText("\xC3\xA4quarn"), -1134295954);
    // Two dots is not a number.
    EXPECT_EQ(HashSeedText("1.2.3"), 618860317);
    EXPECT_NE(HashSeedText("1.2.3"), 1);
    EXPECT_NE(HashSeedText("12a"), 12);
}
