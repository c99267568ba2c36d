/*
 * Checks how work given to a thread pool runs and how its result or exception reaches the returned
 * future. AsyncPool queues a callable on a given pool, while AsyncThreadPool uses the global pool
 * or, when none is running, the calling thread. Tests that need work to be still pending hold it
 * on a gate. That gate has to be opened before the pool is shut down or destroyed, because both
 * finish the queued work first and would otherwise wait for ever.
 */
#include "Core/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// A gate the test opens; work waits on it, so nothing depends on timing.
struct FGate
{
    // Must stay declared before Opened: members are initialised in declaration order, and Opened
    // takes its future from this promise.
    std::promise<void> Promise;
    // A shared future can be copied, so work captures its own copy and does not refer back to the
    // gate.
    std::shared_future<void> Opened = Promise.get_future().share();
    // May be called once per gate; a second set_value throws std::future_error.
    void Open() { Promise.set_value(); }
};
} // namespace

TEST(ThreadPool, PoolWithoutThreadsRunsWorkAtOnce)
{
    FQueuedThreadPool Pool(0);
    EXPECT_EQ(Pool.GetNumThreads(), 0);
    const std::thread::id Caller = std::this_thread::get_id();
    TFuture<std::thread::id> Future = AsyncPool(Pool, [] { return std::this_thread::get_id(); });
    EXPECT_TRUE(Future.IsValid());
    // Ready without a wait, because the work already ran on this thread inside AsyncPool.
    EXPECT_TRUE(Future.IsReady());
    EXPECT_EQ(Future.Get(), Caller);
}

TEST(ThreadPool, FutureBecomesReadyWhenTheWorkEnds)
{
    FQueuedThreadPool Pool(2);
    FGate Gate;
    TFuture<int32> Future = AsyncPool(Pool, [Opened = Gate.Opened] { Opened.wait(); return 42; });
    EXPECT_TRUE(Future.IsValid());
    // Holds whether or not a worker has picked the work up, since it cannot pass the closed gate.
    EXPECT_FALSE(Future.IsReady());
    Gate.Open();
    Future.Wait();
    EXPECT_TRUE(Future.IsReady());
    EXPECT_EQ(Future.Get(), 42);
    // Get leaves the result in place and can be repeated; Consume below takes it out and makes the
    // future invalid.
    EXPECT_EQ(Future.Get(), 42);
    EXPECT_EQ(Future.Consume(), 42);
    EXPECT_FALSE(Future.IsValid());
    EXPECT_FALSE(Future.IsReady());
    // Waiting on an invalid future returns at once, whereas Get on one stops the program, as the
    // death test at the end shows.
    Future.Wait();
}

TEST(ThreadPool, DroppedFutureNeitherBlocksNorCancels)
{
    FQueuedThreadPool Pool(1);
    FGate Gate;
    std::promise<void> Finished;
    std::future<void> FinishedFuture = Finished.get_future();
    auto Payload = std::make_shared<int32>(7);
    // Taken before Payload is moved into the callable, so the test can watch the object's lifetime
    // without extending it.
    std::weak_ptr<int32> WeakPayload = Payload;
    {
        TFuture<std::shared_ptr<int32>> Future = AsyncPool(Pool,
                                                           [Opened = Gate.Opened, &Finished, P = std::move(Payload)]
                                                           {
                                                               Opened.wait();
                                                               Finished.set_value();
                                                               return P;
                                                           });
        // Leaving the scope drops the future while its work is still waiting; if this
        // waited, the test would never get to open the gate.
    }
    Gate.Open();
    FinishedFuture.wait();
    // Finished is set before the callable returns, so a worker may still hold the payload at this
    // point. Shutdown waits until the work is really over, which makes the check below independent
    // of timing.
    Pool.Shutdown();
    // The work ran to the end, and its result went with the last owner.
    EXPECT_TRUE(WeakPayload.expired());

    // The pool is already shut down, so this work runs inline and Reset drops a finished result.
    TFuture<int32> Reset = AsyncPool(Pool, [] { return 1; });
    Reset.Reset();
    EXPECT_FALSE(Reset.IsValid());
}

