// The playable demo: the engine's launcher with the game module's classes, the demo's
// game instance (the explorer replaces the example character) and the example map.
//
// -ExitAfterFrames=N ends the game after N frames of play with a status line on stdout,
// so a headless run can be checked from outside. Frames while the map's dungeon
// generates or builds do not count: generation runs on worker threads, and a frame
// count alone would race them.
//     QUARN_DEMO frames=F built=0|1 rooms=R start_room=S pawn=CLASS pawn_room=P
// (F: every frame run; start_room and pawn_room -1 when there is none; pawn "none"
// without a pawn).

#include "Core/CommandLine.h"
#include "Game/GameplayStatics.h"
#include "Launch/EngineLoop.h"
#include "QuarnDemo/Game/QuarnDemoGameInstance.h"
#include "QuarnDemo/QuarnDemoModule.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLibrary.h"

#include <cstdio>

namespace
{
void PrintStatus(const FEngineLoop& Loop)
{
    UWorld* World = Loop.GetWorld();
    AQuarnDungeon* Dungeon = World ? UQuarnLibrary::GetDungeon(World) : nullptr;
    const APawn* Pawn = World ? UGameplayStatics::GetPlayerPawn(World, 0) : nullptr;
    const bool bBuilt = Dungeon && Dungeon->IsBuilt();
    const int32 Rooms = Dungeon ? Dungeon->GetRoomCount() : 0;
    const int32 StartRoom = bBuilt ? Dungeon->GetLayout().StartRoom : -1;
    const int32 PawnRoom = bBuilt && Pawn ? Dungeon->GetRoomAtLocation(Pawn->GetActorLocation()) : -1;
    std::printf("QUARN_DEMO frames=%llu built=%d rooms=%d start_room=%d pawn=%s pawn_room=%d\n",
                static_cast<unsigned long long>(Loop.GetFrameCount()), bBuilt ? 1 : 0, Rooms, StartRoom,
                Pawn ? Pawn->GetClass()->GetName().c_str() : "none", PawnRoom);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    FLaunchSettings Settings;
    Settings.DefaultMap = "/QuarnDungeon/Examples/Maps/M_Quarn_Example";
    Settings.GameInstanceClass = UQuarnDemoGameInstance::StaticClass();
    Settings.RegisterModules = [] { RegisterQuarnDemoClasses(); };

    const FString CommandLine = FCommandLine::BuildFromArguments(argc - 1, argv + 1);
    int32 ExitAfterFrames = 0;
    if (FParse::GetInt(CommandLine, "ExitAfterFrames=", ExitAfterFrames) && ExitAfterFrames < 1)
    {
        std::fprintf(stderr, "-ExitAfterFrames= needs a frame count of 1 or more\n");
        return 1;
    }

    FEngineLoop Loop;
    FString Error;
    if (!Loop.PreInit(CommandLine, Settings, Error))
    {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    int32 PlayFrames = 0;
    while (!IsEngineExitRequested())
    {
        Loop.Tick();
        const AQuarnDungeon* Dungeon = Loop.GetWorld() ? UQuarnLibrary::GetDungeon(Loop.GetWorld()) : nullptr;
        PlayFrames += Dungeon && Dungeon->IsGenerating() ? 0 : 1;
        if (ExitAfterFrames > 0 && PlayFrames >= ExitAfterFrames)
        {
            PrintStatus(Loop);
            RequestEngineExit("frame count reached");
        }
    }
    Loop.Exit();
    return GetEngineExitCode();
}
