#pragma once

#include "Core/CoreTypes.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnSettings.h"

#include <string_view>

// The whole layout as JSON with the records' field names, in field order: enums by
// name, points as {"X","Y"}, floats in their shortest round-trip form. The door map
// is an index, not data, and is left out.
FString LayoutToJson(const FQuarnLayout& Layout);

// Reads settings JSON onto Settings: fields present replace the defaults already in
// Settings, missing ones keep them. On any problem (malformed JSON, unknown field,
// wrong type, number out of range) returns false with one line naming it in Error.
bool ParseSettingsJson(std::string_view Text, FQuarnSettings& Settings, FString& Error);
