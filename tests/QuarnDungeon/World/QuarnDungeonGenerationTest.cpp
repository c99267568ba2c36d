// Generation control: where the generator runs (at once or on the thread pool), the
// revision checks, applying results and their events, layouts without rooms, the
// authority rule, clients following the replicated state, seeds from text and the
// clock, and theme changes.

#include "DungeonWorldFixture.h"

#include "Core/PlatformTime.h"
#include "Layout/QuarnHash.h"
#include "Object/Content.h"
#include "Object/Function.h"
#include "Props/QuarnRoomSet.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnLibrary.h"

#include <gmock/gmock.h>

using FStrings = std::vector<FString>;

namespace
{
const FString ThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test";
// NoRooms compares this text word for word after the recorder's "Failed " prefix, so rewording the
// generator's message means changing it here too.
const FString NoRoomSetMessage = "Room-template mode needs a Room Set with at least one room template.";

class QuarnDungeonGeneration : public QuarnDungeonWorldTest
{
};

// The layout a dungeon with these settings must show for a seed.
FQuarnLayout Expected(int32 Seed, const FQuarnSettings& Settings)
{
    // The library is called directly with the same inputs, so a dungeon's layout, whether made at
    // once or on the pool, is checked against a separate generation and not against a stored copy.
    return UQuarnLibrary::GenerateLayout(Seed, Settings);
}

// Works on copies because the one field that may differ between two equal runs has to be levelled
// first, and the callers' layouts must stay untouched. The rest is compared through the type's
// reflection, so no list of fields has to be kept up here.
bool SameLayout(const FQuarnLayout& A, const FQuarnLayout& B)
{
    // The generation time is measured, not generated.
    FQuarnLayout Left = A;
    FQuarnLayout Right = B;
    Left.GenerationMs = Right.GenerationMs = 0.0f;
    return TypeOf<FQuarnLayout>().Identical(&Left, &Right);
}
} // namespace

// Covers the whole request in a preview world without a single tick: the revision is raised, the
// settings and theme are copied into the replicated state, the layout is applied and both events
// fire before Generate returns.
TEST_F(QuarnDungeonGeneration, PreviewWorldGeneratesAndBuildsAtOnce)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath);
    ASSERT_NE(Theme, nullptr);
    AQuarnDungeon* D = SpawnDungeon(World);
    D->Theme = Theme;
    // Progress left from an earlier run is planted here so that the empty checks further down
    // prove that a new generation resets both lists.
    D->CollectedKeys = {1};
    D->OpenedLocks = {0};
    UDungeonEventRecorder* Events = Listen(D);
    // Starts as true so that the test also fails if the Built event does not fire. The callback
    // samples the flag inside the event, where listeners must already see the generation as
    // finished.
    bool bGeneratingDuringBuilt = true;
    Events->OnBuilt = [&](AQuarnDungeon* Dungeon) { bGeneratingDuringBuilt = Dungeon->IsGenerating(); };

    ASSERT_TRUE(CallFunctionByName(D, "Generate"));

    // The digit is the layout's success flag: 1 here, 0 in the failing cases below. Generated
    // comes before Built, so a listener can read the layout before the build is announced.
    EXPECT_EQ(Events->Events, (FStrings{"Generated 1", "Built"}));
    EXPECT_FALSE(bGeneratingDuringBuilt);
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_FALSE(D->IsGenerating());
    EXPECT_FALSE(D->bTaskPending);
    EXPECT_EQ(D->NetState.Seed, 1337);
    EXPECT_EQ(D->NetState.Version, 1);
    EXPECT_EQ(D->NetState.Revision, 1);
    EXPECT_EQ(D->AppliedRevision, 1);
    EXPECT_EQ(D->NetState.Theme, Theme);
    EXPECT_EQ(D->ActiveTheme, Theme);
    // Clients regenerate from the replicated copy of the settings, so it has to equal the ones the
    // authority used in every field.
    EXPECT_TRUE(TypeOf<FQuarnSettings>().Identical(&D->NetState.Settings, &D->Settings));
    EXPECT_TRUE(D->CollectedKeys.empty());
    EXPECT_TRUE(D->OpenedLocks.empty());
    EXPECT_TRUE(SameLayout(D->Layout, Expected(1337, D->Settings)));
    // Rules out that the next check passes merely because both hashes were left at 0.
    EXPECT_NE(D->Layout.LayoutHash, 0);
    EXPECT_EQ(D->NetState.LayoutHash, D->Layout.LayoutHash);
    EXPECT_EQ(D->GetForcedNetUpdateCount(), 2); // the request and the applied hash
}

