#pragma once

// The navigation mesh: walkable polygons built from triangle geometry inside a bounds
// box for one agent size, in tiles, and the queries that walk it: paths (complete or
// partial) and the nearest point on the mesh. Geometry comes from many sources (one per
// component that affects navigation); changing a source or the bounds marks the mesh
// for a rebuild, which rebuilds only the tiles a change touched. Recast builds the
// tiles and Detour answers the queries; neither shows here. Game thread only: queries
// share one search state.

#include "Core/Box.h"
#include "Core/CoreTypes.h"
#include "Core/Transform.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"

#include <limits>
#include <memory>
#include <vector>

// The walker the mesh is built for, in centimetres and degrees.
struct FNavAgentParams
{
    float Radius = 34.0f;          // the mesh keeps this far from walls and ledges
    float Height = 144.0f;         // headroom the agent needs
    float MaxStepHeight = 35.0f;   // ledges up to this high are stepped over
    float MaxSlopeDegrees = 44.0f; // steeper surfaces are not walkable
};

struct FNavMeshSettings
{
    FNavAgentParams Agent;
    float CellSize = 19.0f;   // horizontal voxel size
    float CellHeight = 10.0f; // vertical voxel size
    int32 TileSizeCells = 64; // tile edge in cells (grown for very large bounds)
    // Half size of the box searched around a query point for the nearest polygon.
    FVector QueryExtent = FVector(50.0f, 50.0f, 250.0f);

    // Every size finite and positive (radius and step may be 0), a slope below 90
    // degrees, headroom of at least three cells, tiles of 16 to 1024 cells. Empty when
    // valid, else what is wrong.
    FString Validate() const;
};

// World-space triangles, three indices each. A triangle's upper side is the one
// FVector::CrossProduct(B - A, C - A) points to: solids are wound with outward normals,
// and only triangles facing up (within the slope limit) are walkable.
struct FNavGeometryFields
{
    std::vector<FVector> Vertices;
    std::vector<int32> Indices;
};
struct FNavGeometry : TValueRecord<FNavGeometryFields>
{
    void AddTriangle(const FVector& A, const FVector& B, const FVector& C);
    // A box of the given half size placed by the transform (scale included), its twelve
    // triangles wound outward.
    void AddBox(const FTransform& Transform, const FVector& HalfExtent);
    // Triangles in a local frame, placed by the transform; a mirroring transform keeps
    // them wound outward.
    void AddMesh(const std::vector<FVector>& LocalVertices, const std::vector<int32>& Indices,
                 const FTransform& Transform);

    // Indices in range and in whole triangles, vertices finite.
    bool IsValid() const;
    // The box around the vertices; empty without any.
    FBox GetBounds() const;
};

// A geometry source of a mesh; the zero id names none.
struct FNavGeometryId
{
    uint32 Value = 0;

    constexpr bool IsValid() const { return Value != 0; }
    friend constexpr bool operator==(const FNavGeometryId&, const FNavGeometryId&) = default;
};

// A path from a query. Valid when both ends lie on the mesh (within the query extent);
// its points then run from the start, projected on the mesh, to the end (or, for a
// partial path, to the reachable point nearest the end), at least two of them. Partial
// when the end cannot be reached.
struct FNavPathFields
{
    bool bValid = false;
    bool bPartial = false;
    std::vector<FVector> Points;
};
struct FNavPath : TValueRecord<FNavPathFields>
{
    // The sum of the segment lengths.
    float GetLength() const;
};

struct FNavBuildResult
{
    bool bSuccess = false;
    FString Error; // what went wrong, when something did
    int32 TilesBuilt = 0;
};

class FNavMesh
{
public:
    explicit FNavMesh(const FNavMeshSettings& Settings = {});
    ~FNavMesh();
    FNavMesh(const FNavMesh&) = delete;
    FNavMesh& operator=(const FNavMesh&) = delete;

    const FNavMeshSettings& GetSettings() const { return Settings; }

    // Geometry sources. Invalid geometry is refused (zero id, false); a dead id is refused.
    FNavGeometryId AddGeometry(const FNavGeometry& Geometry);
    bool UpdateGeometry(FNavGeometryId Id, const FNavGeometry& Geometry);
    bool RemoveGeometry(FNavGeometryId Id);
    int32 GetGeometryCount() const;

    // Where the mesh may be: nothing outside this box is walkable. A new box rebuilds
    // every tile; an empty box (or one without area) means no mesh at all.
    void SetBounds(const FBox& Bounds);
    const FBox& GetBounds() const { return Bounds; }

    // True after a change of geometry or bounds that Rebuild has not yet taken in: the
    // mesh is still building.
    bool NeedsRebuild() const;
    // Rebuilds what changed, tile by tile, until the budget (seconds on the platform
    // clock) runs out: at least one tile per call, so a game can spread a large build
    // over frames; NeedsRebuild says whether tiles remain. Queries meanwhile see the
    // tiles built so far. Fails with a message for invalid settings, empty bounds or
    // bounds too large to tile, and for a tile Recast or Detour cannot build (the other
    // tiles are still built).
    FNavBuildResult Rebuild(double BudgetSeconds = std::numeric_limits<double>::infinity());

    // Whether the mesh has any walkable polygon, and how many.
    bool HasNavData() const;
    int32 GetPolyCount() const;

    // A path between two points, each first moved to the nearest polygon within the
    // query extent.
    FNavPath FindPath(const FVector& Start, const FVector& End) const;
    // The nearest point on the mesh within the extent (the settings' by default); false
    // and OutLocation untouched when there is none.
    bool ProjectPoint(const FVector& Point, FVector& OutLocation) const;
    bool ProjectPoint(const FVector& Point, const FVector& Extent, FVector& OutLocation) const;

    // The Recast and Detour side, defined in NavMesh.cpp.
    struct FImpl;

private:
    FNavMeshSettings Settings;
    FBox Bounds;
    std::unique_ptr<FImpl> Impl;
};
