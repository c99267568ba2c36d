/*
 * A pair of floats with by-value arithmetic, in which the compound operators are built on the
 * plain ones and so give the same results. The constants are only declared inside the struct and
 * defined after it, because a type is incomplete until its closing brace. Comparison comes in two
 * forms: exact with operator== and within a tolerance with Equals.
 */
#pragma once

#include "Core/CoreTypes.h"
#include "Core/MathUtility.h"

#include <cmath>

// A 2D point or size in float: screen positions and sizes of the canvas, extents of
// measured text.
struct FVector2D
{
    float X = 0.0f;
    float Y = 0.0f;

    static const FVector2D ZeroVector;
    static const FVector2D UnitVector; // (1, 1)

    constexpr FVector2D() = default;
    constexpr FVector2D(float InX, float InY) : X(InX), Y(InY) {}

    // Exact per component, so results of arithmetic are better compared with Equals.
    friend constexpr bool operator==(const FVector2D&, const FVector2D&) = default;

    constexpr FVector2D operator+(const FVector2D& V) const { return {X + V.X, Y + V.Y}; }
    constexpr FVector2D operator-(const FVector2D& V) const { return {X - V.X, Y - V.Y}; }
    constexpr FVector2D operator-() const { return {-X, -Y}; }
    constexpr FVector2D operator*(float Scale) const { return {X * Scale, Y * Scale}; }
    constexpr FVector2D operator/(float Scale) const { return {X / Scale, Y / Scale}; }
    constexpr FVector2D operator*(const FVector2D& V) const { return {X * V.X, Y * V.Y}; }
    friend constexpr FVector2D operator*(float Scale, const FVector2D& V) { return V * Scale; }
    FVector2D& operator+=(const FVector2D& V) { return *this = *this + V; }
    FVector2D& operator-=(const FVector2D& V) { return *this = *this - V; }
    FVector2D& operator*=(float Scale) { return *this = *this * Scale; }

    static constexpr float DotProduct(const FVector2D& A, const FVector2D& B) { return A.X * B.X + A.Y * B.Y; }
    constexpr float SizeSquared() const { return X * X + Y * Y; }
    float Size() const { return std::sqrt(SizeSquared()); }

    bool Equals(const FVector2D& V, float Tolerance = FMath::KindaSmallNumber) const
    {
        // The tolerance is inclusive and applies to each axis alone, so the distance between two
        // equal points may exceed it slightly.
        return std::fabs(X - V.X) <= Tolerance && std::fabs(Y - V.Y) <= Tolerance;
    }

    // The unit vector; zero below Tolerance (squared length); itself at length 1.
    FVector2D GetSafeNormal(float Tolerance = FMath::SmallNumber) const
    {
        const float SquareSum = SizeSquared();
        // Skips the root, so a vector already of unit length comes back bit for bit.
        if (SquareSum == 1.0f)
        {
            return *this;
        }
        // Negated on purpose: a NaN sum fails every comparison and so ends up here too.
        if (!(SquareSum >= Tolerance))
        {
            return ZeroVector;
        }
        // For (3, 4) the sum is 25 and Scale 0.2, which gives (0.6, 0.8).
        const float Scale = 1.0f / std::sqrt(SquareSum);
        return {X * Scale, Y * Scale};
    }

    // "X=%3.3f Y=%3.3f".
    FString ToString() const;
};

inline constexpr FVector2D FVector2D::ZeroVector{0.0f, 0.0f};
inline constexpr FVector2D FVector2D::UnitVector{1.0f, 1.0f};
