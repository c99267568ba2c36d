/*
 * Keeps a tiled Recast/Detour navigation mesh in step with changing triangle geometry and answers
 * nearest-point and path queries on it. Adding, updating or removing geometry stores a converted
 * copy and marks the tiles it can touch, while new bounds ask for a whole new grid. Rebuild does
 * the actual work: it lays out the grid when asked, then rebuilds marked tiles one by one within a
 * time budget, so a large change can spread over several calls. Queries read whatever tiles are in
 * place at that moment and fail while the mesh holds no polygons.
 */
#include "Navigation/NavMesh.h"

#include "Core/Format.h"
#include "Core/PlatformTime.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <map>

// Recast and Detour are Y-up; we are Z-up. Every point crosses as (X, Z, Y). The swap
// also mirrors, which turns our left-handed frame into Recast's right-handed one, so
// walkability is decided on our side (from our normals) and never from Recast's winding.
namespace
{
void ToRecast(const FVector& V, float* Out)
{
    Out[0] = V.X;
    Out[1] = V.Z;
    Out[2] = V.Y;
}
FVector FromRecast(const float* P)
{
    return FVector(P[0], P[2], P[1]);
}

// Gate for the public entry points: geometry, bounds and query points holding NaN or infinity are
// turned away before they reach Recast or Detour.
bool IsFinite(const FVector& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}

// Tiles and polygons share Detour's 32-bit polygon references with at least ten bits of
// salt: 22 bits between them. Bounds needing more than 2^12 tiles grow the tile size, so
// every tile keeps room for 2^10 polygons.
constexpr int32 MaxTileBits = 12;
// Detour needs 10 bits of salt in a 32-bit reference, which leaves 22. With 12 bits for tiles, 10
// remain for polygons; with fewer tiles, the spare bits go to polygons.
constexpr int32 RefBits = 22;
// The most nodes a Detour query accepts, since its node indices are 16 bits wide.
constexpr int32 MaxSearchNodes = 65535;
constexpr int32 MaxPathPolys = 8192;
// The default dtQueryFilter passes a polygon that has at least one flag bit set, so this one bit
// is what makes a polygon visible to the queries below.
constexpr uint16 WalkableFlag = 1;

// Smallest number of bits whose power of two reaches Count: 1 gives 0, 5 gives 3 and 4096 gives
// 12. Rebuild passes at most 4096, far below the point where the shift would run out of bits.
int32 BitsFor(uint32 Count)
{
    int32 Bits = 0;
    while ((1u << Bits) < Count)
    {
        ++Bits;
    }
    return Bits;
}

// Collects Recast's error messages for the build result.
class FRecastLog : public rcContext
{
public:
    // Passing true turns logging on; with it off, rcContext would not call doLog.
    FRecastLog() : rcContext(true) {}
    FString Errors;

protected:
    void doLog(const rcLogCategory Category, const char* Message, const int Length) override
    {
        if (Category == RC_LOG_ERROR)
        {
            if (!Errors.empty())
            {
                Errors += "; ";
            }
            // Recast hands over the length separately. The clamp keeps a negative one from turning
            // into a huge size.
            Errors.append(Message, static_cast<std::size_t>(std::max(Length, 0)));
        }
    }
};

// Recast and Detour objects come from their own allocators, so each must go back through its
// matching free function, not through delete.
struct FRecastDeleter
{
    void operator()(rcHeightfield* P) const { rcFreeHeightField(P); }
    void operator()(rcCompactHeightfield* P) const { rcFreeCompactHeightfield(P); }
    void operator()(rcContourSet* P) const { rcFreeContourSet(P); }
    void operator()(rcPolyMesh* P) const { rcFreePolyMesh(P); }
    void operator()(rcPolyMeshDetail* P) const { rcFreePolyMeshDetail(P); }
    void operator()(dtNavMesh* P) const { dtFreeNavMesh(P); }
    void operator()(dtNavMeshQuery* P) const { dtFreeNavMeshQuery(P); }
};
template <class T>
using TRecastPtr = std::unique_ptr<T, FRecastDeleter>;

// A geometry source as the tile builds read it: Recast-ordered vertices, triangles, and
// whether each triangle is walkable.
struct FSource
{
    std::vector<float> Vertices; // x, y, z in Recast order
    std::vector<int32> Indices;
    std::vector<uint8> Areas;
    FBox Bounds; // ours
};

// Converts a geometry once, when it is added or updated, so that tile builds need not repeat the
// swap and slope test. Indices are used unchecked here: callers must have passed
// Geometry.IsValid() first.
FSource MakeSource(const FNavGeometry& Geometry, float MaxSlopeDegrees)
{
    FSource S;
    S.Vertices.resize(Geometry.Vertices.size() * 3);
    for (std::size_t I = 0; I < Geometry.Vertices.size(); ++I)
    {
        ToRecast(Geometry.Vertices[I], &S.Vertices[I * 3]);
    }
    S.Indices = Geometry.Indices;
    // Compares cosines instead of angles. For a limit of 45 degrees MinUp is about 0.707: a 30
    // degree ramp has a normal Z of 0.866 and is walkable, a 50 degree one has 0.643 and is not.
    const float MinUp = std::cos(MaxSlopeDegrees * 3.14159265358979f / 180.0f);
    S.Areas.resize(Geometry.Indices.size() / 3);
    for (std::size_t T = 0; T < S.Areas.size(); ++T)
    {
        const FVector& A = Geometry.Vertices[static_cast<std::size_t>(Geometry.Indices[T * 3])];
        const FVector& B = Geometry.Vertices[static_cast<std::size_t>(Geometry.Indices[T * 3 + 1])];
        const FVector& C = Geometry.Vertices[static_cast<std::size_t>(Geometry.Indices[T * 3 + 2])];
        // Winding decides which side is up: (0,0,0), (1,0,0), (0,1,0) gives a normal of +Z, and
        // swapping the last two corners gives -Z, which is no floor.
        const FVector N = FVector::CrossProduct(B - A, C - A).GetSafeNormal(0.0f);
        S.Areas[T] = N.Z > MinUp ? RC_WALKABLE_AREA : RC_NULL_AREA;
    }
    S.Bounds = Geometry.GetBounds();
    return S;
}
} // namespace

