// The walk mode: plays the dungeon unattended, once per plan piece. Each walk first plays
// its setup (seeds and rebuild keys, each waiting for the rebuild), then walks leg after
// leg until the planner has nothing left, and ends with checks on what it achieved. The
// monitors run every tick of a walk, before its leg is driven (QuarnShotWalkLeg.cpp).

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/CharacterMovementComponent.h"
#include "Props/QuarnWisp.h"
#include "QuarnDemo/Harness/QuarnWalkPlan.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Limits the whole run rather than one walk, because it is compared with Elapsed, which keeps
// counting through setups and from walk to walk. "-WalkMaxSeconds=" replaces it.
constexpr float WalkDefaultMaxSeconds = 1500.0f;
// Each setup step makes the dungeon build again; the walk also lets it settle this long.
constexpr float WalkSetupSettle = 1.2f;
// The pawn's root stands about this far above its floor.
constexpr float WalkFloorDrop = 90.0f;
// How long, in seconds without a break, the cut may differ from the pawn's floor before the
// overview check fails. One tick of agreement starts the count again.
constexpr float WalkOverviewGrace = 1.0f;
// Measured down from the dungeon actor's own height: with the dungeon at Z 0, a pawn below -300
// has fallen out.
constexpr float WalkFallDepth = 300.0f;
// The lantern is ready again this long after a flash; wisps this close are flashed.
constexpr float WalkFlashReady = 1.3f;
// Squared, so that it compares directly with FVector::DistSquared. A wisp 200 away gives 40000
// against 78400 and is flashed.
constexpr float WalkFlashRangeSquared = 280.0f * 280.0f;

// Brings the pawn's root down to floor level before the dungeon is asked for its cell or room.
FVector Lowered(const FVector& Location, float By)
{
    return FVector(Location.X, Location.Y, Location.Z - By);
}

// "s" and its digits; the value stops growing at the largest seed rather than wrapping.
int32 TakeSeedDigits(FString& Text)
{
    // 64 bits wide because the product is formed before the clamp: a value already at INT32_MAX
    // times ten, plus a digit, would overflow int32.
    int64 Value = 0;
    std::size_t Used = 0;
    while (Used < Text.size() && Text[Used] >= '0' && Text[Used] <= '9')
    {
        Value = std::min<int64>(Value * 10 + (Text[Used] - '0'), INT32_MAX);
        ++Used;
    }
    // Every digit read is removed, including those past the clamp, so the next setup step starts
    // at the following character. The caller has already taken the "s": "42G" returns 42 and
    // leaves "G". Without digits the result is 0 and the text stays as it is.
    Text.erase(0, Used);
    return static_cast<int32>(Value);
}

// Cuts the plan at each '+' and drops empty pieces: "s5G++T" gives "s5G" and "T". The result has
// at least one entry, which TickWalk relies on when it takes the first.
std::vector<FString> SplitPlan(const FString& Text)
{
    std::vector<FString> Plans;
    std::size_t Start = 0;
    while (Start <= Text.size())
    {
        // A missing '+' gives npos, which the minimum turns into the end of the text. Start then
        // becomes size + 1 and ends the loop.
        const std::size_t End = std::min(Text.find('+', Start), Text.size());
        if (End > Start)
        {
            Plans.push_back(Text.substr(Start, End - Start));
        }
        Start = End + 1;
    }
    // A plan of only separators plays like no plan: one walk without setup.
    if (Plans.empty())
    {
        // TickWalk strips the dash, finds no steps left and starts the walk on the dungeon as it
        // stands.
        Plans.push_back("-");
    }
    return Plans;
}

// The callers test the result for null, so without an example HUD the objective checks fail
// instead of crashing.
AQuarnExampleHUD* ExampleHud(const APlayerController* Controller)
{
    return Controller ? Cast<AQuarnExampleHUD>(Controller->GetHUD()) : nullptr;
}

