#pragma once

// The vocabulary of collision queries: channels and responses, profiles, query shapes,
// query parameters and results. Plain records; the scene that answers the queries is
// FPhysicsScene (PhysicsScene.h).

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"

#include <array>
#include <vector>

// Object types and trace channels share one list, as the engine's channels do: a body
// has one object type, and a query runs on one channel (or on a set of object types).
enum class ECollisionChannel : uint8
{
    WorldStatic,
    WorldDynamic,
    Pawn,
    Visibility,
    Camera,
    PhysicsBody,
    Vehicle,
    Destructible,
};
inline constexpr int32 CollisionChannelCount = 8;

// How a body reacts to a channel: not at all, reported as a touch, or stopping the
// query.
enum class ECollisionResponse : uint8
{
    Ignore,
    Overlap,
    Block,
};

// One response per channel; a default container blocks every channel.
struct FCollisionResponses
{
    std::array<ECollisionResponse, CollisionChannelCount> Responses;

    constexpr FCollisionResponses() : FCollisionResponses(ECollisionResponse::Block) {}
    explicit constexpr FCollisionResponses(ECollisionResponse All) : Responses{} { Responses.fill(All); }

    friend constexpr bool operator==(const FCollisionResponses&, const FCollisionResponses&) = default;

    constexpr ECollisionResponse Get(ECollisionChannel Channel) const { return Responses[static_cast<uint8>(Channel)]; }
    constexpr FCollisionResponses& Set(ECollisionChannel Channel, ECollisionResponse Response)
    {
        Responses[static_cast<uint8>(Channel)] = Response;
        return *this;
    }
};

// A body's object type and its responses. The named presets are the ones the game's
// content asks for by name.
struct FCollisionProfile
{
    FName Name;
    ECollisionChannel ObjectType = ECollisionChannel::WorldStatic;
    FCollisionResponses Responses;

    // "BlockAll": a world-static object that blocks every channel.
    static FCollisionProfile BlockAll();
    // "BlockAllDynamic": as BlockAll, object type WorldDynamic.
    static FCollisionProfile BlockAllDynamic();
    // "OverlapAllDynamic": a world-dynamic object that touches every channel and blocks none.
    static FCollisionProfile OverlapAllDynamic();
    // "Pawn": object type Pawn, blocks every channel but Visibility, which it ignores.
    static FCollisionProfile Pawn();

    // The preset of that name (ignoring ASCII case); false and Out untouched for any
    // other name.
    static bool FindByName(const FName& Name, FCollisionProfile& Out);
};

// A set of object types for object-type queries.
struct FCollisionObjectQueryParams
{
    uint32 ObjectTypesMask = 0;

    static constexpr uint32 Bit(ECollisionChannel Channel) { return 1u << static_cast<uint8>(Channel); }
    static constexpr FCollisionObjectQueryParams AllObjects() { return {(1u << CollisionChannelCount) - 1u}; }

    constexpr FCollisionObjectQueryParams& AddObjectType(ECollisionChannel Channel)
    {
        ObjectTypesMask |= Bit(Channel);
        return *this;
    }
    constexpr bool Contains(ECollisionChannel Channel) const { return (ObjectTypesMask & Bit(Channel)) != 0; }
};

enum class ECollisionShapeType : uint8
{
    Line,
    Box,
    Sphere,
    Capsule,
};

// A query shape, centred on the query point. A capsule stands along its local Z axis;
// its half height includes the hemispherical caps (a half height below the radius is
// taken as the radius, a sphere).
struct FCollisionShape
{
    ECollisionShapeType Type = ECollisionShapeType::Line;
    FVector HalfExtent = FVector::ZeroVector; // box
    float Radius = 0.0f;                      // sphere, capsule
    float HalfHeight = 0.0f;                  // capsule

    static constexpr FCollisionShape MakeLine() { return {}; }
    static constexpr FCollisionShape MakeBox(const FVector& InHalfExtent)
    {
        return {ECollisionShapeType::Box, InHalfExtent, 0.0f, 0.0f};
    }
    static constexpr FCollisionShape MakeSphere(float InRadius)
    {
        return {ECollisionShapeType::Sphere, FVector::ZeroVector, InRadius, 0.0f};
    }
    static constexpr FCollisionShape MakeCapsule(float InRadius, float InHalfHeight)
    {
        return {ECollisionShapeType::Capsule, FVector::ZeroVector, InRadius, InHalfHeight};
    }

    // Every size finite and not negative.
    bool IsValid() const;
    // A line, or a shape whose sizes are all below 1e-4: queries treat it as a line.
    bool IsNearlyZero() const;
};

// Parameters every query takes. Bodies whose user handle is listed are skipped (a
// handle may stand for several bodies: all of them are skipped). Handle 0 means "no
// handle": the constructor does not list it. The trace tag names the query for
// diagnostics; it never changes a result.
struct FPhysicsQueryParamsFields
{
    FName TraceTag;
    std::vector<uint64> IgnoredHandles;
};
struct FPhysicsQueryParams : TValueRecord<FPhysicsQueryParamsFields>
{
    FPhysicsQueryParams() = default;
    explicit FPhysicsQueryParams(const FName& InTraceTag, uint64 IgnoredHandle = 0)
    {
        TraceTag = InTraceTag;
        if (IgnoredHandle != 0)
        {
            IgnoredHandles.push_back(IgnoredHandle);
        }
    }

    FPhysicsQueryParams& AddIgnoredHandle(uint64 Handle)
    {
        IgnoredHandles.push_back(Handle);
        return *this;
    }
    bool IsIgnored(uint64 Handle) const;
};

// A body of the scene: its slot and a serial that tells a reused slot apart. The zero
// id names no body.
struct FPhysicsBodyId
{
    uint32 Index = 0;
    uint32 Serial = 0;

    constexpr bool IsValid() const { return Serial != 0; }
    friend constexpr bool operator==(const FPhysicsBodyId&, const FPhysicsBodyId&) = default;
    friend constexpr bool operator<(const FPhysicsBodyId& A, const FPhysicsBodyId& B)
    {
        return A.Index != B.Index ? A.Index < B.Index : A.Serial < B.Serial;
    }
};

// One hit of a trace or sweep.
// - Time: fraction of the way from start to end; Distance = Time x the query length.
// - Location: where the query shape's centre is at the hit (the impact point for a line).
// - ImpactPoint: the contact point on the hit body's surface.
// - Normal: for a line the surface normal; for a shape the direction from the contact
//   toward the shape's centre.
// - ImpactNormal: the normal of the hit surface (for a box, the face the shape met).
// - A query that starts inside or interpenetrating a blocking body reports that body
//   with bStartPenetrating, Time and Distance 0, Location the start, and Normal and
//   ImpactNormal the direction that would push the shape out (a line: the reverse of
//   its direction).
struct FPhysicsHit
{
    bool bBlockingHit = false;
    bool bStartPenetrating = false;
    float Time = 1.0f;
    float Distance = 0.0f;
    float PenetrationDepth = 0.0f;
    FVector Location = FVector::ZeroVector;
    FVector ImpactPoint = FVector::ZeroVector;
    FVector Normal = FVector::ZeroVector;
    FVector ImpactNormal = FVector::ZeroVector;
    FPhysicsBodyId Body;
    uint64 UserHandle = 0;
};

// One body found by an overlap query.
struct FPhysicsOverlap
{
    FPhysicsBodyId Body;
    uint64 UserHandle = 0;
    bool bBlockingHit = false;
};
