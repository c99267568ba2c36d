#pragma once

// Save games: a USaveGame child's SaveGame properties, written as JSON to a named
// slot, "<saved folder>/SaveGames/<Slot>.json":
//
//     { "SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame", "Properties": { ... } }
//
//     USaveGame* Save = CreateSaveGameObject(UQuarnSaveGame::StaticClass());
//     ...fill it...
//     SaveGameToSlot(Save, "Slot1", 0);
//     USaveGame* Loaded = LoadGameFromSlot("Slot1", 0); // null: no save
//
// Slot names are 1 to 64 of A-Z, a-z, 0-9, "_" and "-". Writes are atomic (a temp file
// renamed over the slot), so a crash leaves the old save or the new one. A file that
// is missing, malformed, of a class that is not a save game, or has properties that
// are not SaveGame properties of that class loads as null with a message (to OutError
// when given, else to the object log; an empty slot is no error). The user
// index is accepted and ignored: a desktop has one user per machine account.
//
// Ownership: save-game objects are ordinary objects; whoever makes or loads one marks
// it pending kill when done with it.

#include "Core/CoreTypes.h"
#include "Object/Object.h"

#include <string_view>

class UClass;

class USaveGame : public UObject
{
    QUARN_CLASS(USaveGame, UObject)
};

// The folder save slots live under ("Saved" by default, relative to the working
// directory); the command line's saved-folder option sets it.
void SetSavedDir(const FString& Directory);
FString GetSavedDir();

bool IsValidSaveSlotName(std::string_view SlotName);

// A new save game of Class; null when Class is not USaveGame or a child, or abstract.
USaveGame* CreateSaveGameObject(UClass* SaveGameClass);

bool SaveGameToSlot(const USaveGame* SaveGame, const FString& SlotName, int32 UserIndex,
                    FString* OutError = nullptr);
USaveGame* LoadGameFromSlot(const FString& SlotName, int32 UserIndex, FString* OutError = nullptr);
