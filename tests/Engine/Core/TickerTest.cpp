/*
 * Checks a list of callbacks that is run once per Tick and handed the elapsed time. AddTicker
 * returns a handle by which the callback can be found and removed; a callback also leaves the list
 * by returning false or when its bound owner is gone. Tests log calls in strings and counters, so
 * both order and number can be compared. The list may be changed from inside a callback or from
 * another thread, but a pass must not be started within a pass.
 */
#include "Core/Ticker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
// The binding does not keep this object alive, so its lifetime decides whether Tick is still
// called.
struct FCountingOwner
{
    int32 Calls = 0;
    float LastDelta = 0.0f;
    bool Tick(float DeltaTime)
    {
        ++Calls;
        LastDelta = DeltaTime;
        return true;
    }
};
} // namespace

TEST(Ticker, RunsEveryPassInOrderUntilACallbackReturnsFalse)
{
    FTicker Ticker;
    std::string Log;
    float Elapsed = 0.0f;
    Ticker.AddTicker(FTickerDelegate::CreateLambda(
        [&](float DeltaTime)
        {
            Log += "a";
            Elapsed += DeltaTime;
            return true;
        }));
    // The first pass lowers this to 1 and the callback returns true; the second lowers it to 0 and
    // it returns false, which removes it.
    int32 Remaining = 2;
    const FDelegateHandle Counted = Ticker.AddTicker(FTickerDelegate::CreateLambda(
        [&](float)
        {
            Log += "b";
            return --Remaining > 0;
        }));
    EXPECT_EQ(Ticker.GetNumTickers(), 2);
    EXPECT_TRUE(Ticker.HasTicker(Counted));
    Ticker.Tick(0.25f);
    Ticker.Tick(0.5f);
    EXPECT_FALSE(Ticker.HasTicker(Counted));
    Ticker.Tick(0.25f);
    // The three passes log "ab", "ab" and "a", and the deltas 0.25 + 0.5 + 0.25 add up to 1.
    EXPECT_EQ(Log, "ababa");
    EXPECT_FLOAT_EQ(Elapsed, 1.0f);
    EXPECT_EQ(Ticker.GetNumTickers(), 1);
}

TEST(Ticker, RemovingByHandle)
{
    FTicker Ticker;
    int32 Calls = 0;
    const FDelegateHandle Handle = Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { ++Calls; return true; }));
    EXPECT_TRUE(Handle.IsValid());
    Ticker.Tick(0.0f);
    Ticker.RemoveTicker(Handle);
    // Removing twice, removing an invalid handle and removing a valid handle that was not
    // registered must all do nothing.
    Ticker.RemoveTicker(Handle);
    Ticker.RemoveTicker(FDelegateHandle());
    Ticker.RemoveTicker(FDelegateHandle::GenerateNew());
    Ticker.Tick(0.0f);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Ticker.GetNumTickers(), 0);
    // An unbound delegate is not registered.
    EXPECT_FALSE(Ticker.AddTicker(FTickerDelegate()).IsValid());
    EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(Ticker, CallbacksWhoseOwnerIsGoneAreDroppedUncalled)
{
    FTicker Ticker;
    auto Owner = std::make_shared<FCountingOwner>();
    const FDelegateHandle Shared = Ticker.AddTicker(FTickerDelegate::CreateSP(Owner, &FCountingOwner::Tick));

    auto Token = std::make_shared<int32>(0);
    std::weak_ptr<int32> WeakToken = Token;
    // The check below captures the weak pointer; capturing Token itself would keep it alive, and
    // the owner would not expire.
    int32 TokenCalls = 0;
    const FDelegateHandle Tokened = Ticker.AddTicker(FTickerDelegate::CreateWithOwner(
        [WeakToken] { return !WeakToken.expired(); }, [&](float) { ++TokenCalls; return true; }));

    Ticker.Tick(0.016f);
    EXPECT_EQ(Owner->Calls, 1);
    EXPECT_FLOAT_EQ(Owner->LastDelta, 0.016f);
    EXPECT_EQ(TokenCalls, 1);

    std::weak_ptr<FCountingOwner> WeakOwner = Owner;
    Owner.reset();
    Token.reset();
    // Shows that the registered callback holds no strong reference to its owner.
    EXPECT_TRUE(WeakOwner.expired());
    Ticker.Tick(0.016f);
    EXPECT_EQ(TokenCalls, 1);
    // The entries went during the pass that found their owners gone, without an explicit removal.
    EXPECT_FALSE(Ticker.HasTicker(Shared));
    EXPECT_FALSE(Ticker.HasTicker(Tokened));
    EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(Ticker, CallbacksMayAddAndRemoveTickers)
{
    FTicker Ticker;
    std::string Log;
    // Declared ahead of the callbacks, which capture the handles by reference. Later is filled in
    // after the removing callback is registered but before Tick makes it read the value.
    FDelegateHandle Later;
    FDelegateHandle Self;
    FDelegateHandle Earlier = Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Log += "e"; return true; }));
    Self = Ticker.AddTicker(FTickerDelegate::CreateLambda(
        [&](float)
        {
            Log += "s";
            // Remove the one that already ran, the one still to come, and itself;
            // add a new one, which waits for the next pass.
            Ticker.RemoveTicker(Earlier);
            Ticker.RemoveTicker(Later);
            Ticker.RemoveTicker(Self);
            Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Log += "n"; return true; }));
            // Returning true asks to stay, but must not bring back a ticker that has just removed
            // itself.
            return true;
        }));
    Later = Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Log += "l"; return true; }));
    Ticker.Tick(0.0f);
    EXPECT_EQ(Log, "es");
    Ticker.Tick(0.0f);
    Ticker.Tick(0.0f);
    // The first pass gave "es"; the added callback then ran once in each of the two later passes.
    EXPECT_EQ(Log, "esnn");
    EXPECT_EQ(Ticker.GetNumTickers(), 1);
}

TEST(Ticker, AddingAndRemovingFromOtherThreads)
{
    FTicker Ticker;
    std::atomic<bool> bStop{false};
    std::atomic<int32> Calls{0};
    std::thread Other(
        [&]
        {
            while (!bStop.load())
            {
                // How many of these callbacks a pass catches depends on timing, so Calls has no
                // expected value and the test checks what is left in the list.
                const FDelegateHandle H =
                    Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { ++Calls; return true; }));
                Ticker.RemoveTicker(H);
            }
        });
    for (int32 I = 0; I < 2000; ++I)
    {
        Ticker.Tick(0.001f);
    }
    bStop = true;
    Other.join();
    // With the other thread joined, one last quiet pass runs before the list must be empty.
    Ticker.Tick(0.001f);
    EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(Ticker, CoreTickerIsOneInstance)
{
    EXPECT_EQ(&FTicker::GetCoreTicker(), &FTicker::GetCoreTicker());
}

TEST(TickerDeathTest, TickMustNotBeReentered)
{
    // The statement runs in a child process, so stopping the program there does not end the test
    // run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FTicker Ticker;
            Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Ticker.Tick(0.0f); return true; }));
            Ticker.Tick(0.0f);
        },
        "re-entered");
}
