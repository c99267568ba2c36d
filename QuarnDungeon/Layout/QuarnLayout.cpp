/*
 * Answers queries about the cell grid: what a cell holds, whether a walker can cross to a
 * neighbour, and what stands on an edge. Cell queries go through GetCellIndex, which returns -1
 * outside the grid, so neighbours of rim cells can be probed freely. Doorways are found by an edge
 * key, in the hash map while it counts as current and otherwise by scanning Doors. Stepping and
 * edge classification build on both lookups. Call RebuildDoorIndex after changing Doors or
 * GridSize, because an edit that keeps the number of doorways does not show in the size check.
 */
#include "Layout/QuarnLayout.h"

int32 FQuarnLayout::GetCellIndex(int32 X, int32 Y, int32 Floor) const
{
    if (X < 0 || Y < 0 || Floor < 0 || X >= GridSize.X || Y >= GridSize.Y || Floor >= Floors)
    {
        return -1;
    }
    // Inside the grid the index is below GridSize.X * GridSize.Y * Floors. An absurd
    // grid gives -1 rather than overflowing even 64 bits (Row is below 2^62, and
    // GridSize.X > X >= 0).
    const int64 Row = static_cast<int64>(Y) + static_cast<int64>(Floor) * GridSize.Y;
    // The division tests for overflow without computing the product. With GridSize.X = 10 and X =
    // 3 the limit is 214748364: that row gives index 2147483643, the next one would pass
    // INT32_MAX.
    if (Row > (INT32_MAX - static_cast<int64>(X)) / GridSize.X)
    {
        return -1;
    }
    // X runs fastest, then Y, then Floor. In a 10 x 8 grid, (3, 2) on floor 1 has Row 2 + 8 = 10
    // and index 103.
    return static_cast<int32>(X + GridSize.X * Row);
}

EQuarnCellType FQuarnLayout::GetCellType(int32 X, int32 Y, int32 Floor) const
{
    const int32 Index = GetCellIndex(X, Y, Floor);
    // An index inside the grid can still lie past the end of CellTypes when the array is shorter
    // than the grid, so both are checked before the byte is read and cast.
    if (Index < 0 || static_cast<std::size_t>(Index) >= CellTypes.size() || !IsValidCellType(CellTypes[Index]))
    {
        return EQuarnCellType::Empty;
    }
    return static_cast<EQuarnCellType>(CellTypes[Index]);
}

int32 FQuarnLayout::GetCellOwner(int32 X, int32 Y, int32 Floor) const
{
    const int32 Index = GetCellIndex(X, Y, Floor);
    if (Index < 0 || static_cast<std::size_t>(Index) >= CellOwners.size())
    {
        return -1;
    }
    return CellOwners[Index];
}

int32 FQuarnLayout::GetRoomAtCell(int32 X, int32 Y, int32 Floor) const
{
    // The type is tested first because an owner is a room index only in room cells; in corridor
    // cells it numbers a region, in stairs and shaft cells it indexes Stairs.
    return GetCellType(X, Y, Floor) == EQuarnCellType::Room ? GetCellOwner(X, Y, Floor) : -1;
}

bool FQuarnLayout::IsWalkable(int32 X, int32 Y, int32 Floor) const
{
    switch (GetCellType(X, Y, Floor))
    {
    case EQuarnCellType::Corridor:
    case EQuarnCellType::Stairs:
    case EQuarnCellType::Shaft:
        return true;
    case EQuarnCellType::Room:
    {
        // Template rooms bring their own floors and walls; the grid does not walk them.
        const int32 Owner = GetCellOwner(X, Y, Floor);
        // A room cell whose owner is no valid room index counts as walkable, just like one of a
        // kit room.
        return Owner < 0 || static_cast<std::size_t>(Owner) >= Rooms.size() || Rooms[Owner].TemplateIndex < 0;
    }
    case EQuarnCellType::Empty:
        break;
    }
    return false;
}

