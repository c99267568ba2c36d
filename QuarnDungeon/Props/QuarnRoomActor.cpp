/*
 * Builds a room's visible shell from its size, door sockets, stairs and theme, and previews the
 * sockets in the editor. Construction runs both steps: the shell builder clears its former
 * components, walks the cells level by level, gathers mesh transforms into groups and makes one
 * instanced component per group; the preview then redraws its lines. Both use the same size limits
 * and fallback sizes. All mesh choices come from one seeded stream, so the order of the draws is
 * part of the result. The queries and the ceiling switch work on what placement and construction
 * left behind.
 */
#include "Props/QuarnRoomActor.h"

#include "Core/Vector2D.h"
#include "Layout/QuarnRandom.h"
#include "Layout/QuarnRoomSetPrep.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnKitGeometry.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

QUARN_IMPLEMENT_CLASS(AQuarnRoomActor, "QuarnDungeon");

namespace
{
// Stream number that goes with ShellSeed; another value would change the mesh picks and floor
// turns of existing rooms.
constexpr uint64 ShellStream = 77;

const FName CeilingTag("QuarnCeiling");

// ((Z x 4096 + Y) x 4096 + X) x 4 + side, in wrapping arithmetic so any cell keys.
int64 SocketKey(int32 X, int32 Y, int32 Z, EQuarnDirection Side)
{
    // Sign-extends before going unsigned, so negative coordinates wrap instead of overflowing a
    // signed type. Cells with X and Y from 0 to 4095 get distinct keys; cell (2, 1, 0) gives (4096
    // + 2) x 4 = 16392 plus the side.
    const auto Wide = [](int32 V) { return static_cast<uint64>(static_cast<int64>(V)); };
    const uint64 Cell = (Wide(Z) * 4096u + Wide(Y)) * 4096u + Wide(X);
    return static_cast<int64>(Cell * 4u + static_cast<uint8>(Side));
}

int64 CellKey(int32 X, int32 Y, int32 Z)
{
    // A cell key equals the PosX socket key of that cell, so cell keys and socket keys must stay
    // in separate sets.
    return SocketKey(X, Y, Z, EQuarnDirection::PosX);
}

float PositiveOr400(float Value)
{
    // Zero, negative and NaN sizes all fail the comparison and become 400.
    return Value > 0.0f ? Value : 400.0f;
}

FTransform MakePiece(float Yaw, float X, float Y, float Z)
{
    return FTransform(FRotator(0.0f, Yaw, 0.0f), FVector(X, Y, Z));
}

// The shell's pieces grouped by (mesh, ceiling flag) in first-appearance order; a
// piece without a mesh is dropped.
struct FShellGroup
{
    UStaticMesh* Mesh = nullptr;
    bool bCeiling = false;
    std::vector<FTransform> Transforms;
};

// Collects pieces so that each mesh needs one component per ceiling flag. Lookup maps the pair to
// an index into Groups, not a pointer, because the vector may move its elements as it grows.
// Groups are read in vector order, so the pointer order of the map does not affect the order of
// components.
class FShellGroups
{
public:
    void Add(UStaticMesh* Mesh, bool bCeiling, const FTransform& Transform)
    {
        if (!Mesh)
        {
            return;
        }
        // The size passed here is the index the push_back below will fill; for a known pair it is
        // ignored and the stored index is used.
        const auto [It, bAdded] = Lookup.try_emplace({Mesh, bCeiling}, Groups.size());
        if (bAdded)
        {
            Groups.push_back(FShellGroup{Mesh, bCeiling, {}});
        }
        Groups[It->second].Transforms.push_back(Transform);
    }

