/*
 * Sets the default pawn class in the constructor; the rest is inherited.
 */
#include "QuarnDemo/Game/QuarnDemoGameMode.h"

#include "QuarnDemo/Game/QuarnDemoCharacter.h"

QUARN_IMPLEMENT_CLASS(AQuarnDemoGameMode, "QuarnDemo");

AQuarnDemoGameMode::AQuarnDemoGameMode()
{
    DefaultPawnClass = AQuarnDemoCharacter::StaticClass();
}
