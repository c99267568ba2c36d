// Keys, locks, progress events and save games.
//
// PLACEHOLDER: only the getters are written. The authority-only reports do nothing,
// the multicast bodies raise nothing, and saving and loading report failure, until
// they are written.

#include "World/QuarnDungeon.h"

#include "Props/QuarnSaveGame.h"

void AQuarnDungeon::CollectKey(int32 LockId, APawn* Pawn)
{
    (void)LockId;
    (void)Pawn;
}

void AQuarnDungeon::NotifyLockOpened(int32 LockId, APawn* Pawn)
{
    (void)LockId;
    (void)Pawn;
}

void AQuarnDungeon::NotifyGoalReached(APawn* Pawn)
{
    (void)Pawn;
}

void AQuarnDungeon::NotifyTreasureOpened(APawn* Pawn, int32 RoomId)
{
    (void)Pawn;
    (void)RoomId;
}

std::vector<int32> AQuarnDungeon::GetCollectedKeys() const
{
    return CollectedKeys;
}

std::vector<int32> AQuarnDungeon::GetOpenedLocks() const
{
    return OpenedLocks;
}

bool AQuarnDungeon::SaveToSlot(const FString& SlotName, int32 UserIndex) const
{
    (void)SlotName;
    (void)UserIndex;
    return false;
}

bool AQuarnDungeon::LoadFromSlot(const FString& SlotName, int32 UserIndex)
{
    (void)SlotName;
    (void)UserIndex;
    return false;
}

void AQuarnDungeon::WriteSaveData(UQuarnSaveGame* SaveGame) const
{
    (void)SaveGame;
}

bool AQuarnDungeon::ReadSaveData(const UQuarnSaveGame* SaveGame)
{
    (void)SaveGame;
    return false;
}

void AQuarnDungeon::OnRep_Keys()
{
}

void AQuarnDungeon::MulticastKeyCollected(int32 LockId, APawn* Pawn)
{
    (void)LockId;
    (void)Pawn;
}

void AQuarnDungeon::MulticastLockOpened(int32 LockId, APawn* Pawn)
{
    (void)LockId;
    (void)Pawn;
}

void AQuarnDungeon::MulticastGoalReached(APawn* Pawn)
{
    (void)Pawn;
}

void AQuarnDungeon::MulticastTreasureOpened(APawn* Pawn, int32 RoomId)
{
    (void)Pawn;
    (void)RoomId;
}