TEST(ThreadPool, ResultsMayBeMoveOnlyAndWorkMayOwnMoveOnlyState)
{
    FQueuedThreadPool Pool(2);
    auto Owned = std::make_unique<int32>(5);
    // The callable owns a unique_ptr and so cannot be copied, which rules out storing it in a
    // std::function. It is mutable because it moves Owned out of its own capture. The value goes
    // in as 5 and comes back as 6.
    TFuture<std::unique_ptr<int32>> Future = AsyncPool(Pool, [Owned = std::move(Owned)]() mutable
                                                       { *Owned += 1; return std::move(Owned); });
    std::unique_ptr<int32> Result = Future.Consume();
    ASSERT_TRUE(Result);
    EXPECT_EQ(*Result, 6);

    std::atomic<int32> Count{0};
    TFuture<void> Void = AsyncPool(Pool, [&] { ++Count; });
    // Get on a void future still waits for the work, so the count is settled when it returns.
    Void.Get();
    EXPECT_EQ(Count.load(), 1);
}

TEST(ThreadPool, ExceptionsReachTheFuture)
{
    FQueuedThreadPool Pool(1);
    // The return type is spelled out because a body that just throws would deduce void.
    TFuture<int32> Future = AsyncPool(Pool, []() -> int32 { throw std::runtime_error("bad request"); });
    Future.Wait();
    // Ending by an exception counts as completion, so waiters are released.
    EXPECT_TRUE(Future.IsReady());
    EXPECT_THROW(Future.Get(), std::runtime_error);
    TFuture<void> Void = AsyncPool(Pool, [] { throw std::logic_error("x"); });
    EXPECT_THROW(Void.Consume(), std::logic_error);
    // With no threads the throw happens on the calling thread, and the same exception type must
    // still come out of Get's expression.
    FQueuedThreadPool Inline(0);
    EXPECT_THROW(AsyncPool(Inline, []() -> int32 { throw std::runtime_error("x"); }).Get(), std::runtime_error);
}

TEST(ThreadPool, SeveralThreadsMayWaitOnOneFuture)
{
    FQueuedThreadPool Pool(1);
    FGate Gate;
    TFuture<int32> Future = AsyncPool(Pool, [Opened = Gate.Opened] { Opened.wait(); return 9; });
    std::atomic<int32> Seen{0};
    std::vector<std::thread> Waiters;
    for (int32 I = 0; I < 3; ++I)
    {
        // The waiters call Get on the same future object by reference, so it has to outlive the
        // joins below. Three times 9 makes 27.
        Waiters.emplace_back([&] { Seen += Future.Get(); });
    }
    Gate.Open();
    for (std::thread& W : Waiters)
    {
        W.join();
    }
    EXPECT_EQ(Seen.load(), 27);
}

TEST(ThreadPool, ShutdownFinishesQueuedWorkThenRunsNewWorkInline)
{
    constexpr int32 Items = 1000;
    std::atomic<int32> Done{0};
    std::vector<TFuture<int32>> Futures;
    auto Pool = std::make_unique<FQueuedThreadPool>(3);
    for (int32 I = 0; I < Items; ++I)
    {
        Futures.push_back(AsyncPool(*Pool, [&Done, I] { ++Done; return I; }));
    }
    Pool->Shutdown();
    // No future has been waited on yet, so the full count shows that Shutdown itself drained the
    // queue.
    EXPECT_EQ(Done.load(), Items);
    for (int32 I = 0; I < Items; ++I)
    {
        ASSERT_TRUE(Futures[I].IsReady());
        EXPECT_EQ(Futures[I].Get(), I);
    }
    const std::thread::id Caller = std::this_thread::get_id();
    EXPECT_EQ(AsyncPool(*Pool, [] { return std::this_thread::get_id(); }).Get(), Caller);
    // A repeated Shutdown, and the destruction after it, must both return.
    Pool->Shutdown();
    Pool.reset();
}

TEST(ThreadPool, DestroyingAPoolWithPendingWorkDoesNotHang)
{
    // Done and Futures are declared outside the block because workers go on using Done while the
    // pool is being destroyed.
    std::atomic<int32> Done{0};
    std::vector<TFuture<void>> Futures;
    {
        FQueuedThreadPool Pool(2);
        for (int32 I = 0; I < 200; ++I)
        {
            Futures.push_back(AsyncPool(Pool,
                                        [&Done, &Pool]
                                        {
                                            // Work that queues more work while the pool stops.
                                            Pool.AddWork([&Done] { ++Done; });
                                            ++Done;
                                        }));
        }
    }
    // Each of the 200 items counts once and queues a second piece of work that counts once, so 400
    // shows that work added during destruction also ran.
    EXPECT_EQ(Done.load(), 400);
    for (const TFuture<void>& F : Futures)
    {
        EXPECT_TRUE(F.IsReady());
    }
}

