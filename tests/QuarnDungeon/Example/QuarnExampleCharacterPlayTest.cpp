// The example character in play, driven only through the player controller's keys and
// axes on a headless world at 60 frames a second: walking along the control yaw,
// running, jumping, looking, the body bob, the lantern's flicker and flash, and the
// overview camera with its cut-away following the pawn's floor.
//
// Golden paths: from rest the movement accelerates by 2048 cm/s^2 up to the walk speed,
// so the speed after frame k is min(MaxWalkSpeed, 2048 k / 60) and the distance after
// n frames the sum of those speeds / 60 (380.373 cm after 60 frames at 420, 625.262 cm
// at 760).

#include "Example/ExampleCharacterFixture.h"

#include "World/BuildTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
using QuarnExampleCharacterPlay = QuarnExampleCharacterTest;

constexpr float WalkDistance60 = 380.373f;
constexpr float RunDistance60 = 625.262f;

struct FWalkCase
{
    const char* Name;
    std::vector<const char*> Keys;
    FRotator Control;
    FVector Direction; // unit, or zero for no movement
    float ActorYaw;    // where the body turned to
    FVector Input;     // the movement input of the last frame
};

TEST_F(QuarnExampleCharacterPlay, MovementKeysWalkAlongTheControlYaw)
{
    const float D = 0.70710678f;
    const std::vector<FWalkCase> Cases = {
        {"W", {"W"}, FRotator(), FVector(1, 0, 0), 0.0f, FVector(1, 0, 0)},
        {"Up", {"Up"}, FRotator(), FVector(1, 0, 0), 0.0f, FVector(1, 0, 0)},
        {"W and Up count once", {"W", "Up"}, FRotator(), FVector(1, 0, 0), 0.0f, FVector(1, 0, 0)},
        {"S", {"S"}, FRotator(), FVector(-1, 0, 0), 180.0f, FVector(-1, 0, 0)},
        {"Down", {"Down"}, FRotator(), FVector(-1, 0, 0), 180.0f, FVector(-1, 0, 0)},
        {"D", {"D"}, FRotator(), FVector(0, 1, 0), 90.0f, FVector(0, 1, 0)},
        {"Right", {"Right"}, FRotator(), FVector(0, 1, 0), 90.0f, FVector(0, 1, 0)},
        {"A", {"A"}, FRotator(), FVector(0, -1, 0), -90.0f, FVector(0, -1, 0)},
        {"Left", {"Left"}, FRotator(), FVector(0, -1, 0), -90.0f, FVector(0, -1, 0)},
        {"W and S cancel", {"W", "S"}, FRotator(), FVector::ZeroVector, 0.0f, FVector::ZeroVector},
        {"D and Left cancel", {"D", "Left"}, FRotator(), FVector::ZeroVector, 0.0f, FVector::ZeroVector},
        // Forward plus right is (1, 1) of input; the movement limits it to 1 long.
        {"W and D go diagonally at walk speed", {"W", "D"}, FRotator(), FVector(D, D, 0), 45.0f, FVector(1, 1, 0)},
        {"W looking along +Y", {"W"}, FRotator(0, 90, 0), FVector(0, 1, 0), 90.0f, FVector(0, 1, 0)},
        {"D looking along +Y", {"D"}, FRotator(0, 90, 0), FVector(-1, 0, 0), 180.0f, FVector(-1, 0, 0)},
        {"looking down moves level", {"W"}, FRotator(-40, 0, 0), FVector(1, 0, 0), 0.0f, FVector(1, 0, 0)},
    };
    for (const FWalkCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        TearDown();
        SetUp();
        AddFloor();
        StartPlay();
        Player->SetControlRotation(Case.Control);
        const FVector Start = Character->GetActorLocation();
        for (const char* Key : Case.Keys)
        {
            Press(FKey(Key));
        }
        Frames(60);
        const FVector Moved = Character->GetActorLocation() - Start;
        EXPECT_NEAR(Moved.X, Case.Direction.X * WalkDistance60, 0.05f);
        EXPECT_NEAR(Moved.Y, Case.Direction.Y * WalkDistance60, 0.05f);
        EXPECT_NEAR(Character->GetActorLocation().Z, StandZ, 0.3f);
        EXPECT_NEAR(FRotator::NormalizeAxis(Character->GetActorRotation().Yaw - Case.ActorYaw), 0.0f, 0.01f);
        const FVector Input = Character->GetLastMovementInputVector();
        EXPECT_NEAR(Input.X, Case.Input.X, 1e-5f);
        EXPECT_NEAR(Input.Y, Case.Input.Y, 1e-5f);
        EXPECT_NEAR(Input.Z, Case.Input.Z, 1e-5f);
        // The control rotation is the player's alone: walking does not turn it.
        EXPECT_EQ(Player->GetControlRotation(), Case.Control);
        EXPECT_TRUE(Character->GetCharacterMovement()->IsMovingOnGround());
    }
}

