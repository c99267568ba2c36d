/*
 * Decides what the walker does next and turns that into a list of waypoints. The layout's cells
 * are first grouped into regions, one per room and one per connected stretch of corridor and
 * stairs. A breadth-first search then crosses the passable doorways from the pawn's region, and
 * the first goal in a fixed order of priority that lies in a reached region becomes the leg. Its
 * doorways are expanded into points on both sides of each door. PlanWalkRoute drives these steps,
 * rebuilds the regions when the layout hash changes and stores the result in the walk state, which
 * the leg ticking then follows.
 */
#include "QuarnDemo/Harness/QuarnWalkPlan.h"

#include "Core/CommandLine.h"
#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnKey.h"
#include "QuarnDemo/Harness/QuarnShotSubsystem.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLayoutReflection.h"
#include "World/World.h"

#include <algorithm>
#include <cmath>

namespace
{
// Distance from a doorway's midpoint to the waypoints on either side of it, so each crossing is a
// straight run of 300 units.
constexpr float ApproachDistance = 150.0f;
constexpr float WaistHeight = 95.0f;
// Keys and chests stand on the floor; their room is looked up a little above it.
constexpr float ItemProbeHeight = 20.0f;
// The pawn's root is about half its height above the floor it stands on.
constexpr float PawnProbeDrop = 90.0f;

// Only steps within one floor; floors are joined separately through the stairs records.
constexpr EQuarnDirection FloodDirections[] = {EQuarnDirection::PosX, EQuarnDirection::NegX, EQuarnDirection::PosY,
                                               EQuarnDirection::NegY};

bool IsPassage(EQuarnCellType Type)
{
    return Type == EQuarnCellType::Corridor || Type == EQuarnCellType::Stairs;
}

bool Contains(const std::vector<int32>& List, int32 Value)
{
    return std::find(List.begin(), List.end(), Value) != List.end();
}

// The doorway's two sides: its cell's region and the region across its side.
void DoorwaySides(const FQuarnLayout& Layout, const FQuarnWalkState& Walk, const FQuarnDoorway& Doorway, int32& OutOwn,
                  int32& OutAcross)
{
    OutOwn = Walk.GetRegion(Layout, Doorway.Cell.X, Doorway.Cell.Y, Doorway.Floor);
    OutAcross = -1;
    if (IsValidDirection(Doorway.Side))
    {
        const FIntPoint Across = Doorway.Cell + DirectionStep(Doorway.Side);
        OutAcross = Walk.GetRegion(Layout, Across.X, Across.Y, Doorway.Floor);
    }
}

// A doorway without a valid side gets a zero step, so its approach points fall together on the
// midpoint.
FIntPoint SideStep(const FQuarnDoorway& Doorway)
{
    return IsValidDirection(Doorway.Side) ? DirectionStep(Doorway.Side) : FIntPoint(0, 0);
}

// DoorIndex is the index into Layout.Doors, which the midpoint and door lists follow. An index
// outside the list gives the origin.
FVector MidpointOf(const FQuarnWalkWorld& World, int32 DoorIndex)
{
    return DoorIndex >= 0 && static_cast<std::size_t>(DoorIndex) < World.DoorwayMidpoints.size()
               ? World.DoorwayMidpoints[static_cast<std::size_t>(DoorIndex)]
               : FVector(0.0f, 0.0f, 0.0f);
}

AQuarnDoor* DoorOf(const FQuarnWalkWorld& World, int32 DoorIndex)
{
    return DoorIndex >= 0 && static_cast<std::size_t>(DoorIndex) < World.DoorwayDoors.size()
               ? World.DoorwayDoors[static_cast<std::size_t>(DoorIndex)]
               : nullptr;
}

FVector Raised(const FVector& Location)
{
    return FVector(Location.X, Location.Y, Location.Z + WaistHeight);
}

// The route is rebuilt from the search for Region, so the search must have run first and Region
// should be one it reached; for any other region the route comes back empty.
FQuarnWalkLeg MakeLeg(EQuarnWalkGoal Kind, FString Label, AActor* Goal, int32 Region, const FVector& Target,
                      const FQuarnWalkSearch& Search)
{
    FQuarnWalkLeg Leg;
    Leg.Kind = Kind;
    Leg.Label = std::move(Label);
    Leg.Goal = Goal;
    Leg.Region = Region;
    Leg.Target = Target;
    Leg.Route = Search.ReconstructRoute(Region);
    return Leg;
}

// Actors of a level that is streamed out (not visible) are not goals.
bool IsInActiveLevel(const AActor* Actor)
{
    // An actor that belongs to no level counts as active.
    const ULevel* Level = Actor->GetLevel();
    return !Level || Level->bIsVisible;
}

FString RoleName(EQuarnRoomRole Role)
{
    return TypeOf<EQuarnRoomRole>().GetName() + "::" + GetEnumValueName(Role);
}
} // namespace

