/*
 * Checks the graph that is built from a layout and the questions asked of it: which node a cell
 * belongs to, how many rooms lie between two nodes, and which doorways are bridges, meaning that
 * the graph falls apart without them. Rooms take the node numbers from 0 up and connected corridor
 * regions follow, so with two rooms the first region is node 2. Doorways are the edges, numbered
 * in the order in which the sketch adds them. LinkDoorsToRooms is tested here too, as it uses the
 * same regions to fill the layout's own fields.
 */
#include "Layout/QuarnRegionGraph.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

namespace
{
using D = EQuarnDirection;

FQuarnRegionGraph GraphOf(const FQuarnLayout& Layout)
{
    FQuarnRegionGraph Graph;
    Layout.BuildRegionGraph(Graph);
    return Graph;
}

// Two rooms and one corridor between them: 0 ## 1.
FQuarnLayout TwoRoomsOneCorridor()
{
    // Doorway 0 joins room 0 to the corridor at the edge after column 1, doorway 1 joins the
    // corridor to room 1 at the edge after column 3. The lower row is empty between the rooms, so
    // there is no second way round.
    return FLayoutSketch::Floors({{
                             "00##11",
                             "00..11",
                         }})
        .Door(0, {1, 0}, D::PosX)
        .Door(0, {3, 0}, D::PosX)
        .Build();
}
} // namespace

TEST(RegionGraph, RoomsAndCorridorRegionsBecomeNodes)
{
    const FQuarnLayout Layout = TwoRoomsOneCorridor();
    const FQuarnRegionGraph Graph = GraphOf(Layout);
    EXPECT_EQ(Graph.RoomCount, 2);
    EXPECT_EQ(Graph.NodeCount, 3);
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(2, 0, 0)], 2);
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(3, 0, 0)], 2);
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(0, 1, 0)], 0);
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(2, 1, 0)], -1);
    ASSERT_EQ(Graph.Edges[2].size(), 2u);
    EXPECT_EQ(Graph.Edges[2][0].Node, 0);
    EXPECT_EQ(Graph.Edges[2][0].Door, 0);
    EXPECT_EQ(Graph.Edges[2][1].Node, 1);
    // A is the node of the doorway's own cell and B the node across its side. Doorway 1 sits on
    // corridor cell (3, 0), so it runs from 2 to 1.
    EXPECT_EQ(Graph.DoorNodeA, (std::vector<int32>{0, 2}));
    EXPECT_EQ(Graph.DoorNodeB, (std::vector<int32>{2, 1}));
    EXPECT_EQ(FindBridgeDoors(Graph), (std::set<int32>{0, 1}));
}

TEST(RegionGraph, BridgesTable)
{
    struct FCase
    {
        const char* Name;
        FQuarnLayout Layout;
        std::set<int32> Bridges;
    };
    // In the second case doorways 0 and 1 join the same two nodes, so either can go while the
    // other still connects them. A search that skips the whole parent node, and not just the
    // doorway it came through, would report both as bridges. The last two cases show that a
    // doorway without an edge still uses up a number.
    const FCase Cases[] = {
        {"ring of four rooms has no bridge",
         FLayoutSketch::Floors({{
                           "0#1",
                           "#.#",
                           "2#3",
                       }})
             .Door(0, {0, 0}, D::PosX).Door(0, {1, 0}, D::PosX)
             .Door(0, {0, 0}, D::PosY).Door(0, {0, 1}, D::PosY)
             .Door(0, {2, 0}, D::PosY).Door(0, {2, 1}, D::PosY)
             .Door(0, {0, 2}, D::PosX).Door(0, {1, 2}, D::PosX)
             .Build(),
         {}},
        {"two doorways between one room and one corridor are no bridges",
         FLayoutSketch::Floors({{
                           "00.",
                           "###",
                           "..1",
                       }})
             .Door(0, {0, 0}, D::PosY).Door(0, {1, 0}, D::PosY).Door(0, {2, 1}, D::PosY)
             .Build(),
         {2}},
        {"a doorway between two cells of one room is no edge",
         FLayoutSketch::Floors({{"00#1"}})
             .Door(0, {0, 0}, D::PosX).Door(0, {1, 0}, D::PosX).Door(0, {2, 0}, D::PosX)
             .Build(),
         {1, 2}},
        {"a doorway onto empty ground is no edge",
         FLayoutSketch::Floors({{"0.#1"}}).Door(0, {0, 0}, D::PosX).Door(0, {2, 0}, D::PosX).Build(),
         {1}},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(FindBridgeDoors(GraphOf(Case.Layout)), Case.Bridges) << Case.Name;
    }
}

