#pragma once

// A world's collision: the collision scene (Physics/PhysicsScene.h) with the bodies of
// the world's primitive components, and the bookkeeping that turns the scene's body
// handles back into components. UWorld owns one (UWorld::GetCollision) and answers the
// engine's queries through it:
//
//     FHitResult Hit;
//     FCollisionQueryParams Params(FName("QuarnFree"), false, Pawn);
//     if (World->SweepSingleByChannel(Hit, Start, End, FQuat::Identity, ECC_Pawn,
//                                     FCollisionShape::MakeCapsule(38.0f, 82.0f), Params))
//     {
//         Hit.GetActor(); Hit.GetComponent(); Hit.Distance; Hit.Item; ...
//     }
//
// Every body has a handle of its own; a body's handle resolves to its component and
// item (instance index, -1 for components with one body) until the overlap update
// after the body was removed. Results keep the scene's order (distance, then body id;
// overlaps by body id), which follows the order bodies were made in: one world run
// twice the same way answers the same.

#include "Core/CoreTypes.h"
#include "Object/WeakObjectPtr.h"
#include "Physics/PhysicsScene.h"
#include "World/CollisionQueryParams.h"
#include "World/EngineTypes.h"

#include <memory>
#include <unordered_map>
#include <vector>

class AActor;
class UPrimitiveComponent;
class UWorld;

// The profile of that name as the world knows it: the scene's presets plus "OverlapAll"
// (world static, overlaps all), "Trigger" (world dynamic, overlaps all but Visibility,
// which it ignores), "CharacterMesh" (pawn, ignores pawns and vehicles, blocks the rest)
// and "NoCollision" (ignores all). False and Out untouched for any other name.
bool FindCollisionProfile(const FName& Name, FCollisionProfile& Out);

class FWorldCollision
{
public:
    FWorldCollision();
    ~FWorldCollision();
    FWorldCollision(const FWorldCollision&) = delete;
    FWorldCollision& operator=(const FWorldCollision&) = delete;

    FPhysicsScene& GetScene() { return Scene; }
    const FPhysicsScene& GetScene() const { return Scene; }

    // Bodies of components (UPrimitiveComponent makes and removes its own). AddBody gives
    // the body a handle of its own; the zero id when the scene refuses the description.
    FPhysicsBodyId AddBody(UPrimitiveComponent& Component, int32 Item, FPhysicsBodyDesc Desc);
    void RemoveBody(FPhysicsBodyId Body);
    // The component and item a body handle stands for; null when unknown or gone.
    UPrimitiveComponent* FindComponent(uint64 Handle, int32* OutItem = nullptr) const;
    uint64 GetBodyHandle(FPhysicsBodyId Body) const;

    // The engine's queries (UWorld forwards its own to these).
    bool LineTraceSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End,
                                  ECollisionChannel Channel, const FCollisionQueryParams& Params) const;
    bool SweepSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End, const FQuat& Rotation,
                              ECollisionChannel Channel, const FCollisionShape& Shape,
                              const FCollisionQueryParams& Params) const;
    bool OverlapMultiByChannel(std::vector<FOverlapResult>& OutOverlaps, const FVector& Location,
                               const FQuat& Rotation, ECollisionChannel Channel, const FCollisionShape& Shape,
                               const FCollisionQueryParams& Params) const;
    bool OverlapMultiByObjectType(std::vector<FOverlapResult>& OutOverlaps, const FVector& Location,
                                  const FQuat& Rotation, const FCollisionObjectQueryParams& ObjectTypes,
                                  const FCollisionShape& Shape, const FCollisionQueryParams& Params) const;
    bool OverlapBlockingTestByChannel(const FVector& Location, const FQuat& Rotation, ECollisionChannel Channel,
                                      const FCollisionShape& Shape, const FCollisionQueryParams& Params) const;

    // The sweep of a component's move: its shape on its object type's channel. A start
    // in penetration that the move leads out of (the push-out normal along the move)
    // does not stop it: that body is passed over and the sweep runs again, so a
    // component touching a wall can always walk away from it.
    bool SweepComponent(FHitResult& OutHit, const UPrimitiveComponent& Component, const FVector& Start,
                        const FVector& End, const FQuat& Rotation, const FCollisionQueryParams& Params) const;

    // The world's spawn test (UWorld::SpawnCollisionTest): true when the actor may be
    // spawned where it stands, after pushing it out of what it overlaps when the method
    // allows an adjustment (a few pushes along the scene's push-out normals).
    bool TestSpawn(AActor& Actor, ESpawnActorCollisionHandlingMethod Method) const;

    // Overlap update: the scene's begins and ends since the last update, raised on both
    // components (ends first, then begins, each in body order). Events met while raising
    // wait for the next update. Then handles of removed bodies are forgotten.
    void UpdateOverlaps();

    // The overlaps of a component's bodies as of the last update, each component once,
    // in body order.
    void GetOverlappingComponents(const UPrimitiveComponent& Component,
                                  std::vector<UPrimitiveComponent*>& OutComponents) const;

private:
    struct FBodyOwner
    {
        TWeakObjectPtr<UPrimitiveComponent> Component;
        int32 Item = -1;
        FPhysicsBodyId Body;
    };

    FPhysicsQueryParams ToSceneParams(const FCollisionQueryParams& Params) const;
    void AddComponentHandles(const UPrimitiveComponent& Component, FPhysicsQueryParams& Out) const;
    void ToHitResult(const FPhysicsHit& Hit, const FVector& Start, const FVector& End, FHitResult& Out) const;
    void ToOverlapResults(const std::vector<FPhysicsOverlap>& In, std::vector<FOverlapResult>& Out) const;

    FPhysicsScene Scene;
    // Looked up only, never walked: the order of results comes from the scene.
    std::unordered_map<uint64, FBodyOwner> Owners;
    std::vector<uint64> RemovedHandles;
    uint64 NextHandle = 1;
    bool bUpdatingOverlaps = false;
};
