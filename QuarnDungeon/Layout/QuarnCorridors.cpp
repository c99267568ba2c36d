// Kit corridors: the corridor search, a floor's corridor network, the final pass that
// makes every room reachable, and the widening of cave tunnels.

#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnKitUtil.h"
#include "Layout/QuarnRegionGraph.h"

#include <algorithm>
#include <set>

namespace
{
constexpr uint8 EmptyCell = static_cast<uint8>(EQuarnCellType::Empty);
constexpr uint8 RoomCell = static_cast<uint8>(EQuarnCellType::Room);
constexpr uint8 CorridorCell = static_cast<uint8>(EQuarnCellType::Corridor);


// Cost noise of a cave cell: a hash, so it draws nothing and does not depend on the
// order of expansion.
inline int32 CaveNoise(int32 X, int32 Y, uint64 Key)
{
    uint64 Z = (static_cast<uint64>(static_cast<uint32>(X)) * 2654435761ull) ^
               (static_cast<uint64>(static_cast<uint32>(Y)) << 32) ^ Key;
    Z += 0x9e3779b97f4a7c15ull;
    return static_cast<int32>(QuarnMix64(Z) % 9);
}

// Orders the open list as a min-heap on (priority, push sequence); a type rather than
// a function pointer so the heap operations inline it.
struct FHeapAfter
{
    bool operator()(const FQuarnSearchEntry& A, const FQuarnSearchEntry& B) const { return A.Key > B.Key; }
};

// Room pairs are linked either way round.
FQuarnRoomPair Unordered(int32 A, int32 B)
{
    return A < B ? FQuarnRoomPair{A, B} : FQuarnRoomPair{B, A};
}
} // namespace

