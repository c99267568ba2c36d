// Walking one leg of the walk mode: navigation paths to each waypoint, steering with the
// mouse and W, doors opened by facing them and pressing E, chests opened with E, and the
// stuck handling: a pawn that makes no progress is probed to learn what holds it (a door
// leaf, a wisp, anything else), the moment is written with what blocked it, and the
// walker detours, opens the door or backs off; five moments in one area give up the leg.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Format.h"
#include "Core/MathUtility.h"
#include "Core/Quat.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnWisp.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"
#include "World/CollisionQueryParams.h"
#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/StaticMesh.h"
#include "World/World.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
// Path points before the last are only guides, so passing within 70 units counts; the last point
// is held to 45 because the pawn should stand close to it when the waypoint is judged reached.
constexpr float ReachRadius = 70.0f;
constexpr float LastPointReachRadius = 45.0f;
// Degrees of yaw error. W is held only below this, so a large turn is made on the spot instead of
// in a wide arc.
constexpr float FacingTolerance = 40.0f;
// The pawn must get this far from its last progress point to clear the stuck timer. With
// StuckAfter, holding W for more than 2.5 seconds without covering 35 units is a stuck moment.
constexpr float ProgressRadius = 35.0f;
constexpr float StuckAfter = 2.5f;
constexpr float StuckAreaRadius = 300.0f;
constexpr int32 StuckMomentsToTrap = 5;
constexpr float StuckProbeLength = 90.0f;
constexpr float WispHoldDistance = 450.0f;
// Start value for the nearest wisp search. It must stay above WispHoldDistance, so that a level
// without wisps does not read as a wisp hold.
constexpr float NoWispDistance = 100000.0f;
constexpr float BackOffTime = 0.7f;
constexpr float DoorDetourBeyondLeaf = 75.0f;
constexpr float DoorPromptTime = 8.0f;
constexpr float DoorJudgeTime = 1.0f;
constexpr float DoorOpenLimit = 6.0f;
constexpr float ChestReach = 200.0f;
constexpr float ChestJudgeTime = 1.2f;
constexpr float ChestOpenLimit = 4.0f;
constexpr float RoomWalkEndRadius = 260.0f;
// Paths are asked for near the floor, where the navigation mesh lies.
constexpr float NavQueryDrop = 85.0f;
// A path that ends within this distance of its waypoint is taken as arriving there; a path that
// ends further off gets the waypoint itself added as a last point.
constexpr float WaypointKeptBeyond = 40.0f;
constexpr float WalkFloorDrop = 90.0f;

float HorizontalDistance(const FVector& A, const FVector& B)
{
    return FVector::Dist2D(A, B);
}

// Yaw in degrees, from -180 to 180, of the horizontal part of V; for example (0, 1) gives 90 and
// (-1, 0) gives 180.
float YawOf(const FVector& V)
{
    return FMath::RadiansToDegrees(std::atan2(V.Y, V.X));
}

bool ContainsIgnoringCase(const FString& Text, const char* Word)
{
    FString Lower = Text;
    FString Needle = Word;
    // The characters go through unsigned char because tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII text.
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return std::tolower(C); });
    std::transform(Needle.begin(), Needle.end(), Needle.begin(), [](unsigned char C) { return std::tolower(C); });
    return Lower.find(Needle) != FString::npos;
}

bool Contains(const std::vector<int32>& Values, int32 Value)
{
    return std::find(Values.begin(), Values.end(), Value) != Values.end();
}

const FName& GetStuckTraceTag()
{
    static const FName Tag("QuarnStuck");
    return Tag;
}

