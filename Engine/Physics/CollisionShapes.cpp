/*
 * Does the geometry for collision shapes in the shape's own space: centred on the origin, with a
 * capsule's axis along Z. Callers must bring points and segments into that space first. Segment
 * tests reduce each solid to the interval of t that the line spends inside it, then compare that
 * interval with the segment's 0 to 1. A line shape has no volume, so the solid, depth and segment
 * tests answer false for it and its normal is zero. Body geometry gathers placed shapes and an
 * optional triangle mesh, and is checked as a whole by its IsValid.
 */
#include "Physics/CollisionShapes.h"

#include "Physics/PhysicsScene.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsSolidSize(float V)
{
    // Infinity would pass the lower bound alone, so finiteness is tested as well.
    return std::isfinite(V) && V >= MinSolidSize;
}

bool IsFinite(const FVector& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}

float CapsuleSegmentHalf(const FCollisionShape& Shape)
{
    // HalfHeight includes the round cap: radius 30 and half height 90 leave a segment half of 60.
    // A half height below the radius gives 0, which makes the capsule a sphere.
    return std::max(Shape.HalfHeight - Shape.Radius, 0.0f);
}
} // namespace

bool IsSolidShape(const FCollisionShape& Shape)
{
    switch (Shape.Type)
    {
    case ECollisionShapeType::Box:
        return IsSolidSize(Shape.HalfExtent.X) && IsSolidSize(Shape.HalfExtent.Y) && IsSolidSize(Shape.HalfExtent.Z);
    case ECollisionShapeType::Sphere:
        return IsSolidSize(Shape.Radius);
    case ECollisionShapeType::Capsule:
        return IsSolidSize(Shape.Radius) && std::isfinite(Shape.HalfHeight) && Shape.HalfHeight >= 0.0f;
    case ECollisionShapeType::Line:
        break;
    }
    return false;
}

FCollisionShape ScaleShape(const FCollisionShape& Shape, const FQuat& LocalRotation, const FVector& AbsScale)
{
    // The length of a unit local axis after the parent's scale. For a box turned 90 degrees about
    // Z under scale (2, 1, 1), local X lies along the parent's Y and keeps its extent, while local
    // Y doubles.
    const auto Stretch = [&](const FVector& Axis) { return (Axis * AbsScale).Size(); };
    FCollisionShape Out = Shape;
    switch (Shape.Type)
    {
    case ECollisionShapeType::Box:
        Out.HalfExtent = FVector(Shape.HalfExtent.X * Stretch(LocalRotation.GetAxisX()),
                                 Shape.HalfExtent.Y * Stretch(LocalRotation.GetAxisY()),
                                 Shape.HalfExtent.Z * Stretch(LocalRotation.GetAxisZ()));
        break;
    case ECollisionShapeType::Sphere:
        // A sphere cannot become an ellipsoid, so the smallest scale is used and the result stays
        // inside the stretched shape: radius 10 under (2, 1, 3) stays 10.
        Out.Radius = Shape.Radius * AbsScale.GetMin();
        break;
    case ECollisionShapeType::Capsule:
        Out.Radius = Shape.Radius * std::min(Stretch(LocalRotation.GetAxisX()), Stretch(LocalRotation.GetAxisY()));
        Out.HalfHeight = Shape.HalfHeight * Stretch(LocalRotation.GetAxisZ());
        break;
    case ECollisionShapeType::Line:
        break;
    }
    return Out;
}

