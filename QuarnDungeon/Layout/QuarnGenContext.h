#pragma once

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnRandom.h"
#include "Layout/QuarnSettings.h"
#include "Layout/QuarnTemplateInfo.h"
#include "Layout/QuarnTemplatePlacement.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// One generation request: a private copy, safe to hand to a worker thread.
struct FQuarnGenRequest
{
    int32 Seed = 0;
    FQuarnSettings Settings;                  // not yet sanitised
    std::vector<FQuarnTemplateInfo> Templates; // empty in kit mode
};

// The cell budget of a kit grid: 2048 x 2048 cells a floor, 2^24 cells in all.
inline constexpr int64 QuarnMaxCellsPerFloor = 4194304;
inline constexpr int64 QuarnMaxCells = 16777216;

// Two room ids: a corridor to build, or a pair of sibling rooms.
using FQuarnRoomPair = std::pair<int32, int32>;

// One node of a floor's binary space partition; children come after their parent
// in the node list.
struct FQuarnBspNode
{
    int32 X = 0; // lower corner cell
    int32 Y = 0;
    int32 Width = 0;
    int32 Height = 0;
    int32 ChildA = -1; // -1 for a leaf
    int32 ChildB = -1;
    int32 Room = -1; // room placed in the leaf
};

// Corridor-search scratch records, kept in the context so that a search allocates
// nothing once the attempt's first searches have grown them.
struct FQuarnSearchEntry
{
    uint64 Key = 0; // priority in the high half, push sequence in the low half
    int32 Node = -1;
};
struct FQuarnSearchGoal
{
    int32 Cell = -1;         // index of the goal cell on the search's floor
    FIntPoint RoomCell;      // the room cell it touches
    EQuarnDirection Side = EQuarnDirection::PosX; // side of the goal cell facing that room cell
};
struct FQuarnSearchStart
{
    int32 Cell = -1;    // index of the start cell on the search's floor
    FIntPoint RoomCell; // the room cell it is entered from
    EQuarnDirection Direction = EQuarnDirection::PosX;
};

// The working state of one generation attempt, made afresh for every attempt.
// Every step draws from Random in the order it documents: the layout of a seed
// depends on that order.
struct FQuarnGenContext
{
    // Stream number of an attempt: attempt + 1 on the request's seed.
    FQuarnGenContext(const FQuarnGenRequest& InRequest, const FQuarnSettings& SanitisedSettings, int32 InAttempt);

    FQuarnGenContext(const FQuarnGenContext&) = delete;
    FQuarnGenContext& operator=(const FQuarnGenContext&) = delete;

    const FQuarnGenRequest& Request;
    FQuarnSettings Settings;
    int32 Attempt = 0;
    FQuarnRandom Random;
    FQuarnLayout Layout;
    FString FailureText;
    std::vector<FString> Messages;
    int32 PresetStartRoom = -1;
    int32 PresetBossRoom = -1;
    std::unordered_map<int64, int32> DoorMap; // door key -> doorway Id made so far
    // Corridor-search scratch, one entry per (cell of one floor, arrival direction).
    std::vector<int32> SearchCost;
    std::vector<int32> SearchParent;
    std::vector<int32> SearchStamp;
    int32 SearchStampCounter = 0;
    std::vector<FQuarnSearchEntry> SearchOpen;
    std::vector<FQuarnSearchGoal> SearchGoals;
    std::vector<FQuarnSearchStart> SearchStarts;
    std::vector<int32> SearchPath;
    int32 LocksPlaced = 0;
    int32 TreasuresPlaced = 0;
    FQuarnTemplatePlacement TemplatePlacement; // room-template mode only

    // Id of the doorway on that edge, appended when missing. An existing doorway keeps
    // its door type. The layout's own door map is left stale on purpose: its size no
    // longer matches, so its next lookup scans, and door linking rebuilds it.
    int32 FindOrAddDoorway(int32 X, int32 Y, int32 Floor, EQuarnDirection Side, FName DoorType);

    // --- Kit floors and rooms (QuarnKitRooms.cpp) ---
    // Sizes the grid and builds every floor: rooms, stairs, corridors, stair joins,
    // tunnel widening, then the final connection. False with FailureText on failure.
    bool GenerateKit();
    void InitGrid(int32 Width, int32 Height, int32 FloorCount);
    bool IsAreaFree(int32 Floor, FIntPoint Corner, FIntPoint Size, int32 Margin) const;
    // Cells given: the room is those cells; none: the rectangle, row by row.
    int32 AddRoomFromCells(int32 Floor, FIntPoint Corner, FIntPoint Size, const std::vector<FIntPoint>* Cells = nullptr);
    bool SplitBsp(int32 Floor, int32 RoomCount, std::vector<FQuarnRoomPair>& SiblingPairs);
    bool PlaceRooms(int32 Floor, int32 RoomCount, bool bCaves);
    static std::vector<FIntPoint> ShapeCaveRoom(FQuarnRandom& Stream, FIntPoint Corner, int32 Width, int32 Height);

    // --- Corridors (QuarnCorridors.cpp) ---
    // Room A to room B, or (RoomB -1) room A to a target cell. A failed search changes
    // nothing.
    bool RouteCorridor(int32 Floor, int32 RoomA, int32 RoomB, std::optional<FIntPoint> Target, bool bCaves);
    void BuildCorridorNetwork(int32 Floor, const std::vector<int32>& FloorRooms, std::vector<FQuarnRoomPair> TreePairs,
                              bool bCaves);
    bool ConnectRooms(bool bCaves);
    void WidenTunnels(int32 Floor);

    // --- Stairs (QuarnStairs.cpp) ---
    // StairsPerFloor stairs up from Floor, each near a room far from where the floor is
    // entered; StairsRooms gets the room chosen for each stairs placed.
    bool PlaceStairs(int32 Floor, const std::vector<int32>& FloorRooms, std::vector<int32>& StairsRooms);
    // Joins the landings arriving on Floor and the entries leaving it to rooms.
    bool JoinStairs(int32 Floor, const std::vector<int32>& FloorRooms, const std::vector<int32>& StairsRooms,
                    bool bCaves);

    // --- Room templates (QuarnTemplates.cpp) ---
    // Joins the request's templates socket to socket into a path with branches, then
    // lays out the grid, rooms and doorways and sets PresetStartRoom/PresetBossRoom.
    // False with FailureText on failure; nothing touches the layout before the grid.
    bool GenerateFromTemplates();
    // Empties the placement state and derives each template's shape and door types.
    void BeginTemplatePlacement();
    // The new placement's index, or -1 with nothing changed: Origin.Z below 0, the
    // levels above Settings.Floors, a cell already covered, or a template that is no
    // index or can never be placed.
    int32 PlaceTemplate(int32 Template, int32 Rotation, FIntVector Origin);
    // A new placement joined to one of the placement's free sockets, or -1. RoleMask is
    // made of EQuarnTemplateRole bits; OnlyTemplate >= 0 restricts the choice to it.
    int32 TryAttachTemplate(int32 Placement, int32 RoleMask, int32 OnlyTemplate = -1);
    // A living placement other than the boss with a free socket (path placements
    // entered twice when favoured), or -1 without a draw.
    int32 PickRoomWithFreeSocket(bool bFavourPath);
    // Takes a placement back: its cells are freed, the sockets joined to it freed on the
    // other side, its template's count lowered. It stays in the list, not alive.
    void TakeBackPlacement(int32 Placement);

    // --- Roles (QuarnRoles.cpp) ---
    // Start, boss, critical path, depths, dead ends, locks and keys, treasure, types.
    bool AssignRoles();
};
