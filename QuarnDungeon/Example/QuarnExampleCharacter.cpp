/*
 * Moves a walking or running pawn with a trailing camera and a lantern, and lets its player change
 * the dungeon around it. Tick sets the speed and animates footsteps, body and lantern; for the
 * local player it also polls the movement keys, picks the focus actor and eases the overview
 * camera. Key presses that touch the shared world go out as named network calls, whose
 * _Implementation bodies check the request and act on the dungeon, the wisps or the target.
 * FlashAge ties the flash together: the multicast zeroes it, the lantern's flare fades with it,
 * and both flash limits read it. BeginPlay has to come before Tick, because it records the
 * intensity that the flicker scales.
 */
#include "Example/QuarnExampleCharacter.h"

#include "Core/MathUtility.h"
#include "Game/Camera.h"
#include "Game/GameplayStatics.h"
#include "Game/InputComponent.h"
#include "Net/NetDriver.h"
#include "Object/Function.h"
#include "Props/QuarnInteractable.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "Props/QuarnWisp.h"
#include "World/Audio.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLayoutReflection.h"
#include "World/QuarnLibrary.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

QUARN_DEFINE_STRUCT(FQuarnExampleLayout)
{
    Builder.Property("Name", &FQuarnExampleLayout::Name);
    Builder.Property("Mode", &FQuarnExampleLayout::Mode);
    Builder.Property("Style", &FQuarnExampleLayout::Style);
    Builder.Property("RoomSet", &FQuarnExampleLayout::RoomSet);
}

QUARN_IMPLEMENT_CLASS(AQuarnExampleCharacter, "QuarnDungeon");

namespace
{
// The example HUD is found by path so that the character does not depend on it.
const FString ExampleHudClassPath = "/Script/QuarnDungeon.QuarnExampleHUD";
} // namespace

// The strings are what the rest of the code calls by: the network wrappers send these names and
// BeginPlay binds HandleGenerated by name. A server request or the multicast is bound to its
// _Implementation body, so a renamed function has to change here and at its caller together.
void AQuarnExampleCharacter::RegisterReflection(TClassBuilder<AQuarnExampleCharacter>& B)
{
    // Components: made here and only set up by content.
    B.Property("CameraArm", &AQuarnExampleCharacter::CameraArm, CPF_Edit);
    B.Property("Camera", &AQuarnExampleCharacter::Camera, CPF_Edit);
    B.Property("Body", &AQuarnExampleCharacter::Body, CPF_Edit);
    B.Property("Lantern", &AQuarnExampleCharacter::Lantern, CPF_Edit);
    // Set on instances and defaults, read-only to scripts.
    B.Property("Themes", &AQuarnExampleCharacter::Themes, CPF_Edit);
    B.Property("Layouts", &AQuarnExampleCharacter::Layouts, CPF_Edit);
    B.Property("FlashSound", &AQuarnExampleCharacter::FlashSound, CPF_Edit);
    B.Property("RerollSound", &AQuarnExampleCharacter::RerollSound, CPF_Edit);
    B.Property("WalkSpeed", &AQuarnExampleCharacter::WalkSpeed, CPF_Edit);
    B.Property("RunSpeed", &AQuarnExampleCharacter::RunSpeed, CPF_Edit);
    B.Property("bBodyBob", &AQuarnExampleCharacter::bBodyBob, CPF_Edit);
    B.Property("FootstepStride", &AQuarnExampleCharacter::FootstepStride, CPF_Edit);
    // Read by the HUD and the harness; never edited.
    B.Property("FocusActor", &AQuarnExampleCharacter::FocusActor, CPF_Transient);
    B.Property("FocusPrompt", &AQuarnExampleCharacter::FocusPrompt, CPF_Transient);
    B.Property("bOverview", &AQuarnExampleCharacter::bOverview, CPF_Transient);
    B.Property("FlashAge", &AQuarnExampleCharacter::FlashAge, CPF_Transient);
    B.Property("bRunning", &AQuarnExampleCharacter::bRunning, CPF_Replicated);

    constexpr uint32 Pure = FUNC_Callable | FUNC_Pure;
    constexpr uint32 ServerRequest = FUNC_NetServer | FUNC_NetReliable;
    B.Function("GetDungeon", &AQuarnExampleCharacter::GetDungeon, Pure);
    B.Function("GetLayoutIndex", &AQuarnExampleCharacter::GetLayoutIndex, Pure);
    B.Function("GetThemeIndex", &AQuarnExampleCharacter::GetThemeIndex, Pure);
    B.Function("HandleGenerated", &AQuarnExampleCharacter::HandleGenerated, FUNC_None, {"Dungeon", "bSuccess"});
    // The multicast carries no reliable flag, unlike the server requests below.
    B.Function("MulticastFlash", &AQuarnExampleCharacter::MulticastFlash_Implementation, FUNC_NetMulticast);
    B.Function("ServerCycleFloors", &AQuarnExampleCharacter::ServerCycleFloors_Implementation, ServerRequest);
    B.Function("ServerCycleLayout", &AQuarnExampleCharacter::ServerCycleLayout_Implementation, ServerRequest);
    B.Function("ServerCycleTheme", &AQuarnExampleCharacter::ServerCycleTheme_Implementation, ServerRequest);
    B.Function("ServerFlash", &AQuarnExampleCharacter::ServerFlash_Implementation, ServerRequest);
    B.Function("ServerReroll", &AQuarnExampleCharacter::ServerReroll_Implementation, ServerRequest);
    B.Function("ServerInteract", &AQuarnExampleCharacter::ServerInteract_Implementation, ServerRequest,
               {"Target"});
    B.Function("ServerSetRunning", &AQuarnExampleCharacter::ServerSetRunning_Implementation, ServerRequest,
               {"bRun"});
}

