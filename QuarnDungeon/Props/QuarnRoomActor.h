#pragma once

// The actor of a room template: its footprint, door sockets, stairs and shell theme
// are what room-set preparation reads from the class defaults. When the dungeon
// spawns it, it is told which room of the layout it is and which dungeon owns it.
//
// Every construction (spawn, load) rebuilds its shell from ShellTheme: floor, ceiling,
// wall, pillar and stair pieces as instanced mesh components, one per (mesh, ceiling
// flag), the ceiling ones tagged "QuarnCeiling" for the cut-away views. All random
// choices come from stream 77 of ShellSeed, so every machine builds the same shell.
// Outside game worlds it also draws its footprint and door sockets as preview lines.

#include "Core/IntVector.h"
#include "Layout/QuarnTemplateInfo.h"
#include "World/Actor.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnLayoutReflection.h"

#include <vector>

class AQuarnDungeon;
class UQuarnTheme;

class AQuarnRoomActor : public AActor
{
    QUARN_CLASS(AQuarnRoomActor, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnRoomActor>& Builder);

    AQuarnRoomActor();

    USceneComponent* Root = nullptr;
    FIntVector RoomSize = {3, 3, 1};
    // The middle of each side of the default 3 x 3 footprint.
    std::vector<FQuarnDoorSocket> DoorSockets;
    float CellSize = 400.0f;
    float FloorHeight = 400.0f;
    UQuarnTheme* ShellTheme = nullptr;
    bool bFloorOnEveryLevel = true;
    std::vector<FQuarnRoomStairs> Stairs;
    int32 ShellSeed = 1;
    bool bShowSocketsInEditor = true;
    FQuarnRoom PlacedRoom;                // set by the dungeon before the spawn finishes
    AQuarnDungeon* OwningDungeon = nullptr; // set by the dungeon
    std::vector<UInstancedStaticMeshComponent*> ShellParts;
    ULineBatchComponent* SocketLines = nullptr;

    // The editor check: socket problems over RoomSize as given, a size below one
    // cell, and sockets that open onto the foot of stairs from behind.
    std::vector<FString> CheckRoom() const;

    // True for a socket index the placed room has connected to a doorway.
    bool IsSocketConnected(int32 SocketIndex) const;

    // Shows or hides every scene component tagged "QuarnCeiling" (children too).
    void SetCeilingVisible(bool bVisible);

    // Raised by the dungeon right after the spawn, with PlacedRoom and OwningDungeon
    // set. Empty here; child classes implement it.
    virtual void OnRoomPlaced(AQuarnDungeon* Dungeon, const FQuarnRoom& Room);

    // BuildShell, then DrawSocketPreview.
    void OnConstruction(const FTransform& Transform) override;

    // Replaces the shell components with new ones from ShellTheme; without a theme the
    // actor is left without a shell. The draws of stream 77 of ShellSeed, in order:
    // the stair picks, then per level the cells row by row (floor yaw, floor pick,
    // ceiling pick, wall picks), then that level's pillars. A footprint beyond
    // QuarnMaxShellExtent cells on an axis or QuarnMaxShellCells cells in all builds
    // nothing.
    void BuildShell();

    // Outside game worlds, with bShowSocketsInEditor: the footprint on every level and
    // each socket as an arrow (green when preparation keeps it, red when it drops it).
    // Otherwise the preview lines are removed.
    void DrawSocketPreview();
};

// The largest footprint a shell is built for: socket keys hold 4096 cells per axis,
// and a bigger room is a broken asset rather than a room.
inline constexpr int32 QuarnMaxShellExtent = 4096;
inline constexpr int64 QuarnMaxShellCells = 65536;
