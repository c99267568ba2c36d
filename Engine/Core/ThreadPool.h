#pragma once

#include "Core/CoreTypes.h"
#include "Core/Future.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// One item of work for a thread pool.
class IQueuedWork
{
public:
    virtual ~IQueuedWork() = default;
    virtual void DoWork() = 0;
};

// A fixed set of worker threads taking work in the order it was queued. Thread-safe.
// A pool of no threads runs each item at once on the caller's thread. Shutdown (also
// run by the destructor) lets the workers finish everything queued, then joins them;
// work added afterwards runs at once on the caller's thread, so no future is left
// waiting forever.
class FQueuedThreadPool
{
public:
    explicit FQueuedThreadPool(int32 NumThreads);
    ~FQueuedThreadPool();
    FQueuedThreadPool(const FQueuedThreadPool&) = delete;
    FQueuedThreadPool& operator=(const FQueuedThreadPool&) = delete;

    int32 GetNumThreads() const { return static_cast<int32>(Workers.size()); }

    // An exception escaping work queued this way is fatal; work with a future keeps
    // its exception in the future.
    void AddQueuedWork(std::unique_ptr<IQueuedWork> Work);

    template <class TFunction>
    void AddWork(TFunction&& Function);

    // Idempotent. Calling it from one of the pool's own workers is a programming
    // error (it would wait for itself).
    void Shutdown();

private:
    void WorkerLoop();
    static void Run(IQueuedWork& Work);

    std::mutex Mutex;
    std::condition_variable WorkAvailable;
    std::deque<std::unique_ptr<IQueuedWork>> Queue;
    bool bStopping = false;
    std::vector<std::thread> Workers;
    std::mutex ShutdownMutex;
};

namespace ThreadPoolDetail
{
template <class TFunction>
class TFunctionWork final : public IQueuedWork
{
public:
    explicit TFunctionWork(TFunction&& InFunction) : Function(std::move(InFunction)) {}
    void DoWork() override { Function(); }

private:
    TFunction Function;
};
} // namespace ThreadPoolDetail

template <class TFunction>
void FQueuedThreadPool::AddWork(TFunction&& Function)
{
    using FWork = ThreadPoolDetail::TFunctionWork<std::decay_t<TFunction>>;
    AddQueuedWork(std::make_unique<FWork>(std::decay_t<TFunction>(std::forward<TFunction>(Function))));
}

// Runs Function on the pool and returns the future of its result. The function is
// moved into the work item, so it may own move-only state.
template <class TFunction>
auto AsyncPool(FQueuedThreadPool& Pool, TFunction&& Function) -> TFuture<std::invoke_result_t<std::decay_t<TFunction>&>>
{
    using FResult = std::invoke_result_t<std::decay_t<TFunction>&>;
    auto State = std::make_shared<FutureDetail::TState<FResult>>();
    Pool.AddWork([State, Body = std::decay_t<TFunction>(std::forward<TFunction>(Function))]() mutable
                 { FutureDetail::RunInto(*State, Body); });
    return TFuture<FResult>(std::move(State));
}

// The engine's global thread pool. Start and stop it on the game thread (start-up and
// exit); the rest is thread-safe.
struct FGlobalThreadPool
{
    // A worker count for this machine: one fewer than its hardware threads, at least 1.
    static int32 GetDefaultNumThreads();
    // False (and nothing changes) when the pool is already running. Zero threads
    // makes a pool that runs work at once.
    static bool Start(int32 NumThreads);
    // Finishes the queued work, joins the workers and removes the pool.
    static void Stop();
    // The running pool, or null.
    static std::shared_ptr<FQueuedThreadPool> Get();
};

// Runs Function on the global pool; at once on the calling thread (the future is then
// ready on return) when no pool runs or the pool has no threads.
template <class TFunction>
auto AsyncThreadPool(TFunction&& Function) -> TFuture<std::invoke_result_t<std::decay_t<TFunction>&>>
{
    if (const std::shared_ptr<FQueuedThreadPool> Pool = FGlobalThreadPool::Get())
    {
        return AsyncPool(*Pool, std::forward<TFunction>(Function));
    }
    FQueuedThreadPool Inline(0);
    return AsyncPool(Inline, std::forward<TFunction>(Function));
}
