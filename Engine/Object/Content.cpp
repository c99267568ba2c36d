/*
 * Turns content paths into assets and classes read from JSON files below one root folder.
 * LoadObject and LoadClass go through the same stages: parse the path, look in the cache, read and
 * check the file, create the object or class, then apply its "Properties". Reading properties can
 * lead to further loads, so a new entry is cached before its properties are read and taken out
 * again if they fail, and a shared depth count limits the nesting. The FindLoadedObject and
 * FindClass lookups consult what is already known and read no file. SetContentRoot drops both
 * caches, so it belongs before loading or between content sets.
 */
#include "Object/Content.h"

#include "Core/FileHelper.h"

#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"
#include "Object/WeakObjectPtr.h"
#include "Private/ObjectRegistry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <unordered_map>

using nlohmann::json;

namespace
{
// 16 * 1,048,576 = 16,777,216 bytes, handed to the file reader as its limit.
constexpr std::size_t MaxContentFileBytes = 16u << 20;
constexpr std::size_t MaxPathLength = 512;
// Assets refer to assets and classes; a longer chain than this is a mistake in the
// content (or a file crafted to exhaust the stack).
constexpr int32 MaxLoadDepth = 32;

// Assets are held weakly, so the cache does not keep an unused asset alive. Classes can be plain
// pointers because the class system never frees them.
struct FContentState
{
    // Relative by default, so it is resolved against the working directory at each load.
    FString Root = "Content";
    std::unordered_map<FName, FWeakObjectPtr> Assets; // by "Package.Object"
    std::unordered_map<FName, UClass*> Classes;       // by "Package.Object_C"
    // Loads now in progress, assets and classes counted together.
    int32 Depth = 0;
};

FContentState& State()
{
    static auto* Instance = new FContentState();
    return *Instance;
}

// Leaves out "/", "." and ":", so a name that passes cannot contain one of the path's separators.
// The ranges are plain ASCII and do not depend on the locale.
bool IsNameChar(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '-';
}

bool IsName(std::string_view Text)
{
    if (Text.empty())
    {
        return false;
    }
    for (const char C : Text)
    {
        if (!IsNameChar(C))
        {
            return false;
        }
    }
    return true;
}

// Counts a load for as long as the guard lives, so each early return gives its level back. With a
// limit of 32, the 32nd nested load passes (32 > 32 is false) and the 33rd is refused.
struct FDepthGuard
{
    FDepthGuard() { ++State().Depth; }
    ~FDepthGuard() { --State().Depth; }
    bool TooDeep() const { return State().Depth > MaxLoadDepth; }
};

// The file of a parsed path, checked to lie inside the content root even through
// links.
bool ResolveContentFile(const FContentPath& Path, FString& OutFile, FString& OutError)
{
    namespace fs = std::filesystem;
    std::error_code Error;
    // The root is resolved too, so that both sides of the comparison below are free of links and
    // relative parts. The error_code overloads report failure without throwing.
    const fs::path Root = fs::canonical(fs::path(State().Root), Error);
    if (Error || !fs::is_directory(Root, Error))
    {
        OutError = "the content root " + State().Root + " is not a folder";
        return false;
    }
    const fs::path File = Root / fs::path(Path.GetRelativeFileName());
    const fs::path Real = fs::canonical(File, Error);
    if (Error)
    {
        OutError = "there is no file " + Path.GetRelativeFileName() + " under the content root";
        return false;
    }
    // Compares whole path components, not characters: with the root /data/Content, the file
    // /data/ContentOld/A.json differs at the second folder and is refused. Reaching the end of the
    // root means the file lies beneath it.
    const auto [RootEnd, RealAt] = std::mismatch(Root.begin(), Root.end(), Real.begin(), Real.end());
    if (RootEnd != Root.end())
    {
        OutError = Path.GetRelativeFileName() + " leads outside the content root";
        return false;
    }
    // Hands on the resolved path, so the path that was checked is the one that gets opened.
    OutFile = Real.string();
    return true;
}

// The steps run in order and stop at the first failure, which has filled OutError. An entry
// outside Keys is an error, so a misspelt "Propertys" fails the load instead of being ignored.
// Whether a needed entry is present is left to the caller.
bool ReadContentJson(const FContentPath& Path, std::initializer_list<const char*> Keys, json& Out, FString& OutError)
{
    FString File;
    FString Text;
    if (!ResolveContentFile(Path, File, OutError) || !FFileHelper::LoadFileToString(Text, File, MaxContentFileBytes, OutError) ||
        !ParseJsonText(Text, Out, OutError))
    {
        return false;
    }
    if (!Out.is_object())
    {
        OutError = "the file must hold a JSON object";
        return false;
    }
    for (auto It = Out.begin(); It != Out.end(); ++It)
    {
        bool bKnown = false;
        for (const char* Key : Keys)
        {
            bKnown = bKnown || It.key() == Key;
        }
        if (!bKnown)
        {
            OutError = "unexpected entry \"" + It.key() + "\"";
            return false;
        }
    }
    return true;
}

// Returns a reference into Document, or to a static empty object when there is no such entry, so
// Document must outlive the result.
const json& PropertiesOf(const json& Document)
{
    static const json Empty = json::object();
    const auto It = Document.find("Properties");
    return It != Document.end() ? *It : Empty;
}

// The message goes to the caller when it asks for it, else to the object log.
void Report(const FString& Path, const FString& Reason, FString* OutError)
{
    const FString Message = "cannot load " + Path + ": " + Reason;
    if (OutError)
    {
        *OutError = Message;
    }
    else
    {
        LogObjectError(Message);
    }
}

// Class must not be null; LoadObject puts UObject in its place. The checks that need no file come
// first, and nothing is constructed until the path, the file and the class have passed, so the
// earlier failures have nothing to undo.
UObject* LoadAsset(UClass* Class, const FString& Path, FString& OutError)
{
    if (Path.empty() || FName(Path).IsNone())
    {
        OutError = "no path given";
        return nullptr;
    }
    if (IsNativeClassPath(Path))
    {
        OutError = "a /Script path names a class, not an asset";
        return nullptr;
    }
    FContentPath Parsed;
    if (!ParseContentPath(Path, Parsed, OutError))
    {
        return nullptr;
    }
    if (Parsed.bIsClass)
    {
        OutError = "the path names a class: load it as a class";
        return nullptr;
    }
    if (!Parsed.SubPath.empty())
    {
        OutError = "objects inside assets are not loaded by path";
        return nullptr;
    }

    FContentState& Content = State();
    const FName Key(Parsed.GetObjectPath());
    // A live entry is returned as it is, even while its own properties are still being read; that
    // is how circular references end. A live asset of the wrong class is an error and stays
    // cached, while an entry whose object is gone is dropped and the file read again.
    if (const auto It = Content.Assets.find(Key); It != Content.Assets.end())
    {
        if (UObject* Object = It->second.Get())
        {
            if (!Object->IsA(Class))
            {
                OutError = "the asset is a " + Object->GetClass()->GetName() + ", not a " + Class->GetName();
                return nullptr;
            }
            return Object;
        }
        Content.Assets.erase(It);
    }

    // Taken after the cache lookup, so references to assets already loaded use up no depth.
    const FDepthGuard Guard;
    if (Guard.TooDeep())
    {
        OutError = "asset references nest deeper than " + std::to_string(MaxLoadDepth) + " levels";
        return nullptr;
    }
    json Document;
    // "ParentClass" is let through here so that the check below can point the caller to the "_C"
    // path.
    if (!ReadContentJson(Parsed, {"Class", "Properties", "ParentClass"}, Document, OutError))
    {
        return nullptr;
    }
    if (Document.contains("ParentClass"))
    {
        OutError = "the file holds a class: load " + Parsed.GetObjectPath() + "_C as a class";
        return nullptr;
    }
    const auto ClassEntry = Document.find("Class");
    if (ClassEntry == Document.end() || !ClassEntry->is_string())
    {
        OutError = "the file names no \"Class\"";
        return nullptr;
    }
    FString ClassError;
    // Passing an error string keeps LoadClass from logging. Its text already starts with "cannot
    // load" and the class path, so the final message reads as a chain from asset to class to
    // reason.
    UClass* AssetClass = LoadClass(nullptr, ClassEntry->get<std::string>(), &ClassError);
    if (!AssetClass)
    {
        OutError = ClassError;
        return nullptr;
    }
    if (AssetClass->IsAbstract() || AssetClass->IsInterface())
    {
        OutError = "the class " + AssetClass->GetPathName() + " is abstract";
        return nullptr;
    }
    // Repeats the cache branch's type test on the class alone, before an object exists.
    if (!AssetClass->IsChildOf(Class))
    {
        OutError = "the asset is a " + AssetClass->GetName() + ", not a " + Class->GetName();
        return nullptr;
    }

    UObject* Object = ObjectDetail::ConstructObject(AssetClass, nullptr, FName(Parsed.ObjectName), RF_NoFlags,
                                                    FName(Parsed.PackageName), nullptr);
    // Known before its properties are read, so that references back to it resolve.
    Content.Assets[Key] = FWeakObjectPtr(Object);
    FJsonReadContext Context;
    // On failure the key goes first, so a later request reads the file afresh instead of finding
    // the dead object.
    if (!ReadObjectPropertiesFromJson(Object, PropertiesOf(Document), Context))
    {
        Content.Assets.erase(Key);
        Object->MarkPendingKill();
        OutError = Context.GetErrorText();
        return nullptr;
    }
    // Runs after this asset's own properties are in. In a cycle where A refers to B and B back to
    // A, B's PostLoad runs while A is still being read, so PostLoad must not count on referenced
    // assets being complete.
    Object->PostLoad();
    return Object;
}

// Follows the same stages as LoadAsset, but the cached result is permanent until SetContentRoot
// clears the table.
UClass* LoadContentClass(const FString& Path, FString& OutError)
{
    FContentPath Parsed;
    if (!ParseContentPath(Path, Parsed, OutError))
    {
        return nullptr;
    }
    if (!Parsed.bIsClass || !Parsed.SubPath.empty())
    {
        OutError = "not a class path (content class paths end in \"_C\", native ones start with /Script/)";
        return nullptr;
    }
    FContentState& Content = State();
    const FName Key(Parsed.GetObjectPath());
    if (const auto It = Content.Classes.find(Key); It != Content.Classes.end())
    {
        return It->second;
    }

    const FDepthGuard Guard;
    if (Guard.TooDeep())
    {
        OutError = "class references nest deeper than " + std::to_string(MaxLoadDepth) + " levels";
        return nullptr;
    }
    json Document;
    if (!ReadContentJson(Parsed, {"Class", "Properties", "ParentClass"}, Document, OutError))
    {
        return nullptr;
    }
    if (Document.contains("Class"))
    {
        OutError = "the file holds an asset, not a class";
        return nullptr;
    }
    const auto ParentEntry = Document.find("ParentClass");
    if (ParentEntry == Document.end() || !ParentEntry->is_string())
    {
        OutError = "the file names no \"ParentClass\"";
        return nullptr;
    }
    const FString ParentPath = ParentEntry->get<std::string>();
    // Parents must be native, so content classes do not derive from each other. CreateContentClass
    // relies on this: it copies the parent's finished property lists, and GetNativeClass finds
    // that parent one step up.
    if (!IsNativeClassPath(ParentPath))
    {
        OutError = "the parent class " + ParentPath + " is not a native class (/Script/Module.Name)";
        return nullptr;
    }
    UClass* Parent = FindNativeClass(ParentPath);
    if (!Parent || Parent->IsInterface())
    {
        OutError = "unknown parent class " + ParentPath;
        return nullptr;
    }

    // The object name keeps its suffix, so the file BP_Quarn_Door gives a class named
    // "BP_Quarn_Door_C".
    const FString ClassName = Parsed.ObjectName;
    UClass* Class = FClassFactory::CreateContentClass(ClassName, Parsed.GetObjectPath(), Parent, PropertiesOf(Document));
    // Entered before the default object is made, so that overrides naming this same class get this
    // pointer rather than starting the load again.
    Content.Classes[Key] = Class;
    FJsonReadContext Context;
    if (!FClassFactory::MakeContentDefaultObject(Class, Context))
    {
        // Forgets the class but does not free it; a later load of the path creates a new UClass.
        Content.Classes.erase(Key);
        OutError = Context.GetErrorText();
        return nullptr;
    }
    return Class;
}
} // namespace