// Follows a pooled generation through its three stages: requested, finished by the worker, and
// taken by the tick. The layout and the events may change only in the last one.
TEST_F(QuarnDungeonGeneration, GameWorldWithAsyncBuildGeneratesOnThePool)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    // Begin play must not start a generation of its own, or the explicit request below would not
    // be revision 1.
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.bGenerateOnBeginPlay = false; });
    UDungeonEventRecorder* Events = Listen(D);
    // Taken before the request, so the worker cannot finish early and the checks on the pending
    // state do not depend on timing.
    FPoolGate Gate;

    D->GenerateWithSeed(2024);
    EXPECT_TRUE(D->bTaskPending);
    EXPECT_TRUE(D->IsGenerating());
    EXPECT_FALSE(D->IsBuilt());
    // The revision goes up when the generation is requested, not when its result arrives. This is
    // what lets a later request outdate a task that is still running.
    EXPECT_EQ(D->NetState.Revision, 1);
    EXPECT_EQ(D->GetRoomCount(), 0);

    World->Tick(0.1f); // the worker is held: nothing to take yet
    EXPECT_TRUE(D->bTaskPending);
    EXPECT_TRUE(Events->Events.empty());

    Gate.Release();
    // Waiting only makes sure that the worker is done. It applies nothing, which the next check
    // shows before the tick runs.
    D->GenerationTask.Wait();
    EXPECT_TRUE(Events->Events.empty()); // results are taken by the tick only
    World->Tick(0.1f);
    EXPECT_FALSE(D->bTaskPending);
    EXPECT_EQ(Events->Events, (FStrings{"Generated 1", "Built"}));
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_FALSE(D->IsGenerating());
    EXPECT_TRUE(SameLayout(D->Layout, Expected(2024, D->Settings)));
    EXPECT_EQ(D->NetState.LayoutHash, D->Layout.LayoutHash);
}

// The counterpart of the pooled test: with bAsyncBuild off, a game world has to finish inside the
// call. A request sent to the pool by mistake would stay pending behind the gate and leave the
// event list empty.
TEST_F(QuarnDungeonGeneration, GameWorldWithoutAsyncBuildGeneratesAtOnce)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    UDungeonEventRecorder* Events = Listen(D);
    FPoolGate Gate; // the pool is held: only a generation on the game thread can finish

    D->GenerateWithSeed(2024);
    EXPECT_FALSE(D->bTaskPending);
    EXPECT_EQ(Events->Events, (FStrings{"Generated 1", "Built"}));
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_TRUE(SameLayout(D->Layout, Expected(2024, D->Settings)));
}

TEST_F(QuarnDungeonGeneration, BeginPlayGeneratesOnTheAuthority)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    // The setup function runs before begin play, so flags set in it already decide what begin play
    // does. The dungeon is built by the time SpawnDungeon returns.
    AQuarnDungeon* Plain = SpawnDungeon(World, [](AQuarnDungeon& D) { D.bAsyncBuild = false; });
    EXPECT_TRUE(Plain->IsBuilt());
    EXPECT_EQ(Plain->NetState.Seed, 1337);
    EXPECT_EQ(Plain->NetState.Revision, 1);

    FManualClock Clock(1e-9, 123456789);
    // The clock is replaced before the spawn because the random seed is drawn during begin play,
    // inside SpawnDungeon.
    FScopedPlatformClock UseClock(Clock);
    AQuarnDungeon* Random = SpawnDungeon(World,
                                         [](AQuarnDungeon& D)
                                         {
                                             D.bAsyncBuild = false;
                                             D.bRandomSeedOnBeginPlay = true;
                                         });
    // The drawn seed is written back to the Seed property as well as to the replicated state, so
    // the dungeon's own settings show what was generated.
    EXPECT_EQ(Random->Seed, 308915); // from seed 1337 and counter 123456789
    EXPECT_EQ(Random->NetState.Seed, 308915);

    AQuarnDungeon* Idle = SpawnDungeon(World, Quiet);
    EXPECT_EQ(Idle->NetState.Revision, 0);
    EXPECT_FALSE(Idle->IsBuilt());
    EXPECT_FALSE(Idle->IsGenerating());
}

