// The HUD's drawing primitives, recorded into a canvas and read back as items: fonts
// and sizes, the fade easing, rounded rectangles, panels, labels, key caps and check
// boxes. Canvases without a font library measure text by the estimate, so widths are
// worked out by hand below.

#include "World/DungeonWorldFixture.h"

#include "Example/QuarnExampleHUD.h"
#include "Props/QuarnTheme.h"
#include "Render/Canvas.h"

#include <gmock/gmock.h>

#include <cmath>

namespace
{
// Axis-aligned box around an item's vertices, in canvas pixels, with Min as the top-left corner
// because Y grows downward.
struct FBounds
{
    FVector2D Min;
    FVector2D Max;
};

// Folds the three vertices of each triangle into one box. It reads Triangles alone, so a text item
// comes back as the inverted starting box.
FBounds BoundsOf(const FCanvasItem& Item)
{
    // Starts inside out so the first vertex replaces both corners. Without triangles Min stays at
    // 1e30 and Max at -1e30, which fails a later position check instead of passing as a box at the
    // origin.
    FBounds B{{1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (const FCanvasTriangle& T : Item.Triangles)
    {
        for (const FCanvasVertex* V : {&T.V0, &T.V1, &T.V2})
        {
            B.Min = FVector2D(std::min(B.Min.X, V->Position.X), std::min(B.Min.Y, V->Position.Y));
            B.Max = FVector2D(std::max(B.Max.X, V->Position.X), std::max(B.Max.Y, V->Position.Y));
        }
    }
    return B;
}

// Compares per axis, not by distance, and the tolerance itself still counts as near. A NaN
// coordinate makes the comparison false, so it fails the test.
bool Near(const FVector2D& A, const FVector2D& B, float Tolerance = 1e-3f)
{
    return std::fabs(A.X - B.X) <= Tolerance && std::fabs(A.Y - B.Y) <= Tolerance;
}

bool NearColor(const FLinearColor& A, const FLinearColor& B)
{
    return A.Equals(B, 1e-5f);
}

// One triangle item drawn as a rounded rectangle of this box and colour, every
// vertex carrying the colour, untextured and translucent.
void ExpectRoundedRect(const FCanvasItem& Item, const FVector2D& Position, const FVector2D& Size,
                       const FLinearColor& Color, std::size_t Triangles)
{
    // An ASSERT in a void helper leaves just the helper; the calling test carries on with its next
    // line.
    ASSERT_EQ(Item.Kind, ECanvasItemKind::Triangles);
    EXPECT_EQ(Item.BlendMode, ECanvasBlendMode::Translucent);
    EXPECT_EQ(Item.Texture, nullptr);
    // The count pins the corner rounding: three bands of two triangles give 6, and four corner
    // fans add one triangle per step, so five steps make 6 + 4 x 5 = 26.
    EXPECT_EQ(Item.Triangles.size(), Triangles);
    const FBounds B = BoundsOf(Item);
    EXPECT_TRUE(Near(B.Min, Position)) << B.Min.X << ", " << B.Min.Y;
    EXPECT_TRUE(Near(B.Max, Position + Size)) << B.Max.X << ", " << B.Max.Y;
    for (const FCanvasTriangle& T : Item.Triangles)
    {
        for (const FCanvasVertex* V : {&T.V0, &T.V1, &T.V2})
        {
            EXPECT_TRUE(NearColor(V->Color, Color));
            EXPECT_EQ(V->UV, FVector2D(0, 0));
        }
    }
}

// Gives each test a fresh HUD wired straight to a canvas, so a primitive can be called without
// running a frame. Tests set UIScale, FadeTime and the like by hand before the call.
class QuarnHudPrimitives : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        World = MakeWorld(EWorldType::Game);
        Hud = World->SpawnActor<AQuarnExampleHUD>();
        ASSERT_NE(Hud, nullptr);
        Hud->Canvas = &Canvas;
    }
    void TearDown() override
    {
        // Detaches the canvas before the world goes down. A test may also have left the HUD
        // pointing at a canvas local to its body, which is already destroyed by now.
        Hud->Canvas = nullptr;
        QuarnDungeonWorldTest::TearDown();
    }
    // A live view of the fixture's canvas: it follows each Reset and draw, so references to single
    // items should be taken after the last draw they describe.
    const std::vector<FCanvasItem>& Items() const { return Canvas.GetItems(); }

    FCanvas Canvas{1920, 1080};
    UWorld* World = nullptr;
    AQuarnExampleHUD* Hud = nullptr;
};
} // namespace

