#pragma once

// Working state of one room-template attempt: the placed templates in a free
// three-dimensional cell space, which placement covers which cell, and what each
// template can join. Lives in the attempt's context; rebuilt by BeginTemplatePlacement.

#include "Core/CoreTypes.h"
#include "Core/IntVector.h"

#include <unordered_map>
#include <vector>

// Role mask bits of an attach: a template qualifies when any requested bit meets its flag.
enum EQuarnTemplateRole : int32
{
    QuarnRoleStart = 1,        // bCanBeStart
    QuarnRoleCriticalPath = 2, // bOnCriticalPath
    QuarnRoleBoss = 4,         // bCanBeBoss
    QuarnRoleBranch = 8,       // bInBranches
};

// A template footprint beyond this many cells a floor could never fit a grid (the
// grid's own budget), so it is never placed.
inline constexpr int64 QuarnMaxTemplateFloorCells = 4194304;
// Placements stay within this distance of the start in X and Y, so cell arithmetic
// never overflows; a valid grid is far smaller.
inline constexpr int64 QuarnMaxPlacementReach = 1073741824;

// One placed template. Taken-back placements stay in the list (indices are stable)
// with bAlive false and are ignored everywhere.
struct FQuarnPlacedTemplate
{
    int32 Template = -1; // index into the template list
    int32 Rotation = 0;  // quarter turns, 0 to 3
    FIntVector Origin;   // lowest corner of the rotated footprint; Z = lowest floor
    FIntVector Extent;   // rotated footprint along X, Y; levels along Z
    std::vector<int32> SocketRoom; // per template socket: joined placement, -1 free
    std::vector<int32> SocketLink; // per template socket: socket on that placement, -1 free
    int32 FreeSockets = 0;         // usable sockets still free
    bool bAlive = false;
};

// What the attempt derives from one template before placing anything.
struct FQuarnTemplateShape
{
    FIntVector Size = {1, 1, 1}; // each axis raised to 1
    bool bPlaceable = false;     // footprint within the cell budget
    // Per socket: its door type's number, or -1 for a socket the generator cannot use
    // (no direction, outside the footprint, not facing out). Prepared templates have
    // only usable sockets.
    std::vector<int32> SocketType;
    // The usable sockets ordered by (door type number, socket index): each door type's
    // sockets form one run in socket order.
    std::vector<int32> SocketsByType;
};

// Which placement covers a cell. Placements are boxes that never overlap; each is
// listed in the 16 x 16 cell chunks (per level) it touches, so a lookup or an overlap
// test reads a few short lists instead of one map entry per cell.
class FQuarnTemplateOccupancy
{
public:
    void Clear() { Chunks.clear(); }

    // The living placement covering Cell, or -1.
    int32 Find(const std::vector<FQuarnPlacedTemplate>& Placements, FIntVector Cell) const;

    // Whether the box from Origin with Extent meets any listed placement.
    bool Overlaps(const std::vector<FQuarnPlacedTemplate>& Placements, FIntVector Origin, FIntVector Extent) const;

    void Add(const std::vector<FQuarnPlacedTemplate>& Placements, int32 Index);
    void Remove(const std::vector<FQuarnPlacedTemplate>& Placements, int32 Index);

private:
    template <class TVisit>
    static void ForEachChunk(FIntVector Origin, FIntVector Extent, TVisit&& Visit);

    std::unordered_map<FIntVector, std::vector<int32>> Chunks; // looked up only, never walked
};

struct FQuarnTemplatePlacement
{
    std::vector<FQuarnTemplateShape> Shapes; // one per template
    std::vector<FQuarnPlacedTemplate> Placements;
    FQuarnTemplateOccupancy Occupancy;
    std::vector<int32> Counts;  // living placements per template
    std::vector<int32> Path;    // critical-path placements, start first
    std::vector<uint8> OnPath;  // per placement
    int32 BossPlacement = -1;
    int32 Living = 0;
    int32 TakeBacks = 0;
    // Scratch of an attach, kept to avoid allocating per call.
    std::vector<int32> FreeScratch;
    std::vector<int32> WeightScratch;
    std::vector<int32> SocketScratch;
    std::vector<int32> PickScratch;
};
