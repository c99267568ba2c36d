/*
 * Grows a dungeon out of room templates and writes the result into the layout.
 * GenerateFromTemplates drives it: BeginTemplatePlacement resets the shared TemplatePlacement
 * state and must run first, TryAttachTemplate then picks a template, a rotation and an origin, and
 * PlaceTemplate checks the box and books it. The occupancy index answers what covers a cell or
 * meets a box, so it has to change together with the placement list. Socket links are kept on both
 * partners, and TakeBackPlacement undoes them on the surviving one. Cell coordinates may be
 * negative until the grid step shifts them.
 */
#include "Core/Format.h"
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnKitUtil.h"

#include <algorithm>
#include <cmath>
#include <map>

// Room-template generation: one attempt joins prepared templates door socket to door
// socket in a free cell space (start, critical path ending in the boss, per-template
// minimums, branches, extra links), then turns the placements into the grid, rooms
// and doorways. Every draw comes from the attempt's stream in the order the steps say.

namespace
{
constexpr int32 ChunkShift = 4; // 16 x 16 cells a chunk

// The arithmetic shift rounds down, so cells -16 to -1 share chunk -1; a division would fold -15
// to 15 into chunk 0. Z is not shifted, because a chunk covers a single level.
FIntVector ChunkOf(int32 X, int32 Y, int32 Z)
{
    return {X >> ChunkShift, Y >> ChunkShift, Z};
}

// The box is half-open: Origin is inside, Origin + Extent is not. The sums are widened because
// Origin + Extent may not fit 32 bits. bAlive is not looked at; taken-back placements stay out
// because Remove drops them from the chunk lists.
bool BoxContains(const FQuarnPlacedTemplate& P, FIntVector C)
{
    return C.X >= P.Origin.X && C.Y >= P.Origin.Y && C.Z >= P.Origin.Z &&
           static_cast<int64>(C.X) < static_cast<int64>(P.Origin.X) + P.Extent.X &&
           static_cast<int64>(C.Y) < static_cast<int64>(P.Origin.Y) + P.Extent.Y &&
           static_cast<int64>(C.Z) < static_cast<int64>(P.Origin.Z) + P.Extent.Z;
}

// Both stretches are half-open, so boxes that merely touch do not meet: start 0 with length 3
// against start 3 fails on 3 < 3. Rooms can therefore stand wall to wall.
bool AxisMeets(int32 A, int32 ALength, int32 B, int32 BLength)
{
    return static_cast<int64>(A) < static_cast<int64>(B) + BLength && static_cast<int64>(B) < static_cast<int64>(A) + ALength;
}

// Where a socket of a placement opens: the door cell (on the door level) and the side.
struct FSocketDoor
{
    FIntVector Cell;
    EQuarnDirection Side = EQuarnDirection::PosX;

    // The neighbour cell on the same level, just outside the placement for a usable socket. A room
    // joined here must cover this cell.
    FIntVector Target() const
    {
        const FIntPoint Step = DirectionStep(Side);
        return Cell + FIntVector(Step.X, Step.Y, 0);
    }
};

// Sockets are stored in the template's unrotated frame, so the cell turns within the unrotated
// Size and the side turns by the same number of quarters. Rotation is about the vertical axis,
// which leaves the socket's level as it is.
FSocketDoor DoorOf(const FQuarnPlacedTemplate& P, const FQuarnTemplateShape& Shape, const FQuarnDoorSocket& Socket)
{
    const FIntPoint Offset =
        RotateTemplateCell({Socket.Cell.X, Socket.Cell.Y}, {Shape.Size.X, Shape.Size.Y}, P.Rotation);
    return {{P.Origin.X + Offset.X, P.Origin.Y + Offset.Y, P.Origin.Z + Socket.Cell.Z},
            RotateSide(Socket.Side, P.Rotation)};
}

// A usable socket lies on the footprint's edge and looks away from it; otherwise its target cell
// would fall inside its own room. With Size.X 3, a PosX socket needs X = 2 and a NegX socket X =
// 0; with Size.X 1, X = 0 serves both. The check is made unrotated and holds for each rotation.
bool FacesOut(const FQuarnDoorSocket& S, FIntVector Size)
{
    if (S.Cell.X < 0 || S.Cell.Y < 0 || S.Cell.Z < 0 || S.Cell.X >= Size.X || S.Cell.Y >= Size.Y || S.Cell.Z >= Size.Z)
    {
        return false;
    }
    switch (S.Side)
    {
    case EQuarnDirection::PosX: return S.Cell.X == Size.X - 1;
    case EQuarnDirection::NegX: return S.Cell.X == 0;
    case EQuarnDirection::PosY: return S.Cell.Y == Size.Y - 1;
    case EQuarnDirection::NegY: return S.Cell.Y == 0;
    }
    return false;
}

// One shared bit is enough, so a mask of path and branch takes templates that have either flag. A
// mask of 0 admits nothing.
bool Admits(const FQuarnTemplateInfo& T, int32 Mask)
{
    return ((Mask & QuarnRoleStart) && T.bCanBeStart) || ((Mask & QuarnRoleCriticalPath) && T.bOnCriticalPath) ||
           ((Mask & QuarnRoleBoss) && T.bCanBeBoss) || ((Mask & QuarnRoleBranch) && T.bInBranches);
}

// A negative bound means no limit, and both bounds are inclusive.
bool FloorAllowed(const FQuarnTemplateInfo& T, int32 Floor)
{
    return (T.MinFloor < 0 || Floor >= T.MinFloor) && (T.MaxFloor < 0 || Floor <= T.MaxFloor);
}

// Count is the number of living placements before the new one. A negative MaxCount means no limit;
// a MaxCount of 0 keeps the template out entirely.
bool BelowMaxCount(const FQuarnTemplateInfo& T, int32 Count)
{
    return T.MaxCount < 0 || Count < T.MaxCount;
}

// The sockets of a door type: its run in the shape's type-ordered socket list.
std::pair<const int32*, const int32*> SocketsOfType(const FQuarnTemplateShape& Shape, int32 Type)
{
    // The two searches call their comparator with the arguments in opposite order, (element,
    // value) for lower_bound and (value, element) for upper_bound, hence two lambdas.
    const auto Less = [&Shape](int32 Socket, int32 T) { return Shape.SocketType[Socket] < T; };
    const auto Greater = [&Shape](int32 T, int32 Socket) { return T < Shape.SocketType[Socket]; };
    const int32* First = Shape.SocketsByType.data();
    const int32* Last = First + Shape.SocketsByType.size();
    // A type the template lacks gives an empty range with both pointers equal, which callers test
    // for. The pointers lead into SocketsByType and hold only while that list is unchanged.
    return {std::lower_bound(First, Last, Type, Less), std::upper_bound(First, Last, Type, Greater)};
}
} // namespace

