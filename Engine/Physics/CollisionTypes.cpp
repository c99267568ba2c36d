/*
 * Builds the preset collision profiles, finds them by name, and holds the checks a query applies
 * to its shape and its ignore list. Presets are made afresh on request, so changing a returned
 * copy leaves the preset as it was. IsValid has to be asked before IsNearlyZero, because a
 * negative radius would pass as nearly zero.
 */
#include "Physics/CollisionTypes.h"

#include <algorithm>
#include <cmath>

FCollisionProfile FCollisionProfile::BlockAll()
{
    FCollisionProfile P;
    P.Name = "BlockAll";
    P.ObjectType = ECollisionChannel::WorldStatic;
    P.Responses = FCollisionResponses(ECollisionResponse::Block);
    return P;
}

FCollisionProfile FCollisionProfile::BlockAllDynamic()
{
    FCollisionProfile P = BlockAll();
    P.Name = "BlockAllDynamic";
    P.ObjectType = ECollisionChannel::WorldDynamic;
    return P;
}

FCollisionProfile FCollisionProfile::OverlapAllDynamic()
{
    FCollisionProfile P;
    P.Name = "OverlapAllDynamic";
    P.ObjectType = ECollisionChannel::WorldDynamic;
    P.Responses = FCollisionResponses(ECollisionResponse::Overlap);
    return P;
}

FCollisionProfile FCollisionProfile::Pawn()
{
    FCollisionProfile P;
    P.Name = "Pawn";
    P.ObjectType = ECollisionChannel::Pawn;
    P.Responses = FCollisionResponses(ECollisionResponse::Block);
    P.Responses.Set(ECollisionChannel::Visibility, ECollisionResponse::Ignore);
    return P;
}

bool FCollisionProfile::FindByName(const FName& Name, FCollisionProfile& Out)
{
    // Runs the preset functions in turn and compares the Name each one writes, so a new preset is
    // found only once it is added to this list.
    for (FCollisionProfile (*Make)() : {&BlockAll, &BlockAllDynamic, &OverlapAllDynamic, &Pawn})
    {
        FCollisionProfile P = Make();
        if (P.Name == Name)
        {
            Out = std::move(P);
            return true;
        }
    }
    return false;
}

namespace
{
bool IsSize(float V)
{
    // isfinite turns away NaN and infinity; zero passes, so a sphere of radius 0 is valid and is
    // then queried as a line.
    return std::isfinite(V) && V >= 0.0f;
}

constexpr float NearlyZeroSize = 1e-4f;
} // namespace

bool FCollisionShape::IsValid() const
{
    switch (Type)
    {
    case ECollisionShapeType::Line:
        return true;
    case ECollisionShapeType::Box:
        return IsSize(HalfExtent.X) && IsSize(HalfExtent.Y) && IsSize(HalfExtent.Z);
    case ECollisionShapeType::Sphere:
        return IsSize(Radius);
    case ECollisionShapeType::Capsule:
        return IsSize(Radius) && IsSize(HalfHeight);
    }
    return false;
}

bool FCollisionShape::IsNearlyZero() const
{
    switch (Type)
    {
    case ECollisionShapeType::Line:
        return true;
    case ECollisionShapeType::Box:
        return HalfExtent.X < NearlyZeroSize && HalfExtent.Y < NearlyZeroSize && HalfExtent.Z < NearlyZeroSize;
    case ECollisionShapeType::Sphere:
        return Radius < NearlyZeroSize;
    case ECollisionShapeType::Capsule:
        // The radius alone decides: radius 0 with half height 50 still counts as a line.
        return Radius < NearlyZeroSize;
    }
    return true;
}

bool FPhysicsQueryParams::IsIgnored(uint64 Handle) const
{
    return std::find(IgnoredHandles.begin(), IgnoredHandles.end(), Handle) != IgnoredHandles.end();
}
