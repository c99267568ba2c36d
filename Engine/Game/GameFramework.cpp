/*
 * Brings a player into the world: the game mode spawns a controller and its player state, picks a
 * start spot, then spawns or teleports a pawn there and has the controller possess it. Possession
 * is two pointers, the controller's Pawn and the pawn's Controller, which Possess, UnPossess and
 * OnRep_Controller keep in step. On a tick, a local player controller runs its input stack, whose
 * handlers may add to RotationInput, then folds that sum into the control rotation and turns the
 * pawn by it. For a player that is not local, the HUD and rotation calls go out as net functions.
 * The game instance's subsystems are made dependencies first and torn down in reverse.
 */
#include "Game/GameFramework.h"

#include "Game/Camera.h"
#include "Game/Character.h"
#include "Game/GameState.h"
#include "Game/InputComponent.h"
#include "Game/PlayerInput.h"
#include "Net/NetDriver.h"
#include "Object/ObjectLog.h"

#include <algorithm>
#include <cmath>

QUARN_IMPLEMENT_CLASS(USubsystem, "EngineGame");
QUARN_IMPLEMENT_CLASS(UGameInstanceSubsystem, "EngineGame");
QUARN_IMPLEMENT_CLASS(UGameInstance, "EngineGame");
QUARN_IMPLEMENT_CLASS(AInfo, "EngineGame");
QUARN_IMPLEMENT_CLASS(APlayerState, "EngineGame");
QUARN_IMPLEMENT_CLASS(APawn, "EngineGame");
QUARN_IMPLEMENT_CLASS(ADefaultPawn, "EngineGame");
QUARN_IMPLEMENT_CLASS(AController, "EngineGame");
QUARN_IMPLEMENT_CLASS(APlayerController, "EngineGame");
QUARN_IMPLEMENT_CLASS(APlayerStart, "EngineGame");
QUARN_IMPLEMENT_CLASS(AHUD, "EngineGame");
QUARN_IMPLEMENT_CLASS(AGameModeBase, "EngineGame");

// The world's typed player-controller accessors live with the class they return.
std::vector<APlayerController*> UWorld::GetPlayerControllerIterator() const
{
    std::vector<APlayerController*> Out;
    for (const TWeakObjectPtr<AActor>& Entry : GetControllerList())
    {
        // The list takes any AController, since PostInitializeComponents adds it there, so the
        // cast keeps the players' ones. A controller already being destroyed can still be listed
        // and is left out.
        if (APlayerController* Controller = Cast<APlayerController>(Entry.Get());
            Controller && !Controller->IsPendingKillPending())
        {
            Out.push_back(Controller);
        }
    }
    return Out;
}

// First in the order of the world's controller list. The filtered list is built anew on each call,
// so the answer can change when a controller goes away.
APlayerController* UWorld::GetFirstPlayerController() const
{
    const std::vector<APlayerController*> List = GetPlayerControllerIterator();
    return List.empty() ? nullptr : List.front();
}

int32 UWorld::GetNumPlayerControllers() const
{
    return static_cast<int32>(GetPlayerControllerIterator().size());
}

UGameInstance* UGameInstanceSubsystem::GetGameInstance() const
{
    return Cast<UGameInstance>(GetOuter());
}

UWorld* UGameInstanceSubsystem::GetWorld() const
{
    const UGameInstance* Instance = GetGameInstance();
    return Instance ? Instance->GetWorld() : nullptr;
}

// Matches by IsChildOf, so asking for a base class gives the earliest finished subsystem derived
// from it. A subsystem still inside its own Initialize is not in the list yet and is not found.
UGameInstanceSubsystem* FSubsystemCollectionBase::GetSubsystem(const UClass* SubsystemClass) const
{
    for (UGameInstanceSubsystem* Subsystem : Subsystems)
    {
        if (Subsystem->GetClass()->IsChildOf(SubsystemClass))
        {
            return Subsystem;
        }
    }
    return nullptr;
}

