// Room roles: start and boss, the critical path, depths and dead ends, locks with
// their keys, treasure and room types.
//
// The steps write the layout in a fixed order and a failing step keeps what the
// earlier ones wrote: the driver may keep a failed attempt as its fallback, and a
// layout failing the path-length check still carries every role, lock and type.
// The attempt's stream is drawn from in this order only: the probe room, the shuffle
// of the type candidates, then one weighted pick per candidate left after the minimums.

#include "Core/Format.h"
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnRegionGraph.h"
#include "Layout/QuarnRoles.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace
{
int64 RoomSize(const FQuarnRoom& Room)
{
    return static_cast<int64>(Room.Cells.size()) * Room.FloorSpan;
}

struct FRuleCounts
{
    std::vector<int32> PerRule;
    std::map<std::pair<int32, int32>, int32> PerFloorRule; // (floor, rule)

    int32 OnFloor(int32 Floor, int32 Rule) const
    {
        const auto It = PerFloorRule.find({Floor, Rule});
        return It != PerFloorRule.end() ? It->second : 0;
    }
};

bool RuleAdmits(const FQuarnRoomRule& Rule, int32 RuleIndex, const FQuarnRoom& Room, const FRuleCounts& Counts)
{
    const int64 Size = RoomSize(Room);
    return (Rule.MaxCount < 0 || Counts.PerRule[RuleIndex] < Rule.MaxCount) &&
           (Rule.MinFloor < 0 || Room.Floor >= Rule.MinFloor) && (Rule.MaxFloor < 0 || Room.Floor <= Rule.MaxFloor) &&
           (Rule.MinCells <= 0 || Size >= Rule.MinCells) && (Rule.MaxCells <= 0 || Size <= Rule.MaxCells) &&
           (Rule.bAllowOnCriticalPath || !Room.bCriticalPath) && (!Rule.bOnlyDeadEnds || Room.bDeadEnd) &&
           (Rule.MaxPerFloor < 0 || Counts.OnFloor(Room.Floor, RuleIndex) < Rule.MaxPerFloor);
}
} // namespace

std::vector<int64> ChooseLockPositions(const std::vector<int64>& Candidates, int64 DoorCount, int64 Locks)
{
    std::vector<int64> Chosen;
    std::size_t FirstAfter = 0; // first candidate after the previous chosen position
    for (int64 I = 0; I < Locks && FirstAfter < Candidates.size(); ++I)
    {
        const int64 Target = DoorCount * (I + 1) / (Locks + 1);
        std::size_t Best = FirstAfter;
        for (std::size_t C = FirstAfter + 1; C < Candidates.size(); ++C)
        {
            if (std::abs(Candidates[C] - Target) < std::abs(Candidates[Best] - Target))
            {
                Best = C;
            }
        }
        // Leave enough candidates for the locks still to come.
        if (static_cast<int64>(Candidates.size() - 1 - Best) < Locks - 1 - I)
        {
            Best = FirstAfter;
        }
        Chosen.push_back(Candidates[Best]);
        FirstAfter = Best + 1;
    }
    return Chosen;
}

