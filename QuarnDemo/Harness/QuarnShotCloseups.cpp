// The close-ups mode ("-QuarnCloseups"): the player character idle, walking and
// running, each from the front, the side, three-quarters and the back. The character
// walks in slow motion toward the most open direction while the camera and a lamp
// ride along with it.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/Camera.h"
#include "Game/GameFramework.h"
#include "World/LightComponent.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

namespace
{
// Seconds for the three states together.
constexpr float CloseupsTimeLimit = 220.0f;
constexpr float CloseupsStartDelay = 4.0f;
// Seconds between letting go of the keys and choosing the next direction, so the pawn can come to
// rest.
constexpr float StateSettleTime = 1.5f;
// Slow motion while walking and running are filmed.
constexpr float FilmDilation = 0.08f;
// Twelve yaws 30 degrees apart go once round the circle, from 0 to 330.
constexpr int32 OpenYaws = 12;
constexpr float OpenYawStep = 30.0f;
constexpr float OpenProbeLength = 2400.0f;
constexpr float CameraDistance = 230.0f;

const char* const StateNames[] = {"idle", "walk", "run"};
const char* const ViewNames[] = {"front", "side", "threequarter", "back"};
constexpr int32 StateCount = 3;
// One setup step, then a placing and a shooting step for each of the four views: 1 + 4 * 2 = 9.
// Adding a view means raising this too.
constexpr int32 StepsPerState = 9;
} // namespace

