/*
 * Moves a pawn's capsule by walking, falling and landing, with the sweeps, slides and floor tests
 * this takes. A tick consumes the input, lets the character start a jump, sets Acceleration and
 * calls PerformMovement, which applies a pending launch, runs the physics and then turns the pawn.
 * StartNewPhysics picks walking or falling by MovementMode, and both hand unused time back to it
 * when the mode changes in mid-frame, under one iteration count. Velocity, Acceleration,
 * CurrentFloor and bJustTeleported are shared by these steps, so their order matters. The base
 * class supplies moves, push-outs and slides, which the character's class adapts to floors and
 * slopes.
 */
#include "Game/CharacterMovementComponent.h"

#include "Core/MathUtility.h"
#include "Game/Character.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>

QUARN_IMPLEMENT_CLASS(UMovementComponent, "EngineGame");
QUARN_IMPLEMENT_CLASS(UPawnMovementComponent, "EngineGame");
QUARN_IMPLEMENT_CLASS(UCharacterMovementComponent, "EngineGame");

namespace
{
constexpr float KindaSmall = FMath::KindaSmallNumber;
// Shorter steps are not simulated, which also keeps the divisions by a step's time away from zero.
constexpr float MinTickTime = 1e-6f;
// The capsule floats this far above the floor while walking.
constexpr float MinFloorDist = 1.9f;
// AdjustFloorHeight aims for the middle of this band, 2.15, and leaves any height inside it alone,
// so that rounding does not cause a correction in each step.
constexpr float MaxFloorDist = 2.4f;
// Speeds below this brake to a stop.
constexpr float BrakeToStopVelocity = 10.0f;
// Floor hits this close to the capsule's rim are taken as walls.
constexpr float SweepEdgeRejectDistance = 0.15f;
// Steps up a face steeper than this never count as stairs.
constexpr float MaxStepSideZ = 0.08f;
// Normals that point upward by no more than this count as vertical where air control is limited.
constexpr float VerticalSlopeNormalZ = 0.001f;
// The world's gravity and the fastest fall.
constexpr float DefaultGravityZ = -980.0f;
constexpr float TerminalVelocity = 4000.0f;
// Penetrations are left by this much more than their depth.
constexpr float PenetrationPullbackDistance = 0.125f;
// Less than the pullback above, so a shape pushed out by its full adjustment can still pass the
// enlarged overlap test.
constexpr float PenetrationOverlapCheckInflation = 0.1f;
// Splitting a step at the top of a jump gives its iteration back, so it needs this bound of its
// own.
constexpr int32 MaxJumpApexAttemptsPerSimulation = 2;

// Removes the part of V along Normal, which has to be of unit length: (3, 0, -4) against (0, 0, 1)
// leaves (3, 0, 0). A zero normal leaves V unchanged.
FVector VectorPlaneProject(const FVector& V, const FVector& Normal)
{
    return V - Normal * FVector::DotProduct(V, Normal);
}

// Shortens V to MaxSize and keeps its direction; shorter vectors pass unchanged. (30, 40, 0)
// limited to 25 becomes (15, 20, 0), and a limit below 1e-4 gives the zero vector.
FVector ClampedToMaxSize(const FVector& V, float MaxSize)
{
    if (MaxSize < KindaSmall)
    {
        return FVector::ZeroVector;
    }
    const float SizeSquared = V.SizeSquared();
    if (SizeSquared > MaxSize * MaxSize)
    {
        return V * (MaxSize / std::sqrt(SizeSquared));
    }
    return V;
}

// The angle turned from Current toward Desired by at most DeltaRate degrees, the short
// way round, in [0, 360).
float FixedTurn(float InCurrent, float InDesired, float DeltaRate)
{
    if (DeltaRate == 0.0f)
    {
        return FMath::ClampAxis(InCurrent);
    }
    // A full circle reaches any angle, so the target is returned as it is. AxisDeltaRotation uses
    // this for turns without a limit.
    if (DeltaRate >= 360.0f)
    {
        return FMath::ClampAxis(InDesired);
    }
    float Result = FMath::ClampAxis(InCurrent);
    const float Desired = FMath::ClampAxis(InDesired);
    if (Result > Desired)
    {
        if (Result - Desired < 180.0f)
        {
            Result -= std::min(Result - Desired, std::fabs(DeltaRate));
        }
        else
        {
            // Upward across zero: from 350 to 10 the way is 10 + 360 - 350 = 20, so a rate of 15
            // gives 365, which the last line brings back to 5.
            Result += std::min(Desired + 360.0f - Result, std::fabs(DeltaRate));
        }
    }
    else
    {
        if (Desired - Result < 180.0f)
        {
            Result += std::min(Desired - Result, std::fabs(DeltaRate));
        }
        else
        {
            // Downward across zero: from 10 to 350 the way is 10 + 360 - 350 = 20, so a rate of 5
            // gives 5.
            Result -= std::min(Result + 360.0f - Desired, std::fabs(DeltaRate));
        }
    }
    return FMath::ClampAxis(Result);
}

// The most an axis may turn in this step: 90 degrees a second over 1/60 s is 1.5. A negative rate
// stands for no limit and gives the full 360.
float AxisDeltaRotation(float Rate, float DeltaTime)
{
    return Rate >= 0.0f ? std::min(Rate * DeltaTime, 360.0f) : 360.0f;
}
} // namespace

// Takes over a sweep's hit as the floor, with the caller's verdict on whether it can be walked on.
// The line fields are reset, so nothing of an earlier line trace stays behind.
void FFindFloorResult::SetFromSweep(const FHitResult& InHit, float InSweepFloorDist, bool bIsWalkableFloor)
{
    bBlockingHit = InHit.IsValidBlockingHit();
    bWalkableFloor = bIsWalkableFloor;
    bLineTrace = false;
    FloorDist = InSweepFloorDist;
    LineDist = 0.0f;
    HitResult = InHit;
}

// Refines a floor that SetFromSweep has already stored. Nothing changes unless both hits block, so
// the sweep has to come first.
void FFindFloorResult::SetFromLineTrace(const FHitResult& InHit, float InSweepFloorDist, float InLineDist,
                                        bool bIsWalkableFloor)
{
    // The sweep's hit stays the floor's, with the line's point and normals under the centre.
    if (HitResult.bBlockingHit && InHit.bBlockingHit)
    {
        // Copied before the next line overwrites the whole hit. Time, points and trace ends are
        // then put back from the sweep, while the normals stay those of the line.
        const FHitResult OldHit = HitResult;
        HitResult = InHit;
        HitResult.Time = OldHit.Time;
        HitResult.ImpactPoint = OldHit.ImpactPoint;
        HitResult.Location = OldHit.Location;
        HitResult.TraceStart = OldHit.TraceStart;
        HitResult.TraceEnd = OldHit.TraceEnd;
        bLineTrace = true;
        FloorDist = InSweepFloorDist;
        LineDist = InLineDist;
        bWalkableFloor = bIsWalkableFloor;
    }
}

// UMovementComponent.

void UMovementComponent::RegisterReflection(TClassBuilder<UMovementComponent>& Builder)
{
    Builder.Property("Velocity", &UMovementComponent::Velocity, CPF_Transient);
}

UMovementComponent::UMovementComponent()
{
    PrimaryComponentTick.bCanEverTick = true;
    // Moves before physics; the spring arm ticks after physics and so follows the move of the same
    // frame.
    PrimaryComponentTick.TickGroup = TG_PrePhysics;
}

void UMovementComponent::OnRegister()
{
    Super::OnRegister();
    // Only a fallback: a component already chosen, as ACharacter's constructor does, is kept.
    if (!UpdatedComponent && GetOwner())
    {
        SetUpdatedComponent(GetOwner()->GetRootComponent());
    }
}

// Both pointers stand for the same object and have to change together: moves go through the first,
// collision queries through the second. The second is null when the component is no primitive.
void UMovementComponent::SetUpdatedComponent(USceneComponent* NewUpdatedComponent)
{
    UpdatedComponent = NewUpdatedComponent;
    UpdatedPrimitive = Cast<UPrimitiveComponent>(NewUpdatedComponent);
}

void UMovementComponent::StopMovementImmediately()
{
    Velocity = FVector::ZeroVector;
    UpdateComponentVelocity();
}

// Copies Velocity to the moved component. Code that sets Velocity outside a movement update has to
// call this afterwards, or readers of ComponentVelocity see the old value.
void UMovementComponent::UpdateComponentVelocity()
{
    if (UpdatedComponent)
    {
        UpdatedComponent->ComponentVelocity = Velocity;
    }
}

float UMovementComponent::GetGravityZ() const
{
    return DefaultGravityZ;
}

bool UMovementComponent::MoveUpdatedComponent(const FVector& Delta, const FQuat& NewRotation, bool bSweep,
                                              FHitResult* OutHit, ETeleportType Teleport)
{
    if (!UpdatedComponent)
    {
        // Callers read the hit whatever the return value, so it must not keep the result of an
        // earlier move.
        if (OutHit)
        {
            *OutHit = FHitResult();
        }
        return false;
    }
    return UpdatedComponent->MoveComponent(Delta, NewRotation, bSweep, OutHit, Teleport);
}

// A sweep that can cope with starting inside something: one push-out, then one more try.
// Afterwards OutHit describes the last try, so its Time and normals belong to the retry if there
// was one.
bool UMovementComponent::SafeMoveUpdatedComponent(const FVector& Delta, const FQuat& NewRotation, bool bSweep,
                                                  FHitResult& OutHit, ETeleportType Teleport)
{
    bool bMoved = MoveUpdatedComponent(Delta, NewRotation, bSweep, &OutHit, Teleport);
    // Started inside something: get out of it, then try the move again.
    if (OutHit.bStartPenetrating && UpdatedComponent)
    {
        const FVector Adjustment = GetPenetrationAdjustment(OutHit);
        // OutHit is passed by reference, but the push-out moves report into other hits, so its
        // trace ends stay those of the first try until the retry.
        if (ResolvePenetration(Adjustment, OutHit, NewRotation))
        {
            bMoved = MoveUpdatedComponent(Delta, NewRotation, bSweep, &OutHit, Teleport);
        }
    }
    return bMoved;
}

// The way out of an overlap: along the hit's normal by its depth plus a margin. A depth of 2 under
// the normal (0, 0, 1) gives (0, 0, 2.125).
FVector UMovementComponent::GetPenetrationAdjustment(const FHitResult& Hit) const
{
    if (!Hit.bStartPenetrating)
    {
        return FVector::ZeroVector;
    }
    // An overlap reported without a depth still gets a push, of 0.25 in all.
    const float Depth = Hit.PenetrationDepth > 0.0f ? Hit.PenetrationDepth : 0.125f;
    return Hit.Normal * (Depth + PenetrationPullbackDistance);
}

