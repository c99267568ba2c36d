// Pawns and player controllers: movement and turning input, the controller's rotation
// each frame, and the view the player sees.

#include "Core/MathUtility.h"
#include "Game/Camera.h"
#include "Game/CharacterMovementComponent.h"
#include "Game/GameFramework.h"

namespace
{
// Angle held within [Min, Max] around their middle, as the engine clamps view pitch;
// the result in (-180, 180].
float ClampAngle(float Angle, float Min, float Max)
{
    const float MaxDelta = FMath::ClampAxis(Max - Min) * 0.5f;
    const float RangeCenter = FMath::ClampAxis(Min + MaxDelta);
    const float DeltaFromCenter = FMath::NormalizeAxis(Angle - RangeCenter);
    if (DeltaFromCenter > MaxDelta)
    {
        return FMath::NormalizeAxis(RangeCenter + MaxDelta);
    }
    if (DeltaFromCenter < -MaxDelta)
    {
        return FMath::NormalizeAxis(RangeCenter - MaxDelta);
    }
    return FMath::NormalizeAxis(Angle);
}
} // namespace

UPawnMovementComponent* APawn::GetMovementComponent() const
{
    return FindComponentByClass<UPawnMovementComponent>();
}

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

void APawn::Internal_AddMovementInput(FVector WorldAccel, bool)
{
    ControlInputVector += WorldAccel;
}

FVector APawn::ConsumeMovementInputVector()
{
    LastControlInputVector = ControlInputVector;
    ControlInputVector = FVector::ZeroVector;
    return LastControlInputVector;
}

void APawn::AddControllerYawInput(float Val)
{
    if (Val != 0.0f)
    {
        if (APlayerController* Player = Cast<APlayerController>(Controller); Player && Player->IsLocalController())
        {
            Player->AddYawInput(Val);
        }
    }
}

void APawn::AddControllerPitchInput(float Val)
{
    if (Val != 0.0f)
    {
        if (APlayerController* Player = Cast<APlayerController>(Controller); Player && Player->IsLocalController())
        {
            Player->AddPitchInput(Val);
        }
    }
}

void APawn::AddControllerRollInput(float Val)
{
    if (Val != 0.0f)
    {
        if (APlayerController* Player = Cast<APlayerController>(Controller); Player && Player->IsLocalController())
        {
            Player->AddRollInput(Val);
        }
    }
}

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
    SetActorRotation(NewControlRotation);
}

FRotator APawn::GetViewRotation() const
{
    return Controller ? Controller->GetControlRotation() : GetActorRotation();
}

FVector APawn::GetPawnViewLocation() const
{
    return GetActorLocation() + FVector(0.0f, 0.0f, BaseEyeHeight);
}

void APlayerController::AddYawInput(float Val)
{
    RotationInput.Yaw += Val * InputYawScale;
}

void APlayerController::AddPitchInput(float Val)
{
    RotationInput.Pitch += Val * InputPitchScale;
}

void APlayerController::AddRollInput(float Val)
{
    RotationInput.Roll += Val * InputRollScale;
}

void APlayerController::UpdateRotation(float DeltaTime)
{
    FRotator ViewRotation = GetControlRotation() + RotationInput;
    RotationInput = FRotator::ZeroRotator;
    ViewRotation.Pitch = FMath::ClampAxis(ClampAngle(ViewRotation.Pitch, ViewPitchMin, ViewPitchMax));
    ViewRotation.Yaw = FMath::ClampAxis(ViewRotation.Yaw);
    ViewRotation.Roll = FMath::ClampAxis(ClampAngle(ViewRotation.Roll, -89.9f, 89.9f));
    SetControlRotation(ViewRotation);
    if (APawn* Controlled = GetPawn(); IsValid(Controlled))
    {
        Controlled->FaceRotation(ViewRotation, DeltaTime);
    }
}

void APlayerController::PlayerTick(float DeltaTime)
{
    UpdateRotation(DeltaTime);
}

void APlayerController::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    if (IsLocalController())
    {
        PlayerTick(DeltaSeconds);
    }
}

void APlayerController::SetViewTarget(AActor* NewViewTarget)
{
    ViewTarget = NewViewTarget;
}

void APlayerController::SetViewTargetWithBlend(AActor* NewViewTarget, float)
{
    SetViewTarget(NewViewTarget);
}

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
    OutView.Rotation = Target == this ? GetControlRotation() : Target->GetActorRotation();
}

void APlayerController::GetPlayerViewPoint(FVector& OutLocation, FRotator& OutRotation) const
{
    FMinimalViewInfo View;
    CalcCameraView(View);
    OutLocation = View.Location;
    OutRotation = View.Rotation;
}
