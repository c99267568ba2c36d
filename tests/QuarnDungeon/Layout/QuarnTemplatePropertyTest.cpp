// Whole room-template generations: properties over many seeds for a few hand-made
// template sets, and pinned fingerprints.

#include "Layout/QuarnRegionGraph.h"
#include "TemplateFixture.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

namespace
{
using D = EQuarnDirection;

// One parameter of the TemplateSeeds suite, and also the input of the pinned cases further down.
// Name becomes part of the test names through SetName, where googletest accepts only letters,
// digits and underscores and wants each name once per suite.
struct FTemplateSet
{
    const char* Name;
    std::vector<FQuarnTemplateInfo> Templates;
    FQuarnSettings Settings;
};

// Halls, a long gallery and a boss room: one door type.
FTemplateSet PlainSet()
{
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    Hall.bCanBeStart = true;
    FQuarnTemplateInfo Gallery = MakeTemplate("Gallery", {5, 3, 1}, MidSockets(5, 3));
    // These two come on top of the four sockets from MidSockets, so a gallery can hold up to six
    // doorways. They sit on the corner cells (0, 0) and (4, 2), which lets neighbours join off
    // centre along the long sides.
    Gallery.Sockets.push_back(Sock(0, 0, 0, D::NegY));
    Gallery.Sockets.push_back(Sock(4, 2, 0, D::PosY));
    FQuarnTemplateInfo Boss = MakeTemplate("Throne", {5, 5, 1}, {Sock(2, 0, 0, D::NegY)});
    Boss.bCanBeBoss = true;
    // CheckLayout holds the layout to this limit. With one socket the throne is a dead end, so it
    // can only close the path, and bInBranches off keeps branches from taking it.
    Boss.MaxCount = 1;
    Boss.bInBranches = false;
    FQuarnSettings S = TemplateSettings(12, 18);
    S.KeyLocks = 2;
    return {"Plain", {Hall, Gallery, Boss}, S};
}

// Two door types, fixed rotations, a shrine with its own room type and a minimum.
FTemplateSet TypedSet()
{
    FQuarnTemplateInfo Gate = MakeTemplate("Gate", {3, 3, 1}, MidSockets(3, 3));
    Gate.Sockets[1].DoorType = FName("Iron");
    Gate.bCanBeStart = true;
    // A gate that cannot turn keeps its Iron socket facing one way, so the partner must be the one
    // that turns or already faces it.
    Gate.bAllowRotation = false;
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {4, 4, 1},
                                           {Sock(3, 1, 0, D::PosX), Sock(3, 2, 0, D::PosX, "Iron"), Sock(1, 3, 0, D::PosY),
                                            Sock(0, 1, 0, D::NegX), Sock(2, 0, 0, D::NegY, "Iron")});
    FQuarnTemplateInfo Shrine = MakeTemplate("Shrine", {2, 2, 1}, {Sock(0, 0, 0, D::NegX, "Iron")});
    Shrine.RoomType = FName("Shrine");
    // Each shrine is a dead end that joins only an Iron socket, so two of them need two free Iron
    // sockets off the path. CheckLayout does not test MinCount, because a minimum that cannot be
    // met is noted in the messages and does not fail the attempt.
    Shrine.MinCount = 2;
    Shrine.bOnCriticalPath = false;
    FQuarnTemplateInfo Boss = MakeTemplate("Vault", {4, 4, 1}, {Sock(0, 2, 0, D::NegX, "Iron")});
    Boss.bCanBeBoss = true;
    // Unable to turn, the vault needs an Iron socket that faces PosX. A Hall offers one at (3, 2)
    // when unturned, and its NegY Iron socket faces PosX after one quarter turn.
    Boss.bAllowRotation = false;
    FQuarnSettings S = TemplateSettings(10, 16);
    S.LoopChance = 0.5f;
    S.TreasureRooms = 2;
    return {"Typed", {Gate, Hall, Shrine, Boss}, S};
}

