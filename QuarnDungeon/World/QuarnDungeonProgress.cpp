// Keys, locks, progress events and save games.
//
// Progress is recorded on the authority only; the outcome reaches every machine through
// reliable multicasts whose bodies raise the dungeon's events, and CollectedKeys and
// OpenedLocks replicate. A save game holds the seed, settings and theme of the current
// generation plus the progress; loading regenerates that dungeon and restores the
// progress on top of it.

#include "World/QuarnDungeon.h"

#include "Game/GameplayStatics.h"
#include "Net/NetDriver.h"
#include "Object/Content.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"
#include "Props/QuarnSaveGame.h"
#include "Props/QuarnTheme.h"

#include <algorithm>
#include <unordered_set>

namespace
{
bool Holds(const std::vector<int32>& Ids, int32 Id)
{
    return std::find(Ids.begin(), Ids.end(), Id) != Ids.end();
}

// Each lock id at most once, in the order first recorded: a hand-edited save must not
// count a key twice.
std::vector<int32> WithoutRepeats(const std::vector<int32>& Ids)
{
    std::vector<int32> Out;
    Out.reserve(Ids.size());
    std::unordered_set<int32> Seen;
    for (const int32 Id : Ids)
    {
        if (Seen.insert(Id).second)
        {
            Out.push_back(Id);
        }
    }
    return Out;
}
} // namespace

void AQuarnDungeon::CollectKey(int32 LockId, APawn* Pawn)
{
    if (!HasAuthority() || Holds(CollectedKeys, LockId))
    {
        return;
    }
    CollectedKeys.push_back(LockId);
    // Clients read the keys at once (door prompts, the HUD's count).
    ForceNetUpdate();
    CallNetFunctionByName(this, "MulticastKeyCollected", LockId, Pawn);
}

void AQuarnDungeon::NotifyLockOpened(int32 LockId, APawn* Pawn)
{
    if (!HasAuthority() || Holds(OpenedLocks, LockId))
    {
        return;
    }
    OpenedLocks.push_back(LockId);
    CallNetFunctionByName(this, "MulticastLockOpened", LockId, Pawn);
}

void AQuarnDungeon::NotifyGoalReached(APawn* Pawn)
{
    if (!HasAuthority())
    {
        return;
    }
    CallNetFunctionByName(this, "MulticastGoalReached", Pawn);
}

void AQuarnDungeon::NotifyTreasureOpened(APawn* Pawn, int32 RoomId)
{
    if (!HasAuthority())
    {
        return;
    }
    CallNetFunctionByName(this, "MulticastTreasureOpened", Pawn, RoomId);
}

std::vector<int32> AQuarnDungeon::GetCollectedKeys() const
{
    return CollectedKeys;
}

std::vector<int32> AQuarnDungeon::GetOpenedLocks() const
{
    return OpenedLocks;
}

void AQuarnDungeon::OnRep_Keys()
{
    // Collected keys thin their doors' debug lines.
    UpdateDebugLines();
}

void AQuarnDungeon::MulticastKeyCollected(int32 LockId, APawn* Pawn)
{
    OnKeyCollected.Broadcast(LockId, Pawn);
    UpdateDebugLines();
}

void AQuarnDungeon::MulticastLockOpened(int32 LockId, APawn* Pawn)
{
    OnLockOpened.Broadcast(LockId, Pawn);
}

void AQuarnDungeon::MulticastGoalReached(APawn* Pawn)
{
    // The boss room of the layout this machine has.
    OnGoalReached.Broadcast(Pawn, Layout.BossRoom);
}

void AQuarnDungeon::MulticastTreasureOpened(APawn* Pawn, int32 RoomId)
{
    OnTreasureOpened.Broadcast(Pawn, RoomId);
}

void AQuarnDungeon::WriteSaveData(UQuarnSaveGame* SaveGame) const
{
    if (!IsValid(SaveGame))
    {
        return;
    }
    const bool bReplicated = NetState.Revision >= 1;
    SaveGame->Seed = bReplicated ? NetState.Seed : Seed;
    SaveGame->Version = 1;
    SaveGame->Settings = bReplicated ? NetState.Settings : Settings;
    const UQuarnTheme* CurrentTheme = bReplicated ? NetState.Theme : Theme;
    SaveGame->Theme = CurrentTheme ? TSoftObjectPtr<UQuarnTheme>(CurrentTheme) : TSoftObjectPtr<UQuarnTheme>();
    SaveGame->LayoutHash = Layout.LayoutHash;
    SaveGame->CollectedKeys = CollectedKeys;
    SaveGame->OpenedLocks = OpenedLocks;
    // The set is ordered: ascending whatever the visiting order.
    SaveGame->VisitedRooms.assign(VisitedRooms.begin(), VisitedRooms.end());
}

