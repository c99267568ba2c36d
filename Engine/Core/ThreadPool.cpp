/*
 * Runs queued work on a fixed set of threads and holds the optional process-wide pool.
 * AddQueuedWork pushes onto a deque under the mutex and signals one worker; WorkerLoop pops from
 * the front and runs the item with the mutex released. The global functions share one holder,
 * whose mutex guards the pointer to the pool.
 */
#include "Core/ThreadPool.h"

#include "Core/Fatal.h"

namespace
{
// Set by each worker on its own thread, which lets Shutdown recognise a call made from inside its
// own pool's work.
thread_local const FQueuedThreadPool* GCurrentWorkerPool = nullptr;

struct FGlobalPoolHolder
{
    std::mutex Mutex;
    std::shared_ptr<FQueuedThreadPool> Pool;

    ~FGlobalPoolHolder()
    {
        // Joins the workers even if another reference keeps the pool object alive after the holder
        // is gone.
        if (Pool)
        {
            Pool->Shutdown();
        }
    }
};

FGlobalPoolHolder& GlobalHolder()
{
    static FGlobalPoolHolder Holder;
    return Holder;
}
} // namespace

FQueuedThreadPool::FQueuedThreadPool(int32 NumThreads)
{
    Workers.reserve(static_cast<std::size_t>(NumThreads > 0 ? NumThreads : 0));
    for (int32 I = 0; I < NumThreads; ++I)
    {
        Workers.emplace_back([this] { WorkerLoop(); });
    }
}

FQueuedThreadPool::~FQueuedThreadPool()
{
    Shutdown();
}

void FQueuedThreadPool::Run(IQueuedWork& Work)
{
    try
    {
        Work.DoWork();
    }
    catch (...)
    {
        FatalError("an exception escaped work on the thread pool");
    }
}

void FQueuedThreadPool::AddQueuedWork(std::unique_ptr<IQueuedWork> Work)
{
    if (!Work)
    {
        return;
    }
    {
        std::lock_guard Lock(Mutex);
        // Shutdown sets bStopping under this same mutex, so an item is either queued before the
        // flag and drained by the workers, or sees the flag and runs below.
        if (!Workers.empty() && !bStopping)
        {
            Queue.push_back(std::move(Work));
            WorkAvailable.notify_one();
            return;
        }
    }
    // Runs with the mutex released, since the work may queue more work and the mutex is not
    // recursive.
    Run(*Work);
}

void FQueuedThreadPool::WorkerLoop()
{
    GCurrentWorkerPool = this;
    for (;;)
    {
        std::unique_ptr<IQueuedWork> Work;
        {
            std::unique_lock Lock(Mutex);
            WorkAvailable.wait(Lock, [this] { return bStopping || !Queue.empty(); });
            // Empty after the wait means the pool is stopping. Testing the queue rather than the
            // flag makes the workers drain it first.
            if (Queue.empty())
            {
                return;
            }
            Work = std::move(Queue.front());
            Queue.pop_front();
        }
        Run(*Work);
    }
}

void FQueuedThreadPool::Shutdown()
{
    if (GCurrentWorkerPool == this)
    {
        FatalError("a thread pool was shut down from one of its own workers");
    }
    // Held through the joins, so a second caller waits for the first and then finds no joinable
    // thread.
    std::lock_guard ShutdownLock(ShutdownMutex);
    {
        std::lock_guard Lock(Mutex);
        bStopping = true;
    }
    WorkAvailable.notify_all();
    for (std::thread& Worker : Workers)
    {
        if (Worker.joinable())
        {
            Worker.join();
        }
    }
}

int32 FGlobalThreadPool::GetDefaultNumThreads()
{
    const unsigned Hardware = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, which also gives 1; 8 gives 7.
    return Hardware > 1 ? static_cast<int32>(Hardware - 1) : 1;
}

bool FGlobalThreadPool::Start(int32 NumThreads)
{
    FGlobalPoolHolder& Holder = GlobalHolder();
    std::lock_guard Lock(Holder.Mutex);
    if (Holder.Pool)
    {
        return false;
    }
    Holder.Pool = std::make_shared<FQueuedThreadPool>(NumThreads);
    return true;
}

void FGlobalThreadPool::Stop()
{
    std::shared_ptr<FQueuedThreadPool> Pool;
    {
        FGlobalPoolHolder& Holder = GlobalHolder();
        std::lock_guard Lock(Holder.Mutex);
        // Leaves the holder empty, so Get returns null while the old pool is still draining.
        Pool = std::move(Holder.Pool);
    }
    // Outside the lock: the queued work may itself start more work.
    if (Pool)
    {
        Pool->Shutdown();
    }
}

std::shared_ptr<FQueuedThreadPool> FGlobalThreadPool::Get()
{
    FGlobalPoolHolder& Holder = GlobalHolder();
    std::lock_guard Lock(Holder.Mutex);
    return Holder.Pool;
}