// Rooms over three floors: a two-level stair hall, rooms kept to some floors.
FTemplateSet TallSet()
{
    // The X doors are on level 0 and the Y doors on level 1, so walking through a stair hall
    // changes floor. It is the only template here with two levels, which makes it the only link
    // between floors.
    FQuarnTemplateInfo Stair = MakeTemplate("Stair", {3, 3, 2},
                                            {Sock(2, 1, 0, D::PosX), Sock(0, 1, 0, D::NegX), Sock(1, 2, 1, D::PosY),
                                             Sock(1, 0, 1, D::NegY)});
    Stair.bCanBeStart = true;
    FQuarnTemplateInfo Room = MakeTemplate("Room", {3, 2, 1}, MidSockets(3, 2));
    FQuarnTemplateInfo Loft = MakeTemplate("Loft", {2, 2, 1}, MidSockets(2, 2));
    Loft.MinFloor = 1;
    FQuarnTemplateInfo Cellar = MakeTemplate("Cellar", {2, 3, 1}, MidSockets(2, 3));
    Cellar.MaxFloor = 0;
    Cellar.MaxCount = 3;
    FQuarnTemplateInfo Top = MakeTemplate("Top", {4, 4, 1}, MidSockets(4, 4));
    // With three floors this leaves floor 2 alone. A start Stair on floor 0 opens onto floors 0
    // and 1, so the path needs a second Stair standing on floor 1 before a Top can attach. When
    // that does not work out, CheckLayout accepts the noted boss fallback.
    Top.MinFloor = 2;
    Top.bCanBeBoss = true;
    FQuarnSettings S = TemplateSettings(14, 20, 3);
    S.LoopChance = 0.3f;
    S.MaxBranchLength = 4;
    return {"Tall", {Stair, Room, Loft, Cellar, Top}, S};
}


// The socket of Room's template that opens at (Cell, Floor) towards Side, or -1.
int32 SocketAt(const FQuarnRoom& Room, const FQuarnTemplateInfo& T, FIntPoint Cell, int32 Floor, D Side)
{
    for (std::size_t K = 0; K < T.Sockets.size(); ++K)
    {
        // The socket is stored in template coordinates; this gives its cell, floor and side in the
        // layout, with the room's rotation applied, so it can be compared with a doorway. The
        // lowest matching index wins.
        const FRoomSocketDoor Door = RoomSocketDoor(Room, T, K);
        if (Door.Cell == Cell && Door.Floor == Floor && Door.Side == Side)
        {
            return static_cast<int32>(K);
        }
    }
    return -1;
}