// Returns an empty string when the settings can be used, otherwise the first problem found.
// Rebuild calls it on each run, before it touches the grid. Radius, step height and slope may be
// 0; NaN and infinity fail every check they reach.
FString FNavMeshSettings::Validate() const
{
    const auto Positive = [](float V) { return std::isfinite(V) && V > 0.0f; };
    const auto NonNegative = [](float V) { return std::isfinite(V) && V >= 0.0f; };
    if (!NonNegative(Agent.Radius) || !Positive(Agent.Height) || !NonNegative(Agent.MaxStepHeight))
    {
        return "agent radius, height and step height must be finite, the height above 0";
    }
    if (!NonNegative(Agent.MaxSlopeDegrees) || Agent.MaxSlopeDegrees >= 90.0f)
    {
        return "agent slope must lie in [0, 90) degrees";
    }
    if (!Positive(CellSize) || !Positive(CellHeight))
    {
        return "cell size and cell height must be above 0";
    }
    // Recast wants a walkable height of at least 3 cells. This rounds up just as BuildTile does:
    // with cells of 10, a height of 25 gives 3 and passes, 20 gives 2 and fails.
    if (std::ceil(Agent.Height / CellHeight) < 3.0f)
    {
        return "agent height must span at least three cell heights";
    }
    if (TileSizeCells < 16 || TileSizeCells > 1024)
    {
        return "tile size must be 16 to 1024 cells";
    }
    if (!Positive(QueryExtent.X) || !Positive(QueryExtent.Y) || !Positive(QueryExtent.Z))
    {
        return "query extent must be above 0 on every axis";
    }
    return {};
}

// Adds three vertices of its own without sharing any. The order A, B, C is kept because it decides
// which side counts as the top.
void FNavGeometry::AddTriangle(const FVector& A, const FVector& B, const FVector& C)
{
    const int32 Base = static_cast<int32>(Vertices.size());
    Vertices.insert(Vertices.end(), {A, B, C});
    Indices.insert(Indices.end(), {Base, Base + 1, Base + 2});
}

// Eight shared corners and twelve triangles, handed to AddMesh so that transforms and mirroring
// are dealt with in one place.
void FNavGeometry::AddBox(const FTransform& Transform, const FVector& HalfExtent)
{
    // Corner k has the signs of its bits: bit 0 X, bit 1 Y, bit 2 Z (set: +).
    std::vector<FVector> Corners;
    for (int32 K = 0; K < 8; ++K)
    {
        Corners.push_back(FVector((K & 1) ? HalfExtent.X : -HalfExtent.X, (K & 2) ? HalfExtent.Y : -HalfExtent.Y,
                                  (K & 4) ? HalfExtent.Z : -HalfExtent.Z));
    }
    // Each face as a quad (-u-v, +u-v, +u+v, -u+v) with u x v its outward normal.
    static const int32 Faces[6][4] = {
        {1, 3, 7, 5}, // +X: u = Y, v = Z
        {0, 4, 6, 2}, // -X: u = Z, v = Y
        {2, 6, 7, 3}, // +Y: u = Z, v = X
        {0, 1, 5, 4}, // -Y: u = X, v = Z
        {4, 5, 7, 6}, // +Z: u = X, v = Y
        {0, 2, 3, 1}, // -Z: u = Y, v = X
    };
    std::vector<int32> Quads;
    for (const auto& F : Faces)
    {
        // Splits the quad along the diagonal from its first to its third corner, keeping the
        // winding. The top face {4, 5, 7, 6} becomes 4,5,7 and 4,7,6, both facing +Z.
        Quads.insert(Quads.end(), {F[0], F[1], F[2], F[0], F[2], F[3]});
    }
    AddMesh(Corners, Quads, Transform);
}

