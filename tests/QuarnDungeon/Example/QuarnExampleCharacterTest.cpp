// The example character's make-up and contract: construction defaults, what it
// reflects and replicates, its fixed key bindings (each key pressed through the
// player controller, with what it ran), and the preset, theme and floor queries.

#include "Example/ExampleCharacterFixture.h"

#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "World/BuildTestSupport.h"

#include <algorithm>

namespace
{
using QuarnExampleCharacterSetup = QuarnExampleCharacterTest;

// StartPlay comes first because some of these values exist only after begin play, such as the
// lantern base copied from the light. The numbers are pinned exactly, so retuning the character
// means changing them here as well.
TEST_F(QuarnExampleCharacterSetup, ConstructionGivesTheTunedPawnCameraBodyAndLantern)
{
    StartPlay();
    AQuarnExampleCharacter* C = Character;
    EXPECT_TRUE(C->PrimaryActorTick.bCanEverTick);
    EXPECT_FLOAT_EQ(C->GetCapsuleComponent()->GetUnscaledCapsuleRadius(), 38.0f);
    EXPECT_FLOAT_EQ(C->GetCapsuleComponent()->GetUnscaledCapsuleHalfHeight(), 92.0f);

    // These settings work together: the controller's yaw does not turn the pawn, which instead
    // turns towards its movement at 600 degrees per second, so a half turn takes 0.3 s. The camera
    // arm below follows the control rotation, so the player can look around without turning the
    // body.
    EXPECT_FALSE(C->bUseControllerRotationYaw);
    const UCharacterMovementComponent* M = C->GetCharacterMovement();
    EXPECT_TRUE(M->bOrientRotationToMovement);
    EXPECT_EQ(M->RotationRate, FRotator(0.0f, 600.0f, 0.0f));
    EXPECT_FLOAT_EQ(M->MaxWalkSpeed, 420.0f);
    EXPECT_FLOAT_EQ(M->JumpZVelocity, 520.0f);
    EXPECT_FLOAT_EQ(M->AirControl, 0.35f);
    EXPECT_FLOAT_EQ(M->MaxStepHeight, 50.0f);
    EXPECT_FLOAT_EQ(M->GetWalkableFloorAngle(), 50.0f);
    EXPECT_NEAR(M->GetWalkableFloorZ(), 0.642788f, 1e-5f); // cos 50 degrees

    const USpringArmComponent* Arm = C->CameraArm;
    ASSERT_NE(Arm, nullptr);
    EXPECT_EQ(Arm->GetFName(), FName("CameraArm"));
    EXPECT_EQ(Arm->GetAttachParent(), C->GetCapsuleComponent());
    // The arm is placed from the capsule's centre, 92 above the feet, so the camera pivots 162
    // above the ground.
    EXPECT_EQ(Arm->GetRelativeLocation(), FVector(0, 0, 70));
    EXPECT_FLOAT_EQ(Arm->TargetArmLength, 460.0f);
    EXPECT_EQ(Arm->SocketOffset, FVector(0, 40, 60));
    EXPECT_TRUE(Arm->bUsePawnControlRotation);
    EXPECT_TRUE(Arm->bEnableCameraLag);
    EXPECT_FLOAT_EQ(Arm->CameraLagSpeed, 12.0f);
    EXPECT_FLOAT_EQ(Arm->ProbeSize, 16.0f);
    EXPECT_TRUE(Arm->bDoCollisionTest);

    ASSERT_NE(C->Camera, nullptr);
    EXPECT_EQ(C->Camera->GetFName(), FName("Camera"));
    EXPECT_EQ(C->Camera->GetAttachParent(), Arm);
    EXPECT_FLOAT_EQ(C->Camera->FieldOfView, 80.0f);

    ASSERT_NE(C->Body, nullptr);
    EXPECT_EQ(C->Body->GetFName(), FName("Body"));
    EXPECT_EQ(C->Body->GetAttachParent(), C->GetCapsuleComponent());
    // Minus the capsule's half height, which puts the body's origin at the feet. Changing the
    // capsule means changing this offset too.
    EXPECT_EQ(C->Body->GetRelativeLocation(), FVector(0, 0, -92));
    // The body is only for show: the capsule does the colliding, and the mesh neither blocks
    // movement nor cuts into the navigation mesh.
    EXPECT_EQ(C->Body->GetCollisionEnabled(), ECollisionEnabled::NoCollision);
    EXPECT_FALSE(C->Body->CanEverAffectNavigation());
    EXPECT_EQ(C->Body->GetStaticMesh(), nullptr);

    const UPointLightComponent* Lantern = C->Lantern;
    ASSERT_NE(Lantern, nullptr);
    EXPECT_EQ(Lantern->GetFName(), FName("Lantern"));
    EXPECT_EQ(Lantern->GetAttachParent(), C->Body);
    // Relative to the body, whose origin is at the feet: -92 + 92 puts the lantern level with the
    // capsule's centre, ahead and to the left.
    EXPECT_EQ(Lantern->GetRelativeLocation(), FVector(30, -25, 92));
    EXPECT_FLOAT_EQ(Lantern->AttenuationRadius, 1700.0f);
    EXPECT_FLOAT_EQ(Lantern->SourceRadius, 6.0f);
    EXPECT_TRUE(Lantern->CastShadows);
    // Stored as sRGB bytes: the linear colour comes back within a byte's step.
    const FLinearColor Color = Lantern->GetLightColor();
    EXPECT_NEAR(Color.R, 1.0f, 0.005f);
    EXPECT_NEAR(Color.G, 0.72f, 0.005f);
    EXPECT_NEAR(Color.B, 0.42f, 0.005f);

    // Begin play took the lantern's intensity as the flicker's base.
    EXPECT_FLOAT_EQ(C->LanternBaseIntensity, 6500.0f);
    EXPECT_FALSE(C->bOverview);
    EXPECT_EQ(C->OverviewFloor, -1);
    // A starting age of 10 is well past the 1.2 s between flashes, so the first press of a flash
    // key is not held back.
    EXPECT_FLOAT_EQ(C->FlashAge, 10.0f);
    EXPECT_FALSE(Character->bRunning);
    EXPECT_TRUE(C->bBodyBob);
    // The same 420 as MaxWalkSpeed above, which fits a character that starts with bRunning false.
    EXPECT_FLOAT_EQ(C->WalkSpeed, 420.0f);
    EXPECT_FLOAT_EQ(C->RunSpeed, 760.0f);
    EXPECT_FLOAT_EQ(C->FootstepStride, 176.0f);
}

// Replication, blueprints and remote calls find members by reflected name, so a rename or a
// changed specifier shows up here even when the C++ still compiles.
TEST_F(QuarnExampleCharacterSetup, ReflectsItsFieldsAndNetworkRequests)
{
    const UClass* Class = AQuarnExampleCharacter::StaticClass();
    EXPECT_EQ(Class->GetPathName(), "/Script/QuarnDungeon.QuarnExampleCharacter");
    EXPECT_EQ(FindNativeClass("/Script/QuarnDungeon.QuarnExampleCharacter"), Class);

    // Only the run flag replicates; the rest is local state.
    for (const char* Name : {"CameraArm", "Camera", "Body", "Lantern", "Themes", "Layouts", "FlashSound", "RerollSound",
                             "WalkSpeed", "RunSpeed", "bBodyBob", "FootstepStride", "FocusActor", "FocusPrompt",
                             "bOverview", "FlashAge", "bRunning"})
    {
        SCOPED_TRACE(Name);
        const FProperty* Property = Class->FindPropertyByName(FName(Name));
        // An assertion rather than an expectation, since the next line dereferences the property.
        ASSERT_NE(Property, nullptr);
        // Comparing the two booleans checks both directions: bRunning has to replicate, and a
        // listed field that starts to replicate by accident fails too.
        EXPECT_EQ(Property->HasAnyFlags(CPF_Replicated), FString(Name) == "bRunning");
    }
    for (const char* Name : {"OverviewFloor", "StepDistance", "BobPhase", "LanternBaseIntensity"})
    {
        // These are plain C++ members, so the lookup by name has to come back null.
        EXPECT_EQ(Class->FindPropertyByName(FName(Name)), nullptr) << Name;
    }

    struct FFunctionCase
    {
        const char* Name;
        // The exact network bits expected after masking; 0 means the function runs locally, with
        // no remote call.
        uint32 NetFlags;
        // Counts the arguments without the return value: GetDungeon returns a pointer and still
        // has 0.
        std::size_t Params;
    };
    // Reliable is part of the mask so that it is compared as well. Without it, MulticastFlash
    // could turn reliable unnoticed, or a server request could lose its guaranteed delivery.
    const uint32 NetMask = FUNC_NetServer | FUNC_NetMulticast | FUNC_NetReliable | FUNC_NetClient;
    const uint32 Server = FUNC_NetServer | FUNC_NetReliable;
    const FFunctionCase Cases[] = {
        {"GetDungeon", 0, 0},
        {"GetLayoutIndex", 0, 0},
        {"GetThemeIndex", 0, 0},
        {"HandleGenerated", 0, 2},
        {"MulticastFlash", FUNC_NetMulticast, 0}, // unreliable
        {"ServerCycleFloors", Server, 0},
        {"ServerCycleLayout", Server, 0},
        {"ServerCycleTheme", Server, 0},
        {"ServerFlash", Server, 0},
        {"ServerReroll", Server, 0},
        {"ServerInteract", Server, 1},
        {"ServerSetRunning", Server, 1},
    };
    for (const FFunctionCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        const UFunction* Function = Class->FindFunctionByName(FName(Case.Name));
        ASSERT_NE(Function, nullptr);
        EXPECT_EQ(Function->GetFunctionFlags() & NetMask, Case.NetFlags);
        EXPECT_EQ(Function->GetParams().size(), Case.Params);
    }
    EXPECT_TRUE(Class->FindFunctionByName("GetLayoutIndex")->HasAnyFunctionFlags(FUNC_Pure));
}

// One fixed binding: the key, its edge, and what pressing (or, for a release,
// pressing then releasing) it ran.
struct FBindingCase
{
    const char* Key;
    EInputEvent Event;
    // Each entry is a call's name followed by its argument, with a bool written as 1 or 0. An
    // empty list means that the key made no recorded call, as with Tab, M and H, which act
    // locally.
    std::vector<std::string> Runs;
};

// One table serves two checks, the order of the bindings and what each key runs, so its rows have
// to stay in the order in which the character binds its keys.
TEST_F(QuarnExampleCharacterSetup, KeyBindingsAreFixedAndRunTheirHandlers)
{
    AQuarnDungeon* Dungeon = AddDungeon();
    StartPlay();
    FActorSpawnParameters Named;
    Named.Name = FName("Door");
    // E asks for an interaction only when there is a focus, so one is pinned here. Its name, Door,
    // is what the expected ServerInteract entries end with.
    Character->PinnedFocus = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(FVector(100, 0, 0)), Named);
    ASSERT_NE(Character->PinnedFocus, nullptr);

