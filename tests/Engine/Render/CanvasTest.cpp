/*
 * Checks what a canvas records rather than any pixels: the tests issue draw calls and then inspect
 * the list that GetItems returns. Shapes are judged by triangle count, summed area and vertex
 * positions, with the two area helpers doing the sums, while text items are compared field by
 * field. The list is expected to keep call order, and one draw call may add no item, one, or two
 * when text has a shadow.
 */
#include "Render/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float Pi = 3.14159265358979323846f;

// Half the absolute cross product of two edges, so either winding gives a positive area: (0,0),
// (4,0), (0,3) gives 6.
float Area(const FCanvasTriangle& T)
{
    return 0.5f * std::fabs((T.V1.Position.X - T.V0.Position.X) * (T.V2.Position.Y - T.V0.Position.Y) -
                            (T.V1.Position.Y - T.V0.Position.Y) * (T.V2.Position.X - T.V0.Position.X));
}

// Overlapping triangles are counted twice, so an overlap shows up as too much area and a gap as
// too little.
float TotalArea(const FCanvasItem& Item)
{
    float Sum = 0;
    for (const FCanvasTriangle& T : Item.Triangles)
    {
        Sum += Area(T);
    }
    return Sum;
}
} // namespace

TEST(Canvas, RoundedRectTriangleCountsAndRadiusClamp)
{
    struct FCase
    {
        const char* Name;
        FVector2D Size;
        float Radius;
        size_t Triangles;
        float EffectiveRadius;
    };
    // The count is 6 band triangles plus four fans of n steps. In these cases n is the rounded
    // radius, capped at 10: 7.5 gives 8 steps and 6 + 4 x 8 = 38, while 3.4 gives 3 steps and 18.
    const FCase Cases[] = {
        // A 40 x 10 pill with radius 20 becomes a capsule of radius 5: 6 + 4 x 5.
        {"pill clamps to half the short side", {40, 10}, 20, 26, 5},
        {"large radius caps the fan at 10", {100, 100}, 20, 46, 20},
        {"small radius has at least 3 steps", {100, 50}, 3.4f, 18, 3.4f},
        {"steps follow the rounded radius", {100, 50}, 7.5f, 38, 7.5f},
        {"radius 0.5 draws only the bands", {100, 50}, 0.5f, 6, 0.5f},
        {"radius 0 draws only the bands", {100, 50}, 0, 6, 0},
        {"negative radius counts as 0", {100, 50}, -4, 6, 0},
    };
    for (const FCase& C : Cases)
    {
        FCanvas Canvas(800, 600);
        Canvas.DrawRoundedRect({10, 20}, C.Size, C.Radius, FLinearColor(1, 0, 0, 0.5f));
        // Fatal, because the next line indexes element 0.
        ASSERT_EQ(Canvas.GetItems().size(), 1u) << C.Name;
        const FCanvasItem& Item = Canvas.GetItems()[0];
        EXPECT_EQ(Item.Kind, ECanvasItemKind::Triangles);
        EXPECT_EQ(Item.BlendMode, ECanvasBlendMode::Translucent);
        EXPECT_EQ(Item.Texture, nullptr);
        EXPECT_EQ(Item.Triangles.size(), C.Triangles) << C.Name;

        // Bands cover W x H less the four r x r corners; each fan of n steps covers
        // n * r^2 sin(pi / 2n) / 2.
        const float R = C.EffectiveRadius;
        // Works the step count back from the expected triangles: 26 gives 5, and 6 gives 0, which
        // the next line must not divide by.
        const size_t Steps = (C.Triangles - 6) / 4;
        const float FanArea = Steps ? 0.5f * float(Steps) * R * R * std::sin(0.5f * Pi / float(Steps)) : 0.0f;
        // For the pill, a fan is 0.5 x 5 x 25 x sin(pi / 10), about 19.31, so the total is 400 -
        // 100 + 77.25 = 377.25. At radius 0.5 there are no fans but the corners are still cut out,
        // leaving 5000 - 1 = 4999.
        EXPECT_NEAR(TotalArea(Item), C.Size.X * C.Size.Y - 4 * R * R + 4 * FanArea, 0.05f) << C.Name;
        for (const FCanvasTriangle& T : Item.Triangles)
        {
            for (const FCanvasVertex* V : {&T.V0, &T.V1, &T.V2})
            {
                // The rectangle starts at (10, 20) rather than the origin, so a shape that ignored
                // its position would fail here. The slack absorbs rounding in the arc points.
                EXPECT_GE(V->Position.X, 10 - 1e-3f);
                EXPECT_LE(V->Position.X, 10 + C.Size.X + 1e-3f);
                EXPECT_GE(V->Position.Y, 20 - 1e-3f);
                EXPECT_LE(V->Position.Y, 20 + C.Size.Y + 1e-3f);
                EXPECT_EQ(V->Color, FLinearColor(1, 0, 0, 0.5f));
                EXPECT_EQ(V->UV, FVector2D(0, 0));
            }
        }
    }
}

