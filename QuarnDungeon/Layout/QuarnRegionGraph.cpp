/*
 * Turns the cell grid into a graph, measures it, and writes part of the result back into the
 * layout. BuildRegionGraph labels cells with nodes and then makes an edge of each doorway whose
 * two sides carry different nodes; RoomDistances and FindBridgeDoors read only those edges, so the
 * graph must be built first. LinkDoorsToRooms builds a graph of its own to number the corridor
 * regions. Graphs are snapshots: a later change to cells, stairs or doorways does not reach them.
 */
#include "Layout/QuarnRegionGraph.h"

#include "Layout/QuarnLayout.h"

#include <algorithm>
#include <utility>

// Works in three passes: room cells copy their owner, a flood fill numbers the corridor and stairs
// regions, and the doorways become edges. The edges look up both sides in CellNodes, so they have
// to come last.
void FQuarnLayout::BuildRegionGraph(FQuarnRegionGraph& Graph) const
{
    Graph = FQuarnRegionGraph();
    Graph.RoomCount = static_cast<int32>(Rooms.size());
    Graph.CellNodes.assign(CellTypes.size(), -1);

    // Room cells take their owner. An owner that is no room index stays without node:
    // it would otherwise alias a region node or index past the edge lists.
    for (std::size_t I = 0; I < CellTypes.size(); ++I)
    {
        if (CellTypes[I] == static_cast<uint8>(EQuarnCellType::Room) && I < CellOwners.size() &&
            Graph.IsRoomNode(CellOwners[I]))
        {
            Graph.CellNodes[I] = CellOwners[I];
        }
    }

    const auto IsRegionType = [](EQuarnCellType Type) {
        return Type == EQuarnCellType::Corridor || Type == EQuarnCellType::Stairs;
    };

    // Stairs links between floors: from a landing corridor to the upper stairs cell
    // below it and back, in stairs order per cell.
    struct FLink
    {
        // FromType is compared with the cell's actual type during the fill, so stairs whose
        // landing is no corridor do not spread from that landing.
        int32 From;
        EQuarnCellType FromType;
        int32 To;
    };
    std::vector<FLink> Links;
    for (const FQuarnStairs& S : Stairs)
    {
        // The stairs run over two cells and land on the third, one floor up. With a step of (1,
        // 0), Cell (3, 4) on floor 0 gives the upper cell (4, 4) on floor 0 and the landing (5, 4)
        // on floor 1.
        const FIntPoint D = DirectionStep(S.Direction);
        const FIntPoint Upper = S.Cell + D;
        const FIntPoint Landing = S.Cell + D * 2;
        const int32 UpperIndex = GetCellIndex(Upper.X, Upper.Y, S.Floor);
        // The floor test keeps S.Floor + 1 from overflowing.
        const int32 LandingIndex = S.Floor < INT32_MAX ? GetCellIndex(Landing.X, Landing.Y, S.Floor + 1) : -1;
        if (UpperIndex >= 0 && LandingIndex >= 0)
        {
            Links.push_back({LandingIndex, EQuarnCellType::Corridor, UpperIndex});
            Links.push_back({UpperIndex, EQuarnCellType::Stairs, LandingIndex});
        }
    }
    // Sorted by From so that the fill can find a cell's links by binary search; the stable sort
    // keeps stairs order among equal cells.
    std::stable_sort(Links.begin(), Links.end(), [](const FLink& A, const FLink& B) { return A.From < B.From; });

    // Steps consult the door index; a stale one is rebuilt here, once, rather than
    // scanned for every step.
    FDoorIndex TemporaryIndex;
    const FDoorIndex* DoorIndex = CurrentDoorIndex();
    if (!DoorIndex)
    {
        TemporaryIndex = MakeDoorIndex();
        DoorIndex = &TemporaryIndex;
    }

    const int64 Width = GridSize.X;
    const int64 Height = GridSize.Y;
    const auto TypeAt = [this](int32 Index) {
        // The cast turns a negative index into a huge one, so a single comparison rejects both
        // ends of the range.
        return static_cast<std::size_t>(Index) < CellTypes.size() && IsValidCellType(CellTypes[Index])
                   ? static_cast<EQuarnCellType>(CellTypes[Index])
                   : EQuarnCellType::Empty;
    };

    int32 NextNode = Graph.RoomCount;
    std::vector<int32> Stack;
    // The grid cells the arrays hold. Absurd extents would overflow the plain product
    // (UB); the count saturates instead, and the arrays bound it anyway.
    int64 CellCount = 0;
    if (Width > 0 && Height > 0 && Floors > 0)
    {
        const int64 Plane = Width * Height; // below 2^62
        CellCount = Floors > INT64_MAX / Plane ? INT64_MAX : Plane * Floors;
    }
    CellCount = std::min<int64>(CellCount, static_cast<int64>(CellTypes.size()));
    for (int64 Start = 0; Start < CellCount; ++Start)
    {
        if (!IsRegionType(TypeAt(static_cast<int32>(Start))) || Graph.CellNodes[Start] >= 0)
        {
            continue;
        }
        // Regions are numbered in the order of their lowest cell index, following the rooms: with
        // 3 rooms the first region is node 3.
        const int32 Node = NextNode++;
        // Cells are labelled when pushed, not when popped, so none enters the stack twice.
        Graph.CellNodes[Start] = Node;
        Stack.push_back(static_cast<int32>(Start));
        while (!Stack.empty())
        {
            const int32 Cell = Stack.back();
            Stack.pop_back();
            // Splits the index back into coordinates. For a 10 by 5 grid, cell 73 is X = 3, Y = 7
            // % 5 = 2, floor 73 / 50 = 1.
            const int32 X = static_cast<int32>(Cell % Width);
            const int32 Y = static_cast<int32>((Cell / Width) % Height);
            const int32 Floor = static_cast<int32>(Cell / (Width * Height));
            for (EQuarnDirection Dir : QuarnDirections)
            {
                const FIntPoint N = FIntPoint(X, Y) + DirectionStep(Dir);
                const int32 NIndex = GetCellIndex(N.X, N.Y, Floor);
                // The order matters: TypeAt yields Empty for an index past the arrays, which ends
                // the test before CellNodes is read there.
                if (NIndex >= 0 && CanStepUsing(DoorIndex, X, Y, Floor, Dir) && IsRegionType(TypeAt(NIndex)) &&
                    Graph.CellNodes[NIndex] < 0)
                {
                    Graph.CellNodes[NIndex] = Node;
                    Stack.push_back(NIndex);
                }
            }
            // Only From is compared; the other two fields of the search key are fillers.
            const auto Range = std::equal_range(Links.begin(), Links.end(), FLink{Cell, EQuarnCellType::Empty, 0},
                                                [](const FLink& A, const FLink& B) { return A.From < B.From; });
            for (auto It = Range.first; It != Range.second; ++It)
            {
                if (TypeAt(Cell) == It->FromType && IsRegionType(TypeAt(It->To)) && Graph.CellNodes[It->To] < 0)
                {
                    Graph.CellNodes[It->To] = Node;
                    Stack.push_back(It->To);
                }
            }
        }
    }

    Graph.NodeCount = NextNode;
    Graph.Edges.assign(static_cast<std::size_t>(Graph.NodeCount), {});
    Graph.DoorNodeA.assign(Doors.size(), -1);
    Graph.DoorNodeB.assign(Doors.size(), -1);
    // Doorways are indexed by position, which is their Id in every generated layout;
    // a broken Id then cannot index out of range.
    for (std::size_t I = 0; I < Doors.size(); ++I)
    {
        const FQuarnDoorway& Door = Doors[I];
        const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
        const int32 IndexA = GetCellIndex(Door.Cell.X, Door.Cell.Y, Door.Floor);
        const int32 IndexB = GetCellIndex(Across.X, Across.Y, Door.Floor);
        // The grid extents can describe more cells than the arrays hold, so an index inside the
        // grid is still checked against CellNodes.
        if (IndexA < 0 || IndexB < 0 || static_cast<std::size_t>(IndexA) >= Graph.CellNodes.size() ||
            static_cast<std::size_t>(IndexB) >= Graph.CellNodes.size())
        {
            continue;
        }
        const int32 A = Graph.CellNodes[IndexA];
        const int32 B = Graph.CellNodes[IndexB];
        // A doorway with the same node on both sides joins nothing and gets no edge; its DoorNodeA
        // and DoorNodeB stay -1.
        if (A >= 0 && B >= 0 && A != B)
        {
            const int32 DoorIndex = static_cast<int32>(I);
            Graph.DoorNodeA[I] = A;
            Graph.DoorNodeB[I] = B;
            // Both directions carry the same doorway index, by which FindBridgeDoors recognises
            // the edge it came through.
            Graph.Edges[A].push_back({B, DoorIndex});
            Graph.Edges[B].push_back({A, DoorIndex});
        }
    }
}

