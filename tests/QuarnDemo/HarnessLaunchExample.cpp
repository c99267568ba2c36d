// A headless game for the harness's process test: the engine's launcher with the game
// module's classes (so the harness subsystem comes with the game instance) playing a
// map with a theme-less dungeon, whose large builds stay quick under the sanitisers.

#include "Launch/EngineLoop.h"
#include "QuarnDemo/QuarnDemoModule.h"

int main(int argc, char** argv)
{
    FLaunchSettings Settings;
    Settings.DefaultMap = "/QuarnDemo/Tests/Maps/M_Harness";
    Settings.RegisterModules = [] { RegisterQuarnDemoClasses(); };
    return GuardedMain(argc, argv, Settings);
}