// Returns the existing instance or makes one, recursing when a subsystem's Initialize asks for
// another. If A asks for B, Initializing grows to [A, B], B finishes first, and Subsystems ends as
// [B, A]. Null means a class that is unfit or declined, a cycle, or a collection without an owner.
UGameInstanceSubsystem* FSubsystemCollectionBase::InitializeDependency(UClass* SubsystemClass)
{
    if (!Owner || !SubsystemClass || !SubsystemClass->IsChildOf(UGameInstanceSubsystem::StaticClass()) ||
        SubsystemClass->IsAbstract())
    {
        return nullptr;
    }
    if (UGameInstanceSubsystem* Existing = GetSubsystem(SubsystemClass))
    {
        return Existing;
    }
    // A dependency cycle gets no second instance.
    if (std::find(Initializing.begin(), Initializing.end(), SubsystemClass) != Initializing.end())
    {
        return nullptr;
    }
    // The class's default object is asked, so a subsystem can decline before an instance of it
    // exists.
    const UGameInstanceSubsystem* Default = SubsystemClass->GetDefaultObject<UGameInstanceSubsystem>();
    if (!Default || !Default->ShouldCreateSubsystem(Owner))
    {
        return nullptr;
    }
    // The class stays on this stack while Initialize runs, because that call gets the collection
    // and can come back here; the cycle test above reads the stack.
    Initializing.push_back(SubsystemClass);
    UGameInstanceSubsystem* Subsystem = NewObject<UGameInstanceSubsystem>(Owner, SubsystemClass);
    Subsystem->Initialize(*this);
    Initializing.pop_back();
    // Added only once Initialize has returned. That puts a subsystem behind the dependencies it
    // asked for, which is the order Deinitialize relies on.
    Subsystems.push_back(Subsystem);
    return Subsystem;
}

void FSubsystemCollectionBase::Initialize(UGameInstance* Outer)
{
    // Must be set before the loop, as InitializeDependency returns null without an owner. A class
    // already made as another's dependency is just found again when the loop reaches it.
    Owner = Outer;
    for (UClass* Class : GetDerivedNativeClasses(UGameInstanceSubsystem::StaticClass()))
    {
        InitializeDependency(Class);
    }
}

void FSubsystemCollectionBase::Deinitialize()
{
    // Last made, first gone: a subsystem outlives those that depend on it.
    while (!Subsystems.empty())
    {
        UGameInstanceSubsystem* Subsystem = Subsystems.back();
        // Removed before its Deinitialize runs, so a lookup from there no longer finds it but
        // still finds the subsystems made before it.
        Subsystems.pop_back();
        Subsystem->Deinitialize();
        Subsystem->MarkPendingKill();
    }
    Owner = nullptr;
}

void UGameInstance::Init()
{
    if (bInitialized)
    {
        return;
    }
    // Set before the subsystems start, so a nested call to Init from one of them returns at once.
    bInitialized = true;
    Subsystems.Initialize(this);
}

void UGameInstance::Shutdown()
{
    if (!bInitialized)
    {
        return;
    }
    bInitialized = false;
    Subsystems.Deinitialize();
}

// Covers an instance that was never shut down explicitly; after an earlier Shutdown the call does
// nothing.
void UGameInstance::BeginDestroy()
{
    Shutdown();
    Super::BeginDestroy();
}

// The base version passes the proposed class through unchanged; a derived instance can answer with
// another one.
TSubclassOf<AGameModeBase> UGameInstance::OverrideGameModeClass(TSubclassOf<AGameModeBase> GameModeClass,
                                                                const FString&, const FString&, const FString&)
{
    return GameModeClass;
}

// Links both ways, so the world can find its game instance. Null is accepted and skips the link
// back.
void UGameInstance::SetWorld(UWorld* NewWorld)
{
    World = NewWorld;
    if (World)
    {
        World->OwningGameInstance = this;
    }
}

void APlayerState::RegisterReflection(TClassBuilder<APlayerState>& Builder)
{
    Builder.Property("PlayerName", &APlayerState::PlayerName, CPF_Replicated);
    Builder.Property("PlayerId", &APlayerState::PlayerId, CPF_Replicated);
}

APlayerState::APlayerState()
{
    bReplicates = true;
    bAlwaysRelevant = true;
}

// The state keeps no pawn pointer of its own. It goes through its owner, which
// SpawnPlayerController sets to the controller, so a new pawn shows up here without an update;
// without a controller as owner the result is null.
APawn* APlayerState::GetPawn() const
{
    const AController* Controller = Cast<AController>(GetOwner());
    return Controller ? Controller->GetPawn() : nullptr;
}

void APawn::RegisterReflection(TClassBuilder<APawn>& Builder)
{
    Builder.Property("Controller", &APawn::Controller, CPF_Transient, "OnRep_Controller");
    Builder.Function("OnRep_Controller", &APawn::OnRep_Controller, FUNC_None, {"OldController"});
    Builder.Property("InputComponent", &APawn::InputComponent, CPF_Transient);
}

APawn::APawn()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;
}