// Tries up to four ways out of an overlap: a direct move to a free place, a sweep, a sweep by two
// combined push-outs, and a sweep with the blocked move added. It returns whether the pawn moved,
// and success sets bJustTeleported so that the push-out is not taken for speed.
bool UMovementComponent::ResolvePenetration(const FVector& Adjustment, const FHitResult& Hit, const FQuat& NewRotation)
{
    if (Adjustment.IsZero() || !UpdatedPrimitive)
    {
        return false;
    }
    const UWorld* World = GetWorld();
    if (!World)
    {
        return false;
    }
    // Test a little larger than the shape, so the place found is clear of the surface.
    const FCollisionQueryParams Params(FName("ResolvePenetration"), false, GetOwner());
    const bool bEncroached = World->OverlapBlockingTestByChannel(
        Hit.TraceStart + Adjustment, NewRotation, UpdatedPrimitive->GetCollisionObjectType(),
        UpdatedPrimitive->GetCollisionShape(PenetrationOverlapCheckInflation), Params);
    if (!bEncroached)
    {
        // No sweep here: the place has just been tested, and a sweep could be stopped by the very
        // overlap it is meant to leave.
        MoveUpdatedComponent(Adjustment, NewRotation, false, nullptr, ETeleportType::TeleportPhysics);
        bJustTeleported = true;
        return true;
    }
    // Sweep out as far as possible; then the two push-outs combined; then with the move.
    FHitResult SweepOutHit;
    bool bMoved = MoveUpdatedComponent(Adjustment, NewRotation, true, &SweepOutHit, ETeleportType::TeleportPhysics);
    if (!bMoved && SweepOutHit.bStartPenetrating)
    {
        const FVector SecondMTD = GetPenetrationAdjustment(SweepOutHit);
        const FVector CombinedMTD = Adjustment + SecondMTD;
        // A second overlap with another way out, as in a corner, needs both pushes at once. If the
        // second push equals the first, adding them would only go further the way that has just
        // failed.
        if (!(SecondMTD == Adjustment) && !CombinedMTD.IsZero())
        {
            bMoved = MoveUpdatedComponent(CombinedMTD, NewRotation, true, nullptr, ETeleportType::TeleportPhysics);
        }
    }
    if (!bMoved)
    {
        // The move that met the overlap may itself lead out of it, so it is added to the push.
        const FVector MoveDelta = Hit.TraceEnd - Hit.TraceStart;
        if (!MoveDelta.IsZero())
        {
            bMoved = MoveUpdatedComponent(Adjustment + MoveDelta, NewRotation, true, nullptr,
                                          ETeleportType::TeleportPhysics);
        }
    }
    // The or keeps a flag that an earlier step of the same update has set.
    bJustTeleported |= bMoved;
    return bMoved;
}

// What is left of Delta without its part into the surface, scaled by the fraction still to go.
// (10, 0, 0) against the normal (-0.6, 0.8, 0) leaves (6.4, 4.8, 0), and a Time of 0.5 halves that
// to (3.2, 2.4, 0).
FVector UMovementComponent::ComputeSlideVector(const FVector& Delta, float Time, const FVector& Normal,
                                               const FHitResult&) const
{
    return VectorPlaneProject(Delta, Normal) * Time;
}

// Spends the rest of a blocked move along the surface, and once more along a second surface if one
// gets in the way. It returns the fraction of the slide that was covered, from 0 to 1; StepUp
// reads 0 as being stuck. Hit is overwritten by each move made here.
float UMovementComponent::SlideAlongSurface(const FVector& Delta, float Time, const FVector& Normal, FHitResult& Hit,
                                            bool bHandleImpact)
{
    if (!Hit.bBlockingHit)
    {
        return 0.0f;
    }
    float PercentTimeApplied = 0.0f;
    // Copied because a caller may pass Hit.Normal itself by reference, and the moves below
    // overwrite Hit.
    const FVector OldHitNormal = Normal;
    FVector SlideDelta = ComputeSlideVector(Delta, Time, Normal, Hit);
    // A slide that does not go at least partly the wanted way is not made, so the pawn is not
    // thrown back from a wall.
    if (FVector::DotProduct(SlideDelta, Delta) > 0.0f)
    {
        const FQuat Rotation = UpdatedComponent->GetComponentQuat();
        SafeMoveUpdatedComponent(SlideDelta, Rotation, true, Hit);
        const float FirstHitPercent = Hit.Time;
        PercentTimeApplied = FirstHitPercent;
        if (Hit.IsValidBlockingHit())
        {
            if (bHandleImpact)
            {
                HandleImpact(Hit, FirstHitPercent * Time, SlideDelta);
            }
            // A second surface: slide along both.
            TwoWallAdjust(SlideDelta, Hit, OldHitNormal);
            if (!SlideDelta.IsNearlyZero(1e-3f) && FVector::DotProduct(SlideDelta, Delta) > 0.0f)
            {
                SafeMoveUpdatedComponent(SlideDelta, Rotation, true, Hit);
                // The second slide only has what the first left over: 0.4 and then half of the
                // rest gives 0.4 + 0.5 x 0.6 = 0.7.
                const float SecondHitPercent = Hit.Time * (1.0f - FirstHitPercent);
                PercentTimeApplied += SecondHitPercent;
                if (bHandleImpact && Hit.bBlockingHit)
                {
                    HandleImpact(Hit, SecondHitPercent * Time, SlideDelta);
                }
            }
        }
        return FMath::Clamp(PercentTimeApplied, 0.0f, 1.0f);
    }
    return 0.0f;
}

// Turns a slide that met a second surface into a move that suits both. OutDelta goes in as the
// slide that was blocked and comes out with only its unused part, 1 - Hit.Time, redirected.
void UMovementComponent::TwoWallAdjust(FVector& OutDelta, const FHitResult& Hit, const FVector& OldHitNormal) const
{
    FVector Delta = OutDelta;
    const FVector HitNormal = Hit.Normal;
    if (FVector::DotProduct(OldHitNormal, HitNormal) <= 0.0f)
    {
        // A corner of 90 degrees or less: along the crease.
        const FVector DesiredDir = Delta;
        const FVector NewDir = FVector::CrossProduct(HitNormal, OldHitNormal).GetSafeNormal();
        // Projecting on the crease gives the right sense whichever way the cross product points.
        // Walls that face each other squarely have no crease: NewDir is then zero, and so is the
        // move.
        Delta = NewDir * (FVector::DotProduct(Delta, NewDir) * (1.0f - Hit.Time));
        if (FVector::DotProduct(DesiredDir, Delta) < 0.0f)
        {
            Delta = Delta * -1.0f;
        }
    }
    else
    {
        const FVector DesiredDir = Delta;
        Delta = ComputeSlideVector(Delta, 1.0f - Hit.Time, HitNormal, Hit);
        // A slide off the second wall that would lead back or nowhere is dropped, which stops the
        // pawn from bouncing between the two.
        if (FVector::DotProduct(Delta, DesiredDir) <= 0.0f)
        {
            Delta = FVector::ZeroVector;
        }
        else if (std::fabs(FVector::DotProduct(HitNormal, OldHitNormal) - 1.0f) < KindaSmall)
        {
            // The same wall again: nudge away from it.
            Delta += HitNormal * 0.01f;
        }
    }
    OutDelta = Delta;
}

// Does nothing here. Callers in falling and stepping look at the movement mode again after the
// call, so a version that changes the mode is respected.
void UMovementComponent::HandleImpact(const FHitResult&, float, const FVector&)
{
}

// UPawnMovementComponent.

APawn* UPawnMovementComponent::GetPawnOwner() const
{
    return Cast<APawn>(GetOwner());
}

void UPawnMovementComponent::AddInputVector(FVector WorldVector, bool bForce)
{
    // Input for an owner that is no pawn is dropped, and the getters below then return the zero
    // vector.
    if (APawn* Pawn = GetPawnOwner())
    {
        Pawn->Internal_AddMovementInput(WorldVector, bForce);
    }
}

FVector UPawnMovementComponent::GetPendingInputVector() const
{
    const APawn* Pawn = GetPawnOwner();
    return Pawn ? Pawn->GetPendingMovementInputVector() : FVector::ZeroVector;
}

FVector UPawnMovementComponent::GetLastInputVector() const
{
    const APawn* Pawn = GetPawnOwner();
    return Pawn ? Pawn->GetLastMovementInputVector() : FVector::ZeroVector;
}

FVector UPawnMovementComponent::ConsumeInputVector()
{
    APawn* Pawn = GetPawnOwner();
    return Pawn ? Pawn->ConsumeMovementInputVector() : FVector::ZeroVector;
}

// UCharacterMovementComponent.

void UCharacterMovementComponent::RegisterReflection(TClassBuilder<UCharacterMovementComponent>& Builder)
{
    Builder.Property("MaxWalkSpeed", &UCharacterMovementComponent::MaxWalkSpeed, CPF_Edit);
    Builder.Property("MaxAcceleration", &UCharacterMovementComponent::MaxAcceleration, CPF_Edit);
    Builder.Property("BrakingDecelerationWalking", &UCharacterMovementComponent::BrakingDecelerationWalking,
                     CPF_Edit);
    Builder.Property("BrakingDecelerationFalling", &UCharacterMovementComponent::BrakingDecelerationFalling,
                     CPF_Edit);
    Builder.Property("GroundFriction", &UCharacterMovementComponent::GroundFriction, CPF_Edit);
    Builder.Property("BrakingFriction", &UCharacterMovementComponent::BrakingFriction, CPF_Edit);
    Builder.Property("BrakingFrictionFactor", &UCharacterMovementComponent::BrakingFrictionFactor, CPF_Edit);
    Builder.Property("bUseSeparateBrakingFriction", &UCharacterMovementComponent::bUseSeparateBrakingFriction,
                     CPF_Edit);
    Builder.Property("GravityScale", &UCharacterMovementComponent::GravityScale, CPF_Edit);
    Builder.Property("JumpZVelocity", &UCharacterMovementComponent::JumpZVelocity, CPF_Edit);
    Builder.Property("AirControl", &UCharacterMovementComponent::AirControl, CPF_Edit);
    Builder.Property("FallingLateralFriction", &UCharacterMovementComponent::FallingLateralFriction, CPF_Edit);
    Builder.Property("MaxStepHeight", &UCharacterMovementComponent::MaxStepHeight, CPF_Edit);
    Builder.Property("WalkableFloorAngle", &UCharacterMovementComponent::WalkableFloorAngle, CPF_Edit);
    Builder.Property("WalkableFloorZ", &UCharacterMovementComponent::WalkableFloorZ, CPF_Edit);
    Builder.Property("bCanWalkOffLedges", &UCharacterMovementComponent::bCanWalkOffLedges, CPF_Edit);
    Builder.Property("bOrientRotationToMovement", &UCharacterMovementComponent::bOrientRotationToMovement, CPF_Edit);
    Builder.Property("RotationRate", &UCharacterMovementComponent::RotationRate, CPF_Edit);
}

UCharacterMovementComponent::UCharacterMovementComponent()
{
    // Goes through the setter so that angle and normal limit agree from the start; the cosine of
    // this angle is about 0.71.
    SetWalkableFloorAngle(44.765f);
}

ACharacter* UCharacterMovementComponent::GetCharacterOwner() const
{
    return Cast<ACharacter>(GetOwner());
}

// The angle and the Z of the floor's normal are two forms of one limit, and IsWalkable reads only
// the Z. Changing the limit through a setter keeps both in step: 60 degrees gives 0.5, and a
// steeper angle gives a smaller Z.
void UCharacterMovementComponent::SetWalkableFloorAngle(float InWalkableFloorAngle)
{
    WalkableFloorAngle = FMath::Clamp(InWalkableFloorAngle, 0.0f, 90.0f);
    WalkableFloorZ = std::cos(FMath::DegreesToRadians(WalkableFloorAngle));
}

// The inverse of the setter above: 0.5 gives 60 degrees. The clamp also keeps the argument inside
// the range acos accepts.
void UCharacterMovementComponent::SetWalkableFloorZ(float InWalkableFloorZ)
{
    WalkableFloorZ = FMath::Clamp(InWalkableFloorZ, 0.0f, 1.0f);
    WalkableFloorAngle = FMath::RadiansToDegrees(std::acos(WalkableFloorZ));
}

bool UCharacterMovementComponent::IsMovingOnGround() const
{
    // The component is part of the answer, so code that gets true here may use UpdatedComponent
    // without a test of its own.
    return (MovementMode == MOVE_Walking || MovementMode == MOVE_NavWalking) && UpdatedComponent;
}

bool UCharacterMovementComponent::IsFalling() const
{
    return MovementMode == MOVE_Falling && UpdatedComponent;
}

float UCharacterMovementComponent::GetMaxSpeed() const
{
    switch (MovementMode)
    {
    case MOVE_Walking:
    case MOVE_NavWalking:
    case MOVE_Falling:
        // Falling shares the walking limit, but only for the horizontal part, as PhysFalling sets
        // Velocity.Z to 0 around CalcVelocity.
        return MaxWalkSpeed;
    default:
        return 0.0f;
    }
}

float UCharacterMovementComponent::GetMaxBrakingDeceleration() const
{
    switch (MovementMode)
    {
    case MOVE_Walking:
    case MOVE_NavWalking:
        return BrakingDecelerationWalking;
    case MOVE_Falling:
        return BrakingDecelerationFalling;
    default:
        return 0.0f;
    }
}

