// Layout validation and the reachability queries it rests on. Everything here only
// reads the layout and checks every index before use: scripts may validate layouts
// that were edited or restored by hand.

#include "Core/Format.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRegionGraph.h"

#include <algorithm>
#include <map>
#include <set>

// Breadth-first flood from Start over the graph's edges, skipping closed doorways. Reached gets
// one byte per node. Reached and Queue are supplied by the caller and reset here, so repeated
// floods, as in CheckSolvable, can reuse their storage.
void FQuarnRegionGraph::FloodNodes(int32 Start, const std::vector<uint8>& ClosedMask, std::vector<uint8>& Reached,
                                   std::vector<int32>& Queue) const
{
    // Edges may hold fewer lists than NodeCount says. The smaller count bounds the nodes entered,
    // while Reached still has NodeCount entries.
    const int32 Count = std::min<int32>(NodeCount, static_cast<int32>(Edges.size()));
    Reached.assign(static_cast<std::size_t>(std::max(NodeCount, 0)), 0);
    Queue.clear();
    // An invalid start reaches nothing, and Reached is already sized and zeroed. CheckSolvable
    // relies on this when it passes -1.
    if (Start < 0 || Start >= Count)
    {
        return;
    }
    Reached[Start] = 1;
    Queue.push_back(Start);
    // Queue grows while it is walked, so it is read by index; push_back may reallocate and would
    // invalidate iterators.
    for (std::size_t Head = 0; Head < Queue.size(); ++Head)
    {
        for (const FQuarnGraphEdge& Edge : Edges[Queue[Head]])
        {
            // An edge with a negative Door, or one beyond the mask, counts as open, so a mask that
            // is too short never blocks a passage.
            const bool bClosed = Edge.Door >= 0 && static_cast<std::size_t>(Edge.Door) < ClosedMask.size() &&
                                 ClosedMask[Edge.Door] != 0;
            if (Edge.Node >= 0 && Edge.Node < Count && !Reached[Edge.Node] && !bClosed)
            {
                // Marked when queued, not when visited, so a node with several edges leading to it
                // enters the queue once.
                Reached[Edge.Node] = 1;
                Queue.push_back(Edge.Node);
            }
        }
    }
}

// Convenience form of FloodNodes that takes a list of closed doorway indices and turns it into a
// mask. Duplicates in the list do no harm.
std::vector<bool> FQuarnRegionGraph::FloodRooms(int32 Start, const std::vector<int32>& ClosedDoors) const
{
    std::vector<uint8> Mask(DoorNodeA.size(), 0);
    for (int32 Door : ClosedDoors)
    {
        // Indices outside the graph's doorways are ignored.
        if (Door >= 0 && static_cast<std::size_t>(Door) < Mask.size())
        {
            Mask[Door] = 1;
        }
    }
    std::vector<uint8> Reached;
    std::vector<int32> Queue;
    FloodNodes(Start, Mask, Reached, Queue);
    return std::vector<bool>(Reached.begin(), Reached.end());
}

// Finds the doorways that carry one of the given locks, in ascending index order. With doorway
// locks {-1, 3, 5, 3} and Locks {3} the result is {1, 3}.
std::vector<int32> CollectDoorsForLocks(const FQuarnLayout& Layout, const std::vector<int32>& Locks)
{
    // Sorted as a copy, because binary_search needs ordered input and the caller's list is const.
    std::vector<int32> Sorted = Locks;
    std::sort(Sorted.begin(), Sorted.end());
    std::vector<int32> Doors;
    // Doorway indices, the numbering the region graph's edges carry; in a generated
    // layout they equal the doorways' Ids.
    for (std::size_t I = 0; I < Layout.Doors.size(); ++I)
    {
        const int32 Lock = Layout.Doors[I].LockId;
        // A negative LockId means the doorway has no lock, so it is not collected even if Locks
        // contains that number.
        if (Lock >= 0 && std::binary_search(Sorted.begin(), Sorted.end(), Lock))
        {
            Doors.push_back(static_cast<int32>(I));
        }
    }
    return Doors;
}