// Checks one successful layout against the set it was made from. It must return void because the
// ASSERT macros leave by a plain return. They leave only this function, so a caller that loops
// over seeds has to ask HasFatalFailure itself.
void CheckLayout(const FTemplateSet& Set, const FQuarnLayout& L)
{
    const std::vector<FQuarnTemplateInfo>& Templates = Set.Templates;
    std::vector<FString> Errors;
    EXPECT_TRUE(L.Validate(Errors)) << (Errors.empty() ? "" : Errors.front());
    // Recomputing catches a step that changes a hashed field after the hash was stored.
    EXPECT_EQ(L.LayoutHash, L.ComputeHash());
    // In this mode floors are joined by rooms that span several levels, such as the Stair of
    // TallSet, so separate stairs would be a mistake.
    EXPECT_TRUE(L.Stairs.empty());
    EXPECT_GE(static_cast<int32>(L.Rooms.size()), Set.Settings.MinTemplateRooms);
    EXPECT_LE(static_cast<int32>(L.Rooms.size()), Set.Settings.MaxTemplateRooms);
    EXPECT_LE(L.Floors, Set.Settings.Floors);

    // Rooms: their template's footprint, on its allowed floors, never overlapping, with
    // one empty ring around the grid.
    std::vector<int32> Cover(L.CellTypes.size(), 0);
    std::vector<int32> Counts(Templates.size(), 0);
    std::size_t Connected = 0;
    for (const FQuarnRoom& Room : L.Rooms)
    {
        // Both bounds are fatal because the index is used on Templates and Counts right after.
        ASSERT_GE(Room.TemplateIndex, 0);
        ASSERT_LT(Room.TemplateIndex, static_cast<int32>(Templates.size()));
        const FQuarnTemplateInfo& T = Templates[Room.TemplateIndex];
        ++Counts[Room.TemplateIndex];
        // Max is exclusive, so the difference is the footprint itself: a 5 x 3 gallery turned once
        // must give (3, 5).
        EXPECT_EQ(Room.Max - Room.Min, RotatedFootprint({T.Size.X, T.Size.Y}, Room.TemplateRotation));
        EXPECT_TRUE(Room.TemplateRotation == 0 || T.bAllowRotation);
        EXPECT_EQ(Room.TemplateOrigin, Room.Min);
        EXPECT_EQ(Room.FloorSpan, T.Size.Z);
        // A negative limit means no limit. Both limits are compared with the base floor, not with
        // the upper levels the room reaches.
        EXPECT_TRUE(T.MinFloor < 0 || Room.Floor >= T.MinFloor);
        EXPECT_TRUE(T.MaxFloor < 0 || Room.Floor <= T.MaxFloor);
        EXPECT_GE(Room.Min.X, 1);
        EXPECT_GE(Room.Min.Y, 1);
        // As Max is exclusive, the last covered column is at most GridSize.X - 2, which leaves
        // column GridSize.X - 1 empty.
        EXPECT_LE(Room.Max.X, L.GridSize.X - 1);
        EXPECT_LE(Room.Max.Y, L.GridSize.Y - 1);
        EXPECT_EQ(Room.SocketConnected.size(), T.Sockets.size());
        for (const bool bUsed : Room.SocketConnected)
        {
            Connected += bUsed ? 1 : 0;
        }
        // A template of type Normal leaves the type open, and the check is limited to rooms whose
        // role is Normal too, so it says nothing about the type of rooms with another role.
        if (T.RoomType != FName("Normal") && Room.Role == EQuarnRoomRole::Normal)
        {
            EXPECT_EQ(Room.RoomType, T.RoomType);
        }
        // Cells holds the footprint once, so it is walked again for each level. A count of 2 in
        // Cover means that two rooms claim the same cell on the same floor.
        for (int32 F = Room.Floor; F < Room.Floor + Room.FloorSpan; ++F)
        {
            for (const FIntPoint& C : Room.Cells)
            {
                const int32 I = L.GetCellIndex(C.X, C.Y, F);
                ASSERT_GE(I, 0);
                EXPECT_EQ(++Cover[I], 1) << "rooms overlap";
                EXPECT_EQ(L.GetRoomAtCell(C.X, C.Y, F), Room.Id);
            }
        }
    }
    for (std::size_t J = 0; J < Templates.size(); ++J)
    {
        EXPECT_TRUE(Templates[J].MaxCount < 0 || Counts[J] <= Templates[J].MaxCount) << Templates[J].Name;
    }

    // Doorways: each sits on a joined socket of its earlier room and faces a joined socket
    // of the other room with the same door type; every joined socket has one.
    EXPECT_EQ(Connected, L.Doors.size() * 2);
    for (const FQuarnDoorway& Door : L.Doors)
    {
        ASSERT_GE(Door.RoomA, 0);
        ASSERT_GE(Door.RoomB, 0);
        // The strict order fixes which side a doorway is stored from, and it also rules out a room
        // joined to itself.
        EXPECT_LT(Door.RoomA, Door.RoomB);
        const FQuarnRoom& A = L.Rooms[Door.RoomA];
        const FQuarnRoom& B = L.Rooms[Door.RoomB];
        // Cell and Side are given from RoomA, so the other socket lies one step over and must face
        // the opposite way.
        const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
        const int32 SA = SocketAt(A, Templates[A.TemplateIndex], Door.Cell, Door.Floor, Door.Side);
        const int32 SB = SocketAt(B, Templates[B.TemplateIndex], Across, Door.Floor, OppositeDirection(Door.Side));
        ASSERT_GE(SA, 0) << "door " << Door.Id;
        ASSERT_GE(SB, 0) << "door " << Door.Id;
        EXPECT_TRUE(A.SocketConnected[SA]);
        EXPECT_TRUE(B.SocketConnected[SB]);
        EXPECT_EQ(Templates[A.TemplateIndex].Sockets[SA].DoorType, Door.DoorType);
        EXPECT_EQ(Templates[B.TemplateIndex].Sockets[SB].DoorType, Door.DoorType);
    }

    // Reachability with every door open, and each key before its lock.
    FQuarnRegionGraph G;
    L.BuildRegionGraph(G);
    EXPECT_EQ(G.NodeCount, G.RoomCount); // no corridors in this mode
    const std::vector<bool> All = ReachableNodes(L, G, L.StartRoom, -1);
    // Room nodes take the first RoomCount places in the graph, so R serves as both node and room
    // id.
    for (int32 R = 0; R < G.RoomCount; ++R)
    {
        EXPECT_TRUE(All[R]) << "room " << R << " unreachable";
    }
    for (const FQuarnRoom& Room : L.Rooms)
    {
        if (Room.KeyId >= 0)
        {
            // The walk is given the key's own id, which treats the lock of that id as shut. The
            // room holding the key must still be reached, or the player could never open that
            // lock.
            EXPECT_TRUE(ReachableNodes(L, G, L.StartRoom, Room.KeyId)[Room.Id]) << "key " << Room.KeyId;
        }
    }
    for (const FQuarnDoorway& Door : L.Doors)
    {
        EXPECT_TRUE(Door.LockId < 0 || Door.bCriticalPath);
    }

    // Start and boss: room 0 starts; the boss ends the path and comes from a boss
    // template unless the fallback was noted.
    EXPECT_EQ(L.StartRoom, 0);
    // front() and back() on an empty vector are undefined, so an empty path has to stop here.
    ASSERT_FALSE(L.CriticalPath.empty());
    EXPECT_EQ(L.CriticalPath.front(), L.StartRoom);
    EXPECT_EQ(L.CriticalPath.back(), L.BossRoom);
    EXPECT_TRUE(Templates[L.Rooms[L.StartRoom].TemplateIndex].bCanBeStart);
    // The note is found by its exact text. If the generator's wording changes, bFallback turns
    // false and layouts that used a path room start to fail below.
    const bool bFallback = std::find(L.Messages.begin(), L.Messages.end(),
                                     "no boss room template fits at the end of the path; a path room was used") !=
                           L.Messages.end();
    EXPECT_TRUE(bFallback || Templates[L.Rooms[L.BossRoom].TemplateIndex].bCanBeBoss);
}

