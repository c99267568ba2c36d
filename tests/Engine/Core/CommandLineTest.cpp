/*
 * Checks command-line parsing at two levels: the FParse functions, which take the line as an
 * argument, and FCommandLine, which answers the same queries about a line installed by Set. The
 * first three tests run tables of lines through FParse; the value and number tables preset the
 * output variable, because a failed lookup has to leave it untouched. The last test builds a line
 * from an argument array, installs it and queries it, so Set must come before the lookups that
 * depend on it.
 */
#include "Core/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>

// Matching ignores case but needs the whole word: "-QuarnAnimCompare" does not satisfy
// "QuarnAnim", and the search must go on past it to find a later "-QuarnAnim". The marker has to
// start a word and touch the name, so "x-QuarnWalk", "--QuarnWalk" and "- QuarnWalk" all fail.
TEST(CommandLine, SwitchesAreWholeWordsWithADashOrSlash)
{
    struct FCase
    {
        const char* Line;
        const char* Name;
        bool bFound;
    };
    const FCase Cases[] = {
        {"-QuarnWalk", "QuarnWalk", true},
        {"Map -quarnwalk -nullrender", "QuarnWalk", true},
        {"/QuarnWalk", "QuarnWalk", true},
        {"\t-QuarnWalk\r\n", "QuarnWalk", true},
        {"-QuarnAnimCompare", "QuarnAnim", false},
        {"-QuarnAnimCompare -QuarnAnim", "QuarnAnim", true},
        {"-QuarnAnim", "QuarnAnimCompare", false},
        {"QuarnWalk", "QuarnWalk", false},
        {"x-QuarnWalk", "QuarnWalk", false},
        {"--QuarnWalk", "QuarnWalk", false},
        {"-QuarnWalk=1", "QuarnWalk", false},
        {"-QuarnWalk,", "QuarnWalk", false},
        // A switch inside a quoted value is part of the value.
        {"-ShotPrefix=\"a -QuarnWalk\"", "QuarnWalk", false},
        {"-ShotPrefix=\"a b\" -QuarnWalk", "QuarnWalk", true},
        {"\"-QuarnWalk\"", "QuarnWalk", false},
        // The name may carry its marker.
        {"-PluginCharacter", "-PluginCharacter", true},
        {"/PluginCharacter", "/PluginCharacter", true},
        {"-QuarnNetClient -QuarnNetServer", "QuarnNetServer", true},
        {"", "QuarnWalk", false},
        {"-", "", false},
        {"- QuarnWalk", "QuarnWalk", false},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(FParse::HasSwitch(C.Line, C.Name), C.bFound) << "'" << C.Line << "' " << C.Name;
    }
}

TEST(CommandLine, OptionValuesStopAtBlanksCommasAndBrackets)
{
    struct FCase
    {
        const char* Line;
        const char* Key;
        // An empty optional means the lookup must fail. An empty string means the key is present
        // with nothing after it, which still counts as found.
        std::optional<const char*> Value;
    };
    // Quotes lift the stop characters, so "a,b)c" comes back whole, and a missing closing quote
    // lets the value run to the end of the line. In "-ShotPrefix= -QuarnShots" the blank ends the
    // value at once, so the next switch is not swallowed. When a key is repeated, the first one
    // wins.
    const FCase Cases[] = {
        {"-QuarnResult=/tmp/r.txt", "-QuarnResult=", "/tmp/r.txt"},
        {"Map -quarnresult=out.txt -QuarnWalk", "-QuarnResult=", "out.txt"},
        {"/QuarnResult=out.txt", "-QuarnResult=", "out.txt"},
        {"-QuarnResult=out.txt", "QuarnResult=", "out.txt"},
        {"-MarketingOnly=hud,crypt", "-MarketingOnly=", "hud"},
        {"-MarketingOnly=hud)x", "-MarketingOnly=", "hud"},
        {"-ShotPrefix=\"run 1/\" -QuarnShots", "-ShotPrefix=", "run 1/"},
        {"-ShotPrefix=\"a,b)c\"", "-ShotPrefix=", "a,b)c"},
        {"-ShotPrefix=\"unclosed value", "-ShotPrefix=", "unclosed value"},
        {"-ShotPrefix=", "-ShotPrefix=", ""},
        {"-ShotPrefix= -QuarnShots", "-ShotPrefix=", ""},
        {"-ShotPrefix=\"\"", "-ShotPrefix=", ""},
        {"-ShotPrefix=a -ShotPrefix=b", "-ShotPrefix=", "a"},
        {"-MyShotPrefix=a", "-ShotPrefix=", std::nullopt},
        {"-ShotPrefix", "-ShotPrefix=", std::nullopt},
        {"ShotPrefix=a", "-ShotPrefix=", std::nullopt},
        // Inside another option's value, quoted or not, a key is not an option.
        {"-WalkPlan=-ShotPrefix=a", "-ShotPrefix=", std::nullopt},
        {"-WalkPlan=\"x -ShotPrefix=a\"", "-ShotPrefix=", std::nullopt},
        {"-WalkPlan=\"x\" -ShotPrefix=a", "-ShotPrefix=", "a"},
        // The key must end with "=".
        {"-ShotPrefix=a", "-ShotPrefix", std::nullopt},
        {"-=a", "=", std::nullopt},
        {"", "-QuarnResult=", std::nullopt},
    };
    for (const FCase& C : Cases)
    {
        // A found but empty value must overwrite this preset with "", while a failed lookup must
        // keep it.
        FString Value = "unchanged";
        const bool bFound = FParse::GetValue(C.Line, C.Key, Value);
        EXPECT_EQ(bFound, C.Value.has_value()) << C.Line;
        EXPECT_EQ(Value, C.Value.value_or("unchanged")) << C.Line;
    }
}

