/*
 * Turns bone lists and keyed clips into the bone transforms of a skinned mesh component. Loading
 * validates the data: a mesh builds its reference skeleton and a clip drops malformed tracks. Each
 * component tick updates the anim instance, which passes the time step to its proxy, then
 * evaluates the proxy into a parent-relative pose and converts that to component space for bone
 * and socket queries. InitializeAnimation must run before an instance can update or evaluate,
 * since it creates the proxy and gives it the mesh's bones. Where no animated pose is available,
 * the reference pose stands in.
 */
#include "World/Animation.h"

#include "Core/MathUtility.h"
#include "Object/ObjectLog.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

QUARN_IMPLEMENT_CLASS(UAnimationAsset, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UAnimSequence, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UBlendSpace1D, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UAnimInstance, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UAnimSingleNodeInstance, "EngineWorld");

// Parent is a bone name here, not an index. FReferenceSkeleton::Build resolves it, and a parent of
// None makes the bone a root.
QUARN_DEFINE_STRUCT(FMeshBone)
{
    Builder.Property("Name", &FMeshBone::Name);
    Builder.Property("Parent", &FMeshBone::Parent);
    Builder.Property("Location", &FMeshBone::Location);
    Builder.Property("Rotation", &FMeshBone::Rotation);
}

QUARN_DEFINE_STRUCT(FMeshSocket)
{
    Builder.Property("SocketName", &FMeshSocket::SocketName);
    Builder.Property("BoneName", &FMeshSocket::BoneName);
    Builder.Property("RelativeLocation", &FMeshSocket::RelativeLocation);
    Builder.Property("RelativeRotation", &FMeshSocket::RelativeRotation);
}

// Times, Rotations and Locations are parallel arrays: key N of a channel belongs to Times[N].
// Either channel may be empty, and the bone then keeps its reference value for it.
QUARN_DEFINE_STRUCT(FRawAnimTrack)
{
    Builder.Property("BoneName", &FRawAnimTrack::BoneName);
    Builder.Property("Times", &FRawAnimTrack::Times);
    Builder.Property("Rotations", &FRawAnimTrack::Rotations);
    Builder.Property("Locations", &FRawAnimTrack::Locations);
}

QUARN_DEFINE_STRUCT(FBlendSample)
{
    Builder.Property("Animation", &FBlendSample::Animation);
    Builder.Property("SampleValue", &FBlendSample::SampleValue);
    Builder.Property("RateScale", &FBlendSample::RateScale);
}

// --- Reference skeleton ---

bool FReferenceSkeleton::Build(const std::vector<FMeshBone>& Bones, FString* OutError)
{
    // The result is gathered in a local and moved into place only at the end. A failure clears the
    // skeleton instead of keeping the earlier one, so after false it has no bones.
    FReferenceSkeletonFields Built;
    const auto Fail = [&](const FString& Error)
    {
        if (OutError)
        {
            *OutError = Error;
        }
        static_cast<FReferenceSkeletonFields&>(*this) = FReferenceSkeletonFields();
        return false;
    };
    for (const FMeshBone& Bone : Bones)
    {
        if (Bone.Name.IsNone())
        {
            return Fail("a bone has no name");
        }
        if (std::find(Built.Names.begin(), Built.Names.end(), Bone.Name) != Built.Names.end())
        {
            return Fail("the bone " + Bone.Name.ToString() + " is listed twice");
        }
        int32 Parent = INDEX_NONE;
        if (!Bone.Parent.IsNone())
        {
            // Only bones already accepted are searched, so a parent's index is smaller than its
            // child's. This rules out cycles, and it lets ToComponentSpace work in one forward
            // pass. For bones root, spine, head the parents become INDEX_NONE, 0, 1.
            const auto Found = std::find(Built.Names.begin(), Built.Names.end(), Bone.Parent);
            if (Found == Built.Names.end())
            {
                return Fail("the parent " + Bone.Parent.ToString() + " of the bone " + Bone.Name.ToString() +
                            " is not listed before it");
            }
            Parent = static_cast<int32>(Found - Built.Names.begin());
        }
        Built.Names.push_back(Bone.Name);
        Built.Parents.push_back(Parent);
        Built.RefBonePose.push_back(FTransform(Bone.Rotation, Bone.Location));
    }
    static_cast<FReferenceSkeletonFields&>(*this) = std::move(Built);
    return true;
}

int32 FReferenceSkeleton::FindBoneIndex(const FName& Name) const
{
    if (Name.IsNone())
    {
        return INDEX_NONE;
    }
    const auto Found = std::find(Names.begin(), Names.end(), Name);
    return Found == Names.end() ? INDEX_NONE : static_cast<int32>(Found - Names.begin());
}

bool USkeletalMesh::Build(FString* OutError)
{
    return RefSkeleton.Build(Bones, OutError);
}

