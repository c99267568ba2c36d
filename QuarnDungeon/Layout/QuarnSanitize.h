#pragma once

#include "Core/CoreTypes.h"
#include "Layout/QuarnSettings.h"

#include <vector>

// A copy of the settings with every count, size and chance forced into the range the
// generator relies on. Crossed minimum/maximum pairs are put right and each such
// repair appends one warning (in field order) when a list is given; plain clamping of
// a single field is silent. Never fails: any input, NaN and infinities included,
// yields a usable copy. The caller's settings are not touched.
FQuarnSettings SanitizeSettings(const FQuarnSettings& Settings, std::vector<FString>* Warnings = nullptr);