    std::vector<FShellGroup> Groups;

private:
    std::map<std::pair<const UStaticMesh*, bool>, std::size_t> Lookup;
};

// What stands on the edge between the neighbours A and B (B one step from A along
// Side) on level N: 0 when both are inside the footprint or both outside, 2 when the
// inside cell has a socket on that edge, 1 (a wall) otherwise.
int32 ClassifyShellEdge(FIntPoint A, EQuarnDirection Side, int32 N, int32 SX, int32 SY, const std::set<int64>& Sockets)
{
    const FIntPoint B = A + DirectionStep(Side);
    const auto Inside = [SX, SY](FIntPoint C) { return C.X >= 0 && C.X < SX && C.Y >= 0 && C.Y < SY; };
    const bool bA = Inside(A);
    if (bA == Inside(B))
    {
        return 0;
    }
    // Sockets are recorded on the inside cell. When that is B, the same edge is seen from the
    // other side, so the direction is reversed.
    const int64 Key = bA ? SocketKey(A.X, A.Y, N, Side) : SocketKey(B.X, B.Y, N, OppositeDirection(Side));
    return Sockets.count(Key) != 0 ? 2 : 1;
}

// The middle of a cell side, in cells.
FVector2D SideMidpoint(int32 X, int32 Y, EQuarnDirection Side)
{
    // Cell (2, 1) with step (1, 0) gives (3, 1.5): the cell's centre moved half a cell toward the
    // side.
    const FIntPoint D = DirectionStep(Side);
    return FVector2D(static_cast<float>(X) + 0.5f + 0.5f * static_cast<float>(D.X),
                     static_cast<float>(Y) + 0.5f + 0.5f * static_cast<float>(D.Y));
}
} // namespace

void AQuarnRoomActor::RegisterReflection(TClassBuilder<AQuarnRoomActor>& B)
{
    B.Property("Root", &AQuarnRoomActor::Root);
    B.Property("RoomSize", &AQuarnRoomActor::RoomSize, CPF_Edit);
    B.Property("DoorSockets", &AQuarnRoomActor::DoorSockets, CPF_Edit);
    B.Property("CellSize", &AQuarnRoomActor::CellSize, CPF_Edit);
    B.Property("FloorHeight", &AQuarnRoomActor::FloorHeight, CPF_Edit);
    B.Property("ShellTheme", &AQuarnRoomActor::ShellTheme, CPF_Edit);
    B.Property("bFloorOnEveryLevel", &AQuarnRoomActor::bFloorOnEveryLevel, CPF_Edit);
    B.Property("Stairs", &AQuarnRoomActor::Stairs, CPF_Edit);
    B.Property("ShellSeed", &AQuarnRoomActor::ShellSeed, CPF_Edit);
    B.Property("bShowSocketsInEditor", &AQuarnRoomActor::bShowSocketsInEditor, CPF_Edit);
    B.Property("PlacedRoom", &AQuarnRoomActor::PlacedRoom);
    B.Property("OwningDungeon", &AQuarnRoomActor::OwningDungeon);
    B.Property("ShellParts", &AQuarnRoomActor::ShellParts, CPF_Transient);
    B.Property("SocketLines", &AQuarnRoomActor::SocketLines, CPF_Transient);
    B.Function("CheckRoom", &AQuarnRoomActor::CheckRoom, FUNC_Callable | FUNC_Pure);
    B.Function("IsSocketConnected", &AQuarnRoomActor::IsSocketConnected, FUNC_Callable | FUNC_Pure, {"SocketIndex"});
    B.Function("SetCeilingVisible", &AQuarnRoomActor::SetCeilingVisible, FUNC_Callable, {"bVisible"});
    B.Function("OnRoomPlaced", &AQuarnRoomActor::OnRoomPlaced, FUNC_Callable, {"Dungeon", "Room"});
}

AQuarnRoomActor::AQuarnRoomActor()
{
    PrimaryActorTick.bCanEverTick = false;
    Root = CreateDefaultSubobject<USceneComponent>("Root");
    Root->SetMobility(EComponentMobility::Static);
    SetRootComponent(Root);
    const auto Socket = [](int32 X, int32 Y, EQuarnDirection Side)
    {
        FQuarnDoorSocket S;
        S.Cell = FIntVector(X, Y, 0);
        S.Side = Side;
        return S;
    };
    // One socket in the middle of each side of a 3 by 3 footprint, on level 0.
    DoorSockets = {Socket(2, 1, EQuarnDirection::PosX), Socket(1, 2, EQuarnDirection::PosY),
                   Socket(0, 1, EQuarnDirection::NegX), Socket(1, 0, EQuarnDirection::NegY)};
}

