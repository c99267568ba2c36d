/*
 * Drives the corridor steps of the layout generator one at a time on small hand-drawn grids: a
 * single corridor search, the network of corridors on one floor, the pass that joins rooms still
 * unreached, and the widening of cave tunnels. A sketch is built as text, loaded into a fresh
 * generation context, changed by the step under test, and then drawn back as text or read through
 * its doorway list. Many tests also copy the context's random stream before the call and compare
 * it afterwards, because the number of draws is part of the expected behaviour: one draw more or
 * less would shift what later steps get from the same seed. Rooms are named by the digit in the
 * sketch, which is also their index.
 */
#include "KitFixture.h"
#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using D = EQuarnDirection;

// The part of a doorway that the search tables compare. Id, floor, lock and type are left out, so
// a table row only has to state where the doorway lies.
struct FDoorSpot
{
    FIntPoint Cell;
    // The side as seen from Cell. One edge can be named from either of its two cells, (1,1) PosX
    // or (2,1) NegX, and these compare as different, so expected values must use the cell the
    // search records.
    D Side;
    // Memberwise equality, which also lets EXPECT_EQ compare whole vectors of spots, order
    // included.
    friend bool operator==(const FDoorSpot&, const FDoorSpot&) = default;
};

// Lists doorways from index From on. Passing the count taken before a search leaves only the ones
// it appended, since new doorways go to the end of the list.
std::vector<FDoorSpot> DoorSpots(const FQuarnLayout& L, std::size_t From = 0)
{
    std::vector<FDoorSpot> Out;
    for (std::size_t I = From; I < L.Doors.size(); ++I)
    {
        Out.push_back({L.Doors[I].Cell, L.Doors[I].Side});
    }
    return Out;
}

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as FDoorSpot. Without it a failed comparison would print raw bytes.
void PrintTo(const FDoorSpot& S, std::ostream* Os)
{
    *Os << "(" << S.Cell.X << "," << S.Cell.Y << " side " << static_cast<int>(S.Side) << ")";
}
} // namespace