// --- Fonts and measuring ---

TEST_F(QuarnHudPrimitives, FontSizesScaleRoundHalvesUpAndNeverReachZero)
{
    struct FCase
    {
        float Size;
        float U;
        bool bBold;
        int32 Expected;
    };
    // Expected is Size x U rounded, then raised to at least 1: 24 x 4 gives 96, while -8 x 1 would
    // be negative and becomes 1. The 2.5 case tells halves-up from rounding to even, which would
    // give 2.
    const FCase Cases[] = {
        {12.0f, 0.62f, false, 7}, // 7.44
        {12.0f, 0.05f, false, 1}, // 0.6
        {11.0f, 0.04f, true, 1},  // 0.44 rounds to 0: at least 1
        {5.0f, 0.5f, false, 3},   // 2.5: halves up
        {14.0f, 0.62f, false, 9}, // 8.68
        {24.0f, 4.0f, true, 96},
        {0.0f, 1.0f, false, 1},
        {-8.0f, 1.0f, true, 1},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << Case.Size << " at " << Case.U);
        Hud->UIScale = Case.U;
        const FFontDesc Font = Hud->GetHudFont(Case.Size, Case.bBold);
        EXPECT_EQ(Font.Size, Case.Expected);
        EXPECT_EQ(Font.Typeface, Case.bBold ? EFontTypeface::Bold : EFontTypeface::Regular);
    }
}

TEST_F(QuarnHudPrimitives, TextIsMeasuredByTheCanvasFontsWhileDrawingElseEstimated)
{
    const FFontDesc Font{EFontTypeface::Regular, 20};
    // No font library: 0.55 x 20 x 3 by 1.3 x 20.
    EXPECT_TRUE(Near(Hud->MeasureText("Tab", Font), FVector2D(33.0f, 26.0f)));
    // Without a canvas the same estimate must come back, so a layout measured outside a draw
    // agrees with one measured on a canvas that has no fonts.
    Hud->Canvas = nullptr;
    EXPECT_TRUE(Near(Hud->MeasureText("Tab", Font), FVector2D(33.0f, 26.0f)));

    FFontLibrary Fonts;
    if (!Fonts.HasTypeface(EFontTypeface::Regular))
    {
        // Skipping ends the body here, after the estimate checks above have already counted, so a
        // machine without fonts still tests those.
        GTEST_SKIP() << "no font files on this machine";
    }
    FCanvas WithFonts(1920, 1080, &Fonts);
    Hud->Canvas = &WithFonts;
    const FVector2D Measured = Hud->MeasureText("Tab", Font);
    // Exact equality is fair because both sides should come from the same library. The next check
    // then shows the result is not the estimate, which would also be a plausible size.
    EXPECT_EQ(Measured, Fonts.MeasureText("Tab", Font));
    EXPECT_FALSE(Near(Measured, FVector2D(33.0f, 26.0f)));
}

// --- Fades ---

