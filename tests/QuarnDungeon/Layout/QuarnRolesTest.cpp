/*
 * Pins how AssignRoles picks the start, the boss and the critical path, places locks, keys and
 * treasure, and gives rooms their types, on small layouts drawn as text. FRolesRun carries out one
 * whole attempt in its constructor, and a test then reads the layout, messages, failure text and
 * random stream that the attempt left behind. The steps draw from one shared stream, so the tests
 * check the number of draws as well as the results: an extra draw in an early step would change
 * every later pick. Tests begin either from Quiet(), to keep other features out of the messages,
 * or from default settings, to see several steps act together.
 */
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnRegionGraph.h"
#include "Layout/QuarnRoles.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
using D = EQuarnDirection;
using ERole = EQuarnRoomRole;
using FStrings = std::vector<FString>;

// Compared word for word with the message list, by tests that keep the default of one treasure
// room on layouts where no dead end is left over for it.
const FString TreasureNone = "placed 0 of 1 treasure rooms (needs more dead ends: lower Loop Chance)";

// Settings that leave only the feature under test talking.
FQuarnSettings Quiet()
{
    // Wanting no locks and no treasure means neither can report a shortfall. A minimum of one boss
    // cell lets any room count as big enough, and a minimum path of one room can't fail the
    // attempt. A test then raises only the setting it is about.
    FQuarnSettings S;
    S.KeyLocks = 0;
    S.TreasureRooms = 0;
    S.MinBossRoomCells = 1;
    S.MinCriticalPathRooms = 1;
    return S;
}

// One attempt's context over a hand-built layout, linked and given roles.
struct FRolesRun
{
    // The layout is taken by value and moved into the context, so a case's layout or a shared one
    // can be run again unchanged. The order in the body matters: doorways must be linked and
    // presets set before AssignRoles reads them. A preset of -1 means none was given.
    FRolesRun(FQuarnLayout InLayout, const FQuarnSettings& Settings, int32 Seed = 12345, int32 PresetStart = -1,
              int32 PresetBoss = -1)
        : Request{Seed, Settings, {}}
        , Context(Request, Settings, 0)
    {
        Context.Layout = std::move(InLayout);
        Context.Layout.LinkDoorsToRooms();
        Context.PresetStartRoom = PresetStart;
        Context.PresetBossRoom = PresetBoss;
        bOk = Context.AssignRoles();
    }

    const FQuarnLayout& L() const { return Context.Layout; }
    // An index outside the layout throws from at() and fails the test, instead of reading past the
    // end.
    const FQuarnRoom& Room(int32 R) const { return Context.Layout.Rooms.at(R); }
    // Draws taken from the attempt's stream, assuming none was rejected.
    int32 DrawsTaken() const
    {
        // Replays a fresh stream for the same seed until its state equals the one the attempt
        // ended in; the number of steps is the number of draws. It must be made just as the
        // context makes its stream for attempt 0, or no state would match.
        FQuarnRandom Fresh = MakeSeedStream(Request.Seed, 1);
        for (int32 N = 0; N < 1000; ++N)
        {
            // Compared before stepping, so an attempt that drew nothing gives 0.
            if (Fresh.State == Context.Random.State)
            {
                return N;
            }
            Fresh.Next();
        }
        // Reached when no state matched within the first 1000, which fails any expected count
        // because those are 0 or more.
        return -1;
    }

    // Must stay declared before Context: members are initialised in declaration order, and Context
    // is constructed from Request.
    FQuarnGenRequest Request;
    FQuarnGenContext Context;
    bool bOk = false;
};

std::vector<ERole> Roles(const FQuarnLayout& L)
{
    std::vector<ERole> Out;
    for (const FQuarnRoom& R : L.Rooms)
        Out.push_back(R.Role);
    return Out;
}

// The type names are in room order, so position 2 is room 2. They say more than the roles do: a
// room type from a rule, such as "Hall", shows up here.
std::vector<FString> Types(const FQuarnLayout& L)
{
    std::vector<FString> Out;
    for (const FQuarnRoom& R : L.Rooms)
        Out.push_back(R.RoomType.ToString());
    return Out;
}

// Entries are in doorway order, with -1 for a doorway that has no lock. Comparing the whole list
// also proves that no other doorway was locked.
std::vector<int32> LockIds(const FQuarnLayout& L)
{
    std::vector<int32> Out;
    for (const FQuarnDoorway& Door : L.Doors)
        Out.push_back(Door.LockId);
    return Out;
}

