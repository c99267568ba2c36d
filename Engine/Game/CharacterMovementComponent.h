#pragma once

// Movement components: what moves a pawn through the world's collision.
//
// UCharacterMovementComponent moves an ACharacter's capsule, in the engine's manner:
// - Each tick (pre-physics, after the actors of the group, so the pawn's own tick has
//   given its input) it takes the pawn's pending movement input as an acceleration
//   (MaxAcceleration times the input, at most 1 long, horizontal), applies a pending
//   jump or launch, then runs the movement mode for the frame in steps of at most
//   MaxSimulationTimeStep, and turns the pawn (orient rotation to movement).
// - Walking: the velocity follows the input with GroundFriction (turning) and slows
//   without input by braking (BrakingDecelerationWalking plus friction times
//   BrakingFrictionFactor, in sub-steps); it never exceeds MaxWalkSpeed. The capsule is
//   swept along the floor (along ramps that are walkable), steps up onto what is no
//   higher than MaxStepHeight and slides along the rest; the floor is found by a
//   downward capsule sweep (and a line under the centre), the capsule kept 1.9 to 2.4
//   above it, and walking off an edge with no floor within reach starts a fall. The
//   velocity is then the distance actually moved over the time, so a pawn pushing into
//   a wall keeps only its speed along it.
// - Falling: gravity (the world's -980 times GravityScale, at most 4000 down),
//   AirControl of the input, midpoint steps (exact for constant gravity), a step that
//   ends exactly at the top of a jump, slides along what is not a floor, and a landing
//   on a walkable surface under the lower half of the capsule.
// Walkable means a surface normal with Z of at least cos(WalkableFloorAngle).
// Everything is floats and the world's ordered queries: a fixed frame time gives the
// same path frame for frame.

#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "World/ActorComponent.h"
#include "World/EngineTypes.h"

class ACharacter;
class APawn;
class UPrimitiveComponent;
class USceneComponent;

enum EMovementMode : uint8
{
    MOVE_None,
    MOVE_Walking,
    MOVE_NavWalking,
    MOVE_Falling,
    MOVE_Swimming,
    MOVE_Flying,
    MOVE_Custom,
};

// A floor under the capsule: the hit of the downward test, how far below the capsule it
// lies, and whether one can stand on it.
struct FFindFloorResult
{
    bool bBlockingHit = false;
    bool bWalkableFloor = false;
    bool bLineTrace = false;
    float FloorDist = 0.0f;
    float LineDist = 0.0f;
    FHitResult HitResult;

    bool IsWalkableFloor() const { return bBlockingHit && bWalkableFloor; }
    float GetDistanceToFloor() const { return bLineTrace ? LineDist : FloorDist; }
    void Clear() { *this = FFindFloorResult(); }
    void SetFromSweep(const FHitResult& InHit, float InSweepFloorDist, bool bIsWalkableFloor);
    void SetFromLineTrace(const FHitResult& InHit, float InSweepFloorDist, float InLineDist, bool bIsWalkableFloor);
};

struct FStepDownResult
{
    bool bComputedFloor = false;
    FFindFloorResult FloorResult;
};

// Moves one scene component (the owner's root unless set otherwise) with sweeps.
class UMovementComponent : public UActorComponent
{
    QUARN_CLASS(UMovementComponent, UActorComponent)
public:
    static void RegisterReflection(TClassBuilder<UMovementComponent>& Builder);
    UMovementComponent();

    USceneComponent* UpdatedComponent = nullptr;
    UPrimitiveComponent* UpdatedPrimitive = nullptr;
    FVector Velocity = FVector::ZeroVector;

    virtual void SetUpdatedComponent(USceneComponent* NewUpdatedComponent);
    virtual float GetMaxSpeed() const { return 0.0f; }
    virtual void StopMovementImmediately();
    // The updated component's velocity (what AActor::GetVelocity reads) = Velocity.
    void UpdateComponentVelocity();
    // The world's gravity, -980 along Z, times the component's scale of it.
    virtual float GetGravityZ() const;