AQuarnExampleCharacter::AQuarnExampleCharacter()
{
    PrimaryActorTick.bCanEverTick = true;
    PrimaryActorTick.bStartWithTickEnabled = true;

    GetCapsuleComponent()->InitCapsuleSize(38.0f, 92.0f);

    // The body turns toward where it walks; the camera follows the controller.
    bUseControllerRotationYaw = false;
    UCharacterMovementComponent* Movement = GetCharacterMovement();
    Movement->bOrientRotationToMovement = true;
    Movement->RotationRate = FRotator(0.0f, 600.0f, 0.0f);
    Movement->MaxWalkSpeed = WalkSpeed;
    Movement->JumpZVelocity = 520.0f;
    Movement->AirControl = 0.35f;
    Movement->MaxStepHeight = 50.0f;
    Movement->SetWalkableFloorAngle(50.0f);

    CameraArm = CreateDefaultSubobject<USpringArmComponent>("CameraArm");
    CameraArm->SetupAttachment(GetCapsuleComponent());
    CameraArm->SetRelativeLocation(FVector(0.0f, 0.0f, 70.0f));
    CameraArm->TargetArmLength = NormalArmLength;
    CameraArm->SocketOffset = FVector(0.0f, 40.0f, 60.0f);
    CameraArm->bUsePawnControlRotation = true;
    CameraArm->bEnableCameraLag = true;
    CameraArm->CameraLagSpeed = 12.0f;
    CameraArm->ProbeSize = 16.0f;

    Camera = CreateDefaultSubobject<UCameraComponent>("Camera");
    Camera->SetupAttachment(CameraArm, USpringArmComponent::SocketName);
    Camera->FieldOfView = 80.0f;

    Body = CreateDefaultSubobject<UStaticMeshComponent>("Body");
    Body->SetupAttachment(GetCapsuleComponent());
    // The capsule's half height is 92, so this puts the mesh's origin at the capsule's bottom.
    // Tick rewrites the same offset while bobbing, so the two values have to change together.
    Body->SetRelativeLocation(FVector(0.0f, 0.0f, -92.0f));
    Body->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Body->SetCanEverAffectNavigation(false);

    // The only shadow-casting light of the game.
    Lantern = CreateDefaultSubobject<UPointLightComponent>("Lantern");
    // Hanging from the body rather than the capsule, the lantern turns and bobs with the mesh. Its
    // height of 92 cancels the body's -92, which leaves it level with the capsule's centre at
    // rest.
    Lantern->SetupAttachment(Body);
    Lantern->SetRelativeLocation(FVector(30.0f, -25.0f, 92.0f));
    Lantern->SetAttenuationRadius(1700.0f);
    Lantern->SetIntensity(6500.0f);
    Lantern->SetLightColor(FLinearColor(1.0f, 0.72f, 0.42f, 1.0f), true);
    Lantern->SourceRadius = 6.0f;
    Lantern->SetCastShadows(true);
}

// --- Queries. ---

AQuarnDungeon* AQuarnExampleCharacter::GetDungeon() const
{
    return UQuarnLibrary::GetDungeon(const_cast<AQuarnExampleCharacter*>(this));
}