// Ten single-cell rooms on one floor: a spine 0-1-2-3-4 through four corridor cells,
// side rooms hanging off the corridors.
//   row 0:  .....9...
//   row 1:  0#1#2#3#4
//   row 2:  .5.8.6.7.
// Doorways (cell order): 0 9|c23, 1 0|c01, 2 c01|1, 3 c01|5, 4 1|c12, 5 c12|2,
// 6 c12|8, 7 2|c23, 8 c23|3, 9 c23|6, 10 3|c34, 11 c34|4, 12 c34|7.
// Depths from room 0: 1,5 at 1; 2,8 at 2; 3,6,9 at 3; 4,7 at 4.
FQuarnLayout Comb()
{
    // In the doorway table, c01 is the corridor cell between rooms 0 and 1. Cells are taken row by
    // row, and the doorway to the right comes before the one below: c01 gives 2 (to room 1) and
    // then 3 (to room 5). Tests name doorways by these numbers, so moving a room renumbers them.
    // The layout has no loops, so each doorway is a bridge, and the side rooms 5 to 9 have one
    // doorway each.
    return FLayoutSketch::Floors({{
                                     ".....9...",
                                     "0#1#2#3#4",
                                     ".5.8.6.7.",
                                 }})
        .AutoDoors()
        .Build();
}

// Room 0 on floor 0, stairs up, and on floor 1 a corridor spine with two rooms
// beside it at distance 1: room 1 on the left, room 2 on the right.
FQuarnLayout TwoFloors(const std::vector<std::string>& Upper)
{
    // Room 0 is alone on floor 0, so the start is settled without a draw and only the boss choice
    // on floor 1 varies with Upper.
    return FLayoutSketch::Floors({{
                                      "00#.....",
                                      "........",
                                      "........",
                                      "........",
                                  },
                                  Upper})
        .Stairs(0, {3, 0}, D::PosX)
        .AutoDoors()
        .Build();
}

// A chain of rooms on floor 1 behind stairs from room 0; one of them 2 x 2.
FQuarnLayout Chain(const std::string& Row0, const std::string& Row1)
{
    // The rows are 22 cells wide. Row0 is given without its first five empty cells, but Row1 is
    // given in full, so the two must be lined up by hand: "66" at offset 11 of Row0 lies in
    // columns 16 and 17, and Row1 therefore needs 16 dots before its own "66".
    return FLayoutSketch::Floors({{"00#" + std::string(19, '.'), std::string(22, '.')},
                                  {"....." + Row0, Row1}})
        .Stairs(0, {3, 0}, D::PosX)
        .AutoDoors()
        .Build();
}
} // namespace

// The smallest layout that succeeds. Room 0 is start and boss at once, and the Start role wins. It
// isn't a dead end because it has no doorway, so it can't hold treasure either. The default path
// minimum of three rooms is cut to the one room there is, and the boss size note stays out
// although the room has only two cells.
TEST(Roles, SingleRoomIsStartAndBoss)
{
    FQuarnSettings S; // one lock and one treasure wanted
    FRolesRun Run(FLayoutSketch::Floors({{"00"}}).Build(), S);
    ASSERT_TRUE(Run.bOk) << Run.Context.FailureText;
    EXPECT_EQ(Run.L().StartRoom, 0);
    EXPECT_EQ(Run.L().BossRoom, 0);
    EXPECT_EQ(Run.L().CriticalPath, std::vector<int32>{0});
    EXPECT_EQ(Run.Room(0).Role, ERole::Start);
    EXPECT_EQ(Run.Room(0).RoomType.ToString(), "Start");
    EXPECT_TRUE(Run.Room(0).bCriticalPath);
    EXPECT_FALSE(Run.Room(0).bDeadEnd);
    EXPECT_EQ(Run.L().LockCount, 0);
    // The lock step is skipped without a word when the boss is the start.
    EXPECT_EQ(Run.Context.Messages, FStrings{TreasureNone});
    EXPECT_EQ(Run.DrawsTaken(), 0);
}

// With the start at 0 and the boss at 1, both doorways lie on the path and both are bridges, so a
// lock position exists. The only room in front of it is the start, which can't hold the key, so
// the lock is dropped again. Both rooms are dead ends but already have roles, which leaves none
// for treasure.
TEST(Roles, TwoRoomsOneCorridorDropTheLock)
{
    FQuarnSettings S;
    FRolesRun Run(FLayoutSketch::Floors({{"00##11", "00..11"}})
                      .Door(0, {1, 0}, D::PosX)
                      .Door(0, {3, 0}, D::PosX)
                      .Build(),
                  S);
    ASSERT_TRUE(Run.bOk) << Run.Context.FailureText;
    // Seed 12345's first draw below 2 is 0: the probe is room 0, the far room 1.
    EXPECT_EQ(Run.L().StartRoom, 0);
    EXPECT_EQ(Run.L().BossRoom, 1);
    EXPECT_EQ(Run.L().CriticalPath, (std::vector<int32>{0, 1}));
    EXPECT_TRUE(Run.L().Doors[0].bCriticalPath);
    EXPECT_TRUE(Run.L().Doors[1].bCriticalPath);
    EXPECT_EQ(LockIds(Run.L()), (std::vector<int32>{-1, -1}));
    EXPECT_EQ(Run.Context.Messages,
              (FStrings{"no room with 16+ cells far enough for the boss; used a 4-cell room",
                        "lock 0 dropped: no room for its key before the door",
                        "placed 0 of 1 locks (the critical path needs a door that can't be walked around for each lock)",
                        TreasureNone}));
    EXPECT_EQ(Run.Context.LocksPlaced, 0);
    EXPECT_EQ(Run.DrawsTaken(), 1);
}

