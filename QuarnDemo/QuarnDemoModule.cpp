/*
 * Makes the module's classes known to the object system by asking for each StaticClass, once the
 * dungeon module's own registration has run; the returned class pointers are not needed.
 */
#include "QuarnDemo/QuarnDemoModule.h"

#include "QuarnDemo/Game/QuarnDemoAnimInstance.h"
#include "QuarnDemo/Game/QuarnDemoCharacter.h"
#include "QuarnDemo/Game/QuarnDemoGameInstance.h"
#include "QuarnDemo/Game/QuarnDemoGameMode.h"
#include "QuarnDemo/Harness/QuarnShotSubsystem.h"
#include "World/QuarnDungeonModule.h"

void RegisterQuarnDemoClasses()
{
    RegisterQuarnDungeonClasses();
    AQuarnDemoCharacter::StaticClass();
    UQuarnDemoAnimInstance::StaticClass();
    AQuarnDemoGameMode::StaticClass();
    UQuarnDemoGameInstance::StaticClass();
    UQuarnShotSubsystem::StaticClass();
}