TEST(Canvas, RoundedRectCornersSweepFromLeftToUpFirst)
{
    FCanvas Canvas(800, 600);
    Canvas.DrawRoundedRect({0, 0}, {100, 60}, 10, FLinearColor::White);
    const std::vector<FCanvasTriangle>& T = Canvas.GetItems()[0].Triangles;
    // Radius 10 gives 10 steps a corner, so after the bands at 0 to 5 the fans start at 6, 16, 26
    // and 36. The indices below depend on this.
    ASSERT_EQ(T.size(), 46u);
    // The first fan: centred at (r, r), starting at angle pi (pointing left), its last
    // step ending at 3 pi / 2 (pointing up, screen Y down).
    EXPECT_EQ(T[6].V0.Position, FVector2D(10, 10));
    // Rim points are compared with a tolerance, fan centres exactly.
    EXPECT_NEAR(T[6].V1.Position.X, 0, 1e-4f);
    EXPECT_NEAR(T[6].V1.Position.Y, 10, 1e-4f);
    EXPECT_NEAR(T[15].V2.Position.X, 10, 1e-4f);
    EXPECT_NEAR(T[15].V2.Position.Y, 0, 1e-4f);
    // Then the top-right corner, which starts pointing up.
    EXPECT_EQ(T[16].V0.Position, FVector2D(90, 10));
    EXPECT_NEAR(T[16].V1.Position.Y, 0, 1e-4f);
    // The bottom-left corner is last and ends pointing left.
    EXPECT_EQ(T[36].V0.Position, FVector2D(10, 50));
    EXPECT_NEAR(T[45].V2.Position.X, 0, 1e-4f);
    EXPECT_NEAR(T[45].V2.Position.Y, 50, 1e-4f);
}

TEST(Canvas, InvisibleOrDegenerateShapesRecordNothing)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    FCanvas Canvas(800, 600);
    // An alpha of exactly 0.001 is still dropped; the last draw of this test, at 0.0011, marks the
    // other side of the limit.
    Canvas.DrawRoundedRect({0, 0}, {10, 10}, 2, FLinearColor(1, 1, 1, 0.001f));
    Canvas.DrawRoundedRect({0, 0}, {0, 10}, 2, FLinearColor::White);
    Canvas.DrawRoundedRect({0, 0}, {10, -1}, 2, FLinearColor::White);
    // NaN compares false with everything, so a plain "size <= 0" test would let it through.
    Canvas.DrawRoundedRect({NaN, 0}, {10, 10}, 2, FLinearColor::White);
    Canvas.DrawTile({0, 0}, {0, 5}, FLinearColor::White);
    Canvas.DrawTile({0, 0}, {5, NaN}, FLinearColor::White);
    // A segment of no length has no direction to widen across.
    Canvas.DrawLine({5, 5}, {5, 5}, 3, FLinearColor::White);
    Canvas.DrawLine({5, 5}, {NaN, 5}, 3, FLinearColor::White);
    Canvas.DrawTriangles({}, ECanvasBlendMode::Opaque);
    Canvas.DrawText("", {0, 0}, FFontDesc{}, FLinearColor::White);
    // One check covers all the calls above, since a single recorded item would make the list
    // non-empty.
    EXPECT_TRUE(Canvas.GetItems().empty());
    // A barely visible one is kept.
    Canvas.DrawRoundedRect({0, 0}, {10, 10}, 2, FLinearColor(1, 1, 1, 0.0011f));
    EXPECT_EQ(Canvas.GetItems().size(), 1u);
}

TEST(Canvas, TilesMapTheirCornersToTheTextureRectangle)
{
    FCanvas Canvas(800, 600);
    const std::shared_ptr<const FRenderTexture> Texture = FRenderTexture::CreateTransient(4, 4);
    // Opaque is passed together with an alpha of 0.95 to show that the requested blend mode is
    // kept, not derived from the colour.
    Canvas.DrawTile({10, 20}, {30, 40}, FLinearColor(0.5f, 1, 1, 0.95f), ECanvasBlendMode::Opaque, Texture,
                    {0.25f, 0}, {0.75f, 1});
    ASSERT_EQ(Canvas.GetItems().size(), 1u);
    const FCanvasItem& Item = Canvas.GetItems()[0];
    EXPECT_EQ(Item.BlendMode, ECanvasBlendMode::Opaque);
    EXPECT_EQ(Item.Texture, Texture);
    ASSERT_EQ(Item.Triangles.size(), 2u);
    EXPECT_FLOAT_EQ(TotalArea(Item), 1200.0f);
    for (const FCanvasTriangle& T : Item.Triangles)
    {
        for (const FCanvasVertex* V : {&T.V0, &T.V1, &T.V2})
        {
            // U runs 0.25..0.75 across 10..40 and V 0..1 down 20..60.
            EXPECT_NEAR(V->UV.X, 0.25f + 0.5f * (V->Position.X - 10) / 30, 1e-6f);
            // Computing the expected UV from each vertex's own position leaves the test free of
            // vertex order and of which diagonal splits the tile. The tile's centre (25, 40), for
            // example, would map to (0.5, 0.5).
            EXPECT_NEAR(V->UV.Y, (V->Position.Y - 20) / 40, 1e-6f);
            EXPECT_EQ(V->Color, FLinearColor(0.5f, 1, 1, 0.95f));
        }
    }
}

