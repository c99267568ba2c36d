// Map images, key colours and map-bounds registration.
//
// PLACEHOLDER in part: the key colours are written; the map texture waits for the
// renderer's texture class and the registration for the map plug-in's class lookup.

#include "World/QuarnDungeon.h"

FLinearColor AQuarnDungeon::GetKeyColor(int32 LockId)
{
    static const FLinearColor Colors[8] = {
        FLinearColor(1.0f, 0.72f, 0.18f, 1.0f), FLinearColor(0.35f, 0.75f, 1.0f, 1.0f),
        FLinearColor(1.0f, 0.3f, 0.35f, 1.0f),  FLinearColor(0.45f, 1.0f, 0.45f, 1.0f),
        FLinearColor(0.85f, 0.45f, 1.0f, 1.0f), FLinearColor(1.0f, 1.0f, 1.0f, 1.0f),
        FLinearColor(1.0f, 0.5f, 0.1f, 1.0f),   FLinearColor(0.2f, 1.0f, 0.9f, 1.0f)};
    // Truncating remainder, then shifted into 0..7, so negative ids wrap (-1 gives 7).
    return Colors[((LockId % 8) + 8) % 8];
}

UTexture2D* AQuarnDungeon::CreateLayoutTexture(int32 Floor, int32 PixelsPerCell, bool bOnlyVisitedRooms)
{
    // Seam for the renderer: no texture class exists yet.
    (void)Floor;
    (void)PixelsPerCell;
    (void)bOnlyVisitedRooms;
    return nullptr;
}

void AQuarnDungeon::RegisterMapBounds()
{
    // PLACEHOLDER: without the map plug-in's bounds class there is nothing to register.
}
