// Kit stairs: placing the stairs up from a floor, and joining their entries and
// landings to rooms with corridors.

#include "Core/Format.h"
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnKitUtil.h"

#include <algorithm>

namespace
{
bool IsInner(const FQuarnLayout& Layout, FIntPoint C)
{
    return C.X >= 1 && C.Y >= 1 && C.X <= Layout.GridSize.X - 2 && C.Y <= Layout.GridSize.Y - 2;
}

// Empty on Floor with no stairs or shaft cell within one step, diagonals included.
bool IsClearCell(const FQuarnLayout& Layout, FIntPoint C, int32 Floor)
{
    return Layout.GetCellType(C.X, C.Y, Floor) == EQuarnCellType::Empty &&
           !QuarnKit::NearStairsOrShaft(Layout, C.X, C.Y, Floor);
}

// Distance from a cell to a room's rectangle along one axis.
int32 AxisGap(int32 V, int32 Min, int32 Max)
{
    if (V < Min)
    {
        return Min - V;
    }
    return V >= Max ? V - Max + 1 : 0;
}

int32 RoomNeighbours(const FQuarnLayout& Layout, FIntPoint C, int32 Floor)
{
    int32 Count = 0;
    for (EQuarnDirection Dir : QuarnDirections)
    {
        const FIntPoint N = C + DirectionStep(Dir);
        Count += Layout.GetCellType(N.X, N.Y, Floor) == EQuarnCellType::Room ? 1 : 0;
    }
    return Count;
}

void SetCell(FQuarnLayout& Layout, FIntPoint C, int32 Floor, EQuarnCellType Type, int32 Owner)
{
    const int32 Index = Layout.GetCellIndex(C.X, C.Y, Floor);
    if (Index >= 0 && static_cast<std::size_t>(Index) < Layout.CellTypes.size())
    {
        Layout.CellTypes[Index] = static_cast<uint8>(Type);
        Layout.CellOwners[Index] = Owner;
    }
}
} // namespace

bool FQuarnGenContext::PlaceStairs(int32 Floor, const std::vector<int32>& FloorRooms, std::vector<int32>& StairsRooms)
{
    const int32 RoomCount = static_cast<int32>(Layout.Rooms.size());
    if (FloorRooms.empty() || static_cast<int64>(Floor) + 1 >= Layout.Floors)
    {
        return false;
    }
    for (int32 Id : FloorRooms)
    {
        if (Id < 0 || Id >= RoomCount)
        {
            return false;
        }
    }
    const int32 Upper = Floor + 1;

    // 1. Where the player arrives, in doubled cells: the first room's centre, or the
    // landing of the last stairs arriving on this floor.
    FIntPoint Arrival = QuarnKit::DoubledCentre(Layout.Rooms[FloorRooms[0]]);
    for (const FQuarnStairs& S : Layout.Stairs)
    {
        if (static_cast<int64>(S.Floor) + 1 == Floor)
        {
            Arrival = (S.Cell + DirectionStep(S.Direction) * 2) * 2;
        }
    }

    // 2. Rooms farthest from there first, ties to the lower id.
    std::vector<std::pair<int64, int32>> Keyed;
    for (int32 Id : FloorRooms)
    {
        Keyed.emplace_back(-QuarnKit::Manhattan(QuarnKit::DoubledCentre(Layout.Rooms[Id]), Arrival), Id);
    }
    std::sort(Keyed.begin(), Keyed.end());
    std::vector<int32> Order;
    for (const auto& K : Keyed)
    {
        Order.push_back(K.second);
    }

    // 3. The stairs go near one of the farthest third.
    const int32 Pick = std::max<int32>(1, static_cast<int32>(Order.size() / 3));

    // 4. Each stairs.
    if (Settings.StairsPerFloor < 1)
    {
        return true;
    }
    const std::size_t FirstStairsRoom = StairsRooms.size();
    const auto Taken = [&](int32 Id) {
        return std::find(StairsRooms.begin() + static_cast<std::ptrdiff_t>(FirstStairsRoom), StairsRooms.end(), Id) !=
               StairsRooms.end();
    };
    for (int32 K = 0; K < Settings.StairsPerFloor; ++K)
    {
        // 4.1 The room; one already given stairs by this call yields to the farthest
        // free one.
        int32 Room = Order[Random.NextBelow(Pick)];
        if (Taken(Room))
        {
            const auto Free = std::find_if(Order.begin(), Order.end(), [&](int32 Id) { return !Taken(Id); });
            if (Free != Order.end())
            {
                Room = *Free;
            }
        }
        const FQuarnRoom& R = Layout.Rooms[Room];

        // 4.2 All 600 tries run; the first spot with the least score is kept.
        int32 BestScore = INT32_MAX;
        FIntPoint BestCell;
        EQuarnDirection BestDirection = EQuarnDirection::PosX;
        for (int32 Try = 0; Try < 600; ++Try)
        {
            // 4.2.1 Direction.
            const EQuarnDirection Dir = static_cast<EQuarnDirection>(Random.Next() % 4);
            // 4.2.2 / 4.2.3 First cell: near the room, then anywhere inside the ring.
            int32 X;
            int32 Y;
            if (Try < 400)
            {
                Y = QuarnKit::DrawBetween(Random, R.Min.Y - 4, R.Max.Y + 3);
                X = QuarnKit::DrawBetween(Random, R.Min.X - 4, R.Max.X + 3);
            }
            else
            {
                Y = 1 + static_cast<int32>(Random.NextBelow(Layout.GridSize.Y - 2));
                X = 1 + static_cast<int32>(Random.NextBelow(Layout.GridSize.X - 2));
            }
            const FIntPoint D = DirectionStep(Dir);
            const FIntPoint S(X, Y);
            const FIntPoint E = S - D;
            const FIntPoint S2 = S + D;
            const FIntPoint L = S + D * 2;
            // Entry and stairs free on this floor, shafts and landing free above.
            if (!IsInner(Layout, E) || !IsClearCell(Layout, E, Floor) || !IsInner(Layout, S) ||
                !IsClearCell(Layout, S, Floor) || !IsInner(Layout, S2) || !IsClearCell(Layout, S2, Floor))
            {
                continue;
            }
            if (!IsClearCell(Layout, S, Upper) || !IsClearCell(Layout, S2, Upper))
            {
                continue;
            }
            if (!IsInner(Layout, L) || !IsClearCell(Layout, L, Upper))
            {
                continue;
            }
            // Score: the entry's distance to the room, and rooms pressing on the stairs.
            const int32 Score = 10 * (AxisGap(E.X, R.Min.X, R.Max.X) + AxisGap(E.Y, R.Min.Y, R.Max.Y)) +
                                3 * RoomNeighbours(Layout, S, Floor) + 3 * RoomNeighbours(Layout, S2, Floor);
            if (Score < BestScore)
            {
                BestScore = Score;
                BestCell = S;
                BestDirection = Dir;
            }
        }

        // 4.3 No spot: the stairs placed so far stay.
        if (BestScore == INT32_MAX)
        {
            FailureText = Printf("no space for stairs from floor %d to %d (increase Area Size)", Floor, Upper);
            return false;
        }

        // 4.4 The stairs and its six cells.
        const int32 Index = static_cast<int32>(Layout.Stairs.size());
        Layout.Stairs.push_back({Floor, BestCell, BestDirection});
        const FIntPoint D = DirectionStep(BestDirection);
        SetCell(Layout, BestCell - D, Floor, EQuarnCellType::Corridor, -1);
        SetCell(Layout, BestCell, Floor, EQuarnCellType::Stairs, Index);
        SetCell(Layout, BestCell + D, Floor, EQuarnCellType::Stairs, Index);
        SetCell(Layout, BestCell, Upper, EQuarnCellType::Shaft, Index);
        SetCell(Layout, BestCell + D, Upper, EQuarnCellType::Shaft, Index);
        SetCell(Layout, BestCell + D * 2, Upper, EQuarnCellType::Corridor, -1);
        StairsRooms.push_back(Room);
    }

    // 5. Every stairs placed.
    return true;
}

