#pragma once

#include "Core/CoreTypes.h"
#include "Core/MathUtility.h"

struct FLinearColor;

// An 8-bit colour, laid out B, G, R, A in memory: one little-endian 32-bit word
// 0xAARRGGBB, the BGRA8 texel format.
struct FColor
{
    uint8 B = 0;
    uint8 G = 0;
    uint8 R = 0;
    uint8 A = 0;

    constexpr FColor() = default;
    constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : B(InB), G(InG), R(InR), A(InA) {}

    friend constexpr bool operator==(const FColor&, const FColor&) = default;

    constexpr uint32 ToPackedARGB() const
    {
        return (uint32(A) << 24) | (uint32(R) << 16) | (uint32(G) << 8) | uint32(B);
    }
    static constexpr FColor FromPackedARGB(uint32 Word)
    {
        return FColor(uint8(Word >> 16), uint8(Word >> 8), uint8(Word), uint8(Word >> 24));
    }

    // Each channel / 255, without sRGB decoding.
    FLinearColor ReinterpretAsLinear() const;
};

// A linear colour with float channels (not clamped). HSV colours use the same record:
// R holds the hue in degrees [0, 360), G the saturation, B the value.
struct FLinearColor
{
    float R = 0.0f;
    float G = 0.0f;
    float B = 0.0f;
    float A = 0.0f;

    static const FLinearColor White;
    static const FLinearColor Black;
    static const FLinearColor Transparent;

    constexpr FLinearColor() = default;
    constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.0f) : R(InR), G(InG), B(InB), A(InA) {}

    friend constexpr bool operator==(const FLinearColor&, const FLinearColor&) = default;

    constexpr FLinearColor operator+(const FLinearColor& C) const { return {R + C.R, G + C.G, B + C.B, A + C.A}; }
    constexpr FLinearColor operator-(const FLinearColor& C) const { return {R - C.R, G - C.G, B - C.B, A - C.A}; }
    constexpr FLinearColor operator*(const FLinearColor& C) const { return {R * C.R, G * C.G, B * C.B, A * C.A}; }
    // Scales all four channels, alpha included.
    constexpr FLinearColor operator*(float Scale) const { return {R * Scale, G * Scale, B * Scale, A * Scale}; }
    friend constexpr FLinearColor operator*(float Scale, const FLinearColor& C) { return C * Scale; }

    constexpr FLinearColor CopyWithNewOpacity(float NewOpacity) const { return {R, G, B, NewOpacity}; }
    // The largest of R, G and B.
    constexpr float GetMax() const { return FMath::Max3(R, G, B); }

    bool Equals(const FLinearColor& C, float Tolerance = FMath::KindaSmallNumber) const;

    // To 8 bits: each channel clamped to 0..1 (NaN as 0); with bSRGB the colour
    // channels are encoded (12.92 c up to 0.0031308, else 1.055 c^(1/2.4) - 0.055) and
    // alpha is not; then times 255.999, rounded down. In float.
    FColor ToFColor(bool bSRGB) const;
    // From an sRGB-encoded 8-bit colour: the colour channels decoded to linear, alpha /
    // 255.
    static FLinearColor FromSRGBColor(const FColor& Color);

    // To (hue in degrees, saturation, value, alpha). Grey has hue 0 and saturation 0.
    FLinearColor LinearRGBToHSV() const;
    // Back from (hue, saturation, value, alpha); any hue is taken modulo 360.
    FLinearColor HSVToLinearRGB() const;
    // Interpolates in HSV: the hue takes the shorter arc of the wheel (grey and white
    // count as hue 0), saturation, value and alpha are linear.
    static FLinearColor LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, float Progress);
};

inline constexpr FLinearColor FLinearColor::White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr FLinearColor FLinearColor::Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr FLinearColor FLinearColor::Transparent{0.0f, 0.0f, 0.0f, 0.0f};
