// The keys mode ("-QuarnKeys"): a short script over the player's controls, all through
// simulated input. Once the dungeon is built it presses each movement key in turn and
// measures where the pawn went, then checks that letting go stops it, that LeftShift
// runs, SpaceBar jumps, the mouse turns the view, the gamepad's left stick walks and a
// movement key still walks with the overview camera on. Every result is a check line.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Format.h"
#include "Core/MathUtility.h"
#include "Core/Rotator.h"
#include "Example/QuarnExampleCharacter.h"
#include "Game/Character.h"
#include "World/QuarnDungeon.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct FQuarnKeyStep
{
    FKey Key;
    // Where the key should move the pawn, relative to the view's yaw.
    float HeadingOffset;
    const char* Name;
};

const std::vector<FQuarnKeyStep>& GetKeyTable()
{
    static const std::vector<FQuarnKeyStep> Table = {
        {FKey("W"), 0.0f, "W"},       {FKey("S"), 180.0f, "S"},     {FKey("A"), -90.0f, "A"},
        {FKey("D"), 90.0f, "D"},      {FKey("Up"), 0.0f, "Up"},     {FKey("Down"), 180.0f, "Down"},
        {FKey("Left"), -90.0f, "Left"}, {FKey("Right"), 90.0f, "Right"},
    };
    return Table;
}

constexpr float KeysTimeLimit = 180.0f;
// The map's own build gets this long to settle before the first step.
constexpr float KeysStartDelay = 4.0f;
// A key step starts only with the pawn at rest.
constexpr float KeyRestTime = 0.25f;
constexpr float KeyRestSpeed = 20.0f;
constexpr float KeyHoldTime = 0.7f;
// Free space wanted ahead of a key step, and ahead of the run.
constexpr float KeyFreeLength = 170.0f;
constexpr float RunFreeLength = 500.0f;
// A key step passes when the pawn went further than this along the key's direction and
// strayed sideways by less than this share of it.
constexpr float KeyMinAlong = 60.0f;
constexpr float KeyMaxAcrossShare = 0.4f;
constexpr float MinMoved = 60.0f;
constexpr float StopSpeed = 30.0f;
constexpr float MinJumpHeight = 40.0f;
constexpr float MouseTurnValue = 40.0f;
constexpr float MinTurnDegrees = 2.0f;
// Turns of 45 degrees tried when looking for free space: a full circle.
constexpr int32 FreeTurns = 8;
constexpr float FreeTurnDegrees = 45.0f;

constexpr int32 KeySteps = 16;

// The signed difference To - From in (-180, 180].
float YawDifference(float From, float To)
{
    float Turned = FMath::Fmod(To - From, 360.0f);
    if (Turned < 0.0f)
    {
        Turned += 360.0f;
    }
    if (Turned > 180.0f)
    {
        Turned -= 360.0f;
    }
    return Turned;
}

// Turns the view in 45-degree steps until the heading (view yaw + Offset) has Length
// units of free space, at most a full circle; the last heading stays when none has.
void TurnToFreeDirection(APlayerController& Controller, const APawn& Pawn, float Offset, float Length,
                         bool bKeepPitch)
{
    for (int32 Turn = 0;; ++Turn)
    {
        const FRotator View = Controller.GetControlRotation();
        const FVector Heading = FRotator(0.0f, View.Yaw + Offset, 0.0f).Vector();
        if (UQuarnShotSubsystem::SweepFreeDistance(&Pawn, Heading, Length) >= Length || Turn == FreeTurns)
        {
            return;
        }
        Controller.SetControlRotation(FRotator(bKeepPitch ? View.Pitch : 0.0f, View.Yaw + FreeTurnDegrees, 0.0f));
    }
}
} // namespace