// The index is worked out from the dungeon's live settings instead of being stored, so it stays
// right when something else changes them. The first matching preset wins; -1 means no dungeon, no
// presets or no match.
int32 AQuarnExampleCharacter::GetLayoutIndex() const
{
    const AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon || Layouts.empty())
    {
        return -1;
    }
    const FQuarnSettings& Settings = Dungeon->Settings;
    for (std::size_t I = 0; I < Layouts.size(); ++I)
    {
        const FQuarnExampleLayout& Preset = Layouts[I];
        if (Preset.Mode != Settings.Mode)
        {
            continue;
        }
        // Template layouts differ by their room set; the style only shapes kit layouts.
        const bool bMatches = Preset.Mode == EQuarnMode::RoomTemplates ? Preset.RoomSet == Settings.RoomSet
                                                                        : Preset.Style == Settings.Style;
        if (bMatches)
        {
            return static_cast<int32>(I);
        }
    }
    return -1;
}

// Themes are compared by pointer. As with the layouts, -1 stands for no dungeon, an empty list or
// a theme that is not in the list.
int32 AQuarnExampleCharacter::GetThemeIndex() const
{
    const AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon || Themes.empty())
    {
        return -1;
    }
    for (std::size_t I = 0; I < Themes.size(); ++I)
    {
        if (Themes[I] == Dungeon->Theme)
        {
            return static_cast<int32>(I);
        }
    }
    return -1;
}

int32 AQuarnExampleCharacter::GetPawnFloor(const AQuarnDungeon& Dungeon) const
{
    // The feet rather than the capsule's centre decide the floor.
    const FVector Location = GetRootComponent() ? GetActorLocation() : FVector::ZeroVector;
    int32 X = 0;
    int32 Y = 0;
    int32 Floor = 0;
    // The probe point is 90 below the actor, 2 above the bottom of the 92 half-height capsule, so
    // a standing pawn is looked up just inside the cell it stands in and not on its boundary.
    Dungeon.WorldToCell(Location - FVector(0.0f, 0.0f, 90.0f), X, Y, Floor);
    // A negative floor becomes 0, so the result is never negative and -1 stays free to mean that
    // no floor is cut away.
    return Floor < 0 ? 0 : Floor;
}

// --- Life. ---

void AQuarnExampleCharacter::BeginPlay()
{
    Super::BeginPlay();
    // Taken once, before the first Tick overwrites the light's intensity. Reading the light again
    // each frame would multiply the flicker into itself.
    LanternBaseIntensity = Lantern ? Lantern->Intensity : 0.0f;
    if (UCharacterMovementComponent* Movement = GetCharacterMovement())
    {
        // WalkSpeed can be edited on instances and defaults after the constructor copied it, so it
        // is copied again here.
        Movement->MaxWalkSpeed = WalkSpeed;
    }
    // Bound once, to the dungeon there is now.
    if (AQuarnDungeon* Dungeon = GetDungeon())
    {
        // The handler is given by name, so this string has to match the entry in
        // RegisterReflection.
        Dungeon->OnDungeonGenerated.AddDynamic(this, "HandleGenerated");
    }
}

