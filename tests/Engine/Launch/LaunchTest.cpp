/*
 * Checks how the launcher reads its command line and how the engine loop takes input, all within
 * the test process. The option test needs only the parser. The loop tests write a small map to a
 * temporary content root, take a loop through PreInit, Tick and Exit, and push events into SDL's
 * queue to see them come out as player keys or an exit request. The content root and the exit
 * request outlive a single loop, so they are put back after use.
 */
#include "Launch/EngineLoop.h"

#include "Game/SDLInput.h"
#include "Object/Content.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
TEST(EngineOptions, TheEnginesOwnOptionsAreReadAndBadOnesRefused)
{
    FEngineOptions Options;
    FString Error;
    ASSERT_TRUE(FEngineOptions::Parse("/Game/Maps/Example -nullrender -FixedDeltaTime=0.02 -listen -port=7800 -res=640x360",
                                      "/Game/Maps/Default", Options, Error))
        << Error;
    EXPECT_EQ(Options.MapName, "/Game/Maps/Example");
    EXPECT_TRUE(Options.bNullRender);
    EXPECT_FLOAT_EQ(Options.FixedDeltaTime, 0.02f);
    EXPECT_EQ(Options.NetMode, NM_ListenServer);
    EXPECT_EQ(Options.Port, 7800);
    EXPECT_EQ(Options.ResX, 640);
    // Options still holds the values of the first line, so the default map coming back shows that
    // Parse does not keep an earlier map. The quotes let the folder contain a space and are not
    // part of the value.
    ASSERT_TRUE(FEngineOptions::Parse("-dedicated -SavedDir=\"/tmp/a b\"", "/Game/Maps/Default", Options, Error));
    EXPECT_EQ(Options.MapName, "/Game/Maps/Default");
    EXPECT_EQ(Options.NetMode, NM_DedicatedServer);
    EXPECT_TRUE(Options.bNullRender);
    EXPECT_EQ(Options.SavedDir, "/tmp/a b");
    ASSERT_TRUE(FEngineOptions::Parse("-connect=127.0.0.1:7001 -port=0", "/Game/Maps/Default", Options, Error));
    EXPECT_EQ(Options.NetMode, NM_Client);
    EXPECT_EQ(Options.ConnectAddress, "127.0.0.1:7001");
    EXPECT_EQ(Options.Port, 0);

    // Among these, nan needs care because it compares false with everything, 70000 is above the
    // highest port, 65535, and -listen and -dedicated exclude each other.
    const char* Bad[] = {"-FixedDeltaTime=0", "-FixedDeltaTime=abc", "-FixedDeltaTime=-1", "-FixedDeltaTime=nan",
                         "-port=70000", "-port=", "-listen -dedicated", "-connect=nohost", "-res=big"};
    for (const char* Line : Bad)
    {
        EXPECT_FALSE(FEngineOptions::Parse(Line, "/Game/Maps/Default", Options, Error)) << Line;
    }
    EXPECT_FALSE(FEngineOptions::Parse("-nullrender", "", Options, Error));
    EXPECT_EQ(Error, "no map to play: give a map path");
}
// A map with nothing but a player start, in a content folder of its own.
class LaunchedGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Process id and test name keep tests running in parallel out of each other's folders.
        Folder = std::filesystem::temp_directory_path() /
                 ("quarn-launch-input-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Folder / "Game" / "Maps");
        std::ofstream(Folder / "Game" / "Maps" / "Input.json")
            << R"({"GameMode": "/Script/EngineGame.GameModeBase",
                  "Actors": [{"Class": "/Script/EngineGame.PlayerStart", "Name": "Start"}]})";
        OldRoot = GetContentRoot();
        SetContentRoot(Folder.string());
    }

    void TearDown() override
    {
        // The test bodies may have called Exit already, so it must bear a second call. It comes
        // first, while the loop's content root and folder still exist.
        Loop.Exit();
        SetContentRoot(OldRoot);
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }

    FString Options(const char* More) const
    {
        return FString("/Game/Maps/Input -FixedDeltaTime=0.02 -SavedDir=") + (Folder / "Saved").string() + " " + More;
    }

    std::filesystem::path Folder;
    FString OldRoot;
    FEngineLoop Loop;
};

TEST_F(LaunchedGame, SDLInputReachesTheLocalPlayerThroughThePollStage)
{
    FString Error;
    ASSERT_TRUE(Loop.PreInit(Options("-nullrender"), FLaunchSettings(), Error)) << Error;
    ASSERT_NE(Loop.GetSDLInput(), nullptr);
    ASSERT_TRUE(Loop.PollInput);
    APlayerController* Player = Loop.GetWorld()->GetFirstPlayerController();
    ASSERT_NE(Player, nullptr);

    SDL_Event Key{};
    Key.type = SDL_KEYDOWN;
    Key.key.keysym.scancode = SDL_SCANCODE_W;
    ASSERT_EQ(SDL_PushEvent(&Key), 1);
    Loop.Tick();
    EXPECT_TRUE(Player->IsInputKeyDown(EKeys::W));

    SDL_Event Quit{};
    Quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&Quit), 1);
    Loop.Tick();
    EXPECT_TRUE(IsEngineExitRequested());
    Loop.Exit();
    EXPECT_EQ(Loop.GetSDLInput(), nullptr);
    // The request is global to the process and would otherwise still stand when the next test runs
    // its loop.
    ResetEngineExitRequest();
}

TEST_F(LaunchedGame, ADedicatedServerReadsNoDevicesAndAGameMayPollItself)
{
    FString Error;
    ASSERT_TRUE(Loop.PreInit(Options("-dedicated"), FLaunchSettings(), Error)) << Error;
    EXPECT_EQ(Loop.GetSDLInput(), nullptr);
    EXPECT_FALSE(Loop.PollInput);
    Loop.Tick();
    Loop.Exit();

    FEngineLoop Own;
    int32 Polls = 0;
    // Set before PreInit, which must leave a poll function it finds in place; the single call
    // counted after one Tick shows that it did.
    Own.PollInput = [&Polls] { ++Polls; };
    ASSERT_TRUE(Own.PreInit(Options("-nullrender"), FLaunchSettings(), Error)) << Error;
    EXPECT_NE(Own.GetSDLInput(), nullptr);
    Own.Tick();
    EXPECT_EQ(Polls, 1);
    Own.Exit();
}
} // namespace
