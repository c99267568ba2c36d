/*
 * Keeps a tree of components in which each one stores values relative to its parent and caches the
 * resulting world transform. The transform setters turn their input into relative values and store
 * them through SetRelativeInternal, which rebuilds the cache, then the subtree's caches, then
 * tells the hook and the world's observers. Swept moves go through MoveComponent instead, whose
 * virtual MoveComponentImpl decides how far the component gets. Attaching and detaching edit the
 * links at both ends first and write the relative values afterwards, because the conversion from
 * world space reads the current parent.
 */
#include "World/SceneComponent.h"

#include "Core/MathUtility.h"
#include "World/Actor.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>

QUARN_IMPLEMENT_CLASS(USceneComponent, "EngineWorld");

// The cached world transform and the attach links are not registered. A relative value written
// through a property shows in the world transform only after the next UpdateComponentToWorld.
void USceneComponent::RegisterReflection(TClassBuilder<USceneComponent>& Builder)
{
    Builder.Property("RelativeLocation", &USceneComponent::RelativeLocation, CPF_Edit);
    Builder.Property("RelativeRotation", &USceneComponent::RelativeRotation, CPF_Edit);
    Builder.Property("RelativeScale3D", &USceneComponent::RelativeScale3D, CPF_Edit);
    Builder.Property("Mobility", &USceneComponent::Mobility, CPF_Edit);
    Builder.Property("bVisible", &USceneComponent::bVisible, CPF_Edit);
    Builder.Property("bHiddenInGame", &USceneComponent::bHiddenInGame, CPF_Edit);
}

// The result of AttachToComponent is dropped, so a refused parent leaves the attachment as it was
// without any report.
void USceneComponent::SetupAttachment(USceneComponent* Parent, FName SocketName)
{
    AttachToComponent(Parent, FAttachmentTransformRules::KeepRelativeTransform, std::move(SocketName));
}

// Walks up the parent links, so the cost grows with depth. A component does not count as attached
// to itself, which is why AttachToComponent tests that case separately.
bool USceneComponent::IsAttachedTo(const USceneComponent* Other) const
{
    for (const USceneComponent* Parent = AttachParent; Parent; Parent = Parent->AttachParent)
    {
        if (Parent == Other)
        {
            return true;
        }
    }
    return false;
}

bool USceneComponent::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules,
                                        FName SocketName)
{
    // Refusing a parent that hangs below this component keeps the links a tree. A cycle would make
    // this walk and the recursive transform updates run without end.
    if (!IsValid(Parent) || Parent == this || Parent->IsAttachedTo(this))
    {
        return false;
    }
    // Taken before the links change, since the KeepWorld rules need the place the component had
    // under its old parent.
    const FTransform OldWorld = ComponentToWorld;
    // Must come before the new links are set: it clears AttachParent and AttachSocketName.
    // Attaching again to the same parent is allowed and moves the component to the end of the
    // child list.
    DetachInternal();
    AttachParent = Parent;
    AttachSocketName = std::move(SocketName);
    Parent->AttachChildren.push_back(this);

    FVector WorldLocation;
    FRotator WorldRotation;
    FVector WorldScale;
    // Reads the new parent and socket set just above. With the old world X at 100 and an
    // unrotated, unscaled parent at 30, KeepWorld yields a relative X of 70, while KeepRelative
    // keeps the old number.
    WorldToRelative(OldWorld, WorldLocation, WorldRotation, WorldScale);
    // Location, rotation and scale each pick by their own rule; a rule that is neither
    // KeepRelative nor KeepWorld snaps to the parent's socket.
    const auto Pick = [](EAttachmentRule Rule, const auto& Keep, const auto& World, const auto& Snap)
    { return Rule == EAttachmentRule::KeepRelative ? Keep : Rule == EAttachmentRule::KeepWorld ? World : Snap; };
    SetRelativeInternal(Pick(Rules.LocationRule, RelativeLocation, WorldLocation, FVector::ZeroVector),
                        Pick(Rules.RotationRule, RelativeRotation, WorldRotation, FRotator::ZeroRotator),
                        Pick(Rules.ScaleRule, RelativeScale3D, WorldScale, FVector::OneVector));
    return true;
}