// Live assets of the old root are marked for destruction. Classes are only forgotten, since
// objects may still point to them, and loading the same path afterwards makes a separate UClass.
// The new folder is not checked until the next load.
void SetContentRoot(const FString& Directory)
{
    FContentState& Content = State();
    for (auto& [Path, Asset] : Content.Assets)
    {
        if (UObject* Object = Asset.Get())
        {
            Object->MarkPendingKill();
        }
    }
    Content.Assets.clear();
    Content.Classes.clear();
    Content.Root = Directory;
}

FString GetContentRoot()
{
    return State().Root;
}

// Tests the form alone, not whether the class is registered. "/Script/QuarnDungeon.QuarnTheme"
// splits into "QuarnDungeon" and "QuarnTheme"; a second dot would land in the last part, which
// IsName refuses.
bool IsNativeClassPath(std::string_view Path)
{
    constexpr std::string_view Prefix = "/Script/";
    if (Path.size() > MaxPathLength || Path.substr(0, Prefix.size()) != Prefix)
    {
        return false;
    }
    const std::string_view Rest = Path.substr(Prefix.size());
    const std::size_t Dot = Rest.find('.');
    return Dot != std::string_view::npos && IsName(Rest.substr(0, Dot)) && IsName(Rest.substr(Dot + 1));
}

