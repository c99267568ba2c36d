#pragma once

// Cameras: the camera component and camera actor, the spring arm that holds a camera
// behind a pawn, and the view a player controller gives the renderer
// (APlayerController::CalcCameraView, the view target's active camera).

#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "Game/GameFramework.h"
#include "World/CollisionQueryParams.h"
#include "World/SceneComponent.h"

// What the renderer draws from.
struct FMinimalViewInfo
{
    FVector Location = FVector::ZeroVector;
    FRotator Rotation = FRotator::ZeroRotator;
    float FOV = 90.0f; // horizontal, degrees
    float AspectRatio = 1.777778f;
    bool bConstrainAspectRatio = false;
};

class UCameraComponent : public USceneComponent
{
    QUARN_CLASS(UCameraComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<UCameraComponent>& Builder);

    float FieldOfView = 90.0f;
    float AspectRatio = 1.777778f;
    bool bConstrainAspectRatio = false;
    // Take the owning pawn's view rotation (its controller's).
    bool bUsePawnControlRotation = false;

    void SetFieldOfView(float InFieldOfView) { FieldOfView = InFieldOfView; }
    void SetAspectRatio(float InAspectRatio) { AspectRatio = InAspectRatio; }
    void SetConstraintAspectRatio(bool bInConstrainAspectRatio) { bConstrainAspectRatio = bInConstrainAspectRatio; }
    virtual void GetCameraView(float DeltaTime, FMinimalViewInfo& DesiredView);
};

class ACameraActor : public AActor
{
    QUARN_CLASS(ACameraActor, AActor)
public:
    static void RegisterReflection(TClassBuilder<ACameraActor>& Builder);
    ACameraActor();

    UCameraComponent* CameraComponent = nullptr;
    UCameraComponent* GetCameraComponent() const { return CameraComponent; }
};

// Holds its children (the camera) TargetArmLength behind its origin along the desired
// rotation (the pawn's view rotation with bUsePawnControlRotation, else its own), moved
// by SocketOffset in that rotation's frame. The origin (the component plus TargetOffset)
// trails the component with camera lag; with the collision test a sphere of ProbeSize
// is swept on ProbeChannel from the origin to the arm's end, ignoring the owner, and
// the arm stops where it meets something. Children attach at the arm's end (the socket
// "SpringEndpoint", or no socket at all). Ticks after physics, so it follows the pawn's
// move of the same frame.
class USpringArmComponent : public USceneComponent
{
    QUARN_CLASS(USpringArmComponent, USceneComponent)
public:
    static void RegisterReflection(TClassBuilder<USpringArmComponent>& Builder);
    USpringArmComponent();

    static const FName SocketName;

    float TargetArmLength = 300.0f;
    FVector SocketOffset = FVector::ZeroVector;
    FVector TargetOffset = FVector::ZeroVector;
    float ProbeSize = 12.0f;
    ECollisionChannel ProbeChannel = ECC_Camera;
    bool bDoCollisionTest = true;
    bool bUsePawnControlRotation = false;
    bool bInheritPitch = true;
    bool bInheritYaw = true;
    bool bInheritRoll = true;
    bool bEnableCameraLag = false;
    bool bEnableCameraRotationLag = false;
    bool bUseCameraLagSubstepping = true;
    float CameraLagSpeed = 10.0f;
    float CameraRotationLagSpeed = 10.0f;
    float CameraLagMaxTimeStep = 1.0f / 60.0f;
    float CameraLagMaxDistance = 0.0f;

    // The rotation the arm points along this frame.
    FRotator GetTargetRotation() const;
    // Where the arm's end is, unless the probe stopped it short; and whether it did.
    FVector GetUnfixedCameraPosition() const { return UnfixedCameraPosition; }
    bool IsCollisionFixApplied() const { return bIsCameraFixed; }
    FTransform GetSocketTransform(FName InSocketName) const override;

    void TickComponent(float DeltaTime) override;

protected:
    void OnRegister() override;
    void UpdateDesiredArmLocation(bool bDoTrace, bool bDoLocationLag, bool bDoRotationLag, float DeltaTime);

private:
    FVector RelativeSocketLocation = FVector::ZeroVector;
    FQuat RelativeSocketRotation = FQuat::Identity;
    FVector PreviousDesiredLoc = FVector::ZeroVector;
    FVector PreviousArmOrigin = FVector::ZeroVector;
    FRotator PreviousDesiredRot = FRotator::ZeroRotator;
    FVector UnfixedCameraPosition = FVector::ZeroVector;
    bool bIsCameraFixed = false;
};