bool UCharacterMovementComponent::IsWalkable(const FHitResult& Hit) const
{
    // ImpactNormal is the surface's own normal; Normal can differ from it where the round capsule
    // touches an edge. The first limit keeps vertical walls out even when WalkableFloorZ is set to
    // 0.
    return Hit.IsValidBlockingHit() && Hit.ImpactNormal.Z >= KindaSmall && Hit.ImpactNormal.Z >= WalkableFloorZ;
}

// An owner that is no character, or has no capsule, gives 0 for both, and ComputeFloorDist then
// skips its own capsule sweep.
void UCharacterMovementComponent::GetCapsuleSize(float& OutRadius, float& OutHalfHeight) const
{
    const ACharacter* Character = GetCharacterOwner();
    const UCapsuleComponent* Capsule = Character ? Character->GetCapsuleComponent() : nullptr;
    OutRadius = Capsule ? Capsule->GetScaledCapsuleRadius() : 0.0f;
    OutHalfHeight = Capsule ? Capsule->GetScaledCapsuleHalfHeight() : 0.0f;
}

void UCharacterMovementComponent::SetMovementMode(EMovementMode NewMovementMode)
{
    // Asking for the present mode again does nothing, so repeated calls neither search for the
    // floor nor reset the jump state.
    if (MovementMode == NewMovementMode)
    {
        return;
    }
    const EMovementMode Previous = MovementMode;
    MovementMode = NewMovementMode;
    // Runs with the new mode already in place, because FindFloor's reach depends on it.
    OnMovementModeChanged(Previous);
}

// Brings velocity, floor and pending launch in line with the new mode. The character is told last,
// when that state is complete; its handler resets the jump count on landing.
void UCharacterMovementComponent::OnMovementModeChanged(EMovementMode PreviousMovementMode)
{
    if (MovementMode == MOVE_Walking || MovementMode == MOVE_NavWalking)
    {
        // Walking is horizontal and on a floor: find it now.
        Velocity.Z = 0.0f;
        if (UpdatedComponent)
        {
            FindFloor(UpdatedComponent->GetComponentLocation(), CurrentFloor);
            AdjustFloorHeight();
        }
    }
    else
    {
        // Only the walking modes keep a floor; an old one must not pass for ground during a fall.
        CurrentFloor.Clear();
        if (MovementMode == MOVE_None)
        {
            Velocity = FVector::ZeroVector;
            UpdateComponentVelocity();
            // A launch still waiting must not go off when movement is turned on again.
            PendingLaunchVelocity = FVector::ZeroVector;
            if (ACharacter* Character = GetCharacterOwner())
            {
                Character->ResetJumpState();
            }
        }
    }
    if (ACharacter* Character = GetCharacterOwner())
    {
        Character->OnMovementModeChanged(PreviousMovementMode);
    }
}

void UCharacterMovementComponent::SetDefaultMovementMode()
{
    if (MovementMode == DefaultLandMovementMode)
    {
        return;
    }
    // Entering the walking mode sets Velocity.Z to 0, so the speed of a fall is saved in case
    // there turns out to be no floor.
    const float SavedVelocityZ = Velocity.Z;
    SetMovementMode(DefaultLandMovementMode);
    // Walking where there is nothing to walk on is falling, this very frame.
    if (MovementMode == MOVE_Walking && !CurrentFloor.IsWalkableFloor())
    {
        Velocity.Z = SavedVelocityZ;
        SetMovementMode(MOVE_Falling);
    }
}

void UCharacterMovementComponent::DisableMovement()
{
    SetMovementMode(MOVE_None);
}

void UCharacterMovementComponent::StopMovementImmediately()
{
    Super::StopMovementImmediately();
    Acceleration = FVector::ZeroVector;
}

void UCharacterMovementComponent::BeginPlay()
{
    Super::BeginPlay();
    // A mode chosen before play begins is kept.
    if (MovementMode == MOVE_None && UpdatedComponent)
    {
        SetDefaultMovementMode();
    }
}

bool UCharacterMovementComponent::CanAttemptJump() const
{
    // Falling is allowed as well, because the number of jumps left in the air is decided by
    // ACharacter's count.
    return IsMovingOnGround() || IsFalling();
}

bool UCharacterMovementComponent::DoJump()
{
    // A pawn already rising at 600 with a JumpZVelocity of 420 keeps 600, while one falling at 300
    // is turned to rise at 420.
    Velocity.Z = std::max(Velocity.Z, JumpZVelocity);
    // Leaving the walking mode clears the floor, so the same update falls and no height adjustment
    // holds the pawn down.
    SetMovementMode(MOVE_Falling);
    return true;
}

void UCharacterMovementComponent::Launch(const FVector& LaunchVel)
{
    // Only stored here; the next PerformMovement uses it. A second launch before then replaces the
    // first, and since the zero vector means that none is waiting, a launch of exactly zero has no
    // effect.
    if (MovementMode != MOVE_None && IsActive())
    {
        PendingLaunchVelocity = LaunchVel;
    }
}

void UCharacterMovementComponent::OnTeleported()
{
    if (!UpdatedComponent)
    {
        return;
    }
    // Tells a movement step in progress not to read a velocity from the change of place.
    bJustTeleported = true;
    const bool bWasWalking = IsMovingOnGround();
    FindFloor(UpdatedComponent->GetComponentLocation(), CurrentFloor);
    // Keep walking when the new place is close enough to a floor; else fall onto one.
    const bool bOnFloor =
        CurrentFloor.IsWalkableFloor() && CurrentFloor.FloorDist <= MaxFloorDist && Velocity.Z <= 0.0f;
    // A pawn that was not walking keeps its mode; PhysFalling will find the landing.
    if (bWasWalking && !bOnFloor)
    {
        SetMovementMode(MOVE_Falling);
    }
    else if (bWasWalking)
    {
        AdjustFloorHeight();
    }
}

FVector UCharacterMovementComponent::ConstrainInputAcceleration(const FVector& InputAcceleration) const
{
    // Walking and falling pawns accelerate horizontally only.
    return FVector(InputAcceleration.X, InputAcceleration.Y, 0.0f);
}

void UCharacterMovementComponent::TickComponent(float DeltaTime)
{
    // Consumed before the early returns below, so that input cannot pile up while the pawn is not
    // simulated.
    FVector InputVector = ConsumeInputVector();
    // A single NaN or infinity would spread through acceleration and velocity into the pawn's
    // location.
    if (!std::isfinite(InputVector.X) || !std::isfinite(InputVector.Y) || !std::isfinite(InputVector.Z))
    {
        InputVector = FVector::ZeroVector;
    }
    Super::TickComponent(DeltaTime);
    ACharacter* Character = GetCharacterOwner();
    if (!Character || !UpdatedComponent || DeltaTime < MinTickTime)
    {
        return;
    }
    // Only the machine that controls the pawn moves it. A client's copies of other
    // players' pawns (simulated proxies) and the server's copy of a remote player's pawn
    // take their moves from replication (the owning client's moves are trusted and
    // applied as they come): gravity or braking here would pull the pawn away from where
    // its owner put it and send the owner corrections it never asked for.
    if (Character->GetLocalRole() == ROLE_SimulatedProxy || !Character->IsLocallyControlled())
    {
        return;
    }
    // Comes before the physics, so that a jump pressed now already rises in this update.
    Character->CheckJumpInput(DeltaTime);
    // Input is a share of the full acceleration. Limiting it to length 1 keeps the diagonal (1, 1,
    // 0) from pushing harder than straight ahead, while a half-pressed stick of 0.5 still gives
    // half.
    Acceleration = ClampedToMaxSize(ConstrainInputAcceleration(InputVector), 1.0f) * GetMaxAcceleration();
    PerformMovement(DeltaTime);
}

// One update in fixed order: launch, ageing of the jump request, physics, rotation, then the copy
// of the velocity. It relies on TickComponent having checked the character and UpdatedComponent.
void UCharacterMovementComponent::PerformMovement(float DeltaSeconds)
{
    ACharacter* Character = GetCharacterOwner();
    if (MovementMode == MOVE_None || UpdatedComponent->GetMobility() != EComponentMobility::Movable)
    {
        // Dropped, so that a launch asked for while the pawn cannot move does not go off later.
        PendingLaunchVelocity = FVector::ZeroVector;
        return;
    }
    if (!PendingLaunchVelocity.IsZero())
    {
        // Replaces the whole velocity, because LaunchCharacter has already added the parts that
        // are to be kept.
        Velocity = PendingLaunchVelocity;
        SetMovementMode(MOVE_Falling);
        PendingLaunchVelocity = FVector::ZeroVector;
    }
    // The jump request has done its work for this update.
    Character->ClearJumpInput(DeltaSeconds);
    // The limit on apex splits counts for the whole update, across any changes between walking and
    // falling in it.
    NumJumpApexAttempts = 0;
    StartNewPhysics(DeltaSeconds, 0);
    PhysicsRotation(DeltaSeconds);
    UpdateComponentVelocity();
}

// Spends DeltaTime in the current mode. The physics functions call back here with their unused
// time when the mode changes, and Iterations is carried through those calls, so a pawn that keeps
// switching modes cannot loop without end. Modes without a case let the time pass unused.
void UCharacterMovementComponent::StartNewPhysics(float DeltaTime, int32 Iterations)
{
    if (DeltaTime < MinTickTime || Iterations >= MaxSimulationIterations || !UpdatedComponent)
    {
        return;
    }
    switch (MovementMode)
    {
    case MOVE_Walking:
    case MOVE_NavWalking:
        PhysWalking(DeltaTime, Iterations);
        break;
    case MOVE_Falling:
        PhysFalling(DeltaTime, Iterations);
        break;
    default:
        break;
    }
}

// Takes the next step from a long frame. Halving avoids a tiny last step: with a limit of 0.05 and
// 0.06 left it gives 0.03, and then the other 0.03 in one go. Iterations already includes the step
// being asked for.
float UCharacterMovementComponent::GetSimulationTimeStep(float RemainingTime, int32 Iterations) const
{
    if (RemainingTime > MaxSimulationTimeStep && Iterations < MaxSimulationIterations)
    {
        // Steps of at most MaxSimulationTimeStep; the last iteration takes what is left.
        RemainingTime = std::min(MaxSimulationTimeStep, RemainingTime * 0.5f);
    }
    return std::max(MinTickTime, RemainingTime);
}

// Keeps ground velocity level in one of two ways. With the flag the vertical part is just dropped,
// so (300, 0, 400) becomes (300, 0, 0); without it the level direction gets the full speed, (500,
// 0, 0).
void UCharacterMovementComponent::MaintainHorizontalGroundVelocity()
{
    if (Velocity.Z != 0.0f)
    {
        if (bMaintainHorizontalGroundVelocity)
        {
            Velocity.Z = 0.0f;
        }
        else
        {
            Velocity = FVector(Velocity.X, Velocity.Y, 0.0f).GetSafeNormal() * Velocity.Size();
        }
    }
}