bool FQuarnGenContext::AssignRoles()
{
    FQuarnLayout& L = Layout;
    std::vector<FQuarnRoom>& Rooms = L.Rooms;

    // Graph; a layout needs rooms.
    FQuarnRegionGraph Graph;
    L.BuildRegionGraph(Graph);
    const int32 RoomCount = Graph.RoomCount;
    if (RoomCount == 0)
    {
        FailureText = "no rooms were placed";
        return false;
    }
    const auto IsRoom = [RoomCount](int32 R) { return R >= 0 && R < RoomCount; };

    // Fresh roles and dead ends.
    int32 LastFloor = 0;
    for (int32 R = 0; R < RoomCount; ++R)
    {
        FQuarnRoom& Room = Rooms[R];
        Room.Role = EQuarnRoomRole::Normal;
        Room.KeyId = -1;
        Room.bCriticalPath = false;
        Room.bDeadEnd = Graph.Edges[R].size() == 1;
        LastFloor = std::max(LastFloor, Room.Floor);
    }

    // Presets that name no room count as not given.
    const int32 PresetStart = IsRoom(PresetStartRoom) ? PresetStartRoom : -1;
    const int32 PresetBoss = IsRoom(PresetBossRoom) ? PresetBossRoom : -1;

    std::vector<int32> Distance;
    std::vector<int32> Parent;
    std::vector<int32> ParentDoor;
    const auto Reached = [&Distance](int32 Node) { return Distance[Node] != FQuarnRegionGraph::Unreached; };

    // Start: from a random floor-0 probe, the farthest last-floor room; from there,
    // the farthest floor-0 room.
    int32 Start = -1;
    if (PresetStart >= 0 && PresetBoss >= 0)
    {
        Start = PresetStart;
    }
    else
    {
        std::vector<int32> GroundRooms;
        for (int32 R = 0; R < RoomCount; ++R)
        {
            if (Rooms[R].Floor == 0)
            {
                GroundRooms.push_back(R);
            }
        }
        if (GroundRooms.empty())
        {
            FailureText = "no room on floor 0";
            return false;
        }
        const uint32 ProbeIndex = Random.NextBelow(static_cast<int32>(GroundRooms.size()));
        Graph.RoomDistances(GroundRooms[ProbeIndex], Distance, Parent, ParentDoor);
        int32 Far = -1;
        for (int32 R = 0; R < RoomCount; ++R)
        {
            if (Rooms[R].Floor == LastFloor && Reached(R) && (Far < 0 || Distance[R] > Distance[Far]))
            {
                Far = R;
            }
        }
        if (Far < 0)
        {
            FailureText = "the last floor can't be reached";
            return false;
        }
        Graph.RoomDistances(Far, Distance, Parent, ParentDoor);
        for (int32 R : GroundRooms)
        {
            if (R != Far && Reached(R) && (Start < 0 || Distance[R] > Distance[Start]))
            {
                Start = R;
            }
        }
        if (Start < 0)
        {
            Start = GroundRooms.front();
        }
    }

    // The distances every later step uses.
    Graph.RoomDistances(Start, Distance, Parent, ParentDoor);

    // Boss: the farthest last-floor room, unless a big room lies at three quarters
    // of that distance or more.
    int32 Boss = -1;
    if (PresetBoss >= 0)
    {
        Boss = PresetBoss;
    }
    else
    {
        // Greatest distance, then greatest size; the first in room order keeps a tie.
        const auto Beats = [&](int32 R, int32 Best) {
            if (Best < 0)
            {
                return true;
            }
            if (Distance[R] != Distance[Best])
            {
                return Distance[R] > Distance[Best];
            }
            return RoomSize(Rooms[R]) > RoomSize(Rooms[Best]);
        };
        int32 Farthest = -1;
        int32 FarthestBig = -1;
        for (int32 R = 0; R < RoomCount; ++R)
        {
            if (Rooms[R].Floor != LastFloor || R == Start || !Reached(R))
            {
                continue;
            }
            if (Beats(R, Farthest))
            {
                Farthest = R;
            }
            if (RoomSize(Rooms[R]) >= Settings.MinBossRoomCells && Beats(R, FarthestBig))
            {
                FarthestBig = R;
            }
        }
        if (FarthestBig >= 0 && 4 * static_cast<int64>(Distance[FarthestBig]) >= 3 * static_cast<int64>(Distance[Farthest]))
        {
            Boss = FarthestBig;
        }
        else if (Farthest >= 0)
        {
            Boss = Farthest;
            if (RoomSize(Rooms[Boss]) < Settings.MinBossRoomCells)
            {
                Messages.push_back(Printf("no room with %d+ cells far enough for the boss; used a %lld-cell room",
                                          Settings.MinBossRoomCells, static_cast<long long>(RoomSize(Rooms[Boss]))));
            }
        }
    }
    if (RoomCount == 1)
    {
        Boss = Start;
    }
    if (Boss < 0)
    {
        FailureText = "no boss room candidate";
        return false;
    }

    // Critical path, walked back from the boss along the parents.
    std::vector<int32> Path;
    std::vector<int32> PathDoors;
    for (int32 Node = Boss; Node >= 0; Node = Parent[Node])
    {
        if (Graph.IsRoomNode(Node))
        {
            Path.push_back(Node);
        }
        if (Node == Start)
        {
            break;
        }
        if (ParentDoor[Node] >= 0)
        {
            PathDoors.push_back(ParentDoor[Node]);
        }
    }
    std::reverse(Path.begin(), Path.end());
    std::reverse(PathDoors.begin(), PathDoors.end());
    L.StartRoom = Start;
    L.BossRoom = Boss;
    L.CriticalPath = Path;

    // Depths, path flags, start and boss roles.
    for (int32 R = 0; R < RoomCount; ++R)
    {
        Rooms[R].Depth = Reached(R) ? Distance[R] : -1;
    }
    for (int32 R : Path)
    {
        Rooms[R].bCriticalPath = true;
    }
    for (FQuarnDoorway& Door : L.Doors)
    {
        Door.LockId = -1;
        Door.bCriticalPath = false;
    }
    for (int32 Door : PathDoors)
    {
        L.Doors[Door].bCriticalPath = true;
    }
    Rooms[Start].Role = EQuarnRoomRole::Start;
    if (Boss != Start)
    {
        Rooms[Boss].Role = EQuarnRoomRole::Boss;
    }
    LocksPlaced = 0;

    // Locks on path doors that can't be walked around, spread along the path; each
    // key goes to a room reachable with this lock and the later ones closed.
    if (Settings.KeyLocks >= 1 && Boss != Start)
    {
        const std::set<int32> Bridges = FindBridgeDoors(Graph);
        const int64 DoorCount = static_cast<int64>(PathDoors.size());
        std::vector<int64> Candidates; // positions along the path doors
        for (int64 P = 0; P < DoorCount; ++P)
        {
            if (Bridges.count(PathDoors[P]) != 0)
            {
                Candidates.push_back(P);
            }
        }
        const int64 Wanted = std::min<int64>(static_cast<int64>(Candidates.size()), Settings.KeyLocks);
        std::vector<int32> LockDoors;
        for (int64 Position : ChooseLockPositions(Candidates, DoorCount, Wanted))
        {
            LockDoors.push_back(PathDoors[Position]);
        }

        std::vector<uint8> Closed(L.Doors.size(), 0);
        std::vector<uint8> Reach;
        std::vector<uint8> ReachBefore(static_cast<std::size_t>(RoomCount), 0); // none before the first lock
        std::vector<int32> Queue;
        for (std::size_t I = 0; I < LockDoors.size(); ++I)
        {
            std::fill(Closed.begin(), Closed.end(), 0);
            for (std::size_t J = I; J < LockDoors.size(); ++J)
            {
                Closed[LockDoors[J]] = 1;
            }
            Graph.FloodNodes(Start, Closed, Reach, Queue);
            int32 KeyRoom = -1;
            int64 BestScore = 0;
            for (int32 R = 0; R < RoomCount; ++R)
            {
                const FQuarnRoom& Room = Rooms[R];
                if (!Reach[R] || R == Start || R == Boss || Room.Role != EQuarnRoomRole::Normal)
                {
                    continue;
                }
                const int64 Score = 10000 * (ReachBefore[R] ? 0 : 1) + 1000 * (Room.bCriticalPath ? 0 : 1) +
                                    50 * (Room.bDeadEnd ? 1 : 0) + Room.Depth;
                if (KeyRoom < 0 || Score > BestScore)
                {
                    KeyRoom = R;
                    BestScore = Score;
                }
            }
            if (KeyRoom < 0)
            {
                Messages.push_back(Printf("lock %d dropped: no room for its key before the door", static_cast<int32>(I)));
                continue;
            }
            L.Doors[LockDoors[I]].LockId = LocksPlaced;
            Rooms[KeyRoom].KeyId = LocksPlaced;
            Rooms[KeyRoom].Role = EQuarnRoomRole::Key;
            ++LocksPlaced;
            ReachBefore.assign(Reach.begin(), Reach.begin() + RoomCount);
        }
        if (LocksPlaced < Settings.KeyLocks)
        {
            Messages.push_back(
                Printf("placed %d of %d locks (the critical path needs a door that can't be walked around for each lock)",
                       LocksPlaced, Settings.KeyLocks));
        }
    }
    L.LockCount = LocksPlaced;

    // Treasure in the deepest dead ends.
    TreasuresPlaced = 0;
    std::vector<int32> DeadEnds;
    for (int32 R = 0; R < RoomCount; ++R)
    {
        if (Rooms[R].bDeadEnd && Rooms[R].Role == EQuarnRoomRole::Normal)
        {
            DeadEnds.push_back(R);
        }
    }
    std::sort(DeadEnds.begin(), DeadEnds.end(), [&Rooms](int32 A, int32 B) {
        return Rooms[A].Depth != Rooms[B].Depth ? Rooms[A].Depth > Rooms[B].Depth : A < B;
    });
    for (int32 R : DeadEnds)
    {
        if (TreasuresPlaced >= Settings.TreasureRooms)
        {
            break;
        }
        Rooms[R].Role = EQuarnRoomRole::Treasure;
        ++TreasuresPlaced;
    }
    if (TreasuresPlaced < Settings.TreasureRooms)
    {
        Messages.push_back(Printf("placed %d of %d treasure rooms (needs more dead ends: lower Loop Chance)",
                                  TreasuresPlaced, Settings.TreasureRooms));
    }

    // Types by role; plain rooms become candidates for the room rules. A template
    // room with a type of its own keeps it.
    const FName NormalType("Normal");
    std::vector<int32> TypeCandidates;
    for (int32 R = 0; R < RoomCount; ++R)
    {
        FQuarnRoom& Room = Rooms[R];
        switch (Room.Role)
        {
        case EQuarnRoomRole::Start: Room.RoomType = FName("Start"); break;
        case EQuarnRoomRole::Boss: Room.RoomType = FName("Boss"); break;
        case EQuarnRoomRole::Treasure: Room.RoomType = FName("Treasure"); break;
        case EQuarnRoomRole::Key: Room.RoomType = FName("Key"); break;
        case EQuarnRoomRole::Normal:
            if (Room.TemplateIndex < 0 || Room.RoomType.IsNone() || Room.RoomType == NormalType)
            {
                Room.RoomType = NormalType;
                TypeCandidates.push_back(R);
            }
            break;
        }
    }

    // Room rules: minimums first, then one weighted pick per remaining candidate.
    const std::vector<FQuarnRoomRule>& Rules = Settings.RoomRules;
    if (!Rules.empty() && !TypeCandidates.empty())
    {
        const int32 RuleCount = static_cast<int32>(Rules.size());
        FRuleCounts Counts;
        Counts.PerRule.assign(Rules.size(), 0);
        Random.Shuffle(TypeCandidates);
        std::vector<uint8> Assigned(TypeCandidates.size(), 0);
        const auto Assign = [&](std::size_t Candidate, int32 Rule) {
            FQuarnRoom& Room = Rooms[TypeCandidates[Candidate]];
            Room.RoomType = Rules[Rule].RoomType;
            ++Counts.PerRule[Rule];
            ++Counts.PerFloorRule[{Room.Floor, Rule}];
        };

        for (int32 Rule = 0; Rule < RuleCount; ++Rule)
        {
            for (std::size_t C = 0; C < TypeCandidates.size() && Counts.PerRule[Rule] < Rules[Rule].MinCount; ++C)
            {
                if (!Assigned[C] && RuleAdmits(Rules[Rule], Rule, Rooms[TypeCandidates[C]], Counts))
                {
                    Assign(C, Rule);
                    Assigned[C] = 1;
                }
            }
            if (Counts.PerRule[Rule] < Rules[Rule].MinCount)
            {
                // The none name reads as an empty text here, not "None".
                Messages.push_back(Printf("room type %s: %d of %d minimum (not enough rooms fit its limits)",
                                          Rules[Rule].RoomType.GetPlainText().c_str(), Counts.PerRule[Rule],
                                          Rules[Rule].MinCount));
            }
        }

        std::vector<int32> RuleWeights(Rules.size());
        for (int32 Rule = 0; Rule < RuleCount; ++Rule)
        {
            RuleWeights[Rule] = ToIntegerWeight(Rules[Rule].Weight);
        }
        const int32 NormalWeight = ToIntegerWeight(Settings.NormalRoomWeight);
        std::vector<int32> Weights(Rules.size() + 1);
        for (std::size_t C = 0; C < TypeCandidates.size(); ++C)
        {
            if (Assigned[C])
            {
                continue;
            }
            const FQuarnRoom& Room = Rooms[TypeCandidates[C]];
            Weights[0] = NormalWeight;
            for (int32 Rule = 0; Rule < RuleCount; ++Rule)
            {
                Weights[Rule + 1] = RuleAdmits(Rules[Rule], Rule, Room, Counts) ? RuleWeights[Rule] : 0;
            }
            const int32 Pick = WeightedIndex(Random, Weights);
            if (Pick >= 1)
            {
                Assign(C, Pick - 1);
            }
        }
    }

    // Path length, checked last so that a failing layout carries complete roles.
    const int32 Need = std::min(RoomCount, Settings.MinCriticalPathRooms);
    const int32 PathRooms = static_cast<int32>(Path.size());
    if (PathRooms < Need)
    {
        FailureText = Printf("critical path has %d rooms, Min Critical Path Rooms is %d", PathRooms, Need);
        return false;
    }
    return true;
}
