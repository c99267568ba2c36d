// Kit floors: room counts, grid sizing, the per-floor order of steps, and the three
// room placement styles (Scatter, BSP, Caves) with the cave-room shape.

#include "Core/Format.h"
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnKitUtil.h"

#include <algorithm>
#include <cmath>
#include <queue>

using QuarnKit::DrawBetween;

namespace
{
constexpr int32 MaxGridSide = 4096;

// Products of settings that were never sanitised saturate instead of overflowing.
int64 SaturatingMul(int64 A, int64 B)
{
    int64 Out = 0;
    return __builtin_mul_overflow(A, B, &Out) ? INT64_MAX : Out;
}

// The automatic grid: room counts and sizes give a cell budget, its square root a
// side, and one draw an aspect. Later attempts get a larger budget.
FIntPoint AutomaticGridSize(FQuarnGenContext& Context, int32 MostRooms)
{
    const FQuarnSettings& S = Context.Settings;
    // 1. Padding around a room: caves carve inside a larger box.
    const int64 Pad = S.Style == EQuarnLayoutStyle::Caves ? 3 : 1;
    // 2. Cell footprint of an average room with its padding and spacing.
    const int64 CX = (static_cast<int64>(S.MinRoomSize.X) + S.MaxRoomSize.X + 1) / 2 + Pad + S.RoomSpacing;
    const int64 CY = (static_cast<int64>(S.MinRoomSize.Y) + S.MaxRoomSize.Y + 1) / 2 + Pad + S.RoomSpacing;
    // 3. The budget grows by 30 per attempt from 150 (BSP) or 210.
    const int64 Factor = static_cast<int64>(Context.Attempt) * 30 + (S.Style == EQuarnLayoutStyle::BSP ? 150 : 210);
    const int64 Product = SaturatingMul(SaturatingMul(SaturatingMul(CX, CY), Factor), MostRooms);
    const int64 Budget = std::max<int64>(Product / 100 + 24, 0);
    // 4. Side from the single-precision square root.
    const float Root = std::ceil(std::sqrt(static_cast<float>(Budget)));
    const int64 Side = 2 + static_cast<int64>(Root);
    // 5. One draw for the aspect, 85 to 118 in hundredths.
    const int64 Aspect = 85 + Context.Random.NextBelow(34);
    // 6. Per axis, at least 8; the caller clamps to the grid's limit.
    const int64 W = std::max<int64>(8, Aspect * Side / 100);
    const int64 H = std::max<int64>(8, Side * 100 / Aspect);
    return {static_cast<int32>(std::min<int64>(W, INT32_MAX)), static_cast<int32>(std::min<int64>(H, INT32_MAX))};
}

// Raised to fit the largest room with two free cells on each side, else capped.
int32 FitAxis(int32 Size, int32 MinRoom, int32 MaxRoom)
{
    const int64 Need = static_cast<int64>(std::max(MinRoom, MaxRoom)) + 4;
    const int64 Fitted = Size < Need ? Need : std::min<int64>(Size, MaxGridSide);
    return static_cast<int32>(std::min<int64>(Fitted, INT32_MAX));
}
} // namespace