bool FQuarnGenContext::RouteCorridor(int32 Floor, int32 RoomA, int32 RoomB, std::optional<FIntPoint> Target,
                                     bool bCaves)
{
    const int32 W = Layout.GridSize.X;
    const int32 H = Layout.GridSize.Y;
    const int32 RoomCount = static_cast<int32>(Layout.Rooms.size());
    const int64 FloorCells = static_cast<int64>(W) * H;
    // Refuse what cannot be searched: a bad floor or room, or cell arrays that do not
    // cover the grid.
    if (W < 1 || H < 1 || Floor < 0 || Floor >= Layout.Floors || RoomA < 0 || RoomA >= RoomCount ||
        RoomB >= RoomCount || (RoomB < 0 && !Target) || FloorCells * 4 > INT32_MAX ||
        static_cast<int64>(Layout.CellTypes.size()) < FloorCells * Layout.Floors ||
        static_cast<int64>(Layout.CellOwners.size()) < FloorCells * Layout.Floors)
    {
        return false;
    }
    const std::size_t NodeCount = static_cast<std::size_t>(FloorCells * 4);
    if (SearchCost.size() < NodeCount || SearchParent.size() < NodeCount || SearchStamp.size() < NodeCount)
    {
        SearchCost.resize(NodeCount, 0);
        SearchParent.resize(NodeCount, 0);
        SearchStamp.resize(NodeCount, 0);
    }

    // 1. A new stamp instead of clearing the arrays; the noise key of this floor.
    if (SearchStampCounter == INT32_MAX)
    {
        std::fill(SearchStamp.begin(), SearchStamp.end(), 0);
        SearchStampCounter = 0;
    }
    const int32 Stamp = ++SearchStampCounter;
    const uint64 NoiseKey = 31ull * static_cast<uint32>(Request.Seed) +
                            7919ull * static_cast<uint64>(static_cast<int64>(Floor)) +
                            static_cast<uint64>(static_cast<int64>(Attempt));

    const std::size_t FloorBase = static_cast<std::size_t>(FloorCells * Floor);
    const uint8* Types = Layout.CellTypes.data() + FloorBase;
    const int32* Owners = Layout.CellOwners.data() + FloorBase;
    int32* Cost = SearchCost.data();
    int32* Parent = SearchParent.data();
    int32* Stamps = SearchStamp.data();
    const auto Inside = [W, H](int32 X, int32 Y) { return X >= 0 && Y >= 0 && X < W && Y < H; };
    const auto Passable = [Types](int32 Cell) { return Types[Cell] == EmptyCell || Types[Cell] == CorridorCell; };

    // 2. Goal cells, each with the room cell it touches and the side facing it. The
    // first room cell found for a goal cell stays (stable sort, keep the first).
    std::vector<FQuarnSearchGoal>& Goals = SearchGoals;
    Goals.clear();
    if (Target)
    {
        if (!Inside(Target->X, Target->Y) || !Passable(Target->X + W * Target->Y))
        {
            return false;
        }
        Goals.push_back({Target->X + W * Target->Y, *Target, EQuarnDirection::PosX});
    }
    else
    {
        for (const FIntPoint& C : Layout.Rooms[RoomB].Cells)
        {
            for (EQuarnDirection Dir : QuarnDirections)
            {
                const FIntPoint N = C + DirectionStep(Dir);
                if (Inside(N.X, N.Y) && Passable(N.X + W * N.Y))
                {
                    Goals.push_back({N.X + W * N.Y, C, OppositeDirection(Dir)});
                }
            }
        }
        std::stable_sort(Goals.begin(), Goals.end(),
                         [](const FQuarnSearchGoal& A, const FQuarnSearchGoal& B) { return A.Cell < B.Cell; });
        Goals.erase(std::unique(Goals.begin(), Goals.end(),
                                [](const FQuarnSearchGoal& A, const FQuarnSearchGoal& B) { return A.Cell == B.Cell; }),
                    Goals.end());
    }
    if (Goals.empty())
    {
        return false;
    }
    int32 MinX = INT32_MAX, MinY = INT32_MAX, MaxX = INT32_MIN, MaxY = INT32_MIN;
    for (const FQuarnSearchGoal& G : Goals)
    {
        const int32 X = G.Cell % W;
        const int32 Y = G.Cell / W;
        MinX = std::min(MinX, X);
        MaxX = std::max(MaxX, X);
        MinY = std::min(MinY, Y);
        MaxY = std::max(MaxY, Y);
    }
    const auto FindGoal = [&Goals](int32 Cell) -> const FQuarnSearchGoal* {
        const auto It = std::lower_bound(Goals.begin(), Goals.end(), Cell,
                                         [](const FQuarnSearchGoal& G, int32 C) { return G.Cell < C; });
        return It != Goals.end() && It->Cell == Cell ? &*It : nullptr;
    };

    // 3. Heuristic: four per cell of Manhattan distance to the goal cells' bounds.
    const auto Heuristic = [=](int32 X, int32 Y) {
        const int32 GX = X < MinX ? MinX - X : (X > MaxX ? X - MaxX : 0);
        const int32 GY = Y < MinY ? MinY - Y : (Y > MaxY ? Y - MaxY : 0);
        return 4 * (GX + GY);
    };

    std::vector<FQuarnSearchEntry>& Open = SearchOpen;
    Open.clear();
    uint32 Sequence = 0;
    const auto Push = [&](int32 Priority, int32 Node) {
        Open.push_back({(static_cast<uint64>(static_cast<uint32>(Priority)) << 32) | Sequence++, Node});
        std::push_heap(Open.begin(), Open.end(), FHeapAfter());
    };

    // 4. Start nodes beside room A: an existing doorway is free, joining a corridor
    // cheaper than breaking new ground. A later record for a cell replaces an
    // earlier one.
    std::vector<FQuarnSearchStart>& Starts = SearchStarts;
    Starts.clear();
    for (const FIntPoint& C : Layout.Rooms[RoomA].Cells)
    {
        if (!Inside(C.X, C.Y))
        {
            continue;
        }
        for (EQuarnDirection Dir : QuarnDirections)
        {
            const FIntPoint N = C + DirectionStep(Dir);
            if (!Inside(N.X, N.Y) || !Passable(N.X + W * N.Y))
            {
                continue;
            }
            const int32 Cell = N.X + W * N.Y;
            const bool bDoorway = DoorMap.count(Layout.MakeDoorKey(C.X, C.Y, Floor, Dir)) != 0;
            const int32 StartCost = bDoorway ? 0 : (Types[Cell] == CorridorCell ? 10 : 16);
            const int32 Node = Cell * 4 + static_cast<int32>(Dir);
            if (Stamps[Node] == Stamp && Cost[Node] <= StartCost)
            {
                continue;
            }
            Starts.push_back({Cell, C, Dir});
            Stamps[Node] = Stamp;
            Cost[Node] = StartCost;
            Parent[Node] = -1;
            Push(StartCost + Heuristic(N.X, N.Y), Node);
        }
    }

    // 5. Best-first search over (cell, arrival direction).
    const int64 ExpansionLimit = FloorCells * 4;
    int64 Expanded = 0;
    int32 GoalNode = -1;
    while (!Open.empty() && Expanded < ExpansionLimit)
    {
        // 5.1 The least (priority, sequence).
        std::pop_heap(Open.begin(), Open.end(), FHeapAfter());
        const FQuarnSearchEntry Entry = Open.back();
        Open.pop_back();
        const int32 V = Entry.Node;
        const int32 Cell = V >> 2;
        const int32 Arrival = V & 3;
        const int32 X = Cell % W;
        const int32 Y = Cell / W;
        const int32 CostV = Cost[V];
        // 5.2 Out of date: the node was reached more cheaply since.
        if (static_cast<uint32>(CostV + Heuristic(X, Y)) != static_cast<uint32>(Entry.Key >> 32))
        {
            continue;
        }
        // 5.3 One expansion; a goal ends the search.
        ++Expanded;
        if (X >= MinX && X <= MaxX && Y >= MinY && Y <= MaxY && FindGoal(Cell))
        {
            GoalNode = V;
            break;
        }
        // 5.4 Neighbours: straight on and along corridors is cheaper; brushing past
        // another room costs extra; caves add noise.
        for (EQuarnDirection Dir : QuarnDirections)
        {
            const FIntPoint D = DirectionStep(Dir);
            const int32 NX = X + D.X;
            const int32 NY = Y + D.Y;
            if (!Inside(NX, NY))
            {
                continue;
            }
            const int32 NCell = NX + W * NY;
            if (!Passable(NCell))
            {
                continue;
            }
            int32 Step = 15;
            if (static_cast<int32>(Dir) == Arrival)
            {
                Step -= 5;
            }
            if (Types[NCell] == CorridorCell)
            {
                Step -= 6;
            }
            else
            {
                for (EQuarnDirection Side : QuarnDirections)
                {
                    const FIntPoint S = DirectionStep(Side);
                    const int32 SX = NX + S.X;
                    const int32 SY = NY + S.Y;
                    if (Inside(SX, SY))
                    {
                        const int32 SCell = SX + W * SY;
                        if (Types[SCell] == RoomCell && Owners[SCell] != RoomA && Owners[SCell] != RoomB)
                        {
                            Step += 6;
                            break;
                        }
                    }
                }
            }
            if (bCaves)
            {
                Step += CaveNoise(NX, NY, NoiseKey);
            }
            // 5.5 Keep the cheaper way in.
            const int32 G = CostV + Step;
            const int32 NNode = NCell * 4 + static_cast<int32>(Dir);
            if (Stamps[NNode] != Stamp || G < Cost[NNode])
            {
                Stamps[NNode] = Stamp;
                Cost[NNode] = G;
                Parent[NNode] = V;
                Push(G + Heuristic(NX, NY), NNode);
            }
        }
    }
    // 6. Nothing found: nothing changes.
    if (GoalNode < 0)
    {
        return false;
    }

    // Finishing. 1. The path's cells, goal first. Costs rise strictly along parents,
    // so the walk ends; the bound only guards against corrupted scratch.
    std::vector<int32>& Path = SearchPath;
    Path.clear();
    for (int32 Node = GoalNode; Node >= 0 && Path.size() < NodeCount; Node = Parent[Node])
    {
        Path.push_back(Node >> 2);
    }
    // 2. Carve.
    for (int32 Cell : Path)
    {
        if (Layout.CellTypes[FloorBase + Cell] == EmptyCell)
        {
            Layout.CellTypes[FloorBase + Cell] = CorridorCell;
            Layout.CellOwners[FloorBase + Cell] = -1;
        }
    }
    // 3. The doorway out of room A, from the start cell's record.
    static const FName DefaultDoor("Default");
    const int32 StartCell = Path.back();
    for (std::size_t I = Starts.size(); I-- > 0;)
    {
        if (Starts[I].Cell == StartCell)
        {
            FindOrAddDoorway(Starts[I].RoomCell.X, Starts[I].RoomCell.Y, Floor, Starts[I].Direction, DefaultDoor);
            break;
        }
    }
    // 4. The doorway into room B, on the goal cell's side facing it.
    if (!Target)
    {
        const FQuarnSearchGoal* Goal = FindGoal(Path.front());
        FindOrAddDoorway(Path.front() % W, Path.front() / W, Floor, Goal->Side, DefaultDoor);
    }
    return true;
}

