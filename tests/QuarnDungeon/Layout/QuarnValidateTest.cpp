/*
 * Checks layout validation by damaging small hand-drawn dungeons one way at a time and comparing
 * the complete, ordered list of messages. The builder functions draw the dungeons, and a baseline
 * test shows that the intact ones start without errors, so what the mutation table expects comes
 * from the mutation alone. ErrorsOf is the path from a layout to its messages there and ties the
 * returned flag to the list. The later tests cover a message list that already has entries, the
 * solvability and reach queries, and random field values fed to validation, the graph code and the
 * role step.
 */
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRegionGraph.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace
{
using D = EQuarnDirection;
using E = EQuarnCellType;
using FStrings = std::vector<FString>;

// One message covers every way a flight of stairs can be broken, so the stairs cases below differ
// in their mutation and not in this text.
const FString Stairs0 = "stairs 0 are not aligned (entry, two stair cells, shaft and landing)";

// The comb of ten single-cell rooms with two locks on its spine (see the role tests):
//   row 0:  .....9...
//   row 1:  0#1#2#3#4
//   row 2:  .5.8.6.7.
// Lock 0 on doorway 4 (room 1 to the next corridor), its key in room 5; lock 1 on
// doorway 8 (into room 3), its key in room 6, which lies behind lock 0.
FQuarnLayout LockedComb()
{
    // The tests rely on the doorway numbers AutoDoors gives this drawing: 0 joins room 9 to the
    // corridor below it, 4 leaves room 1, 8 enters room 3, and 10 to 12 surround the corridor cell
    // (7,1), with 12 leading to room 7. There are 13 doorways in all. Changing the drawing can
    // renumber them and shift the expected messages.
    FQuarnLayout L = FLayoutSketch::Floors({{
                                               ".....9...",
                                               "0#1#2#3#4",
                                               ".5.8.6.7.",
                                           }})
                         .AutoDoors()
                         .Build();
    L.LinkDoorsToRooms();
    L.StartRoom = 0;
    L.BossRoom = 4;
    // The locks can only be opened in the order 0, 1. From room 0 the corridor at (1,1) leads to
    // room 5 and key 0; that opens doorway 4, which gives access to room 6 and key 1 for doorway
    // 8.
    L.Doors[4].LockId = 0;
    L.Doors[8].LockId = 1;
    L.Rooms[5].KeyId = 0;
    L.Rooms[6].KeyId = 1;
    L.LockCount = 2;
    return L;
}

// Room 0 on floor 0, stairs 0 climbing +X from (3,0), and rooms 1 and 2 beside a
// corridor on floor 1.
FQuarnLayout TwoFloors()
{
    // The stairs use five places: the entry (2,0) and the stair cells (3,0) and (4,0) on floor 0,
    // the shaft above those two cells on floor 1, and the landing (5,0) on floor 1. The landing
    // touches the corridor cell (5,1), which is the only way to rooms 1 and 2, so broken stairs
    // also cut off room 1.
    FQuarnLayout L = FLayoutSketch::Floors({{
                                               "00#.....",
                                               "........",
                                           },
                                           {
                                               "........",
                                               "...11#22",
                                           }})
                         .Stairs(0, {3, 0}, D::PosX)
                         .AutoDoors()
                         .Build();
    L.LinkDoorsToRooms();
    L.StartRoom = 0;
    L.BossRoom = 2;
    return L;
}

// Room 0 spans both floors at (0,0); room 1 on floor 0 beyond a corridor.
FQuarnLayout TallRoom()
{
    FQuarnLayout L = FLayoutSketch::Floors({{"0#1"}, {"..."}}).AutoDoors().Build();
    // The sketch draws room 0 on floor 0 only. Raising the span makes the room claim (0,0) on
    // floor 1 as well, so that cell needs both the room type and owner 0, or Validate reports it
    // as not marked.
    L.Rooms[0].FloorSpan = 2;
    const int32 Upper = L.GetCellIndex(0, 0, 1);
    L.CellTypes[Upper] = static_cast<uint8>(E::Room);
    L.CellOwners[Upper] = 0;
    L.LinkDoorsToRooms();
    L.StartRoom = 0;
    L.BossRoom = 1;
    return L;
}

// One floor with stairs that have nowhere to climb to.
FQuarnLayout StairsOnTheLastFloor()
{
    // The grid has a single floor, so the shaft and landing have no cells to lie on. Room 0 is
    // both start and boss, which keeps the misaligned stairs the only error.
    FQuarnLayout L = FLayoutSketch::Floors({{"00#....."}}).Stairs(0, {3, 0}, D::PosX).AutoDoors().Build();
    L.StartRoom = 0;
    L.BossRoom = 0;
    return L;
}

// Sets type and owner together because they are checked as a pair. Callers pass owner -1 for cells
// that belong to nobody, and at() throws on an index outside the arrays instead of writing past
// them.
void SetCell(FQuarnLayout& L, int32 X, int32 Y, int32 F, uint8 Type, int32 Owner)
{
    const int32 I = L.GetCellIndex(X, Y, F);
    L.CellTypes.at(I) = Type;
    L.CellOwners.at(I) = Owner;
}

// Starts from an empty list, which is what makes the flag and the list comparable: Validate
// returns true exactly when the list is empty afterwards.
FStrings ErrorsOf(const FQuarnLayout& L)
{
    FStrings Errors;
    const bool bValid = L.Validate(Errors);
    EXPECT_EQ(bValid, Errors.empty());
    return Errors;
}
} // namespace