// --- Occupancy ---

template <class TVisit>
void FQuarnTemplateOccupancy::ForEachChunk(FIntVector Origin, FIntVector Extent, TVisit&& Visit)
{
    // An empty box touches no chunk; without this exit, Extent - 1 would be -1 and could still
    // reach a chunk.
    if (Extent.X < 1 || Extent.Y < 1 || Extent.Z < 1)
    {
        return;
    }
    const FIntVector Lo = ChunkOf(Origin.X, Origin.Y, Origin.Z);
    // Hi is the chunk of the last covered cell, not of the one past it. A box from X = 14 with
    // length 4 ends at cell 17 and so touches chunks 0 and 1.
    const FIntVector Hi = ChunkOf(Origin.X + (Extent.X - 1), Origin.Y + (Extent.Y - 1), Origin.Z + (Extent.Z - 1));
    for (int32 Z = Lo.Z; Z <= Hi.Z; ++Z)
    {
        for (int32 Y = Lo.Y; Y <= Hi.Y; ++Y)
        {
            for (int32 X = Lo.X; X <= Hi.X; ++X)
            {
                // The visitor returns true to go on and false to end the whole walk.
                if (!Visit(FIntVector(X, Y, Z)))
                {
                    return;
                }
            }
        }
    }
}

// A cell belongs to exactly one chunk, so one list is enough. Boxes never overlap, so the first
// one that contains the cell is the only one.
int32 FQuarnTemplateOccupancy::Find(const std::vector<FQuarnPlacedTemplate>& Placements, FIntVector Cell) const
{
    const auto It = Chunks.find(ChunkOf(Cell.X, Cell.Y, Cell.Z));
    if (It == Chunks.end())
    {
        return -1;
    }
    for (const int32 Index : It->second)
    {
        if (BoxContains(Placements[Index], Cell))
        {
            return Index;
        }
    }
    return -1;
}

bool FQuarnTemplateOccupancy::Overlaps(const std::vector<FQuarnPlacedTemplate>& Placements, FIntVector Origin,
                                       FIntVector Extent) const
{
    // Sharing a chunk only makes a placement a candidate; the exact test on three axes decides. A
    // placement listed in several of the chunks may be tested more than once, which does not
    // change the answer.
    bool bHit = false;
    ForEachChunk(Origin, Extent, [&](FIntVector Chunk) {
        const auto It = Chunks.find(Chunk);
        if (It == Chunks.end())
        {
            return true;
        }
        for (const int32 Index : It->second)
        {
            const FQuarnPlacedTemplate& P = Placements[Index];
            if (AxisMeets(Origin.X, Extent.X, P.Origin.X, P.Extent.X) &&
                AxisMeets(Origin.Y, Extent.Y, P.Origin.Y, P.Extent.Y) &&
                AxisMeets(Origin.Z, Extent.Z, P.Origin.Z, P.Extent.Z))
            {
                bHit = true;
                // One hit settles the question, so the chunk walk stops here.
                return false;
            }
        }
        return true;
    });
    return bHit;
}

// Reads the box from the list, so the placement must already be stored under Index. Its Origin and
// Extent must then stay fixed, since Remove finds the same chunks from them.
void FQuarnTemplateOccupancy::Add(const std::vector<FQuarnPlacedTemplate>& Placements, int32 Index)
{
    const FQuarnPlacedTemplate& P = Placements[Index];
    ForEachChunk(P.Origin, P.Extent, [&](FIntVector Chunk) {
        Chunks[Chunk].push_back(Index);
        return true;
    });
}

void FQuarnTemplateOccupancy::Remove(const std::vector<FQuarnPlacedTemplate>& Placements, int32 Index)
{
    const FQuarnPlacedTemplate& P = Placements[Index];
    ForEachChunk(P.Origin, P.Extent, [&](FIntVector Chunk) {
        const auto It = Chunks.find(Chunk);
        if (It != Chunks.end())
        {
            std::erase(It->second, Index);
            if (It->second.empty())
            {
                // Emptied chunks are dropped, so the map holds only chunks that some listed
                // placement touches. The iterator is dead afterwards and is not used again.
                Chunks.erase(It);
            }
        }
        return true;
    });
}

