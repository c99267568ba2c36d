/*
 * Checks the demo character's animation against numbers worked out by hand, in three ways. Pure
 * functions from speed to blend input and play rate are called directly; whole characters are
 * spawned in a game without a player, given a fake velocity or movement mode, and stepped by
 * ticking the mesh component by hand; and the pose corrections are run on skeletons and poses
 * built in the test. Expected values depend on the explorer mesh's bone offsets and on the demo
 * character's speeds of 240 and 600, so changing those means working the numbers out again.
 */
#include "HarnessTestSupport.h"

#include "Game/Character.h"
#include "Game/CharacterMovementComponent.h"
#include "Object/Content.h"
#include "QuarnDemo/Game/QuarnDemoAnimInstance.h"
#include "QuarnDemo/Game/QuarnDemoCharacter.h"
#include "World/Animation.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

// Demo characters and a plain character whose velocities the tests set, so the
// animation can be followed frame by frame without the movement component.
class AQuarnDemoAnimTestExplorer : public AQuarnDemoCharacter
{
    QUARN_CLASS(AQuarnDemoAnimTestExplorer, AQuarnDemoCharacter)
public:
    FVector FakeVelocity = FVector::ZeroVector;
    // Hides the velocity the movement component would report, so the speed changes only when a
    // test sets it.
    FVector GetVelocity() const override { return FakeVelocity; }
};
QUARN_IMPLEMENT_CLASS(AQuarnDemoAnimTestExplorer, "QuarnDemoTests");

class AQuarnDemoAnimTestStranger : public ACharacter
{
    QUARN_CLASS(AQuarnDemoAnimTestStranger, ACharacter)
public:
    AQuarnDemoAnimTestStranger()
    {
        // Same mesh and animation class as the explorer, but not derived from AQuarnDemoCharacter,
        // so the animation has no demo speeds to read from it.
        GetMesh()->SetSkeletalMesh(LoadObject<USkeletalMesh>(AQuarnDemoCharacter::ExplorerMeshPath));
        GetMesh()->SetAnimInstanceClass(UQuarnDemoAnimInstance::StaticClass());
    }
    FVector FakeVelocity = FVector::ZeroVector;
    FVector GetVelocity() const override { return FakeVelocity; }
};
QUARN_IMPLEMENT_CLASS(AQuarnDemoAnimTestStranger, "QuarnDemoTests");

namespace
{
FQuat Roll(float Degrees)
{
    return FRotator(0.0f, 0.0f, Degrees).Quaternion();
}

void ExpectQuat(const FQuat& Have, const FQuat& Want, float Tolerance = 1e-5f)
{
    EXPECT_TRUE(Have.Equals(Want, Tolerance)) << "have (" << Have.X << ", " << Have.Y << ", " << Have.Z << ", "
                                              << Have.W << ") want (" << Want.X << ", " << Want.Y << ", " << Want.Z
                                              << ", " << Want.W << ")";
}

void ExpectVector(const FVector& Have, const FVector& Want, float Tolerance = 1e-3f)
{
    EXPECT_NEAR(Have.X, Want.X, Tolerance);
    EXPECT_NEAR(Have.Y, Want.Y, Tolerance);
    EXPECT_NEAR(Have.Z, Want.Z, Tolerance);
}

class QuarnDemoAnimTest : public FHarnessTest
{
protected:
    template <class T>
    T* Spawn()
    {
        StartGame("");
        return World->SpawnActor<T>(T::StaticClass(), FTransform(FVector::ZeroVector));
    }

    static UQuarnDemoAnimInstance* AnimOf(ACharacter* Character)
    {
        return Cast<UQuarnDemoAnimInstance>(Character->GetMesh()->GetAnimInstance());
    }

    // The explorer's bones, for poses built by hand.
    static const FReferenceSkeleton& ExplorerBones()
    {
        return LoadObject<USkeletalMesh>(AQuarnDemoCharacter::ExplorerMeshPath)->GetRefSkeleton();
    }

    // A missing name is only recorded as a failure and INDEX_NONE is still returned, so ask only
    // for bones the skeleton has.
    static int32 Bone(const FReferenceSkeleton& Skeleton, const FName& Name)
    {
        const int32 Index = Skeleton.FindBoneIndex(Name);
        EXPECT_NE(Index, INDEX_NONE) << Name.ToString();
        return Index;
    }