// Fills Regions with one id per cell. Room cells take their owner's id and passages are numbered
// from the room count up, so with 6 rooms the first passage is region 6. ChooseWalkLeg relies on
// this split to tell rooms from passages by comparing with the number of rooms.
void FQuarnWalkState::BuildCellRegions(const FQuarnLayout& Layout)
{
    RegionsHash = Layout.LayoutHash;
    // Negative sizes become zero, and the product is formed in 64 bits so that large dimensions do
    // not overflow a 32-bit integer.
    const int64 W = std::max(Layout.GridSize.X, 0);
    const int64 H = std::max(Layout.GridSize.Y, 0);
    const int64 F = std::max(Layout.Floors, 0);
    // A grid larger than its cell array (a damaged layout) is cut to the array: cells
    // beyond it have no type and so no region.
    const int64 Cells = std::min<int64>(W * H * F, static_cast<int64>(Layout.CellTypes.size()));
    // -1 means no region. It also marks a passage cell as not yet visited for the flood fill
    // below.
    Regions.assign(static_cast<std::size_t>(std::max<int64>(Cells, 0)), -1);

    int32 NextId = static_cast<int32>(Layout.Rooms.size());
    std::vector<FIntVector> Stack;
    // Gives a cell its id and queues it for spreading. The id is written at the moment of pushing,
    // so no cell is stacked twice and the fill must end. Cells off the grid, already claimed or
    // not a passage are ignored, which stops the fill at room borders.
    const auto Claim = [this, &Layout, &Stack](int32 X, int32 Y, int32 Floor, int32 Id)
    {
        const int32 Index = Layout.GetCellIndex(X, Y, Floor);
        if (Index < 0 || static_cast<std::size_t>(Index) >= Regions.size() || Regions[Index] != -1 ||
            !IsPassage(Layout.GetCellType(X, Y, Floor)))
        {
            return;
        }
        Regions[Index] = Id;
        Stack.push_back(FIntVector(X, Y, Floor));
    };

    for (int32 Floor = 0; Floor < Layout.Floors; ++Floor)
    {
        for (int32 Y = 0; Y < Layout.GridSize.Y; ++Y)
        {
            for (int32 X = 0; X < Layout.GridSize.X; ++X)
            {
                const int32 Index = Layout.GetCellIndex(X, Y, Floor);
                if (Index < 0 || static_cast<std::size_t>(Index) >= Regions.size())
                {
                    continue;
                }
                const EQuarnCellType Type = Layout.GetCellType(X, Y, Floor);
                if (Type == EQuarnCellType::Room)
                {
                    Regions[Index] = Layout.GetCellOwner(X, Y, Floor);
                    continue;
                }
                // A passage cell that already has an id belongs to an earlier fill; starting again
                // from it would split one passage into several regions.
                if (!IsPassage(Type) || Regions[Index] != -1)
                {
                    continue;
                }
                const int32 Id = NextId++;
                Claim(X, Y, Floor, Id);
                // An explicit stack replaces recursion, so a long corridor cannot exhaust the call
                // stack. It is empty again before the next id is handed out.
                while (!Stack.empty())
                {
                    const FIntVector Cell = Stack.back();
                    Stack.pop_back();
                    for (EQuarnDirection Direction : FloodDirections)
                    {
                        // Being neighbours is not enough: the layout must also allow the step, so
                        // two corridors side by side without a way between them stay separate
                        // regions.
                        if (Layout.CanStep(Cell.X, Cell.Y, Cell.Z, Direction))
                        {
                            const FIntPoint Next = FIntPoint(Cell.X, Cell.Y) + DirectionStep(Direction);
                            Claim(Next.X, Next.Y, Cell.Z, Id);
                        }
                    }
                    // Stairs join their upper cell to the landing on the floor above,
                    // and the landing back down.
                    const EQuarnCellType CellType = Layout.GetCellType(Cell.X, Cell.Y, Cell.Z);
                    for (const FQuarnStairs& Stairs : Layout.Stairs)
                    {
                        if (!IsValidDirection(Stairs.Direction))
                        {
                            continue;
                        }
                        // For stairs at cell (3, 4) on floor 0 with a step of (1, 0), the upper
                        // cell is (4, 4) on floor 0 and the landing is (5, 4) on floor 1.
                        const FIntPoint D = DirectionStep(Stairs.Direction);
                        const FIntPoint Upper = Stairs.Cell + D;
                        const FIntPoint Landing = Stairs.Cell + D * 2;
                        if (CellType == EQuarnCellType::Stairs && Cell.Z == Stairs.Floor && Cell.X == Upper.X &&
                            Cell.Y == Upper.Y)
                        {
                            Claim(Landing.X, Landing.Y, Stairs.Floor + 1, Id);
                        }
                        else if (CellType == EQuarnCellType::Corridor && Cell.Z == Stairs.Floor + 1 &&
                                 Cell.X == Landing.X && Cell.Y == Landing.Y)
                        {
                            // The way down is needed as well: a fill that climbs one staircase can
                            // cross the upper floor and descend another, and the corridor at its
                            // foot must get the same id.
                            Claim(Upper.X, Upper.Y, Stairs.Floor, Id);
                        }
                    }
                }
            }
        }
    }
}

