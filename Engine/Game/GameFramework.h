#pragma once

// The game framework: game instance and its subsystems, game mode, controllers, pawns,
// player states, player starts and the HUD actor.
//
// Start of a game (Engine/Launch does this): the game instance is made and Init
// creates one of each UGameInstanceSubsystem class; the world is made and its map
// loaded; the game mode (the map's, as the game instance's OverrideGameModeClass
// decides) is spawned and InitGame runs; each local player logs in (a player
// controller and a player state are spawned, PostLogin runs, and RestartPlayer spawns
// the default pawn at a player start and possesses it); then the world begins play. End:
// the world ends play, then Shutdown deinitialises the subsystems in reverse order.

#include "Core/Rotator.h"
#include "Core/Vector.h"
#include "Game/InputCoreTypes.h"
#include "Object/SubclassOf.h"
#include "World/Actor.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"

#include <memory>
#include <vector>

class AController;
class FCanvas;
class AGameModeBase;
class AGameStateBase;
class AHUD;
class APawn;
class APlayerController;
class APlayerState;
class UGameInstance;
class UInputComponent;
class UPawnMovementComponent;
class UPlayerInput;
struct FMinimalViewInfo;

class USubsystem : public UObject
{
    QUARN_CLASS(USubsystem, UObject)
public:
    static void RegisterReflection(TClassBuilder<USubsystem>& Builder) { Builder.Abstract(); }
};

class FSubsystemCollectionBase;

class UGameInstanceSubsystem : public USubsystem
{
    QUARN_CLASS(UGameInstanceSubsystem, USubsystem)
public:
    static void RegisterReflection(TClassBuilder<UGameInstanceSubsystem>& Builder) { Builder.Abstract(); }

    // Whether the game instance makes this subsystem (every one by default).
    virtual bool ShouldCreateSubsystem(UObject* Outer) const
    {
        (void)Outer;
        return true;
    }
    virtual void Initialize(FSubsystemCollectionBase& Collection) { (void)Collection; }
    virtual void Deinitialize() {}

    UGameInstance* GetGameInstance() const;
    UWorld* GetWorld() const override;
};

// The subsystems of one game instance, one per class, made in the order of their
// class paths (a dependency asked for in Initialize is made first).
class FSubsystemCollectionBase
{
public:
    // Makes (once) and initialises the subsystem of Class; null when it is not one.
    UGameInstanceSubsystem* InitializeDependency(UClass* SubsystemClass);
    template <class T>
    T* InitializeDependency()
    {
        return Cast<T>(InitializeDependency(T::StaticClass()));
    }
    UGameInstanceSubsystem* GetSubsystem(const UClass* SubsystemClass) const;
    const std::vector<UGameInstanceSubsystem*>& GetSubsystems() const { return Subsystems; }

private:
    friend class UGameInstance;
    void Initialize(UGameInstance* Outer);
    void Deinitialize();

    UGameInstance* Owner = nullptr;
    std::vector<UGameInstanceSubsystem*> Subsystems;
    std::vector<UClass*> Initializing;
};

class UGameInstance : public UObject
{
    QUARN_CLASS(UGameInstance, UObject)
public:
    virtual void Init();
    virtual void Shutdown();

    // The game mode class to play a map with, given the map's own choice (none when the
    // map names none). The default keeps the map's choice.
    virtual TSubclassOf<AGameModeBase> OverrideGameModeClass(TSubclassOf<AGameModeBase> GameModeClass,
                                                             const FString& MapName, const FString& Options,
                                                             const FString& Portal);

    UWorld* GetWorld() const override { return World; }
    void SetWorld(UWorld* NewWorld);

    template <class T>
    T* GetSubsystem() const
    {
        return Cast<T>(Subsystems.GetSubsystem(T::StaticClass()));
    }
    UGameInstanceSubsystem* GetSubsystemBase(const UClass* SubsystemClass) const
    {
        return Subsystems.GetSubsystem(SubsystemClass);
    }
    bool IsInitialized() const { return bInitialized; }

protected:
    void BeginDestroy() override;

private:
    UWorld* World = nullptr;
    FSubsystemCollectionBase Subsystems;
    bool bInitialized = false;
};

class AInfo : public AActor
{
    QUARN_CLASS(AInfo, AActor)
};