// Changes Velocity for one step from input, friction and braking, for walking and falling alike.
// It works on the Velocity and Acceleration members, so PhysFalling swaps in its own values around
// the call. Input is added last, under the speed limit.
void UCharacterMovementComponent::CalcVelocity(float DeltaTime, float Friction, float BrakingDeceleration)
{
    Friction = std::max(0.0f, Friction);
    const float MaxAccel = GetMaxAcceleration();
    const float MaxSpeed = GetMaxSpeed();
    const bool bZeroAcceleration = Acceleration.IsZero();
    // Up to 1 % over the limit counts as at it (the engine's slack).
    const bool bVelocityOverMax = Velocity.SizeSquared() > MaxSpeed * MaxSpeed * 1.01f;
    (void)MaxAccel;
    if (bZeroAcceleration || bVelocityOverMax)
    {
        // Slow down: braking and friction; a pawn over the speed limit slows to it.
        const FVector OldVelocity = Velocity;
        const float ActualBrakingFriction = bUseSeparateBrakingFriction ? BrakingFriction : Friction;
        ApplyVelocityBraking(DeltaTime, ActualBrakingFriction, BrakingDeceleration);
        // While the input still pushes the same way, braking may not go below the limit: from 700
        // to 580 with a limit of 600 gives 600.
        if (bVelocityOverMax && Velocity.SizeSquared() < MaxSpeed * MaxSpeed &&
            FVector::DotProduct(Acceleration, OldVelocity) > 0.0f)
        {
            Velocity = OldVelocity.GetSafeNormal() * MaxSpeed;
        }
    }
    else if (!bZeroAcceleration)
    {
        // Turn toward the input: friction takes the part of the velocity off its line.
        const FVector AccelDir = Acceleration.GetSafeNormal();
        const float VelSize = Velocity.Size();
        // Pulls the velocity toward the same speed along the input. With a friction of 8 and a
        // step of 1/60 s about 13 percent of the difference goes; the cap of 1 keeps a long step
        // from overshooting that line.
        Velocity = Velocity - (Velocity - AccelDir * VelSize) * std::min(DeltaTime * Friction, 1.0f);
    }
    if (!bZeroAcceleration)
    {
        // A pawn still above the limit keeps its present speed as the cap: input may turn it but
        // not speed it up, and it is the braking that brings it down.
        const float NewMaxSpeed = Velocity.SizeSquared() > MaxSpeed * MaxSpeed * 1.01f ? Velocity.Size() : MaxSpeed;
        Velocity += Acceleration * DeltaTime;
        Velocity = ClampedToMaxSize(Velocity, NewMaxSpeed);
    }
}

// Slows Velocity by friction, which grows with the speed, and by a constant deceleration against
// the direction of travel. It stops at zero and never reverses, whatever the length of the step.
void UCharacterMovementComponent::ApplyVelocityBraking(float DeltaTime, float Friction, float BrakingDeceleration)
{
    if (Velocity.IsZero() || DeltaTime < MinTickTime)
    {
        return;
    }
    const float FrictionFactor = std::max(0.0f, BrakingFrictionFactor);
    Friction = std::max(0.0f, Friction * FrictionFactor);
    BrakingDeceleration = std::max(0.0f, BrakingDeceleration);
    const bool bZeroFriction = Friction == 0.0f;
    const bool bZeroBraking = BrakingDeceleration == 0.0f;
    // With neither force the velocity is kept, not zeroed, so such a pawn glides on at full speed.
    if (bZeroFriction && bZeroBraking)
    {
        return;
    }
    const FVector OldVel = Velocity;
    // Sub-steps keep the result about the same at low frame rates.
    float RemainingTime = DeltaTime;
    const float MaxTimeStep = FMath::Clamp(BrakingSubStepTime, 1.0f / 75.0f, 1.0f / 20.0f);
    // Worked out once, because both forces act along the line of travel and so do not change its
    // direction.
    const FVector RevAccel = bZeroBraking ? FVector::ZeroVector : Velocity.GetSafeNormal() * -BrakingDeceleration;
    while (RemainingTime >= MinTickTime)
    {
        // Friction depends on the speed and therefore needs short steps; a constant deceleration
        // alone comes out right in one.
        const float Dt = (RemainingTime > MaxTimeStep && !bZeroFriction) ? std::min(MaxTimeStep, RemainingTime * 0.5f)
                                                                         : RemainingTime;
        RemainingTime -= Dt;
        // At a speed of 600 with friction 8, deceleration 2000 and a Dt of 0.01 the new speed is
        // 600 - (4800 + 2000) x 0.01 = 532.
        Velocity = Velocity + (Velocity * -Friction + RevAccel) * Dt;
        // Braking never turns the pawn round.
        if (FVector::DotProduct(Velocity, OldVel) <= 0.0f)
        {
            Velocity = FVector::ZeroVector;
            return;
        }
    }
    // With a deceleration, any speed of 10 or less ends at zero. Friction alone only creeps toward
    // zero, so there the cut is made at 0.01.
    if (Velocity.SizeSquared() <= KindaSmall ||
        (!bZeroBraking && Velocity.SizeSquared() <= BrakeToStopVelocity * BrakeToStopVelocity))
    {
        Velocity = FVector::ZeroVector;
    }
}

// Walking.

void UCharacterMovementComponent::PhysWalking(float DeltaTime, int32 Iterations)
{
    if (DeltaTime < MinTickTime)
    {
        return;
    }
    // Without collision queries no floor could be found, so the pawn stands where it is and does
    // not start to fall.
    if (!UpdatedPrimitive || !UpdatedPrimitive->IsQueryCollisionEnabled())
    {
        return;
    }
    bJustTeleported = false;
    bool bCheckedFall = false;
    float RemainingTime = DeltaTime;
    // Each pass is one walking step: set the velocity, move along the floor, find the floor again,
    // then stay on it, go back or fall. CurrentFloor from one pass is what the next one walks on.
    while (RemainingTime >= MinTickTime && Iterations < MaxSimulationIterations)
    {
        ++Iterations;
        bJustTeleported = false;
        // Iterations is raised beforehand, so on the last pass allowed this hands out all the time
        // that is left.
        const float TimeTick = GetSimulationTimeStep(RemainingTime, Iterations);
        RemainingTime -= TimeTick;

        const FVector OldLocation = UpdatedComponent->GetComponentLocation();
        // Together with OldLocation this is what a refused ledge goes back to.
        const FFindFloorResult OldFloor = CurrentFloor;
        MaintainHorizontalGroundVelocity();
        Acceleration.Z = 0.0f;
        CalcVelocity(TimeTick, GroundFriction, GetMaxBrakingDeceleration());

        const FVector MoveVelocity = Velocity;
        const FVector Delta = MoveVelocity * TimeTick;
        const bool bZeroDelta = Delta.IsNearlyZero();
        FStepDownResult StepDownResult;
        if (bZeroDelta)
        {
            // A standing pawn needs no more steps, but this one still runs on to the floor test,
            // as the floor may have gone.
            RemainingTime = 0.0f;
        }
        else
        {
            MoveAlongFloor(MoveVelocity, TimeTick, &StepDownResult);
            if (IsFalling())
            {
                // Something made the pawn jump: the time not walked is fallen.
                const float DesiredDist = Delta.Size();
                if (DesiredDist > KindaSmall)
                {
                    const float ActualDist = (UpdatedComponent->GetComponentLocation() - OldLocation).Size2D();
                    // A step that wanted 10 units and got 4 gives 60 percent of its time back. The
                    // distance is measured horizontally, so height gained on a ramp does not count
                    // as way covered.
                    RemainingTime += TimeTick * (1.0f - std::min(1.0f, ActualDist / DesiredDist));
                }
                StartNewPhysics(RemainingTime, Iterations);
                return;
            }
        }

        if (StepDownResult.bComputedFloor)
        {
            // StepUp has already tested the floor at the place where it set the pawn down, so the
            // search is not repeated.
            CurrentFloor = StepDownResult.FloorResult;
        }
        else
        {
            FindFloor(UpdatedComponent->GetComponentLocation(), CurrentFloor);
        }

        const bool bCheckLedges = !bCanWalkOffLedges;
        if (bCheckLedges && !CurrentFloor.IsWalkableFloor())
        {
            // Refuse to walk off: back to where the step began, standing.
            UpdatedComponent->MoveComponent(OldLocation - UpdatedComponent->GetComponentLocation(),
                                            UpdatedComponent->GetComponentQuat(), false);
            CurrentFloor = OldFloor;
            Velocity = FVector::ZeroVector;
            RemainingTime = 0.0f;
        }
        else
        {
            if (CurrentFloor.IsWalkableFloor())
            {
                AdjustFloorHeight();
            }
            else if (CurrentFloor.HitResult.bStartPenetrating && RemainingTime <= 0.0f)
            {
                // The floor test started inside something: rise out of it.
                FHitResult Hit(CurrentFloor.HitResult);
                // The floor test swept downward, but the way out is up. ResolvePenetration may add
                // the hit's own move to the push as a last try, so that move is made to point
                // upward.
                Hit.TraceEnd = Hit.TraceStart + FVector(0.0f, 0.0f, MaxFloorDist);
                const FVector RequestedAdjustment = GetPenetrationAdjustment(Hit);
                ResolvePenetration(RequestedAdjustment, Hit, UpdatedComponent->GetComponentQuat());
            }

            // A test that began inside something says nothing about the floor, so it is no reason
            // to fall.
            if (!CurrentFloor.IsWalkableFloor() && !CurrentFloor.HitResult.bStartPenetrating)
            {
                // No floor: fall, with the time not walked.
                if (bZeroDelta || !bCheckedFall)
                {
                    if (IsMovingOnGround())
                    {
                        // Runs the rest of the frame as a fall, which is why this walk ends right
                        // after it.
                        StartFalling(Iterations, RemainingTime, TimeTick, Delta, OldLocation);
                    }
                    return;
                }
                bCheckedFall = true;
            }
        }

        // A push-out or teleport is not motion: divided by a short step it would give a huge
        // speed.
        if (IsMovingOnGround() && !bJustTeleported && TimeTick >= MinTickTime)
        {
            // The velocity is what the move achieved (less along a wall slid along).
            Velocity = (UpdatedComponent->GetComponentLocation() - OldLocation) / TimeTick;
            MaintainHorizontalGroundVelocity();
        }
        // A step that changed nothing would only be repeated, so the rest of the time is dropped.
        if (UpdatedComponent->GetComponentLocation() == OldLocation)
        {
            RemainingTime = 0.0f;
            break;
        }
    }
    if (IsMovingOnGround())
    {
        MaintainHorizontalGroundVelocity();
    }
}

// Goes over from walking to falling when no floor was found. Delta is the move the step wanted and
// SubLoc the place where it began. With 0.01 s left, a step of 0.02 s and a quarter of the way
// covered, the fall gets 0.01 + 0.02 x 0.75 = 0.025 s.
void UCharacterMovementComponent::StartFalling(int32 Iterations, float RemainingTime, float TimeTick,
                                               const FVector& Delta, const FVector& SubLoc)
{
    const float DesiredDist = Delta.Size();
    const float ActualDist = (UpdatedComponent->GetComponentLocation() - SubLoc).Size2D();
    RemainingTime = DesiredDist < KindaSmall
                        ? 0.0f
                        : RemainingTime + TimeTick * (1.0f - std::min(1.0f, ActualDist / DesiredDist));
    // An impact during the step may already have changed the mode, which is then left alone.
    if (IsMovingOnGround())
    {
        SetMovementMode(MOVE_Falling);
    }
    StartNewPhysics(RemainingTime, Iterations);
}

// Tilts a level move into the floor's plane by choosing the Z that makes it perpendicular to the
// normal. (10, 0, 0) on a floor with normal (-0.6, 0, 0.8) gets 6 / 0.8 = 7.5 as Z. Without
// bMaintainHorizontalGroundVelocity the result is cut to the old length, (8, 0, 6).
FVector UCharacterMovementComponent::ComputeGroundMovementDelta(const FVector& Delta, const FHitResult& RampHit,
                                                                bool bHitFromLineTrace) const
{
    const FVector FloorNormal = RampHit.ImpactNormal;
    const FVector ContactNormal = RampHit.Normal;
    // A level floor needs no tilt, and the lower limits keep the division by FloorNormal.Z away
    // from zero. A floor known only from the line trace is not used for tilting.
    if (FloorNormal.Z < 1.0f - KindaSmall && FloorNormal.Z > KindaSmall && ContactNormal.Z > KindaSmall &&
        !bHitFromLineTrace && IsWalkable(RampHit))
    {
        // Up or down the ramp, keeping the horizontal speed.
        const float FloorDotDelta = FVector::DotProduct(FloorNormal, Delta);
        const FVector RampMovement(Delta.X, Delta.Y, -FloorDotDelta / FloorNormal.Z);
        return bMaintainHorizontalGroundVelocity ? RampMovement : RampMovement.GetSafeNormal() * Delta.Size();
    }
    return Delta;
}

