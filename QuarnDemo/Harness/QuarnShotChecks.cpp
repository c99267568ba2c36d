// The checks mode ("-QuarnChecks"): one generated dungeon checked in the world (player
// placement, keys against locks, the exit, mesh instances, a navigation path from start
// to boss, open doorways, blocking doors and walls), then reroll, theme change, save,
// reroll and load, each checked against the layout hash it must change or keep.
// Every step waits for a finished build and a few quiet seconds, so it sees the build
// its predecessor asked for.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Format.h"
#include "Game/Character.h"
#include "Game/CharacterMovementComponent.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnWisp.h"
#include "World/CollisionQueryParams.h"
#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <cmath>
#include <set>
#include <tuple>

namespace
{
// Seconds for the entire run, added up in Elapsed across the steps; the next two values are
// seconds as well.
constexpr float ChecksTimeLimit = 240.0f;
constexpr float ChecksSettleTime = 3.0f;
// Measured on the same clock as the time limit. From 120 seconds on, a navigation build still in
// progress no longer holds the steps back, which leaves up to 120 more for the checks to run and
// report before the timeout.
constexpr float ChecksNavWaitLimit = 120.0f;
// Steps count from 0, so 4 makes five of them; the case with this number ends the run.
constexpr int32 ChecksLastStep = 4;
constexpr int32 ChecksThemeIndex = 2;
constexpr int32 WallSampleLimit = 200;
// Applies in kit mode only, and the count has to exceed it: 100 instances fail, 101 pass.
constexpr int32 KitInstanceMinimum = 100;
const char* const ChecksSlot = "QuarnCheck";

// The pawn's root stands about this far above its floor.
constexpr float PawnFloorDrop = 90.0f;
// Path ends a little off the room centre and above its floor, where the mesh is.
const FVector PathEndOffset(30.0f, 30.0f, 50.0f);

// Nearest integer with halves going upward, also below zero, where a plain cast would cut toward
// zero: -0.6 gives -1 and -2.5 gives -2.
int32 RoundToInt(float Value)
{
    return static_cast<int32>(std::floor(Value + 0.5f));
}

// A side as an X/Y step counted in cells, not world units, so callers scale it themselves. An
// invalid side gives a zero vector, which makes a doorway's far cell the same as its near one.
FVector CellStep(EQuarnDirection Side)
{
    const FIntPoint D = IsValidDirection(Side) ? DirectionStep(Side) : FIntPoint(0, 0);
    return FVector(static_cast<float>(D.X), static_cast<float>(D.Y), 0.0f);
}

// Looks up the room at the pawn's feet instead of at its root: with the root at Z 490 the question
// is asked at Z 400.
int32 RoomUnder(const AQuarnDungeon& Dungeon, const APawn& Pawn)
{
    return Dungeon.GetRoomAtLocation(Pawn.GetActorLocation() - FVector(0.0f, 0.0f, PawnFloorDrop));
}

// What the checks share during one tick. It holds references, so TickChecks builds it only after
// testing dungeon and pawn for null.
struct FChecksContext
{
    UQuarnShotSubsystem& Shot;
    UWorld* World;
    AQuarnDungeon& Dungeon;
    APawn& Pawn;
};

// Serves the first build and the reroll; the name passed in tells the two results apart.
void CheckPlayerInStart(FChecksContext& C, const char* Name)
{
    const int32 Room = RoomUnder(C.Dungeon, C.Pawn);
    const int32 Start = C.Dungeon.Layout.StartRoom;
    C.Shot.ReportCheck(Name, Room == Start, Printf("room=%d start=%d", Room, Start));
}

void CheckNavigation(FChecksContext& C)
{
    const FQuarnLayout& Layout = C.Dungeon.Layout;
    const FVector From = C.Dungeon.GetRoomCenter(Layout.StartRoom) + PathEndOffset;
    const FVector To = C.Dungeon.GetRoomCenter(Layout.BossRoom) + PathEndOffset;
    const UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(C.World, From, To);
    const int32 Points = Path ? static_cast<int32>(Path->PathPoints.size()) : 0;
    const float Length = Path ? Path->GetPathLength() : 0.0f;
    // A partial path stops short of the boss room, so it fails like a missing one. No path at all
    // is reported as points=0 length=0.
    C.Shot.ReportCheck("navmesh_start_to_boss", Path && Path->IsValid() && !Path->IsPartial(),
                       Printf("points=%d length=%.0f", Points, Length));
    // The failure is already reported above; floor_under_path then gets no result.
    if (!Path)
    {
        return;
    }
    // Counts path points with nothing beneath them. The trace runs from 120 above a point to 200
    // below it, so for a point at Z 10 a surface anywhere between Z 130 and Z -190 will do.
    int32 Missing = 0;
    for (const FVector& Point : Path->PathPoints)
    {
        FHitResult Hit;
        if (!C.World->LineTraceSingleByChannel(Hit, Point + FVector(0.0f, 0.0f, 120.0f),
                                               Point - FVector(0.0f, 0.0f, 200.0f), ECC_Visibility))
        {
            ++Missing;
        }
    }
    C.Shot.ReportCheck("floor_under_path", Missing == 0, Printf("missing=%d", Missing));
}

// Works in two passes: first the spots taken by doors are collected, then a small sphere is swept
// through the doorways that have none. A single blocked doorway fails the check.
void CheckDoorways(FChecksContext& C)
{
    // Doorways with a door on them are the door checks' business: doors are keyed by
    // their position in 10-unit steps and their floor.
    using FDoorKey = std::tuple<int32, int32, int32>;
    std::set<FDoorKey> DoorKeys;
    for (TActorIterator<AQuarnDoor> It(C.World); It; ++It)
    {
        const FVector L = It->GetActorLocation();
        int32 X = 0;
        int32 Y = 0;
        int32 Floor = 0;
        // Called for Floor alone; X and Y come back as cell numbers, too coarse for the key.
        C.Dungeon.WorldToCell(L, X, Y, Floor);
        // A door at (1003, 1498) on floor 1 is stored as (100, 150, 1). Rounding to tens absorbs
        // small offsets between a door and the computed middle of its doorway.
        DoorKeys.insert(FDoorKey(RoundToInt(L.X / 10.0f), RoundToInt(L.Y / 10.0f), Floor));
    }

    FCollisionQueryParams Params(FName("QuarnCheck"), true, &C.Pawn);
    int32 Open = 0;
    int32 Blocked = 0;
    for (const FQuarnDoorway& Doorway : C.Dungeon.Layout.Doors)
    {
        const FVector D = CellStep(Doorway.Side);
        const int32 AcrossX = Doorway.Cell.X + static_cast<int32>(D.X);
        const int32 AcrossY = Doorway.Cell.Y + static_cast<int32>(D.Y);
        const FVector A = C.Dungeon.CellToWorld(Doorway.Cell.X, Doorway.Cell.Y, Doorway.Floor);
        const FVector B = C.Dungeon.CellToWorld(AcrossX, AcrossY, Doorway.Floor);
        // The middle between the two cells: X 0 and X 400 give 200, so key part 20, which a door
        // at X 203 matches too.
        const FVector M = (A + B) * 0.5f;
        if (DoorKeys.count(FDoorKey(RoundToInt(M.X / 10.0f), RoundToInt(M.Y / 10.0f), Doorway.Floor)))
        {
            continue;
        }
        // With its centre 100 above the cells' height and a radius of 20, the sphere covers
        // heights 80 to 120, from 60 before the doorway to 60 past it.
        const FVector Mid(M.X, M.Y, (A.Z + B.Z) * 0.5f + 100.0f);
        FHitResult Hit;
        const bool bHit = C.World->SweepSingleByChannel(Hit, Mid - D * 60.0f, Mid + D * 60.0f, FQuat::Identity,
                                                        ECC_Pawn, FCollisionShape::MakeSphere(20.0f), Params);
        // A walker in the doorway (the player, a wisp) does not close it.
        const AActor* HitActor = bHit ? Hit.GetActor() : nullptr;
        // A hit that names no actor counts as blocked.
        const bool bPassable = !bHit || (HitActor && (HitActor->IsA<APawn>() || HitActor->IsA<AQuarnWisp>()));
        ++(bPassable ? Open : Blocked);
    }
    C.Shot.ReportCheck("doorways_open", Blocked == 0, Printf("open=%d blocked=%d", Open, Blocked));
}

void CheckClosedDoors(FChecksContext& C)
{
    FCollisionQueryParams Params(FName("QuarnDoorCheck"), true, &C.Pawn);
    int32 Closed = 0;
    int32 Blocking = 0;
    for (TActorIterator<AQuarnDoor> It(C.World); It; ++It)
    {
        if (It->bOpen)
        {
            continue;
        }
        ++Closed;
        const FVector L = It->GetActorLocation();
        const FVector F = It->GetActorForwardVector();
        const FVector Up(0.0f, 0.0f, 120.0f);
        FHitResult Hit;
        // The first thing hit has to be the door itself; something else standing in the line does
        // not count as the door blocking.
        if (C.World->LineTraceSingleByChannel(Hit, L - F * 100.0f + Up, L + F * 100.0f + Up, ECC_Visibility, Params) &&
            Hit.GetActor() == *It)
        {
            ++Blocking;
        }
    }
    // No closed door at all is a failure as well, since nothing would have been tested.
    C.Shot.ReportCheck("closed_doors_block", Closed > 0 && Blocking == Closed,
                       Printf("blocked=%d of %d", Blocking, Closed));
}

// Samples two of a cell's four sides, and only where the neighbour is outside the grid or empty,
// since that is where a wall has to stand. The grid test comes first, so the cell type is asked
// only for cells that exist.
void CheckWalls(FChecksContext& C)
{
    const FQuarnLayout& Layout = C.Dungeon.Layout;
    const float CellSize = C.Dungeon.GetCellSize();
    int32 Samples = 0;
    int32 Hits = 0;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        for (const FIntPoint& Cell : Room.Cells)
        {
            for (EQuarnDirection Side : {EQuarnDirection::PosX, EQuarnDirection::NegY})
            {
                // The break leaves only the loop over sides. The outer loops run on, but later
                // cells stop here at once, so Samples stays at 200 or less.
                if (Samples >= WallSampleLimit)
                {
                    break;
                }
                const FIntPoint N = Cell + DirectionStep(Side);
                if (Layout.GetCellIndex(N.X, N.Y, Room.Floor) >= 0 &&
                    Layout.GetCellType(N.X, N.Y, Room.Floor) != EQuarnCellType::Empty)
                {
                    continue;
                }
                ++Samples;
                // The trace is one cell long at height 150, reaching from this cell's position to
                // its neighbour's, so a wall on the edge lies about halfway.
                const FVector From = C.Dungeon.CellToWorld(Cell.X, Cell.Y, Room.Floor) + FVector(0.0f, 0.0f, 150.0f);
                FHitResult Hit;
                if (C.World->LineTraceSingleByChannel(Hit, From, From + CellStep(Side) * CellSize, ECC_Visibility))
                {
                    ++Hits;
                }
            }
        }
    }
    C.Shot.ReportCheck("walls_block", Samples > 0 && Hits == Samples, Printf("hits=%d of %d", Hits, Samples));
}

