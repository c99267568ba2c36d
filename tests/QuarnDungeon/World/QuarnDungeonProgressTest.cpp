// Progress on one machine: the authority-only reports and their events, what a save
// game holds, what loading it restores, and save slots (names, missing, corrupt and
// foreign files, hostile theme paths).

#include "DungeonWorldFixture.h"
#include "ProgressRecorder.h"

#include "Object/Content.h"
#include "Object/Function.h"
#include "Object/SaveGame.h"
#include "Props/QuarnSaveGame.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnLibrary.h"

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::ElementsAre;
using FInts = std::vector<int32>;

namespace
{
const FString ThemePath = "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test";

// Fixture for progress and save tests. Each test runs with the saved directory pointing at its own
// scratch directory, so slot files written by one test cannot be found by the next. Objects that
// the helpers create outside a world are gathered in Owned, which TearDown goes through.
class QuarnDungeonProgress : public QuarnDungeonWorldTest
{
protected:
    void SetUp() override
    {
        QuarnDungeonWorldTest::SetUp();
        UProgressRecorder::StaticClass();
        // The saved directory is a setting outside the fixture that outlives the test, so the old
        // value is read before it is replaced and TearDown puts it back.
        OldSavedDir = GetSavedDir();
        SetSavedDir(Saved.Path().string());
    }
    void TearDown() override
    {
        // These objects belong to no world, so the test marks them itself, while the worlds and
        // dungeons of the base fixture are still there.
        for (UObject* Object : Owned)
        {
            Object->MarkPendingKill();
        }
        SetSavedDir(OldSavedDir);
        QuarnDungeonWorldTest::TearDown();
    }

    // The recorder sees only what is raised after this call, so tests attach it once the steps
    // they do not want counted are done.
    UProgressRecorder* ListenProgress(AQuarnDungeon* Dungeon)
    {
        UProgressRecorder* Recorder = UProgressRecorder::Listen(Dungeon);
        Owned.push_back(Recorder);
        return Recorder;
    }
    UQuarnSaveGame* NewSave()
    {
        auto* Save = Cast<UQuarnSaveGame>(CreateSaveGameObject(UQuarnSaveGame::StaticClass()));
        Owned.push_back(Save);
        return Save;
    }
    APawn* SpawnPawn(UWorld* World)
    {
        return Cast<APawn>(World->SpawnActor(ADefaultPawn::StaticClass()));
    }
    // Where a slot's file is expected: slot "Run-1_a" gives SaveGames/Run-1_a.json under the
    // scratch directory. The user index is not part of the path.
    std::filesystem::path SlotFile(const FString& Slot) const
    {
        return Saved.Path() / "SaveGames" / (Slot + ".json");
    }
    // A Preview dungeon generated at once from Seed.
    AQuarnDungeon* GeneratedPreview(int32 Seed)
    {
        AQuarnDungeon* D = SpawnDungeon(MakeWorld(EWorldType::Preview));
        // Set before the generation, which copies the theme into the replicated state. The test
        // that clears D->Theme afterwards and still expects the theme in the save depends on this
        // order.
        D->Theme = LoadObject<UQuarnTheme>(ThemePath);
        D->GenerateWithSeed(Seed);
        EXPECT_TRUE(D->IsBuilt());
        return D;
    }

    FScratchDir Saved;
    FString OldSavedDir;
    std::vector<UObject*> Owned;
};

// Compares through the reflected type, so the tests need no field list of their own.
bool SameSettings(const FQuarnSettings& A, const FQuarnSettings& B)
{
    return TypeOf<FQuarnSettings>().Identical(&A, &B);
}

// Calls a reflected function that answers true or false; false when the call fails.
template <class... TArgs>
bool CallForBool(AQuarnDungeon* Dungeon, const char* Name, TArgs&&... Args)
{
    bool bResult = false;
    // The result counts only if the call itself went through; a failed lookup or argument mismatch
    // fails the test here and also answers false to the caller.
    const FCallResult Call = CallFunctionByNameWithResult(Dungeon, FName(Name), bResult, std::forward<TArgs>(Args)...);
    EXPECT_TRUE(Call) << Call.Error;
    return Call && bResult;
}
} // namespace

// --- Reports ---

