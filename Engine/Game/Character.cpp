/*
 * Builds a walking pawn and keeps its jump and launch requests, while the movement component does
 * the moving. Jump only sets a flag: CheckJumpInput turns it into a jump early in the component's
 * tick, and ClearJumpInput ages or ends it later in the same update. The jump count, the hold time
 * and bWasJumping link these calls, and a change of movement mode resets them unless it is the
 * fall that a jump starts. Replicated velocities and teleports are handed on so that the component
 * looks for its floor again.
 */
#include "Game/Character.h"

#include "Net/NetDriver.h"

QUARN_IMPLEMENT_CLASS(ACharacter, "EngineGame");

void ACharacter::RegisterReflection(TClassBuilder<ACharacter>& Builder)
{
    Builder.Property("CapsuleComponent", &ACharacter::CapsuleComponent, CPF_Edit);
    Builder.Property("Mesh", &ACharacter::Mesh, CPF_Edit);
    Builder.Property("CharacterMovement", &ACharacter::CharacterMovement, CPF_Edit);
    Builder.Property("JumpMaxCount", &ACharacter::JumpMaxCount, CPF_Edit);
    Builder.Property("JumpMaxHoldTime", &ACharacter::JumpMaxHoldTime, CPF_Edit);
    Builder.Function("ClientLaunchCharacter", &ACharacter::ClientLaunchCharacter, FUNC_NetClient | FUNC_NetReliable,
                     {"FinalVelocity"});
}

ACharacter::ACharacter()
{
    CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>("CollisionCylinder");
    CapsuleComponent->InitCapsuleSize(34.0f, 88.0f);
    CapsuleComponent->SetCollisionProfileName(FName("Pawn"));
    CapsuleComponent->CanCharacterStepUpOn = ECB_No;
    CapsuleComponent->SetCanEverAffectNavigation(false);
    SetRootComponent(CapsuleComponent);

    CharacterMovement = CreateDefaultSubobject<UCharacterMovementComponent>("CharMoveComp");
    // The capsule is what moves and collides; the mesh is attached to it and follows.
    CharacterMovement->SetUpdatedComponent(CapsuleComponent);

    Mesh = CreateDefaultSubobject<USkeletalMeshComponent>("CharacterMesh0");
    Mesh->SetupAttachment(CapsuleComponent);
    Mesh->SetCollisionProfileName(FName("CharacterMesh"));
    Mesh->CanCharacterStepUpOn = ECB_No;
    Mesh->SetCanEverAffectNavigation(false);

    bReplicateMovement = true;
}

void ACharacter::Jump()
{
    bPressedJump = true;
    JumpKeyHoldTime = 0.0f;
}

void ACharacter::StopJumping()
{
    bPressedJump = false;
    ResetJumpState();
}

void ACharacter::ResetJumpState()
{
    bPressedJump = false;
    bWasJumping = false;
    JumpKeyHoldTime = 0.0f;
    // Jumps come back only when not falling, so letting go of the key in the air does not refill
    // them.
    if (CharacterMovement && !CharacterMovement->IsFalling())
    {
        JumpCurrentCount = 0;
    }
}

bool ACharacter::CanJump() const
{
    return JumpIsAllowedInternal();
}

bool ACharacter::JumpIsAllowedInternal() const
{
    if (!CharacterMovement || !CharacterMovement->CanAttemptJump())
    {
        return false;
    }
    // A fresh press, or a jump that cannot be held, is decided by the count alone.
    if (!bWasJumping || GetJumpMaxHoldTime() <= 0.0f)
    {
        // Falling off something counts as the first jump spent.
        if (JumpCurrentCount == 0 && CharacterMovement->IsFalling())
        {
            // With a JumpMaxCount of 1 this is 1 < 1, so walking off a ledge leaves no jump; with
            // 2 one is left.
            return JumpCurrentCount + 1 < JumpMaxCount;
        }
        return JumpCurrentCount < JumpMaxCount;
    }
    // Still holding a jump that may go on rising.
    return JumpKeyHoldTime < GetJumpMaxHoldTime() && JumpCurrentCount <= JumpMaxCount;
}