// Successful searches: the carved cells and the doorways at both ends.
TEST(CorridorSearch, CarvesAndDoorsTable)
{
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
        int32 RoomA;
        int32 RoomB;
        // When set, the search ends at this cell and RoomB is -1; when empty, it ends at RoomB.
        std::optional<FIntPoint> Target;
        std::vector<std::string> Expected;
        // In the order they are added, room A's end first. That doorway is stored on the room cell
        // facing out, the one at room B on the last corridor cell facing in: for a single free
        // cell at (2,1) these are (1,1) PosX and (2,1) PosX.
        std::vector<FDoorSpot> NewDoors;
    };
    // Two rows need their numbers. In the later-record case, free cell (2,2) touches room cells
    // (2,1) and (1,2); row-major order visits (1,2) last, so the doorway is (1,2) PosX. In the
    // detour case, the straight way along row 1 is 9 cells, all touching room 2, while the way
    // along row 0 is 11 cells and touches it nowhere; the extra cost outweighs the two additional
    // cells.
    const FCase Cases[] = {
        {"one free cell between two rooms: one corridor cell, a doorway on each side",
         FLayoutSketch::Floors({{
                           ".....",
                           ".0.1.",
                           ".....",
                       }})
             .Build(),
         0, 1, std::nullopt,
         {
             ".....",
             ".0#1.",
             ".....",
         },
         {{{1, 1}, D::PosX}, {{2, 1}, D::PosX}}},
        {"equal priorities leave in push order: the first start of room A wins",
         FLayoutSketch::Floors({{
                           ".......",
                           ".0...1.",
                           ".0...1.",
                           ".0...1.",
                           ".......",
                       }})
             .Build(),
         0, 1, std::nullopt,
         {
             ".......",
             ".0###1.",
             ".0...1.",
             ".0...1.",
             ".......",
         },
         {{{1, 1}, D::PosX}, {{4, 1}, D::PosX}}},
        {"an existing doorway of room A starts at cost 0 and is reused",
         FLayoutSketch::Floors({{
                           ".......",
                           ".0...1.",
                           ".0...1.",
                           ".0#..1.",
                           ".......",
                       }})
             .Door(0, {1, 3}, D::PosX)
             .Build(),
         0, 1, std::nullopt,
         {
             ".......",
             ".0...1.",
             ".0...1.",
             ".0###1.",
             ".......",
         },
         {{{4, 3}, D::PosX}}},
        {"a start cell beside two room cells keeps the later record",
         FLayoutSketch::Floors({{
                           ".....",
                           ".00..",
                           ".0...",
                           "..1..",
                           ".....",
                       }})
             .Build(),
         0, 1, std::nullopt,
         {
             ".....",
             ".00..",
             ".0#..",
             "..1..",
             ".....",
         },
         {{{1, 2}, D::PosX}, {{2, 2}, D::PosY}}},
        {"a corridor to a target cell makes no doorway at the target",
         FLayoutSketch::Floors({{
                           "......",
                           ".0..#.",
                           "......",
                       }})
             .Build(),
         0, -1, FIntPoint(4, 1),
         {
             "......",
             ".0###.",
             "......",
         },
         {{{1, 1}, D::PosX}}},
        {"another room's side costs extra: the corridor detours around room 2",
         FLayoutSketch::Floors({{
                           ".............",
                           ".0.........1.",
                           "..222222222..",
                           ".............",
                       }})
             .Build(),
         0, 1, std::nullopt,
         {
             ".###########.",
             ".0.........1.",
             "..222222222..",
             ".............",
         },
         {{{1, 1}, D::NegY}, {{11, 0}, D::PosY}}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FKitContext Kit;
        Kit.Load(Case.Layout);
        // Taken after loading, so a doorway drawn into the sketch is not counted as new. The reuse
        // case starts with one and expects one more, at room B only.
        const std::size_t DoorsBefore = Kit->Layout.Doors.size();
        const FQuarnRandom Before = Kit->Random;
        // A fatal check: a failed search ends the whole test, so the cases after it do not run.
        // The last argument turns on the cave noise, which is off here.
        ASSERT_TRUE(Kit->RouteCorridor(0, Case.RoomA, Case.RoomB, Case.Target, false));
        EXPECT_EQ(DrawFloor(Kit->Layout, 0), Case.Expected);
        EXPECT_EQ(DoorSpots(Kit->Layout, DoorsBefore), Case.NewDoors);
        EXPECT_TRUE(SameStream(Before, Kit->Random)) << "the search draws nothing";
        // Covers doorways that came with the sketch as well as those the search made. The sketch
        // sets no type, so the former show the default of the doorway struct.
        for (const FQuarnDoorway& Door : Kit->Layout.Doors)
        {
            EXPECT_EQ(Door.DoorType, FName("Default"));
        }
    }
}

