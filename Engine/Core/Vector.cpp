/*
 * Turns vectors into a look-at rotation and into text, out of line so that the vector headers need
 * not include FRotator's definition.
 */
#include "Core/Vector.h"

#include "Core/Format.h"
#include "Core/Rotator.h"
#include "Core/Vector2D.h"

#include <cmath>

FRotator FVector::Rotation() const
{
    const float YawRadians = std::atan2(Y, X);
    // The horizontal length is never negative, so the pitch stays within -90 to 90: (0, 0, 1)
    // gives atan2(1, 0), which is 90 degrees.
    const float PitchRadians = std::atan2(Z, std::sqrt(X * X + Y * Y));
    return FRotator(FMath::RadiansToDegrees(PitchRadians), FMath::RadiansToDegrees(YawRadians), 0.0f);
}

FString FVector::ToString() const
{
    return Printf("X=%3.3f Y=%3.3f Z=%3.3f", X, Y, Z);
}

FString FVector::ToCompactString() const
{
    return CompactComponents("V", IsNearlyZero(FMath::KindaSmallNumber), {{"X", X}, {"Y", Y}, {"Z", Z}});
}

FString FVector2D::ToString() const
{
    return Printf("X=%3.3f Y=%3.3f", X, Y);
}
