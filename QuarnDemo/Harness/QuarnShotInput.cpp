// The harness's simulated input. Keys and mouse movement go to the player controller
// through the same calls a device makes, so the pawn's bindings and the controller's
// key queries cannot tell them from a player's; each takes effect at the controller's
// next input pass, so a mode sees it in a later tick.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/MathUtility.h"
#include "Core/Quat.h"
#include "Game/GameFramework.h"
#include "World/CollisionQueryParams.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>

namespace
{
// Requests after a press during which a held key is left alone: the press has not
// reached the controller's key state before its next input pass.
constexpr int32 HoldSettleRequests = 4;
// Mouse units sent per degree of yaw error, and the most sent in one tick.
constexpr float TurnGain = 3.0f;
constexpr float TurnLimit = 500.0f;
// Errors within this many degrees send nothing, so the view does not hunt.
constexpr float TurnDeadBand = 1.0f;
// The swept capsule is this much shorter and stands this much above the pawn's own,
// so a step or a floor seam does not read as blocked.
constexpr float SweepFloorClearance = 10.0f;
} // namespace

void UQuarnShotSubsystem::TapKey(APlayerController* Controller, const FKey& Key)
{
    Controller->InputKey(Key, IE_Pressed, 1.0f, false);
    TappedKeys.push_back(Key);
}

void UQuarnShotSubsystem::ReleaseHeldKeys(APlayerController* Controller)
{
    for (const FKey& Key : TappedKeys)
    {
        Controller->InputKey(Key, IE_Released, 0.0f, false);
    }
    TappedKeys.clear();
}

void UQuarnShotSubsystem::SetKeyHeld(APlayerController* Controller, const FKey& Key, bool bHeld)
{
    if (!bHeld)
    {
        if (HeldKeyCounts.erase(Key) > 0)
        {
            Controller->InputKey(Key, IE_Released, 0.0f, false);
        }
        return;
    }

    int32& Count = HeldKeyCounts[Key];
    if (Count == 0)
    {
        Controller->InputKey(Key, IE_Pressed, 1.0f, false);
        Count = 1;
    }
    else if (Count < HoldSettleRequests || Controller->IsInputKeyDown(Key))
    {
        ++Count;
    }
    else
    {
        // The controller let go of it (a flush, a lost focus): press it again.
        Controller->InputKey(Key, IE_Pressed, 1.0f, false);
        Count = 1;
    }
}

void UQuarnShotSubsystem::ReleaseMoveKeys(APlayerController* Controller)
{
    // Made on first use, after the keys' own static initialisation.
    static const FKey MoveKeys[] = {EKeys::W, EKeys::A, EKeys::S, EKeys::D};
    for (const FKey& Key : MoveKeys)
    {
        SetKeyHeld(Controller, Key, false);
    }
}

float UQuarnShotSubsystem::TurnTowardsYaw(APlayerController* Controller, float TargetYaw, float DeltaTime)
{
    const float CurrentYaw = Controller->GetControlRotation().Yaw;
    float Error = FMath::Fmod(TargetYaw - CurrentYaw, 360.0f);
    if (Error < 0.0f)
    {
        Error += 360.0f;
    }
    if (Error > 180.0f)
    {
        Error -= 360.0f;
    }
    if (std::fabs(Error) > TurnDeadBand)
    {
        const float Value = std::clamp(Error * TurnGain, -TurnLimit, TurnLimit);
        Controller->InputAxis(EKeys::MouseX, Value, DeltaTime, 1, false);
    }
    return Error;
}

float UQuarnShotSubsystem::SweepFreeDistance(const APawn* Pawn, const FVector& Direction, float MaxDistance)
{
    const UCapsuleComponent* Capsule = Pawn ? Cast<UCapsuleComponent>(Pawn->GetRootComponent()) : nullptr;
    UWorld* World = Pawn ? Pawn->GetWorld() : nullptr;
    if (!Capsule || !World)
    {
        return MaxDistance;
    }

    static const FName FreeTag("QuarnFree");
    const FCollisionQueryParams Params(FreeTag, false, Pawn);
    const FCollisionShape Shape = FCollisionShape::MakeCapsule(
        Capsule->GetScaledCapsuleRadius(), Capsule->GetScaledCapsuleHalfHeight() - SweepFloorClearance);
    const FVector Start = Capsule->GetComponentLocation();
    const FVector End = Start + Direction * MaxDistance;

    FHitResult Hit;
    if (World->SweepSingleByChannel(Hit, Start, End, FQuat::Identity, ECC_Pawn, Shape, Params))
    {
        return Hit.bStartPenetrating ? 0.0f : Hit.Distance;
    }
    return MaxDistance;
}