    const std::vector<FBindingCase> Cases = {
        {"SpaceBar", IE_Pressed, {"Jump"}},
        {"SpaceBar", IE_Released, {"StopJumping"}},
        {"Gamepad_FaceButton_Bottom", IE_Pressed, {"Jump"}},
        {"LeftShift", IE_Pressed, {"ServerSetRunning 1"}},
        {"LeftShift", IE_Released, {"ServerSetRunning 0"}},
        {"E", IE_Pressed, {"ServerInteract Door"}},
        {"Gamepad_FaceButton_Left", IE_Pressed, {"ServerInteract Door"}},
        {"R", IE_Pressed, {"ServerReroll"}},
        {"T", IE_Pressed, {"ServerCycleTheme"}},
        {"G", IE_Pressed, {"ServerCycleLayout"}},
        {"N", IE_Pressed, {"ServerCycleFloors"}},
        {"F", IE_Pressed, {"ServerFlash"}},
        {"LeftMouseButton", IE_Pressed, {"ServerFlash"}},
        {"Gamepad_RightTrigger", IE_Pressed, {"ServerFlash"}},
        {"Tab", IE_Pressed, {}},
        {"M", IE_Pressed, {}},
        {"H", IE_Pressed, {}},
    };

    // The bindings, in the order they were made, with no others.
    const UInputComponent* Input = Character->InputComponent;
    ASSERT_NE(Input, nullptr);
    const std::vector<FInputKeyBinding>& Keys = Input->GetKeyBindings();
    // The sizes are compared first, which rejects extra bindings and keeps the indexing below
    // within both lists.
    ASSERT_EQ(Keys.size(), Cases.size());
    for (std::size_t I = 0; I < Cases.size(); ++I)
    {
        EXPECT_EQ(Keys[I].Key, FKey(Cases[I].Key)) << I;
        EXPECT_EQ(Keys[I].KeyEvent, Cases[I].Event) << I;
    }
    const std::vector<const char*> Axes = {"MouseX", "MouseY", "Gamepad_LeftY", "Gamepad_LeftX", "Gamepad_RightX"};
    const std::vector<FInputAxisKeyBinding>& AxisBindings = Input->GetAxisKeyBindings();
    ASSERT_EQ(AxisBindings.size(), Axes.size());
    for (std::size_t I = 0; I < Axes.size(); ++I)
    {
        EXPECT_EQ(AxisBindings[I].AxisKey, FKey(Axes[I])) << I;
        // A scale of 1 hands the handler the raw axis value, so any inversion or sensitivity has
        // to be applied after the binding.
        EXPECT_FLOAT_EQ(AxisBindings[I].Scale, 1.0f) << I;
    }

