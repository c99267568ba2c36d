#pragma once

// Components with a shape: what the renderer draws, the collision scene collides with
// and navigation builds on. They hold their shapes as data; nothing here collides.

#include "Core/Color.h"
#include "Object/Delegate.h"
#include "World/SceneComponent.h"
#include "World/StaticMesh.h"

#include <vector>

class UPrimitiveComponent;

using FComponentBeginOverlapSignature =
    TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*, int32, bool, const FHitResult&>;
using FComponentEndOverlapSignature = TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*, int32>;

class UPrimitiveComponent : public USceneComponent
{
    QUARN_CLASS(UPrimitiveComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<UPrimitiveComponent>& Builder);

    UPrimitiveComponent();

    // Collision settings, read by the collision scene. Profiles known here: "NoCollision",
    // "BlockAll", "BlockAllDynamic", "OverlapAll", "OverlapAllDynamic", "Pawn",
    // "Trigger"; any other name keeps the enabled state as it is.
    FName CollisionProfileName = FName("BlockAllDynamic");
    ECollisionEnabled::Type CollisionEnabled = ECollisionEnabled::QueryAndPhysics;
    bool bGenerateOverlapEvents = true;
    bool CastShadow = true;
    std::vector<UMaterialInterface*> OverrideMaterials;

    // Raised by the collision scene on the authority's overlaps.
    FComponentBeginOverlapSignature OnComponentBeginOverlap;
    FComponentEndOverlapSignature OnComponentEndOverlap;

    void SetCollisionProfileName(FName ProfileName);
    FName GetCollisionProfileName() const { return CollisionProfileName; }
    void SetCollisionEnabled(ECollisionEnabled::Type NewType);
    // The component's own setting, off while its actor's collision is off.
    ECollisionEnabled::Type GetCollisionEnabled() const;
    bool IsCollisionEnabled() const { return GetCollisionEnabled() != ECollisionEnabled::NoCollision; }
    void SetGenerateOverlapEvents(bool bGenerate) { bGenerateOverlapEvents = bGenerate; }
    void SetCastShadow(bool bNewCastShadow) { CastShadow = bNewCastShadow; }

    // Materials: an override per slot, else the slot's material of the shape's asset.
    virtual int32 GetNumMaterials() const;
    virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const;
    void SetMaterial(int32 ElementIndex, UMaterialInterface* Material);
    // A dynamic instance of the slot's material (Source when given), set on the slot.
    UMaterialInstanceDynamic* CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* Source = nullptr,
                                                            FName OptionalName = FName());
};

class UStaticMeshComponent : public UPrimitiveComponent
{
    QUARN_CLASS(UStaticMeshComponent, UPrimitiveComponent)
public:
    static void RegisterReflection(TClassBuilder<UStaticMeshComponent>& Builder);

    UStaticMesh* StaticMesh = nullptr;

    bool SetStaticMesh(UStaticMesh* NewMesh);
    UStaticMesh* GetStaticMesh() const { return StaticMesh; }
    FBox CalcLocalBounds() const override;
    int32 GetNumMaterials() const override;
    UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
};

// Many copies of one mesh, each with its transform in the component's frame.
class UInstancedStaticMeshComponent : public UStaticMeshComponent
{
    QUARN_CLASS(UInstancedStaticMeshComponent, UStaticMeshComponent)
public:
    static void RegisterReflection(TClassBuilder<UInstancedStaticMeshComponent>& Builder);

    // Returns the new instance's index.
    virtual int32 AddInstance(const FTransform& InstanceTransform, bool bWorldSpace = false);
    // Adds the instances in order in one go; their indices when asked for.
    virtual std::vector<int32> AddInstances(const std::vector<FTransform>& InstanceTransforms,
                                            bool bShouldReturnIndices, bool bWorldSpace = false);
    bool UpdateInstanceTransform(int32 InstanceIndex, const FTransform& NewTransform, bool bWorldSpace = false);
    bool RemoveInstance(int32 InstanceIndex);
    virtual void ClearInstances();
    int32 GetInstanceCount() const { return static_cast<int32>(PerInstanceTransforms.size()); }
    bool GetInstanceTransform(int32 InstanceIndex, FTransform& OutTransform, bool bWorldSpace = false) const;
    const std::vector<FTransform>& GetInstanceTransforms() const { return PerInstanceTransforms; }
    FBox CalcLocalBounds() const override;

protected:
    virtual void OnInstancesChanged() {}

    std::vector<FTransform> PerInstanceTransforms;
};

// Instances grouped in a cluster tree for culling. The tree is the renderer's; here it
// is a hook: building it marks it current and counts the builds.
class UHierarchicalInstancedStaticMeshComponent : public UInstancedStaticMeshComponent
{
    QUARN_CLASS(UHierarchicalInstancedStaticMeshComponent, UInstancedStaticMeshComponent)
public:
    static void RegisterReflection(TClassBuilder<UHierarchicalInstancedStaticMeshComponent>& Builder);

