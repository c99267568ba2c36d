#pragma once

// Small helpers shared by the kit generation steps (rooms, corridors, stairs).

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace QuarnKit
{
// lo + NextBelow(hi - lo + 1) with lo and hi the smaller and larger of A and B: one
// bounded draw, none when A equals B. The span is computed wide; a span beyond int32
// (never reached with sanitised settings) is cut to the largest int32.
inline int32 DrawBetween(FQuarnRandom& Random, int32 A, int32 B)
{
    const int32 Lo = std::min(A, B);
    const int32 Hi = std::max(A, B);
    const int64 Span = static_cast<int64>(Hi) - Lo + 1;
    const int32 Bound = Span > INT32_MAX ? INT32_MAX : static_cast<int32>(Span);
    return static_cast<int32>(static_cast<int64>(Lo) + Random.NextBelow(Bound));
}

// Twice the room's centre: Min + Max per axis, kept in integers.
inline FIntPoint DoubledCentre(const FQuarnRoom& Room)
{
    return Room.Min + Room.Max;
}

// Manhattan distance, wide so that no input overflows.
inline int64 Manhattan(FIntPoint A, FIntPoint B)
{
    return std::llabs(static_cast<int64>(A.X) - B.X) + std::llabs(static_cast<int64>(A.Y) - B.Y);
}

// Twice the Manhattan distance between two room centres: the distance every kit step
// measures rooms by.
inline int64 RoomDistance(const FQuarnRoom& A, const FQuarnRoom& B)
{
    return Manhattan(DoubledCentre(A), DoubledCentre(B));
}

// The Count entries of Ids with the least (Key(id), id), in that order. A partial sort
// instead of a full one: callers want the nearest few of many rooms.
template <class TKey>
std::vector<int32> NearestIds(const std::vector<int32>& Ids, std::size_t Count, TKey&& Key)
{
    std::vector<std::pair<int64, int32>> Keyed;
    Keyed.reserve(Ids.size());
    for (int32 Id : Ids)
    {
        Keyed.emplace_back(Key(Id), Id);
    }
    const std::size_t Keep = std::min(Count, Keyed.size());
    std::partial_sort(Keyed.begin(), Keyed.begin() + static_cast<std::ptrdiff_t>(Keep), Keyed.end());
    std::vector<int32> Out;
    Out.reserve(Keep);
    for (std::size_t I = 0; I < Keep; ++I)
    {
        Out.push_back(Keyed[I].second);
    }
    return Out;
}

inline bool IsStairsOrShaft(EQuarnCellType Type)
{
    return Type == EQuarnCellType::Stairs || Type == EQuarnCellType::Shaft;
}

// Whether any cell of the 3 x 3 block centred on (X, Y) that lies inside the grid is a
// stairs or shaft cell on Floor.
inline bool NearStairsOrShaft(const FQuarnLayout& Layout, int32 X, int32 Y, int32 Floor)
{
    for (int32 DY = -1; DY <= 1; ++DY)
    {
        for (int32 DX = -1; DX <= 1; ++DX)
        {
            if (IsStairsOrShaft(Layout.GetCellType(X + DX, Y + DY, Floor)))
            {
                return true;
            }
        }
    }
    return false;
}
} // namespace QuarnKit
