/*
 * Checks skeletal animation from bone lists up to components placed in a world. A mesh is built
 * into a reference skeleton, clips and blend spaces are sampled into one transform per bone, and a
 * skeletal mesh component plays them and carries children attached to its bones and sockets. Poses
 * follow the skeleton's bone order, so index 1 is "arm" and index 2 is "hand". Mesh and clip data
 * are filled in first and then built, which also drops bad input. Most expected rotations come
 * from a clip that rolls the arm evenly from 0 to 90 degrees.
 */
#include "Game/GameFramework.h"
#include "Object/ObjectLog.h"
#include "World/Animation.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"
#include "World/WorldModule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Roll turns about X, the axis on which the hand lies from the arm, so rolling the arm turns the
// hand without moving it.
FQuat Roll(float Degrees)
{
    return FRotator(0.0f, 0.0f, Degrees).Quaternion();
}

// Prints both quaternions on failure, because Equals alone would report just true or false.
void ExpectQuat(const FQuat& Have, const FQuat& Want, float Tolerance = 1e-5f)
{
    EXPECT_TRUE(Have.Equals(Want, Tolerance)) << "have (" << Have.X << ", " << Have.Y << ", " << Have.Z << ", "
                                              << Have.W << ") want (" << Want.X << ", " << Want.Y << ", " << Want.Z
                                              << ", " << Want.W << ")";
}

void ExpectVector(const FVector& Have, const FVector& Want, float Tolerance = 1e-4f)
{
    EXPECT_NEAR(Have.X, Want.X, Tolerance);
    EXPECT_NEAR(Have.Y, Want.Y, Tolerance);
    EXPECT_NEAR(Have.Z, Want.Z, Tolerance);
}

class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes before the world and mesh are created from these classes. It runs
        // again for each test of the fixture, so repeating it has to be harmless.
        RegisterEngineWorldClasses();
        RegisterEngineGameClasses();
        World = UWorld::CreateWorld(EWorldType::Game);
        World->BeginPlay();
        // root -> arm -> hand, hand 10 along the arm's X; a grip socket 2 up the hand.
        Mesh = NewObject<USkeletalMesh>(World);
        // Each row gives name, parent, location and rotation relative to the parent. Parents stand
        // before their children, as Build demands. Added up, the hand rests at (10, 0, 100).
        Mesh->Bones = {{FName("root"), FName(), FVector::ZeroVector, FRotator::ZeroRotator},
                       {FName("arm"), FName("root"), FVector(0, 0, 100), FRotator::ZeroRotator},
                       {FName("hand"), FName("arm"), FVector(10, 0, 0), FRotator::ZeroRotator}};
        Mesh->Sockets = {{FName("grip"), FName("hand"), FVector(0, 0, 2), FRotator::ZeroRotator}};
        // A fatal failure in SetUp keeps the test body from running, so tests need not check the
        // mesh again.
        ASSERT_TRUE(Mesh->Build());
        // Points into Mesh without owning anything, so it must not be used once the mesh is gone.
        Skeleton = &Mesh->GetRefSkeleton();
    }
    void TearDown() override
    {
        // The world is destroyed first, so that the purge after it can also take the objects it
        // gave up.
        World->DestroyWorld();
        PurgePendingKillObjects();
    }

    // A clip of Length seconds turning "arm" by roll 0 at 0 to roll 90 at Length.
    UAnimSequence* MakeSwing(float Length)
    {
        UAnimSequence* Clip = NewObject<UAnimSequence>(World);
        Clip->SequenceLength = Length;
        // The two keys carry rotations but no locations, so the arm keeps its reference location
        // 100 up. At t seconds the roll is 90 * t / Length.
        Clip->Tracks = {{FName("arm"), {0.0f, Length}, {FRotator(0, 0, 0), FRotator(0, 0, 90)}, {}}};
        Clip->Build();
        return Clip;
    }

    UWorld* World = nullptr;
    USkeletalMesh* Mesh = nullptr;
    const FReferenceSkeleton* Skeleton = nullptr;
};
} // namespace

