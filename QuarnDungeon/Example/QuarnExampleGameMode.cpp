#include "Example/QuarnExampleGameMode.h"

#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/GameState.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLibrary.h"

QUARN_IMPLEMENT_CLASS(AQuarnExampleGameMode, "QuarnDungeon");

AQuarnExampleGameMode::AQuarnExampleGameMode()
{
    DefaultPawnClass = AQuarnExampleCharacter::StaticClass();
    HUDClass = AQuarnExampleHUD::StaticClass();
    GameStateClass = AGameStateBase::StaticClass();
}

void AQuarnExampleGameMode::RestartPlayer(AController* NewPlayer)
{
    AQuarnDungeon* Dungeon = UQuarnLibrary::GetDungeon(this);
    if (Dungeon && Dungeon->IsBuilt() && NewPlayer)
    {
        // The count now, not the player's own place: a later restart takes the start
        // point of however many players there are at that moment.
        RestartPlayerAtTransform(NewPlayer, Dungeon->GetPlayerStart(GetNumPlayers() - 1));
        return;
    }
    Super::RestartPlayer(NewPlayer);
}