// The first socket with the name wins. The pointer refers into Sockets, so it must not be kept
// across a change to that array.
const FMeshSocket* USkeletalMesh::FindSocket(const FName& SocketName) const
{
    if (SocketName.IsNone())
    {
        return nullptr;
    }
    for (const FMeshSocket& Socket : Sockets)
    {
        if (Socket.SocketName == SocketName)
        {
            return &Socket;
        }
    }
    return nullptr;
}

void USkeletalMesh::PostLoad()
{
    Super::PostLoad();
    FString Error;
    // After a failed build the skeleton is empty, so InitAnim finds no bones and makes no anim
    // instance for this mesh.
    if (!Build(&Error))
    {
        LogObjectError("the skinned mesh " + GetPathName() + " has no bones: " + Error);
    }
}

// --- Poses ---

void FPoseContext::ResetToRefPose(const FReferenceSkeleton* InSkeleton)
{
    Skeleton = InSkeleton;
    Pose = InSkeleton ? InSkeleton->GetRefBonePose() : std::vector<FTransform>();
}

namespace AnimationPose
{
// Composes child first, then parent. Without rotation or scale, a bone at local (5, 0, 0) under a
// parent at (10, 0, 0) ends at (15, 0, 0). A bone without an earlier parent keeps its local
// transform.
std::vector<FTransform> ToComponentSpace(const FReferenceSkeleton& Skeleton, const std::vector<FTransform>& Local)
{
    std::vector<FTransform> Out(Local.size());
    for (std::size_t Index = 0; Index < Local.size(); ++Index)
    {
        const int32 Parent = Skeleton.GetParentIndex(static_cast<int32>(Index));
        // Parents come first, so theirs is already in component space.
        Out[Index] = (Parent >= 0 && static_cast<std::size_t>(Parent) < Index) ? Local[Index] * Out[Parent]
                                                                                : Local[Index];
    }
    return Out;
}

std::vector<FTransform> ToLocalSpace(const FReferenceSkeleton& Skeleton, const std::vector<FTransform>& Component)
{
    std::vector<FTransform> Out(Component.size());
    for (std::size_t Index = 0; Index < Component.size(); ++Index)
    {
        const int32 Parent = Skeleton.GetParentIndex(static_cast<int32>(Index));
        if (Parent >= 0 && static_cast<std::size_t>(Parent) < Index)
        {
            // Undoes the product made in ToComponentSpace. It reads the parent from the input, not
            // from Out, because Out already holds local transforms. Normalizing removes the
            // rounding drift that the inverse and product leave in the rotation.
            FTransform Local = Component[Index] * Component[Parent].Inverse();
            Local.Rotation.Normalize();
            Out[Index] = Local;
        }
        else
        {
            Out[Index] = Component[Index];
        }
    }
    return Out;
}

FTransform BlendTransforms(const FTransform& A, const FTransform& B, float Alpha)
{
    FQuat RotationA = A.Rotation;
    // A quaternion and its negative describe the same rotation. Flipping one when the dot product
    // is negative makes the blend take the shorter arc, and keeps opposite signs from cancelling
    // out in the weighted sum.
    if (FQuat::Dot(RotationA, B.Rotation) < 0.0f)
    {
        RotationA = -RotationA;
    }
    FTransform Out;
    // A linear blend of two unit quaternions is shorter than unit length between the ends, so it
    // is normalized again. Translation and scale are plain linear blends: from 0 to 8 at Alpha
    // 0.25 gives 2.
    Out.Rotation = (RotationA * (1.0f - Alpha) + B.Rotation * Alpha).GetNormalized();
    Out.Translation = A.Translation + (B.Translation - A.Translation) * Alpha;
    Out.Scale3D = A.Scale3D + (B.Scale3D - A.Scale3D) * Alpha;
    return Out;
}

void BlendPoses(std::vector<FTransform>& InOut, const std::vector<FTransform>& Other, float Alpha)
{
    constexpr float Edge = 1e-5f;
    // Weights within Edge of 0 keep InOut as it is, and those within Edge of 1 copy Other exactly,
    // so neither end picks up rounding from the blend.
    if (Alpha <= Edge)
    {
        return;
    }
    // Poses of different length blend over their common bones only; further bones of InOut stay
    // unchanged.
    const std::size_t Count = std::min(InOut.size(), Other.size());
    for (std::size_t Index = 0; Index < Count; ++Index)
    {
        InOut[Index] = Alpha >= 1.0f - Edge ? Other[Index] : BlendTransforms(InOut[Index], Other[Index], Alpha);
    }
}
} // namespace AnimationPose

