#pragma once

// The marketing mode's fixed table and its corridor search, shared with its tests.

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnTypes.h"

#include <vector>

// How a marketing still is framed.
enum class EQuarnMarketingKind : uint8
{
    Boss,
    LargestRoom,
    Hall,
    Key,
    LockedDoor,
    Overview,
    DebugOverview,
    Exploded,
    Player,
    Treasure,
};

// One row of the marketing table.
struct FQuarnMarketingShot
{
    const char* Name;
    int32 ThemeIndex; // row of the theme table
    EQuarnMode Mode;
    EQuarnLayoutStyle Style;
    int32 Floors;
    int32 Seed;
    EQuarnMarketingKind Kind;
};

// A straight run of corridor steps on floor 0.
struct FQuarnCorridorRun
{
    FIntPoint Start = {0, 0};
    EQuarnDirection Direction = EQuarnDirection::PosX;
    int32 Length = 0;
};

// The 17 rows, in shooting order.
const std::vector<FQuarnMarketingShot>& GetMarketingTable();

// The longest straight run on floor 0: corridor cells row by row (y outer), directions
// PosX, PosY, NegX, NegY, steps the layout allows up to 40; ties keep the first. Cell
// (0, 0), PosX, length 0 without a corridor.
FQuarnCorridorRun FindLongestCorridorRun(const FQuarnLayout& Layout);
