/*
 * Measures text and turns it into textured quads, using FreeType for metrics and glyph bitmaps.
 * MeasureText and LayoutText decode text the same way and add up the same cached advances in font
 * units, so drawn text keeps to its measured width. LayoutText also fetches each glyph through
 * GetGlyph, which rasterises it on first use and packs it into an atlas page. Page revisions tell
 * a reader which pages to upload again. TrimAtlas drops pages and glyph records together, so quads
 * laid out before it must not be drawn after it.
 */
#include "Render/Font.h"

#include "Core/StringConv.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

namespace
{
constexpr uint32 ReplacementCharacter = 0xFFFD;

// Code points of UTF-8 text; malformed bytes come through as U+FFFD, one per byte.
std::vector<uint32> DecodeCodePoints(std::string_view Text)
{
    const std::u16string Units = Utf8ToUtf16(Text);
    std::vector<uint32> Out;
    Out.reserve(Units.size());
    for (size_t Index = 0; Index < Units.size(); ++Index)
    {
        const uint32 Unit = Units[Index];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600.
        if (Unit >= 0xD800 && Unit < 0xDC00 && Index + 1 < Units.size() && Units[Index + 1] >= 0xDC00 &&
            Units[Index + 1] < 0xE000)
        {
            Out.push_back(0x10000 + ((Unit - 0xD800) << 10) + (uint32(Units[Index + 1]) - 0xDC00));
            ++Index;
        }
        else if (Unit >= 0xD800 && Unit < 0xE000)
        {
            // Half a pair without its partner is no character.
            Out.push_back(ReplacementCharacter);
        }
        else
        {
            Out.push_back(Unit);
        }
    }
    return Out;
}

// Shared by measuring and layout, so a control character gets neither an advance nor a glyph in
// both. Callers handle the newline before asking.
bool TakesNoRoom(uint32 CodePoint)
{
    return CodePoint < 0x20 || CodePoint == 0x7F;
}
} // namespace

struct FFontLibrary::FImpl
{
    // A null Face marks a typeface that could not be loaded; FindFace then reports it as absent.
    struct FFace
    {
        FT_Face Face = nullptr;
        float UnitsPerEm = 1.0f;
        float Ascender = 0.0f;
        // In FreeType's convention this is negative below the baseline, so the line height is
        // Ascender - Descender.
        float Descender = 0.0f;
        // Advances in font units by code point, filled as text is measured.
        mutable std::unordered_map<uint32, int64> Advances;
        // One FreeType size object for each point size used. They belong to the face, and
        // FT_Done_Face releases them with it.
        std::map<int32, FT_Size> Sizes;
    };

    // Where a glyph lies in the atlas and how it sits on the line: Left is the offset from the pen
    // to the bitmap's left edge, Top the height of its top edge above the baseline. A glyph
    // without a bitmap is recorded as well, so that it isn't rasterised again at each use.
    struct FGlyph
    {
        bool bHasBitmap = false;
        int32 Page = 0;
        int32 X = 0;
        int32 Y = 0;
        int32 Width = 0;
        int32 Height = 0;
        int32 Left = 0;
        int32 Top = 0;
    };

    // A page filled in rows, called shelves. ShelfY is the top of the current shelf, ShelfHeight
    // its tallest block so far and CursorX the next free column.
    struct FPage
    {
        std::vector<uint8> Pixels;
        uint64 Revision = 0;
        int32 ShelfY = 0;
        int32 ShelfHeight = 0;
        int32 CursorX = 0;
    };

    FT_Library Library = nullptr;
    FFace Faces[2];
    // Keyed by typeface, clamped size and code point. Map entries don't move on insertion, so
    // references from GetGlyph last until TrimAtlas.
    std::map<std::tuple<int32, int32, uint32>, FGlyph> Glyphs;
    std::vector<FPage> Pages;
    // Starts at 1 because 0 is the answer for a page that doesn't exist. It keeps counting through
    // TrimAtlas, so a new page 0 can't be mistaken for the old one.
    uint64 NextRevision = 1;

    // Faces go first: FT_Done_FreeType destroys the faces still open, and releasing them
    // afterwards would free them twice.
    ~FImpl()
    {
        for (FFace& Face : Faces)
        {
            if (Face.Face)
            {
                FT_Done_Face(Face.Face);
            }
        }
        if (Library)
        {
            FT_Done_FreeType(Library);
        }
    }

