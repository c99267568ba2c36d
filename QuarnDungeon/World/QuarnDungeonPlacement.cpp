// Actor placement: doors, keys, treasure and boss-room actors and the theme's
// population rules, decided on stream 4242 of the layout's seed and queued for the
// build after the geometry.

#include "World/QuarnDungeonPlacement.h"

#include "Core/Rotator.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnKitGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Kept apart from the kit's stream 9001, so a change in the geometry's mesh picks leaves the draws
// here where they were.
constexpr uint64 PlacementStream = 4242;

// 0.36 x 2^-24: a draw's top 24 bits become a jitter of up to 0.18 cell either way.
constexpr float JitterScale = 0.36f * 0x1p-24f;

// Takes the place of a missing layout, so the placer's methods can read Layout without a null
// check.
const FQuarnLayout EmptyLayout;

FTransform MakeYawTransform(float Yaw, const FVector& Location)
{
    return FTransform(FRotator(0.0f, Yaw, 0.0f), Location);
}

// A point spot claims its whole cell through CellKey. SideKey keeps its default;
// ApplyPopulationRule takes a SideKey of -1 as the sign of a free-standing spot.
FQuarnSpot MakePointSpot(float Yaw, const FVector& Location, int64 CellIndex)
{
    FQuarnSpot Spot;
    Spot.Transform = MakeYawTransform(Yaw, Location);
    Spot.Yaw = Yaw;
    // Cells of a sane grid fit; anything else is a key no spot can collide with.
    Spot.CellKey = (CellIndex >= 0 && CellIndex <= INT32_MAX) ? static_cast<int32>(CellIndex) : -1;
    return Spot;
}

// A side spot claims one side of a cell instead of the cell, so several can share it.
FQuarnSpot MakeSideSpot(float Yaw, const FVector& Location, int64 CellIndex, EQuarnDirection Side)
{
    FQuarnSpot Spot;
    Spot.Transform = MakeYawTransform(Yaw, Location);
    Spot.Yaw = Yaw;
    // Four keys per cell, one for each side: cell 10 owns 40 to 43, and its side of value 2 is 42.
    Spot.SideKey = CellIndex * 4 + static_cast<int64>(static_cast<uint8>(Side));
    return Spot;
}

float SideIndex(EQuarnDirection Side)
{
    return static_cast<float>(static_cast<uint8>(Side));
}

// A per-cell share in thousandths: rounded to the nearest (halves up), NaN counting 0,
// clamped so that area x share stays far inside 64 bits.
int64 PerCellThousandths(float PerCell)
{
    const float Scaled = std::floor(PerCell * 1000.0f + 0.5f);
    // Tested before the clamp, which would let NaN through to the integer cast, where the result
    // is undefined.
    if (std::isnan(Scaled))
    {
        return 0;
    }
    // A negative share is kept and lowers the count in ApplyPopulationRule.
    return static_cast<int64>(std::clamp(Scaled, -1.0e9f, 1.0e9f));
}

// Guards the corridor scan in Populate. Rooms carry their own cell lists, so their rules run even
// when this fails.
bool HasConsistentGrid(const FQuarnLayout& Layout)
{
    if (Layout.GridSize.X <= 0 || Layout.GridSize.Y <= 0 || Layout.Floors <= 0)
    {
        return false;
    }
    const uint64 Cells = static_cast<uint64>(Layout.GridSize.X) * static_cast<uint64>(Layout.GridSize.Y) *
                         static_cast<uint64>(Layout.Floors);
    return Cells == Layout.CellTypes.size() && Cells == Layout.CellOwners.size();
}

// Splits the rules between Populate's two passes: the room pass skips what this accepts, the
// corridor pass takes nothing else.
bool IsCorridorPlacement(EQuarnPlacement Placement)
{
    return Placement == EQuarnPlacement::Corridor || Placement == EQuarnPlacement::CorridorWall;
}

bool Holds(const std::vector<FName>& Names, const FName& Name)
{
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
}
} // namespace

// Random is a single sequence that all steps share, so both the order of the steps and the number
// of draws each one takes decide the result for a seed.
FQuarnActorPlacer::FQuarnActorPlacer(const FQuarnPlacementInput& InInput)
    : Random(MakeSeedStream(InInput.Layout ? InInput.Layout->Seed : 0, PlacementStream)), Input(InInput),
      Layout(InInput.Layout ? *InInput.Layout : EmptyLayout), Cs(InInput.CellSize), Fh(InInput.FloorHeight)
{
}

// Does no bounds check: in a grid of 10 x 8, cell (3, 2) on floor 1 is 3 + 10 * (2 + 8) = 103, but
// (-1, 1) gives 9, the index of (9, 0). Test a cell that may lie outside the grid first.
int64 FQuarnActorPlacer::CellIndex(int32 X, int32 Y, int32 Floor) const
{
    return static_cast<int64>(X) +
           static_cast<int64>(Layout.GridSize.X) *
               (static_cast<int64>(Y) + static_cast<int64>(Layout.GridSize.Y) * static_cast<int64>(Floor));
}