void FNavGeometry::AddMesh(const std::vector<FVector>& LocalVertices, const std::vector<int32>& LocalIndices,
                           const FTransform& Transform)
{
    // Local indices count from 0, so they are shifted past the vertices already present: with 8 of
    // them, local 4,5,7 becomes 12,13,15.
    const int32 Base = static_cast<int32>(Vertices.size());
    for (const FVector& V : LocalVertices)
    {
        Vertices.push_back(Transform.TransformPosition(V));
    }
    const FVector& S = Transform.Scale3D;
    // An odd number of negative scale axes turns triangles inside out, and floors would then face
    // down and stop being walkable. Swapping the last two corners undoes it. Scale (-1, 1, 1)
    // mirrors; (-1, -1, 1) is only a half turn and needs no swap.
    const bool bMirrored = S.X * S.Y * S.Z < 0.0f;
    // Leftover indices that do not fill a triangle are dropped.
    for (std::size_t I = 0; I + 2 < LocalIndices.size(); I += 3)
    {
        Indices.push_back(Base + LocalIndices[I]);
        Indices.push_back(Base + LocalIndices[bMirrored ? I + 2 : I + 1]);
        Indices.push_back(Base + LocalIndices[bMirrored ? I + 1 : I + 2]);
    }
}

// The precondition of MakeSource: whole triangles, indices inside the vertex array and finite
// vertices. Geometry with nothing in it passes.
bool FNavGeometry::IsValid() const
{
    if (Indices.size() % 3 != 0)
    {
        return false;
    }
    for (int32 Index : Indices)
    {
        if (Index < 0 || static_cast<std::size_t>(Index) >= Vertices.size())
        {
            return false;
        }
    }
    return std::all_of(Vertices.begin(), Vertices.end(), [](const FVector& V) { return IsFinite(V); });
}

FBox FNavGeometry::GetBounds() const
{
    FBox Box;
    for (const FVector& V : Vertices)
    {
        Box += V;
    }
    return Box;
}

// Sum of the straight pieces between points; 0 for a path with fewer than two points.
float FNavPath::GetLength() const
{
    float Length = 0.0f;
    for (std::size_t I = 1; I < Points.size(); ++I)
    {
        Length += FVector::Dist(Points[I - 1], Points[I]);
    }
    return Length;
}

// State behind FNavMesh: the geometry sources, the tile grid laid over the bounds, the marks for
// tiles that are out of date, and the Detour objects. The grid fields and DirtyTiles are
// meaningful only while bGridValid is true.
struct FNavMesh::FImpl
{
    std::map<uint32, FSource> Sources; // by id: tiles read them in id order
    // Counts up and is not wound back by RemoveGeometry, so a removed id does not come to mean
    // another geometry.
    uint32 NextId = 1;

    // The tile grid of the current bounds.
    bool bGridValid = false;
    float Origin[3] = {0, 0, 0};   // Recast order
    float HeightRange[2] = {0, 0}; // Recast y (our Z) of the bounds
    float TileWorldSize = 0.0f;
    // Cells along a tile's side; can be larger than Settings.TileSizeCells when Rebuild had to
    // grow the tiles.
    int32 TileCells = 0;
    int32 TilesX = 0;
    int32 TilesY = 0; // along our Y (Recast z)
    // Bits of a polygon reference left for the polygon index, which caps a tile at 2^PolyBits
    // polygons.
    int32 PolyBits = 0;

    // Set by SetBounds and used up by the next Rebuild, which then discards the grid and all
    // tiles.
    bool bFullRebuild = false;
    // One byte per tile, row by row: tile (X, Y) sits at Y * TilesX + X.
    std::vector<uint8> DirtyTiles;
    bool bAnyDirty = false;

    TRecastPtr<dtNavMesh> NavMesh;
    // Points into NavMesh. Being declared after it, it is destroyed first.
    TRecastPtr<dtNavMeshQuery> Query;
    // Cached by Rebuild after its tile loop; HasNavData and the queries use it to tell an empty
    // mesh.
    int32 PolyCount = 0;

    // Marks each tile that a box can influence. Without a grid there is nothing to mark, and none
    // is needed: laying out a new grid marks every tile anyway.
    void MarkDirty(const FBox& Box, const FNavMeshSettings& Settings)
    {
        if (!bGridValid || !Box.bIsValid)
        {
            return;
        }
        // A source reaches a tile's border cells too.
        const float Border = (std::ceil(Settings.Agent.Radius / Settings.CellSize) + 3.0f) * Settings.CellSize;
        // Clamping pulls a box that lies wholly outside the grid onto an edge tile, so the range
        // test below has to weed those out before anything is marked.
        const auto TileOf = [&](float V, float O, int32 Count) {
            return std::clamp(static_cast<int32>(std::floor((V - O) / TileWorldSize)), 0, Count - 1);
        };
        const int32 X0 = TileOf(Box.Min.X - Border, Origin[0], TilesX);
        const int32 X1 = TileOf(Box.Max.X + Border, Origin[0], TilesX);
        const int32 Y0 = TileOf(Box.Min.Y - Border, Origin[2], TilesY);
        const int32 Y1 = TileOf(Box.Max.Y + Border, Origin[2], TilesY);
        if (Box.Max.X + Border < Origin[0] || Box.Min.X - Border > Origin[0] + TilesX * TileWorldSize ||
            Box.Max.Y + Border < Origin[2] || Box.Min.Y - Border > Origin[2] + TilesY * TileWorldSize)
        {
            return;
        }
        for (int32 Y = Y0; Y <= Y1; ++Y)
        {
            for (int32 X = X0; X <= X1; ++X)
            {
                DirtyTiles[static_cast<std::size_t>(Y * TilesX + X)] = 1;
                bAnyDirty = true;
            }
        }
    }