TEST(ThreadPool, ManyProducers)
{
    FQueuedThreadPool Pool(4);
    std::vector<std::thread> Producers;
    std::atomic<int64> Sum{0};
    for (int32 T = 0; T < 4; ++T)
    {
        Producers.emplace_back(
            [&, T]
            {
                std::vector<TFuture<int64>> Mine;
                for (int32 I = 0; I < 250; ++I)
                {
                    // The factor 1000 keeps the producers' values apart: T = 2 yields 2000 to
                    // 2249.
                    Mine.push_back(AsyncPool(Pool, [V = int64(T) * 1000 + I] { return V; }));
                }
                for (TFuture<int64>& F : Mine)
                {
                    Sum += F.Get();
                }
            });
    }
    // Producers read their own futures before they end, so Sum is final after the joins: 1,500,000
    // + 124,500 = 1,624,500.
    for (std::thread& P : Producers)
    {
        P.join();
    }
    // Sum over T of (250 * 1000 T + 0..249).
    EXPECT_EQ(Sum.load(), 250 * 1000 * (0 + 1 + 2 + 3) + 4 * (249 * 250 / 2));
}

TEST(ThreadPool, GlobalPoolStartsStopsAndFallsBackToInline)
{
    // The test needs to begin with no global pool; one left running elsewhere would make the
    // inline checks below meaningless.
    ASSERT_EQ(FGlobalThreadPool::Get(), nullptr);
    const std::thread::id Caller = std::this_thread::get_id();
    TFuture<std::thread::id> Inline = AsyncThreadPool([] { return std::this_thread::get_id(); });
    EXPECT_TRUE(Inline.IsReady());
    EXPECT_EQ(Inline.Get(), Caller);

    EXPECT_GE(FGlobalThreadPool::GetDefaultNumThreads(), 1);
    ASSERT_TRUE(FGlobalThreadPool::Start(2));
    // A second Start is refused and leaves the running pool as it was, with 2 threads and not 4.
    EXPECT_FALSE(FGlobalThreadPool::Start(4));
    ASSERT_NE(FGlobalThreadPool::Get(), nullptr);
    EXPECT_EQ(FGlobalThreadPool::Get()->GetNumThreads(), 2);
    FGate Gate;
    TFuture<std::thread::id> Pooled = AsyncThreadPool([Opened = Gate.Opened] { Opened.wait(); return std::this_thread::get_id(); });
    EXPECT_FALSE(Pooled.IsReady());
    Gate.Open();
    EXPECT_NE(Pooled.Get(), Caller);
    // A result left unread at stop is still delivered.
    TFuture<int32> Left = AsyncThreadPool([] { return 3; });
    FGlobalThreadPool::Stop();
    EXPECT_TRUE(Left.IsReady());
    EXPECT_EQ(FGlobalThreadPool::Get(), nullptr);
    // Stopping when no pool is running must be accepted.
    FGlobalThreadPool::Stop();

    // A pool of no threads: the platform runs no workers.
    ASSERT_TRUE(FGlobalThreadPool::Start(0));
    EXPECT_TRUE(AsyncThreadPool([] { return 1; }).IsReady());
    FGlobalThreadPool::Stop();
}

TEST(ThreadPoolDeathTest, ProgrammingErrorsStopTheProgram)
{
    // This style runs the death statement in a freshly started process instead of carrying on from
    // a fork, which matters because the statements below start threads. The last argument of
    // EXPECT_DEATH is matched against what the child writes to stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TFuture<int32> Invalid;
            Invalid.Get();
        },
        "not valid");
    // Shutdown waits for the workers, so a worker that called it would wait for itself. Wait keeps
    // the pool alive until the work has reached that call.
    EXPECT_DEATH(
        {
            FQueuedThreadPool Pool(1);
            AsyncPool(Pool, [&Pool] { Pool.Shutdown(); }).Wait();
        },
        "own workers");
    // Work given to AddWork has no future that could carry its exception, so the exception ends
    // the program. Shutdown makes sure the work has run.
    EXPECT_DEATH(
        {
            FQueuedThreadPool Pool(1);
            Pool.AddWork([] { throw std::runtime_error("x"); });
            Pool.Shutdown();
        },
        "exception escaped");
}
