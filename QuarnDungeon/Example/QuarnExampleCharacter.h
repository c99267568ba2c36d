#pragma once

// AQuarnExampleCharacter: the example game's player pawn. A third-person character
// with a spring-arm camera, a static-mesh body carrying a point-light lantern and fixed
// key bindings (no input mapping asset): walk and run, jump, look, an overview camera
// that cuts the dungeon away above the pawn's floor, and keys that ask the server for a
// new dungeon, the next theme, the next layout preset or another floor count.
//
// Every frame, on every machine: the flash age grows, the walk speed follows the run
// flag, the body bobs and the lantern flickers (flaring right after a flash). On the
// controlling machine only: the movement keys are polled, the arm eases in or out for
// the overview, and the overview follows the pawn from floor to floor.
//
// The dungeon is always the world's first dungeon actor (UQuarnLibrary::GetDungeon);
// whatever needs one does nothing without it.
//
// The server requests (new dungeon, next theme, next preset, next floor count, use,
// flash, run) run on the server for the sender's character. A flash resets the flash
// age on every machine and dispels the wisps ahead of the character within reach. The
// focus search, on the controlling machine, picks the nearest interactable in view
// that has a prompt; footsteps sound once per stride on every machine from the
// dungeon theme's sounds.

#include "Core/CoreTypes.h"
#include "Core/Text.h"
#include "Game/Character.h"
#include "Layout/QuarnTypes.h"
#include "Object/PropertyType.h"

#include <functional>
#include <vector>

class AQuarnDungeon;
class UCameraComponent;
class UPointLightComponent;
class UQuarnRoomSet;
class UQuarnTheme;
class USoundBase;
class USpringArmComponent;
class UStaticMeshComponent;

// A layout preset the G key cycles through. It matches a dungeon when its Mode is the
// dungeon's and, in room-template mode, its RoomSet is the dungeon's room set, else its
// Style is the dungeon's style. Name is only a label for the designer.
struct FQuarnExampleLayout
{
    FText Name;
    EQuarnMode Mode = EQuarnMode::Kit;
    EQuarnLayoutStyle Style = EQuarnLayoutStyle::Scatter;
    UQuarnRoomSet* RoomSet = nullptr;
};
QUARN_DECLARE_STRUCT(FQuarnExampleLayout);

class AQuarnExampleCharacter : public ACharacter
{
    QUARN_CLASS(AQuarnExampleCharacter, ACharacter)
public:
    static void RegisterReflection(TClassBuilder<AQuarnExampleCharacter>& Builder);

    AQuarnExampleCharacter();

    // How far the arm reaches for the normal and the overview camera, and how the
    // overview looks down.
    static constexpr float NormalArmLength = 460.0f;
    static constexpr float OverviewArmLength = 2600.0f;
    static constexpr float OverviewPitch = -62.0f;
    // A flash may be asked for once the previous one is this old (seconds).
    static constexpr float FlashRequestAge = 1.2f;
    // The server's flash: no younger than this (seconds), wisps nearer than the range
    // and ahead by more than the facing (cosine, horizontal) are dispelled.
    static constexpr float FlashMinAge = 1.0f;
    static constexpr float FlashRange = 900.0f;
    static constexpr float FlashFacing = 0.2f;
    // Interactables are used within this reach (straight-line cm).
    static constexpr float InteractRange = 500.0f;
    // The focus search: sphere radius (and farthest horizontal distance) and the
    // largest height difference.
    static constexpr float FocusRadius = 360.0f;
    static constexpr float FocusHeight = 250.0f;
    // Below this horizontal speed (cm/s) the character makes no footsteps.
    static constexpr float FootstepMinSpeed = 60.0f;