bool FQuarnGenContext::GenerateKit()
{
    const FQuarnSettings& S = Settings;
    const bool bCaves = S.Style == EQuarnLayoutStyle::Caves;
    const int32 FloorCount = S.Floors;

    // 1. Rooms per floor, one draw per floor.
    const int32 RoomsLo = std::min(S.MinRoomsPerFloor, S.MaxRoomsPerFloor);
    const int32 RoomsHi = std::max(S.MinRoomsPerFloor, S.MaxRoomsPerFloor);
    std::vector<int32> RoomsWanted;
    int32 MostRooms = 1;
    for (int32 F = 0; F < FloorCount; ++F)
    {
        const int32 N = DrawBetween(Random, RoomsLo, RoomsHi);
        RoomsWanted.push_back(N);
        MostRooms = std::max(MostRooms, N);
    }

    // 2. Grid size: given, or derived from the room counts (one draw).
    FIntPoint Grid = S.AreaSize;
    if (S.AreaSize.X < 1 || S.AreaSize.Y < 1)
    {
        Grid = AutomaticGridSize(*this, MostRooms);
    }
    Grid.X = FitAxis(Grid.X, S.MinRoomSize.X, S.MaxRoomSize.X);
    Grid.Y = FitAxis(Grid.Y, S.MinRoomSize.Y, S.MaxRoomSize.Y);
    if (FloorCount > 1)
    {
        Grid.X = std::max(Grid.X, 8);
        Grid.Y = std::max(Grid.Y, 8);
    }
    // The cell budget: the grid's cell arrays and the corridor-search scratch grow with
    // it, and the sanitiser alone allows grids of gigabytes. Over budget, the attempt
    // fails with the reason instead of exhausting memory.
    const int64 FloorCells = static_cast<int64>(Grid.X) * Grid.Y;
    const int64 CellCount = FloorCells * std::max(FloorCount, 1);
    if (FloorCells > QuarnMaxCellsPerFloor || CellCount > QuarnMaxCells)
    {
        FailureText = Printf("grid of %d x %d cells on %d floors exceeds the cell budget (%lld cells a floor, %lld in "
                             "all): lower Area Size, the room count or the room size",
                             Grid.X, Grid.Y, FloorCount, static_cast<long long>(QuarnMaxCellsPerFloor),
                             static_cast<long long>(QuarnMaxCells));
        return false;
    }

    // 3. The empty grid.
    InitGrid(Grid.X, Grid.Y, std::max(FloorCount, 0));

    // 4. Floor by floor.
    for (int32 F = 0; F < FloorCount; ++F)
    {
        // 4.1 Rooms in the attempt's style.
        const int32 FirstRoom = static_cast<int32>(Layout.Rooms.size());
        std::vector<FQuarnRoomPair> SiblingPairs;
        if (S.Style == EQuarnLayoutStyle::BSP)
        {
            SplitBsp(F, RoomsWanted[F], SiblingPairs);
        }
        else
        {
            PlaceRooms(F, RoomsWanted[F], bCaves);
        }
        std::vector<int32> FloorRooms;
        for (int32 R = FirstRoom; R < static_cast<int32>(Layout.Rooms.size()); ++R)
        {
            FloorRooms.push_back(R);
        }

        // 4.2 The floor must hold the fewest rooms asked for.
        const int32 Placed = static_cast<int32>(FloorRooms.size());
        if (Placed < S.MinRoomsPerFloor)
        {
            FailureText = Printf("floor %d: only %d of %d rooms fit in %d x %d cells (raise Area Size, or lower the "
                                 "room count or size)",
                                 F, Placed, S.MinRoomsPerFloor, Grid.X, Grid.Y);
            return false;
        }

        // 4.3 Stairs up to the next floor.
        std::vector<int32> StairsRooms;
        if (F + 1 < FloorCount && !PlaceStairs(F, FloorRooms, StairsRooms))
        {
            return false;
        }

        // 4.4 Corridors; rooms left out here get another chance in the final connection.
        BuildCorridorNetwork(F, FloorRooms, std::move(SiblingPairs), bCaves);

        // 4.5 Landings arriving on this floor, then entries leaving it.
        if (!JoinStairs(F, FloorRooms, StairsRooms, bCaves))
        {
            return false;
        }

        // 4.6 Cave tunnels.
        if (bCaves && S.TunnelWidening > 0.0f)
        {
            WidenTunnels(F);
        }
    }

    // 5. Every room reachable from room 0.
    return ConnectRooms(bCaves);
}

void FQuarnGenContext::InitGrid(int32 Width, int32 Height, int32 FloorCount)
{
    Layout.GridSize = {Width, Height};
    Layout.Floors = FloorCount;
    const int64 FloorCells = static_cast<int64>(std::max(Width, 0)) * std::max(Height, 0);
    const int64 Cells = FloorCells * std::max(FloorCount, 0);
    // A grid whose indices would not fit int32 gets no cells: every query then reads
    // it as outside, and the search refuses to run on it.
    const bool bFits = Cells <= INT32_MAX && FloorCells * 4 <= INT32_MAX;
    Layout.CellTypes.assign(bFits ? static_cast<std::size_t>(Cells) : 0, static_cast<uint8>(EQuarnCellType::Empty));
    Layout.CellOwners.assign(Layout.CellTypes.size(), -1);
    const std::size_t Nodes = bFits ? static_cast<std::size_t>(FloorCells * 4) : 0;
    SearchCost.assign(Nodes, 0);
    SearchParent.assign(Nodes, 0);
    SearchStamp.assign(Nodes, 0);
    SearchStampCounter = 0;
}

