#pragma once

// Components with a shape: what the renderer draws, the collision scene collides with
// and navigation builds on.
//
// Collision: a registered component with a shape has bodies in its world's collision
// scene (WorldCollision.h): one for a mesh (its boxes) or a shape component, one per
// instance for an instancer. They are made the first time the component's collision
// is on, follow its moves, profile and enabled state (its own and its actor's), and go
// when it unregisters. A body is on for queries with QueryOnly or QueryAndPhysics; there
// are no dynamics, so PhysicsOnly collides with nothing. Visibility never changes
// collision: hidden things still block (whoever hides something that must stop
// colliding switches its collision off).
//
// Overlap events: when two components that both generate overlap events start or stop
// interpenetrating (each overlapping or blocking the other's object type), both raise
// OnComponentBeginOverlap / OnComponentEndOverlap, at the world's next overlap update
// (the start of its tick and after each tick group).
//
// Navigation: a registered component that can affect navigation, has collision on and
// blocks pawns gives its boxes to the world's navigation system (NavigationSystem.h),
// which rebuilds the tiles its changes touch.

#include "Core/Color.h"
#include "Object/Delegate.h"
#include "World/CollisionQueryParams.h"
#include "World/SceneComponent.h"
#include "World/StaticMesh.h"

#include <vector>

class APawn;
class UPrimitiveComponent;
struct FNavGeometry;
struct FPhysicsBodyDesc;

// Whether a character may step up onto a component.
enum ECanBeCharacterBase : uint8
{
    ECB_No,
    ECB_Yes,
    ECB_Owner, // as the owning actor decides (the owner's root answers)
};

using FComponentBeginOverlapSignature =
    TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*, int32, bool, const FHitResult&>;
using FComponentEndOverlapSignature = TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*, int32>;

class UPrimitiveComponent : public USceneComponent
{
    QUARN_CLASS(UPrimitiveComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<UPrimitiveComponent>& Builder);

    UPrimitiveComponent();

    // Collision settings. Profiles known here (FindCollisionProfile, WorldCollision.h):
    // "NoCollision", "BlockAll", "BlockAllDynamic", "OverlapAll", "OverlapAllDynamic",
    // "Pawn", "Trigger", "CharacterMesh"; setting one of them by name also sets the
    // enabled state it implies. Any other name blocks like "BlockAllDynamic" and keeps
    // the enabled state as it is.
    FName CollisionProfileName = FName("BlockAllDynamic");
    ECollisionEnabled::Type CollisionEnabled = ECollisionEnabled::QueryAndPhysics;
    bool bGenerateOverlapEvents = true;
    bool CastShadow = true;
    ECanBeCharacterBase CanCharacterStepUpOn = ECB_Yes;
    std::vector<UMaterialInterface*> OverrideMaterials;

    // Raised at the world's overlap updates (see the note at the top).
    FComponentBeginOverlapSignature OnComponentBeginOverlap;
    FComponentEndOverlapSignature OnComponentEndOverlap;

    void SetCollisionProfileName(FName ProfileName);
    FName GetCollisionProfileName() const { return CollisionProfileName; }
    void SetCollisionEnabled(ECollisionEnabled::Type NewType);
    // The component's own setting, off while its actor's collision is off (and for the
    // "NoCollision" profile).
    ECollisionEnabled::Type GetCollisionEnabled() const;
    bool IsCollisionEnabled() const { return GetCollisionEnabled() != ECollisionEnabled::NoCollision; }
    // On for traces, sweeps and overlaps.
    bool IsQueryCollisionEnabled() const;
    void SetGenerateOverlapEvents(bool bGenerate);
    bool GetGenerateOverlapEvents() const { return bGenerateOverlapEvents; }
    void SetCastShadow(bool bNewCastShadow) { CastShadow = bNewCastShadow; }
    // The object type of the profile, and the profile's response to a channel.
    ECollisionChannel GetCollisionObjectType() const;
    ECollisionResponse GetCollisionResponseToChannel(ECollisionChannel Channel) const;
    // Whether a character may step up onto this component (ECB_Owner asks the owner's
    // root component; a pawn's own components never count as a step for pawns).
    bool CanCharacterStepUp(const APawn* Pawn) const;

    // The query shape of the component at its world scale, grown by Inflation: sphere,
    // box or capsule for shape components, a line (no shape) for the others. Sweeps of
    // the component's moves use it.
    virtual FCollisionShape GetCollisionShape(float Inflation = 0.0f) const;

    // Overlaps as of the world's last overlap update, in body order, each component
    // (and actor) once. The class filter keeps actors of that class or a child.
    void GetOverlappingComponents(std::vector<UPrimitiveComponent*>& OutComponents) const;
    void GetOverlappingActors(std::vector<AActor*>& OutActors, const UClass* ClassFilter = nullptr) const;