// --- Placement primitives ---

void FQuarnGenContext::BeginTemplatePlacement()
{
    // Resets everything one attempt changes, then derives the shapes. Placement indices and door
    // type numbers from an earlier attempt mean nothing after this call.
    FQuarnTemplatePlacement& S = TemplatePlacement;
    const std::vector<FQuarnTemplateInfo>& Templates = Request.Templates;
    S.Placements.clear();
    S.Occupancy.Clear();
    S.Counts.assign(Templates.size(), 0);
    S.Path.clear();
    S.OnPath.clear();
    S.BossPlacement = -1;
    S.Living = 0;
    S.TakeBacks = 0;

    // Door types are numbered in a case-blind total order, so matching two sockets is
    // an integer compare.
    std::map<FName, int32> TypeNumbers;
    S.Shapes.assign(Templates.size(), FQuarnTemplateShape());
    for (std::size_t J = 0; J < Templates.size(); ++J)
    {
        const FQuarnTemplateInfo& T = Templates[J];
        FQuarnTemplateShape& Shape = S.Shapes[J];
        // Raising each axis to 1 guarantees at least one cell, so boxes are never empty and socket
        // checks have a valid range.
        Shape.Size = {std::max(T.Size.X, 1), std::max(T.Size.Y, 1), std::max(T.Size.Z, 1)};
        // The product is taken in 64 bits, since two large 32-bit sides would overflow before the
        // comparison.
        Shape.bPlaceable = static_cast<int64>(Shape.Size.X) * Shape.Size.Y <= QuarnMaxTemplateFloorCells;
        Shape.SocketType.assign(T.Sockets.size(), -1);
        for (std::size_t K = 0; K < T.Sockets.size(); ++K)
        {
            if (FacesOut(T.Sockets[K], Shape.Size))
            {
                // The size is read before the insertion, so a new type gets the next number, 0, 1,
                // 2 and on, in order of first appearance across the templates. For a known type
                // emplace changes nothing and returns the number it already has.
                const auto [It, bNew] =
                    TypeNumbers.emplace(T.Sockets[K].DoorType, static_cast<int32>(TypeNumbers.size()));
                Shape.SocketType[K] = It->second;
                Shape.SocketsByType.push_back(static_cast<int32>(K));
            }
        }
        // Sockets were pushed in index order and the sort is stable, so that order survives within
        // a type. Sockets 0, 1, 2 with types 1, 0, 1 become 1, 0, 2. SocketsOfType relies on this
        // ordering for its binary search.
        std::stable_sort(Shape.SocketsByType.begin(), Shape.SocketsByType.end(),
                         [&Shape](int32 A, int32 B) { return Shape.SocketType[A] < Shape.SocketType[B]; });
    }
}

// Books a template at an exact spot and returns its index, or returns -1 with the state untouched.
// Weight, role, MaxCount and the template's floor range are left to the caller, and the new
// placement's sockets start out unjoined.
int32 FQuarnGenContext::PlaceTemplate(int32 Template, int32 Rotation, FIntVector Origin)
{
    FQuarnTemplatePlacement& S = TemplatePlacement;
    if (Template < 0 || static_cast<std::size_t>(Template) >= S.Shapes.size() || !S.Shapes[Template].bPlaceable)
    {
        return -1;
    }
    const FQuarnTemplateShape& Shape = S.Shapes[Template];
    // The whole height must lie within the dungeon: on 3 floors, a template of 2 levels may start
    // at 0 or 1. TryAttachTemplate counts on this to refuse a negative base floor.
    if (Origin.Z < 0 || static_cast<int64>(Origin.Z) + Shape.Size.Z > Settings.Floors)
    {
        return -1;
    }
    const FIntPoint Foot = RotatedFootprint({Shape.Size.X, Shape.Size.Y}, Rotation);
    const FIntVector Extent(Foot.X, Foot.Y, Shape.Size.Z);
    const auto OutOfReach = [](int32 Lo, int32 Length) {
        return Lo < -QuarnMaxPlacementReach || static_cast<int64>(Lo) + Length > QuarnMaxPlacementReach;
    };
    // The reach test has to come before Overlaps, whose chunk walk adds origin and extent in 32
    // bits.
    if (OutOfReach(Origin.X, Extent.X) || OutOfReach(Origin.Y, Extent.Y) ||
        S.Occupancy.Overlaps(S.Placements, Origin, Extent))
    {
        return -1;
    }

    // The link arrays cover all sockets so that template socket indices work directly, while
    // FreeSockets counts just the usable ones.
    const std::size_t SocketCount = Request.Templates[Template].Sockets.size();
    FQuarnPlacedTemplate P;
    P.Template = Template;
    P.Rotation = QuarterTurns(Rotation);
    P.Origin = Origin;
    P.Extent = Extent;
    P.SocketRoom.assign(SocketCount, -1);
    P.SocketLink.assign(SocketCount, -1);
    P.FreeSockets = static_cast<int32>(Shape.SocketsByType.size());
    P.bAlive = true;
    const int32 Index = static_cast<int32>(S.Placements.size());
    // May reallocate the list, so references into Placements taken before this call are invalid
    // after it. Add reads the box through the list and so must follow.
    S.Placements.push_back(std::move(P));
    // OnPath grows with Placements, one entry each, so both share an index.
    S.OnPath.push_back(0);
    S.Occupancy.Add(S.Placements, Index);
    ++S.Counts[Template];
    ++S.Living;
    return Index;
}

