/*
 * Draws one floor of a layout into a pixel buffer and maps lock numbers to colours. RenderFloor
 * sizes the image, fills it with background, paints each cell as a rectangle pulled in at closed
 * edges, and lays the door marks on top. Cells and marks are painted by FillRect, which clips to
 * the image. Key rooms and locked doorways both take their colour from KeyWord, so a key and its
 * lock match on the map.
 */
#include "Layout/QuarnMapImage.h"

#include "Layout/QuarnLayout.h"

#include <algorithm>
#include <array>

namespace
{
// Linear colours, one for each result of QuarnKeyColorIndex. The array's size and that function's
// modulo must change together, since the lookup has no bounds check. Lock 8 takes the first colour
// again.
constexpr std::array<FLinearColor, 8> KeyColors = {
    FLinearColor(1.0f, 0.72f, 0.18f), FLinearColor(0.35f, 0.75f, 1.0f), FLinearColor(1.0f, 0.3f, 0.35f),
    FLinearColor(0.45f, 1.0f, 0.45f), FLinearColor(0.85f, 0.45f, 1.0f), FLinearColor(1.0f, 1.0f, 1.0f),
    FLinearColor(1.0f, 0.5f, 0.1f),   FLinearColor(0.2f, 1.0f, 0.9f),
};

uint32 KeyWord(int32 LockId)
{
    return QuarnKeyColorSRGB(LockId).ToPackedARGB();
}

// Fills [X0, X1) x [Y0, Y1), clamped to the image. Coordinates are 64-bit so that
// cells and doorways of a broken layout far outside the grid cannot overflow.
void FillRect(std::vector<uint32>& Pixels, int64 Width, int64 Height, int64 X0, int64 Y0, int64 X1, int64 Y1,
              uint32 Color)
{
    // After clamping, a rectangle wholly outside the image has its start at or past its end, so
    // the loops draw nothing. Pixels must hold Width * Height words.
    X0 = std::max<int64>(X0, 0);
    Y0 = std::max<int64>(Y0, 0);
    X1 = std::min(X1, Width);
    Y1 = std::min(Y1, Height);
    for (int64 Y = Y0; Y < Y1; ++Y)
    {
        for (int64 X = X0; X < X1; ++X)
        {
            Pixels[static_cast<std::size_t>(X + Y * Width)] = Color;
        }
    }
}

uint32 RoomColor(const FQuarnRoom& Room)
{
    switch (Room.Role)
    {
    case EQuarnRoomRole::Start: return QuarnMapColor::StartRoom;
    case EQuarnRoomRole::Boss: return QuarnMapColor::BossRoom;
    case EQuarnRoomRole::Treasure: return QuarnMapColor::TreasureRoom;
    // A KeyId of -1 still yields a colour, the last of the eight.
    case EQuarnRoomRole::Key: return KeyWord(Room.KeyId);
    case EQuarnRoomRole::Normal: break;
    }
    // Normal, or a byte that is no role.
    return Room.bCriticalPath ? QuarnMapColor::CriticalRoom : QuarnMapColor::Room;
}
} // namespace

FLinearColor QuarnKeyColor(int32 LockId)
{
    return KeyColors[static_cast<std::size_t>(QuarnKeyColorIndex(LockId))];
}

FColor QuarnKeyColorSRGB(int32 LockId)
{
    return QuarnKeyColor(LockId).ToFColor(true);
}