// Carries no state of its own; each TEST_P on it runs once for each of the three sets.
class TemplateSeeds : public testing::TestWithParam<FTemplateSet>
{
};

std::string SetName(const testing::TestParamInfo<FTemplateSet>& Info)
{
    return Info.param.Name;
}
} // namespace

TEST_P(TemplateSeeds, HoldTheirInvariantsOverManySeeds)
{
    const FTemplateSet& Set = GetParam();
    int32 Successes = 0;
    const int32 Seeds = 150;
    for (int32 I = 0; I < Seeds; ++I)
    {
        // Spreads the seeds over both signs: I = 0 gives -7000000, I = 67 gives 16843 and the
        // last, I = 149, gives 8604621, well inside int32.
        const int32 Seed = I * 104729 - 7000000;
        SCOPED_TRACE("seed " + std::to_string(Seed));
        const FQuarnLayout L = GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, Seed));
        // Some seeds may fail to meet the constraints within their attempts. They are skipped here
        // and limited by the count after the loop.
        if (!L.bSuccess)
        {
            continue;
        }
        ++Successes;
        CheckLayout(Set, L);
        if (testing::Test::HasFatalFailure())
        {
            return;
        }
    }
    // Integer division makes the bound 112, so at least 113 of the 150 seeds must succeed.
    EXPECT_GT(Successes, Seeds * 3 / 4);
}

