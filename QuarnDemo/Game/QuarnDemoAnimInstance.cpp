/*
 * Turns the owning pawn's speed and falling state into a full-body pose. NativeUpdateAnimation
 * works out the blend-space input, play rate and jump weight; the proxy's PreUpdate copies the
 * jump values, and its Evaluate lets the base class pose the blend space, mixes in the jump clip
 * and applies the two corrections. The corrections work in component space and write back
 * parent-relative transforms. Their order matters: the arm is hung on the chest as the upright
 * turn left it.
 */
#include "QuarnDemo/Game/QuarnDemoAnimInstance.h"

#include "Core/MathUtility.h"
#include "Example/QuarnExampleCharacter.h"
#include "Game/Character.h"
#include "Game/CharacterMovementComponent.h"
#include "Game/GameFramework.h"
#include "Object/Content.h"
#include "QuarnDemo/Game/QuarnDemoCharacter.h"

#include <algorithm>
#include <cmath>

QUARN_IMPLEMENT_CLASS(UQuarnDemoAnimInstance, "QuarnDemo");

namespace
{
// Speeds at which the mannequin's walk and run cycles match the ground, used also for
// pawns that are not example characters.
constexpr float ClipWalkSpeed = 200.0f;
constexpr float ClipRunSpeed = 520.0f;
// Blend-space axis values of walking and running.
constexpr float WalkInput = 93.75f;
constexpr float RunInput = 375.0f;
// Below this speed the play rate fades to 1, so idle plays at its own pace.
constexpr float RateFadeSpeed = 60.0f;
// The jump blend moves by at most this much per second.
constexpr float JumpBlendSpeed = 7.0f;

// How far Speed lies from Walk to Run, as 0..1. With Walk 240 and Run 600, a speed of 420 gives
// 180 / 360 = 0.5. A Run clearly below Walk makes the divisor negative, so the clamp holds the
// share at 0.
float RunShare(float Speed, float Walk, float Run)
{
    if (Speed <= Walk)
    {
        return 0.0f;
    }
    // Nearly equal speeds would divide by about zero, so the share becomes a step at Run.
    if (std::fabs(Run - Walk) <= 1e-8f)
    {
        return Speed >= Run ? 1.0f : 0.0f;
    }
    return FMath::Clamp((Speed - Walk) / (Run - Walk), 0.0f, 1.0f);
}

// Moves Current toward Target by at most Speed x DeltaTime.
float InterpConstantTo(float Current, float Target, float DeltaTime, float Speed)
{
    const float Distance = Target - Current;
    if (Distance * Distance < FMath::SmallNumber)
    {
        return Target;
    }
    const float Step = Speed * DeltaTime;
    return Current + FMath::Clamp(Distance, -Step, Step);
}

// A direction, or zero for a vector shorter than 1e-4.
FVector SafeDirection(const FVector& V)
{
    return V.GetSafeNormal(1e-8f);
}

// Sets the component-space transforms of Bones at once and writes the pose back: the
// changed bones get new local transforms, every other bone keeps its own, so their
// children follow.
void SetComponentSpaceBatch(const FReferenceSkeleton& Skeleton, std::vector<FTransform>& Pose,
                            std::vector<FTransform>& Component,
                            const std::vector<std::pair<int32, FTransform>>& Bones)
{
    // All new component transforms go in before any local one is computed, so a bone whose parent
    // is also listed is measured against the parent's new place. Component entries of unlisted
    // bones are not updated: list a chain without gaps, or a bone below the gap is measured
    // against a stale parent.
    for (const auto& [Bone, Transform] : Bones)
    {
        Component[Bone] = Transform;
    }
    for (const auto& [Bone, Transform] : Bones)
    {
        const int32 Parent = Skeleton.GetParentIndex(Bone);
        FTransform Local = Parent >= 0 ? Component[Bone] * Component[Parent].Inverse() : Component[Bone];
        Local.Rotation.Normalize();
        Pose[Bone] = Local;
    }
}
} // namespace

void UQuarnDemoAnimInstance::RegisterReflection(TClassBuilder<UQuarnDemoAnimInstance>& Builder)
{
    Builder.Property("JumpLoop", &UQuarnDemoAnimInstance::JumpLoop, CPF_Transient);
}

// Two straight pieces that meet at WalkInput. With Walk 240 and Run 600, 120 gives 46.875 and 420
// gives 93.75 + 281.25 * 0.5 = 234.375. The lower bound of 1 on the divisor keeps a Walk of 0 from
// dividing by zero.
float UQuarnDemoAnimInstance::BlendInputForSpeed(float Speed, float Walk, float Run)
{
    if (Speed <= Walk)
    {
        return WalkInput * Speed / std::max(Walk, 1.0f);
    }
    return WalkInput + (RunInput - WalkInput) * RunShare(Speed, Walk, Run);
}

