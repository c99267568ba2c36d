#pragma once

// Holds the global pool's only worker until released, so work queued after it waits:
// a background generation stays pending until the test lets it run.

#include <future>

class FPoolGate
{
public:
    FPoolGate();
    ~FPoolGate(); // releases, so the pool can always drain
    FPoolGate(const FPoolGate&) = delete;
    FPoolGate& operator=(const FPoolGate&) = delete;
    void Release();

private:
    std::promise<void> Open;
    bool bReleased = false;
};