namespace
{
// Stairs cell `StairsCell` owned by stairs `S` on `Floor` joins corridor cell
// `CorridorCell` only at the stairs' entry.
bool IsStairsEntry(const FQuarnStairs& S, int32 Floor, FIntPoint StairsCell, FIntPoint CorridorCell)
{
    const FIntPoint D = DirectionStep(S.Direction);
    // For stairs at (5, 5) with step (1, 0) the one accepted pair is stairs cell (5, 5) with
    // corridor cell (4, 5); the sides and the second stairs cell stay closed.
    return Floor == S.Floor && StairsCell == S.Cell && CorridorCell == S.Cell - D;
}

// Shaft cell `ShaftCell` joins corridor cell `CorridorCell` only at the landing.
bool IsShaftLanding(const FQuarnStairs& S, int32 Floor, FIntPoint ShaftCell, FIntPoint CorridorCell)
{
    const FIntPoint D = DirectionStep(S.Direction);
    // With the same stairs the landing joins shaft cell (6, 5) to corridor cell (7, 5), one floor
    // up. The floor is widened so that adding 1 cannot overflow.
    return static_cast<int64>(Floor) == static_cast<int64>(S.Floor) + 1 && ShaftCell == S.Cell + D &&
           CorridorCell == S.Cell + D * 2;
}
} // namespace

bool FQuarnLayout::CanStep(int32 X, int32 Y, int32 Floor, EQuarnDirection Direction) const
{
    return CanStepUsing(CurrentDoorIndex(), X, Y, Floor, Direction);
}

bool FQuarnLayout::CanStepUsing(const FDoorIndex* Index, int32 X, int32 Y, int32 Floor, EQuarnDirection Direction) const
{
    if (!IsValidDirection(Direction))
    {
        return false;
    }
    const FIntPoint Here(X, Y);
    const FIntPoint There = Here + DirectionStep(Direction);
    if (GetCellIndex(X, Y, Floor) < 0 || GetCellIndex(There.X, There.Y, Floor) < 0)
    {
        return false;
    }
    const EQuarnCellType A = GetCellType(X, Y, Floor);
    const EQuarnCellType B = GetCellType(There.X, There.Y, Floor);
    if (A == EQuarnCellType::Empty || B == EQuarnCellType::Empty)
    {
        return false;
    }
    // A doorway closes its edge here whether or not it has a lock, and even between two cells that
    // would otherwise join. Callers that walk through doorways must look them up separately.
    if (FindDoorUsing(Index, X, Y, Floor, Direction) >= 0)
    {
        return false;
    }

    const int32 OwnerA = GetCellOwner(X, Y, Floor);
    const int32 OwnerB = GetCellOwner(There.X, There.Y, Floor);
    const auto StairsOf = [this](int32 Owner) -> const FQuarnStairs* {
        // An owner that indexes no stairs gives null, and the cases below then treat the edge as
        // closed.
        return Owner >= 0 && static_cast<std::size_t>(Owner) < Stairs.size() ? &Stairs[Owner] : nullptr;
    };

    if (A == B)
    {
        // Corridors join freely; rooms, stairs and shafts only within one owner.
        return A == EQuarnCellType::Corridor || OwnerA == OwnerB;
    }
    if (A == EQuarnCellType::Stairs && B == EQuarnCellType::Corridor)
    {
        const FQuarnStairs* S = StairsOf(OwnerA);
        return S && IsStairsEntry(*S, Floor, Here, There);
    }
    if (A == EQuarnCellType::Corridor && B == EQuarnCellType::Stairs)
    {
        // The cells are swapped so that the stairs cell comes first, as the helper expects. This
        // keeps the step open in both directions or in neither.
        const FQuarnStairs* S = StairsOf(OwnerB);
        return S && IsStairsEntry(*S, Floor, There, Here);
    }
    if (A == EQuarnCellType::Shaft && B == EQuarnCellType::Corridor)
    {
        const FQuarnStairs* S = StairsOf(OwnerA);
        return S && IsShaftLanding(*S, Floor, Here, There);
    }
    if (A == EQuarnCellType::Corridor && B == EQuarnCellType::Shaft)
    {
        const FQuarnStairs* S = StairsOf(OwnerB);
        return S && IsShaftLanding(*S, Floor, There, Here);
    }
    // A room and a corridor meet only through a doorway; rooms never join stairs or
    // shafts directly.
    return false;
}

