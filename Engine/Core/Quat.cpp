#include "Core/Quat.h"

#include "Core/Rotator.h"

#include <cmath>

FQuat::FQuat(const FVector& Axis, float AngleRadians)
{
    const float Half = AngleRadians * 0.5f;
    const float S = std::sin(Half);
    X = Axis.X * S;
    Y = Axis.Y * S;
    Z = Axis.Z * S;
    W = std::cos(Half);
}

FQuat::FQuat(const FRotator& Rotator) : FQuat(Rotator.Quaternion()) {}

FRotator FQuat::Rotator() const
{
    // Read the angles off the rotated axes: the forward axis gives yaw and pitch, the
    // heights of the right and up axes give roll.
    const float XX = X * X, YY = Y * Y, ZZ = Z * Z;
    const FVector AxisX(1.0f - 2.0f * (YY + ZZ), 2.0f * (X * Y + W * Z), 2.0f * (X * Z - W * Y));
    const FVector AxisY(2.0f * (X * Y - W * Z), 1.0f - 2.0f * (XX + ZZ), 2.0f * (Y * Z + W * X));
    const float UpZ = 1.0f - 2.0f * (XX + YY);

    const float Horizontal = std::sqrt(AxisX.X * AxisX.X + AxisX.Y * AxisX.Y);
    const float Pitch = FMath::RadiansToDegrees(std::atan2(AxisX.Z, Horizontal));
    if (Horizontal < 1.e-5f)
    {
        // Looking straight up or down: only yaw minus (or plus) roll is defined; keep
        // roll 0 and read the yaw off the right axis.
        const float Yaw = FMath::RadiansToDegrees(std::atan2(-AxisY.X, AxisY.Y));
        return FRotator(Pitch, Yaw, 0.0f);
    }
    const float Yaw = FMath::RadiansToDegrees(std::atan2(AxisX.Y, AxisX.X));
    const float Roll = FMath::RadiansToDegrees(std::atan2(-AxisY.Z, UpZ));
    return FRotator(Pitch, Yaw, Roll);
}

bool FQuat::Equals(const FQuat& Q, float Tolerance) const
{
    const bool bSame = std::fabs(X - Q.X) <= Tolerance && std::fabs(Y - Q.Y) <= Tolerance &&
                       std::fabs(Z - Q.Z) <= Tolerance && std::fabs(W - Q.W) <= Tolerance;
    const bool bOpposite = std::fabs(X + Q.X) <= Tolerance && std::fabs(Y + Q.Y) <= Tolerance &&
                           std::fabs(Z + Q.Z) <= Tolerance && std::fabs(W + Q.W) <= Tolerance;
    return bSame || bOpposite;
}

FQuat FQuat::Slerp(const FQuat& A, const FQuat& B, float Alpha)
{
    float CosOmega = Dot(A, B);
    const float Sign = CosOmega < 0.0f ? -1.0f : 1.0f;
    CosOmega *= Sign;

    float ScaleA = 1.0f - Alpha;
    float ScaleB = Alpha;
    if (CosOmega < 0.9999f)
    {
        const float Omega = std::acos(CosOmega);
        const float InvSin = 1.0f / std::sin(Omega);
        ScaleA = std::sin((1.0f - Alpha) * Omega) * InvSin;
        ScaleB = std::sin(Alpha * Omega) * InvSin;
    }
    // Nearly equal rotations fall back to a linear blend, which the normalisation fixes.
    return (A * ScaleA + B * (ScaleB * Sign)).GetNormalized();
}

FQuat FQuat::FindBetweenNormals(const FVector& A, const FVector& B)
{
    // (A x B, 1 + A.B) normalised is the half-angle form of the turn from A to B.
    const float W = 1.0f + FVector::DotProduct(A, B);
    if (W >= 1.e-6f)
    {
        const FVector C = FVector::CrossProduct(A, B);
        return FQuat(C.X, C.Y, C.Z, W).GetNormalized();
    }
    // Opposite: half a turn about an axis perpendicular to A.
    const FQuat Half = std::fabs(A.X) > std::fabs(A.Y) ? FQuat(-A.Z, 0.0f, A.X, 0.0f) : FQuat(0.0f, -A.Z, A.Y, 0.0f);
    return Half.GetNormalized();
}
