#pragma once

#include "Core/CoreTypes.h"

#include <atomic>

// A source of the high-resolution counter. The system clock is used unless a test
// installs its own.
class IPlatformClock
{
public:
    virtual ~IPlatformClock() = default;
    virtual uint64 Cycles64() const = 0;
    virtual double GetSecondsPerCycle64() const = 0;
};

// The platform's high-resolution, monotonic clock. Thread-safe.
struct FPlatformTime
{
    // The counter; its origin is arbitrary, only differences mean anything.
    static uint64 Cycles64();
    static double GetSecondsPerCycle64();
    // The counter in seconds.
    static double Seconds();
    static double ToSeconds64(uint64 Cycles) { return static_cast<double>(Cycles) * GetSecondsPerCycle64(); }

    // Installs a clock for the whole process (null restores the system clock) and
    // returns the previous one. Install before, and remove after, any other thread
    // reads the clock.
    static IPlatformClock* SetClock(IPlatformClock* Clock);
};

// A clock that moves only when told to, for tests. Thread-safe.
class FManualClock : public IPlatformClock
{
public:
    explicit FManualClock(double InSecondsPerCycle = 1e-9, uint64 StartCycles = 0)
        : SecondsPerCycle(InSecondsPerCycle), Cycles(StartCycles)
    {
    }

    uint64 Cycles64() const override { return Cycles.load(); }
    double GetSecondsPerCycle64() const override { return SecondsPerCycle; }

    void Advance(uint64 DeltaCycles) { Cycles.fetch_add(DeltaCycles); }
    // Whole cycles, rounded down.
    void AdvanceSeconds(double DeltaSeconds) { Advance(static_cast<uint64>(DeltaSeconds / SecondsPerCycle)); }
    void SetCycles(uint64 NewCycles) { Cycles.store(NewCycles); }

private:
    const double SecondsPerCycle;
    std::atomic<uint64> Cycles;
};

// Installs a clock for its own lifetime.
class FScopedPlatformClock
{
public:
    explicit FScopedPlatformClock(IPlatformClock& Clock) : Previous(FPlatformTime::SetClock(&Clock)) {}
    ~FScopedPlatformClock() { FPlatformTime::SetClock(Previous); }
    FScopedPlatformClock(const FScopedPlatformClock&) = delete;
    FScopedPlatformClock& operator=(const FScopedPlatformClock&) = delete;

private:
    IPlatformClock* Previous;
};