// An edge is keyed by the cell on its lower side plus an axis bit, so NegX of (4, 2) becomes PosX
// of (3, 2). In a 10 x 8 grid on floor 0 both give Row 3, Edge 3 * 12 + 4 = 40 and key 80; PosY of
// (3, 2) gives 81. Adding 1 lifts the -1 of the outer rim to 0, and the strides of size + 2 keep
// rows and floors apart.
int64 FQuarnLayout::MakeDoorKey(int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const
{
    int64 KX = X;
    int64 KY = Y;
    int64 Axis = 0;
    switch (Side)
    {
    case EQuarnDirection::PosX: break;
    case EQuarnDirection::PosY: Axis = 1; break;
    case EQuarnDirection::NegX: KX -= 1; break;
    case EQuarnDirection::NegY: KY -= 1; Axis = 1; break;
    default: return -1;
    }
    // Wrapping unsigned arithmetic: any input gives a defined key; inside the grid the
    // result equals the signed formula.
    const uint64 Row = static_cast<uint64>(static_cast<int64>(GridSize.Y) + 2) * static_cast<uint64>(static_cast<int64>(Floor)) +
                       static_cast<uint64>(KY + 1);
    const uint64 Edge = Row * static_cast<uint64>(static_cast<int64>(GridSize.X) + 2) + static_cast<uint64>(KX + 1);
    return static_cast<int64>(Edge * 2 + static_cast<uint64>(Axis));
}

int32 FQuarnLayout::FindDoorAt(int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const
{
    return FindDoorUsing(CurrentDoorIndex(), X, Y, Floor, Side);
}

const FQuarnLayout::FDoorIndex* FQuarnLayout::CurrentDoorIndex() const
{
    // Doorways that share an edge, or whose Side is no direction, leave the map smaller than
    // Doors. Three doorways with two on one edge give size 2, so lookups keep scanning even after
    // a rebuild.
    return bDoorMapValid && DoorMap.size() == Doors.size() ? &DoorMap : nullptr;
}

int32 FQuarnLayout::FindDoorUsing(const FDoorIndex* Index, int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const
{
    if (!IsValidDirection(Side))
    {
        return -1;
    }
    const int64 Key = MakeDoorKey(X, Y, Floor, Side);
    if (Index)
    {
        const auto It = Index->find(Key);
        return It != Index->end() ? It->second : -1;
    }
    // No current index: scan from the end, since a later doorway on the same edge
    // replaces an earlier one in the index.
    for (std::size_t I = Doors.size(); I-- > 0;)
    {
        const FQuarnDoorway& Door = Doors[I];
        if (IsValidDirection(Door.Side) && MakeDoorKey(Door.Cell.X, Door.Cell.Y, Door.Floor, Door.Side) == Key)
        {
            return Door.Id;
        }
    }
    return -1;
}

EQuarnEdge FQuarnLayout::ClassifyEdge(int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const
{
    if (!IsValidDirection(Side))
    {
        return EQuarnEdge::Open;
    }
    const FIntPoint There = FIntPoint(X, Y) + DirectionStep(Side);
    const bool bHereWalkable = IsWalkable(X, Y, Floor);
    const bool bThereWalkable = IsWalkable(There.X, There.Y, Floor);
    // This comes before the doorway test, so an edge between two cells that are not walkable is
    // Open even if a doorway stands there.
    if (!bHereWalkable && !bThereWalkable)
    {
        return EQuarnEdge::Open;
    }
    // Must precede the wall test: CanStep is false on a doorway's edge, which would turn it into a
    // wall.
    if (FindDoorAt(X, Y, Floor, Side) >= 0)
    {
        return EQuarnEdge::Doorway;
    }
    if (bHereWalkable != bThereWalkable || !CanStep(X, Y, Floor, Side))
    {
        return EQuarnEdge::Wall;
    }
    return EQuarnEdge::Open;
}

FQuarnLayout::FDoorIndex FQuarnLayout::MakeDoorIndex() const
{
    FDoorIndex Index;
    Index.reserve(Doors.size());
    for (const FQuarnDoorway& Door : Doors)
    {
        if (IsValidDirection(Door.Side))
        {
            // Assignment rather than insertion lets the later doorway on an edge win, matching the
            // backward scan in FindDoorUsing.
            Index[MakeDoorKey(Door.Cell.X, Door.Cell.Y, Door.Floor, Door.Side)] = Door.Id;
        }
    }
    return Index;
}

// Replaces the map that running lookups may be reading through a pointer, so no query may run at
// the same time.
void FQuarnLayout::RebuildDoorIndex()
{
    DoorMap = MakeDoorIndex();
    bDoorMapValid = true;
}