    // The explorer's bone list with Change applied, built into a skeleton.
    static FReferenceSkeleton Variant(const std::function<void(std::vector<FMeshBone>&)>& Change)
    {
        // Works on a copy of the bone list, so Change leaves the loaded mesh as it is.
        std::vector<FMeshBone> Bones = LoadObject<USkeletalMesh>(AQuarnDemoCharacter::ExplorerMeshPath)->Bones;
        Change(Bones);
        FReferenceSkeleton Skeleton;
        EXPECT_TRUE(Skeleton.Build(Bones));
        return Skeleton;
    }
};
} // namespace

TEST_F(QuarnDemoAnimTest, BlendInputAndPlayRateFollowTheGroundSpeed)
{
    struct FCase
    {
        float Speed, Walk, Run;
        float Input, Rate;
    };
    // Input runs from 0 at rest to 93.75 at walking speed and 375 at running speed, and holds
    // there. Rate is the speed over the mannequin's own, 240 / 200 = 1.2 walking and 600 / 520
    // running, mixed linearly between them. In the last case 0.5 is above the walking speed of 0
    // and 0.005 of the way to 100; only 0.5 / 60 of its rate's distance from 1 is kept.
    const FCase Cases[] = {
        {0.0f, 240.0f, 600.0f, 0.0f, 1.0f},
        // Below 60 cm/s the rate fades toward 1: half of 1.2's step at 30.
        {30.0f, 240.0f, 600.0f, 11.71875f, 1.1f},
        {240.0f, 240.0f, 600.0f, 93.75f, 1.2f},
        // Halfway to running: 93.75 + 281.25 / 2; rate 1.2 + (600/520 - 1.2) / 2.
        {420.0f, 240.0f, 600.0f, 234.375f, 1.2f + (600.0f / 520.0f - 1.2f) * 0.5f},
        {600.0f, 240.0f, 600.0f, 375.0f, 1.1538461f},
        {900.0f, 240.0f, 600.0f, 375.0f, 1.1538461f},
        // The mannequin's own speeds: rate 1 throughout.
        {200.0f, 200.0f, 520.0f, 93.75f, 1.0f},
        {520.0f, 200.0f, 520.0f, 375.0f, 1.0f},
        // Walking and running alike: running from the first step above walking speed.
        {240.0f, 240.0f, 240.0f, 93.75f, 1.2f},
        {241.0f, 240.0f, 240.0f, 375.0f, 240.0f / 520.0f},
        // A walking speed below 1 cm/s divides by 1.
        {0.5f, 0.0f, 100.0f, 93.75f + 281.25f * 0.005f,
         1.0f + ((100.0f / 520.0f) * 0.005f - 1.0f) * (0.5f / 60.0f)},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Speed);
        EXPECT_NEAR(UQuarnDemoAnimInstance::BlendInputForSpeed(Case.Speed, Case.Walk, Case.Run), Case.Input, 1e-4f);
        EXPECT_NEAR(UQuarnDemoAnimInstance::PlayRateForSpeed(Case.Speed, Case.Walk, Case.Run), Case.Rate, 1e-5f);
    }
}