int32 FQuarnActorPlacer::RoomOfCell(int32 X, int32 Y, int32 Floor) const
{
    return Layout.GetRoomAtCell(X, Y, Floor);
}

// The order matters. Populate reads the blocked cells from the first step and the centre cells
// reserved by the role actors, and the doors' rolls come before its draws on the stream. Without a
// theme, locked doors and keys are still placed, with the built-in classes.
void FQuarnActorPlacer::Run()
{
    BlockDoorwaysAndStairs();
    PlaceDoors();
    PlaceRoleActors();
    if (Input.Theme)
    {
        Populate();
    }
}

// Keeps the ways through free. Floor and ceiling spots and the corridor scan leave out these
// cells; the wall, corner, centre and near-door placements do not look at them.
void FQuarnActorPlacer::BlockDoorwaysAndStairs()
{
    for (const FQuarnDoorway& Door : Layout.Doors)
    {
        BlockedCells.insert(CellIndex(Door.Cell.X, Door.Cell.Y, Door.Floor));
        if (!IsValidDirection(Door.Side))
        {
            continue;
        }
        const FIntPoint Across = Door.Cell + DirectionStep(Door.Side);
        // A doorway on the grid's rim leads outside, where CellIndex could return the index of
        // some other cell and block that one.
        if (Layout.GetCellIndex(Across.X, Across.Y, Door.Floor) >= 0)
        {
            BlockedCells.insert(CellIndex(Across.X, Across.Y, Door.Floor));
        }
    }
    for (const FQuarnStairs& Stairs : Layout.Stairs)
    {
        if (!IsValidDirection(Stairs.Direction))
        {
            continue;
        }
        // A validated layout has both ends inside the grid.
        const FIntPoint D = DirectionStep(Stairs.Direction);
        // For stairs in cell (4, 2) towards PosX the entry is (3, 2) on the stairs' floor and the
        // landing (6, 2) one floor up.
        const FIntPoint Entry = Stairs.Cell - D;
        const FIntPoint Landing = Stairs.Cell + D * 2;
        BlockedCells.insert(CellIndex(Entry.X, Entry.Y, Stairs.Floor));
        BlockedCells.insert(CellIndex(Landing.X, Landing.Y, Stairs.Floor + 1));
    }
}

// A room set's door class goes before the theme's, and AQuarnDoor steps in when neither names one.
// With neither theme nor set the chance is 0, which leaves just the locked doorways with doors.
void FQuarnActorPlacer::PlaceDoors()
{
    const UQuarnTheme* Theme = Input.Theme;
    UClass* DoorClass = Theme ? Theme->DoorClass.Get() : nullptr;
    float Chance = Theme ? Theme->DoorChance : 0.0f;
    if (Input.Mode == EQuarnMode::RoomTemplates && Input.RoomSet)
    {
        if (UClass* SetClass = Input.RoomSet->DoorClass.Get())
        {
            DoorClass = SetClass;
        }
        // In template mode the set's chance replaces the theme's even if the set names no class
        // and the theme's class is used.
        Chance = Input.RoomSet->DoorChance;
    }
    if (!DoorClass)
    {
        DoorClass = AQuarnDoor::StaticClass();
    }
    const int32 Thousandths = ToThousandths(Chance);

    for (const FQuarnDoorway& Door : Layout.Doors)
    {
        // Every doorway rolls, locked or not, so the draws never depend on the locks.
        const bool bRolled = RollThousandths(Random, Thousandths);
        // A lock needs its door, so a doorway with a LockId gets one whatever the roll, even at
        // chance 0.
        if (Door.LockId < 0 && !bRolled)
        {
            continue;
        }
        if (!IsValidDirection(Door.Side))
        {
            continue; // a broken doorway has no edge to hang a door in
        }
        const FIntPoint D = DirectionStep(Door.Side);
        // Half a step from the cell's centre lands on the shared edge: cell (2, 3) towards PosX
        // with cells of 400 gives (1200, 1400).
        const float X = (static_cast<float>(Door.Cell.X) + 0.5f + 0.5f * static_cast<float>(D.X)) * Cs;
        const float Y = (static_cast<float>(Door.Cell.Y) + 0.5f + 0.5f * static_cast<float>(D.Y)) * Cs;
        const bool bAlongX = Door.Side == EQuarnDirection::PosY || Door.Side == EQuarnDirection::NegY;
        FQuarnPlacedActor Actor;
        Actor.Kind = EQuarnSpawnKind::Door;
        Actor.ActorClass = DoorClass;
        Actor.Transform = MakeYawTransform(bAlongX ? 90.0f : 0.0f, FVector(X, Y, static_cast<float>(Door.Floor) * Fh));
        Actor.RoomId = Door.RoomA;
        // Index depends on the kind: the doorway's id here, the key's id for a key, -1 for the
        // rest.
        Actor.Index = Door.Id;
        Actor.bServerOnly = true;
        Result.Actors.push_back(Actor);
    }
}