class APlayerState : public AInfo
{
    QUARN_CLASS(APlayerState, AInfo)
public:
    static void RegisterReflection(TClassBuilder<APlayerState>& Builder);
    APlayerState();

    FString PlayerName;
    int32 PlayerId = 0;

    const FString& GetPlayerName() const { return PlayerName; }
    int32 GetPlayerId() const { return PlayerId; }
    APawn* GetPawn() const;
};

class APawn : public AActor
{
    QUARN_CLASS(APawn, AActor)
public:
    static void RegisterReflection(TClassBuilder<APawn>& Builder);
    APawn();

    AController* GetController() const { return Controller; }
    template <class T>
    T* GetController() const
    {
        return Cast<T>(Controller);
    }
    APlayerState* GetPlayerState() const;
    bool IsPlayerControlled() const;
    // Controlled by a controller of this machine (a local player or an AI on the authority).
    bool IsLocallyControlled() const;
    FRotator GetControlRotation() const;

    virtual void PossessedBy(AController* NewController);
    // Also takes the pawn's input component away.
    virtual void UnPossessed();
    // A controller took the pawn (after PossessedBy): characters start walking here.
    virtual void Restart() {}

    // Input. When a local player controller possesses the pawn, PawnClientRestart
    // gives it an input component (once) and lets SetupPlayerInputComponent bind to
    // it; the controller's input passes then run those bindings. Losing the controller
    // destroys the component, so the next possession binds afresh.
    UInputComponent* InputComponent = nullptr;
    virtual void PawnClientRestart();
    // Binds nothing.
    virtual void SetupPlayerInputComponent(UInputComponent* PlayerInputComponent) { (void)PlayerInputComponent; }
    virtual UInputComponent* CreatePlayerInputComponent();
    void DestroyPlayerInputComponent();

    // View input for a local player controller (see APlayerController::AddYawInput);
    // nothing under any other controller.
    void AddControllerYawInput(float Value);
    void AddControllerPitchInput(float Value);
    void AddControllerRollInput(float Value);
    // Which parts of the controller's rotation the pawn takes (FaceRotation, run by a
    // local player controller after each UpdateRotation).
    bool bUseControllerRotationPitch = false;
    bool bUseControllerRotationYaw = true;
    bool bUseControllerRotationRoll = false;
    virtual void FaceRotation(FRotator NewControlRotation, float DeltaTime = 0.0f);
    // Where the pawn looks from and along: eyes BaseEyeHeight above its location, the
    // controller's rotation (the pawn's own without a controller).
    float BaseEyeHeight = 64.0f;
    virtual FRotator GetViewRotation() const;
    FVector GetPawnViewLocation() const;

    // Movement input: WorldDirection x ScaleValue adds up until the pawn's movement
    // component (GetMovementComponent) consumes it, once a frame; without one it just
    // adds up. Values that are not finite are ignored. Nothing ignores move input yet,
    // so bForce changes nothing.
    void AddMovementInput(FVector WorldDirection, float ScaleValue = 1.0f, bool bForce = false);
    void Internal_AddMovementInput(FVector WorldAccel, bool bForce = false);
    FVector GetPendingMovementInputVector() const { return ControlInputVector; }
    // What the last ConsumeMovementInputVector returned.
    FVector GetLastMovementInputVector() const { return LastControlInputVector; }
    // Returns the input added since the last call and starts again from zero.
    FVector ConsumeMovementInputVector();
    virtual UPawnMovementComponent* GetMovementComponent() const;

protected:
    // Replicated: on the owning client it links the pawn and its controller and gives
    // the pawn its input component (PawnClientRestart).
    AController* Controller = nullptr;
    FVector ControlInputVector = FVector::ZeroVector;
    FVector LastControlInputVector = FVector::ZeroVector;
    void OnRep_Controller(AController* OldController);
};

// A pawn with a sphere to stand for it: what a game mode spawns when told nothing else.
class ADefaultPawn : public APawn
{
    QUARN_CLASS(ADefaultPawn, APawn)
public:
    static void RegisterReflection(TClassBuilder<ADefaultPawn>& Builder);
    ADefaultPawn();

    USphereComponent* CollisionComponent = nullptr;
};

class AController : public AActor
{
    QUARN_CLASS(AController, AActor)
public:
    static void RegisterReflection(TClassBuilder<AController>& Builder);
    AController();