    for (const FBindingCase& Case : Cases)
    {
        SCOPED_TRACE(std::string(Case.Key) + (Case.Event == IE_Pressed ? " pressed" : " released"));
        const FKey Key(Case.Key);
        Press(Key);
        std::vector<std::string> Ran = Frame();
        // For a release, the press's calls are thrown away and only the second frame counts:
        // LeftShift first gives ServerSetRunning 1, then the compared ServerSetRunning 0. For a
        // press, the key is let go and one more frame is run, so that the release's calls do not
        // leak into the next case.
        if (Case.Event == IE_Released)
        {
            Release(Key);
            Ran = Frame();
        }
        else
        {
            Release(Key);
            Frame();
        }
        EXPECT_EQ(Ran, Case.Runs);
        // Flashes are asked for at most every 1.2 s: age the flash between cases.
        Character->FlashAge = 10.0f;
    }
    // Tab went through too: the overview is on.
    EXPECT_TRUE(Character->bOverview);
    // Turning the overview on also hides the dungeon's ceilings. Tab occurs once in the table; a
    // second Tab row would flip the overview off again and break both checks.
    EXPECT_TRUE(Dungeon->bHideCeilings);

    // The movement keys are polled by the tick, not bound.
    for (const char* Polled : {"W", "Up", "S", "Down", "D", "Right", "A", "Left"})
    {
        const auto Bound = [&](const FInputKeyBinding& B) { return B.Key == FKey(Polled); };
        EXPECT_TRUE(std::none_of(Keys.begin(), Keys.end(), Bound)) << Polled;
    }
}

