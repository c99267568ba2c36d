/*
 * Turns a level's JSON file into actors of a level, or fails with a message and takes back the
 * actors it had made. LoadInto checks the top-level entries, resolves the game mode class, then
 * goes over the actors in passes: construct, read properties, set roles, initialize, and begin
 * play if the world already has. The list of placed actors carries each actor, its JSON entry and
 * its transform from pass to pass, and the name map lets properties refer to actors anywhere in
 * the file. Errors can only end the load before the third pass, so an abandoned actor has never
 * been initialized.
 */
#include "World/MapLoader.h"

#include "Object/Content.h"
#include "Object/PropertyJson.h"
#include "World/World.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

using nlohmann::json;

namespace
{
// "Room_3-b" passes; "Room 3" and "a/b" do not. Keeping "/" out matters to pass 2, where a leading
// "/" marks an asset path. Text that FName takes as none is refused because LoadInto reads a none
// name as "no name given".
bool IsActorName(const FString& Name)
{
    if (Name.empty() || Name.size() > 128 || FName(Name).IsNone())
    {
        return false;
    }
    for (const char C : Name)
    {
        if (!((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '-'))
        {
            return false;
        }
    }
    return true;
}

// Named strings rather than literals at the calls: a literal would become a temporary FString that
// dies with the call, while the context is still asked for its error text afterwards.
const FString LocationKey = "Location";
const FString RotationKey = "Rotation";
const FString ScaleKey = "Scale";

// Key outlives the context: the context keeps a pointer to it.
template <class T>
bool ReadOptional(const json& Entry, const FString& Key, T& Out, FJsonReadContext& Context)
{
    // A missing key leaves Out at the caller's default and counts as success.
    const auto It = Entry.find(Key);
    if (It == Entry.end())
    {
        return true;
    }
    Context.PushField(Key);
    const bool bOk = ReadValueFromJson(Out, *It, Context);
    Context.PopPath();
    return bOk;
}

// Entry points into the parsed document, which LoadInto keeps alive and unchanged until it
// returns. Transform already includes the level's own transform.
struct FPlacedActor
{
    AActor* Actor = nullptr;
    const json* Entry = nullptr;
    FTransform Transform;
};
} // namespace

bool FMapLoader::LoadInto(UWorld& World, ULevel& Level, const FString& Path, const FTransform& LevelTransform,
                          UClass** OutGameModeClass, FString& OutError)
{
    const FString Prefix = "cannot load the level " + Path.substr(0, 200) + ": ";
    json Document;
    FString Error;
    if (!LoadContentJson(Path, Document, Error))
    {
        OutError = Prefix + Error;
        return false;
    }
    for (auto It = Document.begin(); It != Document.end(); ++It)
    {
        if (It.key() != "Actors" && It.key() != "GameMode")
        {
            OutError = Prefix + "unexpected entry \"" + It.key() + "\"";
            return false;
        }
    }
    // With a null OutGameModeClass the entry is accepted but neither checked nor loaded. The class
    // is written before the actors are read, so a caller should use it only when the load
    // succeeds.
    if (OutGameModeClass)
    {
        *OutGameModeClass = nullptr;
        // An explicit null means the same as no entry: the class stays null and the load goes on.
        if (const auto Mode = Document.find("GameMode"); Mode != Document.end() && !Mode->is_null())
        {
            if (!Mode->is_string())
            {
                OutError = Prefix + "\"GameMode\" must be a class path";
                return false;
            }
            UClass* ModeClass = LoadClass(AActor::StaticClass(), Mode->get<std::string>(), &Error);
            if (!ModeClass)
            {
                OutError = Prefix + "GameMode: " + Error;
                return false;
            }
            *OutGameModeClass = ModeClass;
        }
    }
    const auto ActorsIt = Document.find("Actors");
    // A file without actors is a valid, empty level.
    if (ActorsIt == Document.end())
    {
        return true;
    }
    if (!ActorsIt->is_array())
    {
        OutError = Prefix + "\"Actors\" must be an array";
        return false;
    }
    // Checked before anything is constructed, so refusing needs no undoing.
    if (ActorsIt->size() > static_cast<std::size_t>(MaxActors))
    {
        OutError = Prefix + "more than " + std::to_string(MaxActors) + " actors";
        return false;
    }

    std::vector<FPlacedActor> Placed;
    std::unordered_map<FName, AActor*> ByName;
    // Undoes pass 1 for the actors made so far. All of them are marked before the world's lists
    // are compacted, once for the whole batch. It returns false so that a failing step can set
    // OutError and leave in one statement.
    const auto Abandon = [&]()
    {
        for (FPlacedActor& Entry : Placed)
        {
            Entry.Actor->bActorIsBeingDestroyed = true;
            Entry.Actor->UnregisterAllComponents();
            Entry.Actor->MarkPendingKill();
        }
        World.CompactActorLists();
        return false;
    };

    // Pass 1: construct every actor, named and placed.
    for (std::size_t Index = 0; Index < ActorsIt->size(); ++Index)
    {
        const json& Entry = (*ActorsIt)[Index];
        // The entry's position, counted from 0, since a name may be missing or malformed at this
        // point. Pass 2 uses the actor's name instead.
        const FString Where = Prefix + "actor " + std::to_string(Index);
        if (!Entry.is_object())
        {
            OutError = Where + ": expected an object";
            return Abandon();
        }
        // Unknown keys fail the load, so a misspelt "Rotaton" is reported instead of leaving the
        // actor unrotated.
        for (auto It = Entry.begin(); It != Entry.end(); ++It)
        {
            const FString& Key = It.key();
            if (Key != "Class" && Key != "Name" && Key != "Location" && Key != "Rotation" && Key != "Scale" &&
                Key != "Properties")
            {
                OutError = Where + ": unexpected entry \"" + Key + "\"";
                return Abandon();
            }
        }
        const auto ClassIt = Entry.find("Class");
        if (ClassIt == Entry.end() || !ClassIt->is_string())
        {
            OutError = Where + ": \"Class\" must be a class path";
            return Abandon();
        }
        UClass* Class = LoadClass(AActor::StaticClass(), ClassIt->get<std::string>(), &Error);
        if (!Class || Class->IsAbstract())
        {
            OutError = Where + ": " + (Class ? Class->GetPathName() + " is abstract" : Error);
            return Abandon();
        }
        FName Name;
        if (const auto NameIt = Entry.find("Name"); NameIt != Entry.end())
        {
            if (!NameIt->is_string() || !IsActorName(NameIt->get<std::string>()))
            {
                OutError = Where + ": \"Name\" must be 1 to 128 letters, digits, \"_\" or \"-\"";
                return Abandon();
            }
            Name = FName(NameIt->get<std::string>());
            // Both lookups are needed: ByName has the actors of this file, generated names
            // included, and the level may already hold actors from elsewhere.
            if (ByName.count(Name) || Level.FindActorByName(Name))
            {
                OutError = Where + ": the name " + Name.ToString() + " is used twice";
                return Abandon();
            }
        }
        FVector Location = FVector::ZeroVector;
        FRotator Rotation = FRotator::ZeroRotator;
        FVector Scale = FVector::OneVector;
        FJsonReadContext Context(Where);
        if (!ReadOptional(Entry, LocationKey, Location, Context) || !ReadOptional(Entry, RotationKey, Rotation, Context) ||
            !ReadOptional(Entry, ScaleKey, Scale, Context))
        {
            OutError = Context.GetErrorText();
            return Abandon();
        }
        if (Name.IsNone())
        {
            Name = World.MakeUniqueActorName(&Level, Class);
        }
        AActor* Actor = static_cast<AActor*>(StaticConstructObject(Class, &Level, Name, RF_NoFlags));
        World.AddActorToLists(Actor, &Level);
        // The entry's transform is relative to the level. With a level placed at X = 1000,
        // unrotated and unscaled, an actor at X = 100 ends up at X = 1100. It is only recorded
        // here and applied in pass 3.
        const FTransform Transform = FTransform(Rotation, Location, Scale) * LevelTransform;
        Placed.push_back({Actor, &Entry, Transform});
        ByName.emplace(Name, Actor);
    }

    // Pass 2: the fields, with actor references by name.
    for (std::size_t Index = 0; Index < Placed.size(); ++Index)
    {
        const auto PropertiesIt = Placed[Index].Entry->find("Properties");
        if (PropertiesIt == Placed[Index].Entry->end())
        {
            continue;
        }
        FJsonReadContext Context(Prefix + "actor " + Placed[Index].Actor->GetName());
        // Actor names are tried first, then asset paths. A name written in the file cannot contain
        // "/", so it never hides a path. ByName is complete by now, which is what lets a reference
        // point forward.
        Context.ResolveObject = [&ByName](const json& Value, UClass& Class, FString& OutResolveError) -> UObject*
        {
            if (!Value.is_string())
            {
                OutResolveError = "expected an actor name or an asset path";
                return nullptr;
            }
            const FString Text = Value.get<std::string>();
            if (const auto Found = ByName.find(FName(Text)); Found != ByName.end())
            {
                return Found->second;
            }
            // The empty test must come first: front() on an empty string is undefined.
            if (Text.empty() || Text.front() != '/')
            {
                OutResolveError = "no actor named " + Text.substr(0, 128) + " in the level";
                return nullptr;
            }
            return LoadObject(&Class, Text, &OutResolveError);
        };
        if (!ReadObjectPropertiesFromJson(Placed[Index].Actor, *PropertiesIt, Context))
        {
            OutError = Context.GetErrorText();
            return Abandon();
        }
    }

    // Pass 3: roles, then the actors' start in file order.
    for (FPlacedActor& Entry : Placed)
    {
        // Roles wait until the properties are read, as those may change bReplicates, and every
        // actor has its roles before the first one is initialized. On a client a replicated actor
        // is a proxy of the server's; one that does not replicate has local authority there too.
        AActor* Actor = Entry.Actor;
        Actor->bNetStartup = true;
        if (World.GetNetMode() == NM_Client && Actor->bReplicates)
        {
            Actor->SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
        }
        else
        {
            Actor->SetRoles(ROLE_Authority, Actor->bReplicates ? ROLE_SimulatedProxy : ROLE_None);
        }
    }
    for (FPlacedActor& Entry : Placed)
    {
        // Tested right before each call, because initializing one actor may destroy another
        // further down the list.
        if (!Entry.Actor->IsPendingKillPending())
        {
            Entry.Actor->InitializeSpawned(Entry.Transform);
        }
    }
    // Play begins only after the whole file is initialized, so an actor's BeginPlay can rely on
    // the others. In a world that has not begun play, nothing is dispatched here.
    if (World.HasBegunPlay())
    {
        for (FPlacedActor& Entry : Placed)
        {
            if (!Entry.Actor->IsPendingKillPending())
            {
                Entry.Actor->DispatchBeginPlay();
            }
        }
    }
    return true;
}
