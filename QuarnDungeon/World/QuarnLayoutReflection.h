#pragma once

// The layout records as reflected structs and enums, for the object layer: maps and
// baked layouts, save games, replicated state and calls by name. The generator
// library stays free of the object layer; the descriptors are defined here.

#include "Layout/QuarnLayout.h"
#include "Layout/QuarnSettings.h"
#include "Layout/QuarnTemplateInfo.h"
#include "Layout/QuarnTypes.h"
#include "Object/CoreStructs.h"
#include "Object/PropertyType.h"

#include <vector>

QUARN_DECLARE_ENUM(EQuarnCellType);
QUARN_DECLARE_ENUM(EQuarnDirection);
QUARN_DECLARE_ENUM(EQuarnRoomRole);
QUARN_DECLARE_ENUM(EQuarnLayoutStyle);
QUARN_DECLARE_ENUM(EQuarnMode);

QUARN_DECLARE_STRUCT(FQuarnRoomRule);
QUARN_DECLARE_STRUCT(FQuarnSettings);
QUARN_DECLARE_STRUCT(FQuarnRoom);
QUARN_DECLARE_STRUCT(FQuarnDoorway);
QUARN_DECLARE_STRUCT(FQuarnStairs);
QUARN_DECLARE_STRUCT(FQuarnLayout);
QUARN_DECLARE_STRUCT(FQuarnDoorSocket);
QUARN_DECLARE_STRUCT(FQuarnRoomStairs);

// FQuarnRoom::SocketConnected is a std::vector<bool>, whose bits have no addresses, so
// it cannot be an FArrayType. This descriptor reports the Array kind but is its own
// class: it reads and writes a JSON array of booleans and compares and copies whole.
// Code that walks array elements must check the descriptor's class, not only its kind.
template <>
struct TPropertyTypeOf<std::vector<bool>>
{
    static const FPropertyType& Get();
};
