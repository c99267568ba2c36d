/*
 * Runs the built command-line tool as a child process and compares its exit code and text with
 * what the same library code gives inside the test. The first test generates one request on the
 * main thread, on a second thread and in the tool, then demands the same JSON once the timing is
 * blanked. The others compare the summary line with a freshly generated layout and check the
 * message for each kind of refused argument. Settings reach the tool through small files in the
 * temporary directory.
 */
#include "LayoutJson.h"

#include "Layout/QuarnGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace
{
struct FRun
{
    // Stays -1 when the pipe cannot be opened or the tool ends by a signal; a normal exit status
    // is never negative, so the two cannot be confused.
    int ExitCode = -1;
    std::string Out;
};

FRun RunTool(const std::string& Args)
{
    FRun Run;
    // popen hands this to a shell, so callers put their own quotes inside Args, as the seed text
    // test does. Sending stderr into the same pipe lets Out hold error messages too.
    const std::string Command = std::string(QUARN_LAYOUT_TOOL) + " " + Args + " 2>&1";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
    {
        return Run;
    }
    char Buffer[4096];
    std::size_t Count = 0;
    // Reads until the tool closes its output, so it is never cut off while writing; only then does
    // pclose wait for it and return the wait status.
    while ((Count = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0)
    {
        Run.Out.append(Buffer, Count);
    }
    const int Status = pclose(Pipe);
    Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Run;
}

// The time a generation took is the one field that may differ between runs.
std::string WithoutTiming(const std::string& Json)
{
    // The match stops at a comma or line end and expects one space after the colon, which is how
    // the indented dump writes the field.
    return std::regex_replace(Json, std::regex("\"GenerationMs\": [^,\\n]*"), "\"GenerationMs\": 0");
}

std::filesystem::path TempFile(const std::string& Name, const std::string& Text)
{
    const std::filesystem::path Path = std::filesystem::temp_directory_path() / ("quarn-layout-test-" + Name);
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the path is handed to the tool.
    std::ofstream(Path) << Text;
    return Path;
}
} // namespace

TEST(LayoutTool, SameRequestGivesIdenticalJsonOnThreadsAndProcesses)
{
    // These settings must stay equal to the ones filled into Request below, or the tool would
    // generate a different layout.
    const std::filesystem::path Settings = TempFile("caves.json", R"({"Style": "Caves", "Floors": 2, "KeyLocks": 2})");
    FQuarnGenRequest Request;
    Request.Seed = -12345;
    Request.Settings.Style = EQuarnLayoutStyle::Caves;
    Request.Settings.Floors = 2;
    Request.Settings.KeyLocks = 2;

    const std::string MainThread = WithoutTiming(LayoutToJson(GenerateWithAttempts(Request)));
    std::string OtherThread;
    // Joining in the same statement makes it sound to read OtherThread afterwards.
    std::thread([&] { OtherThread = WithoutTiming(LayoutToJson(GenerateWithAttempts(Request))); }).join();
    const FRun Process = RunTool("--seed -12345 --settings " + Settings.string() + " --format json");

    ASSERT_EQ(Process.ExitCode, 0) << Process.Out;
    EXPECT_EQ(OtherThread, MainThread);
    EXPECT_EQ(WithoutTiming(Process.Out), MainThread + "\n");
    // The unsigned spelling of the seed is the same seed.
    const FRun Unsigned = RunTool("--seed 4294954951 --settings " + Settings.string() + " --format json");
    // 4294967296 - 12345 = 4294954951, so both spellings have the same 32 bits. The tool ends its
    // JSON with a newline that LayoutToJson does not add.
    EXPECT_EQ(WithoutTiming(Unsigned.Out), MainThread + "\n");
}

TEST(LayoutTool, SummaryAndSeedText)
{
    const FRun Run = RunTool("--seed-text \"  QUARN \" --style BSP");
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out;
    FQuarnGenRequest Request;
    // The tool is given the word in capitals with spaces around it, so equal output shows that
    // neither changes the seed.
    Request.Seed = 631286661; // the text seed of "quarn"
    Request.Settings.Style = EQuarnLayoutStyle::BSP;
    const FQuarnLayout L = GenerateWithAttempts(Request);
    char Expected[200];
    std::snprintf(Expected, sizeof(Expected), "hash=%d success=%d rooms=%zu doors=%zu stairs=%zu locks=%d attempt=%d\n",
                  L.LayoutHash, L.bSuccess ? 1 : 0, L.Rooms.size(), L.Doors.size(), L.Stairs.size(), L.LockCount,
                  L.Attempt);
    EXPECT_EQ(Run.Out, Expected);

    const FRun Ascii = RunTool("--seed 3 --floors 2 --format ascii");
    ASSERT_EQ(Ascii.ExitCode, 0);
    // Floors are numbered from 0, so this heading appears only if the tool drew a second floor.
    EXPECT_NE(Ascii.Out.find("floor 1:"), std::string::npos);
    EXPECT_NE(Ascii.Out.find('S'), std::string::npos);
    EXPECT_NE(Ascii.Out.find('B'), std::string::npos);
}

TEST(LayoutTool, BadInputExitsWithTwoAndOneLine)
{
    const std::filesystem::path Malformed = TempFile("bad.json", "{\"Floors\": ");
    const std::filesystem::path Unknown = TempFile("unknown.json", R"({"Floorz": 2})");
    const std::filesystem::path Directory = std::filesystem::temp_directory_path();
    struct FCase
    {
        std::string Args;
        std::string Line;
    };
    // The two number limits differ in kind: 12x fails as text, while 4294967296 is 2^32, one past
    // the largest accepted seed. The directory case exists on disk but cannot be read as a file.
    const FCase Cases[] = {
        {"--settings /nonexistent/quarn.json", "quarn-layout: /nonexistent/quarn.json: not a readable file\n"},
        {"--settings " + Directory.string(), "quarn-layout: " + Directory.string() + ": not a readable file\n"},
        {"--settings " + Malformed.string(), "quarn-layout: " + Malformed.string() + ": malformed JSON\n"},
        {"--settings " + Unknown.string(), "quarn-layout: " + Unknown.string() + ": unknown field \"Floorz\"\n"},
        {"--seed 12x", "quarn-layout: --seed: \"12x\" is not a whole number from -2147483648 to 4294967295\n"},
        {"--seed 4294967296", "quarn-layout: --seed: \"4294967296\" is not a whole number from -2147483648 to 4294967295\n"},
        {"--style Maze", "quarn-layout: --style: \"Maze\" is not Scatter, BSP or Caves\n"},
        {"--floors 0", "quarn-layout: --floors: \"0\" is not a whole number from 1 to 16\n"},
        {"--format xml", "quarn-layout: --format: \"xml\" is not summary, ascii or json\n"},
        {"--seed 1 --seed-text a", "quarn-layout: give one of --seed and --seed-text, once\n"},
    };
    for (const FCase& Case : Cases)
    {
        const FRun Run = RunTool(Case.Args);
        EXPECT_EQ(Run.ExitCode, 2) << Case.Args;
        // Both streams are in Out, so an exact match also shows that nothing else was printed on
        // either.
        EXPECT_EQ(Run.Out, Case.Line) << Case.Args;
    }
    const FRun Unknown2 = RunTool("--colour red");
    EXPECT_EQ(Unknown2.ExitCode, 2);
    // Only the part naming the option is checked here, not the whole message.
    EXPECT_NE(Unknown2.Out.find("unknown option \"--colour\""), std::string::npos);
}
