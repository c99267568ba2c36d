#include "QuarnDemo/QuarnDemoModule.h"

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"
#include "World/QuarnDungeonModule.h"

void RegisterQuarnDemoClasses()
{
    RegisterQuarnDungeonClasses();
    UQuarnShotSubsystem::StaticClass();
}