void USceneComponent::DetachFromComponent(const FDetachmentTransformRules& Rules)
{
    if (!AttachParent)
    {
        return;
    }
    const FTransform OldWorld = ComponentToWorld;
    DetachInternal();
    // The parent is gone by now, so relative values are world values and the old world ones can be
    // stored directly. Without KeepWorld the stored numbers stay and are read from the world
    // origin, so the component usually jumps.
    const FVector Location = Rules.LocationRule == EDetachmentRule::KeepWorld ? OldWorld.GetLocation() : RelativeLocation;
    const FRotator Rotation = Rules.RotationRule == EDetachmentRule::KeepWorld ? OldWorld.Rotator() : RelativeRotation;
    const FVector Scale = Rules.ScaleRule == EDetachmentRule::KeepWorld ? OldWorld.GetScale3D() : RelativeScale3D;
    SetRelativeInternal(Location, Rotation, Scale);
}

// Cuts the link at both ends but leaves ComponentToWorld and the relative values alone; the caller
// must bring them back in step. It also shrinks the parent's AttachChildren, so it must not be
// called while looping over that list.
void USceneComponent::DetachInternal()
{
    if (AttachParent)
    {
        std::erase(AttachParent->AttachChildren, this);
        AttachParent = nullptr;
        AttachSocketName = FName();
    }
}

// Appends to Out without clearing it, each child directly before its own descendants.
void USceneComponent::GetChildrenComponents(bool bIncludeAllDescendants, std::vector<USceneComponent*>& Out) const
{
    for (USceneComponent* Child : AttachChildren)
    {
        Out.push_back(Child);
        if (bIncludeAllDescendants)
        {
            Child->GetChildrenComponents(true, Out);
        }
    }
}

FTransform USceneComponent::GetRelativeTransform() const
{
    return FTransform(RelativeRotation, RelativeLocation, RelativeScale3D);
}

// The inverse of the composition in UpdateComponentToWorld. Under an unrotated parent at X 100
// with scale 2, a world X of 120 becomes (120 - 100) / 2 = 10, and a world scale of 6 becomes 3.
void USceneComponent::WorldToRelative(const FTransform& World, FVector& OutLocation, FRotator& OutRotation,
                                      FVector& OutScale) const
{
    if (!AttachParent)
    {
        OutLocation = World.GetLocation();
        OutRotation = World.Rotator();
        OutScale = World.GetScale3D();
        return;
    }
    const FTransform Parent = GetAttachParentTransform();
    OutLocation = Parent.InverseTransformPosition(World.GetLocation());
    OutRotation = (Parent.GetRotation().Inverse() * World.GetRotation()).Rotator();
    OutScale = World.GetScale3D() * FTransform::GetSafeScaleReciprocal(Parent.GetScale3D());
}

// Does not compare with the old values: storing the same ones again still updates the subtree and
// notifies observers.
void USceneComponent::SetRelativeInternal(const FVector& Location, const FRotator& Rotation, const FVector& Scale)
{
    RelativeLocation = Location;
    RelativeRotation = Rotation;
    RelativeScale3D = Scale;
    UpdateComponentToWorld();
}

void USceneComponent::UpdateComponentToWorld()
{
    const FTransform Relative = GetRelativeTransform();
    // Transforms multiply child first, then parent, whereas the quaternion products in this file
    // put the parent first. Swapping the operands would apply the parent's rotation and scale in
    // the wrong space.
    ComponentToWorld = AttachParent ? Relative * GetAttachParentTransform() : Relative;
    PropagateTransform();
}

// Children are finished before this component's own hook runs, so OnUpdateTransform may read their
// world transforms. The loop walks the live child list, so an override must not attach or detach
// siblings of its component.
void USceneComponent::PropagateTransform()
{
    for (USceneComponent* Child : AttachChildren)
    {
        Child->UpdateComponentToWorld();
    }
    OnUpdateTransform();
    // Unregistered components still keep their transforms current and get the hook; only the
    // observers are not told.
    if (IsRegistered())
    {
        if (UWorld* World = GetWorld())
        {
            for (FWorldSceneObserver* Observer : World->GetSceneObservers())
            {
                Observer->OnComponentTransformChanged(this);
            }
        }
    }
}

// Goes through the virtual GetSocketTransform, so a parent class that names sockets steers its
// children without further code here.
FTransform USceneComponent::GetAttachParentTransform() const
{
    return AttachParent ? AttachParent->GetSocketTransform(AttachSocketName) : FTransform::Identity;
}

