// Cut-away, exploded and debug views.
//
// PLACEHOLDER: the settings are stored; applying them to instancers and actors and
// drawing the debug lines are not written yet.

#include "World/QuarnDungeon.h"

void AQuarnDungeon::SetCutaway(bool bInHideCeilings, int32 InHideAboveFloor)
{
    bHideCeilings = bInHideCeilings;
    HideAboveFloor = InHideAboveFloor;
    ApplyView();
}

void AQuarnDungeon::SetExplodedView(float InExtraFloorGap)
{
    ExtraFloorGap = InExtraFloorGap;
    ApplyView();
    if (ExtraFloorGap == 0.0f)
    {
        ExplodedBaseLocations.clear();
    }
}

void AQuarnDungeon::SetDebugView(bool bShow, bool bInGame)
{
    bShowDebug = bShow;
    bShowDebugInGame = bInGame;
    UpdateDebugLines();
}

void AQuarnDungeon::ApplyView()
{
    // PLACEHOLDER
}

void AQuarnDungeon::ForEachSpawned(const std::function<void(AActor*)>& Callback)
{
    // PLACEHOLDER: the dungeon's own spawns only; on a client the replicated actors it
    // owns come too once this is written.
    for (AActor* Actor : GetSpawnedActors())
    {
        Callback(Actor);
    }
}

void AQuarnDungeon::ApplyViewToActor(AActor* Actor)
{
    // PLACEHOLDER
    (void)Actor;
}

void AQuarnDungeon::ApplyCutawayToActor(AActor* Actor)
{
    // PLACEHOLDER: the build calls it for each actor spawned while a cut-away is set.
    (void)Actor;
}

void AQuarnDungeon::UpdateDebugLines()
{
    // PLACEHOLDER
}