    // The component's bodies in the collision scene (one per instance for instancers;
    // empty while none were made).
    const std::vector<FPhysicsBodyId>& GetBodyIds() const { return Bodies; }
    // Makes the bodies again from the current shape (after a mesh or size change).
    void RecreatePhysicsState();
    // The owner switched its collision on or off.
    void OnActorEnableCollisionChanged();

    // Navigation: whether the component's geometry belongs in the navigation mesh now,
    // the triangles it gives (world space; one entry per body: a mesh's boxes, else the
    // local bounds box, so spheres and capsules count as their boxes), and telling the
    // world's navigation system that they changed.
    bool IsNavigationRelevant() const;
    virtual void GetNavigationGeometry(std::vector<FNavGeometry>& OutGeometry) const;
    void UpdateNavigationData();

    // Materials: an override per slot, else the slot's material of the shape's asset.
    virtual int32 GetNumMaterials() const;
    virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const;
    void SetMaterial(int32 ElementIndex, UMaterialInterface* Material);
    // A dynamic instance of the slot's material (Source when given), set on the slot.
    UMaterialInstanceDynamic* CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* Source = nullptr,
                                                            FName OptionalName = FName());

protected:
    void OnRegister() override;
    void OnUnregister() override;
    void OnUpdateTransform() override;
    bool MoveComponentImpl(const FVector& Delta, const FQuat& NewRotation, bool bSweep, FHitResult* OutHit,
                           ETeleportType Teleport) override;

    // The bodies the component is made of, from Item FirstItem on: geometry and world
    // transform of each (profile and flags are filled in by the caller). None by default.
    virtual void GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem = 0) const;
    // The world transform of body Item.
    virtual FTransform GetBodyTransform(int32 Item) const;

    // The collision state follows the component: bodies made, placed, switched.
    void CreatePhysicsState();
    void DestroyPhysicsState();
    void AddBodies(int32 FirstItem);
    void UpdateBodySettings();
    void SendPhysicsTransform();
    void SendBodyTransform(int32 Item);

private:
    std::vector<FPhysicsBodyId> Bodies;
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
    void GetNavigationGeometry(std::vector<FNavGeometry>& OutGeometry) const override;

protected:
    void GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem = 0) const override;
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
    void GetNavigationGeometry(std::vector<FNavGeometry>& OutGeometry) const override;

protected:
    virtual void OnInstancesChanged() {}
    void GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem = 0) const override;
    FTransform GetBodyTransform(int32 Item) const override;

    // Collision and navigation follow the instances: appended ones get bodies, a moved
    // one moves its body, anything else makes them all again.
    void OnInstancesAppended(int32 FirstIndex);
    void OnInstanceMoved(int32 Index);
    void OnInstancesReplaced();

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

    // bUpdateOverlaps is accepted for the engine's signature: overlaps always follow at
    // the next overlap update.
    void SetSphereRadius(float Radius, bool bUpdateOverlaps = true);
    float GetUnscaledSphereRadius() const { return SphereRadius; }
    // Scaled by the smallest axis of the world scale.
    float GetScaledSphereRadius() const;
    FBox CalcLocalBounds() const override;
    FCollisionShape GetCollisionShape(float Inflation = 0.0f) const override;

protected:
    void GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem = 0) const override;
};

class UBoxComponent : public UShapeComponent
{
    QUARN_CLASS(UBoxComponent, UShapeComponent)
public:
    static void RegisterReflection(TClassBuilder<UBoxComponent>& Builder);

    FVector BoxExtent = FVector(32.0f, 32.0f, 32.0f);

    void SetBoxExtent(const FVector& Extent, bool bUpdateOverlaps = true);
    FVector GetUnscaledBoxExtent() const { return BoxExtent; }
    FVector GetScaledBoxExtent() const;
    FBox CalcLocalBounds() const override;
    FCollisionShape GetCollisionShape(float Inflation = 0.0f) const override;

protected:
    void GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem = 0) const override;
};

// Upright capsule: HalfHeight from the centre to the tip of a cap (at least the radius).
class UCapsuleComponent : public UShapeComponent
{
    QUARN_CLASS(UCapsuleComponent, UShapeComponent)
public:
    static void RegisterReflection(TClassBuilder<UCapsuleComponent>& Builder);

    float CapsuleHalfHeight = 44.0f;
    float CapsuleRadius = 22.0f;