TEST_F(AnimationTest, BadBoneListsLeaveTheSkeletonEmpty)
{
    struct FCase
    {
        const char* Name;
        std::vector<FMeshBone> Bones;
    };
    // This entry is valid by itself, so each list below fails because of the one fault it is named
    // after.
    const FMeshBone Root{FName("root"), FName(), FVector::ZeroVector, FRotator::ZeroRotator};
    const FCase Cases[] = {
        {"unnamed", {Root, {FName(), FName("root"), FVector::ZeroVector, FRotator::ZeroRotator}}},
        {"repeated", {Root, Root}},
        {"unknown parent", {Root, {FName("a"), FName("nowhere"), FVector::ZeroVector, FRotator::ZeroRotator}}},
        {"parent listed later",
         {{FName("a"), FName("root"), FVector::ZeroVector, FRotator::ZeroRotator}, Root}},
    };
    for (const FCase& Case : Cases)
    {
        FReferenceSkeleton Built;
        // Starts from a skeleton that was built successfully, so a count of 0 later shows that a
        // failed Build clears the old bones and does not keep them.
        ASSERT_TRUE(Built.Build({Root}));
        FString Error;
        EXPECT_FALSE(Built.Build(Case.Bones, &Error)) << Case.Name;
        EXPECT_FALSE(Error.empty()) << Case.Name;
        EXPECT_EQ(Built.GetNum(), 0) << Case.Name;
    }
    EXPECT_EQ(Skeleton->GetNum(), 3);
    EXPECT_EQ(Skeleton->FindBoneIndex(FName("hand")), 2);
    EXPECT_EQ(Skeleton->GetParentIndex(2), 1);
    // The root has no parent, which is reported with the same value as a bone name that is not
    // found.
    EXPECT_EQ(Skeleton->GetParentIndex(0), INDEX_NONE);
    EXPECT_EQ(Skeleton->FindBoneIndex(FName("nose")), INDEX_NONE);
}

TEST_F(AnimationTest, ClipsInterpolateBetweenKeysAndHoldTheEnds)
{
    UAnimSequence* Clip = NewObject<UAnimSequence>(World);
    Clip->SequenceLength = 2.0f;
    Clip->Tracks = {{FName("arm"),
                     {0.0f, 1.0f, 2.0f},
                     {FRotator(0, 0, 0), FRotator(0, 0, 40), FRotator(0, 0, 40)},
                     {FVector(0, 0, 0), FVector(10, 0, 0), FVector(10, 0, 20)}},
                    {FName("elsewhere"), {0.0f}, {FRotator(0, 0, 90)}, {}}};
    Clip->Build();
    // The track for "elsewhere" survives Build although this skeleton has no such bone; sampling
    // must pass over it.
    ASSERT_EQ(Clip->Tracks.size(), 2u);

    struct FCase
    {
        float Time;
        float Roll;
        FVector Location;
    };
    // At 0.25 s the clip is a quarter of the way to its second key: roll 10 and X 2.5. At 1.5 s it
    // is halfway to the third, where the roll holds at 40 and Z reaches 10. Times before 0 and
    // after 2 s give the first and last key.
    const FCase Cases[] = {
        {0.25f, 10.0f, FVector(2.5f, 0, 0)}, {1.0f, 40.0f, FVector(10, 0, 0)}, {1.5f, 40.0f, FVector(10, 0, 10)},
        {-1.0f, 0.0f, FVector(0, 0, 0)},     {5.0f, 40.0f, FVector(10, 0, 20)},
    };
    for (const FCase& Case : Cases)
    {
        std::vector<FTransform> Pose;
        Clip->GetBonePose(Case.Time, *Skeleton, Pose);
        // The pose was passed in empty, so GetBonePose itself sizes it to one transform per bone.
        ASSERT_EQ(Pose.size(), 3u);
        ExpectQuat(Pose[1].Rotation, Roll(Case.Roll));
        ExpectVector(Pose[1].Translation, Case.Location);
        // Bones without a track keep the reference pose.
        EXPECT_EQ(Pose[2], Skeleton->GetRefBonePose()[2]) << Case.Time;
    }
}

