#pragma once

// The walk mode's state and its planner. The planner works on a coarse graph: every room
// is a region, every connected group of corridor and stairs cells is one more, and
// regions meet at doorways. A doorway whose lock has not been opened is a wall for the
// search; every other doorway can be passed, open or closed.
//
// The search and the choice of the next goal are plain functions of the layout and of
// what the world holds (FQuarnWalkWorld), so they can be checked without a world; the
// subsystem's PlanWalkRoute gathers that view from the live actors and starts the leg.

#include "Core/CoreTypes.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"
#include "Layout/QuarnLayout.h"
#include "Object/WeakObjectPtr.h"

#include <map>
#include <set>
#include <vector>

class AActor;
class AQuarnDoor;
class AQuarnDungeon;
class UWorld;

enum class EQuarnWalkPhase : uint8
{
    Plan = 0,
    Walk = 1,
    Door = 2,
    DoorWait = 3,
    ChestWait = 4,
    BackOff = 5,
    Done = 6,
};

// The kind of a leg, in the order the planner considers them (None aside).
enum class EQuarnWalkGoal : uint8
{
    None = 0,
    TryLockedDoor = 1,
    GetKey = 2,
    UnlockDoor = 3,
    OpenChest = 4,
    WalkRoom = 5,
    ReachExit = 6,
};

struct FQuarnWalkWaypoint
{
    FVector Location = FVector(0.0f, 0.0f, 0.0f);
    TWeakObjectPtr<AQuarnDoor> Door; // the door met at this point, if any
};

struct FQuarnWalkStateFields
{
    EQuarnWalkPhase Phase = EQuarnWalkPhase::Plan;
    EQuarnWalkGoal Kind = EQuarnWalkGoal::None;
    FString Label;
    TWeakObjectPtr<AActor> TargetActor;
    TWeakObjectPtr<AQuarnDoor> Door;
    bool bDoorDetour = false;
    int32 TargetRegion = -1;
    bool bTriedLockedDoor = false;
    std::vector<FQuarnWalkWaypoint> Waypoints;
    int32 WaypointIndex = 0;
    std::vector<FVector> NavPoints;
    int32 NavIndex = 0;
    FVector LastProgressLocation = FVector(0.0f, 0.0f, 0.0f);
    float NoProgressTime = 0.0f;
    float PhaseTime = 0.0f;
    FVector StuckAnchor = FVector(0.0f, 0.0f, 0.0f);
    int32 StuckCount = 0;
    int32 StuckMoments = 0;
    int32 UnstickCount = 0;
    int32 WalkNumber = 0;
    bool bSetupPending = false;
    FString PlanText;
    std::vector<FString> Plans;
    std::set<int32> FloorsWalked;
    std::set<int32> RoomsWalked;
    std::set<int32> GivenUpRooms;
    int32 DoorsOpened = 0;
    int32 Flashes = 0;
    float OverviewMismatchTime = 0.0f;
    bool bOverviewReported = false;
    int32 DoorBumps = 0;
    int32 WispHolds = 0;
    int32 PartialPaths = 0;
    float WalkStartTime = 0.0f;
    int32 LastRoom = -1;
    int32 LastRegion = -1;
    bool bWalkFailed = false;
    std::vector<int32> Regions; // region of every cell, indexed like the layout's cells
    int32 RegionsHash = 0;      // LayoutHash of the layout Regions was built for
};

struct FQuarnWalkState : TValueRecord<FQuarnWalkStateFields>
{
    // Rooms keep their ids as regions; corridor-and-stairs groups are numbered on from
    // the room count in the order the cell scan first meets them.
    void BuildCellRegions(const FQuarnLayout& Layout);
    // Region of a cell; -1 outside the grid or for a cell of no region.
    int32 GetRegion(const FQuarnLayout& Layout, int32 X, int32 Y, int32 Floor) const;
};

// One planning call's breadth-first search over regions, from the pawn's region, through
// every doorway whose lock is open or that has none.
struct FQuarnWalkSearchFields
{
    std::map<int32, std::vector<int32>> RegionDoors; // region -> doorway ids touching it
    std::map<int32, int32> Reached;                  // region -> doorway entered by, -1 start
    std::map<int32, int32> Predecessor;              // region -> region entered from
    std::vector<int32> Queue;                        // regions in the order reached
};

