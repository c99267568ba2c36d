/*
 * Converts colours between 8-bit and float channels, and between RGB and HSV. Quantising clamps
 * first and then optionally encodes, while decoding runs the sRGB curve backwards; alpha stays
 * linear both ways. Blending by hue goes to HSV and back, so both conversions must agree on hue in
 * degrees.
 */
#include "Core/Color.h"

#include <cmath>

namespace
{
float ClampUnit(float C)
{
    return FMath::Clamp(C, 0.0f, 1.0f);
}

// Expects C in 0..1. The factor sits just under 256, so 1.0 gives 255 instead of wrapping to 0,
// and 0.5 gives 127.
uint8 QuantiseUnit(float C)
{
    return static_cast<uint8>(FMath::FloorToInt(C * 255.999f));
}

float EncodeSRGB(float C)
{
    return C <= 0.0031308f ? C * 12.92f : std::pow(C, 1.0f / 2.4f) * 1.055f - 0.055f;
}

float DecodeSRGB(uint8 Byte)
{
    const double C = Byte / 255.0;
    return static_cast<float>(C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4));
}
} // namespace

FLinearColor FColor::ReinterpretAsLinear() const
{
    return FLinearColor(R / 255.0f, G / 255.0f, B / 255.0f, A / 255.0f);
}

bool FLinearColor::Equals(const FLinearColor& C, float Tolerance) const
{
    return std::fabs(R - C.R) <= Tolerance && std::fabs(G - C.G) <= Tolerance && std::fabs(B - C.B) <= Tolerance &&
           std::fabs(A - C.A) <= Tolerance;
}

FColor FLinearColor::ToFColor(bool bSRGB) const
{
    float CR = ClampUnit(R);
    float CG = ClampUnit(G);
    float CB = ClampUnit(B);
    const float CA = ClampUnit(A);
    // With bSRGB a linear 0.5 encodes to about 0.735 and is stored as 188; without it, as 127.
    if (bSRGB)
    {
        CR = EncodeSRGB(CR);
        CG = EncodeSRGB(CG);
        CB = EncodeSRGB(CB);
    }
    return FColor(QuantiseUnit(CR), QuantiseUnit(CG), QuantiseUnit(CB), QuantiseUnit(CA));
}

FLinearColor FLinearColor::FromSRGBColor(const FColor& Color)
{
    return FLinearColor(DecodeSRGB(Color.R), DecodeSRGB(Color.G), DecodeSRGB(Color.B), Color.A / 255.0f);
}

FLinearColor FLinearColor::LinearRGBToHSV() const
{
    const float Max = FMath::Max3(R, G, B);
    const float Min = FMath::Min3(R, G, B);
    const float Range = Max - Min;
    float Hue = 0.0f;
    if (Range > 0.0f)
    {
        if (Max == R)
        {
            // Only this branch can go negative: (1, 0, 0.5) gives -30, which wraps to 330.
            Hue = FMath::ClampAxis((G - B) / Range * 60.0f);
        }
        else if (Max == G)
        {
            Hue = (B - R) / Range * 60.0f + 120.0f;
        }
        else
        {
            Hue = (R - G) / Range * 60.0f + 240.0f;
        }
    }
    // A maximum of zero or below gives saturation 0 instead of being divided by.
    const float Saturation = Max > 0.0f ? Range / Max : 0.0f;
    return FLinearColor(Hue, Saturation, Max, A);
}

FLinearColor FLinearColor::HSVToLinearRGB() const
{
    const float Hue = FMath::ClampAxis(R);
    const float Saturation = G;
    const float Value = B;
    const float Sector = Hue / 60.0f;
    const float SectorFloor = std::floor(Sector);
    const float Fraction = Sector - SectorFloor;
    // P is the weakest channel, while Q falls and T rises across a sector. Hue 90 at full
    // saturation and value is sector 1 with fraction 0.5, so Q is 0.5 and the colour is (0.5, 1,
    // 0).
    const float P = Value * (1.0f - Saturation);
    const float Q = Value * (1.0f - Fraction * Saturation);
    const float T = Value * (1.0f - (1.0f - Fraction) * Saturation);
    switch (FMath::TruncToInt(SectorFloor) % 6)
    {
    case 0:
        return FLinearColor(Value, T, P, A);
    case 1:
        return FLinearColor(Q, Value, P, A);
    case 2:
        return FLinearColor(P, Value, T, A);
    case 3:
        return FLinearColor(P, Q, Value, A);
    case 4:
        return FLinearColor(T, P, Value, A);
    default:
        return FLinearColor(Value, P, Q, A);
    }
}

FLinearColor FLinearColor::LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, float Progress)
{
    const FLinearColor FromHSV = From.LinearRGBToHSV();
    const FLinearColor ToHSV = To.LinearRGBToHSV();
    float FromHue = FromHSV.R;
    float ToHue = ToHSV.R;
    // When the hues are more than half the wheel apart, the lower one is lifted by a turn. From
    // 350 to 10, ToHue becomes 370, so halfway is 360, which wraps to 0.
    if (std::fabs(FromHue - ToHue) > 180.0f)
    {
        if (ToHue > FromHue)
        {
            FromHue += 360.0f;
        }
        else
        {
            ToHue += 360.0f;
        }
    }
    const float Hue = FMath::ClampAxis(FMath::Lerp(FromHue, ToHue, Progress));
    return FLinearColor(Hue, FMath::Lerp(FromHSV.G, ToHSV.G, Progress), FMath::Lerp(FromHSV.B, ToHSV.B, Progress),
                        FMath::Lerp(From.A, To.A, Progress))
        .HSVToLinearRGB();
}