bool FQuarnGenContext::JoinStairs(int32 Floor, const std::vector<int32>& FloorRooms,
                                  const std::vector<int32>& StairsRooms, bool bCaves)
{
    const int32 RoomCount = static_cast<int32>(Layout.Rooms.size());
    std::vector<int32> Rooms;
    for (int32 Id : FloorRooms)
    {
        if (Id >= 0 && Id < RoomCount)
        {
            Rooms.push_back(Id);
        }
    }

    // A corridor from one of the six nearest rooms (a preferred room first) to Target,
    // which is already a corridor cell: no doorway is made at that end.
    const auto JoinNearest = [&](FIntPoint Target, int32 Preferred) {
        const FIntPoint Doubled = Target * 2;
        const std::vector<int32> Nearest = QuarnKit::NearestIds(Rooms, 6, [&](int32 Id) -> int64 {
            return Id == Preferred ? -1 : QuarnKit::Manhattan(QuarnKit::DoubledCentre(Layout.Rooms[Id]), Doubled);
        });
        for (int32 Id : Nearest)
        {
            if (RouteCorridor(Floor, Id, -1, Target, bCaves))
            {
                return true;
            }
        }
        return false;
    };

    // Stairs are stored floor by floor, so those arriving here come before those
    // leaving.
    std::size_t Leaving = 0;
    for (std::size_t I = 0; I < Layout.Stairs.size(); ++I)
    {
        const FQuarnStairs S = Layout.Stairs[I];
        const FIntPoint D = DirectionStep(S.Direction);
        // 1. A stairs arriving: its landing.
        if (static_cast<int64>(S.Floor) + 1 == Floor)
        {
            if (!JoinNearest(S.Cell + D * 2, -1))
            {
                FailureText = Printf("floor %d: the stair landing could not be joined to a room", Floor);
                return false;
            }
        }
        // 2. A stairs leaving: its entry, from the room it was placed for when it can.
        else if (S.Floor == Floor)
        {
            const int32 Preferred = Leaving < StairsRooms.size() ? StairsRooms[Leaving] : -1;
            ++Leaving;
            if (!JoinNearest(S.Cell - D, Preferred))
            {
                FailureText = Printf("floor %d: the stairs could not be joined to a room", Floor);
                return false;
            }
        }
    }
    return true;
}
