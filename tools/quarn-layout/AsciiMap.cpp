/*
 * Draws a layout as text, floor by floor, on a character grid where odd rows and columns are cells
 * and even ones are the edges and corners between them. The drawing loop picks the kind of each
 * position from the parity of its row and column, then asks one helper for a cell's character or
 * another for an edge's. Open edges and corners reuse the cell characters around them, so a change
 * to those characters also changes how areas are filled.
 */
#include "AsciiMap.h"

#include "Core/Format.h"

#include <string>
#include <vector>

namespace
{
char CellChar(const FQuarnLayout& L, int32 X, int32 Y, int32 F)
{
    switch (L.GetCellType(X, Y, F))
    {
    case EQuarnCellType::Empty: return ' ';
    case EQuarnCellType::Corridor: return '#';
    case EQuarnCellType::Stairs: return '>';
    case EQuarnCellType::Shaft: return '^';
    case EQuarnCellType::Room: break;
    }
    // Only room cells get here. The owner is used as an index into Rooms, so one outside the array
    // is drawn as a question mark instead of being read.
    const int32 Room = L.GetRoomAtCell(X, Y, F);
    if (Room < 0 || static_cast<std::size_t>(Room) >= L.Rooms.size())
    {
        return '?';
    }
    switch (L.Rooms[Room].Role)
    {
    case EQuarnRoomRole::Start: return 'S';
    case EQuarnRoomRole::Boss: return 'B';
    case EQuarnRoomRole::Treasure: return 'T';
    case EQuarnRoomRole::Key: return 'K';
    // A role letter wins over the critical-path mark, so a key room on the critical path shows K,
    // not o.
    default: return L.Rooms[Room].bCriticalPath ? 'o' : '.';
    }
}

// The edge between a cell and its +X or +Y neighbour.
char EdgeChar(const FQuarnLayout& L, int32 X, int32 Y, int32 F, EQuarnDirection Side)
{
    const FIntPoint N = FIntPoint(X, Y) + DirectionStep(Side);
    // Border edges are asked for from a cell outside the grid, X or Y being -1, so the layout's
    // lookups must accept such coordinates.
    switch (L.ClassifyEdge(X, Y, F, Side))
    {
    case EQuarnEdge::Doorway:
    {
        const int32 Door = L.FindDoorAt(X, Y, F, Side);
        // -1 stands both for a door that was not found and for one without a lock; either is drawn
        // as a plain doorway.
        const int32 Lock = Door >= 0 && static_cast<std::size_t>(Door) < L.Doors.size() ? L.Doors[Door].LockId : -1;
        // One character is all there is room for, so lock 13 shows as 3.
        return Lock >= 0 ? static_cast<char>('0' + Lock % 10) : '+';
    }
    case EQuarnEdge::Wall:
        return Side == EQuarnDirection::PosX ? '|' : '-';
    case EQuarnEdge::Open:
        break;
    }
    const char A = CellChar(L, X, Y, F);
    // With no wall between them, two like cells join into one area; unlike ones, such as stairs
    // beside a corridor, keep a blank between them.
    return A == CellChar(L, N.X, N.Y, F) ? A : ' ';
}
} // namespace

FString DrawLayoutAscii(const FQuarnLayout& L)
{
    FString Out;
    const int32 W = L.GridSize.X;
    const int32 H = L.GridSize.Y;
    for (int32 F = 0; F < L.Floors; ++F)
    {
        Out += Printf("floor %d:\n", F);
        // Row 2y+1 holds cells and their +X edges; row 2y+2 their +Y edges. The -X and
        // -Y border of the grid is row/column 0.
        for (int32 Row = 0; Row <= 2 * H; ++Row)
        {
            std::string Line;
            for (int32 Col = 0; Col <= 2 * W; ++Col)
            {
                // Column 3 is cell 1 and column 2 is the edge between cells 0 and 1. For the last
                // column, 2 * W, X equals W, so the edge branch steps back to cell W - 1.
                const int32 X = Col / 2;
                const int32 Y = Row / 2;
                const bool bCellCol = Col % 2 == 1;
                const bool bCellRow = Row % 2 == 1;
                if (bCellCol && bCellRow)
                {
                    Line += CellChar(L, X, Y, F);
                }
                else if (bCellRow)
                {
                    Line += EdgeChar(L, X - 1, Y, F, EQuarnDirection::PosX);
                }
                else if (bCellCol)
                {
                    Line += EdgeChar(L, X, Y - 1, F, EQuarnDirection::PosY);
                }
                else
                {
                    // A corner inside one kind of ground takes its character, so
                    // rooms and corridors read as solid areas.
                    const char C = CellChar(L, X, Y, F);
                    // The four cells that meet at the corner must all match; on the border some of
                    // them lie outside the grid.
                    const bool bSame = C != ' ' && CellChar(L, X - 1, Y, F) == C && CellChar(L, X, Y - 1, F) == C &&
                                       CellChar(L, X - 1, Y - 1, F) == C;
                    Line += bSame ? C : ' ';
                }
            }
            // Only blanks at the end of a line go; those inside it keep the columns aligned.
            while (!Line.empty() && Line.back() == ' ')
            {
                Line.pop_back();
            }
            Out += Line;
            Out += '\n';
        }
    }
    Out += "legend: S start, B boss, K key room, T treasure, o critical-path room, . other room, # corridor,\n"
           "        > stairs, ^ shaft, + doorway, 0-9 locked doorway (lock mod 10), | - walls\n";
    return Out;
}