    // Adds up the polygons of all tiles. Detour keeps a fixed array of tile slots, and a slot
    // without a header is empty.
    int32 CountPolys() const
    {
        int32 Count = 0;
        if (NavMesh)
        {
            // The const pointer selects the public getTile overload; the non-const one is private
            // to dtNavMesh.
            const dtNavMesh* Nav = NavMesh.get();
            for (int32 I = 0; I < Nav->getMaxTiles(); ++I)
            {
                const dtMeshTile* Tile = Nav->getTile(I);
                if (Tile && Tile->header)
                {
                    Count += Tile->header->polyCount;
                }
            }
        }
        return Count;
    }

    // Builds the Detour data of one tile; null data with an empty error for a tile with
    // nothing walkable.
    bool BuildTile(const FNavMeshSettings& Settings, const FBox& Bounds, int32 TX, int32 TY, unsigned char*& OutData,
                   int32& OutSize, FString& OutError) const;
};

// Settings are taken as they are; Rebuild validates them and reports what is wrong.
FNavMesh::FNavMesh(const FNavMeshSettings& InSettings) : Settings(InSettings), Impl(std::make_unique<FImpl>()) {}

// Has to be defined here, where FImpl is a complete type, because unique_ptr needs that to delete
// it.
FNavMesh::~FNavMesh() = default;

// Stores the geometry and marks its tiles, but the mesh stays as it was until Rebuild runs.
// Invalid geometry stores nothing and returns a default id.
FNavGeometryId FNavMesh::AddGeometry(const FNavGeometry& Geometry)
{
    if (!Geometry.IsValid())
    {
        return {};
    }
    const uint32 Id = Impl->NextId++;
    FSource& Source = Impl->Sources[Id] = MakeSource(Geometry, Settings.Agent.MaxSlopeDegrees);
    Impl->MarkDirty(Source.Bounds, Settings);
    return {Id};
}

// Returns false for an unknown id or invalid geometry, and the old geometry then stays in place.
bool FNavMesh::UpdateGeometry(FNavGeometryId Id, const FNavGeometry& Geometry)
{
    auto It = Impl->Sources.find(Id.Value);
    if (It == Impl->Sources.end() || !Geometry.IsValid())
    {
        return false;
    }
    // Both the old and the new bounds must be marked: a box that moved away has to vanish from the
    // tiles it left as well as appear in those it entered.
    Impl->MarkDirty(It->second.Bounds, Settings);
    It->second = MakeSource(Geometry, Settings.Agent.MaxSlopeDegrees);
    Impl->MarkDirty(It->second.Bounds, Settings);
    return true;
}

bool FNavMesh::RemoveGeometry(FNavGeometryId Id)
{
    auto It = Impl->Sources.find(Id.Value);
    if (It == Impl->Sources.end())
    {
        return false;
    }
    // Needs the bounds of the source, so it has to come before the erase.
    Impl->MarkDirty(It->second.Bounds, Settings);
    Impl->Sources.erase(It);
    return true;
}

int32 FNavMesh::GetGeometryCount() const
{
    return static_cast<int32>(Impl->Sources.size());
}

// Only records the request. Queries keep using the old mesh until the next Rebuild throws it away.
void FNavMesh::SetBounds(const FBox& InBounds)
{
    Bounds = InBounds;
    Impl->bFullRebuild = true;
}

bool FNavMesh::NeedsRebuild() const
{
    return Impl->bFullRebuild || Impl->bAnyDirty;
}

bool FNavMesh::HasNavData() const
{
    return Impl->PolyCount > 0;
}

int32 FNavMesh::GetPolyCount() const
{
    return Impl->PolyCount;
}

