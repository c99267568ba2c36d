/*
 * Translates the layout enumerations to and from their text names. One constant table per
 * enumeration serves both directions: NameOf indexes it with the enumerator's value and Parse
 * searches it for a matching string. The overloads below only pair an enumeration with its table.
 */
#include "Layout/QuarnTypes.h"

#include <cstring>

namespace
{
// A name's position is its enumerator's value, so "Corridor" at index 2 stands for Corridor = 2.
// Reordering a table changes what saved names mean.
constexpr const char* CellTypeNames[] = {"Empty", "Room", "Corridor", "Stairs", "Shaft"};
constexpr const char* DirectionNames[] = {"PosX", "PosY", "NegX", "NegY"};
constexpr const char* RoleNames[] = {"Normal", "Start", "Boss", "Treasure", "Key"};
constexpr const char* StyleNames[] = {"Scatter", "BSP", "Caves"};
constexpr const char* ModeNames[] = {"Kit", "RoomTemplates"};

template <class TEnum, std::size_t N>
const char* NameOf(TEnum Value, const char* const (&Names)[N])
{
    // N is deduced from the table, so a byte of 200 fails the bound and gives null instead of
    // reading past the end.
    const auto Index = static_cast<std::size_t>(Value);
    return Index < N ? Names[Index] : nullptr;
}

template <class TEnum, std::size_t N>
bool Parse(const char* Name, const char* const (&Names)[N], TEnum& Out)
{
    // A null Name skips the loop and returns false. Out is written only on a match, so after a
    // failure it keeps the caller's value.
    for (std::size_t I = 0; Name && I < N; ++I)
    {
        if (std::strcmp(Name, Names[I]) == 0)
        {
            Out = static_cast<TEnum>(I);
            return true;
        }
    }
    return false;
}
} // namespace

const char* EnumName(EQuarnCellType Value) { return NameOf(Value, CellTypeNames); }
const char* EnumName(EQuarnDirection Value) { return NameOf(Value, DirectionNames); }
const char* EnumName(EQuarnRoomRole Value) { return NameOf(Value, RoleNames); }
const char* EnumName(EQuarnLayoutStyle Value) { return NameOf(Value, StyleNames); }
const char* EnumName(EQuarnMode Value) { return NameOf(Value, ModeNames); }

bool ParseEnumName(const char* Name, EQuarnCellType& Out) { return Parse(Name, CellTypeNames, Out); }
bool ParseEnumName(const char* Name, EQuarnDirection& Out) { return Parse(Name, DirectionNames, Out); }
bool ParseEnumName(const char* Name, EQuarnRoomRole& Out) { return Parse(Name, RoleNames, Out); }
bool ParseEnumName(const char* Name, EQuarnLayoutStyle& Out) { return Parse(Name, StyleNames, Out); }
bool ParseEnumName(const char* Name, EQuarnMode& Out) { return Parse(Name, ModeNames, Out); }