// Removes a living placement and frees the sockets it was joined to; a dead or invalid index is
// ignored. The caller still has to drop it from Path and count the take-back.
void FQuarnGenContext::TakeBackPlacement(int32 Placement)
{
    FQuarnTemplatePlacement& S = TemplatePlacement;
    if (Placement < 0 || static_cast<std::size_t>(Placement) >= S.Placements.size() || !S.Placements[Placement].bAlive)
    {
        return;
    }
    S.Occupancy.Remove(S.Placements, Placement);
    FQuarnPlacedTemplate& P = S.Placements[Placement];
    for (std::size_t K = 0; K < P.SocketRoom.size(); ++K)
    {
        const int32 Other = P.SocketRoom[K];
        if (Other < 0)
        {
            continue;
        }
        // Clearing the partner's side keeps living placements from linking to dead ones. The dead
        // placement keeps its own stale links, which is harmless because dead entries are skipped.
        FQuarnPlacedTemplate& O = S.Placements[Other];
        const int32 Link = P.SocketLink[K];
        O.SocketRoom[Link] = -1;
        O.SocketLink[Link] = -1;
        ++O.FreeSockets;
    }
    --S.Counts[P.Template];
    --S.Living;
    P.bAlive = false;
    S.OnPath[Placement] = 0;
}

// Joins one new room to a free socket of Placement and returns its index, or -1 when no
// combination fits. A failed call places nothing but still uses up random draws, so adding or
// dropping a call changes the rest of the attempt. OnlyTemplate, when not negative, limits the
// choice to that template.
int32 FQuarnGenContext::TryAttachTemplate(int32 Placement, int32 RoleMask, int32 OnlyTemplate)
{
    FQuarnTemplatePlacement& S = TemplatePlacement;
    const std::vector<FQuarnTemplateInfo>& Templates = Request.Templates;
    if (Placement < 0 || static_cast<std::size_t>(Placement) >= S.Placements.size() || !S.Placements[Placement].bAlive)
    {
        return -1;
    }

    // 1. The free sockets, shuffled.
    std::vector<int32>& Free = S.FreeScratch;
    Free.clear();
    {
        const FQuarnPlacedTemplate& A = S.Placements[Placement];
        const FQuarnTemplateShape& Shape = S.Shapes[A.Template];
        for (std::size_t K = 0; K < A.SocketRoom.size(); ++K)
        {
            if (A.SocketRoom[K] < 0 && Shape.SocketType[K] >= 0)
            {
                Free.push_back(static_cast<int32>(K));
            }
        }
    }
    // The shuffle decides which door is tried first; the first socket where something fits wins.
    Random.Shuffle(Free);

    for (const int32 H : Free)
    {
        // 2. The door cell and the cell beyond it; a covered target needs no weights.
        const FQuarnPlacedTemplate& A = S.Placements[Placement];
        const FQuarnTemplateShape& AShape = S.Shapes[A.Template];
        const FQuarnDoorSocket& HSocket = Templates[A.Template].Sockets[H];
        const FSocketDoor Door = DoorOf(A, AShape, HSocket);
        const FIntVector Target = Door.Target();
        // Whatever joins here must cover the target cell, so an occupied target rules out every
        // template. Skipping it also skips the draws.
        if (S.Occupancy.Find(S.Placements, Target) >= 0)
        {
            continue;
        }
        const int32 DoorLevel = Door.Cell.Z;
        const int32 DoorType = AShape.SocketType[H];

        // 3. One weight per template.
        std::vector<int32>& Weights = S.WeightScratch;
        // Weights are rebuilt for each socket, so a template that failed at one door gets another
        // chance at the next.
        Weights.assign(Templates.size(), 0);
        int64 Sum = 0;
        for (std::size_t J = 0; J < Templates.size(); ++J)
        {
            const FQuarnTemplateInfo& T = Templates[J];
            const FQuarnTemplateShape& Shape = S.Shapes[J];
            // The door's level must lie in the template's floor range here, and its lowest floor
            // is tested again per socket below. Both have to pass.
            if ((OnlyTemplate >= 0 && static_cast<int32>(J) != OnlyTemplate) || T.Weight <= 0 || !Shape.bPlaceable ||
                !BelowMaxCount(T, S.Counts[J]) || !FloorAllowed(T, DoorLevel) || !Admits(T, RoleMask))
            {
                continue;
            }
            const auto [First, Last] = SocketsOfType(Shape, DoorType);
            if (First != Last)
            {
                Weights[J] = T.Weight;
                Sum += T.Weight;
            }
        }

        // 4. Templates drawn by weight, each tried once through every matching socket.
        const EQuarnDirection Back = OppositeDirection(Door.Side);
        // Sum is the weight still in play. Each drawn template is subtracted and zeroed, so none
        // is drawn twice for this socket and the loop ends once all have been tried. It is 64-bit
        // because many weights can add up past 32 bits.
        while (Sum >= 1)
        {
            const int32 J = WeightedIndex(Random, Weights);
            if (J < 0)
            {
                break;
            }
            Sum -= Weights[J];
            Weights[J] = 0;
            const FQuarnTemplateInfo& T = Templates[J];
            const FQuarnTemplateShape& Shape = S.Shapes[J];
            const auto [First, Last] = SocketsOfType(Shape, DoorType);
            std::vector<int32>& Sockets = S.SocketScratch;
            Sockets.assign(First, Last);
            Random.Shuffle(Sockets);
            for (const int32 P : Sockets)
            {
                const FQuarnDoorSocket& PSocket = T.Sockets[P];
                // The lowest floor that brings the two sockets level: a door on level 2 and a
                // socket on the template's level 1 give base 1. It can be negative, which
                // PlaceTemplate refuses.
                const int64 Base = static_cast<int64>(DoorLevel) - PSocket.Cell.Z;
                if ((T.MinFloor >= 0 && Base < T.MinFloor) || (T.MaxFloor >= 0 && Base > T.MaxFloor))
                {
                    continue;
                }
                // The quarter turns that bring this socket's side round to face the door. Adding 4
                // keeps the remainder from going negative: side values 1 and 3 give (1 - 3 + 4) %
                // 4 = 2.
                const int32 Q = (static_cast<int32>(Back) - static_cast<int32>(PSocket.Side) + 4) % 4;
                if (Q != 0 && !T.bAllowRotation)
                {
                    continue;
                }
                const FIntPoint Offset =
                    RotateTemplateCell({PSocket.Cell.X, PSocket.Cell.Y}, {Shape.Size.X, Shape.Size.Y}, Q);
                // Shifts the template so that its rotated socket cell lands on the target: target
                // (5, 2) with offset (2, 0) gives origin (3, 2).
                const FIntVector Origin(Target.X - Offset.X, Target.Y - Offset.Y, static_cast<int32>(Base));
                const int32 New = PlaceTemplate(static_cast<int32>(J), Q, Origin);
                if (New < 0)
                {
                    continue;
                }
                // Fetched afresh because PlaceTemplate may have moved the list; A from above must
                // not be used past that call.
                FQuarnPlacedTemplate& From = S.Placements[Placement];
                FQuarnPlacedTemplate& To = S.Placements[New];
                // Both ends are written together. TakeBackPlacement, the extra links and the
                // doorway step all rely on each link having its mirror and on FreeSockets
                // matching.
                From.SocketRoom[H] = New;
                From.SocketLink[H] = P;
                --From.FreeSockets;
                To.SocketRoom[P] = Placement;
                To.SocketLink[P] = H;
                --To.FreeSockets;
                return New;
            }
        }
    }
    // 5. Nothing fits at any socket.
    return -1;
}

