#pragma once

#include "Core/CoreTypes.h"
#include "Core/IntPoint.h"

#include <array>

// The layout enumerations. Each is stored in one byte; the byte values are part of
// the layout hash and of saved layouts, so they never change.

enum class EQuarnCellType : uint8
{
    Empty = 0,
    Room = 1,
    Corridor = 2,
    Stairs = 3,
    Shaft = 4,
};

enum class EQuarnDirection : uint8
{
    PosX = 0,
    PosY = 1,
    NegX = 2,
    NegY = 3,
};

enum class EQuarnRoomRole : uint8
{
    Normal = 0,
    Start = 1,
    Boss = 2,
    Treasure = 3,
    Key = 4,
};

enum class EQuarnLayoutStyle : uint8
{
    Scatter = 0,
    BSP = 1,
    Caves = 2,
};

enum class EQuarnMode : uint8
{
    Kit = 0,
    RoomTemplates = 1,
};

// Every loop over directions runs in this order.
inline constexpr std::array<EQuarnDirection, 4> QuarnDirections = {
    EQuarnDirection::PosX, EQuarnDirection::PosY, EQuarnDirection::NegX, EQuarnDirection::NegY};

constexpr bool IsValidDirection(EQuarnDirection Direction)
{
    return static_cast<uint8>(Direction) <= static_cast<uint8>(EQuarnDirection::NegY);
}

constexpr bool IsValidCellType(uint8 Type)
{
    return Type <= static_cast<uint8>(EQuarnCellType::Shaft);
}

// Unit step of a direction; (0, 0) for a byte that is no direction.
constexpr FIntPoint DirectionStep(EQuarnDirection Direction)
{
    switch (Direction)
    {
    case EQuarnDirection::PosX: return {1, 0};
    case EQuarnDirection::PosY: return {0, 1};
    case EQuarnDirection::NegX: return {-1, 0};
    case EQuarnDirection::NegY: return {0, -1};
    }
    return {0, 0};
}

// The direction facing back; the same byte for a byte that is no direction.
constexpr EQuarnDirection OppositeDirection(EQuarnDirection Direction)
{
    return IsValidDirection(Direction) ? static_cast<EQuarnDirection>((static_cast<uint8>(Direction) + 2) % 4)
                                       : Direction;
}

// Enumeration names, as written in tools' and saved files. Null for a byte that is no
// value of the enumeration.
const char* EnumName(EQuarnCellType Value);
const char* EnumName(EQuarnDirection Value);
const char* EnumName(EQuarnRoomRole Value);
const char* EnumName(EQuarnLayoutStyle Value);
const char* EnumName(EQuarnMode Value);

// Reads a name (exact spelling) back; false when it names no value.
bool ParseEnumName(const char* Name, EQuarnCellType& Out);
bool ParseEnumName(const char* Name, EQuarnDirection& Out);
bool ParseEnumName(const char* Name, EQuarnRoomRole& Out);
bool ParseEnumName(const char* Name, EQuarnLayoutStyle& Out);
bool ParseEnumName(const char* Name, EQuarnMode& Out);