// The name is ignored, so a child attached with a name the class does not know sits on the
// component itself.
FTransform USceneComponent::GetSocketTransform(FName) const
{
    return ComponentToWorld;
}

// This component's own hook and observers are not called, as its own transform has not changed;
// those of the children are.
void USceneComponent::UpdateChildTransforms()
{
    for (USceneComponent* Child : AttachChildren)
    {
        Child->UpdateComponentToWorld();
    }
}

namespace
{
// Resetting the result keeps a hit from an earlier move from being read as one of this move.
void ClearHit(FHitResult* Hit)
{
    if (Hit)
    {
        *Hit = FHitResult();
    }
}
} // namespace

// The hit is cleared before the number check, so a refused move reports no stale hit, and
// implementations of MoveComponentImpl start with a reset hit and finite input.
bool USceneComponent::MoveComponent(const FVector& Delta, const FQuat& NewRotation, bool bSweep, FHitResult* OutHit,
                                    ETeleportType Teleport)
{
    ClearHit(OutHit);
    // A move that is not a number goes nowhere rather than poisoning the transform.
    const auto Finite = [](float V) { return std::isfinite(V); };
    if (!Finite(Delta.X) || !Finite(Delta.Y) || !Finite(Delta.Z) || !Finite(NewRotation.X) ||
        !Finite(NewRotation.Y) || !Finite(NewRotation.Z) || !Finite(NewRotation.W))
    {
        return false;
    }
    return MoveComponentImpl(Delta, NewRotation, bSweep, OutHit, Teleport);
}

bool USceneComponent::MoveComponent(const FVector& Delta, const FRotator& NewRotation, bool bSweep, FHitResult* OutHit,
                                    ETeleportType Teleport)
{
    return MoveComponent(Delta, NewRotation.Quaternion(), bSweep, OutHit, Teleport);
}

bool USceneComponent::MoveComponentImpl(const FVector& Delta, const FQuat& NewRotation, bool, FHitResult*,
                                        ETeleportType)
{
    const FTransform Old = ComponentToWorld;
    SetWorldLocationAndQuatNoSweep(Old.GetLocation() + Delta, NewRotation);
    // Reports what really changed by comparing world transforms, rather than trusting Delta.
    return !(ComponentToWorld == Old);
}

void USceneComponent::SetWorldLocationAndQuatNoSweep(const FVector& NewLocation, const FQuat& NewRotation)
{
    const FTransform Parent = GetAttachParentTransform();
    const FVector Location = AttachParent ? Parent.InverseTransformPosition(NewLocation) : NewLocation;
    // Rotators do not survive a round trip through quaternions bit for bit: keep the
    // stored one when the rotation stays.
    FRotator Rotation = RelativeRotation;
    // The location setters that sweep pass GetComponentQuat() back in, so they take the branch
    // that keeps the stored rotator.
    if (!(NewRotation == GetComponentQuat()))
    {
        Rotation = AttachParent ? (Parent.GetRotation().Inverse() * NewRotation).Rotator() : NewRotation.Rotator();
    }
    SetRelativeInternal(Location, Rotation, RelativeScale3D);
}

void USceneComponent::SetRelativeLocation(const FVector& NewLocation, bool bSweep, FHitResult* Hit,
                                          ETeleportType Teleport)
{
    if (bSweep)
    {
        // MoveComponent wants a world-space delta. With an unrotated, unscaled parent at X 100 and
        // the component at relative 5, a new relative X of 20 means world 120 and a delta of 15.
        const FVector World = AttachParent ? GetAttachParentTransform().TransformPosition(NewLocation) : NewLocation;
        MoveComponent(World - GetComponentLocation(), GetComponentQuat(), true, Hit, Teleport);
        return;
    }
    ClearHit(Hit);
    SetRelativeInternal(NewLocation, RelativeRotation, RelativeScale3D);
}

// The sweep flag has no effect here: the turn is applied at once and the hit is only reset.
void USceneComponent::SetRelativeRotation(const FRotator& NewRotation, bool, FHitResult* Hit, ETeleportType)
{
    ClearHit(Hit);
    SetRelativeInternal(RelativeLocation, NewRotation, RelativeScale3D);
}

