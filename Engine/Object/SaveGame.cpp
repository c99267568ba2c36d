/*
 * Turns a save-game object into a JSON document on disk and back again. Saving checks the object
 * and the slot name, writes the filtered properties into a document, makes the folder and then
 * writes the file. Loading works from slot name to file, document layout and class, and creates an
 * object only after those checks pass. Both directions share one property filter and one path
 * builder, so they agree on contents and location. The folder root is process-wide state: changing
 * it between calls changes which slots are found.
 */
#include "Object/SaveGame.h"

#include "Object/Class.h"
#include "Object/Content.h"
#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"

#include "Core/FileHelper.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

using nlohmann::json;

QUARN_IMPLEMENT_CLASS(USaveGame, "Engine");

namespace
{
constexpr std::size_t MaxSaveBytes = 16u << 20;

FString& SavedDir()
{
    // Allocated on first use and never deleted, so the returned reference stays valid even while
    // other statics are being destroyed at exit.
    static auto* Directory = new FString("Saved");
    return *Directory;
}

FString SlotFile(const FString& SlotName)
{
    // The name is joined as it stands, so callers must run IsValidSaveSlotName first. "Slot1"
    // under the default root gives Saved/SaveGames/Slot1.json.
    return (std::filesystem::path(SavedDir()) / "SaveGames" / (SlotName + ".json")).string();
}

// The result is false in every case, so a bool function can report and return in one statement. A
// given OutError replaces logging; bLog matters only without one.
bool Refuse(const FString& Message, FString* OutError, bool bLog)
{
    if (OutError)
    {
        *OutError = Message;
    }
    else if (bLog)
    {
        LogObjectError(Message);
    }
    return false;
}

const FPropertyFilter SaveFilter{CPF_SaveGame, CPF_Transient};
} // namespace

void SetSavedDir(const FString& Directory)
{
    SavedDir() = Directory;
}

FString GetSavedDir()
{
    return SavedDir();
}

bool IsValidSaveSlotName(std::string_view SlotName)
{
    if (SlotName.empty() || SlotName.size() > 64)
    {
        return false;
    }
    for (const char C : SlotName)
    {
        // With no dot, slash or colon allowed, a name cannot leave the save folder: "../x" fails
        // on its first character. Explicit ranges keep the answer independent of the locale.
        const bool bFits =
            (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '-';
        if (!bFits)
        {
            return false;
        }
    }
    return true;
}

USaveGame* CreateSaveGameObject(UClass* SaveGameClass)
{
    if (!SaveGameClass || !SaveGameClass->IsChildOf(USaveGame::StaticClass()) || SaveGameClass->IsAbstract())
    {
        return nullptr;
    }
    return NewObject<USaveGame>(nullptr, SaveGameClass);
}

bool SaveGameToSlot(const USaveGame* SaveGame, const FString& SlotName, int32, FString* OutError)
{
    if (!IsValid(SaveGame))
    {
        return Refuse("cannot save: no save game object", OutError, true);
    }
    if (!IsValidSaveSlotName(SlotName))
    {
        // The echoed name is cut to 80 characters because a refused name can be of any length.
        return Refuse("cannot save: \"" + SlotName.substr(0, 80) +
                          "\" is not a slot name (1 to 64 letters, digits, \"_\" or \"-\")",
                      OutError, true);
    }
    json Document = json::object();
    Document["SaveGameClass"] = SaveGame->GetClass()->GetPathName();
    FJsonWriteContext Context;
    // Indexing with "Properties" adds the key, and the writer fills it in place, giving the
    // two-key layout that LoadGameFromSlot accepts.
    WriteObjectPropertiesToJson(SaveGame, Document["Properties"], Context, SaveFilter);
    FString Error;
    const FString Folder = (std::filesystem::path(SavedDir()) / "SaveGames").string();
    if (!FFileHelper::MakeDirectoryTree(Folder))
    {
        return Refuse("cannot save to slot " + SlotName + ": cannot make the folder " + Folder, OutError, true);
    }
    if (!FFileHelper::SaveStringToFile(DumpJsonText(Document), SlotFile(SlotName), Error))
    {
        return Refuse("cannot save to slot " + SlotName + ": " + Error, OutError, true);
    }
    return true;
}

USaveGame* LoadGameFromSlot(const FString& SlotName, int32, FString* OutError)
{
    if (!IsValidSaveSlotName(SlotName))
    {
        Refuse("cannot load: \"" + SlotName.substr(0, 80) +
                   "\" is not a slot name (1 to 64 letters, digits, \"_\" or \"-\")",
               OutError, true);
        return nullptr;
    }
    const FString File = SlotFile(SlotName);
    std::error_code Missing;
    // The error_code overload returns false instead of throwing when the lookup itself fails.
    if (!std::filesystem::exists(File, Missing))
    {
        // An empty slot is no error.
        Refuse("there is no save in slot " + SlotName, OutError, false);
        return nullptr;
    }
    const FString Failure = "cannot load slot " + SlotName + ": ";
    FString Text;
    FString Error;
    json Document;
    // Parsing runs only after a successful read, so Error holds the message of whichever step
    // failed.
    if (!FFileHelper::LoadFileToString(Text, File, MaxSaveBytes, Error) || !ParseJsonText(Text, Document, Error))
    {
        Refuse(Failure + Error, OutError, true);
        return nullptr;
    }
    // The order matters: the type is known before keys are looked up, and the key is known to
    // exist before it is indexed. A second key must be "Properties", so a class plus some other
    // key is refused.
    if (!Document.is_object() || Document.size() > 2 || !Document.contains("SaveGameClass") ||
        !Document["SaveGameClass"].is_string() || (Document.size() == 2 && !Document.contains("Properties")))
    {
        Refuse(Failure + "the file is not a save game", OutError, true);
        return nullptr;
    }
    UClass* Class = LoadClass(USaveGame::StaticClass(), Document["SaveGameClass"].get<std::string>(), &Error);
    if (!Class || Class->IsAbstract())
    {
        Refuse(Failure + (Class ? "the save game class is abstract" : Error), OutError, true);
        return nullptr;
    }
    USaveGame* SaveGame = NewObject<USaveGame>(nullptr, Class);
    FJsonReadContext Context;
    const auto Properties = Document.find("Properties");
    // A document without "Properties" is accepted and leaves the object as it was constructed.
    if (Properties != Document.end() && !ReadObjectPropertiesFromJson(SaveGame, *Properties, Context, SaveFilter))
    {
        // The caller receives null and could not release this partly filled object, so it is
        // marked here.
        SaveGame->MarkPendingKill();
        Refuse(Failure + Context.GetErrorText(), OutError, true);
        return nullptr;
    }
    return SaveGame;
}
