#include "QuarnDemo/Game/QuarnDemoCharacter.h"

#include "QuarnDemo/Game/QuarnDemoAnimInstance.h"
#include "Core/MathUtility.h"
#include "Game/CharacterMovementComponent.h"
#include "Object/Content.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"

#include <algorithm>

QUARN_IMPLEMENT_CLASS(AQuarnDemoCharacter, "QuarnDemo");

namespace
{
// The lantern's spring: stiffness and damping per second, how strongly acceleration
// tilts it (degrees per cm/s^2), and the limits of the target and of the angle.
constexpr float SwingStiffness = 45.0f;
constexpr float SwingDamping = 5.0f;
constexpr float SwingPerAcceleration = 0.012f;
constexpr float SwingTargetLimit = 24.0f;
constexpr float SwingAngleLimit = 32.0f;
// Longer frames integrate the spring as if they were this long, so a hitch cannot
// throw the lantern around.
constexpr float SwingMaxStep = 0.05f;

// The reference-pose translation of Bone relative to its parent bone; false without a
// mesh or without that bone (the lantern then stays at the hand socket).
bool FindReferenceBoneTranslation(const USkeletalMesh* Mesh, const FName& Bone, FVector& OutTranslation)
{
    const int32 Index = Mesh ? Mesh->GetRefSkeleton().FindBoneIndex(Bone) : INDEX_NONE;
    if (Index == INDEX_NONE)
    {
        return false;
    }
    OutTranslation = Mesh->GetRefSkeleton().GetRefBonePose()[Index].Translation;
    return true;
}
} // namespace

void AQuarnDemoCharacter::RegisterReflection(TClassBuilder<AQuarnDemoCharacter>& B)
{
    B.Property("LanternMesh", &AQuarnDemoCharacter::LanternMesh, CPF_Edit);
}

AQuarnDemoCharacter::AQuarnDemoCharacter()
{
    WalkSpeed = 240.0f;
    RunSpeed = 600.0f;
    bBodyBob = false;
    FootstepStride = 100.0f;
    if (UCharacterMovementComponent* Movement = GetCharacterMovement())
    {
        Movement->MaxWalkSpeed = WalkSpeed;
        Movement->RotationRate = FRotator(0.0f, 480.0f, 0.0f);
    }

    // The explorer replaces the static body, and whatever content hangs on it. The
    // lantern light is already the body's child here (attachments link at once) but
    // moves to the lantern mesh below, so it keeps the visibility it had.
    const bool bLanternVisible = Lantern->IsVisible();
    Body->SetVisibility(false, true);
    Lantern->SetVisibility(bLanternVisible);
    Body->SetCollisionEnabled(ECollisionEnabled::NoCollision);

    USkeletalMeshComponent* Explorer = GetMesh();
    // A missing asset leaves the mesh unset; the loader reports it.
    Explorer->SetSkeletalMesh(LoadObject<USkeletalMesh>(ExplorerMeshPath));
    Explorer->SetRelativeLocation(FVector(0.0f, 0.0f, -92.0f));
    Explorer->SetRelativeRotation(FRotator(0.0f, -90.0f, 0.0f));
    // The pose is ticked and the bones refreshed even when the mesh is not drawn.
    Explorer->SetAnimationMode(EAnimationMode::AnimationBlueprint);
    Explorer->SetAnimInstanceClass(UQuarnDemoAnimInstance::StaticClass());
    Explorer->VisibilityBasedAnimTickOption = EVisibilityBasedAnimTickOption::AlwaysTickPoseAndRefreshBones;
    Explorer->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Explorer->SetCanEverAffectNavigation(false);

    LanternMesh = CreateDefaultSubobject<UStaticMeshComponent>("LanternMesh");
    LanternMesh->SetupAttachment(Explorer, QuarnDemoBones::HandR);
    LanternMesh->SetStaticMesh(LoadObject<UStaticMesh>(LanternMeshPath));
    LanternMesh->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    LanternMesh->SetCanEverAffectNavigation(false);
    LanternMesh->SetCastShadow(false);

    Lantern->SetupAttachment(LanternMesh);
    Lantern->SetRelativeLocation(FVector(0.0f, 0.0f, -18.5f));
}

