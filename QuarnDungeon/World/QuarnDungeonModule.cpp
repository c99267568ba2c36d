#include "World/QuarnDungeonModule.h"

#include "Example/QuarnExampleCharacter.h"
#include "Game/GameFramework.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnRoomActor.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnSaveGame.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnDungeon.h"
#include "World/QuarnLibrary.h"
#include "World/WorldModule.h"

void RegisterQuarnDungeonClasses()
{
    RegisterEngineWorldClasses();
    RegisterEngineGameClasses();
    AQuarnDungeon::StaticClass();
    AQuarnRoomActor::StaticClass();
    AQuarnDoor::StaticClass();
    AQuarnKey::StaticClass();
    UQuarnTheme::StaticClass();
    UQuarnRoomSet::StaticClass();
    UQuarnSaveGame::StaticClass();
    UQuarnLibrary::StaticClass();
    AQuarnExampleCharacter::StaticClass();
}