void AQuarnExampleCharacter::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    // The age grows on every copy of the character that ticks, local or not, because the server's
    // flash limit and the lantern's flare both read it.
    FlashAge += DeltaSeconds;
    UCharacterMovementComponent* Movement = GetCharacterMovement();
    if (Movement)
    {
        // The speed is derived from bRunning each frame on whichever machine ticks the character:
        // the owner sets the flag itself, the server gets it by request, and other clients by
        // replication.
        Movement->MaxWalkSpeed = bRunning ? RunSpeed : WalkSpeed;
    }

    if (IsLocallyControlled())
    {
        // Movement keys are polled rather than bound, so opposite keys cancel and a
        // key and its twin (W and Up) count once.
        if (const APlayerController* Player = GetController<APlayerController>())
        {
            const auto Held = [Player](const FKey& A, const FKey& B)
            { return Player->IsInputKeyDown(A) || Player->IsInputKeyDown(B) ? 1.0f : 0.0f; };
            const float Forward = Held(EKeys::W, EKeys::Up) - Held(EKeys::S, EKeys::Down);
            const float Right = Held(EKeys::D, EKeys::Right) - Held(EKeys::A, EKeys::Left);
            MoveForward(Forward);
            MoveRight(Right);
        }
        // Refreshed each frame before the HUD or a key press needs it, so the focus follows both
        // the body and the camera.
        UpdateFocus();
        if (CameraArm)
        {
            CameraArm->TargetArmLength =
                FMath::FInterpTo(CameraArm->TargetArmLength, bOverview ? OverviewArmLength : NormalArmLength,
                                 DeltaSeconds, 5.0f);
            // The overview camera looks through walls and ceilings.
            CameraArm->bDoCollisionTest = !bOverview;
        }
        if (bOverview)
        {
            AQuarnDungeon* Dungeon = GetDungeon();
            if (Dungeon && Dungeon->IsBuilt())
            {
                const int32 Floor = GetPawnFloor(*Dungeon);
                // The cut-away is applied again only when the pawn has changed floors, not each
                // frame; ShowOverviewFloor records the floor that this test compares with.
                if (Floor != OverviewFloor)
                {
                    ShowOverviewFloor(*Dungeon, Floor);
                }
            }
            if (AController* Owner = GetController())
            {
                FRotator Rotation = Owner->GetControlRotation();
                // The pitch is first brought into the range around zero, 350 becoming -10, because
                // FInterpTo works on plain numbers and would not know the short way round. The yaw
                // is left to the player.
                Rotation.Pitch =
                    FMath::FInterpTo(FRotator::NormalizeAxis(Rotation.Pitch), OverviewPitch, DeltaSeconds, 4.0f);
                Owner->SetControlRotation(Rotation);
            }
        }
    }

    UpdateFootsteps(DeltaSeconds);

    // The phase advances with the distance covered rather than with time, so the bob keeps pace
    // with the speed and halts when the pawn does. The absolute sine repeats every pi, which makes
    // one bounce about 188 units long.
    BobPhase += GetVelocity().Size2D() * DeltaSeconds / 60.0f;
    if (bBodyBob && Body)
    {
        const bool bOnGround = Movement && Movement->IsMovingOnGround();
        const float Offset = bOnGround ? 3.0f * std::fabs(std::sin(BobPhase)) : 0.0f;
        // The offset runs from 0 to 3 and is only added upwards, so the mesh never sinks below its
        // resting place. In the air it is 0.
        Body->SetRelativeLocation(FVector(0.0f, 0.0f, Offset - 92.0f));
    }

    if (Lantern)
    {
        // A 3 percent flicker around the base; a flash multiplies it by about 5.8 and
        // falls back linearly over 0.6 s.
        const float Flare = FMath::Clamp(1.0f - FlashAge / 0.6f, 0.0f, 1.0f);
        const UWorld* World = GetWorld();
        const float Time = World ? static_cast<float>(World->GetTimeSeconds()) : 0.0f;
        const float Wave = std::sin(Time * 11.0f);
        // At rest the factor swings between 0.94 and 1. At the peak of a flash the wave adds to
        // both parts, giving 5.64 at its lowest, 5.82 in the middle and 6 at its highest.
        Lantern->SetIntensity(LanternBaseIntensity * (0.97f + 0.03f * Wave + Flare * (4.85f + 0.15f * Wave)));
    }
}

// --- Input. ---

void AQuarnExampleCharacter::SetupPlayerInputComponent(UInputComponent* Input)
{
    Super::SetupPlayerInputComponent(Input);
    using Self = AQuarnExampleCharacter;
    Input->BindAxisKey(EKeys::MouseX, this, &Self::Turn);
    Input->BindAxisKey(EKeys::MouseY, this, &Self::LookUp);
    // The stick is bound here while the movement keys are not, because Tick already polls them;
    // binding W or S as well would add their input twice.
    Input->BindAxisKey(EKeys::Gamepad_LeftY, this, &Self::MoveForward);
    Input->BindAxisKey(EKeys::Gamepad_LeftX, this, &Self::MoveRight);
    Input->BindAxisKey(EKeys::Gamepad_RightX, this, &Self::Turn);
    Input->BindKey(EKeys::SpaceBar, IE_Pressed, this, &ACharacter::Jump);
    Input->BindKey(EKeys::SpaceBar, IE_Released, this, &ACharacter::StopJumping);
    Input->BindKey(EKeys::Gamepad_FaceButton_Bottom, IE_Pressed, this, &ACharacter::Jump);
    Input->BindKey(EKeys::LeftShift, IE_Pressed, this, &Self::InputRunPressed);
    Input->BindKey(EKeys::LeftShift, IE_Released, this, &Self::InputRunReleased);
    Input->BindKey(EKeys::E, IE_Pressed, this, &Self::InputInteract);
    Input->BindKey(EKeys::Gamepad_FaceButton_Left, IE_Pressed, this, &Self::InputInteract);
    Input->BindKey(EKeys::R, IE_Pressed, this, &Self::InputReroll);
    Input->BindKey(EKeys::T, IE_Pressed, this, &Self::InputCycleTheme);
    Input->BindKey(EKeys::G, IE_Pressed, this, &Self::InputCycleLayout);
    Input->BindKey(EKeys::N, IE_Pressed, this, &Self::HandleCycleFloorsAction);
    Input->BindKey(EKeys::F, IE_Pressed, this, &Self::HandleFlashAction);
    Input->BindKey(EKeys::LeftMouseButton, IE_Pressed, this, &Self::HandleFlashAction);
    Input->BindKey(EKeys::Gamepad_RightTrigger, IE_Pressed, this, &Self::HandleFlashAction);
    Input->BindKey(EKeys::Tab, IE_Pressed, this, &Self::InputToggleOverview);
    Input->BindKey(EKeys::M, IE_Pressed, this, &Self::InputToggleMap);
    Input->BindKey(EKeys::H, IE_Pressed, this, &Self::InputToggleControls);
}

