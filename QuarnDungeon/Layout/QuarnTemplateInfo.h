#pragma once

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"
#include "Core/IntVector.h"
#include "Core/Name.h"
#include "Core/ValueRecord.h"
#include "Layout/QuarnTypes.h"

#include <vector>

// Where a door may join a room template: a cell of its footprint (Z = level inside
// the room) and the side of that cell the door is on. A socket joins only a socket of
// the same door type.
struct FQuarnDoorSocket
{
    FIntVector Cell = {0, 0, 0};
    EQuarnDirection Side = EQuarnDirection::PosX;
    FName DoorType = FName("Default");
};

// Stairs inside a room template: the foot cell (Z = level) and the way they climb.
// The generator never reads them; the room check and the room's shell do.
struct FQuarnRoomStairs
{
    FIntVector Cell = {0, 0, 0};
    EQuarnDirection Direction = EQuarnDirection::PosX;
};

// A room template prepared on the game thread from one room-set entry, plain data the
// generator can read on any thread. Kit generation never reads it.
struct FQuarnTemplateInfoFields
{
    FIntVector Size = {1, 1, 1};         // cells along X, Y; levels along Z
    std::vector<FQuarnDoorSocket> Sockets; // sanitised: inside, facing out, unique
    int32 Weight = 1000;                 // thousandths of the entry's weight
    int32 MinCount = 0;
    int32 MaxCount = -1; // below 0: no limit
    int32 MinFloor = -1; // below 0: no limit
    int32 MaxFloor = -1; // below 0: no limit
    bool bCanBeStart = false;
    bool bCanBeBoss = false;
    bool bOnCriticalPath = true;
    bool bInBranches = true;
    bool bAllowRotation = true;
    FName RoomType = FName("Normal");
    FString Name;          // class object name, or the level's short name
    int32 EntryIndex = -1; // index of the entry in the room set
};
struct FQuarnTemplateInfo : TValueRecord<FQuarnTemplateInfoFields>
{
};

// --- Rotation by quarter turns; each turn takes +X onto +Y. ---
// Footprint (SX, SY) and rotation R in 0..3 (taken modulo 4). Wrapping arithmetic, so
// any input stays defined.

constexpr int32 QuarterTurns(int32 Rotation)
{
    return static_cast<int32>(static_cast<uint32>(Rotation) & 3u);
}

// The footprint along X and Y after the rotation: (SX, SY) or (SY, SX).
constexpr FIntPoint RotatedFootprint(FIntPoint Size, int32 Rotation)
{
    return QuarterTurns(Rotation) % 2 == 0 ? Size : FIntPoint(Size.Y, Size.X);
}

// A template cell (or socket cell) as an offset from the rotated footprint's lowest
// corner.
constexpr FIntPoint RotateTemplateCell(FIntPoint Cell, FIntPoint Size, int32 Rotation)
{
    const FIntPoint Last = Size - FIntPoint(1, 1);
    switch (QuarterTurns(Rotation))
    {
    case 1: return {Last.Y - Cell.Y, Cell.X};
    case 2: return {Last.X - Cell.X, Last.Y - Cell.Y};
    case 3: return {Cell.Y, Last.X - Cell.X};
    default: return Cell;
    }
}

// A socket side after the rotation; a byte that is no direction stays as it is.
constexpr EQuarnDirection RotateSide(EQuarnDirection Side, int32 Rotation)
{
    return IsValidDirection(Side)
               ? static_cast<EQuarnDirection>((static_cast<uint32>(Side) + static_cast<uint32>(QuarterTurns(Rotation))) % 4)
               : Side;
}
