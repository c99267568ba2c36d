/*
 * Carries a run from its command line to its exit code. GuardedMain drives one FEngineLoop:
 * PreInit parses the options and builds the world, the game instance and the devices; Tick runs
 * frames until an exit is requested; Exit takes it all down. Once PreInit has set bStarted, its
 * failure paths call Exit themselves, so a half-built run is undone by the same code as a full
 * one. Input, renderer and network driver are optional, and each frame skips those that are not
 * there. The exit request, command line and thread pool are shared by the whole process.
 */
#include "Launch/EngineLoop.h"

#include "Core/CommandLine.h"
#include "Core/PlatformTime.h"
#include "Core/ThreadPool.h"
#include "Core/Ticker.h"
#include "Game/GameViewport.h"
#include "Game/SDLInput.h"
#include "Game/NetGame.h"
#include "Net/EnetTransport.h"
#include "Net/NetMode.h"
#include "Object/Content.h"
#include "Object/Localization.h"
#include "Object/SaveGame.h"
#include "World/NavigationSystem.h"
#include "World/WorldModule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
// A measured frame longer than this (a debugger stop, a slow load) counts as this.
constexpr float MaxMeasuredDelta = 0.25f;

// The first word that is no option, outside quotes.
FString FindMapName(const FString& CommandLine)
{
    // A quote flips bQuoted, so blanks inside quotes do not end a word, and the quotes stay in the
    // result. In -x="a b" Town the option is one word, skipped for its leading dash, and Town is
    // returned.
    std::size_t Index = 0;
    while (Index < CommandLine.size())
    {
        while (Index < CommandLine.size() && (CommandLine[Index] == ' ' || CommandLine[Index] == '\t'))
        {
            ++Index;
        }
        const std::size_t Start = Index;
        bool bQuoted = false;
        while (Index < CommandLine.size() && (bQuoted || (CommandLine[Index] != ' ' && CommandLine[Index] != '\t')))
        {
            bQuoted = CommandLine[Index] == '"' ? !bQuoted : bQuoted;
            ++Index;
        }
        const FString Word = CommandLine.substr(Start, Index - Start);
        if (!Word.empty() && Word.front() != '-')
        {
            return Word;
        }
    }
    return FString();
}
} // namespace

// Out is reset and then filled step by step, so after a false return it may hold only part of the
// options; OutError says why.
bool FEngineOptions::Parse(const FString& CommandLine, const FString& DefaultMap, FEngineOptions& Out,
                           FString& OutError)
{
    Out = FEngineOptions();
    Out.MapName = FindMapName(CommandLine);
    if (Out.MapName.empty())
    {
        Out.MapName = DefaultMap;
    }
    Out.bNullRender = FParse::HasSwitch(CommandLine, "nullrender");
    FString Value;
    // Looking for the text first tells a missing option, which keeps the default, from one whose
    // value is no number, which is an error.
    if (FParse::GetValue(CommandLine, "-FixedDeltaTime=", Value))
    {
        float Delta = 0.0f;
        // Written as !(Delta > 0) so that NaN, which fails every comparison, is refused as well.
        if (!FParse::GetFloat(CommandLine, "-FixedDeltaTime=", Delta) || !(Delta > 0.0f) || Delta > 10.0f)
        {
            OutError = "-FixedDeltaTime= needs a number of seconds above 0 and at most 10, got \"" +
                       Value.substr(0, 64) + "\"";
            return false;
        }
        Out.FixedDeltaTime = Delta;
    }
    FParse::GetValue(CommandLine, "-SavedDir=", Out.SavedDir);
    FNetLaunchOptions Net;
    if (!ParseNetLaunchOptions(CommandLine, Net, OutError))
    {
        return false;
    }
    Out.NetMode = Net.Mode;
    Out.ConnectAddress = Net.Mode == NM_Client ? Net.ServerAddress.ToString() : FString();
    Out.Port = Net.ListenPort;
    // Decided after the network options are read: a dedicated server draws nothing, whether or not
    // the switch was given.
    if (Out.NetMode == NM_DedicatedServer)
    {
        Out.bNullRender = true;
    }
    if (FParse::GetValue(CommandLine, "-res=", Value))
    {
        int32 Width = 0;
        int32 Height = 0;
        // Both numbers must be read: "1280x720" gives 2, "1280" gives 1 and is refused. Each side
        // must lie in 1..16384.
        if (std::sscanf(Value.c_str(), "%dx%d", &Width, &Height) != 2 || Width < 1 || Height < 1 || Width > 16384 ||
            Height > 16384)
        {
            OutError = "-res= needs WIDTHxHEIGHT, got \"" + Value.substr(0, 64) + "\"";
            return false;
        }
        Out.ResX = Width;
        Out.ResY = Height;
    }
    // Reached when neither the command line nor the launch settings name a map.
    if (Out.MapName.empty())
    {
        OutError = "no map to play: give a map path";
        return false;
    }
    return true;
}

