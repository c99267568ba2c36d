#pragma once

// Streaming levels: a level file the world loads and unloads on request. The world
// acts on the requests at the start of its next tick (UWorld::UpdateLevelStreaming).

#include "Core/Rotator.h"
#include "Core/Transform.h"
#include "Core/Vector.h"
#include "Object/SoftObjectPtr.h"
#include "World/World.h"

class ULevelStreaming : public UObject
{
    QUARN_CLASS(ULevelStreaming, UObject)
public:
    // The level file's content path ("/Game/Rooms/L_Hall").
    FString WorldAsset;
    // The name the loaded level goes by: the world asset's folder plus the instance
    // name ("/Game/Rooms/Dungeon_Room3_1").
    FString PackageNameToLoad;
    FTransform LevelTransform;

    void SetShouldBeLoaded(bool bInShouldBeLoaded) { bShouldBeLoaded = bInShouldBeLoaded; }
    void SetShouldBeVisible(bool bInShouldBeVisible) { bShouldBeVisible = bInShouldBeVisible; }
    void SetIsRequestingUnloadAndRemoval(bool bInRequest) { bRequestingUnloadAndRemoval = bInRequest; }
    bool ShouldBeLoaded() const { return bShouldBeLoaded; }
    bool ShouldBeVisible() const { return bShouldBeVisible; }
    bool GetIsRequestingUnloadAndRemoval() const { return bRequestingUnloadAndRemoval; }
    FName GetWorldAssetPackageFName() const { return FName(PackageNameToLoad); }
    const FString& GetWorldAssetPackageName() const { return PackageNameToLoad; }

    ULevel* GetLoadedLevel() const { return LoadedLevel; }
    bool IsLevelLoaded() const { return LoadedLevel != nullptr; }
    // The message of a load that failed (the request is then dropped).
    const FString& GetLoadError() const { return LoadError; }

    UWorld* GetWorld() const override { return OwningWorld; }

private:
    friend class UWorld;
    UWorld* OwningWorld = nullptr;
    ULevel* LoadedLevel = nullptr;
    FString LoadError;
    bool bShouldBeLoaded = false;
    bool bShouldBeVisible = false;
    bool bRequestingUnloadAndRemoval = false;
    bool bLoadFailed = false;
};

class ULevelStreamingDynamic : public ULevelStreaming
{
    QUARN_CLASS(ULevelStreamingDynamic, ULevelStreaming)
public:
    // Asks the world of WorldContextObject to load a level instance at a location and
    // rotation under a name of its own (or "<Level>_LevelInstance_N"). The level loads
    // at the start of the world's next tick. Null (and bOutSuccess false) without a
    // world or with a level path that is not a content path.
    static ULevelStreamingDynamic* LoadLevelInstanceBySoftObjectPtr(UObject* WorldContextObject,
                                                                    const TSoftObjectPtr<UWorld>& Level,
                                                                    const FVector& Location, const FRotator& Rotation,
                                                                    bool& bOutSuccess,
                                                                    const FString& OptionalLevelNameOverride = FString());
    static ULevelStreamingDynamic* LoadLevelInstance(UObject* WorldContextObject, const FString& LevelPath,
                                                     const FVector& Location, const FRotator& Rotation,
                                                     bool& bOutSuccess,
                                                     const FString& OptionalLevelNameOverride = FString());
};