// Gives -1 for a position off the grid or beyond the region array, the same value as a cell
// without a region, so callers need only one test.
int32 FQuarnWalkState::GetRegion(const FQuarnLayout& Layout, int32 X, int32 Y, int32 Floor) const
{
    const int32 Index = Layout.GetCellIndex(X, Y, Floor);
    return Index >= 0 && static_cast<std::size_t>(Index) < Regions.size() ? Regions[Index] : -1;
}

// Breadth-first search over regions, with doorways as the links. Queue is read by index and never
// popped, so afterwards it lists the reached regions by the number of doorways crossed, nearest
// first. ChooseWalkLeg uses that order to pick rooms.
void FQuarnWalkSearch::Run(const FQuarnLayout& Layout, const FQuarnWalkState& Walk, int32 StartRegion,
                           const std::vector<int32>& OpenedLocks)
{
    RegionDoors.clear();
    Reached.clear();
    Predecessor.clear();
    Queue.clear();

    const int32 DoorCount = static_cast<int32>(Layout.Doors.size());
    for (int32 I = 0; I < DoorCount; ++I)
    {
        int32 Own = -1;
        int32 Across = -1;
        DoorwaySides(Layout, Walk, Layout.Doors[I], Own, Across);
        // A doorway within one region stands twice in its list.
        if (Own >= 0)
        {
            RegionDoors[Own].push_back(I);
        }
        if (Across >= 0)
        {
            RegionDoors[Across].push_back(I);
        }
    }

    // The start is entered with door -1, which marks it as reached and tells ReconstructRoute
    // where to stop.
    Reached[StartRegion] = -1;
    Queue.push_back(StartRegion);
    for (std::size_t Next = 0; Next < Queue.size(); ++Next)
    {
        const int32 Region = Queue[Next];
        const auto Found = RegionDoors.find(Region);
        if (Found == RegionDoors.end())
        {
            continue;
        }
        for (const int32 I : Found->second)
        {
            const FQuarnDoorway& Doorway = Layout.Doors[I];
            // A lock blocks the way until it has been opened; holding its key is not enough. The
            // door must first be unlocked by a leg of its own.
            if (Doorway.LockId >= 0 && !Contains(OpenedLocks, Doorway.LockId))
            {
                continue;
            }
            int32 Own = -1;
            int32 Across = -1;
            DoorwaySides(Layout, Walk, Doorway, Own, Across);
            // The far side as seen from this region. A doorway with the same region on both sides
            // leads back to the region itself, which is already reached and is skipped below.
            const int32 Neighbour = Own == Region ? Across : Own;
            if (Neighbour < 0 || IsReached(Neighbour))
            {
                continue;
            }
            // The first arrival is kept, and in a breadth-first search that is one with the fewest
            // doorways. Both maps are written together, because the route is read back through the
            // pair.
            Reached[Neighbour] = I;
            Predecessor[Neighbour] = Region;
            Queue.push_back(Neighbour);
        }
    }
}

