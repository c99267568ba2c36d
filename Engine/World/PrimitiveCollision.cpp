// The collision and navigation side of primitive components: their bodies in the
// world's collision scene, swept moves, overlaps and the geometry they give navigation.

#include "Navigation/NavMesh.h"
#include "World/Actor.h"
#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"
#include "World/WorldCollision.h"

#include <algorithm>

namespace
{
// Fetches the collision scene through the component's world on each call, so nothing here keeps a
// pointer to it. The result is null without a world, and the callers test for that: overlap
// queries come back empty, moves go unswept and no bodies are made.
FWorldCollision* CollisionOf(const UPrimitiveComponent& Component)
{
    const UWorld* World = Component.GetWorld();
    return World ? World->GetCollision() : nullptr;
}

// Resolves the profile name afresh on each call. Bodies hold the copy they were given, so a new
// name reaches them only through UpdateBodySettings or when they are made again.
FCollisionProfile ProfileOf(const UPrimitiveComponent& Component)
{
    FCollisionProfile Profile;
    if (!FindCollisionProfile(Component.GetCollisionProfileName(), Profile))
    {
        Profile = FCollisionProfile::BlockAllDynamic();
    }
    return Profile;
}

// The scene knows two states: whatever is not Movable counts as Static.
EBodyMobility BodyMobilityOf(const UPrimitiveComponent& Component)
{
    return Component.GetMobility() == EComponentMobility::Movable ? EBodyMobility::Movable : EBodyMobility::Static;
}

// Smaller moves than this are not swept (they cannot reach anything).
constexpr float MinMoveDistance = 4.0f * FMath::KindaSmallNumber;
// Swept moves stop this far short of what they meet, so the next move does not start
// in contact with it.
constexpr float PullBackDistance = 0.1f;

// The boxes stay in mesh space. The component's or instance's transform goes into the body
// description beside them, so one geometry can serve many placements.
FBodyGeometry MeshGeometry(const UStaticMesh& Mesh)
{
    FBodyGeometry Geometry;
    for (const FMeshBox& Box : Mesh.GetBoxes())
    {
        Geometry.Add(FCollisionShape::MakeBox(Box.Box.GetExtent()), FTransform(Box.Box.GetCenter()));
    }
    return Geometry;
}

// The left transform applies first: the box is put at its centre within the mesh, then taken to
// the world. The extent is passed unscaled, since any scale is carried by the transform.
void AddMeshBoxes(FNavGeometry& Out, const UStaticMesh& Mesh, const FTransform& Transform)
{
    for (const FMeshBox& Box : Mesh.GetBoxes())
    {
        Out.AddBox(FTransform(Box.Box.GetCenter()) * Transform, Box.Box.GetExtent());
    }
}
} // namespace

// Asks GetCollisionEnabled rather than the field, so the actor's switch and the NoCollision
// profile count too.
bool UPrimitiveComponent::IsQueryCollisionEnabled() const
{
    const ECollisionEnabled::Type Enabled = GetCollisionEnabled();
    return Enabled == ECollisionEnabled::QueryOnly || Enabled == ECollisionEnabled::QueryAndPhysics;
}

void UPrimitiveComponent::SetGenerateOverlapEvents(bool bGenerate)
{
    if (bGenerateOverlapEvents == bGenerate)
    {
        return;
    }
    bGenerateOverlapEvents = bGenerate;
    if (!Bodies.empty())
    {
        // AddBodies writes the flag into each body and UpdateBodySettings does not refresh it, so
        // existing bodies must be made again. If queries are off at that moment the bodies just
        // go, until collision is next switched on.
        RecreatePhysicsState();
    }
}

ECollisionChannel UPrimitiveComponent::GetCollisionObjectType() const
{
    return ProfileOf(*this).ObjectType;
}

ECollisionResponse UPrimitiveComponent::GetCollisionResponseToChannel(ECollisionChannel Channel) const
{
    return ProfileOf(*this).Responses.Get(Channel);
}

bool UPrimitiveComponent::CanCharacterStepUp(const APawn* Pawn) const
{
    if (CanCharacterStepUpOn != ECB_Owner)
    {
        return CanCharacterStepUpOn == ECB_Yes;
    }
    const AActor* Owner = GetOwner();
    const UPrimitiveComponent* Root = Owner ? Cast<UPrimitiveComponent>(Owner->GetRootComponent()) : nullptr;
    // A component without an owner, or whose actor has no primitive root, can be stepped on. Root
    // == this ends the recursion: a root set to ECB_Owner would otherwise ask itself forever.
    return !Root || Root == this || Root->CanCharacterStepUp(Pawn);
}

