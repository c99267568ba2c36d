#pragma once

// Skeletal animation: keyframed clips and one-axis blend spaces from content, poses as
// local bone transforms, and animation instances that a skinned mesh component ticks.
//
// Clips (UAnimSequence) key bone rotations and locations, relative to the parent bone,
// at ascending times from 0 to SequenceLength; between keys the rotation is slerped and
// the location interpolated linearly, before the first and after the last key the end
// key holds, and bones without a track keep their reference pose:
//
//     { "Class": "/Script/EngineWorld.AnimSequence", "Properties": {
//         "SequenceLength": 1.0, "RateScale": 1.0,
//         "Tracks": [{"BoneName": "thigh_l", "Times": [0, 0.5, 1],
//                     "Rotations": [{"Pitch": 20}, {"Pitch": -20}, {"Pitch": 20}],
//                     "Locations": []}]
//     } }
//
// Rotations or Locations may be left empty (that channel stays at the reference pose);
// otherwise each holds one entry per time. A track whose times are not ascending or
// whose channels do not match its times is dropped with a message in the object log.
//
// A blend space (UBlendSpace1D) places clips on one axis. An input is clamped to the
// axis and weights the two samples around it linearly (one sample takes it all at or
// beyond the ends). Its clips play in step: the space keeps one normalised play
// position, advanced by the play rate over the weighted cycle length
// (sum of weight x length / rate scale), and each clip is sampled at that fraction of
// its own length, so a walk and a run blended together keep their feet in phase.
//
//     { "Class": "/Script/EngineWorld.BlendSpace1D", "Properties": {
//         "AxisMin": 0, "AxisMax": 375,
//         "Samples": [{"Animation": "/Game/.../Idle.Idle", "SampleValue": 0, "RateScale": 1}, ...]
//     } }
//
// Instances: UAnimInstance runs its game logic on the game thread (NativeUpdateAnimation)
// and its pose work in a proxy (FAnimInstanceProxy): each update first runs the game
// logic, then lets the proxy copy what it needs (PreUpdate), advance its clocks (Update)
// and build the pose (Evaluate), which reads only the proxy and the skeleton. Here the
// evaluation runs inline, on the game thread, when the mesh component ticks.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/Quat.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "Object/Class.h"
#include "Object/DataAsset.h"
#include "Object/Object.h"
#include "World/ReferenceSkeleton.h"

#include <memory>
#include <vector>

class AActor;
class USkeletalMeshComponent;

// Local (parent-relative) transforms, one per bone of Skeleton, in its bone order.
struct FPoseContextFields
{
    const FReferenceSkeleton* Skeleton = nullptr;
    std::vector<FTransform> Pose;
};
struct FPoseContext : TValueRecord<FPoseContextFields>
{
    FPoseContext() = default;
    explicit FPoseContext(const FReferenceSkeleton* InSkeleton) { ResetToRefPose(InSkeleton); }
    // The skeleton's reference pose (no bones without a skeleton).
    void ResetToRefPose(const FReferenceSkeleton* InSkeleton);
    int32 GetNum() const { return static_cast<int32>(Pose.size()); }
};

namespace AnimationPose
{
// Component-space transforms of a local pose (parents come first in bone order).
std::vector<FTransform> ToComponentSpace(const FReferenceSkeleton& Skeleton, const std::vector<FTransform>& Local);
// The local pose of component-space transforms: each bone relative to its parent.
std::vector<FTransform> ToLocalSpace(const FReferenceSkeleton& Skeleton, const std::vector<FTransform>& Component);
// Weighted blend of two transforms, A at weight 1 - Alpha and B at Alpha: the
// rotation is the normalised weighted sum with A negated first when the two
// quaternions lie in opposite hemispheres; translation and scale are linear.
FTransform BlendTransforms(const FTransform& A, const FTransform& B, float Alpha);
// Blends every bone of InOut toward Other by Alpha: within 1e-5 of 0 InOut stays, within
// 1e-5 of 1 it becomes Other. Bones past the shorter pose are left alone.
void BlendPoses(std::vector<FTransform>& InOut, const std::vector<FTransform>& Other, float Alpha);
} // namespace AnimationPose