TEST_F(QuarnDemoAnimTest, TheExplorerRunsTheDemoAnimationOnTheIdleRunBlendSpace)
{
    AQuarnDemoAnimTestExplorer* Explorer = Spawn<AQuarnDemoAnimTestExplorer>();
    ASSERT_NE(Explorer, nullptr);
    USkeletalMeshComponent* Mesh = Explorer->GetMesh();
    EXPECT_EQ(Mesh->GetAnimationMode(), EAnimationMode::AnimationBlueprint);
    EXPECT_EQ(Mesh->VisibilityBasedAnimTickOption, EVisibilityBasedAnimTickOption::AlwaysTickPoseAndRefreshBones);
    UQuarnDemoAnimInstance* Anim = AnimOf(Explorer);
    ASSERT_NE(Anim, nullptr);
    EXPECT_EQ(Anim->JumpLoop, LoadObject<UAnimSequence>(UQuarnDemoAnimInstance::JumpLoopPath));
    ASSERT_NE(Anim->JumpLoop, nullptr);
    EXPECT_EQ(Anim->GetAnimationAsset(), LoadObject<UBlendSpace1D>(UQuarnDemoAnimInstance::IdleRunPath));
    ASSERT_NE(Anim->GetAnimationAsset(), nullptr);

    // The lantern's handle: 0.7 of the middle finger's base, (-10, 0, 0) from the hand.
    ExpectVector(Explorer->LanternMesh->GetRelativeLocation(), FVector(-7.0f, 0.0f, 0.0f));

    // Speeds of the demo character (240, 600), frame by frame.
    for (const float Speed : {0.0f, 240.0f, 420.0f, 600.0f})
    {
        SCOPED_TRACE(Speed);
        // Counting the fall of 300 as well would give 384 at a ground speed of 240.
        Explorer->FakeVelocity = FVector(0.0f, Speed, -300.0f); // only the horizontal part counts
        Mesh->TickComponent(0.05f);
        EXPECT_FLOAT_EQ(Anim->GroundSpeed, Speed);
        EXPECT_FLOAT_EQ(Anim->BlendInput, UQuarnDemoAnimInstance::BlendInputForSpeed(Speed, 240.0f, 600.0f));
        EXPECT_FLOAT_EQ(Anim->GetBlendSpacePosition().X, Anim->BlendInput);
        EXPECT_FLOAT_EQ(Anim->GetPlayRate(), UQuarnDemoAnimInstance::PlayRateForSpeed(Speed, 240.0f, 600.0f));
    }
}

TEST_F(QuarnDemoAnimTest, APawnThatIsNotAnExampleCharacterUsesTheMannequinSpeeds)
{
    AQuarnDemoAnimTestStranger* Stranger = Spawn<AQuarnDemoAnimTestStranger>();
    ASSERT_NE(Stranger, nullptr);
    UQuarnDemoAnimInstance* Anim = AnimOf(Stranger);
    ASSERT_NE(Anim, nullptr);
    // With the mannequin's 200 and 520 this is exactly walking speed; the demo's 240 would give
    // 200 / 240 * 93.75 = 78.125.
    Stranger->FakeVelocity = FVector(200.0f, 0.0f, 0.0f);
    Stranger->GetMesh()->TickComponent(0.05f);
    EXPECT_FLOAT_EQ(Anim->BlendInput, 93.75f);
    EXPECT_FLOAT_EQ(Anim->GetPlayRate(), 1.0f);
    Stranger->FakeVelocity = FVector(360.0f, 0.0f, 0.0f);
    Stranger->GetMesh()->TickComponent(0.05f);
    EXPECT_FLOAT_EQ(Anim->BlendInput, 93.75f + 281.25f * 0.5f);
}

TEST_F(QuarnDemoAnimTest, FallingBlendsTheJumpClipInAtSevenPerSecond)
{
    AQuarnDemoAnimTestExplorer* Explorer = Spawn<AQuarnDemoAnimTestExplorer>();
    ASSERT_NE(Explorer, nullptr);
    USkeletalMeshComponent* Mesh = Explorer->GetMesh();
    UQuarnDemoAnimInstance* Anim = AnimOf(Explorer);
    ASSERT_NE(Anim, nullptr);
    // The static_cast is unchecked; it relies on UQuarnDemoAnimInstance creating a proxy of this
    // type.
    const auto* Proxy = static_cast<const FQuarnDemoAnimInstanceProxy*>(Anim->GetProxy());
    const int32 Thigh = Bone(ExplorerBones(), FName("thigh_l"));

    // Standing (idle leaves the thigh at its reference), then in the air, then landed.
    // The jump clip holds the thigh at roll -40; the blend is the normalised weighted
    // sum of the two rotations (0.35: roll -13.944, 0.7: roll -28.069).
    struct FFrame
    {
        EMovementMode Mode;
        float Alpha;
        float ThighRoll;
    };
    // Each tick of 0.05 s moves the weight by 7 * 0.05 = 0.35, clamped to 0 and 1: 0.35, 0.7, then
    // 1.05 becomes 1; on landing 0.65, 0.3, then -0.05 becomes 0. A spherical blend would give
    // roll -14 at 0.35, so the third column also pins the blending method.
    const FFrame Frames[] = {
        {MOVE_Falling, 0.35f, -13.943969f}, {MOVE_Falling, 0.7f, -28.068871f}, {MOVE_Falling, 1.0f, -40.0f},
        {MOVE_Falling, 1.0f, -40.0f},       {MOVE_Walking, 0.65f, NAN},        {MOVE_Walking, 0.3f, NAN},
        {MOVE_Walking, 0.0f, 0.0f},         {MOVE_Walking, 0.0f, 0.0f},
    };
    float Time = 0.0f;
    for (const FFrame& Frame : Frames)
    {
        // Only the mesh is ticked, so the movement component does not get to change the mode set
        // here.
        Explorer->GetCharacterMovement()->SetMovementMode(Frame.Mode);
        Mesh->TickComponent(0.05f);
        Time += 0.05f;
        SCOPED_TRACE(Time);
        EXPECT_NEAR(Anim->JumpAlpha, Frame.Alpha, 1e-5f);
        // The clip time keeps running after landing and is not reset by it, so it equals the total
        // time ticked.
        EXPECT_NEAR(Anim->JumpTime, Time, 1e-5f);
        // The proxy evaluates this frame's values.
        EXPECT_EQ(Proxy->JumpAlpha, Anim->JumpAlpha);
        EXPECT_EQ(Proxy->JumpTime, Anim->JumpTime);
        EXPECT_EQ(Proxy->JumpLoop, Anim->JumpLoop);
        // NAN marks the landing frames whose pose is not compared; NAN equals nothing, itself
        // included, hence isnan.
        if (!std::isnan(Frame.ThighRoll))
        {
            ExpectQuat(Mesh->GetBoneSpaceTransforms()[Thigh].Rotation, Roll(Frame.ThighRoll));
        }
    }
}