bool FQuarnGenContext::IsAreaFree(int32 Floor, FIntPoint Corner, FIntPoint Size, int32 Margin) const
{
    const int64 W = Layout.GridSize.X;
    const int64 H = Layout.GridSize.Y;
    const int64 X0 = Corner.X;
    const int64 Y0 = Corner.Y;
    const int64 X1 = X0 + Size.X; // exclusive
    const int64 Y1 = Y0 + Size.Y;
    // 1. A room never touches the outermost ring.
    if (X0 < 1 || Y0 < 1 || X1 > W - 1 || Y1 > H - 1)
    {
        return false;
    }
    // 2. Inside the rectangle every cell must be empty; in the margin only rooms block.
    const int64 M = Margin;
    const int64 ScanY0 = std::max<int64>(Y0 - M, 0);
    const int64 ScanY1 = std::min<int64>(Y1 + M, H);
    const int64 ScanX0 = std::max<int64>(X0 - M, 0);
    const int64 ScanX1 = std::min<int64>(X1 + M, W);
    for (int64 Y = ScanY0; Y < ScanY1; ++Y)
    {
        for (int64 X = ScanX0; X < ScanX1; ++X)
        {
            const EQuarnCellType Type = Layout.GetCellType(static_cast<int32>(X), static_cast<int32>(Y), Floor);
            const bool bInside = X >= X0 && X < X1 && Y >= Y0 && Y < Y1;
            if (bInside ? Type != EQuarnCellType::Empty : Type == EQuarnCellType::Room)
            {
                return false;
            }
        }
    }
    return true;
}

int32 FQuarnGenContext::AddRoomFromCells(int32 Floor, FIntPoint Corner, FIntPoint Size,
                                         const std::vector<FIntPoint>* Cells)
{
    // 1. The record.
    FQuarnRoom Room;
    Room.Id = static_cast<int32>(Layout.Rooms.size());
    Room.Floor = Floor;
    Room.FloorSpan = 1;
    Room.RoomType = FName("Normal");
    Room.KeyId = -1;
    Room.TemplateIndex = -1;

    // 2. Cells and bounds.
    if (Cells)
    {
        Room.Cells = *Cells;
        if (Cells->empty())
        {
            Room.Min = Corner;
            Room.Max = Corner;
        }
        else
        {
            Room.Min = {INT32_MAX, INT32_MAX};
            Room.Max = {INT32_MIN, INT32_MIN};
            for (const FIntPoint& C : *Cells)
            {
                Room.Min = {std::min(Room.Min.X, C.X), std::min(Room.Min.Y, C.Y)};
                Room.Max = {std::max(Room.Max.X, C.X + 1), std::max(Room.Max.Y, C.Y + 1)};
            }
        }
    }
    else
    {
        Room.Min = Corner;
        Room.Max = Corner + Size;
        Room.Cells.reserve(static_cast<std::size_t>(std::max(Size.X, 0)) * std::max(Size.Y, 0));
        for (int32 Y = Corner.Y; Y < Room.Max.Y; ++Y)
        {
            for (int32 X = Corner.X; X < Room.Max.X; ++X)
            {
                Room.Cells.push_back({X, Y});
            }
        }
    }

    // 3. Claim the cells.
    for (const FIntPoint& C : Room.Cells)
    {
        const int32 Index = Layout.GetCellIndex(C.X, C.Y, Floor);
        if (Index >= 0 && static_cast<std::size_t>(Index) < Layout.CellTypes.size())
        {
            Layout.CellTypes[Index] = static_cast<uint8>(EQuarnCellType::Room);
            Layout.CellOwners[Index] = Room.Id;
        }
    }

    // 4. Append.
    const int32 Id = Room.Id;
    Layout.Rooms.push_back(std::move(Room));
    return Id;
}