// Each room has two doorways, one to each neighbouring corridor cell, so every door on the path
// can be bypassed by going round the other way and there is no candidate for a lock. The start and
// the boss end up in opposite corners whichever room is probed, which gives three path rooms.
TEST(Roles, RingGetsNoLock)
{
    FQuarnSettings S = Quiet();
    S.KeyLocks = 1;
    FRolesRun Run(FLayoutSketch::Floors({{
                                            "0#1",
                                            "#.#",
                                            "2#3",
                                        }})
                      .AutoDoors()
                      .Build(),
                  S);
    ASSERT_TRUE(Run.bOk) << Run.Context.FailureText;
    EXPECT_EQ(LockIds(Run.L()), std::vector<int32>(8, -1));
    EXPECT_EQ(Run.L().CriticalPath.size(), 3u);
    EXPECT_EQ(Run.Context.Messages,
              FStrings{"placed 0 of 1 locks (the critical path needs a door that can't be walked around for each lock)"});
    for (const FQuarnRoom& Room : Run.L().Rooms)
    {
        EXPECT_FALSE(Room.bDeadEnd) << Room.Id;
    }
}

// Depth counts rooms entered from the start, not cells: room 9 hangs off the corridor behind room
// 2 (depth 2), so it has depth 3. A dead end is a room with exactly one doorway, whatever its
// role, so the comb's start and boss count too, while the unreachable room with no doorway
// doesn't. Both presets are given in each run, which fixes room 0 as the start.
TEST(Roles, DepthsAndDeadEnds)
{
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
        int32 Boss;
        std::vector<int32> Depths;
        std::vector<bool> DeadEnds;
        std::vector<bool> OnPath;
    };
    const FCase Cases[] = {
        {"comb", Comb(), 4, {0, 1, 2, 3, 4, 1, 3, 4, 2, 3},
         {true, false, false, false, true, true, true, true, true, true},
         {true, true, true, true, true, false, false, false, false, false}},
        {"two doorways into one corridor: no dead end",
         FLayoutSketch::Floors({{
                                   "00.",
                                   "###",
                                   "..1",
                               }})
             .Door(0, {0, 0}, D::PosY).Door(0, {1, 0}, D::PosY).Door(0, {2, 1}, D::PosY)
             .Build(),
         1, {0, 1}, {false, true}, {true, true}},
        {"an unreachable room has depth -1", FLayoutSketch::Floors({{"0#1.2"}}).AutoDoors().Build(), 1, {0, 1, -1},
         {true, true, false}, {true, true, false}},
    };
    for (const FCase& Case : Cases)
    {
        FRolesRun Run(Case.Layout, Quiet(), 12345, 0, Case.Boss);
        ASSERT_TRUE(Run.bOk) << Case.Name << ": " << Run.Context.FailureText;
        for (std::size_t R = 0; R < Case.Depths.size(); ++R)
        {
            EXPECT_EQ(Run.Room(R).Depth, Case.Depths[R]) << Case.Name << " room " << R;
            EXPECT_EQ(Run.Room(R).bDeadEnd, Case.DeadEnds[R]) << Case.Name << " room " << R;
            EXPECT_EQ(Run.Room(R).bCriticalPath, Case.OnPath[R]) << Case.Name << " room " << R;
        }
    }
}