// Makes one walking move: along the floor's slope first, and if blocked up a second ramp, then
// over a step or along the wall. PercentTimeApplied is the share of the move already spent, so
// each later try gets only the rest. OutStepDownResult is filled only when a step succeeds.
void UCharacterMovementComponent::MoveAlongFloor(const FVector& InVelocity, float DeltaSeconds,
                                                 FStepDownResult* OutStepDownResult)
{
    if (!CurrentFloor.IsWalkableFloor())
    {
        return;
    }
    // Height comes from the floor's slope and not from the velocity, so the vertical part is left
    // out.
    const FVector Delta = FVector(InVelocity.X, InVelocity.Y, 0.0f) * DeltaSeconds;
    FHitResult Hit;
    FVector RampVector = ComputeGroundMovementDelta(Delta, CurrentFloor.HitResult, CurrentFloor.bLineTrace);
    SafeMoveUpdatedComponent(RampVector, UpdatedComponent->GetComponentQuat(), true, Hit);
    float LastMoveTimeSlice = DeltaSeconds;

    if (Hit.bStartPenetrating)
    {
        // Deflect off it rather than stand still.
        HandleImpact(Hit);
        // The blocked start used up no part of the move, so the whole of it goes into the slide.
        SlideAlongSurface(Delta, 1.0f, Hit.Normal, Hit, true);
    }
    else if (Hit.IsValidBlockingHit())
    {
        float PercentTimeApplied = Hit.Time;
        // A Time above 0 means the pawn got some way before it met the ramp. A surface touched
        // right at the start goes on to the barrier tests instead.
        if (Hit.Time > 0.0f && Hit.Normal.Z > KindaSmall && IsWalkable(Hit))
        {
            // Another walkable ramp.
            const float InitialPercentRemaining = 1.0f - PercentTimeApplied;
            RampVector = ComputeGroundMovementDelta(Delta * InitialPercentRemaining, Hit, false);
            LastMoveTimeSlice = InitialPercentRemaining * LastMoveTimeSlice;
            SafeMoveUpdatedComponent(RampVector, UpdatedComponent->GetComponentQuat(), true, Hit);
            // Hit.Time now refers to the second move alone: 0.5 of a move that had 0.6 left adds
            // 0.3.
            const float SecondHitPercent = Hit.Time * InitialPercentRemaining;
            PercentTimeApplied = FMath::Clamp(PercentTimeApplied + SecondHitPercent, 0.0f, 1.0f);
        }
        // Tested again, because the move up the second ramp has replaced Hit.
        if (Hit.IsValidBlockingHit())
        {
            if (CanStepUp(Hit))
            {
                // A barrier: try to step up onto it, else slide along it.
                const FVector GravDir(0.0f, 0.0f, -1.0f);
                if (!StepUp(GravDir, Delta * (1.0f - PercentTimeApplied), Hit, OutStepDownResult))
                {
                    HandleImpact(Hit, LastMoveTimeSlice, RampVector);
                    SlideAlongSurface(Delta, 1.0f - PercentTimeApplied, Hit.Normal, Hit, true);
                }
            }
            else if (Hit.GetComponent() && !Hit.GetComponent()->CanCharacterStepUp(GetPawnOwner()))
            {
                // For things that refuse to be stepped on, such as another character's capsule:
                // the pawn may only slide round them.
                HandleImpact(Hit, LastMoveTimeSlice, RampVector);
                SlideAlongSurface(Delta, 1.0f - PercentTimeApplied, Hit.Normal, Hit, true);
            }
        }
    }
}

bool UCharacterMovementComponent::CanStepUp(const FHitResult& Hit) const
{
    if (!Hit.IsValidBlockingHit() || MovementMode == MOVE_Falling)
    {
        return false;
    }
    const UPrimitiveComponent* HitComponent = Hit.GetComponent();
    // A hit without a component has nothing that could refuse, so stepping is allowed.
    return !HitComponent || HitComponent->CanCharacterStepUp(GetPawnOwner());
}

// Climbs a barrier with three sweeps: up, forward by Delta and down again. False means that the
// pawn is back at its old place and the caller should slide instead; true means that the move is
// used up. GravDir is a unit vector that points down.
bool UCharacterMovementComponent::StepUp(const FVector& GravDir, const FVector& Delta, const FHitResult& InHit,
                                         FStepDownResult* OutStepDownResult)
{
    if (!CanStepUp(InHit) || MaxStepHeight <= 0.0f)
    {
        return false;
    }
    const FVector OldLocation = UpdatedComponent->GetComponentLocation();
    const FQuat OldRotation = UpdatedComponent->GetComponentQuat();
    float PawnRadius = 0.0f;
    float PawnHalfHeight = 0.0f;
    GetCapsuleSize(PawnRadius, PawnHalfHeight);

    // The top of the capsule against something: no step.
    const float InitialImpactZ = InHit.ImpactPoint.Z;
    // Above this height the contact is on the upper dome: with the centre at 100, half height 88
    // and radius 34, that starts at 100 + 54 = 154.
    if (InitialImpactZ > OldLocation.Z + (PawnHalfHeight - PawnRadius))
    {
        return false;
    }
    float StepTravelUpHeight = MaxStepHeight;
    float StepTravelDownHeight = StepTravelUpHeight;
    // With GravDir pointing down this is the Z of the barrier's normal, close to 0 for an upright
    // face.
    const float StepSideZ = -1.0f * FVector::DotProduct(InHit.ImpactNormal, GravDir);
    float PawnInitialFloorBaseZ = OldLocation.Z - PawnHalfHeight;
    float PawnFloorPointZ = PawnInitialFloorBaseZ;
    if (IsMovingOnGround() && CurrentFloor.IsWalkableFloor())
    {
        // The step is measured from the floor itself, not from where the capsule hovers.
        const float FloorDist = std::max(0.0f, CurrentFloor.GetDistanceToFloor());
        PawnInitialFloorBaseZ -= FloorDist;
        // With a step height of 45 and the floor 2 below, the sweep goes up 43 and later down 45 +
        // 4.8 = 49.8. The way down is longer so that it also reaches a floor slightly lower than
        // the one left.
        StepTravelUpHeight = std::max(StepTravelUpHeight - FloorDist, 0.0f);
        StepTravelDownHeight = MaxStepHeight + MaxFloorDist * 2.0f;
        const bool bHitVerticalFace = !IsWithinEdgeTolerance(InHit.Location, InHit.ImpactPoint, PawnRadius);
        // The floor's contact point is used as the base only if the sweep found it and the barrier
        // was not met at the rim. Otherwise the base is the capsule's bottom less the distance to
        // the floor.
        if (!CurrentFloor.bLineTrace && !bHitVerticalFace)
        {
            PawnFloorPointZ = CurrentFloor.HitResult.ImpactPoint.Z;
        }
        else
        {
            PawnFloorPointZ -= CurrentFloor.FloorDist;
        }
    }
    // An impact below the feet is no step.
    if (InitialImpactZ <= PawnInitialFloorBaseZ)
    {
        return false;
    }

    // Goes back without a sweep, so nothing can stop it halfway, and returns false to let each
    // failing branch end with it.
    const auto Revert = [&]()
    {
        UpdatedComponent->MoveComponent(OldLocation - UpdatedComponent->GetComponentLocation(), OldRotation, false);
        return false;
    };

    // Up, as if the step were a wall...
    FHitResult SweepUpHit;
    // The negative factor turns down into up. A ceiling may end this sweep early, and the forward
    // sweep then starts from the height that was reached.
    MoveUpdatedComponent(GravDir * -StepTravelUpHeight, OldRotation, true, &SweepUpHit);
    if (SweepUpHit.bStartPenetrating)
    {
        return Revert();
    }
    // ...forward...
    FHitResult Hit;
    MoveUpdatedComponent(Delta, OldRotation, true, &Hit);
    if (Hit.bBlockingHit)
    {
        if (Hit.bStartPenetrating)
        {
            return Revert();
        }
        // The ceiling is reported only when the way ahead is blocked as well; by itself it does
        // not hinder the step.
        if (SweepUpHit.bBlockingHit && Hit.bBlockingHit)
        {
            HandleImpact(SweepUpHit);
        }
        HandleImpact(Hit);
        if (IsFalling())
        {
            // The impact has started a fall. The pawn stays where it is, and true keeps the caller
            // from sliding it as well.
            return true;
        }
        const float ForwardHitTime = Hit.Time;
        const float ForwardSlideAmount = SlideAlongSurface(Delta, 1.0f - Hit.Time, Hit.Normal, Hit, true);
        if (IsFalling())
        {
            return Revert();
        }
        // Blocked ahead and nowhere to slide: the step is too high.
        if (ForwardHitTime == 0.0f && ForwardSlideAmount == 0.0f)
        {
            return Revert();
        }
    }
    // ...and down onto it.
    MoveUpdatedComponent(GravDir * StepTravelDownHeight, UpdatedComponent->GetComponentQuat(), true, &Hit);
    if (Hit.bStartPenetrating)
    {
        return Revert();
    }
    FStepDownResult StepDownResult;
    if (Hit.IsValidBlockingHit())
    {
        const float DeltaZ = Hit.ImpactPoint.Z - PawnFloorPointZ;
        // The round bottom can rest on an edge higher than its lowest point, so the height gained
        // may exceed the limit although the sweep up did not.
        if (DeltaZ > MaxStepHeight)
        {
            return Revert();
        }
        if (!IsWalkable(Hit))
        {
            // Unwalkable: only when moving away from it and not ending higher.
            const bool bNormalTowardsMe = FVector::DotProduct(Delta, Hit.ImpactNormal) < 0.0f;
            if (bNormalTowardsMe || Hit.Location.Z > OldLocation.Z)
            {
                return Revert();
            }
        }
        // Resting on the rim would leave the pawn hanging from an edge that ComputeFloorDist
        // rejects as a floor.
        if (!IsWithinEdgeTolerance(Hit.Location, Hit.ImpactPoint, PawnRadius))
        {
            return Revert();
        }
        // Something that refuses to be stepped on may be used at the old level or below, but not
        // to gain height.
        if (DeltaZ > 0.0f && !CanStepUp(Hit))
        {
            return Revert();
        }
        if (OutStepDownResult)
        {
            // The sweep down is passed along, so that FindFloor can use it instead of making
            // another one.
            FindFloor(UpdatedComponent->GetComponentLocation(), StepDownResult.FloorResult, &Hit);
            // Higher than before, with no floor below and an almost upright or overhanging face:
            // this is a wall's edge and not a stair.
            if (Hit.Location.Z > OldLocation.Z && !StepDownResult.FloorResult.bBlockingHit &&
                StepSideZ < MaxStepSideZ)
            {
                return Revert();
            }
            StepDownResult.bComputedFloor = true;
        }
    }
    // Written only on success. After a failed step the caller's bComputedFloor stays false, and
    // PhysWalking looks for the floor itself.
    if (OutStepDownResult)
    {
        *OutStepDownResult = StepDownResult;
    }
    // Velocity is later read from the change of place. With the flag its vertical part is dropped
    // again; without it the climb would turn into level speed, so the step is marked as a
    // teleport.
    bJustTeleported |= !bMaintainHorizontalGroundVelocity;
    return true;
}

// Floors.

bool UCharacterMovementComponent::IsWithinEdgeTolerance(const FVector& CapsuleLocation,
                                                        const FVector& TestImpactPoint, float CapsuleRadius) const
{
    const float DistFromCenterSq = (TestImpactPoint - CapsuleLocation).SizeSquared2D();
    // With a radius of 34, contacts within 33.85 of the axis count as below the pawn. The lower
    // bound keeps a very thin capsule from a negative radius, whose square would accept contacts.
    const float ReducedRadius = std::max(SweepEdgeRejectDistance + KindaSmall, CapsuleRadius - SweepEdgeRejectDistance);
    return DistFromCenterSq < ReducedRadius * ReducedRadius;
}