TEST_F(QuarnHudPrimitives, FadesMoveLinearlyAndReturnTheEasedValue)
{
    // Stored is the linear value expected back in the caller's variable, and Eased is the returned
    // value. Keeping them apart matters because the next step must continue from the linear one.
    struct FCase
    {
        float FadeTime;
        float Start;
        bool bTarget;
        float Dt;
        float Stored;
        float Eased;
    };
    // The speed is 1 / FadeTime, so 0.25 moves 4 per second and a step of 0.1 adds 0.4. The ease
    // is 2x^2 up to the midpoint and 1 - 2(1 - x)^2 after it: 0.3 gives 0.18 and 0.8 gives 0.92.
    const FCase Cases[] = {
        {0.25f, 0.0f, true, 0.1f, 0.4f, 0.32f},     // 2 x 0.4^2
        {0.25f, 0.4f, true, 0.1f, 0.8f, 0.92f},     // 1 - 2 x 0.2^2
        {0.25f, 0.8f, true, 0.1f, 1.0f, 1.0f},      // stops at the target
        {0.25f, 1.0f, false, 0.05f, 0.8f, 0.92f},   // toward 0 as well
        {0.25f, 0.5f, true, 0.0f, 0.5f, 0.5f},      // the ease's midpoint
        {0.0f, 0.0f, true, 0.005f, 0.5f, 0.5f},     // FadeTime 0: 100 per second
        {-1.0f, 0.0f, true, 0.002f, 0.2f, 0.08f},   // negative counts as 0 too
        {0.25f, 0.99995f, true, 0.0f, 1.0f, 1.0f},  // within 1e-4: snaps
        {0.25f, 0.9998f, true, 0.0f, 0.9998f, 1.0f - 2.0f * 0.0002f * 0.0002f},
        {0.25f, 0.3f, true, -0.1f, 0.3f, 0.18f},    // a negative step moves nothing
        {0.25f, 0.3f, true, NAN, 0.3f, 0.18f},      // nor does a broken one
        {0.25f, 0.3f, false, INFINITY, 0.0f, 0.0f}, // an endless one arrives
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << Case.FadeTime << " " << Case.Start << " -> " << Case.bTarget << " by "
                                        << Case.Dt);
        Hud->FadeTime = Case.FadeTime;
        // EaseFade updates this variable in place, so each case needs its own copy of Start.
        float Fade = Case.Start;
        const float Eased = Hud->EaseFade(Fade, Case.bTarget, Case.Dt);
        EXPECT_NEAR(Fade, Case.Stored, 1e-6f);
        EXPECT_NEAR(Eased, Case.Eased, 1e-6f);
    }
}

// --- Rounded rectangles ---

TEST_F(QuarnHudPrimitives, RoundedRectsClampTheirRadiusAndSkipWhatCannotShow)
{
    const FLinearColor Color(0.2f, 0.4f, 0.6f, 0.5f);
    struct FCase
    {
        const char* Name;
        FVector2D Size;
        float Radius;
        float Alpha;
        std::size_t Triangles; // 0: nothing recorded
    };
    // The radius is first limited to half the shorter side, so 20 on a 40 x 10 box becomes 5. The
    // steps per corner are the rounded radius held between 3 and 10; a radius of 0.5 or less gets
    // no fans, leaving the 6 band triangles.
    const FCase Cases[] = {
        {"pill clamps to a capsule of radius 5", {40, 10}, 20.0f, 0.5f, 6 + 4 * 5},
        {"radius 0.5 keeps square corners", {40, 10}, 0.5f, 0.5f, 6},
        {"radius 0.6 gets three-step fans", {40, 10}, 0.6f, 0.5f, 6 + 4 * 3},
        {"radius 7.5 rounds to 8 steps", {40, 20}, 7.5f, 0.5f, 6 + 4 * 8},
        {"large radii stop at ten steps", {300, 200}, 60.0f, 0.5f, 6 + 4 * 10},
        {"negative radius is square", {40, 10}, -3.0f, 0.5f, 6},
        {"alpha 0.001 draws nothing", {40, 10}, 4.0f, 0.001f, 0},
        {"alpha just above draws", {40, 10}, 4.0f, 0.0011f, 6 + 4 * 4},
        {"zero width draws nothing", {0, 10}, 4.0f, 0.5f, 0},
        {"negative height draws nothing", {40, -1}, 4.0f, 0.5f, 0},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // Drops the previous case's items, since the checks below count from an empty canvas.
        Canvas.Reset(1920, 1080);
        Hud->DrawRoundedRect(FVector2D(100, 50), Case.Size, Case.Radius, Color.CopyWithNewOpacity(Case.Alpha));
        if (Case.Triangles == 0)
        {
            EXPECT_TRUE(Items().empty());
            // With nothing recorded there is no Items()[0] to inspect, so the shape checks must be
            // skipped.
            continue;
        }
        ASSERT_EQ(Items().size(), 1u);
        ExpectRoundedRect(Items()[0], FVector2D(100, 50), Case.Size, Color.CopyWithNewOpacity(Case.Alpha),
                          Case.Triangles);
    }
}