bool FQuarnLayout::RenderFloor(int32 Floor, int32 PixelsPerCell, std::vector<uint32>& OutPixels, int32& OutWidth,
                               int32& OutHeight, const std::set<int32>* OnlyRooms) const
{
    const int64 Ppc = std::clamp(PixelsPerCell, 1, 64);
    // A grid without extent still gives an image one pixel wide or high, and the call succeeds.
    const int64 Width = std::max<int64>(Ppc * GridSize.X, 1);
    const int64 Height = std::max<int64>(Ppc * GridSize.Y, 1);
    OutPixels.clear();
    // Each side is tested before the product: sides of at most 2^26 multiply to at most 2^52,
    // whereas unchecked ones could overflow 64 bits.
    if (Width > QuarnMaxMapPixels || Height > QuarnMaxMapPixels || Width * Height > QuarnMaxMapPixels)
    {
        OutWidth = 0;
        OutHeight = 0;
        return false;
    }
    OutWidth = static_cast<int32>(Width);
    OutHeight = static_cast<int32>(Height);
    OutPixels.assign(static_cast<std::size_t>(Width * Height), QuarnMapColor::Background);

    // Below 4 pixels per cell the gaps are dropped; at 2, a cell closed on both sides would
    // vanish.
    const int64 Border = Ppc >= 4 ? 1 : 0;
    // The grid loops stay within the image's size: GridSize.X * GridSize.Y <= Width * Height.
    for (int32 Y = 0; Y < GridSize.Y; ++Y)
    {
        for (int32 X = 0; X < GridSize.X; ++X)
        {
            uint32 Color = 0;
            // A Floor outside the layout makes every cell Empty, leaving background and the marks
            // of doorways that carry that floor number.
            switch (GetCellType(X, Y, Floor))
            {
            case EQuarnCellType::Empty:
                continue;
            case EQuarnCellType::Room:
            {
                const int32 Owner = GetCellOwner(X, Y, Floor);
                if (OnlyRooms && !OnlyRooms->contains(Owner))
                {
                    continue;
                }
                const bool bRoom = Owner >= 0 && static_cast<std::size_t>(Owner) < Rooms.size();
                Color = bRoom ? RoomColor(Rooms[static_cast<std::size_t>(Owner)]) : QuarnMapColor::Corridor;
                break;
            }
            case EQuarnCellType::Stairs:
            case EQuarnCellType::Shaft:
                Color = QuarnMapColor::Stairs;
                break;
            case EQuarnCellType::Corridor:
                if (OnlyRooms)
                {
                    continue;
                }
                Color = QuarnMapColor::Corridor;
                break;
            }
            // CanStep is also false at doorways, so they are excluded here; otherwise a wall gap
            // would be cut there. Edges at the grid's rim count as closed unless a doorway stands
            // on them.
            const auto Closed = [&](EQuarnDirection Side)
            { return !CanStep(X, Y, Floor, Side) && FindDoorAt(X, Y, Floor, Side) < 0; };
            // At 8 pixels per cell, column 2 with only its NegX side closed covers pixels 17 to
            // 23. Two neighbours with a wall between them each give up one pixel, so the gap is
            // two wide.
            const int64 X0 = X * Ppc + (Closed(EQuarnDirection::NegX) ? Border : 0);
            const int64 X1 = (X + 1) * Ppc - (Closed(EQuarnDirection::PosX) ? Border : 0);
            const int64 Y0 = Y * Ppc + (Closed(EQuarnDirection::NegY) ? Border : 0);
            const int64 Y1 = (Y + 1) * Ppc - (Closed(EQuarnDirection::PosY) ? Border : 0);
            FillRect(OutPixels, Width, Height, X0, Y0, X1, Y1, Color);
        }
    }

    // Door marks over the cells: thin across the edge, long along it, centred on the
    // edge's midpoint.
    const int64 Q = std::max<int64>(Ppc / 3, 1);
    const int64 HalfQ = Q / 2;
    for (const FQuarnDoorway& Door : Doors)
    {
        if (Door.Floor != Floor || !IsValidDirection(Door.Side))
        {
            continue;
        }
        const FIntPoint Step = DirectionStep(Door.Side);
        const uint32 Color = Door.LockId < 0 ? QuarnMapColor::Door : KeyWord(Door.LockId);
        // Half a cell reaches the cell's centre and half a step more reaches the edge. At 12
        // pixels per cell, PosX of column 3 gives 36 + 6 + 6 = 48, where column 4 begins.
        const int64 CenterX = Door.Cell.X * Ppc + Ppc / 2 + Step.X * Ppc / 2;
        const int64 CenterY = Door.Cell.Y * Ppc + Ppc / 2 + Step.Y * Ppc / 2;
        const int64 MarkWidth = Step.X != 0 ? HalfQ + 1 : 2 * Q;
        const int64 MarkHeight = Step.Y != 0 ? HalfQ + 1 : 2 * Q;
        // Continuing at 12 pixels per cell, Q is 4 and HalfQ 2: the mark starts at 46 and is 3
        // wide, while along the edge it reaches 4 pixels to either side of the centre.
        const int64 Left = CenterX - HalfQ - (Step.X == 0 ? HalfQ : 0);
        const int64 Top = CenterY - HalfQ - (Step.Y == 0 ? HalfQ : 0);
        FillRect(OutPixels, Width, Height, Left, Top, Left + MarkWidth, Top + MarkHeight, Color);
    }
    return true;
}
