#pragma once

// ACharacter: a pawn that walks. Its root is an upright capsule (profile "Pawn", no
// step onto it, no part of navigation), with a skeletal mesh hung from it and a
// UCharacterMovementComponent moving it (CharacterMovementComponent.h). It replicates
// its movement: the machine that controls it moves it, every other one follows.
//
// Jumping: Jump() asks for a jump and StopJumping() ends the request; the movement
// component's next update jumps when the character is on the ground and has jumps left
// (JumpMaxCount, one by default; a fall does not use one up but does not give one
// either), and the request ends after that update (JumpMaxHoldTime 0). Landing gives
// the jumps back.

#include "Game/CharacterMovementComponent.h"
#include "Game/GameFramework.h"

class ACharacter : public APawn
{
    QUARN_CLASS(ACharacter, APawn)
public:
    static void RegisterReflection(TClassBuilder<ACharacter>& Builder);
    ACharacter();

    UCapsuleComponent* CapsuleComponent = nullptr;
    USkeletalMeshComponent* Mesh = nullptr;
    UCharacterMovementComponent* CharacterMovement = nullptr;

    UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent; }
    USkeletalMeshComponent* GetMesh() const { return Mesh; }
    UCharacterMovementComponent* GetCharacterMovement() const { return CharacterMovement; }
    UPawnMovementComponent* GetMovementComponent() const override { return CharacterMovement; }

    // Jumping (see the note at the top).
    bool bPressedJump = false;
    bool bWasJumping = false;
    float JumpKeyHoldTime = 0.0f;
    float JumpMaxHoldTime = 0.0f;
    int32 JumpMaxCount = 1;
    int32 JumpCurrentCount = 0;
    virtual void Jump();
    virtual void StopJumping();
    bool CanJump() const;
    // Run by the movement component before and after its update.
    void CheckJumpInput(float DeltaTime);
    void ClearJumpInput(float DeltaTime);
    void ResetJumpState();
    float GetJumpMaxHoldTime() const { return JumpMaxHoldTime; }

    // Sets the velocity at the next movement update (each part added to the current
    // velocity unless overridden) and starts a fall. On the server, a character a remote
    // player moves is launched on that player's machine, which alone runs its movement.
    virtual void LaunchCharacter(FVector LaunchVelocity, bool bXYOverride, bool bZOverride);
    // The owning client's side of a server launch: the final velocity, already combined.
    void ClientLaunchCharacter(FVector FinalVelocity);

    // The movement component landed the character.
    virtual void Landed(const FHitResult& Hit);
    virtual void OnMovementModeChanged(EMovementMode PrevMovementMode);

    // Movement replication puts the pawn where the sender had it, then hands over the
    // velocity: it becomes the movement's. On the machine that moves the pawn (a
    // correction from the server) the floor is looked for again, as after a teleport.
    void PostNetReceiveVelocity(const FVector& NewVelocity) override;

    void Restart() override;
    bool TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest = false,
                    bool bNoCheck = false) override;

private:
    bool JumpIsAllowedInternal() const;
};
