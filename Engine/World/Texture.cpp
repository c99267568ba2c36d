/*
 * Creates run-time textures and fills their texels in CPU memory. CreateTransient fixes the size
 * and format and allocates the texels, and SetPixels then replaces them all at once. Neither moves
 * the resource revision, so UpdateResource has to follow a change.
 */
#include "World/Texture.h"

QUARN_IMPLEMENT_CLASS(UTexture2D, "EngineWorld");

QUARN_DEFINE_ENUM(EPixelFormat, {{PF_Unknown, "PF_Unknown"}, {PF_B8G8R8A8, "PF_B8G8R8A8"}});
QUARN_DEFINE_ENUM(TextureFilter, {{TF_Nearest, "TF_Nearest"},
                                  {TF_Bilinear, "TF_Bilinear"},
                                  {TF_Trilinear, "TF_Trilinear"},
                                  {TF_Default, "TF_Default"}});

void UTexture2D::RegisterReflection(TClassBuilder<UTexture2D>& B)
{
    // Size, format and texels are not registered, so reflection sees only the sampling settings.
    B.Property("SRGB", &UTexture2D::SRGB);
    B.Property("Filter", &UTexture2D::Filter);
}

UTexture2D* UTexture2D::CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat, FName InName)
{
    if (InSizeX < 1 || InSizeY < 1 || InSizeX > MaxSize || InSizeY > MaxSize || InFormat != PF_B8G8R8A8)
    {
        return nullptr;
    }
    UTexture2D* Texture = NewObject<UTexture2D>(nullptr, nullptr, std::move(InName), RF_Transient);
    Texture->SizeX = InSizeX;
    Texture->SizeY = InSizeY;
    Texture->Format = InFormat;
    // Sets the rule SetPixels relies on: the array holds exactly SizeX * SizeY texels.
    Texture->Pixels.assign(static_cast<std::size_t>(InSizeX) * static_cast<std::size_t>(InSizeY), FColor(0, 0, 0, 0));
    return Texture;
}

bool UTexture2D::SetPixels(const std::vector<uint32>& PackedARGB)
{
    // Checked before the first write, so a refused call leaves the image whole.
    if (PackedARGB.size() != Pixels.size())
    {
        return false;
    }
    for (std::size_t I = 0; I < Pixels.size(); ++I)
    {
        Pixels[I] = FColor::FromPackedARGB(PackedARGB[I]);
    }
    return true;
}