// A reroll mixes the current seed with the clock's counter, so each draw depends on the one
// before. With a manual clock the whole chain can be checked: 1337 gives 308915, which in turn
// gives 779775.
TEST_F(QuarnDungeonGeneration, RerollDrawsASeedFromTheClock)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    FManualClock Clock(1e-9, 123456789);
    FScopedPlatformClock UseClock(Clock);

    // A leftover text must not outlive a reroll, as the number drawn would then not be the seed in
    // force.
    D->SeedText = "ignored";
    D->Reroll();
    EXPECT_EQ(D->Seed, 308915);
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_EQ(D->NetState.Seed, 308915);
    // Kept as a copy because the next reroll overwrites the dungeon's layout.
    const FQuarnLayout First = D->Layout;

    // Moves the counter from 123456789 to 123457789, so the second draw differs from the first in
    // both of its inputs.
    Clock.Advance(1000);
    ASSERT_TRUE(CallFunctionByName(D, "Reroll"));
    EXPECT_EQ(D->Seed, 779775); // from seed 308915 and counter 123457789
    EXPECT_EQ(D->NetState.Revision, 2);

    // Each rerolled layout is the one its seed gives.
    D->GenerateWithSeed(308915);
    EXPECT_TRUE(SameLayout(D->Layout, First));

    // A seed with its sign bit set is taken as unsigned; the editor button also clears
    // the baked flag.
    D->Seed = -5;
    // Set by hand so that NewSeed has a flag to clear. The seed of -5 set just above enters the
    // draw as 4294967295 - 4 = 4294967291.
    D->bBaked = true;
    Clock.SetCycles(987654321);
    D->NewSeed();
    EXPECT_FALSE(D->bBaked);
    EXPECT_EQ(D->Seed, 311798);
}

// One text and the seed it must give. As 0 in Expected selects the hash, a text that should give
// the seed 0 itself cannot be listed here.
struct FTextSeedCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
    const char* Label;
    const char* Text;
    int32 Expected; // 0: the text's hash
};

class QuarnDungeonTextSeeds : public QuarnDungeonGeneration, public ::testing::WithParamInterface<FTextSeedCase>
{
};

// Checks that a text decides the seed of the generation while the Seed property keeps its default
// of 1337, and that the library function and the dungeon agree on the conversion.
TEST_P(QuarnDungeonTextSeeds, TextGivesTheLayoutSeedAndLeavesSeedAlone)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    const FTextSeedCase& C = GetParam();
    ASSERT_TRUE(CallFunctionByName(D, "GenerateFromText", FString(C.Text)));
    // For " 42 " the table gives 42, so the number is used as it stands. For "Mine" it gives 0,
    // and the wanted seed becomes HashSeedText("Mine").
    const int32 Want = C.Expected != 0 ? C.Expected : HashSeedText(C.Text);
    EXPECT_EQ(D->NetState.Seed, Want);
    EXPECT_EQ(D->Seed, 1337);
    // The text is kept exactly as passed, so " 42 " still has its spaces although the seed was
    // read without them.
    EXPECT_EQ(D->SeedText, C.Text);
    EXPECT_EQ(D->GetCurrentSeed(), Want);
    EXPECT_EQ(UQuarnLibrary::SeedFromText(C.Text), Want);
    EXPECT_TRUE(SameLayout(D->Layout, Expected(Want, D->Settings)));

    // A number seed clears the text again.
    D->GenerateWithSeed(5);
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_EQ(D->NetState.Seed, 5);
}

