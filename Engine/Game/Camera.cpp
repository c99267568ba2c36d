/*
 * Works out where a view is drawn from: a camera component reports its own world transform and
 * lens settings, and a spring arm carries its children at the end of a boom. On registration and
 * on each tick the arm takes a target rotation, eases rotation and origin if asked, probes for
 * obstacles and stores the end as an offset from itself. GetSocketTransform turns that offset back
 * into a world transform, so it has to be written before the children are updated. The previous
 * origin and rotation carry the easing from one update to the next.
 */
#include "Game/Camera.h"

#include "Core/MathUtility.h"
#include "World/World.h"

QUARN_IMPLEMENT_CLASS(UCameraComponent, "EngineGame");
QUARN_IMPLEMENT_CLASS(ACameraActor, "EngineGame");
QUARN_IMPLEMENT_CLASS(USpringArmComponent, "EngineGame");

const FName USpringArmComponent::SocketName("SpringEndpoint");

namespace
{
// Eases a vector toward a target: a step of (Target - Current) x clamp(dt x speed, 0, 1);
// the target itself for a speed of 0 or less or when the distance is tiny.
FVector VInterpTo(const FVector& Current, const FVector& Target, float DeltaTime, float InterpSpeed)
{
    if (InterpSpeed <= 0.0f)
    {
        return Target;
    }
    const FVector Dist = Target - Current;
    // The tolerance of 1e-4 is compared with a squared distance, so the snap happens within 0.01
    // units.
    if (Dist.SizeSquared() < FMath::KindaSmallNumber)
    {
        return Target;
    }
    // A speed of 10 over 1/60 s covers about 17 percent of the gap; the clamp keeps a long frame
    // from shooting past the target.
    return Current + Dist * FMath::Clamp(DeltaTime * InterpSpeed, 0.0f, 1.0f);
}

// Eases each angle the short way round, because the difference is normalised before it is scaled.
// From yaw 350 to 10 the raw difference of -340 becomes 20, so an Alpha of 0.5 gives 360, which
// comes back as 0.
FRotator RInterpTo(const FRotator& Current, const FRotator& Target, float DeltaTime, float InterpSpeed)
{
    // Tested before the speed: with no time passed nothing may move, not even the jump to the
    // target that a speed of 0 asks for.
    if (DeltaTime == 0.0f || Current == Target)
    {
        return Current;
    }
    if (InterpSpeed <= 0.0f)
    {
        return Target;
    }
    const float Alpha = FMath::Clamp(DeltaTime * InterpSpeed, 0.0f, 1.0f);
    const FRotator Delta = (Target - Current).GetNormalized();
    if (Delta.IsNearlyZero())
    {
        return Target;
    }
    return (Current + Delta * Alpha).GetNormalized();
}
} // namespace

void UCameraComponent::RegisterReflection(TClassBuilder<UCameraComponent>& Builder)
{
    Builder.Property("FieldOfView", &UCameraComponent::FieldOfView, CPF_Edit);
    Builder.Property("AspectRatio", &UCameraComponent::AspectRatio, CPF_Edit);
    Builder.Property("bConstrainAspectRatio", &UCameraComponent::bConstrainAspectRatio, CPF_Edit);
    Builder.Property("bUsePawnControlRotation", &UCameraComponent::bUsePawnControlRotation, CPF_Edit);
}

// With pawn control the component itself is turned first and then read, so the reported view and
// the component's transform agree.
void UCameraComponent::GetCameraView(float, FMinimalViewInfo& DesiredView)
{
    if (bUsePawnControlRotation)
    {
        // Without a controller the component keeps its own rotation.
        if (const APawn* Pawn = Cast<APawn>(GetOwner()); Pawn && Pawn->GetController())
        {
            const FRotator ViewRotation = Pawn->GetViewRotation();
            // Leaves the transform alone when it already matches, which spares a needless update.
            if (!(ViewRotation == GetComponentRotation()))
            {
                SetWorldRotation(ViewRotation);
            }
        }
    }
    DesiredView.Location = GetComponentLocation();
    DesiredView.Rotation = GetComponentRotation();
    DesiredView.FOV = FieldOfView;
    DesiredView.AspectRatio = AspectRatio;
    DesiredView.bConstrainAspectRatio = bConstrainAspectRatio;
}

void ACameraActor::RegisterReflection(TClassBuilder<ACameraActor>& Builder)
{
    Builder.Property("CameraComponent", &ACameraActor::CameraComponent, CPF_Edit);
}