namespace AnimationCore
{
// Places the middle and end of a two-bone chain so that the end reaches Effector where the lengths
// allow it. The bone lengths are measured from the incoming positions and kept, so the chain never
// stretches. JointTarget decides only the side to which the joint bends.
void SolveTwoBoneIK(const FVector& RootPos, const FVector& JointPos, const FVector& EndPos,
                    const FVector& JointTarget, const FVector& Effector, FVector& OutJointPos, FVector& OutEndPos)
{
    const float Upper = (JointPos - RootPos).Size();
    const float Lower = (EndPos - JointPos).Size();
    const FVector ToEffector = Effector - RootPos;
    const float Distance = ToEffector.Size();
    // With the effector on the root there is no direction to normalize, so the X axis stands in.
    const FVector Direction = Distance > FMath::KindaSmallNumber ? ToEffector / Distance : FVector(1.0f, 0.0f, 0.0f);

    // The joint bends toward the part of the target off the root-effector line; a
    // target on that line bends it along any perpendicular.
    const FVector ToTarget = JointTarget - RootPos;
    FVector Bend = ToTarget - Direction * FVector::DotProduct(ToTarget, Direction);
    if (Bend.SizeSquared() < FMath::KindaSmallNumber * FMath::KindaSmallNumber)
    {
        // Takes the Z axis unless Direction nearly runs along it, then the X axis. The chosen axis
        // is thus never parallel to Direction, and the projection below leaves a usable
        // perpendicular.
        const FVector Other = std::fabs(Direction.Z) < 0.9f ? FVector(0.0f, 0.0f, 1.0f) : FVector(1.0f, 0.0f, 0.0f);
        Bend = Other - Direction * FVector::DotProduct(Other, Direction);
    }
    Bend = Bend.GetSafeNormal();

    // Out of reach: the chain lies straight toward the effector and its end stops short of it, or
    // just touches it at equality. With lengths 3 and 4 and a distance of 10, the end lies 7 from
    // the root.
    if (Distance >= Upper + Lower)
    {
        OutJointPos = RootPos + Direction * Upper;
        OutEndPos = RootPos + Direction * (Upper + Lower);
        return;
    }
    // Law of cosines for the angle at the root between the upper bone and the line to
    // the effector; a chain that cannot fold that far stays on the line.
    const float TwoUpperDistance = 2.0f * Upper * Distance;
    // With Upper 3, Lower 4 and Distance 5 this is (9 + 25 - 16) / 30 = 0.6, and the sine is 0.8.
    // The joint then lies 1.8 along the line and 2.4 off it, exactly 4 from the effector. The
    // clamp handles effectors too close for the chain to fold onto, and the fallback of 1 avoids
    // dividing by zero.
    const float CosAngle =
        TwoUpperDistance > FMath::SmallNumber
            ? FMath::Clamp((Upper * Upper + Distance * Distance - Lower * Lower) / TwoUpperDistance, -1.0f, 1.0f)
            : 1.0f;
    const float SinAngle = std::sqrt(std::max(0.0f, 1.0f - CosAngle * CosAngle));
    OutJointPos = RootPos + Direction * (Upper * CosAngle) + Bend * (Upper * SinAngle);
    // Measured from the solved joint, so the lower bone keeps its length even when the cosine was
    // clamped and the end cannot meet the effector.
    OutEndPos = OutJointPos + (Effector - OutJointPos).GetSafeNormal() * Lower;
}
} // namespace AnimationCore

// --- Assets ---

void UAnimationAsset::RegisterReflection(TClassBuilder<UAnimationAsset>& Builder)
{
    Builder.Abstract();
}

void UAnimSequence::RegisterReflection(TClassBuilder<UAnimSequence>& Builder)
{
    Builder.Property("SequenceLength", &UAnimSequence::SequenceLength, CPF_Edit);
    Builder.Property("RateScale", &UAnimSequence::RateScale, CPF_Edit);
    Builder.Property("bEnableRootMotion", &UAnimSequence::bEnableRootMotion, CPF_Edit);
    Builder.Property("Tracks", &UAnimSequence::Tracks, CPF_Edit);
}

// Puts the clip into the form that GetBonePose samples: a finite length of 0 or more, and tracks
// with matching channels. A bad track is dropped with a log entry, while the rest of the clip
// stays usable.
void UAnimSequence::Build()
{
    if (!std::isfinite(SequenceLength) || SequenceLength <= 0.0f)
    {
        SequenceLength = 0.0f;
    }
    std::vector<FRawAnimTrack> Kept;
    for (FRawAnimTrack& Track : Tracks)
    {
        const std::size_t Keys = Track.Times.size();
        bool bValid = Keys > 0 && (Track.Rotations.empty() || Track.Rotations.size() == Keys) &&
                      (Track.Locations.empty() || Track.Locations.size() == Keys);
        for (std::size_t Key = 0; bValid && Key < Keys; ++Key)
        {
            // Times must rise strictly, so 0, 0.5, 0.5 fails. GetBonePose depends on this order
            // for its binary search.
            bValid = std::isfinite(Track.Times[Key]) && (Key == 0 || Track.Times[Key] > Track.Times[Key - 1]);
        }
        if (bValid)
        {
            Kept.push_back(std::move(Track));
        }
        else
        {
            LogObjectError("the clip " + GetPathName() + " drops its track of " + Track.BoneName.ToString() +
                           ": times must ascend and every channel must have one key per time");
        }
    }
    Tracks = std::move(Kept);
}

