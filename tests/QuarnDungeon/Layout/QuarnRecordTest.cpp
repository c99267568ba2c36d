/*
 * Fixes the plain data side of the layout records: default values, the numbers behind the
 * enumerations, and what copying, moving and self-assignment do. The copy and move tests share
 * MakeFilledLayout, which gives the compared lists content, and use ComputeHash as a short check
 * that the layout survived. Lists and the door map are also compared directly, so these checks do
 * not rest on what the hash covers.
 */
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnSettings.h"

#include <gtest/gtest.h>

TEST(LayoutRecords, Defaults)
{
    const FQuarnSettings S;
    EXPECT_EQ(S.Mode, EQuarnMode::Kit);
    EXPECT_EQ(S.Style, EQuarnLayoutStyle::Scatter);
    EXPECT_EQ(S.Floors, 1);
    EXPECT_EQ(S.MinRoomsPerFloor, 8);
    EXPECT_EQ(S.MaxRoomsPerFloor, 12);
    EXPECT_EQ(S.MinRoomSize, FIntPoint(3, 3));
    EXPECT_EQ(S.MaxRoomSize, FIntPoint(6, 6));
    EXPECT_EQ(S.AreaSize, FIntPoint(0, 0));
    EXPECT_EQ(S.RoomSpacing, 1);
    EXPECT_FLOAT_EQ(S.LoopChance, 0.15f);
    EXPECT_EQ(S.StairsPerFloor, 1);
    EXPECT_FLOAT_EQ(S.TunnelWidening, 0.3f);
    EXPECT_EQ(S.RoomSet, nullptr);
    EXPECT_EQ(S.MinTemplateRooms, 12);
    EXPECT_EQ(S.MaxTemplateRooms, 18);
    EXPECT_FLOAT_EQ(S.CriticalPathShare, 0.5f);
    EXPECT_EQ(S.MaxBranchLength, 3);
    EXPECT_EQ(S.KeyLocks, 1);
    EXPECT_EQ(S.TreasureRooms, 1);
    EXPECT_EQ(S.MinBossRoomCells, 16);
    EXPECT_EQ(S.MinCriticalPathRooms, 3);
    EXPECT_TRUE(S.RoomRules.empty());
    EXPECT_FLOAT_EQ(S.NormalRoomWeight, 2.0f);
    EXPECT_EQ(S.MaxAttempts, 12);

    const FQuarnRoomRule Rule;
    EXPECT_EQ(Rule.RoomType.ToString(), "Hall");
    EXPECT_FLOAT_EQ(Rule.Weight, 1.0f);
    EXPECT_EQ(Rule.MinCount, 0);
    EXPECT_EQ(Rule.MaxCount, -1);
    EXPECT_EQ(Rule.MaxPerFloor, -1);
    EXPECT_EQ(Rule.MinFloor, -1);
    EXPECT_EQ(Rule.MaxFloor, -1);
    EXPECT_EQ(Rule.MinCells, 0);
    EXPECT_EQ(Rule.MaxCells, 0);
    EXPECT_TRUE(Rule.bAllowOnCriticalPath);
    EXPECT_FALSE(Rule.bOnlyDeadEnds);

    const FQuarnLayout L;
    EXPECT_FALSE(L.bSuccess);
    EXPECT_EQ(L.Version, 1);
    EXPECT_EQ(L.StartRoom, -1);
    EXPECT_EQ(L.BossRoom, -1);
    EXPECT_EQ(L.GridSize, FIntPoint(0, 0));
    // The door map is derived data and starts out invalid. RebuildDoorIndex makes it valid from
    // the Doors list.
    EXPECT_FALSE(L.bDoorMapValid);

    const FQuarnRoom R;
    // Ids are positions in the lists and start at 0, so -1 cannot be mistaken for a real room,
    // doorway or key.
    EXPECT_EQ(R.Id, -1);
    EXPECT_EQ(R.FloorSpan, 1);
    EXPECT_EQ(R.RoomType.ToString(), "Normal");
    EXPECT_EQ(R.KeyId, -1);
    EXPECT_EQ(R.TemplateIndex, -1);

    const FQuarnDoorway Door;
    EXPECT_EQ(Door.Id, -1);
    EXPECT_EQ(Door.LockId, -1);
    EXPECT_EQ(Door.DoorType.ToString(), "Default");
    EXPECT_EQ(Door.Side, EQuarnDirection::PosX);

    const FQuarnStairs Stairs;
    EXPECT_EQ(Stairs.Direction, EQuarnDirection::PosX);
}

TEST(LayoutRecords, EnumerationBytes)
{
    // Pinning a late member of an enumeration also catches a member inserted before it, which
    // would shift its number. The numbers matter because layouts are also filled with raw values,
    // as in CellTypes = {1, 1} below.
    EXPECT_EQ(static_cast<uint8>(EQuarnCellType::Shaft), 4);
    EXPECT_EQ(static_cast<uint8>(EQuarnDirection::NegY), 3);
    EXPECT_EQ(static_cast<uint8>(EQuarnRoomRole::Key), 4);
    EXPECT_EQ(static_cast<uint8>(EQuarnLayoutStyle::Caves), 2);
    EXPECT_EQ(static_cast<uint8>(EQuarnMode::RoomTemplates), 1);
    EXPECT_EQ(sizeof(EQuarnCellType), 1u);
    EXPECT_EQ(DirectionStep(EQuarnDirection::NegX), FIntPoint(-1, 0));
    // Y grows downwards in the text sketches, so PosY leads to the next row.
    EXPECT_EQ(DirectionStep(EQuarnDirection::PosY), FIntPoint(0, 1));
    EXPECT_EQ(OppositeDirection(EQuarnDirection::PosY), EQuarnDirection::NegY);
    EXPECT_EQ(OppositeDirection(EQuarnDirection::NegX), EQuarnDirection::PosX);
}

