#pragma once

#include "Core/CoreTypes.h"
#include "Core/Quat.h"
#include "Core/Rotator.h"
#include "Core/Vector.h"

// Scale, then rotation, then translation. A * B applies A first, then B: a child's
// local transform times its parent's world transform is the child's world transform.
// Composition and Inverse are exact for uniform scale; with non-uniform scale and
// rotation they are the usual approximation (no shear is kept), while
// InverseTransformPosition and InverseTransformVector always undo TransformPosition and
// TransformVector exactly (up to rounding).
struct FTransform
{
    FQuat Rotation = FQuat::Identity;
    FVector Translation = FVector::ZeroVector;
    FVector Scale3D = FVector::OneVector;

    static const FTransform Identity;

    constexpr FTransform() = default;
    explicit constexpr FTransform(const FVector& InTranslation) : Translation(InTranslation) {}
    constexpr FTransform(const FQuat& InRotation, const FVector& InTranslation,
                         const FVector& InScale3D = FVector::OneVector)
        : Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
    {
    }
    FTransform(const FRotator& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector::OneVector)
        : Rotation(InRotation.Quaternion()), Translation(InTranslation), Scale3D(InScale3D)
    {
    }

    friend constexpr bool operator==(const FTransform&, const FTransform&) = default;

    // A first, then B.
    friend FTransform operator*(const FTransform& A, const FTransform& B)
    {
        FTransform Out;
        Out.Rotation = B.Rotation * A.Rotation;
        Out.Scale3D = A.Scale3D * B.Scale3D;
        Out.Translation = B.Rotation.RotateVector(B.Scale3D * A.Translation) + B.Translation;
        return Out;
    }

    FVector TransformPosition(const FVector& V) const { return Rotation.RotateVector(Scale3D * V) + Translation; }
    FVector TransformPositionNoScale(const FVector& V) const { return Rotation.RotateVector(V) + Translation; }
    // A direction or offset: scaled and rotated, not translated.
    FVector TransformVector(const FVector& V) const { return Rotation.RotateVector(Scale3D * V); }
    FVector TransformVectorNoScale(const FVector& V) const { return Rotation.RotateVector(V); }

    // Into this transform's local frame. A scale component of 0 maps to 0.
    FVector InverseTransformPosition(const FVector& V) const
    {
        return Rotation.UnrotateVector(V - Translation) * GetSafeScaleReciprocal(Scale3D);
    }
    FVector InverseTransformPositionNoScale(const FVector& V) const { return Rotation.UnrotateVector(V - Translation); }
    FVector InverseTransformVector(const FVector& V) const
    {
        return Rotation.UnrotateVector(V) * GetSafeScaleReciprocal(Scale3D);
    }
    FVector InverseTransformVectorNoScale(const FVector& V) const { return Rotation.UnrotateVector(V); }

    FTransform Inverse() const
    {
        const FQuat InvRotation = Rotation.Inverse();
        const FVector InvScale = GetSafeScaleReciprocal(Scale3D);
        return FTransform(InvRotation, -(InvRotation.RotateVector(Translation) * InvScale), InvScale);
    }

    FVector GetLocation() const { return Translation; }
    void SetLocation(const FVector& V) { Translation = V; }
    const FVector& GetTranslation() const { return Translation; }
    void SetTranslation(const FVector& V) { Translation = V; }
    const FQuat& GetRotation() const { return Rotation; }
    void SetRotation(const FQuat& Q) { Rotation = Q; }
    FRotator Rotator() const { return Rotation.Rotator(); }
    const FVector& GetScale3D() const { return Scale3D; }
    void SetScale3D(const FVector& S) { Scale3D = S; }

    bool Equals(const FTransform& T, float Tolerance = FMath::KindaSmallNumber) const
    {
        return Rotation.Equals(T.Rotation, Tolerance) && Translation.Equals(T.Translation, Tolerance) &&
               Scale3D.Equals(T.Scale3D, Tolerance);
    }

    // 1 / S per component; 0 for a component within 1e-8 of 0.
    static FVector GetSafeScaleReciprocal(const FVector& S)
    {
        const auto Recip = [](float C) { return std::fabs(C) <= FMath::SmallNumber ? 0.0f : 1.0f / C; };
        return FVector(Recip(S.X), Recip(S.Y), Recip(S.Z));
    }
};

inline constexpr FTransform FTransform::Identity{};