TEST_F(QuarnExampleCharacterPlay, LeftStickWalksThroughItsDeadZone)
{
    AddFloor();
    StartPlay();
    // Inside the stick's dead zone of 0.25: nothing.
    Axis(EKeys::Gamepad_LeftY, 0.2f);
    Frames(10);
    EXPECT_EQ(Character->GetVelocity(), FVector::ZeroVector);
    // Full forward plus some right: moves forward and to the right.
    Axis(EKeys::Gamepad_LeftY, 1.0f);
    Axis(EKeys::Gamepad_LeftX, 0.625f);
    Frames(30);
    const FVector Velocity = Character->GetVelocity();
    EXPECT_GT(Velocity.X, 100.0f);
    EXPECT_GT(Velocity.Y, 50.0f);
    EXPECT_LT(Velocity.Y, Velocity.X);
    EXPECT_LE(Velocity.Size2D(), 420.0f + 0.01f);
}

TEST_F(QuarnExampleCharacterPlay, ShiftRunsAtRunSpeedUntilReleased)
{
    AddFloor();
    StartPlay();
    UCharacterMovementComponent* Movement = Character->GetCharacterMovement();
    const float StartX = Character->GetActorLocation().X;
    Press(EKeys::LeftShift);
    Press(EKeys::W);
    Frames(60);
    EXPECT_TRUE(Character->bRunning);
    EXPECT_FLOAT_EQ(Movement->MaxWalkSpeed, 760.0f);
    EXPECT_NEAR(Character->GetVelocity().X, 760.0f, 0.05f);
    EXPECT_NEAR(Character->GetActorLocation().X - StartX, RunDistance60, 0.1f);

    Release(EKeys::LeftShift);
    Frames(60);
    EXPECT_FALSE(Character->bRunning);
    EXPECT_FLOAT_EQ(Movement->MaxWalkSpeed, 420.0f);
    EXPECT_NEAR(Character->GetVelocity().Size2D(), 420.0f, 0.5f);

    // The speeds follow the fields, whatever content sets them to.
    Character->WalkSpeed = 200.0f;
    Frames(1);
    EXPECT_FLOAT_EQ(Movement->MaxWalkSpeed, 200.0f);
}

TEST_F(QuarnExampleCharacterPlay, JumpKeysJumpAt520AndLandAgain)
{
    for (const FKey& Key : {EKeys::SpaceBar, EKeys::Gamepad_FaceButton_Bottom})
    {
        SCOPED_TRACE(Key.ToString());
        TearDown();
        SetUp();
        AddFloor();
        StartPlay();
        UCharacterMovementComponent* Movement = Character->GetCharacterMovement();
        Press(Key);
        Frame();
        Release(Key);
        EXPECT_TRUE(Movement->IsFalling());
        // Up at 520 against gravity of 980: the top is 520^2 / 1960 = 137.96 above.
        float Top = 0.0f;
        int32 Airborne = 1;
        for (int32 F = 0; F < 120 && Movement->IsFalling(); ++F)
        {
            // No bob in the air.
            EXPECT_FLOAT_EQ(Character->Body->GetRelativeLocation().Z, -92.0f);
            Frame();
            Top = std::max(Top, Character->GetActorLocation().Z - StandZ);
            ++Airborne;
        }
        EXPECT_NEAR(Top, 137.96f, 0.5f);
        // Down again after 2 x 520 / 980 = 1.061 s: frame 64.
        EXPECT_NEAR(Airborne, 64, 1);
        EXPECT_TRUE(Movement->IsMovingOnGround());
        EXPECT_NEAR(Character->GetActorLocation().Z, StandZ, 0.3f);
    }
}

