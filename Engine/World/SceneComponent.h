#pragma once

// Scene components have a transform relative to the component they are attached to
// (or to the world when unattached) and keep their world transform up to date: any
// change of a relative value or of a parent moves the whole subtree at once.
//
// Visibility: bVisible is the component's own flag (SetVisibility); bHiddenInGame hides
// it in game worlds only (SetHiddenInGame); both may be propagated to the attached
// children. ShouldRender combines them with the owner's hidden flag: what the renderer
// draws.
//
// Moves with bSweep go through MoveComponent: a primitive with a shape (sphere, box,
// capsule) sweeps it through the world's collision scene and stops at the first
// blocking hit, which it reports; other components move without a test (the hit then
// says nothing was met). Moves without bSweep place the component at once.
//
// Sockets: a child attached with a socket name follows the parent's socket transform
// (GetSocketTransform; the component's own transform unless a class names sockets,
// like the spring arm's end).

#include "Core/Box.h"
#include "Core/Quat.h"
#include "Core/Rotator.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "World/ActorComponent.h"

#include <vector>

class USceneComponent : public UActorComponent
{
    QUARN_CLASS(USceneComponent, UActorComponent)
public:
    static void RegisterReflection(TClassBuilder<USceneComponent>& Builder);

    EComponentMobility::Type Mobility = EComponentMobility::Movable;

    // Attachment.
    // In a constructor: the parent this component attaches to (relative transform kept).
    void SetupAttachment(USceneComponent* Parent, FName SocketName = FName());
    // False (and nothing changes) when Parent is this component, one of its children,
    // or null.
    bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules,
                           FName SocketName = FName());
    void DetachFromComponent(const FDetachmentTransformRules& Rules);
    USceneComponent* GetAttachParent() const { return AttachParent; }
    const std::vector<USceneComponent*>& GetAttachChildren() const { return AttachChildren; }
    // Every component below this one, depth first in attachment order.
    void GetChildrenComponents(bool bIncludeAllDescendants, std::vector<USceneComponent*>& Out) const;
    bool IsAttachedTo(const USceneComponent* Other) const;

    // Relative transform.
    const FVector& GetRelativeLocation() const { return RelativeLocation; }
    const FRotator& GetRelativeRotation() const { return RelativeRotation; }
    const FVector& GetRelativeScale3D() const { return RelativeScale3D; }
    FTransform GetRelativeTransform() const;
    void SetRelativeLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                             ETeleportType Teleport = ETeleportType::None);
    void SetRelativeRotation(const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                             ETeleportType Teleport = ETeleportType::None);
    void SetRelativeLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false,
                                        FHitResult* OutSweepHitResult = nullptr,
                                        ETeleportType Teleport = ETeleportType::None);
    void SetRelativeScale3D(const FVector& NewScale);
    void SetRelativeTransform(const FTransform& NewTransform, bool bSweep = false,
                              FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
    void AddRelativeLocation(const FVector& Delta);
    void AddLocalOffset(const FVector& Delta, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                        ETeleportType Teleport = ETeleportType::None);

    // Moves by Delta (world space) and turns to NewRotation (world space). With bSweep
    // see the note at the top; OutHit, when given, is always written. True when the
    // component moved or turned.
    bool MoveComponent(const FVector& Delta, const FQuat& NewRotation, bool bSweep, FHitResult* OutHit = nullptr,
                       ETeleportType Teleport = ETeleportType::None);
    bool MoveComponent(const FVector& Delta, const FRotator& NewRotation, bool bSweep, FHitResult* OutHit = nullptr,
                       ETeleportType Teleport = ETeleportType::None);

    // The world transform of a socket: this component's own unless the class names it.
    virtual FTransform GetSocketTransform(FName InSocketName) const;
    FName GetAttachSocketName() const { return AttachSocketName; }

    // The velocity the owner reports (AActor::GetVelocity); movement components keep it.
    FVector ComponentVelocity = FVector::ZeroVector;
    FVector GetComponentVelocity() const { return ComponentVelocity; }
    void AddWorldOffset(const FVector& Delta, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                        ETeleportType Teleport = ETeleportType::None);

    // World transform.
    const FTransform& GetComponentTransform() const { return ComponentToWorld; }
    FVector GetComponentLocation() const { return ComponentToWorld.GetLocation(); }
    FRotator GetComponentRotation() const { return ComponentToWorld.Rotator(); }
    FQuat GetComponentQuat() const { return ComponentToWorld.GetRotation(); }
    FVector GetComponentScale() const { return ComponentToWorld.GetScale3D(); }
    FVector GetForwardVector() const;
    FVector GetRightVector() const;
    FVector GetUpVector() const;
    void SetWorldLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                          ETeleportType Teleport = ETeleportType::None);
    void SetWorldRotation(const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                          ETeleportType Teleport = ETeleportType::None);
    void SetWorldRotation(const FQuat& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                          ETeleportType Teleport = ETeleportType::None);
    void SetWorldLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false,
                                     FHitResult* OutSweepHitResult = nullptr,
                                     ETeleportType Teleport = ETeleportType::None);
    void SetWorldScale3D(const FVector& NewScale);
    void SetWorldTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
                           ETeleportType Teleport = ETeleportType::None);

    // Bounds: the component's own shape (none for a plain scene component) in world
    // space, for the renderer's culling, the collision scene and navigation.
    virtual FBox CalcLocalBounds() const { return FBox(); }
    FBox GetBounds() const;

    // Mobility.
    void SetMobility(EComponentMobility::Type NewMobility) { Mobility = NewMobility; }
    EComponentMobility::Type GetMobility() const { return Mobility; }
    bool IsMovable() const { return Mobility == EComponentMobility::Movable; }

    // Visibility.
    void SetVisibility(bool bNewVisibility, bool bPropagateToChildren = false);
    void ToggleVisibility(bool bPropagateToChildren = false) { SetVisibility(!bVisible, bPropagateToChildren); }
    bool IsVisible() const { return bVisible; }
    void SetHiddenInGame(bool bNewHidden, bool bPropagateToChildren = false);
    bool bHiddenInGame = false;
    // Registered, visible, and in a game world neither hidden in game nor on a hidden actor.
    bool ShouldRender() const;

    // Recomputes the world transform of this component and its subtree from the
    // relative values (the world does this when it needs to; callers rarely do).
    void UpdateComponentToWorld();