// Moves from the walk clip's rate to the run clip's by the same share as the blend input, so both
// change together. With Walk 240 and Run 600 the rate is 1.2 at 240 and about 1.154 at 600; at 30
// the fade is half done, giving 1 + 0.2 * 0.5 = 1.1.
float UQuarnDemoAnimInstance::PlayRateForSpeed(float Speed, float Walk, float Run)
{
    float Base = Walk / ClipWalkSpeed;
    if (Speed > Walk)
    {
        Base += (Run / ClipRunSpeed - Base) * RunShare(Speed, Walk, Run);
    }
    return 1.0f + (Base - 1.0f) * FMath::Clamp(Speed / RateFadeSpeed, 0.0f, 1.0f);
}

void UQuarnDemoAnimInstance::NativeInitializeAnimation()
{
    Super::NativeInitializeAnimation();
    JumpLoop = LoadObject<UAnimSequence>(JumpLoopPath);
    if (UBlendSpace1D* IdleRun = LoadObject<UBlendSpace1D>(IdleRunPath))
    {
        SetAnimationAsset(IdleRun, true, 1.0f);
    }
}

void UQuarnDemoAnimInstance::NativeUpdateAnimation(float DeltaSeconds)
{
    const APawn* Pawn = Cast<APawn>(GetOwningActor());
    // Without a pawn the last speeds, weight and clock stay as they are.
    if (!Pawn)
    {
        return;
    }
    GroundSpeed = Pawn->GetVelocity().Size2D();

    // These defaults equal the clips' own speeds, so for other pawns PlayRateForSpeed comes out as
    // 1 at any speed.
    float Walk = ClipWalkSpeed;
    float Run = ClipRunSpeed;
    if (const AQuarnExampleCharacter* Example = Cast<AQuarnExampleCharacter>(Pawn))
    {
        Walk = Example->WalkSpeed;
        Run = Example->RunSpeed;
    }
    BlendInput = BlendInputForSpeed(GroundSpeed, Walk, Run);
    SetBlendSpacePosition(FVector(BlendInput, 0.0f, 0.0f));
    SetPlayRate(PlayRateForSpeed(GroundSpeed, Walk, Run));

    const ACharacter* Character = Cast<ACharacter>(Pawn);
    const UCharacterMovementComponent* Movement = Character ? Character->GetCharacterMovement() : nullptr;
    const float Falling = Movement && Movement->IsFalling() ? 1.0f : 0.0f;
    // The weight ramps at a fixed rate: a full change takes 1/7 s, about 9 frames at 60 per
    // second, so take-off and landing do not pop.
    JumpAlpha = InterpConstantTo(JumpAlpha, Falling, DeltaSeconds, JumpBlendSpeed);
    JumpTime += DeltaSeconds;
}

FAnimInstanceProxy* UQuarnDemoAnimInstance::CreateAnimInstanceProxy()
{
    return new FQuarnDemoAnimInstanceProxy(this);
}

void FQuarnDemoAnimInstanceProxy::PreUpdate(UAnimInstance* InAnimInstance, float DeltaSeconds)
{
    FAnimSingleNodeInstanceProxy::PreUpdate(InAnimInstance, DeltaSeconds);
    if (const UQuarnDemoAnimInstance* Demo = Cast<UQuarnDemoAnimInstance>(InAnimInstance))
    {
        JumpLoop = Demo->JumpLoop;
        JumpAlpha = Demo->JumpAlpha;
        JumpTime = Demo->JumpTime;
    }
}

bool FQuarnDemoAnimInstanceProxy::Evaluate(FPoseContext& Output)
{
    FAnimSingleNodeInstanceProxy::Evaluate(Output);
    const FReferenceSkeleton* Skeleton = GetRequiredBones();
    // The code below indexes the pose by skeleton bone, so a pose of another size is left as the
    // base class made it.
    if (!Skeleton || Output.GetNum() != Skeleton->GetNum())
    {
        return true;
    }
    if (JumpLoop && JumpAlpha > 0.001f)
    {
        // The loop keeps its phase between jumps: its clock never resets.
        const float Length = JumpLoop->SequenceLength;
        // The clock runs past the clip's end, so it is wrapped: 2.0 s in a 0.8 s clip samples 0.4
        // s. A zero length would make fmod return NaN.
        const float Time = Length > 0.0f ? std::fmod(JumpTime, Length) : 0.0f;
        std::vector<FTransform> Jump;
        JumpLoop->GetBonePose(Time, *Skeleton, Jump);
        AnimationPose::BlendPoses(Output.Pose, Jump, JumpAlpha);
    }
    ApplyUprightCorrection(*Skeleton, Output.Pose);
    ApplyLanternArmPose(*Skeleton, Output.Pose);
    return true;
}