TEST_F(QuarnDemoAnimTest, AJumpWeightOfAThousandthOrLessLeavesThePoseAlone)
{
    AQuarnDemoAnimTestExplorer* Explorer = Spawn<AQuarnDemoAnimTestExplorer>();
    ASSERT_NE(Explorer, nullptr);
    UQuarnDemoAnimInstance* Anim = AnimOf(Explorer);
    ASSERT_NE(Anim, nullptr);
    auto* Proxy = static_cast<FQuarnDemoAnimInstanceProxy*>(Anim->GetProxy());
    // The test ticks no frame to pass the clip on, so it is handed to the proxy directly; after
    // that only the weight changes between evaluations.
    Proxy->JumpLoop = Anim->JumpLoop;
    const auto PoseAt = [&](float Alpha)
    {
        Proxy->JumpAlpha = Alpha;
        FPoseContext Pose(&ExplorerBones());
        Proxy->Evaluate(Pose);
        return Pose.Pose;
    };
    const std::vector<FTransform> None = PoseAt(0.0f);
    // The comparison is exact, not within a tolerance, so at 0.001 the blend has to leave every
    // bone untouched, not merely close.
    EXPECT_TRUE(PoseAt(0.001f) == None);
    EXPECT_FALSE(PoseAt(0.002f) == None);
}

TEST_F(QuarnDemoAnimTest, TheUpperBodyIsTurnedSeventyPercentBackToVertical)
{
    const FReferenceSkeleton& Skeleton = ExplorerBones();
    const int32 Spine = Bone(Skeleton, QuarnDemoBones::Spine01);
    FQuarnDemoAnimInstanceProxy Proxy(nullptr);

    // spine_01 (10 above the pelvis) leans by roll 20; the neck is 50 up the spine, so
    // pelvis to neck leans 16.704 degrees: 70 % of it (11.693) comes off the spine.
    std::vector<FTransform> Pose = Skeleton.GetRefBonePose();
    // Pelvis to neck is (50 sin 20, 10 + 50 cos 20) = (17.10, 56.98) in Y and Z, and atan(17.10 /
    // 56.98) = 16.704. 20 - 0.7 * 16.704 = 8.307 is left on the spine.
    Pose[Spine].Rotation = Roll(20.0f);
    std::vector<FTransform> Before = Pose;
    Proxy.ApplyUprightCorrection(Skeleton, Pose);
    ExpectQuat(Pose[Spine].Rotation, Roll(8.306902f));
    // Only the spine's own transform changes; the rest of the body follows it.
    Before[Spine] = Pose[Spine];
    for (int32 Index = 0; Index < Skeleton.GetNum(); ++Index)
    {
        EXPECT_TRUE(Pose[Index].Equals(Before[Index], 1e-6f)) << Skeleton.GetBoneName(Index).ToString();
    }
    const std::vector<FTransform> Component = AnimationPose::ToComponentSpace(Skeleton, Pose);
    // spine_01 sits at height 105, so the neck is at 105 + 50 cos 8.307 = 154.475 and 50 sin 8.307
    // = 7.224 sideways. The correction turns about spine_01 and not the pelvis, so the lean from
    // pelvis to neck ends at 6.9 degrees, not at 30 % of 16.704.
    ExpectVector(Component[Bone(Skeleton, QuarnDemoBones::Neck01)].Translation, FVector(0.0f, 7.22377f, 154.47542f));

    // Upright already: nothing to do.
    std::vector<FTransform> Straight = Skeleton.GetRefBonePose();
    Proxy.ApplyUprightCorrection(Skeleton, Straight);
    EXPECT_TRUE(Straight[Spine].Equals(Skeleton.GetRefBonePose()[Spine], 1e-6f));
}

