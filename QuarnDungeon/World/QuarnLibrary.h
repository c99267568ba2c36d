#pragma once

// The generator's script-facing function library: generate and validate a layout
// without a dungeon actor, make a seed from text, read the layout format version,
// describe and name rooms, and find the dungeon actor of a world. Seven static
// reflected functions and no state; the engine has no function-library base class,
// so the library is an abstract object class whose functions are all static.

#include "Core/Text.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnSettings.h"
#include "Object/Class.h"
#include "Object/Object.h"

#include <vector>

class AQuarnDungeon;

class UQuarnLibrary : public UObject
{
    QUARN_CLASS(UQuarnLibrary, UObject)
public:
    static void RegisterReflection(TClassBuilder<UQuarnLibrary>& Builder);

    // Synchronous on the calling thread; in room-template mode the room set is
    // prepared here, so call it on the game thread then.
    static FQuarnLayout GenerateLayout(int32 Seed, const FQuarnSettings& Settings);
    // Errors is emptied first; true when no error was found.
    static bool ValidateLayout(const FQuarnLayout& Layout, std::vector<FString>& Errors);
    static int32 SeedFromText(const FString& Text);
    static int32 GetGenerationVersion();
    static FString DescribeRoom(const FQuarnRoom& Room);
    static FText GetRoomDisplayName(const FQuarnRoom& Room);
    // The first dungeon actor of the context object's world; null without one.
    static AQuarnDungeon* GetDungeon(UObject* WorldContextObject);
};
