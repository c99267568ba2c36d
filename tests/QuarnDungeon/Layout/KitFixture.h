#pragma once

// A generation context with its own request, for driving single kit steps in tests.

#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRegionGraph.h"

#include <string>
#include <vector>

class FKitContext
{
public:
    explicit FKitContext(const FQuarnSettings& Settings = FQuarnSettings(), int32 Seed = 1, int32 Attempt = 0)
        : Request{Seed, Settings, {}}
        , Context(Request, Settings, Attempt)
    {
    }

    FKitContext(const FKitContext&) = delete;
    FKitContext& operator=(const FKitContext&) = delete;

    // Takes a sketched layout as the attempt's layout, with the context's door map
    // matching its doorways.
    FKitContext& Load(const FQuarnLayout& Layout)
    {
        Context.Layout = Layout;
        Context.DoorMap.clear();
        for (const FQuarnDoorway& Door : Layout.Doors)
        {
            Context.DoorMap[Layout.MakeDoorKey(Door.Cell.X, Door.Cell.Y, Door.Floor, Door.Side)] = Door.Id;
        }
        return *this;
    }

    FQuarnGenContext* operator->() { return &Context; }
    FQuarnGenContext& operator*() { return Context; }

    FQuarnGenRequest Request;
    FQuarnGenContext Context;
};

inline EQuarnCellType CellAt(const FQuarnLayout& L, FIntPoint C, int32 Floor = 0)
{
    return L.GetCellType(C.X, C.Y, Floor);
}

// One floor of a layout drawn like the sketches: '.' empty, '#' corridor, 'S' stairs,
// 'H' shaft, and room cells as the last digit of their owner.
inline std::vector<std::string> DrawFloor(const FQuarnLayout& L, int32 Floor)
{
    std::vector<std::string> Rows;
    for (int32 Y = 0; Y < L.GridSize.Y; ++Y)
    {
        std::string Row;
        for (int32 X = 0; X < L.GridSize.X; ++X)
        {
            switch (L.GetCellType(X, Y, Floor))
            {
            case EQuarnCellType::Empty: Row += '.'; break;
            case EQuarnCellType::Corridor: Row += '#'; break;
            case EQuarnCellType::Stairs: Row += 'S'; break;
            case EQuarnCellType::Shaft: Row += 'H'; break;
            case EQuarnCellType::Room: Row += static_cast<char>('0' + L.GetCellOwner(X, Y, Floor) % 10); break;
            }
        }
        Rows.push_back(Row);
    }
    return Rows;
}

// The stream after the given draws, to compare draw counts against.
struct FDrawCounter
{
    FQuarnRandom Random;
    FDrawCounter& Next(int32 Count = 1)
    {
        for (int32 I = 0; I < Count; ++I)
        {
            Random.Next();
        }
        return *this;
    }
    FDrawCounter& Below(int32 N, int32 Count = 1)
    {
        for (int32 I = 0; I < Count; ++I)
        {
            Random.NextBelow(N);
        }
        return *this;
    }
};

inline bool SameStream(const FQuarnRandom& A, const FQuarnRandom& B)
{
    return A.State == B.State && A.Increment == B.Increment;
}