// Takes no draws, so setting or clearing the theme's key, treasure or boss class leaves the stream
// where it was. What can change is which cells remain free for the population.
void FQuarnActorPlacer::PlaceRoleActors()
{
    const UQuarnTheme* Theme = Input.Theme;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        const auto Queue = [this, &Room](EQuarnSpawnKind Kind, UClass* Class, int32 Index)
        {
            FQuarnPlacedActor Actor;
            Actor.Kind = Kind;
            Actor.ActorClass = Class;
            Actor.Transform = FTransform(GetRoomAnchorPoint(Room));
            Actor.RoomId = Room.Id;
            Actor.Index = Index;
            Actor.bServerOnly = true;
            Result.Actors.push_back(Actor);
            // Cells are reserved along with an actor, so a treasure or boss room whose theme has
            // no class for it keeps its middle open to the population.
            ReserveCenterCells(Room);
        };
        switch (Room.Role)
        {
        case EQuarnRoomRole::Key:
            if (Room.KeyId >= 0)
            {
                UClass* KeyClass = Theme ? Theme->KeyClass.Get() : nullptr;
                // A key has a built-in class to fall back on, while treasure and boss rooms stay
                // without an actor unless the theme names one.
                Queue(EQuarnSpawnKind::Key, KeyClass ? KeyClass : AQuarnKey::StaticClass(), Room.KeyId);
            }
            break;
        case EQuarnRoomRole::Treasure:
            if (UClass* Class = Theme ? Theme->TreasureClass.Get() : nullptr)
            {
                Queue(EQuarnSpawnKind::Treasure, Class, -1);
            }
            break;
        case EQuarnRoomRole::Boss:
            if (UClass* Class = Theme ? Theme->BossRoomClass.Get() : nullptr)
            {
                Queue(EQuarnSpawnKind::BossRoomActor, Class, -1);
            }
            break;
        case EQuarnRoomRole::Start:
            // The start room gets no actor here, but its middle is kept clear all the same.
            ReserveCenterCells(Room);
            break;
        default:
            break;
        }
    }
}

// Measures in steps along the axes from the bounds' centre cell. Max is exclusive, hence the -1:
// bounds from 2 to 6 hold cells 2 to 5 and have centre cell 3. The result is one of the room's own
// cells unless it has none.
FIntPoint FQuarnActorPlacer::FindCellNearestCenter(const FQuarnRoom& Room) const
{
    // Integer division truncates toward zero, as the bounds' centre cell is defined.
    const int32 CX = static_cast<int32>((static_cast<int64>(Room.Min.X) + Room.Max.X - 1) / 2);
    const int32 CY = static_cast<int32>((static_cast<int64>(Room.Min.Y) + Room.Max.Y - 1) / 2);
    if (Room.Cells.empty())
    {
        return FIntPoint(CX, CY);
    }
    FIntPoint Best = Room.Cells.front();
    int64 BestDistance = std::numeric_limits<int64>::max();
    for (const FIntPoint& Cell : Room.Cells)
    {
        const int64 Distance = std::llabs(static_cast<int64>(Cell.X) - CX) + std::llabs(static_cast<int64>(Cell.Y) - CY);
        // Strictly less, so among equally near cells the first in the room's list wins, and the
        // choice depends on that order.
        if (Distance < BestDistance)
        {
            Best = Cell;
            BestDistance = Distance;
        }
    }
    return Best;
}

// Gives the floor point where role actors and Center rules put their things, relative to the
// dungeon.
FVector FQuarnActorPlacer::GetRoomAnchorPoint(const FQuarnRoom& Room) const
{
    const float Z = static_cast<float>(Room.Floor) * Fh;
    const int64 BoundsArea = (static_cast<int64>(Room.Max.X) - Room.Min.X) * (static_cast<int64>(Room.Max.Y) - Room.Min.Y);
    // As many cells as the bounds have area means a full rectangle, whose exact middle is used
    // even if it falls between cells: 2 to 6 with cells of 400 gives 1600. In any other shape that
    // middle may lie outside the room, so a cell's centre is taken.
    if (BoundsArea == static_cast<int64>(Room.Cells.size()))
    {
        return FVector(static_cast<float>(Room.Min.X + Room.Max.X) * 0.5f * Cs,
                       static_cast<float>(Room.Min.Y + Room.Max.Y) * 0.5f * Cs, Z);
    }
    const FIntPoint Cell = FindCellNearestCenter(Room);
    return FVector((static_cast<float>(Cell.X) + 0.5f) * Cs, (static_cast<float>(Cell.Y) + 0.5f) * Cs, Z);
}