void UAnimSequence::PostLoad()
{
    Super::PostLoad();
    Build();
}

void UAnimSequence::GetBonePose(float Time, const FReferenceSkeleton& Skeleton, std::vector<FTransform>& OutPose) const
{
    // Starting from the reference pose gives a value to bones without a track and to channels
    // without keys. Tracks carry no scale, so scale stays that of the reference pose.
    OutPose = Skeleton.GetRefBonePose();
    const float At = std::isfinite(Time) ? FMath::Clamp(Time, 0.0f, SequenceLength) : 0.0f;
    for (const FRawAnimTrack& Track : Tracks)
    {
        const int32 Bone = Skeleton.FindBoneIndex(Track.BoneName);
        // Tracks for bones that this skeleton lacks are skipped, so a clip can play on a mesh with
        // fewer bones. The empty check also keeps Times.size() - 1 below from wrapping around.
        if (Bone == INDEX_NONE || Track.Times.empty())
        {
            continue;
        }
        // The keys around At: both the end key outside the keyed span.
        const std::vector<float>& Times = Track.Times;
        // upper_bound finds the first key after At. For times 0, 0.5, 1 and At 0.75, KeyB is 2,
        // KeyA is 1 and Alpha is 0.5. At 1 it returns 3, so both keys become 2, Span is 0 and
        // Alpha is 0.
        std::size_t KeyB = static_cast<std::size_t>(std::upper_bound(Times.begin(), Times.end(), At) - Times.begin());
        std::size_t KeyA = KeyB == 0 ? 0 : KeyB - 1;
        KeyB = std::min(KeyB, Times.size() - 1);
        const float Span = Times[KeyB] - Times[KeyA];
        const float Alpha = Span > 0.0f ? FMath::Clamp((At - Times[KeyA]) / Span, 0.0f, 1.0f) : 0.0f;
        FTransform& Out = OutPose[Bone];
        if (!Track.Rotations.empty())
        {
            Out.Rotation = FQuat::Slerp(Track.Rotations[KeyA].Quaternion(), Track.Rotations[KeyB].Quaternion(), Alpha);
        }
        if (!Track.Locations.empty())
        {
            Out.Translation = Track.Locations[KeyA] + (Track.Locations[KeyB] - Track.Locations[KeyA]) * Alpha;
        }
    }
}

void UBlendSpace1D::RegisterReflection(TClassBuilder<UBlendSpace1D>& Builder)
{
    Builder.Property("AxisMin", &UBlendSpace1D::AxisMin, CPF_Edit);
    Builder.Property("AxisMax", &UBlendSpace1D::AxisMax, CPF_Edit);
    Builder.Property("Samples", &UBlendSpace1D::Samples, CPF_Edit);
}

// Returns no entry without usable samples, otherwise one or two whose weights add up to 1, the
// lower sample first. SampleIndex refers to Samples as listed, not to the sorted order. Samples at
// 0, 100 and 300 with Input 150 give 0.75 for the one at 100 and 0.25 for the one at 300.
std::vector<FBlendSampleWeight> UBlendSpace1D::GetSampleWeights(float Input) const
{
    std::vector<int32> Order;
    for (std::size_t Index = 0; Index < Samples.size(); ++Index)
    {
        // Samples without a clip are left out here, which is why GetCycleLength and GetBlendedPose
        // can use the Animation of a returned entry without a null check.
        if (Samples[Index].Animation && std::isfinite(Samples[Index].SampleValue))
        {
            Order.push_back(static_cast<int32>(Index));
        }
    }
    if (Order.empty())
    {
        return {};
    }
    std::stable_sort(Order.begin(), Order.end(),
                     [this](int32 A, int32 B) { return Samples[A].SampleValue < Samples[B].SampleValue; });

    // The axis limits are accepted in either order. An Input that is not finite counts as the low
    // end.
    const float Low = std::min(AxisMin, AxisMax);
    const float High = std::max(AxisMin, AxisMax);
    const float X = std::isfinite(Input) ? FMath::Clamp(Input, Low, High) : Low;
    if (X <= Samples[Order.front()].SampleValue)
    {
        return {{Order.front(), 1.0f}};
    }
    if (X >= Samples[Order.back()].SampleValue)
    {
        return {{Order.back(), 1.0f}};
    }
    for (std::size_t Index = 0; Index + 1 < Order.size(); ++Index)
    {
        const float ValueA = Samples[Order[Index]].SampleValue;
        const float ValueB = Samples[Order[Index + 1]].SampleValue;
        // The half-open range skips pairs of equal value, so the division below never has a zero
        // divisor.
        if (X >= ValueA && X < ValueB)
        {
            const float Weight = (X - ValueA) / (ValueB - ValueA);
            if (Weight <= 0.0f)
            {
                return {{Order[Index], 1.0f}};
            }
            return {{Order[Index], 1.0f - Weight}, {Order[Index + 1], Weight}};
        }
    }
    return {{Order.back(), 1.0f}};
}