    void SetCapsuleSize(float Radius, float HalfHeight, bool bUpdateOverlaps = true);
    void InitCapsuleSize(float Radius, float HalfHeight) { SetCapsuleSize(Radius, HalfHeight); }
    void SetCapsuleRadius(float Radius) { SetCapsuleSize(Radius, CapsuleHalfHeight); }
    void SetCapsuleHalfHeight(float HalfHeight) { SetCapsuleSize(CapsuleRadius, HalfHeight); }
    float GetUnscaledCapsuleHalfHeight() const { return CapsuleHalfHeight; }
    float GetUnscaledCapsuleRadius() const { return CapsuleRadius; }
    // Radius by the smaller horizontal scale, half height by the vertical scale.
    float GetScaledCapsuleHalfHeight() const;
    float GetScaledCapsuleRadius() const;
    FBox CalcLocalBounds() const override;
    FCollisionShape GetCollisionShape(float Inflation = 0.0f) const override;

protected:
    void GetBodyDescs(std::vector<FPhysicsBodyDesc>& OutDescs, int32 FirstItem = 0) const override;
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

// A skinned mesh: its asset, bounds and animated pose. With a mesh that has bones the
// component runs an animation instance (World/Animation.h): the class AnimClass in
// AnimationBlueprint mode, a single-node instance in AnimationSingleNode mode, made when
// the component registers or gets a new mesh. Each tick updates the instance and
// refreshes the bone transforms; sockets (the mesh's, or any bone by name) then give
// attached children their places. Without bones the pose is empty and every socket is
// the component itself.
namespace EAnimationMode
{
enum Type : uint8
{
    AnimationBlueprint,
    AnimationSingleNode,
};
}

// When the pose is ticked. Nothing here tracks what was drawn, so every option ticks
// the pose and refreshes the bones each frame; the choice is kept for who asks.
enum class EVisibilityBasedAnimTickOption : uint8
{
    AlwaysTickPoseAndRefreshBones,
    AlwaysTickPose,
    OnlyTickMontagesWhenNotRendered,
    OnlyTickPoseWhenRendered,
};

class UAnimInstance;
class UAnimSingleNodeInstance;
class UAnimationAsset;

class USkeletalMeshComponent : public UPrimitiveComponent
{
    QUARN_CLASS(USkeletalMeshComponent, UPrimitiveComponent)
public:
    static void RegisterReflection(TClassBuilder<USkeletalMeshComponent>& Builder);

    USkeletalMeshComponent();

    USkeletalMesh* SkeletalMesh = nullptr;
    EAnimationMode::Type AnimationMode = EAnimationMode::AnimationBlueprint;
    // A UAnimInstance class for AnimationBlueprint mode (none: no instance).
    UClass* AnimClass = nullptr;
    EVisibilityBasedAnimTickOption VisibilityBasedAnimTickOption =
        EVisibilityBasedAnimTickOption::AlwaysTickPose;
    UAnimInstance* AnimScriptInstance = nullptr;

    // With bReinitPose the instance is made afresh for the new mesh and the pose reset.
    void SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose = true);
    USkeletalMesh* GetSkeletalMesh() const { return SkeletalMesh; }
    void SetAnimationMode(EAnimationMode::Type NewMode);
    EAnimationMode::Type GetAnimationMode() const { return AnimationMode; }
    void SetAnimInstanceClass(UClass* NewClass);
    UAnimInstance* GetAnimInstance() const { return AnimScriptInstance; }
    // The instance in single-node mode (none otherwise).
    UAnimSingleNodeInstance* GetSingleNodeInstance() const;
    // Single-node mode with Asset playing from its start.
    void PlayAnimation(UAnimationAsset* Asset, bool bLooping);

    // (Re)makes the instance for the current mode, class and mesh (once registered)
    // and poses the bones from it; without bForceReinit a live instance is kept.
    void InitAnim(bool bForceReinit);
    // A tick is these two: the instance's update (game logic, then its proxy's), and
    // the pose evaluated into the bone transforms, which moves socket children.
    void TickAnimation(float DeltaSeconds);
    void RefreshBoneTransforms();

    int32 GetNumBones() const;
    int32 GetBoneIndex(const FName& BoneName) const;
    FName GetBoneName(int32 BoneIndex) const;
    const std::vector<FTransform>& GetBoneSpaceTransforms() const { return BoneSpaceTransforms; }
    const std::vector<FTransform>& GetComponentSpaceTransforms() const { return ComponentSpaceTransforms; }
    // A bone in world space (the component's transform for an unknown index).
    FTransform GetBoneTransform(int32 BoneIndex) const;
    bool DoesSocketExist(const FName& InSocketName) const;
    // A mesh socket, else a bone of that name, in world space; else the component's.
    FTransform GetSocketTransform(FName InSocketName) const override;
    FVector GetSocketLocation(const FName& InSocketName) const { return GetSocketTransform(InSocketName).GetLocation(); }

    FBox CalcLocalBounds() const override;
    int32 GetNumMaterials() const override;
    UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
    void TickComponent(float DeltaTime) override;

protected:
    void OnRegister() override;

private:
    // Local and component-space bone transforms of the last refresh.
    std::vector<FTransform> BoneSpaceTransforms;
    std::vector<FTransform> ComponentSpaceTransforms;
};