void FQuarnActorPlacer::ReserveCenterCells(const FQuarnRoom& Room)
{
    const FVector Anchor = GetRoomAnchorPoint(Room);
    // Three quarters of a cell takes in the cells around the anchor and no more. In a room of even
    // width and depth the four middle cells lie about 0.71 cell away and are all reserved; with
    // both odd it is the middle cell alone, as its neighbours are a full cell away.
    const float Reach = 0.75f * Cs;
    for (const FIntPoint& Cell : Room.Cells)
    {
        const float DX = (static_cast<float>(Cell.X) + 0.5f) * Cs - Anchor.X;
        const float DY = (static_cast<float>(Cell.Y) + 0.5f) * Cs - Anchor.Y;
        if (std::sqrt(DX * DX + DY * DY) < Reach)
        {
            ReservedCells.insert(CellIndex(Cell.X, Cell.Y, Room.Floor));
        }
    }
}

// Whatever is neither a doorway nor open to walk through counts as a wall.
bool FQuarnActorPlacer::IsWallSide(FIntPoint Cell, int32 Floor, EQuarnDirection Side) const
{
    if (!IsValidDirection(Side))
    {
        return false;
    }
    if (Layout.FindDoorAt(Cell.X, Cell.Y, Floor, Side) >= 0 || Layout.CanStep(Cell.X, Cell.Y, Floor, Side))
    {
        return false;
    }
    if (Input.Mode == EQuarnMode::RoomTemplates)
    {
        // Template rooms bring their own walls; only a change of room counts.
        const FIntPoint N = Cell + DirectionStep(Side);
        return RoomOfCell(N.X, N.Y, Floor) != RoomOfCell(Cell.X, Cell.Y, Floor);
    }
    return true;
}

// Appends the spots in cell and then direction order without drawing. The order counts, because
// ApplyPopulationRule shuffles positions in this list.
void FQuarnActorPlacer::CollectWallSpots(FIntPoint Cell, int32 Floor, std::vector<FQuarnSpot>& Spots) const
{
    // With cells of 400 the spot is 180 from the centre. It sits at floor height; a rule raises
    // its things with its Offset.
    const float Inset = Cs / 2.0f - 20.0f; // 20 units in front of the wall
    for (EQuarnDirection Side : QuarnDirections)
    {
        if (!IsWallSide(Cell, Floor, Side))
        {
            continue;
        }
        const FIntPoint D = DirectionStep(Side);
        const FVector Location((static_cast<float>(Cell.X) + 0.5f) * Cs + static_cast<float>(D.X) * Inset,
                               (static_cast<float>(Cell.Y) + 0.5f) * Cs + static_cast<float>(D.Y) * Inset,
                               static_cast<float>(Floor) * Fh);
        // Facing into the cell.
        Spots.push_back(MakeSideSpot(90.0f * SideIndex(Side) + 180.0f, Location, CellIndex(Cell.X, Cell.Y, Floor), Side));
    }
}

