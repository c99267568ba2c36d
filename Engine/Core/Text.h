#pragma once

#include "Core/CoreTypes.h"

#include <concepts>
#include <initializer_list>
#include <map>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Text shown to the player. A localised text is a namespace, a key and its source
// string; its display string is looked up in the localisation table every time it is
// read, and is the source string while the table has no entry. Other texts (plain,
// culture-invariant, numbers, formatted results) carry their display string directly.
// The engine has one culture, English: numbers group their digits with ",".
// Texts are values and may be made and read on any thread.
class FText
{
public:
    FText() = default;

    static const FText& GetEmpty();

    // A plain text that is never looked up.
    static FText FromString(FString String);
    // A name or number that must read the same in every culture (also plain).
    static FText AsCultureInvariant(FString String);
    // A localised literal. An empty key makes a plain text of the source.
    static FText Localized(FString Namespace, FString Key, FString Source);
    // A whole number in the culture's default format: "1,234,567", "-5".
    static FText AsNumber(int64 Value);
    static FText AsNumber(uint64 Value);

    class FArgument;
    // Replaces "{0}", "{1}", ... in the pattern's display string with the arguments'
    // texts. A placeholder without a matching argument, one that is not a plain decimal
    // index, and an unmatched brace stay as written. The result is a plain text.
    static FText Format(const FText& Pattern, std::initializer_list<FArgument> Arguments);
    template <class... TArgs>
    static FText Format(const FText& Pattern, TArgs&&... Arguments);

    FString ToString() const;
    bool IsEmpty() const { return ToString().empty(); }
    // The display strings are equal.
    bool EqualTo(const FText& Other) const { return ToString() == Other.ToString(); }

    // A plain text of the display string with ASCII letters raised (other bytes,
    // UTF-8 sequences included, unchanged).
    FText ToUpper() const;

    bool IsLocalized() const { return !Key_.empty(); }
    // For localised texts; empty for the others.
    const FString& GetNamespace() const { return Namespace_; }
    const FString& GetKey() const { return Key_; }
    // The source string of a localised text, the display string of any other.
    const FString& GetSourceString() const { return Source_; }

private:
    FString Namespace_;
    FString Key_;
    FString Source_;
};

// One argument of FText::Format: a text or a whole number (formatted as AsNumber).
class FText::FArgument
{
public:
    FArgument(const FText& Text) : Value_(Text) {}
    template <std::signed_integral T>
        requires(!std::same_as<T, bool>)
    FArgument(T Number) : Value_(static_cast<int64>(Number))
    {
    }
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    FArgument(T Number) : Value_(static_cast<uint64>(Number))
    {
    }

    FString ToString() const;

private:
    std::variant<FText, int64, uint64> Value_;
};

template <class... TArgs>
FText FText::Format(const FText& Pattern, TArgs&&... Arguments)
{
    return Format(Pattern, {FArgument(std::forward<TArgs>(Arguments))...});
}

// A localised literal: namespace, key, source string.
#define NSLOCTEXT(Namespace, Key, Source) FText::Localized(Namespace, Key, Source)

// The display strings of localised texts by namespace and key (case-sensitive).
// Thread-safe. Content code parses the localisation files and hands their entries in;
// a later entry for a key replaces an earlier one.
class FTextLocalization
{
public:
    static FTextLocalization& Get();

    void AddTexts(std::string_view Namespace, const std::vector<std::pair<FString, FString>>& KeyedTexts);
    void AddText(std::string_view Namespace, std::string_view Key, std::string_view DisplayString);
    // Forgets every entry (tests, and reloading the content).
    void Clear();
    bool FindText(std::string_view Namespace, std::string_view Key, FString& OutDisplayString) const;

private:
    FTextLocalization() = default;

    using FEntryKey = std::pair<FString, FString>;
    mutable std::shared_mutex Mutex_;
    std::map<FEntryKey, FString> Entries_;
};
