/*
 * Turns a level path into a streaming request and queues it with the world. The soft pointer
 * overload only converts its argument to a path; LoadLevelInstance checks the path, picks an
 * instance name, fills in the request and hands it over. The loading itself is left to the world's
 * next tick.
 */
#include "World/LevelStreaming.h"

#include "Object/Content.h"

QUARN_IMPLEMENT_CLASS(ULevelStreaming, "EngineWorld");
QUARN_IMPLEMENT_CLASS(ULevelStreamingDynamic, "EngineWorld");

ULevelStreamingDynamic* ULevelStreamingDynamic::LoadLevelInstanceBySoftObjectPtr(
    UObject* WorldContextObject, const TSoftObjectPtr<UWorld>& Level, const FVector& Location,
    const FRotator& Rotation, bool& bOutSuccess, const FString& OptionalLevelNameOverride)
{
    return LoadLevelInstance(WorldContextObject, Level.ToSoftObjectPath().ToString(), Location, Rotation, bOutSuccess,
                             OptionalLevelNameOverride);
}

ULevelStreamingDynamic* ULevelStreamingDynamic::LoadLevelInstance(UObject* WorldContextObject,
                                                                  const FString& LevelPath, const FVector& Location,
                                                                  const FRotator& Rotation, bool& bOutSuccess,
                                                                  const FString& OptionalLevelNameOverride)
{
    bOutSuccess = false;
    UWorld* World = GetWorldFromContextObject(WorldContextObject);
    FContentPath Parsed;
    FString Error;
    FString Path = LevelPath;
    const std::size_t Slash = Path.find_last_of('/');
    // A path without an object name gets one: "/Game/Rooms/L_Hall" becomes
    // "/Game/Rooms/L_Hall.L_Hall". Only a dot after the last slash counts, so dots in folder names
    // do not matter.
    if (Slash != FString::npos && Path.find('.', Slash) == FString::npos)
    {
        Path += "." + Path.substr(Slash + 1);
    }
    if (!World || !ParseContentPath(Path, Parsed, Error) || Parsed.bIsClass)
    {
        return nullptr;
    }
    static uint32 InstanceCounter = 0;
    const FString Folder = Parsed.PackageName.substr(0, Parsed.PackageName.find_last_of('/'));
    const FString ShortName = Parsed.PackageName.substr(Parsed.PackageName.find_last_of('/') + 1);
    // The counter is shared by all worlds and levels and moves on only when no name is given, so
    // the first unnamed L_Hall becomes "L_Hall_LevelInstance_1".
    const FString InstanceName = OptionalLevelNameOverride.empty()
                                     ? ShortName + "_LevelInstance_" + std::to_string(++InstanceCounter)
                                     : OptionalLevelNameOverride;

    ULevelStreamingDynamic* Streaming = NewObject<ULevelStreamingDynamic>(World, nullptr, FName(InstanceName));
    Streaming->WorldAsset = Parsed.PackageName;
    Streaming->PackageNameToLoad = Folder + "/" + InstanceName;
    Streaming->LevelTransform = FTransform(Rotation, Location);
    Streaming->SetShouldBeLoaded(true);
    Streaming->SetShouldBeVisible(true);
    World->AddStreamingLevel(Streaming);
    // Success means the request was queued, not that the level is loaded; a later failure shows in
    // GetLoadError.
    bOutSuccess = true;
    return Streaming;
}