TEST_F(AnimationTest, BadTracksAreDropped)
{
    UAnimSequence* Clip = NewObject<UAnimSequence>(World);
    Clip->SequenceLength = -3.0f;
    // The first track is good. The others have a repeated time, times running backwards, one
    // rotation for two times, two locations for one time, and no keys.
    Clip->Tracks = {{FName("arm"), {0.0f, 0.5f}, {FRotator(0, 0, 10), FRotator(0, 0, 20)}, {}},
                    {FName("arm"), {0.5f, 0.5f}, {FRotator(), FRotator()}, {}},
                    {FName("arm"), {0.5f, 0.2f}, {}, {}},
                    {FName("arm"), {0.0f, 1.0f}, {FRotator()}, {}},
                    {FName("arm"), {0.0f}, {}, {FVector(), FVector()}},
                    {FName("arm"), {}, {}, {}}};
    int32 Messages = 0;
    SetObjectLogHandler([&Messages](const FString&) { ++Messages; });
    Clip->Build();
    // The handler refers to the local Messages, so it is taken out before that variable goes away.
    SetObjectLogHandler({});
    // One message for each of the five dropped tracks.
    EXPECT_EQ(Messages, 5);
    ASSERT_EQ(Clip->Tracks.size(), 1u);
    // The negative length was raised to zero.
    EXPECT_EQ(Clip->SequenceLength, 0.0f);
    std::vector<FTransform> Pose;
    // Without the limit to the clip's length, 0.3 s would fall between the keys at 0 and 0.5 s and
    // give roll 16.
    Clip->GetBonePose(0.3f, *Skeleton, Pose);
    ExpectQuat(Pose[1].Rotation, Roll(10.0f)); // a clip of no length samples its start
}

TEST_F(AnimationTest, BlendSpaceWeightsTheTwoSamplesAroundTheInput)
{
    UBlendSpace1D* Space = NewObject<UBlendSpace1D>(World);
    UAnimSequence* A = MakeSwing(1.0f);
    UAnimSequence* B = MakeSwing(2.0f);
    UAnimSequence* C = MakeSwing(4.0f);
    Space->AxisMin = -10.0f;
    Space->AxisMax = 300.0f;
    // Listed out of order, with one empty sample, to show the weights follow the values.
    Space->Samples = {{C, 300.0f, 1.0f}, {nullptr, 50.0f, 1.0f}, {A, 0.0f, 1.0f}, {B, 100.0f, 2.0f}};

    struct FCase
    {
        float Input;
        std::vector<std::pair<int32, float>> Weights;
        float Cycle;
    };
    // Indices refer to the unsorted list: 2 is A at 0, 3 is B at 100 and 0 is C at 300. Input 25
    // is a quarter of the way from A to B, hence 0.75 and 0.25; 200 is halfway from B to C. B
    // lasts 2 s but plays at rate 2, so it adds 1 s to the cycle. Inputs beyond the samples take
    // the nearest one, and NaN takes the lowest.
    const FCase Cases[] = {
        {-50.0f, {{2, 1.0f}}, 1.0f},
        {0.0f, {{2, 1.0f}}, 1.0f},
        {25.0f, {{2, 0.75f}, {3, 0.25f}}, 0.75f * 1.0f + 0.25f * 1.0f},
        {100.0f, {{3, 1.0f}}, 1.0f},
        {200.0f, {{3, 0.5f}, {0, 0.5f}}, 0.5f * 1.0f + 0.5f * 4.0f},
        {1000.0f, {{0, 1.0f}}, 4.0f},
        {NAN, {{2, 1.0f}}, 1.0f},
    };
    for (const FCase& Case : Cases)
    {
        const std::vector<FBlendSampleWeight> Weights = Space->GetSampleWeights(Case.Input);
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(Weights.size(), Case.Weights.size()) << Case.Input;
        for (std::size_t I = 0; I < Weights.size(); ++I)
        {
            EXPECT_EQ(Weights[I].SampleIndex, Case.Weights[I].first) << Case.Input;
            EXPECT_NEAR(Weights[I].Weight, Case.Weights[I].second, 1e-6f) << Case.Input;
        }
        EXPECT_NEAR(Space->GetCycleLength(Case.Input), Case.Cycle, 1e-6f) << Case.Input;
    }

    // Halfway between A and B, both a quarter through: roll 22.5 each, so 22.5.
    std::vector<FTransform> Pose;
    // Input 50 falls exactly on the empty sample, which must not take part. The second argument is
    // a fraction of the cycle, not seconds.
    Space->GetBlendedPose(50.0f, 0.25f, *Skeleton, Pose);
    ExpectQuat(Pose[1].Rotation, Roll(22.5f));

    UBlendSpace1D* Empty = NewObject<UBlendSpace1D>(World);
    EXPECT_TRUE(Empty->GetSampleWeights(10.0f).empty());
    // Pose still holds the blend from above, so this shows that an empty blend space writes the
    // reference pose over it.
    Empty->GetBlendedPose(10.0f, 0.5f, *Skeleton, Pose);
    EXPECT_EQ(Pose, Skeleton->GetRefBonePose());
}