TEST_P(TemplateSeeds, FullLinkChanceLeavesNoMatchingPairFacingFree)
{
    // A copy, because the parameter is const and shared with the other tests.
    FTemplateSet Set = GetParam();
    Set.Settings.LoopChance = 1.0f;
    int32 Checked = 0;
    for (int32 Seed = 0; Seed < 40; ++Seed)
    {
        const FQuarnLayout L = GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, Seed));
        if (!L.bSuccess)
        {
            continue;
        }
        ++Checked;
        for (const FQuarnRoom& Room : L.Rooms)
        {
            const FQuarnTemplateInfo& T = Set.Templates[Room.TemplateIndex];
            for (std::size_t K = 0; K < T.Sockets.size(); ++K)
            {
                if (Room.SocketConnected[K])
                {
                    continue;
                }
                const FRoomSocketDoor Door = RoomSocketDoor(Room, T, K);
                const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
                const int32 Other = L.GetRoomAtCell(Across.X, Across.Y, Door.Floor);
                // Nothing stands across the socket, or the cell belongs to the same room; neither
                // is a pair that could be linked.
                if (Other < 0 || Other == Room.Id)
                {
                    continue;
                }
                const FQuarnRoom& B = L.Rooms[Other];
                const FQuarnTemplateInfo& BT = Set.Templates[B.TemplateIndex];
                const int32 S = SocketAt(B, BT, Across, Door.Floor, OppositeDirection(Door.Side));
                // S is -1 when the neighbour shows a plain wall here. A neighbour socket already
                // in use cannot take a second doorway.
                if (S >= 0 && !B.SocketConnected[S])
                {
                    // Facing free sockets stay apart only when their door types differ.
                    EXPECT_NE(BT.Sockets[S].DoorType, T.Sockets[K].DoorType) << "seed " << Seed;
                }
            }
        }
    }
    EXPECT_GT(Checked, 20);
}

TEST_P(TemplateSeeds, AreTheSameOnEveryRun)
{
    const FTemplateSet& Set = GetParam();
    for (int32 Seed : {1, -1, 99999})
    {
        const FQuarnLayout A = GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, Seed));
        const FQuarnLayout B = GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, Seed));
        EXPECT_EQ(A.LayoutHash, B.LayoutHash);
        // Messages and Attempt are compared directly, so the test does not depend on the hash
        // covering them.
        EXPECT_EQ(A.Messages, B.Messages);
        EXPECT_EQ(A.Attempt, B.Attempt);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, TemplateSeeds, testing::Values(PlainSet(), TypedSet(), TallSet()), SetName);

// --- Pinned generations ---