TEST_F(QuarnDungeonProgress, ReportsRecordOnceAndRaiseTheirEventsOnTheAuthority)
{
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet);
    D->GenerateWithSeed(77);
    APawn* Pawn = SpawnPawn(World);
    UProgressRecorder* Events = ListenProgress(D);
    // Generating forces net updates of its own, so the checks below count only the growth from
    // this point.
    const int32 Forced = D->GetForcedNetUpdateCount();

    ASSERT_TRUE(CallFunctionByName(D, "CollectKey", 2, Pawn));
    EXPECT_EQ(D->GetForcedNetUpdateCount(), Forced + 1); // a key goes out at once
    D->CollectKey(2, nullptr);                          // again: nothing
    D->CollectKey(0, nullptr);
    // Three key reports, two updates: key 2 and key 0 were new, the second report of key 2 was
    // not.
    EXPECT_EQ(D->GetForcedNetUpdateCount(), Forced + 2);

    ASSERT_TRUE(CallFunctionByName(D, "NotifyLockOpened", 2, Pawn));
    D->NotifyLockOpened(2, Pawn);
    EXPECT_EQ(D->GetForcedNetUpdateCount(), Forced + 2); // a lock waits for the next update

    ASSERT_TRUE(CallFunctionByName(D, "NotifyTreasureOpened", Pawn, 5));
    ASSERT_TRUE(CallFunctionByName(D, "NotifyGoalReached", Pawn));
    // Goal and treasure are events, not state: each report is raised.
    D->NotifyGoalReached(nullptr);

    // With no layout the goal would carry -1, so a real room number is required before it is used
    // as the expected id.
    const int32 Boss = D->Layout.BossRoom;
    ASSERT_GE(Boss, 0);
    // Eight reports give six events, in the order they were made: the second report of key 2 and
    // the second of lock 2 are dropped, while both goal reports come through.
    EXPECT_THAT(Events->Events,
                ElementsAre(FProgressEvent{"Key", 2, Pawn}, FProgressEvent{"Key", 0, nullptr},
                            FProgressEvent{"Lock", 2, Pawn}, FProgressEvent{"Treasure", 5, Pawn},
                            FProgressEvent{"Goal", Boss, Pawn}, FProgressEvent{"Goal", Boss, nullptr}));
    // The list keeps the order of collection, not numeric order: 2 was found before 0.
    EXPECT_EQ(D->GetCollectedKeys(), (FInts{2, 0}));
    EXPECT_EQ(D->GetOpenedLocks(), (FInts{2}));
    EXPECT_TRUE(D->HasKey(0));
    EXPECT_FALSE(D->HasKey(1));
    EXPECT_EQ(D->GetForcedNetUpdateCount(), Forced + 2);

    // The getters hand out copies.
    D->GetCollectedKeys().push_back(9);
    EXPECT_EQ(D->CollectedKeys.size(), 2u);
}

TEST_F(QuarnDungeonProgress, ReportsAreRefusedSilentlyOffTheAuthority)
{
    UWorld* World = MakeWorld(EWorldType::Game, NM_Client);
    // A proxy in a client world has no authority over the dungeon, which is the condition the
    // reports check.
    AQuarnDungeon* D = SpawnDungeon(World, Quiet, /*bProxy=*/true);
    UProgressRecorder* Events = ListenProgress(D);
    const int32 Forced = D->GetForcedNetUpdateCount();
    // Capturing starts after the set-up, so a message found at the end can only come from the four
    // reports.
    FLogCapture Log;

    // The call by name succeeds because the function does run; the refusal happens inside it. The
    // cast gives the argument a pawn pointer type, which a bare nullptr lacks.
    EXPECT_TRUE(CallFunctionByName(D, "CollectKey", 1, static_cast<APawn*>(nullptr)));
    EXPECT_TRUE(CallFunctionByName(D, "NotifyLockOpened", 1, static_cast<APawn*>(nullptr)));
    EXPECT_TRUE(CallFunctionByName(D, "NotifyGoalReached", static_cast<APawn*>(nullptr)));
    EXPECT_TRUE(CallFunctionByName(D, "NotifyTreasureOpened", static_cast<APawn*>(nullptr), 3));

    EXPECT_TRUE(Events->Events.empty());
    EXPECT_TRUE(D->CollectedKeys.empty());
    EXPECT_TRUE(D->OpenedLocks.empty());
    EXPECT_EQ(D->GetForcedNetUpdateCount(), Forced);
    EXPECT_TRUE(Log.Messages.empty());
}

