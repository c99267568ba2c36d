#pragma once

#include "Core/CoreTypes.h"

#include <set>
#include <vector>

struct FQuarnLayout;

struct FQuarnGraphEdge
{
    int32 Node = -1; // the node at the other end
    int32 Door = -1; // the doorway index
};

// Rooms and connected corridor-and-stairs regions as nodes, doorways as edges.
// Nodes 0 .. RoomCount - 1 are the rooms (node = room index); regions follow.
struct FQuarnRegionGraph
{
    int32 RoomCount = 0;
    int32 NodeCount = 0;
    std::vector<int32> CellNodes;                   // per cell, -1 for no node
    std::vector<std::vector<FQuarnGraphEdge>> Edges; // per node, in doorway order
    std::vector<int32> DoorNodeA;                   // per doorway, -1 when no edge
    std::vector<int32> DoorNodeB;

    static constexpr int32 Unreached = 2147483647;

    bool IsRoomNode(int32 Node) const { return Node >= 0 && Node < RoomCount; }

    // Rooms entered after the start: entering a room node costs 1, a region node 0.
    // The arrays are resized to NodeCount and reset first; a start outside the graph
    // leaves them reset.
    void RoomDistances(int32 Start, std::vector<int32>& Distance, std::vector<int32>& Parent,
                       std::vector<int32>& ParentDoor) const;

    // One flag per node: reached from Start, breadth-first, without crossing a closed
    // doorway (doorway indices, in any order). All false for a start outside the graph.
    std::vector<bool> FloodRooms(int32 Start, const std::vector<int32>& ClosedDoors) const;

    // The same flood with the closed doorways as one flag per doorway index (indices
    // past the mask count as open), into a caller-owned array so that repeated floods
    // reuse their storage.
    void FloodNodes(int32 Start, const std::vector<uint8>& ClosedMask, std::vector<uint8>& Reached,
                    std::vector<int32>& Queue) const;
};

// Doorway indices whose removal splits the graph.
std::set<int32> FindBridgeDoors(const FQuarnRegionGraph& Graph);