void FQuarnGenContext::BuildCorridorNetwork(int32 Floor, const std::vector<int32>& FloorRooms,
                                            std::vector<FQuarnRoomPair> TreePairs, bool bCaves)
{
    const std::vector<FQuarnRoom>& Rooms = Layout.Rooms;
    const int32 Count = static_cast<int32>(FloorRooms.size());
    // 1. Nothing to join.
    if (Count < 2)
    {
        return;
    }
    for (int32 Id : FloorRooms)
    {
        if (Id < 0 || Id >= static_cast<int32>(Rooms.size()))
        {
            return;
        }
    }
    const auto D = [&Rooms](int32 A, int32 B) { return QuarnKit::RoomDistance(Rooms[A], Rooms[B]); };
    // Doubled centres by position: the quadratic scans below read only these.
    std::vector<FIntPoint> Centres;
    Centres.reserve(FloorRooms.size());
    for (int32 Id : FloorRooms)
    {
        Centres.push_back(QuarnKit::DoubledCentre(Rooms[Id]));
    }
    const auto DAt = [&Centres](int32 I, int32 J) { return QuarnKit::Manhattan(Centres[I], Centres[J]); };

    // 2. Without sibling pairs, the minimum spanning tree by Prim's method.
    if (TreePairs.empty())
    {
        std::vector<int64> Best(static_cast<std::size_t>(Count), INT32_MAX);
        std::vector<int32> From(static_cast<std::size_t>(Count), -1);
        std::vector<uint8> InTree(static_cast<std::size_t>(Count), 0);
        Best[0] = 0;
        for (int32 Round = 0; Round < Count; ++Round)
        {
            // The least best, the lowest position on a tie.
            int32 I = -1;
            for (int32 J = 0; J < Count; ++J)
            {
                if (!InTree[J] && (I < 0 || Best[J] < Best[I]))
                {
                    I = J;
                }
            }
            InTree[I] = 1;
            if (From[I] >= 0)
            {
                TreePairs.push_back({FloorRooms[From[I]], FloorRooms[I]});
            }
            for (int32 J = 0; J < Count; ++J)
            {
                if (!InTree[J])
                {
                    const int64 Distance = DAt(I, J);
                    if (Distance < Best[J])
                    {
                        Best[J] = Distance;
                        From[J] = I;
                    }
                }
            }
        }
    }

    // 3. The tree's pairs are linked.
    std::set<FQuarnRoomPair> Linked;
    for (const FQuarnRoomPair& P : TreePairs)
    {
        Linked.insert(Unordered(P.first, P.second));
    }

    // 4. Loops: each room offers its three nearest rooms, kept by chance when not
    // already linked and not much longer than a typical tree link.
    std::vector<FQuarnRoomPair> LoopPairs;
    if (Settings.LoopChance > 0.0f)
    {
        // 4.1 The median tree link and the chance.
        std::vector<int64> Lengths;
        for (const FQuarnRoomPair& P : TreePairs)
        {
            Lengths.push_back(D(P.first, P.second));
        }
        std::sort(Lengths.begin(), Lengths.end());
        const int64 Median = Lengths.empty() ? 0 : Lengths[Lengths.size() / 2];
        const int32 Chance = ToThousandths(Settings.LoopChance);

        // 4.2 The three nearest other positions by (distance, position), kept
        // sorted in a small array rather than sorting every other room.
        for (int32 I = 0; I < Count; ++I)
        {
            std::pair<int64, int32> Nearest[3];
            int32 Kept = 0;
            for (int32 J = 0; J < Count; ++J)
            {
                if (J == I)
                {
                    continue;
                }
                const std::pair<int64, int32> Candidate(DAt(I, J), J);
                if (Kept == 3 && !(Candidate < Nearest[2]))
                {
                    continue;
                }
                int32 At = Kept < 3 ? Kept++ : 2;
                for (; At > 0 && Candidate < Nearest[At - 1]; --At)
                {
                    Nearest[At] = Nearest[At - 1];
                }
                Nearest[At] = Candidate;
            }
            for (int32 K = 0; K < Kept; ++K)
            {
                const int32 A = FloorRooms[I];
                const int32 B = FloorRooms[Nearest[K].second];
                if (Linked.count(Unordered(A, B)) || Nearest[K].first > 2 * Median + 4 || Chance == 0)
                {
                    continue;
                }
                if (Chance < 1000)
                {
                    const uint32 Roll = Random.NextBelow(1000);
                    if (Roll >= static_cast<uint32>(Chance))
                    {
                        continue;
                    }
                }
                Linked.insert(Unordered(A, B));
                LoopPairs.push_back({A, B});
            }
        }
    }

    // 5. Shortest links first.
    std::sort(TreePairs.begin(), TreePairs.end(), [&](const FQuarnRoomPair& P, const FQuarnRoomPair& Q) {
        const int64 DP = D(P.first, P.second);
        const int64 DQ = D(Q.first, Q.second);
        return DP != DQ ? DP < DQ : P < Q;
    });

    // 6. The tree; a link that cannot be routed tries room b's four nearest others.
    std::vector<int32> Others;
    for (const FQuarnRoomPair& P : TreePairs)
    {
        const int32 A = P.first;
        const int32 B = P.second;
        if (RouteCorridor(Floor, A, B, std::nullopt, bCaves))
        {
            continue;
        }
        Others.clear();
        for (int32 R : FloorRooms)
        {
            if (R != A && R != B)
            {
                Others.push_back(R);
            }
        }
        for (int32 R : QuarnKit::NearestIds(Others, 4, [&](int32 Id) { return D(B, Id); }))
        {
            if (RouteCorridor(Floor, B, R, std::nullopt, bCaves))
            {
                break;
            }
        }
    }

    // 7. Loops, in the order accepted; a loop that cannot be routed is dropped.
    for (const FQuarnRoomPair& P : LoopPairs)
    {
        RouteCorridor(Floor, P.first, P.second, std::nullopt, bCaves);
    }
}