// A default layout passes too, so having no cells and no rooms is not an error in itself.
// StairsOnTheLastFloor is left out because it is invalid from the start.
TEST(Validate, BaseLayoutsAreValid)
{
    EXPECT_EQ(ErrorsOf(LockedComb()), FStrings{});
    EXPECT_EQ(ErrorsOf(TwoFloors()), FStrings{});
    EXPECT_EQ(ErrorsOf(TallRoom()), FStrings{});
    EXPECT_EQ(ErrorsOf(FQuarnLayout()), FStrings{});
    // No rooms: no start, boss or solvability check.
    EXPECT_EQ(ErrorsOf(FLayoutSketch::Floors({{"###"}}).Door(0, {0, 0}, D::PosX).Build()), FStrings{});
}

TEST(Validate, MutationTable)
{
    using FMutate = std::function<void(FQuarnLayout&)>;
    // Base is a function, not a stored layout, so each case mutates a fresh copy. Errors holds the
    // exact messages in the order Validate adds them: rooms and coverage, then doorways, stairs,
    // and last the start, boss, reach and lock checks.
    struct FCase
    {
        const char* Name;
        FQuarnLayout (*Base)();
        FMutate Mutate;
        FStrings Errors;
    };
    // Expected alone, because the later checks index the cell arrays by the grid size. Each extent
    // has to be checked by itself: -9 x -3 x 1 gives 27, the true number of cells, yet must fail.
    // Three extents of INT32_MAX multiply to about 2^93, which overflows even 64 bits.
    const FString Grid = "cell arrays don't match the grid size";
    // Depends on which cells the rooms claim, not on the owner number. With a span of 0, room 7
    // claims nothing, so its cell counts as belonging to no room although its owner is still 7. A
    // cell owned by 99 does not give this message while room 9 lists it.
    const FString NoOwner = "a room cell in the grid belongs to no room";
    // Where a room becomes unreachable, only the first one is named: spoiling the corridor cell
    // (7,1) cuts off rooms 4 and 7, but the list ends with room 4. Messages about cells print the
    // room's Id, while reachability goes by index, so giving room 9 the id 12 changes the name in
    // the message and cuts nothing off.
    const FCase Cases[] = {
        // Grid: stops at once.
        {"cell types too short", LockedComb, [](FQuarnLayout& L) { L.CellTypes.pop_back(); }, {Grid}},
        {"owners too long", LockedComb, [](FQuarnLayout& L) { L.CellOwners.push_back(0); }, {Grid}},
        {"no floors", LockedComb, [](FQuarnLayout& L) { L.Floors = 0; }, {Grid}},
        {"negative extents whose product fits", LockedComb, [](FQuarnLayout& L) { L.GridSize = {-9, -3}; }, {Grid}},
        {"huge extents", LockedComb, [](FQuarnLayout& L) { L.GridSize = {INT32_MAX, INT32_MAX}; L.Floors = INT32_MAX; },
         {Grid}},
        {"grid error hides the rest", LockedComb,
         [](FQuarnLayout& L) {
             L.CellTypes.clear();
             // The missing start room would be an error of its own; it must not show up next to
             // the grid error.
             L.StartRoom = -1;
         },
         {Grid}},

        // Rooms and coverage.
        {"two rooms share a cell", LockedComb, [](FQuarnLayout& L) { L.Rooms[1].Cells.push_back({0, 1}); },
         {"rooms overlap at 0,1 floor 0", "room 1 cell 0,1 not marked in the grid", NoOwner}},
        {"room cell past the grid", LockedComb, [](FQuarnLayout& L) { L.Rooms[7].Cells.push_back({9, 2}); },
         {"room 7 has a cell outside the grid"}},
        {"room cell at a negative coordinate", LockedComb,
         [](FQuarnLayout& L) { L.Rooms[7].Cells.push_back({INT32_MIN, -1}); }, {"room 7 has a cell outside the grid"}},
        {"span past the top floor", LockedComb, [](FQuarnLayout& L) { L.Rooms[7].FloorSpan = 2; },
         {"room 7 has a cell outside the grid"}},
        {"wild span reported once per cell", LockedComb, [](FQuarnLayout& L) { L.Rooms[7].FloorSpan = INT32_MAX; },
         {"room 7 has a cell outside the grid"}},
        {"floor below the grid", LockedComb,
         [](FQuarnLayout& L) {
             // The room now covers floor -1 only, so its cell on floor 0 is left unclaimed and
             // NoOwner follows. In the cases that merely raise the span, floor 0 stays claimed and
             // NoOwner is absent.
             L.Rooms[7].Floor = -1;
             L.Rooms[7].FloorSpan = 1;
         },
         {"room 7 has a cell outside the grid", NoOwner}},
        {"floor far above", LockedComb,
         [](FQuarnLayout& L) {
             // Floor plus FloorSpan would overflow int32 here, so the end of the span can't be
             // computed by plain addition in that type.
             L.Rooms[7].Floor = INT32_MAX;
             L.Rooms[7].FloorSpan = INT32_MAX;
         },
         {"room 7 has a cell outside the grid", NoOwner}},
        {"an empty span checks nothing", LockedComb, [](FQuarnLayout& L) { L.Rooms[7].FloorSpan = 0; }, {NoOwner}},
        {"room cell of no room", LockedComb, [](FQuarnLayout& L) { SetCell(L, 8, 0, 0, 1, -1); }, {NoOwner}},
        {"cell owned by a number that is no room", LockedComb,
         [](FQuarnLayout& L) { L.CellOwners[L.GetCellIndex(5, 0, 0)] = 99; },
         {"room 9 cell 5,0 not marked in the grid", "room 9 can't be reached from the start room"}},
        {"cell owned by another room", LockedComb,
         [](FQuarnLayout& L) { L.CellOwners[L.GetCellIndex(5, 0, 0)] = 3; },
         {"room 9 cell 5,0 not marked in the grid", "room 9 can't be reached from the start room"}},
        {"room id that is not its index", LockedComb, [](FQuarnLayout& L) { L.Rooms[9].Id = 12; },
         {"room 12 cell 5,0 not marked in the grid"}},
        {"room cell typed corridor", LockedComb, [](FQuarnLayout& L) { SetCell(L, 5, 0, 0, 2, -1); },
         {"room 9 cell 5,0 not marked in the grid", "room 9 can't be reached from the start room"}},

        // Doorways.
        {"doorway into nothing", LockedComb, [](FQuarnLayout& L) { L.Doors[0].Side = D::NegY; },
         {"door 0 does not join two walkable cells", "room 9 can't be reached from the start room"}},
        {"doorway side that is no direction", LockedComb, [](FQuarnLayout& L) { L.Doors[0].Side = static_cast<D>(7); },
         {"door 0 does not join two walkable cells", "room 9 can't be reached from the start room"}},
        {"doorway reported by its own id", LockedComb,
         [](FQuarnLayout& L) {
             // Doorway 0 sits at (5,0) in the top row, so facing -Y it looks at (5,-1), outside
             // the grid. It is room 9's only doorway, hence the second message.
             L.Doors[0].Side = D::NegY;
             L.Doors[0].Id = 42;
         },
         {"door 42 does not join two walkable cells", "room 9 can't be reached from the start room"}},
        {"doorway far outside", LockedComb,
         [](FQuarnLayout& L) {
             FQuarnDoorway Door;
             // The sketch uses ids 0 to 12. The extra doorway serves no room, so nothing becomes
             // unreachable and its own message stands alone.
             Door.Id = 13;
             // Finding the neighbour of such a cell could overflow, since X can't grow and Y can't
             // shrink any further; the cell has to be rejected before that step.
             Door.Cell = {INT32_MAX, INT32_MIN};
             Door.Floor = -7;
             L.Doors.push_back(Door);
         },
         {"door 13 does not join two walkable cells"}},
        {"cell type byte that is no type", LockedComb, [](FQuarnLayout& L) { SetCell(L, 7, 1, 0, 200, -1); },
         {"door 10 does not join two walkable cells", "door 11 does not join two walkable cells",
          "door 12 does not join two walkable cells", "room 4 can't be reached from the start room"}},
        {"doorway onto a shaft", TwoFloors,
         [](FQuarnLayout& L) {
             FQuarnDoorway Door;
             Door.Id = static_cast<int32>(L.Doors.size());
             Door.Floor = 1;
             Door.Cell = {2, 0}; // beside the shaft at (3,0) on floor 1
             Door.Side = D::PosX;
             // Makes the near side walkable, so that the shaft on the far side is the one reason
             // left for the doorway to fail. The new doorway gets id 3 because the sketch has
             // doorways 0 to 2.
             SetCell(L, 2, 0, 1, static_cast<uint8>(E::Corridor), -1);
             L.Doors.push_back(Door);
         },
         {"door 3 does not join two walkable cells"}},

        // Stairs.
        {"stairs on the last floor", StairsOnTheLastFloor, [](FQuarnLayout&) {}, {Stairs0}},
        {"stairs moved up a floor", TwoFloors, [](FQuarnLayout& L) { L.Stairs[0].Floor = 1; },
         {Stairs0, "room 1 can't be reached from the start room"}},
        {"stairs direction that is no direction", TwoFloors,
         [](FQuarnLayout& L) { L.Stairs[0].Direction = static_cast<D>(9); },
         {Stairs0, "room 1 can't be reached from the start room"}},
        {"stairs cell owned by other stairs", TwoFloors, [](FQuarnLayout& L) { L.CellOwners[L.GetCellIndex(3, 0, 0)] = 5; },
         {Stairs0, "room 1 can't be reached from the start room"}},
        {"landing missing", TwoFloors, [](FQuarnLayout& L) { SetCell(L, 5, 0, 1, static_cast<uint8>(E::Empty), -1); },
         {Stairs0, "room 1 can't be reached from the start room"}},
        {"stairs far outside", TwoFloors,
         [](FQuarnLayout& L) { L.Stairs.push_back({INT32_MAX, {100000, -5}, D::NegY}); },
         {"stairs 1 are not aligned (entry, two stair cells, shaft and landing)"}},

        // Start, boss and solvability.
        {"no start", LockedComb, [](FQuarnLayout& L) { L.StartRoom = -1; }, {"no start or boss room"}},
        {"boss past the rooms", LockedComb, [](FQuarnLayout& L) { L.BossRoom = 10; }, {"no start or boss room"}},
        {"start far below", LockedComb, [](FQuarnLayout& L) { L.StartRoom = INT32_MIN; }, {"no start or boss room"}},
        {"key behind its own lock", LockedComb,
         [](FQuarnLayout& L) {
             // Key 1 moves from room 6 to room 3, and room 3 is entered through doorway 8, which
             // needs that key. The reach check ignores locks, so no room is reported as
             // unreachable.
             L.Rooms[6].KeyId = -1;
             L.Rooms[3].KeyId = 1;
         },
         {"1 locked door(s) whose key can't be reached before the door (lock 1 first)"}},
        {"first key behind the first lock", LockedComb,
         [](FQuarnLayout& L) {
             // Key 0 moves to room 2, beyond doorway 4, so lock 0 never opens. Key 1 in room 6
             // lies beyond the same doorway, so lock 1 stays shut as well and the count is 2.
             L.Rooms[5].KeyId = -1;
             L.Rooms[2].KeyId = 0;
         },
         {"2 locked door(s) whose key can't be reached before the door (lock 0 first)"}},
        {"two doorways with one lock count once", LockedComb,
         [](FQuarnLayout& L) {
             // Doorways 8 and 11 now both wait for lock 1 and no room holds its key. The count in
             // the message is of locks, so it is 1 and not 2.
             L.Rooms[6].KeyId = -1;
             L.Doors[11].LockId = 1;
         },
         {"1 locked door(s) whose key can't be reached before the door (lock 1 first)"}},
        {"first remaining lock in doorway order", LockedComb,
         [](FQuarnLayout& L) {
             L.Rooms[5].KeyId = -1;
             L.Rooms[6].KeyId = -1;
             // Doorway 1 comes before doorway 4, which carries lock 0, so lock 1 is named first:
             // the order is that of the doorways and not of the lock numbers.
             L.Doors[1].LockId = 1; // lock 1 now met first
         },
         {"2 locked door(s) whose key can't be reached before the door (lock 1 first)"}},
        {"lock number without a key", LockedComb, [](FQuarnLayout& L) { L.Doors[11].LockId = INT32_MAX; },
         {"1 locked door(s) whose key can't be reached before the door (lock 2147483647 first)"}},
        {"key numbers without a lock are harmless", LockedComb,
         [](FQuarnLayout& L) {
             L.Rooms[9].KeyId = 123456;
             // Key numbers can be anything, so they must not be used unchecked as an index or as
             // the size of a table.
             L.Rooms[0].KeyId = INT32_MAX;
         },
         {}},
        {"a room without doorways is unreachable", LockedComb, [](FQuarnLayout& L) { L.Doors.pop_back(); },
         {"room 7 can't be reached from the start room"}},

        // Floors of a tall room.
        {"tall room unmarked above", TallRoom,
         [](FQuarnLayout& L) { SetCell(L, 0, 0, 1, static_cast<uint8>(E::Empty), -1); },
         {"room 0 cell 0,0 not marked in the grid"}},
        {"tall room owned by another above", TallRoom, [](FQuarnLayout& L) { SetCell(L, 0, 0, 1, 1, 1); },
         {"room 0 cell 0,0 not marked in the grid"}},
    };
    for (const FCase& Case : Cases)
    {
        FQuarnLayout L = Case.Base();
        Case.Mutate(L);
        // Compares whole lists, so a missing, extra or reordered message fails the case; the name
        // tells which row it was.
        EXPECT_EQ(ErrorsOf(L), Case.Errors) << Case.Name;
    }
}