INSTANTIATE_TEST_SUITE_P(Texts, QuarnDungeonTextSeeds,
                         ::testing::Values(FTextSeedCase{"DigitsBetweenSpaces", " 42 ", 42},
                                           FTextSeedCase{"Word", "Mine", 0},
                                           FTextSeedCase{"WordInCapitals", "MINE", 0}),
                         [](const ::testing::TestParamInfo<FTextSeedCase>& Info) { return FString(Info.param.Label); });

// A result carries the revision it was started for. When the replicated state has moved on by the
// time the tick takes it, the tick must discard it without an event and still end the pending
// state.
TEST_F(QuarnDungeonGeneration, AStaleResultIsDroppedAndNeverBuilt)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet, true);
    UDungeonEventRecorder* Events = Listen(D);
    FPoolGate Gate;

    // The replicated fields are written by hand and OnRep_NetState is called directly, in place of
    // an update from a server. The revision has to be set before the call, since it decides
    // whether a generation starts.
    D->NetState.Seed = 99;
    D->NetState.Version = 1;
    D->NetState.Revision = 1;
    D->OnRep_NetState();
    ASSERT_TRUE(D->bTaskPending);
    EXPECT_TRUE(D->IsGenerating());

    // The server clears: revision 0 arrives while the task runs and starts nothing.
    D->NetState.Revision = 0;
    D->OnRep_NetState();

    Gate.Release();
    D->GenerationTask.Wait();
    // The tick finds a finished result for revision 1 while the state says 0, so the layout is
    // dropped.
    World->Tick(0.1f);
    // A dropped result still has to release the pending flag, or the dungeon would go on reporting
    // that it is generating.
    EXPECT_FALSE(D->bTaskPending);
    EXPECT_TRUE(Events->Events.empty());
    EXPECT_EQ(D->GetRoomCount(), 0);
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_FALSE(D->IsGenerating());
    // A second tick shows that the result was discarded and not merely put off.
    World->Tick(0.1f);
    EXPECT_TRUE(Events->Events.empty());
}

TEST_F(QuarnDungeonGeneration, OnlyTheNewestBackgroundResultIsApplied)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.bGenerateOnBeginPlay = false; });
    UDungeonEventRecorder* Events = Listen(D);
    FPoolGate Gate;

    D->GenerateWithSeed(11);
    D->GenerateWithSeed(22);
    // AppliedRevision already reads 2 although neither task has finished: it records the newest
    // revision a generation was started for, not the newest one shown.
    EXPECT_EQ(D->AppliedRevision, 2);
    Gate.Release();
    D->GenerationTask.Wait(); // the newer task, queued after the older one
    World->Tick(0.1f);
    // One pair of events for two requests: the result for seed 11 is not announced at all.
    EXPECT_EQ(Events->Events, (FStrings{"Generated 1", "Built"}));
    EXPECT_EQ(D->Layout.Seed, 22);
    World->Tick(0.1f);
    EXPECT_EQ(Events->Events.size(), 2u);
}

struct FNoRoomsCase
{
    const char* Label;
    EWorldType WorldType;
    bool bAsync;
};

class QuarnDungeonNoRooms : public QuarnDungeonGeneration, public ::testing::WithParamInterface<FNoRoomsCase>
{
};