FEngineLoop::FEngineLoop() = default;

// Covers a loop dropped without a call to Exit; after one, bStarted is false and this does
// nothing.
FEngineLoop::~FEngineLoop()
{
    Exit();
}

bool FEngineLoop::PreInit(const FString& CommandLine, const FLaunchSettings& Settings, FString& OutError)
{
    // A request left by an earlier loop in this process would otherwise end the new one before its
    // first frame.
    ResetEngineExitRequest();
    FCommandLine::Set(CommandLine);
    if (!FEngineOptions::Parse(CommandLine, Settings.DefaultMap, Options, OutError))
    {
        return false;
    }
    // Set before the first thing that needs undoing, because Exit returns at once while it is
    // false.
    bStarted = true;
    FGlobalThreadPool::Start(std::max(0, Settings.WorkerThreads));
    // Classes are registered before a map loads or a game mode spawns, the engine's ahead of the
    // game's own modules.
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    if (Settings.RegisterModules)
    {
        Settings.RegisterModules();
    }
    if (!Options.SavedDir.empty())
    {
        SetSavedDir(Options.SavedDir);
    }
    // The texts are optional content: without the file the source strings show.
    FString TextError;
    std::error_code Ignored;
    // The error code overload does not throw, and a failed check counts as no file. A file that
    // exists but does not load stops the start.
    if (std::filesystem::exists(std::filesystem::path(GetContentRoot()) / "Localization" / "Quarn.json", Ignored) &&
        !LoadTextLocalization("Quarn", &TextError))
    {
        OutError = TextError;
        Exit();
        return false;
    }

    UClass* InstanceClass = Settings.GameInstanceClass ? Settings.GameInstanceClass : UGameInstance::StaticClass();
    // NewObject is about to make one, so the class must derive from UGameInstance and not be
    // abstract.
    if (!InstanceClass->IsChildOf(UGameInstance::StaticClass()) || InstanceClass->IsAbstract())
    {
        OutError = InstanceClass->GetPathName() + " is not a game instance class";
        Exit();
        return false;
    }
    GameInstance = NewObject<UGameInstance>(nullptr, InstanceClass, FName("GameInstance"));

    World = UWorld::CreateWorld(EWorldType::Game, FName("GameWorld"));
    World->SetNetMode(Options.NetMode);
    World->SetAudioEnabled(Options.NetMode != NM_DedicatedServer);
    if (Options.FixedDeltaTime > 0.0f)
    {
        // With a fixed frame time the navigation mesh grows by a fixed number of tiles a
        // frame, not by the clock, so a run builds the same tiles in the same frames.
        if (UNavigationSystemV1* Navigation = UNavigationSystemV1::GetCurrent<UNavigationSystemV1>(World))
        {
            Navigation->TilesPerTick = 4;
        }
    }
    // The world is set before Init, so that Init can already reach it.
    GameInstance->SetWorld(World);
    GameInstance->Init();

    // A client plays the map its server names.
    if (Options.NetMode == NM_Client ? !JoinServer(OutError) : !World->LoadMap(Options.MapName, &OutError))
    {
        Exit();
        return false;
    }
    TSubclassOf<AGameModeBase> ModeClass = World->GetMapGameModeClass();
    // The map names a class but the typed holder is empty: the class is not derived from
    // AGameModeBase. A map that names none passes and may get the default below.
    if (World->GetMapGameModeClass() && !ModeClass.Get())
    {
        OutError = "the game mode of " + Options.MapName + " is not a game mode class";
        Exit();
        return false;
    }
    // The game instance has the last word on the class; if nothing is left, plain AGameModeBase is
    // used.
    ModeClass = GameInstance->OverrideGameModeClass(ModeClass, Options.MapName, FString(), FString());
    UClass* UseMode = ModeClass.Get() ? ModeClass.Get() : AGameModeBase::StaticClass();
    // The authority alone runs a game mode.
    if (World->IsServer())
    {
        FActorSpawnParameters Params;
        Params.Name = FName("GameMode");
        AGameModeBase* GameMode = Cast<AGameModeBase>(World->SpawnActor(UseMode, nullptr, Params));
        if (!GameMode)
        {
            OutError = "cannot spawn the game mode " + UseMode->GetPathName();
            Exit();
            return false;
        }
        // Set before InitGame, so that code called from there can find the mode through the world.
        World->AuthorityGameMode = GameMode;
        FString ModeError;
        GameMode->InitGame(Options.MapName, FString(), ModeError);
        // InitGame reports failure only through this text; empty means success.
        if (!ModeError.empty())
        {
            OutError = ModeError;
            Exit();
            return false;
        }
    }
    // The local player joins before play begins, so every actor's BeginPlay sees it.
    if (AGameModeBase* GameMode = World->GetAuthGameMode<AGameModeBase>();
        GameMode && Options.NetMode != NM_DedicatedServer)
    {
        if (!GameMode->SpawnLocalPlayer(OutError))
        {
            Exit();
            return false;
        }
    }
    // Real devices for a machine with a player. Without SDL the game still runs, and
    // simulated input still reaches the player.
    if (Options.NetMode != NM_DedicatedServer)
    {
        Input = std::make_unique<FSDLInput>();
        FString InputError;
        if (!Input->Initialize(&InputError))
        {
            std::fprintf(stderr, "%s\n", InputError.c_str());
            Input.reset();
        }
        else if (!PollInput)
        {
            PollInput = [this]
            {
                if (Input)
                {
                    Input->Poll(World);
                }
            };
        }
    }
    // A Render hook set beforehand takes the place of the built-in renderer.
    if (!Options.bNullRender && !Render)
    {
        StartRenderer();
    }
    // Also reached when StartRenderer failed; Tick then draws the HUD on this canvas.
    if (!Viewport && Options.NetMode != NM_DedicatedServer)
    {
        HeadlessCanvas = std::make_unique<FCanvas>(Options.ResX, Options.ResY);
    }
    // The port opens once the map, game mode and local player are in place, and before play
    // begins. A client has already connected in JoinServer.
    if (World->IsServer() && Options.NetMode != NM_Standalone && !StartNetwork(OutError))
    {
        Exit();
        return false;
    }
    World->BeginPlay();
    // The clock starts after loading, so the first measured frame does not include it.
    LastFrameSeconds = FPlatformTime::Seconds();
    return true;
}

