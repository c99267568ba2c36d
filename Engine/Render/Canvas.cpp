/*
 * Turns draw calls into a list of items in the order the calls were made, which is also the order
 * they are later drawn in. DrawTile and DrawTriangles append one triangle item, and DrawLine and
 * DrawRoundedRect build plain triangles and hand them to DrawTriangles. DrawText appends one or
 * two text items and leaves glyph layout for later. Bad or empty input returns before an item is
 * added, so a rejected call leaves the list untouched.
 */
#include "Render/Canvas.h"

#include "Core/MathUtility.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float Pi = 3.14159265358979323846f;

bool IsFinite(const FVector2D& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y);
}

// Untextured shapes have no use for UVs, so all three are (0, 0).
FCanvasTriangle MakeTriangle(const FVector2D& A, const FVector2D& B, const FVector2D& C, const FLinearColor& Color)
{
    return {{A, FVector2D(0, 0), Color}, {B, FVector2D(0, 0), Color}, {C, FVector2D(0, 0), Color}};
}

// Two triangles over the rectangle [X0, X1] x [Y0, Y1] (flat ones too: a rounded
// rectangle always has its three bands).
void AppendRect(std::vector<FCanvasTriangle>& Out, float X0, float Y0, float X1, float Y1, const FLinearColor& Color)
{
    // Corners run clockwise on screen (Y down), as they do in DrawTile, DrawLine and the corner
    // fans; keep new shapes the same way round.
    Out.push_back(MakeTriangle({X0, Y0}, {X1, Y0}, {X1, Y1}, Color));
    Out.push_back(MakeTriangle({X0, Y0}, {X1, Y1}, {X0, Y1}, Color));
}
} // namespace

// The font library is kept as a plain pointer and not owned, so it has to outlive the canvas.
FCanvas::FCanvas(int32 InSizeX, int32 InSizeY, const FFontLibrary* InFonts)
    : SizeX(std::max(InSizeX, 1)), SizeY(std::max(InSizeY, 1)), Fonts(InFonts)
{
}

void FCanvas::Reset(int32 NewSizeX, int32 NewSizeY)
{
    SizeX = std::max(NewSizeX, 1);
    SizeY = std::max(NewSizeY, 1);
    Items.clear();
}

void FCanvas::DrawTile(const FVector2D& Position, const FVector2D& Size, const FLinearColor& Color,
                       ECanvasBlendMode BlendMode, std::shared_ptr<const FRenderTexture> Texture,
                       const FVector2D& UV0, const FVector2D& UV1)
{
    // The comparisons are negated so that a NaN size fails them too; IsFinite then catches
    // infinities.
    if (!(Size.X > 0.0f) || !(Size.Y > 0.0f) || !IsFinite(Position) || !IsFinite(Size))
    {
        return;
    }
    const FVector2D P1 = Position + Size;
    const FCanvasVertex TopLeft{Position, UV0, Color};
    const FCanvasVertex TopRight{{P1.X, Position.Y}, {UV1.X, UV0.Y}, Color};
    const FCanvasVertex BottomRight{P1, UV1, Color};
    const FCanvasVertex BottomLeft{{Position.X, P1.Y}, {UV0.X, UV1.Y}, Color};

    FCanvasItem& Item = Items.emplace_back();
    Item.Kind = ECanvasItemKind::Triangles;
    Item.BlendMode = BlendMode;
    Item.Texture = std::move(Texture);
    // Both triangles share the edge from TopLeft to BottomRight, so colour and UVs meet along it
    // without a seam.
    Item.Triangles = {{TopLeft, TopRight, BottomRight}, {TopLeft, BottomRight, BottomLeft}};
}

void FCanvas::DrawTriangles(std::span<const FCanvasTriangle> Triangles, ECanvasBlendMode BlendMode,
                            std::shared_ptr<const FRenderTexture> Texture)
{
    if (Triangles.empty())
    {
        return;
    }
    FCanvasItem& Item = Items.emplace_back();
    Item.Kind = ECanvasItemKind::Triangles;
    Item.BlendMode = BlendMode;
    Item.Texture = std::move(Texture);
    Item.Triangles.assign(Triangles.begin(), Triangles.end());
}