// A layout without rooms ends the generation with a Failed event in place of Built. The same two
// events in the same order are expected at once and on the pool.
TEST_P(QuarnDungeonNoRooms, LayoutWithoutRoomsIsAnnouncedButNotBuilt)
{
    if (GetParam().bAsync)
    {
        StartPool();
    }
    UWorld* World = MakeWorld(GetParam().WorldType);
    AQuarnDungeon* D = SpawnDungeon(World,
                                    [](AQuarnDungeon& Dungeon)
                                    {
                                        Dungeon.bGenerateOnBeginPlay = false;
                                        Dungeon.Settings.Mode = EQuarnMode::RoomTemplates; // no room set
                                    });
    // Set after the spawn, which is early enough because begin play generates nothing here and
    // Generate reads the flag when it is called.
    D->bAsyncBuild = GetParam().bAsync;
    UDungeonEventRecorder* Events = Listen(D);
    D->Generate();
    if (GetParam().bAsync)
    {
        D->GenerationTask.Wait();
        World->Tick(0.1f);
    }
    EXPECT_EQ(Events->Events, (FStrings{"Generated 0", "Failed " + NoRoomSetMessage}));
    // Listeners get the layout's own messages as the reasons, so both places tell the same story.
    EXPECT_EQ(Events->LastReasons, D->Layout.Messages);
    // No Built event follows, so the generation has to end with the failure, or callers waiting on
    // this flag would wait for good.
    EXPECT_FALSE(D->IsGenerating());
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_EQ(D->GetRoomCount(), 0);
    World->Tick(0.1f);
    EXPECT_EQ(Events->Events.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Worlds, QuarnDungeonNoRooms,
                         ::testing::Values(FNoRoomsCase{"Preview", EWorldType::Preview, false},
                                           FNoRoomsCase{"GameAtOnce", EWorldType::Game, false},
                                           FNoRoomsCase{"GameOnThePool", EWorldType::Game, true}),
                         [](const ::testing::TestParamInfo<FNoRoomsCase>& Info) { return FString(Info.param.Label); });

// Failure and building are separate matters: a layout that misses its goals but has rooms is
// announced as failed and then built all the same. Only a layout without rooms stays unbuilt.
TEST_F(QuarnDungeonGeneration, AFailedLayoutWithRoomsIsStillBuilt)
{
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    // A critical path longer than the rooms allow: both attempts fail their roles.
    D->Settings.MinCriticalPathRooms = 30;
    D->Settings.MaxAttempts = 2;
    UDungeonEventRecorder* Events = Listen(D);
    D->Generate();
    ASSERT_FALSE(D->Layout.bSuccess);
    // A precondition of the test: with no rooms this would be the unbuilt case tested above.
    ASSERT_GT(D->GetRoomCount(), 0);
    // The three events are Generated, the failure and Built. The middle one is checked through
    // LastReasons, since its text depends on the messages of this layout.
    ASSERT_EQ(Events->Events.size(), 3u);
    EXPECT_EQ(Events->Events[0], "Generated 0");
    EXPECT_EQ(Events->Events[2], "Built");
    EXPECT_EQ(Events->LastReasons, D->Layout.Messages);
    EXPECT_TRUE(D->IsBuilt());
}

// The public calls first store what they were given and only then reach the authority check. On a
// client the properties therefore change, while the revision, the events and the network update
// count do not.
TEST_F(QuarnDungeonGeneration, AuthorityOperationsRefuseSilentlyElsewhere)
{
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath);
    ASSERT_NE(Theme, nullptr);
    UWorld* World = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet, true);
    ASSERT_FALSE(D->HasAuthority());
    UDungeonEventRecorder* Events = Listen(D);

    D->Generate();
    D->GenerateWithSeed(8);
    D->GenerateFromText("nine");
    D->SetTheme(Theme, true);
    // Comes last on purpose: it replaces the seed and clears the text "nine" set two calls
    // earlier, which the checks on both properties below rely on.
    D->Reroll();
    EXPECT_EQ(D->NetState.Revision, 0);
    EXPECT_EQ(D->GetForcedNetUpdateCount(), 0);
    EXPECT_TRUE(Events->Events.empty());
    EXPECT_FALSE(D->IsGenerating());
    // What the calls set before generating stays set.
    EXPECT_NE(D->Seed, 1337);
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_EQ(D->Theme, Theme);

    // Without a world nothing happens either.
    AQuarnDungeon* Loose = NewObject<AQuarnDungeon>();
    // The seed is stored before the missing world stops the generation, in the same order as on a
    // client.
    Loose->GenerateWithSeed(3);
    EXPECT_EQ(Loose->Seed, 3);
    EXPECT_EQ(Loose->NetState.Revision, 0);
    EXPECT_FALSE(Loose->IsGenerating());
    Loose->MarkPendingKill();
}