// Splits "/Folder/Name.Name:Sub" into package, object and sub-object, and accepts nothing outside
// that form. Out is reset at the start, and on failure it may hold a SubPath but no package or
// object name, so it is to be used only after success.
bool ParseContentPath(std::string_view Path, FContentPath& Out, FString& OutError)
{
    Out = FContentPath();
    if (Path.empty())
    {
        OutError = "the path is empty";
        return false;
    }
    // Messages quote at most 80 characters, so an overlong path does not flood them.
    const FString Quoted = "\"" + FString(Path.substr(0, 80)) + (Path.size() > 80 ? "...\"" : "\"");
    if (Path.size() > MaxPathLength)
    {
        OutError = Quoted + " is longer than " + std::to_string(MaxPathLength) + " characters";
        return false;
    }
    if (Path.find('\\') != std::string_view::npos)
    {
        OutError = Quoted + ": backslashes are not allowed in content paths";
        return false;
    }
    if (Path.find("..") != std::string_view::npos)
    {
        OutError = Quoted + ": \"..\" is not allowed in content paths";
        return false;
    }
    if (Path[0] != '/' || (Path.size() > 1 && Path[1] == '/'))
    {
        OutError = Quoted + " is not a content path: it must start with a single \"/\" "
                            "(file system paths are not accepted)";
        return false;
    }

    std::string_view Main = Path;
    const std::size_t Colon = Path.find(':');
    if (Colon != std::string_view::npos)
    {
        Main = Path.substr(0, Colon);
        const std::string_view Sub = Path.substr(Colon + 1);
        // Dots may separate nested names but not begin or end the text; doubled dots were already
        // refused by the ".." test.
        if (Sub.empty() || Sub.find(':') != std::string_view::npos || Sub.front() == '.' || Sub.back() == '.')
        {
            OutError = Quoted + ": bad sub-object path after \":\"";
            return false;
        }
        for (const char C : Sub)
        {
            if (!IsNameChar(C) && C != '.')
            {
                OutError = Quoted + ": bad sub-object path after \":\"";
                return false;
            }
        }
        Out.SubPath = FString(Sub);
    }

    // A slash is always found, because the path starts with one and the colon can only come later.
    // The dot is sought after the last slash; a dot in a folder name is caught by the segment
    // check below.
    const std::size_t LastSlash = Main.rfind('/');
    const std::size_t Dot = Main.find('.', LastSlash);
    if (Dot == std::string_view::npos || Main.find('.', Dot + 1) != std::string_view::npos)
    {
        OutError = Quoted + " has no object name (the form is /Folder/Name.Name)";
        return false;
    }
    const std::string_view Package = Main.substr(0, Dot);
    const std::string_view Object = Main.substr(Dot + 1);

    // Starts past the leading slash. For "/Folder/Name" (12 characters) the segments begin at 1
    // and 8, and Start = 13 ends the loop. The <= matters for a package ending in a slash, such as
    // "/" from "/.Name": Start equals the size, the segment is empty and IsName refuses it.
    std::size_t Start = 1;
    std::string_view ShortName;
    while (Start <= Package.size())
    {
        const std::size_t End = std::min(Package.find('/', Start), Package.size());
        const std::string_view Segment = Package.substr(Start, End - Start);
        if (!IsName(Segment))
        {
            OutError = Quoted + ": folder and file names may hold only letters, digits, \"_\" and \"-\"";
            return false;
        }
        ShortName = Segment;
        Start = End + 1;
    }
    if (Package.substr(0, 8) == "/Script/" || Package == "/Script")
    {
        OutError = Quoted + ": /Script paths name native classes, not content";
        return false;
    }
    if (!IsName(Object))
    {
        OutError = Quoted + ": the object name may hold only letters, digits, \"_\" and \"-\"";
        return false;
    }
    // The plain match is tried first, so a file named Door_C holds the asset "Door_C", and a class
    // in that file would be "Door_C_C".
    if (Object == ShortName)
    {
        Out.bIsClass = false;
    }
    else if (Object.size() == ShortName.size() + 2 && Object.substr(0, ShortName.size()) == ShortName &&
             Object.substr(ShortName.size()) == "_C")
    {
        Out.bIsClass = true;
    }
    else
    {
        OutError = Quoted + ": the object name must repeat the file name (" + FString(ShortName) + ", or " +
                   FString(ShortName) + "_C for a class)";
        return false;
    }
    Out.PackageName = FString(Package);
    Out.ObjectName = FString(Object);
    return true;
}