protected:
    void OnRegister() override;
    void OnUnregister() override;
    void BeginDestroy() override;
    // After the world transform changed (the subtree is updated already).
    virtual void OnUpdateTransform() {}
    // The move itself: this one places the component without a test; primitives sweep.
    virtual bool MoveComponentImpl(const FVector& Delta, const FQuat& NewRotation, bool bSweep, FHitResult* OutHit,
                                   ETeleportType Teleport);
    // Places the component at a world location and rotation, keeping its relative
    // rotation untouched when the rotation does not change.
    void SetWorldLocationAndQuatNoSweep(const FVector& NewLocation, const FQuat& NewRotation);
    // Recomputes the children's world transforms (after a socket moved).
    void UpdateChildTransforms();

    // Stored values, also read by the reflection ("RelativeLocation", ...).
    FVector RelativeLocation = FVector::ZeroVector;
    FRotator RelativeRotation = FRotator::ZeroRotator;
    FVector RelativeScale3D = FVector::OneVector;
    bool bVisible = true;

private:
    void DetachInternal();
    void PropagateTransform();
    // The transform this component hangs from: the parent's socket, or identity.
    FTransform GetAttachParentTransform() const;
    void SetRelativeInternal(const FVector& Location, const FRotator& Rotation, const FVector& Scale);
    // The relative values that give this world transform under the current parent.
    void WorldToRelative(const FTransform& World, FVector& OutLocation, FRotator& OutRotation, FVector& OutScale) const;

    USceneComponent* AttachParent = nullptr;
    std::vector<USceneComponent*> AttachChildren;
    FName AttachSocketName;
    FTransform ComponentToWorld;
};