namespace
{
// A rate scale of 0 or less (or not a number) plays as 1.
float UsableRate(float Rate)
{
    return std::isfinite(Rate) && Rate > 0.0f ? Rate : 1.0f;
}
} // namespace

// Seconds that one pass takes at this input: the weighted mean of the clip lengths, each divided
// by the sample's and the clip's rate. Clips of 1 s and 2 s at weights 0.75 and 0.25 and rate 1
// give 1.25 s. The result is 0 when there are no usable samples.
float UBlendSpace1D::GetCycleLength(float Input) const
{
    float Length = 0.0f;
    for (const FBlendSampleWeight& Entry : GetSampleWeights(Input))
    {
        const FBlendSample& Sample = Samples[Entry.SampleIndex];
        Length += Entry.Weight * Sample.Animation->SequenceLength /
                  (UsableRate(Sample.RateScale) * UsableRate(Sample.Animation->RateScale));
    }
    return Length;
}

void UBlendSpace1D::GetBlendedPose(float Input, float Fraction, const FReferenceSkeleton& Skeleton,
                                   std::vector<FTransform>& OutPose) const
{
    const std::vector<FBlendSampleWeight> Weights = GetSampleWeights(Input);
    if (Weights.empty())
    {
        OutPose = Skeleton.GetRefBonePose();
        return;
    }
    const auto SampleAt = [&](const FBlendSampleWeight& Entry, std::vector<FTransform>& Out)
    {
        const UAnimSequence* Clip = Samples[Entry.SampleIndex].Animation;
        // Each clip is sampled at the same fraction of its own length, which keeps clips of
        // different length in step. At 0.5, a 1 s clip is read at 0.5 s and a 2 s clip at 1 s.
        // Rates play no part here, as GetCycleLength has already accounted for them.
        Clip->GetBonePose(Fraction * Clip->SequenceLength, Skeleton, Out);
    };
    SampleAt(Weights[0], OutPose);
    if (Weights.size() > 1)
    {
        std::vector<FTransform> Second;
        SampleAt(Weights[1], Second);
        AnimationPose::BlendPoses(OutPose, Second, Weights[1].Weight);
    }
}

// --- Instances ---

void FAnimInstanceProxy::PreUpdate(UAnimInstance* InAnimInstance, float DeltaSeconds)
{
    (void)InAnimInstance;
    (void)DeltaSeconds;
}

void FAnimInstanceProxy::Update(float DeltaSeconds)
{
    (void)DeltaSeconds;
}

bool FAnimInstanceProxy::Evaluate(FPoseContext& Output)
{
    Output.ResetToRefPose(Skeleton);
    return true;
}

USkeletalMeshComponent* UAnimInstance::GetSkelMeshComponent() const
{
    // The instance finds its component through its outer, so it must be created with the component
    // as outer, as InitAnim does. Any other outer gives null.
    return Cast<USkeletalMeshComponent>(GetOuter());
}

AActor* UAnimInstance::GetOwningActor() const
{
    const USkeletalMeshComponent* Component = GetSkelMeshComponent();
    return Component ? Component->GetOwner() : nullptr;
}

FAnimInstanceProxy* UAnimInstance::CreateAnimInstanceProxy()
{
    return new FAnimInstanceProxy(this);
}

void UAnimInstance::InitializeAnimation()
{
    // Replaces an earlier proxy, and with it any playback state held there. The bones are set
    // before NativeInitializeAnimation, so an override can already use them.
    Proxy.reset(CreateAnimInstanceProxy());
    const USkeletalMeshComponent* Component = GetSkelMeshComponent();
    const USkeletalMesh* Mesh = Component ? Component->GetSkeletalMesh() : nullptr;
    Proxy->SetRequiredBones(Mesh ? &Mesh->GetRefSkeleton() : nullptr);
    NativeInitializeAnimation();
}

void UAnimInstance::UpdateAnimation(float DeltaSeconds)
{
    if (!Proxy)
    {
        return;
    }
    NativeUpdateAnimation(DeltaSeconds);
    // After the game logic, so the pose of this frame sees this frame's values.
    Proxy->PreUpdate(this, DeltaSeconds);
    Proxy->Update(DeltaSeconds);
}

// False means that Output is not to be used: there is no proxy, it has no bones, its Evaluate
// failed, or the pose has the wrong number of bones. RefreshBoneTransforms then falls back to the
// reference pose.
bool UAnimInstance::EvaluateAnimation(FPoseContext& Output)
{
    if (!Proxy || !Proxy->GetRequiredBones())
    {
        return false;
    }
    Output.ResetToRefPose(Proxy->GetRequiredBones());
    return Proxy->Evaluate(Output) && Output.GetNum() == Proxy->GetRequiredBones()->GetNum();
}

