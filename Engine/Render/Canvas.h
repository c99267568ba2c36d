#pragma once

#include "Core/Color.h"
#include "Core/CoreTypes.h"
#include "Core/Vector2D.h"
#include "Render/Font.h"
#include "Render/RenderResources.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

// The 2D pass drawn over the scene: the HUD records items into a canvas each frame in
// screen pixels (origin top-left, X right, Y down), and the renderer draws them in the
// order recorded. Recording needs no GL context, so a HUD runs the same way in
// -nullrender runs, where the canvas is simply dropped. Colours are linear; the canvas
// blends in display (sRGB-encoded) space, as a HUD's colours are chosen.

enum class ECanvasBlendMode : uint8
{
    // Replaces what is below (alpha ignored).
    Opaque,
    // Source over: colour * alpha + below * (1 - alpha).
    Translucent,
};

struct FCanvasVertex
{
    FVector2D Position;
    FVector2D UV;
    FLinearColor Color = FLinearColor::White;
};

struct FCanvasTriangle
{
    FCanvasVertex V0;
    FCanvasVertex V1;
    FCanvasVertex V2;
};

enum class ECanvasItemKind : uint8
{
    Triangles,
    Text,
};

// One recorded item. Tiles, lines and rounded rectangles are recorded as triangles;
// text keeps its string and is laid out when drawn.
struct FCanvasItem
{
    ECanvasItemKind Kind = ECanvasItemKind::Triangles;
    ECanvasBlendMode BlendMode = ECanvasBlendMode::Translucent;
    // Triangles: sampled at the vertices' UVs and multiplied by their colours; none is
    // plain white.
    std::shared_ptr<const FRenderTexture> Texture;
    std::vector<FCanvasTriangle> Triangles;
    // Text: drawn with its top-left corner at Position.
    FString Text;
    FFontDesc Font;
    FVector2D Position;
    FLinearColor Color = FLinearColor::White;
};

class FCanvas
{
public:
    // Fonts measure text (without them MeasureText estimates); text is drawn with the
    // renderer's fonts, so give the canvas the same library.
    FCanvas(int32 SizeX, int32 SizeY, const FFontLibrary* Fonts = nullptr);

    // The canvas size in pixels (the clip width and height).
    int32 GetSizeX() const { return SizeX; }
    int32 GetSizeY() const { return SizeY; }

    // Drops every item and sets a new size (at least 1 x 1).
    void Reset(int32 NewSizeX, int32 NewSizeY);

    // A rectangle, plain or textured with UV0 at its top-left and UV1 at its
    // bottom-right. Nothing for a width or height of 0 or less (or not finite).
    void DrawTile(const FVector2D& Position, const FVector2D& Size, const FLinearColor& Color,
                  ECanvasBlendMode BlendMode = ECanvasBlendMode::Translucent,
                  std::shared_ptr<const FRenderTexture> Texture = nullptr, const FVector2D& UV0 = FVector2D(0, 0),
                  const FVector2D& UV1 = FVector2D(1, 1));

    // A list of triangles as one item (none when the list is empty).
    void DrawTriangles(std::span<const FCanvasTriangle> Triangles,
                       ECanvasBlendMode BlendMode = ECanvasBlendMode::Translucent,
                       std::shared_ptr<const FRenderTexture> Texture = nullptr);

    // A segment as a quad of the given thickness (at least one pixel), translucent.
    // Nothing for a segment of zero length.
    void DrawLine(const FVector2D& Start, const FVector2D& End, float Thickness, const FLinearColor& Color);

    // Text with its top-left corner at Position, translucent. With a shadow colour of
    // alpha above 0, the shadow is drawn first at Position + ShadowOffset.
    void DrawText(std::string_view Text, const FVector2D& Position, const FFontDesc& Font,
                  const FLinearColor& Color, const FLinearColor& ShadowColor = FLinearColor::Transparent,
                  const FVector2D& ShadowOffset = FVector2D(0, 0));

    // A filled rectangle with rounded corners as one translucent triangle item: nothing
    // when the width or height is 0 or less or the alpha is 0.001 or less; the radius is
    // clamped to 0..half the smaller side; three bands (middle over the full height,
    // left and right between the corners) and, when the radius is above 0.5, a fan of
    // clamp(round(radius), 3, 10) triangles at each corner, corners in the order
    // top-left, top-right, bottom-right, bottom-left, each swept from angle
    // pi + k pi / 2 to pi + (k + 1) pi / 2 (screen Y grows downward).
    void DrawRoundedRect(const FVector2D& Position, const FVector2D& Size, float Radius, const FLinearColor& Color);

    // The extent of text in pixels (FFontLibrary::MeasureText, or the estimate without
    // fonts).
    FVector2D MeasureText(std::string_view Text, const FFontDesc& Font) const;

    const std::vector<FCanvasItem>& GetItems() const { return Items; }
    const FFontLibrary* GetFonts() const { return Fonts; }

private:
    int32 SizeX = 1;
    int32 SizeY = 1;
    const FFontLibrary* Fonts = nullptr;
    std::vector<FCanvasItem> Items;
};
