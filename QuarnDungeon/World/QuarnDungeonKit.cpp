// Kit geometry: the theme's modular pieces for every cell, edge and vertex of a kit
// layout, and the ceiling-mesh test the views and the instancers use.

#include "World/QuarnKitGeometry.h"

#include "Core/Vector2D.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnDungeon.h"

#include <algorithm>

namespace
{
// Having a stream of its own keeps these draws apart from the actor placement's on stream 4242, so
// one more mesh pick here moves no door or prop there.
constexpr uint64 KitStream = 9001;

// Middle of a cell side, in cells.
FVector2D SideMidpoint(int32 X, int32 Y, EQuarnDirection Side)
{
    const float FX = static_cast<float>(X);
    const float FY = static_cast<float>(Y);
    switch (Side)
    {
    // A side's middle lies half a cell along it: cell (2, 3) gives (3, 3.5) for PosX and (2, 3.5)
    // for NegX.
    case EQuarnDirection::PosX: return FVector2D(FX + 1.0f, FY + 0.5f);
    case EQuarnDirection::PosY: return FVector2D(FX + 0.5f, FY + 1.0f);
    case EQuarnDirection::NegX: return FVector2D(FX, FY + 0.5f);
    case EQuarnDirection::NegY: return FVector2D(FX + 0.5f, FY);
    }
    // Reached with a value outside the four directions; the cell's centre is a harmless answer,
    // and the door and stairs loops check the direction before they call.
    return FVector2D(FX + 0.5f, FY + 0.5f);
}

// Position and yaw (in degrees) are relative to the dungeon; nothing in the kit code applies the
// actor's own transform.
FTransform MakePiece(float Yaw, float X, float Y, float Z)
{
    return FTransform(FRotator(0.0f, Yaw, 0.0f), FVector(X, Y, Z));
}

// The grid's cells all have a type and an owner; anything else is a broken layout
// that would send the loops over cells that do not exist.
bool HasConsistentGrid(const FQuarnLayout& Layout)
{
    if (Layout.GridSize.X <= 0 || Layout.GridSize.Y <= 0 || Layout.Floors <= 0)
    {
        return false;
    }
    // The signs are tested first because a negative size would turn into a huge unsigned one. Each
    // factor is widened before multiplying, so a large grid does not overflow int32 on the way.
    const uint64 Cells = static_cast<uint64>(Layout.GridSize.X) * static_cast<uint64>(Layout.GridSize.Y) *
                         static_cast<uint64>(Layout.Floors);
    return Cells == Layout.CellTypes.size() && Cells == Layout.CellOwners.size();
}

// Written as "greater than zero" so that NaN, which fails every comparison, also ends up at 400.
float PositiveOr400(float Value)
{
    return Value > 0.0f ? Value : 400.0f;
}
} // namespace

// Null means nothing was added for that mesh on that floor. Use the pointer before the next
// AddInstanceToBatchMap call, which may grow the array it points into.
const FQuarnPieceGroup* FQuarnPieceGroups::Find(const UStaticMesh* Mesh, int32 Floor) const
{
    const auto It = Lookup.find({Mesh, Floor});
    return It != Lookup.end() ? &Groups[It->second] : nullptr;
}

int32 FQuarnPieceGroups::CountTransforms() const
{
    int32 Count = 0;
    for (const FQuarnPieceGroup& Group : Groups)
    {
        Count += static_cast<int32>(Group.Transforms.size());
    }
    return Count;
}

// Keeps one group per mesh and floor, in order of first use. A null mesh is dropped here, so
// callers can pass on an empty pick unchecked.
void AddInstanceToBatchMap(FQuarnPieceGroups& Groups, UStaticMesh* Mesh, const FTransform& Transform, int32 Floor)
{
    if (!Mesh)
    {
        return;
    }
    // The current size is the index the new group is about to get: with three groups present, a
    // new pair maps to 3. The group must therefore be appended before anything else is. Indices
    // stay right when the array grows, where pointers would not.
    const auto [It, bAdded] = Groups.Lookup.try_emplace({Mesh, Floor}, Groups.Groups.size());
    if (bAdded)
    {
        FQuarnPieceGroup Group;
        Group.Mesh = Mesh;
        Group.Floor = Floor;
        Groups.Groups.push_back(std::move(Group));
    }
    Groups.Groups[It->second].Transforms.push_back(Transform);
}