    APawn* GetPawn() const { return Pawn; }
    template <class T>
    T* GetPawn() const
    {
        return Cast<T>(Pawn);
    }
    virtual void Possess(APawn* InPawn);
    virtual void UnPossess();
    // Sets the pawn without possessing it (a client learning its pawn from the server).
    void SetPawn(APawn* InPawn) { Pawn = InPawn; }

    FRotator ControlRotation = FRotator::ZeroRotator;
    virtual void SetControlRotation(const FRotator& NewRotation) { ControlRotation = NewRotation; }
    const FRotator& GetControlRotation() const { return ControlRotation; }

    APlayerState* PlayerState = nullptr;
    virtual bool IsLocalController() const;
    bool IsPlayerController() const;
    bool IsLocalPlayerController() const;

    void PostInitializeComponents() override;

protected:
    APawn* Pawn = nullptr;
};

class APlayerController : public AController
{
    QUARN_CLASS(APlayerController, AController)
public:
    static void RegisterReflection(TClassBuilder<APlayerController>& Builder);
    APlayerController();

    // The player's HUD (local controllers only).
    AHUD* MyHUD = nullptr;
    AHUD* GetHUD() const { return MyHUD; }
    // Both run on the player's own machine: for a remote player the server sends them
    // to its client.
    void ClientSetHUD(TSubclassOf<AHUD> NewHUDClass);

    // Sets the control rotation from the server; bResetCamera puts the camera behind it.
    void ClientSetRotation(const FRotator& NewRotation, bool bResetCamera = false);
    int32 GetClientSetRotationCount() const { return ClientRotationCount; }

    // False for the server's copy of a remote player's controller; true for a player of
    // this machine, and for the controller a client gets from the server.
    bool bIsLocalPlayer = true;
    bool IsLocalController() const override { return bIsLocalPlayer; }

    // Input (see Game/PlayerInput.h). Devices and simulated input both come in here;
    // an event is queued and takes effect at the controller's next input pass, which
    // its tick runs (controllers tick before pawns, so a pawn's tick sees this
    // frame's input). Refused (false) on a controller that is not local.
    virtual bool InputKey(const FKey& Key, EInputEvent EventType, float AmountDepressed, bool bGamepad);
    virtual bool InputAxis(const FKey& Key, float Delta, float DeltaTime, int32 NumSamples, bool bGamepad);
    bool IsInputKeyDown(const FKey& Key) const;
    bool WasInputKeyJustPressed(const FKey& Key) const;
    bool WasInputKeyJustReleased(const FKey& Key) const;
    // The key's value after the last pass, before dead zone and sensitivity.
    float GetInputAnalogKeyState(const FKey& Key) const;
    // Lets go of every key and axis at the next pass (release bindings run).
    void FlushPressedKeys();

    UPlayerInput* PlayerInput = nullptr;
    // The controller's own bindings, run before the pawn's.
    UInputComponent* InputComponent = nullptr;
    // Makes PlayerInput and the controller's input component (PostInitializeComponents).
    void InitInputSystem();
    // Makes InputComponent when missing; subclasses call it first, then bind.
    virtual void SetupInputComponent();
    // What an input pass runs, first first: the controller's component, then the
    // possessed pawn's.
    std::vector<UInputComponent*> BuildInputStack() const;

    // View input: AddYawInput(v) turns the control rotation by v x InputYawScale at
    // the end of this frame's input pass (UpdateRotation), and likewise for pitch and
    // roll. With the negative pitch scale, a positive pitch input looks down (so a
    // pawn that adds the negated mouse Y looks up when the mouse moves up).
    float InputYawScale = 2.5f;
    float InputPitchScale = -2.5f;
    float InputRollScale = 1.0f;
    FRotator RotationInput = FRotator::ZeroRotator;
    virtual void AddYawInput(float Value);
    virtual void AddPitchInput(float Value);
    virtual void AddRollInput(float Value);

    // The local player's frame: an input pass, then the view rotation.
    virtual void PlayerTick(float DeltaTime);
    virtual void ProcessPlayerInput(float DeltaTime);
    // Applies RotationInput to the control rotation (angles normalised, pitch and roll
    // kept within -89.9..89.9) and clears it, the control rotation left alone without
    // input; then the pawn faces the control rotation (APawn::FaceRotation).
    virtual void UpdateRotation(float DeltaTime);

    void PostInitializeComponents() override;
    void Tick(float DeltaSeconds) override;
    // A local controller restarts the pawn it takes (APawn::PawnClientRestart).
    void Possess(APawn* InPawn) override;