// The search goes back and forth: from the probe to the farthest room, from there to the farthest
// room again for the start, and then to the boss. On this line of four rooms it ends at start 3
// and boss 0. The preset pair uses start 2, which the search would not pick, so an ignored pair
// would show in the start as well as in the draw count.
TEST(Roles, StartIsSearchedFromAProbeUnlessBothPresetsAreGiven)
{
    const FQuarnLayout Line = FLayoutSketch::Floors({{"0#1#2#3"}}).AutoDoors().Build();
    struct FCase
    {
        int32 PresetStart, PresetBoss;
        int32 Start, Boss, Draws;
    };
    // Seed 12345's first draw below 4 is 2: from room 2 the far room is 0, and from
    // there the start is 3.
    const FCase Cases[] = {
        {-1, -1, 3, 0, 1},
        {2, 0, 2, 0, 0},   // both presets: no probe
        {1, -1, 3, 0, 1},  // a start preset alone is ignored
        {-1, 1, 3, 1, 1},  // a boss preset alone fixes the boss only
        {99, 0, 3, 0, 1},  // a preset that names no room counts as not given
    };
    for (const FCase& Case : Cases)
    {
        FRolesRun Run(Line, Quiet(), 12345, Case.PresetStart, Case.PresetBoss);
        ASSERT_TRUE(Run.bOk) << Run.Context.FailureText;
        EXPECT_EQ(Run.L().StartRoom, Case.Start) << Case.PresetStart << "," << Case.PresetBoss;
        EXPECT_EQ(Run.L().BossRoom, Case.Boss) << Case.PresetStart << "," << Case.PresetBoss;
        EXPECT_EQ(Run.DrawsTaken(), Case.Draws) << Case.PresetStart << "," << Case.PresetBoss;
    }
}

// Both upper rooms are at distance 1, so size decides and then the lower index. In the first case
// room 1 has 4 cells and room 2 has 6, so room 2 wins although it comes later. The last case shows
// that size also breaks the tie when no room reaches the minimum of 16.
TEST(Roles, BossAmongEqualDistances)
{
    struct FCase
    {
        const char* Name;
        std::vector<std::string> Upper;
        int32 MinBossCells;
        int32 Boss;
        FStrings Messages;
    };
    const FCase Cases[] = {
        {"the larger room wins", {"........", "...11#22", "...11#22", ".....#22"}, 4, 2, {}},
        {"equal sizes: the earlier room", {"........", "...11#22", "...11#22", ".....#.."}, 4, 1, {}},
        {"larger first in order", {"........", "...11#22", "...11#22", "...11#.."}, 4, 1, {}},
        {"no big room: the farthest, with a note", {"........", "...11#22", "...11#22", ".....#22"}, 16, 2,
         {"no room with 16+ cells far enough for the boss; used a 6-cell room"}},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = Quiet();
        S.MinBossRoomCells = Case.MinBossCells;
        FRolesRun Run(TwoFloors(Case.Upper), S);
        ASSERT_TRUE(Run.bOk) << Case.Name << ": " << Run.Context.FailureText;
        EXPECT_EQ(Run.L().StartRoom, 0) << Case.Name;
        EXPECT_EQ(Run.L().BossRoom, Case.Boss) << Case.Name;
        EXPECT_EQ(Run.Context.Messages, Case.Messages) << Case.Name;
        EXPECT_EQ(Run.DrawsTaken(), 0) << Case.Name; // one room on floor 0
    }
}