std::vector<FString> AQuarnRoomActor::CheckRoom() const
{
    std::vector<FString> Messages;
    // Passes the raw edited values, not the raised and defaulted ones the shell uses, so the
    // messages are about what was entered.
    CheckRoomTemplate(GetName(), RoomSize, DoorSockets, Stairs, Messages);
    return Messages;
}

bool AQuarnRoomActor::IsSocketConnected(int32 SocketIndex) const
{
    // An index that is negative or past the recorded flags reads as not connected, which also
    // covers a room whose flags are still empty.
    return SocketIndex >= 0 && static_cast<std::size_t>(SocketIndex) < PlacedRoom.SocketConnected.size() &&
           PlacedRoom.SocketConnected[static_cast<std::size_t>(SocketIndex)];
}

void AQuarnRoomActor::SetCeilingVisible(bool bVisible)
{
    static const FName CeilingTag("QuarnCeiling");
    // Finds the components by tag rather than through ShellParts, so a scene component that
    // content gives the same tag is switched along with the built ceilings.
    for (UActorComponent* Component : GetComponentsByTag(USceneComponent::StaticClass(), CeilingTag))
    {
        static_cast<USceneComponent*>(Component)->SetVisibility(bVisible, true);
    }
}

void AQuarnRoomActor::OnRoomPlaced(AQuarnDungeon* Dungeon, const FQuarnRoom& Room)
{
    (void)Dungeon;
    (void)Room;
}

void AQuarnRoomActor::OnConstruction(const FTransform& Transform)
{
    Super::OnConstruction(Transform);
    BuildShell();
    DrawSocketPreview();
}

