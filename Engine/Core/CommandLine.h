#pragma once

#include "Core/CoreTypes.h"

#include <string_view>

// Reading switches and options out of a command-line text.
//
// A word starts at the beginning of the text or after white space (space, tab, CR,
// LF), outside double quotes; a double quote anywhere opens or closes a quoted stretch.
// Switches and options are words that begin with "-" or "/"; names match ignoring
// ASCII case. Names and keys may be given with or without their leading "-" or "/".
struct FParse
{
    // "-Name" or "/Name" as a whole word: followed by white space or the end of the
    // text. "-QuarnAnimCompare" is not the switch "QuarnAnim", nor is "-Name=1".
    static bool HasSwitch(std::string_view CommandLine, std::string_view Name);

    // The value of the first option "-Key=Value"; Key ends with "=" (otherwise nothing
    // is found). A value that starts with a double quote runs to the next double quote
    // (or the end of the text) and may hold white space; any other value ends at white
    // space, "," or ")". "-Key=" alone gives an empty value and true.
    static bool GetValue(std::string_view CommandLine, std::string_view Key, FString& OutValue);

    // The number at the start of the option's value ("1500", "-2.5", "1e3", "750ms").
    // False, with OutValue untouched, when the option is absent or its value does not
    // start with a finite number in range.
    static bool GetFloat(std::string_view CommandLine, std::string_view Key, float& OutValue);
    static bool GetInt(std::string_view CommandLine, std::string_view Key, int32& OutValue);
};

// The engine's command line, set once at start-up and read anywhere (thread-safe).
// The reading helpers apply FParse to it.
class FCommandLine
{
public:
    static void Set(std::string_view CommandLine);
    static FString Get();

    // The program's arguments (without the program name) as one text: arguments are
    // joined by a blank, and one holding white space or nothing is quoted, after its
    // first "=" when it has one ("-ShotPrefix=run 1" becomes -ShotPrefix="run 1").
    static FString BuildFromArguments(int ArgC, const char* const* ArgV);

    static bool HasSwitch(std::string_view Name) { return FParse::HasSwitch(Get(), Name); }
    static bool GetValue(std::string_view Key, FString& OutValue) { return FParse::GetValue(Get(), Key, OutValue); }
    static bool GetFloat(std::string_view Key, float& OutValue) { return FParse::GetFloat(Get(), Key, OutValue); }
    static bool GetInt(std::string_view Key, int32& OutValue) { return FParse::GetInt(Get(), Key, OutValue); }
};