void DumpLayout(UQuarnShotSubsystem& Shot, const AQuarnDungeon& Dungeon)
{
    const FQuarnLayout& Layout = Dungeon.Layout;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        Shot.WriteResultLine(Printf(
            "QUARN_DUMP room %d floor %d span %d min (%d %d) max (%d %d) role %d template %d turn %d origin (%d %d)",
            Room.Id, Room.Floor, Room.FloorSpan, Room.Min.X, Room.Min.Y, Room.Max.X, Room.Max.Y,
            static_cast<int32>(Room.Role), Room.TemplateIndex, Room.TemplateRotation, Room.TemplateOrigin.X,
            Room.TemplateOrigin.Y));
    }
    for (const FQuarnDoorway& Door : Layout.Doors)
    {
        Shot.WriteResultLine(Printf("QUARN_DUMP door %d floor %d cell (%d %d) side %d rooms %d %d lock %d at %s",
                                    Door.Id, Door.Floor, Door.Cell.X, Door.Cell.Y, static_cast<int32>(Door.Side),
                                    Door.RoomA, Door.RoomB, Door.LockId,
                                    DoorwayMidpoint(Dungeon, Door).ToString().c_str()));
    }
}
} // namespace

// The order matters: time limit, missing actors, end of run, setup, monitors, then planning or the
// leg. Each early return leaves the later stages for a coming tick, and false is returned just
// after FinishHarness.
bool UQuarnShotSubsystem::TickWalk(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    APlayerController* Controller = Frame.Controller;
    AQuarnExampleCharacter* Pawn = Cast<AQuarnExampleCharacter>(Frame.Pawn);

    if (!WalkState)
    {
        WalkState = std::make_shared<FQuarnWalkState>();
        FString PlanOption = "-";
        FParse::GetValue(FCommandLine::Get(), "WalkPlan=", PlanOption);
        WalkState->Plans = SplitPlan(PlanOption);
        // PlanText is a working copy that the setup eats from the front, while Plans stays whole
        // for the walks to come.
        WalkState->PlanText = WalkState->Plans[0];
        WalkState->bSetupPending = true;
        WalkState->WalkNumber = 0;
    }
    FQuarnWalkState& Walk = *WalkState;

    float Limit = WalkDefaultMaxSeconds;
    FParse::GetFloat(FCommandLine::Get(), "WalkMaxSeconds=", Limit);
    // Tested before the actors are, so a run whose dungeon or pawn never appears still ends.
    if (Elapsed > Limit)
    {
        ReportCheck("walk_timeout", false, Printf("walk %d, %s", Walk.WalkNumber, Walk.Label.c_str()));
        FinishHarness();
        return false;
    }
    if (!Dungeon || !Pawn || !Controller)
    {
        return true;
    }
    // Needed before the first setup step, whose wait depends on builds being counted.
    BindHarnessBuilt(Dungeon);
    ReleaseHeldKeys(Controller);

    // Must come before the setup block: FinishWalk leaves bSetupPending set and PlanText empty
    // even after the last walk, which would otherwise start one more.
    if (Walk.Phase == EQuarnWalkPhase::Done)
    {
        FinishHarness();
        return false;
    }

    if (Walk.bSetupPending)
    {
        ReleaseMoveKeys(Controller);
        // bBuilt alone is not enough: a tapped key acts at a later input pass, so the old dungeon
        // can still read as built. The count demands a build finished since the step, and the
        // settle time runs from the step too.
        if (!Dungeon->bBuilt || BuiltCount < ExpectedBuiltCount || StepTime < WalkSetupSettle)
        {
            return true;
        }
        // Runs before each step, so a dash may also stand between steps, as in "s42-G".
        if (!Walk.PlanText.empty() && Walk.PlanText[0] == '-')
        {
            Walk.PlanText.erase(0, 1);
        }
        if (!Walk.PlanText.empty())
        {
            const char Step = Walk.PlanText[0];
            Walk.PlanText.erase(0, 1);
            // Taken before the rebuild is started. If it were read afterwards, a build that had
            // finished by then would already be counted and the wait would be for one too many.
            ExpectedBuiltCount = BuiltCount + 1;
            StepTime = 0.0f;
            // A small "s" sets a seed and any other character is tapped as the key of that name.
            // "s42G" builds seed 42, waits, taps G, waits again, and then the walk starts.
            if (Step == 's')
            {
                Dungeon->GenerateWithSeed(TakeSeedDigits(Walk.PlanText));
            }
            else
            {
                TapKey(Controller, FKey(FString(1, Step).c_str()));
            }
            return true;
        }

        // The walk starts.
        Walk.bSetupPending = false;
        // Setup time stays out of the seconds reported at the end of the walk.
        Walk.WalkStartTime = Elapsed;
        Walk.Phase = EQuarnWalkPhase::Plan;
        WriteResultLine(Printf("QUARN_WALK start of walk %d: %s", Walk.WalkNumber, DescribeDungeon(Dungeon).c_str()));
        const AQuarnExampleHUD* Hud = ExampleHud(Controller);
        // The end checks only mean something if goal, treasure and keys start out unachieved, so
        // progress carried over from an earlier walk fails here.
        ReportCheck(Printf("walk%d_objectives_start_open", Walk.WalkNumber),
                    Hud && !Hud->bGoalReached && !Hud->bTreasureOpened && Dungeon->GetCollectedKeys().empty(), "");
        // Walks count from 0, so the second, fourth and so on are run with Shift down; "-WalkRun"
        // does it for all. FinishWalk lets the key go.
        if (FParse::HasSwitch(FCommandLine::Get(), "WalkRun") || Walk.WalkNumber % 2 == 1)
        {
            SetKeyHeld(Controller, EKeys::LeftShift, true);
        }
        Walk.LastProgressLocation = Pawn->GetActorLocation();
        // Tab toggles, and the overview may still be on from the walk before, so it is tapped only
        // when off.
        if (FParse::HasSwitch(FCommandLine::Get(), "WalkOverview") && !Pawn->bOverview)
        {
            TapKey(Controller, EKeys::Tab);
        }
        if (FParse::HasSwitch(FCommandLine::Get(), "WalkDump"))
        {
            DumpLayout(*this, *Dungeon);
        }
    }

    // The monitors and the planner read the layout, so a dungeon still building stops both, and
    // the pawn is not left walking.
    if (!Dungeon->bBuilt)
    {
        ReleaseMoveKeys(Controller);
        return true;
    }

    // Monitors.
    const FVector Location = Pawn->GetActorLocation();
    int32 CellX = 0;
    int32 CellY = 0;
    int32 Floor = 0;
    Dungeon->WorldToCell(Lowered(Location, WalkFloorDrop), CellX, CellY, Floor);
    const UCharacterMovementComponent* Movement = Pawn->GetCharacterMovement();
    // Ground contact is required so that falling past a floor does not count as having walked it.
    if (Movement && Movement->IsMovingOnGround())
    {
        Walk.FloorsWalked.insert(Floor);
    }
    if (Pawn->bOverview)
    {
        // A pawn below the base can give a negative floor, while -1 as a cut means that nothing is
        // hidden. The lowest cut expected is therefore 0.
        const int32 Cut = std::max(Floor, 0);
        if (Dungeon->HideAboveFloor == Cut)
        {
            Walk.OverviewMismatchTime = 0.0f;
        }
        else
        {
            Walk.OverviewMismatchTime += DeltaTime;
            if (Walk.OverviewMismatchTime > WalkOverviewGrace && !Walk.bOverviewReported)
            {
                // Keeps the failure to one line instead of one per tick while the mismatch lasts.
                Walk.bOverviewReported = true;
                ReportCheck(Printf("walk%d_overview_follows_floor", Walk.WalkNumber), false,
                            Printf("cut=%d floor=%d", Dungeon->HideAboveFloor, Floor));
            }
        }
    }
    const int32 Room = Dungeon->GetRoomAtLocation(Lowered(Location, WalkFloorDrop));
    // A negative room means the pawn stands in none. LastRoom then keeps its value, so stepping
    // out and back does not count as a change of room.
    if (Room >= 0 && Room < static_cast<int32>(Dungeon->Layout.Rooms.size()))
    {
        if (Room != Walk.LastRoom)
        {
            Walk.RoomsWalked.insert(Room);
        }
        Walk.LastRoom = Room;
    }
    if (Location.Z < Dungeon->GetActorLocation().Z - WalkFallDepth)
    {
        ReportCheck(Printf("walk%d_fell_out", Walk.WalkNumber), false,
                    Printf("at %s while: %s", Location.ToCompactString().c_str(), Walk.Label.c_str()));
        // Set before FinishWalk, which reads it for the no-trap check and then clears it for the
        // next walk.
        Walk.bWalkFailed = true;
        FinishWalk(Walk, Controller, true);
        return true;
    }
    // At most one tap per tick: the loop stops at the first wisp in range. Flashes therefore
    // counts taps, not wisps.
    if (Pawn->FlashAge > WalkFlashReady)
    {
        for (TActorIterator<AQuarnWisp> It(Frame.World); It; ++It)
        {
            if (FVector::DistSquared(It->GetActorLocation(), Location) < WalkFlashRangeSquared)
            {
                TapKey(Controller, EKeys::F);
                ++Walk.Flashes;
                break;
            }
        }
    }

    Walk.PhaseTime += DeltaTime;
    if (Walk.Phase == EQuarnWalkPhase::Plan)
    {
        // A leg planned here is first driven on the next tick. False ends the walk, whether it is
        // complete or not.
        if (PlanWalkRoute(Walk, Pawn))
        {
            return true;
        }
        const int32 Keys = static_cast<int32>(Dungeon->GetCollectedKeys().size());
        const int32 Opened = static_cast<int32>(Dungeon->GetOpenedLocks().size());
        const int32 Locks = Dungeon->Layout.LockCount;
        // Tells a walk that ran out of goals with locks unsolved from a finished one: 2 locks, 2
        // keys and 1 opened is a softlock. It is reported on its own and does not mark the walk as
        // failed.
        if (Keys < Locks || Opened < Locks)
        {
            ReportCheck(Printf("walk%d_softlock", Walk.WalkNumber), false,
                        Printf("keys=%d opened=%d locks=%d", Keys, Opened, Locks));
        }
        FinishWalk(Walk, Controller, false);
        return true;
    }
    TickWalkLeg(Walk, Frame, Pawn, DeltaTime);
    return true;
}