// Tells whether either side of the doorway was reached and which one, taking the doorway's own
// cell first if both were. OutRegion is meaningful only when the result is true; otherwise it
// holds the region across, which may be -1.
bool FQuarnWalkSearch::RegionsAcrossDoorway(const FQuarnLayout& Layout, const FQuarnWalkState& Walk,
                                            const FQuarnDoorway& Doorway, int32& OutRegion) const
{
    int32 Own = -1;
    int32 Across = -1;
    DoorwaySides(Layout, Walk, Doorway, Own, Across);
    const bool bOwn = Own >= 0 && IsReached(Own);
    OutRegion = bOwn ? Own : Across;
    return bOwn || (Across >= 0 && IsReached(Across));
}

// Follows the entry doors back from Region to the start and returns them in walking order. If
// region 7 was entered from region 2 by door 5, and region 3 from region 7 by door 1, the route
// from 2 to 3 is {5, 1}. The start region and an unreached one both give an empty route.
std::vector<int32> FQuarnWalkSearch::ReconstructRoute(int32 Region) const
{
    std::vector<int32> Route;
    // Each step goes to a region reached earlier, so the walk back ends at the start;
    // the bound only guards against a search that was never run for this region.
    for (std::size_t Guard = 0; Guard <= Reached.size(); ++Guard)
    {
        const auto Entry = Reached.find(Region);
        if (Entry == Reached.end() || Entry->second < 0)
        {
            break;
        }
        // The walk runs backwards, so each door is put at the front.
        Route.insert(Route.begin(), Entry->second);
        const auto Before = Predecessor.find(Region);
        if (Before == Predecessor.end())
        {
            break;
        }
        Region = Before->second;
    }
    return Route;
}

// The point at waist height 150 units from the doorway, on the side where Region lies.
FVector DoorApproachPoint(const FQuarnLayout& Layout, const FQuarnWalkState& Walk, const FQuarnWalkWorld& World,
                          int32 DoorIndex, int32 Region)
{
    if (DoorIndex < 0 || static_cast<std::size_t>(DoorIndex) >= Layout.Doors.size())
    {
        return FVector(0.0f, 0.0f, 0.0f);
    }
    const FQuarnDoorway& Doorway = Layout.Doors[static_cast<std::size_t>(DoorIndex)];
    const FVector M = MidpointOf(World, DoorIndex);
    const FIntPoint D = SideStep(Doorway);
    int32 Own = -1;
    int32 Across = -1;
    DoorwaySides(Layout, Walk, Doorway, Own, Across);
    // The side's step points out of the doorway's own cell, so the own side is the negative
    // direction. With the midpoint at X = 1000 and a step of (1, 0), the own side gives 850 and
    // the other side 1150.
    const float F = Region == Own ? -ApproachDistance : ApproachDistance;
    return FVector(M.X + F * static_cast<float>(D.X), M.Y + F * static_cast<float>(D.Y), M.Z + WaistHeight);
}