// Takes the new Controller value and mends the controllers' side of the link. The old controller
// is cleared only if it still holds this pawn, since it may have been given another one already.
void APawn::OnRep_Controller(AController* OldController)
{
    if (IsValid(OldController) && OldController->GetPawn() == this)
    {
        OldController->SetPawn(nullptr);
    }
    if (IsValid(Controller))
    {
        Controller->SetPawn(this);
    }
    // The owning client learns of its possession here, not in Possess: its player's
    // input starts driving the pawn now, and stops when the pawn is given up.
    if (IsValid(Controller) && Controller->IsLocalPlayerController())
    {
        PawnClientRestart();
    }
    else
    {
        DestroyPlayerInputComponent();
    }
}

// Read through the controller, so a pawn that nobody possesses has no player state.
APlayerState* APawn::GetPlayerState() const
{
    return Controller ? Controller->PlayerState : nullptr;
}

bool APawn::IsPlayerControlled() const
{
    return Controller && Controller->IsPlayerController();
}

bool APawn::IsLocallyControlled() const
{
    return Controller && Controller->IsLocalController();
}

FRotator APawn::GetControlRotation() const
{
    return Controller ? Controller->GetControlRotation() : FRotator::ZeroRotator;
}

// Sets the pawn's half of the link only. Call it through AController::Possess, which sets the
// controller's half first; the owner follows the controller.
void APawn::PossessedBy(AController* NewController)
{
    Controller = NewController;
    SetOwner(NewController);
}

// Undoes PossessedBy and also drops the input component, so bindings made for one controller do
// not carry over to the next. PawnClientRestart makes a fresh component when a local player takes
// the pawn again.
void APawn::UnPossessed()
{
    DestroyPlayerInputComponent();
    Controller = nullptr;
    SetOwner(nullptr);
}

void APawn::PawnClientRestart()
{
    // A live input component means the pawn is already set up. Returning here lets Possess and
    // OnRep_Controller both call this without binding the input twice.
    if (IsValid(InputComponent))
    {
        return;
    }
    InputComponent = CreatePlayerInputComponent();
    if (InputComponent)
    {
        SetupPlayerInputComponent(InputComponent);
    }
}

UInputComponent* APawn::CreatePlayerInputComponent()
{
    UInputComponent* Component = NewObject<UInputComponent>(this, nullptr, FName("PawnInputComponent0"));
    Component->RegisterComponent();
    return Component;
}

// The pointer is cleared even if the component was already invalid, so the next PawnClientRestart
// starts from a clean state.
void APawn::DestroyPlayerInputComponent()
{
    if (IsValid(InputComponent))
    {
        InputComponent->DestroyComponent();
    }
    InputComponent = nullptr;
}

namespace
{
APlayerController* LocalPlayerControllerOf(AController* Controller)
{
    // The static_cast holds because IsLocalPlayerController includes the IsA<APlayerController>
    // test of IsPlayerController.
    return Controller && Controller->IsLocalPlayerController() ? static_cast<APlayerController*>(Controller) : nullptr;
}
} // namespace

// Look input is passed on to the controller, which gathers it for UpdateRotation. With no
// controller, or one that is not a local player's, the value is dropped.
void APawn::AddControllerYawInput(float Value)
{
    if (APlayerController* Player = LocalPlayerControllerOf(Controller); Player && Value != 0.0f)
    {
        Player->AddYawInput(Value);
    }
}

void APawn::AddControllerPitchInput(float Value)
{
    if (APlayerController* Player = LocalPlayerControllerOf(Controller); Player && Value != 0.0f)
    {
        Player->AddPitchInput(Value);
    }
}

void APawn::AddControllerRollInput(float Value)
{
    if (APlayerController* Player = LocalPlayerControllerOf(Controller); Player && Value != 0.0f)
    {
        Player->AddRollInput(Value);
    }
}

void ADefaultPawn::RegisterReflection(TClassBuilder<ADefaultPawn>& Builder)
{
    Builder.Property("CollisionComponent", &ADefaultPawn::CollisionComponent, CPF_Edit);
}

ADefaultPawn::ADefaultPawn()
{
    CollisionComponent = CreateDefaultSubobject<USphereComponent>("CollisionComponent0");
    CollisionComponent->SetSphereRadius(35.0f);
    CollisionComponent->SetCollisionProfileName("Pawn");
    // Pawns are no floor for characters and no part of the navigation mesh.
    CollisionComponent->CanCharacterStepUpOn = ECB_No;
    CollisionComponent->SetCanEverAffectNavigation(false);
    SetRootComponent(CollisionComponent);
    bReplicateMovement = true;
}