    // Expects an empty slot. On failure the slot stays empty and text in that typeface falls back
    // to the estimate.
    void LoadFace(EFontTypeface Typeface, const FString& Path)
    {
        if (!Library)
        {
            return;
        }
        FT_Face Face = nullptr;
        if (FT_New_Face(Library, Path.c_str(), 0, &Face) != 0)
        {
            return;
        }
        // Advances and line metrics are taken in font units and divided by units per em, which a
        // bitmap-only font can't provide.
        if (!FT_IS_SCALABLE(Face) || Face->units_per_EM == 0)
        {
            FT_Done_Face(Face);
            return;
        }
        FFace& Slot = Faces[int32(Typeface)];
        Slot.Face = Face;
        Slot.UnitsPerEm = float(Face->units_per_EM);
        Slot.Ascender = float(Face->ascender);
        Slot.Descender = float(Face->descender);
    }

    const FFace* FindFace(EFontTypeface Typeface) const
    {
        const int32 Index = int32(Typeface);
        if (Index < 0 || Index > 1 || !Faces[Index].Face)
        {
            return nullptr;
        }
        return &Faces[Index];
    }

    // Unscaled advances don't depend on the active size, so one cached value serves each size. A
    // code point missing from the font maps to glyph 0, the font's missing-glyph shape, and takes
    // that glyph's advance.
    static int64 GetAdvanceUnits(const FFace& Face, uint32 CodePoint)
    {
        if (TakesNoRoom(CodePoint))
        {
            return 0;
        }
        const auto Found = Face.Advances.find(CodePoint);
        if (Found != Face.Advances.end())
        {
            return Found->second;
        }
        const FT_UInt GlyphIndex = FT_Get_Char_Index(Face.Face, CodePoint);
        FT_Fixed Advance = 0;
        if (FT_Get_Advance(Face.Face, GlyphIndex, FT_LOAD_NO_SCALE, &Advance) != 0)
        {
            Advance = 0;
        }
        // A failed lookup is stored as 0 too and isn't tried again.
        Face.Advances.emplace(CodePoint, int64(Advance));
        return int64(Advance);
    }

    // Makes Size the face's current size, which FT_Load_Glyph renders at. Null means that the size
    // could not be set up, and nothing is stored for it.
    FT_Size ActivateSize(FFace& Face, int32 Size)
    {
        auto Found = Face.Sizes.find(Size);
        if (Found == Face.Sizes.end())
        {
            FT_Size NewSize = nullptr;
            if (FT_New_Size(Face.Face, &NewSize) != 0)
            {
                return nullptr;
            }
            // FT_Set_Char_Size changes the face's active size, so the new one has to be active
            // first.
            FT_Activate_Size(NewSize);
            // Sizes are in 1/64 point, and the zero width means the same as the height. Size 24 is
            // passed as 1536 and at 96 dots per inch gives 32 pixels per em, in step with
            // GetPixelsPerEm.
            if (FT_Set_Char_Size(Face.Face, 0, FT_F26Dot6(Size) * 64, 96, 96) != 0)
            {
                FT_Done_Size(NewSize);
                return nullptr;
            }
            Found = Face.Sizes.emplace(Size, NewSize).first;
        }
        FT_Activate_Size(Found->second);
        return Found->second;
    }

    // Finds room for a Width x Height block (plus a pixel of padding) in the last page,
    // or in a new one.
    bool Allocate(int32 Width, int32 Height, int32& OutPage, int32& OutX, int32& OutY)
    {
        const int32 W = Width + 1;
        const int32 H = Height + 1;
        // With the padding pixel, the largest block that fits is 1023 x 1023.
        if (W > AtlasPageSize || H > AtlasPageSize)
        {
            return false;
        }
        // The first pass tries the last page and adds an empty one if there is no room; the second
        // then succeeds, since the block is known to fit an empty page.
        for (int32 Attempt = 0; Attempt < 2; ++Attempt)
        {
            if (!Pages.empty())
            {
                FPage& Page = Pages.back();
                // The shelf is full to the right, so start another below its tallest block. With
                // CursorX at 1010, a W of 20 would reach 1030, past 1024.
                if (Page.CursorX + W > AtlasPageSize)
                {
                    Page.ShelfY += Page.ShelfHeight;
                    Page.ShelfHeight = 0;
                    Page.CursorX = 0;
                }
                if (Page.ShelfY + H <= AtlasPageSize)
                {
                    OutPage = int32(Pages.size()) - 1;
                    OutX = Page.CursorX;
                    OutY = Page.ShelfY;
                    Page.CursorX += W;
                    Page.ShelfHeight = std::max(Page.ShelfHeight, H);
                    return true;
                }
            }
            FPage& Fresh = Pages.emplace_back();
            // Zero coverage keeps the padding between glyphs blank.
            Fresh.Pixels.assign(size_t(AtlasPageSize) * size_t(AtlasPageSize), 0);
            Fresh.Revision = NextRevision++;
        }
        return false;
    }