// The middle of the leaf's closed span and the centre of where the leaf is now: the
// detour point lies beyond the leaf, away from that span.
FVector DoorDetourPoint(const AQuarnDoor& Door, const FVector& PawnLocation)
{
    const USceneComponent* Root = Door.GetRootComponent();
    // The middle of the closed leaf lies HalfWidth along the root's local Y axis. It comes from
    // the root transform, so it stays put while the leaf itself swings.
    const FVector Span = Root ? Root->GetComponentTransform().TransformPosition(FVector(0.0f, Door.HalfWidth, 0.0f))
                              : Door.GetActorLocation();
    const FVector LeafCentre = Door.Leaf ? Door.Leaf->GetBounds().GetCenter() : Span;
    FVector U(LeafCentre.X - Span.X, LeafCentre.Y - Span.Y, 0.0f);
    const float Length = U.Size2D();
    // When the leaf is still centred on its closed span there is no direction to take. U stays
    // zero instead of dividing by zero, and the result is then the leaf centre itself.
    U = Length > 0.0f ? U / Length : FVector(0.0f, 0.0f, 0.0f);
    const float Beyond = Door.HalfWidth + DoorDetourBeyondLeaf;
    // With a HalfWidth of 60 the point lies 60 + 75 = 135 units past the leaf centre. The height
    // is the pawn's, as steering only uses X and Y.
    return FVector(LeafCentre.X + Beyond * U.X, LeafCentre.Y + Beyond * U.Y, PawnLocation.Z);
}
} // namespace

// Ends the current leg without judging it. The phase goes back to Plan, in which TickWalkLeg does
// nothing until PlanWalkRoute sets a new goal. StuckCount and StuckAnchor are left alone, so stuck
// moments in one area add up across legs.
void UQuarnShotSubsystem::StopWalkStep(FQuarnWalkState& Walk, APlayerController* Controller)
{
    if (Controller)
    {
        ReleaseMoveKeys(Controller);
    }
    Walk.Kind = EQuarnWalkGoal::None;
    Walk.Phase = EQuarnWalkPhase::Plan;
    Walk.PhaseTime = 0.0f;
}

// Rebuilds NavPoints from the pawn to the current waypoint and logs the path if it is partial. It
// has to be called after every change of WaypointIndex. An index outside the route leaves the path
// empty, and TickWalkLeg then sees that the route is finished.
void UQuarnShotSubsystem::ReportPartialPath(FQuarnWalkState& Walk, APawn* Pawn)
{
    Walk.NavPoints.clear();
    Walk.NavIndex = 0;
    if (!Pawn || Walk.WaypointIndex < 0 || Walk.WaypointIndex >= static_cast<int32>(Walk.Waypoints.size()))
    {
        return;
    }
    const FVector W = Walk.Waypoints[Walk.WaypointIndex].Location;
    const FVector From = Pawn->GetActorLocation();
    const UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(
        Pawn, From - FVector(0.0f, 0.0f, NavQueryDrop), W - FVector(0.0f, 0.0f, NavQueryDrop), Pawn);
    if (Path && Path->IsValid())
    {
        if (!Path->IsPartial())
        {
            Walk.NavPoints = Path->PathPoints;
        }
        else
        {
            // A partial path ends short of the waypoint; steering straight at it meets
            // whatever cut the path (a closed door), which the walker then handles.
            ++Walk.PartialPaths;
            // A partial path of two or more points is dropped, so the waypoint added below becomes
            // the only point. A single point is kept, as it takes the start slot that NavIndex
            // skips.
            if (Path->PathPoints.size() < 2)
            {
                Walk.NavPoints = Path->PathPoints;
            }
            WriteResultLine(Printf("QUARN_WALK partial path from %s to %s on '%s'", From.ToCompactString().c_str(),
                                   W.ToCompactString().c_str(), Walk.Label.c_str()));
        }
    }
    // The distance is horizontal because waypoints are at waist height and path points near the
    // floor. A path ending 10 units from W is kept as it is; one ending 60 units away gets W
    // appended, and so does an empty one.
    if (Walk.NavPoints.empty() || HorizontalDistance(Walk.NavPoints.back(), W) > WaypointKeptBeyond)
    {
        Walk.NavPoints.push_back(W);
    }
    // With two or more points the first is where the pawn already stands, so steering starts at
    // the second. A lone point is the waypoint itself and is used from index 0.
    if (Walk.NavPoints.size() > 1)
    {
        Walk.NavIndex = 1;
    }
}

