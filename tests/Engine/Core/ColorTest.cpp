/*
 * Pins the colour types to worked values: linear floats to 8-bit sRGB and back, the packed word
 * and memory layout, and conversion to and from HSV with blending in that space. The expected
 * numbers are written out rather than computed, so a change in rounding, clamping or channel order
 * fails here. Conversions that have an inverse are checked in both directions, and float results
 * mostly within a tolerance of 1e-5.
 */
#include "Core/Color.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

#include <limits>

// Words read as alpha, red, green, blue from the top byte down. The cases give no alpha yet expect
// FF, so they also fix the default alpha at 1.
TEST(Color, KeyColoursEncodeToTheirSRGBWords)
{
    struct FCase
    {
        FLinearColor Linear;
        uint32 Word;
    };
    const FCase Cases[] = {
        {{1, 0.72f, 0.18f}, 0xFFFFDD76}, {{0.35f, 0.75f, 1}, 0xFFA0E1FF}, {{1, 0.3f, 0.35f}, 0xFFFF95A0},
        {{0.45f, 1, 0.45f}, 0xFFB3FFB3}, {{0.85f, 0.45f, 1}, 0xFFEEB3FF}, {{1, 1, 1}, 0xFFFFFFFF},
        {{1, 0.5f, 0.1f}, 0xFFFFBC59},   {{0.2f, 1, 0.9f}, 0xFF7CFFF4},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(C.Linear.ToFColor(true).ToPackedARGB(), C.Word) << std::hex << C.Word;
    }
}

TEST(Color, ToFColorClampsAndQuantises)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    // Scaling is by 255.999 and then truncation: 0.5 gives 127.9995, hence 127. Values outside 0
    // to 1 clamp, and NaN must come out as 0.
    EXPECT_EQ(FLinearColor(0.5f, -1, 2, NaN).ToFColor(false), FColor(127, 0, 255, 0));
    // Alpha is never encoded.
    EXPECT_EQ(FLinearColor(0, 0, 0, 0.5f).ToFColor(true), FColor(0, 0, 0, 127));
    // The linear segment of the encoding: 12.92 * 0.0031308 * 255.999 = 10.35.
    EXPECT_EQ(FLinearColor(0.0031308f, 0.001f, 0, 1).ToFColor(true), FColor(10, 3, 0, 255));
    // 0.5 lies on the power segment: it encodes to about 0.7354, which scales to 188.3 and
    // truncates to 188.
    EXPECT_EQ(FLinearColor(0.5f, 0.5f, 0.5f, 1).ToFColor(true), FColor(188, 188, 188, 255));
}