// Failing searches change no cell, no doorway and no draw.
TEST(CorridorSearch, FailuresChangeNothingTable)
{
    // The stairs fill (3,2) and (4,2) on floor 0 with shafts above them on floor 1. The entry
    // corridor is at (2,2) on floor 0 and the landing at (5,2) on floor 1.
    FQuarnLayout WithStairs = FLayoutSketch::Floors({
                                                   {
                                                       "......",
                                                       ".0....",
                                                       "......",
                                                       "......",
                                                   },
                                                   {
                                                       "......",
                                                       "......",
                                                       "......",
                                                       "......",
                                                   },
                                               })
                                  .Stairs(0, {3, 2}, D::PosX)
                                  .Build();
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
        int32 RoomB;
        std::optional<FIntPoint> Target;
    };
    // The first two cases fail in the search itself: room 1 has no free neighbour in one, and in
    // the other room 2 fills column 2 from top to bottom, so no path leads round it. The rest fail
    // on their end point. With a width of 4, x runs from 0 to 3, so target (4,0) is just outside;
    // the grid with room 0 alone has no room 3.
    const FCase Cases[] = {
        {"room B walled in by another room",
         FLayoutSketch::Floors({{
                           "0.222",
                           "..212",
                           "..222",
                       }})
             .Build(),
         1, std::nullopt},
        {"room B beyond a wall of another room",
         FLayoutSketch::Floors({{
                           "0.2..",
                           "..2.1",
                           "..2..",
                       }})
             .Build(),
         1, std::nullopt},
        {"target on a room cell", FLayoutSketch::Floors({{"0...", "...1"}}).Build(), -1, FIntPoint(3, 1)},
        {"target on a stairs cell", WithStairs, -1, FIntPoint(3, 2)},
        {"target outside the grid", FLayoutSketch::Floors({{"0...", "...."}}).Build(), -1, FIntPoint(4, 0)},
        {"room B of -1 without a target", FLayoutSketch::Floors({{"0...", "...."}}).Build(), -1, std::nullopt},
        {"room B out of range", FLayoutSketch::Floors({{"0...", "...."}}).Build(), 3, std::nullopt},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FKitContext Kit;
        Kit.Load(Case.Layout);
        const FQuarnRandom Before = Kit->Random;
        EXPECT_FALSE(Kit->RouteCorridor(0, 0, Case.RoomB, Case.Target, false));
        // Comparing the raw arrays covers both floors of the stairs case, where a drawing would
        // show one.
        EXPECT_EQ(Kit->Layout.CellTypes, Case.Layout.CellTypes);
        EXPECT_EQ(Kit->Layout.CellOwners, Case.Layout.CellOwners);
        EXPECT_EQ(Kit->Layout.Doors.size(), Case.Layout.Doors.size());
        EXPECT_TRUE(SameStream(Before, Kit->Random));
    }

    // A shaft cell on the floor above is no target either.
    FKitContext Kit;
    Kit.Load(WithStairs);
    EXPECT_FALSE(Kit->RouteCorridor(1, 0, -1, FIntPoint(3, 2), false));
    // The sketch has floors 0 and 1, so 2 is the first index past the end.
    EXPECT_FALSE(Kit->RouteCorridor(2, 0, -1, FIntPoint(1, 1), false)) << "no such floor";
}

TEST(CorridorSearch, ScratchIsReusedAcrossSearchesThroughTheStamp)
{
    FKitContext Kit;
    Kit.Load(FLayoutSketch::Floors({{
                                  ".........",
                                  ".0.....1.",
                                  ".........",
                                  ".2.....3.",
                                  ".........",
                              }})
                 .Build());
    ASSERT_TRUE(Kit->RouteCorridor(0, 0, 1, std::nullopt, false));
    // Read after the first search, so that setting up the scratch arrays for this grid is not part
    // of what is compared.
    const int32 Counter = Kit->SearchStampCounter;
    const std::size_t Capacity = Kit->SearchStamp.size();
    ASSERT_TRUE(Kit->RouteCorridor(0, 2, 3, std::nullopt, false));
    EXPECT_EQ(Kit->SearchStampCounter, Counter + 1);
    EXPECT_EQ(Kit->SearchStamp.size(), Capacity);
    // Both corridors run straight, so nothing left in the scratch arrays by the first search has
    // steered the second one.
    EXPECT_EQ(DrawFloor(Kit->Layout, 0), (std::vector<std::string>{
                                             ".........",
                                             ".0#####1.",
                                             ".........",
                                             ".2#####3.",
                                             ".........",
                                         }));

    // A counter at its limit starts over instead of overflowing.
    Kit->SearchStampCounter = INT32_MAX;
    // One more step from INT32_MAX would overflow a signed integer. The search must still find its
    // path although the arrays hold marks from earlier searches.
    EXPECT_TRUE(Kit->RouteCorridor(0, 0, 2, std::nullopt, false));
    EXPECT_EQ(Kit->SearchStampCounter, 1);
}

