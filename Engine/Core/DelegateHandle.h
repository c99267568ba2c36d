#pragma once

#include "Core/CoreTypes.h"

#include <atomic>

// Names one registered callback (a ticker, a delegate binding) so that it can be
// removed later. Handles are unique within the process; a default handle is invalid.
class FDelegateHandle
{
public:
    FDelegateHandle() = default;

    static FDelegateHandle GenerateNew()
    {
        static std::atomic<uint64> Next{1};
        FDelegateHandle Handle;
        Handle.Id = Next.fetch_add(1, std::memory_order_relaxed);
        return Handle;
    }

    bool IsValid() const { return Id != 0; }
    void Reset() { Id = 0; }

    friend bool operator==(const FDelegateHandle&, const FDelegateHandle&) = default;

private:
    uint64 Id = 0;
};