FCollisionShape UPrimitiveComponent::GetCollisionShape(float) const
{
    return FCollisionShape::MakeLine();
}

FCollisionShape USphereComponent::GetCollisionShape(float Inflation) const
{
    // A negative Inflation shrinks the shape but stops at zero: a scaled radius of 32 with -40
    // gives 0, not -8.
    return FCollisionShape::MakeSphere(std::max(0.0f, GetScaledSphereRadius() + Inflation));
}

FCollisionShape UBoxComponent::GetCollisionShape(float Inflation) const
{
    const FVector Extent = GetScaledBoxExtent() + FVector(Inflation, Inflation, Inflation);
    // Each axis is clamped by itself: (50, 10, 10) with -20 becomes (30, 0, 0).
    return FCollisionShape::MakeBox(FVector::Max(Extent, FVector::ZeroVector));
}

FCollisionShape UCapsuleComponent::GetCollisionShape(float Inflation) const
{
    // Radius and half height change by the same amount and are clamped separately: 22 and 44 with
    // -30 give 0 and 14.
    return FCollisionShape::MakeCapsule(std::max(0.0f, GetScaledCapsuleRadius() + Inflation),
                                        std::max(0.0f, GetScaledCapsuleHalfHeight() + Inflation));
}

void UPrimitiveComponent::GetOverlappingComponents(std::vector<UPrimitiveComponent*>& OutComponents) const
{
    // Cleared before the scene is looked up, so without a world the caller gets an empty list and
    // not its old entries.
    OutComponents.clear();
    if (const FWorldCollision* Collision = CollisionOf(*this))
    {
        Collision->GetOverlappingComponents(*this, OutComponents);
    }
}

void UPrimitiveComponent::GetOverlappingActors(std::vector<AActor*>& OutActors, const UClass* ClassFilter) const
{
    OutActors.clear();
    std::vector<UPrimitiveComponent*> Components;
    GetOverlappingComponents(Components);
    for (const UPrimitiveComponent* Component : Components)
    {
        AActor* Actor = Component->GetOwner();
        // Actors on their way out are skipped, though their components may still be in the
        // component list. The search keeps an actor with several overlapping components to one
        // entry, at the place of its first.
        if (IsValid(Actor) && !Actor->IsPendingKillPending() && (!ClassFilter || Actor->IsA(ClassFilter)) &&
            std::find(OutActors.begin(), OutActors.end(), Actor) == OutActors.end())
        {
            OutActors.push_back(Actor);
        }
    }
}

// Bodies.

void UPrimitiveComponent::OnRegister()
{
    Super::OnRegister();
    // IsRegistered must hold by now, or no bodies are made.
    CreatePhysicsState();
    UpdateNavigationData();
}

void UPrimitiveComponent::OnUnregister()
{
    // Must run while the world can still be reached: without it the ids are dropped and nothing is
    // removed from the scene.
    DestroyPhysicsState();
    UpdateNavigationData();
    Super::OnUnregister();
}

void UPrimitiveComponent::OnUpdateTransform()
{
    Super::OnUpdateTransform();
    SendPhysicsTransform();
    UpdateNavigationData();
}

void UPrimitiveComponent::GetBodyDescs(std::vector<FPhysicsBodyDesc>&, int32) const
{
}

FTransform UPrimitiveComponent::GetBodyTransform(int32) const
{
    return GetComponentTransform();
}

// Does nothing while bodies exist, so repeated calls cannot double them. AddBodies has no such
// guard.
void UPrimitiveComponent::CreatePhysicsState()
{
    // Bodies are made the first time there is collision to have: components that never
    // collide never cost the scene anything.
    if (!Bodies.empty() || !IsRegistered() || !IsQueryCollisionEnabled() || !CollisionOf(*this))
    {
        return;
    }
    AddBodies(0);
}

