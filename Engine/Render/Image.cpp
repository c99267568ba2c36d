/*
 * Holds an image as rows of 8-bit colour pixels and converts it to and from PNG files with stb.
 * Both directions pass through memory: WritePng encodes the whole file before saving it, and
 * ReadPng loads the whole file before decoding it.
 */
#include "Render/Image.h"

#include "Core/FileHelper.h"

// The implementations live in Debian's shared stb library.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>

void FImage::Init(int32 InWidth, int32 InHeight, const FColor& Fill)
{
    Width = std::max(InWidth, 0);
    Height = std::max(InHeight, 0);
    // Widened before multiplying, so large sizes don't overflow 32 bits. A negative side has
    // become 0 and gives an empty image.
    Pixels.assign(size_t(Width) * size_t(Height), Fill);
}

// Outside the image the answer is transparent black, so callers may probe past the edges.
FColor FImage::GetPixel(int32 X, int32 Y) const
{
    if (X < 0 || Y < 0 || X >= Width || Y >= Height)
    {
        return FColor(0, 0, 0, 0);
    }
    return Pixels[size_t(Y) * size_t(Width) + size_t(X)];
}

bool WritePng(const FString& Path, const FImage& Image)
{
    // The encoder reads Width x Height pixels, so the array has to hold exactly that many.
    if (Image.IsEmpty() || Image.Pixels.size() != size_t(Image.Width) * size_t(Image.Height))
    {
        return false;
    }
    // An image with full alpha throughout is stored as RGB; a single pixel below 255 switches the
    // whole file to RGBA.
    const bool bOpaque =
        std::all_of(Image.Pixels.begin(), Image.Pixels.end(), [](const FColor& C) { return C.A == 255; });
    const int32 Channels = bOpaque ? 3 : 4;
    std::vector<uint8> Bytes;
    Bytes.reserve(Image.Pixels.size() * size_t(Channels));
    for (const FColor& C : Image.Pixels)
    {
        Bytes.push_back(C.R);
        Bytes.push_back(C.G);
        Bytes.push_back(C.B);
        if (!bOpaque)
        {
            Bytes.push_back(C.A);
        }
    }

    FString Encoded;
    // stb may deliver the output in pieces, so each is appended to the string passed as Context.
    const auto Append = [](void* Context, void* Data, int Size) {
        static_cast<FString*>(Context)->append(static_cast<const char*>(Data), size_t(Size));
    };
    // No row filter instead of trying all five per row: rendered frames (flat shading,
    // HUD panels) encode two to three times faster and come out no larger.
    stbi_write_force_png_filter = 0;
    const int Written = stbi_write_png_to_func(Append, &Encoded, Image.Width, Image.Height, Channels, Bytes.data(),
                                               Image.Width * Channels);
    if (Written == 0 || Encoded.empty())
    {
        return false;
    }
    return FFileHelper::SaveStringToFile(Encoded, Path);
}

bool ReadPng(const FString& Path, FImage& OutImage)
{
    // Cleared first, so a failed read leaves an empty image and not the caller's old one.
    OutImage = FImage();
    FString Data;
    // stb takes the length as an int, hence the upper limit.
    if (!FFileHelper::LoadFileToString(Data, Path) || Data.empty() || Data.size() > size_t(INT32_MAX))
    {
        return false;
    }
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    // The final 4 asks for RGBA whatever the file holds; alpha comes out as 255 where the file has
    // none.
    stbi_uc* Decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(Data.data()), int(Data.size()), &Width,
                                             &Height, &Channels, 4);
    if (!Decoded)
    {
        return false;
    }
    OutImage.Init(Width, Height);
    for (size_t Index = 0; Index < OutImage.Pixels.size(); ++Index)
    {
        const stbi_uc* P = Decoded + Index * 4;
        OutImage.Pixels[Index] = FColor(P[0], P[1], P[2], P[3]);
    }
    // The decoded buffer belongs to stb and is released once its pixels are copied.
    stbi_image_free(Decoded);
    return true;
}