bool AQuarnDungeon::ReadSaveData(const UQuarnSaveGame* SaveGame)
{
    if (!IsValid(SaveGame))
    {
        return false;
    }
    const UWorld* World = GetWorld();
    if (World && World->IsGameWorld() && !HasAuthority())
    {
        return false;
    }

    Settings = SaveGame->Settings;
    // The loader checks the path (it never leaves the content root); a theme that no
    // longer loads leaves the current one in force.
    if (UQuarnTheme* SavedTheme = SaveGame->Theme.LoadSynchronous())
    {
        Theme = SavedTheme;
    }
    Seed = SaveGame->Seed;
    SeedText.clear();

    const int32 RevisionBefore = NetState.Revision;
    Generate();
    const bool bStarted = NetState.Revision != RevisionBefore;

    // The layout (and its queued build) must exist when this returns: take a
    // background result now instead of in a later tick.
    if (bStarted && bTaskPending)
    {
        GenerationTask.Wait();
        bTaskPending = false;
        FQuarnLayout Result;
        bool bHaveResult = false;
        try
        {
            Result = GenerationTask.Consume();
            bHaveResult = true;
        }
        catch (...)
        {
            // A generator that ran out of memory yields nothing to apply.
        }
        if (bHaveResult)
        {
            ApplyLayout(Result);
        }
        else
        {
            bGenerating = false;
        }
    }

    // After the generation, whose tear-down empties all three.
    CollectedKeys = WithoutRepeats(SaveGame->CollectedKeys);
    OpenedLocks = WithoutRepeats(SaveGame->OpenedLocks);
    VisitedRooms.insert(SaveGame->VisitedRooms.begin(), SaveGame->VisitedRooms.end());

    // A build that ran at once has spawned its keys and doors already: the progress
    // applies to them as the spawner applies it to those still queued.
    for (AActor* Actor : std::vector<AActor*>(SpawnedActors))
    {
        if (auto* Key = Cast<AQuarnKey>(Actor); IsValid(Key) && Holds(CollectedKeys, Key->LockId))
        {
            Key->Destroy();
        }
        else if (auto* Door = Cast<AQuarnDoor>(Actor);
                 IsValid(Door) && Door->LockId >= 0 && Holds(OpenedLocks, Door->LockId))
        {
            Door->bUnlocked = true;
            if (Door->HasAuthority() && !Door->bOpen)
            {
                Door->FlushNetDormancy();
                Door->bOpen = true;
                Door->OpenElapsed = 0.0f;
                if (Door->bSoundedOpen != Door->bOpen)
                {
                    Door->bSoundedOpen = Door->bOpen;
                    if (Door->OpenSound)
                    {
                        UGameplayStatics::PlaySoundAtLocation(Door, Door->OpenSound,
                                                              Door->GetActorLocation() + FVector(0.0f, 0.0f, 150.0f));
                    }
                }
                Door->SetActorTickEnabled(true);
            }
            // Also for a door that stood open already: its lock is gone either way.
            Door->UpdateLockVisuals();
        }
    }

    ForceNetUpdate();
    return true;
}

bool AQuarnDungeon::SaveToSlot(const FString& SlotName, int32 UserIndex) const
{
    UQuarnSaveGame* SaveGame = Cast<UQuarnSaveGame>(CreateSaveGameObject(UQuarnSaveGame::StaticClass()));
    if (!SaveGame)
    {
        return false;
    }
    WriteSaveData(SaveGame);
    // A theme made at run time has no content path, and a save naming one would never
    // load: it is saved without a theme, which keeps the theme in force on loading.
    FContentPath Parsed;
    FString Ignored;
    if (!SaveGame->Theme.IsNull() && (!ParseContentPath(SaveGame->Theme.ToString(), Parsed, Ignored) || Parsed.bIsClass))
    {
        SaveGame->Theme = TSoftObjectPtr<UQuarnTheme>();
    }
    const bool bSaved = SaveGameToSlot(SaveGame, SlotName, UserIndex);
    SaveGame->MarkPendingKill();
    return bSaved;
}

bool AQuarnDungeon::LoadFromSlot(const FString& SlotName, int32 UserIndex)
{
    USaveGame* Loaded = LoadGameFromSlot(SlotName, UserIndex);
    UQuarnSaveGame* SaveGame = Cast<UQuarnSaveGame>(Loaded);
    if (!SaveGame)
    {
        // Nothing there, a bad file, or another game's save.
        if (Loaded)
        {
            Loaded->MarkPendingKill();
        }
        return false;
    }
    const bool bRead = ReadSaveData(SaveGame);
    SaveGame->MarkPendingKill();
    return bRead;
}