    // A move of the updated component (MoveComponent); SafeMove first pushes it out of a
    // penetration it starts in and tries again.
    bool MoveUpdatedComponent(const FVector& Delta, const FQuat& NewRotation, bool bSweep,
                              FHitResult* OutHit = nullptr, ETeleportType Teleport = ETeleportType::None);
    bool SafeMoveUpdatedComponent(const FVector& Delta, const FQuat& NewRotation, bool bSweep, FHitResult& OutHit,
                                  ETeleportType Teleport = ETeleportType::None);
    // The push out of a penetration: along the hit's normal by its depth and a little.
    virtual FVector GetPenetrationAdjustment(const FHitResult& Hit) const;
    virtual bool ResolvePenetration(const FVector& ProposedAdjustment, const FHitResult& Hit,
                                    const FQuat& NewRotation);
    // Slides along a surface that blocked Delta; the share of Time that was used.
    virtual float SlideAlongSurface(const FVector& Delta, float Time, const FVector& Normal, FHitResult& Hit,
                                    bool bHandleImpact = false);
    virtual FVector ComputeSlideVector(const FVector& Delta, float Time, const FVector& Normal,
                                       const FHitResult& Hit) const;
    // A second surface met while sliding: along the crease of the two, or the new one.
    virtual void TwoWallAdjust(FVector& Delta, const FHitResult& Hit, const FVector& OldHitNormal) const;
    virtual void HandleImpact(const FHitResult& Hit, float TimeSlice = 0.0f,
                              const FVector& MoveDelta = FVector::ZeroVector);

protected:
    void OnRegister() override;

    bool bJustTeleported = false;
};

// Movement driven by a pawn's input.
class UPawnMovementComponent : public UMovementComponent
{
    QUARN_CLASS(UPawnMovementComponent, UMovementComponent)
public:
    APawn* GetPawnOwner() const;
    // The pawn's pending input (APawn::AddMovementInput goes here).
    void AddInputVector(FVector WorldVector, bool bForce = false);
    FVector GetPendingInputVector() const;
    FVector GetLastInputVector() const;
    FVector ConsumeInputVector();

    virtual bool IsMovingOnGround() const { return false; }
    virtual bool IsFalling() const { return false; }
};

class UCharacterMovementComponent : public UPawnMovementComponent
{
    QUARN_CLASS(UCharacterMovementComponent, UPawnMovementComponent)
public:
    static void RegisterReflection(TClassBuilder<UCharacterMovementComponent>& Builder);
    UCharacterMovementComponent();

    // Tuning (the engine's defaults).
    float MaxWalkSpeed = 600.0f;
    float MaxAcceleration = 2048.0f;
    float BrakingDecelerationWalking = 2048.0f;
    float BrakingDecelerationFalling = 0.0f;
    float GroundFriction = 8.0f;
    float BrakingFriction = 0.0f;
    float BrakingFrictionFactor = 2.0f;
    bool bUseSeparateBrakingFriction = false;
    // Braking is integrated in sub-steps of this (1/75 to 1/20 s).
    float BrakingSubStepTime = 1.0f / 33.0f;
    float GravityScale = 1.0f;
    float JumpZVelocity = 420.0f;
    float AirControl = 0.05f;
    float AirControlBoostMultiplier = 2.0f;
    float AirControlBoostVelocityThreshold = 25.0f;
    float FallingLateralFriction = 0.0f;
    float MaxStepHeight = 45.0f;
    bool bCanWalkOffLedges = true;
    bool bOrientRotationToMovement = false;
    FRotator RotationRate = FRotator(0.0f, 360.0f, 0.0f);
    float MaxSimulationTimeStep = 0.05f;
    int32 MaxSimulationIterations = 8;
    bool bMaintainHorizontalGroundVelocity = true;

    // The floor angle limit; its cosine is kept with it.
    void SetWalkableFloorAngle(float InWalkableFloorAngle);
    float GetWalkableFloorAngle() const { return WalkableFloorAngle; }
    void SetWalkableFloorZ(float InWalkableFloorZ);
    float GetWalkableFloorZ() const { return WalkableFloorZ; }

    // State.
    EMovementMode MovementMode = MOVE_None;
    EMovementMode DefaultLandMovementMode = MOVE_Walking;
    FFindFloorResult CurrentFloor;

    ACharacter* GetCharacterOwner() const;
    void SetMovementMode(EMovementMode NewMovementMode);
    // Walking when there is a floor to walk on, else falling.
    void SetDefaultMovementMode();
    // Stops and holds the pawn (MOVE_None) until a mode is set again.
    void DisableMovement();
    void StopMovementImmediately() override;
    bool IsMovingOnGround() const override;
    bool IsFalling() const override;
    bool IsWalking() const { return IsMovingOnGround(); }
    float GetMaxSpeed() const override;
    float GetMaxAcceleration() const { return MaxAcceleration; }
    float GetMaxBrakingDeceleration() const;
    FVector GetCurrentAcceleration() const { return Acceleration; }
    // The surface one could stand on (hit normal within the floor angle).
    bool IsWalkable(const FHitResult& Hit) const;

