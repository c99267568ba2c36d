#pragma once

#include "Core/CoreTypes.h"
#include "Core/MathUtility.h"
#include "Core/Vector.h"

struct FQuat;

// A rotation as three angles in degrees. Applied to a vector: roll about X first, then
// pitch, then yaw about Z. Positive yaw turns X toward Y, positive pitch lifts X toward
// Z (nose up), positive roll turns Z toward Y (right side down). The forward vector is
// (cos P cos Y, cos P sin Y, sin P).
struct FRotator
{
    float Pitch = 0.0f;
    float Yaw = 0.0f;
    float Roll = 0.0f;

    static const FRotator ZeroRotator;

    constexpr FRotator() = default;
    constexpr FRotator(float InPitch, float InYaw, float InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
    explicit FRotator(const FQuat& Quat);

    friend constexpr bool operator==(const FRotator&, const FRotator&) = default;

    constexpr FRotator operator+(const FRotator& R) const { return {Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll}; }
    constexpr FRotator operator-(const FRotator& R) const { return {Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll}; }
    constexpr FRotator operator*(float Scale) const { return {Pitch * Scale, Yaw * Scale, Roll * Scale}; }
    FRotator& operator+=(const FRotator& R) { return *this = *this + R; }

    // Each angle into [0, 360) or (-180, 180].
    static float ClampAxis(float Angle) { return FMath::ClampAxis(Angle); }
    static float NormalizeAxis(float Angle) { return FMath::NormalizeAxis(Angle); }
    FRotator Clamp() const { return {ClampAxis(Pitch), ClampAxis(Yaw), ClampAxis(Roll)}; }
    FRotator GetNormalized() const { return {NormalizeAxis(Pitch), NormalizeAxis(Yaw), NormalizeAxis(Roll)}; }
    void Normalize() { *this = GetNormalized(); }

    // Every angle, normalised into (-180, 180], within Tolerance of 0.
    bool IsNearlyZero(float Tolerance = FMath::KindaSmallNumber) const;
    // The angle differences, normalised, each within Tolerance.
    bool Equals(const FRotator& R, float Tolerance = FMath::KindaSmallNumber) const;

    // The unit forward vector (the rotated X axis).
    FVector Vector() const;
    // The three rotated axes. Whole quarter turns give exact axes.
    void GetAxes(FVector& OutX, FVector& OutY, FVector& OutZ) const;
    FVector RotateVector(const FVector& V) const;
    FVector UnrotateVector(const FVector& V) const;

    FQuat Quaternion() const;

    // "R(0)" when every angle, normalised into (-180, 180], is within 1e-4 of 0; else
    // "R(" followed by the angles whose magnitude exceeds 1e-8, as "P=%.2f", "Y=%.2f",
    // "R=%.2f" joined by ", ", then ")".
    FString ToCompactString() const;
};

inline constexpr FRotator FRotator::ZeroRotator{0.0f, 0.0f, 0.0f};
