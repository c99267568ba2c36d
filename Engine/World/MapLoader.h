#pragma once

// Map and level files: JSON under the content root ("/Game/Maps/Example" is
// <root>/Game/Maps/Example.json):
//
//     {
//         "GameMode": "/Script/EngineGame.GameModeBase",          // maps only, optional
//         "Actors": [
//             {
//                 "Class": "/Script/QuarnDungeon.QuarnDungeon",     // native or content class
//                 "Name": "Dungeon",                                // optional, unique in the file
//                 "Location": {"X": 0, "Y": 0, "Z": 0},             // optional
//                 "Rotation": {"Pitch": 0, "Yaw": 90, "Roll": 0},   // optional
//                 "Scale": {"X": 1, "Y": 1, "Z": 1},                // optional
//                 "Properties": {"Seed": 42, "Root": {"Mobility": "Static"}}
//             }
//         ]
//     }
//
// Actors are made in file order and keep their names; a property naming another
// actor of the same file (an actor reference given as its name) gets that actor. All
// actors are constructed and their properties read before any of them runs its
// construction step, so references may point forward. A level loaded as an instance
// places its actors under the instance's transform. Any error (unknown or non-actor
// class, duplicate or malformed name, unknown property, bad value, unexpected entry,
// more than 100000 actors) fails the whole load with a message naming the actor, and
// leaves nothing of the file in the world.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/Transform.h"

class UWorld;
class ULevel;
class UClass;

class FMapLoader
{
public:
    static constexpr int32 MaxActors = 100000;

    // Loads the file's actors into Level. OutGameModeClass (may be null) gets the
    // map's game mode class.
    static bool LoadInto(UWorld& World, ULevel& Level, const FString& Path, const FTransform& LevelTransform,
                         UClass** OutGameModeClass, FString& OutError);
};
