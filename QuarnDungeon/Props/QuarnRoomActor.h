#pragma once

// The actor of a room template: its footprint, door sockets, stairs and shell theme
// are what room-set preparation reads from the class defaults. When the dungeon
// spawns it, it is told which room of the layout it is and which dungeon owns it.
// The shell, the socket preview and the construction step come with the template
// rooms' world build.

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

    // The shell and its preview; defined with the template rooms' world build.
    void BuildShell();
    void DrawSocketPreview();
};
