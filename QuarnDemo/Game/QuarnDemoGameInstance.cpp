/*
 * Chooses the game mode class for a map from the class's ancestry and one command-line switch,
 * leaving other cases to the base class.
 */
#include "QuarnDemo/Game/QuarnDemoGameInstance.h"

#include "Core/CommandLine.h"
#include "Example/QuarnExampleGameMode.h"
#include "QuarnDemo/Game/QuarnDemoGameMode.h"

QUARN_IMPLEMENT_CLASS(UQuarnDemoGameInstance, "QuarnDemo");

TSubclassOf<AGameModeBase> UQuarnDemoGameInstance::OverrideGameModeClass(TSubclassOf<AGameModeBase> GameModeClass,
                                                                         const FString& MapName, const FString& Options,
                                                                         const FString& Portal)
{
    // TSubclassOf already reads a class that is no game mode as none.
    const UClass* MapMode = GameModeClass.Get();
    // The null test must come first, since IsChildOf is called through MapMode. The demo's own
    // mode also passes and simply maps to itself.
    if (MapMode && MapMode->IsChildOf(AQuarnExampleGameMode::StaticClass()) &&
        !FCommandLine::HasSwitch("PluginCharacter"))
    {
        return AQuarnDemoGameMode::StaticClass();
    }
    return Super::OverrideGameModeClass(GameModeClass, MapName, Options, Portal);
}
