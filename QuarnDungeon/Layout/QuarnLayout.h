#pragma once

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Layout/QuarnTypes.h"

#include <set>
#include <unordered_map>
#include <vector>

struct FQuarnLayout;
struct FQuarnRegionGraph;

// Indices of the doorways whose LockId is one of Locks, in doorway order. Doorways
// without a lock (LockId below 0) are never taken.
std::vector<int32> CollectDoorsForLocks(const FQuarnLayout& Layout, const std::vector<int32>& Locks);

struct FQuarnRoomFields
{
    int32 Id = -1;        // own index in FQuarnLayout::Rooms
    int32 Floor = 0;      // lowest floor it covers
    int32 FloorSpan = 1;  // floors it covers; kit rooms 1
    FIntPoint Min = {0, 0};
    FIntPoint Max = {0, 0}; // exclusive corner
    std::vector<FIntPoint> Cells;
    EQuarnRoomRole Role = EQuarnRoomRole::Normal;
    FName RoomType = FName("Normal");
    int32 Depth = 0; // rooms entered from the start room, -1 when unreachable
    bool bCriticalPath = false;
    bool bDeadEnd = false;
    int32 KeyId = -1;             // lock whose key lies here
    std::vector<int32> Doors;     // doorways touching the room, in doorway order
    int32 TemplateIndex = -1;     // -1 for a kit room
    int32 TemplateRotation = 0;
    FIntPoint TemplateOrigin = {0, 0};
    std::vector<bool> SocketConnected;
};
struct FQuarnRoom : TValueRecord<FQuarnRoomFields>
{
};

struct FQuarnDoorway
{
    int32 Id = -1; // own index in FQuarnLayout::Doors
    int32 Floor = 0;
    FIntPoint Cell = {0, 0}; // the cell on whose side it stands
    EQuarnDirection Side = EQuarnDirection::PosX;
    int32 RoomA = -1; // room owning Cell, when a room cell
    int32 RoomB = -1; // room owning the cell across Side, when a room cell
    int32 LockId = -1;
    bool bCriticalPath = false;
    FName DoorType = FName("Default");
};

// Two Stairs cells on Floor (Cell and Cell + d, entered from the corridor cell
// Cell - d) and two Shaft cells above them on Floor + 1 (left through the landing
// Cell + 2d), with d the step of Direction.
struct FQuarnStairs
{
    int32 Floor = 0; // the lower floor
    FIntPoint Cell = {0, 0};
    EQuarnDirection Direction = EQuarnDirection::PosX; // the way the stairs climb
};

// What stands on the edge between a cell and its neighbour.
enum class EQuarnEdge : int32
{
    Open = 0,
    Wall = 1,
    Doorway = 2,
};

struct FQuarnLayoutFields
{
    bool bSuccess = false;
    int32 Seed = 0;
    int32 Version = 1;
    int32 Attempt = 0;
    int32 LayoutHash = 0;
    FIntPoint GridSize = {0, 0};
    int32 Floors = 0;
    std::vector<FQuarnRoom> Rooms;
    std::vector<FQuarnDoorway> Doors;
    std::vector<FQuarnStairs> Stairs;
    std::vector<int32> CriticalPath; // room ids from start to boss
    int32 StartRoom = -1;
    int32 BossRoom = -1;
    int32 LockCount = 0;
    std::vector<FString> Messages;
    float GenerationMs = 0.0f;
    std::vector<uint8> CellTypes;  // EQuarnCellType of every cell
    std::vector<int32> CellOwners; // owner of every cell
    // Door key -> doorway Id. Not part of saved data: a restored layout starts with an
    // empty map and a false flag.
    std::unordered_map<int64, int32> DoorMap;
    bool bDoorMapValid = false;
};

// A generated layout and the read-only queries on its cell grid.
//
// Every query is const and safe to call from several threads at once. A stale door
// map (flag false, or its size no longer matching Doors) is never rebuilt by a query:
// the lookup then scans Doors, with the same result a rebuild would give.
// RebuildDoorIndex makes the fast path available again.
struct FQuarnLayout : TValueRecord<FQuarnLayoutFields>
{
    // Index of (X, Y, Floor) in CellTypes and CellOwners, or -1 outside the grid.
    int32 GetCellIndex(int32 X, int32 Y, int32 Floor) const;

    // Cell type; Empty outside the grid or for a byte that is no cell type.
    EQuarnCellType GetCellType(int32 X, int32 Y, int32 Floor) const;

    int32 GetCellOwner(int32 X, int32 Y, int32 Floor) const;
    int32 GetRoomAtCell(int32 X, int32 Y, int32 Floor) const;
    bool IsWalkable(int32 X, int32 Y, int32 Floor) const;

    // Whether a walker may step to the neighbour on the same floor without passing a
    // doorway.
    bool CanStep(int32 X, int32 Y, int32 Floor, EQuarnDirection Direction) const;

    // The two sides facing each other across one edge share one key. -1 for a byte
    // that is no direction.
    int64 MakeDoorKey(int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const;

    // Id of the doorway on that side, -1 when none.
    int32 FindDoorAt(int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const;

    EQuarnEdge ClassifyEdge(int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const;

    void RebuildDoorIndex();

    // Rooms and corridor regions as nodes, doorways as edges. Any earlier content of
    // the graph is discarded.
    void BuildRegionGraph(FQuarnRegionGraph& Graph) const;

    // Fills each doorway's rooms and each room's doorways, numbers the corridor
    // regions into the corridor cells' owners and rebuilds the door index.
    void LinkDoorsToRooms();

    // 32-bit fingerprint of the layout's structure.
    int32 ComputeHash() const;

    // Checks that the layout is consistent and can be played through, appending one
    // text per problem to Errors; true exactly when Errors is empty afterwards. Only
    // reads, and copes with any broken layout.
    bool Validate(std::vector<FString>& Errors) const;

    // Whether every key can be reached before its lock and every room once all locks
    // are open; on false, OutText (when given) holds the one reason.
    bool CheckSolvable(FString* OutText = nullptr) const;

    // One flag per room: reachable from StartRoom with every doorway whose lock is in
    // LockedLocks closed. All false when StartRoom is no room index.
    std::vector<bool> ReachableRooms(const std::vector<int32>& LockedLocks) const;

    // Draws one floor as a map image (see Layout/QuarnMapImage.h): OutWidth x
    // OutHeight words 0xAARRGGBB, row-major, the image's Y along the grid's Y, at
    // PixelsPerCell clamped to 1..64. With Rooms given, only the room cells it holds
    // are drawn (stairs, shafts and door marks always are). False, with an empty image
    // of size 0 x 0, when the image would exceed QuarnMaxMapPixels.
    bool RenderFloor(int32 Floor, int32 PixelsPerCell, std::vector<uint32>& OutPixels, int32& OutWidth,
                     int32& OutHeight, const std::set<int32>* Rooms = nullptr) const;

private:
    using FDoorIndex = std::unordered_map<int64, int32>;

    FDoorIndex MakeDoorIndex() const;
    // The door index when it is current, else null (lookups then scan).
    const FDoorIndex* CurrentDoorIndex() const;
    int32 FindDoorUsing(const FDoorIndex* Index, int32 X, int32 Y, int32 Floor, EQuarnDirection Side) const;
    bool CanStepUsing(const FDoorIndex* Index, int32 X, int32 Y, int32 Floor, EQuarnDirection Direction) const;
};