ACameraActor::ACameraActor()
{
    CameraComponent = CreateDefaultSubobject<UCameraComponent>("CameraComponent");
    // As the root, the camera component carries the actor's transform: moving the actor moves the
    // view.
    SetRootComponent(CameraComponent);
}

void USpringArmComponent::RegisterReflection(TClassBuilder<USpringArmComponent>& Builder)
{
    Builder.Property("TargetArmLength", &USpringArmComponent::TargetArmLength, CPF_Edit);
    Builder.Property("SocketOffset", &USpringArmComponent::SocketOffset, CPF_Edit);
    Builder.Property("TargetOffset", &USpringArmComponent::TargetOffset, CPF_Edit);
    Builder.Property("ProbeSize", &USpringArmComponent::ProbeSize, CPF_Edit);
    Builder.Property("bDoCollisionTest", &USpringArmComponent::bDoCollisionTest, CPF_Edit);
    Builder.Property("bUsePawnControlRotation", &USpringArmComponent::bUsePawnControlRotation, CPF_Edit);
    Builder.Property("bInheritPitch", &USpringArmComponent::bInheritPitch, CPF_Edit);
    Builder.Property("bInheritYaw", &USpringArmComponent::bInheritYaw, CPF_Edit);
    Builder.Property("bInheritRoll", &USpringArmComponent::bInheritRoll, CPF_Edit);
    Builder.Property("bEnableCameraLag", &USpringArmComponent::bEnableCameraLag, CPF_Edit);
    Builder.Property("bEnableCameraRotationLag", &USpringArmComponent::bEnableCameraRotationLag, CPF_Edit);
    Builder.Property("CameraLagSpeed", &USpringArmComponent::CameraLagSpeed, CPF_Edit);
    Builder.Property("CameraRotationLagSpeed", &USpringArmComponent::CameraRotationLagSpeed, CPF_Edit);
    Builder.Property("CameraLagMaxDistance", &USpringArmComponent::CameraLagMaxDistance, CPF_Edit);
}

USpringArmComponent::USpringArmComponent()
{
    PrimaryComponentTick.bCanEverTick = true;
    PrimaryComponentTick.TickGroup = TG_PostPhysics;
    PrimaryComponentTick.SetTickFunctionEnable(true);
}

FRotator USpringArmComponent::GetTargetRotation() const
{
    FRotator DesiredRot = GetComponentRotation();
    if (bUsePawnControlRotation)
    {
        // Unlike the camera, the arm does not ask for a controller here; an owner that is no pawn
        // leaves it with its own rotation.
        if (const APawn* Pawn = Cast<APawn>(GetOwner()))
        {
            DesiredRot = Pawn->GetViewRotation();
        }
    }
    // Parts not inherited keep the arm's own relative value.
    const FRotator Relative = GetRelativeRotation();
    // A view of pitch 10 and yaw 90, with a relative pitch of -30 and bInheritPitch off, gives
    // pitch -30 and yaw 90.
    if (!bInheritPitch)
    {
        DesiredRot.Pitch = Relative.Pitch;
    }
    if (!bInheritYaw)
    {
        DesiredRot.Yaw = Relative.Yaw;
    }
    if (!bInheritRoll)
    {
        DesiredRot.Roll = Relative.Roll;
    }
    return DesiredRot;
}

FTransform USpringArmComponent::GetSocketTransform(FName InSocketName) const
{
    // The arm's end serves any socket name, so a camera attached without one sits there too.
    (void)InSocketName;
    const FTransform Relative(RelativeSocketRotation, RelativeSocketLocation);
    // The stored offset is applied first and the component's transform after it, which undoes the
    // inverse taken in UpdateDesiredArmLocation.
    return Relative * GetComponentTransform();
}

void USpringArmComponent::OnRegister()
{
    Super::OnRegister();
    // The arm starts straight, without lag or a probe: the first tick takes over.
    PreviousDesiredLoc = GetComponentLocation() + TargetOffset;
    PreviousArmOrigin = PreviousDesiredLoc;
    PreviousDesiredRot = GetTargetRotation();
    // With lag off this records the true origin and rotation as the previous ones, so the first
    // lagged tick eases from where the arm stands and not from the world's origin.
    UpdateDesiredArmLocation(false, false, false, 0.0f);
}

void USpringArmComponent::TickComponent(float DeltaTime)
{
    Super::TickComponent(DeltaTime);
    UpdateDesiredArmLocation(bDoCollisionTest, bEnableCameraLag, bEnableCameraRotationLag, DeltaTime);
}

