#pragma once

// The process entry of the game and its frame loop.
//
//     int main(int argc, char** argv)
//     {
//         FLaunchSettings Settings;
//         Settings.DefaultMap = "/Game/Maps/Example";
//         Settings.GameInstanceClass = UQuarnDemoGameInstance::StaticClass();
//         Settings.RegisterModules = [] { RegisterQuarnDungeonClasses(); };
//         return GuardedMain(argc, argv, Settings);
//     }
//
// Command line (the engine's own options): a map path as the first word that is no
// option ("/Game/Maps/Example"), -nullrender, -FixedDeltaTime=<seconds>, -SavedDir=,
// -listen, -dedicated, -connect=HOST:PORT, -port= (ParseNetLaunchOptions), -res=WxH.
//
// Network: a listen or dedicated server plays its map and listens on 127.0.0.1 at
// -port= (7777; 0 takes a free port), printing "Listening on port N"; a client joins
// the server, plays the map the server names and leaves the loop when the session ends.
// Exit ends the sessions cleanly.
//
// One frame: poll input -> core ticker -> world tick (controllers, actors, movement)
// -> net send/receive -> render -> purge of destroyed objects. The loop runs until an
// exit is requested (RequestEngineExit, UKismetSystemLibrary::QuitGame); shutdown
// then ends play on every actor, shuts the game instance down (its subsystems
// deinitialise), destroys the world and stops the thread pool.

#include "Core/CoreTypes.h"
#include "Game/GameFramework.h"
#include "Net/NetDriver.h"

#include <functional>
#include <memory>

class FCanvas;
class FGameViewport;
class FSDLInput;

struct FLaunchSettings
{
    FString DefaultMap;
    // UGameInstance when null.
    UClass* GameInstanceClass = nullptr;
    // Registers the game's classes (those found only by path) before the map loads.
    std::function<void()> RegisterModules;
    // Worker threads of the global pool; 0 runs pool work on the game thread.
    int32 WorkerThreads = 2;
};

struct FEngineOptions
{
    FString MapName;
    bool bNullRender = false;
    // 0: measured frame times.
    float FixedDeltaTime = 0.0f;
    FString SavedDir;
    ENetMode NetMode = NM_Standalone;
    FString ConnectAddress; // HOST:PORT of a client's server
    int32 Port = 7777;      // a server's port; 0 takes a free one
    int32 ResX = 1280;
    int32 ResY = 720;

    // False with a message for values that cannot be used.
    static bool Parse(const FString& CommandLine, const FString& DefaultMap, FEngineOptions& Out, FString& OutError);
};

class FEngineLoop
{
public:
    FEngineLoop();
    ~FEngineLoop();
    FEngineLoop(const FEngineLoop&) = delete;
    FEngineLoop& operator=(const FEngineLoop&) = delete;

    // Start-up up to the first frame: false with a message when the game cannot start
    // (a broken map, a bad option); whatever was made is shut down again.
    bool PreInit(const FString& CommandLine, const FLaunchSettings& Settings, FString& OutError);
    // One frame (see above).
    void Tick();
    // Clean shutdown; safe to call more than once.
    void Exit();

    const FEngineOptions& GetOptions() const { return Options; }
    UWorld* GetWorld() const { return World; }
    UGameInstance* GetGameInstance() const { return GameInstance; }
    // The world's net driver: null when standalone.
    FNetDriver* GetNetDriver() const { return NetDriver.get(); }
    uint64 GetFrameCount() const { return FrameCount; }

    // The SDL devices (keyboard, mouse, game controllers) of a game with a local
    // player; null on a dedicated server or when SDL cannot start. PreInit points
    // PollInput at them unless the game set its own.
    FSDLInput* GetSDLInput() const { return Input.get(); }

    // The game viewport that draws the world (a window, or an offscreen frame when
    // SDL_VIDEODRIVER is "offscreen"); null with -nullrender, when the game set its
    // own Render hook, or when no GL context could be had (the game then runs without
    // pictures and screenshot requests are refused). A game with a local player that
    // draws nothing still runs its HUD pass each frame into a dropped canvas of the
    // -res= size (DrawPlayerHUD).
    FGameViewport* GetGameViewport() const { return Viewport.get(); }

    // Stages a game may fill in (input, renderer); NetTick runs after the driver.
    // Unless -nullrender, PreInit points Render at the game viewport when the game set
    // none.
    std::function<void()> PollInput;
    std::function<void(float DeltaSeconds)> NetTick;
    std::function<void()> Render;

private:
    float NextDeltaTime();
    void StartRenderer();
    bool StartNetwork(FString& OutError);
    bool JoinServer(FString& OutError);
    void StopNetwork();

    FEngineOptions Options;
    UWorld* World = nullptr;
    UGameInstance* GameInstance = nullptr;
    std::unique_ptr<FNetDriver> NetDriver;
    uint64 FrameCount = 0;
    double LastFrameSeconds = 0.0;
    std::unique_ptr<FSDLInput> Input;
    std::unique_ptr<FGameViewport> Viewport;
    std::unique_ptr<FCanvas> HeadlessCanvas;
    bool bStarted = false;
};

// Parses the command line, runs PreInit, the loop and Exit; the process exit code
// (1 when start-up failed, else the exit request's code).
int32 GuardedMain(int argc, char** argv, const FLaunchSettings& Settings);
