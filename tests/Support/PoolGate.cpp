/*
 * Parks a pool task on a shared future; the flag stops a second release from setting the promise
 * again, which would throw.
 */
#include "PoolGate.h"

#include "Core/ThreadPool.h"

FPoolGate::FPoolGate()
{
    std::shared_future<void> Opened = Open.get_future().share();
    AsyncThreadPool([Opened]() { Opened.wait(); });
}

FPoolGate::~FPoolGate()
{
    Release();
}

void FPoolGate::Release()
{
    if (!bReleased)
    {
        bReleased = true;
        Open.set_value();
    }
}