// Works in two stages: lay out a new grid if the bounds were set, then rebuild marked tiles until
// none is left or the budget is spent. Running out of time is no error: the result still reports
// success, NeedsRebuild stays true and the next call goes on with the remaining tiles.
FNavBuildResult FNavMesh::Rebuild(double BudgetSeconds)
{
    const double StartTime = FPlatformTime::Seconds();
    FImpl& M = *Impl;
    FNavBuildResult Result;
    if (const FString Problem = Settings.Validate(); !Problem.empty())
    {
        // Dropping both requests turns NeedsRebuild false, so a caller that polls it does not run
        // into the same error each frame.
        M.bFullRebuild = false;
        M.bAnyDirty = false;
        Result.Error = "navigation settings: " + Problem;
        return Result;
    }
    if (M.bFullRebuild)
    {
        M.bFullRebuild = false;
        M.bGridValid = false;
        M.NavMesh.reset();
        M.Query.reset();
        M.PolyCount = 0;
        M.DirtyTiles.clear();
        M.bAnyDirty = false;

        const FVector Size = Bounds.GetSize();
        // Written as !(x > 0) so that a NaN size is refused as well.
        if (!Bounds.bIsValid || !IsFinite(Bounds.Min) || !IsFinite(Bounds.Max) || !(Size.X > 0.0f) ||
            !(Size.Y > 0.0f) || !(Size.Z > 0.0f))
        {
            Result.Error = "navigation bounds are empty";
            return Result;
        }
        int32 TileCells = Settings.TileSizeCells;
        int32 TilesX = 0, TilesY = 0;
        // Doubles the tile size until the grid fits in 4096 tiles. With 128 cells of 10 units,
        // bounds of 100000 x 100000 need 79 x 79 = 6241 tiles; at 256 cells it is 40 x 40 = 1600,
        // which fits.
        for (;;)
        {
            const double World = static_cast<double>(TileCells) * Settings.CellSize;
            const double CountX = std::ceil(Size.X / World), CountY = std::ceil(Size.Y / World);
            if (CountX * CountY <= static_cast<double>(1u << MaxTileBits))
            {
                TilesX = std::max(static_cast<int32>(CountX), 1);
                TilesY = std::max(static_cast<int32>(CountY), 1);
                break;
            }
            // Tested before doubling, so a start of 600 cells may still end at 1200, but no size
            // of 1024 or more grows further.
            if (TileCells >= 1024)
            {
                Result.Error = Printf("navigation bounds of %.0f x %.0f are too large to tile", Size.X, Size.Y);
                return Result;
            }
            TileCells *= 2;
        }
        M.TileCells = TileCells;
        M.TileWorldSize = static_cast<float>(TileCells) * Settings.CellSize;
        M.TilesX = TilesX;
        M.TilesY = TilesY;
        ToRecast(Bounds.Min, M.Origin);
        M.HeightRange[0] = Bounds.Min.Z;
        M.HeightRange[1] = Bounds.Max.Z;
        // 1600 tiles take 11 bits, which leaves 11 for polygons, or 2048 per tile.
        const int32 TileBits = BitsFor(static_cast<uint32>(TilesX * TilesY));
        M.PolyBits = RefBits - TileBits;

        dtNavMeshParams Params{};
        std::copy(M.Origin, M.Origin + 3, Params.orig);
        Params.tileWidth = M.TileWorldSize;
        Params.tileHeight = M.TileWorldSize;
        // Powers of two, so Detour derives the same bit split from them as is stored in PolyBits.
        Params.maxTiles = 1 << TileBits;
        Params.maxPolys = 1 << M.PolyBits;
        M.NavMesh.reset(dtAllocNavMesh());
        M.Query.reset(dtAllocNavMeshQuery());
        // The order matters: the query is set up on the mesh, so the mesh must have been
        // initialised by then.
        if (!M.NavMesh || !M.Query || dtStatusFailed(M.NavMesh->init(&Params)) ||
            dtStatusFailed(M.Query->init(M.NavMesh.get(), MaxSearchNodes)))
        {
            M.NavMesh.reset();
            M.Query.reset();
            Result.Error = "Detour could not set up the navigation mesh";
            return Result;
        }
        M.bGridValid = true;
        M.DirtyTiles.assign(static_cast<std::size_t>(TilesX * TilesY), 1);
        M.bAnyDirty = true;
    }
    if (!M.bGridValid)
    {
        M.bAnyDirty = false;
        Result.Error = "navigation bounds are empty";
        return Result;
    }

    Result.bSuccess = true;
    bool bOutOfTime = false;
    for (int32 TY = 0; TY < M.TilesY && !bOutOfTime; ++TY)
    {
        for (int32 TX = 0; TX < M.TilesX; ++TX)
        {
            uint8& Dirty = M.DirtyTiles[static_cast<std::size_t>(TY * M.TilesX + TX)];
            if (!Dirty)
            {
                continue;
            }
            // The first marked tile is built whatever the budget, so even a budget of 0 makes
            // progress on each call. The clock is read only when another marked tile is waiting,
            // so bOutOfTime means that work is left.
            if (Result.TilesBuilt > 0 && !(FPlatformTime::Seconds() - StartTime < BudgetSeconds))
            {
                bOutOfTime = true;
                break;
            }
            // Cleared before the build, so a tile that fails is not tried again until something
            // marks it anew.
            Dirty = 0;
            // The old tile goes first even if the new one turns out empty or fails, because Detour
            // refuses a second tile in an occupied place. Its data was added with
            // DT_TILE_FREE_DATA, so removeTile frees it.
            if (const dtTileRef Old = M.NavMesh->getTileRefAt(TX, TY, 0))
            {
                M.NavMesh->removeTile(Old, nullptr, nullptr);
            }
            unsigned char* Data = nullptr;
            int32 Size = 0;
            FString Error;
            ++Result.TilesBuilt;
            if (!M.BuildTile(Settings, Bounds, TX, TY, Data, Size, Error))
            {
                // Keeps the message of the first failing tile; later tiles are still built.
                if (Result.bSuccess)
                {
                    Result.Error = Printf("tile %d,%d: %s", TX, TY, Error.c_str());
                }
                Result.bSuccess = false;
                continue;
            }
            // DT_TILE_FREE_DATA hands the buffer to the mesh, but only if addTile succeeds. After
            // a failure it is still ours and must be freed here.
            if (Data && dtStatusFailed(M.NavMesh->addTile(Data, Size, DT_TILE_FREE_DATA, 0, nullptr)))
            {
                dtFree(Data);
                if (Result.bSuccess)
                {
                    Result.Error = Printf("tile %d,%d: Detour refused the tile", TX, TY);
                }
                Result.bSuccess = false;
            }
        }
    }
    M.bAnyDirty = bOutOfTime;
    M.PolyCount = M.CountPolys();
    return Result;
}

