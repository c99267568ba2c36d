#pragma once

// The core module's value types as reflected structs. Each new core type (vectors,
// rotators, colours, transforms) is one declaration here and one definition in
// CoreStructs.cpp.

#include "Core/IntPoint.h"
#include "Object/PropertyType.h"

QUARN_DECLARE_STRUCT(FIntPoint);
