#pragma once

#include "Core/CoreTypes.h"
#include "Core/MathUtility.h"

#include <cmath>

struct FRotator;

// A point or direction in the engine's frame: left-handed, X forward, Y right, Z up,
// in centimetres. Components are float, as the game stores them.
struct FVector
{
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;

    static const FVector ZeroVector;
    static const FVector OneVector;
    static const FVector ForwardVector; // (1, 0, 0)
    static const FVector RightVector;   // (0, 1, 0)
    static const FVector UpVector;      // (0, 0, 1)

    constexpr FVector() = default;
    constexpr FVector(float InX, float InY, float InZ) : X(InX), Y(InY), Z(InZ) {}
    explicit constexpr FVector(float InF) : X(InF), Y(InF), Z(InF) {}

    friend constexpr bool operator==(const FVector&, const FVector&) = default;

    constexpr FVector operator+(const FVector& V) const { return {X + V.X, Y + V.Y, Z + V.Z}; }
    constexpr FVector operator-(const FVector& V) const { return {X - V.X, Y - V.Y, Z - V.Z}; }
    constexpr FVector operator-() const { return {-X, -Y, -Z}; }
    constexpr FVector operator*(float Scale) const { return {X * Scale, Y * Scale, Z * Scale}; }
    constexpr FVector operator/(float Scale) const { return {X / Scale, Y / Scale, Z / Scale}; }
    // Component-wise product and quotient.
    constexpr FVector operator*(const FVector& V) const { return {X * V.X, Y * V.Y, Z * V.Z}; }
    constexpr FVector operator/(const FVector& V) const { return {X / V.X, Y / V.Y, Z / V.Z}; }
    friend constexpr FVector operator*(float Scale, const FVector& V) { return V * Scale; }

    FVector& operator+=(const FVector& V) { return *this = *this + V; }
    FVector& operator-=(const FVector& V) { return *this = *this - V; }
    FVector& operator*=(float Scale) { return *this = *this * Scale; }
    FVector& operator/=(float Scale) { return *this = *this / Scale; }
    FVector& operator*=(const FVector& V) { return *this = *this * V; }

    static constexpr float DotProduct(const FVector& A, const FVector& B)
    {
        return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
    }
    // The usual coordinate formula; in this left-handed frame Forward x Right = Up.
    static constexpr FVector CrossProduct(const FVector& A, const FVector& B)
    {
        return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
    }
    constexpr float Dot(const FVector& V) const { return DotProduct(*this, V); }
    constexpr FVector Cross(const FVector& V) const { return CrossProduct(*this, V); }

    constexpr float SizeSquared() const { return X * X + Y * Y + Z * Z; }
    float Size() const { return std::sqrt(SizeSquared()); }
    constexpr float SizeSquared2D() const { return X * X + Y * Y; }
    float Size2D() const { return std::sqrt(SizeSquared2D()); }

    static float Dist(const FVector& A, const FVector& B) { return (B - A).Size(); }
    static constexpr float DistSquared(const FVector& A, const FVector& B) { return (B - A).SizeSquared(); }
    static float Dist2D(const FVector& A, const FVector& B) { return (B - A).Size2D(); }

    // Every component within Tolerance of 0.
    bool IsNearlyZero(float Tolerance = FMath::KindaSmallNumber) const
    {
        return std::fabs(X) <= Tolerance && std::fabs(Y) <= Tolerance && std::fabs(Z) <= Tolerance;
    }
    constexpr bool IsZero() const { return X == 0.0f && Y == 0.0f && Z == 0.0f; }
    bool Equals(const FVector& V, float Tolerance = FMath::KindaSmallNumber) const
    {
        return std::fabs(X - V.X) <= Tolerance && std::fabs(Y - V.Y) <= Tolerance && std::fabs(Z - V.Z) <= Tolerance;
    }

    // The unit vector in this direction; the zero vector when the squared length is
    // below Tolerance; the vector itself when its squared length is exactly 1.
    FVector GetSafeNormal(float Tolerance = FMath::SmallNumber) const
    {
        const float SquareSum = SizeSquared();
        if (SquareSum == 1.0f)
        {
            return *this;
        }
        if (!(SquareSum >= Tolerance))
        {
            return ZeroVector;
        }
        const float Scale = 1.0f / std::sqrt(SquareSum);
        return {X * Scale, Y * Scale, Z * Scale};
    }
    // As GetSafeNormal on (X, Y, 0).
    FVector GetSafeNormal2D(float Tolerance = FMath::SmallNumber) const
    {
        const float SquareSum = SizeSquared2D();
        if (SquareSum == 1.0f)
        {
            return Z == 0.0f ? *this : FVector(X, Y, 0.0f);
        }
        if (!(SquareSum >= Tolerance))
        {
            return ZeroVector;
        }
        const float Scale = 1.0f / std::sqrt(SquareSum);
        return {X * Scale, Y * Scale, 0.0f};
    }

    static constexpr FVector Min(const FVector& A, const FVector& B)
    {
        return {FMath::Min(A.X, B.X), FMath::Min(A.Y, B.Y), FMath::Min(A.Z, B.Z)};
    }
    static constexpr FVector Max(const FVector& A, const FVector& B)
    {
        return {FMath::Max(A.X, B.X), FMath::Max(A.Y, B.Y), FMath::Max(A.Z, B.Z)};
    }
    constexpr float GetMax() const { return FMath::Max3(X, Y, Z); }
    constexpr float GetMin() const { return FMath::Min3(X, Y, Z); }

    // The rotation that looks along this direction: yaw atan2(Y, X), pitch
    // atan2(Z, horizontal length), roll 0; the zero rotator for the zero vector.
    FRotator Rotation() const;

    // "X=%3.3f Y=%3.3f Z=%3.3f".
    FString ToString() const;
    // "V(0)" when every component is within 1e-4 of 0; else "V(" followed by the
    // components whose magnitude exceeds 1e-8, as "X=%.2f", "Y=%.2f", "Z=%.2f" joined by
    // ", ", then ")".
    FString ToCompactString() const;
};

inline constexpr FVector FVector::ZeroVector{0.0f, 0.0f, 0.0f};
inline constexpr FVector FVector::OneVector{1.0f, 1.0f, 1.0f};
inline constexpr FVector FVector::ForwardVector{1.0f, 0.0f, 0.0f};
inline constexpr FVector FVector::RightVector{0.0f, 1.0f, 0.0f};
inline constexpr FVector FVector::UpVector{0.0f, 0.0f, 1.0f};