// The rooms are numbered along the chain, so a room's number is its distance from the start. With
// the farthest at 8, distance 6 is exactly three quarters, which proves that the limit itself
// still counts as far enough.
TEST(Roles, BigRoomAtThreeQuartersOfTheFarthestDistance)
{
    FQuarnSettings S = Quiet();
    S.MinBossRoomCells = 4;
    // 4 x 6 >= 3 x 8: the big room 6 beats the small room 8.
    FRolesRun AtSix(Chain("#1#2#3#4#5#66#7#8", std::string(16, '.') + "66...."), S);
    ASSERT_TRUE(AtSix.bOk) << AtSix.Context.FailureText;
    EXPECT_EQ(AtSix.Room(8).Depth, 8);
    EXPECT_EQ(AtSix.L().BossRoom, 6);
    EXPECT_EQ(AtSix.L().CriticalPath, (std::vector<int32>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(AtSix.Context.Messages.empty());

    // 4 x 5 < 3 x 8: the farthest room, too small, with the note.
    FRolesRun AtFive(Chain("#1#2#3#4#55#6#7#8", std::string(14, '.') + "55......"), S);
    ASSERT_TRUE(AtFive.bOk) << AtFive.Context.FailureText;
    EXPECT_EQ(AtFive.L().BossRoom, 8);
    EXPECT_EQ(AtFive.Context.Messages, FStrings{"no room with 4+ cells far enough for the boss; used a 1-cell room"});
}

// The pair asks for 5 rooms but has 2, so the minimum becomes 2 and the run succeeds. The star
// asks for 9 but has 3, so it still fails with a path of 2, and the message names the clamped 3
// instead of the 9 in the settings.
TEST(Roles, CriticalPathMinimumIsClampedToTheRoomCount)
{
    // Three rooms around one corridor: every path has two rooms.
    const FQuarnLayout Star = FLayoutSketch::Floors({{"0#1", ".#.", ".2."}}).AutoDoors().Build();
    const FQuarnLayout Pair = FLayoutSketch::Floors({{"0#1"}}).AutoDoors().Build();
    struct FCase
    {
        // Points at Star and Pair above, which must outlive the table.
        const FQuarnLayout* Layout;
        int32 MinPath;
        bool bOk;
        FString Failure;
    };
    const FCase Cases[] = {
        {&Pair, 5, true, ""},
        {&Star, 2, true, ""},
        {&Star, 3, false, "critical path has 2 rooms, Min Critical Path Rooms is 3"},
        {&Star, 9, false, "critical path has 2 rooms, Min Critical Path Rooms is 3"},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = Quiet();
        S.MinCriticalPathRooms = Case.MinPath;
        FRolesRun Run(*Case.Layout, S);
        EXPECT_EQ(Run.bOk, Case.bOk) << Case.MinPath;
        EXPECT_EQ(Run.Context.FailureText, Case.Failure) << Case.MinPath;
    }
}

// The path length is judged after the roles are given, so a failed attempt still holds a complete
// layout and its messages. The path leaves start 1 by doorway 1 and enters boss 0 by doorway 0,
// where the lock sits. Its key takes room 2, the last free dead end, so nothing is left for
// treasure.
TEST(Roles, FailingOnPathLengthKeepsCompleteRoles)
{
    // Seed 12345 probes room 2; the far room is 0, the start 1 and the boss 0.
    FQuarnSettings S; // one lock, one treasure, 16-cell boss, three path rooms
    FRolesRun Run(FLayoutSketch::Floors({{"0#1", ".#.", ".2."}}).AutoDoors().Build(), S);
    ASSERT_FALSE(Run.bOk);
    EXPECT_EQ(Run.Context.FailureText, "critical path has 2 rooms, Min Critical Path Rooms is 3");
    EXPECT_EQ(Run.L().StartRoom, 1);
    EXPECT_EQ(Run.L().BossRoom, 0);
    EXPECT_EQ(Run.L().CriticalPath, (std::vector<int32>{1, 0}));
    EXPECT_EQ(Roles(Run.L()), (std::vector<ERole>{ERole::Boss, ERole::Start, ERole::Key}));
    EXPECT_EQ(Types(Run.L()), (FStrings{"Boss", "Start", "Key"}));
    EXPECT_EQ(LockIds(Run.L()), (std::vector<int32>{0, -1, -1}));
    EXPECT_EQ(Run.Room(2).KeyId, 0);
    EXPECT_EQ(Run.L().LockCount, 1);
    EXPECT_EQ(Run.Context.LocksPlaced, 1);
    EXPECT_EQ(Run.Context.Messages,
              (FStrings{"no room with 16+ cells far enough for the boss; used a 1-cell room", TreasureNone}));
}

// Each case stops at a different step, and the draw count shows how far it got. The first three
// fail before a draw is used. The last has two rooms on floor 0, so a probe is drawn, but the
// other room can't be reached. Unlike a layout with a single room, this is a failure: the start
// doesn't double as the boss.
TEST(Roles, FatalSteps)
{
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
        FString Failure;
        int32 Draws;
    };
    const FCase Cases[] = {
        {"no rooms", FLayoutSketch::Floors({{"##"}}).Build(), "no rooms were placed", 0},
        {"nothing on floor 0", FLayoutSketch::Floors({{".."}, {"00"}}).Build(), "no room on floor 0", 0},
        {"no way up", FLayoutSketch::Floors({{"00"}, {"11"}}).Build(), "the last floor can't be reached", 0},
        {"no second room reached", FLayoutSketch::Floors({{"0.1"}}).Build(), "no boss room candidate", 1},
    };
    for (const FCase& Case : Cases)
    {
        FRolesRun Run(Case.Layout, Quiet());
        EXPECT_FALSE(Run.bOk) << Case.Name;
        EXPECT_EQ(Run.Context.FailureText, Case.Failure) << Case.Name;
        EXPECT_EQ(Run.DrawsTaken(), Case.Draws) << Case.Name;
    }
}

TEST(Roles, LockPositionsSpreadAlongThePath)
{
    struct FCase
    {
        std::vector<int64> Candidates;
        int64 Doors, Locks;
        std::vector<int64> Chosen;
    };
    // The expected values fit an aim of (I + 1) * Doors / (Locks + 1), rounded down, for lock I.
    // With 8 doors and 2 locks the aims are 8 / 3 = 2 and 16 / 3 = 5. With 12 doors and 3 locks
    // they are 3, 6 and 9: the nearest candidates are 0, then 9, and then 10, because 9 is already
    // taken.
    const FCase Cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 2, {2, 5}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 3, {2, 4, 6}},
        {{1, 3}, 4, 1, {1}},    // equally near: the earlier
        {{5}, 6, 1, {5}},
        {{2, 3}, 12, 2, {2, 3}}, // 3 is nearer to 4 but would leave nothing for the second lock
        {{0, 9, 10, 11}, 12, 3, {0, 9, 10}},
        {{}, 5, 0, {}},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(ChooseLockPositions(Case.Candidates, Case.Doors, Case.Locks), Case.Chosen)
            << Case.Doors << "/" << Case.Locks;
    }
}

