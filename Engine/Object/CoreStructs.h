#pragma once

// The core module's value types as reflected structs and the reflected text type.
// Each new core type is one declaration here and one definition in CoreStructs.cpp.
//
// JSON forms: every struct is an object of its fields ({"X": 1, "Y": 2, "Z": 3},
// {"Pitch": 0, "Yaw": 90, "Roll": 0}; an FTransform is {"Rotation": quaternion,
// "Translation": vector, "Scale3D": vector}; an FColor is {"R", "G", "B", "A"}). An
// FText is a string (a plain text) or {"Namespace": "Quarn", "Key": "OpenChest",
// "Source": "Open the chest"} (a localised one; "Namespace" may be left out for
// "Quarn", the only namespace the game's texts use).

#include "Core/Box.h"
#include "Core/Color.h"
#include "Core/IntPoint.h"
#include "Core/IntVector.h"
#include "Core/Quat.h"
#include "Core/Rotator.h"
#include "Core/Text.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "Core/Vector2D.h"
#include "Object/PropertyType.h"

QUARN_DECLARE_STRUCT(FIntPoint);
QUARN_DECLARE_STRUCT(FIntVector);
QUARN_DECLARE_STRUCT(FVector);
QUARN_DECLARE_STRUCT(FVector2D);
QUARN_DECLARE_STRUCT(FRotator);
QUARN_DECLARE_STRUCT(FQuat);
QUARN_DECLARE_STRUCT(FTransform);
QUARN_DECLARE_STRUCT(FColor);
QUARN_DECLARE_STRUCT(FLinearColor);
QUARN_DECLARE_STRUCT(FBox);

QUARN_DECLARE_BUILTIN_PROPERTY_TYPE(FText);