// The one place where an asset failure is reported; LoadAsset just returns the reason.
UObject* LoadObject(UClass* Class, const FString& Path, FString* OutError)
{
    FString Error;
    UObject* Object = LoadAsset(Class ? Class : UObject::StaticClass(), Path, Error);
    if (!Object)
    {
        Report(Path, Error, OutError);
    }
    return Object;
}

// Gives null alike for a malformed path, an asset not loaded and one since destroyed, and logs
// nothing itself. An asset whose properties are still being read is found.
UObject* FindLoadedObject(const FString& Path)
{
    FContentPath Parsed;
    FString Error;
    if (!ParseContentPath(Path, Parsed, Error) || Parsed.bIsClass || !Parsed.SubPath.empty())
    {
        return nullptr;
    }
    const auto It = State().Assets.find(FName(Parsed.GetObjectPath()));
    return It != State().Assets.end() ? It->second.Get() : nullptr;
}

// A null Base accepts whatever class the path names. The base test comes after loading, so a
// content class that fails it stays cached and can still be loaded with a fitting base.
UClass* LoadClass(const UClass* Base, const FString& Path, FString* OutError)
{
    FString Error;
    UClass* Class = nullptr;
    if (IsNativeClassPath(Path))
    {
        Class = FindNativeClass(Path);
        if (!Class)
        {
            Error = "no native class " + Path;
        }
    }
    else
    {
        Class = LoadContentClass(Path, Error);
    }
    if (Class && Base && !Class->IsChildOf(Base))
    {
        Error = "the class " + Class->GetPathName() + " is not a " + Base->GetName();
        Class = nullptr;
    }
    if (!Class)
    {
        Report(Path, Error, OutError);
    }
    return Class;
}