// Appends bodies for the items from FirstItem on. FirstItem must equal the number of bodies
// already held, because Bodies[Item] is taken to be the body of that item: with 3 bodies and 2 new
// instances, AddBodies(3) fills places 3 and 4.
void UPrimitiveComponent::AddBodies(int32 FirstItem)
{
    FWorldCollision* Collision = CollisionOf(*this);
    if (!Collision || !IsRegistered())
    {
        return;
    }
    std::vector<FPhysicsBodyDesc> Descs;
    GetBodyDescs(Descs, FirstItem);
    const FCollisionProfile Profile = ProfileOf(*this);
    // Only instancers, child classes included, tell the scene which item a body stands for; the
    // others pass -1.
    const bool bPerInstance = IsA(UInstancedStaticMeshComponent::StaticClass());
    int32 Item = FirstItem;
    for (FPhysicsBodyDesc& Desc : Descs)
    {
        Desc.Profile = Profile;
        Desc.Mobility = BodyMobilityOf(*this);
        Desc.bEnabled = IsQueryCollisionEnabled();
        Desc.bGenerateOverlapEvents = bGenerateOverlapEvents;
        // A refused body keeps its place (the zero id), so bodies and items stay in step.
        Bodies.push_back(Collision->AddBody(*this, bPerInstance ? Item : -1, std::move(Desc)));
        ++Item;
    }
}

void UPrimitiveComponent::DestroyPhysicsState()
{
    FWorldCollision* Collision = CollisionOf(*this);
    for (const FPhysicsBodyId Body : Bodies)
    {
        if (Collision && Body.IsValid())
        {
            Collision->RemoveBody(Body);
        }
    }
    // Cleared even when there was no scene to remove from, as CreatePhysicsState makes nothing
    // while ids remain.
    Bodies.clear();
}

void UPrimitiveComponent::RecreatePhysicsState()
{
    DestroyPhysicsState();
    CreatePhysicsState();
}

// Brings existing bodies in line with the current profile and enabled state without remaking them.
// Switching collision off therefore keeps the bodies, disabled, and they still follow moves.
void UPrimitiveComponent::UpdateBodySettings()
{
    if (Bodies.empty())
    {
        CreatePhysicsState();
        return;
    }
    FWorldCollision* Collision = CollisionOf(*this);
    if (!Collision)
    {
        return;
    }
    const FCollisionProfile Profile = ProfileOf(*this);
    const bool bEnabled = IsQueryCollisionEnabled();
    FPhysicsScene& Scene = Collision->GetScene();
    for (const FPhysicsBodyId Body : Bodies)
    {
        const FPhysicsBodyDesc* Desc = Scene.FindBody(Body);
        // Places without a live body, such as that of a refused one, are passed over.
        if (!Desc)
        {
            continue;
        }
        // The profile is set only when its responses or object type differ, so a rename to an
        // equal profile leaves the body's profile alone.
        if (!(Desc->Profile.Responses == Profile.Responses) || Desc->Profile.ObjectType != Profile.ObjectType)
        {
            Scene.SetBodyProfile(Body, Profile);
        }
        Scene.SetBodyEnabled(Body, bEnabled);
    }
}

void UPrimitiveComponent::OnActorEnableCollisionChanged()
{
    UpdateBodySettings();
    // Navigation relevance depends on the enabled state as well.
    UpdateNavigationData();
}

void UPrimitiveComponent::SendPhysicsTransform()
{
    for (int32 Item = 0; Item < static_cast<int32>(Bodies.size()); ++Item)
    {
        SendBodyTransform(Item);
    }
}

void UPrimitiveComponent::SendBodyTransform(int32 Item)
{
    FWorldCollision* Collision = CollisionOf(*this);
    // An instance can move while no bodies exist; it is then placed when they are made.
    if (!Collision || Item < 0 || Item >= static_cast<int32>(Bodies.size()))
    {
        return;
    }
    FPhysicsScene& Scene = Collision->GetScene();
    const FPhysicsBodyId Body = Bodies[Item];
    if (!Scene.IsValidBody(Body))
    {
        return;
    }
    // Static bodies refuse to move in the scene; a static component that is moved all
    // the same (the dungeon's exploded view makes its floors movable first, the editor
    // places things) takes its body along.
    Scene.SetBodyMobility(Body, EBodyMobility::Movable);
    Scene.MoveBody(Body, GetBodyTransform(Item));
    // Puts back the mobility the component really has, so a static body is movable only for this
    // one move.
    Scene.SetBodyMobility(Body, BodyMobilityOf(*this));
}