struct FQuarnWalkSearch : TValueRecord<FQuarnWalkSearchFields>
{
    void Run(const FQuarnLayout& Layout, const FQuarnWalkState& Walk, int32 StartRegion,
             const std::vector<int32>& OpenedLocks);
    bool IsReached(int32 Region) const { return Reached.count(Region) != 0; }
    // Whether either side of the doorway was reached; OutRegion is its cell's region
    // when that side was reached, else the region across.
    bool RegionsAcrossDoorway(const FQuarnLayout& Layout, const FQuarnWalkState& Walk, const FQuarnDoorway& Doorway,
                              int32& OutRegion) const;
    // Doorway ids from the start region to a reached region, in walking order.
    std::vector<int32> ReconstructRoute(int32 Region) const;
};

// What the planner needs of the world, gathered afresh for every call.
struct FQuarnWalkItem
{
    AActor* Actor = nullptr;
    int32 LockId = -1;      // keys: the lock the key opens
    bool bDone = false;     // keys: picked up; chests: open
    int32 Room = -1;        // the room the item stands in (-1: a corridor or nowhere)
    FVector Location = FVector(0.0f, 0.0f, 0.0f);
};

struct FQuarnWalkWorldFields
{
    std::vector<int32> CollectedKeys;
    std::vector<int32> OpenedLocks;
    std::vector<FQuarnWalkItem> Keys;   // in the world's actor order
    std::vector<FQuarnWalkItem> Chests; // in the world's actor order
    std::vector<FQuarnWalkItem> Exits;  // in the world's actor order
    // Per doorway (by id): the point halfway between its two cells' centres and the
    // door actor standing there, if any.
    std::vector<FVector> DoorwayMidpoints;
    std::vector<AQuarnDoor*> DoorwayDoors;
    std::vector<FVector> RoomCenters; // per room
    bool bWalkDirect = false;         // rooms are not swept
    bool bGoalOpen = false;           // the player has an example HUD whose goal is not reached
};
struct FQuarnWalkWorld : TValueRecord<FQuarnWalkWorldFields>
{
};

// A leg the planner chose.
struct FQuarnWalkLegFields
{
    EQuarnWalkGoal Kind = EQuarnWalkGoal::None;
    FString Label;
    AActor* Goal = nullptr;
    int32 Region = -1;
    FVector Target = FVector(0.0f, 0.0f, 0.0f);
    std::vector<int32> Route; // doorway ids to cross, in order
};
struct FQuarnWalkLeg : TValueRecord<FQuarnWalkLegFields>
{
};

// The next leg by the fixed priority: one locked door tried without its key (once per
// walk, which sets Walk.bTriedLockedDoor), keys, doors whose key is held, chests, rooms
// not yet walked nearest first (not the boss room), then the exit. None when nothing is
// left to do.
FQuarnWalkLeg ChooseWalkLeg(const FQuarnLayout& Layout, FQuarnWalkState& Walk, const FQuarnWalkSearch& Search,
                            const FQuarnWalkWorld& World);

// 150 from the middle of doorway DoorIndex on Region's side, 95 above the floor.
FVector DoorApproachPoint(const FQuarnLayout& Layout, const FQuarnWalkState& Walk, const FQuarnWalkWorld& World,
                          int32 DoorIndex, int32 Region);

// The waypoints of a route from StartRegion: each doorway crossed straight through its
// middle, from 150 before it (where its door, if any, is met) to 150 beyond; then the
// target unless it is exactly the origin.
std::vector<FQuarnWalkWaypoint> CrossDoorwayWaypoints(const FQuarnLayout& Layout, const FQuarnWalkState& Walk,
                                                      const FQuarnWalkWorld& World, int32 StartRegion,
                                                      const std::vector<int32>& Route, const FVector& Target);

// Halfway between the world centres of the doorway's cell and the cell across its side.
FVector DoorwayMidpoint(const AQuarnDungeon& Dungeon, const FQuarnDoorway& Doorway);
// The first door (actor order) whose root lies under 30 from Point horizontally and
// under 120 vertically; null when none does.
AQuarnDoor* FindDoorForDoorway(const UWorld* World, const FVector& Point);