// Native classes come from the registry and content classes from the cache, so null for a content
// path may just mean that it has not been loaded yet.
UClass* FindClass(const FString& Path)
{
    if (IsNativeClassPath(Path))
    {
        return FindNativeClass(Path);
    }
    FContentPath Parsed;
    FString Error;
    if (!ParseContentPath(Path, Parsed, Error) || !Parsed.bIsClass || !Parsed.SubPath.empty())
    {
        return nullptr;
    }
    const auto It = State().Classes.find(FName(Parsed.GetObjectPath()));
    return It != State().Classes.end() ? It->second : nullptr;
}

// Reads the document without creating an object, checking its entries or caching it, so each call
// goes back to the file. When the content is not an object, Out already holds the parsed value
// although the call returns false.
bool LoadContentJson(const FString& Path, json& Out, FString& OutError)
{
    FString Full = Path;
    const std::size_t Slash = Path.find_last_of('/');
    // Allows the short form: "/Folder/Name" has no dot after its last slash and becomes
    // "/Folder/Name.Name" for the parser. With a dot or a colon present, the path is taken as
    // written.
    if (Slash != FString::npos && Path.find('.', Slash) == FString::npos && Path.find(':') == FString::npos)
    {
        Full = Path + "." + Path.substr(Slash + 1);
    }
    FContentPath Parsed;
    if (IsNativeClassPath(Full) || !ParseContentPath(Full, Parsed, OutError))
    {
        // A /Script path stops the condition above before the parser can give a reason, so one is
        // supplied here.
        if (OutError.empty())
        {
            OutError = "\"" + Path + "\" is not a content path";
        }
        return false;
    }
    if (Parsed.bIsClass || !Parsed.SubPath.empty())
    {
        OutError = "\"" + Path + "\" does not name a content file";
        return false;
    }
    FString File;
    FString Text;
    if (!ResolveContentFile(Parsed, File, OutError) ||
        !FFileHelper::LoadFileToString(Text, File, MaxContentFileBytes, OutError) || !ParseJsonText(Text, Out, OutError))
    {
        return false;
    }
    if (!Out.is_object())
    {
        OutError = "the file must hold a JSON object";
        return false;
    }
    return true;
}