TEST_F(AnimationTest, BlendingTakesTheShortWayAndSnapsAtTheEnds)
{
    const FTransform A(Roll(0.0f), FVector(0, 0, 0), FVector(1, 1, 1));
    const FTransform B(Roll(90.0f), FVector(10, 0, 0), FVector(3, 3, 3));
    const FTransform Half = AnimationPose::BlendTransforms(A, B, 0.5f);
    ExpectQuat(Half.Rotation, Roll(45.0f));
    ExpectVector(Half.Translation, FVector(5, 0, 0));
    ExpectVector(Half.Scale3D, FVector(2, 2, 2));
    // The same rotation written with the opposite sign blends the same.
    const FTransform Flipped(-Roll(0.0f), FVector::ZeroVector);
    // A quaternion and its negative are the same rotation. Blending without matching the signs
    // first would turn the long way round and arrive at roll 225 halfway.
    ExpectQuat(AnimationPose::BlendTransforms(Flipped, B, 0.5f).Rotation, Roll(45.0f));

    struct FCase
    {
        float Alpha;
        float WantRoll;
    };
    // The alphas 0.000009 and 0.999991 lie less than 0.00001 from an end and must give that end's
    // transform unchanged, which is why the check below uses exact equality.
    for (const FCase& Case : {FCase{0.0f, 0.0f}, FCase{0.000009f, 0.0f}, FCase{0.999991f, 90.0f}, FCase{1.0f, 90.0f}})
    {
        std::vector<FTransform> Pose = {A};
        AnimationPose::BlendPoses(Pose, {B}, Case.Alpha);
        // Exact at the ends: no blend arithmetic.
        EXPECT_EQ(Pose[0], Case.WantRoll == 0.0f ? A : B) << Case.Alpha;
    }
}

TEST_F(AnimationTest, TwoBoneIKKeepsTheLengthsAndBendsTowardTheTarget)
{
    struct FCase
    {
        const char* Name;
        FVector Effector;
        FVector Target;
        FVector WantJoint;
        FVector WantEnd;
    };
    // Upper 3, lower 4 along +X from the origin.
    const FCase Cases[] = {
        // 3-4-5 triangle: cos = (9 + 25 - 16) / 30 = 0.6 at the root.
        {"reachable", FVector(5, 0, 0), FVector(0, 10, 0), FVector(1.8f, 2.4f, 0), FVector(5, 0, 0)},
        {"bent the other way", FVector(5, 0, 0), FVector(0, -10, 0), FVector(1.8f, -2.4f, 0), FVector(5, 0, 0)},
        {"out of reach", FVector(0, 20, 0), FVector(10, 0, 0), FVector(0, 3, 0), FVector(0, 7, 0)},
        // Closer than 4 - 3: folded flat, the end 4 from the joint toward the effector.
        {"too close", FVector(0.5f, 0, 0), FVector(0, 10, 0), FVector(-3, 0, 0), FVector(1, 0, 0)},
    };
    // In the reachable case the joint lies 3 from the root with cosine 0.6 and sine 0.8, so at
    // (1.8, 2.4); moving the target to the other side flips the sign of Y. Out of reach, the chain
    // is stretched straight toward the effector and ends at 3 + 4 = 7.
    for (const FCase& Case : Cases)
    {
        FVector Joint;
        FVector End;
        // The first three points are the root, joint and end before solving. Target picks the side
        // to which the joint bends, and Effector is where the end should go.
        AnimationCore::SolveTwoBoneIK(FVector::ZeroVector, FVector(3, 0, 0), FVector(7, 0, 0), Case.Target,
                                      Case.Effector, Joint, End);
        SCOPED_TRACE(Case.Name);
        ExpectVector(Joint, Case.WantJoint);
        ExpectVector(End, Case.WantEnd);
    }
    // A target on the line still bends the chain, keeping both lengths.
    FVector Joint;
    FVector End;
    AnimationCore::SolveTwoBoneIK(FVector::ZeroVector, FVector(3, 0, 0), FVector(7, 0, 0), FVector(10, 0, 0),
                                  FVector(5, 0, 0), Joint, End);
    // A target on the line from root to effector names no side, so the test checks the lengths and
    // the end but not where the joint went.
    EXPECT_NEAR(Joint.Size(), 3.0f, 1e-4f);
    EXPECT_NEAR((End - Joint).Size(), 4.0f, 1e-4f);
    ExpectVector(End, FVector(5, 0, 0));
}

