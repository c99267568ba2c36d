// The performance mode: after the map's own build and 4 s, three runs of the run table
// one after another, each waited for, then the summary line alone.

#include "HarnessTestSupport.h"
#include "PoolGate.h"

#include "Core/Format.h"
#include "Core/ThreadPool.h"
#include "Core/Ticker.h"
#include "Object/Delegate.h"

#include <gmock/gmock.h>

#include <future>

// Notes the dungeon's settings and layout at every finished build.
class UPerfBuildRecorder : public UObject
{
    QUARN_CLASS(UPerfBuildRecorder, UObject)
public:
    static void RegisterReflection(TClassBuilder<UPerfBuildRecorder>& Builder)
    {
        Builder.Function("HandleBuilt", &UPerfBuildRecorder::HandleBuilt);
    }

    std::vector<FString> Builds;

    void HandleBuilt(AQuarnDungeon* Dungeon)
    {
        const FQuarnSettings& S = Dungeon->Settings;
        Builds.push_back(Printf("rooms=%d-%d floors=%d style=%d locks=%d | built floors=%d rooms=%d",
                                S.MinRoomsPerFloor, S.MaxRoomsPerFloor, S.Floors, static_cast<int32>(S.Style),
                                S.KeyLocks, Dungeon->Layout.Floors,
                                static_cast<int32>(Dungeon->Layout.Rooms.size())));
    }
};
QUARN_IMPLEMENT_CLASS(UPerfBuildRecorder, "QuarnDemoTests");

namespace
{
using ::testing::ElementsAre;
using ::testing::NotNull;

constexpr const char* Summary = "QUARN_HARNESS done passed=0 failed=0\r\n";

class QuarnShotPerf : public FHarnessTest
{
protected:
    void TearDown() override
    {
        FHarnessTest::TearDown();
        if (bPoolStarted)
        {
            FGlobalThreadPool::Stop();
        }
        if (Recorder)
        {
            Recorder->MarkPendingKill();
            PurgePendingKillObjects();
        }
    }

    void StartPool()
    {
        ASSERT_TRUE(FGlobalThreadPool::Start(1));
        bPoolStarted = true;
    }

    // A dungeon that generates on begin play, its builds recorded from the first.
    AQuarnDungeon* SpawnRecordedDungeon(bool bAsync)
    {
        Recorder = NewObject<UPerfBuildRecorder>();
        return SpawnDungeon(
            [this, bAsync](AQuarnDungeon& D)
            {
                QuickDungeon(D);
                D.bAsyncBuild = bAsync;
                EXPECT_TRUE(D.OnDungeonBuilt.AddDynamic(Recorder, "HandleBuilt"));
            });
    }