// Appends each candidate place for a rule; the caller empties Spots first. Pass either a room or
// corridor cells, the latter taking precedence. Floor and NearDoor spots draw from Random here,
// before ApplyPopulationRule rolls the chance, so a rule that then places nothing has still moved
// the stream.
void FQuarnActorPlacer::CollectPopulationSpots(const FQuarnPopulationRule& Rule, const FQuarnRoom* Room,
                                               const std::vector<FIntVector>* CorridorCells,
                                               std::vector<FQuarnSpot>& Spots)
{
    const auto Centre = [this](int32 X, int32 Y, int32 F)
    {
        return FVector((static_cast<float>(X) + 0.5f) * Cs, (static_cast<float>(Y) + 0.5f) * Cs,
                       static_cast<float>(F) * Fh);
    };

    if (CorridorCells)
    {
        for (const FIntVector& Cell : *CorridorCells)
        {
            const FIntPoint XY(Cell.X, Cell.Y);
            // What remains is CorridorWall, which uses the same wall spots as rooms do.
            if (Rule.Placement != EQuarnPlacement::Corridor)
            {
                CollectWallSpots(XY, Cell.Z, Spots);
                continue;
            }
            float Yaw = 0.0f;
            if (Rule.bAlignToCorridor)
            {
                // Only straight runs: walls on both sides, open both ways along.
                const auto Wall = [&](EQuarnDirection S) { return IsWallSide(XY, Cell.Z, S); };
                const auto Step = [&](EQuarnDirection S) { return Layout.CanStep(Cell.X, Cell.Y, Cell.Z, S); };
                if (Wall(EQuarnDirection::PosY) && Wall(EQuarnDirection::NegY) && Step(EQuarnDirection::PosX) &&
                    Step(EQuarnDirection::NegX))
                {
                    Yaw = 0.0f;
                }
                else if (Wall(EQuarnDirection::PosX) && Wall(EQuarnDirection::NegX) && Step(EQuarnDirection::PosY) &&
                         Step(EQuarnDirection::NegY))
                {
                    Yaw = 90.0f;
                }
                else
                {
                    // Bends, junctions and dead ends have no single direction to align to and give
                    // no spot.
                    continue;
                }
            }
            Spots.push_back(MakePointSpot(Yaw, Centre(Cell.X, Cell.Y, Cell.Z), CellIndex(Cell.X, Cell.Y, Cell.Z)));
        }
        return;
    }
    if (!Room)
    {
        return;
    }

    const int32 F = Room->Floor;
    switch (Rule.Placement)
    {
    case EQuarnPlacement::Floor:
        for (const FIntPoint& Cell : Room->Cells)
        {
            const int64 Index = CellIndex(Cell.X, Cell.Y, F);
            if (BlockedCells.count(Index) != 0)
            {
                continue;
            }
            // The first draw moves Y, the second X.
            const uint32 A = Random.Next();
            // Two statements fix which draw comes first; two calls within one expression could run
            // in either order.
            const uint32 B = Random.Next();
            // Dropping the low 8 bits leaves 24, which a float holds exactly. A draw of 0x80000000
            // becomes 2^23, so 0.18 - 0.18 = 0, the cell's centre; with cells of 400 the shift
            // reaches about 72 units.
            const float JX = static_cast<float>(B >> 8) * JitterScale - 0.18f;
            const float JY = static_cast<float>(A >> 8) * JitterScale - 0.18f;
            const FVector Location((static_cast<float>(Cell.X) + 0.5f) * Cs + JX * Cs,
                                   (static_cast<float>(Cell.Y) + 0.5f) * Cs + JY * Cs, static_cast<float>(F) * Fh);
            Spots.push_back(MakePointSpot(0.0f, Location, Index));
        }
        break;
    case EQuarnPlacement::Ceiling:
        for (const FIntPoint& Cell : Room->Cells)
        {
            const int64 Index = CellIndex(Cell.X, Cell.Y, F);
            if (BlockedCells.count(Index) != 0)
            {
                continue;
            }
            // A room on floor 0 that spans two floors of 400 gets its ceiling spots at 800, not
            // under the floor in between.
            FVector Location = Centre(Cell.X, Cell.Y, F);
            Location.Z += static_cast<float>(Room->FloorSpan) * Fh; // under the room's top
            Spots.push_back(MakePointSpot(0.0f, Location, Index));
        }
        break;
    case EQuarnPlacement::Center:
    {
        const FIntPoint Cell = FindCellNearestCenter(*Room);
        // The thing stands at the anchor, but the claim is on the cell nearest to the centre.
        // ReserveCenterCells marks that cell too, so a Center rule places nothing in a start room
        // or one with a role actor.
        Spots.push_back(MakePointSpot(0.0f, GetRoomAnchorPoint(*Room), CellIndex(Cell.X, Cell.Y, F)));
        break;
    }
    case EQuarnPlacement::Wall:
        for (const FIntPoint& Cell : Room->Cells)
        {
            CollectWallSpots(Cell, F, Spots);
        }
        break;
    case EQuarnPlacement::Corner:
    {
        // With cells of 400 this is 125 from the centre along both axes, leaving 75 to each wall.
        const float Inset = Cs / 2.0f - 75.0f;
        for (const FIntPoint& Cell : Room->Cells)
        {
            for (int32 I = 0; I < 4; ++I)
            {
                const EQuarnDirection SideI = QuarnDirections[static_cast<std::size_t>(I)];
                // Pairs each side with the next, the last with the first, so a cell's four corners
                // are each tried once. The yaw of 225 for I = 0 lies halfway between the two
                // walls' own facings, 180 and 270. The claim is on SideI alone.
                const EQuarnDirection SideJ = QuarnDirections[static_cast<std::size_t>((I + 1) % 4)];
                if (!IsWallSide(Cell, F, SideI) || !IsWallSide(Cell, F, SideJ))
                {
                    continue;
                }
                const FIntPoint DI = DirectionStep(SideI);
                const FIntPoint DJ = DirectionStep(SideJ);
                const FVector Location(
                    (static_cast<float>(Cell.X) + 0.5f) * Cs + static_cast<float>(DI.X) * Inset + static_cast<float>(DJ.X) * Inset,
                    (static_cast<float>(Cell.Y) + 0.5f) * Cs + static_cast<float>(DI.Y) * Inset + static_cast<float>(DJ.Y) * Inset,
                    static_cast<float>(F) * Fh);
                // Facing the room diagonally.
                Spots.push_back(MakeSideSpot(90.0f * static_cast<float>(I) + 225.0f, Location,
                                             CellIndex(Cell.X, Cell.Y, F), SideI));
            }
        }
        break;
    }
    case EQuarnPlacement::NearDoor:
        for (int32 DoorId : Room->Doors)
        {
            if (DoorId < 0 || static_cast<std::size_t>(DoorId) >= Layout.Doors.size())
            {
                continue;
            }
            const FQuarnDoorway& Door = Layout.Doors[static_cast<std::size_t>(DoorId)];
            if (!IsValidDirection(Door.Side))
            {
                continue;
            }
            // The side always faces the doorway from inside this room.
            FIntPoint Cell = Door.Cell;
            EQuarnDirection Side = Door.Side;
            // A doorway is stored from one of its cells. For the room on the other side, both cell
            // and side are flipped.
            if (RoomOfCell(Door.Cell.X, Door.Cell.Y, Door.Floor) != Room->Id)
            {
                Cell = Door.Cell + DirectionStep(Door.Side);
                Side = OppositeDirection(Door.Side);
            }
            const FIntPoint U = DirectionStep(Side);
            const FIntPoint V(-U.Y, U.X); // U turned a quarter counter-clockwise
            // One draw per doorway chooses the side of the opening: an odd draw goes against V, an
            // even one along it. For U = (1, 0), V is (0, 1).
            const uint32 Draw = Random.Next();
            const float Sign = (Draw & 1u) != 0 ? -1.0f : 1.0f;
            // With cells of 400 the spot is 155 towards the doorway's edge and 150 off its middle
            // line, so the way through stays free.
            const float Along = Cs / 2.0f - 45.0f;
            const float Across = Cs / 2.0f - 50.0f;
            const FVector Location(
                (static_cast<float>(Cell.X) + 0.5f) * Cs + static_cast<float>(U.X) * Along + static_cast<float>(V.X) * Sign * Across,
                (static_cast<float>(Cell.Y) + 0.5f) * Cs + static_cast<float>(U.Y) * Along + static_cast<float>(V.Y) * Sign * Across,
                static_cast<float>(Door.Floor) * Fh);
            // The key is the doorway's own side, so the first rule to put something there keeps
            // later NearDoor rules from using it in this room.
            Spots.push_back(MakeSideSpot(90.0f * SideIndex(Side) + 180.0f, Location, CellIndex(Cell.X, Cell.Y, Door.Floor), Side));
        }
        break;
    // These return through the corridor branch above; with a room they give no spots.
    case EQuarnPlacement::Corridor:
    case EQuarnPlacement::CorridorWall:
        break;
    }
}