// A key must be reachable without opening its own lock or a later one, or the dungeon couldn't be
// finished. With three locks, the doorways 4, 7 and 10 open up one stretch at a time: room 5 lies
// before the first, room 8 before the second, and rooms 6 and 9 before the third. Treasure goes to
// room 7, the deepest dead end, which lies behind all of the locks.
TEST(Roles, KeysLieBeforeTheirLocks)
{
    // Path doors of the comb: 1, 2, 4, 5, 7, 8, 10, 11; all bridges.
    struct FCase
    {
        int32 Locks;
        std::vector<int32> LockDoors; // doorway of lock 0, 1, ...
        std::vector<int32> KeyRooms;  // room of key 0, 1, ...
        int32 Treasure;
    };
    const FCase Cases[] = {
        // Two locks aim at positions 2 and 5 (doorways 4 and 8). Key 0: off the path
        // and a dead end, room 5. Key 1: rooms 6 and 9 tie at depth 3; the lower wins.
        {2, {4, 8}, {5, 6}, 7},
        {3, {4, 7, 10}, {5, 8, 6}, 7},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = Quiet();
        S.KeyLocks = Case.Locks;
        S.TreasureRooms = 1;
        FRolesRun Run(Comb(), S, 12345, 0, 4);
        ASSERT_TRUE(Run.bOk) << Run.Context.FailureText;
        // The streamed front() is evaluated only when the expectation fails, that is, when there
        // is a message to show.
        EXPECT_TRUE(Run.Context.Messages.empty()) << Run.Context.Messages.front();
        EXPECT_EQ(Run.L().LockCount, Case.Locks);
        std::vector<int32> Expected(Run.L().Doors.size(), -1);
        for (int32 I = 0; I < Case.Locks; ++I)
        {
            Expected[Case.LockDoors[I]] = I;
            EXPECT_EQ(Run.Room(Case.KeyRooms[I]).KeyId, I);
            EXPECT_EQ(Run.Room(Case.KeyRooms[I]).Role, ERole::Key);
            EXPECT_EQ(Run.Room(Case.KeyRooms[I]).RoomType.ToString(), "Key");
            // Reachable with its own lock and every later one closed.
            std::vector<int32> Closed;
            for (int32 J = I; J < Case.Locks; ++J)
                Closed.push_back(J);
            EXPECT_TRUE(Run.L().ReachableRooms(Closed)[Case.KeyRooms[I]]) << "key " << I;
        }
        EXPECT_EQ(LockIds(Run.L()), Expected);
        EXPECT_EQ(Run.Room(Case.Treasure).Role, ERole::Treasure);
        std::vector<FString> Errors;
        EXPECT_TRUE(Run.L().Validate(Errors)) << Errors.front();
    }
}

// In the first three cases the winning room has a higher number than the one it beats, so a choice
// by index alone would fail. In the third, rooms 3 and 4 are both dead ends off the path, but room
// 4 hangs off room 1 and has depth 2 against 1.
TEST(Roles, KeyRoomScore)
{
    // One lock on the last bridge before the boss; each layout isolates one term of
    // the score among the rooms reached before it.
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
        int32 Boss;
        int32 KeyRoom;
        int32 Locks = 1;
    };
    const FCase Cases[] = {
        {"a dead end beats a room with two doorways",
         FLayoutSketch::Floors({{"0#1", ".#.", "3#2", ".#2"}}).AutoDoors().Build(), 1, 3},
        {"off the path beats on the path",
         FLayoutSketch::Floors({{"0#1#2", ".#...", ".#3..", ".#3.."}}).AutoDoors().Build(), 2, 3},
        {"the deeper dead end wins", FLayoutSketch::Floors({{".3...", "0#1#2", "..#..", "..4.."}}).AutoDoors().Build(),
         2, 4},
        // Key 0 goes to dead end 3; for lock 1 the path room 2, first reached behind
        // lock 0, beats dead end 5, which was reachable before it.
        {"first reached behind the previous lock",
         FLayoutSketch::Floors({{".3.....", "0#1#2#4", ".5....."}}).AutoDoors().Build(), 4, 2, 2},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = Quiet();
        S.KeyLocks = Case.Locks;
        FRolesRun Run(Case.Layout, S, 12345, 0, Case.Boss);
        ASSERT_TRUE(Run.bOk) << Case.Name;
        EXPECT_EQ(Run.L().LockCount, Case.Locks) << Case.Name;
        // Only the last lock's key is checked: key 0 in the cases with one lock, and key 1 in the
        // case with two.
        EXPECT_EQ(Run.Room(Case.KeyRoom).KeyId, Case.Locks - 1) << Case.Name;
        EXPECT_TRUE(Run.Context.Messages.empty()) << Case.Name;
    }
}