bool PointDepthInShape(const FCollisionShape& Shape, const FVector& P, float& OutDepth, FVector& OutNormal)
{
    switch (Shape.Type)
    {
    case ECollisionShapeType::Box:
    {
        // Distance from P to the nearer face on each axis, negative when outside. The smallest is
        // the shortest way out: extents of 10 and P (7, -9, 0) give 3, 1 and 10, so the depth is 1
        // along -Y. Ties keep the earlier axis.
        const float Depths[3] = {Shape.HalfExtent.X - std::fabs(P.X), Shape.HalfExtent.Y - std::fabs(P.Y),
                                 Shape.HalfExtent.Z - std::fabs(P.Z)};
        const float Coords[3] = {P.X, P.Y, P.Z};
        int32 Axis = 0;
        for (int32 I = 1; I < 3; ++I)
        {
            if (Depths[I] < Depths[Axis])
            {
                Axis = I;
            }
        }
        FVector N = FVector::ZeroVector;
        // A zero coordinate counts as positive, so the normal always has unit length.
        const float Sign = Coords[Axis] < 0.0f ? -1.0f : 1.0f;
        (Axis == 0 ? N.X : Axis == 1 ? N.Y : N.Z) = Sign;
        OutDepth = Depths[Axis];
        OutNormal = N;
        return OutDepth >= 0.0f;
    }
    case ECollisionShapeType::Sphere:
    {
        const float Length = P.Size();
        OutDepth = Shape.Radius - Length;
        // The exact centre has no outward direction; up is used there to avoid dividing by zero.
        OutNormal = Length > 0.0f ? P / Length : FVector::UpVector;
        return OutDepth >= 0.0f;
    }
    case ECollisionShapeType::Capsule:
    {
        const float H = CapsuleSegmentHalf(Shape);
        // Subtracting the nearest point of the inner segment leaves a sphere test. With radius 30,
        // half height 90 and P (0, 0, 80), V is (0, 0, 20) and the depth is 10.
        const FVector V = P - FVector(0.0f, 0.0f, std::clamp(P.Z, -H, H));
        const float Length = V.Size();
        OutDepth = Shape.Radius - Length;
        // On the inner segment every sideways direction is equally short, so forward serves.
        OutNormal = Length > 0.0f ? V / Length : FVector::ForwardVector;
        return OutDepth >= 0.0f;
    }
    case ECollisionShapeType::Line:
        break;
    }
    return false;
}

FVector ShapeSurfaceNormal(const FCollisionShape& Shape, const FVector& P, const FVector& Direction)
{
    switch (Shape.Type)
    {
    case ECollisionShapeType::Box:
    {
        const float Extents[3] = {Shape.HalfExtent.X, Shape.HalfExtent.Y, Shape.HalfExtent.Z};
        const float Coords[3] = {P.X, P.Y, P.Z};
        const float Dirs[3] = {Direction.X, Direction.Y, Direction.Z};
        const bool bHasDirection = !Direction.IsNearlyZero(1e-6f);
        // Best is the chosen face among those P touches or lies beyond; Nearest is the fallback
        // when P is deeper inside than the tolerance on all three axes.
        int32 Best = -1;
        float BestOutside = 0.0f;
        float BestFacing = 0.0f;
        int32 Nearest = 0;
        float NearestOutside = -1e30f;
        for (int32 I = 0; I < 3; ++I)
        {
            const float Outside = std::fabs(Coords[I]) - Extents[I]; // 0 on the face plane
            const float Sign = Coords[I] < 0.0f ? -1.0f : 1.0f;
            const float Facing = Sign * Dirs[I]; // most negative: most opposed to the query
            if (Outside > NearestOutside)
            {
                Nearest = I;
                NearestOutside = Outside;
            }
            // Contact points lie on the surface up to Bullet's margins and rounding.
            const float Tolerance = 0.05f + 1e-4f * Extents[I];
            if (Outside < -Tolerance)
            {
                continue;
            }
            // At an edge or corner several faces qualify, and the one most opposed to Direction
            // wins. With extents of 10, P (10, 10, 0) and Direction (-1, 0, 0), X faces at -1 and
            // Y at 0, so the normal is +X. Equal facing, or no usable direction, falls back to the
            // face P is furthest beyond.
            const bool bBetter =
                Best < 0 || (bHasDirection ? (Facing < BestFacing || (Facing == BestFacing && Outside > BestOutside))
                                           : Outside > BestOutside);
            if (bBetter)
            {
                Best = I;
                BestOutside = Outside;
                BestFacing = Facing;
            }
        }
        const int32 Axis = Best >= 0 ? Best : Nearest;
        FVector N = FVector::ZeroVector;
        (Axis == 0 ? N.X : Axis == 1 ? N.Y : N.Z) = Coords[Axis] < 0.0f ? -1.0f : 1.0f;
        return N;
    }
    case ECollisionShapeType::Sphere:
        return P.GetSafeNormal();
    case ECollisionShapeType::Capsule:
    {
        const float H = CapsuleSegmentHalf(Shape);
        return (P - FVector(0.0f, 0.0f, std::clamp(P.Z, -H, H))).GetSafeNormal();
    }
    case ECollisionShapeType::Line:
        break;
    }
    return FVector::ZeroVector;
}