// Starts the new asset from the beginning and moves the blend position back to zero, so a caller
// sets the blend position after the asset. Whether the node is playing does not change.
void FAnimSingleNodeInstanceProxy::SetAnimationAsset(UAnimationAsset* NewAsset, bool bIsLooping, float InPlayRate)
{
    CurrentAsset = NewAsset;
    bLooping = bIsLooping;
    PlayRate = InPlayRate;
    CurrentTime = 0.0f;
    NormalizedTime = 0.0f;
    BlendSpacePosition = FVector::ZeroVector;
}

// Takes seconds for both kinds of asset. A clip stores them in CurrentTime, while a blend space
// stores a fraction of its cycle: 0.5 s in a 1.25 s cycle becomes 0.4. Positions past the end are
// clamped, even when looping.
void FAnimSingleNodeInstanceProxy::SetPosition(float InPosition)
{
    const float Position = std::isfinite(InPosition) ? InPosition : 0.0f;
    if (const UBlendSpace1D* Space = Cast<UBlendSpace1D>(CurrentAsset))
    {
        const float Cycle = Space->GetCycleLength(BlendSpacePosition.X);
        NormalizedTime = Cycle > 0.0f ? FMath::Clamp(Position / Cycle, 0.0f, 1.0f) : 0.0f;
    }
    else if (const UAnimSequence* Clip = Cast<UAnimSequence>(CurrentAsset))
    {
        CurrentTime = FMath::Clamp(Position, 0.0f, Clip->SequenceLength);
    }
}

float FAnimSingleNodeInstanceProxy::GetCurrentTime() const
{
    if (const UBlendSpace1D* Space = Cast<UBlendSpace1D>(CurrentAsset))
    {
        // The stored fraction stays the same when the blend position changes, but the seconds
        // returned here change with the cycle length.
        return NormalizedTime * Space->GetCycleLength(BlendSpacePosition.X);
    }
    return CurrentTime;
}

namespace
{
// Position + Delta within [0, Length]: wrapped when looping, else held at the ends.
float AdvancePosition(float Position, float Delta, float Length, bool bLooping)
{
    const float Next = Position + Delta;
    if (!std::isfinite(Next) || Length <= 0.0f)
    {
        return 0.0f;
    }
    if (!bLooping)
    {
        return FMath::Clamp(Next, 0.0f, Length);
    }
    // fmod keeps the sign of Next, so playing backward can give a negative remainder. From 0.5
    // with a step of -1 and Length 2, it gives -0.5, which becomes 1.5. Reaching Length exactly
    // wraps to 0.
    const float Wrapped = std::fmod(Next, Length);
    return Wrapped < 0.0f ? Wrapped + Length : Wrapped;
}
} // namespace

void FAnimSingleNodeInstanceProxy::Update(float DeltaSeconds)
{
    if (!bPlaying || !std::isfinite(DeltaSeconds) || !std::isfinite(PlayRate))
    {
        return;
    }
    if (const UBlendSpace1D* Space = Cast<UBlendSpace1D>(CurrentAsset))
    {
        const float Cycle = Space->GetCycleLength(BlendSpacePosition.X);
        if (Cycle > 0.0f)
        {
            // The step is divided by the cycle because the position is a fraction: 0.1 s at play
            // rate 1 in a 1.25 s cycle adds 0.08. The clip branch below works in seconds, so it
            // multiplies by the clip's rate itself.
            NormalizedTime = AdvancePosition(NormalizedTime, DeltaSeconds * PlayRate / Cycle, 1.0f, bLooping);
        }
    }
    else if (const UAnimSequence* Clip = Cast<UAnimSequence>(CurrentAsset))
    {
        CurrentTime = AdvancePosition(CurrentTime, DeltaSeconds * PlayRate * UsableRate(Clip->RateScale),
                                      Clip->SequenceLength, bLooping);
    }
}

bool FAnimSingleNodeInstanceProxy::Evaluate(FPoseContext& Output)
{
    const FReferenceSkeleton* Skeleton = GetRequiredBones();
    // With no asset set, or one that is neither a blend space nor a sequence, this reference pose
    // is the result.
    Output.ResetToRefPose(Skeleton);
    if (!Skeleton)
    {
        return true;
    }
    if (const UBlendSpace1D* Space = Cast<UBlendSpace1D>(CurrentAsset))
    {
        Space->GetBlendedPose(BlendSpacePosition.X, NormalizedTime, *Skeleton, Output.Pose);
    }
    else if (const UAnimSequence* Clip = Cast<UAnimSequence>(CurrentAsset))
    {
        Clip->GetBonePose(CurrentTime, *Skeleton, Output.Pose);
    }
    return true;
}

void UAnimSingleNodeInstance::RegisterReflection(TClassBuilder<UAnimSingleNodeInstance>& Builder)
{
    Builder.Property("CurrentAsset", &UAnimSingleNodeInstance::CurrentAsset, CPF_Transient);
}

FAnimInstanceProxy* UAnimSingleNodeInstance::CreateAnimInstanceProxy()
{
    return new FAnimSingleNodeInstanceProxy(this);
}