TEST_F(QuarnExampleCharacterSetup, InteractNeedsAFocusAndFlashNeedsAnOldEnoughFlash)
{
    StartPlay();
    // No focus: E asks for nothing.
    Press(EKeys::E);
    EXPECT_TRUE(Frame().empty());
    Release(EKeys::E);
    Frame();

    // The handler runs in the input pass, before this frame's tick ages the flash.
    struct FFlashCase
    {
        float Age;
        bool bAsks;
    };
    // The limit is strict: exactly 1.2 s is still too early and 1.21 s is enough. The 1.2 case
    // also guards the order of input and tick, because ageing the flash first would push it over
    // the limit and let the request through.
    for (const FFlashCase& Case : {FFlashCase{0.0f, false}, FFlashCase{1.2f, false}, FFlashCase{1.21f, true}})
    {
        SCOPED_TRACE(Case.Age);
        Character->FlashAge = Case.Age;
        Press(EKeys::F);
        EXPECT_EQ(Frame(), Case.bAsks ? std::vector<std::string>{"ServerFlash"} : std::vector<std::string>{});
        Release(EKeys::F);
        Frame();
    }
}

TEST_F(QuarnExampleCharacterSetup, BindsToTheDungeonsGeneratedEventAtBeginPlay)
{
    // The dungeon has to exist before StartPlay, because the character subscribes to its event
    // during begin play.
    AQuarnDungeon* Dungeon = AddDungeon();
    StartPlay();
    // The event is fired by hand, so no layout has to be built. Broadcast calls its listeners
    // before it returns, which is why the journal can be read on the next line without running a
    // frame.
    Dungeon->OnDungeonGenerated.Broadcast(Dungeon, true);
    EXPECT_EQ(Character->Journal, std::vector<std::string>{"HandleGenerated 1"});
}