bool FQuarnGenContext::SplitBsp(int32 Floor, int32 RoomCount, std::vector<FQuarnRoomPair>& SiblingPairs)
{
    const FQuarnSettings& S = Settings;
    const int32 Spacing = S.RoomSpacing;

    // 1. The root covers everything inside the outer ring.
    std::vector<FQuarnBspNode> Nodes;
    Nodes.push_back({1, 1, Layout.GridSize.X - 2, Layout.GridSize.Y - 2, -1, -1, -1});
    const int64 LX = static_cast<int64>(S.MinRoomSize.X) + Spacing;
    const int64 LY = static_cast<int64>(S.MinRoomSize.Y) + Spacing;

    // 2. Split the largest splittable leaf until there are RoomCount leaves. Leaves
    // never change size, so a heap ordered by (area descending, node index) finds
    // the leaf a scan in node order would.
    const auto CanSplit = [&](const FQuarnBspNode& N) { return N.Width >= 2 * LX || N.Height >= 2 * LY; };
    using FCandidate = std::pair<int64, int32>; // (-area, node index)
    std::priority_queue<FCandidate, std::vector<FCandidate>, std::greater<FCandidate>> Splittable;
    const auto Offer = [&](int32 Index) {
        const FQuarnBspNode& N = Nodes[Index];
        if (CanSplit(N))
        {
            Splittable.push({-static_cast<int64>(N.Width) * N.Height, Index});
        }
    };
    if (RoomCount > 1)
    {
        Offer(0);
        int32 Leaves = 1;
        while (Leaves < RoomCount && !Splittable.empty())
        {
            // 2.1 The leaf to split.
            const int32 Index = Splittable.top().second;
            Splittable.pop();
            const FQuarnBspNode Leaf = Nodes[Index];

            // 2.2 The axis: forced by a side too short to halve, else by a long
            // shape, else one draw.
            bool bCutHeight;
            if (Leaf.Width < 2 * LX)
            {
                bCutHeight = true;
            }
            else if (Leaf.Height < 2 * LY)
            {
                bCutHeight = false;
            }
            else if (4 * static_cast<int64>(Leaf.Width) > 5 * static_cast<int64>(Leaf.Height))
            {
                bCutHeight = false;
            }
            else if (4 * static_cast<int64>(Leaf.Height) > 5 * static_cast<int64>(Leaf.Width))
            {
                bCutHeight = true;
            }
            else
            {
                const uint32 Coin = Random.Next();
                bCutHeight = (Coin & 1u) != 0;
            }

            // 2.3 The cut position, leaving both children at least the least extent.
            FQuarnBspNode A = Leaf;
            FQuarnBspNode B = Leaf;
            A.ChildA = A.ChildB = B.ChildA = B.ChildB = -1;
            if (bCutHeight)
            {
                const int32 Cut = static_cast<int32>(LY + Random.NextBelow(static_cast<int32>(Leaf.Height - 2 * LY + 1)));
                A.Height = Cut;
                B.Y = Leaf.Y + Cut;
                B.Height = Leaf.Height - Cut;
            }
            else
            {
                const int32 Cut = static_cast<int32>(LX + Random.NextBelow(static_cast<int32>(Leaf.Width - 2 * LX + 1)));
                A.Width = Cut;
                B.X = Leaf.X + Cut;
                B.Width = Leaf.Width - Cut;
            }

            // 2.4 Children after their parent.
            const int32 IndexA = static_cast<int32>(Nodes.size());
            Nodes.push_back(A);
            Nodes.push_back(B);
            Nodes[Index].ChildA = IndexA;
            Nodes[Index].ChildB = IndexA + 1;
            Offer(IndexA);
            Offer(IndexA + 1);
            ++Leaves;
        }
    }

    // 3. One room per leaf that has space, up to six tries each.
    for (FQuarnBspNode& Node : Nodes)
    {
        if (Node.ChildA >= 0)
        {
            continue;
        }
        const int32 AW = Node.Width - Spacing;
        const int32 AH = Node.Height - Spacing;
        if (AW < S.MinRoomSize.X || AH < S.MinRoomSize.Y)
        {
            continue;
        }
        for (int32 Try = 0; Try < 6; ++Try)
        {
            const int32 RW = DrawBetween(Random, S.MinRoomSize.X, std::min(AW, S.MaxRoomSize.X));
            const int32 RH = DrawBetween(Random, S.MinRoomSize.Y, std::min(AH, S.MaxRoomSize.Y));
            const int32 OY = DrawBetween(Random, AH - RH, 0);
            const int32 OX = DrawBetween(Random, AW - RW, 0);
            const FIntPoint Corner(Node.X + OX, Node.Y + OY);
            if (IsAreaFree(Floor, Corner, {RW, RH}, Spacing))
            {
                Node.Room = AddRoomFromCells(Floor, Corner, {RW, RH});
                break;
            }
        }
    }

    // 4. Sibling pairs, bottom-up: each inner node joins the nearest pair of rooms
    // across its two halves.
    std::vector<std::vector<int32>> Lists(Nodes.size());
    for (std::size_t I = Nodes.size(); I-- > 0;)
    {
        const FQuarnBspNode& Node = Nodes[I];
        if (Node.ChildA < 0)
        {
            if (Node.Room >= 0)
            {
                Lists[I].push_back(Node.Room);
            }
            continue;
        }
        std::vector<int32>& ListA = Lists[Node.ChildA];
        std::vector<int32>& ListB = Lists[Node.ChildB];
        if (!ListA.empty() && !ListB.empty())
        {
            FQuarnRoomPair Best{-1, -1};
            int64 BestDistance = INT64_MAX;
            for (int32 RoomA : ListA)
            {
                for (int32 RoomB : ListB)
                {
                    const int64 Distance = QuarnKit::RoomDistance(Layout.Rooms[RoomA], Layout.Rooms[RoomB]);
                    if (Distance < BestDistance)
                    {
                        BestDistance = Distance;
                        Best = {RoomA, RoomB};
                    }
                }
            }
            SiblingPairs.push_back(Best);
        }
        Lists[I] = std::move(ListA);
        Lists[I].insert(Lists[I].end(), ListB.begin(), ListB.end());
        ListA.clear();
        ListB.clear();
    }

    // 5. Whether any room was placed.
    return !Lists[0].empty();
}

