/*
 * Sends clock reads through one process-wide atomic pointer: an installed clock answers if there
 * is one, otherwise steady_clock does.
 */
#include "Core/PlatformTime.h"

#include <chrono>

namespace
{
using FSteadyClock = std::chrono::steady_clock;

std::atomic<IPlatformClock*>& InstalledClock()
{
    static std::atomic<IPlatformClock*> Clock{nullptr};
    return Clock;
}

// Seconds per tick: a period of 1/1000000000 gives 1e-9, so 2500000000 ticks read as 2.5 seconds.
constexpr double SystemSecondsPerCycle =
    static_cast<double>(FSteadyClock::period::num) / static_cast<double>(FSteadyClock::period::den);

uint64 SystemCycles()
{
    return static_cast<uint64>(FSteadyClock::now().time_since_epoch().count());
}
} // namespace

uint64 FPlatformTime::Cycles64()
{
    // Pairs with the release half of the exchange in SetClock, so a thread that sees the pointer
    // also sees the clock's construction.
    const IPlatformClock* Clock = InstalledClock().load(std::memory_order_acquire);
    return Clock ? Clock->Cycles64() : SystemCycles();
}

double FPlatformTime::GetSecondsPerCycle64()
{
    const IPlatformClock* Clock = InstalledClock().load(std::memory_order_acquire);
    return Clock ? Clock->GetSecondsPerCycle64() : SystemSecondsPerCycle;
}

double FPlatformTime::Seconds()
{
    // One clock for both reads, even if another is installed meanwhile.
    const IPlatformClock* Clock = InstalledClock().load(std::memory_order_acquire);
    if (Clock)
    {
        return static_cast<double>(Clock->Cycles64()) * Clock->GetSecondsPerCycle64();
    }
    return static_cast<double>(SystemCycles()) * SystemSecondsPerCycle;
}

IPlatformClock* FPlatformTime::SetClock(IPlatformClock* Clock)
{
    // Swaps only the pointer; ownership stays with the caller.
    return InstalledClock().exchange(Clock, std::memory_order_acq_rel);
}
