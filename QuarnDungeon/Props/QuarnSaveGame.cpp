/*
 * Registers the fields of the saved dungeon with reflection, each one both editable and marked for
 * saving.
 */
#include "Props/QuarnSaveGame.h"

#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"

QUARN_IMPLEMENT_CLASS(UQuarnSaveGame, "QuarnDungeon");

void UQuarnSaveGame::RegisterReflection(TClassBuilder<UQuarnSaveGame>& B)
{
    // Flags are given per property, so a field added to the class needs its own line here with the
    // same pair, or reflection does not know it.
    B.Property("Seed", &UQuarnSaveGame::Seed, CPF_Edit | CPF_SaveGame);
    B.Property("Version", &UQuarnSaveGame::Version, CPF_Edit | CPF_SaveGame);
    B.Property("Settings", &UQuarnSaveGame::Settings, CPF_Edit | CPF_SaveGame);
    B.Property("Theme", &UQuarnSaveGame::Theme, CPF_Edit | CPF_SaveGame);
    B.Property("LayoutHash", &UQuarnSaveGame::LayoutHash, CPF_Edit | CPF_SaveGame);
    B.Property("CollectedKeys", &UQuarnSaveGame::CollectedKeys, CPF_Edit | CPF_SaveGame);
    B.Property("OpenedLocks", &UQuarnSaveGame::OpenedLocks, CPF_Edit | CPF_SaveGame);
    B.Property("VisitedRooms", &UQuarnSaveGame::VisitedRooms, CPF_Edit | CPF_SaveGame);
}