namespace
{
// Along the control rotation's yaw only (looking up or down never slows a walk):
// forward, or to the right.
FVector ControlYawAxis(const AController& Controller, bool bRight)
{
    const FRotator Yaw(0.0f, Controller.GetControlRotation().Yaw, 0.0f);
    FVector Forward;
    FVector Right;
    FVector Up;
    Yaw.GetAxes(Forward, Right, Up);
    return bRight ? Right : Forward;
}
} // namespace

void AQuarnExampleCharacter::MoveForward(float Value)
{
    // Tick calls this each frame with 0 while no key is held, so the zero case leaves before any
    // axis is computed. Without a controller there is no yaw to walk along.
    if (!GetController() || Value == 0.0f)
    {
        return;
    }
    AddMovementInput(ControlYawAxis(*GetController(), false), Value);
}

void AQuarnExampleCharacter::MoveRight(float Value)
{
    if (!GetController() || Value == 0.0f)
    {
        return;
    }
    AddMovementInput(ControlYawAxis(*GetController(), true), Value);
}

void AQuarnExampleCharacter::Turn(float Value)
{
    AddControllerYawInput(Value);
}

void AQuarnExampleCharacter::LookUp(float Value)
{
    // With the controller's negative pitch scale, the mouse moving up looks up.
    AddControllerPitchInput(-Value);
}

void AQuarnExampleCharacter::InputRunPressed()
{
    // Locally first, so the owner's speed follows at once.
    bRunning = true;
    ServerSetRunning(true);
}

void AQuarnExampleCharacter::InputRunReleased()
{
    bRunning = false;
    ServerSetRunning(false);
}

void AQuarnExampleCharacter::InputInteract()
{
    // The focus was chosen on this machine by UpdateFocus; the server checks the target's type and
    // reach again before it acts.
    if (FocusActor)
    {
        ServerInteract(FocusActor);
    }
}

void AQuarnExampleCharacter::InputReroll()
{
    ServerReroll();
}

void AQuarnExampleCharacter::InputCycleTheme()
{
    ServerCycleTheme();
}

void AQuarnExampleCharacter::InputCycleLayout()
{
    ServerCycleLayout();
}

void AQuarnExampleCharacter::HandleCycleFloorsAction()
{
    ServerCycleFloors();
}

void AQuarnExampleCharacter::HandleFlashAction()
{
    // The server refuses younger flashes too; asking only past this age keeps the
    // requests from piling up.
    if (FlashAge > FlashRequestAge)
    {
        ServerFlash();
    }
}

void AQuarnExampleCharacter::InputToggleOverview()
{
    // The flag flips before the dungeon is looked up, so the camera changes even without one. It
    // also has to be set before ShowOverviewFloor, which passes it on to the dungeon.
    bOverview = !bOverview;
    AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon)
    {
        return;
    }
    // Not waiting for the build: the cut-away applies to whatever is there now.
    ShowOverviewFloor(*Dungeon, bOverview ? GetPawnFloor(*Dungeon) : -1);
}

// Keeps OverviewFloor equal to the floor last given to SetCutaway. Calling SetCutaway from
// elsewhere would leave Tick comparing against a stale floor.
void AQuarnExampleCharacter::ShowOverviewFloor(AQuarnDungeon& Dungeon, int32 Floor)
{
    OverviewFloor = Floor;
    Dungeon.SetCutaway(bOverview, Floor);
}