TEST_F(QuarnExampleCharacterSetup, WorksWithoutADungeonOrAnExampleHud)
{
    StartPlay();
    EXPECT_EQ(Character->GetDungeon(), nullptr);
    // -1 means no match, and the same value stands for having no dungeon at all, so callers have
    // to test for it before indexing the presets or themes.
    EXPECT_EQ(Character->GetLayoutIndex(), -1);
    EXPECT_EQ(Character->GetThemeIndex(), -1);
    // Tab still flips the flag; the HUD keys find no example HUD and leave it alone.
    for (const FKey& Key : {EKeys::Tab, EKeys::M, EKeys::H})
    {
        Press(Key);
        Frame();
        Release(Key);
        Frame();
    }
    EXPECT_TRUE(Character->bOverview);
    // With no dungeon there is no floor to pick, so the overview turns on while its floor keeps
    // the starting -1.
    EXPECT_EQ(Character->OverviewFloor, -1);
    ASSERT_NE(Player->GetHUD(), nullptr);
    EXPECT_FALSE(Player->GetHUD()->IsPendingKill());
}

TEST_F(QuarnExampleCharacterSetup, HKeyFlipsTheExampleHudsControlsCard)
{
    // The character reaches the example HUD by its class path only.
    UClass* HudClass = FindNativeClass("/Script/QuarnDungeon.QuarnExampleHUD");
    if (!HudClass)
    {
        GTEST_SKIP() << "this build has no example HUD";
    }
    StartPlay();
    Player->ClientSetHUD(HudClass);
    AHUD* Hud = Player->GetHUD();
    ASSERT_NE(Hud, nullptr);
    ASSERT_TRUE(Hud->IsA(HudClass));
    const FProperty* ShowControls = HudClass->FindPropertyByName("bShowControls");
    ASSERT_NE(ShowControls, nullptr);
    // This points into the HUD object itself, so each later read through it sees the current
    // value. It is valid only while this HUD lives.
    const bool* Shown = static_cast<const bool*>(ShowControls->GetValuePtr(static_cast<UObject*>(Hud)));
    const bool bBefore = *Shown;
    // Two presses, expecting the opposite and then the starting value, so the test holds whatever
    // the card's default is.
    for (const bool bExpected : {!bBefore, bBefore})
    {
        Press(EKeys::H);
        Frame();
        Release(EKeys::H);
        Frame();
        EXPECT_EQ(*Shown, bExpected);
    }
    // M flips the map flag, which the HUD keeps to itself; the controls card is left.
    Press(EKeys::M);
    Frame();
    EXPECT_EQ(*Shown, bBefore);
}

struct FPresetCase
{
    const char* Name;
    EQuarnMode Mode;
    EQuarnLayoutStyle Style;
    // Used directly as an index into the test's Sets array, whose entry 0 is null.
    int32 RoomSet; // 0: none, 1 or 2: one of two room sets
    int32 Expected;
};

// The mode decides which field is compared next: the style for kit presets, the room set for
// templates. The other field is ignored, and the first match wins.
TEST_F(QuarnExampleCharacterSetup, LayoutIndexMatchesModeThenRoomSetOrStyle)
{
    UQuarnRoomSet* Sets[3] = {nullptr, NewObject<UQuarnRoomSet>(), NewObject<UQuarnRoomSet>()};
    AQuarnDungeon* Dungeon = AddDungeon();
    StartPlay();
    // Kit BSP, templates of set 1 (styled Caves), kit Caves, templates of set 2, kit BSP again.
    Character->Layouts = {
        {FText(), EQuarnMode::Kit, EQuarnLayoutStyle::BSP, nullptr},
        {FText(), EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, Sets[1]},
        {FText(), EQuarnMode::Kit, EQuarnLayoutStyle::Caves, Sets[1]},
        {FText(), EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Scatter, Sets[2]},
        {FText(), EQuarnMode::Kit, EQuarnLayoutStyle::BSP, nullptr},
    };
    // For example, kit Caves with set 2 passes over preset 1, which is Caves but a template, and
    // gives 2 although that preset holds set 1. Templates with set 1 give 1 although the styles
    // differ. Without a room set nothing matches, since both template presets hold one.
    const FPresetCase Cases[] = {
        {"kit by style, first match", EQuarnMode::Kit, EQuarnLayoutStyle::BSP, 0, 0},
        {"kit ignores the room set", EQuarnMode::Kit, EQuarnLayoutStyle::Caves, 2, 2},
        {"no kit preset of the style", EQuarnMode::Kit, EQuarnLayoutStyle::Scatter, 1, -1},
        {"templates by room set, style ignored", EQuarnMode::RoomTemplates, EQuarnLayoutStyle::BSP, 1, 1},
        {"templates of the other set", EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, 2, 3},
        {"templates without a room set", EQuarnMode::RoomTemplates, EQuarnLayoutStyle::Caves, 0, -1},
    };
    for (const FPresetCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        Dungeon->Settings.Mode = Case.Mode;
        Dungeon->Settings.Style = Case.Style;
        Dungeon->Settings.RoomSet = Sets[Case.RoomSet];
        // Only the settings were changed, with no rebuild, so the index has to be worked out from
        // them on each call rather than remembered.
        EXPECT_EQ(Character->GetLayoutIndex(), Case.Expected);
    }
    Character->Layouts.clear();
    EXPECT_EQ(Character->GetLayoutIndex(), -1);
}