TEST_F(QuarnHudPrimitives, RoundedRectBandsComeFirstThenCornerFansFromTopLeftClockwise)
{
    // The 40 x 10 pill: radius 5, five steps per corner.
    Hud->DrawRoundedRect(FVector2D(100, 50), FVector2D(40, 10), 20.0f, FLinearColor::White);
    ASSERT_EQ(Items().size(), 1u);
    const std::vector<FCanvasTriangle>& T = Items()[0].Triangles;
    // Guards the fixed indices below: 0 to 5 are the bands, then five triangles per corner
    // starting at 6, 11, 16 and 21.
    ASSERT_EQ(T.size(), 26u);
    // Bands: the middle one over the full height, then left and right between the
    // corners, which for a capsule have no height.
    const auto BandBounds = [&](std::size_t First) {
        // Wraps the two triangles of one band in a temporary item so that BoundsOf can measure
        // them.
        FCanvasItem Band;
        Band.Triangles = {T[First], T[First + 1]};
        return BoundsOf(Band);
    };
    EXPECT_TRUE(Near(BandBounds(0).Min, FVector2D(105, 50)));
    EXPECT_TRUE(Near(BandBounds(0).Max, FVector2D(135, 60)));
    // The side bands run from 50 + 5 to 60 - 5, so top and bottom meet at y = 55. They are still
    // recorded, which keeps the corner indices the same for any box.
    EXPECT_TRUE(Near(BandBounds(2).Min, FVector2D(100, 55)));
    EXPECT_TRUE(Near(BandBounds(2).Max, FVector2D(105, 55)));
    EXPECT_TRUE(Near(BandBounds(4).Min, FVector2D(135, 55)));

    // Corner 0 (top-left, centre (105, 55)) starts pointing left and turns 18 degrees
    // per step toward up: cos 18 = 0.951057, sin 18 = 0.309017.
    EXPECT_TRUE(Near(T[6].V0.Position, FVector2D(105, 55)));
    // In each fan V0 is the corner's centre, V1 the start of the step and V2 its end. Five steps
    // share a quarter turn, hence 90 / 5 = 18 degrees.
    EXPECT_TRUE(Near(T[6].V1.Position, FVector2D(100, 55)));
    EXPECT_TRUE(Near(T[6].V2.Position, FVector2D(105 - 4.755283f, 55 - 1.545085f)));
    EXPECT_TRUE(Near(T[10].V2.Position, FVector2D(105, 50))); // ends pointing up
    // Corner 1 (top-right, centre (135, 55)) runs from up to right.
    EXPECT_TRUE(Near(T[11].V0.Position, FVector2D(135, 55)));
    EXPECT_TRUE(Near(T[11].V1.Position, FVector2D(135, 50)));
    EXPECT_TRUE(Near(T[15].V2.Position, FVector2D(140, 55)));
    // Corner 2 (bottom-right) from right to down, corner 3 (bottom-left) from down to left.
    EXPECT_TRUE(Near(T[16].V1.Position, FVector2D(140, 55)));
    EXPECT_TRUE(Near(T[20].V2.Position, FVector2D(135, 60)));
    EXPECT_TRUE(Near(T[21].V0.Position, FVector2D(105, 55)));
    EXPECT_TRUE(Near(T[21].V1.Position, FVector2D(105, 60)));
    EXPECT_TRUE(Near(T[25].V2.Position, FVector2D(100, 55)));
}

// --- Panels ---