    // The view: the view target's active camera component, else its eyes. The view target
    // is the one set, else the pawn, else the controller itself. A blend time is accepted
    // and the view cuts at once.
    void SetViewTarget(AActor* NewViewTarget);
    void SetViewTargetWithBlend(AActor* NewViewTarget, float BlendTime = 0.0f);
    AActor* GetViewTarget() const;
    void CalcCameraView(FMinimalViewInfo& OutView) const;
    void GetPlayerViewPoint(FVector& OutLocation, FRotator& OutRotation) const;

private:
    void ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass);
    void ClientSetRotation_Implementation(FRotator NewRotation, bool bResetCamera);
    int32 ClientRotationCount = 0;
    TWeakObjectPtr<AActor> ViewTarget;
};

class APlayerStart : public AActor
{
    QUARN_CLASS(APlayerStart, AActor)
public:
    static void RegisterReflection(TClassBuilder<APlayerStart>& Builder);
    APlayerStart();

    FName PlayerStartTag;
    UCapsuleComponent* CapsuleComponent = nullptr;
};

// The player's screen overlay. Each rendered frame the viewport hands the HUD a canvas
// through PostRender; DrawHUD records into it. Without rendering (-nullrender) nothing
// calls PostRender, so a HUD's state must not depend on being drawn.
class AHUD : public AActor
{
    QUARN_CLASS(AHUD, AActor)
public:
    static void RegisterReflection(TClassBuilder<AHUD>& Builder);
    AHUD();

    APlayerController* PlayerOwner = nullptr;
    APlayerController* GetOwningPlayerController() const { return PlayerOwner; }

    // Sets Canvas for the length of one DrawHUD call.
    void PostRender(FCanvas& InCanvas);
    // Records this frame's overlay into Canvas (the base draws nothing).
    virtual void DrawHUD() {}

    // Valid only inside DrawHUD.
    FCanvas* Canvas = nullptr;
};

class AGameModeBase : public AInfo
{
    QUARN_CLASS(AGameModeBase, AInfo)
public:
    static void RegisterReflection(TClassBuilder<AGameModeBase>& Builder);
    AGameModeBase();

    TSubclassOf<APawn> DefaultPawnClass;
    TSubclassOf<APlayerController> PlayerControllerClass;
    TSubclassOf<APlayerState> PlayerStateClass;
    TSubclassOf<AHUD> HUDClass;
    // The game state the mode spawns on the authority when it is made; none by default.
    TSubclassOf<AGameStateBase> GameStateClass;

    void PostInitializeComponents() override;
    virtual void InitGame(const FString& MapName, const FString& Options, FString& OutErrorMessage);
    // A new player of this machine: its controller, player state, HUD and pawn.
    APlayerController* SpawnLocalPlayer(FString& OutError);
    // A remote player's controller and player state (the net driver's login); its
    // HUD and pawn follow in PostLogin.
    APlayerController* Login(FString& OutError);
    virtual void PostLogin(APlayerController* NewPlayer);
    virtual void Logout(AController* Exiting);

    // Spawns (or respawns) the player's pawn at a player start.
    virtual void RestartPlayer(AController* NewPlayer);
    void RestartPlayerAtTransform(AController* NewPlayer, const FTransform& SpawnTransform);
    void RestartPlayerAtPlayerStart(AController* NewPlayer, AActor* StartSpot);
    // The first player start of the world (with IncomingName, the first carrying that
    // tag); null without any.
    virtual AActor* FindPlayerStart(AController* Player, const FString& IncomingName = FString());
    virtual AActor* ChoosePlayerStart(AController* Player);
    virtual UClass* GetDefaultPawnClassForController(AController* InController);
    virtual APawn* SpawnDefaultPawnAtTransform(AController* NewPlayer, const FTransform& SpawnTransform);
    virtual void FinishRestartPlayer(AController* NewPlayer, const FRotator& StartRotation);

    // Players logged in and not yet logged out.
    int32 GetNumPlayers() const;

private:
    APlayerController* SpawnPlayerController(bool bLocal, FString& OutError);

    int32 NextPlayerId = 0;
    std::vector<TWeakObjectPtr<APlayerController>> Players;
};

// Registers every class of the game module (see RegisterEngineWorldClasses).
void RegisterEngineGameClasses();