void AController::RegisterReflection(TClassBuilder<AController>& Builder)
{
    Builder.Property("Pawn", &AController::Pawn, CPF_Transient);
    Builder.Property("PlayerState", &AController::PlayerState, CPF_Transient);
    Builder.Property("ControlRotation", &AController::ControlRotation, CPF_Transient);
}

AController::AController()
{
    // Controllers tick before the pawns they drive.
    PrimaryActorTick.bCanEverTick = true;
    PrimaryActorTick.bHighPriority = true;
}

// Enters the controller in the world's list, which GetPlayerControllerIterator reads.
void AController::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    if (UWorld* World = GetWorld())
    {
        World->AddController(this);
    }
}

void AController::Possess(APawn* InPawn)
{
    // A null or dying pawn changes nothing, so the current pawn is kept; UnPossess is the way to
    // let it go. Possessing the same pawn again is also a no-op and leaves the control rotation
    // alone.
    if (!IsValid(InPawn) || InPawn == Pawn)
    {
        return;
    }
    // Both old links are cut before the new one is made: first the pawn's previous controller lets
    // go, then this controller drops its own pawn. Otherwise two controllers could point at one
    // pawn.
    if (AController* Previous = InPawn->GetController())
    {
        Previous->UnPossess();
    }
    UnPossess();
    Pawn = InPawn;
    InPawn->PossessedBy(this);
    // The view starts out along the pawn's own facing. Both halves of the link are set by now, so
    // Restart can already use the controller.
    SetControlRotation(InPawn->GetActorRotation());
    InPawn->Restart();
}

void AController::UnPossess()
{
    if (Pawn)
    {
        APawn* Old = Pawn;
        // Cleared before the pawn is told, so a nested UnPossess finds nothing left to do. If the
        // pawn is no longer valid, only the pointer is dropped.
        Pawn = nullptr;
        if (IsValid(Old))
        {
            Old->UnPossessed();
        }
    }
}

bool AController::IsLocalController() const
{
    // Without a net driver every controller of the authority is local.
    return HasAuthority();
}

bool AController::IsPlayerController() const
{
    return IsA<APlayerController>();
}

bool AController::IsLocalPlayerController() const
{
    return IsPlayerController() && IsLocalController();
}

void APlayerController::RegisterReflection(TClassBuilder<APlayerController>& Builder)
{
    Builder.Property("MyHUD", &APlayerController::MyHUD, CPF_Transient);
    Builder.Property("PlayerInput", &APlayerController::PlayerInput, CPF_Transient);
    Builder.Property("InputComponent", &APlayerController::InputComponent, CPF_Transient);
    Builder.Property("InputYawScale", &APlayerController::InputYawScale, CPF_Edit);
    Builder.Property("InputPitchScale", &APlayerController::InputPitchScale, CPF_Edit);
    Builder.Property("InputRollScale", &APlayerController::InputRollScale, CPF_Edit);
    // The _Implementation bodies are registered under the plain names. CallNetFunctionByName uses
    // the same strings further down, so a renamed function must be changed in both places.
    Builder.Function("ClientSetHUD", &APlayerController::ClientSetHUD_Implementation,
                     FUNC_NetClient | FUNC_NetReliable, {"NewHUDClass"});
    Builder.Function("ClientSetRotation", &APlayerController::ClientSetRotation_Implementation,
                     FUNC_NetClient | FUNC_NetReliable, {"NewRotation", "bResetCamera"});
}

void APlayerController::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    InitInputSystem();
}

// Can be called again: an existing PlayerInput is kept, and SetupInputComponent likewise creates
// its component only when there is no valid one.
void APlayerController::InitInputSystem()
{
    if (!IsValid(PlayerInput))
    {
        PlayerInput = NewObject<UPlayerInput>(this, nullptr, FName("PlayerInput"));
    }
    SetupInputComponent();
}

void APlayerController::SetupInputComponent()
{
    if (!IsValid(InputComponent))
    {
        InputComponent = NewObject<UInputComponent>(this, nullptr, FName("PC_InputComponent0"));
        InputComponent->RegisterComponent();
    }
}

// False when the key was not taken, which includes a controller that is not local or has no
// PlayerInput yet.
bool APlayerController::InputKey(const FKey& Key, EInputEvent EventType, float AmountDepressed, bool bGamepad)
{
    return IsLocalController() && IsValid(PlayerInput) && PlayerInput->InputKey(Key, EventType, AmountDepressed, bGamepad);
}