TEST_F(QuarnDungeonProgress, GoalCarriesTheBossRoomOfTheMachineThatRaisesIt)
{
    AQuarnDungeon* D = GeneratedPreview(4242);
    UProgressRecorder* Events = ListenProgress(D);
    D->NotifyGoalReached(nullptr);
    D->Layout.BossRoom = 77; // another machine's idea of the layout
    D->NotifyGoalReached(nullptr);
    D->ClearDungeon();
    D->NotifyGoalReached(nullptr);
    // The goal event is raised even with no dungeon, and its id is looked up at the moment of the
    // report: first the generated boss room, then the 77 written into the layout, then -1 once the
    // dungeon is cleared.
    ASSERT_EQ(Events->Events.size(), 3u);
    EXPECT_GE(Events->Events[0].Id, 0);
    EXPECT_EQ(Events->Events[1].Id, 77);
    EXPECT_EQ(Events->Events[2].Id, -1);
}

// --- What a save game holds ---

TEST_F(QuarnDungeonProgress, SaveBeforeAnyGenerationHoldsTheDungeonsOwnState)
{
    AQuarnDungeon* D = SpawnDungeon(MakeWorld(EWorldType::Game), Quiet);
    UQuarnTheme* Theme = LoadObject<UQuarnTheme>(ThemePath);
    // No generation has run, so there is no replicated state to save from and WriteSaveData has to
    // fall back on these properties.
    D->Seed = 31337;
    D->SeedText = "ignored until a generation";
    D->Settings.Floors = 3;
    D->Theme = Theme;
    D->CollectedKeys = {4, 1};
    D->OpenedLocks = {1};
    D->VisitedRooms = {9, 2, 5};

    UQuarnSaveGame* Save = NewSave();
    // A wrong number put in beforehand shows that writing stamps the version as 1 instead of
    // keeping what the object held.
    Save->Version = 7;
    ASSERT_TRUE(CallFunctionByName(D, "WriteSaveData", Save));
    EXPECT_EQ(Save->Seed, 31337);
    EXPECT_EQ(Save->Version, 1);
    EXPECT_TRUE(SameSettings(Save->Settings, D->Settings));
    EXPECT_EQ(Save->Theme.ToString(), ThemePath);
    EXPECT_EQ(Save->Theme.Get(), Theme);
    // Zero stands for "no layout yet"; the test after a generation checks that a real layout gives
    // something else.
    EXPECT_EQ(Save->LayoutHash, 0);
    EXPECT_EQ(Save->CollectedKeys, (FInts{4, 1}));
    EXPECT_EQ(Save->OpenedLocks, (FInts{1}));
    // Visited rooms come from a std::set and so are written in ascending order, {9, 2, 5} as {2,
    // 5, 9}. Keys and locks are lists and keep their own order, as {4, 1} does above.
    EXPECT_EQ(Save->VisitedRooms, (FInts{2, 5, 9}));

    // The same save object is used again, so this checks that a missing theme clears the reference
    // left by the first write.
    D->Theme = nullptr;
    D->WriteSaveData(Save);
    EXPECT_TRUE(Save->Theme.IsNull());
    D->WriteSaveData(nullptr); // nothing to write into
}

TEST_F(QuarnDungeonProgress, SaveAfterAGenerationHoldsTheReplicatedStateEvenWhenPropertiesChanged)
{
    AQuarnDungeon* D = GeneratedPreview(555);
    const FQuarnSettings Generated = D->Settings;
    UQuarnTheme* Theme = D->Theme;
    // These edits describe a dungeon that was never built. The save must keep to what the last
    // generation used, or loading it would produce a different layout from the one the progress
    // belongs to.
    D->Seed = 1;
    D->Settings.Floors = 4;
    D->Theme = nullptr;
    // Progress is the exception: it is taken from the dungeon as it stands now, so rooms visited
    // after the generation are saved.
    D->VisitedRooms = {3, 0};

    UQuarnSaveGame* Save = NewSave();
    D->WriteSaveData(Save);
    EXPECT_EQ(Save->Seed, 555);
    EXPECT_TRUE(SameSettings(Save->Settings, Generated));
    EXPECT_EQ(Save->Theme.Get(), Theme);
    EXPECT_EQ(Save->LayoutHash, D->Layout.LayoutHash);
    EXPECT_NE(Save->LayoutHash, 0);
    EXPECT_EQ(Save->VisitedRooms, (FInts{0, 3}));

    // A text seed is saved as the seed it gave.
    D->GenerateFromText("Crypt of Ash");
    D->WriteSaveData(Save);
    EXPECT_EQ(Save->Seed, D->NetState.Seed);
    EXPECT_EQ(Save->Seed, UQuarnLibrary::SeedFromText("Crypt of Ash"));
}

