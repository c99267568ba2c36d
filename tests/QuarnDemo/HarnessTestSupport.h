#pragma once

// A game to drive the harness in-process: a game world (with a game mode and a local
// player when asked), a game instance that owns it, the command line the instance's
// subsystems read when it starts, a frozen platform clock (a dungeon build then ends
// in one tick) and a scratch folder for result files.

#include "ScratchDir.h"

#include "Core/CoreTypes.h"
#include "Core/PlatformTime.h"
#include "Game/GameFramework.h"
#include "QuarnDemo/Harness/QuarnShotSubsystem.h"
#include "World/QuarnDungeon.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class FHarnessTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game world in play and a game instance on it, started with CommandLine (the
    // harness reads its switches while the instance starts). The world has a game
    // mode and a local player with bPlayer.
    // SetupMode, when given, sets up the game mode before the player spawns.
    UQuarnShotSubsystem* StartGame(const FString& CommandLine, bool bPlayer = false,
                                   const std::function<void(AGameModeBase&)>& SetupMode = {});
    // A dungeon in the world, Setup run before its spawn finishes.
    AQuarnDungeon* SpawnDungeon(const std::function<void(AQuarnDungeon&)>& Setup = {});
    // Shuts the game instance down (its subsystems deinitialise) and destroys the world.
    void EndGame();
    // One engine frame: the core ticker, then the world.
    void Frame(float DeltaTime);
    // Runs frames until Done says so or MaxFrames have run; whether Done was met.
    bool PumpUntil(const std::function<bool()>& Done, int32 MaxFrames, float DeltaTime = 0.1f);

    // The bytes of a file, empty when it is missing.
    static FString ReadFile(const std::filesystem::path& Path);
    // A result-file path in the scratch folder.
    FString ResultPath(const char* Name = "result.txt") const;

    FScratchDir Scratch;
    UWorld* World = nullptr;
    UGameInstance* Instance = nullptr;

private:
    FString SavedCommandLine;
    FManualClock FrozenClock;
    std::unique_ptr<FScopedPlatformClock> UseFrozenClock;
};

// A navigation bounds volume over the dungeon's bounds and the navigation mesh built in
// it now; later changes build in one frame (the frozen clock would give one tile a
// frame), so only a mode's own waits count. False without a volume or a navigation system.
bool BuildNavigationOver(const AQuarnDungeon& Dungeon);

// A result file's check line: "QUARN_CHECK <Verdict> <Name> <Detail>".
struct FCheckLine
{
    std::string Verdict;
    std::string Name;
    std::string Detail;
};
// The check lines of a result file's text, in order.
std::vector<FCheckLine> ReadCheckLines(const FString& Text);
// The names of check lines, in order.
std::vector<std::string> CheckNames(const std::vector<FCheckLine>& Lines);

// A result file's lines without their "\r\n".
std::vector<FString> SplitLines(const FString& Text);

// A dungeon that generates and builds at once (no thread pool, no frames), with no
// theme, so that builds are quick.
void QuickDungeon(AQuarnDungeon& Dungeon);
