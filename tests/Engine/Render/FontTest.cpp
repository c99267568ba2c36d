#include "Render/Font.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
FFontDesc Regular(int32 Size)
{
    return FFontDesc{EFontTypeface::Regular, Size};
}

FFontDesc Bold(int32 Size)
{
    return FFontDesc{EFontTypeface::Bold, Size};
}
} // namespace

// Expected extents come from the font files' own tables (hmtx advances, hhea ascender
// 1901 and descender -483, 2048 units per em), read by a separate script: width = sum
// of advances * pixels per em / 2048, height = 2384 * pixels per em / 2048, with
// pixels per em = size * 96 / 72.
TEST(Font, MeasuresTextFromTheFontsAdvancesWithoutAnyGLContext)
{
    const FFontLibrary Fonts;
    ASSERT_TRUE(Fonts.HasTypeface(EFontTypeface::Regular));
    ASSERT_TRUE(Fonts.HasTypeface(EFontTypeface::Bold));
    struct FCase
    {
        const char* Text;
        FFontDesc Font;
        float Width;
        float Height;
    };
    const FCase Cases[] = {
        {"Tab", Regular(20), 49.557292f, 31.041667f},
        {"Tab", Bold(20), 55.273438f, 31.041667f},
        {"QUARN", Bold(24), 129.375f, 37.25f},
        {"OBJECTIVES", Bold(11), 97.28125f, 17.072917f},
        // Middle dots (two UTF-8 bytes each) are one character each.
        {"   Caves  \xC2\xB7  2 floors  \xC2\xB7  31 rooms", Regular(14), 291.785156f, 21.729167f},
        {"a\xC2\xB7"
         "b",
         Regular(12), 25.046875f, 18.625f},
        // An empty text is one empty line.
        {"", Regular(12), 0.0f, 18.625f},
        // Lines: the widest counts, heights add up.
        {"ab\ncdef", Regular(10), 28.691406f, 31.041667f},
        // A stray byte measures as the replacement character.
        {"\xFF", Regular(10), 13.671875f, 15.520833f},
        // Sizes are clamped to 1..400.
        {"W", Regular(0), 1.318359f, 1.552083f},
        {"W", Regular(-7), 1.318359f, 1.552083f},
        {"W", Regular(5000), 527.34375f, 620.833333f},
    };
    for (const FCase& C : Cases)
    {
        const FVector2D Size = Fonts.MeasureText(C.Text, C.Font);
        EXPECT_NEAR(Size.X, C.Width, 1e-3f) << C.Text << " at " << C.Font.Size;
        EXPECT_NEAR(Size.Y, C.Height, 1e-3f) << C.Text << " at " << C.Font.Size;
    }
}

TEST(Font, WidthsAddUpWithoutKerningAndControlCharactersTakeNoRoom)
{
    const FFontLibrary Fonts;
    const float Tab = Fonts.MeasureText("Tab", Regular(20)).X;
    const float Sum = Fonts.MeasureText("T", Regular(20)).X + Fonts.MeasureText("a", Regular(20)).X +
                      Fonts.MeasureText("b", Regular(20)).X;
    EXPECT_NEAR(Tab, Sum, 1e-3f);
    EXPECT_NEAR(Fonts.MeasureText("T\ta\x01"
                                  "b",
                                  Regular(20))
                    .X,
                Tab, 1e-3f);
    EXPECT_GT(Fonts.MeasureText("Tab", Bold(20)).X, Tab);
}

TEST(Font, SizesAndPixelsPerEm)
{
    EXPECT_EQ(FFontLibrary::ClampSize(0), 1);
    EXPECT_EQ(FFontLibrary::ClampSize(-3), 1);
    EXPECT_EQ(FFontLibrary::ClampSize(12), 12);
    EXPECT_EQ(FFontLibrary::ClampSize(401), 400);
    EXPECT_FLOAT_EQ(FFontLibrary::GetPixelsPerEm(24), 32.0f);
    EXPECT_FLOAT_EQ(FFontLibrary::GetPixelsPerEm(0), 96.0f / 72.0f);
}

TEST(Font, MissingFontFilesFallBackToTheEstimate)
{
    const FFontLibrary Missing("/nonexistent/Regular.ttf", "/nonexistent/Bold.ttf");
    EXPECT_FALSE(Missing.HasTypeface(EFontTypeface::Regular));
    EXPECT_FALSE(Missing.HasTypeface(EFontTypeface::Bold));
    // 0.55 x 20 x 3 by 1.3 x 20.
    const FVector2D Tab = Missing.MeasureText("Tab", Regular(20));
    EXPECT_NEAR(Tab.X, 33.0f, 1e-4f);
    EXPECT_NEAR(Tab.Y, 26.0f, 1e-4f);
    EXPECT_EQ(FFontLibrary::EstimateText("Tab", Bold(20)), Tab);
    // Characters are 16-bit units: a middle dot is one.
    EXPECT_NEAR(FFontLibrary::EstimateText("a\xC2\xB7", Regular(10)).X, 11.0f, 1e-4f);

    // A file that is not a font is refused the same way; the other typeface still works.
    const FFontLibrary Half(FFontLibrary::DefaultRegularPath, "/proc/self/status");
    EXPECT_TRUE(Half.HasTypeface(EFontTypeface::Regular));
    EXPECT_FALSE(Half.HasTypeface(EFontTypeface::Bold));
    EXPECT_NEAR(Half.MeasureText("Tab", Bold(20)).X, 33.0f, 1e-4f);
    EXPECT_NEAR(Half.MeasureText("Tab", Regular(20)).X, 49.557292f, 1e-3f);

    std::vector<FGlyphQuad> Quads(3);
    FFontLibrary Empty("", "");
    Empty.LayoutText("Tab", Regular(20), Quads);
    EXPECT_TRUE(Quads.empty());
}