// Returns null for an empty list or when no choice has weight. The short cases return without
// touching Random, so giving a one-entry list a second entry can shift the picks that follow on
// the same stream.
UStaticMesh* PickWeightedMesh(const std::vector<FQuarnMeshChoice>& Choices, FQuarnRandom& Random)
{
    if (Choices.empty())
    {
        return nullptr;
    }
    // A lone choice is taken whatever its weight, even 0.
    if (Choices.size() == 1)
    {
        return Choices[0].Mesh;
    }
    std::vector<int32> Weights;
    Weights.reserve(Choices.size());
    for (const FQuarnMeshChoice& Choice : Choices)
    {
        // An entry without a mesh keeps its place with weight 0, so the index found still fits
        // Choices.
        Weights.push_back(Choice.Mesh ? ToIntegerWeight(Choice.Weight) : 0);
    }
    const int32 Index = WeightedIndex(Random, Weights);
    return Index < 0 ? nullptr : Choices[static_cast<std::size_t>(Index)].Mesh;
}

float GetKitCellSize(const UQuarnTheme& Theme)
{
    return PositiveOr400(Theme.CellSize);
}

float GetKitFloorHeight(const UQuarnTheme& Theme)
{
    return PositiveOr400(Theme.FloorHeight);
}

// The order of draws is part of the result: floor by floor and row by row, each cell takes floor,
// ceiling, then walls; the floor's pillars follow, and door frames and stairs come last. A draw
// added or moved changes the picks after it, and clients, which generate from the replicated seed,
// would then differ from a server running other code.
void BuildKitPieces(const FQuarnLayout& Layout, const UQuarnTheme& Theme, int32 Seed, FQuarnPieceGroups& Groups)
{
    if (!HasConsistentGrid(Layout))
    {
        return;
    }
    const float Cs = GetKitCellSize(Theme);
    const float Fh = GetKitFloorHeight(Theme);
    FQuarnRandom Random = MakeSeedStream(Seed, KitStream);

    // The fallback looks at whether the list is empty, not at its contents: a corridor list
    // holding just a null mesh leaves the corridors without floor pieces.
    const std::vector<FQuarnMeshChoice>& CorridorFloors =
        Theme.CorridorFloors.empty() ? Theme.Floors : Theme.CorridorFloors;
    const std::vector<FQuarnMeshChoice>& CorridorWalls = Theme.CorridorWalls.empty() ? Theme.Walls : Theme.CorridorWalls;
    const int32 SizeX = Layout.GridSize.X;
    const int32 SizeY = Layout.GridSize.Y;

    for (int32 F = 0; F < Layout.Floors; ++F)
    {
        const float Z = static_cast<float>(F) * Fh;
        for (int32 Y = 0; Y < SizeY; ++Y)
        {
            for (int32 X = 0; X < SizeX; ++X)
            {
                const EQuarnCellType Type = Layout.GetCellType(X, Y, F);
                if (Type == EQuarnCellType::Empty)
                {
                    continue;
                }
                if (Type == EQuarnCellType::Room)
                {
                    // Template rooms are built by their room actor or level.
                    const int32 Owner = Layout.GetCellOwner(X, Y, F);
                    if (Owner >= 0 && static_cast<std::size_t>(Owner) < Layout.Rooms.size() &&
                        Layout.Rooms[static_cast<std::size_t>(Owner)].TemplateIndex >= 0)
                    {
                        continue;
                    }
                }
                const bool bRoom = Type == EQuarnCellType::Room;
                const float CX = (static_cast<float>(X) + 0.5f) * Cs;
                const float CY = (static_cast<float>(Y) + 0.5f) * Cs;

                // Stairs cells get no floor piece, yet still go through the wall loop below.
                if (bRoom || Type == EQuarnCellType::Corridor)
                {
                    // The yaw is drawn before the mesh and also when there is no mesh to place.
                    // Its low two bits choose the quarter turn: a draw of 7 gives 3, so 270
                    // degrees.
                    const uint32 YawDraw = Random.Next();
                    const float Yaw = 90.0f * static_cast<float>(YawDraw & 3u);
                    UStaticMesh* Mesh = PickWeightedMesh(bRoom ? Theme.Floors : CorridorFloors, Random);
                    AddInstanceToBatchMap(Groups, Mesh, MakePiece(Yaw, CX, CY, Z), F);
                }

                if (Theme.bBuildCeilings && Type != EQuarnCellType::Stairs)
                {
                    // The floor above closes a cell under a room or corridor cell; outside
                    // the grid counts as open.
                    const EQuarnCellType Above = Layout.GetCellType(X, Y, F + 1);
                    if (Above != EQuarnCellType::Room && Above != EQuarnCellType::Corridor)
                    {
                        // The piece hangs at the next floor's height but is filed under F, the
                        // floor it covers: with a floor height of 400, floor 0 has its ceiling at
                        // 400.
                        UStaticMesh* Mesh = PickWeightedMesh(Theme.Ceilings, Random);
                        AddInstanceToBatchMap(Groups, Mesh, MakePiece(0.0f, CX, CY, static_cast<float>(F + 1) * Fh), F);
                    }
                }

                // A cell looks after its own sides, so an edge that reads as a wall from two cells
                // handled here gets two pieces, one facing each way.
                for (EQuarnDirection Side : QuarnDirections)
                {
                    if (Layout.ClassifyEdge(X, Y, F, Side) != EQuarnEdge::Wall)
                    {
                        continue;
                    }
                    UStaticMesh* Mesh = PickWeightedMesh(bRoom ? Theme.Walls : CorridorWalls, Random);
                    const FVector2D Mid = SideMidpoint(X, Y, Side);
                    // The piece's forward axis points back into the cell.
                    const float Yaw = 90.0f * static_cast<float>(static_cast<uint8>(Side)) + 180.0f;
                    AddInstanceToBatchMap(Groups, Mesh, MakePiece(Yaw, Mid.X * Cs, Mid.Y * Cs, Z), F);
                }
            }
        }

        // An empty pillar list would place and draw nothing anyway; the test saves the scan over
        // the vertices.
        if (Theme.PillarMode != EQuarnPillarMode::None && !Theme.Pillars.empty())
        {
            // Vertices outnumber cells by one on each axis: three cells have vertices 0 to 3,
            // hence the inclusive bounds.
            for (int32 VY = 0; VY <= SizeY; ++VY)
            {
                for (int32 VX = 0; VX <= SizeX; ++VX)
                {
                    // The four edges meeting at the vertex. E1 and E2 lie in line along Y, E3 and
                    // E4 in line along X. On the grid's rim some of these calls name cells outside
                    // it, such as X = -1, so ClassifyEdge has to accept them.
                    const EQuarnEdge E1 = Layout.ClassifyEdge(VX - 1, VY, F, EQuarnDirection::PosX);
                    const EQuarnEdge E2 = Layout.ClassifyEdge(VX - 1, VY - 1, F, EQuarnDirection::PosX);
                    const EQuarnEdge E3 = Layout.ClassifyEdge(VX, VY - 1, F, EQuarnDirection::PosY);
                    const EQuarnEdge E4 = Layout.ClassifyEdge(VX - 1, VY - 1, F, EQuarnDirection::PosY);
                    int32 Walls = 0;
                    int32 Doorways = 0;
                    for (EQuarnEdge Edge : {E1, E2, E3, E4})
                    {
                        Walls += Edge == EQuarnEdge::Wall ? 1 : 0;
                        Doorways += Edge == EQuarnEdge::Doorway ? 1 : 0;
                    }
                    if (Walls + Doorways == 0)
                    {
                        continue;
                    }
                    // Two walls in line with no doorway make a plain run of wall, which needs a
                    // pillar just in EveryWallJoint mode. A corner such as E1 with E3, a wall's
                    // end, a T-joint or a vertex beside a doorway gets one in either case.
                    const bool bStraight =
                        Doorways == 0 && Walls == 2 &&
                        ((E1 == EQuarnEdge::Wall && E2 == EQuarnEdge::Wall) ||
                         (E3 == EQuarnEdge::Wall && E4 == EQuarnEdge::Wall));
                    if (bStraight && Theme.PillarMode != EQuarnPillarMode::EveryWallJoint)
                    {
                        continue;
                    }
                    UStaticMesh* Mesh = PickWeightedMesh(Theme.Pillars, Random);
                    AddInstanceToBatchMap(
                        Groups, Mesh,
                        MakePiece(0.0f, static_cast<float>(VX) * Cs, static_cast<float>(VY) * Cs, Z), F);
                }
            }
        }
    }

    for (const FQuarnDoorway& Door : Layout.Doors)
    {
        // Picked before the side is checked, so a skipped doorway still spends its draw and the
        // later frames keep theirs.
        UStaticMesh* Mesh = PickWeightedMesh(Theme.DoorFrames, Random);
        if (!IsValidDirection(Door.Side))
        {
            continue; // a broken doorway has no edge to frame
        }
        const FVector2D Mid = SideMidpoint(Door.Cell.X, Door.Cell.Y, Door.Side);
        // A doorway in a PosY or NegY side has its edge along X, so the frame turns 90 degrees; an
        // unturned frame stands in an edge along Y.
        const bool bAlongX = Door.Side == EQuarnDirection::PosY || Door.Side == EQuarnDirection::NegY;
        AddInstanceToBatchMap(Groups, Mesh,
                              MakePiece(bAlongX ? 90.0f : 0.0f, Mid.X * Cs, Mid.Y * Cs,
                                        static_cast<float>(Door.Floor) * Fh),
                              Door.Floor);
    }

    for (const FQuarnStairs& Stairs : Layout.Stairs)
    {
        // As with the doorways, the pick comes before the check.
        UStaticMesh* Mesh = PickWeightedMesh(Theme.Stairs, Random);
        if (!IsValidDirection(Stairs.Direction))
        {
            continue;
        }
        // The side the stairs are entered from faces away from their direction.
        const FVector2D Mid = SideMidpoint(Stairs.Cell.X, Stairs.Cell.Y, OppositeDirection(Stairs.Direction));
        // Direction values count quarter turns. Unlike a wall piece, the stairs get no extra half
        // turn: they start at the entry side and face the way they lead. Stairs in cell (4, 2)
        // towards PosX stand at (4, 2.5).
        const float Yaw = 90.0f * static_cast<float>(static_cast<uint8>(Stairs.Direction));
        AddInstanceToBatchMap(Groups, Mesh,
                              MakePiece(Yaw, Mid.X * Cs, Mid.Y * Cs, static_cast<float>(Stairs.Floor) * Fh),
                              Stairs.Floor);
    }
}