// Looks for the floor below CapsuleLocation and writes only to OutFloorResult, so a fall can test
// a place without touching CurrentFloor. DownwardSweepResult may be null; a fitting one saves the
// sweep.
void UCharacterMovementComponent::FindFloor(const FVector& CapsuleLocation, FFindFloorResult& OutFloorResult,
                                            const FHitResult* DownwardSweepResult) const
{
    if (!UpdatedPrimitive || !UpdatedPrimitive->IsQueryCollisionEnabled())
    {
        OutFloorResult.Clear();
        return;
    }
    // A little further while walking, so the height adjustment cannot lose the floor.
    const float HeightCheckAdjust = IsMovingOnGround() ? MaxFloorDist + KindaSmall : -MaxFloorDist;
    // With a step height of 45 the reach is about 47.4 while walking and 42.6 otherwise, and it is
    // never less than 2.4.
    const float FloorSweepTraceDist = std::max(MaxFloorDist, MaxStepHeight + HeightCheckAdjust);
    const float FloorLineTraceDist = FloorSweepTraceDist;
    float PawnRadius = 0.0f;
    float PawnHalfHeight = 0.0f;
    GetCapsuleSize(PawnRadius, PawnHalfHeight);
    ComputeFloorDist(CapsuleLocation, FloorLineTraceDist, FloorSweepTraceDist, OutFloorResult, PawnRadius,
                     DownwardSweepResult);
}

// Tests for a floor in up to three stages, a sweep the caller already has, a capsule sweep and a
// line under the centre, and stops at the first walkable result. Distances are measured from the
// capsule's bottom, and negative ones mean that it is sunk in.
void UCharacterMovementComponent::ComputeFloorDist(const FVector& CapsuleLocation, float LineDistance,
                                                   float SweepDistance, FFindFloorResult& OutFloorResult,
                                                   float SweepRadius, const FHitResult* DownwardSweepResult) const
{
    OutFloorResult.Clear();
    float PawnRadius = 0.0f;
    float PawnHalfHeight = 0.0f;
    GetCapsuleSize(PawnRadius, PawnHalfHeight);

    bool bSkipSweep = false;
    if (DownwardSweepResult && DownwardSweepResult->IsValidBlockingHit())
    {
        // A vertical downward sweep made already (the step down) serves as the floor test.
        if (DownwardSweepResult->TraceStart.Z > DownwardSweepResult->TraceEnd.Z &&
            (DownwardSweepResult->TraceStart - DownwardSweepResult->TraceEnd).SizeSquared2D() <= KindaSmall)
        {
            if (IsWithinEdgeTolerance(DownwardSweepResult->Location, DownwardSweepResult->ImpactPoint, PawnRadius))
            {
                // Even an unwalkable hit makes a second sweep pointless, but the line below may
                // still find a floor under the centre.
                bSkipSweep = true;
                const bool bIsWalkable = IsWalkable(*DownwardSweepResult);
                const float FloorDist = CapsuleLocation.Z - DownwardSweepResult->Location.Z;
                OutFloorResult.SetFromSweep(*DownwardSweepResult, FloorDist, bIsWalkable);
                if (bIsWalkable)
                {
                    return;
                }
            }
        }
    }
    if (SweepDistance < LineDistance)
    {
        return;
    }
    const UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    const FCollisionQueryParams Params(FName("ComputeFloorDist"), false, GetOwner());
    const ECollisionChannel Channel = UpdatedPrimitive->GetCollisionObjectType();

    if (!bSkipSweep && SweepDistance > 0.0f && SweepRadius > 0.0f)
    {
        // A shorter capsule, so a start on a surface does not confuse the sweep and a
        // slight penetration can be left.
        const float ShrinkScale = 0.9f;
        const float ShrinkScaleOverlap = 0.1f;
        // With half height 88 and radius 34 this is 54 x 0.1 = 5.4, so the shape is 82.6 high from
        // its centre. The trace grows by the same 5.4, so the bottom still reaches as far.
        float ShrinkHeight = (PawnHalfHeight - PawnRadius) * (1.0f - ShrinkScale);
        float TraceDist = SweepDistance + ShrinkHeight;
        FCollisionShape CapsuleShape = FCollisionShape::MakeCapsule(SweepRadius, PawnHalfHeight - ShrinkHeight);
        FHitResult Hit;
        bool bBlockingHit = World->SweepSingleByChannel(Hit, CapsuleLocation,
                                                        CapsuleLocation + FVector(0.0f, 0.0f, -TraceDist),
                                                        FQuat::Identity, Channel, CapsuleShape, Params);
        if (bBlockingHit)
        {
            // Only the bottom of the capsule counts: a hit at its rim is a wall beside it.
            if (Hit.bStartPenetrating || !IsWithinEdgeTolerance(CapsuleLocation, Hit.ImpactPoint, CapsuleShape.Radius))
            {
                // Thinner by a little more than the rim's width, so the wall beside the pawn falls
                // outside the shape and the floor below it can be found.
                CapsuleShape.Radius = std::max(0.0f, CapsuleShape.Radius - SweepEdgeRejectDistance - KindaSmall);
                if (!CapsuleShape.IsNearlyZero())
                {
                    // Much shorter this time: 54 x 0.9 = 48.6 off the half height leaves 39.4,
                    // which starts clear of most shallow overlaps.
                    ShrinkHeight = (PawnHalfHeight - PawnRadius) * (1.0f - ShrinkScaleOverlap);
                    TraceDist = SweepDistance + ShrinkHeight;
                    CapsuleShape.HalfHeight = std::max(PawnHalfHeight - ShrinkHeight, CapsuleShape.Radius);
                    // Reset, so that a miss does not keep the rejected first hit.
                    Hit = FHitResult();
                    bBlockingHit = World->SweepSingleByChannel(Hit, CapsuleLocation,
                                                               CapsuleLocation + FVector(0.0f, 0.0f, -TraceDist),
                                                               FQuat::Identity, Channel, CapsuleShape, Params);
                }
            }
            // Less the shrink; negative distances say how far the capsule is sunk in.
            const float MaxPenetrationAdjust = std::max(MaxFloorDist, PawnRadius);
            // The way the shrunk shape travelled, less the shrink, is the gap under the real
            // capsule. With a trace of 52.8 and a Time of 0.14 that is 7.4 - 5.4, about 2. The
            // lower bound limits how deep the pawn may count as sunk.
            const float SweepResult = std::max(-MaxPenetrationAdjust, Hit.Time * TraceDist - ShrinkHeight);
            // Stored as unwalkable first and raised below if it passes, so a rejected hit still
            // leaves its distance for the line test.
            OutFloorResult.SetFromSweep(Hit, SweepResult, false);
            if (Hit.IsValidBlockingHit() && IsWalkable(Hit) && SweepResult <= SweepDistance)
            {
                OutFloorResult.bWalkableFloor = true;
                return;
            }
        }
    }
    // The line under the centre only when the sweep met something (or started inside).
    if (!OutFloorResult.bBlockingHit && !OutFloorResult.HitResult.bStartPenetrating)
    {
        // Nothing within reach: the full range is reported, because 0 would read as touching the
        // ground.
        OutFloorResult.FloorDist = SweepDistance;
        return;
    }
    if (LineDistance > 0.0f)
    {
        // The line starts at the centre, so half the capsule's height is added to its length and
        // taken off the result again.
        const float ShrinkHeight = PawnHalfHeight;
        const float TraceDist = LineDistance + ShrinkHeight;
        FHitResult Hit;
        if (World->LineTraceSingleByChannel(Hit, CapsuleLocation, CapsuleLocation + FVector(0.0f, 0.0f, -TraceDist),
                                            Channel, Params) &&
            Hit.Time > 0.0f)
        {
            const float MaxPenetrationAdjust = std::max(MaxFloorDist, PawnRadius);
            const float LineResult = std::max(-MaxPenetrationAdjust, Hit.Time * TraceDist - ShrinkHeight);
            OutFloorResult.bBlockingHit = true;
            // A walkable surface deeper than the line's reach does not count, although the trace
            // could touch it.
            if (LineResult <= LineDistance && IsWalkable(Hit))
            {
                // The sweep's distance is kept beside the line's, and AdjustFloorHeight chooses
                // between the two.
                OutFloorResult.SetFromLineTrace(Hit, OutFloorResult.FloorDist, LineResult, true);
                return;
            }
        }
    }
    OutFloorResult.bWalkableFloor = false;
}

// Moves the pawn to the middle of its hover band, 2.15 above the floor. A distance of 3 moves it
// down 0.85 and one of 1 moves it up 1.15; from 1.9 to 2.4 nothing happens. The stored distance is
// corrected along with it, since the walking steps go on using CurrentFloor.
void UCharacterMovementComponent::AdjustFloorHeight()
{
    if (!CurrentFloor.IsWalkableFloor())
    {
        return;
    }
    float OldFloorDist = CurrentFloor.FloorDist;
    if (CurrentFloor.bLineTrace)
    {
        if (OldFloorDist < MinFloorDist && CurrentFloor.LineDist >= MinFloorDist)
        {
            // The sweep is close but the line says the centre stands high enough.
            return;
        }
        // For a floor found by the line, the distance under the centre sets the height.
        OldFloorDist = CurrentFloor.LineDist;
    }
    if (OldFloorDist < MinFloorDist || OldFloorDist > MaxFloorDist)
    {
        FHitResult AdjustHit;
        const float InitialZ = UpdatedComponent->GetComponentLocation().Z;
        const float AvgFloorDist = (MinFloorDist + MaxFloorDist) * 0.5f;
        const float MoveDist = AvgFloorDist - OldFloorDist;
        SafeMoveUpdatedComponent(FVector(0.0f, 0.0f, MoveDist), UpdatedComponent->GetComponentQuat(), true, AdjustHit);
        if (!AdjustHit.IsValidBlockingHit())
        {
            CurrentFloor.FloorDist += MoveDist;
        }
        else if (MoveDist > 0.0f)
        {
            // Blocked on the way up: only the height really gained is added.
            CurrentFloor.FloorDist += UpdatedComponent->GetComponentLocation().Z - InitialZ;
        }
        else
        {
            // Blocked on the way down: the distance is measured anew from the place where the
            // sweep was stopped.
            CurrentFloor.FloorDist = UpdatedComponent->GetComponentLocation().Z - AdjustHit.Location.Z;
            if (IsWalkable(AdjustHit))
            {
                // What stopped the way down lies nearer than the old floor and takes its place.
                CurrentFloor.SetFromSweep(AdjustHit, CurrentFloor.FloorDist, true);
            }
        }
        // A height change is no walking speed.
        bJustTeleported |= !bMaintainHorizontalGroundVelocity || OldFloorDist < 0.0f;
    }
}

// Falling.

FVector UCharacterMovementComponent::NewFallVelocity(const FVector& InitialVelocity, const FVector& Gravity,
                                                     float DeltaTime) const
{
    FVector Result = InitialVelocity;
    if (DeltaTime > 0.0f)
    {
        Result += Gravity * DeltaTime;
        const FVector GravityDir = Gravity.GetSafeNormal();
        // Only the part along gravity is capped, so sideways speed survives: (300, 0, -4100)
        // becomes (300, 0, -4000). The direction comes from the vector itself, which makes the cap
        // work for a reversed gravity too.
        if (Result.SizeSquared() > TerminalVelocity * TerminalVelocity &&
            FVector::DotProduct(Result, GravityDir) > TerminalVelocity)
        {
            Result = VectorPlaneProject(Result, GravityDir) + GravityDir * TerminalVelocity;
        }
    }
    return Result;
}

// The level input acceleration that a falling pawn is allowed, scaled by AirControl. With
// AirControl 0 it is zero, and PhysFalling then takes its simpler path without air control.
FVector UCharacterMovementComponent::GetFallingLateralAcceleration(float) const
{
    FVector FallAcceleration(Acceleration.X, Acceleration.Y, 0.0f);
    if (FallAcceleration.SizeSquared2D() > 0.0f)
    {
        float TickAirControl = AirControl;
        // Little air control helps more while nearly standing still in the air.
        if (TickAirControl != 0.0f &&
            Velocity.SizeSquared2D() < FMath::Square(AirControlBoostVelocityThreshold))
        {
            // An AirControl of 0.05 with a multiplier of 2 becomes 0.1, and never more than full
            // control.
            TickAirControl = std::min(1.0f, AirControlBoostMultiplier * TickAirControl);
        }
        FallAcceleration = FallAcceleration * TickAirControl;
    }
    return FallAcceleration;
}