namespace
{
FAnimSingleNodeInstanceProxy* SingleNodeProxy(const UAnimInstance& Instance)
{
    // The cast is unchecked and relies on CreateAnimInstanceProxy above. An override in a subclass
    // must return a proxy derived from FAnimSingleNodeInstanceProxy. The result is null before
    // InitializeAnimation, when the setters below leave the playback state alone and the getters
    // return defaults.
    return static_cast<FAnimSingleNodeInstanceProxy*>(Instance.GetProxy());
}
} // namespace

void UAnimSingleNodeInstance::SetAnimationAsset(UAnimationAsset* NewAsset, bool bIsLooping, float InPlayRate)
{
    CurrentAsset = NewAsset;
    if (FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this))
    {
        Node->SetAnimationAsset(NewAsset, bIsLooping, InPlayRate);
    }
}

UAnimationAsset* UAnimSingleNodeInstance::GetAnimationAsset() const
{
    const FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this);
    return Node ? Node->GetAnimationAsset() : nullptr;
}

void UAnimSingleNodeInstance::SetPlayRate(float InPlayRate)
{
    if (FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this))
    {
        Node->SetPlayRate(InPlayRate);
    }
}

float UAnimSingleNodeInstance::GetPlayRate() const
{
    const FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this);
    return Node ? Node->GetPlayRate() : 1.0f;
}

void UAnimSingleNodeInstance::SetLooping(bool bIsLooping)
{
    if (FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this))
    {
        Node->SetLooping(bIsLooping);
    }
}

void UAnimSingleNodeInstance::SetPlaying(bool bIsPlaying)
{
    if (FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this))
    {
        Node->SetPlaying(bIsPlaying);
    }
}

void UAnimSingleNodeInstance::SetPosition(float InPosition)
{
    if (FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this))
    {
        Node->SetPosition(InPosition);
    }
}

float UAnimSingleNodeInstance::GetCurrentTime() const
{
    const FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this);
    return Node ? Node->GetCurrentTime() : 0.0f;
}

void UAnimSingleNodeInstance::SetBlendSpacePosition(const FVector& InPosition)
{
    if (FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this))
    {
        Node->SetBlendSpacePosition(InPosition);
    }
}

FVector UAnimSingleNodeInstance::GetBlendSpacePosition() const
{
    const FAnimSingleNodeInstanceProxy* Node = SingleNodeProxy(*this);
    return Node ? Node->GetBlendSpacePosition() : FVector::ZeroVector;
}

// --- The skinned mesh component's pose ---

USkeletalMeshComponent::USkeletalMeshComponent()
{
    // Playback advances only through TickComponent, so the component has to be able to tick.
    PrimaryComponentTick.bCanEverTick = true;
}

void USkeletalMeshComponent::OnRegister()
{
    Super::OnRegister();
    // Without force, a live instance survives being registered again and keeps its playback state.
    InitAnim(false);
}

void USkeletalMeshComponent::SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose)
{
    SkeletalMesh = NewMesh;
    if (bReinitPose)
    {
        // Forced because the existing instance's proxy was given the bones of the previous mesh.
        InitAnim(true);
    }
}

void USkeletalMeshComponent::SetAnimationMode(EAnimationMode::Type NewMode)
{
    if (AnimationMode != NewMode)
    {
        AnimationMode = NewMode;
        InitAnim(true);
    }
}

void USkeletalMeshComponent::SetAnimInstanceClass(UClass* NewClass)
{
    AnimClass = NewClass;
    // In other modes the class is only remembered. It takes effect once SetAnimationMode switches
    // over and rebuilds the instance.
    if (AnimationMode == EAnimationMode::AnimationBlueprint)
    {
        InitAnim(true);
    }
}

UAnimSingleNodeInstance* USkeletalMeshComponent::GetSingleNodeInstance() const
{
    return AnimationMode == EAnimationMode::AnimationSingleNode ? Cast<UAnimSingleNodeInstance>(AnimScriptInstance)
                                                                : nullptr;
}

void USkeletalMeshComponent::PlayAnimation(UAnimationAsset* Asset, bool bLooping)
{
    SetAnimationMode(EAnimationMode::AnimationSingleNode);
    // There is no instance while the component is unregistered or its mesh has no bones, and the
    // request is then not kept for later. With one, the refresh shows the first pose at once
    // instead of at the next tick.
    if (UAnimSingleNodeInstance* Single = GetSingleNodeInstance())
    {
        Single->SetAnimationAsset(Asset, bLooping);
        Single->SetPlaying(true);
        RefreshBoneTransforms();
    }
}

