/*
 * Keeps the settings, sizes, materials, instance lists and debug lines of the drawable and
 * collidable components, and derives bounds from them. Setters that affect collision write their
 * fields first and then call the body and navigation updates, which work from the state just
 * stored. Material lookup runs from a slot's override to the mesh asset, and null from the base
 * lookup is the signal to fall through. Instance edits pass through two hooks in a fixed order:
 * the general change hook, where the hierarchical class refreshes its tree, then the one that
 * brings bodies into line.
 */
#include "World/PrimitiveComponent.h"

#include "Core/MathUtility.h"
#include "World/Actor.h"
#include "World/Animation.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>

// These lines pair one for one with the QUARN_CLASS declarations in the header.
QUARN_IMPLEMENT_CLASS(UPrimitiveComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UStaticMeshComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UInstancedStaticMeshComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UHierarchicalInstancedStaticMeshComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UShapeComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(USphereComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UBoxComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UCapsuleComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(ULineBatchComponent, "EngineWorld");
QUARN_IMPLEMENT_CLASS(USkeletalMeshComponent, "EngineWorld");

void UPrimitiveComponent::RegisterReflection(TClassBuilder<UPrimitiveComponent>& Builder)
{
    Builder.Property("CollisionProfileName", &UPrimitiveComponent::CollisionProfileName, CPF_Edit);
    Builder.Property("CollisionEnabled", &UPrimitiveComponent::CollisionEnabled, CPF_Edit);
    Builder.Property("bGenerateOverlapEvents", &UPrimitiveComponent::bGenerateOverlapEvents, CPF_Edit);
    Builder.Property("CastShadow", &UPrimitiveComponent::CastShadow, CPF_Edit);
    Builder.Property("OverrideMaterials", &UPrimitiveComponent::OverrideMaterials, CPF_Edit);
}

UPrimitiveComponent::UPrimitiveComponent()
{
    bCanEverAffectNavigation = true;
}

// Applies the enabled state a known name implies, then stores the name. An unlisted name matches
// no row, so the previous CollisionEnabled survives: going from "Trigger" to a custom name leaves
// QueryOnly in force. Naming the current profile again still resets the enabled state to the
// table's value, since there is no early return.
void UPrimitiveComponent::SetCollisionProfileName(FName ProfileName)
{
    struct FProfile
    {
        const char* Name;
        ECollisionEnabled::Type Enabled;
    };
    static const FProfile Profiles[] = {
        {"NoCollision", ECollisionEnabled::NoCollision},
        {"BlockAll", ECollisionEnabled::QueryAndPhysics},
        {"BlockAllDynamic", ECollisionEnabled::QueryAndPhysics},
        {"OverlapAll", ECollisionEnabled::QueryOnly},
        {"OverlapAllDynamic", ECollisionEnabled::QueryOnly},
        {"Pawn", ECollisionEnabled::QueryAndPhysics},
        {"Trigger", ECollisionEnabled::QueryOnly},
        {"CharacterMesh", ECollisionEnabled::QueryOnly},
    };
    for (const FProfile& Profile : Profiles)
    {
        if (ProfileName == FName(Profile.Name))
        {
            CollisionEnabled = Profile.Enabled;
        }
    }
    // The move has to come after the loop, which compares against ProfileName. Both fields are set
    // before the body and navigation updates so that these see the new pair together.
    CollisionProfileName = std::move(ProfileName);
    UpdateBodySettings();
    UpdateNavigationData();
}

void UPrimitiveComponent::SetCollisionEnabled(ECollisionEnabled::Type NewType)
{
    // Compares the component's own setting, not the effective one from GetCollisionEnabled, so a
    // change made while the actor's collision is off is still stored and takes effect later.
    if (CollisionEnabled == NewType)
    {
        return;
    }
    CollisionEnabled = NewType;
    UpdateBodySettings();
    UpdateNavigationData();
}

// Gives the effective state by layering two vetoes over the stored setting, which is left
// untouched. With the "NoCollision" profile, SetCollisionEnabled(QueryOnly) stores QueryOnly, yet
// this keeps answering NoCollision until the profile changes. Without an owner only the profile
// can veto.
ECollisionEnabled::Type UPrimitiveComponent::GetCollisionEnabled() const
{
    const AActor* Owner = GetOwner();
    if ((Owner && !Owner->GetActorEnableCollision()) || CollisionProfileName == FName("NoCollision"))
    {
        return ECollisionEnabled::NoCollision;
    }
    return CollisionEnabled;
}

int32 UPrimitiveComponent::GetNumMaterials() const
{
    return static_cast<int32>(OverrideMaterials.size());
}

// Null means either an index out of range or a slot with no override; the mesh classes treat both
// alike and ask their asset next.
UMaterialInterface* UPrimitiveComponent::GetMaterial(int32 ElementIndex) const
{
    return (ElementIndex >= 0 && ElementIndex < static_cast<int32>(OverrideMaterials.size()))
               ? OverrideMaterials[ElementIndex]
               : nullptr;
}

void UPrimitiveComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material)
{
    // Slots are few; an absurd index is ignored rather than grown into.
    if (ElementIndex < 0 || ElementIndex >= 256)
    {
        return;
    }
    // Slots skipped over are filled with null so they still show the asset's material: setting
    // slot 3 on an empty list makes four entries, of which 0 to 2 are null. Passing a null
    // Material clears an override but does not shrink the list.
    if (ElementIndex >= static_cast<int32>(OverrideMaterials.size()))
    {
        OverrideMaterials.resize(ElementIndex + 1, nullptr);
    }
    OverrideMaterials[ElementIndex] = Material;
}

UMaterialInstanceDynamic* UPrimitiveComponent::CreateDynamicMaterialInstance(int32 ElementIndex,
                                                                             UMaterialInterface* Source,
                                                                             FName OptionalName)
{
    // Same range as SetMaterial, checked before anything is created; otherwise an instance could
    // be made and returned without ever reaching its slot.
    if (ElementIndex < 0 || ElementIndex >= 256)
    {
        return nullptr;
    }
    // GetMaterial is virtual, so without a Source a mesh component's asset material can serve as
    // the parent even when the slot has no override.
    UMaterialInterface* Parent = Source ? Source : GetMaterial(ElementIndex);
    // Repeated calls without a Source hand back the instance already on the slot instead of
    // stacking one on another, and OptionalName is then ignored. An explicit Source always gets a
    // new instance, even if it is dynamic itself.
    if (UMaterialInstanceDynamic* Existing = Cast<UMaterialInstanceDynamic>(Parent); Existing && !Source)
    {
        return Existing;
    }
    UMaterialInstanceDynamic* Instance = UMaterialInstanceDynamic::Create(Parent, this, std::move(OptionalName));
    SetMaterial(ElementIndex, Instance);
    return Instance;
}

void UStaticMeshComponent::RegisterReflection(TClassBuilder<UStaticMeshComponent>& Builder)
{
    Builder.Property("StaticMesh", &UStaticMeshComponent::StaticMesh, CPF_Edit);
}

// Returns false when the mesh is already set, which skips remaking the bodies. The new mesh is
// stored first because the bodies are built from the current one.
bool UStaticMeshComponent::SetStaticMesh(UStaticMesh* NewMesh)
{
    if (NewMesh == StaticMesh)
    {
        return false;
    }
    StaticMesh = NewMesh;
    RecreatePhysicsState();
    UpdateNavigationData();
    return true;
}

FBox UStaticMeshComponent::CalcLocalBounds() const
{
    return StaticMesh ? StaticMesh->GetBoundingBox() : FBox();
}

// Takes the larger count, so overrides beyond the mesh's slots are included: a mesh with 2 slots
// and an override at index 4 reports 5.
int32 UStaticMeshComponent::GetNumMaterials() const
{
    return std::max(Super::GetNumMaterials(), StaticMesh ? StaticMesh->GetNumMaterials() : 0);
}

UMaterialInterface* UStaticMeshComponent::GetMaterial(int32 ElementIndex) const
{
    if (UMaterialInterface* Override = Super::GetMaterial(ElementIndex))
    {
        return Override;
    }
    return StaticMesh ? StaticMesh->GetMaterial(ElementIndex) : nullptr;
}

void UInstancedStaticMeshComponent::RegisterReflection(TClassBuilder<UInstancedStaticMeshComponent>& Builder)
{
    Builder.Property("PerInstanceTransforms", &UInstancedStaticMeshComponent::PerInstanceTransforms, CPF_Edit);
}

int32 UInstancedStaticMeshComponent::AddInstance(const FTransform& InstanceTransform, bool bWorldSpace)
{
    // Transforms compose child first, so a world transform becomes local by multiplying with the
    // component's inverse on the right. For an unrotated, unscaled component at X = 100, a world
    // instance at X = 150 is stored as X = 50, and GetInstanceTransform multiplies it back to 150.
    PerInstanceTransforms.push_back(bWorldSpace ? InstanceTransform * GetComponentTransform().Inverse()
                                                : InstanceTransform);
    OnInstancesChanged();
    OnInstancesAppended(GetInstanceCount() - 1);
    return GetInstanceCount() - 1;
}

std::vector<int32> UInstancedStaticMeshComponent::AddInstances(const std::vector<FTransform>& InstanceTransforms,
                                                               bool bShouldReturnIndices, bool bWorldSpace)
{
    std::vector<int32> Indices;
    if (bShouldReturnIndices)
    {
        Indices.reserve(InstanceTransforms.size());
    }
    // The inverse is computed once for the whole batch.
    const FTransform ToLocal = bWorldSpace ? GetComponentTransform().Inverse() : FTransform::Identity;
    // Taken before the loop, as it marks where the new bodies start. With 3 instances present and
    // 2 added, the returned indices are 3 and 4 and the append hook receives 3.
    const int32 FirstIndex = GetInstanceCount();
    PerInstanceTransforms.reserve(PerInstanceTransforms.size() + InstanceTransforms.size());
    for (const FTransform& Transform : InstanceTransforms)
    {
        if (bShouldReturnIndices)
        {
            Indices.push_back(GetInstanceCount());
        }
        PerInstanceTransforms.push_back(bWorldSpace ? Transform * ToLocal : Transform);
    }
    // The hooks run once per batch, so the hierarchical class rebuilds its tree once however many
    // instances arrive, and not at all for an empty list.
    if (!InstanceTransforms.empty())
    {
        OnInstancesChanged();
        OnInstancesAppended(FirstIndex);
    }
    return Indices;
}

bool UInstancedStaticMeshComponent::UpdateInstanceTransform(int32 InstanceIndex, const FTransform& NewTransform,
                                                            bool bWorldSpace)
{
    if (InstanceIndex < 0 || InstanceIndex >= GetInstanceCount())
    {
        return false;
    }
    PerInstanceTransforms[InstanceIndex] =
        bWorldSpace ? NewTransform * GetComponentTransform().Inverse() : NewTransform;
    OnInstancesChanged();
    OnInstanceMoved(InstanceIndex);
    return true;
}

bool UInstancedStaticMeshComponent::RemoveInstance(int32 InstanceIndex)
{
    if (InstanceIndex < 0 || InstanceIndex >= GetInstanceCount())
    {
        return false;
    }
    // Later instances shift down by one: removing index 1 of 4 turns old 2 and 3 into 1 and 2.
    // Indices held by callers go stale, and bodies, which are matched to instances by index, are
    // all remade rather than one being dropped.
    PerInstanceTransforms.erase(PerInstanceTransforms.begin() + InstanceIndex);
    OnInstancesChanged();
    OnInstancesReplaced();
    return true;
}

void UInstancedStaticMeshComponent::ClearInstances()
{
    PerInstanceTransforms.clear();
    OnInstancesChanged();
    OnInstancesReplaced();
}

// On a bad index OutTransform is left as the caller passed it, so check the result before using
// it.
bool UInstancedStaticMeshComponent::GetInstanceTransform(int32 InstanceIndex, FTransform& OutTransform,
                                                         bool bWorldSpace) const
{
    if (InstanceIndex < 0 || InstanceIndex >= GetInstanceCount())
    {
        return false;
    }
    OutTransform = bWorldSpace ? PerInstanceTransforms[InstanceIndex] * GetComponentTransform()
                               : PerInstanceTransforms[InstanceIndex];
    return true;
}

// Joins the mesh's box as placed by each instance, all in the component's frame. Without a valid
// mesh box, or with no instances, the result is an empty box.
FBox UInstancedStaticMeshComponent::CalcLocalBounds() const
{
    const FBox MeshBounds = Super::CalcLocalBounds();
    FBox Out;
    if (!MeshBounds.bIsValid)
    {
        return Out;
    }
    for (const FTransform& Transform : PerInstanceTransforms)
    {
        Out += MeshBounds.TransformBy(Transform);
    }
    return Out;
}

void UHierarchicalInstancedStaticMeshComponent::RegisterReflection(
    TClassBuilder<UHierarchicalInstancedStaticMeshComponent>& Builder)
{
    Builder.Property("bAutoRebuildTreeOnInstanceChanges",
                     &UHierarchicalInstancedStaticMeshComponent::bAutoRebuildTreeOnInstanceChanges, CPF_Edit);
}

void UHierarchicalInstancedStaticMeshComponent::OnInstancesChanged()
{
    // Must be set before the build call, which does nothing on a current tree when not forced.
    // With automatic rebuilding off, the flag stays up until someone calls BuildTreeIfOutdated.
    bTreeOutdated = true;
    if (bAutoRebuildTreeOnInstanceChanges)
    {
        BuildTreeIfOutdated(false, false);
    }
}

// Runs at once whatever bAsync says. A forced call counts as a build even when the tree was
// current.
bool UHierarchicalInstancedStaticMeshComponent::BuildTreeIfOutdated(bool bAsync, bool bForceUpdate)
{
    (void)bAsync;
    if (!bTreeOutdated && !bForceUpdate)
    {
        return false;
    }
    bTreeOutdated = false;
    ++TreeBuildCount;
    return true;
}

void UShapeComponent::RegisterReflection(TClassBuilder<UShapeComponent>& Builder)
{
    Builder.Property("ShapeColor", &UShapeComponent::ShapeColor, CPF_Edit);
}

void USphereComponent::RegisterReflection(TClassBuilder<USphereComponent>& Builder)
{
    Builder.Property("SphereRadius", &USphereComponent::SphereRadius, CPF_Edit);
}

namespace
{
// Absolute values keep mirrored (negative) scales from giving a negative size. A scale of (2,
// -0.5, 3) yields 0.5, so a sphere of radius 32 scales to 16.
float MinAbsAxis(const FVector& V)
{
    return std::min({std::fabs(V.X), std::fabs(V.Y), std::fabs(V.Z)});
}
} // namespace

float USphereComponent::GetScaledSphereRadius() const
{
    return SphereRadius * MinAbsAxis(GetComponentScale());
}

// Uses the unscaled radius because these bounds are in the component's own frame; the same holds
// for the box and capsule bounds below.
FBox USphereComponent::CalcLocalBounds() const
{
    return FBox::BuildAABB(FVector::ZeroVector, FVector(SphereRadius, SphereRadius, SphereRadius));
}

void UBoxComponent::RegisterReflection(TClassBuilder<UBoxComponent>& Builder)
{
    Builder.Property("BoxExtent", &UBoxComponent::BoxExtent, CPF_Edit);
}

FVector UBoxComponent::GetScaledBoxExtent() const
{
    const FVector Scale = GetComponentScale();
    // Each axis scales on its own: extent (32, 32, 32) at scale (-2, 1, 0.5) gives (64, 32, 16).
    return FVector(BoxExtent.X * std::fabs(Scale.X), BoxExtent.Y * std::fabs(Scale.Y), BoxExtent.Z * std::fabs(Scale.Z));
}

FBox UBoxComponent::CalcLocalBounds() const
{
    return FBox::BuildAABB(FVector::ZeroVector, BoxExtent);
}

void UCapsuleComponent::RegisterReflection(TClassBuilder<UCapsuleComponent>& Builder)
{
    Builder.Property("CapsuleHalfHeight", &UCapsuleComponent::CapsuleHalfHeight, CPF_Edit);
    Builder.Property("CapsuleRadius", &UCapsuleComponent::CapsuleRadius, CPF_Edit);
}

void UCapsuleComponent::SetCapsuleSize(float Radius, float HalfHeight, bool)
{
    // The radius is clamped first because the half height is then raised to at least that value.
    // Radius 50 with half height 44 stores 50 and 50, and a later SetCapsuleRadius(22) keeps the
    // half height at 50, since the raised value is what was stored.
    CapsuleRadius = std::max(0.0f, Radius);
    CapsuleHalfHeight = std::max(CapsuleRadius, HalfHeight);
    RecreatePhysicsState();
    UpdateNavigationData();
}

void USphereComponent::SetSphereRadius(float Radius, bool)
{
    SphereRadius = Radius;
    RecreatePhysicsState();
    UpdateNavigationData();
}

void UBoxComponent::SetBoxExtent(const FVector& Extent, bool)
{
    BoxExtent = Extent;
    RecreatePhysicsState();
    UpdateNavigationData();
}

float UCapsuleComponent::GetScaledCapsuleHalfHeight() const
{
    return CapsuleHalfHeight * std::fabs(GetComponentScale().Z);
}

float UCapsuleComponent::GetScaledCapsuleRadius() const
{
    const FVector Scale = GetComponentScale();
    // X and Y only, as Z belongs to the half height. At scale (2, 0.5, 1.5) the default capsule
    // has radius 11 and half height 66.
    return CapsuleRadius * std::min(std::fabs(Scale.X), std::fabs(Scale.Y));
}

FBox UCapsuleComponent::CalcLocalBounds() const
{
    return FBox::BuildAABB(FVector::ZeroVector, FVector(CapsuleRadius, CapsuleRadius, CapsuleHalfHeight));
}

ULineBatchComponent::ULineBatchComponent()
{
    // Ticking is what expires timed lines. The settings below replace the base class's defaults by
    // direct assignment, so no body or navigation update is triggered during construction.
    PrimaryComponentTick.bCanEverTick = true;
    bCanEverAffectNavigation = false;
    CollisionEnabled = ECollisionEnabled::NoCollision;
    CollisionProfileName = FName("NoCollision");
}

void ULineBatchComponent::DrawLine(const FVector& Start, const FVector& End, const FLinearColor& Color,
                                   uint8 DepthPriority, float Thickness, float LifeTime)
{
    // The values follow the member order of FBatchedLine, not the parameter order; reordering that
    // struct means changing this list too.
    BatchedLines.push_back({Start, End, Color, Thickness, LifeTime, DepthPriority});
}

void ULineBatchComponent::DrawLines(const std::vector<FBatchedLine>& Lines)
{
    BatchedLines.insert(BatchedLines.end(), Lines.begin(), Lines.end());
}

void ULineBatchComponent::Flush()
{
    BatchedLines.clear();
}

void ULineBatchComponent::TickComponent(float DeltaTime)
{
    Super::TickComponent(DeltaTime);
    std::erase_if(BatchedLines,
                  [DeltaTime](FBatchedLine& Line)
                  {
                      // Zero or less marks a line that stays until Flush. A timed line cannot slip
                      // into this case, because it is removed in the same pass that brings it to
                      // zero. With 0.05 seconds left and ticks of 0.02 it falls to 0.03, then
                      // 0.01, and goes on the third tick.
                      if (Line.RemainingLifeTime <= 0.0f)
                      {
                          return false;
                      }
                      Line.RemainingLifeTime -= DeltaTime;
                      return Line.RemainingLifeTime <= 0.0f;
                  });
}

FBox ULineBatchComponent::CalcLocalBounds() const
{
    // The lines are in world space: their box is brought into the component's frame.
    FBox World;
    for (const FBatchedLine& Line : BatchedLines)
    {
        World += Line.Start;
        World += Line.End;
    }
    // With no lines there is nothing to transform, so an empty box is returned. Line thickness
    // does not widen the bounds.
    return World.bIsValid ? World.TransformBy(GetComponentTransform().Inverse()) : FBox();
}

void USkeletalMeshComponent::RegisterReflection(TClassBuilder<USkeletalMeshComponent>& Builder)
{
    Builder.Property("SkeletalMesh", &USkeletalMeshComponent::SkeletalMesh, CPF_Edit);
    Builder.Property("AnimScriptInstance", &USkeletalMeshComponent::AnimScriptInstance, CPF_Transient);
}

// These are the asset's fixed bounds; the current pose does not change them.
FBox USkeletalMeshComponent::CalcLocalBounds() const
{
    return SkeletalMesh ? SkeletalMesh->Bounds : FBox();
}

int32 USkeletalMeshComponent::GetNumMaterials() const
{
    return std::max(Super::GetNumMaterials(), SkeletalMesh ? static_cast<int32>(SkeletalMesh->Materials.size()) : 0);
}

UMaterialInterface* USkeletalMeshComponent::GetMaterial(int32 ElementIndex) const
{
    if (UMaterialInterface* Override = Super::GetMaterial(ElementIndex))
    {
        return Override;
    }
    // The asset's array is indexed directly here, so the range check is needed: GetNumMaterials
    // may be larger than this array when overrides reach past it.
    if (SkeletalMesh && ElementIndex >= 0 && ElementIndex < static_cast<int32>(SkeletalMesh->Materials.size()))
    {
        return SkeletalMesh->Materials[ElementIndex].Material;
    }
    return nullptr;
}