TEST(CorridorSearch, CavesNoiseDependsOnSeedFloorAndAttemptNotOnDraws)
{
    // The rooms are 9 columns and 4 rows apart with open floor between them, so many routes have
    // the same length and a little noise is enough to choose another.
    const FQuarnLayout Open = FLayoutSketch::Floors({{
                                                   "............",
                                                   ".0..........",
                                                   "............",
                                                   "............",
                                                   "............",
                                                   "..........1.",
                                                   "............",
                                               }})
                                  .Build();
    // Builds a new context for each call, so two results can differ only through the seed and
    // attempt passed in.
    const auto Route = [&](int32 Seed, int32 Attempt) {
        FKitContext Kit(FQuarnSettings(), Seed, Attempt);
        Kit.Load(Open);
        const FQuarnRandom Before = Kit->Random;
        // Must be an EXPECT: the ASSERT macros return void on failure, which does not compile in a
        // lambda that returns the drawing.
        EXPECT_TRUE(Kit->RouteCorridor(0, 0, 1, std::nullopt, true));
        EXPECT_TRUE(SameStream(Before, Kit->Random));
        return DrawFloor(Kit->Layout, 0);
    };
    EXPECT_EQ(Route(5, 0), Route(5, 0));
    bool bAnyDiffers = false;
    // A single seed might happen to give the same route, so seeds 6 to 11 are tried, and the same
    // numbers serve as attempts under seed 5. The loop stops at the first route that differs from
    // seed 5, attempt 0.
    for (int32 Seed = 6; Seed < 12 && !bAnyDiffers; ++Seed)
    {
        bAnyDiffers = Route(Seed, 0) != Route(5, 0) || Route(5, Seed) != Route(5, 0);
    }
    EXPECT_TRUE(bAnyDiffers) << "the noise should bend some cave corridors differently";
}

TEST(CorridorNetwork, LoopChanceZeroAndOneDrawNothing)
{
    // Four rooms on a square: the tree has three links, loops may add the fourth.
    const FQuarnLayout Square = FLayoutSketch::Floors({{
                                                     ".........",
                                                     ".0.....1.",
                                                     ".........",
                                                     ".........",
                                                     ".........",
                                                     ".2.....3.",
                                                     ".........",
                                                 }})
                                    .Build();
    std::size_t Doors[2] = {};
    for (int32 Chance = 0; Chance <= 1; ++Chance)
    {
        SCOPED_TRACE(Chance);
        FQuarnSettings S;
        // At 0 and 1 the answer is known for every candidate, so no draw is needed. Values in
        // between cost draws, as the next test counts.
        S.LoopChance = static_cast<float>(Chance);
        FKitContext Kit(S);
        Kit.Load(Square);
        const FQuarnRandom Before = Kit->Random;
        // The empty pair list makes the step build its own tree over the four rooms.
        Kit->BuildCorridorNetwork(0, {0, 1, 2, 3}, {}, false);
        EXPECT_TRUE(SameStream(Before, Kit->Random));
        Doors[Chance] = Kit->Layout.Doors.size();
    }
    // Compared by size rather than by an exact count, since a loop corridor can start from a
    // doorway its room already has and then adds fewer than two.
    EXPECT_GT(Doors[1], Doors[0]) << "every eligible candidate becomes a loop";
}

// The distances count double: rooms stand 4 columns apart, which gives 8, and rooms 0 and 2 are 8
// columns apart, which gives 16. The limit of 20 is 2.5 times the median of 8, so the pair 0-2 is
// within it.
TEST(CorridorNetwork, LoopCandidatesDrawOnlyWhenEligible)
{
    // Three rooms in a row: the tree links 0-1 and 1-2 (distance 8 each, median 8, so
    // loops up to 20). Room 0 offers 1 (linked: no draw) and 2 (distance 16: one draw);
    // room 1 offers 0 and 2 (both linked); room 2 offers 1 (linked) and 0, which is
    // linked when room 0's loop was accepted and costs one more draw otherwise.
    const FQuarnLayout Row = FLayoutSketch::Floors({{
                                                  "...........",
                                                  ".0...1...2.",
                                                  "...........",
                                              }})
                                 .Build();
    FQuarnSettings S;
    S.LoopChance = 0.5f;
    FKitContext Kit(S, 3);
    Kit.Load(Row);
    FDrawCounter Expected{Kit->Random};
    // A second copy of the stream looks ahead at the draw that decides room 0's loop. A chance of
    // 0.5 becomes 500 in 1000, so results 0 to 499 accept.
    FQuarnRandom Probe = Kit->Random;
    const bool bFirstAccepted = Probe.NextBelow(1000) < 500;
    // Replays the draws with the same bound as the real ones, so the stream moves on in the same
    // way. An accepted loop leaves room 2 nothing to draw for; a refused one is offered again from
    // its side.
    Expected.Below(1000, bFirstAccepted ? 1 : 2);
    Kit->BuildCorridorNetwork(0, {0, 1, 2}, {}, false);
    EXPECT_TRUE(SameStream(Expected.Random, Kit->Random));
}