void AQuarnExampleCharacter::InputToggleMap()
{
    CallExampleHudToggle("ToggleMap");
}

void AQuarnExampleCharacter::InputToggleControls()
{
    CallExampleHudToggle("ToggleControls");
}

void AQuarnExampleCharacter::CallExampleHudToggle(const FName& ToggleName)
{
    const APlayerController* Player = GetController<APlayerController>();
    AHUD* Hud = Player ? Player->GetHUD() : nullptr;
    const UClass* ExampleHud = FindNativeClass(ExampleHudClassPath);
    // Any other HUD class, or none, makes the key do nothing; the class is checked first because
    // the toggle is then called purely by name.
    if (!Hud || !ExampleHud || !Hud->IsA(ExampleHud))
    {
        return;
    }
    CallFunctionByName(Hud, ToggleName);
}

// --- Network requests. ---

void AQuarnExampleCharacter::ServerSetRunning(bool bRun)
{
    // This wrapper and the ones below only send the call. The work is done by the _Implementation
    // body registered under the same name, so callers use the wrapper and leave that body to the
    // network layer.
    CallNetFunctionByName(this, "ServerSetRunning", bRun);
}

void AQuarnExampleCharacter::MulticastFlash()
{
    // Sent by ServerFlash_Implementation once its age check has passed, so that the flare and the
    // sound start on the server and on the clients alike.
    CallNetFunctionByName(this, "MulticastFlash");
}

void AQuarnExampleCharacter::ServerFlash()
{
    CallNetFunctionByName(this, "ServerFlash");
}

void AQuarnExampleCharacter::ServerCycleFloors()
{
    CallNetFunctionByName(this, "ServerCycleFloors");
}

void AQuarnExampleCharacter::ServerCycleLayout()
{
    CallNetFunctionByName(this, "ServerCycleLayout");
}

void AQuarnExampleCharacter::ServerCycleTheme()
{
    CallNetFunctionByName(this, "ServerCycleTheme");
}

void AQuarnExampleCharacter::ServerReroll()
{
    CallNetFunctionByName(this, "ServerReroll");
}

void AQuarnExampleCharacter::ServerInteract(AActor* Target)
{
    CallNetFunctionByName(this, "ServerInteract", Target);
}

void AQuarnExampleCharacter::ServerSetRunning_Implementation(bool bRun)
{
    // The server's copy sets the speed it simulates with and is the one that replicates to the
    // other clients.
    bRunning = bRun;
}

void AQuarnExampleCharacter::MulticastFlash_Implementation()
{
    // Restarts the lantern's flare in Tick and, at the same time, the waiting time that both
    // HandleFlashAction and ServerFlash_Implementation measure. It happens whether or not a sound
    // is set.
    FlashAge = 0.0f;
    if (FlashSound)
    {
        UGameplayStatics::PlaySoundAtLocation(this, FlashSound, LocationOrZero(), FRotator::ZeroRotator, 1.0f, 1.0f,
                                              0.0f);
    }
}

void AQuarnExampleCharacter::ServerFlash_Implementation()
{
    // The client asks only past 1.2 s; the server's own, slightly looser check keeps
    // a flood of requests from flashing every frame.
    if (FlashAge < FlashMinAge)
    {
        return;
    }
    // The multicast runs on the server as well and zeroes its FlashAge, which is what makes the
    // check above refuse the next request until FlashMinAge has passed.
    MulticastFlash();

    const FVector Origin = LocationOrZero();
    const FVector Forward = GetRootComponent() ? GetRootComponent()->GetForwardVector() : FVector(1.0f, 0.0f, 0.0f);
    for (TActorIterator<AQuarnWisp> It(GetWorld()); It; ++It)
    {
        AQuarnWisp* Wisp = *It;
        const FVector Delta = Wisp->GetActorLocation() - Origin;
        // The range is measured in three dimensions, height included, while the facing below uses
        // the horizontal direction alone.
        if (Delta.Size() >= FlashRange)
        {
            continue;
        }
        // The lantern shines ahead; a wisp straight above or below is not lit.
        const FVector Direction = Delta.GetSafeNormal2D();
        // Both vectors have unit length, so the dot product is the cosine of the angle between
        // them, and a larger FlashFacing means a narrower beam. A wisp already dispelled is left
        // alone.
        if (Forward.Dot(Direction) > FlashFacing && Wisp->HasAuthority() && !Wisp->IsDispelled())
        {
            Wisp->Dispel();
        }
    }
}