TEST(Color, PackedWordsAndLayout)
{
    // Four different bytes, so that swapping two channels cannot go unnoticed.
    const FColor C(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(C.ToPackedARGB(), 0x44112233u);
    EXPECT_EQ(FColor::FromPackedARGB(0x44112233u), C);
    // In memory: B, G, R, A, the BGRA8 texel.
    const uint8* Bytes = reinterpret_cast<const uint8*>(&C);
    EXPECT_EQ(Bytes[0], 0x33);
    EXPECT_EQ(Bytes[1], 0x22);
    EXPECT_EQ(Bytes[2], 0x11);
    EXPECT_EQ(Bytes[3], 0x44);
    EXPECT_EQ(sizeof(FColor), 4u);
    // A plain division by 255 without sRGB decoding: 51 gives 0.2 and 102 gives 0.4.
    EXPECT_EQ(FColor(255, 0, 51, 102).ReinterpretAsLinear(), FLinearColor(1, 0, 0.2f, 0.4f));
}

TEST(Color, SRGBDecodingRoundTripsEveryByte)
{
    for (int32 V = 0; V < 256; ++V)
    {
        // Red and alpha climb through the 256 values while green falls and blue moves at half
        // speed, so the channels differ for most V and a mix-up shows. V = 200 gives (200, 55,
        // 100, 200).
        const FColor C(uint8(V), uint8(255 - V), uint8(V / 2), uint8(V));
        EXPECT_EQ(FLinearColor::FromSRGBColor(C).ToFColor(true), C) << V;
    }
    // A round trip would still pass if both curves were wrong in matching ways, so two decoded
    // values are fixed as well: 188 on the power segment and 10 on the linear one.
    EXPECT_FLOAT_EQ(FLinearColor::FromSRGBColor(FColor(188, 10, 255, 255)).R, 0.50288646f);
    EXPECT_FLOAT_EQ(FLinearColor::FromSRGBColor(FColor(188, 10, 255, 255)).G, 0.0030352699f);
}

// HSV travels in an FLinearColor: hue in degrees in R, saturation in G, value in B, alpha
// unchanged. For (0.2, 0.4, 0.8) the value is 0.8, the saturation 0.6 / 0.8 = 0.75 and the hue 240
// - 20 = 220. Greys have no hue and must report 0.
TEST(Color, HSVConversions)
{
    struct FCase
    {
        FLinearColor RGB;
        FLinearColor HSV;
    };
    const FCase Cases[] = {
        {{1, 0, 0, 1}, {0, 1, 1, 1}},          {{0, 1, 0, 1}, {120, 1, 1, 1}},
        {{0, 0, 1, 0.5f}, {240, 1, 1, 0.5f}},  {{1, 0, 1, 1}, {300, 1, 1, 1}},
        {{1, 1, 1, 1}, {0, 0, 1, 1}},          {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{0.2f, 0.4f, 0.8f, 1}, {220, 0.75f, 0.8f, 1}},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(::testing::PrintToString(C.RGB));
        EXPECT_TRUE(C.RGB.LinearRGBToHSV().Equals(C.HSV, 1e-5f)) << ::testing::PrintToString(C.RGB.LinearRGBToHSV());
        EXPECT_TRUE(C.HSV.HSVToLinearRGB().Equals(C.RGB, 1e-5f)) << ::testing::PrintToString(C.HSV.HSVToLinearRGB());
    }
    // Hues wrap.
    EXPECT_TRUE(FLinearColor(480, 1, 1, 1).HSVToLinearRGB().Equals(FLinearColor(0, 1, 0, 1), 1e-5f));
    // -120 + 360 = 240, which is blue.
    EXPECT_TRUE(FLinearColor(-120, 1, 1, 1).HSVToLinearRGB().Equals(FLinearColor(0, 0, 1, 1), 1e-5f));
}

TEST(Color, LerpUsingHSVTakesTheShorterHueArc)
{
    // 350 and 10 degrees meet at red, not at cyan.
    const FLinearColor A = FLinearColor(350, 1, 1, 1).HSVToLinearRGB();
    const FLinearColor B = FLinearColor(10, 1, 1, 1).HSVToLinearRGB();
    EXPECT_TRUE(FLinearColor::LerpUsingHSV(A, B, 0.5f).Equals(FLinearColor(1, 0, 0, 1), 1e-5f));
    // The swapped order crosses the 0/360 seam the other way and must meet at the same red.
    EXPECT_TRUE(FLinearColor::LerpUsingHSV(B, A, 0.5f).Equals(FLinearColor(1, 0, 0, 1), 1e-5f));
    EXPECT_TRUE(FLinearColor::LerpUsingHSV(FLinearColor(1, 0, 0, 1), FLinearColor::White, 0.5f)
                    .Equals(FLinearColor(1, 0.5f, 0.5f, 1), 1e-5f));

    // A theme accent: (0.55, 0.6, 0.7) scaled to a brightest channel of 0.95 (hue 220)
    // and mixed 12 % toward white, whose hue counts as 0: the hue goes the short way
    // through 360 to 236.8.
    const FLinearColor Accent = FLinearColor(0.55f, 0.6f, 0.7f, 1) * (0.95f / 0.7f);
    const FLinearColor Mixed = FLinearColor::LerpUsingHSV(Accent, FLinearColor::White, 0.12f);
    // Alpha is scaled and blended too, without clamping: 0.95 / 0.7 = 1.3571, and 12 % of the way
    // to 1 gives 1.3142857. The brightest channel is 0.95 x 0.88 + 0.12 = 0.956.
    EXPECT_TRUE(Mixed.Equals(FLinearColor(0.7757257f, 0.7853403f, 0.956f, 1.3142857f), 1e-5f))
        << ::testing::PrintToString(Mixed);
}
