#pragma once

#include "Core/CoreTypes.h"
#include "Core/MathUtility.h"
#include "Core/Vector.h"

#include <cmath>

struct FRotator;

// A rotation quaternion (X, Y, Z vector part, W scalar part). A * B is the rotation
// that applies B first, then A. Unit quaternions are expected wherever a rotation is
// applied; GetNormalized repairs drift.
struct FQuat
{
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float W = 1.0f;

    static const FQuat Identity;

    constexpr FQuat() = default;
    constexpr FQuat(float InX, float InY, float InZ, float InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
    // A turn of AngleRadians about a unit Axis, in the sense of the frame's coordinates
    // (about +Z, a positive angle turns X toward Y).
    FQuat(const FVector& Axis, float AngleRadians);
    explicit FQuat(const FRotator& Rotator);

    friend constexpr bool operator==(const FQuat&, const FQuat&) = default;

    // Hamilton product: B first, then A.
    friend constexpr FQuat operator*(const FQuat& A, const FQuat& B)
    {
        return {A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y,
                A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
                A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W,
                A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
    }
    // Component arithmetic, for weighted blends of quaternions.
    constexpr FQuat operator*(float Scale) const { return {X * Scale, Y * Scale, Z * Scale, W * Scale}; }
    constexpr FQuat operator+(const FQuat& Q) const { return {X + Q.X, Y + Q.Y, Z + Q.Z, W + Q.W}; }
    constexpr FQuat operator-() const { return {-X, -Y, -Z, -W}; }
    friend constexpr FQuat operator*(float Scale, const FQuat& Q) { return Q * Scale; }

    static constexpr float Dot(const FQuat& A, const FQuat& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W; }
    constexpr float SizeSquared() const { return Dot(*this, *this); }
    float Size() const { return std::sqrt(SizeSquared()); }
    bool IsNormalized() const { return std::fabs(1.0f - SizeSquared()) < 0.01f; }

    // The unit quaternion; the identity when the squared size is below Tolerance.
    FQuat GetNormalized(float Tolerance = FMath::SmallNumber) const
    {
        const float SquareSum = SizeSquared();
        if (!(SquareSum >= Tolerance))
        {
            return Identity;
        }
        const float Scale = 1.0f / std::sqrt(SquareSum);
        return *this * Scale;
    }
    void Normalize(float Tolerance = FMath::SmallNumber) { *this = GetNormalized(Tolerance); }

    // The inverse of a unit quaternion (its conjugate).
    constexpr FQuat Inverse() const { return {-X, -Y, -Z, W}; }

    FVector RotateVector(const FVector& V) const
    {
        // v + 2w (q x v) + 2 q x (q x v), with q the vector part.
        const FVector Q(X, Y, Z);
        const FVector T = FVector::CrossProduct(Q, V) * 2.0f;
        return V + T * W + FVector::CrossProduct(Q, T);
    }
    FVector UnrotateVector(const FVector& V) const { return Inverse().RotateVector(V); }

    FVector GetAxisX() const { return RotateVector(FVector::ForwardVector); }
    FVector GetAxisY() const { return RotateVector(FVector::RightVector); }
    FVector GetAxisZ() const { return RotateVector(FVector::UpVector); }
    FVector GetForwardVector() const { return GetAxisX(); }
    FVector GetRightVector() const { return GetAxisY(); }
    FVector GetUpVector() const { return GetAxisZ(); }

    // The same rotation as angles. Pitch lies in [-90, 90]; at +-90 pitch, roll is 0.
    FRotator Rotator() const;

    // Both Q and -Q are the same rotation.
    bool Equals(const FQuat& Q, float Tolerance = FMath::KindaSmallNumber) const;

    // Spherical interpolation along the shorter arc, normalised.
    static FQuat Slerp(const FQuat& A, const FQuat& B, float Alpha);

    // The shortest rotation that turns unit vector A onto unit vector B; opposite
    // vectors turn half a turn about an axis perpendicular to A.
    static FQuat FindBetweenNormals(const FVector& A, const FVector& B);
};

inline constexpr FQuat FQuat::Identity{0.0f, 0.0f, 0.0f, 1.0f};
