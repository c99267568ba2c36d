/*
 * Reads the display strings of one namespace from content JSON and hands them to
 * FTextLocalization. The name is checked before it becomes part of a path, then the document's
 * layout, then each value, while the pairs gather in a local list. Every failed check leaves
 * through one helper, which builds the message and returns false.
 */
#include "Object/Localization.h"

#include "Core/Text.h"
#include "Object/Content.h"
#include "Object/ObjectLog.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace
{
bool Fail(const FString& Namespace, const FString& Reason, FString* OutError)
{
    // A rejected name can have any length, so the message quotes at most its first 64 characters.
    const FString Message = "cannot load the texts of namespace \"" + Namespace.substr(0, 64) + "\": " + Reason;
    if (OutError)
    {
        *OutError = Message;
    }
    else
    {
        LogObjectError(Message);
    }
    return false;
}

bool IsNamespaceName(const FString& Namespace)
{
    if (Namespace.empty() || Namespace.size() > 64)
    {
        return false;
    }
    for (const char C : Namespace)
    {
        // Plain ranges keep the test independent of the locale, and refusing "/" and "." keeps the
        // path directly under /Localization/.
        if (!((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_'))
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool LoadTextLocalization(const FString& Namespace, FString* OutError)
{
    if (!IsNamespaceName(Namespace))
    {
        return Fail(Namespace, "not a namespace name", OutError);
    }
    nlohmann::json Document;
    FString Error;
    if (!LoadContentJson("/Localization/" + Namespace, Document, Error))
    {
        return Fail(Namespace, Error, OutError);
    }
    for (auto It = Document.begin(); It != Document.end(); ++It)
    {
        if (It.key() != "Texts")
        {
            return Fail(Namespace, "unexpected entry \"" + It.key() + "\"", OutError);
        }
    }
    const auto Texts = Document.find("Texts");
    if (Texts == Document.end() || !Texts->is_object())
    {
        return Fail(Namespace, "\"Texts\" must be an object of keys and strings", OutError);
    }
    std::vector<std::pair<FString, FString>> Entries;
    for (auto It = Texts->begin(); It != Texts->end(); ++It)
    {
        if (!It->is_string())
        {
            return Fail(Namespace, "the text of key \"" + It.key() + "\" is not a string", OutError);
        }
        Entries.emplace_back(It.key(), It->get<std::string>());
    }
    // An empty "Texts" object also gets here and passes on an empty list.
    FTextLocalization::Get().AddTexts(Namespace, Entries);
    return true;
}