// Turns a route of door indices into points to walk, two per doorway and then the target. Route
// must start at StartRegion and be in walking order, since the side of each door is worked out
// from the region the walker is in by then.
std::vector<FQuarnWalkWaypoint> CrossDoorwayWaypoints(const FQuarnLayout& Layout, const FQuarnWalkState& Walk,
                                                      const FQuarnWalkWorld& World, int32 StartRegion,
                                                      const std::vector<int32>& Route, const FVector& Target)
{
    std::vector<FQuarnWalkWaypoint> Points;
    int32 Region = StartRegion;
    for (const int32 I : Route)
    {
        if (I < 0 || static_cast<std::size_t>(I) >= Layout.Doors.size())
        {
            continue;
        }
        const FQuarnDoorway& Doorway = Layout.Doors[static_cast<std::size_t>(I)];
        const FVector M = MidpointOf(World, I);
        const FIntPoint D = SideStep(Doorway);
        int32 Own = -1;
        int32 Across = -1;
        DoorwaySides(Layout, Walk, Doorway, Own, Across);
        const float V = Region == Own ? -ApproachDistance : ApproachDistance;
        const float DX = V * static_cast<float>(D.X);
        const float DY = V * static_cast<float>(D.Y);
        FQuarnWalkWaypoint Near;
        Near.Location = FVector(M.X + DX, M.Y + DY, M.Z + WaistHeight);
        // Only the near point carries the door. TickWalkLeg looks at it when the pawn arrives
        // there and opens the door before going on to the far point.
        Near.Door = DoorOf(World, I);
        Points.push_back(Near);
        FQuarnWalkWaypoint Far;
        // The same offset with the opposite sign, so the far point mirrors the near one through
        // the midpoint and the line between them crosses the doorway squarely.
        Far.Location = FVector(M.X - DX, M.Y - DY, M.Z + WaistHeight);
        Points.push_back(Far);
        // The walker is now on the other side. Without this step the next doorway's near and far
        // points could be swapped.
        Region = Region == Own ? Across : Own;
    }
    // A target exactly at the origin stands for no target, and the route then ends at the last
    // doorway.
    if (!(Target.X == 0.0f && Target.Y == 0.0f && Target.Z == 0.0f))
    {
        FQuarnWalkWaypoint Last;
        Last.Location = Target;
        Points.push_back(Last);
    }
    return Points;
}