TEST_F(QuarnDungeonGeneration, ClientGeneratesFromEachNewReplicatedRevisionOnThePool)
{
    StartPool();
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath);
    ASSERT_NE(Theme, nullptr);
    UWorld* World = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet, true);
    UDungeonEventRecorder* Events = Listen(D);

    // Revision 0 starts nothing.
    D->OnRep_NetState();
    EXPECT_FALSE(D->bTaskPending);

    // Differs from the dungeon's own settings in the floors and also in the room rules, which a
    // plain record does not have. The comparison below can only hold if the whole record was
    // copied from the replicated state.
    FQuarnSettings ServerSettings;
    ServerSettings.Floors = 2;
    D->NetState.Seed = 5;
    D->NetState.Version = 1;
    D->NetState.Settings = ServerSettings;
    D->NetState.Theme = Theme;
    D->NetState.Revision = 3;
    // Stays 0 through the generation, so that a hash written by the client would show up
    // afterwards.
    D->NetState.LayoutHash = 0;
    {
        // The gate lives only in this block. It has to be gone before GenerationTask.Wait below,
        // which could not return while the worker is held.
        FPoolGate Gate;
        ASSERT_TRUE(CallFunctionByName(D, "OnRep_NetState"));
        // Even without bAsyncBuild a client generates on the pool.
        EXPECT_TRUE(D->bTaskPending);
        EXPECT_EQ(D->AppliedRevision, 3);
        EXPECT_EQ(D->Theme, Theme);
        EXPECT_TRUE(TypeOf<FQuarnSettings>().Identical(&D->Settings, &ServerSettings));
    }
    D->GenerationTask.Wait();
    World->Tick(0.1f);
    EXPECT_EQ(Events->Events, (FStrings{"Generated 1", "Built"}));
    EXPECT_TRUE(SameLayout(D->Layout, Expected(5, ServerSettings)));
    EXPECT_EQ(D->NetState.LayoutHash, 0); // only the authority writes the hash
    EXPECT_EQ(D->ActiveTheme, Theme);

    // The same revision again starts nothing; a new one does.
    D->OnRep_NetState();
    EXPECT_FALSE(D->bTaskPending);
    D->NetState.Revision = 4;
    D->OnRep_NetState();
    // Needs no gate: the flag stays set until a tick takes the result, even if the worker has
    // finished by now.
    EXPECT_TRUE(D->bTaskPending);
    D->GenerationTask.Wait();
    World->Tick(0.1f);
    // Two generations with two events each.
    EXPECT_EQ(Events->Events.size(), 4u);
}

// Begin play on a client starts from the replicated state and not from bGenerateOnBeginPlay, which
// is on for both dungeons here. Without a revision there is nothing to follow yet.
TEST_F(QuarnDungeonGeneration, ClientBeginPlayGeneratesOnlyWhenARevisionHasArrived)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* Waiting = SpawnDungeon(World, {}, true);
    EXPECT_FALSE(Waiting->bTaskPending);
    EXPECT_FALSE(Waiting->IsGenerating());

    AQuarnDungeon* Arrived = SpawnDungeon(World,
                                          [](AQuarnDungeon& D)
                                          {
                                              // The state is filled in before begin play, as when
                                              // it reaches a client together with the actor.
                                              D.NetState.Seed = 17;
                                              D.NetState.Version = 1;
                                              D.NetState.Revision = 1;
                                          },
                                          true);
    EXPECT_TRUE(Arrived->bTaskPending);
    Arrived->GenerationTask.Wait();
    World->Tick(0.1f);
    EXPECT_TRUE(Arrived->IsBuilt());
    EXPECT_EQ(Arrived->Layout.Seed, 17);
}

