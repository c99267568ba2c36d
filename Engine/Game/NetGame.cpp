/*
 * Connects a net driver's login, post-login and logout callbacks to the game mode of the driver's
 * world. The game mode is looked up again on each call, so one made after installation is found.
 */
#include "Game/NetGame.h"

#include "Game/GameFramework.h"
#include "Net/NetDriver.h"

void InstallNetPlayerHooks(FNetDriver& Driver)
{
    // Read once and captured as a plain pointer by all three hooks, so they must not run after
    // this world is gone.
    UWorld* World = Driver.GetWorld();
    Driver.OnClientLogin = [World](FNetConnectionId, FString& OutError) -> AActor*
    {
        AGameModeBase* GameMode = World ? World->GetAuthGameMode<AGameModeBase>() : nullptr;
        if (!GameMode)
        {
            OutError = "the server has no game mode";
            return nullptr;
        }
        return GameMode->Login(OutError);
    };
    Driver.OnClientPostLogin = [World](FNetConnectionId, AActor* Controller)
    {
        AGameModeBase* GameMode = World ? World->GetAuthGameMode<AGameModeBase>() : nullptr;
        if (APlayerController* Player = Cast<APlayerController>(Controller); GameMode && Player)
        {
            GameMode->PostLogin(Player);
        }
    };
    Driver.OnClientLogout = [World](FNetConnectionId, AActor* Controller)
    {
        AController* Exiting = Cast<AController>(Controller);
        if (!IsValid(Exiting))
        {
            return;
        }
        if (AGameModeBase* GameMode = World ? World->GetAuthGameMode<AGameModeBase>() : nullptr)
        {
            GameMode->Logout(Exiting);
        }
        // Pawn and state are fetched before UnPossess, so both can still be destroyed whatever it
        // clears on the controller. The controller goes last because the steps before it use it.
        APawn* Pawn = Exiting->GetPawn();
        APlayerState* State = Exiting->PlayerState;
        Exiting->UnPossess();
        if (IsValid(Pawn))
        {
            Pawn->Destroy();
        }
        if (IsValid(State))
        {
            State->Destroy();
        }
        Exiting->Destroy();
    };
}
