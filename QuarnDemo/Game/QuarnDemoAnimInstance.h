#pragma once

// UQuarnDemoAnimInstance: the explorer's animation without a graph. The mannequin's
// idle/walk/run blend space plays as the single looping node, its input and play rate
// steered by the pawn's ground speed so the feet keep pace with the ground; a looping
// jump clip is blended over the whole body while the pawn falls; then the pose is
// corrected twice: the upper body is turned most of the way back to vertical, and the
// right arm is rebuilt from its reference pose so the hand holds the lantern beside and
// in front of the chest.
//
// Game logic (speeds, blend weights, clocks) runs in NativeUpdateAnimation on the game
// thread; the pose work runs in FQuarnDemoAnimInstanceProxy, which reads only the
// copies it takes in PreUpdate, the pose and the skeleton's reference pose.

#include "Core/Vector.h"
#include "World/Animation.h"

class UAnimSequence;

class UQuarnDemoAnimInstance : public UAnimSingleNodeInstance
{
    QUARN_CLASS(UQuarnDemoAnimInstance, UAnimSingleNodeInstance)
public:
    static void RegisterReflection(TClassBuilder<UQuarnDemoAnimInstance>& Builder);

    static constexpr const char* JumpLoopPath =
        "/Game/Mannequin/Animations/ThirdPersonJump_Loop.ThirdPersonJump_Loop";
    static constexpr const char* IdleRunPath =
        "/Game/Mannequin/Animations/ThirdPerson_IdleRun_2D.ThirdPerson_IdleRun_2D";

    // Where a speed sits on the blend space's axis: 0 to 93.75 up to walking speed,
    // on to 375 at running speed and beyond.
    static float BlendInputForSpeed(float Speed, float Walk, float Run);
    // The play rate that matches the clips' feet to the ground (fading to 1 toward
    // standing still).
    static float PlayRateForSpeed(float Speed, float Walk, float Run);

    UAnimSequence* JumpLoop = nullptr; // reflected, transient
    float JumpAlpha = 0.0f;            // weight of the jump pose, 0..1
    float JumpTime = 0.0f;             // seconds the jump clip has run; never reset
    float BlendInput = 0.0f;           // last blend-space input
    float GroundSpeed = 0.0f;          // the owner's horizontal speed, cm/s

protected:
    void NativeInitializeAnimation() override;
    void NativeUpdateAnimation(float DeltaSeconds) override;
    FAnimInstanceProxy* CreateAnimInstanceProxy() override;
};

class FQuarnDemoAnimInstanceProxy : public FAnimSingleNodeInstanceProxy
{
public:
    using FAnimSingleNodeInstanceProxy::FAnimSingleNodeInstanceProxy;

    UAnimSequence* JumpLoop = nullptr;
    float UprightAlpha = 0.7f; // share of the lean taken out of the upper body
    float JumpAlpha = 0.0f;
    float JumpTime = 0.0f;

    void PreUpdate(UAnimInstance* InAnimInstance, float DeltaSeconds) override;
    bool Evaluate(FPoseContext& Output) override;

    // The corrections on a local pose of Skeleton; each does nothing when one of its
    // bones is missing.
    void ApplyUprightCorrection(const FReferenceSkeleton& Skeleton, std::vector<FTransform>& Pose) const;
    static void ApplyLanternArmPose(const FReferenceSkeleton& Skeleton, std::vector<FTransform>& Pose);
};
