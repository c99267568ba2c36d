#pragma once

// Shape math the collision scene shares: scaling an element, how deep a point lies in a
// primitive, and which way a primitive's surface faces at a point. All in the shape's
// own frame (centred, a capsule along Z).

#include "Core/Quat.h"
#include "Core/Vector.h"
#include "Physics/CollisionTypes.h"

// Body primitives smaller than this (in any size that matters) are degenerate.
inline constexpr float MinSolidSize = 1e-3f;

// A box, sphere or capsule whose sizes are finite and at least MinSolidSize (a capsule's
// half height may be anything from 0: below the radius it is a sphere).
bool IsSolidShape(const FCollisionShape& Shape);

// The shape scaled by a body's scale (absolute values), for an element turned by
// LocalRotation inside the body: each element axis stretches by the length the scale
// gives it. Spheres take the smallest scale component; capsules the smaller stretch of
// their X and Y axes for the radius and the Z stretch for the half height.
FCollisionShape ScaleShape(const FCollisionShape& Shape, const FQuat& LocalRotation, const FVector& AbsScale);

// Whether a point lies inside or on a primitive; OutDepth is how far it would have to
// move to get out, OutNormal the way out (unit).
bool PointDepthInShape(const FCollisionShape& Shape, const FVector& Point, float& OutDepth, FVector& OutNormal);

// The outward unit normal of a primitive's surface at a point on it (or within a small
// tolerance of it). On a box edge or corner the face that most opposes Direction wins
// (the direction a query travelled); with no direction, the face the point is nearest.
// Zero when no direction can be told.
FVector ShapeSurfaceNormal(const FCollisionShape& Shape, const FVector& Point, const FVector& Direction);

// When the segment Start + t Delta (t from 0 to 1) enters a primitive: the time it
// meets the surface, 0 when it starts on (or inside) the surface and moves inward.
// False when it never enters: it misses, stays short, or leaves from where it starts.
bool SegmentEntryTime(const FCollisionShape& Shape, const FVector& Start, const FVector& Delta, float& OutTime);