// --- Reading a save game ---

TEST_F(QuarnDungeonProgress, ReadRegeneratesTheSavedDungeonAndRestoresProgress)
{
    AQuarnDungeon* D = GeneratedPreview(9001);
    D->CollectKey(0, nullptr);
    UQuarnSaveGame* Save = NewSave();
    D->WriteSaveData(Save);
    Save->CollectedKeys = {3, 1, 3, 1}; // a hand-edited save: each key once
    Save->OpenedLocks = {1};
    Save->VisitedRooms = {4, 2};
    Save->LayoutHash = 12345; // never compared
    // WriteSaveData stores 1, yet a save with another version is still read: the number does not
    // decide whether a save is accepted.
    Save->Version = 99;
    // Taken from the layout itself, since the hash in the save has just been overwritten with
    // 12345.
    const int32 SavedHash = D->Layout.LayoutHash;

    // Style and seed are both moved away from the saved ones, and the check on the hash makes sure
    // the layout really differs; otherwise a read that did nothing could pass.
    D->Settings.Style = EQuarnLayoutStyle::Caves;
    D->GenerateFromText("something else");
    ASSERT_NE(D->Layout.LayoutHash, SavedHash);
    D->VisitedRooms = {7};
    // Attached after the second generation, so the events checked below belong to the read alone.
    UDungeonEventRecorder* Lifecycle = Listen(D);
    const int32 Revision = D->NetState.Revision;
    const int32 Forced = D->GetForcedNetUpdateCount();

    ASSERT_TRUE(CallForBool(D, "ReadSaveData", static_cast<const UQuarnSaveGame*>(Save)));
    EXPECT_EQ(D->Seed, 9001);
    // The text of the last generation is emptied, so it does not stand beside a numeric seed it
    // has nothing to do with.
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_TRUE(SameSettings(D->Settings, Save->Settings));
    EXPECT_EQ(D->NetState.Revision, Revision + 1);
    EXPECT_EQ(D->Layout.LayoutHash, SavedHash);
    EXPECT_EQ(D->NetState.LayoutHash, SavedHash);
    EXPECT_EQ(Lifecycle->Events, (std::vector<FString>{"Generated 1", "Built"}));
    // Duplicates are dropped on reading and the first occurrence keeps its place: {3, 1, 3, 1}
    // becomes {3, 1}.
    EXPECT_EQ(D->CollectedKeys, (FInts{3, 1}));
    EXPECT_EQ(D->OpenedLocks, (FInts{1}));
    // The old build's visits are gone, the saved ones are back.
    EXPECT_EQ(D->VisitedRooms, (std::set<int32>{2, 4}));
    // Generate's request, the applied hash, and the restored progress.
    EXPECT_EQ(D->GetForcedNetUpdateCount(), Forced + 3);

    EXPECT_FALSE(D->ReadSaveData(nullptr));
}

TEST_F(QuarnDungeonProgress, ReadInPlayWithAsyncBuildReturnsWithTheLayoutAppliedAndTheBuildQueued)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    // Play begins without a generation, so the single "Generated 1" seen later can only come from
    // the read.
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.bGenerateOnBeginPlay = false; });
    ASSERT_TRUE(D->bAsyncBuild);
    UQuarnSaveGame* Save = NewSave();
    Save->Seed = 2024;
    Save->Settings = D->Settings;
    Save->CollectedKeys = {0};
    Save->OpenedLocks = {0};
    Save->VisitedRooms = {1};
    // Worked out straight from the library with the same seed and settings, so the dungeon's
    // layout is compared with an independent result.
    const FQuarnLayout Expected = UQuarnLibrary::GenerateLayout(2024, D->Settings);
    UDungeonEventRecorder* Lifecycle = Listen(D);

    ASSERT_TRUE(D->ReadSaveData(Save));
    // Even with a pool running, the read generates its layout within the call and leaves no task
    // behind. Only placing the build is put off.
    EXPECT_FALSE(D->bTaskPending);
    EXPECT_EQ(D->Layout.LayoutHash, Expected.LayoutHash);
    EXPECT_EQ(D->NetState.LayoutHash, Expected.LayoutHash);
    EXPECT_EQ(Lifecycle->Events, (std::vector<FString>{"Generated 1"}));
    EXPECT_TRUE(D->IsGenerating()); // the build waits for the tick
    EXPECT_FALSE(D->IsBuilt());
    EXPECT_EQ(D->CollectedKeys, (FInts{0}));

    World->Tick(0.1f);
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_EQ(Lifecycle->Events, (std::vector<FString>{"Generated 1", "Built"}));
    // Progress was restored before the build finished, so it is checked again here: completing the
    // queued build must not empty the keys, locks or visited rooms.
    EXPECT_EQ(D->CollectedKeys, (FInts{0}));
    EXPECT_EQ(D->OpenedLocks, (FInts{0}));
    EXPECT_TRUE(D->IsRoomVisited(1));
}