// One whole update: rotation, origin, arm end, probe, then the offset for the children. The
// switches are parameters and not read from the fields, so that OnRegister can ask for a placement
// without lag or probe.
void USpringArmComponent::UpdateDesiredArmLocation(bool bDoTrace, bool bDoLocationLag, bool bDoRotationLag,
                                                   float DeltaTime)
{
    FRotator DesiredRot = GetTargetRotation();
    if (bDoRotationLag)
    {
        DesiredRot = RInterpTo(PreviousDesiredRot, DesiredRot, DeltaTime, CameraRotationLagSpeed);
    }
    // The eased rotation is kept, not the target, so the next update goes on from here.
    PreviousDesiredRot = DesiredRot;

    const FVector ArmOrigin = GetComponentLocation() + TargetOffset;
    // The origin lags, not the camera, so turning the view has no lag.
    FVector DesiredLoc = ArmOrigin;
    if (bDoLocationLag)
    {
        // A long frame is cut into short steps so that the lag looks much the same at low frame
        // rates.
        if (bUseCameraLagSubstepping && DeltaTime > CameraLagMaxTimeStep && CameraLagSpeed > 0.0f)
        {
            // The origin's mean velocity over the frame, which lets the target travel its share of
            // the way in each step. A frame of 0.05 s with steps of 1/60 s moves it by a third
            // three times.
            const FVector ArmMovementStep = (DesiredLoc - PreviousDesiredLoc) * (1.0f / DeltaTime);
            FVector LerpTarget = PreviousDesiredLoc;
            float RemainingTime = DeltaTime;
            // The threshold drops a rounding remainder instead of spending another step on it.
            while (RemainingTime > FMath::KindaSmallNumber)
            {
                const float LerpAmount = std::min(CameraLagMaxTimeStep, RemainingTime);
                LerpTarget += ArmMovementStep * LerpAmount;
                RemainingTime -= LerpAmount;
                DesiredLoc = VInterpTo(PreviousDesiredLoc, LerpTarget, LerpAmount, CameraLagSpeed);
                // Each step eases from where the last one ended.
                PreviousDesiredLoc = DesiredLoc;
            }
        }
        else
        {
            DesiredLoc = VInterpTo(PreviousDesiredLoc, DesiredLoc, DeltaTime, CameraLagSpeed);
        }
        // A limit of 0 means that the lag may grow without bound.
        if (CameraLagMaxDistance > 0.0f)
        {
            const FVector FromOrigin = DesiredLoc - ArmOrigin;
            if (FromOrigin.SizeSquared() > FMath::Square(CameraLagMaxDistance))
            {
                // Pulls the lagged origin back onto a sphere around the true one: 150 behind with
                // a limit of 100 becomes 100 in the same direction.
                DesiredLoc = ArmOrigin + FromOrigin.GetSafeNormal() * CameraLagMaxDistance;
            }
        }
    }
    PreviousArmOrigin = ArmOrigin;
    // Saved before the arm's length is taken off, because the lag belongs to the origin; saving
    // the camera's place would make turns lag too.
    PreviousDesiredLoc = DesiredLoc;

    // Back along the rotation by the arm's length, then the socket offset in its frame.
    DesiredLoc -= DesiredRot.Vector() * TargetArmLength;
    DesiredLoc += DesiredRot.RotateVector(SocketOffset);

    FVector ResultLoc = DesiredLoc;
    bIsCameraFixed = false;
    UnfixedCameraPosition = DesiredLoc;
    if (bDoTrace && TargetArmLength != 0.0f)
    {
        if (const UWorld* World = GetWorld())
        {
            FHitResult Hit;
            const FCollisionQueryParams Params(FName("SpringArm"), false, GetOwner());
            // The sweep starts at the true origin while its end comes from the lagged one, so it
            // also covers the gap the lag has opened.
            if (World->SweepSingleByChannel(Hit, ArmOrigin, DesiredLoc, FQuat::Identity, ProbeChannel,
                                            FCollisionShape::MakeSphere(ProbeSize), Params))
            {
                // This is the sphere's centre at contact and not the touched point, so the camera
                // keeps about ProbeSize away from the surface.
                ResultLoc = Hit.Location;
                bIsCameraFixed = true;
            }
        }
    }

    // The arm's end relative to the component, where the children hang.
    const FTransform WorldCam(DesiredRot, ResultLoc);
    const FTransform Inverse = GetComponentTransform().Inverse();
    const FTransform Relative = WorldCam * Inverse;
    RelativeSocketLocation = Relative.GetLocation();
    RelativeSocketRotation = Relative.GetRotation();
    // Comes last, since the children are placed through the offset written just above.
    UpdateChildTransforms();
}