bool APlayerController::InputAxis(const FKey& Key, float Delta, float DeltaTime, int32 NumSamples, bool bGamepad)
{
    return IsLocalController() && IsValid(PlayerInput) &&
           PlayerInput->InputAxis(Key, Delta, DeltaTime, NumSamples, bGamepad);
}

bool APlayerController::IsInputKeyDown(const FKey& Key) const
{
    return IsValid(PlayerInput) && PlayerInput->IsPressed(Key);
}

bool APlayerController::WasInputKeyJustPressed(const FKey& Key) const
{
    return IsValid(PlayerInput) && PlayerInput->WasJustPressed(Key);
}

bool APlayerController::WasInputKeyJustReleased(const FKey& Key) const
{
    return IsValid(PlayerInput) && PlayerInput->WasJustReleased(Key);
}

float APlayerController::GetInputAnalogKeyState(const FKey& Key) const
{
    return IsValid(PlayerInput) ? PlayerInput->GetRawKeyValue(Key) : 0.0f;
}

void APlayerController::FlushPressedKeys()
{
    if (IsValid(PlayerInput))
    {
        PlayerInput->FlushPressedKeys();
    }
}

// The controller's own component goes in first and the pawn's on top of it. ProcessPlayerInput
// builds the stack afresh on each run, so a change of pawn needs no bookkeeping here.
std::vector<UInputComponent*> APlayerController::BuildInputStack() const
{
    std::vector<UInputComponent*> Stack;
    if (IsValid(InputComponent))
    {
        Stack.push_back(InputComponent);
    }
    if (IsValid(Pawn) && IsValid(Pawn->InputComponent))
    {
        Stack.push_back(Pawn->InputComponent);
    }
    return Stack;
}

// Calls add up until UpdateRotation takes the sum. With a scale of 2.5, inputs of 1 and 3 turn the
// view by 10 degrees. A value that is not finite counts as zero, because a NaN would spoil the
// whole sum and then the control rotation.
void APlayerController::AddYawInput(float Value)
{
    RotationInput.Yaw += std::isfinite(Value) ? Value * InputYawScale : 0.0f;
}

void APlayerController::AddPitchInput(float Value)
{
    RotationInput.Pitch += std::isfinite(Value) ? Value * InputPitchScale : 0.0f;
}

void APlayerController::AddRollInput(float Value)
{
    RotationInput.Roll += std::isfinite(Value) ? Value * InputRollScale : 0.0f;
}

void APlayerController::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    if (IsLocalController())
    {
        PlayerTick(DeltaSeconds);
    }
}

void APlayerController::PlayerTick(float DeltaTime)
{
    // Input comes first, so look input gathered by its handlers turns the view and the pawn in the
    // same frame rather than the next.
    ProcessPlayerInput(DeltaTime);
    UpdateRotation(DeltaTime);
}

void APlayerController::ProcessPlayerInput(float DeltaTime)
{
    if (IsValid(PlayerInput))
    {
        PlayerInput->ProcessInputStack(BuildInputStack(), DeltaTime);
    }
}

void APlayerController::UpdateRotation(float DeltaTime)
{
    if (RotationInput != FRotator::ZeroRotator)
    {
        // Short of straight up or down, so the view's forward vector keeps its yaw.
        constexpr float ViewLimit = 89.9f;
        // A stored pitch of 350 normalises to -10; an input of 120 makes that 110, and the clamp
        // cuts it to 89.9. Clamping the raw 350 would throw the view to the limit even with hardly
        // any input.
        const FRotator Current = GetControlRotation();
        FRotator View;
        // The input is added to the normalised angle before the clamp, so a large flick
        // ends at the limit instead of wrapping past it.
        View.Pitch =
            FMath::Clamp(FRotator::NormalizeAxis(Current.Pitch) + RotationInput.Pitch, -ViewLimit, ViewLimit);
        // Yaw has no limit, so it is normalised after the addition and wraps: 170 plus 20 gives
        // 190, stored as -170.
        View.Yaw = FRotator::NormalizeAxis(Current.Yaw + RotationInput.Yaw);
        View.Roll = FMath::Clamp(FRotator::NormalizeAxis(Current.Roll) + RotationInput.Roll, -ViewLimit, ViewLimit);
        // Emptied once used; otherwise the same input would turn the view again next frame.
        RotationInput = FRotator::ZeroRotator;
        SetControlRotation(View);
    }
    // Every frame, not only on input: a control rotation set directly is taken too.
    if (APawn* Controlled = GetPawn(); IsValid(Controlled))
    {
        Controlled->FaceRotation(GetControlRotation(), DeltaTime);
    }
}