// Replaces the anim instance to suit the current mesh, mode and class. Without bForceReinit a
// valid instance is kept, and the function returns before the refresh as well.
void USkeletalMeshComponent::InitAnim(bool bForceReinit)
{
    if (!bForceReinit && IsValid(AnimScriptInstance))
    {
        return;
    }
    if (AnimScriptInstance)
    {
        AnimScriptInstance->MarkPendingKill();
        AnimScriptInstance = nullptr;
    }
    // Instances are made for components in a world only, never for class defaults.
    const bool bHasBones = SkeletalMesh && SkeletalMesh->GetRefSkeleton().GetNum() > 0;
    UClass* InstanceClass = nullptr;
    if (AnimationMode == EAnimationMode::AnimationSingleNode)
    {
        InstanceClass = UAnimSingleNodeInstance::StaticClass();
    }
    else if (AnimClass && AnimClass->IsChildOf(UAnimInstance::StaticClass()))
    {
        InstanceClass = AnimClass;
    }
    // An instance needs a registered component, a mesh with bones and a usable class. The refresh
    // below runs even without one, so the cached transforms still follow the mesh.
    if (IsRegistered() && bHasBones && InstanceClass)
    {
        AnimScriptInstance = NewObject<UAnimInstance>(this, InstanceClass);
        AnimScriptInstance->InitializeAnimation();
    }
    RefreshBoneTransforms();
}

void USkeletalMeshComponent::TickAnimation(float DeltaSeconds)
{
    if (IsValid(AnimScriptInstance))
    {
        AnimScriptInstance->UpdateAnimation(DeltaSeconds);
    }
}

void USkeletalMeshComponent::RefreshBoneTransforms()
{
    const FReferenceSkeleton* Skeleton = SkeletalMesh ? &SkeletalMesh->GetRefSkeleton() : nullptr;
    FPoseContext Pose(Skeleton);
    if (Skeleton && IsValid(AnimScriptInstance) && !AnimScriptInstance->EvaluateAnimation(Pose))
    {
        // A failed evaluation may have left a partial pose or one of the wrong size, so it is
        // discarded whole.
        Pose.ResetToRefPose(Skeleton);
    }
    BoneSpaceTransforms = Pose.Pose;
    ComponentSpaceTransforms =
        Skeleton ? AnimationPose::ToComponentSpace(*Skeleton, BoneSpaceTransforms) : std::vector<FTransform>();
    // Comes last because GetBoneTransform and GetSocketTransform read the ComponentSpaceTransforms
    // written just above.
    UpdateChildTransforms();
}

void USkeletalMeshComponent::TickComponent(float DeltaTime)
{
    Super::TickComponent(DeltaTime);
    // Time advances before the refresh, so the bones show this tick's animation and not the
    // previous one's.
    TickAnimation(DeltaTime);
    RefreshBoneTransforms();
}

int32 USkeletalMeshComponent::GetNumBones() const
{
    // Counts the cached transforms, not the mesh's bones, so it is 0 until the first refresh with
    // a mesh.
    return static_cast<int32>(ComponentSpaceTransforms.size());
}

int32 USkeletalMeshComponent::GetBoneIndex(const FName& BoneName) const
{
    const int32 Index = SkeletalMesh ? SkeletalMesh->GetRefSkeleton().FindBoneIndex(BoneName) : INDEX_NONE;
    // Limits the index to the cached transforms, which may still be those of an earlier refresh
    // when the mesh has just changed.
    return Index < GetNumBones() ? Index : INDEX_NONE;
}

FName USkeletalMeshComponent::GetBoneName(int32 BoneIndex) const
{
    return SkeletalMesh && BoneIndex < GetNumBones() ? SkeletalMesh->GetRefSkeleton().GetBoneName(BoneIndex) : FName();
}

FTransform USkeletalMeshComponent::GetBoneTransform(int32 BoneIndex) const
{
    // INDEX_NONE lands here too, so an unknown bone gives the component's own transform.
    // GetSocketTransform relies on this for names it cannot find.
    if (BoneIndex < 0 || BoneIndex >= GetNumBones())
    {
        return GetComponentTransform();
    }
    return ComponentSpaceTransforms[BoneIndex] * GetComponentTransform();
}

bool USkeletalMeshComponent::DoesSocketExist(const FName& InSocketName) const
{
    if (!SkeletalMesh)
    {
        return false;
    }
    const FMeshSocket* Socket = SkeletalMesh->FindSocket(InSocketName);
    // A name that is not a socket is tried as a bone name. A socket whose bone is missing does not
    // count as existing.
    return GetBoneIndex(Socket ? Socket->BoneName : InSocketName) != INDEX_NONE;
}

FTransform USkeletalMeshComponent::GetSocketTransform(FName InSocketName) const
{
    if (!SkeletalMesh)
    {
        return GetComponentTransform();
    }
    // A socket hides a bone of the same name. Its offset is applied first, then the bone, then the
    // component: without rotation or scale, an offset of 2 on a bone at 10 in a component at 100
    // gives 112.
    if (const FMeshSocket* Socket = SkeletalMesh->FindSocket(InSocketName))
    {
        const int32 Bone = GetBoneIndex(Socket->BoneName);
        if (Bone != INDEX_NONE)
        {
            return FTransform(Socket->RelativeRotation, Socket->RelativeLocation) * GetBoneTransform(Bone);
        }
        return GetComponentTransform();
    }
    return GetBoneTransform(GetBoneIndex(InSocketName));
}