void AQuarnExampleCharacter::ServerCycleFloors_Implementation()
{
    AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon)
    {
        return;
    }
    // 1 -> 2 -> 3 -> 1; anything out of range re-enters the cycle (a floored remainder,
    // so a broken negative count still lands on 1 to 3).
    const int32 Floors = Dungeon->Settings.Floors;
    // The remainder in C++ takes the sign of the count, hence the added 3. A count of 3 gives 0
    // and then 1; 5 gives 2 and then 3; -1 gives -1, then 2, then 3.
    Dungeon->Settings.Floors = (Floors % 3 + 3) % 3 + 1;
    Dungeon->Generate();
}

void AQuarnExampleCharacter::ServerCycleLayout_Implementation()
{
    AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon || Layouts.empty())
    {
        return;
    }
    // No match gives -1, so the first preset.
    const std::size_t Next = static_cast<std::size_t>(GetLayoutIndex() + 1) % Layouts.size();
    const FQuarnExampleLayout& Preset = Layouts[Next];
    Dungeon->Settings.Mode = Preset.Mode;
    Dungeon->Settings.Style = Preset.Style;
    // A preset without a room set keeps the dungeon's current one instead of clearing it.
    if (Preset.RoomSet)
    {
        Dungeon->Settings.RoomSet = Preset.RoomSet;
    }
    // Seed and seed text stay: the same seed laid out in the new style.
    Dungeon->Generate();
}

void AQuarnExampleCharacter::ServerCycleTheme_Implementation()
{
    AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon || Themes.empty())
    {
        return;
    }
    // A theme outside the list has index -1 and so leads to the first theme; the last one wraps
    // round to the first.
    const std::size_t Next = static_cast<std::size_t>(GetThemeIndex() + 1) % Themes.size();
    Dungeon->SetTheme(Themes[Next], true);
}

void AQuarnExampleCharacter::ServerReroll_Implementation()
{
    if (AQuarnDungeon* Dungeon = GetDungeon())
    {
        Dungeon->Reroll();
    }
}

void AQuarnExampleCharacter::ServerInteract_Implementation(AActor* Target)
{
    // The target may have been destroyed while the request was on its way, so its validity is
    // tested before its class is read.
    if (!IsValid(Target) || !Target->GetClass()->ImplementsInterface(UQuarnInteractable::StaticClass()))
    {
        return;
    }
    // Only the reach is checked here, not the facing of the focus search: what the
    // player saw as the focus a moment ago may be behind the body by now.
    const FVector TargetLocation = Target->GetRootComponent() ? Target->GetActorLocation() : FVector::ZeroVector;
    // This is the full distance, whereas UpdateFocus limits the horizontal distance and the height
    // separately. When changing FocusRadius or FocusHeight, check InteractRange too, or a target
    // that shows a prompt may be refused here.
    if (FVector::Dist(LocationOrZero(), TargetLocation) >= InteractRange)
    {
        return;
    }
    IQuarnInteractable::Execute_Interact(Target, this);
}

void AQuarnExampleCharacter::HandleGenerated(AQuarnDungeon* Dungeon, bool bSuccess)
{
    (void)Dungeon;
    (void)bSuccess;
    // The dungeon generated at map start stays silent.
    const UWorld* World = GetWorld();
    // Only the machine that controls this character plays the sound, and without a position, so
    // other players do not hear it from this pawn.
    if (IsLocallyControlled() && RerollSound && World && World->GetTimeSeconds() > 2.0)
    {
        UGameplayStatics::PlaySound2D(this, RerollSound, 1.0f, 1.0f, 0.0f);
    }
}