// Runs the Recast pipeline for one tile: heightfield, compact heightfield, regions, contours,
// polygons, detail mesh, and finally packing for Detour. Each stage consumes the one before it, so
// their order is fixed. It changes no state of the grid; on success the caller owns OutData.
bool FNavMesh::FImpl::BuildTile(const FNavMeshSettings& S, const FBox& Bounds, int32 TX, int32 TY,
                                unsigned char*& OutData, int32& OutSize, FString& OutError) const
{
    OutData = nullptr;
    OutSize = 0;
    FRecastLog Log;

    rcConfig Config{};
    Config.cs = S.CellSize;
    Config.ch = S.CellHeight;
    Config.walkableSlopeAngle = S.Agent.MaxSlopeDegrees;
    // Rounding goes against the agent, so the mesh does not promise room it lacks. With cells of
    // 10, height 144 becomes 15 cells, step height 35 becomes 3, and radius 35 becomes 4.
    Config.walkableHeight = static_cast<int>(std::ceil(S.Agent.Height / S.CellHeight));
    Config.walkableClimb = static_cast<int>(std::floor(S.Agent.MaxStepHeight / S.CellHeight));
    Config.walkableRadius = static_cast<int>(std::ceil(S.Agent.Radius / S.CellSize));
    Config.maxEdgeLen = static_cast<int>(S.Agent.Radius * 8.0f / S.CellSize); // 0: no limit
    Config.maxSimplificationError = 1.3f;
    // Areas in cells: isolated regions under 64 cells are dropped, and those under 400 are merged
    // into a neighbour where possible.
    Config.minRegionArea = 8 * 8;
    Config.mergeRegionArea = 20 * 20;
    Config.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    Config.tileSize = TileCells;
    // MarkDirty works out the same border. If this one grows, that one must too, or neighbouring
    // tiles would keep stale edges.
    Config.borderSize = Config.walkableRadius + 3;
    Config.width = Config.tileSize + Config.borderSize * 2;
    Config.height = Config.tileSize + Config.borderSize * 2;
    Config.detailSampleDist = S.CellSize * 6.0f;
    Config.detailSampleMaxError = S.CellHeight;

    // The tile's own square, then widened by the border Recast needs to join tiles.
    const float Border = static_cast<float>(Config.borderSize) * S.CellSize;
    Config.bmin[0] = Origin[0] + static_cast<float>(TX) * TileWorldSize;
    Config.bmin[1] = HeightRange[0];
    Config.bmin[2] = Origin[2] + static_cast<float>(TY) * TileWorldSize;
    Config.bmax[0] = Config.bmin[0] + TileWorldSize;
    Config.bmax[1] = HeightRange[1];
    Config.bmax[2] = Config.bmin[2] + TileWorldSize;
    Config.bmin[0] -= Border;
    Config.bmin[2] -= Border;
    Config.bmax[0] += Border;
    Config.bmax[2] += Border;

    TRecastPtr<rcHeightfield> Solid(rcAllocHeightfield());
    if (!Solid ||
        !rcCreateHeightfield(&Log, *Solid, Config.width, Config.height, Config.bmin, Config.bmax, Config.cs, Config.ch))
    {
        OutError = "out of memory for the heightfield";
        return false;
    }
    bool bAnyTriangle = false;
    for (const auto& [Id, Source] : Sources)
    {
        // Our X and Y are Recast's x and z.
        if (!Source.Bounds.bIsValid || Source.Bounds.Max.X < Config.bmin[0] || Source.Bounds.Min.X > Config.bmax[0] ||
            Source.Bounds.Max.Y < Config.bmin[2] || Source.Bounds.Min.Y > Config.bmax[2])
        {
            continue;
        }
        for (std::size_t T = 0; T < Source.Areas.size(); ++T)
        {
            const float* V0 = &Source.Vertices[static_cast<std::size_t>(Source.Indices[T * 3]) * 3];
            const float* V1 = &Source.Vertices[static_cast<std::size_t>(Source.Indices[T * 3 + 1]) * 3];
            const float* V2 = &Source.Vertices[static_cast<std::size_t>(Source.Indices[T * 3 + 2]) * 3];
            const float MinX = std::min({V0[0], V1[0], V2[0]}), MaxX = std::max({V0[0], V1[0], V2[0]});
            const float MinZ = std::min({V0[2], V1[2], V2[2]}), MaxZ = std::max({V0[2], V1[2], V2[2]});
            if (MaxX < Config.bmin[0] || MinX > Config.bmax[0] || MaxZ < Config.bmin[2] || MinZ > Config.bmax[2])
            {
                continue;
            }
            // Unwalkable triangles are rasterised as well: they carry RC_NULL_AREA but still take
            // up space, as walls and ceilings must.
            if (!rcRasterizeTriangle(&Log, V0, V1, V2, Source.Areas[T], *Solid, Config.walkableClimb))
            {
                OutError = "could not rasterise the geometry: " + Log.Errors;
                return false;
            }
            bAnyTriangle = true;
        }
    }
    if (!bAnyTriangle)
    {
        // Success without data: the caller adds no tile and the place stays empty.
        return true;
    }
    // This filter must come before the ledge filter, because it makes low obstacles walkable again
    // and would otherwise undo that filter's verdicts.
    rcFilterLowHangingWalkableObstacles(&Log, Config.walkableClimb, *Solid);
    rcFilterLedgeSpans(&Log, Config.walkableHeight, Config.walkableClimb, *Solid);
    rcFilterWalkableLowHeightSpans(&Log, Config.walkableHeight, *Solid);

    TRecastPtr<rcCompactHeightfield> Compact(rcAllocCompactHeightfield());
    if (!Compact || !rcBuildCompactHeightfield(&Log, Config.walkableHeight, Config.walkableClimb, *Solid, *Compact) ||
        !rcErodeWalkableArea(&Log, Config.walkableRadius, *Compact))
    {
        OutError = "could not build the compact heightfield: " + Log.Errors;
        return false;
    }
    Solid.reset();

    // Nothing outside the bounds is walkable: clear the strips of the tile beyond them.
    const float Low = Config.bmin[1] - 1.0f, High = Config.bmax[1] + 1.0f;
    const float BMinX = Bounds.Min.X, BMaxX = Bounds.Max.X, BMinZ = Bounds.Min.Y, BMaxZ = Bounds.Max.Y;
    // Edge tiles can reach past the bounds. For bounds from X 0 to 2000 with tiles of 1280 and a
    // border of 70, tile 1 spans 1210 to 2630, so the second strip clears 2000 to 2630. This comes
    // after the erosion, so the mesh runs right up to the bounds instead of stopping an agent
    // radius short.
    const float Strips[4][6] = {
        {Config.bmin[0], Low, Config.bmin[2], BMinX, High, Config.bmax[2]},
        {BMaxX, Low, Config.bmin[2], Config.bmax[0], High, Config.bmax[2]},
        {Config.bmin[0], Low, Config.bmin[2], Config.bmax[0], High, BMinZ},
        {Config.bmin[0], Low, BMaxZ, Config.bmax[0], High, Config.bmax[2]},
    };
    for (const auto& Strip : Strips)
    {
        // A strip is turned inside out when the tile does not cross that side of the bounds. In
        // the example above the first strip would run from 1210 back to 0 and is skipped.
        if (Strip[0] < Strip[3] && Strip[2] < Strip[5])
        {
            rcMarkBoxArea(&Log, &Strip[0], &Strip[3], RC_NULL_AREA, *Compact);
        }
    }

    // The regions grow from the distance field, so it has to be built first.
    if (!rcBuildDistanceField(&Log, *Compact) ||
        !rcBuildRegions(&Log, *Compact, Config.borderSize, Config.minRegionArea, Config.mergeRegionArea))
    {
        OutError = "could not build regions: " + Log.Errors;
        return false;
    }
    TRecastPtr<rcContourSet> Contours(rcAllocContourSet());
    if (!Contours || !rcBuildContours(&Log, *Compact, Config.maxSimplificationError, Config.maxEdgeLen, *Contours))
    {
        OutError = "could not trace contours: " + Log.Errors;
        return false;
    }
    if (Contours->nconts == 0)
    {
        return true;
    }
    TRecastPtr<rcPolyMesh> Polys(rcAllocPolyMesh());
    if (!Polys || !rcBuildPolyMesh(&Log, *Contours, Config.maxVertsPerPoly, *Polys))
    {
        OutError = "could not build polygons: " + Log.Errors;
        return false;
    }
    TRecastPtr<rcPolyMeshDetail> Detail(rcAllocPolyMeshDetail());
    if (!Detail ||
        !rcBuildPolyMeshDetail(&Log, *Polys, *Compact, Config.detailSampleDist, Config.detailSampleMaxError, *Detail))
    {
        OutError = "could not build the detail mesh: " + Log.Errors;
        return false;
    }
    if (Polys->npolys == 0)
    {
        return true;
    }
    // Detour's vertex indices are 16 bits wide with 0xffff reserved, and a polygon index must fit
    // in PolyBits.
    if (Polys->nverts >= 0xffff || Polys->npolys > (1 << PolyBits))
    {
        OutError = Printf("%d polygons and %d vertices do not fit one tile", Polys->npolys, Polys->nverts);
        return false;
    }
    for (int32 I = 0; I < Polys->npolys; ++I)
    {
        if (Polys->areas[I] == RC_WALKABLE_AREA)
        {
            Polys->areas[I] = 0;
            // Recast leaves the flags at 0, and the default query filter would pass over such
            // polygons.
            Polys->flags[I] = WalkableFlag;
        }
    }

    dtNavMeshCreateParams Params{};
    Params.verts = Polys->verts;
    Params.vertCount = Polys->nverts;
    Params.polys = Polys->polys;
    Params.polyAreas = Polys->areas;
    Params.polyFlags = Polys->flags;
    Params.polyCount = Polys->npolys;
    Params.nvp = Polys->nvp;
    Params.detailMeshes = Detail->meshes;
    Params.detailVerts = Detail->verts;
    Params.detailVertsCount = Detail->nverts;
    Params.detailTris = Detail->tris;
    Params.detailTriCount = Detail->ntris;
    // These three are in world units, unlike the cell counts in Config.
    Params.walkableHeight = S.Agent.Height;
    Params.walkableRadius = S.Agent.Radius;
    Params.walkableClimb = S.Agent.MaxStepHeight;
    Params.tileX = TX;
    Params.tileY = TY;
    Params.tileLayer = 0;
    // Recast takes the border off again while tracing contours, so these are the bounds of the
    // tile's own square and not the widened ones in Config.
    std::copy(Polys->bmin, Polys->bmin + 3, Params.bmin);
    std::copy(Polys->bmax, Polys->bmax + 3, Params.bmax);
    Params.cs = Config.cs;
    Params.ch = Config.ch;
    Params.buildBvTree = true;
    unsigned char* Data = nullptr;
    int Size = 0;
    if (!dtCreateNavMeshData(&Params, &Data, &Size))
    {
        OutError = "Detour could not pack the tile";
        return false;
    }
    OutData = Data;
    OutSize = Size;
    return true;
}

