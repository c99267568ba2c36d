/*
 * Binds a recorder's handlers to the dungeon's progress delegates through their reflected names,
 * so each string passed in Listen must match one given in RegisterReflection.
 */
#include "ProgressRecorder.h"

#include <gtest/gtest.h>

QUARN_IMPLEMENT_CLASS(UProgressRecorder, "QuarnDungeonTests");

void UProgressRecorder::RegisterReflection(TClassBuilder<UProgressRecorder>& B)
{
    B.Function("HandleKey", &UProgressRecorder::HandleKey);
    B.Function("HandleLock", &UProgressRecorder::HandleLock);
    B.Function("HandleGoal", &UProgressRecorder::HandleGoal);
    B.Function("HandleTreasure", &UProgressRecorder::HandleTreasure);
}

UProgressRecorder* UProgressRecorder::Listen(AQuarnDungeon* Dungeon)
{
    UProgressRecorder* Recorder = NewObject<UProgressRecorder>();
    FString Error;
    // EXPECT rather than ASSERT: a failed binding is reported with its Error text, the remaining
    // ones are still tried, and the caller gets the recorder either way.
    EXPECT_TRUE(Dungeon->OnKeyCollected.AddDynamic(Recorder, "HandleKey", &Error)) << Error;
    EXPECT_TRUE(Dungeon->OnLockOpened.AddDynamic(Recorder, "HandleLock", &Error)) << Error;
    EXPECT_TRUE(Dungeon->OnGoalReached.AddDynamic(Recorder, "HandleGoal", &Error)) << Error;
    EXPECT_TRUE(Dungeon->OnTreasureOpened.AddDynamic(Recorder, "HandleTreasure", &Error)) << Error;
    return Recorder;
}