namespace AnimationCore
{
// Two-bone inverse kinematics without stretching: the chain Root -> Joint -> End keeps
// its two lengths and reaches for Effector, the joint bending toward JointTarget (in
// the plane of the root, the effector and the target). An effector out of reach leaves
// the chain straight toward it; one too close folds the chain as far as it goes.
void SolveTwoBoneIK(const FVector& RootPos, const FVector& JointPos, const FVector& EndPos,
                    const FVector& JointTarget, const FVector& Effector, FVector& OutJointPos, FVector& OutEndPos);
} // namespace AnimationCore

// Anything a single-node instance can play.
class UAnimationAsset : public UDataAsset
{
    QUARN_CLASS(UAnimationAsset, UDataAsset)
public:
    static void RegisterReflection(TClassBuilder<UAnimationAsset>& Builder);
    // Seconds of one pass at rate 1 (0 when unknown).
    virtual float GetPlayLength() const { return 0.0f; }
};

struct FRawAnimTrack
{
    FName BoneName;
    std::vector<float> Times;
    std::vector<FRotator> Rotations;
    std::vector<FVector> Locations;
};
QUARN_DECLARE_STRUCT(FRawAnimTrack);

class UAnimSequence : public UAnimationAsset
{
    QUARN_CLASS(UAnimSequence, UAnimationAsset)
public:
    static void RegisterReflection(TClassBuilder<UAnimSequence>& Builder);

    float SequenceLength = 0.0f;
    float RateScale = 1.0f;
    bool bEnableRootMotion = false;
    std::vector<FRawAnimTrack> Tracks;

    // Checks the tracks (loading does this; code that fills a clip itself calls it):
    // bad tracks are dropped, a length that is not a finite positive number becomes 0.
    void Build();
    float GetPlayLength() const override { return SequenceLength; }
    // The clip at Time (clamped to the clip) on top of Skeleton's reference pose, into
    // OutPose (resized to the skeleton). Tracks of bones the skeleton lacks are ignored.
    void GetBonePose(float Time, const FReferenceSkeleton& Skeleton, std::vector<FTransform>& OutPose) const;

protected:
    void PostLoad() override;
};

struct FBlendSample
{
    UAnimSequence* Animation = nullptr;
    float SampleValue = 0.0f;
    float RateScale = 1.0f;
};
QUARN_DECLARE_STRUCT(FBlendSample);

// One clip's share of a blend.
struct FBlendSampleWeight
{
    int32 SampleIndex = INDEX_NONE;
    float Weight = 0.0f;
};

class UBlendSpace1D : public UAnimationAsset
{
    QUARN_CLASS(UBlendSpace1D, UAnimationAsset)
public:
    static void RegisterReflection(TClassBuilder<UBlendSpace1D>& Builder);

    float AxisMin = 0.0f;
    float AxisMax = 100.0f;
    std::vector<FBlendSample> Samples;

    // The samples with a clip that weigh in at Input, in ascending sample value (at
    // most two, weights summing to 1; empty without usable samples).
    std::vector<FBlendSampleWeight> GetSampleWeights(float Input) const;
    // Seconds of one cycle at Input: the weighted sample lengths over their rate scales.
    float GetCycleLength(float Input) const;
    // The blend at Input with every clip at Fraction (0..1) of its length.
    void GetBlendedPose(float Input, float Fraction, const FReferenceSkeleton& Skeleton,
                        std::vector<FTransform>& OutPose) const;
};

class UAnimInstance;

// The pose side of an animation instance. Owned by its instance; Evaluate may read
// only the proxy and the skeleton it was given.
class FAnimInstanceProxy
{
public:
    explicit FAnimInstanceProxy(UAnimInstance* InAnimInstance) : AnimInstanceObject(InAnimInstance) {}
    virtual ~FAnimInstanceProxy() = default;
    FAnimInstanceProxy(const FAnimInstanceProxy&) = delete;
    FAnimInstanceProxy& operator=(const FAnimInstanceProxy&) = delete;

    // Game thread, after the instance's game logic: copy what the pose needs.
    virtual void PreUpdate(UAnimInstance* InAnimInstance, float DeltaSeconds);
    // Advances the proxy's own clocks.
    virtual void Update(float DeltaSeconds);
    // Builds the pose into Output (sized to the skeleton); the base gives the
    // reference pose. True when Output holds a pose.
    virtual bool Evaluate(FPoseContext& Output);