namespace
{
// The line Start + t Delta against one convex piece: the interval of t inside it.
struct FInterval
{
    // The defaults are inverted on purpose: they read as empty, and any real interval replaces
    // them under min and max, which the capsule merge relies on.
    float Enter = 1e30f;
    float Exit = -1e30f;
    bool IsEmpty() const { return Enter > Exit; }
};

FInterval SphereInterval(const FVector& Centre, float Radius, const FVector& S, const FVector& D)
{
    // Solves |P + tD| = Radius as A t^2 + 2B t + C = 0, so the usual factors 4 and 2 cancel. With
    // radius 5, S (-10, 0, 0) and D (20, 0, 0), A is 400, B is -200, C is 75 and Root is 100,
    // giving t from 0.25 to 0.75.
    const FVector P = S - Centre;
    const float A = FVector::DotProduct(D, D);
    const float B = FVector::DotProduct(P, D);
    const float C = FVector::DotProduct(P, P) - Radius * Radius;
    const float Disc = B * B - A * C;
    // A zero-length D is returned as empty before it can divide by zero; the negated test also
    // catches a NaN in A.
    if (!(A > 0.0f) || Disc < 0.0f)
    {
        return {};
    }
    const float Root = std::sqrt(Disc);
    return {(-B - Root) / A, (-B + Root) / A};
}

FInterval BoxInterval(const FVector& E, const FVector& S, const FVector& D)
{
    FInterval I{-1e30f, 1e30f};
    const float Ext[3] = {E.X, E.Y, E.Z}, St[3] = {S.X, S.Y, S.Z}, Dir[3] = {D.X, D.Y, D.Z};
    for (int32 K = 0; K < 3; ++K)
    {
        // Parallel to this pair of faces: outside them the line can never enter, and between them
        // the axis sets no limit.
        if (Dir[K] == 0.0f)
        {
            if (St[K] < -Ext[K] || St[K] > Ext[K])
            {
                return {};
            }
            continue;
        }
        float T1 = (-Ext[K] - St[K]) / Dir[K], T2 = (Ext[K] - St[K]) / Dir[K];
        // Travelling in the negative direction meets the positive face first, so the times are put
        // in order.
        if (T1 > T2)
        {
            std::swap(T1, T2);
        }
        // Keeps the overlap of the three axes. If they do not overlap, Enter ends up above Exit,
        // which IsEmpty reads as a miss.
        I.Enter = std::max(I.Enter, T1);
        I.Exit = std::min(I.Exit, T2);
    }
    return I;
}

FInterval CylinderInterval(float Radius, float H, const FVector& S, const FVector& D)
{
    // The infinite cylinder about Z, cut to |z| <= H.
    FInterval I{-1e30f, 1e30f};
    const float A = D.X * D.X + D.Y * D.Y;
    const float B = S.X * D.X + S.Y * D.Y;
    const float C = S.X * S.X + S.Y * S.Y - Radius * Radius;
    // When A is zero the line runs parallel to Z: within the radius it is inside for all t,
    // outside it never is.
    if (A > 0.0f)
    {
        const float Disc = B * B - A * C;
        if (Disc < 0.0f)
        {
            return {};
        }
        const float Root = std::sqrt(Disc);
        I = {(-B - Root) / A, (-B + Root) / A};
    }
    else if (C > 0.0f)
    {
        return {};
    }
    // The huge X and Y extents leave only the Z faces to cut the line.
    const FInterval Slab = BoxInterval(FVector(1e30f, 1e30f, H), S, D);
    return {std::max(I.Enter, Slab.Enter), std::min(I.Exit, Slab.Exit)};
}
} // namespace