void AQuarnExampleCharacter::UpdateFocus()
{
    // Cleared before anything can return early, so a focus that is gone or out of reach does not
    // linger from the last frame.
    FocusActor = nullptr;
    FocusPrompt = FText::GetEmpty();
    const APlayerController* Player = GetController<APlayerController>();
    const UWorld* World = GetWorld();
    if (!Player || !World)
    {
        return;
    }
    const FVector Origin = LocationOrZero();
    std::vector<FOverlapResult> Overlaps;
    World->OverlapMultiByObjectType(Overlaps, Origin, FQuat::Identity, FCollisionObjectQueryParams::AllObjects(),
                                    FCollisionShape::MakeSphere(FocusRadius),
                                    FCollisionQueryParams(FName("QuarnFocus"), false, this));

    const FVector Forward = GetRootComponent() ? GetRootComponent()->GetForwardVector() : FVector(1.0f, 0.0f, 0.0f);
    const FVector Look = Player->GetControlRotation().Vector().GetSafeNormal2D();
    std::vector<const AActor*> Considered;
    // Best is both the limit and the nearest distance so far. Once a candidate at 120 is taken,
    // one at 150 is passed over and one at 90 replaces it; of two equally far, the first stays.
    float Best = FocusRadius;
    for (const FOverlapResult& Overlap : Overlaps)
    {
        AActor* Candidate = Overlap.GetActor();
        // An actor with several overlapping components is one candidate.
        if (!Candidate || std::find(Considered.begin(), Considered.end(), Candidate) != Considered.end())
        {
            continue;
        }
        // Recorded before the interface test, so the further components of an actor that fails it
        // are skipped as well.
        Considered.push_back(Candidate);
        if (!Candidate->GetClass()->ImplementsInterface(UQuarnInteractable::StaticClass()))
        {
            continue;
        }
        const FVector Delta = Candidate->GetActorLocation() - Origin;
        // The sphere finds components, but the distance is taken to the actor's location. A large
        // actor whose edge reaches into the sphere can therefore still be too far away.
        const float Distance = Delta.Size2D();
        const FVector Direction = Delta.GetSafeNormal2D();
        // Either the way the body faces or the way the camera looks.
        const bool bInView = Forward.Dot(Direction) > 0.1f || Look.Dot(Direction) > 0.5f;
        if (Distance >= Best || std::fabs(Delta.Z) >= FocusHeight || !bInView)
        {
            continue;
        }
        // Something that has nothing to say (an opened chest) is not a focus.
        FText Prompt = IQuarnInteractable::Execute_GetInteractPrompt(Candidate, this);
        // Best shrinks only for an actor with a prompt, so a silent one close by does not hide a
        // usable one farther off.
        if (!Prompt.IsEmpty())
        {
            FocusActor = Candidate;
            FocusPrompt = std::move(Prompt);
            Best = Distance;
        }
    }
}

void AQuarnExampleCharacter::UpdateFootsteps(float DeltaSeconds)
{
    const float Speed = GetVelocity().Size2D();
    const UCharacterMovementComponent* Movement = GetCharacterMovement();
    if (Speed < FootstepMinSpeed || !Movement || !Movement->IsMovingOnGround())
    {
        // Slowing down, stopping or leaving the ground discards the part of a stride already
        // walked, so the next sound comes a full stride after walking resumes.
        StepDistance = 0.0f;
        return;
    }
    StepDistance += Speed * DeltaSeconds;
    if (StepDistance < FootstepStride)
    {
        return;
    }
    // Whatever the frame's length, one stride is the most it sounds.
    StepDistance = 0.0f;
    const AQuarnDungeon* Dungeon = GetDungeon();
    if (!Dungeon || !Dungeon->Theme || Dungeon->Theme->Footsteps.empty())
    {
        return;
    }
    const std::vector<USoundBase*>& Sounds = Dungeon->Theme->Footsteps;
    const int32 Count = static_cast<int32>(Sounds.size());
    const float IndexDraw = DrawFootstepUnit();
    // The draw can be exactly 1, which with four sounds would give index 4; the minimum brings it
    // back to 3.
    const int32 Index = std::min(static_cast<int32>(IndexDraw * static_cast<float>(Count)), Count - 1);
    // Other characters' steps are quieter.
    const float Volume = IsLocallyControlled() ? 0.5f : 0.35f;
    // The pitch is drawn after the sound index, so a step takes two values from the random source
    // in that order. The result lies between 0.92 and 1.08.
    const float PitchDraw = DrawFootstepUnit();
    const float Pitch = 0.92f + 0.16f * PitchDraw;
    UGameplayStatics::PlaySoundAtLocation(this, Sounds[static_cast<std::size_t>(Index)],
                                          LocationOrZero() - FVector(0.0f, 0.0f, 90.0f), FRotator::ZeroRotator,
                                          Volume, Pitch, 0.0f);
}

float AQuarnExampleCharacter::DrawFootstepUnit()
{
    // The mask keeps the low 15 bits, so any source, even a negative value, ends up between 0 and
    // 32767 and the result between 0 and 1, both ends included.
    const int32 Value = (FootstepRandom ? FootstepRandom() : std::rand()) & 0x7fff;
    return static_cast<float>(Value) / 32767.0f;
}

FVector AQuarnExampleCharacter::LocationOrZero() const
{
    // Without a root component there is no location to ask for, so callers get the origin.
    return GetRootComponent() ? GetActorLocation() : FVector::ZeroVector;
}
