#pragma once

// Assets and content classes by path, from JSON files under the content root.
//
// "/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine" is the asset in
// <root>/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.json:
//
//     { "Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": { "CellSize": 500 } }
//
// "/QuarnDungeon/Props/BP_Quarn_Door.BP_Quarn_Door_C" is the content class in
// <root>/QuarnDungeon/Props/BP_Quarn_Door.json, a native parent with overridden
// defaults:
//
//     { "ParentClass": "/Script/QuarnDungeon.QuarnDoor", "Properties": { "OpenTime": 1.2 } }
//
// A path is refused unless it has that form: it starts with one "/", its folders and
// names are letters, digits, "_" and "-", the object name repeats the file name (plus
// "_C" for a class); "..", backslashes, drive letters and doubled slashes are refused,
// and a file reached through a link that leaves the root is refused too. A file that
// does not parse, names an unknown or unsuitable class, or holds a property the class
// lacks or a value of the wrong type gives a message and a null result, never a
// half-read asset. The message goes to the caller's OutError when one is given, else
// to the object log (ObjectLog.h). Loaded assets stay in memory (the loader keeps them) until the
// content root changes or someone marks them pending kill.

#include "Core/CoreTypes.h"
#include "Object/Class.h"
#include "Object/Object.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

class UClass;

// The folder the content paths are read from ("Content" by default, relative to the
// working directory). Changing it unloads every asset and forgets every content class
// loaded from the old one (classes stay valid for objects made from them).
void SetContentRoot(const FString& Directory);
FString GetContentRoot();

struct FContentPath
{
    FString PackageName; // "/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine"
    FString ObjectName;  // "DA_Quarn_Theme_Mine", or "BP_Quarn_Door_C" for a class
    FString SubPath;     // after ":", empty for the asset itself
    bool bIsClass = false;

    // "Package.Object" without the sub-path.
    FString GetObjectPath() const { return PackageName + "." + ObjectName; }
    // The file under the content root: "QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.json".
    FString GetRelativeFileName() const { return PackageName.substr(1) + ".json"; }
};

// The path check every load goes through, also for paths read from save files or the
// network. "/Script/..." class paths are not content paths.
bool ParseContentPath(std::string_view Path, FContentPath& Out, FString& OutError);
// "/Script/Module.Name", the form of native class paths.
bool IsNativeClassPath(std::string_view Path);

// Loads (or finds, when loaded) the asset at Path; null with a message when it cannot
// be loaded or is not of Class.
UObject* LoadObject(UClass* Class, const FString& Path, FString* OutError = nullptr);
template <class T>
T* LoadObject(const FString& Path, FString* OutError = nullptr)
{
    return static_cast<T*>(LoadObject(T::StaticClass(), Path, OutError));
}

// The loaded asset at Path, without loading.
UObject* FindLoadedObject(const FString& Path);
template <class T>
T* FindLoadedObject(const FString& Path)
{
    return Cast<T>(FindLoadedObject(Path));
}

// A native class ("/Script/...") or a content class (loaded when it is not yet);
// null with a message when there is none or it is not Base or a child of it (Base
// null: any class).
UClass* LoadClass(const UClass* Base, const FString& Path, FString* OutError = nullptr);
template <class T>
UClass* LoadClass(const FString& Path, FString* OutError = nullptr)
{
    return LoadClass(T::StaticClass(), Path, OutError);
}

// A native class or an already-loaded content class, without loading.
UClass* FindClass(const FString& Path);

// Reads and parses the JSON object of a content file that is no asset (a map, a
// level, a localisation table), through the same path and file checks as assets.
// Path is "/Folder/Name.Name"; "/Folder/Name" is taken as the same.
bool LoadContentJson(const FString& Path, nlohmann::json& Out, FString& OutError);
