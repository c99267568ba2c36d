// Pawns and player controllers: movement input for the pawn's movement component, the
// pawn facing its controller's rotation, and the view the player sees. Turning input and
// the controller's frame (PlayerTick, UpdateRotation) are in GameFramework.cpp.

#include "Game/Camera.h"
#include "Game/CharacterMovementComponent.h"
#include "Game/GameFramework.h"

#include <cmath>

UPawnMovementComponent* APawn::GetMovementComponent() const
{
    return FindComponentByClass<UPawnMovementComponent>();
}

// Sends scaled input to the movement component when the pawn has one, and otherwise to the pawn's
// own accumulator. A zero scale or zero direction stops here, so neither is touched.
void APawn::AddMovementInput(FVector WorldDirection, float ScaleValue, bool bForce)
{
    if (ScaleValue == 0.0f || WorldDirection.IsZero())
    {
        return;
    }
    if (UPawnMovementComponent* Movement = GetMovementComponent())
    {
        Movement->AddInputVector(WorldDirection * ScaleValue, bForce);
    }
    else
    {
        Internal_AddMovementInput(WorldDirection * ScaleValue, bForce);
    }
}

// Sums input until ConsumeMovementInputVector takes it. A vector with a NaN or infinite part is
// dropped whole, because once added it would spoil the sum for every later addition.
void APawn::Internal_AddMovementInput(FVector WorldAccel, bool)
{
    if (std::isfinite(WorldAccel.X) && std::isfinite(WorldAccel.Y) && std::isfinite(WorldAccel.Z))
    {
        ControlInputVector += WorldAccel;
    }
}

// Hands over the summed input and starts a new sum. A second call with no input in between returns
// zero and also sets LastControlInputVector to zero.
FVector APawn::ConsumeMovementInputVector()
{
    LastControlInputVector = ControlInputVector;
    ControlInputVector = FVector::ZeroVector;
    return LastControlInputVector;
}

// Axes whose flag is off are overwritten with the pawn's current angle. With only yaw enabled, a
// control rotation of pitch -20, yaw 90 on a pawn at pitch 0, yaw 45 gives pitch 0, yaw 90.
void APawn::FaceRotation(FRotator NewControlRotation, float)
{
    if (!bUseControllerRotationPitch && !bUseControllerRotationYaw && !bUseControllerRotationRoll)
    {
        return;
    }
    const FRotator Current = GetActorRotation();
    if (!bUseControllerRotationPitch)
    {
        NewControlRotation.Pitch = Current.Pitch;
    }
    if (!bUseControllerRotationYaw)
    {
        NewControlRotation.Yaw = Current.Yaw;
    }
    if (!bUseControllerRotationRoll)
    {
        NewControlRotation.Roll = Current.Roll;
    }
    // Runs every frame: a pawn already facing the rotation is not moved again.
    if (NewControlRotation != Current)
    {
        SetActorRotation(NewControlRotation);
    }
}

// A possessed pawn's view follows the controller on all axes, even those FaceRotation keeps from
// the body.
FRotator APawn::GetViewRotation() const
{
    return Controller ? Controller->GetControlRotation() : GetActorRotation();
}

FVector APawn::GetPawnViewLocation() const
{
    return GetActorLocation() + FVector(0.0f, 0.0f, BaseEyeHeight);
}

void APlayerController::SetViewTarget(AActor* NewViewTarget)
{
    ViewTarget = NewViewTarget;
}

void APlayerController::SetViewTargetWithBlend(AActor* NewViewTarget, float)
{
    SetViewTarget(NewViewTarget);
}

// Falls back from the set target to the controlled pawn, then to the controller itself, so the
// result is never null and CalcCameraView can use it unchecked.
AActor* APlayerController::GetViewTarget() const
{
    if (AActor* Target = ViewTarget.Get(); Target && !Target->IsPendingKillPending())
    {
        return Target;
    }
    if (APawn* Controlled = GetPawn(); IsValid(Controlled) && !Controlled->IsPendingKillPending())
    {
        return Controlled;
    }
    return const_cast<APlayerController*>(this);
}

void APlayerController::CalcCameraView(FMinimalViewInfo& OutView) const
{
    OutView = FMinimalViewInfo();
    AActor* Target = GetViewTarget();
    std::vector<UCameraComponent*> Cameras;
    Target->GetComponents(Cameras);
    // The first camera that is both active and registered decides the view; later ones are not
    // asked.
    for (UCameraComponent* Camera : Cameras)
    {
        if (Camera->IsActive() && Camera->IsRegistered())
        {
            Camera->GetCameraView(0.0f, OutView);
            return;
        }
    }
    if (const APawn* ViewPawn = Cast<APawn>(Target))
    {
        OutView.Location = ViewPawn->GetPawnViewLocation();
        OutView.Rotation = ViewPawn->GetViewRotation();
        return;
    }
    OutView.Location = Target->GetActorLocation();
    // The controller is its own target when it has no usable pawn, and then its control rotation
    // is the view direction.
    OutView.Rotation = Target == this ? GetControlRotation() : Target->GetActorRotation();
}

void APlayerController::GetPlayerViewPoint(FVector& OutLocation, FRotator& OutRotation) const
{
    FMinimalViewInfo View;
    CalcCameraView(View);
    OutLocation = View.Location;
    OutRotation = View.Rotation;
}