namespace
{
// Builds a one-floor layout of two cells, both owned by room 0, with one doorway. The two socket
// flags differ, so a copy that mixes up or resets them shows.
FQuarnLayout MakeFilledLayout()
{
    FQuarnLayout L;
    L.GridSize = {2, 1};
    L.Floors = 1;
    L.CellTypes = {1, 1};
    L.CellOwners = {0, 0};
    FQuarnRoom Room;
    Room.Id = 0;
    Room.Cells = {{0, 0}, {1, 0}};
    Room.Doors = {0};
    Room.SocketConnected = {true, false};
    L.Rooms.push_back(Room);
    FQuarnDoorway Door;
    Door.Id = 0;
    L.Doors.push_back(Door);
    L.Stairs.push_back({});
    L.CriticalPath = {0};
    L.Messages = {"one", "two"};
    // Has to come after the doorway is added, since the index is built from the list as it stands
    // at the call.
    L.RebuildDoorIndex();
    return L;
}
} // namespace

TEST(LayoutRecords, CopyCarriesEverythingIncludingTheDoorMap)
{
    const FQuarnLayout Source = MakeFilledLayout();
    FQuarnLayout Copy(Source);
    EXPECT_EQ(Copy.Rooms.size(), 1u);
    EXPECT_EQ(Copy.Rooms[0].Cells, Source.Rooms[0].Cells);
    EXPECT_EQ(Copy.Rooms[0].SocketConnected, Source.Rooms[0].SocketConnected);
    EXPECT_EQ(Copy.Messages, Source.Messages);
    EXPECT_EQ(Copy.DoorMap, Source.DoorMap);
    EXPECT_TRUE(Copy.bDoorMapValid);
    EXPECT_EQ(Copy.ComputeHash(), Source.ComputeHash());

    // Declared first so that the next statement runs copy assignment; an initialisation from
    // Source would use the copy constructor again.
    FQuarnLayout Assigned;
    Assigned = Source;
    EXPECT_EQ(Assigned.DoorMap, Source.DoorMap);
    EXPECT_EQ(Assigned.CellOwners, Source.CellOwners);
}

TEST(LayoutRecords, MoveTakesArraysAndMap)
{
    FQuarnLayout Source = MakeFilledLayout();
    // Taken before the move, because the source no longer has the content to hash afterwards.
    const int32 Hash = Source.ComputeHash();
    FQuarnLayout Moved(std::move(Source));
    EXPECT_EQ(Moved.ComputeHash(), Hash);
    // The source has to end up empty, not merely in some valid state. Scalar fields such as
    // GridSize are not checked, so nothing is promised about them here.
    EXPECT_TRUE(Source.Rooms.empty());
    EXPECT_TRUE(Source.Doors.empty());
    EXPECT_TRUE(Source.Stairs.empty());
    EXPECT_TRUE(Source.CellTypes.empty());
    EXPECT_TRUE(Source.CellOwners.empty());
    EXPECT_TRUE(Source.Messages.empty());
    EXPECT_TRUE(Source.DoorMap.empty());

    FQuarnLayout Target;
    Target = std::move(Moved);
    EXPECT_EQ(Target.ComputeHash(), Hash);
    EXPECT_TRUE(Moved.Rooms.empty());
    EXPECT_TRUE(Moved.DoorMap.empty());

    FQuarnSettings Settings;
    Settings.RoomRules.resize(2);
    FQuarnSettings MovedSettings(std::move(Settings));
    EXPECT_EQ(MovedSettings.RoomRules.size(), 2u);
    EXPECT_TRUE(Settings.RoomRules.empty());
}

TEST(LayoutRecords, SelfAssignmentLeavesTheRecordUnchanged)
{
    FQuarnLayout L = MakeFilledLayout();
    const int32 Hash = L.ComputeHash();
    FQuarnLayout& Alias = L;
    L = Alias;
    EXPECT_EQ(L.ComputeHash(), Hash);
    // The standard does not promise that a vector keeps its elements when it is moved onto itself,
    // so moving member by member is not enough. The record has to leave itself alone when source
    // and target are the same object, or the sizes below could drop to 0.
    L = std::move(Alias);
    EXPECT_EQ(L.ComputeHash(), Hash);
    EXPECT_EQ(L.Messages.size(), 2u);
    EXPECT_EQ(L.DoorMap.size(), 1u);
    EXPECT_EQ(L.Rooms[0].Cells.size(), 2u);

    FQuarnRoom& Room = L.Rooms[0];
    FQuarnRoom& RoomAlias = Room;
    // The nested room record needs the same protection of its own, as it can be assigned without
    // its layout.
    Room = std::move(RoomAlias);
    EXPECT_EQ(Room.Cells.size(), 2u);

    FQuarnSettings S;
    S.RoomRules.resize(3);
    FQuarnSettings& SAlias = S;
    S = std::move(SAlias);
    EXPECT_EQ(S.RoomRules.size(), 3u);
}