    UAnimInstance* GetAnimInstanceObject() const { return AnimInstanceObject; }
    // The skeleton being animated (none before the mesh has one).
    const FReferenceSkeleton* GetRequiredBones() const { return Skeleton; }
    void SetRequiredBones(const FReferenceSkeleton* InSkeleton) { Skeleton = InSkeleton; }

private:
    UAnimInstance* AnimInstanceObject = nullptr;
    const FReferenceSkeleton* Skeleton = nullptr;
};

class UAnimInstance : public UObject
{
    QUARN_CLASS(UAnimInstance, UObject)
public:
    // The component it animates (its outer) and that component's actor.
    USkeletalMeshComponent* GetSkelMeshComponent() const;
    AActor* GetOwningActor() const;

    // Makes the proxy and runs NativeInitializeAnimation (the component does this when
    // it makes the instance or changes mesh).
    void InitializeAnimation();
    // One game-thread update: NativeUpdateAnimation, then the proxy's PreUpdate and Update.
    void UpdateAnimation(float DeltaSeconds);
    // The proxy's pose for the current skeleton; false without a proxy or skeleton.
    bool EvaluateAnimation(FPoseContext& Output);

    FAnimInstanceProxy* GetProxy() const { return Proxy.get(); }

protected:
    virtual void NativeInitializeAnimation() {}
    virtual void NativeUpdateAnimation(float DeltaSeconds) { (void)DeltaSeconds; }
    virtual FAnimInstanceProxy* CreateAnimInstanceProxy();

    template <class T>
    T& GetProxyOnGameThread() const
    {
        return static_cast<T&>(*Proxy);
    }

private:
    std::unique_ptr<FAnimInstanceProxy> Proxy;
};

// Plays one asset, a clip or a blend space, as the whole pose.
class FAnimSingleNodeInstanceProxy : public FAnimInstanceProxy
{
public:
    using FAnimInstanceProxy::FAnimInstanceProxy;

    void Update(float DeltaSeconds) override;
    bool Evaluate(FPoseContext& Output) override;

    void SetAnimationAsset(UAnimationAsset* NewAsset, bool bIsLooping, float InPlayRate);
    UAnimationAsset* GetAnimationAsset() const { return CurrentAsset; }
    void SetPlayRate(float InPlayRate) { PlayRate = InPlayRate; }
    float GetPlayRate() const { return PlayRate; }
    void SetLooping(bool bIsLooping) { bLooping = bIsLooping; }
    bool IsLooping() const { return bLooping; }
    void SetPlaying(bool bIsPlaying) { bPlaying = bIsPlaying; }
    bool IsPlaying() const { return bPlaying; }
    // Seconds into a clip; for a blend space, the normalised position times its
    // current cycle length.
    void SetPosition(float InPosition);
    float GetCurrentTime() const;
    void SetBlendSpacePosition(const FVector& InPosition) { BlendSpacePosition = InPosition; }
    const FVector& GetBlendSpacePosition() const { return BlendSpacePosition; }

private:
    UAnimationAsset* CurrentAsset = nullptr;
    float CurrentTime = 0.0f;     // seconds into a clip
    float NormalizedTime = 0.0f;  // 0..1 through a blend space's cycle
    float PlayRate = 1.0f;
    bool bLooping = true;
    bool bPlaying = true;
    FVector BlendSpacePosition = FVector::ZeroVector;
};

class UAnimSingleNodeInstance : public UAnimInstance
{
    QUARN_CLASS(UAnimSingleNodeInstance, UAnimInstance)
public:
    static void RegisterReflection(TClassBuilder<UAnimSingleNodeInstance>& Builder);

    void SetAnimationAsset(UAnimationAsset* NewAsset, bool bIsLooping = true, float InPlayRate = 1.0f);
    UAnimationAsset* GetAnimationAsset() const;
    void SetPlayRate(float InPlayRate);
    float GetPlayRate() const;
    void SetLooping(bool bIsLooping);
    void SetPlaying(bool bIsPlaying);
    void SetPosition(float InPosition);
    float GetCurrentTime() const;
    void SetBlendSpacePosition(const FVector& InPosition);
    FVector GetBlendSpacePosition() const;

protected:
    FAnimInstanceProxy* CreateAnimInstanceProxy() override;

private:
    // Keeps the asset alive in the reflected graph; the proxy plays it.
    UAnimationAsset* CurrentAsset = nullptr;
};