// The start itself costs nothing. For room 0, region 5 and room 1 in a row, starting at room 0,
// the distances are 0, 0 and 1. Following Parent from a reached node leads back to the start,
// whose own Parent is -1.
void FQuarnRegionGraph::RoomDistances(int32 Start, std::vector<int32>& Distance, std::vector<int32>& Parent,
                                      std::vector<int32>& ParentDoor) const
{
    Distance.assign(static_cast<std::size_t>(NodeCount), Unreached);
    Parent.assign(static_cast<std::size_t>(NodeCount), -1);
    ParentDoor.assign(static_cast<std::size_t>(NodeCount), -1);
    if (Start < 0 || Start >= NodeCount)
    {
        return;
    }
    // Breadth-first with weights 0 (region) and 1 (room): regions join the current
    // list, rooms wait in the next one.
    Distance[Start] = 0;
    std::vector<int32> Current{Start};
    std::vector<int32> Next;
    while (!Current.empty())
    {
        // Indexed, with the size read anew each round, because regions are appended to Current
        // while it is walked; iterators could be invalidated.
        for (std::size_t I = 0; I < Current.size(); ++I)
        {
            const int32 U = Current[I];
            for (const FQuarnGraphEdge& Edge : Edges[U])
            {
                const int32 D = Distance[U] + (IsRoomNode(Edge.Node) ? 1 : 0);
                // Strictly less, so among equally short ways the first one found keeps its parent
                // and doorway, and a node is queued once.
                if (D < Distance[Edge.Node])
                {
                    Distance[Edge.Node] = D;
                    Parent[Edge.Node] = U;
                    ParentDoor[Edge.Node] = Edge.Door;
                    (IsRoomNode(Edge.Node) ? Next : Current).push_back(Edge.Node);
                }
            }
        }
        Current = std::move(Next);
        // A moved-from vector has no specified content, so it is emptied before reuse.
        Next.clear();
    }
}