void USceneComponent::SetRelativeLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation,
                                                     bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    if (bSweep)
    {
        const FTransform Parent = GetAttachParentTransform();
        const FVector World = AttachParent ? Parent.TransformPosition(NewLocation) : NewLocation;
        // MoveComponent takes a world rotation, so the parent's is put in front of the relative
        // one.
        const FQuat Rotation = AttachParent ? Parent.GetRotation() * NewRotation.Quaternion() : NewRotation.Quaternion();
        MoveComponent(World - GetComponentLocation(), Rotation, true, Hit, Teleport);
        return;
    }
    ClearHit(Hit);
    SetRelativeInternal(NewLocation, NewRotation, RelativeScale3D);
}

// Children move as well as grow: one at relative X 10 goes from 10 to 20 units away when the scale
// goes from 1 to 2.
void USceneComponent::SetRelativeScale3D(const FVector& NewScale)
{
    SetRelativeInternal(RelativeLocation, RelativeRotation, NewScale);
}

void USceneComponent::SetRelativeTransform(const FTransform& NewTransform, bool, FHitResult* Hit, ETeleportType)
{
    // Whole-transform changes (scale included) are placements, never swept.
    ClearHit(Hit);
    SetRelativeInternal(NewTransform.GetLocation(), NewTransform.Rotator(), NewTransform.GetScale3D());
}

void USceneComponent::AddRelativeLocation(const FVector& Delta)
{
    SetRelativeLocation(RelativeLocation + Delta);
}

// Delta is in the component's own axes; the relative rotation turns it into the parent's space,
// where RelativeLocation lives. The component's scale does not stretch it.
void USceneComponent::AddLocalOffset(const FVector& Delta, bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    SetRelativeLocation(RelativeLocation + RelativeRotation.RotateVector(Delta), bSweep, Hit, Teleport);
}

void USceneComponent::AddWorldOffset(const FVector& Delta, bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    SetWorldLocation(GetComponentLocation() + Delta, bSweep, Hit, Teleport);
}

// Uses the rotation alone, so scale, even a negative one, does not affect the direction or its
// length; the right and up vectors work alike.
FVector USceneComponent::GetForwardVector() const
{
    return ComponentToWorld.GetRotation().RotateVector(FVector::ForwardVector);
}

FVector USceneComponent::GetRightVector() const
{
    return ComponentToWorld.GetRotation().RotateVector(FVector::RightVector);
}

FVector USceneComponent::GetUpVector() const
{
    return ComponentToWorld.GetRotation().RotateVector(FVector::UpVector);
}

void USceneComponent::SetWorldLocation(const FVector& NewLocation, bool bSweep, FHitResult* Hit,
                                       ETeleportType Teleport)
{
    if (bSweep)
    {
        MoveComponent(NewLocation - GetComponentLocation(), GetComponentQuat(), true, Hit, Teleport);
        return;
    }
    ClearHit(Hit);
    const FVector Location =
        AttachParent ? GetAttachParentTransform().InverseTransformPosition(NewLocation) : NewLocation;
    SetRelativeInternal(Location, RelativeRotation, RelativeScale3D);
}

void USceneComponent::SetWorldRotation(const FRotator& NewRotation, bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    SetWorldRotation(NewRotation.Quaternion(), bSweep, Hit, Teleport);
}

void USceneComponent::SetWorldRotation(const FQuat& NewRotation, bool, FHitResult* Hit, ETeleportType)
{
    // A turn in place is not swept: shapes here are symmetric enough for that not to
    // matter (capsules stand upright).
    ClearHit(Hit);
    // World rotation is parent times relative, so the parent's inverse goes in front. With a
    // parent at yaw 30, a world yaw of 90 is stored as 60.
    const FRotator Rotation = AttachParent ? (GetAttachParentTransform().GetRotation().Inverse() * NewRotation).Rotator()
                                           : NewRotation.Rotator();
    SetRelativeInternal(RelativeLocation, Rotation, RelativeScale3D);
}

