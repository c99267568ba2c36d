#pragma once

// Kit geometry as plain data: which mesh goes where for every floor tile, ceiling
// tile, wall piece, pillar, door frame and stair piece of a kit layout. Nothing here
// touches the world; AQuarnDungeon::QueueKitGeometry hands the result to the build.
// All random choices come from stream 9001 of the layout's seed, so every machine
// computes the same pieces.

#include "Core/CoreTypes.h"
#include "Core/Transform.h"
#include "Core/ValueRecord.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class UQuarnTheme;
class UStaticMesh;
struct FQuarnMeshChoice;

// The transforms of one mesh on one floor, in the order they were computed.
struct FQuarnPieceGroupFields
{
    UStaticMesh* Mesh = nullptr;
    int32 Floor = 0;
    std::vector<FTransform> Transforms; // dungeon-local
};
struct FQuarnPieceGroup : TValueRecord<FQuarnPieceGroupFields>
{
};

struct FQuarnPieceKeyHash
{
    std::size_t operator()(const std::pair<const UStaticMesh*, int32>& Key) const
    {
        return std::hash<const void*>()(Key.first) ^ (std::hash<int32>()(Key.second) * 0x9e3779b97f4a7c15ull);
    }
};

// (mesh, floor) -> transforms. Groups keep the order in which their key first
// appeared; the hash map only finds them.
struct FQuarnPieceGroupsFields
{
    std::vector<FQuarnPieceGroup> Groups;
    std::unordered_map<std::pair<const UStaticMesh*, int32>, std::size_t, FQuarnPieceKeyHash> Lookup;
};
struct FQuarnPieceGroups : TValueRecord<FQuarnPieceGroupsFields>
{
    // Null when the key never appeared.
    const FQuarnPieceGroup* Find(const UStaticMesh* Mesh, int32 Floor) const;
    // Transforms over all groups.
    int32 CountTransforms() const;
};

// Appends a transform to the (mesh, floor) group, adding the group when absent. A
// null mesh is ignored.
void AddInstanceToBatchMap(FQuarnPieceGroups& Groups, UStaticMesh* Mesh, const FTransform& Transform, int32 Floor);

// A mesh of the list, picked by weight: no draw for an empty list (none) or a list of
// one (its mesh, even none); otherwise the weights in thousandths (0 without a mesh)
// and one WeightedIndex (two draws when the weights sum to 1 or more).
UStaticMesh* PickWeightedMesh(const std::vector<FQuarnMeshChoice>& Choices, FQuarnRandom& Random);

// The theme's cell size and floor height for the kit: the theme's value when above 0,
// else 400.
float GetKitCellSize(const UQuarnTheme& Theme);
float GetKitFloorHeight(const UQuarnTheme& Theme);

// Every kit piece of the layout, drawn from stream 9001 of Seed in a fixed order:
// per floor the cells row by row (floor yaw, floor pick, ceiling pick, four wall
// picks), then the grid vertices (pillars); then door frames, then stairs. A layout
// whose cell arrays do not match its grid gives no pieces and draws nothing.
void BuildKitPieces(const FQuarnLayout& Layout, const UQuarnTheme& Theme, int32 Seed, FQuarnPieceGroups& Groups);
