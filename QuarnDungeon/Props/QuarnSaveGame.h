#pragma once

// A saved dungeon with the player's progress: what the dungeon writes to and reads
// from a save-game slot. Every field is a SaveGame property.

#include "Layout/QuarnSettings.h"
#include "Object/SaveGame.h"
#include "Object/SoftObjectPtr.h"
#include "World/QuarnLayoutReflection.h"

#include <vector>

class UQuarnTheme;

class UQuarnSaveGame : public USaveGame
{
    QUARN_CLASS(UQuarnSaveGame, USaveGame)
public:
    static void RegisterReflection(TClassBuilder<UQuarnSaveGame>& Builder);

    int32 Seed = 0;
    int32 Version = 1;
    FQuarnSettings Settings;
    TSoftObjectPtr<UQuarnTheme> Theme;
    int32 LayoutHash = 0;
    std::vector<int32> CollectedKeys;
    std::vector<int32> OpenedLocks;
    std::vector<int32> VisitedRooms;
};