TEST_F(QuarnDungeonProgress, ReadIsRefusedOnAClient)
{
    UWorld* World = MakeWorld(EWorldType::Game, NM_Client);
    AQuarnDungeon* D = SpawnDungeon(World, Quiet, /*bProxy=*/true);
    UQuarnSaveGame* Save = NewSave();
    Save->Seed = 42;
    Save->CollectedKeys = {1};
    // A valid file is put in the slot without going through the dungeon, so the refusal from
    // LoadFromSlot below cannot be put down to a missing file.
    ASSERT_TRUE(SaveGameToSlot(Save, "ClientSlot", 0));

    EXPECT_FALSE(D->ReadSaveData(Save));
    EXPECT_FALSE(D->LoadFromSlot("ClientSlot", 0));
    // The refusal comes before anything is changed: the seed keeps its starting value and the
    // revision stays at 0.
    EXPECT_EQ(D->Seed, 1337);
    EXPECT_EQ(D->NetState.Revision, 0);
    EXPECT_TRUE(D->CollectedKeys.empty());

    // Outside play the proxy role does not matter.
    AQuarnDungeon* Preview = SpawnDungeon(MakeWorld(EWorldType::Preview), {}, /*bProxy=*/true);
    EXPECT_TRUE(Preview->ReadSaveData(Save));
    EXPECT_EQ(Preview->NetState.Seed, 42);
}

struct FThemeCase
{
    // Becomes part of the test's name, so gtest needs it to be unique in the table and made of
    // letters, digits or underscores.
    const char* Label;
    const char* Path;  // the saved theme
    bool bLoads;       // the saved theme replaces the current one
};

class QuarnDungeonSavedThemes : public QuarnDungeonProgress, public ::testing::WithParamInterface<FThemeCase>
{
};

TEST_P(QuarnDungeonSavedThemes, OnlyASavedThemeThatLoadsReplacesTheCurrentOne)
{
    const FThemeCase& C = GetParam();
    AQuarnDungeon* D = SpawnDungeon(MakeWorld(EWorldType::Preview));
    // A theme made on the spot is a different object from the test asset, so comparing pointers
    // tells a kept theme from a replaced one.
    UQuarnTheme* Current = NewObject<UQuarnTheme>();
    Owned.push_back(Current);
    D->Theme = Current;
    UQuarnSaveGame* Save = NewSave();
    Save->Seed = 8;
    Save->Theme = TSoftObjectPtr<UQuarnTheme>(FSoftObjectPath(C.Path));
    FLogCapture Log;

    ASSERT_TRUE(D->ReadSaveData(Save));
    // FindLoadedObject only looks among objects already in memory. In the loading case it finds
    // the theme because ReadSaveData loaded it, and the check for null fails the test if it did
    // not.
    UQuarnTheme* Expected = C.bLoads ? FindLoadedObject<UQuarnTheme>(ThemePath) : Current;
    ASSERT_NE(Expected, nullptr);
    EXPECT_EQ(D->Theme, Expected);
    // The layout is regenerated with whichever theme is in force.
    EXPECT_EQ(D->NetState.Theme, Expected);
    EXPECT_EQ(D->ActiveTheme, Expected);
    EXPECT_EQ(D->NetState.Seed, 8);
    EXPECT_TRUE(D->IsBuilt());
}