bool UPrimitiveComponent::MoveComponentImpl(const FVector& Delta, const FQuat& NewRotation, bool bSweep,
                                            FHitResult* OutHit, ETeleportType Teleport)
{
    const FWorldCollision* Collision = CollisionOf(*this);
    const float DeltaSize = Delta.Size();
    // The distance test also keeps DeltaSize from being zero in the divisions below.
    if (!bSweep || !Collision || !IsRegistered() || !IsQueryCollisionEnabled() ||
        GetCollisionShape().IsNearlyZero() || DeltaSize <= MinMoveDistance)
    {
        return Super::MoveComponentImpl(Delta, NewRotation, false, OutHit, Teleport);
    }
    const FVector Start = GetComponentLocation();
    const FVector End = Start + Delta;
    FVector NewLocation = End;
    FHitResult Hit;
    // The owner is ignored, so a component is not stopped by other parts of its own actor.
    const FCollisionQueryParams Params(FName("MoveComponent"), false, GetOwner());
    // Swept at the current rotation; NewRotation is applied at the end and is not itself swept.
    if (Collision->SweepComponent(Hit, *this, Start, End, GetComponentQuat(), Params))
    {
        // Time is a fraction of the move, so the pull-back is divided by its length: a hit at 0.5
        // of a 10 unit move becomes 0.5 - 0.1 / 10 = 0.49, stopping 4.9 units along. A hit nearer
        // than the pull-back gives 0, never a step backwards.
        Hit.Time = std::max(0.0f, Hit.Time - PullBackDistance / DeltaSize);
        NewLocation = Start + Delta * Hit.Time;
        // A remainder too small to count as a move snaps to the exact start, so repeated pushes
        // against a wall do not creep.
        if ((NewLocation - Start).SizeSquared() <= MinMoveDistance * MinMoveDistance)
        {
            NewLocation = Start;
            Hit.Time = 0.0f;
        }
        Hit.Location = NewLocation;
        Hit.Distance = DeltaSize * Hit.Time;
    }
    else
    {
        Hit.TraceStart = Start;
        Hit.TraceEnd = End;
    }
    if (OutHit)
    {
        *OutHit = Hit;
    }
    const FTransform Old = GetComponentTransform();
    SetWorldLocationAndQuatNoSweep(NewLocation, NewRotation);
    // Reports any change, not whether the way was clear: a fully blocked move that still turns the
    // component returns true.
    return !(GetComponentTransform() == Old);
}

// The shapes of the component classes.

void UStaticMeshComponent::GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem) const
{
    // A mesh has a single body, item 0, holding all its boxes, so there is nothing from item 1 on.
    if (FirstItem > 0 || !StaticMesh || StaticMesh->GetBoxes().empty())
    {
        return;
    }
    FPhysicsBodyDesc Desc;
    Desc.Geometry = MeshGeometry(*StaticMesh);
    Desc.Transform = GetComponentTransform();
    OutDescs.push_back(std::move(Desc));
}

void UInstancedStaticMeshComponent::GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem) const
{
    if (!StaticMesh || StaticMesh->GetBoxes().empty())
    {
        return;
    }
    // Built once and copied into each description, as instances differ only in transform.
    const FBodyGeometry Geometry = MeshGeometry(*StaticMesh);
    for (int32 Item = std::max(FirstItem, 0); Item < GetInstanceCount(); ++Item)
    {
        FPhysicsBodyDesc Desc;
        Desc.Geometry = Geometry;
        Desc.Transform = GetBodyTransform(Item);
        OutDescs.push_back(std::move(Desc));
    }
}

FTransform UInstancedStaticMeshComponent::GetBodyTransform(int32 Item) const
{
    // Instance to component, then component to world: with no rotation or scale, an instance at
    // (100, 0, 0) in a component at (0, 50, 0) lands at (100, 50, 0). An index out of range gets
    // the component's own transform.
    return (Item >= 0 && Item < GetInstanceCount()) ? PerInstanceTransforms[Item] * GetComponentTransform()
                                                     : GetComponentTransform();
}

void UInstancedStaticMeshComponent::OnInstancesAppended(int32 FirstIndex)
{
    // Appending works only if the bodies cover exactly the earlier instances. Otherwise, as when
    // none were made yet, all are made again, provided query collision is on.
    if (!GetBodyIds().empty() && static_cast<int32>(GetBodyIds().size()) == FirstIndex)
    {
        AddBodies(FirstIndex);
    }
    else
    {
        RecreatePhysicsState();
    }
    UpdateNavigationData();
}

void UInstancedStaticMeshComponent::OnInstanceMoved(int32 Index)
{
    SendBodyTransform(Index);
    UpdateNavigationData();
}