// Validate appends to the list and judges it as a whole. A valid layout therefore yields false
// when an entry was already there, and a caller that reuses a list has to clear it first.
TEST(Validate, ResultTellsWhetherTheListIsEmpty)
{
    FStrings Errors{"left by the caller"};
    EXPECT_FALSE(LockedComb().Validate(Errors));
    EXPECT_EQ(Errors.size(), 1u);
}

// The reason pointer is optional and is written only on failure: after a success the caller's text
// is still there. Taking key 1 away leaves lock 1 as the single one that can't be opened.
TEST(Validate, CheckSolvableGivesOneReason)
{
    FQuarnLayout L = LockedComb();
    EXPECT_TRUE(L.CheckSolvable());
    FString Reason = "untouched";
    EXPECT_TRUE(L.CheckSolvable(&Reason));
    EXPECT_EQ(Reason, "untouched");
    L.Rooms[6].KeyId = -1;
    EXPECT_FALSE(L.CheckSolvable());
    EXPECT_FALSE(L.CheckSolvable(&Reason));
    EXPECT_EQ(Reason, "1 locked door(s) whose key can't be reached before the door (lock 1 first)");
}

TEST(Validate, ReachQueries)
{
    const FQuarnLayout L = LockedComb();
    EXPECT_EQ(CollectDoorsForLocks(L, {1}), std::vector<int32>{8});
    // The result is in doorway order and without repeats, whatever the order or repetition of the
    // locks asked for.
    EXPECT_EQ(CollectDoorsForLocks(L, {1, 0, 1}), (std::vector<int32>{4, 8}));
    EXPECT_EQ(CollectDoorsForLocks(L, {-1, 5}), std::vector<int32>{}); // unlocked doorways are never taken

    const auto Rooms = [](std::initializer_list<int32> Reached) {
        std::vector<bool> Flags(10, false);
        for (int32 R : Reached)
            Flags[R] = true;
        return Flags;
    };
    // The argument lists the locks that stay shut. With none, every room is reached; with lock 0
    // shut, the flood stops at doorway 4 after rooms 0, 1 and 5; with lock 1 shut, only rooms 3, 4
    // and 7 are missing. Numbers that no doorway carries, such as 7 and 1000, shut nothing.
    EXPECT_EQ(L.ReachableRooms({}), std::vector<bool>(10, true));
    EXPECT_EQ(L.ReachableRooms({0}), Rooms({0, 1, 5}));
    EXPECT_EQ(L.ReachableRooms({1}), Rooms({0, 1, 2, 5, 6, 8, 9}));
    EXPECT_EQ(L.ReachableRooms({7, 1000}), std::vector<bool>(10, true));

    FQuarnLayout NoStart = L;
    // The rooms are 0 to 9, so 10 is one past the end. The answer still has one flag per room, all
    // false.
    NoStart.StartRoom = 10;
    EXPECT_EQ(NoStart.ReachableRooms({}), std::vector<bool>(10, false));

    FQuarnRegionGraph Graph;
    L.BuildRegionGraph(Graph);
    // Ten rooms plus four separate corridor cells make 14 nodes. The rooms come first, so node 7
    // below is room 7, and 14 is the first start value past the end.
    ASSERT_EQ(Graph.NodeCount, 14);
    EXPECT_EQ(Graph.FloodRooms(-1, {}), std::vector<bool>(14, false));
    EXPECT_EQ(Graph.FloodRooms(14, {}), std::vector<bool>(14, false));
    // From room 7 with doorway 12 closed only room 7 is reached; closing ids that are
    // no doorway changes nothing.
    std::vector<bool> Only7(14, false);
    Only7[7] = true;
    EXPECT_EQ(Graph.FloodRooms(7, {12, -3, 999}), Only7);
}