TEST_F(QuarnExampleCharacterPlay, MouseAndRightStickTurnAndLookWithoutTurningTheBody)
{
    AddFloor();
    StartPlay();
    // The mouse reads 0.07 per unit, the controller turns 2.5 degrees per input unit:
    // 10 units right turn 1.75 degrees, 10 units up look 1.75 degrees up.
    Axis(EKeys::MouseX, 10.0f);
    Axis(EKeys::MouseY, 10.0f);
    Frame();
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 1.75f, 1e-4f);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, 1.75f, 1e-4f);
    // The mouse is a movement per frame: no new samples, no more turning.
    Frame();
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 1.75f, 1e-4f);
    Axis(EKeys::MouseY, -20.0f);
    Frame();
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -1.75f, 1e-4f);

    // The right stick holds its value: 2.5 degrees a frame at full deflection.
    Axis(EKeys::Gamepad_RightX, 1.0f);
    Frames(2);
    EXPECT_NEAR(Player->GetControlRotation().Yaw, 6.75f, 1e-4f);
    // The right stick's vertical axis is not bound.
    Axis(EKeys::Gamepad_RightX, 0.0f);
    Axis(EKeys::Gamepad_RightY, 1.0f);
    Frames(2);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -1.75f, 1e-4f);
    // The body keeps its own yaw: it turns only toward where it walks.
    EXPECT_EQ(Character->GetActorRotation(), FRotator::ZeroRotator);
}

TEST_F(QuarnExampleCharacterPlay, BodyBobsWithTheDistanceWalked)
{
    AddFloor();
    StartPlay();
    // The tick sees the speed of the frame before: 0, 34.13, 68.27, ... up to 420;
    // the phase grows by speed / 60 / 60 a frame, 6.22289 after 60 frames.
    Press(EKeys::W);
    Frames(60);
    EXPECT_NEAR(Character->BobPhase, 6.22289f, 1e-3f);
    EXPECT_NEAR(Character->Body->GetRelativeLocation().Z, -92.0f + 3.0f * std::fabs(std::sin(6.22289f)), 3e-3f);
    EXPECT_NEAR(Character->Body->GetRelativeLocation().Z, -91.8192f, 3e-3f);
    EXPECT_EQ(Character->Body->GetRelativeLocation().X, 0.0f);
    EXPECT_EQ(Character->Body->GetRelativeLocation().Y, 0.0f);
    // 30 more frames at 420: 3.5 more radians.
    Frames(30);
    EXPECT_NEAR(Character->BobPhase, 9.72289f, 1e-3f);
    EXPECT_NEAR(Character->Body->GetRelativeLocation().Z, -91.1189f, 3e-3f);
}

TEST_F(QuarnExampleCharacterPlay, BodyKeepsItsPlaceWithoutTheBob)
{
    AddFloor();
    StartPlay();
    Character->bBodyBob = false;
    Character->Body->SetRelativeLocation(FVector(5, 6, 7));
    Press(EKeys::W);
    Frames(60);
    EXPECT_EQ(Character->Body->GetRelativeLocation(), FVector(5, 6, 7));
    // The phase goes on, so the bob resumes in step when switched back on.
    EXPECT_NEAR(Character->BobPhase, 6.22289f, 1e-3f);
}

struct FLanternFrame
{
    const char* Name;
    float AgeBefore; // FlashAge set before the frame; negative: left as it is
    float Intensity; // after the frame
};

TEST_F(QuarnExampleCharacterPlay, LanternFlickersAndFlaresAfterAFlash)
{
    AddFloor();
    StartPlay();
    // Intensity = base x (0.97 + 0.03 s + h (4.85 + 0.15 s)), s = sin(11 t) at the
    // world time t, h = clamp(1 - age / 0.6, 0, 1) at the age after the frame's step.
    const FLanternFrame Frames[] = {
        {"no flash: 3 percent flicker", -1.0f, 6340.550f},
        {"just flashed", 0.0f, 37364.048f},
        {"half way back", 0.3f, 21534.383f},
        {"flare over at 0.6 s", 0.6f - Dt, 6435.523f},
    };
    for (const FLanternFrame& F : Frames)
    {
        SCOPED_TRACE(F.Name);
        if (F.AgeBefore >= 0.0f)
        {
            Character->FlashAge = F.AgeBefore;
        }
        Frame();
        EXPECT_NEAR(Character->Lantern->Intensity, F.Intensity, F.Intensity * 1e-4f);
    }
}