TEST_F(QuarnDemoAnimTest, TheLanternArmHoldsTheHandBesideAndInFrontOfTheChest)
{
    // The reference pose: chest (spine_03) at (0, 0, 135), the right shoulder on -X.
    // The hand reaches its target (-29, 22, 101); the elbow and the hand's turn come
    // from the two-bone solve toward the pole (-38, -23, 113).
    const FReferenceSkeleton& Skeleton = ExplorerBones();
    std::vector<FTransform> Pose = Skeleton.GetRefBonePose();
    // The clip's own right-arm motion is discarded.
    Pose[Bone(Skeleton, QuarnDemoBones::UpperArmR)].Rotation = FRotator(80, 0, 0).Quaternion();
    Pose[Bone(Skeleton, QuarnDemoBones::LowerArmR)].Rotation = Roll(45.0f);
    FQuarnDemoAnimInstanceProxy::ApplyLanternArmPose(Skeleton, Pose);
    const std::vector<FTransform> Component = AnimationPose::ToComponentSpace(Skeleton, Pose);
    // The target is the chest plus (-29, 22, -34). It lies 47.8 from the shoulder, within the
    // arm's 28 + 26, so the hand can reach it exactly.
    ExpectVector(Component[Bone(Skeleton, QuarnDemoBones::HandR)].Translation, FVector(-29.0f, 22.0f, 101.0f));
    ExpectVector(Component[Bone(Skeleton, QuarnDemoBones::LowerArmR)].Translation,
                 FVector(-28.70384f, 1.61012f, 117.12963f));
    // The shoulder stays where it is: the solve turns the arm bones and keeps their lengths, 28
    // from here to the elbow and 26 from the elbow to the hand.
    ExpectVector(Component[Bone(Skeleton, QuarnDemoBones::UpperArmR)].Translation, FVector(-18.0f, 2.0f, 143.0f));
    ExpectQuat(Component[Bone(Skeleton, QuarnDemoBones::HandR)].Rotation,
               FQuat(0.2491281f, -0.6017202f, -0.3636445f, 0.6660560f), 1e-4f);
    // The finger keeps its place on the hand.
    ExpectVector(Component[Bone(Skeleton, QuarnDemoBones::Middle01R)].Translation,
                 FVector(-29.11391f, 29.84226f, 94.79629f));

    // A mirrored explorer (shoulder on +X) gets the targets mirrored.
    const FReferenceSkeleton Mirrored = Variant(
        [](std::vector<FMeshBone>& Bones)
        {
            for (FMeshBone& B : Bones)
            {
                // Only locations are mirrored; the bones keep their names, so the side must come
                // from where the shoulder lies and not from the name of the bone.
                B.Location.X = -B.Location.X;
            }
        });
    std::vector<FTransform> MirroredPose = Mirrored.GetRefBonePose();
    FQuarnDemoAnimInstanceProxy::ApplyLanternArmPose(Mirrored, MirroredPose);
    const std::vector<FTransform> MirroredComponent = AnimationPose::ToComponentSpace(Mirrored, MirroredPose);
    ExpectVector(MirroredComponent[Bone(Mirrored, QuarnDemoBones::HandR)].Translation, FVector(29.0f, 22.0f, 101.0f));
    ExpectVector(MirroredComponent[Bone(Mirrored, QuarnDemoBones::LowerArmR)].Translation,
                 FVector(28.70384f, 1.61012f, 117.12963f));
}