void AQuarnDungeon::QueueKitGeometry()
{
    if (!ActiveTheme)
    {
        return;
    }
    FQuarnPieceGroups Groups;
    BuildKitPieces(Layout, *ActiveTheme, Layout.Seed, Groups);
    for (const FQuarnPieceGroup& Group : Groups.Groups)
    {
        for (const FTransform& Transform : Group.Transforms)
        {
            // Kit pieces pass true for collision throughout, while the meshes that QueueActors
            // adds follow their rule's flag.
            AddMeshInstance(Group.Mesh, Transform, Group.Floor, true);
        }
    }
}

// Goes by the mesh, not by the single instance: a mesh the theme uses both for ceilings and
// elsewhere counts as a ceiling everywhere. ActiveTheme is the theme of the applied layout, so a
// theme stored without regenerating does not change the answer.
bool AQuarnDungeon::IsCeilingMesh(const UStaticMesh* Mesh) const
{
    if (!ActiveTheme || !Mesh)
    {
        return false;
    }
    const auto Holds = [Mesh](const std::vector<FQuarnMeshChoice>& Choices)
    {
        return std::any_of(Choices.begin(), Choices.end(),
                           [Mesh](const FQuarnMeshChoice& Choice) { return Choice.Mesh == Mesh; });
    };
    if (Holds(ActiveTheme->Ceilings))
    {
        return true;
    }
    // Meshes that population rules hang from the ceiling count as well.
    return std::any_of(ActiveTheme->Population.begin(), ActiveTheme->Population.end(),
                       [&Holds](const FQuarnPopulationRule& Rule)
                       { return Rule.Placement == EQuarnPlacement::Ceiling && Holds(Rule.Meshes); });
}