// Only the first path names a theme that can be loaded. The others are empty, name a missing
// asset, another kind of asset or a class, or are not proper asset paths. None of them makes the
// read fail: the dungeon is regenerated with its current theme.
INSTANTIATE_TEST_SUITE_P(
    Paths, QuarnDungeonSavedThemes,
    ::testing::Values(FThemeCase{"NotYetLoaded", "/QuarnDungeon/Tests/Themes/DA_Quarn_Theme_Test.DA_Quarn_Theme_Test", true},
                      FThemeCase{"None", "", false},
                      FThemeCase{"Missing", "/QuarnDungeon/Tests/Themes/DA_Gone.DA_Gone", false},
                      FThemeCase{"NotATheme", "/QuarnDungeon/Tests/Rooms/DA_Quarn_RoomSet_Test.DA_Quarn_RoomSet_Test",
                                 false},
                      FThemeCase{"ClimbsOut", "/QuarnDungeon/../../../etc/passwd.passwd", false},
                      FThemeCase{"Absolute", "/etc/passwd", false},
                      FThemeCase{"Backslashes", "\\QuarnDungeon\\Tests\\Themes\\DA_Quarn_Theme_Test", false},
                      FThemeCase{"AClass", "/Script/QuarnDungeon.QuarnTheme", false}),
    [](const ::testing::TestParamInfo<FThemeCase>& Info) { return FString(Info.param.Label); });

// --- Slots ---

TEST_F(QuarnDungeonProgress, ASlotRestoresTheEarlierDungeonAfterAReroll)
{
    AQuarnDungeon* D = GeneratedPreview(123);
    D->GenerateFromText("Deep Halls");
    UQuarnTheme* Theme = D->Theme;
    const FQuarnSettings Settings = D->Settings;
    const int32 Hash = D->Layout.LayoutHash;
    // The number derived from "Deep Halls". After loading it is the dungeon's plain Seed, with the
    // text gone.
    const int32 LayoutSeed = D->NetState.Seed;
    D->CollectKey(1, nullptr);
    D->CollectKey(0, nullptr);
    D->NotifyLockOpened(0, nullptr);
    D->VisitedRooms = {6, 0, 3};

    ASSERT_TRUE(CallForBool(D, "SaveToSlot", FString("Run-1_a"), 0));
    EXPECT_TRUE(std::filesystem::is_regular_file(SlotFile("Run-1_a")));

    // Floors, theme, seed and progress are all moved away from the saved state, and the two checks
    // after the reroll confirm that the old layout and keys are really lost before the slot is
    // loaded.
    D->Settings.Floors = 2;
    D->SetTheme(nullptr, false);
    D->Reroll();
    ASSERT_NE(D->Layout.LayoutHash, Hash);
    ASSERT_TRUE(D->CollectedKeys.empty());

    ASSERT_TRUE(CallForBool(D, "LoadFromSlot", FString("Run-1_a"), 0));
    EXPECT_EQ(D->Layout.LayoutHash, Hash);
    EXPECT_EQ(D->Seed, LayoutSeed);
    EXPECT_TRUE(D->SeedText.empty());
    EXPECT_TRUE(SameSettings(D->Settings, Settings));
    EXPECT_EQ(D->Theme, Theme);
    EXPECT_EQ(D->CollectedKeys, (FInts{1, 0}));
    EXPECT_EQ(D->OpenedLocks, (FInts{0}));
    EXPECT_EQ(D->VisitedRooms, (std::set<int32>{0, 3, 6}));

    // Saving again over the slot replaces it.
    D->CollectKey(2, nullptr);
    ASSERT_TRUE(D->SaveToSlot("Run-1_a", 0));
    D->Reroll();
    ASSERT_TRUE(D->LoadFromSlot("Run-1_a", 0));
    // Keys 1 and 0 came back with the first load and key 2 was added after them, so the second
    // save holds all three in that order.
    EXPECT_EQ(D->CollectedKeys, (FInts{1, 0, 2}));
    EXPECT_EQ(D->Layout.LayoutHash, Hash);
}

TEST_F(QuarnDungeonProgress, ASlotRestoresTheDungeonInPlay)
{
    StartPool();
    UWorld* World = MakeWorld(EWorldType::Game);
    AQuarnDungeon* D = SpawnDungeon(World, [](AQuarnDungeon& Dungeon) { Dungeon.Seed = 64; });
    // The first generation may still be on the pool. It is waited for here so that the next tick
    // finds its result and can build; without the wait the tick might come too early.
    if (D->bTaskPending)
    {
        D->GenerationTask.Wait();
    }
    World->Tick(0.1f);
    ASSERT_TRUE(D->IsBuilt());
    const int32 Hash = D->Layout.LayoutHash;
    D->CollectKey(0, nullptr);
    ASSERT_TRUE(D->SaveToSlot("InPlay", 0));

    // The load follows the reroll with no wait or tick between them. The hash is therefore
    // compared again after the tick, to show that a reroll still under way does not replace the
    // loaded layout.
    D->Reroll();
    ASSERT_TRUE(D->LoadFromSlot("InPlay", 0));
    EXPECT_EQ(D->Layout.LayoutHash, Hash);
    EXPECT_EQ(D->CollectedKeys, (FInts{0}));
    World->Tick(0.1f);
    EXPECT_TRUE(D->IsBuilt());
    EXPECT_EQ(D->Layout.LayoutHash, Hash);
}

