#pragma once

#include "Core/CoreTypes.h"
#include "Core/Vector.h"

struct FTransform;

// An axis-aligned box. A default box is empty (not valid); adding a point to an empty
// box makes the box of that point.
struct FBox
{
    FVector Min = FVector::ZeroVector;
    FVector Max = FVector::ZeroVector;
    bool bIsValid = false;

    constexpr FBox() = default;
    constexpr FBox(const FVector& InMin, const FVector& InMax) : Min(InMin), Max(InMax), bIsValid(true) {}

    static constexpr FBox BuildAABB(const FVector& Origin, const FVector& Extent)
    {
        return FBox(Origin - Extent, Origin + Extent);
    }

    friend constexpr bool operator==(const FBox&, const FBox&) = default;

    FBox& operator+=(const FVector& Point)
    {
        if (bIsValid)
        {
            Min = FVector::Min(Min, Point);
            Max = FVector::Max(Max, Point);
        }
        else
        {
            Min = Max = Point;
            bIsValid = true;
        }
        return *this;
    }
    FBox& operator+=(const FBox& Other)
    {
        if (Other.bIsValid)
        {
            *this += Other.Min;
            *this += Other.Max;
        }
        return *this;
    }
    FBox operator+(const FVector& Point) const { return FBox(*this) += Point; }
    FBox operator+(const FBox& Other) const { return FBox(*this) += Other; }

    constexpr FVector GetCenter() const { return (Min + Max) * 0.5f; }
    // Half the size on each axis.
    constexpr FVector GetExtent() const { return (Max - Min) * 0.5f; }
    constexpr FVector GetSize() const { return Max - Min; }

    // Strictly inside (a point on a face is outside). An empty box holds nothing.
    constexpr bool IsInside(const FVector& P) const
    {
        return bIsValid && P.X > Min.X && P.X < Max.X && P.Y > Min.Y && P.Y < Max.Y && P.Z > Min.Z && P.Z < Max.Z;
    }
    constexpr bool IsInsideOrOn(const FVector& P) const
    {
        return bIsValid && P.X >= Min.X && P.X <= Max.X && P.Y >= Min.Y && P.Y <= Max.Y && P.Z >= Min.Z && P.Z <= Max.Z;
    }
    // Boxes that touch intersect; an empty box intersects nothing.
    constexpr bool Intersect(const FBox& Other) const
    {
        return bIsValid && Other.bIsValid && Min.X <= Other.Max.X && Other.Min.X <= Max.X && Min.Y <= Other.Max.Y && Other.Min.Y <= Max.Y &&
               Min.Z <= Other.Max.Z && Other.Min.Z <= Max.Z;
    }
    constexpr FBox ExpandBy(float W) const { return FBox(Min - FVector(W), Max + FVector(W)); }

    // The axis-aligned box around the eight transformed corners; an empty box stays
    // empty.
    FBox TransformBy(const FTransform& Transform) const;
};
