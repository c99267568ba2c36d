/*
 * Builds meshes, instance lists and textures in plain memory and counts their changes. AddBox and
 * AddQuad note where the index list ends, append quads, then let CloseSection assign the new
 * indices to a material slot and MarkDirty move the revision. The instance list moves its own
 * revision on each change, while texture writes leave that to UpdateResource.
 */
#include "Render/RenderResources.h"

#include <cmath>

namespace
{
// Appends a quad's four corners and two triangles, ordered so that the front face is
// the side Normal points to.
void AppendQuad(FRenderMesh& Mesh, const FVector& A, const FVector& B, const FVector& C, const FVector& D,
                const FVector& Normal)
{
    // Taken before the corners are added, so the local numbers 0 to 3 become positions in the
    // whole vertex list.
    const uint32 Base = uint32(Mesh.Vertices.size());
    const FVector Unit = Normal.GetSafeNormal();
    Mesh.Vertices.push_back({A, Unit});
    Mesh.Vertices.push_back({B, Unit});
    Mesh.Vertices.push_back({C, Unit});
    Mesh.Vertices.push_back({D, Unit});
    // Only triangle A, B, C is tested, so the quad has to be flat and convex for the result to
    // hold for A, C, D too. The caller's corner direction does not matter; Normal decides.
    const bool bForward = FVector::DotProduct(FVector::CrossProduct(B - A, C - A), Normal) >= 0.0f;
    const uint32 Order[6] = {0, 1, 2, 0, 2, 3};
    const uint32 Reversed[6] = {0, 2, 1, 0, 3, 2};
    for (const uint32 Corner : bForward ? Order : Reversed)
    {
        Mesh.Indices.push_back(Base + Corner);
    }
}

// Extends the last section when it has the same slot and ends where the new indices
// begin, so a mesh built piece by piece keeps one draw per slot run.
void CloseSection(FRenderMesh& Mesh, uint32 FirstIndex, int32 MaterialIndex)
{
    // FirstIndex was taken before the quads were appended, so the difference is what they added.
    const uint32 Count = uint32(Mesh.Indices.size()) - FirstIndex;
    if (!Mesh.Sections.empty())
    {
        FRenderMeshSection& Last = Mesh.Sections.back();
        // Two boxes with the same slot give one section: the first covers 0 to 35, the second
        // starts at 36, and NumIndices grows to 72.
        if (Last.MaterialIndex == MaterialIndex && Last.FirstIndex + Last.NumIndices == FirstIndex)
        {
            Last.NumIndices += Count;
            return;
        }
    }
    Mesh.Sections.push_back({MaterialIndex, FirstIndex, Count});
}
} // namespace

void FRenderMesh::AddBox(const FVector& Center, const FVector& Extent, int32 MaterialIndex)
{
    // A negative half-size would put each face on the side opposite its normal.
    const FVector E(std::fabs(Extent.X), std::fabs(Extent.Y), std::fabs(Extent.Z));
    const uint32 FirstIndex = uint32(Indices.size());
    const FVector Axes[3] = {FVector(E.X, 0, 0), FVector(0, E.Y, 0), FVector(0, 0, E.Z)};
    for (int32 Axis = 0; Axis < 3; ++Axis)
    {
        // Taking the axes in cyclic order makes U x V point along +Axis, so the positive face
        // keeps its corner order and AppendQuad reverses the negative one.
        const FVector& U = Axes[(Axis + 1) % 3];
        const FVector& V = Axes[(Axis + 2) % 3];
        for (const float Sign : {1.0f, -1.0f})
        {
            const FVector Face = Center + Axes[Axis] * Sign;
            const FVector Normal = Axis == 0   ? FVector(Sign, 0, 0)
                                   : Axis == 1 ? FVector(0, Sign, 0)
                                               : FVector(0, 0, Sign);
            AppendQuad(*this, Face - U - V, Face + U - V, Face + U + V, Face - U + V, Normal);
        }
    }
    CloseSection(*this, FirstIndex, MaterialIndex);
    MarkDirty();
}

void FRenderMesh::AddQuad(const FVector& A, const FVector& B, const FVector& C, const FVector& D,
                          const FVector& Normal, int32 MaterialIndex)
{
    const uint32 FirstIndex = uint32(Indices.size());
    AppendQuad(*this, A, B, C, D, Normal);
    CloseSection(*this, FirstIndex, MaterialIndex);
    MarkDirty();
}

// Walks the whole vertex list on each call, counting vertices that no index uses.
FBox FRenderMesh::GetBounds() const
{
    FBox Bounds;
    for (const FRenderVertex& Vertex : Vertices)
    {
        Bounds += Vertex.Position;
    }
    return Bounds;
}

bool FRenderMesh::IsValid() const
{
    const uint64 NumIndices = Indices.size();
    for (const FRenderMeshSection& Section : Sections)
    {
        // The sum is made in 64 bits because 32 would wrap: FirstIndex 4294967295 plus 3 would
        // come out as 2 and pass.
        if (uint64(Section.FirstIndex) + Section.NumIndices > NumIndices || Section.NumIndices % 3 != 0)
        {
            return false;
        }
    }
    for (const uint32 Index : Indices)
    {
        if (Index >= Vertices.size())
        {
            return false;
        }
    }
    return true;
}

// The returned index stays valid until Clear, as instances are never removed singly.
int32 FRenderInstanceBuffer::Add(const FTransform& Transform, const FLinearColor& Color)
{
    Instances.push_back({Transform, Color});
    ++Revision;
    return int32(Instances.size()) - 1;
}

bool FRenderInstanceBuffer::Update(int32 Index, const FTransform& Transform, const FLinearColor& Color)
{
    if (Index < 0 || Index >= Num())
    {
        return false;
    }
    Instances[size_t(Index)] = {Transform, Color};
    ++Revision;
    return true;
}

// The contents stay the same, so the revision does too. A negative count must not reach the cast,
// where it would become a huge size.
void FRenderInstanceBuffer::Reserve(int32 Count)
{
    if (Count > 0)
    {
        Instances.reserve(size_t(Count));
    }
}

void FRenderInstanceBuffer::Clear()
{
    Instances.clear();
    ++Revision;
}

// Does not check the sizes; CreateTransient does so first. Widening before the multiplication
// keeps the texel count out of int32 arithmetic.
FRenderTexture::FRenderTexture(int32 InWidth, int32 InHeight)
    : Width(InWidth), Height(InHeight), Pixels(size_t(InWidth) * size_t(InHeight), FColor(0, 0, 0, 0))
{
}

std::shared_ptr<FRenderTexture> FRenderTexture::CreateTransient(int32 Width, int32 Height)
{
    if (Width < 1 || Height < 1 || Width > MaxSize || Height > MaxSize)
    {
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<FRenderTexture>(new FRenderTexture(Width, Height));
}

// Leaves the revision alone, so the renderer takes up the new texels only after UpdateResource.
bool FRenderTexture::SetPixels(const std::vector<uint32>& PackedARGB)
{
    if (PackedARGB.size() != Pixels.size())
    {
        return false;
    }
    for (size_t Index = 0; Index < Pixels.size(); ++Index)
    {
        Pixels[Index] = FColor::FromPackedARGB(PackedARGB[Index]);
    }
    return true;
}

bool FRenderTexture::SetPixels(const std::vector<FColor>& Texels)
{
    // Only the count is compared: texels laid out 4 x 2 are accepted by a 2 x 4 texture.
    if (Texels.size() != Pixels.size())
    {
        return false;
    }
    Pixels = Texels;
    return true;
}