TEST_F(QuarnDemoAnimTest, EachCorrectionNeedsOnlyItsOwnBones)
{
    struct FCase
    {
        const char* Missing;
        bool bUpright;
        bool bArm;
    };
    // neck_01 and pelvis span the lean that the upright correction measures; spine_03 is the chest
    // the arm's targets are placed from, and hand_r is the arm's end. Losing one switches off only
    // the correction that uses it.
    for (const FCase& Case : {FCase{"neck_01", false, true}, FCase{"spine_03", true, false},
                              FCase{"hand_r", true, false}, FCase{"pelvis", false, true}})
    {
        SCOPED_TRACE(Case.Missing);
        // The bone goes; its children hang from its parent instead.
        const FReferenceSkeleton Skeleton = Variant(
            [&](std::vector<FMeshBone>& Bones)
            {
                const auto Gone = std::find_if(Bones.begin(), Bones.end(),
                                               [&](const FMeshBone& B) { return B.Name == FName(Case.Missing); });
                // Copied before the erase below, which invalidates Gone. The name has to be in the
                // explorer's list, as Gone is used without a check.
                const FName Parent = Gone->Parent;
                for (FMeshBone& B : Bones)
                {
                    if (B.Parent == Gone->Name)
                    {
                        B.Parent = Parent;
                    }
                }
                Bones.erase(Gone);
            });
        FQuarnDemoAnimInstanceProxy Proxy(nullptr);
        std::vector<FTransform> Pose = Skeleton.GetRefBonePose();
        const int32 Spine = Skeleton.FindBoneIndex(QuarnDemoBones::Spine01);
        // The lean gives the upright correction something to remove; on a straight pose, skipped
        // and done would look the same.
        Pose[Spine].Rotation = Roll(20.0f);
        const std::vector<FTransform> Before = Pose;
        Proxy.ApplyUprightCorrection(Skeleton, Pose);
        EXPECT_EQ(!Pose[Spine].Equals(Before[Spine], 1e-4f), Case.bUpright);

        const int32 Upper = Skeleton.FindBoneIndex(QuarnDemoBones::UpperArmR);
        // Taken after the upright correction, so the comparison below sees only what the arm pose
        // changes.
        const std::vector<FTransform> BeforeArm = Pose;
        FQuarnDemoAnimInstanceProxy::ApplyLanternArmPose(Skeleton, Pose);
        // None of the cases removes the upper arm, so its transform can tell in each of them
        // whether the arm was posed.
        EXPECT_EQ(!Pose[Upper].Equals(BeforeArm[Upper], 1e-4f), Case.bArm);
    }
}

TEST_F(QuarnDemoAnimTest, TheLanternHangsInFrontOfTheExplorerWhileItWalks)
{
    AQuarnDemoAnimTestExplorer* Explorer = Spawn<AQuarnDemoAnimTestExplorer>();
    ASSERT_NE(Explorer, nullptr);
    USkeletalMeshComponent* Mesh = Explorer->GetMesh();
    // 240 is the demo character's walking speed, and 40 frames of 0.025 s cover one second of it.
    Explorer->FakeVelocity = FVector(240.0f, 0.0f, 0.0f);
    for (int32 Frame = 0; Frame < 40; ++Frame)
    {
        SCOPED_TRACE(Frame);
        Explorer->Tick(0.025f);
        Mesh->TickComponent(0.025f);
        // The hand in the actor's frame (X forward, Y right): ahead and to the right.
        const FVector Hand = Explorer->GetActorTransform().InverseTransformPosition(
            Mesh->GetSocketLocation(QuarnDemoBones::HandR));
        // The arm's target is 22 in front of the chest and 29 beside it; 15 and 20 leave room for
        // the body's sway.
        EXPECT_GT(Hand.X, 15.0f);
        EXPECT_GT(Hand.Y, 20.0f);
        // The lantern's glass stays clear of the capsule axis.
        const FVector Glass = Explorer->Lantern->GetComponentLocation() - Explorer->GetActorLocation();
        // The distance is horizontal only, so a difference in height cannot make up for the glass
        // being too close.
        EXPECT_GT(Glass.Size2D(), 25.0f);
    }
}