bool UQuarnShotSubsystem::TickKeys(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();
    ACharacter* Pawn = Cast<ACharacter>(Frame.Pawn);
    APlayerController* Controller = Frame.Controller;

    if (Elapsed > KeysTimeLimit)
    {
        ReportCheck("keys_timeout", false, Printf("step %d", Step));
        FinishHarness();
        return false;
    }
    if (!Frame.Dungeon || !Pawn || !Controller || !Frame.Dungeon->bBuilt)
    {
        return true;
    }
    if (Step == 0 && StepTime < KeysStartDelay)
    {
        return true;
    }

    ReleaseHeldKeys(Controller);

    const FVector Location = Pawn->GetActorLocation();
    const float ViewYaw = Controller->GetControlRotation().Yaw;
    const float Speed = Pawn->GetVelocity().Size2D();
    const float Moved = FVector::Dist2D(StepStartLocation, Location);
    const AQuarnExampleCharacter* Example = Cast<AQuarnExampleCharacter>(Pawn);

    const auto Advance = [this]
    {
        ++Step;
        StepTime = 0.0f;
    };

    if (Step < KeySteps)
    {
        const FQuarnKeyStep& Entry = GetKeyTable()[Step / 2];
        if (Step % 2 == 0)
        {
            if (StepTime < KeyRestTime || Speed > KeyRestSpeed)
            {
                return true;
            }
            TurnToFreeDirection(*Controller, *Pawn, Entry.HeadingOffset, KeyFreeLength, false);
            // The direction the key is pressed in, after the turn.
            const float PressYaw = Controller->GetControlRotation().Yaw;
            StepStartLocation = Location;
            StepDirection = FRotator(0.0f, PressYaw + Entry.HeadingOffset, 0.0f).Vector();
            SetKeyHeld(Controller, Entry.Key, true);
            Advance();
            return true;
        }

        if (StepTime < KeyHoldTime)
        {
            return true;
        }
        SetKeyHeld(Controller, Entry.Key, false);
        FVector Travel = Location - StepStartLocation;
        Travel.Z = 0.0f;
        const float Along = Travel.Dot(StepDirection);
        const float Across = (Travel - StepDirection * Along).Size();
        ReportCheck(Printf("key_%s_moves_pawn", Entry.Name), Along > KeyMinAlong && Across < KeyMaxAcrossShare * Along,
                    Printf("along=%.0f across=%.0f", Along, Across));
        Advance();
        return true;
    }

    switch (Step)
    {
    case 16:
        if (StepTime <= 0.5f)
        {
            return true;
        }
        ReportCheck("key_release_stops_pawn", Speed < StopSpeed, Printf("speed=%.0f", Speed));
        Controller->SetControlRotation(FRotator(0.0f, ViewYaw, 0.0f));
        TurnToFreeDirection(*Controller, *Pawn, 0.0f, RunFreeLength, false);
        SetKeyHeld(Controller, EKeys::W, true);
        SetKeyHeld(Controller, EKeys::LeftShift, true);
        StepMax = 0.0f;
        break;
    case 17:
        StepMax = std::max(StepMax, Speed);
        if (StepTime <= 0.55f)
        {
            return true;
        }
        ReportCheck("key_shift_runs",
                    Example && StepMax > 1.3f * Example->WalkSpeed && StepMax > 0.9f * Example->RunSpeed,
                    Printf("speed=%.0f", StepMax));
        SetKeyHeld(Controller, EKeys::LeftShift, false);
        SetKeyHeld(Controller, EKeys::W, false);
        break;
    case 18:
        if (StepTime <= 0.6f)
        {
            return true;
        }
        StepStartLocation = Location;
        StepMax = 0.0f;
        TapKey(Controller, EKeys::SpaceBar);
        break;
    case 19:
        StepMax = std::max(StepMax, Location.Z - StepStartLocation.Z);
        if (StepTime <= 0.7f)
        {
            return true;
        }
        ReportCheck("key_space_jumps", StepMax > MinJumpHeight, Printf("height=%.0f", StepMax));
        StepMin = ViewYaw;
        break;
    case 20:
    {
        Controller->InputAxis(EKeys::MouseX, MouseTurnValue, DeltaTime, 1, false);
        if (StepTime <= 0.3f)
        {
            return true;
        }
        const float Turned = YawDifference(StepMin, ViewYaw);
        ReportCheck("mouse_turns_view", std::fabs(Turned) > MinTurnDegrees,
                    Printf("yaw %.1f to %.1f", StepMin, ViewYaw));
        break;
    }
    case 21:
        if (StepTime <= 0.4f)
        {
            return true;
        }
        StepStartLocation = Location;
        Controller->SetControlRotation(FRotator(0.0f, ViewYaw, 0.0f));
        TurnToFreeDirection(*Controller, *Pawn, 0.0f, KeyFreeLength, false);
        break;
    case 22:
        Controller->InputAxis(EKeys::Gamepad_LeftY, 1.0f, DeltaTime, 1, true);
        if (StepTime <= 0.5f)
        {
            return true;
        }
        ReportCheck("gamepad_stick_moves_pawn", Moved > MinMoved, Printf("moved=%.0f", Moved));
        TapKey(Controller, EKeys::Tab); // overview on
        break;
    case 23:
        Controller->InputAxis(EKeys::Gamepad_LeftY, 0.0f, DeltaTime, 1, true);
        if (StepTime <= 0.6f)
        {
            return true;
        }
        StepStartLocation = Location;
        // The overview looks down: keep its pitch while turning.
        TurnToFreeDirection(*Controller, *Pawn, 180.0f, KeyFreeLength, true);
        SetKeyHeld(Controller, EKeys::S, true);
        break;
    case 24:
    {
        if (StepTime <= 0.45f)
        {
            return true;
        }
        SetKeyHeld(Controller, EKeys::S, false);
        const bool bOverview = Example && Example->bOverview;
        ReportCheck("key_moves_in_overview", bOverview && Moved > MinMoved,
                    Printf("overview=%d moved=%.0f", bOverview ? 1 : 0, Moved));
        TapKey(Controller, EKeys::Tab); // overview off
        break;
    }
    default:
        if (StepTime <= 0.3f)
        {
            return true;
        }
        FinishHarness();
        return false;
    }
    Advance();
    return true;
}