// Tells which rooms can be reached from the start room while the doorways of LockedLocks stay
// shut. The result has one entry per room, all false when StartRoom is no valid index.
std::vector<bool> FQuarnLayout::ReachableRooms(const std::vector<int32>& LockedLocks) const
{
    const std::size_t RoomCount = Rooms.size();
    if (StartRoom < 0 || static_cast<std::size_t>(StartRoom) >= RoomCount)
    {
        return std::vector<bool>(RoomCount, false);
    }
    FQuarnRegionGraph Graph;
    BuildRegionGraph(Graph);
    const std::vector<bool> Nodes = Graph.FloodRooms(StartRoom, CollectDoorsForLocks(*this, LockedLocks));
    // Only the first RoomCount nodes are returned. This relies on the graph having at least that
    // many nodes, with the rooms numbered first and by their index.
    return std::vector<bool>(Nodes.begin(), Nodes.begin() + static_cast<std::ptrdiff_t>(RoomCount));
}

// Plays the layout through as a key hunt: flood from the start, pick up keys in reached rooms,
// open their locks, and repeat until every lock is open or a pass finds no new key. Then it checks
// that every room is reachable with all doors open. OutText may be null and is written only on
// failure.
bool FQuarnLayout::CheckSolvable(FString* OutText) const
{
    const int32 RoomCount = static_cast<int32>(Rooms.size());
    const int32 DoorCount = static_cast<int32>(Doors.size());

    // The locked set, in order of first appearance along the doorways. Slots stay in
    // place when a lock opens, so the remaining ones keep their order.
    std::vector<int32> LockOrder;
    std::vector<uint8> LockOpen;
    std::map<int32, int32> SlotOfLock;
    // Slot of each doorway's lock in LockOrder and LockOpen, or -1 for a doorway without a lock.
    std::vector<int32> DoorSlot(static_cast<std::size_t>(DoorCount), -1);
    for (int32 I = 0; I < DoorCount; ++I)
    {
        const int32 Lock = Doors[I].LockId;
        if (Lock < 0)
        {
            continue;
        }
        // emplace leaves an existing entry alone and returns it, so doorways sharing a lock share
        // a slot: locks 7, 4, 7 get slots 0, 1, 0.
        const auto [It, bNew] = SlotOfLock.emplace(Lock, static_cast<int32>(LockOrder.size()));
        if (bNew)
        {
            LockOrder.push_back(Lock);
            LockOpen.push_back(0);
        }
        DoorSlot[I] = It->second;
    }
    int32 Remaining = static_cast<int32>(LockOrder.size());

    // One graph for every pass: only the closed doorways change between floods.
    FQuarnRegionGraph Graph;
    BuildRegionGraph(Graph);
    const int32 Start = StartRoom >= 0 && StartRoom < RoomCount ? StartRoom : -1;
    std::vector<uint8> Closed(static_cast<std::size_t>(DoorCount), 0);
    std::vector<uint8> Reached;
    std::vector<int32> Queue;
    std::set<int32> Collected;

    // Each pass opens the locks whose keys lie in reached rooms; a pass that collects
    // nothing new changes nothing, so the passes end.
    while (RoomCount > 0 && Remaining > 0)
    {
        for (int32 I = 0; I < DoorCount; ++I)
        {
            Closed[I] = DoorSlot[I] >= 0 && !LockOpen[DoorSlot[I]];
        }
        Graph.FloodNodes(Start, Closed, Reached, Queue);
        bool bCollected = false;
        for (int32 R = 0; R < RoomCount; ++R)
        {
            const int32 Key = Rooms[R].KeyId;
            // The order of these tests matters. insert must run last, or a key in an unreached
            // room would be recorded as collected and ignored once the room is reached.
            if (!Reached[R] || Key < 0 || !Collected.insert(Key).second)
            {
                continue;
            }
            bCollected = true;
            // A key that fits no doorway still counts as collected. It opens nothing and costs at
            // most another pass.
            if (const auto It = SlotOfLock.find(Key); It != SlotOfLock.end() && !LockOpen[It->second])
            {
                LockOpen[It->second] = 1;
                --Remaining;
            }
        }
        if (!bCollected)
        {
            // Without a new key the next flood would be identical, so the remaining locks can't be
            // opened.
            break;
        }
    }

    if (Remaining > 0)
    {
        int32 First = -1;
        // Reports the earliest lock along the doorways that is still shut, which keeps the message
        // the same for the same layout.
        for (std::size_t Slot = 0; Slot < LockOrder.size() && First < 0; ++Slot)
        {
            First = LockOpen[Slot] ? -1 : LockOrder[Slot];
        }
        if (OutText)
        {
            *OutText = Printf("%d locked door(s) whose key can't be reached before the door (lock %d first)", Remaining,
                              First);
        }
        return false;
    }

    // Opening every lock does not prove the layout connected, since a room may have no path at
    // all. An invalid start room also ends here, with room 0 reported.
    std::fill(Closed.begin(), Closed.end(), 0);
    Graph.FloodNodes(Start, Closed, Reached, Queue);
    for (int32 R = 0; R < RoomCount; ++R)
    {
        if (!Reached[R])
        {
            if (OutText)
            {
                *OutText = Printf("room %d can't be reached from the start room", R);
            }
            return false;
        }
    }
    return true;
}