// Decides whether and how often the rule applies, then walks the spots in random order and fills
// the free ones. Claims last across rules and rooms, so rules earlier in the theme's list get
// first choice.
void FQuarnActorPlacer::ApplyPopulationRule(const FQuarnPopulationRule& Rule, int32 RoomId, int32 Floor, int64 Area,
                                            std::vector<FQuarnSpot>& Spots)
{
    const int32 Chance = ToThousandths(Rule.Chance);
    if (Chance <= 0)
    {
        return;
    }
    // A chance of 0.25 becomes 250 and passes for draws 0 to 249. A certain rule skips the draw,
    // so raising a chance from 999 to 1000 thousandths shifts what follows.
    if (Chance < 1000 && Random.NextBelow(1000) >= static_cast<uint32>(Chance))
    {
        return;
    }

    // Swapped minimum and maximum are accepted and put in order.
    const int64 Lo = std::min(Rule.MinCount, Rule.MaxCount);
    const int64 Hi = std::max(Rule.MinCount, Rule.MaxCount);
    // Crossed or absurd counts still draw within int32; the range is never empty.
    const int32 Span = static_cast<int32>(std::min<int64>(Hi - Lo + 1, INT32_MAX));
    // Both ends are included: counts from 2 to 5 give a span of 4 and an extra of 0 to 3.
    const int64 Extra = Random.NextBelow(Span);
    // The share is rounded down for a positive product: 0.05 per cell over 30 cells is 50 * 30 /
    // 1000 = 1. The total may exceed the spots, in which case the loop simply runs out of them.
    int64 Count = Lo + Extra + (Area * PerCellThousandths(Rule.PerCell)) / 1000;

    std::vector<int32> Order(Spots.size());
    for (std::size_t I = 0; I < Order.size(); ++I)
    {
        Order[I] = static_cast<int32>(I);
    }
    // Shuffled before the count is looked at, so a count of zero takes the same draws up to this
    // point as any other.
    Random.Shuffle(Order);

    const FName Tag = Rule.SpawnTag.IsNone() ? Rule.Name : Rule.SpawnTag;
    UClass* ActorClass = Rule.ActorClass.Get();
    // A replicating class reaches clients from the authority, like a replicating room.
    const AActor* Defaults = ActorClass ? Cast<AActor>(ActorClass->GetDefaultObject()) : nullptr;
    const bool bServerOnly = Rule.bServerOnly || (Defaults && Defaults->GetIsReplicated());

    for (int32 Position : Order)
    {
        if (Count < 1)
        {
            break;
        }
        const FQuarnSpot& Spot = Spots[static_cast<std::size_t>(Position)];
        // A taken spot is passed over without lowering Count, so the rule goes on to the next.
        // Cells and sides are claimed apart: a wall piece and a floor piece can share a cell, but
        // a ceiling piece uses up the cell for later floor rules.
        if ((Spot.CellKey >= 0 && ReservedCells.count(Spot.CellKey) != 0) ||
            (Spot.SideKey >= 0 && UsedSides.count(Spot.SideKey) != 0))
        {
            continue;
        }
        if (Spot.CellKey >= 0)
        {
            ReservedCells.insert(Spot.CellKey);
        }
        if (Spot.SideKey >= 0)
        {
            UsedSides.insert(Spot.SideKey);
        }
        --Count;

        float Yaw = Spot.Yaw;
        // Things on walls, in corners or beside doors keep their facing, as do those aligned to a
        // corridor; no yaw is drawn for them.
        if (Rule.bRandomYaw && Spot.SideKey == -1 && !Rule.bAlignToCorridor)
        {
            const uint32 YawDraw = Random.Next();
            // 45 x 2^-21 equals 360 x 2^-24, so the 24 bits cover one full turn: a draw of
            // 0x40000000 gives 90 degrees.
            Yaw = static_cast<float>(YawDraw >> 8) * 45.0f * 0x1p-21f;
        }
        Yaw += Rule.YawOffset;

        // Drawn even when both scales are equal, so editing the scale range does not move the
        // stream. A maximum below the minimum counts as the minimum; 0.8 to 1.2 with a draw of 0.5
        // gives 1.0.
        const float ScaleUnit = Random.NextUnit();
        const float Scale = Rule.MinScale + ScaleUnit * (std::max(Rule.MinScale, Rule.MaxScale) - Rule.MinScale);

        // The offset turns with the spot's facing, not with the random yaw or YawOffset, and is
        // not scaled. For a wall spot, a positive X therefore leads away from the wall.
        const FVector Location = Spot.Transform.GetTranslation() + Spot.Transform.GetRotation().RotateVector(Rule.Offset);
        const FTransform Local(FRotator(0.0f, Yaw, 0.0f), Location, FVector(Scale, Scale, Scale));

        // Recorded for each filled spot, so a rule with neither class nor meshes still leaves
        // tagged points behind.
        FQuarnSpawnPoint Point;
        Point.Transform = Local;
        Point.Tag = Tag;
        Point.Room = RoomId;
        Point.Floor = Floor;
        Result.SpawnPoints.push_back(Point);

        // An actor class takes precedence; the rule's meshes are then ignored and no mesh is
        // drawn.
        if (ActorClass)
        {
            FQuarnPlacedActor Actor;
            Actor.Kind = EQuarnSpawnKind::Prop;
            Actor.ActorClass = ActorClass;
            Actor.Transform = Local;
            Actor.RoomId = RoomId;
            Actor.Index = -1;
            Actor.bServerOnly = bServerOnly;
            Result.Actors.push_back(Actor);
        }
        else if (!Rule.Meshes.empty())
        {
            FQuarnPlacedMesh Mesh;
            Mesh.Mesh = PickWeightedMesh(Rule.Meshes, Random);
            Mesh.Transform = Local;
            Mesh.Floor = Floor;
            Mesh.bCollision = Rule.bCollision;
            // Without a mesh there is nothing to add, but the spot stays claimed and its spawn
            // point stays in the result.
            if (Mesh.Mesh)
            {
                Result.Meshes.push_back(Mesh);
            }
        }
    }
}