void UInstancedStaticMeshComponent::OnInstancesReplaced()
{
    // Removing an instance shifts the indices after it, and each body was added with its index, so
    // none can be kept.
    RecreatePhysicsState();
    UpdateNavigationData();
}

void USphereComponent::GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem) const
{
    if (FirstItem == 0 && SphereRadius > 0.0f)
    {
        FPhysicsBodyDesc Desc;
        // The unscaled radius, unlike in GetCollisionShape: the scale reaches the body through the
        // transform.
        Desc.Geometry = FBodyGeometry::Sphere(SphereRadius);
        Desc.Transform = GetComponentTransform();
        OutDescs.push_back(std::move(Desc));
    }
}

void UBoxComponent::GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem) const
{
    // One flat axis is enough for the box to have no body.
    if (FirstItem == 0 && BoxExtent.X > 0.0f && BoxExtent.Y > 0.0f && BoxExtent.Z > 0.0f)
    {
        FPhysicsBodyDesc Desc;
        Desc.Geometry = FBodyGeometry::Box(BoxExtent);
        Desc.Transform = GetComponentTransform();
        OutDescs.push_back(std::move(Desc));
    }
}

void UCapsuleComponent::GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem) const
{
    // The half height is at least the radius, so testing the radius covers both.
    if (FirstItem == 0 && CapsuleRadius > 0.0f)
    {
        FPhysicsBodyDesc Desc;
        Desc.Geometry = FBodyGeometry::Capsule(CapsuleRadius, CapsuleHalfHeight);
        Desc.Transform = GetComponentTransform();
        OutDescs.push_back(std::move(Desc));
    }
}

// Navigation.

bool UPrimitiveComponent::IsNavigationRelevant() const
{
    // IsCollisionEnabled is wider than the query test, so a PhysicsOnly component can count here.
    // Blocking either pawns or vehicles is enough.
    return CanEverAffectNavigation() && IsRegistered() && IsCollisionEnabled() &&
           (GetCollisionResponseToChannel(ECC_Pawn) == ECR_Block ||
            GetCollisionResponseToChannel(ECC_Vehicle) == ECR_Block);
}

void UPrimitiveComponent::GetNavigationGeometry(std::vector<FNavGeometry>& OutGeometry) const
{
    const FBox Local = CalcLocalBounds();
    if (!Local.bIsValid)
    {
        return;
    }
    FNavGeometry Geometry;
    // The local box is placed by the full transform, so it turns with the component and is not
    // widened to the world axes.
    Geometry.AddBox(FTransform(Local.GetCenter()) * GetComponentTransform(), Local.GetExtent());
    OutGeometry.push_back(std::move(Geometry));
}

void UStaticMeshComponent::GetNavigationGeometry(std::vector<FNavGeometry>& OutGeometry) const
{
    if (!StaticMesh || StaticMesh->GetBoxes().empty())
    {
        return;
    }
    FNavGeometry Geometry;
    AddMeshBoxes(Geometry, *StaticMesh, GetComponentTransform());
    OutGeometry.push_back(std::move(Geometry));
}

void UInstancedStaticMeshComponent::GetNavigationGeometry(std::vector<FNavGeometry>& OutGeometry) const
{
    if (!StaticMesh || StaticMesh->GetBoxes().empty())
    {
        return;
    }
    // One entry per instance: adding or moving an instance changes only its own tiles.
    for (int32 Item = 0; Item < GetInstanceCount(); ++Item)
    {
        FNavGeometry Geometry;
        // The same transform the instance's body gets, so navigation and collision agree on where
        // it stands.
        AddMeshBoxes(Geometry, *StaticMesh, GetBodyTransform(Item));
        OutGeometry.push_back(std::move(Geometry));
    }
}

// Does not test IsNavigationRelevant: the call must also go out when a component stops being
// relevant, or the navigation system would not hear of it.
void UPrimitiveComponent::UpdateNavigationData()
{
    if (!CanEverAffectNavigation())
    {
        return;
    }
    UWorld* World = GetWorld();
    // While the world is torn down its components' changes are not passed on.
    if (!World || World->IsTearingDown())
    {
        return;
    }
    if (UNavigationSystemV1* Navigation = Cast<UNavigationSystemV1>(World->GetNavigationSystem()))
    {
        Navigation->UpdateComponentInNavOctree(*this);
    }
}