    UPerfBuildRecorder* Recorder = nullptr;
    bool bPoolStarted = false;
};

const char* const MapBuild = "rooms=8-12 floors=1 style=0 locks=1";
const char* const Run0 = "rooms=600-600 floors=1 style=0 locks=3 | built floors=1 rooms=600";
const char* const Run1 = "rooms=200-200 floors=3 style=1 locks=3 | built floors=3 rooms=600";
const char* const Run2 = "rooms=500-500 floors=1 style=2 locks=3 | built floors=1 rooms=500";

TEST_F(QuarnShotPerf, ThreeRunsFollowTheMapsBuildAndTheSummaryEndsTheRun)
{
    const int32 Before = FTicker::GetCoreTicker().GetNumTickers();
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf -QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    AQuarnDungeon* Dungeon = SpawnRecordedDungeon(false);
    ASSERT_THAT(Dungeon, NotNull());
    ASSERT_EQ(Recorder->Builds.size(), 1u);
    EXPECT_THAT(Recorder->Builds[0], ::testing::StartsWith(MapBuild));

    // Frame n has Elapsed = n / 2. Nothing happens before 4 s, built or not.
    for (int32 FrameNumber = 1; FrameNumber <= 7; ++FrameNumber)
    {
        Frame(0.5f);
    }
    EXPECT_EQ(Shot->Step, 0);
    EXPECT_EQ(Recorder->Builds.size(), 1u);

    // Builds here finish inside Generate: each run takes one frame to start (and
    // build) and one to see it built. Step: 8 -> 1, 9 -> 2, 10 -> 3, ... 13 -> 6.
    const int32 StepAfter[] = {1, 2, 3, 4, 5, 6};
    const std::size_t BuildsAfter[] = {2, 2, 3, 3, 4, 4};
    for (int32 I = 0; I < 6; ++I)
    {
        Frame(0.5f);
        SCOPED_TRACE(I + 8);
        EXPECT_EQ(Shot->Step, StepAfter[I]);
        EXPECT_EQ(Recorder->Builds.size(), BuildsAfter[I]);
        EXPECT_FALSE(IsEngineExitRequested());
    }
    Frame(0.5f);
    EXPECT_TRUE(IsEngineExitRequested());
    EXPECT_EQ(FTicker::GetCoreTicker().GetNumTickers(), Before);
    EXPECT_EQ(Shot->Step, 6);
    EXPECT_FLOAT_EQ(Shot->Elapsed, 7.0f);

    ASSERT_EQ(Recorder->Builds.size(), 4u);
    EXPECT_EQ(Recorder->Builds[1], Run0);
    EXPECT_EQ(Recorder->Builds[2], Run1);
    EXPECT_EQ(Recorder->Builds[3], Run2);
    EXPECT_EQ(ReadFile(ResultPath()), Summary);
    EXPECT_EQ(Shot->Passed, 0);
    EXPECT_EQ(Shot->Failed, 0);

    // The last run's settings stay on the dungeon; only the run's fields changed.
    EXPECT_EQ(Dungeon->Settings.MinRoomsPerFloor, 500);
    EXPECT_EQ(Dungeon->Settings.MaxRoomsPerFloor, 500);
    EXPECT_EQ(Dungeon->Settings.Floors, 1);
    EXPECT_EQ(Dungeon->Settings.Style, EQuarnLayoutStyle::Caves);
    EXPECT_EQ(Dungeon->Settings.KeyLocks, 3);
    EXPECT_EQ(Dungeon->Settings.Mode, EQuarnMode::Kit);
    EXPECT_EQ(Dungeon->Settings.MaxAttempts, FQuarnSettings().MaxAttempts);
}

TEST_F(QuarnShotPerf, EachRunWaitsForItsBackgroundBuild)
{
    StartPool();
    FPoolGate MapGate;
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf -QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    AQuarnDungeon* Dungeon = SpawnRecordedDungeon(true);
    ASSERT_THAT(Dungeon, NotNull());
    // Queued behind the map's generation: holds the first run's generation.
    FPoolGate RunGate;

    // Well past 4 s, the map's dungeon is still generating: run 0 waits.
    for (int32 I = 0; I < 20; ++I)
    {
        Frame(0.5f);
    }
    EXPECT_FALSE(Dungeon->bBuilt);
    EXPECT_EQ(Shot->Step, 0);
    EXPECT_TRUE(Recorder->Builds.empty());

    // Frames do not wait for the worker: each frame here first lets a pending
    // generation finish.
    const auto FinishPending = [Dungeon]
    {
        if (Dungeon->bTaskPending)
        {
            Dungeon->GenerationTask.Wait();
        }
    };
    MapGate.Release();
    FinishPending();
    ASSERT_TRUE(PumpUntil([&] { return Shot->Step == 1; }, 20, 0.5f));
    ASSERT_EQ(Recorder->Builds.size(), 1u);
    // Run 0 is generating behind the second gate: the mode waits on step 1.
    for (int32 I = 0; I < 20; ++I)
    {
        Frame(0.5f);
    }
    EXPECT_EQ(Shot->Step, 1);
    EXPECT_FALSE(Dungeon->bBuilt);
    EXPECT_EQ(Recorder->Builds.size(), 1u);
    // StepTime counts the frames spent waiting for the run's build.
    EXPECT_FLOAT_EQ(Shot->StepTime, 10.0f);

    RunGate.Release();
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            FinishPending();
            return IsEngineExitRequested();
        },
        100, 0.5f));
    EXPECT_EQ(Shot->Step, 6);
    EXPECT_THAT(Recorder->Builds, ElementsAre(::testing::StartsWith(MapBuild), Run0, Run1, Run2));
    EXPECT_EQ(ReadFile(ResultPath()), Summary);
}

TEST_F(QuarnShotPerf, OffTheAuthorityTheRunsPassWithoutBuildsAndTheModeFinishes)
{
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf -QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    AQuarnDungeon* Dungeon = SpawnDungeon(
        [](AQuarnDungeon& D)
        {
            QuickDungeon(D);
            D.SetRoles(ROLE_SimulatedProxy, ROLE_Authority);
        });
    ASSERT_THAT(Dungeon, NotNull());
    // Stands for a client whose build of the server's dungeon has finished.
    Dungeon->bBuilt = true;

    ASSERT_TRUE(PumpUntil([] { return IsEngineExitRequested(); }, 100, 0.5f));
    EXPECT_EQ(Shot->Step, 6);
    EXPECT_TRUE(Dungeon->bBuilt);
    EXPECT_EQ(Dungeon->NetState.Revision, 0);
    EXPECT_EQ(Dungeon->Settings.MinRoomsPerFloor, 500);
    EXPECT_EQ(ReadFile(ResultPath()), Summary);
}

TEST_F(QuarnShotPerf, WithoutADungeonTheModeWaits)
{
    UQuarnShotSubsystem* Shot = StartGame("-QuarnPerf -QuarnResult=" + ResultPath());
    ASSERT_THAT(Shot, NotNull());
    EXPECT_FALSE(PumpUntil([] { return IsEngineExitRequested(); }, 100, 0.5f));
    EXPECT_EQ(Shot->Step, 0);
    EXPECT_FLOAT_EQ(Shot->Elapsed, 50.0f);
    EXPECT_EQ(ReadFile(ResultPath()), "");
}
} // namespace