// The two readers parse the same text separately: "1e3" is 1000 as a float but 1 as an integer,
// which stops at the "e", and ".5" has no leading digit for an integer to read. Values out of
// range fail instead of saturating, such as 1e999 for a float or 99999999999 for an int32.
TEST(CommandLine, NumbersAreReadFromTheStartOfTheValue)
{
    struct FCase
    {
        const char* Line;
        std::optional<float> Float;
        std::optional<int32> Int;
    };
    const FCase Cases[] = {
        {"-N=1500", 1500.0f, 1500},
        {"-n=2.5", 2.5f, 2},
        {"-N=-40", -40.0f, -40},
        {"-N=+7", 7.0f, 7},
        {"-N=.5", 0.5f, std::nullopt},
        {"-N=1e3", 1000.0f, 1},
        {"-N=750ms", 750.0f, 750},
        {"-N=\"12\"", 12.0f, 12},
        {"-N=1000,2", 1000.0f, 1000},
        {"-N=abc", std::nullopt, std::nullopt},
        {"-N=", std::nullopt, std::nullopt},
        {"-N=+", std::nullopt, std::nullopt},
        {"-N=+-3", std::nullopt, std::nullopt},
        {"-N=inf", std::nullopt, std::nullopt},
        {"-N=nan", std::nullopt, std::nullopt},
        {"-N=1e999", std::nullopt, 1},
        {"-N=99999999999", 99999999999.0f, std::nullopt},
        {"-N=2147483647", 2147483647.0f, 2147483647},
        {"-N=-2147483648", -2147483648.0f, INT32_MIN},
        {"-M=5", std::nullopt, std::nullopt},
    };
    for (const FCase& C : Cases)
    {
        // No row expects -1, so seeing it afterwards proves the output was not written.
        float F = -1.0f;
        EXPECT_EQ(FParse::GetFloat(C.Line, "-N=", F), C.Float.has_value()) << C.Line;
        EXPECT_EQ(F, C.Float.value_or(-1.0f)) << C.Line;
        int32 I = -1;
        EXPECT_EQ(FParse::GetInt(C.Line, "-N=", I), C.Int.has_value()) << C.Line;
        EXPECT_EQ(I, C.Int.value_or(-1)) << C.Line;
    }
}

TEST(CommandLine, EngineCommandLineAndArguments)
{
    // For an option, the quotes go around the value after "=" and not around the whole argument,
    // since a key inside quotes would no longer be recognised. The empty sixth argument is kept as
    // a pair of quotes.
    const char* Args[] = {"Dungeon", "-QuarnWalk", "-ShotPrefix=run 1/", "-WalkPlan=s42+s7", "two words", ""};
    const FString Line = FCommandLine::BuildFromArguments(6, Args);
    EXPECT_EQ(Line, "Dungeon -QuarnWalk -ShotPrefix=\"run 1/\" -WalkPlan=s42+s7 \"two words\" \"\"");
    // With a count of 0 the array pointer may be null.
    EXPECT_EQ(FCommandLine::BuildFromArguments(0, nullptr), "");

    FCommandLine::Set(Line);
    EXPECT_EQ(FCommandLine::Get(), Line);
    EXPECT_TRUE(FCommandLine::HasSwitch("QuarnWalk"));
    EXPECT_FALSE(FCommandLine::HasSwitch("QuarnKeys"));
    FString Prefix;
    EXPECT_TRUE(FCommandLine::GetValue("-ShotPrefix=", Prefix));
    EXPECT_EQ(Prefix, "run 1/");
    FCommandLine::Set("-WalkMaxSeconds=30 -ShotWidth=1000");
    float Seconds = 1500.0f;
    EXPECT_TRUE(FCommandLine::GetFloat("-WalkMaxSeconds=", Seconds));
    EXPECT_EQ(Seconds, 30.0f);
    int32 Width = 1920;
    EXPECT_TRUE(FCommandLine::GetInt("-ShotWidth=", Width));
    EXPECT_EQ(Width, 1000);
    // The installed line outlives this test, so it is emptied for tests that run later in the same
    // process.
    FCommandLine::Set("");
}