namespace
{
// Small cases whose placements, doorways and fingerprints were first worked out by an
// independent model of the placement rules: no locks, treasure or room rules, so the
// roles are the presets alone.
FTemplateSet ModelSetA()
{
    FQuarnTemplateInfo Hall = MakeTemplate("Hall", {3, 3, 1}, MidSockets(3, 3));
    Hall.bCanBeStart = true;
    FQuarnTemplateInfo Long = MakeTemplate("Long", {5, 3, 1},
                                           {Sock(4, 1, 0, D::PosX), Sock(0, 1, 0, D::NegX), Sock(2, 2, 0, D::PosY),
                                            Sock(2, 0, 0, D::NegY, "Iron")});
    // The vault has one socket of each door type and cannot turn. Its Iron socket faces NegX and
    // so needs a Long turned once, whose Iron socket then faces PosX; the other socket takes
    // default doors.
    FQuarnTemplateInfo Vault = MakeTemplate("Vault", {4, 4, 1}, {Sock(3, 1, 0, D::PosX), Sock(0, 2, 0, D::NegX, "Iron")});
    Vault.bCanBeBoss = true;
    Vault.bAllowRotation = false;
    FQuarnSettings S = TemplateSettings(6, 9, 1);
    S.LoopChance = 0.5f;
    S.KeyLocks = 0;
    S.TreasureRooms = 0;
    S.MinCriticalPathRooms = 1;
    return {"ModelA", {Hall, Long, Vault}, S};
}

FTemplateSet ModelSetB()
{
    FQuarnTemplateInfo Stair = MakeTemplate("Stair", {3, 3, 2},
                                            {Sock(2, 1, 0, D::PosX), Sock(0, 1, 1, D::NegX), Sock(1, 2, 1, D::PosY)});
    Stair.bCanBeStart = true;
    FQuarnTemplateInfo Cell = MakeTemplate("Cell", {2, 2, 1},
                                           {Sock(1, 0, 0, D::PosX), Sock(0, 1, 0, D::NegX), Sock(1, 1, 0, D::PosY),
                                            Sock(0, 0, 0, D::NegY)});
    FQuarnTemplateInfo Top = MakeTemplate("Top", {3, 2, 1}, {Sock(0, 0, 0, D::NegX), Sock(2, 1, 0, D::PosX)});
    // Keeps Top off floor 0, so with two floors it stands on floor 1 and is reached through a
    // level 1 door of a Stair.
    Top.MinFloor = 1;
    Top.bCanBeBoss = true;
    FQuarnSettings S = TemplateSettings(5, 7, 2);
    S.CriticalPathShare = 0.6f;
    S.MaxBranchLength = 2;
    S.LoopChance = 1.0f;
    S.KeyLocks = 0;
    S.TreasureRooms = 0;
    S.MinCriticalPathRooms = 1;
    return {"ModelB", {Stair, Cell, Top}, S};
}

// The member order matches the brace lists in the golden tests: template, rotation, floor, then
// the lowest corner.
struct FPlaced
{
    int32 Template, Rotation, Floor;
    FIntPoint Min;
};

// Room order counts as well as position, since rooms are compared by index. The size check is
// fatal for this function only and keeps the loop inside both vectors.
void ExpectRooms(const FQuarnLayout& L, const std::vector<FPlaced>& Rooms)
{
    ASSERT_EQ(L.Rooms.size(), Rooms.size());
    for (std::size_t I = 0; I < Rooms.size(); ++I)
    {
        EXPECT_EQ(L.Rooms[I].TemplateIndex, Rooms[I].Template) << "room " << I;
        EXPECT_EQ(L.Rooms[I].TemplateRotation, Rooms[I].Rotation) << "room " << I;
        EXPECT_EQ(L.Rooms[I].Floor, Rooms[I].Floor) << "room " << I;
        EXPECT_EQ(L.Rooms[I].Min, Rooms[I].Min) << "room " << I;
    }
}
} // namespace

