#pragma once

#include "Core/CoreTypes.h"
#include "Layout/QuarnLayout.h"

// Each floor drawn at twice the cell resolution, so that walls and doorways, which
// stand on cell edges, have a character of their own.
FString DrawLayoutAscii(const FQuarnLayout& Layout);