// Rebuilds the whole shell from scratch. Stairs come first, because the floor loop must know which
// cells they occupy; then each level gets floors, ceilings, walls and pillars, and the components
// are made last. Inserting, removing or reordering a random draw changes every later pick for the
// same seed.
void AQuarnRoomActor::BuildShell()
{
    // Construction can run repeatedly, so the former parts go first, even when no new shell
    // follows because the theme is missing or the room too large.
    for (UInstancedStaticMeshComponent* Part : ShellParts)
    {
        if (IsValid(Part) && !Part->IsBeingDestroyed())
        {
            Part->DestroyComponent();
        }
    }
    ShellParts.clear();

    if (!ShellTheme)
    {
        return;
    }
    const UQuarnTheme& T = *ShellTheme;
    const int32 SX = std::max(RoomSize.X, 1);
    const int32 SY = std::max(RoomSize.Y, 1);
    const int32 SZ = std::max(RoomSize.Z, 1);
    // Each extent is checked first, and the product is taken in 64 bits so that it cannot wrap
    // past the cell limit.
    if (SX > QuarnMaxShellExtent || SY > QuarnMaxShellExtent || SZ > QuarnMaxShellExtent ||
        int64(SX) * SY * SZ > QuarnMaxShellCells)
    {
        return;
    }
    const float Cs = PositiveOr400(CellSize);
    const float Fh = PositiveOr400(FloorHeight);
    FQuarnRandom Random = MakeSeedStream(ShellSeed, ShellStream);

    std::set<int64> Sockets;
    for (const FQuarnDoorSocket& Socket : DoorSockets)
    {
        // Sockets go in unchecked. One on an inner edge opens nothing, because the lookups below
        // ask only for edges on the rim.
        Sockets.insert(SocketKey(Socket.Cell.X, Socket.Cell.Y, Socket.Cell.Z, Socket.Side));
    }

    FShellGroups Groups;
    std::set<int64> StairCells;
    std::set<int64> ShaftCells;
    for (const FQuarnRoomStairs& Entry : Stairs)
    {
        // Drawn before the direction is checked, so an entry with a broken direction still uses
        // its draw and the later picks stay the same.
        UStaticMesh* Mesh = PickWeightedMesh(T.Stairs, Random);
        if (!IsValidDirection(Entry.Direction))
        {
            continue; // a broken entry climbs nowhere
        }
        const FIntVector& C = Entry.Cell;
        const FIntPoint D = DirectionStep(Entry.Direction);
        // Stairs take two cells on their level, and the two cells above them form the shaft. An
        // entry at (1, 1, 0) with step (1, 0) blocks the floor at (1, 1, 0), (2, 1, 0), (1, 1, 1)
        // and (2, 1, 1).
        StairCells.insert(CellKey(C.X, C.Y, C.Z));
        StairCells.insert(CellKey(C.X + D.X, C.Y + D.Y, C.Z));
        ShaftCells.insert(CellKey(C.X, C.Y, C.Z + 1));
        ShaftCells.insert(CellKey(C.X + D.X, C.Y + D.Y, C.Z + 1));
        const float Yaw = 90.0f * static_cast<float>(static_cast<uint8>(Entry.Direction));
        // The piece's origin sits on the edge of the first cell that faces away from the climb.
        // With 400-unit cells, cell X 1 gives X 400 for a step of 1 and X 800 for a step of -1.
        Groups.Add(Mesh, false,
                   MakePiece(Yaw, (static_cast<float>(C.X) + 0.5f - 0.5f * static_cast<float>(D.X)) * Cs,
                             (static_cast<float>(C.Y) + 0.5f - 0.5f * static_cast<float>(D.Y)) * Cs,
                             static_cast<float>(C.Z) * Fh));
    }

    for (int32 N = 0; N < SZ; ++N)
    {
        const float Z = static_cast<float>(N) * Fh;
        for (int32 Y = 0; Y < SY; ++Y)
        {
            for (int32 X = 0; X < SX; ++X)
            {
                const float CX = (static_cast<float>(X) + 0.5f) * Cs;
                const float CY = (static_cast<float>(Y) + 0.5f) * Cs;
                const int64 Cell = CellKey(X, Y, N);
                // Upper levels get floors only when asked for; a cell skipped here takes no random
                // draws.
                if ((N == 0 || bFloorOnEveryLevel) && StairCells.count(Cell) == 0 && ShaftCells.count(Cell) == 0)
                {
                    // The two low bits pick one of four quarter turns, 0 to 270 degrees, to break
                    // up repetition. The turn is drawn in its own statement before the mesh, which
                    // fixes the order of the two draws.
                    const uint32 YawDraw = Random.Next();
                    const float Yaw = 90.0f * static_cast<float>(YawDraw & 3u);
                    UStaticMesh* Mesh = PickWeightedMesh(T.Floors, Random);
                    Groups.Add(Mesh, false, MakePiece(Yaw, CX, CY, Z));
                }
                if (N == SZ - 1 && T.bBuildCeilings)
                {
                    // Every top-level cell, stairs and shafts included.
                    UStaticMesh* Mesh = PickWeightedMesh(T.Ceilings, Random);
                    // A ceiling sits at the top of its level, at N + 1 floor heights, and goes in
                    // with the ceiling flag so that its group can be tagged and hidden on its own.
                    Groups.Add(Mesh, true, MakePiece(0.0f, CX, CY, static_cast<float>(N + 1) * Fh));
                }
                for (EQuarnDirection Side : QuarnDirections)
                {
                    const FIntPoint Next = FIntPoint(X, Y) + DirectionStep(Side);
                    // Only sides that lead out of the footprint can carry a wall; neighbouring
                    // cells of a room stay open to each other.
                    const bool bRim = Next.X < 0 || Next.X >= SX || Next.Y < 0 || Next.Y >= SY;
                    if (!bRim || Sockets.count(SocketKey(X, Y, N, Side)) != 0)
                    {
                        continue; // inside, or the opening of a door socket
                    }
                    UStaticMesh* Mesh = PickWeightedMesh(T.Walls, Random);
                    const FVector2D Mid = SideMidpoint(X, Y, Side);
                    // A quarter turn per side value plus half a turn: side value 1 gives 270
                    // degrees.
                    const float Yaw = 90.0f * static_cast<float>(static_cast<uint8>(Side)) + 180.0f;
                    Groups.Add(Mesh, false, MakePiece(Yaw, Mid.X * Cs, Mid.Y * Cs, Z));
                }
            }
        }

        if (T.PillarMode == EQuarnPillarMode::None)
        {
            continue;
        }
        // Visits grid corners, not cells, so the bounds are inclusive: a 3 by 3 room has 4 x 4
        // corners on each level.
        for (int32 VY = 0; VY <= SY; ++VY)
        {
            for (int32 VX = 0; VX <= SX; ++VX)
            {
                // The four edges that meet at corner (VX, VY). E1 and E2 lie on one line along Y,
                // E3 and E4 on one line along X; the straight-wall test below depends on this
                // pairing.
                const int32 E1 = ClassifyShellEdge({VX - 1, VY}, EQuarnDirection::PosX, N, SX, SY, Sockets);
                const int32 E2 = ClassifyShellEdge({VX - 1, VY - 1}, EQuarnDirection::PosX, N, SX, SY, Sockets);
                const int32 E3 = ClassifyShellEdge({VX, VY - 1}, EQuarnDirection::PosY, N, SX, SY, Sockets);
                const int32 E4 = ClassifyShellEdge({VX - 1, VY - 1}, EQuarnDirection::PosY, N, SX, SY, Sockets);
                int32 Walls = 0;
                int32 Doorways = 0;
                for (int32 Edge : {E1, E2, E3, E4})
                {
                    Walls += Edge == 1 ? 1 : 0;
                    Doorways += Edge == 2 ? 1 : 0;
                }
                // No wall or doorway touches this corner, as at points inside the room.
                if (Walls + Doorways == 0)
                {
                    continue;
                }
                // Two walls in one line with no doorway make a plain joint, which gets a pillar
                // only in the EveryWallJoint mode. Room corners and the ends of doorways get one
                // in either case. With a socket on the NegY side of cell (1, 0), corner (1, 0) has
                // E3 = 2 and E4 = 1, so it is not straight.
                const bool bStraight = Doorways == 0 && Walls == 2 && ((E1 == 1 && E2 == 1) || (E3 == 1 && E4 == 1));
                if (bStraight && T.PillarMode != EQuarnPillarMode::EveryWallJoint)
                {
                    continue;
                }
                UStaticMesh* Mesh = PickWeightedMesh(T.Pillars, Random);
                Groups.Add(Mesh, false,
                           MakePiece(0.0f, static_cast<float>(VX) * Cs, static_cast<float>(VY) * Cs, Z));
            }
        }
    }

    for (const FShellGroup& Group : Groups.Groups)
    {
        UInstancedStaticMeshComponent* Part = NewObject<UInstancedStaticMeshComponent>(this);
        // Marks the part as made by construction, like the preview's line component, rather than
        // as one placed by hand.
        Part->CreationMethod = EComponentCreationMethod::UserConstructionScript;
        Part->SetStaticMesh(Group.Mesh);
        if (Group.bCeiling)
        {
            Part->ComponentTags.push_back(CeilingTag);
        }
        Part->SetMobility(EComponentMobility::Static);
        Part->SetCollisionProfileName(FName("BlockAll"));
        if (Root)
        {
            Part->AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform);
        }
        // Registered once the mesh, mobility, collision and attachment are set, so the part enters
        // the world with its final setup.
        Part->RegisterComponent();
        Part->AddInstances(Group.Transforms, false);
        // Recorded so that the next build can destroy it.
        ShellParts.push_back(Part);
    }
}