void FQuarnActorPlacer::Populate()
{
    const UQuarnTheme& Theme = *Input.Theme;

    // Corridor regions by key: floor + 64 x the corridor's owner. The scan runs floor
    // by floor, row by row, so each region keeps its cells in (x, y, f) order.
    std::map<int64, std::vector<FIntVector>> Regions;
    if (HasConsistentGrid(Layout))
    {
        for (int32 F = 0; F < Layout.Floors; ++F)
        {
            for (int32 Y = 0; Y < Layout.GridSize.Y; ++Y)
            {
                for (int32 X = 0; X < Layout.GridSize.X; ++X)
                {
                    // Blocked cells are left out of the region altogether, so they give no wall
                    // spots either and do not count towards its area.
                    if (Layout.GetCellType(X, Y, F) != EQuarnCellType::Corridor ||
                        BlockedCells.count(CellIndex(X, Y, F)) != 0)
                    {
                        continue;
                    }
                    // Owner 3 on floor 1 gives 1 + 64 * 3 = 193. Regions stay apart as long as a
                    // layout has no more than 64 floors.
                    const int64 Key = static_cast<int64>(F) + 64 * static_cast<int64>(Layout.GetCellOwner(X, Y, F));
                    Regions[Key].push_back(FIntVector(X, Y, F));
                }
            }
        }
    }

    std::vector<FQuarnSpot> Spots;
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        // Each floor a room spans counts again: 12 cells over two floors make 24, both for
        // MinRoomCells and for the per-cell share.
        const int64 Area = static_cast<int64>(Room.Cells.size()) * Room.FloorSpan;
        for (const FQuarnPopulationRule& Rule : Theme.Population)
        {
            // Checked before anything is drawn, so a rule that does not suit the room leaves the
            // stream alone. An empty RoomTypes list admits any type, and an excluded type stays
            // out even if RoomTypes names it.
            if (IsCorridorPlacement(Rule.Placement) ||
                (Input.Mode == EQuarnMode::RoomTemplates && !Rule.bInRoomTemplates) || Area < Rule.MinRoomCells ||
                Room.Depth < Rule.MinDepth || (!Rule.RoomTypes.empty() && !Holds(Rule.RoomTypes, Room.RoomType)) ||
                Holds(Rule.ExcludeRoomTypes, Room.RoomType))
            {
                continue;
            }
            Spots.clear();
            CollectPopulationSpots(Rule, &Room, nullptr, Spots);
            ApplyPopulationRule(Rule, Room.Id, Room.Floor, Area, Spots);
        }
    }

    // Corridors have no room type of their own, so a rule limited by RoomTypes must list this name
    // to apply to them. The room limits on size, depth and excluded types are not consulted.
    const FName CorridorType("Corridor");
    // The map yields its keys in ascending order, which fixes the order of the draws; a hashed
    // container would not promise that.
    for (const auto& [Key, Cells] : Regions)
    {
        for (const FQuarnPopulationRule& Rule : Theme.Population)
        {
            if (!IsCorridorPlacement(Rule.Placement) || (!Rule.RoomTypes.empty() && !Holds(Rule.RoomTypes, CorridorType)))
            {
                continue;
            }
            Spots.clear();
            CollectPopulationSpots(Rule, nullptr, &Cells, Spots);
            // A region comes into being with its first cell, so front() exists, and its cells
            // share one floor because the floor is part of the key. The room id of -1 stands for
            // no room.
            ApplyPopulationRule(Rule, -1, Cells.front().Z, static_cast<int64>(Cells.size()), Spots);
        }
    }
}