    // --- Reflected fields, in declaration order. ---
    USpringArmComponent* CameraArm = nullptr;
    UCameraComponent* Camera = nullptr;
    UStaticMeshComponent* Body = nullptr; // its mesh comes from content
    UPointLightComponent* Lantern = nullptr;
    std::vector<UQuarnTheme*> Themes;
    std::vector<FQuarnExampleLayout> Layouts;
    USoundBase* FlashSound = nullptr;
    USoundBase* RerollSound = nullptr;
    float WalkSpeed = 420.0f; // cm/s
    float RunSpeed = 760.0f;  // cm/s
    bool bBodyBob = true;
    float FootstepStride = 176.0f; // cm
    AActor* FocusActor = nullptr;
    FText FocusPrompt;
    bool bOverview = false;
    // Seconds since the last flash; starts old enough for a flash at once.
    float FlashAge = 10.0f;

    // --- Unreflected state. ---
    // The floor the overview cut-away shows, so the view is applied again only when
    // the pawn changes floor; -1 when the overview is off.
    int32 OverviewFloor = -1;
    float StepDistance = 0.0f; // cm walked since the last footstep
    float BobPhase = 0.0f;     // radians
    float LanternBaseIntensity = 0.0f;
    // Where the footsteps' sound choice and pitch come from: values 0 to 32767 of any
    // uniform source (the process's std::rand unless set). Not reflected.
    std::function<int32()> FootstepRandom;

    // --- Queries. ---
    AQuarnDungeon* GetDungeon() const;
    // The first preset of Layouts that matches the dungeon's settings; -1 without a
    // dungeon, without presets or when none matches.
    int32 GetLayoutIndex() const;
    // The first entry of Themes that is the dungeon's theme; -1 otherwise.
    int32 GetThemeIndex() const;
    // The dungeon floor the pawn stands on: its location 90 below the actor's, never
    // below floor 0.
    int32 GetPawnFloor(const AQuarnDungeon& Dungeon) const;

    // --- Overrides. ---
    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;
    void SetupPlayerInputComponent(UInputComponent* PlayerInputComponent) override;

protected:
    // Run key held; replicated, set by its owner at once and on the server by request.
    bool bRunning = false;

    // Input handlers.
    void MoveForward(float Value);
    void MoveRight(float Value);
    void Turn(float Value);
    void LookUp(float Value);
    void InputRunPressed();
    void InputRunReleased();
    void InputInteract();
    void InputReroll();
    void InputCycleTheme();
    void InputCycleLayout();
    void HandleCycleFloorsAction();
    void HandleFlashAction();
    void InputToggleOverview();
    void InputToggleMap();
    void InputToggleControls();

    // Network requests: these send (or, where the call belongs here, run) the call; the
    // _Implementation operations are the bodies, in slot order.
    void ServerSetRunning(bool bRun);
    void MulticastFlash();
    void ServerFlash();
    void ServerCycleFloors();
    void ServerCycleLayout();
    void ServerCycleTheme();
    void ServerReroll();
    void ServerInteract(AActor* Target);

    virtual void ServerSetRunning_Implementation(bool bRun);
    virtual void MulticastFlash_Implementation();
    virtual void ServerFlash_Implementation();
    virtual void ServerCycleFloors_Implementation();
    virtual void ServerCycleLayout_Implementation();
    virtual void ServerCycleTheme_Implementation();
    virtual void ServerReroll_Implementation();
    virtual void ServerInteract_Implementation(AActor* Target);

    // Bound to the dungeon's OnDungeonGenerated at begin play.
    virtual void HandleGenerated(AQuarnDungeon* Dungeon, bool bSuccess);
    // The interactable the player faces, every frame on the controlling machine.
    virtual void UpdateFocus();
    // Footstep sounds, every frame on every machine.
    virtual void UpdateFootsteps(float DeltaSeconds);

private:
    // Sets the dungeon's cut-away for the overview at Floor and applies it at once.
    void ShowOverviewFloor(AQuarnDungeon& Dungeon, int32 Floor);
    // Calls a toggle of the player's HUD when it is the example HUD.
    void CallExampleHudToggle(const FName& ToggleName);
    // One uniform value in [0, 1] from FootstepRandom.
    float DrawFootstepUnit();
    // The actor's location; the zero vector without a root component.
    FVector LocationOrZero() const;
};