// Depth-first search with an explicit stack, so a long chain of nodes cannot exhaust the call
// stack. Discovery is the visiting order; Low is the earliest visit found reachable from a node's
// subtree without the doorway that entered it. In a chain 0-1-2-3 with an extra doorway 3-1, Low
// of 1, 2 and 3 is 1, so only the doorway 0-1 is a bridge.
std::set<int32> FindBridgeDoors(const FQuarnRegionGraph& Graph)
{
    std::set<int32> Bridges;
    const std::size_t Count = static_cast<std::size_t>(std::max(Graph.NodeCount, 0));
    std::vector<int32> Discovery(Count, -1);
    std::vector<int32> Low(Count, 0);
    int32 Counter = 0;

    struct FFrame
    {
        int32 Node;
        int32 EnteredBy; // doorway, -1 for a root
        std::size_t NextEdge;
    };
    std::vector<FFrame> Stack;
    // Each unvisited node starts a new search, so separate parts of the graph are covered too.
    for (int32 Root = 0; Root < static_cast<int32>(Count); ++Root)
    {
        if (Discovery[Root] >= 0)
        {
            continue;
        }
        Discovery[Root] = Low[Root] = Counter++;
        Stack.push_back({Root, -1, 0});
        while (!Stack.empty())
        {
            const std::size_t Top = Stack.size() - 1;
            const int32 Node = Stack[Top].Node;
            if (Stack[Top].NextEdge < Graph.Edges[Node].size())
            {
                // Advancing NextEdge here lets the frame resume at its next edge once the child is
                // done.
                const FQuarnGraphEdge Edge = Graph.Edges[Node][Stack[Top].NextEdge++];
                // The parent is recognised by doorway, so parallel doorways between the
                // same two nodes are never bridges.
                if (Edge.Door == Stack[Top].EnteredBy)
                {
                    continue;
                }
                if (Discovery[Edge.Node] < 0)
                {
                    Discovery[Edge.Node] = Low[Edge.Node] = Counter++;
                    Stack.push_back({Edge.Node, Edge.Door, 0});
                }
                else
                {
                    // Also met from an ancestor's side, where the other node was visited later and
                    // the minimum changes nothing.
                    Low[Node] = std::min(Low[Node], Discovery[Edge.Node]);
                }
                continue;
            }
            const FFrame Popped = Stack.back();
            Stack.pop_back();
            // The root was entered by no doorway, so there is nothing to judge and this search is
            // over.
            if (Stack.empty())
            {
                break;
            }
            const int32 Parent = Stack.back().Node;
            Low[Parent] = std::min(Low[Parent], Low[Popped.Node]);
            // Nothing below the doorway gets back to the parent or above it, so the doorway is the
            // sole connection.
            if (Discovery[Parent] < Low[Popped.Node])
            {
                Bridges.insert(Popped.EnteredBy);
            }
        }
    }
    return Bridges;
}