    // A jump now (ACharacter::Jump asks for one; CheckJumpInput does it).
    virtual bool CanAttemptJump() const;
    virtual bool DoJump();
    // Sets the velocity at the next movement update and starts a fall.
    virtual void Launch(const FVector& LaunchVel);
    // After a teleport: the floor is looked for again, and a pawn left in the air falls.
    virtual void OnTeleported();

    // The floor under a capsule at a location (see the note at the top).
    void FindFloor(const FVector& CapsuleLocation, FFindFloorResult& OutFloorResult,
                   const FHitResult* DownwardSweepResult = nullptr) const;

    void TickComponent(float DeltaTime) override;
    void BeginPlay() override;

    float SlideAlongSurface(const FVector& Delta, float Time, const FVector& InNormal, FHitResult& Hit,
                            bool bHandleImpact = false) override;
    FVector ComputeSlideVector(const FVector& Delta, float Time, const FVector& Normal,
                               const FHitResult& Hit) const override;
    void TwoWallAdjust(FVector& Delta, const FHitResult& Hit, const FVector& OldHitNormal) const override;

protected:
    void PerformMovement(float DeltaSeconds);
    void StartNewPhysics(float DeltaTime, int32 Iterations);
    void PhysWalking(float DeltaTime, int32 Iterations);
    void PhysFalling(float DeltaTime, int32 Iterations);
    void PhysicsRotation(float DeltaTime);
    void OnMovementModeChanged(EMovementMode PreviousMovementMode);

    void CalcVelocity(float DeltaTime, float Friction, float BrakingDeceleration);
    void ApplyVelocityBraking(float DeltaTime, float Friction, float BrakingDeceleration);
    FVector NewFallVelocity(const FVector& InitialVelocity, const FVector& Gravity, float DeltaTime) const;
    FVector GetFallingLateralAcceleration(float DeltaTime) const;
    FVector LimitAirControl(float DeltaTime, const FVector& FallAcceleration, const FHitResult& HitResult,
                            bool bCheckForValidLandingSpot) const;
    float GetSimulationTimeStep(float RemainingTime, int32 Iterations) const;
    void MaintainHorizontalGroundVelocity();
    FVector ConstrainInputAcceleration(const FVector& InputAcceleration) const;

    void MoveAlongFloor(const FVector& InVelocity, float DeltaSeconds, FStepDownResult* OutStepDownResult);
    FVector ComputeGroundMovementDelta(const FVector& Delta, const FHitResult& RampHit, bool bHitFromLineTrace) const;
    bool CanStepUp(const FHitResult& Hit) const;
    bool StepUp(const FVector& GravDir, const FVector& Delta, const FHitResult& InHit,
                FStepDownResult* OutStepDownResult);
    void ComputeFloorDist(const FVector& CapsuleLocation, float LineDistance, float SweepDistance,
                          FFindFloorResult& OutFloorResult, float SweepRadius,
                          const FHitResult* DownwardSweepResult) const;
    bool IsWithinEdgeTolerance(const FVector& CapsuleLocation, const FVector& TestImpactPoint,
                               float CapsuleRadius) const;
    void AdjustFloorHeight();
    bool IsValidLandingSpot(const FVector& CapsuleLocation, const FHitResult& Hit) const;
    bool ShouldCheckForValidLandingSpot(const FHitResult& Hit) const;
    void ProcessLanded(const FHitResult& Hit, float RemainingTime, int32 Iterations);
    void StartFalling(int32 Iterations, float RemainingTime, float TimeTick, const FVector& Delta,
                      const FVector& SubLoc);
    FVector HandleSlopeBoosting(const FVector& SlideResult, const FVector& Delta, float Time,
                                const FVector& Normal, const FHitResult& Hit) const;
    FVector GetPenetrationAdjustment(const FHitResult& Hit) const override;
    bool ResolvePenetration(const FVector& ProposedAdjustment, const FHitResult& Hit,
                            const FQuat& NewRotation) override;
    FRotator ComputeOrientToMovementRotation(const FRotator& CurrentRotation) const;
    void GetCapsuleSize(float& OutRadius, float& OutHalfHeight) const;

    float WalkableFloorAngle = 44.765f;
    float WalkableFloorZ = 0.71f;
    FVector Acceleration = FVector::ZeroVector;
    FVector PendingLaunchVelocity = FVector::ZeroVector;
    int32 NumJumpApexAttempts = 0;
};
