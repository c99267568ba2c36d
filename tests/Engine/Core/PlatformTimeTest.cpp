/*
 * Checks the system clock's basic guarantees, then swaps in manual clocks whose time moves when
 * told to. Scopes nest, and leaving one brings back the clock that was active before it.
 */
#include "Core/PlatformTime.h"

#include <gtest/gtest.h>

TEST(PlatformTime, SystemClockIsMonotonic)
{
    const uint64 A = FPlatformTime::Cycles64();
    const uint64 B = FPlatformTime::Cycles64();
    EXPECT_LE(A, B);
    EXPECT_GT(FPlatformTime::GetSecondsPerCycle64(), 0.0);
    EXPECT_LE(FPlatformTime::GetSecondsPerCycle64(), 1e-6);
    EXPECT_GE(FPlatformTime::Seconds(), FPlatformTime::ToSeconds64(A));
}

TEST(PlatformTime, InstalledClockReplacesTheSystemClock)
{
    // At 1e-6 seconds per cycle, 5000 cycles are 0.005 s. Adding 0.004 s gives 9000 cycles, and
    // 1000 more give 0.01 s.
    FManualClock Clock(1e-6, 5000);
    {
        FScopedPlatformClock Scope(Clock);
        EXPECT_EQ(FPlatformTime::Cycles64(), 5000u);
        EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 0.005);
        Clock.AdvanceSeconds(0.004);
        EXPECT_EQ(FPlatformTime::Cycles64(), 9000u);
        Clock.Advance(1000);
        EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 0.01);
        EXPECT_DOUBLE_EQ(FPlatformTime::ToSeconds64(2000), 0.002);

        FManualClock Inner;
        {
            FScopedPlatformClock InnerScope(Inner);
            EXPECT_EQ(FPlatformTime::Cycles64(), 0u);
        }
        EXPECT_EQ(FPlatformTime::Cycles64(), 10000u);
        Clock.SetCycles(3);
        EXPECT_EQ(FPlatformTime::Cycles64(), 3u);
    }
    // The null result shows that the outer scope left no clock installed.
    EXPECT_EQ(FPlatformTime::SetClock(nullptr), nullptr);
    EXPECT_GT(FPlatformTime::Cycles64(), 0u);
}