// Room door lists are rebuilt from scratch, so repeated calls do not pile up entries.
void FQuarnLayout::LinkDoorsToRooms()
{
    FQuarnRegionGraph Graph;
    BuildRegionGraph(Graph);

    for (FQuarnRoom& Room : Rooms)
    {
        Room.Doors.clear();
    }
    const int32 RoomCount = static_cast<int32>(Rooms.size());
    for (FQuarnDoorway& Door : Doors)
    {
        const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
        Door.RoomA = GetRoomAtCell(Door.Cell.X, Door.Cell.Y, Door.Floor);
        Door.RoomB = GetRoomAtCell(Across.X, Across.Y, Door.Floor);
        if (Door.RoomA >= 0 && Door.RoomA < RoomCount)
        {
            Rooms[Door.RoomA].Doors.push_back(Door.Id);
        }
        // A doorway with the same room on both sides is listed once.
        if (Door.RoomB >= 0 && Door.RoomB < RoomCount && Door.RoomB != Door.RoomA)
        {
            Rooms[Door.RoomB].Doors.push_back(Door.Id);
        }
    }

    for (std::size_t I = 0; I < CellTypes.size() && I < CellOwners.size(); ++I)
    {
        if (CellTypes[I] == static_cast<uint8>(EQuarnCellType::Corridor))
        {
            // Corridor owners become region numbers from 0: node 7 with 5 rooms gives 2. Stairs
            // cells keep their owner but share the numbering, so a region of stairs alone leaves a
            // gap.
            CellOwners[I] = Graph.CellNodes[I] >= 0 ? Graph.CellNodes[I] - Graph.RoomCount : -1;
        }
    }

    RebuildDoorIndex();
}
