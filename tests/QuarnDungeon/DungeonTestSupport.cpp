/*
 * Brackets every test between set-up and tear-down; objects pending kill are purged before the
 * content root goes back to its default.
 */
#include "DungeonTestSupport.h"

#include "Object/Content.h"
#include "Object/Object.h"
#include "World/QuarnDungeonModule.h"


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