TEST_F(QuarnHudPrimitives, PanelsDrawOutlineFillAndAccentStripAtTheirScale)
{
    Hud->UIScale = 2.0f; // corner radius 20
    Hud->DrawPanel(FVector2D(100, 50), FVector2D(300, 120), 0.5f, true);
    ASSERT_EQ(Items().size(), 3u);
    // The outline reaches 2 pixels past the panel on each side, so 300 x 120 becomes 304 x 124. At
    // these radii both shapes hit the ten-step limit: 6 + 4 x 10 = 46.
    ExpectRoundedRect(Items()[0], FVector2D(98, 48), FVector2D(304, 124), FLinearColor(1, 1, 1, 0.035f), 46);
    ExpectRoundedRect(Items()[1], FVector2D(100, 50), FVector2D(300, 120), FLinearColor(0.018f, 0.02f, 0.03f, 0.39f),
                      46);
    // The strip runs between the corners, 2u high with radius u (three-step fans).
    ExpectRoundedRect(Items()[2], FVector2D(120, 50), FVector2D(260, 4), FLinearColor(1.0f, 0.66f, 0.32f, 0.425f),
                      18);

    Canvas.Reset(1920, 1080);
    Hud->DrawPanel(FVector2D(100, 50), FVector2D(300, 120), 0.5f, false);
    EXPECT_EQ(Items().size(), 2u);

    // A fully faded panel records nothing.
    Canvas.Reset(1920, 1080);
    Hud->DrawPanel(FVector2D(100, 50), FVector2D(300, 120), 0.0f, true);
    EXPECT_TRUE(Items().empty());
}

TEST_F(QuarnHudPrimitives, AccentStripTakesTheThemeColourOnlyWhenAsked)
{
    AQuarnDungeon* Dungeon = SpawnDungeon(World, Quiet);
    UQuarnTheme* Theme = NewObject<UQuarnTheme>();
    // Black is a telling choice: the accent comes out as a grey of 0.12, neither the map colour
    // itself nor the default orange, so the two checks below cannot be confused.
    Theme->MapColor = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f); // accent: grey 0.12
    Dungeon->Theme = Theme;
    Hud->BindToDungeon();
    ASSERT_EQ(Hud->BoundDungeon.Get(), Dungeon);

    // The theme is already bound here but the flag is still off, so the strip must keep the
    // default accent.
    Hud->DrawPanel(FVector2D(0, 0), FVector2D(100, 40), 1.0f, true);
    ASSERT_EQ(Items().size(), 3u);
    EXPECT_TRUE(NearColor(Items()[2].Triangles[0].V0.Color, FLinearColor(1.0f, 0.66f, 0.32f, 0.85f)));

    Hud->bAccentFromTheme = true;
    Canvas.Reset(1920, 1080);
    Hud->DrawPanel(FVector2D(0, 0), FVector2D(100, 40), 1.0f, true);
    ASSERT_EQ(Items().size(), 3u);
    EXPECT_TRUE(NearColor(Items()[2].Triangles[0].V0.Color, FLinearColor(0.12f, 0.12f, 0.12f, 0.85f)));
    Theme->MarkPendingKill();
}

// --- Labels ---

TEST_F(QuarnHudPrimitives, LabelsCastAShadowAtLeastOnePixelStraightDown)
{
    const FFontDesc Font{EFontTypeface::Bold, 16};
    const FLinearColor Color(0.9f, 0.8f, 0.7f, 0.8f);
    // The scales lie below, at and above 1, giving shadow offsets of 1, 1 and 3 pixels.
    for (const float U : {0.62f, 1.0f, 3.0f})
    {
        SCOPED_TRACE(U);
        Canvas.Reset(1920, 1080);
        Hud->UIScale = U;
        Hud->DrawLabel("Open the chest", FVector2D(30, 40), Font, Color, 0.5f);
        ASSERT_EQ(Items().size(), 2u);
        // The shadow has to be recorded first, because later items are drawn over earlier ones.
        const FCanvasItem& Shadow = Items()[0];
        const FCanvasItem& Text = Items()[1];
        for (const FCanvasItem* Item : {&Shadow, &Text})
        {
            EXPECT_EQ(Item->Kind, ECanvasItemKind::Text);
            EXPECT_EQ(Item->Text, "Open the chest");
            EXPECT_EQ(Item->Font, Font);
        }
        EXPECT_TRUE(Near(Shadow.Position, FVector2D(30, 40 + std::max(U, 1.0f))));
        EXPECT_TRUE(NearColor(Shadow.Color, FLinearColor(0, 0, 0, 0.275f)));
        EXPECT_TRUE(Near(Text.Position, FVector2D(30, 40)));
        // The colour's own opacity is multiplied by the label's alpha: 0.8 x 0.5 = 0.4.
        EXPECT_TRUE(NearColor(Text.Color, FLinearColor(0.9f, 0.8f, 0.7f, 0.4f)));
    }
}

