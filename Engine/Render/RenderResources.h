#pragma once

#include "Core/Box.h"
#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Core/Transform.h"
#include "Core/Vector.h"

#include <memory>
#include <vector>

// The data the renderer draws from, kept on the CPU side so that the world and the HUD
// can build meshes, instance lists and textures with no GL context (-nullrender runs,
// dedicated servers, tests). Callers hold them by shared pointer and hand them to the
// scene or the canvas each frame; the renderer uploads one the first time it sees it
// and again whenever its revision has moved, and frees the GPU copy once the last
// shared pointer is gone. Game thread only.

// One mesh vertex in the engine frame (centimetres).
struct FRenderVertex
{
    FVector Position;
    FVector Normal;
};

// A run of the index list drawn with one material slot of the draw.
struct FRenderMeshSection
{
    int32 MaterialIndex = 0;
    uint32 FirstIndex = 0;
    uint32 NumIndices = 0;
};

// A triangle mesh with material slots. Front faces are those whose corners A, B, C give
// FVector::CrossProduct(B - A, C - A) pointing out of the surface; back faces are culled.
class FRenderMesh
{
public:
    std::vector<FRenderVertex> Vertices;
    std::vector<uint32> Indices;
    std::vector<FRenderMeshSection> Sections;

    // Appends an axis-aligned box (24 vertices, 12 triangles, flat face normals) centred
    // at Center with half-size Extent, as its own section of MaterialIndex. Negative
    // extents are taken as their magnitude.
    void AddBox(const FVector& Center, const FVector& Extent, int32 MaterialIndex);

    // Appends the quad A, B, C, D (in order round its edge, front face as above) with
    // the given normal, as its own section of MaterialIndex.
    void AddQuad(const FVector& A, const FVector& B, const FVector& C, const FVector& D, const FVector& Normal,
                 int32 MaterialIndex);

    // The box around every vertex; empty for a mesh without vertices.
    FBox GetBounds() const;

    // True when every section lies inside the index list and every index names a
    // vertex. The renderer draws nothing of a mesh that fails.
    bool IsValid() const;

    // Call after changing the arrays of a mesh the renderer has already seen.
    void MarkDirty() { ++Revision; }
    uint64 GetRevision() const { return Revision; }

private:
    uint64 Revision = 1;
};

// One instance: its transform relative to the draw's transform and its colour, which
// multiplies the material's base colour.
struct FRenderInstance
{
    FTransform Transform;
    FLinearColor Color = FLinearColor::White;
};

// The instances of one instanced draw (thousands per draw). Each change moves the
// revision, so the renderer uploads the list again on the next frame that uses it.
class FRenderInstanceBuffer
{
public:
    // Appends one instance and returns its index.
    int32 Add(const FTransform& Transform, const FLinearColor& Color = FLinearColor::White);
    // Replaces an instance; false (and no change) for an index out of range.
    bool Update(int32 Index, const FTransform& Transform, const FLinearColor& Color);
    void Reserve(int32 Count);
    void Clear();

    int32 Num() const { return int32(Instances.size()); }
    const std::vector<FRenderInstance>& GetInstances() const { return Instances; }
    uint64 GetRevision() const { return Revision; }

private:
    std::vector<FRenderInstance> Instances;
    uint64 Revision = 1;
};

enum class ETextureFilter : uint8
{
    Nearest,
    Bilinear,
};

// A transient 2D texture of 8-bit BGRA texels (FColor, one 0xAARRGGBB word each), row
// major with texel (x, y) at x + y * width and row 0 at the top, one mip level.
class FRenderTexture
{
public:
    // The largest side a texture may have.
    static constexpr int32 MaxSize = 8192;

    // A black, transparent texture of the given size; null when a side is below 1 or
    // above MaxSize (the engine refuses it).
    static std::shared_ptr<FRenderTexture> CreateTransient(int32 Width, int32 Height);

    int32 GetSizeX() const { return Width; }
    int32 GetSizeY() const { return Height; }

    // Texel access for filling the texture; call UpdateResource afterwards.
    std::vector<FColor>& GetPixels() { return Pixels; }
    const std::vector<FColor>& GetPixels() const { return Pixels; }

    // Copies Width x Height texels in; false (and no change) when the count differs.
    bool SetPixels(const std::vector<uint32>& PackedARGB);
    bool SetPixels(const std::vector<FColor>& Texels);

    // With sRGB on, the texels hold sRGB-encoded colours and show as stored; with it off
    // they are linear values and are encoded for display.
    bool bSRGB = true;
    ETextureFilter Filter = ETextureFilter::Bilinear;

    // Tells the renderer that the texels or the settings changed.
    void UpdateResource() { ++Revision; }
    uint64 GetRevision() const { return Revision; }

private:
    FRenderTexture(int32 InWidth, int32 InHeight);

    int32 Width = 0;
    int32 Height = 0;
    std::vector<FColor> Pixels;
    uint64 Revision = 1;
};
