#pragma once

// Key colours and the colours of map images (FQuarnLayout::RenderFloor).
//
// A map image is row-major, pixel (px, py) at px + py * Width, each pixel one
// little-endian word 0xAARRGGBB: bytes B, G, R, A in memory, the BGRA8 texel format.
// Cell (x, y) covers the pixels [x * ppc, (x + 1) * ppc) x [y * ppc, (y + 1) * ppc).

#include "Core/Color.h"
#include "Core/CoreTypes.h"

// Index into the eight key colours: lock number modulo 8, negative numbers wrapping
// (-1 gives 7).
constexpr int32 QuarnKeyColorIndex(int32 LockId)
{
    return ((LockId % 8) + 8) % 8;
}

// The linear key colour of a lock number (alpha 1).
FLinearColor QuarnKeyColor(int32 LockId);

// The same colour in 8-bit sRGB (FLinearColor::ToFColor(true)), as keys' lights, maps
// and HUD texts show it.
FColor QuarnKeyColorSRGB(int32 LockId);

namespace QuarnMapColor
{
// Empty cells, wall gaps and cells left out.
inline constexpr uint32 Background = 0xFF0A0C10;
// Corridor cells, and room cells whose owner is no room of the layout.
inline constexpr uint32 Corridor = 0xFF3C404A;
// Stairs and shaft cells.
inline constexpr uint32 Stairs = 0xFFB4A0E6;
inline constexpr uint32 StartRoom = 0xFF46BE6E;
inline constexpr uint32 BossRoom = 0xFFD24646;
inline constexpr uint32 TreasureRoom = 0xFFE6B93C;
// A room without one of the roles above that lies on the critical path.
inline constexpr uint32 CriticalRoom = 0xFF7882A5;
inline constexpr uint32 Room = 0xFF5C6276;
// The mark of a doorway without a lock; a locked one takes its key colour.
inline constexpr uint32 Door = 0xFFC8CDD7;
} // namespace QuarnMapColor

// The largest image RenderFloor makes (64 Mi pixels, 256 MiB); a larger one is refused
// rather than allocated.
inline constexpr int64 QuarnMaxMapPixels = int64(1) << 26;
