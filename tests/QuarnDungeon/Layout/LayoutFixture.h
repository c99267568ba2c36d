#pragma once

// Small layouts drawn as text, for tests. One string per floor, rows from Y = 0 down:
//   '.' empty, '#' corridor, '0'-'9' a cell of that room.
// Rooms get their cells in row-major order and their bounds from them. Stairs and
// doorways are added with their own calls, which write the cells they occupy.

#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRegionGraph.h"

#include <deque>

#include <algorithm>
#include <string>
#include <vector>

class FLayoutSketch
{
public:
    explicit FLayoutSketch(const std::vector<std::vector<std::string>>& Floors)
    {
        const int32 H = static_cast<int32>(Floors.at(0).size());
        const int32 W = static_cast<int32>(Floors.at(0).at(0).size());
        Layout.GridSize = {W, H};
        Layout.Floors = static_cast<int32>(Floors.size());
        Layout.CellTypes.assign(static_cast<std::size_t>(W * H) * Floors.size(), 0);
        Layout.CellOwners.assign(Layout.CellTypes.size(), -1);
        int32 MaxRoom = -1;
        for (int32 F = 0; F < Layout.Floors; ++F)
            for (int32 Y = 0; Y < H; ++Y)
                for (int32 X = 0; X < W; ++X)
                {
                    const char C = Floors[F][Y][X];
                    if (C >= '0' && C <= '9')
                        MaxRoom = std::max(MaxRoom, C - '0');
                }
        Layout.Rooms.resize(static_cast<std::size_t>(MaxRoom + 1));
        for (int32 R = 0; R <= MaxRoom; ++R)
        {
            Layout.Rooms[R].Id = R;
            Layout.Rooms[R].Min = {INT32_MAX, INT32_MAX};
            Layout.Rooms[R].Max = {INT32_MIN, INT32_MIN};
        }
        for (int32 F = 0; F < Layout.Floors; ++F)
            for (int32 Y = 0; Y < H; ++Y)
                for (int32 X = 0; X < W; ++X)
                {
                    const char C = Floors[F][Y][X];
                    const int32 I = Layout.GetCellIndex(X, Y, F);
                    if (C == '#')
                    {
                        Layout.CellTypes[I] = static_cast<uint8>(EQuarnCellType::Corridor);
                    }
                    else if (C >= '0' && C <= '9')
                    {
                        FQuarnRoom& Room = Layout.Rooms[C - '0'];
                        Room.Floor = F;
                        Room.Cells.push_back({X, Y});
                        Room.Min = {std::min(Room.Min.X, X), std::min(Room.Min.Y, Y)};
                        Room.Max = {std::max(Room.Max.X, X + 1), std::max(Room.Max.Y, Y + 1)};
                        Layout.CellTypes[I] = static_cast<uint8>(EQuarnCellType::Room);
                        Layout.CellOwners[I] = C - '0';
                    }
                }
    }

    // Stairs climbing from (Cell, Floor) along Direction: two stairs cells, two shafts
    // above them, the entry and landing corridors.
    static FLayoutSketch Floors(const std::vector<std::vector<std::string>>& Rows) { return FLayoutSketch(Rows); }

    FLayoutSketch& Stairs(int32 Floor, FIntPoint Cell, EQuarnDirection Direction)
    {
        const int32 Index = static_cast<int32>(Layout.Stairs.size());
        Layout.Stairs.push_back({Floor, Cell, Direction});
        const FIntPoint D = DirectionStep(Direction);
        Set(Cell - D, Floor, EQuarnCellType::Corridor, -1);
        Set(Cell, Floor, EQuarnCellType::Stairs, Index);
        Set(Cell + D, Floor, EQuarnCellType::Stairs, Index);
        Set(Cell, Floor + 1, EQuarnCellType::Shaft, Index);
        Set(Cell + D, Floor + 1, EQuarnCellType::Shaft, Index);
        Set(Cell + D * 2, Floor + 1, EQuarnCellType::Corridor, -1);
        return *this;
    }

    FLayoutSketch& Door(int32 Floor, FIntPoint Cell, EQuarnDirection Side, int32 LockId = -1)
    {
        FQuarnDoorway Doorway;
        Doorway.Id = static_cast<int32>(Layout.Doors.size());
        Doorway.Floor = Floor;
        Doorway.Cell = Cell;
        Doorway.Side = Side;
        Doorway.LockId = LockId;
        Layout.Doors.push_back(Doorway);
        return *this;
    }

    // A doorway on every edge between a room cell and a corridor cell, or between
    // cells of two different rooms, in cell order, each on its cell's PosX or PosY side.
    FLayoutSketch& AutoDoors()
    {
        for (int32 F = 0; F < Layout.Floors; ++F)
            for (int32 Y = 0; Y < Layout.GridSize.Y; ++Y)
                for (int32 X = 0; X < Layout.GridSize.X; ++X)
                    for (EQuarnDirection Side : {EQuarnDirection::PosX, EQuarnDirection::PosY})
                    {
                        const FIntPoint N = FIntPoint(X, Y) + DirectionStep(Side);
                        const EQuarnCellType A = Layout.GetCellType(X, Y, F);
                        const EQuarnCellType B = Layout.GetCellType(N.X, N.Y, F);
                        const bool bRoomCorridor = (A == EQuarnCellType::Room && B == EQuarnCellType::Corridor) ||
                                                   (A == EQuarnCellType::Corridor && B == EQuarnCellType::Room);
                        const bool bTwoRooms = A == EQuarnCellType::Room && B == EQuarnCellType::Room &&
                                               Layout.GetCellOwner(X, Y, F) != Layout.GetCellOwner(N.X, N.Y, F);
                        if (bRoomCorridor || bTwoRooms)
                        {
                            Door(F, {X, Y}, Side);
                        }
                    }
        return *this;
    }

    // Marks room R as a template room with its own type.
    FLayoutSketch& Template(int32 R, const char* Type)
    {
        Layout.Rooms.at(R).TemplateIndex = 0;
        Layout.Rooms.at(R).RoomType = FName(Type);
        return *this;
    }

    FQuarnLayout Build() const { return Layout; }

    FQuarnLayout Layout;

private:
    void Set(FIntPoint Cell, int32 Floor, EQuarnCellType Type, int32 Owner)
    {
        const int32 I = Layout.GetCellIndex(Cell.X, Cell.Y, Floor);
        if (I >= 0)
        {
            Layout.CellTypes[I] = static_cast<uint8>(Type);
            Layout.CellOwners[I] = Owner;
        }
    }
};

// Graph nodes reachable from Start without crossing a doorway whose LockId is Locked or
// later (Locked < 0: every doorway is open).
inline std::vector<bool> ReachableNodes(const FQuarnLayout& L, const FQuarnRegionGraph& G, int32 Start, int32 Locked)
{
    std::vector<bool> Seen(static_cast<std::size_t>(G.NodeCount), false);
    std::deque<int32> Queue{Start};
    Seen[Start] = true;
    while (!Queue.empty())
    {
        const int32 U = Queue.front();
        Queue.pop_front();
        for (const FQuarnGraphEdge& E : G.Edges[U])
        {
            const int32 Lock = L.Doors[E.Door].LockId;
            if (!Seen[E.Node] && (Locked < 0 || Lock < 0 || Lock < Locked))
            {
                Seen[E.Node] = true;
                Queue.push_back(E.Node);
            }
        }
    }
    return Seen;
}