// Takes out of the air control whatever would press the pawn into the surface it hit. With
// bCheckForValidLandingSpot set, a surface the pawn could land on is exempt.
FVector UCharacterMovementComponent::LimitAirControl(float, const FVector& FallAcceleration,
                                                     const FHitResult& HitResult, bool bCheckForValidLandingSpot) const
{
    FVector Result = FallAcceleration;
    if (HitResult.IsValidBlockingHit() && HitResult.Normal.Z > VerticalSlopeNormalZ)
    {
        if (!bCheckForValidLandingSpot || !IsValidLandingSpot(HitResult.Location, HitResult))
        {
            // Along the wall, not into it (that would push the pawn up it).
            if (FVector::DotProduct(FallAcceleration, HitResult.Normal) < 0.0f)
            {
                // The normal is flattened first, so the projection cannot add a vertical part to
                // the level input.
                Result = VectorPlaneProject(FallAcceleration, HitResult.Normal.GetSafeNormal2D());
            }
        }
    }
    else if (HitResult.bStartPenetrating)
    {
        // While stuck inside something, only input that leads out of it is let through.
        return FVector::DotProduct(Result, HitResult.Normal) > 0.0f ? Result : FVector::ZeroVector;
    }
    return Result;
}

// Decides whether a fall may end on this hit. The surface must be walkable, lie under the lower
// dome and away from its rim, and then FindFloor must agree. For a start inside something only the
// normal is looked at before that last test.
bool UCharacterMovementComponent::IsValidLandingSpot(const FVector& CapsuleLocation, const FHitResult& Hit) const
{
    if (!Hit.bBlockingHit)
    {
        return false;
    }
    if (!Hit.bStartPenetrating)
    {
        if (!IsWalkable(Hit))
        {
            return false;
        }
        float PawnRadius = 0.0f;
        float PawnHalfHeight = 0.0f;
        GetCapsuleSize(PawnRadius, PawnHalfHeight);
        // Only the lower hemisphere stands on things.
        const float LowerHemisphereZ = Hit.Location.Z - PawnHalfHeight + PawnRadius;
        // With the centre at 100, half height 88 and radius 34 the lower dome begins at 46;
        // contacts from there up are on the side.
        if (Hit.ImpactPoint.Z >= LowerHemisphereZ)
        {
            return false;
        }
        if (!IsWithinEdgeTolerance(Hit.Location, Hit.ImpactPoint, PawnRadius))
        {
            return false;
        }
    }
    else if (Hit.Normal.Z < KindaSmall)
    {
        return false;
    }
    FFindFloorResult FloorResult;
    FindFloor(CapsuleLocation, FloorResult, &Hit);
    return FloorResult.IsWalkableFloor();
}

// The two normals differ where the round capsule touches an edge and not a face. Only then, and
// only well inside the rim, is the additional floor search in PhysFalling worth making.
bool UCharacterMovementComponent::ShouldCheckForValidLandingSpot(const FHitResult& Hit) const
{
    // An edge met by the lower half: a floor may lie on top of it.
    if (Hit.Normal.Z > KindaSmall && !Hit.Normal.Equals(Hit.ImpactNormal))
    {
        float PawnRadius = 0.0f;
        float PawnHalfHeight = 0.0f;
        GetCapsuleSize(PawnRadius, PawnHalfHeight);
        return IsWithinEdgeTolerance(UpdatedComponent->GetComponentLocation(), Hit.ImpactPoint, PawnRadius);
    }
    return false;
}

// Ends a fall in a set order: the character hears of it, the mode changes, which finds the floor
// and gives the jumps back, and the time left is spent in the new mode.
void UCharacterMovementComponent::ProcessLanded(const FHitResult& Hit, float RemainingTime, int32 Iterations)
{
    if (ACharacter* Character = GetCharacterOwner())
    {
        Character->Landed(Hit);
    }
    // Landed is virtual and may have chosen another mode, which is then kept.
    if (IsFalling())
    {
        // Falling cannot be the mode to land in, since the fall would never end, so walking takes
        // its place.
        SetMovementMode(DefaultLandMovementMode == MOVE_Falling ? MOVE_Walking : DefaultLandMovementMode);
    }
    StartNewPhysics(RemainingTime, Iterations);
}

// Keeps a falling pawn from being carried up a steep slope by its own slide: the slide may rise no
// more than the move itself would have.
FVector UCharacterMovementComponent::HandleSlopeBoosting(const FVector& SlideResult, const FVector& Delta, float Time,
                                                         const FVector& Normal, const FHitResult& Hit) const
{
    FVector Result = SlideResult;
    if (Result.Z > 0.0f)
    {
        // No higher than the move meant to go.
        const float ZLimit = Delta.Z * Time;
        if (Result.Z - ZLimit > KindaSmall)
        {
            if (ZLimit > 0.0f)
            {
                // Scaled as a whole to keep its direction: a slide of (6, 0, 4) with a limit of 2
                // becomes (3, 0, 2).
                Result = Result * (ZLimit / Result.Z);
            }
            else
            {
                Result = FVector::ZeroVector;
            }
            // The rest along the surface, horizontally.
            const FVector RemainderXY = FVector(SlideResult.X - Result.X, SlideResult.Y - Result.Y, 0.0f);
            const FVector NormalXY = Normal.GetSafeNormal2D();
            // The level part lost by the scaling is given back along the wall. The base version is
            // named because this class's own ComputeSlideVector calls this function.
            Result += Super::ComputeSlideVector(RemainderXY, 1.0f, NormalXY, Hit);
        }
    }
    return Result;
}

// The base slide, with the limit on climbing added only while falling; a walking pawn may well
// slide up a ramp.
FVector UCharacterMovementComponent::ComputeSlideVector(const FVector& Delta, float Time, const FVector& Normal,
                                                        const FHitResult& Hit) const
{
    FVector Result = Super::ComputeSlideVector(Delta, Time, Normal, Hit);
    if (IsFalling())
    {
        Result = HandleSlopeBoosting(Result, Delta, Time, Normal, Hit);
    }
    return Result;
}

// On the ground the normal is adjusted before the base class slides by it, so that walls and low
// ceilings turn the move aside without lifting or sinking the pawn.
float UCharacterMovementComponent::SlideAlongSurface(const FVector& Delta, float Time, const FVector& InNormal,
                                                     FHitResult& Hit, bool bHandleImpact)
{
    if (!Hit.bBlockingHit)
    {
        return 0.0f;
    }
    FVector Normal = InNormal;
    if (IsMovingOnGround())
    {
        if (Normal.Z > 0.0f)
        {
            // Never pushed up a surface one cannot walk on.
            if (!IsWalkable(Hit))
            {
                // A slope too steep to walk on is treated as an upright wall: the normal (0.8, 0,
                // 0.6) becomes (1, 0, 0).
                Normal = Normal.GetSafeNormal2D();
            }
        }
        else if (Normal.Z < -KindaSmall)
        {
            // Never pushed down into the floor by something met above.
            if (CurrentFloor.FloorDist < MinFloorDist && CurrentFloor.bBlockingHit)
            {
                const FVector FloorNormal = CurrentFloor.HitResult.Normal;
                const bool bFloorOpposedToMovement =
                    FVector::DotProduct(Delta, FloorNormal) < 0.0f && FloorNormal.Z < 1.0f - 0.00001f;
                if (bFloorOpposedToMovement)
                {
                    // Where the move also runs against a sloping floor, the floor's normal takes
                    // the place of the ceiling's before it is flattened.
                    Normal = FloorNormal;
                }
                Normal = Normal.GetSafeNormal2D();
            }
        }
    }
    return Super::SlideAlongSurface(Delta, Time, Normal, Hit, bHandleImpact);
}

// Corrects the base result for a pawn on the ground: a rise is kept only on walkable surfaces, and
// a descent is dropped when the floor is already too close. In the air the base result stands.
void UCharacterMovementComponent::TwoWallAdjust(FVector& Delta, const FHitResult& Hit,
                                                const FVector& OldHitNormal) const
{
    const FVector InDelta = Delta;
    Super::TwoWallAdjust(Delta, Hit, OldHitNormal);
    if (IsMovingOnGround())
    {
        if (Delta.Z > 0.0f)
        {
            // Up walkable surfaces only; others are walls.
            if ((Hit.Normal.Z >= WalkableFloorZ || IsWalkable(Hit)) && Hit.Normal.Z > KindaSmall)
            {
                const float Time = 1.0f - Hit.Time;
                const FVector ScaledDelta = Delta.GetSafeNormal() * InDelta.Size();
                // The level part comes from the original move and only the height from the
                // adjusted one, so the pawn keeps its pace while it goes up.
                Delta = FVector(InDelta.X, InDelta.Y, ScaledDelta.Z / Hit.Normal.Z) * Time;
                if (Delta.Z > MaxStepHeight)
                {
                    // Scales the whole move, so the slope stays the same and the rise ends at
                    // MaxStepHeight.
                    Delta = Delta * (MaxStepHeight / Delta.Z);
                }
            }
            else
            {
                Delta.Z = 0.0f;
            }
        }
        else if (Delta.Z < 0.0f)
        {
            if (CurrentFloor.FloorDist < MinFloorDist && CurrentFloor.bBlockingHit)
            {
                Delta.Z = 0.0f;
            }
        }
    }
}

FVector UCharacterMovementComponent::GetPenetrationAdjustment(const FHitResult& Hit) const
{
    return Super::GetPenetrationAdjustment(Hit);
}

bool UCharacterMovementComponent::ResolvePenetration(const FVector& ProposedAdjustment, const FHitResult& Hit,
                                                     const FQuat& NewRotation)
{
    return Super::ResolvePenetration(ProposedAdjustment, Hit, NewRotation);
}