// Returns the first goal that fits, in this order: try a locked door, fetch a key, unlock a door,
// open a chest, walk a room, reach the exit. Keys come before locks because unlocking needs one,
// and the exit comes last because the other goals should be done before the walk ends. The only
// change made to Walk is the flag for the locked door attempt.
FQuarnWalkLeg ChooseWalkLeg(const FQuarnLayout& Layout, FQuarnWalkState& Walk, const FQuarnWalkSearch& Search,
                            const FQuarnWalkWorld& World)
{
    const int32 DoorCount = static_cast<int32>(Layout.Doors.size());
    // Items that lie in no room carry -1 and are never taken as reached.
    const auto IsRoomReached = [&Search](int32 Room) { return Room >= 0 && Search.IsReached(Room); };

    // One locked door, tried without its key to see it refuse; once per walk.
    if (!Walk.bTriedLockedDoor)
    {
        for (int32 I = 0; I < DoorCount; ++I)
        {
            const FQuarnDoorway& Doorway = Layout.Doors[I];
            int32 Side = -1;
            // The attempt only makes sense while the key is missing, so a lock that is opened or
            // whose key is already held does not qualify. The pawn must also be able to stand on
            // one side of the door.
            if (Doorway.LockId < 0 || Contains(World.OpenedLocks, Doorway.LockId) ||
                Contains(World.CollectedKeys, Doorway.LockId) ||
                !Search.RegionsAcrossDoorway(Layout, Walk, Doorway, Side))
            {
                continue;
            }
            Walk.bTriedLockedDoor = true;
            if (AQuarnDoor* Door = DoorOf(World, I))
            {
                return MakeLeg(EQuarnWalkGoal::TryLockedDoor, Printf("try locked door %d without its key", Doorway.Id),
                               Door, Side, DoorApproachPoint(Layout, Walk, World, I, Side), Search);
            }
        }
        // Set even when no door qualified, so the attempt belongs to the first plan of the walk
        // and is not looked for again later.
        Walk.bTriedLockedDoor = true;
    }

    for (const FQuarnWalkItem& Key : World.Keys)
    {
        if (Key.bDone || Contains(World.CollectedKeys, Key.LockId) || !IsRoomReached(Key.Room))
        {
            continue;
        }
        return MakeLeg(EQuarnWalkGoal::GetKey, Printf("get key %d", Key.LockId), Key.Actor, Key.Room,
                       Raised(Key.Location), Search);
    }

    for (int32 I = 0; I < DoorCount; ++I)
    {
        const FQuarnDoorway& Doorway = Layout.Doors[I];
        int32 Side = -1;
        // The reverse of the key test in the first loop: the key is held but the lock is not yet
        // opened. Side is the reached side, so the approach point lies where the pawn can get to
        // it.
        if (Doorway.LockId < 0 || Contains(World.OpenedLocks, Doorway.LockId) ||
            !Contains(World.CollectedKeys, Doorway.LockId) ||
            !Search.RegionsAcrossDoorway(Layout, Walk, Doorway, Side))
        {
            continue;
        }
        if (AQuarnDoor* Door = DoorOf(World, I))
        {
            return MakeLeg(EQuarnWalkGoal::UnlockDoor, Printf("unlock door %d", Doorway.Id), Door, Side,
                           DoorApproachPoint(Layout, Walk, World, I, Side), Search);
        }
    }

    for (const FQuarnWalkItem& Chest : World.Chests)
    {
        if (Chest.bDone || !IsRoomReached(Chest.Room))
        {
            continue;
        }
        return MakeLeg(EQuarnWalkGoal::OpenChest, "open chest", Chest.Actor, Chest.Room, Raised(Chest.Location),
                       Search);
    }

    if (!World.bWalkDirect)
    {
        const int32 RoomCount = static_cast<int32>(Layout.Rooms.size());
        // Going through the search queue instead of the room list picks the unvisited room with
        // the fewest doorways on the way.
        for (const int32 Region : Search.Queue)
        {
            // Ids from RoomCount up are passages. The boss room is left out here and is entered
            // through the exit goal instead.
            if (Region < 0 || Region >= RoomCount || Region == Layout.BossRoom || Walk.RoomsWalked.count(Region) ||
                Walk.GivenUpRooms.count(Region))
            {
                continue;
            }
            const FVector Center = static_cast<std::size_t>(Region) < World.RoomCenters.size()
                                       ? World.RoomCenters[static_cast<std::size_t>(Region)]
                                       : FVector(0.0f, 0.0f, 0.0f);
            return MakeLeg(EQuarnWalkGoal::WalkRoom,
                           Printf("walk through room %d (%s)", Region, RoleName(Layout.Rooms[Region].Role).c_str()),
                           nullptr, Region, Raised(Center), Search);
        }
    }

    for (const FQuarnWalkItem& Exit : World.Exits)
    {
        // An exit carries no room of its own: it is taken to be in the boss room, so that room
        // must be reached and the goal still open.
        if (!World.bGoalOpen || !IsRoomReached(Layout.BossRoom))
        {
            continue;
        }
        return MakeLeg(EQuarnWalkGoal::ReachExit, "reach the exit portal", Exit.Actor, Layout.BossRoom,
                       Raised(Exit.Location), Search);
    }
    return FQuarnWalkLeg();
}