void FQuarnDemoAnimInstanceProxy::ApplyUprightCorrection(const FReferenceSkeleton& Skeleton,
                                                         std::vector<FTransform>& Pose) const
{
    const int32 Pelvis = Skeleton.FindBoneIndex(QuarnDemoBones::Pelvis);
    const int32 Spine = Skeleton.FindBoneIndex(QuarnDemoBones::Spine01);
    const int32 Neck = Skeleton.FindBoneIndex(QuarnDemoBones::Neck01);
    if (Pelvis == INDEX_NONE || Spine == INDEX_NONE || Neck == INDEX_NONE)
    {
        return;
    }
    std::vector<FTransform> Component = AnimationPose::ToComponentSpace(Skeleton, Pose);
    const FVector Up = SafeDirection(Component[Neck].Translation - Component[Pelvis].Translation);
    const FQuat ToVertical = FQuat::FindBetweenNormals(Up, FVector(0.0f, 0.0f, 1.0f));
    // Only UprightAlpha of the turn is used: with 0.7, a 20 degree lean from pelvis to neck turns
    // the spine by 14.
    const FQuat Partial = FQuat::Slerp(FQuat::Identity, ToVertical, UprightAlpha).GetNormalized();

    FTransform Turned = Component[Spine];
    // Multiplying from the left turns the bone about component-space axes. Its translation stays,
    // so the spine pivots in place and the pelvis is untouched.
    Turned.Rotation = (Partial * Turned.Rotation).GetNormalized();
    SetComponentSpaceBatch(Skeleton, Pose, Component, {{Spine, Turned}});
}

void FQuarnDemoAnimInstanceProxy::ApplyLanternArmPose(const FReferenceSkeleton& Skeleton,
                                                      std::vector<FTransform>& Pose)
{
    const int32 Chest = Skeleton.FindBoneIndex(QuarnDemoBones::Spine03);
    const int32 Clavicle = Skeleton.FindBoneIndex(QuarnDemoBones::ClavicleR);
    const int32 UpperArm = Skeleton.FindBoneIndex(QuarnDemoBones::UpperArmR);
    const int32 LowerArm = Skeleton.FindBoneIndex(QuarnDemoBones::LowerArmR);
    const int32 Hand = Skeleton.FindBoneIndex(QuarnDemoBones::HandR);
    if (Chest == INDEX_NONE || Clavicle == INDEX_NONE || UpperArm == INDEX_NONE || LowerArm == INDEX_NONE ||
        Hand == INDEX_NONE)
    {
        return;
    }
    // The arm in its reference pose relative to the chest, carried by the animated chest.
    const std::vector<FTransform>& Reference = Skeleton.GetRefBonePose();
    const FTransform RefClavicle = Reference[Clavicle];
    // Reference transforms are parent-relative and compose child first. This takes each bone to be
    // the direct child of the one before, starting at the chest.
    const FTransform RefUpper = Reference[UpperArm] * RefClavicle;
    const FTransform RefLower = Reference[LowerArm] * RefUpper;
    const FTransform RefHand = Reference[Hand] * RefLower;

    std::vector<FTransform> Component = AnimationPose::ToComponentSpace(Skeleton, Pose);
    const FTransform& S = Component[Chest];
    const FTransform CClavicle = RefClavicle * S;
    const FTransform CUpper = RefUpper * S;
    const FTransform CLower = RefLower * S;
    const FTransform CHand = RefHand * S;

    // Targets beside, in front of and below the chest on the shoulder's side, with the
    // elbow drawn outward, back and down.
    const float Side = CUpper.Translation.X >= S.Translation.X ? 1.0f : -1.0f;
    // The offsets are along component axes, not the chest's, so the hand target follows the
    // chest's position but not its tilt.
    const FVector Effector = S.Translation + FVector(29.0f * Side, 22.0f, -34.0f);
    const FVector Pole = CUpper.Translation + FVector(20.0f * Side, -25.0f, -30.0f);
    FVector Elbow;
    FVector HandAt;
    AnimationCore::SolveTwoBoneIK(CUpper.Translation, CLower.Translation, CHand.Translation, Pole, Effector, Elbow,
                                  HandAt);

    const FQuat Q1 = FQuat::FindBetweenNormals(SafeDirection(CLower.Translation - CUpper.Translation),
                                               SafeDirection(Elbow - CUpper.Translation));
    // The forearm has already been carried along by Q1, so Q2 is measured from that direction and
    // applied after it.
    const FQuat Q2 = FQuat::FindBetweenNormals(Q1.RotateVector(SafeDirection(CHand.Translation - CLower.Translation)),
                                               SafeDirection(HandAt - Elbow));

    const FTransform NewUpper((Q1 * CUpper.Rotation).GetNormalized(), CUpper.Translation, CUpper.Scale3D);
    const FTransform NewLower((Q2 * Q1 * CLower.Rotation).GetNormalized(), Elbow, CLower.Scale3D);
    // The hand takes the forearm's full turn, which keeps the wrist as in the reference pose. It
    // sits at the solver's HandAt, the end that matches Elbow.
    const FTransform NewHand((Q2 * Q1 * CHand.Rotation).GetNormalized(), HandAt, CHand.Scale3D);
    SetComponentSpaceBatch(Skeleton, Pose, Component,
                           {{Clavicle, CClavicle}, {UpperArm, NewUpper}, {LowerArm, NewLower}, {Hand, NewHand}});
}
