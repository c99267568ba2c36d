#pragma once

// Loading the display strings of localised texts from content.
//
// The texts of a namespace live in <content root>/Localization/<Namespace>.json (the
// game's are in Localization/Quarn.json):
//
//     { "Texts": { "OpenChest": "Open the chest", "RoomStart": "Start" } }
//
// Keys are case-sensitive, values strings. The whole file is checked before any entry
// is handed to FTextLocalization, so a broken file changes nothing.

#include "Core/CoreTypes.h"

// False with a message (to OutError when given, else the object log) when the file is
// missing or malformed. A namespace is letters, digits and "_".
bool LoadTextLocalization(const FString& Namespace = "Quarn", FString* OutError = nullptr);