void USceneComponent::SetWorldLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation,
                                                  bool bSweep, FHitResult* Hit, ETeleportType Teleport)
{
    if (bSweep)
    {
        MoveComponent(NewLocation - GetComponentLocation(), NewRotation.Quaternion(), true, Hit, Teleport);
        return;
    }
    ClearHit(Hit);
    FVector Location;
    FRotator Rotation;
    FVector Scale;
    // The current scale only fills out the transform. The converted scale is discarded and the
    // stored one written back, so repeated moves cannot make it drift through dividing and
    // multiplying.
    WorldToRelative(FTransform(NewRotation, NewLocation, GetComponentScale()), Location, Rotation, Scale);
    SetRelativeInternal(Location, Rotation, RelativeScale3D);
}

void USceneComponent::SetWorldScale3D(const FVector& NewScale)
{
    const FVector Scale =
        AttachParent ? NewScale * FTransform::GetSafeScaleReciprocal(GetAttachParentTransform().GetScale3D())
                     : NewScale;
    SetRelativeInternal(RelativeLocation, RelativeRotation, Scale);
}

void USceneComponent::SetWorldTransform(const FTransform& NewTransform, bool, FHitResult* Hit, ETeleportType)
{
    ClearHit(Hit);
    FVector Location;
    FRotator Rotation;
    FVector Scale;
    WorldToRelative(NewTransform, Location, Rotation, Scale);
    SetRelativeInternal(Location, Rotation, Scale);
}

FBox USceneComponent::GetBounds() const
{
    const FBox Local = CalcLocalBounds();
    // A component without a shape yields an invalid box, not an empty one at its location, so
    // callers must check bIsValid.
    return Local.bIsValid ? Local.TransformBy(ComponentToWorld) : FBox();
}

// Propagating overwrites each descendant's own flag, so showing the parent again also shows
// children that were hidden separately. Without it the children keep being drawn, since
// ShouldRender does not look at the parent.
void USceneComponent::SetVisibility(bool bNewVisibility, bool bPropagateToChildren)
{
    bVisible = bNewVisibility;
    if (bPropagateToChildren)
    {
        for (USceneComponent* Child : AttachChildren)
        {
            Child->SetVisibility(bNewVisibility, true);
        }
    }
}

void USceneComponent::SetHiddenInGame(bool bNewHidden, bool bPropagateToChildren)
{
    bHiddenInGame = bNewHidden;
    if (bPropagateToChildren)
    {
        for (USceneComponent* Child : AttachChildren)
        {
            Child->SetHiddenInGame(bNewHidden, true);
        }
    }
}

bool USceneComponent::ShouldRender() const
{
    if (!IsRegistered() || !bVisible)
    {
        return false;
    }
    const UWorld* World = GetWorld();
    // Outside a game world, or with no world, the hidden flags are ignored and bVisible alone
    // decides for a registered component.
    if (World && World->IsGameWorld())
    {
        const AActor* Owner = GetOwner();
        return !bHiddenInGame && !(Owner && Owner->IsHidden());
    }
    return true;
}

void USceneComponent::OnRegister()
{
    Super::OnRegister();
    // Relative values may have been set through the reflected properties, bypassing the setters,
    // so the cached transforms of the whole subtree are rebuilt here.
    UpdateComponentToWorld();
}

void USceneComponent::OnUnregister()
{
    Super::OnUnregister();
}

void USceneComponent::BeginDestroy()
{
    // Children of a destroyed component hang from its parent, where they are now.
    USceneComponent* Parent = AttachParent;
    DetachInternal();
    // A copy, because detaching each child removes it from AttachChildren during the loop.
    const std::vector<USceneComponent*> Orphans = AttachChildren;
    const bool bOwnerDying = GetOwner() && GetOwner()->IsPendingKill();
    for (USceneComponent* Child : Orphans)
    {
        // When the owner or the child is going away too, cutting the link is enough; working out a
        // new place would be wasted.
        if (bOwnerDying || Child->IsPendingKill())
        {
            Child->DetachInternal();
            continue;
        }
        const FTransform World = Child->ComponentToWorld;
        Child->DetachInternal();
        if (Parent && !Parent->IsPendingKill())
        {
            // DetachInternal left the child's cached world transform intact, so KeepWorld still
            // finds the old place. No socket name is passed, so the child hangs from the parent's
            // default transform.
            Child->AttachToComponent(Parent, FAttachmentTransformRules::KeepWorldTransform);
        }
        else
        {
            // With no parent left, the saved world transform becomes the child's relative values.
            Child->SetWorldTransform(World);
        }
    }
    Super::BeginDestroy();
}