    // The typeface must be loaded and the size clamped; LayoutText sees to both before calling.
    const FGlyph& GetGlyph(EFontTypeface Typeface, int32 Size, uint32 CodePoint)
    {
        const auto Key = std::make_tuple(int32(Typeface), Size, CodePoint);
        const auto Found = Glyphs.find(Key);
        if (Found != Glyphs.end())
        {
            return Found->second;
        }
        // The entry is added before the work, so each early return below leaves a cached glyph
        // without a bitmap.
        FGlyph& Glyph = Glyphs[Key];
        FFace& Face = Faces[int32(Typeface)];
        if (!ActivateSize(Face, Size))
        {
            return Glyph;
        }
        const FT_UInt GlyphIndex = FT_Get_Char_Index(Face.Face, CodePoint);
        if (FT_Load_Glyph(Face.Face, GlyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        {
            return Glyph;
        }
        const FT_GlyphSlot Slot = Face.Face->glyph;
        const FT_Bitmap& Bitmap = Slot->bitmap;
        // A space renders to an empty bitmap and ends here; its advance still moves the pen in
        // LayoutText.
        if (Bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || Bitmap.width == 0 || Bitmap.rows == 0)
        {
            return Glyph;
        }
        const int32 Width = int32(Bitmap.width);
        const int32 Height = int32(Bitmap.rows);
        int32 Page = 0;
        int32 X = 0;
        int32 Y = 0;
        if (!Allocate(Width, Height, Page, X, Y))
        {
            return Glyph;
        }
        FPage& Target = Pages[size_t(Page)];
        for (int32 Row = 0; Row < Height; ++Row)
        {
            // Rows in FreeType's bitmap are pitch bytes apart, which can differ from the width, so
            // they are copied one at a time.
            const uint8* Source = Bitmap.buffer + ptrdiff_t(Row) * Bitmap.pitch;
            std::memcpy(&Target.Pixels[size_t(Y + Row) * AtlasPageSize + size_t(X)], Source, size_t(Width));
        }
        // The bytes have changed, so a copy uploaded under the old revision is out of date.
        Target.Revision = NextRevision++;
        Glyph.bHasBitmap = true;
        Glyph.Page = Page;
        Glyph.X = X;
        Glyph.Y = Y;
        Glyph.Width = Width;
        Glyph.Height = Height;
        Glyph.Left = Slot->bitmap_left;
        Glyph.Top = Slot->bitmap_top;
        return Glyph;
    }
};

FFontLibrary::FFontLibrary() : FFontLibrary(DefaultRegularPath, DefaultBoldPath)
{
}

FFontLibrary::FFontLibrary(const FString& RegularPath, const FString& BoldPath) : Impl(std::make_unique<FImpl>())
{
    // Without FreeType both slots stay empty, so measuring estimates and layout gives no quads.
    if (FT_Init_FreeType(&Impl->Library) != 0)
    {
        Impl->Library = nullptr;
        return;
    }
    Impl->LoadFace(EFontTypeface::Regular, RegularPath);
    Impl->LoadFace(EFontTypeface::Bold, BoldPath);
}

// Defined here, where FImpl is complete, as unique_ptr needs to delete it.
FFontLibrary::~FFontLibrary() = default;

bool FFontLibrary::HasTypeface(EFontTypeface Typeface) const
{
    return Impl->FindFace(Typeface) != nullptr;
}

int32 FFontLibrary::ClampSize(int32 Size)
{
    return std::clamp(Size, MinSize, MaxSize);
}

// A point is 1/72 inch, so size 12 gives 12 x 96 / 72 = 16 pixels.
float FFontLibrary::GetPixelsPerEm(int32 Size)
{
    return float(ClampSize(Size)) * 96.0f / 72.0f;
}

// Needs no library object, so a canvas without fonts can call it too. Three ASCII characters at
// size 10 come to 16.5 x 13; a character outside the 16-bit range counts as two.
FVector2D FFontLibrary::EstimateText(std::string_view Text, const FFontDesc& Font)
{
    const float Size = float(ClampSize(Font.Size));
    const float Characters = float(Utf8ToUtf16(Text).size());
    return FVector2D(0.55f * Size * Characters, 1.3f * Size);
}

FVector2D FFontLibrary::MeasureText(std::string_view Text, const FFontDesc& Font) const
{
    const FImpl::FFace* Face = Impl->FindFace(Font.Typeface);
    if (!Face)
    {
        return EstimateText(Text, Font);
    }
    // Widths are summed as whole font units and scaled once at the end, so no rounding error
    // builds up along a line.
    int64 Widest = 0;
    int64 Line = 0;
    int32 Lines = 1;
    for (const uint32 CodePoint : DecodeCodePoints(Text))
    {
        if (CodePoint == '\n')
        {
            Widest = std::max(Widest, Line);
            Line = 0;
            ++Lines;
            continue;
        }
        Line += FImpl::GetAdvanceUnits(*Face, CodePoint);
    }
    // The last line has no newline after it to compare its width.
    Widest = std::max(Widest, Line);
    const float Scale = GetPixelsPerEm(Font.Size) / Face->UnitsPerEm;
    return FVector2D(float(Widest) * Scale, float(Lines) * (Face->Ascender - Face->Descender) * Scale);
}

void FFontLibrary::LayoutText(std::string_view Text, const FFontDesc& Font, std::vector<FGlyphQuad>& OutQuads)
{
    OutQuads.clear();
    const FImpl::FFace* Face = Impl->FindFace(Font.Typeface);
    if (!Face)
    {
        return;
    }
    const int32 Size = ClampSize(Font.Size);
    // The same scale and line height as in MeasureText; change them together or text will stray
    // from its measured box.
    const float Scale = GetPixelsPerEm(Size) / Face->UnitsPerEm;
    const float LineHeight = (Face->Ascender - Face->Descender) * Scale;
    const float InvPage = 1.0f / float(AtlasPageSize);
    int64 Pen = 0;
    int32 LineIndex = 0;
    for (const uint32 CodePoint : DecodeCodePoints(Text))
    {
        if (CodePoint == '\n')
        {
            Pen = 0;
            ++LineIndex;
            continue;
        }
        const int64 Advance = FImpl::GetAdvanceUnits(*Face, CodePoint);
        if (!TakesNoRoom(CodePoint))
        {
            const FImpl::FGlyph& Glyph = Impl->GetGlyph(Font.Typeface, Size, CodePoint);
            if (Glyph.bHasBitmap)
            {
                // Rounded to a whole pixel so that the line's glyphs share one baseline and their
                // bitmaps aren't resampled.
                const float Baseline = std::round(float(LineIndex) * LineHeight + Face->Ascender * Scale);
                FGlyphQuad Quad;
                // Rounds the exact pen position for each glyph instead of adding rounded advances,
                // so a glyph's error stays within half a pixel however long the line.
                Quad.X0 = std::round(float(Pen) * Scale) + float(Glyph.Left);
                Quad.Y0 = Baseline - float(Glyph.Top);
                Quad.X1 = Quad.X0 + float(Glyph.Width);
                Quad.Y1 = Quad.Y0 + float(Glyph.Height);
                // Texel positions over the page side: a glyph at X 512 starts at U 0.5.
                Quad.U0 = float(Glyph.X) * InvPage;
                Quad.V0 = float(Glyph.Y) * InvPage;
                Quad.U1 = float(Glyph.X + Glyph.Width) * InvPage;
                Quad.V1 = float(Glyph.Y + Glyph.Height) * InvPage;
                Quad.Page = Glyph.Page;
                OutQuads.push_back(Quad);
            }
        }
        // Runs for characters without a quad as well, which is how spaces leave a gap.
        Pen += Advance;
    }
}

int32 FFontLibrary::GetNumAtlasPages() const
{
    return int32(Impl->Pages.size());
}

// The pointer is good until TrimAtlas empties the pages; an index out of range gives null.
const uint8* FFontLibrary::GetAtlasPagePixels(int32 Page) const
{
    if (Page < 0 || Page >= GetNumAtlasPages())
    {
        return nullptr;
    }
    return Impl->Pages[size_t(Page)].Pixels.data();
}

uint64 FFontLibrary::GetAtlasPageRevision(int32 Page) const
{
    if (Page < 0 || Page >= GetNumAtlasPages())
    {
        return 0;
    }
    return Impl->Pages[size_t(Page)].Revision;
}

// All or nothing: with a limit of 4, four pages stay and a fifth clears them all. Advances and
// face sizes are kept, as they don't refer to the atlas.
void FFontLibrary::TrimAtlas(int32 MaxPages)
{
    if (GetNumAtlasPages() <= std::max(MaxPages, 0))
    {
        return;
    }
    // Glyph records hold page numbers and positions, so they can't outlive the pages.
    Impl->Pages.clear();
    Impl->Glyphs.clear();
}