// Draws a living room that still has a free usable socket, or returns -1 without drawing when
// there is none. The boss is left out, so nothing is attached behind it. A free socket may still
// be blocked by a neighbour, so an attach to the chosen room can fail.
int32 FQuarnGenContext::PickRoomWithFreeSocket(bool bFavourPath)
{
    FQuarnTemplatePlacement& S = TemplatePlacement;
    std::vector<int32>& Entries = S.PickScratch;
    Entries.clear();
    for (std::size_t I = 0; I < S.Placements.size(); ++I)
    {
        const FQuarnPlacedTemplate& P = S.Placements[I];
        if (!P.bAlive || static_cast<int32>(I) == S.BossPlacement || P.FreeSockets < 1)
        {
            continue;
        }
        Entries.push_back(static_cast<int32>(I));
        // A second entry doubles the chance of a path room. Two path rooms and one branch room
        // make 5 entries: 2 in 5 for each path room, 1 in 5 for the branch room.
        if (bFavourPath && S.OnPath[I])
        {
            Entries.push_back(static_cast<int32>(I));
        }
    }
    if (Entries.empty())
    {
        return -1;
    }
    const uint32 Pick = Random.NextBelow(static_cast<int32>(Entries.size()));
    return Entries[Pick];
}

// --- The attempt ---