// --- Key caps ---

TEST_F(QuarnHudPrimitives, KeyCapsAreAtLeastSquareAndCentreTheirText)
{
    // For "E" at scale 1 the text needs 6.05 + 12 = 18.05, less than 22, so the cap stays square
    // and the text starts at (22 - 6.05) / 2 = 7.975. "Tab" needs 18.15 + 12 = 30.15 and widens
    // the cap.
    struct FCase
    {
        const char* Key;
        float U;
        float Width;    // max(tw + 12u, 22u)
        FVector2D Text; // text offset from the cap's corner
    };
    // Estimates in Bold round(11u): "Tab" at u 1 is 18.15 x 14.3; "E" 6.05 x 14.3; at
    // u 2 the font is 22, so "E" is 12.1 x 28.6.
    const FCase Cases[] = {
        {"Tab", 1.0f, 30.15f, {6.0f, 3.85f}},
        {"E", 1.0f, 22.0f, {7.975f, 3.85f}},
        {"E", 2.0f, 44.0f, {15.95f, 7.7f}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << Case.Key << " at " << Case.U);
        Canvas.Reset(1920, 1080);
        Hud->UIScale = Case.U;
        const float U = Case.U;
        const FVector2D At(200, 300);
        EXPECT_NEAR(Hud->DrawKeyCap(Case.Key, At, 0.5f), Case.Width, 1e-4f);
        // From back to front: drop shadow, cap, highlight on the upper half, then the label's
        // shadow and its text.
        ASSERT_EQ(Items().size(), 5u);
        // Repeats the step rule for a radius of 5u: five steps at scale 1, ten at scale 2. The
        // highlight's radius is 4u, so it gets four and eight.
        const std::size_t Fan = 6 + 4 * std::size_t(std::clamp(FMath::RoundToInt(5.0f * U), 3, 10));
        const std::size_t HighlightFan = 6 + 4 * std::size_t(std::clamp(FMath::RoundToInt(4.0f * U), 3, 10));
        ExpectRoundedRect(Items()[0], At + FVector2D(0, 2 * U), FVector2D(Case.Width, 22 * U),
                          FLinearColor(0, 0, 0, 0.175f), Fan);
        ExpectRoundedRect(Items()[1], At, FVector2D(Case.Width, 22 * U), FLinearColor(0.2f, 0.215f, 0.25f, 0.475f),
                          Fan);
        ExpectRoundedRect(Items()[2], At + FVector2D(U, U), FVector2D(Case.Width - 2 * U, 11 * U),
                          FLinearColor(1, 1, 1, 0.025f), HighlightFan);
        const FCanvasItem& Text = Items()[4];
        EXPECT_EQ(Text.Text, Case.Key);
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ(Text.Font, (FFontDesc{EFontTypeface::Bold, FMath::RoundToInt(11.0f * U)}));
        EXPECT_TRUE(Near(Text.Position, At + Case.Text)) << Text.Position.X << ", " << Text.Position.Y;
        EXPECT_TRUE(NearColor(Text.Color, FLinearColor(0.92f, 0.93f, 0.96f, 0.5f)));
        EXPECT_TRUE(Near(Items()[3].Position, At + Case.Text + FVector2D(0, std::max(U, 1.0f))));
    }
}