TEST_F(QuarnDungeonProgress, AThemeMadeAtRunTimeIsSavedAsNoTheme)
{
    AQuarnDungeon* D = SpawnDungeon(MakeWorld(EWorldType::Preview));
    UQuarnTheme* Made = NewObject<UQuarnTheme>();
    Owned.push_back(Made);
    D->Theme = Made;
    D->GenerateWithSeed(5);

    // In memory the reference still finds it...
    UQuarnSaveGame* Save = NewSave();
    D->WriteSaveData(Save);
    EXPECT_EQ(Save->Theme.Get(), Made);

    // ...but a file naming it could never be read back.
    ASSERT_TRUE(D->SaveToSlot("Made", 0));
    // A save without a theme leaves the current one in place, so it has to be cleared first;
    // otherwise the check for null below would find the theme still set from before.
    D->Theme = nullptr;
    ASSERT_TRUE(D->LoadFromSlot("Made", 0));
    EXPECT_EQ(D->Theme, nullptr);
    EXPECT_EQ(D->NetState.Seed, 5);
}

TEST_F(QuarnDungeonProgress, BadSlotNamesAreRefusedAndTouchNoFile)
{
    AQuarnDungeon* D = GeneratedPreview(3);
    const int32 Revision = D->NetState.Revision;
    // 64 characters is the longest name accepted; the list below holds one of 65.
    const FString Longest(64, 'a');
    FLogCapture Log;
    // The name with a zero byte is built with an explicit length of 5. Without it the string would
    // end at the zero and become "nul", which is a valid name.
    for (const FString& Name : {FString(), FString("two words"), FString("../escape"), FString("a/b"),
                                FString("back\\slash"), FString(65, 'a'), FString("caf\xc3\xa9"),
                                FString("nul\0x", 5), FString("dot.json")})
    {
        EXPECT_FALSE(D->SaveToSlot(Name, 0)) << Name;
        EXPECT_FALSE(D->LoadFromSlot(Name, 0)) << Name;
    }
    // Not even the directory was made, so names are checked before the disk is touched. Seen from
    // SaveGames, "../escape" would have landed one level up, which the next line looks for.
    EXPECT_FALSE(std::filesystem::exists(Saved.Path() / "SaveGames"));
    EXPECT_FALSE(std::filesystem::exists(Saved.Path() / "escape.json"));
    EXPECT_EQ(D->NetState.Revision, Revision);
    EXPECT_FALSE(Log.Messages.empty());

    // Kept until after the checks above, because a successful save creates the SaveGames directory
    // that they expect to be absent.
    EXPECT_TRUE(D->SaveToSlot(Longest, 0));
    EXPECT_TRUE(D->LoadFromSlot(Longest, 0));
}

TEST_F(QuarnDungeonProgress, AnEmptySlotLoadsNothingQuietly)
{
    AQuarnDungeon* D = GeneratedPreview(3);
    const int32 Revision = D->NetState.Revision;
    D->CollectKey(0, nullptr);
    FLogCapture Log;
    // A slot that was never written is an ordinary case and not an error: the answer is false with
    // no message, unlike a bad name, which is logged.
    EXPECT_FALSE(D->LoadFromSlot("Nothing", 0));
    EXPECT_EQ(D->NetState.Revision, Revision);
    EXPECT_EQ(D->CollectedKeys, (FInts{0}));
    EXPECT_TRUE(Log.Messages.empty());
}

struct FBadFileCase
{
    const char* Label;
    const char* Text;
    // Only the start of the reason is compared, so the loader may add detail after it. An empty
    // string means that no message at all is expected.
    const char* Error; // the loader's reason, after "cannot load slot Bad: "
};

class QuarnDungeonBadSaves : public QuarnDungeonProgress, public ::testing::WithParamInterface<FBadFileCase>
{
};