TEST_F(AnimationTest, SingleNodePlaybackAdvancesWrapsAndHolds)
{
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(0, 0, 0)));
    USkeletalMeshComponent* Skin = NewObject<USkeletalMeshComponent>(Actor);
    Actor->SetRootComponent(Skin);
    Skin->SetSkeletalMesh(Mesh);
    Skin->RegisterComponent();
    Skin->PlayAnimation(MakeSwing(2.0f), true);
    // PlayAnimation has set up the single-node instance through which rate, looping and position
    // are controlled.
    UAnimSingleNodeInstance* Single = Skin->GetSingleNodeInstance();
    ASSERT_NE(Single, nullptr);
    Single->SetPlayRate(1.5f);

    struct FStep
    {
        float Dt;
        float WantTime;
    };
    // At rate 1.5 the first second reaches 1.5. The next would reach 3.0 and wraps past the 2 s
    // length to 1.0. A step of zero changes nothing.
    for (const FStep& Step : {FStep{1.0f, 1.5f}, FStep{1.0f, 1.0f}, FStep{0.0f, 1.0f}})
    {
        Skin->TickComponent(Step.Dt);
        EXPECT_NEAR(Single->GetCurrentTime(), Step.WantTime, 1e-5f);
        // roll 45 per second of clip
        ExpectQuat(Skin->GetBoneSpaceTransforms()[1].Rotation, Roll(45.0f * Step.WantTime));
    }
    Single->SetLooping(false);
    // From 1.0 this step would lead to 5.5; without looping the clock stops at the end, 2.0.
    Skin->TickComponent(3.0f);
    EXPECT_NEAR(Single->GetCurrentTime(), 2.0f, 1e-6f);

    // A blend space keeps one normalised clock: lengths 1 and 2 halfway make a 1.5 s
    // cycle, so 0.75 s is half of it; each clip is then half through its own length.
    UBlendSpace1D* Space = NewObject<UBlendSpace1D>(World);
    Space->AxisMax = 100.0f;
    Space->Samples = {{MakeSwing(1.0f), 0.0f, 1.0f}, {MakeSwing(2.0f), 100.0f, 1.0f}};
    // The last argument sets the play rate back to 1, so the 1.5 from above does not affect the
    // next step.
    Single->SetAnimationAsset(Space, true, 1.0f);
    Single->SetBlendSpacePosition(FVector(50, 0, 0));
    Skin->TickComponent(0.75f);
    // The time is reported in seconds of the blended cycle, not as the normalised 0.5.
    EXPECT_NEAR(Single->GetCurrentTime(), 0.75f, 1e-5f);
    // Both clips are at roll 45 when half done, so their blend is 45 as well.
    ExpectQuat(Skin->GetBoneSpaceTransforms()[1].Rotation, Roll(45.0f));
}

