#pragma once

// The renderer's copies of the world's textures. A UTexture2D lives in the world layer
// and knows nothing of the renderer; the canvas and the scene take FRenderTextures.
// The cache hands out one FRenderTexture per texture object and copies the texels
// again only when the texture's resource revision has moved (UpdateResource), so an
// unchanged map image costs nothing per frame and the renderer, which uploads by the
// FRenderTexture's own revision, uploads it once.
//
//     // In a HUD's DrawHUD:
//     if (std::shared_ptr<const FRenderTexture> Map = GetRenderTexture(MapTexture))
//     {
//         Canvas->DrawTile(Position, Size, FLinearColor::White, ECanvasBlendMode::Translucent, Map);
//     }
//
// Game thread only. Entries of textures that have gone are dropped by Prune (the game
// viewport prunes after every frame), which also frees the renderer's copy once the
// last frame that drew it is done.

#include "Core/CoreTypes.h"
#include "Object/WeakObjectPtr.h"
#include "Render/RenderResources.h"

#include <memory>
#include <unordered_map>

class UTexture2D;

class FRenderTextureCache
{
public:
    // The renderer's copy of Texture, brought up to date; null for a null or destroyed
    // texture, or one whose texels do not fill its size.
    std::shared_ptr<const FRenderTexture> Get(const UTexture2D* Texture);

    // Drops the entries of textures that are gone.
    void Prune();
    void Empty() { Entries.clear(); }
    int32 Num() const { return static_cast<int32>(Entries.size()); }
    // Texel copies made since the cache was made (one per texture revision seen).
    int32 GetCopyCount() const { return CopyCount; }

private:
    struct FEntry
    {
        std::shared_ptr<FRenderTexture> Texture;
        uint64 Revision = 0;
    };
    std::unordered_map<FWeakObjectPtr, FEntry> Entries;
    int32 CopyCount = 0;
};

// The process's cache, shared by the HUD and the game viewport.
FRenderTextureCache& GetRenderTextureCache();

// GetRenderTextureCache().Get(Texture).
std::shared_ptr<const FRenderTexture> GetRenderTexture(const UTexture2D* Texture);
