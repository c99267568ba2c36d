/*
 * Calls StaticClass on the module's actor, component and data classes, after the engine's world
 * and game classes, so that they exist before content asks for them by path.
 */
#include "World/QuarnDungeonModule.h"

#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleGameMode.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/GameFramework.h"
#include "Props/QuarnChest.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnExit.h"
#include "Props/QuarnInteractable.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnLight.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnSaveGame.h"
#include "Props/QuarnSpikeTrap.h"
#include "Props/QuarnTheme.h"
#include "Props/QuarnWisp.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLibrary.h"
#include "World/WorldModule.h"

void RegisterQuarnDungeonClasses()
{
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    // The returned classes are dropped, as the calls are made for their effect alone. A class
    // added to the module needs its own line here, or content may look up its path before other
    // code has touched it.
    AQuarnDungeon::StaticClass();
    AQuarnRoomActor::StaticClass();
    AQuarnDoor::StaticClass();
    AQuarnKey::StaticClass();
    AQuarnChest::StaticClass();
    AQuarnExit::StaticClass();
    UQuarnInteractable::StaticClass();
    AQuarnSpikeTrap::StaticClass();
    AQuarnLight::StaticClass();
    AQuarnWisp::StaticClass();
    UQuarnTheme::StaticClass();
    UQuarnRoomSet::StaticClass();
    UQuarnSaveGame::StaticClass();
    UQuarnLibrary::StaticClass();
    AQuarnExampleHUD::StaticClass();
    AQuarnExampleCharacter::StaticClass();
    AQuarnExampleGameMode::StaticClass();
}
