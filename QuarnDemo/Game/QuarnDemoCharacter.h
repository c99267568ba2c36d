#pragma once

// AQuarnDemoCharacter: the demo's player pawn. The example character with its static
// body hidden and a skinned explorer shown instead, holding a lantern mesh in the right
// hand that carries the example character's lantern light and swings on a damped
// spring when the pawn speeds up, slows down or turns. It walks slower than the
// example character and its footstep stride lengthens with speed. Key bindings,
// requests, focus, flash and footsteps are the example character's, unchanged.
//
// The theme and layout lists and the sounds come at begin play from the example
// character's content class, so the demo ships none of its own.
//
// Animation: UQuarnDemoAnimInstance poses the explorer; the lantern hangs from the
// "hand_r" bone, its handle moved toward the middle finger's base.
//
// Game thread only; the tick runs on every machine, so other players' lanterns swing
// from their replicated movement.

#include "Core/Name.h"
#include "Core/Vector.h"
#include "Example/QuarnExampleCharacter.h"

class UStaticMeshComponent;

// Bone names of the mannequin skeleton the explorer is expected to use.
namespace QuarnDemoBones
{
inline const FName ClavicleR("clavicle_r");
inline const FName HandR("hand_r");
inline const FName LowerArmR("lowerarm_r");
inline const FName Middle01R("middle_01_r");
inline const FName Neck01("neck_01");
inline const FName Pelvis("pelvis");
inline const FName Spine01("spine_01");
inline const FName Spine03("spine_03");
inline const FName UpperArmR("upperarm_r");
} // namespace QuarnDemoBones

class AQuarnDemoCharacter : public AQuarnExampleCharacter
{
    QUARN_CLASS(AQuarnDemoCharacter, AQuarnExampleCharacter)
public:
    static void RegisterReflection(TClassBuilder<AQuarnDemoCharacter>& Builder);

    AQuarnDemoCharacter();

    static constexpr const char* ExplorerMeshPath = "/Game/Explorer/SK_Explorer.SK_Explorer";
    static constexpr const char* LanternMeshPath = "/Game/Explorer/SM_Explorer_Lantern.SM_Explorer_Lantern";
    static constexpr const char* ExampleContentClassPath =
        "/QuarnDungeon/Examples/Blueprints/BP_Quarn_ExampleCharacter.BP_Quarn_ExampleCharacter_C";

    // Footstep stride for a horizontal speed: 105 cm up to walking speed, growing to
    // 195 cm at running speed and staying there above it.
    static float StrideForSpeed(float Speed, float InWalkSpeed, float InRunSpeed);
    // One step of the lantern's spring on one axis toward Target, over H seconds: the
    // speed first, then the angle, clamped to +-32 degrees (the speed is not clamped).
    static void StepSwing(float& Angle, float& AngleSpeed, float Target, float H);

    // The lantern held in the right hand; carries the inherited Lantern light.
    UStaticMeshComponent* LanternMesh = nullptr;

    // --- Unreflected swing state, degrees and degrees per second. ---
    float SwingPitch = 0.0f; // from forward and backward acceleration
    float SwingRoll = 0.0f;  // from sideways acceleration
    float SwingPitchSpeed = 0.0f;
    float SwingRollSpeed = 0.0f;
    // The velocity at the previous tick, to measure acceleration.
    FVector LastVelocity = FVector::ZeroVector;

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;
};
