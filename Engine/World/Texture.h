#pragma once

// Textures made at run time (map images): 8-bit BGRA texels held on the CPU side.
// The world does not draw; the renderer bridge uploads a texture the first time it
// sees it and again whenever its resource revision has moved (UpdateResource).
//
//     UTexture2D* Texture = UTexture2D::CreateTransient(W, H);
//     if (Texture) { Texture->SetPixels(Words); Texture->Filter = TF_Nearest; Texture->UpdateResource(); }

#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Object/Class.h"
#include "Object/Object.h"

#include <vector>

enum EPixelFormat : uint8
{
    PF_Unknown,
    PF_B8G8R8A8, // one little-endian word 0xAARRGGBB per texel (FColor)
};
QUARN_DECLARE_ENUM(EPixelFormat);

// How texels are sampled; Default leaves it to the renderer (bilinear).
enum TextureFilter : uint8
{
    TF_Nearest,
    TF_Bilinear,
    TF_Trilinear,
    TF_Default,
};
QUARN_DECLARE_ENUM(TextureFilter);

// A 2D texture of one mip level, row major: texel (x, y) at x + y * width, row 0 at
// the top.
class UTexture2D : public UObject
{
    QUARN_CLASS(UTexture2D, UObject)
public:
    static void RegisterReflection(TClassBuilder<UTexture2D>& Builder);

    // The largest side a texture may have (the renderer's limit).
    static constexpr int32 MaxSize = 8192;

    // A black, transparent texture that is never saved; null when a side is below 1
    // or above MaxSize, or the format is not PF_B8G8R8A8.
    static UTexture2D* CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat = PF_B8G8R8A8,
                                       FName InName = FName());

    // Texels hold sRGB-encoded colours (shown as stored); off: linear values.
    bool SRGB = true;
    TextureFilter Filter = TF_Default;

    int32 GetSizeX() const { return SizeX; }
    int32 GetSizeY() const { return SizeY; }
    EPixelFormat GetPixelFormat() const { return Format; }

    // Mip 0, for filling; call UpdateResource afterwards.
    std::vector<FColor>& GetPixels() { return Pixels; }
    const std::vector<FColor>& GetPixels() const { return Pixels; }
    // Copies SizeX x SizeY packed words in unchanged; false (and no change) when the
    // count differs.
    bool SetPixels(const std::vector<uint32>& PackedARGB);

    // Tells the renderer that the texels or the settings changed.
    void UpdateResource() { ++ResourceRevision; }
    uint64 GetResourceRevision() const { return ResourceRevision; }

private:
    int32 SizeX = 0;
    int32 SizeY = 0;
    EPixelFormat Format = PF_Unknown;
    std::vector<FColor> Pixels;
    uint64 ResourceRevision = 0;
};