void APlayerController::Possess(APawn* InPawn)
{
    Super::Possess(InPawn);
    // Input is set up here for a local player only; a remote owner does it in OnRep_Controller.
    // The Pawn test makes sure the base call really left this controller holding the pawn.
    if (IsValid(InPawn) && Pawn == InPawn && IsLocalController())
    {
        InPawn->PawnClientRestart();
    }
}

APlayerController::APlayerController()
{
    // Each player's controller goes to its own client only.
    bReplicates = true;
    bOnlyRelevantToOwner = true;
}

// A local controller runs the body directly, with no trip through the net layer. Otherwise the
// call goes to the owning client by its registered name.
void APlayerController::ClientSetHUD(TSubclassOf<AHUD> NewHUDClass)
{
    if (IsLocalController())
    {
        ClientSetHUD_Implementation(NewHUDClass);
    }
    else
    {
        CallNetFunctionByName(this, "ClientSetHUD", NewHUDClass);
    }
}

void APlayerController::ClientSetRotation(const FRotator& NewRotation, bool bResetCamera)
{
    if (IsLocalController())
    {
        ClientSetRotation_Implementation(NewRotation, bResetCamera);
    }
    else
    {
        // The server keeps the rotation too: its requests and checks read it.
        SetControlRotation(NewRotation);
        CallNetFunctionByName(this, "ClientSetRotation", NewRotation, bResetCamera);
    }
}

void APlayerController::ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass)
{
    // The old HUD goes before the new class is looked at, so a null class simply removes the HUD.
    if (MyHUD)
    {
        MyHUD->Destroy();
        MyHUD = nullptr;
    }
    UWorld* World = GetWorld();
    if (!World || !NewHUDClass.Get())
    {
        return;
    }
    FActorSpawnParameters Params;
    Params.Owner = this;
    MyHUD = Cast<AHUD>(World->SpawnActor(NewHUDClass.Get(), nullptr, Params));
    if (MyHUD)
    {
        MyHUD->PlayerOwner = this;
    }
}

void APlayerController::ClientSetRotation_Implementation(FRotator NewRotation, bool)
{
    // Counts rotations applied through this call. Plain SetControlRotation calls, like those in
    // UpdateRotation, do not raise it.
    ++ClientRotationCount;
    SetControlRotation(NewRotation);
}

void APlayerStart::RegisterReflection(TClassBuilder<APlayerStart>& Builder)
{
    Builder.Property("PlayerStartTag", &APlayerStart::PlayerStartTag, CPF_Edit);
    Builder.Property("CapsuleComponent", &APlayerStart::CapsuleComponent, CPF_Edit);
}

APlayerStart::APlayerStart()
{
    CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>("CollisionCapsule");
    CapsuleComponent->SetCapsuleSize(40.0f, 92.0f);
    // The capsule only marks the room a pawn needs; without collision it does not block the pawn
    // spawned inside it.
    CapsuleComponent->SetCollisionProfileName("NoCollision");
    SetRootComponent(CapsuleComponent);
}

void AHUD::RegisterReflection(TClassBuilder<AHUD>& Builder)
{
    Builder.Property("PlayerOwner", &AHUD::PlayerOwner, CPF_Transient);
}

AHUD::AHUD()
{
    PrimaryActorTick.bCanEverTick = true;
}

// Canvas points at the caller's object and is set only while DrawHUD runs. Drawing code must not
// keep the pointer or expect it at other times.
void AHUD::PostRender(FCanvas& InCanvas)
{
    Canvas = &InCanvas;
    DrawHUD();
    Canvas = nullptr;
}

void AGameModeBase::RegisterReflection(TClassBuilder<AGameModeBase>& Builder)
{
    Builder.Property("DefaultPawnClass", &AGameModeBase::DefaultPawnClass, CPF_Edit);
    Builder.Property("PlayerControllerClass", &AGameModeBase::PlayerControllerClass, CPF_Edit);
    Builder.Property("PlayerStateClass", &AGameModeBase::PlayerStateClass, CPF_Edit);
    Builder.Property("HUDClass", &AGameModeBase::HUDClass, CPF_Edit);
    Builder.Property("GameStateClass", &AGameModeBase::GameStateClass, CPF_Edit);
}

// GameStateClass is not given a value here; as long as it is null, PostInitializeComponents spawns
// no game state.
AGameModeBase::AGameModeBase()
{
    DefaultPawnClass = ADefaultPawn::StaticClass();
    PlayerControllerClass = APlayerController::StaticClass();
    PlayerStateClass = APlayerState::StaticClass();
    HUDClass = AHUD::StaticClass();
}

