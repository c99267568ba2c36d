/*
 * Keeps one render copy per world texture and refreshes it when the texture's revision differs
 * from the one last copied. Get validates the source, replaces a copy of the wrong size, then
 * copies texels and settings if needed. Prune drops entries whose weak key no longer resolves.
 * GetRenderTexture goes through the one process-wide cache.
 */
#include "Game/RenderTextures.h"

#include "World/Texture.h"

std::shared_ptr<const FRenderTexture> FRenderTextureCache::Get(const UTexture2D* Texture)
{
    if (!Texture || Texture->IsPendingKill())
    {
        return nullptr;
    }
    const FWeakObjectPtr Key(Texture);
    auto Found = Entries.find(Key);
    const int32 Width = Texture->GetSizeX();
    const int32 Height = Texture->GetSizeY();
    // Widened before multiplying, so a large texture cannot overflow int32.
    const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    if (Texture->GetPixels().size() != Count)
    {
        // Someone resized the texel array behind the texture's back: nothing sound to show.
        if (Found != Entries.end())
        {
            Entries.erase(Found);
        }
        return nullptr;
    }
    // A resized texture gets a new copy rather than a changed one; holders of the old shared
    // pointer keep it alive.
    if (Found != Entries.end() && (Found->second.Texture->GetSizeX() != Width ||
                                   Found->second.Texture->GetSizeY() != Height))
    {
        Entries.erase(Found);
        Found = Entries.end();
    }
    if (Found == Entries.end())
    {
        FEntry Entry;
        Entry.Texture = FRenderTexture::CreateTransient(Width, Height);
        if (!Entry.Texture)
        {
            return nullptr;
        }
        // Never equal to a real revision check below: the first Get always copies.
        Entry.Revision = ~uint64(0);
        Found = Entries.emplace(Key, std::move(Entry)).first;
    }
    FEntry& Entry = Found->second;
    // Changes to SRGB or Filter alone are picked up only once the revision moves too.
    if (Entry.Revision != Texture->GetResourceRevision())
    {
        Entry.Texture->SetPixels(Texture->GetPixels());
        Entry.Texture->bSRGB = Texture->SRGB;
        Entry.Texture->Filter = Texture->Filter == TF_Nearest ? ETextureFilter::Nearest : ETextureFilter::Bilinear;
        Entry.Texture->UpdateResource();
        Entry.Revision = Texture->GetResourceRevision();
        ++CopyCount;
    }
    return Entry.Texture;
}

void FRenderTextureCache::Prune()
{
    for (auto It = Entries.begin(); It != Entries.end();)
    {
        // Erase returns the next entry, which keeps the iteration valid after a removal.
        It = It->first.IsValid() ? std::next(It) : Entries.erase(It);
    }
}

FRenderTextureCache& GetRenderTextureCache()
{
    static FRenderTextureCache Cache;
    return Cache;
}

std::shared_ptr<const FRenderTexture> GetRenderTexture(const UTexture2D* Texture)
{
    return GetRenderTextureCache().Get(Texture);
}