// Appends a message for each problem found and goes on, except after a grid mismatch. The result
// is whether Errors is empty, so the caller should pass an empty vector: older entries also make
// it false.
bool FQuarnLayout::Validate(std::vector<FString>& Errors) const
{
    const auto Fail = [&Errors](FString Text) { Errors.push_back(std::move(Text)); };

    // Grid. A negative extent is no grid, whatever the product of the three says.
    const int64 Width = GridSize.X;
    const int64 Height = GridSize.Y;
    const int64 FloorCount = Floors;
    bool bGridOk = Width >= 0 && Height >= 0 && FloorCount >= 0;
    int64 CellCount = 0;
    if (bGridOk)
    {
        const int64 Plane = Width * Height; // below 2^62
        // Tests by division whether Plane * FloorCount fits in 64 bits before multiplying. The
        // Plane == 0 test comes first to avoid dividing by zero.
        bGridOk = Plane == 0 || FloorCount <= INT64_MAX / Plane;
        CellCount = bGridOk ? Plane * FloorCount : 0;
    }
    if (!bGridOk || static_cast<uint64>(CellCount) != CellTypes.size() ||
        static_cast<uint64>(CellCount) != CellOwners.size())
    {
        // Returns at once, because the checks below index both arrays and Cover with the same cell
        // index.
        Fail("cell arrays don't match the grid size");
        return false;
    }

    // Rooms. Floors of a span that lie below or above the grid are each reported like
    // one floor outside it (every cell once), so that a wild FloorSpan cannot make the
    // check run, or report, billions of times.
    std::vector<int32> Cover(static_cast<std::size_t>(CellCount), 0);
    for (const FQuarnRoom& Room : Rooms)
    {
        const int64 First = Room.Floor;
        // The span includes both ends: Floor 2 with FloorSpan 3 covers floors 2 to 4. The sum is
        // done in 64 bits so that extreme values can't overflow.
        const int64 Last = First + static_cast<int64>(Room.FloorSpan) - 1;
        if (Last < First)
        {
            continue;
        }
        const auto ReportAllOutside = [&] {
            for (std::size_t C = 0; C < Room.Cells.size(); ++C)
            {
                Fail(Printf("room %d has a cell outside the grid", Room.Id));
            }
        };
        if (First < 0)
        {
            ReportAllOutside();
        }
        // Visits only the floors inside the grid. With Floor -1, FloorSpan 3 and two grid floors,
        // it visits floors 0 and 1, and the part below was reported once above.
        for (int64 F = std::max<int64>(First, 0); F <= std::min<int64>(Last, FloorCount - 1); ++F)
        {
            const int32 Floor = static_cast<int32>(F);
            for (const FIntPoint& Cell : Room.Cells)
            {
                const int32 Index = GetCellIndex(Cell.X, Cell.Y, Floor);
                if (Index < 0)
                {
                    Fail(Printf("room %d has a cell outside the grid", Room.Id));
                    continue;
                }
                // Cover counts claims per grid cell, so a cell listed twice in one room is
                // reported as well as two rooms sharing one.
                if (++Cover[Index] > 1)
                {
                    Fail(Printf("rooms overlap at %d,%d floor %d", Cell.X, Cell.Y, Floor));
                }
                if (CellTypes[Index] != static_cast<uint8>(EQuarnCellType::Room) || CellOwners[Index] != Room.Id)
                {
                    Fail(Printf("room %d cell %d,%d not marked in the grid", Room.Id, Cell.X, Cell.Y));
                }
            }
        }
        if (Last >= FloorCount)
        {
            ReportAllOutside();
        }
    }

    // Coverage.
    for (std::size_t I = 0; I < CellTypes.size(); ++I)
    {
        if (CellTypes[I] == static_cast<uint8>(EQuarnCellType::Room) && Cover[I] != 1)
        {
            Fail("a room cell in the grid belongs to no room");
            // One message is enough; a damaged grid could otherwise add one per cell.
            break;
        }
    }

    // Doorways. A side that is no direction has no cell across it.
    const auto Passable = [](EQuarnCellType Type) {
        return Type != EQuarnCellType::Empty && Type != EQuarnCellType::Shaft;
    };
    for (const FQuarnDoorway& Door : Doors)
    {
        const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
        // The side is tested explicitly because DirectionStep gives (0, 0) for an invalid byte.
        // Across would then be the door's own cell and could pass.
        if (!IsValidDirection(Door.Side) || !Passable(GetCellType(Door.Cell.X, Door.Cell.Y, Door.Floor)) ||
            !Passable(GetCellType(Across.X, Across.Y, Door.Floor)))
        {
            Fail(Printf("door %d does not join two walkable cells", Door.Id));
        }
    }

    // Stairs: entry, two stair cells, two shafts above them and the landing.
    for (std::size_t I = 0; I < Stairs.size(); ++I)
    {
        const FQuarnStairs& S = Stairs[I];
        const FIntPoint D = DirectionStep(S.Direction);
        const int32 F = S.Floor;
        const bool bUpperInGrid = static_cast<int64>(F) + 1 < FloorCount;
        const auto TypeIs = [this](FIntPoint Cell, int32 Floor, EQuarnCellType Type) {
            return GetCellType(Cell.X, Cell.Y, Floor) == Type;
        };
        // For stairs at (5,5) on floor 0 facing PosX: corridor at (4,5), stairs at (5,5) and
        // (6,5), then on floor 1 shafts at (5,5) and (6,5) and corridor at (7,5). The first stair
        // cell's owner must be this entry's index in Stairs. bUpperInGrid stands before the F + 1
        // terms so that F + 1 can't overflow.
        const bool bAligned =
            IsValidDirection(S.Direction) && TypeIs(S.Cell - D, F, EQuarnCellType::Corridor) &&
            TypeIs(S.Cell, F, EQuarnCellType::Stairs) && static_cast<int64>(GetCellOwner(S.Cell.X, S.Cell.Y, F)) ==
                                                             static_cast<int64>(I) &&
            TypeIs(S.Cell + D, F, EQuarnCellType::Stairs) && bUpperInGrid &&
            TypeIs(S.Cell, F + 1, EQuarnCellType::Shaft) && TypeIs(S.Cell + D, F + 1, EQuarnCellType::Shaft) &&
            TypeIs(S.Cell + D * 2, F + 1, EQuarnCellType::Corridor);
        if (!bAligned)
        {
            Fail(Printf("stairs %d are not aligned (entry, two stair cells, shaft and landing)", static_cast<int32>(I)));
        }
    }

    // Start, boss and solvability.
    if (!Rooms.empty())
    {
        const int64 RoomCount = static_cast<int64>(Rooms.size());
        // A layout without rooms needs neither start nor boss. CheckSolvable runs only once both
        // indices are valid.
        if (StartRoom < 0 || StartRoom >= RoomCount || BossRoom < 0 || BossRoom >= RoomCount)
        {
            Fail("no start or boss room");
        }
        else if (FString Reason; !CheckSolvable(&Reason))
        {
            Fail(std::move(Reason));
        }
    }
    return Errors.empty();
}