// A theme change must not swap the layout under the players, so SetTheme regenerates from the seed
// in force and not from the Seed property, which may be out of step after a text.
TEST_F(QuarnDungeonGeneration, SetThemeKeepsTheCurrentSeed)
{
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath);
    ASSERT_NE(Theme, nullptr);

    // After a text-seeded generation: the same layout again, with the new theme.
    UWorld* Preview = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(Preview);
    D->GenerateFromText("Mine");
    const FQuarnLayout Before = D->Layout;
    ASSERT_TRUE(CallFunctionByName(D, "SetTheme", Theme, true));
    // The text's hash is now stored as the number seed and the text is dropped. Had the old
    // property value of 1337 been used, the layout would have changed.
    EXPECT_EQ(D->Seed, HashSeedText("Mine"));
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_EQ(D->NetState.Revision, 2);
    EXPECT_EQ(D->NetState.Theme, Theme);
    EXPECT_TRUE(SameLayout(D->Layout, Before));

    // Without regenerating only the theme changes.
    D->SetTheme(nullptr, false);
    EXPECT_EQ(D->Theme, nullptr);
    // Still 2: one for the text and one for the first theme change.
    EXPECT_EQ(D->NetState.Revision, 2);

    // Before any generation: the editor preview regenerates, a game only stores it.
    AQuarnDungeon* Fresh = SpawnDungeon(Preview);
    Fresh->SetTheme(Theme, true);
    EXPECT_EQ(Fresh->NetState.Revision, 1);
    EXPECT_EQ(Fresh->Seed, 1337);

    UWorld* Game = MakeWorld(EWorldType::Game);
    AQuarnDungeon* Waiting = SpawnDungeon(Game, Quiet);
    Waiting->SetTheme(Theme, true);
    EXPECT_EQ(Waiting->Theme, Theme);
    EXPECT_EQ(Waiting->NetState.Revision, 0);
    EXPECT_FALSE(Waiting->IsGenerating());
}

// The sizes come from the replicated state once a revision exists and from the dungeon's own
// properties before that and after Clear. Edits to the properties therefore count only after the
// next Generate.
TEST_F(QuarnDungeonGeneration, GridSizesFollowTheCurrentState)
{
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath); // 500 x 450
    UQuarnRoomSet* Set =
        LoadObject<UQuarnRoomSet>("/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_Test.DA_Quarn_RoomSet_Test"); // 400
    ASSERT_NE(Theme, nullptr);
    ASSERT_NE(Set, nullptr);
    UWorld* World = MakeWorld(EWorldType::Preview);
    AQuarnDungeon* D = SpawnDungeon(World);
    EXPECT_EQ(D->GetCellSize(), 400.0f); // nothing given

    D->Theme = Theme;
    EXPECT_EQ(D->GetCellSize(), 500.0f); // the dungeon's own theme before any generation
    EXPECT_EQ(D->GetFloorHeight(), 450.0f);
    D->Generate();
    D->Theme = nullptr;
    EXPECT_EQ(D->GetCellSize(), 500.0f); // the replicated theme once a revision exists

    // In room-template mode the room set's sizes win over the theme's.
    D->Settings.Mode = EQuarnMode::RoomTemplates;
    D->Settings.RoomSet = Set;
    D->Theme = Theme;
    // Needed before the check: with a revision in place, the mode, room set and theme just set are
    // not read until they have been copied into the replicated state.
    D->Generate();
    EXPECT_EQ(D->GetCellSize(), 400.0f);

    // Back to the dungeon's own properties after Clear; a size of 0 counts as not given.
    D->Clear();
    D->Settings.Mode = EQuarnMode::Kit;
    UQuarnTheme* Flat = NewObject<UQuarnTheme>();
    Flat->CellSize = 0.0f;
    // A negative size is treated like 0, so cell size and floor height both fall back to 400.
    Flat->FloorHeight = -1.0f;
    D->Theme = Flat;
    EXPECT_EQ(D->GetCellSize(), 400.0f);
    EXPECT_EQ(D->GetFloorHeight(), 400.0f);
    // Let go before the theme is marked for destruction, so the dungeon does not keep pointing at
    // it.
    D->Theme = nullptr;
    Flat->MarkPendingKill();
}
