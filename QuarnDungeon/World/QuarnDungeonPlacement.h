#pragma once

// Actor placement as plain data: the doors, keys, treasure and boss-room actors of a
// layout and the props of the theme's population rules, with the spawn points and
// mesh instances the rules leave. Nothing here touches the world;
// AQuarnDungeon::QueueActors hands the result to the build. Every random choice comes
// from stream 4242 of the layout's seed, drawn in one fixed order, so every machine
// places the same actors.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/Transform.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"
#include "World/QuarnDungeon.h"

#include <map>
#include <set>
#include <vector>

class UClass;
class UQuarnRoomSet;
class UQuarnTheme;
class UStaticMesh;
struct FQuarnPopulationRule;

// A candidate spot of a population rule. Point spots (Floor, Center, Ceiling,
// Corridor) carry a cell key, side spots (Wall, Corner, NearDoor, CorridorWall) a
// side key.
struct FQuarnSpot
{
    FTransform Transform; // yaw only, dungeon-local, scale 1
    int32 CellKey = -1;   // cell index of a point spot
    int64 SideKey = -1;   // cell index x 4 + side of a side spot
    // The yaw the transform was made from, kept as given so that a rule's yaw offset
    // adds to the exact value rather than to one read back from the rotation.
    float Yaw = 0.0f;
};

// One spawn job as QueueSpawn takes it.
struct FQuarnPlacedActor
{
    EQuarnSpawnKind Kind = EQuarnSpawnKind::Prop;
    UClass* ActorClass = nullptr;
    FTransform Transform; // dungeon-local
    int32 RoomId = -1;
    int32 Index = -1;
    bool bServerOnly = false;
};

// One mesh instance as AddMeshInstance takes it.
struct FQuarnPlacedMesh
{
    UStaticMesh* Mesh = nullptr;
    FTransform Transform; // dungeon-local
    int32 Floor = 0;
    bool bCollision = true;
};

// What the placement decided, each list in the order it was made. Spawn points hold
// dungeon-local transforms here.
struct FQuarnActorPlacementFields
{
    std::vector<FQuarnPlacedActor> Actors;
    std::vector<FQuarnSpawnPoint> SpawnPoints;
    std::vector<FQuarnPlacedMesh> Meshes;
};
struct FQuarnActorPlacement : TValueRecord<FQuarnActorPlacementFields>
{
};

// The inputs of one placement: the working layout, the theme of the applied layout
// (may be null), the replicated mode and room set, and the dungeon's cell size and
// floor height.
struct FQuarnPlacementInput
{
    const FQuarnLayout* Layout = nullptr;
    const UQuarnTheme* Theme = nullptr;
    EQuarnMode Mode = EQuarnMode::Kit;
    const UQuarnRoomSet* RoomSet = nullptr;
    float CellSize = 400.0f;
    float FloorHeight = 400.0f;
};

// The working state of one placement and the steps that share it. Run once per
// build: construct, Run, read Result.
class FQuarnActorPlacer
{
public:
    explicit FQuarnActorPlacer(const FQuarnPlacementInput& InInput);

    // Doors, role actors, then population (with a theme), in that order.
    void Run();

    // The room's anchor: the middle of its bounds when it fills them, else the centre
    // of its cell nearest the middle; at the room's floor.
    FVector GetRoomAnchorPoint(const FQuarnRoom& Room) const;
    // The first of the room's cells nearest (Manhattan) to its bounds' centre cell.
    FIntPoint FindCellNearestCenter(const FQuarnRoom& Room) const;
    // Reserves the room's cells within 0.75 cell of its anchor.
    void ReserveCenterCells(const FQuarnRoom& Room);
    // A closed side: no doorway, no step across, and in room-template mode a
    // different room (or none) on the other side.
    bool IsWallSide(FIntPoint Cell, int32 Floor, EQuarnDirection Side) const;
    void CollectWallSpots(FIntPoint Cell, int32 Floor, std::vector<FQuarnSpot>& Spots) const;
    // Room is null for a corridor region, whose cells are then given.
    void CollectPopulationSpots(const FQuarnPopulationRule& Rule, const FQuarnRoom* Room,
                                const std::vector<FIntVector>* CorridorCells, std::vector<FQuarnSpot>& Spots);
    void ApplyPopulationRule(const FQuarnPopulationRule& Rule, int32 RoomId, int32 Floor, int64 Area,
                             std::vector<FQuarnSpot>& Spots);

    FQuarnActorPlacement Result;
    FQuarnRandom Random;
    std::set<int64> BlockedCells;
    std::set<int64> ReservedCells;
    std::set<int64> UsedSides;

private:
    void BlockDoorwaysAndStairs();
    void PlaceDoors();
    void PlaceRoleActors();
    void Populate();
    // x + width x (y + height x floor), without a bounds test.
    int64 CellIndex(int32 X, int32 Y, int32 Floor) const;
    int32 RoomOfCell(int32 X, int32 Y, int32 Floor) const;

    FQuarnPlacementInput Input;
    const FQuarnLayout& Layout;
    float Cs = 400.0f;
    float Fh = 400.0f;
};

// Runs one placement over the input.
void BuildActorPlacement(const FQuarnPlacementInput& Input, FQuarnActorPlacement& Out);