TEST_P(QuarnDungeonBadSaves, LoadAsNoSaveAndLeaveTheDungeonAlone)
{
    AQuarnDungeon* D = GeneratedPreview(3);
    D->CollectKey(0, nullptr);
    const int32 Revision = D->NetState.Revision;
    const int32 Hash = D->Layout.LayoutHash;
    UQuarnTheme* Theme = D->Theme;
    // Written directly to the path where the loader looks for slot "Bad", since SaveToSlot could
    // not produce such files.
    Saved.Write(std::filesystem::path("SaveGames") / "Bad.json", GetParam().Text);
    FLogCapture Log;

    EXPECT_FALSE(D->LoadFromSlot("Bad", 0));
    EXPECT_EQ(D->NetState.Revision, Revision);
    EXPECT_EQ(D->Layout.LayoutHash, Hash);
    // Several of the files carry a well-formed seed of 9 next to the faulty field. The seed
    // staying at 3 shows that a file is rejected as a whole and not applied up to the fault.
    EXPECT_EQ(D->Seed, 3);
    EXPECT_EQ(D->Theme, Theme);
    EXPECT_EQ(D->CollectedKeys, (FInts{0}));
    // The loader says what is wrong with a bad file; another game's save is no error.
    if (GetParam().Error[0] == '\0')
    {
        EXPECT_TRUE(Log.Messages.empty());
    }
    else
    {
        ASSERT_EQ(Log.Messages.size(), 1u);
        EXPECT_THAT(Log.Messages[0], ::testing::StartsWith(FString("cannot load slot Bad: ") + GetParam().Error));
    }
}

// The rows follow the loader's steps: text that does not parse, a class that is not a save game,
// then properties with a wrong type, an unknown name or an unacceptable path, reported by field
// name, nested ones as "Settings.RoomSet". The foreign save is a valid save of another class, so
// it is turned down without a message.
INSTANTIATE_TEST_SUITE_P(
    Files, QuarnDungeonBadSaves,
    ::testing::Values(
        FBadFileCase{"Empty", "", "malformed JSON"},
        FBadFileCase{"NotJson", "{\"SaveGameClass\": ", "malformed JSON"},
        FBadFileCase{"NotAnObject", "[1, 2]", "the file is not a save game"},
        FBadFileCase{"Truncated",
                     R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame", "Properties": {"Seed": 9, "Coll)",
                     "malformed JSON"},
        FBadFileCase{"ForeignSave", R"({"SaveGameClass": "/Script/Engine.SaveGame"})", ""},
        FBadFileCase{"NotASaveGame", R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnDungeon"})",
                     "cannot load /Script/QuarnDungeon.QuarnDungeon"},
        FBadFileCase{"WrongType",
                     R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame", "Properties": {"Seed": "nine"}})",
                     "Seed: "},
        FBadFileCase{"UnknownField",
                     R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame", "Properties": {"Gold": 1}})",
                     "Gold: "},
        FBadFileCase{"HostileThemePath",
                     R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame",
                         "Properties": {"Seed": 9, "Theme": "/QuarnDungeon/../../../../etc/passwd.passwd"}})",
                     "Theme: "},
        FBadFileCase{"AbsoluteThemePath",
                     R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame",
                         "Properties": {"Seed": 9, "Theme": "C:\\Windows\\win.ini"}})",
                     "Theme: "},
        FBadFileCase{"HostileRoomSetPath",
                     R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame",
                         "Properties": {"Seed": 9, "Settings": {"RoomSet": "/../secret.secret"}}})",
                     "Settings.RoomSet: "}),
    [](const ::testing::TestParamInfo<FBadFileCase>& Info) { return FString(Info.param.Label); });

TEST_F(QuarnDungeonProgress, AFileNamingAThemeThatIsGoneStillLoads)
{
    AQuarnDungeon* D = GeneratedPreview(3);
    UQuarnTheme* Theme = D->Theme;
    // Unlike the hostile paths, this one is well formed and merely names an asset that does not
    // exist, so the file is accepted. It also leaves out most properties, which is no error
    // either.
    Saved.Write(std::filesystem::path("SaveGames") / "Old.json",
                R"({"SaveGameClass": "/Script/QuarnDungeon.QuarnSaveGame",
                    "Properties": {"Seed": 9, "Theme": "/QuarnDungeon/Themes/Gone/DA_Gone.DA_Gone",
                                   "CollectedKeys": [2]}})");
    FLogCapture Log;
    ASSERT_TRUE(D->LoadFromSlot("Old", 0));
    // The missing theme falls back to the one in use, while the seed and keys from the file still
    // take effect.
    EXPECT_EQ(D->Theme, Theme);
    EXPECT_EQ(D->NetState.Seed, 9);
    EXPECT_EQ(D->CollectedKeys, (FInts{2}));
}