void FCanvas::DrawLine(const FVector2D& Start, const FVector2D& End, float Thickness, const FLinearColor& Color)
{
    const FVector2D Direction = (End - Start).GetSafeNormal();
    if (!IsFinite(Start) || !IsFinite(End) || Direction == FVector2D::ZeroVector)
    {
        return;
    }
    // The finite test comes first because std::max(NaN, 1.0f) would return NaN.
    const float HalfWidth = 0.5f * (std::isfinite(Thickness) ? std::max(Thickness, 1.0f) : 1.0f);
    // The direction turned a quarter turn. A line from (10, 20) to (30, 20) of thickness 4 has
    // direction (1, 0) and Side (0, 2), so the quad covers Y 18 to 22.
    const FVector2D Side(-Direction.Y * HalfWidth, Direction.X * HalfWidth);
    const FCanvasTriangle Quad[2] = {MakeTriangle(Start - Side, End - Side, End + Side, Color),
                                     MakeTriangle(Start - Side, End + Side, Start + Side, Color)};
    DrawTriangles(Quad, ECanvasBlendMode::Translucent);
}

void FCanvas::DrawText(std::string_view Text, const FVector2D& Position, const FFontDesc& Font,
                       const FLinearColor& Color, const FLinearColor& ShadowColor, const FVector2D& ShadowOffset)
{
    if (Text.empty() || !IsFinite(Position))
    {
        return;
    }
    // Copies the text into the item, because the caller's view may be gone by the time the item is
    // drawn.
    const auto Append = [&](const FVector2D& At, const FLinearColor& InColor) {
        FCanvasItem& Item = Items.emplace_back();
        Item.Kind = ECanvasItemKind::Text;
        Item.BlendMode = ECanvasBlendMode::Translucent;
        Item.Text = FString(Text);
        Item.Font = Font;
        Item.Position = At;
        Item.Color = InColor;
    };
    // The shadow has to be recorded before the text to end up beneath it.
    if (ShadowColor.A > 0.0f && IsFinite(ShadowOffset))
    {
        Append(Position + ShadowOffset, ShadowColor);
    }
    Append(Position, Color);
}

void FCanvas::DrawRoundedRect(const FVector2D& Position, const FVector2D& Size, float Radius,
                              const FLinearColor& Color)
{
    const float W = Size.X;
    const float H = Size.Y;
    if (!(W > 0.0f) || !(H > 0.0f) || !(Color.A > 0.001f) || !IsFinite(Position) || !IsFinite(Size))
    {
        return;
    }
    // Half the smaller side is the largest radius at which opposite corners don't overlap. A 100 x
    // 20 rectangle with radius 30 gets R = 10: the middle band is 80 wide and the side bands have
    // no height.
    const float R = Radius < 0.0f || !std::isfinite(Radius) ? 0.0f : std::min(Radius, 0.5f * std::min(W, H));
    const float X = Position.X;
    const float Y = Position.Y;

    std::vector<FCanvasTriangle> Triangles;
    // The most there can be: 3 bands of 2 triangles and 4 corners of 10.
    Triangles.reserve(46);
    AppendRect(Triangles, X + R, Y, X + W - R, Y + H, Color);
    AppendRect(Triangles, X, Y + R, X + R, Y + H - R, Color);
    AppendRect(Triangles, X + W - R, Y + R, X + W, Y + H - R, Color);

    if (R > 0.5f)
    {
        // A radius of 2 gives 3 steps, 6.4 gives 6 and 50 gives 10.
        const int32 Steps = FMath::Clamp(FMath::RoundToInt(R), 3, 10);
        const FVector2D Centers[4] = {{X + R, Y + R}, {X + W - R, Y + R}, {X + W - R, Y + H - R}, {X + R, Y + H - R}};
        for (int32 Corner = 0; Corner < 4; ++Corner)
        {
            // With Y down, angle pi points left and 1.5 pi points up, so the first corner sweeps
            // from (X, Y + R) to (X + R, Y), the ends of the bands' edges.
            const float Start = Pi + float(Corner) * 0.5f * Pi;
            for (int32 Step = 0; Step < Steps; ++Step)
            {
                const float A = Start + 0.5f * Pi * float(Step) / float(Steps);
                // The same formula as A one step later, so neighbouring triangles share the exact
                // point and leave no crack.
                const float B = Start + 0.5f * Pi * float(Step + 1) / float(Steps);
                const FVector2D& C = Centers[Corner];
                Triangles.push_back(MakeTriangle(C, C + FVector2D(std::cos(A), std::sin(A)) * R,
                                                 C + FVector2D(std::cos(B), std::sin(B)) * R, Color));
            }
        }
    }
    DrawTriangles(Triangles, ECanvasBlendMode::Translucent);
}

FVector2D FCanvas::MeasureText(std::string_view Text, const FFontDesc& Font) const
{
    return Fonts ? Fonts->MeasureText(Text, Font) : FFontLibrary::EstimateText(Text, Font);
}