void FEngineLoop::StartRenderer()
{
    FRendererSettings Settings;
    // CI and the harness's shot modes run on SDL's offscreen driver: EGL, no display.
    const char* Driver = std::getenv("SDL_VIDEODRIVER");
    // An unset variable gives a null pointer, which is tested before the comparison and means a
    // normal window.
    Settings.Mode = Driver && FString(Driver) == "offscreen" ? ERenderWindowMode::Offscreen : ERenderWindowMode::Window;
    Settings.Width = Options.ResX;
    Settings.Height = Options.ResY;
    FString Error;
    Viewport = FGameViewport::Create(World, Settings, Error);
    if (!Viewport)
    {
        // Not fatal: the game plays on without pictures.
        std::fprintf(stderr, "no renderer, running without pictures: %s\n", Error.c_str());
        return;
    }
    Render = [this]
    {
        if (Viewport)
        {
            Viewport->Draw();
        }
    };
}

bool FEngineLoop::StartNetwork(FString& OutError)
{
    FNetServerSettings Settings;
    Settings.Port = static_cast<uint16>(Options.Port);
    Settings.MapName = Options.MapName;
    NetDriver = FNetDriver::CreateServer(*World, std::make_unique<FEnetTransport>(), Settings, OutError);
    if (!NetDriver)
    {
        OutError = "cannot listen on port " + std::to_string(Options.Port) + ": " + OutError;
        return false;
    }
    // Installed before the loop first ticks the driver, so the hooks are there for the first
    // player to join.
    InstallNetPlayerHooks(*NetDriver);
    // The port is asked of the driver, not taken from the options. The flush lets a program
    // reading this output through a pipe see the line at once.
    std::printf("Listening on port %u\n", static_cast<unsigned>(NetDriver->GetListenPort()));
    std::fflush(stdout);
    return true;
}

