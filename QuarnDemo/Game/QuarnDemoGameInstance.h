#pragma once

// UQuarnDemoGameInstance: the demo's game instance. A map played with the example
// game's mode (or a mode derived from it) is played with the demo's mode instead, so
// the explorer replaces the plug-in's character, unless the command line holds the
// switch -PluginCharacter. Maps with any other mode keep it.

#include "Game/GameFramework.h"

class UQuarnDemoGameInstance : public UGameInstance
{
    QUARN_CLASS(UQuarnDemoGameInstance, UGameInstance)
public:
    TSubclassOf<AGameModeBase> OverrideGameModeClass(TSubclassOf<AGameModeBase> GameModeClass, const FString& MapName,
                                                     const FString& Options, const FString& Portal) override;
};