TEST_F(QuarnExampleCharacterSetup, ThemeIndexIsTheFirstEntryOfTheDungeonsTheme)
{
    UQuarnTheme* A = NewObject<UQuarnTheme>();
    UQuarnTheme* B = NewObject<UQuarnTheme>();
    UQuarnTheme* Other = NewObject<UQuarnTheme>();
    AQuarnDungeon* Dungeon = AddDungeon();
    StartPlay();
    EXPECT_EQ(Character->GetThemeIndex(), -1); // no themes listed
    // A is listed twice, at 0 and 2, to show that the search stops at the first match.
    Character->Themes = {A, B, A};
    Dungeon->Theme = A;
    EXPECT_EQ(Character->GetThemeIndex(), 0);
    Dungeon->Theme = B;
    EXPECT_EQ(Character->GetThemeIndex(), 1);
    Dungeon->Theme = Other;
    EXPECT_EQ(Character->GetThemeIndex(), -1);
    Dungeon->Theme = nullptr;
    EXPECT_EQ(Character->GetThemeIndex(), -1);
}

TEST_F(QuarnExampleCharacterSetup, PawnFloorIsTakenAtTheFeetAndNeverBelowZero)
{
    UQuarnTheme* Kit = LoadObject<UQuarnTheme>(KitThemePath);
    ASSERT_NE(Kit, nullptr);
    // Floors 350 apart (the kit test theme); a quarter floor below a floor's level
    // still counts as that floor.
    AQuarnDungeon* Dungeon = AddDungeon();
    StartPlay();
    PrepareApply(*Dungeon, Kit);
    Dungeon->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_TRUE(Dungeon->IsBuilt());
    // With movement off, neither gravity nor floor following can shift the pawn from the height
    // each case sets.
    Character->GetCharacterMovement()->DisableMovement();
    struct FFloorCase
    {
        float Z;
        int32 Floor;
    };
    // The cases take the feet as 90 below the actor's location, not the capsule's 92. A quarter of
    // 350 is 87.5, so floor 1 starts with the feet at 262.5: Z 352 puts them at 262, floor 0, and
    // Z 353 at 263, floor 1. With 92, the latter would be 261 and still floor 0. Only the low end
    // is clamped: Z 1492 gives 4, so the result needs a bounds check before it is used as an
    // index.
    const FFloorCase Cases[] = {
        {92.0f, 0},           // standing on floor 0
        {90.0f - 87.5f, 0},   // feet a quarter floor under floor 0
        {90.0f - 88.0f, 0},   // below that: floor -1, raised to 0
        {-2000.0f, 0},        // far below the dungeon
        {90.0f + 262.0f, 0},  // feet just under a quarter floor below floor 1
        {90.0f + 263.0f, 1},  // within it
        {350.0f + 92.0f, 1},  // standing on floor 1
        {1400.0f + 92.0f, 4}, // above the grid: the floor as computed
    };
    for (const FFloorCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Z);
        // X and Y stay fixed, so the height alone accounts for the differing results.
        Character->SetActorLocation(FVector(450, 450, Case.Z));
        EXPECT_EQ(Character->GetPawnFloor(*Dungeon), Case.Floor);
    }
}
} // namespace