TEST(RegionGraph, StairsJoinTheFootAndLandingCorridors)
{
    // Floor 0: room 0, corridor to the stairs entry at (2,1), stairs (3,1)-(4,1) +X.
    // Floor 1: shafts above, landing (5,1), corridor on to room 1.
    FQuarnLayout Layout = FLayoutSketch::Floors({{
                                            "0.......",
                                            "0##.....",
                                            "........",
                                        },
                                        {
                                            "........",
                                            "......#1",
                                            "........",
                                        }})
                              .Stairs(0, {3, 1}, D::PosX)
                              .Door(0, {0, 1}, D::PosX)
                              .Door(1, {6, 1}, D::PosX)
                              .Build();
    const FQuarnRegionGraph Graph = GraphOf(Layout);
    ASSERT_EQ(Graph.NodeCount, 3);
    // The text leaves (3, 1) on floor 0 and (5, 1) on floor 1 empty; Stairs() fills them in. One
    // region then spans both floors, which is why two rooms give three nodes.
    const int32 Region = Graph.CellNodes[Layout.GetCellIndex(1, 1, 0)];
    EXPECT_EQ(Region, 2);
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(3, 1, 0)], Region); // stairs
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(5, 1, 1)], Region); // landing
    EXPECT_EQ(Graph.CellNodes[Layout.GetCellIndex(4, 1, 1)], -1);     // shafts have no node
    std::vector<int32> Distance, Parent, ParentDoor;
    Graph.RoomDistances(0, Distance, Parent, ParentDoor);
    // Only room 1 is entered on the way; corridor, stairs and landing cost nothing.
    EXPECT_EQ(Distance[1], 1);
    EXPECT_EQ(Parent[1], Region);
    EXPECT_EQ(ParentDoor[1], 1);
}

TEST(RegionGraph, RoomDistancesCountRoomsEntered)
{
    // 0 - corridor - 1 - corridor - 2, and 3 alone.
    const FQuarnLayout Layout = FLayoutSketch::Floors({{"0#1#2.3"}})
                                    .Door(0, {0, 0}, D::PosX).Door(0, {1, 0}, D::PosX)
                                    .Door(0, {2, 0}, D::PosX).Door(0, {3, 0}, D::PosX)
                                    .Build();
    const FQuarnRegionGraph Graph = GraphOf(Layout);
    std::vector<int32> Distance, Parent, ParentDoor;
    // Nodes 0 to 3 are the rooms, 4 and 5 the corridors at columns 1 and 3. The path to room 2 is
    // 0, 4, 1, 5, 2 and enters two rooms, so its distance is 2.
    Graph.RoomDistances(0, Distance, Parent, ParentDoor);
    EXPECT_EQ(Distance[0], 0);
    EXPECT_EQ(Distance[1], 1);
    EXPECT_EQ(Distance[2], 2);
    EXPECT_EQ(Distance[3], FQuarnRegionGraph::Unreached);
    EXPECT_EQ(Distance[4], 0); // the first corridor region costs nothing to enter
    EXPECT_EQ(Parent[2], 5);
    EXPECT_EQ(ParentDoor[2], 3);
    EXPECT_EQ(Parent[0], -1);

    // There are six nodes, so 99 is no valid start. The arrays still hold the previous answer at
    // this point and have to be reset to full size, not left as they are.
    Graph.RoomDistances(99, Distance, Parent, ParentDoor);
    EXPECT_EQ(Distance, std::vector<int32>(6, FQuarnRegionGraph::Unreached));
    EXPECT_EQ(Parent, std::vector<int32>(6, -1));
}

TEST(RegionGraph, BrokenLayoutsBuildWithoutCrashing)
{
    FQuarnLayout BadOwner = TwoRoomsOneCorridor();
    // With two rooms the valid owners are 0 and 1. Taking 2 at face value would put this room cell
    // into the corridor's node.
    BadOwner.CellOwners[BadOwner.GetCellIndex(0, 0, 0)] = 2; // a region node's number
    BadOwner.CellOwners[BadOwner.GetCellIndex(1, 0, 0)] = 1000;
    BadOwner.CellOwners.resize(3);
    const FQuarnRegionGraph Graph = GraphOf(BadOwner);
    EXPECT_EQ(Graph.CellNodes[0], -1);
    EXPECT_EQ(Graph.CellNodes[1], -1);

    FQuarnLayout Short = TwoRoomsOneCorridor();
    Short.CellTypes.resize(4);
    Short.Doors.push_back({});
    Short.Doors.back().Cell = {-5, 99};
    Short.Doors.back().Side = static_cast<D>(9);
    const FQuarnRegionGraph ShortGraph = GraphOf(Short);
    // A doorway that leads nowhere still gets its entry, filled with -1, so both arrays can be
    // indexed by doorway number.
    EXPECT_EQ(ShortGraph.DoorNodeA.size(), 3u);
    EXPECT_EQ(ShortGraph.DoorNodeA[2], -1);

    const FQuarnRegionGraph Empty = GraphOf(FQuarnLayout());
    EXPECT_EQ(Empty.NodeCount, 0);
    EXPECT_TRUE(FindBridgeDoors(Empty).empty());
}