// Works out the placement without spawning anything and replaces what Out held. The placer is used
// for one run, as its claims and stream position carry over.
void BuildActorPlacement(const FQuarnPlacementInput& Input, FQuarnActorPlacement& Out)
{
    FQuarnActorPlacer Placer(Input);
    Placer.Run();
    Out = std::move(Placer.Result);
}

// Turns the decided placement into queued spawns, spawn points and mesh instances for the layout
// just applied. Mode and room set come from NetState, the settings the layout was generated with.
void AQuarnDungeon::QueueActors()
{
    FQuarnPlacementInput Input;
    Input.Layout = &Layout;
    Input.Theme = ActiveTheme;
    Input.Mode = NetState.Settings.Mode;
    Input.RoomSet = NetState.Settings.RoomSet;
    Input.CellSize = GetCellSize();
    Input.FloorHeight = GetFloorHeight();

    FQuarnActorPlacement Placement;
    BuildActorPlacement(Input, Placement);

    for (const FQuarnPlacedActor& Actor : Placement.Actors)
    {
        // The server-only flag is handed on, not acted on here, so each machine makes the same
        // decisions and draws before any actor is left out.
        QueueSpawn(Actor.Kind, Actor.ActorClass, Actor.Transform, Actor.RoomId, Actor.Index, Actor.bServerOnly);
    }
    const FTransform DungeonTransform = GetActorTransform();
    for (FQuarnSpawnPoint& Point : Placement.SpawnPoints)
    {
        // Spawn points are stored in world space, the local transform applied first and the
        // dungeon's second. Actors and meshes are passed on relative to the dungeon.
        Point.Transform = Point.Transform * DungeonTransform;
        SpawnPoints.push_back(std::move(Point));
    }
    for (const FQuarnPlacedMesh& Mesh : Placement.Meshes)
    {
        AddMeshInstance(Mesh.Mesh, Mesh.Transform, Mesh.Floor, Mesh.bCollision);
    }
}