// Halfway between the world points of the doorway's cell and the cell across its side. Without a
// valid side both are the same cell, and the result is that cell's point.
FVector DoorwayMidpoint(const AQuarnDungeon& Dungeon, const FQuarnDoorway& Doorway)
{
    const FIntPoint Across = Doorway.Cell + SideStep(Doorway);
    const FVector A = Dungeon.CellToWorld(Doorway.Cell.X, Doorway.Cell.Y, Doorway.Floor);
    const FVector B = Dungeon.CellToWorld(Across.X, Across.Y, Doorway.Floor);
    return (A + B) * 0.5f;
}

// Returns the first door within 30 units horizontally and 120 in height, or null. The squared
// distance is compared with 900: offsets of 20 and 20 give 800 and match, 25 and 20 give 1025 and
// do not.
AQuarnDoor* FindDoorForDoorway(const UWorld* World, const FVector& Point)
{
    for (TActorIterator<AQuarnDoor> It(World); It; ++It)
    {
        const FVector L = It->GetActorLocation();
        const float DX = L.X - Point.X;
        const float DY = L.Y - Point.Y;
        if (DX * DX + DY * DY < 900.0f && std::fabs(L.Z - Point.Z) < 120.0f)
        {
            return *It;
        }
    }
    return nullptr;
}

