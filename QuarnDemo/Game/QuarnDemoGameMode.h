#pragma once

// AQuarnDemoGameMode: the example game's mode with the demo's explorer as the default
// pawn; the HUD, the game state and the restart at the dungeon's start room are the
// example mode's.

#include "Example/QuarnExampleGameMode.h"

class AQuarnDemoGameMode : public AQuarnExampleGameMode
{
    QUARN_CLASS(AQuarnDemoGameMode, AQuarnExampleGameMode)
public:
    AQuarnDemoGameMode();
};