TEST(CorridorNetwork, GivenTreePairsReplaceThePrimTree)
{
    // With the pair (0, 2) given, rooms 0 and 2 are joined directly even though room 1
    // lies between them; room 1 stays unjoined.
    FQuarnSettings S;
    // No loops, as one could join room 1 and hide whether the given pair was used alone.
    S.LoopChance = 0.0f;
    FKitContext Kit(S);
    Kit.Load(FLayoutSketch::Floors({{
                                  ".......",
                                  ".0.1.2.",
                                  ".......",
                              }})
                 .Build());
    Kit->BuildCorridorNetwork(0, {0, 1, 2}, {{0, 2}}, false);
    // The rooms' own door lists are read below, so they have to be brought in line with the new
    // doorways first.
    Kit->Layout.LinkDoorsToRooms();
    ASSERT_EQ(Kit->Layout.Doors.size(), 2u);
    EXPECT_TRUE(Kit->Layout.Rooms[1].Doors.empty());
    EXPECT_EQ(Kit->Layout.Rooms[0].Doors.size(), 1u);
    EXPECT_EQ(Kit->Layout.Rooms[2].Doors.size(), 1u);
}

TEST(ConnectRooms, UnreachedRoomsRouteToRoomZeroFirst)
{
    // No corridors at all: room 0 is the only reached room, so rooms 1 and 2 both route
    // to it in the first pass.
    FKitContext Kit;
    Kit.Load(FLayoutSketch::Floors({{
                                  ".........",
                                  ".1..0..2.",
                                  ".........",
                              }})
                 .Build());
    EXPECT_TRUE(Kit->ConnectRooms(false));
    Kit->Layout.LinkDoorsToRooms();
    // Room 0 lies in the middle, so the two corridors arrive on opposite sides and each gets its
    // own doorway there. Had one outer room been joined to the other instead, these counts would
    // differ.
    EXPECT_EQ(Kit->Layout.Rooms[0].Doors.size(), 2u);
    EXPECT_EQ(Kit->Layout.Rooms[1].Doors.size(), 1u);
    EXPECT_EQ(Kit->Layout.Rooms[2].Doors.size(), 1u);
    EXPECT_TRUE(Kit->FailureText.empty());
}

TEST(ConnectRooms, FailsWhenARoomCannotBeReached)
{
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
    };
    // In the first case room 2 can be reached and room 1 cannot, and one such room is enough to
    // fail. In the second, no stairs join the floors, so floor 1 has no reached room that room 1
    // could be routed to.
    const FCase Cases[] = {
        {"a room walled in", FLayoutSketch::Floors({{
                                                       "0.222",
                                                       "..212",
                                                       "..222",
                                                   }})
                                 .Build()},
        {"a floor with no reached room routes nowhere",
         FLayoutSketch::Floors({{"0..", "..."}, {"...", "..1"}}).Build()},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        FKitContext Kit;
        Kit.Load(Case.Layout);
        EXPECT_FALSE(Kit->ConnectRooms(false));
        // The text is matched exactly and is the same for both causes, so rewording it means
        // changing it here too.
        EXPECT_EQ(Kit->FailureText,
                  "some rooms could not be connected (area too crowded: raise Area Size or Room Spacing)");
    }

    FKitContext Empty;
    EXPECT_TRUE(Empty->ConnectRooms(false)) << "no rooms: nothing to reach";
}

