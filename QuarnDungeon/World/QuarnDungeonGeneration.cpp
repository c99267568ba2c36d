// Generation control: when a layout is generated, from which seed, settings and
// theme, where the generator runs, and what happens when its result comes back.

#include "World/QuarnDungeon.h"

#include "Core/PlatformTime.h"
#include "Core/ThreadPool.h"
#include "Layout/QuarnGenContext.h"
#include "Layout/QuarnGenerator.h"
#include "Layout/QuarnHash.h"
#include "Layout/QuarnRandom.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"

#include <limits>
#include <utility>

void AQuarnDungeon::Generate()
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    if (World->IsGameWorld() && (!HasAuthority() || bBaked))
    {
        return;
    }

    NetState.Seed = SeedText.empty() ? Seed : HashSeedText(SeedText);
    NetState.Version = 1;
    NetState.Settings = Settings;
    // A revision read from a broken map may sit at the top of the range: wrap to 1,
    // never to 0 or below, which would read as "no generation".
    NetState.Revision = NetState.Revision >= 1 && NetState.Revision < std::numeric_limits<int32>::max()
                            ? NetState.Revision + 1
                            : 1;
    NetState.Theme = Theme;
    NetState.LayoutHash = 0;

    CollectedKeys.clear();
    OpenedLocks.clear();

    ForceNetUpdate();

    StartGeneration(!(World->IsGameWorld() && bAsyncBuild));
}

void AQuarnDungeon::GenerateWithSeed(int32 InNewSeed)
{
    Seed = InNewSeed;
    SeedText.clear();
    Generate();
}

void AQuarnDungeon::GenerateFromText(const FString& Text)
{
    SeedText = Text;
    Generate();
}

void AQuarnDungeon::GenerateInEditor()
{
    bBaked = false;
    Generate();
}

void AQuarnDungeon::Reroll()
{
    const uint64 Counter = FPlatformTime::Cycles64();
    const uint64 Mixed =
        (static_cast<uint64>(static_cast<uint32>(Seed)) * 2654435761ull) ^ Counter ^ 0xdaa66d2c7ddf743full;
    FQuarnRandom Random(Mixed, 0);
    const uint32 Draw = Random.Next();
    Seed = static_cast<int32>((Draw & 0x7fffffffu) % 1000000u);
    SeedText.clear();
    Generate();
}

void AQuarnDungeon::NewSeed()
{
    bBaked = false;
    Reroll();
}

void AQuarnDungeon::SetTheme(UQuarnTheme* NewTheme, bool bRegenerate)
{
    Theme = NewTheme;
    if (!bRegenerate)
    {
        return;
    }
    if (NetState.Revision < 1)
    {
        // The editor preview regenerates; a game that has not generated yet only
        // stores the theme.
        const UWorld* World = GetWorld();
        if (!World || World->IsGameWorld())
        {
            return;
        }
    }
    if (NetState.Revision >= 1)
    {
        // The current layout's seed stays in force, also one that came from text.
        Seed = NetState.Seed;
    }
    SeedText.clear();
    Generate();
}

void AQuarnDungeon::OnRep_NetState()
{
    if (NetState.Revision > 0 && NetState.Revision != AppliedRevision)
    {
        StartGeneration(false);
    }
}

void AQuarnDungeon::StartGeneration(bool bSynchronous)
{
    if (!HasAuthority())
    {
        // The client's own properties mirror the server's.
        Theme = NetState.Theme;
        Settings = NetState.Settings;
    }

    DestroyBuiltWorld();

    AppliedRevision = NetState.Revision;
    bGenerating = true;
    bBuilt = false;

    FQuarnGenRequest Request;
    Request.Seed = NetState.Seed;
    Request.Settings = NetState.Settings;
    if (NetState.Settings.Mode == EQuarnMode::RoomTemplates && NetState.Settings.RoomSet)
    {
        // Class loading: game thread only. The generator reports a missing set itself,
        // so the preparation's messages are not kept.
        std::vector<FString> Ignored;
        PrepareRoomSet(NetState.Settings.RoomSet, Request.Templates, Ignored);
    }

    if (bSynchronous)
    {
        // An older background task may still run; its result is never read.
        GenerationTask.Reset();
        bTaskPending = false;
        const FQuarnLayout Result = GenerateWithAttempts(Request);
        ApplyLayout(Result);
        return;
    }

    // The work item owns its copy of the request; the generator touches no engine
    // object. Only the newest task is held.
    GenerationTask = AsyncThreadPool([Request = std::move(Request)]() { return GenerateWithAttempts(Request); });
    bTaskPending = true;
}

void AQuarnDungeon::PollGeneration()
{
    if (!bTaskPending || !GenerationTask.IsReady())
    {
        return;
    }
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

    if (!bHaveResult || NetState.Revision != AppliedRevision)
    {
        // The revision moved on without a newer generation here (a newer one would
        // have replaced the task): nothing is being generated any more, and the
        // stale layout is neither applied nor announced as built.
        bGenerating = false;
        return;
    }
    ApplyLayout(Result);
}

void AQuarnDungeon::ApplyLayout(const FQuarnLayout& NewLayout)
{
    Layout = NewLayout;
    ActiveTheme = NetState.Theme;

    UWorld* World = GetWorld();
    const bool bGameWorld = World && World->IsGameWorld();
    if (HasAuthority() || !bGameWorld)
    {
        NetState.LayoutHash = Layout.LayoutHash;
        ForceNetUpdate();
    }

    // Read before any listener runs.
    const bool bSuccess = Layout.bSuccess;
    const bool bHasRooms = !Layout.Rooms.empty();
    OnDungeonGenerated.Broadcast(this, bSuccess);
    if (!bSuccess)
    {
        const std::vector<FString> Reasons = Layout.Messages;
        OnDungeonGenerationFailed.Broadcast(this, Reasons);
    }

    if (!bHasRooms)
    {
        // Nothing to build; pawns held during the generation stay held until a later
        // build finishes or the dungeon is cleared.
        bGenerating = false;
        UpdateDebugLines();
        return;
    }

    // Failed or not, a layout with rooms is built.
    BuildLayout();
    if (!bGameWorld || !bAsyncBuild)
    {
        PumpBuildQueue(1e9);
        FinishBuild();
    }
}