TEST_F(QuarnExampleCharacterPlay, LanternFlickersAroundTheIntensityItBeganWith)
{
    struct FBaseCase
    {
        float Start;
        float AfterFirstFrame;
    };
    for (const FBaseCase& Case : {FBaseCase{3000.0f, 2926.408f}, FBaseCase{0.0f, 0.0f}})
    {
        SCOPED_TRACE(Case.Start);
        TearDown();
        SetUp();
        AddFloor();
        StartPlay(FVector(0, 0, StandZ),
                  [&Case](AQuarnExampleTestCharacter& C) { C.Lantern->SetIntensity(Case.Start); });
        EXPECT_FLOAT_EQ(Character->LanternBaseIntensity, Case.Start);
        Frame();
        EXPECT_NEAR(Character->Lantern->Intensity, Case.AfterFirstFrame, 0.5f);
        // A dark lantern stays dark through a flash.
        Character->FlashAge = 0.0f;
        Frame();
        if (Case.Start == 0.0f)
        {
            EXPECT_EQ(Character->Lantern->Intensity, 0.0f);
        }
    }
}

TEST_F(QuarnExampleCharacterPlay, CharacterWithoutAPlayerOnlyAgesFlickersAndBobs)
{
    AddFloor();
    StartPlay();
    AQuarnExampleTestCharacter* Other = World->SpawnActor<AQuarnExampleTestCharacter>(
        AQuarnExampleTestCharacter::StaticClass(), FTransform(FVector(500, 0, StandZ)));
    ASSERT_NE(Other, nullptr);
    Other->bOverview = true;
    Press(EKeys::W);
    Frame();
    // Its clock and lantern run, as on every machine.
    EXPECT_FLOAT_EQ(Other->FlashAge, 10.0f + Dt);
    EXPECT_NEAR(Other->Lantern->Intensity, 6340.550f, 1.0f);
    // Not controlled here: no keys polled, no camera easing, no overview.
    Frames(10);
    EXPECT_EQ(Other->GetVelocity(), FVector::ZeroVector);
    EXPECT_FLOAT_EQ(Other->CameraArm->TargetArmLength, 460.0f);
    EXPECT_TRUE(Other->CameraArm->bDoCollisionTest);
    EXPECT_GT(Character->GetVelocity().X, 0.0f);
}

class QuarnExampleOverview : public QuarnExampleCharacterTest
{
protected:
    // The two-floor kit layout (cells of 300, floors 350 apart) built in play, the
    // character held still on floor 0 of it.
    void BuildAndPlay()
    {
        Kit = LoadObject<UQuarnTheme>(KitThemePath);
        ASSERT_NE(Kit, nullptr);
        Dungeon = AddDungeon();
        StartPlay(FVector(450, 450, Floor0Z));
        Character->GetCharacterMovement()->DisableMovement();
        PrepareApply(*Dungeon, Kit);
        Dungeon->ApplyLayout(MakeTwoFloorLayout());
        ASSERT_TRUE(Dungeon->IsBuilt());
    }
    void Tab()
    {
        Press(EKeys::Tab);
        Frame();
        Release(EKeys::Tab);
    }

    static constexpr float Floor0Z = 92.0f;
    static constexpr float Floor1Z = 350.0f + 92.0f;
    UQuarnTheme* Kit = nullptr;
    AQuarnDungeon* Dungeon = nullptr;
};

