#pragma once

// AQuarnExampleGameMode: the example game's mode. Players play the example character
// with the example HUD, the world gets a game state (the server's clock, which the
// dungeon's props animate by), and a player restarted while the world's dungeon is
// built appears at that dungeon's start room: the n-th player of the game (by the
// count at the moment of the restart) at start point n - 1. Before the dungeon is
// built, or without one, the map's player starts apply; the dungeon moves the pawns
// to its start room itself when its build finishes. Runs on the authority only.

#include "Game/GameFramework.h"

class AQuarnExampleGameMode : public AGameModeBase
{
    QUARN_CLASS(AQuarnExampleGameMode, AGameModeBase)
public:
    AQuarnExampleGameMode();

    void RestartPlayer(AController* NewPlayer) override;
};
