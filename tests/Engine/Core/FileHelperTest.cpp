/*
 * Checks appending, loading, replacing and directory creation on the real file system, and the
 * joining of path pieces. The fixture gives a test its own empty directory under the system's
 * temporary folder and removes it afterwards. Tests name their files through PathOf and mostly
 * verify content by loading it back with Read. The path-joining test touches no files and so does
 * without the fixture.
 */
#include "Core/FileHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
class FileHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep tests that run at the same time out of
        // each other's directories.
        Dir = std::filesystem::temp_directory_path() /
              ("quarn-core-" + std::to_string(::getpid()) + "-" + Info->name());
        // Process ids are reused, so an aborted run may have left a directory of this name.
        // Leftover files would spoil the append checks and the entry count.
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    FString PathOf(const char* Name) const { return (Dir / Name).string(); }

    // GoogleTest's ASSERT macros need a void function, so a failed load is recorded with EXPECT
    // and the text is returned regardless.
    static FString Read(const FString& Path)
    {
        FString Text;
        EXPECT_TRUE(FFileHelper::LoadFileToString(Text, Path));
        return Text;
    }

    std::filesystem::path Dir;
};
} // namespace

// The line ending is added to whatever is passed, so a trailing blank survives and an empty line
// becomes a bare CRLF. That is why the last expected text ends in two of them.
TEST_F(FileHelperTest, AppendLineCreatesThenAppendsWithCrlf)
{
    const FString Path = PathOf("result.txt");
    EXPECT_TRUE(FFileHelper::AppendLine(Path, "QUARN_CHECK PASS walk0_reached_target "));
    EXPECT_TRUE(FFileHelper::AppendLine(Path, "QUARN_HARNESS done passed=1 failed=0"));
    EXPECT_EQ(Read(Path), "QUARN_CHECK PASS walk0_reached_target \r\nQUARN_HARNESS done passed=1 failed=0\r\n");

    // A second run keeps the first run's lines; text goes out as given, without a BOM.
    EXPECT_TRUE(FFileHelper::AppendLine(Path, "Schlüssel"));
    EXPECT_TRUE(FFileHelper::AppendLine(Path, ""));
    EXPECT_EQ(Read(Path), "QUARN_CHECK PASS walk0_reached_target \r\nQUARN_HARNESS done passed=1 failed=0\r\n"
                          "Schl\xC3\xBC" "ssel\r\n\r\n");
}

TEST_F(FileHelperTest, OnlyRegularFilesAreWrittenOrRead)
{
    const FString Fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const FString Missing = PathOf("no/such/dir/file.txt");
    // The paths are an empty one, a directory, a pipe, a device and a file whose parent directory
    // does not exist.
    for (const FString& Path : {FString(), Dir.string(), Fifo, FString("/dev/null"), Missing})
    {
        SCOPED_TRACE(Path);
        // Neither call may block on the pipe, which has no other end.
        EXPECT_FALSE(FFileHelper::AppendLine(Path, "line"));
        FString Text = "unchanged";
        EXPECT_FALSE(FFileHelper::LoadFileToString(Text, Path));
        EXPECT_EQ(Text, "unchanged");
    }
    EXPECT_FALSE(FFileHelper::SaveStringToFile("x", Dir.string()));
    EXPECT_FALSE(FFileHelper::SaveStringToFile("x", Fifo));
    EXPECT_FALSE(FFileHelper::SaveStringToFile("x", Missing));
    EXPECT_FALSE(FFileHelper::SaveStringToFile("x", ""));
    // A save that wrote elsewhere and renamed over the target would have put a regular file here,
    // so the pipe must still be a pipe.
    EXPECT_TRUE(std::filesystem::is_fifo(Fifo));
}

TEST_F(FileHelperTest, ConcurrentAppendsKeepEveryLineWhole)
{
    const FString Path = PathOf("shared.txt");
    constexpr int32 Threads = 4;
    constexpr int32 Lines = 200;
    std::vector<std::thread> Writers;
    for (int32 T = 0; T < Threads; ++T)
    {
        // T is captured by value because the loop changes it while the threads run. The other
        // captures are references, which hold because the threads are joined before those locals
        // go out of scope.
        Writers.emplace_back(
            [&, T]
            {
                for (int32 L = 0; L < Lines; ++L)
                {
                    // The result is not checked in the thread; a lost append shows up in the final
                    // count of 4 * 200 = 800 lines.
                    FFileHelper::AppendLine(Path, "writer " + std::to_string(T) + " line " + std::to_string(L) +
                                                      FString(100, 'x'));
                }
            });
    }
    for (std::thread& W : Writers)
    {
        W.join();
    }
    std::istringstream In(Read(Path));
    FString Line;
    int32 Count = 0;
    while (std::getline(In, Line))
    {
        // getline removes the "\n" and leaves the "\r". A whole line therefore starts with "writer
        // ", ends in "\r" and is longer than the 100 filler characters plus that "\r".
        ASSERT_TRUE(Line.rfind("writer ", 0) == 0 && Line.size() > 101 && Line.back() == '\r') << Line;
        ++Count;
    }
    EXPECT_EQ(Count, Threads * Lines);
}