bool SegmentEntryTime(const FCollisionShape& Shape, const FVector& Start, const FVector& Delta, float& OutTime)
{
    FInterval I;
    switch (Shape.Type)
    {
    case ECollisionShapeType::Box:
        I = BoxInterval(Shape.HalfExtent, Start, Delta);
        break;
    case ECollisionShapeType::Sphere:
        I = SphereInterval(FVector::ZeroVector, Shape.Radius, Start, Delta);
        break;
    case ECollisionShapeType::Capsule:
    {
        // A capsule is convex: its chord is the hull of its three pieces' chords.
        const float H = CapsuleSegmentHalf(Shape);
        // For radius 30 and half height 90, a line from z -200 with Delta z 400 gives 0.35 to 0.65
        // for the cylinder, 0.575 to 0.725 for the top sphere and 0.275 to 0.425 for the bottom
        // one; merged, 0.275 to 0.725.
        for (const FInterval& Piece : {CylinderInterval(Shape.Radius, H, Start, Delta),
                                       SphereInterval(FVector(0, 0, H), Shape.Radius, Start, Delta),
                                       SphereInterval(FVector(0, 0, -H), Shape.Radius, Start, Delta)})
        {
            if (!Piece.IsEmpty())
            {
                I.Enter = std::min(I.Enter, Piece.Enter);
                I.Exit = std::max(I.Exit, Piece.Exit);
            }
        }
        break;
    }
    case ECollisionShapeType::Line:
        return false;
    }
    // Rejects a shape that is missed, lies beyond the end or is already behind the start. Reaching
    // the surface exactly at t = 1 still counts as a hit.
    if (I.IsEmpty() || I.Enter > 1.0f || I.Exit <= 0.0f)
    {
        return false;
    }
    if (I.Enter < 0.0f)
    {
        // Starting on the surface: a hit only when the segment goes in, not when it leaves.
        if (I.Exit <= 1e-6f)
        {
            return false;
        }
        // The start is already inside, so the entry time is clamped to the segment's beginning.
        OutTime = 0.0f;
        return true;
    }
    OutTime = I.Enter;
    return true;
}

bool FCollisionMesh::IsValid() const
{
    // Each triangle takes three indices, so a remainder means an incomplete one.
    if (Indices.empty() || Indices.size() % 3 != 0)
    {
        return false;
    }
    for (int32 Index : Indices)
    {
        if (Index < 0 || static_cast<std::size_t>(Index) >= Vertices.size())
        {
            return false;
        }
    }
    // Covers every vertex, including those no triangle uses.
    return std::all_of(Vertices.begin(), Vertices.end(), [](const FVector& V) { return IsFinite(V); });
}

FBodyGeometry FBodyGeometry::Box(const FVector& HalfExtent)
{
    FBodyGeometry G;
    G.Add(FCollisionShape::MakeBox(HalfExtent));
    return G;
}

FBodyGeometry FBodyGeometry::Sphere(float Radius)
{
    FBodyGeometry G;
    G.Add(FCollisionShape::MakeSphere(Radius));
    return G;
}

FBodyGeometry FBodyGeometry::Capsule(float Radius, float HalfHeight)
{
    FBodyGeometry G;
    G.Add(FCollisionShape::MakeCapsule(Radius, HalfHeight));
    return G;
}

FBodyGeometry FBodyGeometry::TriangleMesh(std::shared_ptr<const FCollisionMesh> InMesh)
{
    FBodyGeometry G;
    // The mesh is shared, not copied. A null pointer is accepted here and leaves a geometry that
    // IsValid rejects.
    G.Mesh = std::move(InMesh);
    return G;
}

FBodyGeometry& FBodyGeometry::Add(const FCollisionShape& Shape, const FTransform& Local)
{
    // Nothing is checked on adding; an unusable shape or transform shows up only in IsValid.
    // Returning the geometry itself lets calls be chained.
    Elements.push_back({Shape, Local});
    return *this;
}

bool FBodyGeometry::IsValid() const
{
    // Shapes or a mesh alone are enough, but a body with neither is invalid.
    if (Elements.empty() && !Mesh)
    {
        return false;
    }
    for (const FBodyElement& E : Elements)
    {
        const FTransform& T = E.LocalTransform;
        if (!IsSolidShape(E.Shape) || !IsFinite(T.Translation) || !std::isfinite(T.Rotation.X) ||
            !std::isfinite(T.Rotation.Y) || !std::isfinite(T.Rotation.Z) || !std::isfinite(T.Rotation.W))
        {
            return false;
        }
    }
    return !Mesh || Mesh->IsValid();
}