// Picks the next goal and prepares the walk state for it. False means that the pawn cannot be
// placed or that no goal is left; the previous goal and waypoints are then untouched, though
// LastRegion and the locked door flag may have changed.
bool UQuarnShotSubsystem::PlanWalkRoute(FQuarnWalkState& Walk, AQuarnExampleCharacter* Pawn)
{
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    if (!Dungeon || !Pawn)
    {
        return false;
    }
    const FQuarnLayout& Layout = Dungeon->Layout;
    // The regions depend only on the layout, so they are kept between plans. The test for an empty
    // list covers the first plan, whatever hash the state starts with.
    if (Walk.RegionsHash != Layout.LayoutHash || Walk.Regions.empty())
    {
        Walk.BuildCellRegions(Layout);
    }

    // The pawn's feet; in the air above a hole it is placed by the floor below.
    const FVector Root = Pawn->GetActorLocation();
    const FVector Probe(Root.X, Root.Y, Root.Z - PawnProbeDrop);
    int32 X = 0;
    int32 Y = 0;
    int32 Floor = 0;
    Dungeon->WorldToCell(Probe, X, Y, Floor);
    int32 Start = -1;
    // Tries the pawn's floor and up to two below, stopping at the first with a region. With the
    // probe on floor 2 above a hole, floors 2, 1 and 0 are tried in turn.
    for (int32 Down = 0; Down <= 2 && Start < 0; ++Down)
    {
        Start = Walk.GetRegion(Layout, X, Y, Floor - Down);
    }
    // Falls back on the region of the last successful plan when the cell has none, for example
    // when the pawn stands just outside the grid's passable cells.
    if (Start < 0)
    {
        Start = Walk.LastRegion;
    }
    if (Start < 0)
    {
        WriteResultLine(Printf("QUARN_WALK cannot place the pawn on the grid: cell (%d %d %d)", X, Y, Floor));
        return false;
    }
    Walk.LastRegion = Start;

    FQuarnWalkWorld World;
    World.CollectedKeys = Dungeon->CollectedKeys;
    World.OpenedLocks = Dungeon->OpenedLocks;
    const FVector ItemProbe(0.0f, 0.0f, ItemProbeHeight);
    for (TActorIterator<AQuarnKey> It(Frame.World); It; ++It)
    {
        if (!IsInActiveLevel(*It))
        {
            continue;
        }
        World.Keys.push_back({*It, It->LockId, It->bPicked, Dungeon->GetRoomAtLocation(It->GetActorLocation() + ItemProbe),
                              It->GetActorLocation()});
    }
    for (TActorIterator<AQuarnChest> It(Frame.World); It; ++It)
    {
        if (!IsInActiveLevel(*It))
        {
            continue;
        }
        World.Chests.push_back(
            {*It, -1, It->bOpen, Dungeon->GetRoomAtLocation(It->GetActorLocation() + ItemProbe), It->GetActorLocation()});
    }
    for (TActorIterator<AQuarnExit> It(Frame.World); It; ++It)
    {
        if (!IsInActiveLevel(*It))
        {
            continue;
        }
        // The room is left at -1, since ChooseWalkLeg uses the layout's boss room for exits.
        World.Exits.push_back({*It, -1, false, -1, It->GetActorLocation()});
    }
    for (const FQuarnDoorway& Doorway : Layout.Doors)
    {
        const FVector M = DoorwayMidpoint(*Dungeon, Doorway);
        // Both lists get one entry per doorway, in the order of Layout.Doors, because they are
        // read by door index. A doorway without a door therefore stores null instead of being
        // skipped.
        World.DoorwayMidpoints.push_back(M);
        World.DoorwayDoors.push_back(FindDoorForDoorway(Frame.World, M));
    }
    for (int32 Room = 0; Room < static_cast<int32>(Layout.Rooms.size()); ++Room)
    {
        World.RoomCenters.push_back(Dungeon->GetRoomCenter(Room));
    }
    World.bWalkDirect = FParse::HasSwitch(FCommandLine::Get(), "WalkDirect");
    const AQuarnExampleHUD* Hud = Frame.Controller ? Cast<AQuarnExampleHUD>(Frame.Controller->GetHUD()) : nullptr;
    // Without the HUD the goal cannot be seen to be reached, so the exit is not offered at all.
    World.bGoalOpen = Hud && !Hud->bGoalReached;

    FQuarnWalkSearch Search;
    Search.Run(Layout, Walk, Start, World.OpenedLocks);
    const FQuarnWalkLeg Leg = ChooseWalkLeg(Layout, Walk, Search, World);
    if (Leg.Kind == EQuarnWalkGoal::None)
    {
        return false;
    }

    Walk.Kind = Leg.Kind;
    Walk.Label = Leg.Label;
    Walk.TargetActor = Leg.Goal;
    Walk.TargetRegion = Leg.Region;
    // The route and the waypoints must use the same start region as the search, or the sides of
    // the doorways would be worked out wrongly.
    Walk.Waypoints = CrossDoorwayWaypoints(Layout, Walk, World, Start, Leg.Route, Leg.Target);
    Walk.WaypointIndex = 0;
    Walk.NavPoints.clear();
    Walk.NavIndex = 0;
    // Called only once the label, waypoints and index are in place, as it reads all three to build
    // and log the path to the first waypoint.
    ReportPartialPath(Walk, Pawn);
    Walk.Phase = EQuarnWalkPhase::Walk;
    // The stuck timer starts afresh from here, so time lost at the end of the last leg is not
    // charged to this one.
    Walk.NoProgressTime = 0.0f;
    Walk.LastProgressLocation = Root;
    WriteResultLine(Printf("QUARN_WALK t=%.0f %s from room %d, %d doorways, room %d", Elapsed - Walk.WalkStartTime,
                           Leg.Label.c_str(), Start, static_cast<int32>(Leg.Route.size()), Leg.Region));
    return true;
}
