/*
 * Scans command-line text for marked words and keeps the process-wide copy of that text. Switch
 * and value lookups share one scanner that tracks quotes and hands each candidate word to a
 * callback, which accepts it or lets the scan go on. Number lookups first extract the value as
 * text and then parse it. The stored line sits behind a mutex.
 */
#include "Core/CommandLine.h"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <mutex>

namespace
{
bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

char LowerAscii(char C)
{
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// At must not exceed Text.size(), or the unsigned subtraction wraps. The scanner passes I + 1,
// which is at most the size.
bool StartsWithNoCase(std::string_view Text, std::size_t At, std::string_view Prefix)
{
    if (Text.size() - At < Prefix.size())
    {
        return false;
    }
    for (std::size_t I = 0; I < Prefix.size(); ++I)
    {
        if (LowerAscii(Text[At + I]) != LowerAscii(Prefix[I]))
        {
            return false;
        }
    }
    return true;
}

std::string_view StripMarker(std::string_view Name)
{
    if (!Name.empty() && (Name.front() == '-' || Name.front() == '/'))
    {
        Name.remove_prefix(1);
    }
    return Name;
}

// Calls Visit(position after the "-" or "/") for every word that starts with one, in
// order, until Visit returns true.
template <class TVisit>
bool ForEachMarkedWord(std::string_view Text, TVisit&& Visit)
{
    bool bInQuotes = false;
    for (std::size_t I = 0; I < Text.size(); ++I)
    {
        const char C = Text[I];
        if (C == '"')
        {
            bInQuotes = !bInQuotes;
            continue;
        }
        // A dash directly after a quote is not at a word start, so a wholly quoted "-Name" is not
        // visited.
        const bool bWordStart = !bInQuotes && (I == 0 || IsBlank(Text[I - 1]));
        if (bWordStart && (C == '-' || C == '/') && Visit(I + 1))
        {
            return true;
        }
    }
    return false;
}

struct FCommandLineStore
{
    std::mutex Mutex;
    FString Text;
};

// The local static is built on first use, so code running during static initialisation can already
// call Set or Get.
FCommandLineStore& Store()
{
    static FCommandLineStore Instance;
    return Instance;
}
} // namespace

bool FParse::HasSwitch(std::string_view CommandLine, std::string_view Name)
{
    Name = StripMarker(Name);
    if (Name.empty())
    {
        return false;
    }
    return ForEachMarkedWord(CommandLine,
                             [&](std::size_t At)
                             {
                                 if (!StartsWithNoCase(CommandLine, At, Name))
                                 {
                                     return false;
                                 }
                                 // A false result keeps the scan going, so a longer word such as
                                 // "-NameX" does not hide a later "-Name".
                                 const std::size_t End = At + Name.size();
                                 return End == CommandLine.size() || IsBlank(CommandLine[End]);
                             });
}

bool FParse::GetValue(std::string_view CommandLine, std::string_view Key, FString& OutValue)
{
    Key = StripMarker(Key);
    // A lone "=" has no name to match, so the key needs at least two characters.
    if (Key.size() < 2 || Key.back() != '=')
    {
        return false;
    }
    std::size_t ValueStart = std::string_view::npos;
    ForEachMarkedWord(CommandLine,
                      [&](std::size_t At)
                      {
                          if (!StartsWithNoCase(CommandLine, At, Key))
                          {
                              return false;
                          }
                          ValueStart = At + Key.size();
                          return true;
                      });
    if (ValueStart == std::string_view::npos)
    {
        return false;
    }
    const std::string_view Rest = CommandLine.substr(ValueStart);
    if (!Rest.empty() && Rest.front() == '"')
    {
        const std::size_t Close = Rest.find('"', 1);
        // The opening quote is at 0, so the length is Close - 1: for "run 1" in quotes, Close is 6
        // and five characters are kept. Without a closing quote the whole rest is taken.
        OutValue = FString(Rest.substr(1, Close == std::string_view::npos ? std::string_view::npos : Close - 1));
        return true;
    }
    std::size_t End = 0;
    while (End < Rest.size() && !IsBlank(Rest[End]) && Rest[End] != ',' && Rest[End] != ')')
    {
        ++End;
    }
    OutValue = FString(Rest.substr(0, End));
    return true;
}

namespace
{
// The value of "Key=" read as a number: a leading '+' is allowed, the number is read
// from the start of the value; false (caller keeps its default) when none is there.
template <class TNumber>
bool GetNumber(std::string_view CommandLine, std::string_view Key, TNumber& OutValue)
{
    FString Value;
    if (!FParse::GetValue(CommandLine, Key, Value))
    {
        return false;
    }
    std::string_view Digits = Value;
    // from_chars rejects a leading '+', so it is dropped here. "+-5" keeps its plus and fails
    // instead of reading as -5.
    if (Digits.size() > 1 && Digits[0] == '+' && Digits[1] != '-')
    {
        Digits.remove_prefix(1);
    }
    TNumber Parsed = 0;
    // Parsing stops at the first character that does not fit: "750ms" gives 750, and "1e3" read as
    // an integer gives 1.
    const auto Result = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Parsed);
    if (Result.ec != std::errc())
    {
        return false;
    }
    if constexpr (std::is_floating_point_v<TNumber>)
    {
        // from_chars accepts "inf" and "nan", which must not reach the caller.
        if (!std::isfinite(Parsed))
        {
            return false;
        }
    }
    OutValue = Parsed;
    return true;
}
} // namespace

bool FParse::GetFloat(std::string_view CommandLine, std::string_view Key, float& OutValue)
{
    return GetNumber(CommandLine, Key, OutValue);
}

bool FParse::GetInt(std::string_view CommandLine, std::string_view Key, int32& OutValue)
{
    return GetNumber(CommandLine, Key, OutValue);
}

void FCommandLine::Set(std::string_view CommandLine)
{
    FCommandLineStore& S = Store();
    std::lock_guard Lock(S.Mutex);
    S.Text = FString(CommandLine);
}

FString FCommandLine::Get()
{
    FCommandLineStore& S = Store();
    std::lock_guard Lock(S.Mutex);
    // The copy is made while the lock is still held, so a concurrent Set cannot change it halfway.
    return S.Text;
}

FString FCommandLine::BuildFromArguments(int ArgC, const char* const* ArgV)
{
    FString Out;
    for (int I = 0; I < ArgC; ++I)
    {
        // A null ArgV or entry counts as an empty argument and comes out as a pair of quotes.
        const std::string_view Arg = ArgV && ArgV[I] ? std::string_view(ArgV[I]) : std::string_view();
        if (!Out.empty())
        {
            Out.push_back(' ');
        }
        bool bNeedsQuotes = Arg.empty();
        for (const char C : Arg)
        {
            bNeedsQuotes = bNeedsQuotes || IsBlank(C);
        }
        if (!bNeedsQuotes)
        {
            Out += Arg;
            continue;
        }
        const std::size_t Equals = Arg.find('=');
        // In "-ShotPrefix=run 1" the "=" is at 11, so the quote opens at 12 and GetValue finds a
        // value that starts with one. Without "=" the whole argument is quoted.
        const std::size_t QuoteAt = Equals == std::string_view::npos ? 0 : Equals + 1;
        Out += Arg.substr(0, QuoteAt);
        Out.push_back('"');
        Out += Arg.substr(QuoteAt);
        Out.push_back('"');
    }
    return Out;
}