void RunFirstBuildChecks(FChecksContext& C)
{
    const FQuarnLayout& Layout = C.Dungeon.Layout;
    const int32 Rooms = static_cast<int32>(Layout.Rooms.size());
    C.Shot.ReportCheck("built", Layout.bSuccess && Rooms > 0,
                       Printf("rooms=%d floors=%d hash=%d", Rooms, Layout.Floors, Layout.LayoutHash));
    CheckPlayerInStart(C, "player_in_start_room");

    // A pawn that is not a character has no movement component here and fails the standing check.
    const ACharacter* Character = Cast<ACharacter>(&C.Pawn);
    const UCharacterMovementComponent* Movement = Character ? Character->GetCharacterMovement() : nullptr;
    C.Shot.ReportCheck("player_standing", Movement && Movement->IsMovingOnGround(),
                       Printf("z=%.0f", C.Pawn.GetActorLocation().Z));

    int32 Keys = 0;
    for (TActorIterator<AQuarnKey> It(C.World); It; ++It)
    {
        ++Keys;
    }
    int32 Doors = 0;
    int32 Locked = 0;
    for (TActorIterator<AQuarnDoor> It(C.World); It; ++It)
    {
        ++Doors;
        // A negative LockId means a door without a lock; a door already unlocked is not counted
        // either.
        if (It->LockId >= 0 && !It->bUnlocked)
        {
            ++Locked;
        }
    }
    int32 Exits = 0;
    for (TActorIterator<AQuarnExit> It(C.World); It; ++It)
    {
        ++Exits;
        const int32 Room = C.Dungeon.GetRoomAtLocation(It->GetActorLocation() + FVector(0.0f, 0.0f, 20.0f));
        // Reported once per exit, so without an exit this name is missing from the results and
        // one_exit carries the failure.
        C.Shot.ReportCheck("exit_in_boss_room", Room == Layout.BossRoom, FString());
    }
    int32 Chests = 0;
    for (TActorIterator<AQuarnChest> It(C.World); It; ++It)
    {
        ++Chests;
    }
    // Three counts have to agree: with 3 locks in the layout, 3 keys and only 2 locked doors, the
    // check fails.
    C.Shot.ReportCheck("keys_match_locks", Keys == Layout.LockCount && Layout.LockCount == Locked,
                       Printf("keys=%d locked=%d locks=%d doors=%d", Keys, Locked, Layout.LockCount, Doors));
    C.Shot.ReportCheck("one_exit", Exits == 1, Printf("exits=%d chests=%d", Exits, Chests));

    std::vector<UHierarchicalInstancedStaticMeshComponent*> Instancers;
    C.Dungeon.GetComponents(Instancers);
    int32 Instances = 0;
    int32 Empty = 0;
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : Instancers)
    {
        const int32 Count = Instancer->GetInstanceCount();
        Instances += Count;
        // An instancer without instances is counted too, and one of them fails the check however
        // many instances the others hold.
        Empty += Count == 0 ? 1 : 0;
    }
    const int32 Needed = C.Dungeon.Settings.Mode == EQuarnMode::Kit ? KitInstanceMinimum : 0;
    C.Shot.ReportCheck("instances", Instances > Needed && Empty == 0,
                       Printf("instances=%d empty=%d", Instances, Empty));

    CheckNavigation(C);
    CheckDoorways(C);
    CheckClosedDoors(C);
    CheckWalls(C);
}
} // namespace