void AGameModeBase::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    UWorld* World = GetWorld();
    UClass* StateClass = GameStateClass.Get();
    // A game state already in the world is kept, so a second one is not spawned beside it.
    if (!StateClass || !World || !HasAuthority() || FindGameState(World))
    {
        return;
    }
    // The game state replicates; clients receive the server's.
    FActorSpawnParameters Params;
    Params.Owner = this;
    World->SpawnActor(StateClass, nullptr, Params);
}

void AGameModeBase::InitGame(const FString&, const FString&, FString&)
{
}

// Spawning and PostLogin in one step. If the spawn fails, the result is null and OutError says
// why.
APlayerController* AGameModeBase::SpawnLocalPlayer(FString& OutError)
{
    APlayerController* Controller = SpawnPlayerController(true, OutError);
    if (Controller)
    {
        PostLogin(Controller);
    }
    return Controller;
}

// Stops short of PostLogin, which the caller has to run afterwards: until then the player is not
// counted and has no HUD or pawn.
APlayerController* AGameModeBase::Login(FString& OutError)
{
    return SpawnPlayerController(false, OutError);
}

APlayerController* AGameModeBase::SpawnPlayerController(bool bLocal, FString& OutError)
{
    UWorld* World = GetWorld();
    UClass* ControllerClass = PlayerControllerClass.Get() ? PlayerControllerClass.Get() : APlayerController::StaticClass();
    APlayerController* Controller = World ? World->SpawnActor<APlayerController>(ControllerClass, FTransform()) : nullptr;
    if (!Controller)
    {
        OutError = "cannot spawn the player controller";
        return nullptr;
    }
    // Set only after SpawnActor has returned, so code that runs during the spawn cannot rely on
    // it.
    Controller->bIsLocalPlayer = bLocal;
    if (UClass* StateClass = PlayerStateClass.Get())
    {
        FActorSpawnParameters Params;
        Params.Owner = Controller;
        // The state is optional: with a null class the controller simply has none. The controller
        // becomes its owner, which is how APlayerState::GetPawn finds its way back.
        Controller->PlayerState = Cast<APlayerState>(World->SpawnActor(StateClass, nullptr, Params));
        if (Controller->PlayerState)
        {
            Controller->PlayerState->PlayerId = NextPlayerId;
            Controller->PlayerState->PlayerName = "Player" + std::to_string(NextPlayerId);
        }
    }
    // Advances even when no state was made, so two controllers do not share a number. A failed
    // controller spawn returns earlier and uses none up.
    ++NextPlayerId;
    return Controller;
}

void AGameModeBase::PostLogin(APlayerController* NewPlayer)
{
    if (!IsValid(NewPlayer))
    {
        return;
    }
    Players.emplace_back(NewPlayer);
    // A dedicated server has no HUD of its own; a remote player's goes to its client.
    if (!NewPlayer->IsLocalController() || GetNetMode() != NM_DedicatedServer)
    {
        NewPlayer->ClientSetHUD(HUDClass);
    }
    RestartPlayer(NewPlayer);
}

void AGameModeBase::Logout(AController* Exiting)
{
    // Expired weak entries are swept out together with the leaving player, and a controller that
    // is not in the list does no harm.
    std::erase_if(Players, [Exiting](const TWeakObjectPtr<APlayerController>& Entry)
                  { return !Entry.IsValid() || Entry.Get() == Exiting; });
}

int32 AGameModeBase::GetNumPlayers() const
{
    int32 Count = 0;
    for (const TWeakObjectPtr<APlayerController>& Entry : Players)
    {
        // A player on the way out stops counting at once, even if Logout has not yet removed the
        // entry.
        Count += (Entry.IsValid() && !Entry->IsPendingKillPending()) ? 1 : 0;
    }
    return Count;
}

void AGameModeBase::RestartPlayer(AController* NewPlayer)
{
    if (!IsValid(NewPlayer))
    {
        return;
    }
    RestartPlayerAtPlayerStart(NewPlayer, FindPlayerStart(NewPlayer));
}

void AGameModeBase::RestartPlayerAtPlayerStart(AController* NewPlayer, AActor* StartSpot)
{
    // Without a player start the player begins at the origin.
    FTransform Transform;
    if (StartSpot)
    {
        // Only the yaw is taken: a start spot rotated to pitch 20, yaw 90 gives a pawn that stands
        // upright and faces 90.
        const FRotator Yaw(0.0f, StartSpot->GetActorRotation().Yaw, 0.0f);
        Transform = FTransform(Yaw, StartSpot->GetActorLocation());
    }
    RestartPlayerAtTransform(NewPlayer, Transform);
}