TEST(WidenTunnels, NeverBesideStairsAndOneDirectionDrawPerCell)
{
    // A corridor running past stairs on floor 0 (entry at (3, 3)) and past the
    // landing on floor 1 (landing at (6, 3)).
    FQuarnSettings S;
    S.Style = EQuarnLayoutStyle::Caves;
    // Becomes 1000 in 1000, so whether to widen is settled without a draw and only the direction
    // is drawn.
    S.TunnelWidening = 1.0f;
    const FQuarnLayout Base = FLayoutSketch::Floors({
                                                   {
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                   },
                                                   {
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                       "..........",
                                                   },
                                               })
                                  .Stairs(0, {4, 3}, D::PosX)
                                  .Build();
    // The direction is random, so one seed tries only some of the forbidden cells; forty seeds
    // cover far more of them.
    for (int32 Seed = 1; Seed <= 40; ++Seed)
    {
        FKitContext Kit(S, Seed);
        Kit.Load(Base);
        // Corridors along rows 2 and 4 of both floors, next to the stairs and shafts.
        int32 CorridorCells = 0;
        for (int32 F = 0; F < 2; ++F)
        {
            for (int32 X = 1; X <= 8; ++X)
            {
                for (int32 Y : {2, 4})
                {
                    const int32 I = Kit->Layout.GetCellIndex(X, Y, F);
                    // Only the type is written. The owner stays -1, as corridors have none.
                    Kit->Layout.CellTypes[I] = static_cast<uint8>(EQuarnCellType::Corridor);
                    // Counts floor 0 alone, because only that floor's draws are compared.
                    CorridorCells += F == 0 ? 1 : 0;
                }
            }
        }
        // Floor 0 also has the entry corridor (3, 3).
        ++CorridorCells;
        FDrawCounter Expected{Kit->Random};
        // 17 draws: two rows of 8 cells plus the entry. A cell draws even if the chosen direction
        // turns out blocked, and cells added during the pass do not draw.
        Expected.Next(CorridorCells);
        Kit->WidenTunnels(0);
        EXPECT_TRUE(SameStream(Expected.Random, Kit->Random)) << "chance 1000: one direction draw per cell";
        // Runs after the comparison, since its own draws move the stream on.
        Kit->WidenTunnels(1);
        for (int32 F = 0; F < 2; ++F)
        {
            for (int32 Y = 0; Y < 7; ++Y)
            {
                for (int32 X = 0; X < 10; ++X)
                {
                    // Asks the layout from before the corridors were drawn and skips rows 2 and 4,
                    // so a corridor found in one of the remaining cells was put there by the
                    // widening.
                    const bool bWasEmpty = Base.GetCellType(X, Y, F) == EQuarnCellType::Empty && Y != 2 && Y != 4;
                    if (!bWasEmpty || Kit->Layout.GetCellType(X, Y, F) != EQuarnCellType::Corridor)
                    {
                        continue;
                    }
                    SCOPED_TRACE(testing::Message() << "seed " << Seed << " widened " << X << "," << Y << " floor " << F);
                    // Never within the 3 x 3 block of a stairs or shaft cell (x 4..5 on row 3)
                    // nor beside the entry (3, 3) or the landing (6, 3).
                    EXPECT_FALSE(X >= 3 && X <= 6 && Y >= 2 && Y <= 4);
                    // Adds the cell on the entry's far side, which the block above misses: (2,3)
                    // is at distance 1 from (3,3). On floor 1 the same check adds (7,3) beside the
                    // landing.
                    EXPECT_FALSE(F == 0 && std::abs(X - 3) + std::abs(Y - 3) <= 1);
                    EXPECT_FALSE(F == 1 && std::abs(X - 6) + std::abs(Y - 3) <= 1);
                    EXPECT_TRUE(X >= 1 && X <= 8 && Y >= 1 && Y <= 5) << "never on the outer ring";
                }
            }
        }
    }
}

TEST(WidenTunnels, TinyChanceRoundsToZeroAndDrawsNothing)
{
    FQuarnSettings S;
    S.Style = EQuarnLayoutStyle::Caves;
    // 0.0004 of 1000 is 0.4, which rounds to 0, so the step acts as if widening were off even
    // though the setting is above zero.
    S.TunnelWidening = 0.0004f;
    FKitContext Kit(S);
    Kit.Load(FLayoutSketch::Floors({{"......", ".####.", "......"}}).Build());
    const FQuarnRandom Before = Kit->Random;
    Kit->WidenTunnels(0);
    EXPECT_TRUE(SameStream(Before, Kit->Random));
    EXPECT_EQ(DrawFloor(Kit->Layout, 0), (std::vector<std::string>{"......", ".####.", "......"}));
}
