/*
 * Bounds a transformed box by growing an empty one over its eight transformed corners.
 */
#include "Core/Box.h"

#include "Core/Transform.h"

FBox FBox::TransformBy(const FTransform& Transform) const
{
    if (!bIsValid)
    {
        return FBox();
    }
    FBox Out;
    for (int32 Corner = 0; Corner < 8; ++Corner)
    {
        // Set bits pick Max: corner 5 is (Max.X, Min.Y, Max.Z).
        const FVector P((Corner & 1) ? Max.X : Min.X, (Corner & 2) ? Max.Y : Min.Y, (Corner & 4) ? Max.Z : Min.Z);
        Out += Transform.TransformPosition(P);
    }
    return Out;
}