void ACharacter::CheckJumpInput(float)
{
    if (!CharacterMovement || !bPressedJump)
    {
        return;
    }
    // A first jump while falling also spends the one the fall took.
    if (JumpCurrentCount == 0 && CharacterMovement->IsFalling())
    {
        ++JumpCurrentCount;
    }
    // CanJump is asked first because DoJump already changes the velocity and the movement mode.
    const bool bDidJump = CanJump() && CharacterMovement->DoJump();
    // A held jump runs DoJump again in each update but is counted once, as bWasJumping stays set
    // meanwhile.
    if (bDidJump && !bWasJumping)
    {
        ++JumpCurrentCount;
    }
    bWasJumping = bDidJump;
}

void ACharacter::ClearJumpInput(float DeltaTime)
{
    if (bPressedJump)
    {
        JumpKeyHoldTime += DeltaTime;
        // The request ends once held as long as a jump may rise (at once by default).
        if (JumpKeyHoldTime >= GetJumpMaxHoldTime())
        {
            bPressedJump = false;
        }
    }
    else
    {
        // Cleared in an update without a request, so that the next press counts as a new jump.
        bWasJumping = false;
    }
}

void ACharacter::LaunchCharacter(FVector LaunchVelocity, bool bXYOverride, bool bZOverride)
{
    if (!CharacterMovement)
    {
        return;
    }
    FVector FinalVelocity = LaunchVelocity;
    const FVector Current = GetVelocity();
    // A launch of (0, 0, 500) that overrides only Z, on a pawn running at (300, 0, 0), ends as
    // (300, 0, 500).
    if (!bXYOverride)
    {
        FinalVelocity.X += Current.X;
        FinalVelocity.Y += Current.Y;
    }
    if (!bZOverride)
    {
        FinalVelocity.Z += Current.Z;
    }
    // The server trusts the owner's moves, so its own launch would be overwritten by the
    // next one: the owner must fall.
    if (HasAuthority() && IsPlayerControlled() && !IsLocallyControlled())
    {
        CallNetFunctionByName(this, "ClientLaunchCharacter", FinalVelocity);
        return;
    }
    CharacterMovement->Launch(FinalVelocity);
}

void ACharacter::ClientLaunchCharacter(FVector FinalVelocity)
{
    if (CharacterMovement)
    {
        CharacterMovement->Launch(FinalVelocity);
    }
}

void ACharacter::Landed(const FHitResult&)
{
}

void ACharacter::OnMovementModeChanged(EMovementMode)
{
    // A fall that begins while the request stands is the jump itself, and CheckJumpInput still has
    // to count it. Other changes, landing included, clear the state.
    if (!bPressedJump || !CharacterMovement || !CharacterMovement->IsFalling())
    {
        ResetJumpState();
    }
}

void ACharacter::PostNetReceiveVelocity(const FVector& NewVelocity)
{
    if (!CharacterMovement)
    {
        return;
    }
    CharacterMovement->Velocity = NewVelocity;
    CharacterMovement->UpdateComponentVelocity();
    if (IsLocallyControlled())
    {
        // Comes after the velocity is set, because OnTeleported takes an upward velocity as not
        // standing on the floor.
        CharacterMovement->OnTeleported();
    }
}

void ACharacter::Restart()
{
    Super::Restart();
    // Zeroed directly, since ResetJumpState leaves the count alone while the pawn is falling.
    JumpCurrentCount = 0;
    bPressedJump = false;
    ResetJumpState();
    if (CharacterMovement)
    {
        CharacterMovement->SetDefaultMovementMode();
    }
}

bool ACharacter::TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest, bool bNoCheck)
{
    const bool bDone = Super::TeleportTo(DestLocation, DestRotation, bIsATest, bNoCheck);
    // A mere test moves nothing, so the floor found earlier still holds.
    if (bDone && !bIsATest && CharacterMovement)
    {
        CharacterMovement->OnTeleported();
    }
    return bDone;
}
