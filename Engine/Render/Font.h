#pragma once

#include "Core/CoreTypes.h"
#include "Core/Vector2D.h"

#include <memory>
#include <string_view>
#include <vector>

// Fonts for the canvas: two typefaces of one family (DejaVu Sans from
// fonts-dejavu-core by default), measured and rasterised with FreeType. Measuring needs
// no GL context, so the HUD lays itself out the same way in -nullrender runs. Game
// thread only.

enum class EFontTypeface : uint8
{
    Regular,
    Bold,
};

// A font as the canvas takes it: a typeface and a size in points at 96 dots per inch
// (a size of 24 is 32 pixels to the em), the way the game's UI sizes are given.
struct FFontDesc
{
    EFontTypeface Typeface = EFontTypeface::Regular;
    int32 Size = 12;

    friend bool operator==(const FFontDesc&, const FFontDesc&) = default;
};

// One glyph of laid-out text: its screen rectangle relative to the text's top-left
// corner, in pixels, and where its coverage lies in an atlas page (texture coordinates
// 0..1).
struct FGlyphQuad
{
    float X0 = 0.0f;
    float Y0 = 0.0f;
    float X1 = 0.0f;
    float Y1 = 0.0f;
    float U0 = 0.0f;
    float V0 = 0.0f;
    float U1 = 0.0f;
    float V1 = 0.0f;
    int32 Page = 0;
};

class FFontLibrary
{
public:
    static constexpr const char* DefaultRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* DefaultBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    // Sizes are clamped to this range (a size of 0 or less draws as 1).
    static constexpr int32 MinSize = 1;
    static constexpr int32 MaxSize = 400;

    // Glyph coverage lives in square single-channel pages of this side.
    static constexpr int32 AtlasPageSize = 1024;

    // The default family.
    FFontLibrary();
    // A typeface whose file is missing or unreadable is left out: see MeasureText.
    FFontLibrary(const FString& RegularPath, const FString& BoldPath);
    ~FFontLibrary();
    FFontLibrary(const FFontLibrary&) = delete;
    FFontLibrary& operator=(const FFontLibrary&) = delete;

    bool HasTypeface(EFontTypeface Typeface) const;

    // The extent of UTF-8 text in pixels: the width is the widest line's sum of glyph
    // advances (no kerning), the height the line height (ascender to descender) times
    // the number of lines ("\n" breaks a line; other control characters take no room).
    // An empty text is one empty line. Malformed UTF-8 measures as U+FFFD per bad byte.
    // Without the typeface the result is EstimateText.
    FVector2D MeasureText(std::string_view Text, const FFontDesc& Font) const;

    // The estimate used when no font can be read: width 0.55 x size x the number of
    // characters (16-bit units), height 1.3 x size.
    static FVector2D EstimateText(std::string_view Text, const FFontDesc& Font);

    // Size after clamping, and pixels per em at that size.
    static int32 ClampSize(int32 Size);
    static float GetPixelsPerEm(int32 Size);

    // Lays text out for drawing, rasterising glyphs into the atlas as needed. The
    // first line's top is at Y 0; pen positions advance as MeasureText measures, and
    // each glyph's rectangle starts on a whole pixel. Characters without a visible
    // glyph (spaces, control characters) give no quad. Without the typeface, no quads.
    void LayoutText(std::string_view Text, const FFontDesc& Font, std::vector<FGlyphQuad>& OutQuads);

    // Atlas pages for the renderer: AtlasPageSize^2 coverage bytes, row 0 at the top.
    // A page's revision changes whenever its bytes do (revisions are never reused).
    int32 GetNumAtlasPages() const;
    const uint8* GetAtlasPagePixels(int32 Page) const;
    uint64 GetAtlasPageRevision(int32 Page) const;

    // Empties the atlas once it holds more than MaxPages pages; the renderer calls
    // this before laying out a frame's text, so a frame never loses glyphs it placed.
    void TrimAtlas(int32 MaxPages = 4);

private:
    struct FImpl;
    std::unique_ptr<FImpl> Impl;
};