bool FQuarnGenContext::ConnectRooms(bool bCaves)
{
    const int32 RoomCount = static_cast<int32>(Layout.Rooms.size());
    FQuarnRegionGraph Graph;
    std::vector<uint8> Reached;
    std::vector<int32> Queue;
    std::vector<int32> Candidates;
    for (int32 Pass = 0;; ++Pass)
    {
        // 1. What room 0 reaches.
        Layout.BuildRegionGraph(Graph);
        Reached.assign(static_cast<std::size_t>(Graph.NodeCount), 0);
        Queue.clear();
        if (Graph.NodeCount > 0)
        {
            Reached[0] = 1;
            Queue.push_back(0);
        }
        for (std::size_t I = 0; I < Queue.size(); ++I)
        {
            for (const FQuarnGraphEdge& Edge : Graph.Edges[Queue[I]])
            {
                if (!Reached[Edge.Node])
                {
                    Reached[Edge.Node] = 1;
                    Queue.push_back(Edge.Node);
                }
            }
        }
        // 2. Done when every room is reached.
        bool bAllReached = true;
        for (int32 R = 0; R < RoomCount && bAllReached; ++R)
        {
            bAllReached = Reached[R] != 0;
        }
        if (bAllReached)
        {
            return true;
        }
        // 4. Four routing passes, then the last check above.
        if (Pass == 4)
        {
            break;
        }
        // 3. Each unreached room routes to one of its six nearest reached rooms on
        // its floor; the reached set stays as it was at the start of the pass.
        for (int32 U = 0; U < RoomCount; ++U)
        {
            if (Reached[U])
            {
                continue;
            }
            const FQuarnRoom& Room = Layout.Rooms[U];
            Candidates.clear();
            for (int32 R = 0; R < RoomCount; ++R)
            {
                if (Reached[R] && Layout.Rooms[R].Floor == Room.Floor)
                {
                    Candidates.push_back(R);
                }
            }
            const std::vector<int32> Nearest = QuarnKit::NearestIds(
                Candidates, 6, [&](int32 R) { return QuarnKit::RoomDistance(Layout.Rooms[U], Layout.Rooms[R]); });
            for (int32 R : Nearest)
            {
                if (RouteCorridor(Room.Floor, U, R, std::nullopt, bCaves))
                {
                    break;
                }
            }
        }
    }
    FailureText = "some rooms could not be connected (area too crowded: raise Area Size or Room Spacing)";
    return false;
}