// Runs one step of the leg's state machine. Walk steers along NavPoints and hands over to Door,
// ChestWait or BackOff; Door leads to DoorWait, and DoorWait and BackOff return to Walk unless the
// leg ends. PhaseTime is set to zero at each change of phase, as the time limits are measured from
// there.
void UQuarnShotSubsystem::TickWalkLeg(FQuarnWalkState& Walk, const FQuarnHarnessFrame& Frame,
                                      AQuarnExampleCharacter* Pawn, float DeltaTime)
{
    APlayerController* Controller = Frame.Controller;
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    if (!Controller || !Dungeon || !Pawn)
    {
        return;
    }
    const FVector Location = Pawn->GetActorLocation();
    const int32 WaypointCount = static_cast<int32>(Walk.Waypoints.size());

    switch (Walk.Phase)
    {
    case EQuarnWalkPhase::Walk:
    {
        // 1. The goal.
        switch (Walk.Kind)
        {
        case EQuarnWalkGoal::GetKey:
        {
            const AQuarnKey* Key = Cast<AQuarnKey>(Walk.TargetActor.Get());
            // A key actor that no longer exists counts as picked up, just like one whose lock id
            // is in the dungeon's collected list. No key press is needed for this goal.
            if (!Key || Contains(Dungeon->GetCollectedKeys(), Key->LockId))
            {
                WriteResultLine("QUARN_WALK key picked up");
                StopWalkStep(Walk, Controller);
                return;
            }
            break;
        }
        case EQuarnWalkGoal::ReachExit:
        {
            const AQuarnExampleHUD* Hud = Cast<AQuarnExampleHUD>(Controller->GetHUD());
            if (Hud && Hud->bGoalReached)
            {
                WriteResultLine("QUARN_WALK exit reached");
                StopWalkStep(Walk, Controller);
                return;
            }
            break;
        }
        case EQuarnWalkGoal::OpenChest:
        {
            AActor* Chest = Walk.TargetActor.Get();
            // Both conditions must hold before E is tapped: the chest is the pawn's focus, so the
            // press goes to it, and it is less than 200 units away horizontally.
            if (Chest && Pawn->FocusActor == Chest &&
                HorizontalDistance(Location, Chest->GetActorLocation()) < ChestReach)
            {
                ReleaseMoveKeys(Controller);
                TapKey(Controller, EKeys::E);
                Walk.Phase = EQuarnWalkPhase::ChestWait;
                Walk.PhaseTime = 0.0f;
                return;
            }
            break;
        }
        case EQuarnWalkGoal::WalkRoom:
            // True when the last waypoint is the current one or already passed: with 5 waypoints,
            // index 4 leaves 1. The check waits for that, since an earlier part of the route may
            // also pass near the room's centre.
            if (WaypointCount > 0 && WaypointCount - Walk.WaypointIndex <= 1 &&
                HorizontalDistance(Location, Walk.Waypoints.back().Location) < RoomWalkEndRadius)
            {
                StopWalkStep(Walk, Controller);
                return;
            }
            break;
        default:
            break;
        }

        // 2. The route is finished.
        if (Walk.WaypointIndex < 0 || Walk.WaypointIndex >= WaypointCount)
        {
            // For these goals the last waypoint is the approach point in front of the door, so the
            // end of the route is the normal arrival and the Door phase takes over.
            if (Walk.Kind == EQuarnWalkGoal::TryLockedDoor || Walk.Kind == EQuarnWalkGoal::UnlockDoor)
            {
                Walk.Door = Cast<AQuarnDoor>(Walk.TargetActor.Get());
                Walk.Phase = EQuarnWalkPhase::Door;
                Walk.PhaseTime = 0.0f;
                return;
            }
            // The remaining goals are normally ended by the goal checks above, so getting here
            // means the target was not obtained. That fails the walk, except for a room, where
            // having walked the route is enough.
            WriteResultLine("QUARN_WALK route ended before: " + Walk.Label);
            if (Walk.Kind == EQuarnWalkGoal::WalkRoom)
            {
                StopWalkStep(Walk, Controller);
                return;
            }
            ReportCheck(Printf("walk%d_reached_target", Walk.WalkNumber), false, Walk.Label);
            Walk.bWalkFailed = true;
            FinishWalk(Walk, Controller, true);
            return;
        }

        // 3. The path to this waypoint is used up: a closed door here is opened first.
        if (Walk.NavIndex < 0 || Walk.NavIndex >= static_cast<int32>(Walk.NavPoints.size()))
        {
            // Only the near-side waypoint of a doorway carries a door. An open door, or a doorway
            // without one, is simply walked through.
            AQuarnDoor* Door = Walk.Waypoints[Walk.WaypointIndex].Door.Get();
            if (Door && !Door->bOpen)
            {
                Walk.Door = Door;
                Walk.Phase = EQuarnWalkPhase::Door;
                Walk.PhaseTime = 0.0f;
                return;
            }
            // Stepping past the last waypoint is allowed: the path comes back empty, and the next
            // tick handles the end of the route.
            ++Walk.WaypointIndex;
            ReportPartialPath(Walk, Pawn);
            return;
        }

        // 4. Steer at the next path point; walk only while facing it.
        const FVector P = Walk.NavPoints[Walk.NavIndex];
        const FVector D(P.X - Location.X, P.Y - Location.Y, 0.0f);
        const bool bLastPoint = Walk.NavIndex == static_cast<int32>(Walk.NavPoints.size()) - 1;
        // The keys are not touched on this return, so W stays as it was and the pawn does not
        // pause between path points.
        if (D.Size() < (bLastPoint ? LastPointReachRadius : ReachRadius))
        {
            ++Walk.NavIndex;
            return;
        }
        const float Error = TurnTowardsYaw(Controller, YawOf(D), DeltaTime);
        SetKeyHeld(Controller, EKeys::W, std::fabs(Error) < FacingTolerance);

        // 5. Progress.
        const float Moved = FVector::Dist(Location, Walk.LastProgressLocation);
        // Time only counts while W is down. While the pawn turns on the spot the timer neither
        // grows nor clears, so a long turn is not taken for being stuck.
        if (Controller->IsInputKeyDown(EKeys::W) && Moved < ProgressRadius)
        {
            Walk.NoProgressTime += DeltaTime;
        }
        else if (Moved >= ProgressRadius)
        {
            Walk.NoProgressTime = 0.0f;
            Walk.LastProgressLocation = Location;
        }
        if (Walk.NoProgressTime <= StuckAfter)
        {
            return;
        }

        // A stuck moment. The area first: far from the last anchor starts a new count.
        if (HorizontalDistance(Location, Walk.StuckAnchor) > StuckAreaRadius)
        {
            Walk.StuckCount = 0;
            Walk.StuckAnchor = Location;
        }
        ++Walk.StuckCount;

        // What stands just ahead of the pawn.
        const float DLength = D.Size();
        // The zero case avoids a division by almost nothing; the sweep then starts and ends at the
        // pawn's own position.
        const FVector N = DLength < 1e-4f ? FVector(0.0f, 0.0f, 0.0f) : D / DLength;
        AActor* HitActor = nullptr;
        UPrimitiveComponent* HitComponent = nullptr;
        const UCapsuleComponent* Capsule = Pawn->GetCapsuleComponent();
        if (Capsule && Frame.World)
        {
            const FCollisionQueryParams Params(GetStuckTraceTag(), false, Pawn);
            // One unit wider than the pawn, so that a surface it is pressed against is touched.
            // The half height is 2 units less, which keeps the shape's lower end off the floor the
            // pawn stands on.
            const FCollisionShape Shape = FCollisionShape::MakeCapsule(Capsule->GetScaledCapsuleRadius() + 1.0f,
                                                                       Capsule->GetScaledCapsuleHalfHeight() - 2.0f);
            FHitResult Hit;
            if (Frame.World->SweepSingleByChannel(Hit, Location, Location + N * StuckProbeLength, FQuat::Identity,
                                                  ECC_Pawn, Shape, Params))
            {
                HitActor = Hit.GetActor();
                HitComponent = Hit.GetComponent();
            }
        }
        float NearestWisp = NoWispDistance;
        for (TActorIterator<AQuarnWisp> It(Frame.World); It; ++It)
        {
            NearestWisp = std::min(NearestWisp, FVector::Dist(It->GetActorLocation(), Location));
        }

        // Each moment raises exactly one of the three tallies. A door bump also clears StuckCount,
        // so doors alone cannot lead to the trapped verdict. A wisp hold needs a sweep that hit no
        // actor, and it still counts towards that verdict.
        AQuarnDoor* HitDoor = Cast<AQuarnDoor>(HitActor);
        const char* Cause = "STUCK";
        if (HitDoor)
        {
            Cause = "door bump";
            ++Walk.DoorBumps;
            Walk.StuckCount = 0;
        }
        else if (!HitActor && NearestWisp < WispHoldDistance)
        {
            Cause = "wisp hold";
            ++Walk.WispHolds;
        }
        else
        {
            ++Walk.StuckMoments;
        }

        int32 CellX = 0;
        int32 CellY = 0;
        int32 Floor = 0;
        Dungeon->WorldToCell(Location - FVector(0.0f, 0.0f, WalkFloorDrop), CellX, CellY, Floor);
        const int32 Room = Dungeon->GetRoomAtLocation(Location - FVector(0.0f, 0.0f, WalkFloorDrop));
        FString MeshName = "-";
        if (const UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(HitComponent))
        {
            MeshName = MeshComponent->GetStaticMesh() ? MeshComponent->GetStaticMesh()->GetName() : FString("None");
        }
        // The number after the cause is the sum of the three tallies, so it runs on across causes:
        // after two stuck moments and one door bump, a wisp hold is written as number 4.
        WriteResultLine(Printf(
            "QUARN_WALK %s %d at %s cell (%d %d %d) room %d on '%s', goal %s, blocked by %s / %s / %s, %s", Cause,
            Walk.StuckMoments + Walk.DoorBumps + Walk.WispHolds, Location.ToCompactString().c_str(), CellX, CellY,
            Floor, Room, Walk.Label.c_str(), P.ToCompactString().c_str(),
            HitActor ? HitActor->GetName().c_str() : "None", HitComponent ? HitComponent->GetName().c_str() : "None",
            MeshName.c_str(), DescribeDungeon(Dungeon).c_str()));

        if (Walk.StuckCount >= StuckMomentsToTrap)
        {
            ReportCheck(Printf("walk%d_trapped", Walk.WalkNumber), false,
                        Printf("at %s on '%s'", Location.ToCompactString().c_str(), Walk.Label.c_str()));
            // The walk is marked as failed in both cases. Only a room leg lets it continue,
            // because a key, door, chest or exit may be needed for the rest.
            Walk.bWalkFailed = true;
            if (Walk.Kind == EQuarnWalkGoal::WalkRoom)
            {
                // The room is given up for this walk; other goals go on.
                Walk.GivenUpRooms.insert(Walk.TargetRegion);
                // The next leg starts in this same area, so a count left at 5 would call the pawn
                // trapped at its very first stuck moment there.
                Walk.StuckCount = 0;
                StopWalkStep(Walk, Controller);
            }
            else
            {
                FinishWalk(Walk, Controller, true);
            }
            return;
        }

        // A shut door that can be opened was met off the planned doorway. The detour flag tells
        // the door phases to keep the current waypoint, since this door is not the one the
        // waypoint stands for.
        if (HitDoor && !HitDoor->bOpen && !HitDoor->IsLocked())
        {
            Walk.Door = HitDoor;
            Walk.bDoorDetour = true;
            Walk.Phase = EQuarnWalkPhase::Door;
            Walk.PhaseTime = 0.0f;
        }
        else if (HitDoor)
        {
            // An open leaf, or a locked door, is walked around. The point goes in before the
            // current one, so the pawn steers there first and then on to the old target.
            Walk.NavPoints.insert(Walk.NavPoints.begin() + Walk.NavIndex, DoorDetourPoint(*HitDoor, Location));
            // Without this reset the timer would still be over StuckAfter, and the next tick would
            // record another moment before the pawn could move.
            Walk.NoProgressTime = 0.0f;
            Walk.LastProgressLocation = Location;
        }
        else
        {
            ReleaseMoveKeys(Controller);
            TapKey(Controller, EKeys::SpaceBar);
            // Raised before the phase starts, because its parity picks the side in BackOff: odd
            // holds D, even holds A.
            ++Walk.UnstickCount;
            Walk.Phase = EQuarnWalkPhase::BackOff;
            Walk.PhaseTime = 0.0f;
        }
        return;
    }

    case EQuarnWalkPhase::BackOff:
    {
        // Alternate sides, so two back-offs in a row do not retrace each other.
        SetKeyHeld(Controller, EKeys::S, true);
        SetKeyHeld(Controller, Walk.UnstickCount % 2 == 0 ? EKeys::A : EKeys::D, true);
        if (Walk.PhaseTime <= BackOffTime)
        {
            return;
        }
        ReleaseMoveKeys(Controller);
        Walk.NoProgressTime = 0.0f;
        Walk.LastProgressLocation = Location;
        // The back-off has moved the pawn, so the path to the same waypoint is asked for again
        // from where it now stands.
        ReportPartialPath(Walk, Pawn);
        Walk.Phase = EQuarnWalkPhase::Walk;
        Walk.PhaseTime = 0.0f;
        return;
    }

    case EQuarnWalkPhase::Door:
    {
        AQuarnDoor* Door = Walk.Door.Get();
        if (!Door)
        {
            StopWalkStep(Walk, Controller);
            return;
        }
        // The door can already be open before E is pressed. If it is the leg's target the leg is
        // over; otherwise walking resumes.
        if (Door->bOpen)
        {
            if (Door == Walk.TargetActor.Get())
            {
                StopWalkStep(Walk, Controller);
                return;
            }
            Walk.Phase = EQuarnWalkPhase::Walk;
            Walk.PhaseTime = 0.0f;
            // A door on the route belongs to the waypoint just reached, so the next waypoint lies
            // on its far side. After a detour the old waypoint has yet to be reached and stays
            // current.
            if (!Walk.bDoorDetour)
            {
                ++Walk.WaypointIndex;
            }
            Walk.bDoorDetour = false;
            ReportPartialPath(Walk, Pawn);
            return;
        }
        const float Error = TurnTowardsYaw(Controller, YawOf(Door->GetActorLocation() - Location), DeltaTime);
        // Focus alone is not enough: the prompt must have text too, as it is checked below and
        // shows that the pawn is ready to use the door.
        const bool bAtDoor = Pawn->FocusActor == Door && !Pawn->FocusPrompt.ToString().empty();
        if (bAtDoor)
        {
            const FString Prompt = Pawn->FocusPrompt.ToString();
            ReleaseMoveKeys(Controller);
            if (Door->IsLocked() && Walk.Kind == EQuarnWalkGoal::TryLockedDoor)
            {
                ReportCheck(Printf("walk%d_locked_prompt", Walk.WalkNumber), ContainsIgnoringCase(Prompt, "find the key"),
                            "prompt='" + Prompt + "'");
            }
            if (Walk.Kind == EQuarnWalkGoal::UnlockDoor && Door == Walk.TargetActor.Get())
            {
                ReportCheck(Printf("walk%d_unlock_prompt", Walk.WalkNumber), ContainsIgnoringCase(Prompt, "Unlock"),
                            "prompt='" + Prompt + "'");
            }
            TapKey(Controller, EKeys::E);
            Walk.Phase = EQuarnWalkPhase::DoorWait;
            Walk.PhaseTime = 0.0f;
            return;
        }
        SetKeyHeld(Controller, EKeys::W, std::fabs(Error) < FacingTolerance);
        // After 8 seconds without a prompt the walk fails. The shot is taken before FinishWalk, so
        // it shows the pawn where it gave up.
        if (Walk.PhaseTime > DoorPromptTime)
        {
            ReportCheck(Printf("walk%d_door_prompt", Walk.WalkNumber), false,
                        Printf("no prompt at door %s, focus=%s, at %s, on '%s'", Door->GetActorLocation().ToString().c_str(),
                               Pawn->FocusActor ? Pawn->FocusActor->GetName().c_str() : "None",
                               Location.ToString().c_str(), Walk.Label.c_str()));
            TakeShot(Printf("walkfail_%d", Walk.WalkNumber));
            Walk.bWalkFailed = true;
            FinishWalk(Walk, Controller, true);
        }
        return;
    }

    case EQuarnWalkPhase::DoorWait:
    {
        AQuarnDoor* Door = Walk.Door.Get();
        if (!Door)
        {
            StopWalkStep(Walk, Controller);
            return;
        }
        // Here the door is meant to stay shut. After one second the check passes if it is still
        // locked and closed, and the leg ends whichever way the check goes.
        if (Walk.Kind == EQuarnWalkGoal::TryLockedDoor && Door == Walk.TargetActor.Get())
        {
            if (Walk.PhaseTime > DoorJudgeTime)
            {
                ReportCheck(Printf("walk%d_locked_refuses", Walk.WalkNumber), Door->IsLocked() && !Door->bOpen, "");
                StopWalkStep(Walk, Controller);
            }
            return;
        }
        // An open door is still given a full second after the key press, so the leaf has time to
        // swing away. One that opens after 0.3 seconds is passed once the time is over 1.0; one
        // still shut past 6 seconds fails the walk.
        if (!Door->bOpen || Walk.PhaseTime <= DoorJudgeTime)
        {
            if (Walk.PhaseTime > DoorOpenLimit)
            {
                ReportCheck(Printf("walk%d_door_opens", Walk.WalkNumber), false,
                            Printf("door at %s stayed shut on '%s'", Door->GetActorLocation().ToCompactString().c_str(),
                                   Walk.Label.c_str()));
                Walk.bWalkFailed = true;
                FinishWalk(Walk, Controller, true);
            }
            return;
        }
        ++Walk.DoorsOpened;
        if (Walk.Kind == EQuarnWalkGoal::UnlockDoor && Door == Walk.TargetActor.Get())
        {
            // The door's own state and the dungeon's list must agree: the door has no lock or is
            // marked unlocked, and its lock id is among the opened locks. The route search reads
            // that list, so a missing entry would keep the way closed to later plans.
            ReportCheck(Printf("walk%d_door_unlocked", Walk.WalkNumber),
                        (Door->LockId < 0 || Door->bUnlocked) && Contains(Dungeon->GetOpenedLocks(), Door->LockId),
                        Printf("lock=%d", Door->LockId));
            WriteResultLine("QUARN_WALK door unlocked");
            StopWalkStep(Walk, Controller);
            return;
        }
        Walk.LastProgressLocation = Location;
        Walk.NoProgressTime = 0.0f;
        Walk.Phase = EQuarnWalkPhase::Walk;
        Walk.PhaseTime = 0.0f;
        if (!Walk.bDoorDetour)
        {
            ++Walk.WaypointIndex;
        }
        Walk.bDoorDetour = false;
        ReportPartialPath(Walk, Pawn);
        return;
    }

    case EQuarnWalkPhase::ChestWait:
    {
        AQuarnChest* Chest = Cast<AQuarnChest>(Walk.TargetActor.Get());
        // The chest must be open and more than 1.2 seconds must have passed before the lid is
        // measured. The limit below is therefore reached only by a chest that stayed shut or no
        // longer exists.
        if (Chest && Chest->bOpen && Walk.PhaseTime > ChestJudgeTime)
        {
            WriteResultLine("QUARN_WALK chest opened");
            MeasureChestLid(Printf("walk%d_chest_lid_up", Walk.WalkNumber), Chest);
            StopWalkStep(Walk, Controller);
            return;
        }
        if (Walk.PhaseTime > ChestOpenLimit)
        {
            ReportCheck(Printf("walk%d_chest_opens", Walk.WalkNumber), false, "E did nothing");
            Walk.bWalkFailed = true;
            FinishWalk(Walk, Controller, true);
        }
        return;
    }

    default:
        return;
    }
}