// Blocks the calling thread until the driver leaves the Connecting state. The map is loaded inside
// one of the Tick calls below, when the welcome arrives and OnWelcomed runs.
bool FEngineLoop::JoinServer(FString& OutError)
{
    FNetAddress Address;
    if (!ParseNetAddress(Options.ConnectAddress, Address, OutError))
    {
        return false;
    }
    NetDriver = FNetDriver::CreateClient(*World, std::make_unique<FEnetTransport>(), Address, 10.0, OutError);
    if (!NetDriver)
    {
        OutError = "cannot join " + Options.ConnectAddress + ": " + OutError;
        return false;
    }
    UWorld* ClientWorld = World;
    FString MapError;
    NetDriver->OnWelcomed = [ClientWorld, &MapError](const FString& MapName, FString& OutMapError)
    {
        if (!ClientWorld->LoadMap(MapName, &OutMapError))
        {
            MapError = OutMapError;
            return false;
        }
        return true;
    };
    // The session's own timeout bounds the wait.
    while (NetDriver->GetState() == ENetDriverState::Connecting)
    {
        NetDriver->Tick(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The callback holds a reference to the local MapError, so it must be gone before this
    // function returns.
    NetDriver->OnWelcomed = nullptr;
    // Being connected is not enough: a map must have been loaded too. A map error is reported
    // ahead of the driver's reason, as it is the more exact cause.
    if (NetDriver->GetState() != ENetDriverState::Connected || !ClientWorld->GetMapName().size())
    {
        OutError = "cannot join " + Options.ConnectAddress + ": " +
                   (MapError.empty() ? NetDriver->GetDisconnectReason() : MapError);
        return false;
    }
    return true;
}

void FEngineLoop::StopNetwork()
{
    if (!NetDriver)
    {
        return;
    }
    // Shutdown alone is not the end: the ticks below give the transport its chance to send, about
    // 10 ms in all, before the driver is destroyed.
    NetDriver->Shutdown("the game is closing");
    // Long enough for the goodbyes to leave; the transport's end sends the rest.
    for (int32 Round = 0; Round < 5; ++Round)
    {
        NetDriver->Tick(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    NetDriver.reset();
}

// A fixed step ignores the clock altogether. A measured one is limited to 0..0.25: a stop of 3
// seconds counts as 0.25, and a clock that went back counts as 0. The time cut off is dropped, not
// made up later, since LastFrameSeconds moves to the real time.
float FEngineLoop::NextDeltaTime()
{
    if (Options.FixedDeltaTime > 0.0f)
    {
        return Options.FixedDeltaTime;
    }
    const double Now = FPlatformTime::Seconds();
    const float Delta = static_cast<float>(Now - LastFrameSeconds);
    LastFrameSeconds = Now;
    return std::clamp(std::isfinite(Delta) ? Delta : 0.0f, 0.0f, MaxMeasuredDelta);
}

// The order matters: input arrives before the world moves, the network ticks after the world has
// moved, and the picture shows the result of both.
void FEngineLoop::Tick()
{
    const float DeltaSeconds = NextDeltaTime();
    ++FrameCount;
    if (PollInput)
    {
        PollInput();
    }
    FTicker::GetCoreTicker().Tick(DeltaSeconds);
    // An exit requested by the input or a ticker stops the world at once, while network, drawing
    // and purge still finish this frame.
    if (World && !IsEngineExitRequested())
    {
        World->Tick(DeltaSeconds);
    }
    if (NetDriver)
    {
        NetDriver->Tick(DeltaSeconds);
        // Only a client ends with its session. An exit already requested is left alone, so its
        // reason and code stand.
        if (!NetDriver->IsServer() && NetDriver->GetState() == ENetDriverState::Disconnected &&
            !IsEngineExitRequested())
        {
            std::fprintf(stderr, "left the server: %s\n", NetDriver->GetDisconnectReason().c_str());
            RequestEngineExit("the session ended", 0);
        }
    }
    if (NetTick)
    {
        NetTick(DeltaSeconds);
    }
    if (Render && !Options.bNullRender)
    {
        Render();
    }
    else if (HeadlessCanvas && World)
    {
        // The HUD is drawn without a window too, so its code runs each frame on a canvas reset to
        // the chosen size.
        HeadlessCanvas->Reset(Options.ResX, Options.ResY);
        DrawPlayerHUD(World, *HeadlessCanvas);
    }
    // Last in the frame, so objects marked during it outlive every step that may still point to
    // them.
    PurgePendingKillObjects();
}

// Can be called twice, and from a PreInit that got only part of the way, hence the null tests on
// what may not have been made.
void FEngineLoop::Exit()
{
    if (!bStarted)
    {
        return;
    }
    bStarted = false;
    StopNetwork();
    // The viewport reads the world: it goes first.
    HeadlessCanvas.reset();
    if (Viewport)
    {
        // The built-in hook goes with its viewport; a Render hook from outside is left in place.
        Viewport.reset();
        Render = nullptr;
    }
    // Play ends before the subsystems go, so EndPlay may still reach them.
    if (World)
    {
        World->DestroyWorld();
    }
    if (GameInstance)
    {
        // Shutdown runs while the instance still has its world pointer. Only then is it detached
        // and marked for the purge below.
        GameInstance->Shutdown();
        GameInstance->SetWorld(nullptr);
        GameInstance->MarkPendingKill();
    }
    World = nullptr;
    GameInstance = nullptr;
    PurgePendingKillObjects();
    Input.reset();
    // The workers stop last, so everything torn down above could still use them.
    FGlobalThreadPool::Stop();
}

// Returns 1 when the start fails, otherwise the code given with the exit request. The program's
// own name, argv[0], is left out of the command line.
int32 GuardedMain(int argc, char** argv, const FLaunchSettings& Settings)
{
    const FString CommandLine = FCommandLine::BuildFromArguments(argc - 1, argv + 1);
    FEngineLoop Loop;
    FString Error;
    if (!Loop.PreInit(CommandLine, Settings, Error))
    {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    while (!IsEngineExitRequested())
    {
        Loop.Tick();
    }
    Loop.Exit();
    return GetEngineExitCode();
}