// Everything is reported before anything is reset, because the checks read the same counters and
// walk number that are cleared below. bFailed affects the no-trap check alone.
void UQuarnShotSubsystem::FinishWalk(FQuarnWalkState& Walk, APlayerController* Controller, bool bFailed)
{
    const AQuarnDungeon* Dungeon = FindDungeon();
    // Static, so the reference stays valid without a dungeon. Its empty room list also keeps the
    // loop below from using the null pointer.
    static const FQuarnLayout NoLayout;
    const FQuarnLayout& Layout = Dungeon ? Dungeon->Layout : NoLayout;
    const FString Prefix = Printf("walk%d", Walk.WalkNumber);
    const AQuarnExampleHUD* Hud = ExampleHud(Controller);

    int32 Visited = 0;
    FString Unvisited;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        // Asks the dungeon's own record, not the walk's RoomsWalked, so the game's exploration
        // tracking is what gets tested.
        if (Dungeon->VisitedRooms.count(Room.Id) != 0)
        {
            ++Visited;
        }
        else
        {
            Unvisited += Printf(" %d", Room.Id);
        }
    }
    const int32 Rooms = static_cast<int32>(Layout.Rooms.size());
    const int32 Keys = Dungeon ? static_cast<int32>(Dungeon->GetCollectedKeys().size()) : 0;
    const int32 Opened = Dungeon ? static_cast<int32>(Dungeon->GetOpenedLocks().size()) : 0;
    const int32 TreasureRooms =
        Dungeon ? static_cast<int32>(Dungeon->GetRoomsWithRole(EQuarnRoomRole::Treasure).size()) : 0;
    const bool bTreasure = Hud && Hud->bTreasureOpened;
    const int32 FloorsWalked = static_cast<int32>(Walk.FloorsWalked.size());

    // Small dungeons lower the bar: with 2 rooms both must be visited, with 10 rooms 3 are enough.
    ReportCheck(Prefix + "_explore_ticks", Visited >= std::min(3, Rooms), Printf("visited=%d of %d", Visited, Rooms));
    // "-WalkDirect" passes this check whatever was missed, but the rooms are still listed in the
    // detail.
    ReportCheck(Prefix + "_every_room_walked",
                Unvisited.empty() || FParse::HasSwitch(FCommandLine::Get(), "WalkDirect"), "unvisited:" + Unvisited);
    ReportCheck(Prefix + "_keys_tick", Keys >= Layout.LockCount, Printf("keys=%d locks=%d", Keys, Layout.LockCount));
    ReportCheck(Prefix + "_locks_tick", Opened >= Layout.LockCount,
                Printf("opened=%d locks=%d", Opened, Layout.LockCount));
    ReportCheck(Prefix + "_treasure_ticks", TreasureRooms == 0 || bTreasure,
                Printf("treasure rooms=%d found=%d", TreasureRooms, bTreasure ? 1 : 0));
    ReportCheck(Prefix + "_goal_ticks", Hud && Hud->bGoalReached, "");
    // Compares how many different floors were stood on, not which ones.
    ReportCheck(Prefix + "_all_floors_walked", FloorsWalked >= Layout.Floors,
                Printf("walked=%d of %d", FloorsWalked, Layout.Floors));
    ReportCheck(Prefix + "_no_trap", !bFailed && !Walk.bWalkFailed,
                Printf("stuck moments=%d door bumps=%d wisp holds=%d partial paths=%d doors opened=%d flashes=%d "
                       "seconds=%.0f",
                       Walk.StuckMoments, Walk.DoorBumps, Walk.WispHolds, Walk.PartialPaths, Walk.DoorsOpened,
                       Walk.Flashes, Elapsed - Walk.WalkStartTime));
    // Stricter than the no-trap check: a walk that got stuck twice and freed itself passes that
    // one and fails this one.
    ReportCheck(Prefix + "_never_stuck", Walk.StuckMoments == 0, Printf("stuck moments=%d", Walk.StuckMoments));
    WriteResultLine(Printf("QUARN_WALK end of walk %d: %s", Walk.WalkNumber, DescribeDungeon(Dungeon).c_str()));

    if (Controller)
    {
        if (HeldKeyCounts.count(EKeys::LeftShift) != 0)
        {
            SetKeyHeld(Controller, EKeys::LeftShift, false);
        }
        ReleaseMoveKeys(Controller);
    }

    // Also the index into Plans. With two pieces, ending walk 0 gives 1 and piece 1 is next;
    // ending walk 1 gives 2 and the phase becomes Done.
    ++Walk.WalkNumber;
    // From here on the state of one walk is wiped; a new per-walk counter or set has to be reset
    // here too, or it leaks into the next walk's checks.
    Walk.StuckMoments = 0;
    Walk.DoorBumps = 0;
    Walk.WispHolds = 0;
    Walk.PartialPaths = 0;
    Walk.DoorsOpened = 0;
    Walk.Flashes = 0;
    Walk.StuckCount = 0;
    Walk.bWalkFailed = false;
    Walk.bTriedLockedDoor = false;
    Walk.FloorsWalked.clear();
    Walk.RoomsWalked.clear();
    Walk.GivenUpRooms.clear();
    Walk.LastRoom = -1;
    Walk.LastRegion = -1;
    Walk.Regions.clear();
    Walk.Kind = EQuarnWalkGoal::None;
    const bool bMore = Walk.WalkNumber < static_cast<int32>(Walk.Plans.size());
    Walk.Phase = bMore ? EQuarnWalkPhase::Plan : EQuarnWalkPhase::Done;
    Walk.PlanText = bMore ? Walk.Plans[Walk.WalkNumber] : FString();
    Walk.bSetupPending = true;
    Walk.WalkStartTime = Elapsed;
    // Makes the next setup wait its settle time from the end of this walk.
    StepTime = 0.0f;
}