void AGameModeBase::RestartPlayerAtTransform(AController* NewPlayer, const FTransform& SpawnTransform)
{
    if (!IsValid(NewPlayer))
    {
        return;
    }
    APawn* Pawn = NewPlayer->GetPawn();
    if (!IsValid(Pawn))
    {
        Pawn = SpawnDefaultPawnAtTransform(NewPlayer, SpawnTransform);
    }
    else
    {
        // A player who still has a pawn keeps it and is moved to the spot, so a restart does not
        // leave a second pawn behind.
        Pawn->TeleportTo(SpawnTransform.GetLocation(), SpawnTransform.Rotator());
    }
    if (!Pawn)
    {
        return;
    }
    // Returns at once when the pawn was only teleported, as it is already possessed. The view is
    // therefore set separately in the next call.
    NewPlayer->Possess(Pawn);
    FinishRestartPlayer(NewPlayer, SpawnTransform.Rotator());
}

void AGameModeBase::FinishRestartPlayer(AController* NewPlayer, const FRotator& StartRotation)
{
    // Replaces the rotation Possess took from the pawn and levels the view. ClientSetRotation then
    // brings the same value to a remote player's client.
    NewPlayer->SetControlRotation(FRotator(0.0f, StartRotation.Yaw, 0.0f));
    if (APlayerController* Player = Cast<APlayerController>(NewPlayer))
    {
        Player->ClientSetRotation(NewPlayer->GetControlRotation(), true);
    }
}

// The first start with a matching tag wins. A name that matches none is no error: the search falls
// back to ChoosePlayerStart.
AActor* AGameModeBase::FindPlayerStart(AController* Player, const FString& IncomingName)
{
    if (!IncomingName.empty())
    {
        const FName Tag(IncomingName);
        for (TActorIterator<APlayerStart> It(GetWorld()); It; ++It)
        {
            if (It->PlayerStartTag == Tag)
            {
                return *It;
            }
        }
    }
    return ChoosePlayerStart(Player);
}

// Takes the first start the iterator meets, whoever asks, so several players can get the same one.
// Null when the world has none.
AActor* AGameModeBase::ChoosePlayerStart(AController*)
{
    TActorIterator<APlayerStart> It(GetWorld());
    return It ? *It : nullptr;
}

// The place to choose a pawn by controller. A null class means the player gets no pawn, and
// RestartPlayerAtTransform stops there.
UClass* AGameModeBase::GetDefaultPawnClassForController(AController*)
{
    return DefaultPawnClass.Get();
}

APawn* AGameModeBase::SpawnDefaultPawnAtTransform(AController* NewPlayer, const FTransform& SpawnTransform)
{
    UClass* PawnClass = GetDefaultPawnClassForController(NewPlayer);
    UWorld* World = GetWorld();
    if (!PawnClass || !World)
    {
        return nullptr;
    }
    FActorSpawnParameters Params;
    // A blocked spot shifts the pawn if it can but does not stop the spawn, so players sharing one
    // start still get a pawn each.
    Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn;
    // Null if the spawn fails or the class is not a pawn.
    return Cast<APawn>(World->SpawnActor(PawnClass, &SpawnTransform, Params));
}

// Calling StaticClass is the whole point, and the results are ignored. The list also covers the
// input, movement, character and camera classes, whose code lies outside this group of actors.
void RegisterEngineGameClasses()
{
    for (UClass* (*Get)() : {&USubsystem::StaticClass, &UGameInstanceSubsystem::StaticClass,
                             &UGameInstance::StaticClass, &AInfo::StaticClass, &APlayerState::StaticClass,
                             &APawn::StaticClass, &ADefaultPawn::StaticClass, &AController::StaticClass,
                             &APlayerController::StaticClass, &APlayerStart::StaticClass, &AHUD::StaticClass,
                             &AGameModeBase::StaticClass, &UInputComponent::StaticClass,
                             &UPlayerInput::StaticClass, &UMovementComponent::StaticClass,
                             &UPawnMovementComponent::StaticClass, &UCharacterMovementComponent::StaticClass,
                             &ACharacter::StaticClass, &UCameraComponent::StaticClass, &ACameraActor::StaticClass,
                             &USpringArmComponent::StaticClass})
    {
        Get();
    }
}