bool FNavMesh::ProjectPoint(const FVector& Point, FVector& OutLocation) const
{
    return ProjectPoint(Point, Settings.QueryExtent, OutLocation);
}

// Searches a box reaching Extent to each side of Point for the nearest spot on the mesh. On
// failure OutLocation is left untouched.
bool FNavMesh::ProjectPoint(const FVector& Point, const FVector& Extent, FVector& OutLocation) const
{
    if (!Impl->Query || Impl->PolyCount == 0 || !IsFinite(Point) || !IsFinite(Extent) || !(Extent.X > 0.0f) ||
        !(Extent.Y > 0.0f) || !(Extent.Z > 0.0f))
    {
        return false;
    }
    float Center[3], HalfExtents[3], Nearest[3];
    ToRecast(Point, Center);
    ToRecast(Extent, HalfExtents);
    const dtQueryFilter Filter;
    dtPolyRef Ref = 0;
    // Finding nothing in the box is not a failed status in Detour; it shows as a reference of 0.
    if (dtStatusFailed(Impl->Query->findNearestPoly(Center, HalfExtents, &Filter, &Ref, Nearest)) || Ref == 0)
    {
        return false;
    }
    OutLocation = FromRecast(Nearest);
    return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls a straight
// line through that chain so that only its corners remain. Early returns leave bValid false; a
// valid path has at least two points.
FNavPath FNavMesh::FindPath(const FVector& Start, const FVector& End) const
{
    FNavPath Path;
    // The query keeps its search nodes inside itself, so FindPath changes it despite being const.
    // Calls on one mesh must not overlap between threads.
    dtNavMeshQuery* Query = Impl->Query.get();
    if (!Query || Impl->PolyCount == 0 || !IsFinite(Start) || !IsFinite(End))
    {
        return Path;
    }
    float StartPos[3], EndPos[3], HalfExtents[3], StartOn[3], EndOn[3];
    ToRecast(Start, StartPos);
    ToRecast(End, EndPos);
    ToRecast(Settings.QueryExtent, HalfExtents);
    const dtQueryFilter Filter;
    dtPolyRef StartRef = 0, EndRef = 0;
    if (dtStatusFailed(Query->findNearestPoly(StartPos, HalfExtents, &Filter, &StartRef, StartOn)) || StartRef == 0 ||
        dtStatusFailed(Query->findNearestPoly(EndPos, HalfExtents, &Filter, &EndRef, EndOn)) || EndRef == 0)
    {
        return Path;
    }
    std::vector<dtPolyRef> Polys(MaxPathPolys);
    int PolyCount = 0;
    const dtStatus Status =
        Query->findPath(StartRef, EndRef, StartOn, EndOn, &Filter, Polys.data(), &PolyCount, MaxPathPolys);
    if (dtStatusFailed(Status) || PolyCount == 0)
    {
        return Path;
    }
    // Comparing the last polygon also catches a chain cut off because it filled all MaxPathPolys
    // entries.
    Path.bPartial =
        dtStatusDetail(Status, DT_PARTIAL_RESULT) || Polys[static_cast<std::size_t>(PolyCount - 1)] != EndRef;
    float Goal[3] = {EndOn[0], EndOn[1], EndOn[2]};
    if (Path.bPartial)
    {
        // The reachable point nearest the goal, on the last polygon reached.
        Query->closestPointOnPoly(Polys[static_cast<std::size_t>(PolyCount - 1)], EndOn, Goal, nullptr);
    }
    // Room for both ends and one corner per crossed edge: 5 polygons share 4 edges, which makes at
    // most 6 points, and the buffer holds 7.
    const int MaxStraight = PolyCount + 2;
    std::vector<float> Straight(static_cast<std::size_t>(MaxStraight) * 3);
    int StraightCount = 0;
    if (dtStatusFailed(Query->findStraightPath(StartOn, Goal, Polys.data(), PolyCount, Straight.data(), nullptr,
                                               nullptr, &StraightCount, MaxStraight, 0)) ||
        StraightCount == 0)
    {
        return Path;
    }
    for (int32 I = 0; I < StraightCount; ++I)
    {
        Path.Points.push_back(FromRecast(&Straight[static_cast<std::size_t>(I) * 3]));
    }
    if (Path.Points.size() == 1)
    {
        Path.Points.push_back(Path.Points[0]); // start and end on one spot
    }
    Path.bValid = true;
    return Path;
}
