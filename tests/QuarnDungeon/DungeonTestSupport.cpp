#include "DungeonTestSupport.h"

#include "Object/Content.h"
#include "Object/Object.h"
#include "Object/ObjectLog.h"
#include "World/QuarnDungeonModule.h"

#include <fstream>
#include <unistd.h>

FString ProjectContentDir()
{
    return QUARN_CONTENT_DIR;
}

void FDungeonTestBase::SetUp()
{
    RegisterQuarnDungeonClasses();
    SetContentRoot(ProjectContentDir());
}

void FDungeonTestBase::TearDown()
{
    PurgePendingKillObjects();
    SetContentRoot("Content");
}

