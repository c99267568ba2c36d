/*
 * Builds display texts and resolves localised ones against a process-wide table. FText::ToString
 * asks FTextLocalization for the entry and falls back to the source string, so a change in the
 * table shows at the next read of a keyed text. Format and ToUpper resolve first and return
 * keyless texts, whose wording no longer follows the table. Lookups share the table's mutex, while
 * writers take it exclusively.
 */
#include "Core/Text.h"

#include <mutex>

namespace
{
FString GroupDigits(uint64 Magnitude, bool bNegative)
{
    const FString Digits = std::to_string(Magnitude);
    FString Out;
    // Room for the digits, at most one comma per three of them, and the sign.
    Out.reserve(Digits.size() + Digits.size() / 3 + 1);
    if (bNegative)
    {
        Out.push_back('-');
    }
    for (std::size_t I = 0; I < Digits.size(); ++I)
    {
        // A comma goes where the number of digits still to come is a multiple of three; I > 0
        // keeps it off the front. For 1234567 that is at index 1 (6 left) and index 4 (3 left),
        // giving 1,234,567.
        if (I > 0 && (Digits.size() - I) % 3 == 0)
        {
            Out.push_back(',');
        }
        Out.push_back(Digits[I]);
    }
    return Out;
}
} // namespace

const FText& FText::GetEmpty()
{
    static const FText Empty;
    return Empty;
}

FText FText::FromString(FString String)
{
    FText Text;
    Text.Source_ = std::move(String);
    return Text;
}

FText FText::AsCultureInvariant(FString String)
{
    return FromString(std::move(String));
}

FText FText::Localized(FString Namespace, FString Key, FString Source)
{
    FText Text;
    // The namespace is dropped along with an empty key, because a non-empty Key_ is what marks a
    // text as localised.
    if (!Key.empty())
    {
        Text.Namespace_ = std::move(Namespace);
        Text.Key_ = std::move(Key);
    }
    Text.Source_ = std::move(Source);
    return Text;
}

FText FText::AsNumber(int64 Value)
{
    // The magnitude in unsigned arithmetic, so the lowest value has one too.
    const uint64 Magnitude = Value < 0 ? 0ull - static_cast<uint64>(Value) : static_cast<uint64>(Value);
    return FromString(GroupDigits(Magnitude, Value < 0));
}

FText FText::AsNumber(uint64 Value)
{
    return FromString(GroupDigits(Value, false));
}

FString FText::FArgument::ToString() const
{
    // Text arguments are resolved at this moment, so a formatted result keeps the wording they had
    // when Format ran.
    if (const FText* Text = std::get_if<FText>(&Value_))
    {
        return Text->ToString();
    }
    if (const int64* Signed = std::get_if<int64>(&Value_))
    {
        return AsNumber(*Signed).ToString();
    }
    return AsNumber(std::get<uint64>(Value_)).ToString();
}

FText FText::Format(const FText& Pattern, std::initializer_list<FArgument> Arguments)
{
    const FString Source = Pattern.ToString();
    const std::vector<FArgument> Args(Arguments);
    FString Out;
    Out.reserve(Source.size());
    std::size_t I = 0;
    while (I < Source.size())
    {
        if (Source[I] == '{')
        {
            std::size_t J = I + 1;
            // The index saturates instead of overflowing; any huge index has no argument.
            uint64 Index = 0;
            bool bDigits = false;
            while (J < Source.size() && Source[J] >= '0' && Source[J] <= '9')
            {
                // Growth stops once the value passes 1000000000, so it peaks at 10000000009, well
                // inside uint64, while J still steps over the remaining digits.
                Index = Index > 1000000000ull ? Index : Index * 10 + static_cast<uint64>(Source[J] - '0');
                bDigits = true;
                ++J;
            }
            if (bDigits && J < Source.size() && Source[J] == '}' && Index < Args.size())
            {
                // The argument goes straight to the output and is not scanned again, so an
                // argument that itself reads {1} stays literal.
                Out += Args[static_cast<std::size_t>(Index)].ToString();
                I = J + 1;
                continue;
            }
        }
        // Also reached by a brace that opened no usable placeholder. Only that one character is
        // copied, so scanning resumes right after it: {{0} with the argument 7 gives {7.
        Out.push_back(Source[I]);
        ++I;
    }
    return FromString(std::move(Out));
}

FString FText::ToString() const
{
    if (!Key_.empty())
    {
        FString Display;
        if (FTextLocalization::Get().FindText(Namespace_, Key_, Display))
        {
            return Display;
        }
    }
    return Source_;
}

FText FText::ToUpper() const
{
    FString Upper = ToString();
    for (char& C : Upper)
    {
        if (C >= 'a' && C <= 'z')
        {
            C = static_cast<char>(C - 'a' + 'A');
        }
    }
    return FromString(std::move(Upper));
}

FTextLocalization& FTextLocalization::Get()
{
    static FTextLocalization Instance;
    return Instance;
}

void FTextLocalization::AddTexts(std::string_view Namespace, const std::vector<std::pair<FString, FString>>& KeyedTexts)
{
    // One exclusive lock covers the whole batch, so no lookup runs while it is half applied.
    std::unique_lock Lock(Mutex_);
    for (const auto& [Key, Display] : KeyedTexts)
    {
        Entries_.insert_or_assign(FEntryKey(FString(Namespace), Key), Display);
    }
}

void FTextLocalization::AddText(std::string_view Namespace, std::string_view Key, std::string_view DisplayString)
{
    std::unique_lock Lock(Mutex_);
    Entries_.insert_or_assign(FEntryKey(FString(Namespace), FString(Key)), FString(DisplayString));
}

void FTextLocalization::Clear()
{
    std::unique_lock Lock(Mutex_);
    Entries_.clear();
}

bool FTextLocalization::FindText(std::string_view Namespace, std::string_view Key, FString& OutDisplayString) const
{
    std::shared_lock Lock(Mutex_);
    const auto It = Entries_.find(FEntryKey(FString(Namespace), FString(Key)));
    if (It == Entries_.end())
    {
        return false;
    }
    // Copied while the shared lock is held; a reference into the map could be invalidated by a
    // later Clear.
    OutDisplayString = It->second;
    return true;
}