// Rooms 0 and 4 are dead ends as well but are start and boss, so asking for 10 gives 5. The
// shortfall is only a message; the attempt still succeeds.
TEST(Roles, TreasureGoesToTheDeepestDeadEnds)
{
    struct FCase
    {
        int32 Wanted;
        std::vector<int32> Treasure;
        FStrings Messages;
    };
    // Normal dead ends by depth: 7 (4), 6 and 9 (3), 8 (2), 5 (1).
    const FCase Cases[] = {
        {1, {7}, {}},
        {2, {7, 6}, {}}, // 6 and 9 tie: the lower index first
        {3, {7, 6, 9}, {}},
        {10, {7, 6, 9, 8, 5}, {"placed 5 of 10 treasure rooms (needs more dead ends: lower Loop Chance)"}},
        {0, {}, {}},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = Quiet();
        S.TreasureRooms = Case.Wanted;
        FRolesRun Run(Comb(), S, 12345, 0, 4);
        ASSERT_TRUE(Run.bOk);
        std::vector<int32> Treasure;
        for (const FQuarnRoom& Room : Run.L().Rooms)
            if (Room.Role == ERole::Treasure)
                Treasure.push_back(Room.Id);
        // Cases list the rooms in order of choice, but the loop above collects them by room
        // number, so the expected list is sorted before comparing.
        std::vector<int32> Sorted = Case.Treasure;
        std::sort(Sorted.begin(), Sorted.end());
        EXPECT_EQ(Treasure, Sorted) << Case.Wanted;
        EXPECT_EQ(Run.Context.TreasuresPlaced, static_cast<int32>(Case.Treasure.size()));
        EXPECT_EQ(Run.Context.Messages, Case.Messages) << Case.Wanted;
    }
}

// Room 1 keeps "Shrine" and is no candidate for the rule. The template types "normal", in any
// letter case, and "" leave a room open, so rooms 2 and 3 both become Hall, which gives 2 of the
// 10 wanted.
TEST(Roles, TemplateRoomsKeepTheirOwnType)
{
    FQuarnSettings S = Quiet();
    FQuarnRoomRule Hall;
    Hall.RoomType = FName("Hall");
    Hall.MinCount = 10;
    S.RoomRules = {Hall};
    FRolesRun Run(FLayoutSketch::Floors({{"0#1#2#3#4"}})
                      .AutoDoors()
                      .Template(1, "Shrine")
                      .Template(2, "normal")
                      .Template(3, "")
                      .Build(),
                  S, 12345, 0, 4);
    ASSERT_TRUE(Run.bOk);
    EXPECT_EQ(Types(Run.L()), (FStrings{"Start", "Shrine", "Hall", "Hall", "Boss"}));
    EXPECT_EQ(Run.Context.Messages, FStrings{"room type Hall: 2 of 10 minimum (not enough rooms fit its limits)"});
    // Shuffle of two candidates, then no weighted pick: all were assigned.
    EXPECT_EQ(Run.DrawsTaken(), 1);
}