// Runs one step in a tick that passes the waits. A step first judges the present layout, then
// orders the change the next step will judge. Returns false only after FinishHarness.
bool UQuarnShotSubsystem::TickChecks(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();

    // Tested before the waits below, so a dungeon that never finishes building still ends the run.
    if (Elapsed > ChecksTimeLimit)
    {
        ReportCheck("timeout", false, Printf("step %d", Step));
        FinishHarness();
        return false;
    }

    AQuarnDungeon* Dungeon = Frame.Dungeon;
    const UNavigationSystemV1* Nav = Frame.World ? UNavigationSystemV1::GetCurrent(Frame.World) : nullptr;
    const bool bNavBuilding = Nav && Nav->IsNavigationBuildInProgress() && Elapsed < ChecksNavWaitLimit;
    if (!Dungeon || !Frame.Pawn || !Dungeon->bBuilt || StepTime < ChecksSettleTime || bNavBuilding)
    {
        return true;
    }
    // Reset before the step acts, so the quiet seconds count from the change it is about to order.
    StepTime = 0.0f;

    FChecksContext C{*this, Frame.World, *Dungeon, *Frame.Pawn};
    const FQuarnLayout& Layout = Dungeon->Layout;
    switch (Step)
    {
    case 0:
        RunFirstBuildChecks(C);
        // Layout is a reference into the dungeon, so the hash has to be copied before Reroll
        // replaces what it refers to.
        SnapshotLayoutHash = Layout.LayoutHash;
        Dungeon->Reroll();
        break;
    case 1:
        ReportCheck("reroll_new_layout", Layout.LayoutHash != SnapshotLayoutHash,
                    Printf("seed=%d hash=%d", Layout.Seed, Layout.LayoutHash));
        CheckPlayerInStart(C, "reroll_player_moved_to_start");
        // From here on the snapshot is the rerolled layout, which the theme change has to keep.
        SnapshotLayoutHash = Layout.LayoutHash;
        Dungeon->SetTheme(LoadThemeByIndex(ChecksThemeIndex), true);
        break;
    case 2:
        ReportCheck("theme_keeps_layout", Layout.LayoutHash == SnapshotLayoutHash,
                    Printf("hash=%d", Layout.LayoutHash));
        SavedLayoutHash = Layout.LayoutHash;
        ReportCheck("save_slot", Dungeon->SaveToSlot(ChecksSlot, 0), FString());
        // Moves the dungeon away from the saved layout, so that a load which changes nothing
        // cannot pass the last step.
        Dungeon->Reroll();
        break;
    case 3:
        // Only the call's own result is judged here; the restored hash is compared one step later,
        // after the waits.
        ReportCheck("load_slot", Dungeon->LoadFromSlot(ChecksSlot, 0), FString());
        break;
    case ChecksLastStep:
        ReportCheck("load_restores_layout", Layout.LayoutHash == SavedLayoutHash,
                    Printf("hash=%d saved=%d", Layout.LayoutHash, SavedLayoutHash));
        FinishHarness();
        return false;
    default:
        break;
    }
    ++Step;
    return true;
}
