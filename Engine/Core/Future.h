#pragma once

#include "Core/Fatal.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace FutureDetail
{
// The state a work item and its future share. The work item writes the result, then
// raises the completion flag (release) under the lock and wakes the waiters; readers
// test the flag (acquire) before touching the result.
class FStateBase
{
public:
    bool IsComplete() const { return bComplete.load(std::memory_order_acquire); }

    void Wait() const
    {
        if (IsComplete())
        {
            return;
        }
        std::unique_lock Lock(Mutex);
        Completed.wait(Lock, [this] { return bComplete.load(std::memory_order_acquire); });
    }

    void SetError(std::exception_ptr InError)
    {
        Error = std::move(InError);
        MarkComplete();
    }

    void RethrowIfFailed() const
    {
        if (Error)
        {
            std::rethrow_exception(Error);
        }
    }

protected:
    void MarkComplete()
    {
        {
            std::lock_guard Lock(Mutex);
            bComplete.store(true, std::memory_order_release);
        }
        Completed.notify_all();
    }

private:
    mutable std::mutex Mutex;
    mutable std::condition_variable Completed;
    std::atomic<bool> bComplete{false};
    std::exception_ptr Error;
};

template <class T>
class TState : public FStateBase
{
public:
    void SetValue(T&& InValue)
    {
        Value.emplace(std::move(InValue));
        MarkComplete();
    }
    std::optional<T> Value;
};

template <>
class TState<void> : public FStateBase
{
public:
    void SetValue() { MarkComplete(); }
};

// Runs Function and stores its result or its exception in State.
template <class T, class TFunction>
void RunInto(TState<T>& State, TFunction& Function) noexcept
{
    try
    {
        if constexpr (std::is_void_v<T>)
        {
            Function();
            State.SetValue();
        }
        else
        {
            State.SetValue(Function());
        }
    }
    catch (...)
    {
        State.SetError(std::current_exception());
    }
}
} // namespace FutureDetail

// The result of work run elsewhere. Move-only. Dropping a future neither waits for
// nor cancels its work: the work runs to the end and its result is freed with the last
// owner. IsReady is an atomic read; Wait blocks until the work has finished; Get waits
// and returns the result (and rethrows the work's exception). Several threads may wait
// on one future at once.
template <class T>
class TFuture
{
public:
    TFuture() = default;
    explicit TFuture(std::shared_ptr<FutureDetail::TState<T>> InState) : State(std::move(InState)) {}
    TFuture(TFuture&&) noexcept = default;
    TFuture& operator=(TFuture&&) noexcept = default;
    TFuture(const TFuture&) = delete;
    TFuture& operator=(const TFuture&) = delete;

    // Made by a work item (not default-constructed, not consumed or reset).
    bool IsValid() const { return State != nullptr; }
    bool IsReady() const { return State && State->IsComplete(); }
    // Returns at once for a future that is not valid.
    void Wait() const
    {
        if (State)
        {
            State->Wait();
        }
    }

    // Calling Get on a future that is not valid is a programming error.
    decltype(auto) Get() const
    {
        CheckValid();
        State->Wait();
        State->RethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
        {
            return static_cast<const T&>(*State->Value);
        }
    }

    // Waits, moves the result out and leaves the future not valid.
    T Consume()
    {
        CheckValid();
        State->Wait();
        const std::shared_ptr<FutureDetail::TState<T>> Taken = std::move(State);
        Taken->RethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
        {
            return std::move(*Taken->Value);
        }
    }

    // Lets go of the result without waiting.
    void Reset() { State.reset(); }

private:
    void CheckValid() const
    {
        if (!State)
        {
            FatalError("TFuture: the result of a future that is not valid was asked for");
        }
    }

    std::shared_ptr<FutureDetail::TState<T>> State;
};