bool FQuarnGenContext::GenerateFromTemplates()
{
    // Each failure sets FailureText and returns before InitGrid, so the grid and rooms are written
    // only once the placements are final.
    const FQuarnSettings& Set = Settings;
    const std::vector<FQuarnTemplateInfo>& Templates = Request.Templates;
    FQuarnTemplatePlacement& S = TemplatePlacement;

    // 1. Templates without sockets, and those too large for any grid. Counts start at 0.
    BeginTemplatePlacement();
    for (std::size_t J = 0; J < Templates.size(); ++J)
    {
        const FQuarnTemplateInfo& T = Templates[J];
        if (T.Sockets.empty())
        {
            Messages.push_back(Printf("room template %s has no door sockets and can only be the whole dungeon",
                                      T.Name.c_str()));
        }
        if (!S.Shapes[J].bPlaceable)
        {
            Messages.push_back(Printf("room template %s is too large (%d x %d cells, at most %lld a floor) and is never "
                                      "placed",
                                      T.Name.c_str(), S.Shapes[J].Size.X, S.Shapes[J].Size.Y,
                                      static_cast<long long>(QuarnMaxTemplateFloorCells)));
        }
    }

    // 2. Room count and path length.
    const int32 Target = QuarnKit::DrawBetween(Random, Set.MinTemplateRooms, Set.MaxTemplateRooms);
    // Rounds to the nearest whole number: 9 rooms at a share of 0.5 give 4.5 + 0.5, so 5.
    const float Share = std::floor(static_cast<float>(Target) * Set.CriticalPathShare + 0.5f);
    // The negated comparison also sends NaN to 0, and the comparison with Target comes before the
    // cast, so an oversized value is never converted to an integer.
    int32 PathLength = !(Share > 0.0f) ? 0 : Share >= static_cast<float>(Target) ? Target : static_cast<int32>(Share);
    // A dungeon of two or more rooms gets a path of at least 2, so that start and boss are
    // different rooms; a target of 1 gives a path of 1.
    PathLength = std::min(std::max(PathLength, std::min(Target, 2)), Target);

    // 3. Whether any template may start or end the path.
    const auto Usable = [&](std::size_t J) { return Templates[J].Weight > 0 && S.Shapes[J].bPlaceable; };
    // These flags choose the fallbacks: without a usable start template, step 4 takes path or
    // branch templates; without a usable boss template, the last path slot is filled as an
    // ordinary path room.
    bool bStartCapable = false;
    bool bBossCapable = false;
    for (std::size_t J = 0; J < Templates.size(); ++J)
    {
        bStartCapable = bStartCapable || (Templates[J].bCanBeStart && Usable(J));
        bBossCapable = bBossCapable || (Templates[J].bCanBeBoss && Usable(J));
    }

    // 4. The start, at the origin.
    std::vector<int32> StartWeights(Templates.size(), 0);
    for (std::size_t J = 0; J < Templates.size(); ++J)
    {
        const FQuarnTemplateInfo& T = Templates[J];
        const bool bRole = bStartCapable ? T.bCanBeStart : (T.bOnCriticalPath || T.bInBranches);
        // The start stands on floor 0, so a MinFloor above 0 rules a template out. MaxFloor needs
        // no test, since 0 satisfies any limit that is not negative.
        if (Usable(J) && BelowMaxCount(T, S.Counts[J]) && T.MinFloor <= 0 && S.Shapes[J].Size.Z <= Set.Floors && bRole)
        {
            StartWeights[J] = T.Weight;
        }
    }
    const int32 StartTemplate = WeightedIndex(Random, StartWeights);
    const FString NoStart = "no room template can be the start room (check weights, max counts and floors)";
    if (StartTemplate < 0)
    {
        FailureText = NoStart;
        return false;
    }
    int32 StartRotation = 0;
    if (Templates[StartTemplate].bAllowRotation)
    {
        // The two low bits give 0 to 3 quarter turns. A template that may not rotate uses no draw,
        // so the flag shifts all later draws.
        const uint32 Bits = Random.Next();
        StartRotation = static_cast<int32>(Bits & 3u);
    }
    const int32 StartPlacement = PlaceTemplate(StartTemplate, StartRotation, FIntVector(0, 0, 0));
    if (StartPlacement < 0)
    {
        FailureText = NoStart;
        return false;
    }
    // Path and OnPath must agree, since PickRoomWithFreeSocket reads just the flag. On removal,
    // TakeBackPlacement clears the flag and the caller pops Path.
    const auto PushPath = [&S](int32 Placement) {
        S.Path.push_back(Placement);
        S.OnPath[Placement] = 1;
    };
    PushPath(StartPlacement);

    // 5. The critical path, taking back its last room when it gets stuck.
    while (static_cast<int32>(S.Path.size()) < PathLength)
    {
        // The slot being filled: with a PathLength of 5, slot 4 is the last and asks for a boss
        // template if one is usable.
        const int32 I = static_cast<int32>(S.Path.size());
        const bool bBossSlot = I == PathLength - 1 && bBossCapable;
        int32 New = TryAttachTemplate(S.Path.back(), bBossSlot ? QuarnRoleBoss : QuarnRoleCriticalPath);
        // After 30 take-backs the last slot settles for a path template, which leaves the other
        // half of the budget for getting that one to fit.
        if (New < 0 && bBossSlot && S.TakeBacks >= 30)
        {
            Messages.push_back("no boss room template fits at the end of the path; a path room was used");
            New = TryAttachTemplate(S.Path.back(), QuarnRoleCriticalPath);
        }
        if (New >= 0)
        {
            PushPath(New);
            continue;
        }
        // Only the start is left and nothing fits at any of its sockets. The start is never taken
        // back, so the path ends here.
        if (I < 2)
        {
            break;
        }
        // Counts over the whole attempt, not per slot. The 61st would exceed the limit and stops
        // the loop before anything is removed.
        if (++S.TakeBacks > 60)
        {
            break;
        }
        // Giving up the last room frees the socket it hung on, and the next pass draws a new room
        // for that slot.
        TakeBackPlacement(S.Path.back());
        S.Path.pop_back();
    }
    if (static_cast<int32>(S.Path.size()) < PathLength)
    {
        FailureText = Printf("could only grow the critical path to %d of %d rooms (templates need more free door sockets "
                             "or matching door types)",
                             static_cast<int32>(S.Path.size()), PathLength);
        return false;
    }

    // 6. The boss ends the path.
    S.BossPlacement = S.Path.back();

    // 7. Per-template minimums, attached anywhere but the boss.
    for (std::size_t J = 0; J < Templates.size(); ++J)
    {
        const FQuarnTemplateInfo& T = Templates[J];
        // The room count outranks the minimums: once Living reaches Target, the remaining minimums
        // go unmet. The attach result is ignored because Counts already shows whether it worked.
        for (int32 Try = 0; Try < 40 && S.Counts[J] < T.MinCount && S.Living < Target; ++Try)
        {
            const int32 Anchor = PickRoomWithFreeSocket(true);
            if (Anchor < 0)
            {
                break;
            }
            TryAttachTemplate(Anchor, QuarnRoleCriticalPath | QuarnRoleBranch, static_cast<int32>(J));
        }
        // A missed minimum is reported but does not fail the attempt.
        if (S.Counts[J] < T.MinCount)
        {
            Messages.push_back(
                Printf("room template %s: placed %d of its minimum %d", T.Name.c_str(), S.Counts[J], T.MinCount));
        }
    }

    // 8. Branches up to the room count.
    const int64 Passes = static_cast<int64>(Target) * 20;
    // An anchor may have no room around it, so the number of passes is capped at 20 per wanted
    // room rather than looping until the count is met.
    for (int64 Pass = 0; Pass < Passes && S.Living < Target; ++Pass)
    {
        int32 Anchor = PickRoomWithFreeSocket(true);
        if (Anchor < 0)
        {
            break;
        }
        // NextBelow starts at 0, so a maximum of 3 gives lengths 1 to 3.
        const int32 Length = 1 + static_cast<int32>(Random.NextBelow(Set.MaxBranchLength));
        for (int32 K = 0; K < Length && S.Living < Target; ++K)
        {
            const int32 New = TryAttachTemplate(Anchor, QuarnRoleBranch);
            if (New < 0)
            {
                break;
            }
            // The next room hangs on the one just placed, which makes a chain. When it gets stuck,
            // the rooms already placed stay and the next pass picks a new anchor.
            Anchor = New;
        }
    }

    // 9. Too few rooms fit.
    if (S.Living < Set.MinTemplateRooms)
    {
        // Missing the drawn target is accepted; only falling below the configured minimum fails.
        FailureText = Printf("only %d of %d rooms fit (add templates with more door sockets, or allow more floors)",
                             S.Living, Set.MinTemplateRooms);
        return false;
    }

    // 10. Extra links between free sockets that happen to face each other.
    const int32 LinkChance = ToThousandths(Set.LoopChance);
    // Links neighbours that ended up door to door without being attached there. A joined pair is
    // skipped from its other side because its sockets are no longer free; a pair that lost its
    // roll comes up again there and is rolled once more.
    for (std::size_t I = 0; I < S.Placements.size(); ++I)
    {
        if (!S.Placements[I].bAlive)
        {
            continue;
        }
        const int32 ITemplate = S.Placements[I].Template;
        const std::size_t SocketCount = S.Placements[I].SocketRoom.size();
        for (std::size_t H = 0; H < SocketCount; ++H)
        {
            const FQuarnTemplateShape& IShape = S.Shapes[ITemplate];
            if (S.Placements[I].SocketRoom[H] >= 0 || IShape.SocketType[H] < 0)
            {
                continue;
            }
            const FSocketDoor Door = DoorOf(S.Placements[I], IShape, Templates[ITemplate].Sockets[H]);
            const FIntVector Target = Door.Target();
            const int32 K = S.Occupancy.Find(S.Placements, Target);
            if (K < 0 || K == static_cast<int32>(I))
            {
                continue;
            }
            const FQuarnPlacedTemplate& KP = S.Placements[K];
            const FQuarnTemplateShape& KShape = S.Shapes[KP.Template];
            const EQuarnDirection Back = OppositeDirection(Door.Side);
            for (std::size_t L = 0; L < KP.SocketRoom.size(); ++L)
            {
                if (KP.SocketRoom[L] >= 0 || KShape.SocketType[L] < 0)
                {
                    continue;
                }
                const FSocketDoor Other = DoorOf(KP, KShape, Templates[KP.Template].Sockets[L]);
                // All three must hold: the other door stands in the target cell, looks back at
                // this one and has the same type. Two rooms that merely share a wall do not
                // qualify.
                if (Other.Cell != Target || Other.Side != Back || KShape.SocketType[L] != IShape.SocketType[H])
                {
                    continue; // not facing back here, or another door type: passed over
                }
                if (RollThousandths(Random, LinkChance))
                {
                    FQuarnPlacedTemplate& A = S.Placements[I];
                    FQuarnPlacedTemplate& B = S.Placements[K];
                    A.SocketRoom[H] = K;
                    A.SocketLink[H] = static_cast<int32>(L);
                    --A.FreeSockets;
                    B.SocketRoom[L] = static_cast<int32>(I);
                    B.SocketLink[L] = static_cast<int32>(H);
                    --B.FreeSockets;
                }
                // Leaves after the first matching socket whether or not the roll succeeded, so
                // each visit to a socket rolls at most once.
                break;
            }
        }
    }

    // 11. The grid: every occupied cell with one empty cell on every side.
    int64 MinX = INT64_MAX, MinY = INT64_MAX, MaxX = INT64_MIN, MaxY = INT64_MIN, MaxZ = INT64_MIN;
    for (const FQuarnPlacedTemplate& P : S.Placements)
    {
        if (P.bAlive)
        {
            MinX = std::min<int64>(MinX, P.Origin.X);
            MinY = std::min<int64>(MinY, P.Origin.Y);
            MaxX = std::max<int64>(MaxX, static_cast<int64>(P.Origin.X) + P.Extent.X - 1);
            MaxY = std::max<int64>(MaxY, static_cast<int64>(P.Origin.Y) + P.Extent.Y - 1);
            MaxZ = std::max<int64>(MaxZ, static_cast<int64>(P.Origin.Z) + P.Extent.Z - 1);
        }
    }
    // The span is Max - Min + 1, and the border adds 2 more. Cells -2 to 5 are 8 wide and give a
    // width of 10.
    const int64 Width = MaxX - MinX + 3;
    const int64 Height = MaxY - MinY + 3;
    // Floors count from 0, where the start stands, so no minimum is needed. The result may be
    // lower than Settings.Floors.
    const int64 FloorCount = MaxZ + 1;
    // The placement reach keeps Width * Height within 64 bits, and the floor count is multiplied
    // in only after the per-floor budget has passed.
    if (Width * Height > QuarnMaxCellsPerFloor || Width * Height * FloorCount > QuarnMaxCells)
    {
        FailureText = Printf("grid of %lld x %lld cells on %lld floors exceeds the cell budget (%lld cells a floor, "
                             "%lld in all): use smaller room templates or fewer rooms",
                             static_cast<long long>(Width), static_cast<long long>(Height),
                             static_cast<long long>(FloorCount), static_cast<long long>(QuarnMaxCellsPerFloor),
                             static_cast<long long>(QuarnMaxCells));
        return false;
    }
    InitGrid(static_cast<int32>(Width), static_cast<int32>(Height), static_cast<int32>(FloorCount));
    // The lowest occupied column becomes 1, leaving column 0 empty. With MinX = -2, cell -2 maps
    // to 1 and cell 5 to 8 in a grid 10 wide.
    const auto GridX = [MinX](int64 X) { return static_cast<int32>(X + 1 - MinX); };
    const auto GridY = [MinY](int64 Y) { return static_cast<int32>(Y + 1 - MinY); };

    // 12. One room per living placement.
    std::vector<int32> RoomOf(S.Placements.size(), -1);
    // Taken-back placements leave gaps in the indices but get no room, so RoomOf translates from
    // placement index to room id and keeps -1 for the dead.
    for (std::size_t I = 0; I < S.Placements.size(); ++I)
    {
        const FQuarnPlacedTemplate& P = S.Placements[I];
        if (!P.bAlive)
        {
            continue;
        }
        const FQuarnTemplateInfo& T = Templates[P.Template];
        FQuarnRoom Room;
        Room.Id = static_cast<int32>(Layout.Rooms.size());
        Room.Floor = P.Origin.Z;
        Room.FloorSpan = P.Extent.Z;
        Room.Min = {GridX(P.Origin.X), GridY(P.Origin.Y)};
        // Max is exclusive, as the cell loops below expect.
        Room.Max = Room.Min + FIntPoint(P.Extent.X, P.Extent.Y);
        Room.Cells.reserve(static_cast<std::size_t>(P.Extent.X) * static_cast<std::size_t>(P.Extent.Y));
        for (int32 Y = Room.Min.Y; Y < Room.Max.Y; ++Y)
        {
            for (int32 X = Room.Min.X; X < Room.Max.X; ++X)
            {
                Room.Cells.emplace_back(X, Y);
            }
        }
        Room.RoomType = T.RoomType.IsNone() ? FName("Normal") : T.RoomType;
        Room.Role = EQuarnRoomRole::Normal;
        Room.Depth = 0;
        Room.KeyId = -1;
        Room.TemplateIndex = P.Template;
        Room.TemplateRotation = P.Rotation;
        Room.TemplateOrigin = Room.Min;
        Room.SocketConnected.resize(P.SocketRoom.size());
        for (std::size_t K = 0; K < P.SocketRoom.size(); ++K)
        {
            // One entry per template socket, in template order. The extra links must already be
            // made, or their doors would be marked as unconnected.
            Room.SocketConnected[K] = P.SocketRoom[K] >= 0;
        }
        // Room.Cells holds the footprint once; a room of several levels claims the same cells on
        // each floor it spans.
        for (int32 F = Room.Floor; F < Room.Floor + Room.FloorSpan; ++F)
        {
            for (const FIntPoint& C : Room.Cells)
            {
                const int32 Cell = Layout.GetCellIndex(C.X, C.Y, F);
                Layout.CellTypes[Cell] = static_cast<uint8>(EQuarnCellType::Room);
                Layout.CellOwners[Cell] = Room.Id;
            }
        }
        RoomOf[I] = Room.Id;
        Layout.Rooms.push_back(std::move(Room));
    }

    // 13. One doorway per joined pair, on the side of the earlier placement.
    for (std::size_t I = 0; I < S.Placements.size(); ++I)
    {
        const FQuarnPlacedTemplate& P = S.Placements[I];
        if (!P.bAlive)
        {
            continue;
        }
        for (std::size_t K = 0; K < P.SocketRoom.size(); ++K)
        {
            // A free socket holds -1, which is below every index, so one comparison covers both
            // cases. For placements 2 and 5, the doorway is made at 2 and skipped at 5.
            if (P.SocketRoom[K] < static_cast<int32>(I))
            {
                continue; // free, or joined to an earlier placement that made the doorway
            }
            const FQuarnDoorSocket& Socket = Templates[P.Template].Sockets[K];
            const FSocketDoor Door = DoorOf(P, S.Shapes[P.Template], Socket);
            FindOrAddDoorway(GridX(Door.Cell.X), GridY(Door.Cell.Y), Door.Cell.Z, Door.Side, Socket.DoorType);
        }
    }

    // 14. The start and the boss for role assignment.
    PresetStartRoom = RoomOf[StartPlacement];
    // Neither lookup gives -1: the start is never taken back, and the boss was read from the path
    // after the last take-back. With a path of one room, both are the same room.
    PresetBossRoom = RoomOf[S.BossPlacement];
    return true;
}