// Draws the footprint of each level and an arrow for each socket that has a valid side. The line
// component is made on first need and reused, so it is flushed before every redraw.
void AQuarnRoomActor::DrawSocketPreview()
{
    const UWorld* World = GetWorld();
    // Game worlds show no preview; switching the option off also clears lines drawn earlier.
    if (!World || World->IsGameWorld() || !bShowSocketsInEditor)
    {
        if (SocketLines)
        {
            SocketLines->Flush();
        }
        return;
    }
    if (!IsValid(SocketLines))
    {
        SocketLines = NewObject<ULineBatchComponent>(this);
        SocketLines->CreationMethod = EComponentCreationMethod::UserConstructionScript;
        if (Root)
        {
            SocketLines->AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform);
        }
        SocketLines->RegisterComponent();
    }
    SocketLines->Flush();

    // The footprint the shell is built for; one the shell refuses shows nothing.
    const FIntVector Raised(std::max(RoomSize.X, 1), std::max(RoomSize.Y, 1), std::max(RoomSize.Z, 1));
    if (Raised.X > QuarnMaxShellExtent || Raised.Y > QuarnMaxShellExtent || Raised.Z > QuarnMaxShellExtent ||
        int64(Raised.X) * Raised.Y * Raised.Z > QuarnMaxShellCells)
    {
        return;
    }
    const float Cs = PositiveOr400(CellSize);
    const float Fh = PositiveOr400(FloorHeight);
    const FTransform ToWorld = GetActorTransform();
    const auto Line = [this, &ToWorld](const FVector& A, const FVector& B, const FLinearColor& Color, float Thickness)
    {
        SocketLines->DrawLine(ToWorld.TransformPosition(A), ToWorld.TransformPosition(B), Color, SDPG_Foreground,
                              Thickness, 0.0f);
    };

    const FLinearColor FootprintColor(0.3f, 0.8f, 1.0f, 1.0f);
    const float W = static_cast<float>(RoomSize.X) * Cs;
    const float H = static_cast<float>(RoomSize.Y) * Cs;
    for (int32 N = 0; N < Raised.Z; ++N)
    {
        // Raised 15 units so the outline does not lie in the floor.
        const float Z = static_cast<float>(N) * Fh + 15.0f;
        const FVector Corners[4] = {{0.0f, 0.0f, Z}, {W, 0.0f, Z}, {W, H, Z}, {0.0f, H, Z}};
        for (int32 I = 0; I < 4; ++I)
        {
            Line(Corners[I], Corners[(I + 1) % 4], FootprintColor, 4.0f);
        }
    }

    // Green for the sockets preparation keeps (over the footprint it builds), red for
    // the ones it drops.
    std::vector<FString> Messages;
    std::vector<FQuarnDoorSocket> Kept;
    // Used here only to learn which sockets survive; the messages it collects are dropped.
    SanitizeDoorSockets(Raised, DoorSockets, GetName(), Messages, &Kept);
    const FLinearColor KeptColor(0.2f, 1.0f, 0.35f, 1.0f);
    const FLinearColor DroppedColor(1.0f, 0.15f, 0.1f, 1.0f);
    for (const FQuarnDoorSocket& Socket : DoorSockets)
    {
        if (!IsValidDirection(Socket.Side))
        {
            continue;
        }
        // Matched by cell and side rather than by index, so a second entry equal to a kept socket
        // is drawn green as well.
        const bool bKept = std::any_of(Kept.begin(), Kept.end(), [&Socket](const FQuarnDoorSocket& K)
                                       { return K.Cell == Socket.Cell && K.Side == Socket.Side; });
        const FLinearColor& Color = bKept ? KeptColor : DroppedColor;
        const FVector2D Mid = SideMidpoint(Socket.Cell.X, Socket.Cell.Y, Socket.Side);
        const FVector M(Mid.X * Cs, Mid.Y * Cs, static_cast<float>(Socket.Cell.Z) * Fh + 40.0f);
        const FIntPoint Step = DirectionStep(Socket.Side);
        const FVector O(static_cast<float>(Step.X), static_cast<float>(Step.Y), 0.0f);
        const FVector L(-O.Y, O.X, 0.0f); // O turned a quarter counter-clockwise
        // The arrow points out of the room, from 60 units inside the edge to 90 outside. For cell
        // (2, 1), step (1, 0) and 400-unit cells, M is at (1200, 600), the tail at X 1140 and the
        // tip at X 1290.
        const FVector Tip = M + O * 90.0f;
        Line(Tip, M - O * 60.0f, Color, 10.0f);
        // The two barbs start 40 units outside the edge and 45 to either side, and meet at the
        // tip.
        Line(M + O * 40.0f + L * 45.0f, Tip, Color, 10.0f);
        Line(M + O * 40.0f - L * 45.0f, Tip, Color, 10.0f);
        // A thinner bar, 220 units long, lies along the edge and marks the doorway.
        Line(M + L * 110.0f, M - L * 110.0f, Color, 4.0f);
    }
}
