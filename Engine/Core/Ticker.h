#pragma once

#include "Core/CoreTypes.h"
#include "Core/DelegateHandle.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A per-frame callback: takes the frame time in seconds and returns whether it wants
// to run again. It may have an owner; once the owner is gone the callback is dropped
// without being called.
class FTickerDelegate
{
public:
    using FFunction = std::function<bool(float)>;
    using FOwnerCheck = std::function<bool()>;

    FTickerDelegate() = default;

    static FTickerDelegate CreateLambda(FFunction Function)
    {
        FTickerDelegate D;
        D.Function = std::move(Function);
        return D;
    }

    // Owned by a shared object: runs while the object lives, which the call keeps
    // alive while it runs.
    template <class T>
    static FTickerDelegate CreateSP(const std::shared_ptr<T>& Owner, bool (T::*Method)(float))
    {
        std::weak_ptr<T> Weak = Owner;
        FTickerDelegate D;
        D.OwnerCheck = [Weak] { return !Weak.expired(); };
        D.Function = [Weak, Method](float DeltaTime)
        {
            const std::shared_ptr<T> Locked = Weak.lock();
            return Locked ? ((*Locked).*Method)(DeltaTime) : false;
        };
        return D;
    }

    // Owned by anything that can say whether it still lives (an object system's weak
    // pointer, a liveness token).
    static FTickerDelegate CreateWithOwner(FOwnerCheck IsOwnerAlive, FFunction Function)
    {
        FTickerDelegate D;
        D.OwnerCheck = std::move(IsOwnerAlive);
        D.Function = std::move(Function);
        return D;
    }

    bool IsBound() const { return static_cast<bool>(Function); }
    bool IsOwnerAlive() const { return !OwnerCheck || OwnerCheck(); }

    // False, without calling, when unbound or the owner is gone.
    bool Execute(float DeltaTime) const
    {
        if (!IsBound() || !IsOwnerAlive())
        {
            return false;
        }
        return Function(DeltaTime);
    }

private:
    FFunction Function;
    FOwnerCheck OwnerCheck;
};

// Runs registered callbacks once per pass, in the order they were added. The engine
// has one core ticker, passed once a frame from the main loop on the game thread;
// other instances serve tests.
//
// Callbacks run outside the ticker's lock, so a callback may add and remove tickers
// (itself included): a ticker added during a pass first runs in the next pass; one
// removed during a pass before its turn does not run in it. A callback returning
// false, or whose owner is gone, is removed. Adding and removing are thread-safe;
// Tick must not be re-entered from a callback. RemoveTicker does not wait for a call
// that is running on another thread.
class FTicker
{
public:
    static FTicker& GetCoreTicker();

    FDelegateHandle AddTicker(FTickerDelegate Delegate);
    // Removing an unknown or already removed handle does nothing.
    void RemoveTicker(FDelegateHandle Handle);
    bool HasTicker(FDelegateHandle Handle) const;
    int32 GetNumTickers() const;

    void Tick(float DeltaTime);

private:
    struct FEntry
    {
        FDelegateHandle Handle;
        FTickerDelegate Delegate;
        bool bRemoved = false;
    };

    mutable std::mutex Mutex;
    std::vector<std::shared_ptr<FEntry>> Entries;
    bool bTicking = false;
};