TEST(LinkDoors, FillsRoomsDoorsAndCorridorOwners)
{
    FQuarnLayout Layout = FLayoutSketch::Floors({{
                                            "00##11",
                                            "......",
                                            "2#....",
                                        }})
                              .Door(0, {1, 0}, D::PosX)
                              .Door(0, {3, 0}, D::PosX)
                              .Door(0, {0, 0}, D::PosX) // between two cells of room 0
                              .Door(0, {0, 2}, D::PosX)
                              .Build();
    Layout.Rooms[1].Doors = {7, 7}; // stale, emptied first
    Layout.LinkDoorsToRooms();

    // A is the room on the doorway's own cell and B the one across, with -1 where that side is a
    // corridor.
    EXPECT_EQ(Layout.Doors[0].RoomA, 0);
    EXPECT_EQ(Layout.Doors[0].RoomB, -1);
    EXPECT_EQ(Layout.Doors[1].RoomA, -1);
    EXPECT_EQ(Layout.Doors[1].RoomB, 1);
    EXPECT_EQ(Layout.Doors[2].RoomA, 0);
    EXPECT_EQ(Layout.Doors[2].RoomB, 0);
    EXPECT_EQ(Layout.Rooms[0].Doors, (std::vector<int32>{0, 2})); // listed once
    EXPECT_EQ(Layout.Rooms[1].Doors, (std::vector<int32>{1}));
    EXPECT_EQ(Layout.Rooms[2].Doors, (std::vector<int32>{3}));
    // Corridor regions numbered from 0 in cell order.
    EXPECT_EQ(Layout.GetCellOwner(2, 0, 0), 0);
    // A corridor cell's owner is its region number without the room count added: region 0 here
    // would be node 3 in the graph. An owner of 0 therefore means room 0 only on a room cell.
    EXPECT_EQ(Layout.GetCellOwner(3, 0, 0), 0);
    EXPECT_EQ(Layout.GetCellOwner(1, 2, 0), 1);
    EXPECT_TRUE(Layout.bDoorMapValid);
    EXPECT_EQ(Layout.DoorMap.size(), 4u);
}

TEST(RegionGraph, AbsurdGridExtentsDoNotOverflow)
{
    // The cell count of such a grid does not fit in 64 bits; the scan must still be
    // bounded by the cell arrays, without overflowing on the way.
    FQuarnLayout Layout = TwoRoomsOneCorridor();
    Layout.GridSize = {INT32_MAX, INT32_MAX};
    Layout.Floors = INT32_MAX;
    Layout.Doors[1].Cell = {INT32_MAX - 2, INT32_MAX - 2}; // inside that grid
    Layout.Doors[1].Floor = INT32_MAX - 2;
    // The cell is inside the claimed grid, but its index is beyond the cell arrays. The answer has
    // to be -1, not a number that wrapped round into the valid range.
    EXPECT_EQ(Layout.GetCellIndex(INT32_MAX - 2, INT32_MAX - 2, INT32_MAX - 2), -1);
    const FQuarnRegionGraph Graph = GraphOf(Layout);
    EXPECT_EQ(Graph.RoomCount, 2);
    EXPECT_EQ(Graph.CellNodes.size(), Layout.CellTypes.size());
}

TEST(RegionGraph, FirstDiscoveryAtTheSmallestDistanceIsTheParent)
{
    // Rooms 0 and 1 joined by two corridors: (1,0) through doorways 0 and 1, (1,2)
    // through doorways 2 and 3. Both reach room 1 at distance 1; the first region in
    // the search order keeps it, and no doorway of the loop is a bridge.
    const FQuarnLayout Layout = FLayoutSketch::Floors({{"0#1", "0.1", "0#1"}}).AutoDoors().Build();
    // Rooms 0 and 1 are joined by regions 2, for (1, 0), and 3, for (1, 2).
    const FQuarnRegionGraph Graph = GraphOf(Layout);
    ASSERT_EQ(Graph.NodeCount, 4);
    std::vector<int32> Distance, Parent, ParentDoor;
    Graph.RoomDistances(0, Distance, Parent, ParentDoor);
    EXPECT_EQ(Distance[1], 1);
    // Region 3 offers room 1 the same distance later on. Replacing a parent only for a strictly
    // smaller distance keeps region 2, so the path found does not change between runs.
    EXPECT_EQ(Parent[1], 2);
    EXPECT_EQ(ParentDoor[1], 1);
    EXPECT_EQ(Parent[3], 0);
    EXPECT_EQ(ParentDoor[3], 2);
    EXPECT_TRUE(FindBridgeDoors(Graph).empty());
}
