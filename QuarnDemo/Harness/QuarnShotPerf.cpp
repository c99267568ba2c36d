// The performance mode ("-QuarnPerf"): three large dungeons generated and built one
// after another on the map's dungeon, each waited for, then the summary line. It
// writes no checks; how long each run takes is for an outside observer to measure.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "World/QuarnDungeon.h"

namespace
{
struct FQuarnPerfRun
{
    int32 RoomsPerFloor;
    int32 Floors;
    EQuarnLayoutStyle Style;
};

constexpr FQuarnPerfRun PerfRuns[] = {
    {600, 1, EQuarnLayoutStyle::Scatter},
    {200, 3, EQuarnLayoutStyle::BSP},
    {500, 1, EQuarnLayoutStyle::Caves},
};
constexpr int32 PerfRunCount = static_cast<int32>(sizeof(PerfRuns) / sizeof(PerfRuns[0]));
constexpr int32 PerfKeyLocks = 3;
// Time for the map's own first build to settle before the first run.
constexpr float PerfStartDelay = 4.0f;
} // namespace

bool UQuarnShotSubsystem::TickPerf(float DeltaTime)
{
    Elapsed += DeltaTime;
    AQuarnDungeon* Dungeon = FindDungeon();
    if (!Dungeon || Elapsed < PerfStartDelay)
    {
        return true;
    }

    if (Step % 2 == 0)
    {
        const int32 Run = Step / 2;
        if (Run >= PerfRunCount)
        {
            FinishHarness();
            return false;
        }
        if (!Dungeon->bBuilt)
        {
            return true;
        }
        // The dungeon's own settings: the sanitiser applies its limits, and the last
        // run's values stay on the dungeon afterwards.
        const FQuarnPerfRun& Target = PerfRuns[Run];
        Dungeon->Settings.KeyLocks = PerfKeyLocks;
        Dungeon->Settings.MinRoomsPerFloor = Target.RoomsPerFloor;
        Dungeon->Settings.MaxRoomsPerFloor = Target.RoomsPerFloor;
        Dungeon->Settings.Floors = Target.Floors;
        Dungeon->Settings.Style = Target.Style;
        // Refused off the authority: the dungeon then stays built and the run passes.
        Dungeon->Generate();
        StepTime = 0.0f;
        ++Step;
        return true;
    }

    StepTime += DeltaTime;
    if (Dungeon->bBuilt)
    {
        ++Step;
    }
    return true;
}
