#pragma once

// The world's side of collision queries: the channel and response names of the engine
// (ECC_Pawn, ECR_Block, ...), query parameters that name the actors and components to
// leave out, and overlap results that name what was found. The collision scene
// (Physics/) works on body handles; the world translates (WorldCollision.h).

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Object/WeakObjectPtr.h"
#include "Physics/CollisionTypes.h"

#include <vector>

class AActor;
class UPrimitiveComponent;

inline constexpr ECollisionChannel ECC_WorldStatic = ECollisionChannel::WorldStatic;
inline constexpr ECollisionChannel ECC_WorldDynamic = ECollisionChannel::WorldDynamic;
inline constexpr ECollisionChannel ECC_Pawn = ECollisionChannel::Pawn;
inline constexpr ECollisionChannel ECC_Visibility = ECollisionChannel::Visibility;
inline constexpr ECollisionChannel ECC_Camera = ECollisionChannel::Camera;
inline constexpr ECollisionChannel ECC_PhysicsBody = ECollisionChannel::PhysicsBody;
inline constexpr ECollisionChannel ECC_Vehicle = ECollisionChannel::Vehicle;
inline constexpr ECollisionChannel ECC_Destructible = ECollisionChannel::Destructible;

inline constexpr ECollisionResponse ECR_Ignore = ECollisionResponse::Ignore;
inline constexpr ECollisionResponse ECR_Overlap = ECollisionResponse::Overlap;
inline constexpr ECollisionResponse ECR_Block = ECollisionResponse::Block;

// What a query leaves out and how it names itself. The trace tag is for diagnostics;
// complex tracing is accepted and changes nothing (a body has one shape here). The
// pointers are read during the call only.
struct FCollisionQueryParamsFields
{
    FName TraceTag;
    bool bTraceComplex = false;
    std::vector<const AActor*> IgnoredActors;
    std::vector<const UPrimitiveComponent*> IgnoredComponents;
};
struct FCollisionQueryParams : TValueRecord<FCollisionQueryParamsFields>
{
    FCollisionQueryParams() = default;
    explicit FCollisionQueryParams(FName InTraceTag, bool bInTraceComplex = false,
                                   const AActor* InIgnoreActor = nullptr)
    {
        TraceTag = std::move(InTraceTag);
        bTraceComplex = bInTraceComplex;
        AddIgnoredActor(InIgnoreActor);
    }

    // Every component of the actor is left out; null is ignored.
    void AddIgnoredActor(const AActor* Actor)
    {
        if (Actor)
        {
            IgnoredActors.push_back(Actor);
        }
    }
    void AddIgnoredActors(const std::vector<AActor*>& Actors)
    {
        for (const AActor* Actor : Actors)
        {
            AddIgnoredActor(Actor);
        }
    }
    void AddIgnoredComponent(const UPrimitiveComponent* Component)
    {
        if (Component)
        {
            IgnoredComponents.push_back(Component);
        }
    }

    static const FCollisionQueryParams DefaultQueryParam;
};

// The query's own responses. Queries here take each body's response to the query
// channel, so the default (everything blocks) is the only one there is.
struct FCollisionResponseParams
{
    static const FCollisionResponseParams DefaultResponseParam;
};

// One component found by an overlap query; an instanced component reports each of its
// instances (Item is the instance index, -1 for other components).
struct FOverlapResult
{
    TWeakObjectPtr<AActor> Actor;
    TWeakObjectPtr<UPrimitiveComponent> Component;
    int32 ItemIndex = -1;
    bool bBlockingHit = false;

    AActor* GetActor() const;
    UPrimitiveComponent* GetComponent() const;
};