bool UQuarnShotSubsystem::TickCloseups(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();
    UWorld* World = Frame.World;
    if (Elapsed > CloseupsTimeLimit)
    {
        if (World)
        {
            World->SetTimeDilation(1.0f);
        }
        FinishHarness();
        return false;
    }
    APawn* Pawn = Cast<AQuarnExampleCharacter>(Frame.Pawn);
    APlayerController* Controller = Frame.Controller;
    if (!Frame.Dungeon || !Pawn || !Controller)
    {
        return true;
    }
    // This wait does not reset StepTime, so it already stands at 4 seconds or more when the idle
    // setup compares it with 1.5, and no second pause follows.
    if (Step == 0 && (!Frame.Dungeon->IsBuilt() || StepTime < CloseupsStartDelay))
    {
        return true;
    }
    ReleaseHeldKeys(Controller);
    if (AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Controller->GetHUD()))
    {
        Hud->bHideAll = true;
    }

    // Step 13 gives state 1 and sub-step 4, which shoots the side view of the walk.
    const int32 State = Step / StepsPerState;
    const int32 SubStep = Step % StepsPerState;
    // Reached at step 27. The run state leaves both keys held and time slowed, so they are put
    // back before the harness ends.
    if (State >= StateCount)
    {
        SetKeyHeld(Controller, EKeys::W, false);
        SetKeyHeld(Controller, EKeys::LeftShift, false);
        World->SetTimeDilation(1.0f);
        FinishHarness();
        return false;
    }
    const auto Advance = [this]
    {
        ++Step;
        StepTime = 0.0f;
    };
    const bool bMoving = State > 0;

    if (SubStep == 0)
    {
        // After an earlier state the camera still hangs on the pawn; it is let go before the pawn
        // is turned.
        if (IsValid(Camera))
        {
            Camera->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);
        }
        World->SetTimeDilation(1.0f);
        SetKeyHeld(Controller, EKeys::W, false);
        SetKeyHeld(Controller, EKeys::LeftShift, false);
        if (StepTime < StateSettleTime)
        {
            return true;
        }
        // The first of the most open directions, so the walk stays clear while filmed.
        float BestDistance = -1.0f;
        float BestYaw = 0.0f;
        for (int32 I = 0; I < OpenYaws; ++I)
        {
            const float Yaw = OpenYawStep * static_cast<float>(I);
            const float Distance = SweepFreeDistance(Pawn, FRotator(0.0f, Yaw, 0.0f).Vector(), OpenProbeLength);
            // The start value of -1 lets even a distance of 0 choose a yaw, and the strict
            // comparison keeps the earlier of two equal ones.
            if (Distance > BestDistance)
            {
                BestDistance = Distance;
                BestYaw = Yaw;
            }
        }
        Controller->SetControlRotation(FRotator(-5.0f, BestYaw, 0.0f));
        // The views are placed along the pawn's own axes, so it is turned together with the
        // controller.
        Pawn->SetActorRotation(FRotator(0.0f, BestYaw, 0.0f));
        if (bMoving)
        {
            SetKeyHeld(Controller, EKeys::W, true);
            if (State == 2)
            {
                SetKeyHeld(Controller, EKeys::LeftShift, true);
            }
            World->SetTimeDilation(FilmDilation);
        }
        Advance();
        return true;
    }

    if (SubStep % 2 == 1)
    {
        // Odd sub-steps 1, 3, 5 and 7 place views 0 to 3.
        const int32 View = (SubStep - 1) / 2;
        // The first view of a moving state lets the motion get going.
        const float Wait = (bMoving && View == 0) ? 0.3f : 0.05f;
        if (StepTime < Wait)
        {
            return true;
        }
        const USceneComponent* Root = Pawn->GetRootComponent();
        const FVector F = Root ? Root->GetForwardVector() : FVector(1.0f, 0.0f, 0.0f);
        const FVector R = Root ? Root->GetRightVector() : FVector(0.0f, 1.0f, 0.0f);
        FVector Direction = F;
        if (View == 1)
        {
            Direction = R;
        }
        else if (View == 2)
        {
            // Normalised to keep the camera at 230; the raw sum is about 1.28 long and would put
            // it near 295.
            Direction = (F + R * 0.8f).GetSafeNormal();
        }
        else if (View == 3)
        {
            Direction = -F;
        }
        const FVector P = Pawn->GetActorLocation();
        // The camera is 60 above the pawn's location and aims 35 above it, so it looks down by 25
        // over 230, about 6 degrees.
        const FVector Location = P + Direction * CameraDistance + FVector(0.0f, 0.0f, 60.0f);
        const FVector Aim = P + FVector(0.0f, 0.0f, 35.0f);

        // Placed free, then carried along by the walking pawn.
        if (IsValid(Camera))
        {
            Camera->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);
        }
        SetShotCamera(Location, (Aim - Location).Rotation());
        if (IsValid(Camera))
        {
            Camera->AttachToActor(Pawn, FAttachmentTransformRules::KeepWorldTransform);
        }

        // One lamp is spawned at the first view and moved for the later ones. The doors mode keeps
        // its lamp in the same member.
        if (!DoorLamp)
        {
            DoorLamp = World->SpawnActor<APointLight>(APointLight::StaticClass(), FTransform(Location));
            if (DoorLamp && DoorLamp->PointLightComponent)
            {
                UPointLightComponent* Light = DoorLamp->PointLightComponent;
                Light->SetMobility(EComponentMobility::Movable);
                Light->SetIntensity(3500.0f);
                Light->SetAttenuationRadius(900.0f);
                Light->SetCastShadows(false);
            }
        }
        if (DoorLamp)
        {
            DoorLamp->AttachToActor(Pawn, FAttachmentTransformRules::KeepWorldTransform);
            // Set after attaching, as a world position 60 above the camera; from there the lamp
            // follows the pawn.
            DoorLamp->SetActorLocation(Location + FVector(0.0f, 0.0f, 60.0f));
        }
        Advance();
        return true;
    }

    if (StepTime <= 0.5f)
    {
        return true;
    }
    // Even sub-steps shoot the view placed just before: sub-step 8 of state 2 gives view 3 and the
    // name close_run_back.
    const int32 View = (SubStep - 2) / 2;
    TakeShot(Printf("close_%s_%s", StateNames[State], ViewNames[View]));
    Advance();
    return true;
}