// --- Check boxes ---

TEST_F(QuarnHudPrimitives, DoneCheckboxesCarryATickOfTwoLines)
{
    Hud->DrawCheckbox(FVector2D(42, 163), 16.0f, true, 0.5f);
    ASSERT_EQ(Items().size(), 3u);
    ExpectRoundedRect(Items()[0], FVector2D(42, 163), FVector2D(16, 16), FLinearColor(0.42f, 0.88f, 0.55f, 0.475f),
                      6 + 4 * 4);
    // A line is a quad of two triangles: start - side, end - side, end + side; start -
    // side, end + side, start + side.
    const auto ExpectLine = [&](const FCanvasItem& Item, const FVector2D& Start, const FVector2D& End) {
        ASSERT_EQ(Item.Triangles.size(), 2u);
        const FCanvasTriangle& A = Item.Triangles[0];
        const FCanvasTriangle& B = Item.Triangles[1];
        // The side offsets cancel out in the midpoint of the two corners at one end, which leaves
        // the line's end point. The distance between those corners is the thickness, checked
        // below.
        EXPECT_TRUE(Near((A.V0.Position + B.V2.Position) * 0.5f, Start));
        EXPECT_TRUE(Near((A.V1.Position + A.V2.Position) * 0.5f, End));
        EXPECT_NEAR((B.V2.Position - A.V0.Position).Size(), 2.2f, 1e-4f);
        EXPECT_TRUE(NearColor(A.V0.Color, FLinearColor(0.03f, 0.08f, 0.04f, 0.5f)));
    };
    // 0.24 x 16 = 3.84, 0.52 x 16 = 8.32; 0.43 x 16 = 6.88, 0.72 x 16 = 11.52;
    // 0.78 x 16 = 12.48, 0.3 x 16 = 4.8.
    ExpectLine(Items()[1], FVector2D(45.84f, 171.32f), FVector2D(48.88f, 174.52f));
    // The second line starts where the first ends, so the tick has no gap. Its far end is 42 +
    // 12.48 = 54.48 and 163 + 4.8 = 167.8.
    ExpectLine(Items()[2], FVector2D(48.88f, 174.52f), FVector2D(54.48f, 167.8f));
}

TEST_F(QuarnHudPrimitives, OpenCheckboxesAreARimAroundADarkSquare)
{
    Hud->UIScale = 2.0f;
    Hud->DrawCheckbox(FVector2D(84, 326), 32.0f, false, 0.5f);
    ASSERT_EQ(Items().size(), 2u);
    ExpectRoundedRect(Items()[0], FVector2D(84, 326), FVector2D(32, 32), FLinearColor(1, 1, 1, 0.175f), 6 + 4 * 8);
    // The dark square is inset by 3 on each side, so 32 - 2 x 3 = 26, and what remains visible of
    // the first rectangle forms the rim.
    ExpectRoundedRect(Items()[1], FVector2D(87, 329), FVector2D(26, 26), FLinearColor(0.02f, 0.025f, 0.035f, 0.475f),
                      6 + 4 * 6);
}

TEST_F(QuarnHudPrimitives, NothingIsRecordedOutsideADraw)
{
    Hud->Canvas = nullptr;
    Hud->DrawPanel(FVector2D(0, 0), FVector2D(100, 40), 1.0f, true);
    Hud->DrawLabel("x", FVector2D(0, 0), FFontDesc{}, FLinearColor::White, 1.0f);
    // The width must be returned even when nothing can be drawn: "H" is estimated at 6.05, so the
    // minimum of 22 applies.
    EXPECT_NEAR(Hud->DrawKeyCap("H", FVector2D(0, 0), 1.0f), 22.0f, 1e-5f);
    Hud->DrawCheckbox(FVector2D(0, 0), 16.0f, true, 1.0f);
    // Checks the fixture's canvas, which the HUD no longer points to; the calls above must also
    // get through with a null canvas.
    EXPECT_TRUE(Items().empty());
}