float AQuarnDemoCharacter::StrideForSpeed(float Speed, float InWalkSpeed, float InRunSpeed)
{
    const float RunFraction =
        FMath::Clamp((Speed - InWalkSpeed) / std::max(InRunSpeed - InWalkSpeed, 1.0f), 0.0f, 1.0f);
    return 105.0f + 90.0f * RunFraction;
}

void AQuarnDemoCharacter::StepSwing(float& Angle, float& AngleSpeed, float Target, float H)
{
    AngleSpeed += ((Target - Angle) * SwingStiffness - AngleSpeed * SwingDamping) * H;
    Angle = FMath::Clamp(Angle + AngleSpeed * H, -SwingAngleLimit, SwingAngleLimit);
}

void AQuarnDemoCharacter::BeginPlay()
{
    // Lists and sounds come from the example character's content class, read once.
    if (UClass* Example = LoadClass<AQuarnExampleCharacter>(ExampleContentClassPath))
    {
        if (const AQuarnExampleCharacter* Defaults = Cast<AQuarnExampleCharacter>(Example->GetDefaultObject()))
        {
            Themes = Defaults->Themes;
            Layouts = Defaults->Layouts;
            FlashSound = Defaults->FlashSound;
            RerollSound = Defaults->RerollSound;
        }
    }

    Super::BeginPlay();

    // The handle sits 70 % of the way from the hand toward the middle finger's base.
    FVector Finger;
    if (const USkeletalMeshComponent* Explorer = GetMesh();
        Explorer && FindReferenceBoneTranslation(Explorer->GetSkeletalMesh(), QuarnDemoBones::Middle01R, Finger))
    {
        LanternMesh->SetRelativeLocation(Finger * 0.7f);
    }
}

void AQuarnDemoCharacter::Tick(float DeltaSeconds)
{
    // Set before the example character's tick, whose footsteps use it this frame.
    FootstepStride = StrideForSpeed(GetVelocity().Size2D(), WalkSpeed, RunSpeed);

    Super::Tick(DeltaSeconds);

    if (DeltaSeconds <= 0.0f)
    {
        return;
    }

    // Acceleration, not speed, drives the swing: at a steady pace the lantern hangs
    // straight. It is measured over the whole frame.
    const FVector Velocity = GetVelocity();
    const FVector Acceleration = (Velocity - LastVelocity) / DeltaSeconds;
    LastVelocity = Velocity;

    const USceneComponent* Root = GetRootComponent();
    const FQuat Facing = Root ? Root->GetComponentQuat() : FQuat::Identity;
    const FVector Forward = Root ? Facing.GetAxisX() : FVector(1.0f, 0.0f, 0.0f);
    const FVector Right = Root ? Facing.GetAxisY() : FVector(0.0f, 1.0f, 0.0f);
    const float PitchTarget = FMath::Clamp(-SwingPerAcceleration * FVector::DotProduct(Acceleration, Forward),
                                           -SwingTargetLimit, SwingTargetLimit);
    const float RollTarget = FMath::Clamp(SwingPerAcceleration * FVector::DotProduct(Acceleration, Right),
                                          -SwingTargetLimit, SwingTargetLimit);

    const float H = std::min(DeltaSeconds, SwingMaxStep);
    StepSwing(SwingPitch, SwingPitchSpeed, PitchTarget, H);
    StepSwing(SwingRoll, SwingRollSpeed, RollTarget, H);

    if (LanternMesh)
    {
        const float Yaw = Root ? Root->GetComponentRotation().Yaw : 0.0f;
        LanternMesh->SetWorldRotation(FRotator(SwingPitch, Yaw, SwingRoll));
    }
}