// A minimum that can't be met is reported and the attempt goes on. Room 3 lies beyond the boss, so
// it is off the critical path and is the one room that suits both the size rule and the off-path
// rule.
TEST(Roles, RuleMinimumsReportShortfalls)
{
    // Start 0, boss 2; candidates 1 (one cell, on the path) and 3 (four cells).
    const FQuarnLayout Layout = FLayoutSketch::Floors({{"0#1#2#33", "......33"}}).AutoDoors().Build();
    struct FCase
    {
        const char* Name;
        FQuarnRoomRule Rule;
        FStrings Types;
        FStrings Messages;
    };
    const auto Rule = [](const char* Type, int32 MinCount, auto Edit) {
        FQuarnRoomRule R;
        R.RoomType = FName(Type);
        R.MinCount = MinCount;
        R.Weight = 0.0f; // nothing from the weighted pick
        // Runs last, so a case can override the defaults set above.
        Edit(R);
        return R;
    };
    const FCase Cases[] = {
        {"only one room is big enough", Rule("Crypt", 2, [](FQuarnRoomRule& R) { R.MinCells = 4; }),
         {"Start", "Normal", "Boss", "Crypt"},
         {"room type Crypt: 1 of 2 minimum (not enough rooms fit its limits)"}},
        {"kept off the critical path", Rule("Vault", 2, [](FQuarnRoomRule& R) { R.bAllowOnCriticalPath = false; }),
         {"Start", "Normal", "Boss", "Vault"},
         {"room type Vault: 1 of 2 minimum (not enough rooms fit its limits)"}},
        {"at most one per floor", Rule("Cell", 2, [](FQuarnRoomRule& R) { R.MaxPerFloor = 1; }),
         {}, {"room type Cell: 1 of 2 minimum (not enough rooms fit its limits)"}},
        {"floor window excludes floor 0", Rule("Attic", 1, [](FQuarnRoomRule& R) { R.MinFloor = 1; }),
         {"Start", "Normal", "Boss", "Normal"},
         {"room type Attic: 0 of 1 minimum (not enough rooms fit its limits)"}},
        {"a rule without a type", Rule("", 1, [](FQuarnRoomRule& R) { R.MaxCount = 0; }),
         {"Start", "Normal", "Boss", "Normal"}, {"room type : 0 of 1 minimum (not enough rooms fit its limits)"}},
        {"both fit", Rule("Hall", 2, [](FQuarnRoomRule&) {}), {"Start", "Hall", "Boss", "Hall"}, {}},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnSettings S = Quiet();
        S.RoomRules = {Case.Rule};
        FRolesRun Run(Layout, S, 12345, 0, 2);
        ASSERT_TRUE(Run.bOk) << Case.Name;
        // The case with one room per floor leaves its types empty: the shuffle decides whether
        // room 1 or room 3 gets the type, so only the message is checked.
        if (!Case.Types.empty())
        {
            EXPECT_EQ(Types(Run.L()), Case.Types) << Case.Name;
        }
        EXPECT_EQ(Run.Context.Messages, Case.Messages) << Case.Name;
    }
}

// The 22 draws are 1 for the probe, 7 for shuffling eight candidates and 2 for each of the seven
// weighted picks (1 + 7 + 14). Hall's minimum takes one of the eight before the picks begin. A
// change in how many draws a step uses, or in their order, breaks these values and would also give
// existing seeds different dungeons.
TEST(Roles, RoomRulesGolden)
{
    // Draws and picks from an independent model of the stream: probe, shuffle of the
    // eight candidates, then one weighted pick for each of the seven left.
    FQuarnSettings S = Quiet();
    FQuarnRoomRule Hall;
    Hall.RoomType = FName("Hall");
    Hall.MinCount = 1;
    Hall.MaxCount = 2;
    FQuarnRoomRule Crypt;
    Crypt.RoomType = FName("Crypt");
    Crypt.Weight = 0.5f;
    Crypt.bOnlyDeadEnds = true;
    FQuarnRoomRule Vault;
    Vault.RoomType = FName("Vault");
    Vault.Weight = 3.0f;
    Vault.bAllowOnCriticalPath = false;
    Vault.MaxPerFloor = 1;
    S.RoomRules = {Hall, Crypt, Vault};
    S.NormalRoomWeight = 2.0f;

    struct FCase
    {
        int32 Seed;
        int32 Start, Boss;
        FStrings Types;
        uint64 State;
    };
    const FCase Cases[] = {
        {12345, 4, 0,
         {"Boss", "Hall", "Normal", "Normal", "Start", "Normal", "Crypt", "Hall", "Vault", "Normal"},
         0x8500355a6b302544ull},
        {7, 0, 4,
         {"Start", "Normal", "Normal", "Hall", "Boss", "Vault", "Normal", "Hall", "Crypt", "Normal"},
         0x2f14ca34a3c79a36ull},
    };
    for (const FCase& Case : Cases)
    {
        FRolesRun Run(Comb(), S, Case.Seed);
        ASSERT_TRUE(Run.bOk) << Case.Seed;
        EXPECT_EQ(Run.L().StartRoom, Case.Start) << Case.Seed;
        EXPECT_EQ(Run.L().BossRoom, Case.Boss) << Case.Seed;
        EXPECT_EQ(Types(Run.L()), Case.Types) << Case.Seed;
        EXPECT_EQ(Run.Context.Random.State, Case.State) << Case.Seed;
        EXPECT_EQ(Run.DrawsTaken(), 22) << Case.Seed;
        EXPECT_TRUE(Run.Context.Messages.empty()) << Case.Seed;
    }

    // Weights that all round to 0: the pick draws nothing.
    FQuarnSettings Zero = Quiet();
    FQuarnRoomRule Faint;
    Faint.RoomType = FName("Faint");
    Faint.Weight = 0.0004f;
    Zero.RoomRules = {Faint};
    Zero.NormalRoomWeight = 0.0f;
    FRolesRun ZeroRun(Comb(), Zero, 12345);
    EXPECT_EQ(ZeroRun.Context.Random.State, 0xa69f77307e9a021aull);
    // The probe and the shuffle still take their 1 + 7 draws, even though no pick follows.
    EXPECT_EQ(ZeroRun.DrawsTaken(), 8);
}