TEST(Canvas, LinesAreQuadsOfTheirThickness)
{
    struct FCase
    {
        FVector2D Start;
        FVector2D End;
        float Thickness;
        float Width;
    };
    const FCase Cases[] = {
        {{10, 10}, {110, 10}, 4, 4},
        {{10, 10}, {10, 60}, 2.2f, 2.2f},
        {{0, 0}, {30, 40}, 3, 3},
        {{0, 0}, {30, 40}, 0, 1}, // never thinner than a pixel
        {{0, 0}, {30, 40}, -2, 1},
    };
    for (const FCase& C : Cases)
    {
        FCanvas Canvas(800, 600);
        Canvas.DrawLine(C.Start, C.End, C.Thickness, FLinearColor(0.03f, 0.08f, 0.04f, 1));
        ASSERT_EQ(Canvas.GetItems().size(), 1u);
        const FCanvasItem& Item = Canvas.GetItems()[0];
        EXPECT_EQ(Item.Triangles.size(), 2u);
        const float Length = (C.End - C.Start).Size();
        // The slanted segment is 50 long (30, 40, 50), so thickness 3 covers 150, and thickness 0
        // or -2 covers 50 at the one pixel minimum.
        EXPECT_NEAR(TotalArea(Item), Length * C.Width, 1e-2f) << C.Thickness;
        // The quad is centred on the segment.
        const FVector2D Mid = (C.Start + C.End) * 0.5f;
        FVector2D Centroid;
        for (const FCanvasTriangle& T : Item.Triangles)
        {
            // Each triangle's centre is weighted by its area, and dividing by the total area below
            // gives the quad's centroid whatever the split.
            Centroid += (T.V0.Position + T.V1.Position + T.V2.Position) * (Area(T) / 3.0f);
        }
        Centroid = Centroid * (1.0f / TotalArea(Item));
        EXPECT_NEAR(Centroid.X, Mid.X, 1e-3f);
        EXPECT_NEAR(Centroid.Y, Mid.Y, 1e-3f);
    }
}

TEST(Canvas, TextKeepsItsOrderWithTheShadowFirst)
{
    // The canvas receives this library by address, so the library is declared first and outlives
    // it.
    const FFontLibrary Fonts;
    FCanvas Canvas(800, 600, &Fonts);
    const FFontDesc Font{EFontTypeface::Bold, 16};
    Canvas.DrawTile({0, 0}, {800, 600}, FLinearColor(0, 0, 0, 0.45f));
    Canvas.DrawText("hud \xC2\xB7 text", {42, 38}, Font, FLinearColor(0.9f, 0.9f, 0.9f, 0.5f),
                    FLinearColor(0, 0, 0, 0.275f), {0, 1});
    Canvas.DrawText("plain", {1, 2}, Font, FLinearColor::White);
    const std::vector<FCanvasItem>& Items = Canvas.GetItems();
    // One tile, two items for the shadowed text and one for the plain text, which passes no shadow
    // arguments.
    ASSERT_EQ(Items.size(), 4u);
    EXPECT_EQ(Items[0].Kind, ECanvasItemKind::Triangles);
    EXPECT_EQ(Items[1].Kind, ECanvasItemKind::Text);
    // The shadow sits at the text position plus its offset: (42, 38) + (0, 1).
    EXPECT_EQ(Items[1].Position, FVector2D(42, 39));
    EXPECT_EQ(Items[1].Color, FLinearColor(0, 0, 0, 0.275f));
    EXPECT_EQ(Items[2].Position, FVector2D(42, 38));
    EXPECT_EQ(Items[2].Text, "hud \xC2\xB7 text");
    EXPECT_EQ(Items[2].Font, Font);
    EXPECT_EQ(Items[3].Text, "plain");
    EXPECT_EQ(Items[3].Position, FVector2D(1, 2));

    // Reset empties the list as well as resizing, and a width of 0 is raised to 1.
    Canvas.Reset(0, 300);
    EXPECT_TRUE(Canvas.GetItems().empty());
    EXPECT_EQ(Canvas.GetSizeX(), 1);
    EXPECT_EQ(Canvas.GetSizeY(), 300);
}

TEST(Canvas, MeasuresWithItsFontsOrEstimates)
{
    const FFontLibrary Fonts;
    const FFontDesc Font{EFontTypeface::Regular, 20};
    EXPECT_EQ(FCanvas(10, 10, &Fonts).MeasureText("Tab", Font), Fonts.MeasureText("Tab", Font));
    // Without a library the canvas estimates from character count and size alone: 3 x 0.55 x 20 =
    // 33 wide and 1.3 x 20 = 26 high.
    const FVector2D Estimate = FCanvas(10, 10).MeasureText("Tab", Font);
    EXPECT_NEAR(Estimate.X, 33.0f, 1e-4f);
    EXPECT_NEAR(Estimate.Y, 26.0f, 1e-4f);
}