// Each pass sets the level velocity from input, adds gravity, moves, and then lands or slides
// along up to two surfaces. It ends early on landing, or when an impact changes the mode; on
// landing, ProcessLanded takes over the unused time.
void UCharacterMovementComponent::PhysFalling(float DeltaTime, int32 Iterations)
{
    if (DeltaTime < MinTickTime)
    {
        return;
    }
    // Worked out once per call, so the low-speed boost does not switch on and off between the
    // passes.
    FVector FallAcceleration = GetFallingLateralAcceleration(DeltaTime);
    FallAcceleration.Z = 0.0f;
    const bool bHasLimitedAirControl = FallAcceleration.SizeSquared2D() > 0.0f;

    float RemainingTime = DeltaTime;
    while (RemainingTime >= MinTickTime && Iterations < MaxSimulationIterations)
    {
        ++Iterations;
        float TimeTick = GetSimulationTimeStep(RemainingTime, Iterations);
        RemainingTime -= TimeTick;

        const FVector OldLocation = UpdatedComponent->GetComponentLocation();
        const FQuat PawnRotation = UpdatedComponent->GetComponentQuat();
        bJustTeleported = false;
        const FVector OldVelocity = Velocity;

        // The input, horizontally: the fall keeps its own vertical speed.
        const float MaxDecel = GetMaxBrakingDeceleration();
        {
            // CalcVelocity works on the members, so the air values are swapped in and put back.
            // With Velocity.Z at 0, neither friction nor the speed limit can touch the speed of
            // the fall.
            const FVector SavedAcceleration = Acceleration;
            Acceleration = FallAcceleration;
            Velocity.Z = 0.0f;
            CalcVelocity(TimeTick, FallingLateralFriction, MaxDecel);
            Velocity.Z = OldVelocity.Z;
            Acceleration = SavedAcceleration;
        }
        // The same without air control, for when air control would push into a wall.
        FVector VelocityNoAirControl = OldVelocity;
        if (bHasLimitedAirControl)
        {
            const FVector SavedAcceleration = Acceleration;
            const FVector SavedVelocity = Velocity;
            Acceleration = FVector::ZeroVector;
            Velocity = FVector(OldVelocity.X, OldVelocity.Y, 0.0f);
            CalcVelocity(TimeTick, FallingLateralFriction, MaxDecel);
            VelocityNoAirControl = FVector(Velocity.X, Velocity.Y, OldVelocity.Z);
            Velocity = SavedVelocity;
            Acceleration = SavedAcceleration;
        }
        // What the input alone added in this step, as an acceleration, for LimitAirControl to trim
        // after a hit.
        const FVector AirControlAccel = (Velocity - VelocityNoAirControl) / TimeTick;

        const FVector Gravity(0.0f, 0.0f, GetGravityZ() * GravityScale);
        Velocity = NewFallVelocity(Velocity, Gravity, TimeTick);
        VelocityNoAirControl = bHasLimitedAirControl ? NewFallVelocity(VelocityNoAirControl, Gravity, TimeTick)
                                                     : Velocity;

        // A step that ends exactly at the top of a jump, so the top is never cut off
        // whatever the frame time; the rest of the time goes on after it.
        if (OldVelocity.Z > 0.0f && Velocity.Z <= 0.0f && NumJumpApexAttempts < MaxJumpApexAttemptsPerSimulation)
        {
            const FVector DerivedAccel = (Velocity - OldVelocity) / TimeTick;
            if (!FMath::IsNearlyZero(DerivedAccel.Z))
            {
                // Rising at 98 under a gravity of -980 reaches the top after 0.1 s. A step of 0.15
                // s is cut to that, and the other 0.05 s goes back to RemainingTime.
                const float TimeToApex = -OldVelocity.Z / DerivedAccel.Z;
                const float ApexTimeMinimum = 0.0001f;
                if (TimeToApex >= ApexTimeMinimum && TimeToApex < TimeTick)
                {
                    Velocity = OldVelocity + DerivedAccel * TimeToApex;
                    // Set to exactly 0, since a rounding remainder above it would count as still
                    // rising and cause another split.
                    Velocity.Z = 0.0f;
                    VelocityNoAirControl = bHasLimitedAirControl ? OldVelocity + (VelocityNoAirControl - OldVelocity) /
                                                                                     TimeTick * TimeToApex
                                                                 : Velocity;
                    VelocityNoAirControl.Z = 0.0f;
                    RemainingTime += TimeTick - TimeToApex;
                    TimeTick = TimeToApex;
                    // The pass is given back because the split only divides a step;
                    // NumJumpApexAttempts keeps this from repeating freely.
                    --Iterations;
                    ++NumJumpApexAttempts;
                }
            }
        }

        // Midpoint of the old and new velocity: exact under constant gravity.
        FVector Adjusted = (OldVelocity + Velocity) * (0.5f * TimeTick);
        FHitResult Hit;
        SafeMoveUpdatedComponent(Adjusted, PawnRotation, true, Hit);

        float LastMoveTimeSlice = TimeTick;
        float SubTimeTickRemaining = TimeTick * (1.0f - Hit.Time);
        if (Hit.bBlockingHit)
        {
            if (IsValidLandingSpot(UpdatedComponent->GetComponentLocation(), Hit))
            {
                // The part of the step after the contact is not lost but walked.
                RemainingTime += SubTimeTickRemaining;
                ProcessLanded(Hit, RemainingTime, Iterations);
                return;
            }
            // Slide by the velocity at the end of the step (gravity included in full),
            // with air control only along what was hit.
            if (bHasLimitedAirControl)
            {
                const FVector AirControlDeltaV = LimitAirControl(LastMoveTimeSlice, AirControlAccel, Hit, false) *
                                                 LastMoveTimeSlice;
                // Starts from the velocity without input and adds only the allowed part, so that
                // pushing against a wall does not hold the pawn up on it.
                Adjusted = (VelocityNoAirControl + AirControlDeltaV) * LastMoveTimeSlice;
            }
            else
            {
                Adjusted = Velocity * TimeTick;
            }
            if (!Hit.bStartPenetrating && ShouldCheckForValidLandingSpot(Hit))
            {
                const FVector PawnLocation = UpdatedComponent->GetComponentLocation();
                FFindFloorResult FloorResult;
                // The hit came from the side of an edge, so a search straight down looks for the
                // surface on top of it.
                FindFloor(PawnLocation, FloorResult);
                if (FloorResult.IsWalkableFloor() && IsValidLandingSpot(PawnLocation, FloorResult.HitResult))
                {
                    RemainingTime += SubTimeTickRemaining;
                    ProcessLanded(FloorResult.HitResult, RemainingTime, Iterations);
                    return;
                }
            }
            HandleImpact(Hit, LastMoveTimeSlice, Adjusted);
            // The impact has ended the fall, so its velocity and slide must not be applied in the
            // new mode.
            if (!IsFalling())
            {
                return;
            }
            // Both normals are copied, because the next sweep overwrites Hit and the second wall
            // is judged against them.
            const FVector OldHitNormal = Hit.Normal;
            const FVector OldHitImpactNormal = Hit.ImpactNormal;
            FVector Delta = ComputeSlideVector(Adjusted, 1.0f - Hit.Time, OldHitNormal, Hit);
            if (SubTimeTickRemaining > KindaSmall && !bJustTeleported)
            {
                // The fraction 1 - Hit.Time is in both values and cancels out, so this is the
                // velocity with its part into the surface removed. Without it the pawn would go on
                // gaining speed into the wall.
                Velocity = Delta / SubTimeTickRemaining;
            }
            if (SubTimeTickRemaining > KindaSmall && FVector::DotProduct(Delta, Adjusted) > 0.0f)
            {
                SafeMoveUpdatedComponent(Delta, PawnRotation, true, Hit);
                if (Hit.bBlockingHit)
                {
                    // A second wall.
                    LastMoveTimeSlice = SubTimeTickRemaining;
                    // Of the time left after the first hit, the second sweep has used the share
                    // Hit.Time.
                    SubTimeTickRemaining = SubTimeTickRemaining * (1.0f - Hit.Time);
                    if (IsValidLandingSpot(UpdatedComponent->GetComponentLocation(), Hit))
                    {
                        RemainingTime += SubTimeTickRemaining;
                        ProcessLanded(Hit, RemainingTime, Iterations);
                        return;
                    }
                    HandleImpact(Hit, LastMoveTimeSlice, Delta);
                    if (!IsFalling())
                    {
                        return;
                    }
                    if (bHasLimitedAirControl && Hit.Normal.Z > VerticalSlopeNormalZ)
                    {
                        const FVector LastMoveNoAirControl = VelocityNoAirControl * LastMoveTimeSlice;
                        // Rebuilt from the velocity without input, so that steering cannot drive
                        // the pawn up between two walls.
                        Delta = ComputeSlideVector(LastMoveNoAirControl, 1.0f, OldHitNormal, Hit);
                    }
                    TwoWallAdjust(Delta, Hit, OldHitNormal);
                    if (bHasLimitedAirControl)
                    {
                        const FVector AirControlDeltaV =
                            LimitAirControl(SubTimeTickRemaining, AirControlAccel, Hit, false) * SubTimeTickRemaining;
                        // Only horizontally: the wall decides the vertical part.
                        if (FVector::DotProduct(AirControlDeltaV, OldHitNormal) > 0.0f)
                        {
                            Delta += AirControlDeltaV * SubTimeTickRemaining;
                        }
                    }
                    if (SubTimeTickRemaining > KindaSmall && !bJustTeleported)
                    {
                        Velocity = Delta / SubTimeTickRemaining;
                    }
                    // Straddling two slopes neither of which is a floor: a ditch.
                    const bool bDitch = OldHitImpactNormal.Z > 0.0f && Hit.ImpactNormal.Z > 0.0f &&
                                        std::fabs(Delta.Z) <= KindaSmall &&
                                        FVector::DotProduct(Hit.ImpactNormal, OldHitImpactNormal) < 0.0f;
                    SafeMoveUpdatedComponent(Delta, PawnRotation, true, Hit);
                    // A Time of 0 means that this last slide did not get anywhere.
                    if (Hit.Time == 0.0f)
                    {
                        // Stuck: try a side step.
                        FVector SideDelta = (OldHitNormal + Hit.ImpactNormal).GetSafeNormal2D();
                        if (SideDelta.IsNearlyZero())
                        {
                            // Walls that face each other cancel out in the sum, so the step goes
                            // across the first one's normal instead: (1, 0, 0) gives (0, -1, 0).
                            SideDelta = FVector(OldHitNormal.Y, -OldHitNormal.X, 0.0f).GetSafeNormal();
                        }
                        SafeMoveUpdatedComponent(SideDelta, PawnRotation, true, Hit);
                    }
                    // A pawn wedged like this would go on falling without moving, and gravity
                    // would keep building up speed. It is landed instead, even if nothing here is
                    // a proper floor.
                    if (bDitch || IsValidLandingSpot(UpdatedComponent->GetComponentLocation(), Hit) ||
                        Hit.Time == 0.0f)
                    {
                        // No time is passed on, so walking and falling cannot hand the same frame
                        // back and forth.
                        RemainingTime = 0.0f;
                        ProcessLanded(Hit, RemainingTime, Iterations);
                        return;
                    }
                }
            }
        }
        // Clears sideways speeds up to about 0.03 units a second, which are only a remainder; the
        // speed of the fall is not touched.
        if (Velocity.SizeSquared2D() <= KindaSmall * 10.0f)
        {
            Velocity.X = 0.0f;
            Velocity.Y = 0.0f;
        }
        (void)OldLocation;
    }
}

// Rotation.

FRotator UCharacterMovementComponent::ComputeOrientToMovementRotation(const FRotator& CurrentRotation) const
{
    if (Acceleration.SizeSquared() < KindaSmall)
    {
        // No input: keep facing where the pawn faces.
        return CurrentRotation;
    }
    // Faces the input and not the velocity, so a pawn sliding along a wall looks where it is
    // steered.
    return Acceleration.GetSafeNormal().Rotation();
}

// Turns the pawn toward its input by at most RotationRate, in degrees per second, on each axis.
// Pitch and roll aim for 0, so a tilted pawn also rights itself here.
void UCharacterMovementComponent::PhysicsRotation(float DeltaTime)
{
    if (!bOrientRotationToMovement || !UpdatedComponent)
    {
        return;
    }
    const FRotator CurrentRotation = UpdatedComponent->GetComponentRotation();
    const FRotator DeltaRot(AxisDeltaRotation(RotationRate.Pitch, DeltaTime),
                            AxisDeltaRotation(RotationRate.Yaw, DeltaTime),
                            AxisDeltaRotation(RotationRate.Roll, DeltaTime));
    FRotator DesiredRotation = ComputeOrientToMovementRotation(CurrentRotation);
    // Walking and falling pawns stay upright.
    DesiredRotation.Pitch = 0.0f;
    DesiredRotation.Yaw = FMath::NormalizeAxis(DesiredRotation.Yaw);
    DesiredRotation.Roll = 0.0f;
    const float AngleTolerance = 1e-3f;
    // Close enough already: the pawn is not moved for a turn nobody would see.
    if (CurrentRotation.Equals(DesiredRotation, AngleTolerance))
    {
        return;
    }
    // The difference is normalised before the test, so that 359.9999 and 0 count as the same
    // angle. An axis within the tolerance takes its target directly; the others go through
    // FixedTurn.
    if (std::fabs(FMath::NormalizeAxis(CurrentRotation.Pitch - DesiredRotation.Pitch)) > AngleTolerance)
    {
        DesiredRotation.Pitch = FixedTurn(CurrentRotation.Pitch, DesiredRotation.Pitch, DeltaRot.Pitch);
    }
    if (std::fabs(FMath::NormalizeAxis(CurrentRotation.Yaw - DesiredRotation.Yaw)) > AngleTolerance)
    {
        // From 0 toward 90 at 360 degrees a second, a step of 1/60 s turns the pawn by 6.
        DesiredRotation.Yaw = FixedTurn(CurrentRotation.Yaw, DesiredRotation.Yaw, DeltaRot.Yaw);
    }
    if (std::fabs(FMath::NormalizeAxis(CurrentRotation.Roll - DesiredRotation.Roll)) > AngleTolerance)
    {
        DesiredRotation.Roll = FixedTurn(CurrentRotation.Roll, DesiredRotation.Roll, DeltaRot.Roll);
    }
    // A turn on the spot without a sweep: an upright capsule fills the same space at any yaw.
    MoveUpdatedComponent(FVector::ZeroVector, DesiredRotation.Quaternion(), false);
}