void FQuarnGenContext::WidenTunnels(int32 Floor)
{
    const int32 W = Layout.GridSize.X;
    const int32 H = Layout.GridSize.Y;
    // 1. The chance.
    const int32 Chance = ToThousandths(Settings.TunnelWidening);

    // Stairs whose entry or landing lies on this floor.
    std::vector<FIntPoint> Openings;
    for (const FQuarnStairs& S : Layout.Stairs)
    {
        const FIntPoint D = DirectionStep(S.Direction);
        if (S.Floor == Floor)
        {
            Openings.push_back(S.Cell - D);
        }
        else if (static_cast<int64>(S.Floor) + 1 == Floor)
        {
            Openings.push_back(S.Cell + D * 2);
        }
    }

    // 2. Judge every inner corridor cell on the grid as it stands; carve afterwards.
    std::vector<FIntPoint> Listed;
    for (int32 Y = 1; Y <= H - 2; ++Y)
    {
        for (int32 X = 1; X <= W - 2; ++X)
        {
            if (Layout.GetCellType(X, Y, Floor) != EQuarnCellType::Corridor)
            {
                continue;
            }
            // 2.1 The chance.
            if (Chance == 0)
            {
                continue;
            }
            if (Chance < 1000)
            {
                const uint32 Roll = Random.NextBelow(1000);
                if (Roll >= static_cast<uint32>(Chance))
                {
                    continue;
                }
            }
            // 2.2 The direction.
            const EQuarnDirection Dir = static_cast<EQuarnDirection>(Random.Next() % 4);
            // 2.3 An empty inner neighbour.
            const FIntPoint N = FIntPoint(X, Y) + DirectionStep(Dir);
            if (N.X < 1 || N.X > W - 2 || N.Y < 1 || N.Y > H - 2 ||
                Layout.GetCellType(N.X, N.Y, Floor) != EQuarnCellType::Empty)
            {
                continue;
            }
            // 2.4 Not beside stairs or shafts.
            if (QuarnKit::NearStairsOrShaft(Layout, N.X, N.Y, Floor))
            {
                continue;
            }
            // 2.5 Not beside a stairs entry or landing.
            bool bNearOpening = false;
            for (const FIntPoint& O : Openings)
            {
                bNearOpening = bNearOpening || QuarnKit::Manhattan(N, O) <= 1;
            }
            if (bNearOpening)
            {
                continue;
            }
            // 2.6 Listed.
            Listed.push_back(N);
        }
    }

    // 3. Carve the listed cells that are still empty.
    for (const FIntPoint& N : Listed)
    {
        const int32 Index = Layout.GetCellIndex(N.X, N.Y, Floor);
        if (Layout.CellTypes[Index] == EmptyCell)
        {
            Layout.CellTypes[Index] = CorridorCell;
            Layout.CellOwners[Index] = -1;
        }
    }
}