    // With it set, every change of the instances rebuilds the tree at once.
    bool bAutoRebuildTreeOnInstanceChanges = true;

    // Rebuilds when the tree is outdated or bForceUpdate is set; true when it built.
    bool BuildTreeIfOutdated(bool bAsync, bool bForceUpdate);
    bool IsTreeFullyBuilt() const { return !bTreeOutdated; }
    int32 GetTreeBuildCount() const { return TreeBuildCount; }

protected:
    void OnInstancesChanged() override;

private:
    bool bTreeOutdated = false;
    int32 TreeBuildCount = 0;
};

class UShapeComponent : public UPrimitiveComponent
{
    QUARN_CLASS(UShapeComponent, UPrimitiveComponent)
public:
    static void RegisterReflection(TClassBuilder<UShapeComponent>& Builder);
    FColor ShapeColor = FColor(223, 149, 157, 255);
};

class USphereComponent : public UShapeComponent
{
    QUARN_CLASS(USphereComponent, UShapeComponent)
public:
    static void RegisterReflection(TClassBuilder<USphereComponent>& Builder);

    float SphereRadius = 32.0f;

    void SetSphereRadius(float Radius) { SphereRadius = Radius; }
    float GetUnscaledSphereRadius() const { return SphereRadius; }
    // Scaled by the smallest axis of the world scale.
    float GetScaledSphereRadius() const;
    FBox CalcLocalBounds() const override;
};

class UBoxComponent : public UShapeComponent
{
    QUARN_CLASS(UBoxComponent, UShapeComponent)
public:
    static void RegisterReflection(TClassBuilder<UBoxComponent>& Builder);

    FVector BoxExtent = FVector(32.0f, 32.0f, 32.0f);

    void SetBoxExtent(const FVector& Extent) { BoxExtent = Extent; }
    FVector GetUnscaledBoxExtent() const { return BoxExtent; }
    FVector GetScaledBoxExtent() const;
    FBox CalcLocalBounds() const override;
};

// Upright capsule: HalfHeight from the centre to the tip of a cap (at least the radius).
class UCapsuleComponent : public UShapeComponent
{
    QUARN_CLASS(UCapsuleComponent, UShapeComponent)
public:
    static void RegisterReflection(TClassBuilder<UCapsuleComponent>& Builder);

    float CapsuleHalfHeight = 44.0f;
    float CapsuleRadius = 22.0f;

    void SetCapsuleSize(float Radius, float HalfHeight);
    void SetCapsuleRadius(float Radius) { SetCapsuleSize(Radius, CapsuleHalfHeight); }
    void SetCapsuleHalfHeight(float HalfHeight) { SetCapsuleSize(CapsuleRadius, HalfHeight); }
    float GetUnscaledCapsuleHalfHeight() const { return CapsuleHalfHeight; }
    float GetUnscaledCapsuleRadius() const { return CapsuleRadius; }
    // Radius by the smaller horizontal scale, half height by the vertical scale.
    float GetScaledCapsuleHalfHeight() const;
    float GetScaledCapsuleRadius() const;
    FBox CalcLocalBounds() const override;
};

// Debug lines in world space. A line with a life time above 0 is removed once that
// many seconds of game time have passed; others stay until Flush.
struct FBatchedLine
{
    FVector Start = FVector::ZeroVector;
    FVector End = FVector::ZeroVector;
    FLinearColor Color = FLinearColor(1, 1, 1, 1);
    float Thickness = 0.0f;
    float RemainingLifeTime = 0.0f;
    uint8 DepthPriority = SDPG_World;
};

class ULineBatchComponent : public UPrimitiveComponent
{
    QUARN_CLASS(ULineBatchComponent, UPrimitiveComponent)
public:
    ULineBatchComponent();

    void DrawLine(const FVector& Start, const FVector& End, const FLinearColor& Color, uint8 DepthPriority,
                  float Thickness = 0.0f, float LifeTime = 0.0f);
    void DrawLines(const std::vector<FBatchedLine>& Lines);
    void Flush();
    const std::vector<FBatchedLine>& GetLines() const { return BatchedLines; }
    void TickComponent(float DeltaTime) override;
    FBox CalcLocalBounds() const override;

private:
    std::vector<FBatchedLine> BatchedLines;
};

// The placeholder of a skinned mesh: its asset and bounds; poses come with animation.
class USkeletalMeshComponent : public UPrimitiveComponent
{
    QUARN_CLASS(USkeletalMeshComponent, UPrimitiveComponent)
public:
    static void RegisterReflection(TClassBuilder<USkeletalMeshComponent>& Builder);

    USkeletalMesh* SkeletalMesh = nullptr;

    void SetSkeletalMesh(USkeletalMesh* NewMesh) { SkeletalMesh = NewMesh; }
    USkeletalMesh* GetSkeletalMesh() const { return SkeletalMesh; }
    FBox CalcLocalBounds() const override;
    int32 GetNumMaterials() const override;
    UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
};