TEST(TemplateGolden, ModelCaseAOnOneFloor)
{
    const FTemplateSet Set = ModelSetA();
    const FQuarnLayout L = GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, 7));
    ASSERT_TRUE(L.bSuccess);
    EXPECT_EQ(L.Attempt, 0);
    EXPECT_EQ(L.GridSize, FIntPoint(12, 16));
    // The grid follows from these corners: the rooms at X 8 are 3 wide and end at 11, the one at Y
    // 12 ends at 15, and the empty ring adds one, giving 12 x 16.
    ExpectRooms(L, {{0, 3, 0, {8, 1}}, {0, 1, 0, {5, 1}}, {1, 1, 0, {5, 4}}, {2, 0, 0, {1, 5}},
                    {0, 1, 0, {5, 9}}, {0, 1, 0, {5, 12}}, {1, 3, 0, {8, 4}}, {0, 0, 0, {8, 9}}});
    EXPECT_EQ(L.BossRoom, 3);
    // Eight rooms need seven doorways to hang together, so two of the nine are extra links.
    ASSERT_EQ(L.Doors.size(), 9u);
    const FQuarnDoorway& Iron = L.Doors[5];
    // Both sides are Long rooms. Room 2, turned once at (5, 4), has its Iron socket at offset (2,
    // 2), which is (7, 6). Room 6, turned three times at (8, 4), has its own at offset (0, 2),
    // which is (8, 6).
    EXPECT_EQ(Iron.Cell, FIntPoint(7, 6));
    EXPECT_EQ(Iron.Side, D::PosX);
    EXPECT_EQ(Iron.DoorType.ToString(), "Iron");
    EXPECT_EQ(L.Rooms[0].SocketConnected, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(L.LayoutHash, 952826198);

    // For the second seed only the hash is pinned; a mismatch here alone tells that something
    // moved, not what.
    EXPECT_EQ(GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, 12345)).LayoutHash, -540476100);
}

TEST(TemplateGolden, ModelCaseBOverTwoFloors)
{
    const FTemplateSet Set = ModelSetB();
    const FQuarnLayout L = GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, 7));
    ASSERT_TRUE(L.bSuccess);
    EXPECT_EQ(L.GridSize, FIntPoint(15, 13));
    EXPECT_EQ(L.Floors, 2);
    ExpectRooms(L, {{0, 3, 0, {2, 3}}, {2, 0, 1, {5, 4}}, {2, 2, 1, {8, 5}}, {2, 0, 1, {11, 6}},
                    {1, 1, 0, {2, 1}}, {2, 1, 1, {2, 6}}, {0, 2, 0, {1, 9}}});
    // 7 x 0.6 is 4.2, so the path has four rooms, and the boss is the fourth, room 3.
    EXPECT_EQ(L.BossRoom, 3);
    // Seven rooms with six doorways form a tree: even at a link chance of 1 no further pair of
    // matching sockets faces each other.
    ASSERT_EQ(L.Doors.size(), 6u);
    // The only doorway on the lower floor: the start Stair's level 0 socket joined to the Cell,
    // room 4. The other five are on floor 1.
    EXPECT_EQ(L.Doors[0].Floor, 0);
    EXPECT_EQ(L.Doors[1].Floor, 1); // the stair hall's upper socket
    EXPECT_EQ(L.LayoutHash, -210446111);

    EXPECT_EQ(GenerateWithAttempts(TemplateRequest(Set.Templates, Set.Settings, 12345)).LayoutHash, 1447739463);
}

TEST(TemplateGolden, FullRolesOnTheHandMadeSets)
{
    // Pinned from this implementation once the placement steps matched the model above:
    // these add locks, keys, treasure and types on top.
    struct FCase
    {
        FTemplateSet Set;
        int32 Seed;
        int32 Hash;
    };
    // A change in the order of random draws or in a hashed field moves these values, so they need
    // pinning again only after a change that is meant to alter layouts.
    const FCase Cases[] = {
        {PlainSet(), 1, 688104450},
        {TypedSet(), 2, -1736695182},
        {TallSet(), 3, 350347179},
    };
    for (const FCase& Case : Cases)
    {
        const FQuarnLayout L = GenerateWithAttempts(TemplateRequest(Case.Set.Templates, Case.Set.Settings, Case.Seed));
        EXPECT_TRUE(L.bSuccess) << Case.Set.Name;
        EXPECT_EQ(L.LayoutHash, Case.Hash) << Case.Set.Name << " rooms " << L.Rooms.size() << " locks " << L.LockCount;
    }
}
