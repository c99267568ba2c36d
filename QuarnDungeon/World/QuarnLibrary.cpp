/*
 * Exposes layout generation, validation and room naming as static functions that scripts can call
 * by name. Generation copies the seed and settings into a request, adds prepared templates where
 * the mode needs them, and passes it to the attempt driver. The other functions work on the
 * layout, room or text they are given, apart from the dungeon lookup, which goes through an
 * object's world.
 */
#include "World/QuarnLibrary.h"

#include "Core/Format.h"
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnGenerator.h"
#include "Layout/QuarnHash.h"
#include "Props/QuarnRoomSet.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

QUARN_IMPLEMENT_CLASS(UQuarnLibrary, "QuarnDungeon");

void UQuarnLibrary::RegisterReflection(TClassBuilder<UQuarnLibrary>& B)
{
    B.Abstract();
    // GenerateLayout and ValidateLayout are registered without the pure flag; ValidateLayout also
    // writes to its Errors argument. The names in braces follow the parameter order of each
    // function.
    constexpr uint32 Pure = FUNC_Callable | FUNC_Pure;
    B.StaticFunction("GenerateLayout", &UQuarnLibrary::GenerateLayout, FUNC_Callable, {"Seed", "Settings"});
    B.StaticFunction("ValidateLayout", &UQuarnLibrary::ValidateLayout, FUNC_Callable, {"Layout", "Errors"});
    B.StaticFunction("SeedFromText", &UQuarnLibrary::SeedFromText, Pure, {"Text"});
    B.StaticFunction("GetGenerationVersion", &UQuarnLibrary::GetGenerationVersion, Pure);
    B.StaticFunction("DescribeRoom", &UQuarnLibrary::DescribeRoom, Pure, {"Room"});
    B.StaticFunction("GetRoomDisplayName", &UQuarnLibrary::GetRoomDisplayName, Pure, {"Room"});
    B.StaticFunction("GetDungeon", &UQuarnLibrary::GetDungeon, Pure, {"WorldContextObject"});
}

FQuarnLayout UQuarnLibrary::GenerateLayout(int32 Seed, const FQuarnSettings& Settings)
{
    FQuarnGenRequest Request;
    Request.Seed = Seed;
    Request.Settings = Settings;
    // In any other mode, or without a room set, the request's template list stays as constructed.
    // Messages from the preparation are dropped, so a caller has only the returned layout to judge
    // by.
    if (Settings.Mode == EQuarnMode::RoomTemplates && Settings.RoomSet)
    {
        std::vector<FString> Ignored;
        PrepareRoomSet(Settings.RoomSet, Request.Templates, Ignored);
    }
    return GenerateWithAttempts(Request);
}

bool UQuarnLibrary::ValidateLayout(const FQuarnLayout& Layout, std::vector<FString>& Errors)
{
    Errors.clear();
    return Layout.Validate(Errors);
}

int32 UQuarnLibrary::SeedFromText(const FString& Text)
{
    return HashSeedText(Text);
}

int32 UQuarnLibrary::GetGenerationVersion()
{
    return 1;
}

FString UQuarnLibrary::DescribeRoom(const FQuarnRoom& Room)
{
    // For Min (2, 3) and Max (7, 6) the size reads 5x3 cells. The temporary string behind c_str
    // lives until the full expression ends, which covers the call.
    return Printf("Room %d (%s) floor %d, %dx%d cells, depth %d%s%s", Room.Id, Room.RoomType.ToString().c_str(),
                  Room.Floor, Room.Max.X - Room.Min.X, Room.Max.Y - Room.Min.Y, Room.Depth,
                  Room.bCriticalPath ? ", critical path" : "", Room.bDeadEnd ? ", dead end" : "");
}

FText UQuarnLibrary::GetRoomDisplayName(const FQuarnRoom& Room)
{
    // A special role wins over the room type; only the remaining roles go on to the checks below.
    switch (Room.Role)
    {
    case EQuarnRoomRole::Start: return NSLOCTEXT("Quarn", "Start", "Entrance");
    case EQuarnRoomRole::Boss: return NSLOCTEXT("Quarn", "Boss", "Boss Chamber");
    case EQuarnRoomRole::Treasure: return NSLOCTEXT("Quarn", "Treasure", "Treasure Vault");
    case EQuarnRoomRole::Key: return NSLOCTEXT("Quarn", "Key", "Key Room");
    default: break;
    }
    // Names compare ignoring ASCII case, so "normal" is the plain type too.
    if (!Room.RoomType.IsNone() && Room.RoomType != FName("Normal"))
    {
        // The type name is shown as it stands, without a translation lookup.
        return FText::AsCultureInvariant(Room.RoomType.ToString());
    }
    return Room.bCriticalPath ? NSLOCTEXT("Quarn", "Passage", "Passage Room") : NSLOCTEXT("Quarn", "Side", "Side Room");
}

AQuarnDungeon* UQuarnLibrary::GetDungeon(UObject* WorldContextObject)
{
    const UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
    if (!World)
    {
        return nullptr;
    }
    // The iterator tests false when the world has no such actor, so it must be checked before it
    // is dereferenced.
    TActorIterator<AQuarnDungeon> It(World);
    return It ? *It : nullptr;
}