bool FQuarnGenContext::PlaceRooms(int32 Floor, int32 RoomCount, bool bCaves)
{
    const FQuarnSettings& S = Settings;
    const int32 W = Layout.GridSize.X;
    const int32 H = Layout.GridSize.Y;
    // A cave shape smaller than this is dropped.
    const int64 MinCaveCells =
        std::max<int64>(3, 2 * static_cast<int64>(S.MinRoomSize.X) * S.MinRoomSize.Y / 3);

    // 1. The try budget.
    int64 Tries = static_cast<int64>(RoomCount) * 60 + 200;
    int32 Placed = 0;

    // 2. Random boxes until enough rooms fit or the tries run out.
    for (; Placed < RoomCount && Tries > 0; --Tries)
    {
        // 2.1 Room size.
        const int32 RW = DrawBetween(Random, S.MinRoomSize.X, S.MaxRoomSize.X);
        const int32 RH = DrawBetween(Random, S.MinRoomSize.Y, S.MaxRoomSize.Y);
        // 2.2 Caves carve inside a box one cell larger on every side.
        const int32 BoxW = bCaves ? RW + 2 : RW;
        const int32 BoxH = bCaves ? RH + 2 : RH;
        // 2.3 A box that cannot fit inside the outer ring ends the try.
        if (static_cast<int64>(BoxW) + 2 > W || static_cast<int64>(BoxH) + 2 > H)
        {
            continue;
        }
        // 2.4 Position, Y first.
        const int32 Y = 1 + static_cast<int32>(Random.NextBelow(H - BoxH - 1));
        const int32 X = 1 + static_cast<int32>(Random.NextBelow(W - BoxW - 1));
        // 2.5 Place when free.
        if (!IsAreaFree(Floor, {X, Y}, {BoxW, BoxH}, S.RoomSpacing))
        {
            continue;
        }
        if (!bCaves)
        {
            AddRoomFromCells(Floor, {X, Y}, {BoxW, BoxH});
            ++Placed;
            continue;
        }
        const std::vector<FIntPoint> Cells = ShapeCaveRoom(Random, {X, Y}, BoxW, BoxH);
        if (static_cast<int64>(Cells.size()) >= MinCaveCells)
        {
            AddRoomFromCells(Floor, {X, Y}, {BoxW, BoxH}, &Cells);
            ++Placed;
        }
    }

    // 3. Whether any room was placed.
    return Placed > 0;
}

