// The HUD shots mode ("-QuarnHudShots"): the example HUD in each of its states, as the
// player character sees it, driven only by the keys a player would press (and one
// message shown the way the game shows a key's).

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Text.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/GameFramework.h"
#include "Props/QuarnDoor.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

namespace
{
// Counted in Elapsed over the whole run. The run finishes past this even if the dungeon never gets
// built or no suitable pawn appears.
constexpr float HudShotsTimeLimit = 200.0f;
constexpr float HudShotsStartDelay = 4.0f;
// The reroll's build must be caught in progress within this long, or its shot is skipped.
constexpr float BuildingShotTimeout = 5.0f;
constexpr float BuildingShotDelay = 0.05f;
// Step 18 matches no case, so default ends the run. A step added in the middle means renumbering
// the cases after it and this value.
constexpr int32 LastStep = 17;

// Stands the pawn in front of the nearest door, facing it, so its prompt shows.
void StandAtNearestDoor(UWorld& World, APlayerController& Controller, APawn& Pawn)
{
    const FVector PawnLocation = Pawn.GetActorLocation();
    AQuarnDoor* Nearest = nullptr;
    float NearestDistance = 0.0f;
    for (TActorIterator<AQuarnDoor> It(&World); It; ++It)
    {
        const float Distance = FVector::Dist(It->GetActorLocation(), PawnLocation);
        // NearestDistance starts at 0, which no distance is below, so the first door is taken
        // through the null test.
        if (!Nearest || Distance < NearestDistance)
        {
            Nearest = *It;
            NearestDistance = Distance;
        }
    }
    if (!Nearest)
    {
        return;
    }
    const FVector Door = Nearest->GetActorLocation();
    const FVector Forward = Nearest->GetActorForwardVector();
    // The side of the door the pawn is on now.
    const float Side = FVector::DotProduct(PawnLocation - Door, Forward) > 0.0f ? 1.0f : -1.0f;
    // Facing is from the pawn's side towards the door. With Forward (1, 0, 0) and the pawn on the
    // +X side, Side is 1, the pawn is put 170 units along +X and the yaw is 180.
    const float Yaw = (Forward * -Side).Rotation().Yaw;
    Pawn.SetActorLocationAndRotation(Door + Forward * (170.0f * Side) + FVector(0.0f, 0.0f, 100.0f),
                                     FRotator(0.0f, Yaw, 0.0f), false, nullptr, ETeleportType::TeleportPhysics);
    Controller.SetControlRotation(FRotator(-10.0f, Yaw, 0.0f));
}
} // namespace

// Returns true to be ticked again and false once the run is finished. A case either returns early
// to wait, or acts and breaks to the shared tail, so each wait counts from the step before.
bool UQuarnShotSubsystem::TickHudShots(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    if (Elapsed > HudShotsTimeLimit)
    {
        FinishHarness();
        return false;
    }
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    APawn* Pawn = Cast<AQuarnExampleCharacter>(Frame.Pawn);
    APlayerController* Controller = Frame.Controller;
    if (!Dungeon || !Pawn || !Controller)
    {
        return true;
    }
    // StepTime is not restarted when the build ends: a dungeon built after 6 seconds is shot in
    // that same tick, one built after 1 second waits until 4.
    if (Step == 0 && (!Dungeon->IsBuilt() || StepTime < HudShotsStartDelay))
    {
        return true;
    }
    // TapKey only presses; the release is sent here on a later tick. It must come before the
    // switch, or a key tapped in this tick would be released at once.
    ReleaseHeldKeys(Controller);

    // Waits are strict: StepTime must exceed them.
    const auto Waiting = [this](float Seconds) { return StepTime <= Seconds; };
    const bool bBuilt = Dungeon->IsBuilt();
    switch (Step)
    {
    case 0:
        TakeShot("hud_default");
        break;
    case 1:
        if (Waiting(0.6f))
        {
            return true;
        }
        TapKey(Controller, EKeys::Tab);
        break;
    case 2:
        if (Waiting(1.5f))
        {
            return true;
        }
        TakeShot("hud_overview");
        break;
    case 3:
        if (Waiting(0.6f))
        {
            return true;
        }
        TapKey(Controller, EKeys::Tab);
        break;
    case 4:
        if (Waiting(1.0f))
        {
            return true;
        }
        TapKey(Controller, EKeys::M);
        break;
    case 5:
        if (Waiting(1.0f))
        {
            return true;
        }
        TakeShot("hud_map");
        break;
    case 6:
        if (Waiting(0.6f))
        {
            return true;
        }
        TapKey(Controller, EKeys::M);
        TapKey(Controller, EKeys::H);
        break;
    case 7:
        if (Waiting(1.0f))
        {
            return true;
        }
        TakeShot("hud_controls_hidden");
        break;
    case 8:
        if (Waiting(0.6f))
        {
            return true;
        }
        // The second H undoes the one from step 6, so the prompt and later shots are taken with
        // the controls showing again.
        TapKey(Controller, EKeys::H);
        if (Frame.World)
        {
            StandAtNearestDoor(*Frame.World, *Controller, *Pawn);
        }
        break;
    case 9:
        if (Waiting(1.2f))
        {
            return true;
        }
        TakeShot("hud_prompt");
        break;
    case 10:
        if (Waiting(0.6f))
        {
            return true;
        }
        if (AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Controller->GetHUD()))
        {
            Hud->ShowMessage(FText::AsCultureInvariant("A key! Its colour shows which door it opens."),
                             FLinearColor(0.35f, 0.75f, 1.0f, 1.0f), 6.0f);
        }
        break;
    case 11:
        if (Waiting(0.5f))
        {
            return true;
        }
        TakeShot("hud_message");
        break;
    case 12:
        if (Waiting(0.6f))
        {
            return true;
        }
        TapKey(Controller, EKeys::R);
        break;
    case 13:
        // Caught while the reroll builds; a build too quick to catch goes unshot.
        if (Dungeon->IsGenerating() && StepTime > BuildingShotDelay)
        {
            TakeShot("hud_building");
        }
        else if (StepTime <= BuildingShotTimeout)
        {
            return true;
        }
        break;
    case 14:
        // Step 13 moves on as soon as its shot is taken, while the dungeon is still generating, so
        // the build has to be waited for here.
        if (!bBuilt || Waiting(2.0f))
        {
            return true;
        }
        // T goes into TappedKeys twice, so both presses get their own release. Step 16 adds the
        // third press, for the cave shot.
        TapKey(Controller, EKeys::T);
        TapKey(Controller, EKeys::T);
        break;
    case 15:
        // The built flag alone would not do: a tap takes effect in a later tick, so just after it
        // the flag can still describe the old dungeon.
        if (!bBuilt || Waiting(3.0f))
        {
            return true;
        }
        TakeShot("hud_bunker");
        break;
    case 16:
        if (Waiting(0.6f))
        {
            return true;
        }
        TapKey(Controller, EKeys::T);
        break;
    case LastStep:
        if (!bBuilt || Waiting(3.0f))
        {
            return true;
        }
        TakeShot("hud_cave");
        break;
    default:
        if (Waiting(1.0f))
        {
            return true;
        }
        FinishHarness();
        return false;
    }
    // Reached only by a case that has acted, or by step 13 giving up its shot.
    ++Step;
    StepTime = 0.0f;
    return true;
}