TEST_F(QuarnExampleOverview, TabSwitchesToTheOverviewAndBack)
{
    BuildAndPlay();
    EXPECT_FALSE(Dungeon->bHideCeilings);
    EXPECT_EQ(Dungeon->HideAboveFloor, -1);

    // On: the cut-away at the pawn's floor at once; the arm eases out by 5 and the
    // pitch toward -62 by 4 a second: 460 + 2140 x 5 / 60 and -62 x 4 / 60.
    Tab();
    EXPECT_TRUE(Character->bOverview);
    EXPECT_TRUE(Dungeon->bHideCeilings);
    EXPECT_EQ(Dungeon->HideAboveFloor, 0);
    EXPECT_EQ(Character->OverviewFloor, 0);
    USpringArmComponent* Arm = Character->CameraArm;
    EXPECT_NEAR(Arm->TargetArmLength, 638.3333f, 1e-3f);
    EXPECT_FALSE(Arm->bDoCollisionTest);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -4.13333f, 1e-4f);
    Frame();
    EXPECT_NEAR(Arm->TargetArmLength, 801.8056f, 1e-3f);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -7.99111f, 1e-4f);
    Frames(300);
    // Eased, so only as close as single precision gets.
    EXPECT_NEAR(Arm->TargetArmLength, 2600.0f, 0.01f);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -62.0f, 0.001f);
    EXPECT_EQ(Player->GetControlRotation().Yaw, 0.0f);

    // The cut-away follows the pawn up to floor 1.
    Character->SetActorLocation(FVector(450, 450, Floor1Z));
    Frame();
    EXPECT_EQ(Dungeon->HideAboveFloor, 1);
    EXPECT_EQ(Character->OverviewFloor, 1);

    // Off: nothing cut away, the arm eases back with its collision test on, and the
    // pitch stays where the overview left it.
    Tab();
    EXPECT_FALSE(Character->bOverview);
    EXPECT_FALSE(Dungeon->bHideCeilings);
    EXPECT_EQ(Dungeon->HideAboveFloor, -1);
    EXPECT_EQ(Character->OverviewFloor, -1);
    EXPECT_NEAR(Arm->TargetArmLength, 2600.0f - 2140.0f * 5.0f / 60.0f, 1e-2f);
    EXPECT_TRUE(Arm->bDoCollisionTest);
    Frames(300);
    EXPECT_NEAR(Arm->TargetArmLength, 460.0f, 0.01f);
    EXPECT_NEAR(Player->GetControlRotation().Pitch, -62.0f, 0.001f);
    // No following while off.
    Character->SetActorLocation(FVector(450, 450, Floor0Z));
    Frame();
    EXPECT_EQ(Dungeon->HideAboveFloor, -1);
}

TEST_F(QuarnExampleOverview, PitchIsEasedFromWhereverThePlayerLooks)
{
    BuildAndPlay();
    Player->SetControlRotation(FRotator(30, 45, 0));
    Tab();
    EXPECT_NEAR(Player->GetControlRotation().Pitch, 23.8667f, 1e-3f);
    EXPECT_EQ(Player->GetControlRotation().Yaw, 45.0f);
}

TEST_F(QuarnExampleOverview, BeforeTheBuildTabCutsAtTheCurrentFloorWithoutFollowing)
{
    // No layout yet: floors are 400 apart; the pawn's feet are on floor 1.
    Kit = LoadObject<UQuarnTheme>(KitThemePath);
    Dungeon = AddDungeon();
    StartPlay(FVector(450, 450, 400.0f + 92.0f));
    Character->GetCharacterMovement()->DisableMovement();
    ASSERT_FALSE(Dungeon->IsBuilt());
    Tab();
    EXPECT_TRUE(Dungeon->bHideCeilings);
    EXPECT_EQ(Dungeon->HideAboveFloor, 1);

    Character->SetActorLocation(FVector(450, 450, Floor0Z));
    Frames(3);
    EXPECT_EQ(Dungeon->HideAboveFloor, 1);

    // Built: the next frame follows the pawn to floor 0.
    PrepareApply(*Dungeon, Kit);
    Dungeon->ApplyLayout(MakeTwoFloorLayout());
    ASSERT_TRUE(Dungeon->IsBuilt());
    Frame();
    EXPECT_EQ(Dungeon->HideAboveFloor, 0);
    EXPECT_TRUE(Dungeon->bHideCeilings);
}

TEST_F(QuarnExampleOverview, BelowTheGroundFloorTheOverviewShowsFloorZero)
{
    BuildAndPlay();
    Character->SetActorLocation(FVector(450, 450, -900.0f));
    Tab();
    EXPECT_EQ(Dungeon->HideAboveFloor, 0);
    EXPECT_EQ(Character->OverviewFloor, 0);
}
} // namespace
