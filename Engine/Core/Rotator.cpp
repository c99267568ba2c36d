#include "Core/Rotator.h"

#include "Core/Format.h"
#include "Core/Quat.h"

#include <cmath>

FRotator::FRotator(const FQuat& Quat) : FRotator(Quat.Rotator()) {}

bool FRotator::IsNearlyZero(float Tolerance) const
{
    return std::fabs(NormalizeAxis(Pitch)) <= Tolerance && std::fabs(NormalizeAxis(Yaw)) <= Tolerance &&
           std::fabs(NormalizeAxis(Roll)) <= Tolerance;
}

bool FRotator::Equals(const FRotator& R, float Tolerance) const
{
    return std::fabs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance && std::fabs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance &&
           std::fabs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
}

void FRotator::GetAxes(FVector& OutX, FVector& OutY, FVector& OutZ) const
{
    float SP, CP, SY, CY, SR, CR;
    FMath::SinCosDegrees(Pitch, SP, CP);
    FMath::SinCosDegrees(Yaw, SY, CY);
    FMath::SinCosDegrees(Roll, SR, CR);
    // Columns of Yaw(Z) * Pitch * Roll(X), with pitch lifting X toward Z and roll
    // turning Z toward Y.
    OutX = FVector(CP * CY, CP * SY, SP);
    OutY = FVector(SR * SP * CY - CR * SY, SR * SP * SY + CR * CY, -SR * CP);
    OutZ = FVector(-(CR * SP * CY + SR * SY), CY * SR - CR * SP * SY, CR * CP);
}

FVector FRotator::Vector() const
{
    float SP, CP, SY, CY;
    FMath::SinCosDegrees(Pitch, SP, CP);
    FMath::SinCosDegrees(Yaw, SY, CY);
    return FVector(CP * CY, CP * SY, SP);
}

FVector FRotator::RotateVector(const FVector& V) const
{
    FVector AX, AY, AZ;
    GetAxes(AX, AY, AZ);
    return AX * V.X + AY * V.Y + AZ * V.Z;
}

FVector FRotator::UnrotateVector(const FVector& V) const
{
    // The axes are orthonormal: the inverse is the transpose.
    FVector AX, AY, AZ;
    GetAxes(AX, AY, AZ);
    return FVector(FVector::DotProduct(AX, V), FVector::DotProduct(AY, V), FVector::DotProduct(AZ, V));
}

FQuat FRotator::Quaternion() const
{
    // Product of the three half-angle turns: about Z by yaw, about Y by -pitch, about X
    // by -roll (the signs give the frame's senses of pitch and roll).
    float SP, CP, SY, CY, SR, CR;
    FMath::SinCosDegrees(Pitch * 0.5f, SP, CP);
    FMath::SinCosDegrees(Yaw * 0.5f, SY, CY);
    FMath::SinCosDegrees(Roll * 0.5f, SR, CR);
    return FQuat(CR * SP * SY - SR * CP * CY,
                 -CR * SP * CY - SR * CP * SY,
                 CR * CP * SY - SR * SP * CY,
                 CR * CP * CY + SR * SP * SY);
}

FString FRotator::ToCompactString() const
{
    return CompactComponents("R", IsNearlyZero(FMath::KindaSmallNumber), {{"P", Pitch}, {"Y", Yaw}, {"R", Roll}});
}