// Random garbage in every field: every query and step must stay within bounds (the
// sanitizer build checks) and validation must report something or pass, never crash.
TEST(Validate, GarbageNeverCrashes)
{
    // The fixed seeds make each run draw the same values, so a failing iteration can be repeated.
    FQuarnRandom R(2024, 5);
    const int32 Values[] = {INT32_MIN, -1000000, -2, -1, 0, 1, 2, 3, 7, 100, 1000000, INT32_MAX};
    const auto Pick = [&]() -> int32 {
        // One draw in three gives a small number from -2 to 9, which often hits a real room, lock
        // or coordinate; the others come from the table of extremes. The 12 in the last call must
        // match the length of that table.
        return R.NextBelow(3) == 0 ? static_cast<int32>(R.NextBelow(12)) - 2 : Values[R.NextBelow(12)];
    };
    int32 Valid = 0;
    for (int32 Iteration = 0; Iteration < 3000; ++Iteration)
    {
        // Odd iterations damage the locked comb and even ones the two floors, so locks and stairs
        // both get their share.
        FQuarnLayout L = Iteration % 2 ? LockedComb() : TwoFloors();
        const int32 Mutations = 1 + static_cast<int32>(R.NextBelow(4));
        for (int32 M = 0; M < Mutations; ++M)
        {
            const std::size_t RoomI = R.NextBelow(static_cast<int32>(L.Rooms.size()));
            const std::size_t DoorI = R.NextBelow(static_cast<int32>(L.Doors.size()));
            // The lower bound of 1 keeps NextBelow from being asked for a number below 0. The
            // index fits the cell types; the owners may have been shortened by case 4, so case 3
            // tests it again.
            const std::size_t CellI = R.NextBelow(static_cast<int32>(std::max<std::size_t>(L.CellTypes.size(), 1)));
            switch (R.NextBelow(21))
            {
            case 0: L.GridSize.X = Pick(); break;
            case 1: L.Floors = Pick(); break;
            case 2: if (!L.CellTypes.empty()) L.CellTypes[CellI] = static_cast<uint8>(R.Next()); break;
            case 3: if (CellI < L.CellOwners.size()) L.CellOwners[CellI] = Pick(); break;
            // Draws a length from 0 to one more than the present one, for example 0 to 28 for 27
            // cells, so the array can end up too short, unchanged or too long.
            case 4: L.CellOwners.resize(R.NextBelow(static_cast<int32>(L.CellOwners.size()) + 2)); break;
            case 5: if (!L.Rooms.empty()) L.Rooms[RoomI].Floor = Pick(); break;
            case 6: if (!L.Rooms.empty()) L.Rooms[RoomI].FloorSpan = Pick(); break;
            case 7: if (!L.Rooms.empty()) L.Rooms[RoomI].Cells.push_back({Pick(), Pick()}); break;
            case 8: if (!L.Rooms.empty()) L.Rooms[RoomI].KeyId = Pick(); break;
            case 9: if (!L.Rooms.empty()) L.Rooms[RoomI].Id = Pick(); break;
            case 10: if (!L.Doors.empty()) L.Doors[DoorI].LockId = Pick(); break;
            case 11: if (!L.Doors.empty()) L.Doors[DoorI].Side = static_cast<D>(R.Next()); break;
            case 12: if (!L.Doors.empty()) L.Doors[DoorI].Cell = {Pick(), Pick()}; break;
            case 13: if (!L.Doors.empty()) L.Doors[DoorI].Floor = Pick(); break;
            case 14: if (!L.Doors.empty()) L.Doors[DoorI].Id = Pick(); break;
            case 15: L.StartRoom = Pick(); break;
            case 16: L.BossRoom = Pick(); break;
            case 17: L.Stairs.push_back({Pick(), {Pick(), Pick()}, static_cast<D>(R.Next())}); break;
            case 18: if (!L.Stairs.empty()) L.Stairs[0].Direction = static_cast<D>(R.Next()); break;
            case 19: if (!L.Rooms.empty()) L.Rooms[RoomI].Role = static_cast<EQuarnRoomRole>(R.Next()); break;
            case 20: L.GridSize.Y = Pick(); break;
            }
        }
        FStrings Errors;
        const bool bValid = L.Validate(Errors);
        Valid += bValid ? 1 : 0;
        // A layout that passed validation must also pass the separate solvability query, so the
        // two can't drift apart.
        if (bValid && !L.Rooms.empty())
        {
            EXPECT_TRUE(L.CheckSolvable());
        }
        // The results here and below are dropped on purpose: what counts is that the calls stay
        // within bounds on a layout that may have failed validation.
        L.ReachableRooms({0, 1, Pick()});
        FQuarnRegionGraph Graph;
        L.BuildRegionGraph(Graph);
        FindBridgeDoors(Graph);

        // The attempt steps on the same garbage.
        FQuarnGenRequest Request;
        Request.Seed = Iteration;
        FQuarnSettings S;
        S.KeyLocks = 3;
        FQuarnGenContext Context(Request, S, 0);
        Context.Layout = L;
        // Every seventh iteration also presets start and boss rooms that may not exist; the others
        // use -1.
        Context.PresetStartRoom = Iteration % 7 == 0 ? Pick() : -1;
        Context.PresetBossRoom = Iteration % 7 == 0 ? Pick() : -1;
        Context.Layout.LinkDoorsToRooms();
        Context.AssignRoles();
        // Needed because Validate appends. The verdict is not checked, since assigning roles can't
        // be expected to repair a damaged layout.
        Errors.clear();
        Context.Layout.Validate(Errors);
    }
    EXPECT_GT(Valid, 0); // some mutations are harmless
}