std::vector<FIntPoint> FQuarnGenContext::ShapeCaveRoom(FQuarnRandom& Stream, FIntPoint Corner, int32 Width,
                                                       int32 Height)
{
    if (Width < 1 || Height < 1)
    {
        return {};
    }
    const int32 W = Width;
    const int32 H = Height;
    const auto At = [W](int32 C, int32 R) { return static_cast<std::size_t>(R) * W + C; };

    // 1. Fill: the inner 40 % of the ellipse solid, outside it empty, a ring of
    // chance in between (one draw per ring cell, row by row).
    std::vector<uint8> Solid(static_cast<std::size_t>(W) * H, 0);
    const int64 W2 = static_cast<int64>(W) * W;
    const int64 H2 = static_cast<int64>(H) * H;
    const int64 B = W2 * H2;
    for (int32 R = 0; R < H; ++R)
    {
        for (int32 C = 0; C < W; ++C)
        {
            const int64 DY = 2 * static_cast<int64>(R) + 1 - H;
            const int64 DX = 2 * static_cast<int64>(C) + 1 - W;
            const int64 F = W2 * DY * DY + H2 * DX * DX;
            if (5 * F <= 2 * B)
            {
                Solid[At(C, R)] = 1;
            }
            else if (F <= B)
            {
                const uint32 Roll = Stream.NextBelow(100);
                Solid[At(C, R)] = Roll < 58 ? 1 : 0;
            }
        }
    }

    // 2. Three smoothing passes over the eight neighbours.
    std::vector<uint8> Next(Solid.size(), 0);
    for (int32 Pass = 0; Pass < 3; ++Pass)
    {
        for (int32 R = 0; R < H; ++R)
        {
            for (int32 C = 0; C < W; ++C)
            {
                int32 Count = 0;
                for (int32 DY = -1; DY <= 1; ++DY)
                {
                    for (int32 DX = -1; DX <= 1; ++DX)
                    {
                        const int32 NC = C + DX;
                        const int32 NR = R + DY;
                        if ((DX != 0 || DY != 0) && NC >= 0 && NC < W && NR >= 0 && NR < H)
                        {
                            Count += Solid[At(NC, NR)];
                        }
                    }
                }
                Next[At(C, R)] = (Count > 4 || (Solid[At(C, R)] && Count > 3)) ? 1 : 0;
            }
        }
        Solid.swap(Next);
    }

    // 3. The largest four-connected region, the first found (row-major) on a tie.
    std::vector<int32> Region(Solid.size(), -1);
    std::vector<int32> Stack;
    std::vector<int32> Best;
    std::vector<int32> Current;
    int32 RegionCount = 0;
    for (int32 Start = 0; Start < W * H; ++Start)
    {
        if (!Solid[Start] || Region[Start] >= 0)
        {
            continue;
        }
        Current.clear();
        Region[Start] = RegionCount;
        Stack.push_back(Start);
        while (!Stack.empty())
        {
            const int32 Cell = Stack.back();
            Stack.pop_back();
            Current.push_back(Cell);
            const int32 C = Cell % W;
            const int32 R = Cell / W;
            for (EQuarnDirection Dir : QuarnDirections)
            {
                const FIntPoint D = DirectionStep(Dir);
                const int32 NC = C + D.X;
                const int32 NR = R + D.Y;
                if (NC >= 0 && NC < W && NR >= 0 && NR < H)
                {
                    const int32 N = static_cast<int32>(At(NC, NR));
                    if (Solid[N] && Region[N] < 0)
                    {
                        Region[N] = RegionCount;
                        Stack.push_back(N);
                    }
                }
            }
        }
        ++RegionCount;
        if (Current.size() > Best.size())
        {
            Best.swap(Current);
        }
    }

    // 4. Grid cells, sorted by Y then X: local row-major order is the same order.
    std::sort(Best.begin(), Best.end());
    std::vector<FIntPoint> Cells;
    Cells.reserve(Best.size());
    for (int32 Cell : Best)
    {
        Cells.push_back({Corner.X + Cell % W, Corner.Y + Cell / W});
    }
    return Cells;
}