// Going from longer to shorter to empty text shows that nothing of the earlier content stays
// behind the new end.
TEST_F(FileHelperTest, SaveReplacesTheWholeFileAndLeavesNoTemporary)
{
    const FString Path = PathOf("slot.json");
    EXPECT_TRUE(FFileHelper::SaveStringToFile("{\"Seed\": 1}", Path));
    EXPECT_EQ(Read(Path), "{\"Seed\": 1}");
    EXPECT_TRUE(FFileHelper::SaveStringToFile("{}", Path));
    EXPECT_EQ(Read(Path), "{}");
    EXPECT_TRUE(FFileHelper::SaveStringToFile("", Path));
    EXPECT_EQ(Read(Path), "");
    // A temporary left beside the target would raise this count above 1.
    int32 Entries = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir))
    {
        ++Entries;
    }
    EXPECT_EQ(Entries, 1);
}

TEST_F(FileHelperTest, SizeLimitsAndReasonsForContentAndSaves)
{
    const FString Path = PathOf("asset.json");
    ASSERT_TRUE(FFileHelper::SaveStringToFile("0123456789", Path));
    FString Text = "kept";
    FString Error;
    // The limit is inclusive: the ten-byte file is refused at 9 and loaded at 10. A refusal leaves
    // the text as it was and puts the reason in Error.
    EXPECT_FALSE(FFileHelper::LoadFileToString(Text, Path, 9, Error));
    EXPECT_EQ(Error, Path + " is larger than 9 bytes");
    EXPECT_EQ(Text, "kept");
    EXPECT_TRUE(FFileHelper::LoadFileToString(Text, Path, 10, Error));
    EXPECT_EQ(Text, "0123456789");

    EXPECT_FALSE(FFileHelper::LoadFileToString(Text, PathOf("missing.json"), 10, Error));
    EXPECT_NE(Error.find("cannot open"), FString::npos) << Error;
    EXPECT_FALSE(FFileHelper::LoadFileToString(Text, Dir.string(), 10, Error));
    EXPECT_EQ(Error, Dir.string() + " is not a regular file");
    EXPECT_FALSE(FFileHelper::SaveStringToFile("x", PathOf("no/folder.json"), Error));
    EXPECT_NE(Error.find("cannot write"), FString::npos) << Error;
}

TEST_F(FileHelperTest, MakeDirectoryTree)
{
    const FString Nested = PathOf("Saved/Screenshots/run1");
    EXPECT_TRUE(FFileHelper::MakeDirectoryTree(Nested));
    EXPECT_TRUE(std::filesystem::is_directory(Nested));
    // An existing directory counts as success, so callers can repeat the call. A regular file at
    // the path, or in the place of a parent, makes it fail.
    EXPECT_TRUE(FFileHelper::MakeDirectoryTree(Nested));
    EXPECT_TRUE(FFileHelper::AppendLine(PathOf("file"), "x"));
    EXPECT_FALSE(FFileHelper::MakeDirectoryTree(PathOf("file")));
    EXPECT_FALSE(FFileHelper::MakeDirectoryTree(PathOf("file/sub")));
    EXPECT_FALSE(FFileHelper::MakeDirectoryTree(""));
}

// Slashes on both sides of the joint collapse into one, so "Saved//" and "/Screenshots" give
// "Saved/Screenshots". An empty side adds no slash, which keeps a relative path from turning into
// an absolute one.
TEST(Paths, CombinePutsOneSlashBetween)
{
    struct FCase
    {
        const char* A;
        const char* B;
        const char* Joined;
    };
    const FCase Cases[] = {
        {"Saved", "Screenshots", "Saved/Screenshots"},
        {"Saved/", "Screenshots", "Saved/Screenshots"},
        {"Saved//", "/Screenshots", "Saved/Screenshots"},
        {"Saved/Screenshots", "nightly_hud_map.png", "Saved/Screenshots/nightly_hud_map.png"},
        {"Saved/Screenshots", "run1/walkfail_0.png", "Saved/Screenshots/run1/walkfail_0.png"},
        {"/", "tmp", "/tmp"},
        {"", "tmp", "tmp"},
        {"tmp", "", "tmp"},
        {"", "", ""},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(FPaths::Combine(C.A, C.B), C.Joined);
    }
}