TEST_F(AnimationTest, BonesAndSocketsCarryAttachedChildren)
{
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(0, 0, 0)));
    USceneComponent* Root = NewObject<USceneComponent>(Actor);
    Actor->SetRootComponent(Root);
    USkeletalMeshComponent* Skin = NewObject<USkeletalMeshComponent>(Actor);
    Skin->SetupAttachment(Root);
    Skin->SetRelativeLocation(FVector(1000, 0, 0));
    Skin->SetSkeletalMesh(Mesh);
    USceneComponent* Held = NewObject<USceneComponent>(Actor);
    // A child can name a socket, as here, or a bone directly, as OnBone does below.
    Held->SetupAttachment(Skin, FName("grip"));
    Held->SetRelativeLocation(FVector(0, 0, 1));
    USceneComponent* OnBone = NewObject<USceneComponent>(Actor);
    OnBone->SetupAttachment(Skin, FName("hand"));
    // Parents are registered before the components attached to them.
    for (UActorComponent* Component : {static_cast<UActorComponent*>(Root), static_cast<UActorComponent*>(Skin),
                                       static_cast<UActorComponent*>(Held), static_cast<UActorComponent*>(OnBone)})
    {
        Component->RegisterComponent();
    }

    // Reference pose: hand at (10, 0, 100), grip 2 above it.
    ExpectVector(Skin->GetSocketLocation(FName("hand")), FVector(1010, 0, 100));
    // The socket adds 2 and the child's own offset adds 1 to the hand's height of 100.
    ExpectVector(Held->GetComponentLocation(), FVector(1010, 0, 103));
    EXPECT_TRUE(Skin->DoesSocketExist(FName("grip")));
    // Bone names are accepted where a socket name is expected.
    EXPECT_TRUE(Skin->DoesSocketExist(FName("arm")));
    EXPECT_FALSE(Skin->DoesSocketExist(FName("nose")));
    // An unknown name falls back to the component's own location.
    ExpectVector(Skin->GetSocketLocation(FName("nose")), FVector(1000, 0, 0));

    // The arm turned by roll 90 swings the hand (on the arm's X) in place but turns
    // the grip's up (Z) toward -Y.
    Skin->PlayAnimation(MakeSwing(1.0f), false);
    // Puts the clip at its end; the world tick of zero seconds then evaluates the pose and moves
    // the attached children without advancing time.
    Skin->GetSingleNodeInstance()->SetPosition(1.0f);
    World->Tick(0.0f);
    ExpectVector(OnBone->GetComponentLocation(), FVector(1010, 0, 100));
    // The 3 is the socket's 2 plus the child's 1. Turned by roll 90 it becomes (0, -3, 0), so Held
    // ends at (1010, -3, 100).
    const FVector Up = Roll(90.0f).RotateVector(FVector(0, 0, 3));
    ExpectVector(Held->GetComponentLocation(), FVector(1010, 0, 100) + Up);
    // Component space leaves out the component's own offset of 1000 on X.
    ExpectVector(Skin->GetComponentSpaceTransforms()[2].Translation, FVector(10, 0, 100));
}

TEST_F(AnimationTest, MeshesWithoutBonesRunNoInstance)
{
    AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(5, 0, 0)));
    USkeletalMeshComponent* Skin = NewObject<USkeletalMeshComponent>(Actor);
    Actor->SetRootComponent(Skin);
    // The class is chosen before there is a skeleton to animate, so no instance may appear when
    // the mesh without bones is set and registered.
    Skin->SetAnimInstanceClass(UAnimSingleNodeInstance::StaticClass());
    USkeletalMesh* Bare = NewObject<USkeletalMesh>(World);
    Skin->SetSkeletalMesh(Bare);
    Skin->RegisterComponent();
    EXPECT_EQ(Skin->GetAnimInstance(), nullptr);
    EXPECT_EQ(Skin->GetNumBones(), 0);
    ExpectVector(Skin->GetSocketLocation(FName("hand")), Skin->GetComponentLocation());
    // Ticking without an instance must simply return.
    Skin->TickComponent(0.1f);

    // A class that is not an animation instance makes none either; a real one does.
    Skin->SetSkeletalMesh(Mesh);
    Skin->SetAnimInstanceClass(AActor::StaticClass());
    EXPECT_EQ(Skin->GetAnimInstance(), nullptr);
    // The mesh itself was accepted; just the unsuitable class kept an instance from being made.
    EXPECT_EQ(Skin->GetNumBones(), 3);
    // With a mesh that has bones and the component already registered, setting the class creates
    // the instance at once.
    Skin->SetAnimInstanceClass(UAnimSingleNodeInstance::StaticClass());
    ASSERT_NE(Skin->GetAnimInstance(), nullptr);
    EXPECT_EQ(Skin->GetAnimInstance()->GetSkelMeshComponent(), Skin);
    EXPECT_EQ(Skin->GetAnimInstance()->GetOwningActor(), Actor);
}