TEST(Font, LayoutPlacesGlyphsInsideTheMeasuredBox)
{
    FFontLibrary Fonts;
    EXPECT_EQ(Fonts.GetNumAtlasPages(), 0);
    const std::string Text = "Quarn gy\nW_|";
    const FVector2D Size = Fonts.MeasureText(Text, Regular(20));
    std::vector<FGlyphQuad> Quads;
    Fonts.LayoutText(Text, Regular(20), Quads);
    // Every character but the space and the line break has a glyph.
    ASSERT_EQ(Quads.size(), 10u);
    for (const FGlyphQuad& Q : Quads)
    {
        EXPECT_GE(Q.X0, -1.0f);
        EXPECT_LE(Q.X1, Size.X + 1.0f);
        EXPECT_GE(Q.Y0, -1.0f);
        EXPECT_LE(Q.Y1, Size.Y + 1.0f);
        EXPECT_EQ(Q.X0, std::floor(Q.X0));
        EXPECT_EQ(Q.Y0, std::floor(Q.Y0));
        EXPECT_LT(Q.U0, Q.U1);
        EXPECT_LT(Q.V0, Q.V1);
        // Texel-exact: the quad is as many pixels as its patch of the atlas.
        EXPECT_NEAR((Q.U1 - Q.U0) * FFontLibrary::AtlasPageSize, Q.X1 - Q.X0, 1e-3f);
        EXPECT_NEAR((Q.V1 - Q.V0) * FFontLibrary::AtlasPageSize, Q.Y1 - Q.Y0, 1e-3f);
        EXPECT_EQ(Q.Page, 0);
    }
    // Glyphs advance left to right; the second line starts below the first.
    EXPECT_LT(Quads[0].X0, Quads[1].X0);
    EXPECT_GT(Quads[7].Y0, Quads[0].Y1 - 10.0f);
    EXPECT_LT(Quads[7].X0, Quads[6].X0);

    ASSERT_EQ(Fonts.GetNumAtlasPages(), 1);
    const uint8* Page = Fonts.GetAtlasPagePixels(0);
    ASSERT_NE(Page, nullptr);
    const FGlyphQuad& Q = Quads[0];
    int32 Covered = 0;
    for (int32 Y = int32(Q.V0 * FFontLibrary::AtlasPageSize); Y < int32(Q.V1 * FFontLibrary::AtlasPageSize); ++Y)
    {
        for (int32 X = int32(Q.U0 * FFontLibrary::AtlasPageSize); X < int32(Q.U1 * FFontLibrary::AtlasPageSize); ++X)
        {
            Covered += Page[Y * FFontLibrary::AtlasPageSize + X] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(Covered, 20);

    // Laying out glyphs already in the atlas changes nothing; new ones move the revision.
    const uint64 Revision = Fonts.GetAtlasPageRevision(0);
    Fonts.LayoutText("Quarn", Regular(20), Quads);
    EXPECT_EQ(Fonts.GetAtlasPageRevision(0), Revision);
    Fonts.LayoutText("Quarn", Bold(20), Quads);
    EXPECT_NE(Fonts.GetAtlasPageRevision(0), Revision);
    EXPECT_EQ(Fonts.GetAtlasPagePixels(5), nullptr);
}

TEST(Font, AtlasGrowsPagesAndIsTrimmedBetweenFrames)
{
    FFontLibrary Fonts;
    std::vector<FGlyphQuad> Quads;
    // Large glyphs fill pages quickly.
    const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (const int32 Size : {200, 210, 220})
    {
        Fonts.LayoutText(Alphabet, Bold(Size), Quads);
        EXPECT_EQ(Quads.size(), Alphabet.size());
    }
    const int32 Pages = Fonts.GetNumAtlasPages();
    ASSERT_GT(Pages, 2);
    const int32 LastPage = std::max_element(Quads.begin(), Quads.end(), [](const FGlyphQuad& A, const FGlyphQuad& B) {
                               return A.Page < B.Page;
                           })->Page;
    EXPECT_EQ(LastPage, Pages - 1);

    Fonts.TrimAtlas(Pages);
    EXPECT_EQ(Fonts.GetNumAtlasPages(), Pages);
    const uint64 OldRevision = Fonts.GetAtlasPageRevision(0);
    Fonts.TrimAtlas(1);
    EXPECT_EQ(Fonts.GetNumAtlasPages(), 0);
    Fonts.LayoutText("A", Bold(20), Quads);
    ASSERT_EQ(Fonts.GetNumAtlasPages(), 1);
    EXPECT_NE(Fonts.GetAtlasPageRevision(0), OldRevision);
    // Measuring is unaffected by the atlas.
    EXPECT_NEAR(Fonts.MeasureText("QUARN", Bold(24)).X, 129.375f, 1e-3f);
}
