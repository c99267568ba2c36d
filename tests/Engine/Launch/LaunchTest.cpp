#include "Launch/EngineLoop.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(FEngineOptions::Parse("-dedicated -SavedDir=\"/tmp/a b\"", "/Game/Maps/Default", Options, Error));
    EXPECT_EQ(Options.MapName, "/Game/Maps/Default");
    EXPECT_EQ(Options.NetMode, NM_DedicatedServer);
    EXPECT_TRUE(Options.bNullRender);
    EXPECT_EQ(Options.SavedDir, "/tmp/a b");
    ASSERT_TRUE(FEngineOptions::Parse("-connect=127.0.0.1:7001 -port=0", "/Game/Maps/Default", Options, Error));
    EXPECT_EQ(Options.NetMode, NM_Client);
    EXPECT_EQ(Options.ConnectAddress, "127.0.0.1:7001");
    EXPECT_EQ(Options.Port, 0);

    const char* Bad[] = {"-FixedDeltaTime=0", "-FixedDeltaTime=abc", "-FixedDeltaTime=-1", "-FixedDeltaTime=nan",
                         "-port=70000", "-port=", "-listen -dedicated", "-connect=nohost", "-res=big"};
    for (const char* Line : Bad)
    {
        EXPECT_FALSE(FEngineOptions::Parse(Line, "/Game/Maps/Default", Options, Error)) << Line;
    }
    EXPECT_FALSE(FEngineOptions::Parse("-nullrender", "", Options, Error));
    EXPECT_EQ(Error, "no map to play: give a map path");
}
} // namespace
