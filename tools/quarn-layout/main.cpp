// quarn-layout: generates one layout from the command line and prints it.

#include "AsciiMap.h"
#include "LayoutJson.h"

#include "Core/Format.h"
#include "Layout/QuarnGenerator.h"
#include "Layout/QuarnHash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr const char* Usage =
    "usage: quarn-layout [--seed N | --seed-text TEXT] [--style Scatter|BSP|Caves] [--floors N]\n"
    "                    [--settings FILE.json] [--format summary|ascii|json]\n";

// Returns the exit code as well as printing, so main can report a problem and stop with a single
// return Fail(...). Errors go to stderr, which leaves stdout for the layout or the requested help.
int Fail(const FString& Message)
{
    std::fprintf(stderr, "quarn-layout: %s\n", Message.c_str());
    return 2;
}

// A whole number in [Min, Max]; the whole text must be the number.
bool ParseInt(const char* Text, long long Min, long long Max, long long& Out)
{
    // strtoll reports overflow through errno but does not clear it on success, so a stale value
    // from an earlier call would reject a good number.
    errno = 0;
    char* End = nullptr;
    const long long Value = std::strtoll(Text, &End, 10);
    // End == Text catches text with no digits, including an empty string, and *End catches
    // trailing characters: "12x" stops at the x. Out is written only on success.
    if (errno != 0 || End == Text || *End != '\0' || Value < Min || Value > Max)
    {
        return false;
    }
    Out = Value;
    return true;
}

bool ReadRegularFile(const char* Path, FString& Text, FString& Error)
{
    struct stat Info;
    // Opening a directory as a stream can succeed on some platforms, and opening a pipe can block,
    // so the file type is checked first. stat follows symbolic links, so a link to a regular file
    // passes.
    if (stat(Path, &Info) != 0 || !S_ISREG(Info.st_mode))
    {
        Error = Printf("%s: not a readable file", Path);
        return false;
    }
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Buffer;
    // Inserting a stream buffer that yields no characters sets failbit, so an empty file also ends
    // here.
    if (!File || !(Buffer << File.rdbuf()))
    {
        Error = Printf("%s: cannot be read", Path);
        return false;
    }
    Text = Buffer.str();
    return true;
}

FString Summary(const FQuarnLayout& L)
{
    return Printf("hash=%d success=%d rooms=%zu doors=%zu stairs=%zu locks=%d attempt=%d\n", L.LayoutHash,
                  L.bSuccess ? 1 : 0, L.Rooms.size(), L.Doors.size(), L.Stairs.size(), L.LockCount, L.Attempt);
}
} // namespace

// Parses the options, then loads the settings file, applies the overrides, generates and prints.
// Exits with 0 after printing help or a layout, and with 2 on bad input.
int main(int Argc, char** Argv)
{
    FQuarnGenRequest Request;
    // These three are only recorded in the loop and applied after it, so option order does not
    // matter. They point into Argv, which outlives them.
    const char* SettingsPath = nullptr;
    const char* Style = nullptr;
    const char* Floors = nullptr;
    FString Format = "summary";
    bool bSeedGiven = false;

    for (int I = 1; I < Argc; ++I)
    {
        const std::string Arg = Argv[I];
        if (Arg == "--help" || Arg == "-h")
        {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Every option except help takes a value, so this test comes before the name is checked.
        // The next argument is taken as it stands, which lets "--seed -5" work.
        if (I + 1 >= Argc)
        {
            std::fputs(Usage, stderr);
            return Fail(Printf("%s needs a value", Arg.c_str()));
        }
        const char* Value = Argv[++I];
        if (Arg == "--seed" || Arg == "--seed-text")
        {
            if (bSeedGiven)
            {
                return Fail("give one of --seed and --seed-text, once");
            }
            bSeedGiven = true;
            // Wider than the seed itself so both spellings fit: 4294967295 and -1 both end up as
            // -1 after the casts below.
            long long Seed = 0;
            if (Arg == "--seed-text")
            {
                Request.Seed = HashSeedText(Value);
            }
            else if (ParseInt(Value, INT32_MIN, UINT32_MAX, Seed))
            {
                // Seeds above 2^31 - 1 are the unsigned spelling of a negative seed.
                Request.Seed = static_cast<int32>(static_cast<uint32>(Seed));
            }
            else
            {
                return Fail(Printf("--seed: \"%s\" is not a whole number from %d to %u", Value, INT32_MIN, UINT32_MAX));
            }
        }
        else if (Arg == "--style")
        {
            // A repeated option replaces the earlier value, unlike the seed options.
            Style = Value;
        }
        else if (Arg == "--floors")
        {
            Floors = Value;
        }
        else if (Arg == "--settings")
        {
            SettingsPath = Value;
        }
        else if (Arg == "--format")
        {
            Format = Value;
            if (Format != "summary" && Format != "ascii" && Format != "json")
            {
                return Fail(Printf("--format: \"%s\" is not summary, ascii or json", Value));
            }
        }
        else
        {
            std::fputs(Usage, stderr);
            return Fail(Printf("unknown option \"%s\"", Arg.c_str()));
        }
    }

    if (SettingsPath)
    {
        FString Text, Error;
        if (!ReadRegularFile(SettingsPath, Text, Error))
        {
            return Fail(Error);
        }
        // Must run before the overrides below, or fields in the file would replace them.
        if (!ParseSettingsJson(Text, Request.Settings, Error))
        {
            return Fail(Printf("%s: %s", SettingsPath, Error.c_str()));
        }
    }
    // Options given on the command line override the settings file.
    if (Style && !ParseEnumName(Style, Request.Settings.Style))
    {
        return Fail(Printf("--style: \"%s\" is not Scatter, BSP or Caves", Style));
    }
    if (Floors)
    {
        long long Count = 0;
        // This range guards the narrowing cast below and applies only to the command-line value.
        if (!ParseInt(Floors, 1, 16, Count))
        {
            return Fail(Printf("--floors: \"%s\" is not a whole number from 1 to 16", Floors));
        }
        Request.Settings.Floors = static_cast<int32>(Count);
    }

    const FQuarnLayout Layout = GenerateWithAttempts(Request);

    // Returns early so that stdout holds nothing but the JSON and a final newline.
    if (Format == "json")
    {
        std::fputs(LayoutToJson(Layout).c_str(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    std::fputs(Summary(Layout).c_str(), stdout);
    if (Format == "ascii")
    {
        for (const FString& Message : Layout.Messages)
        {
            std::printf("message: %s\n", Message.c_str());
        }
        std::fputs(DrawLayoutAscii(Layout).c_str(), stdout);
    }
    // The exit code does not depend on bSuccess; a caller has to read the success field in the
    // output.
    return 0;
}
