/*
 * Calls registered callbacks once per Tick, working on a copy of the entry list so that the mutex
 * is free while they run. The list and the copy share the entries, so a pass in progress sees one
 * marked bRemoved. While bTicking is set, erasing is put off to the end of the pass.
 */
#include "Core/Ticker.h"

#include "Core/Fatal.h"

#include <algorithm>

FTicker& FTicker::GetCoreTicker()
{
    static FTicker Core;
    return Core;
}

FDelegateHandle FTicker::AddTicker(FTickerDelegate Delegate)
{
    if (!Delegate.IsBound())
    {
        return FDelegateHandle();
    }
    auto Entry = std::make_shared<FEntry>();
    Entry->Handle = FDelegateHandle::GenerateNew();
    Entry->Delegate = std::move(Delegate);
    std::lock_guard Lock(Mutex);
    // Only the main list grows, not the copy a running pass walks, so the addition waits for the
    // next pass.
    Entries.push_back(Entry);
    return Entry->Handle;
}

void FTicker::RemoveTicker(FDelegateHandle Handle)
{
    if (!Handle.IsValid())
    {
        return;
    }
    std::lock_guard Lock(Mutex);
    for (const std::shared_ptr<FEntry>& Entry : Entries)
    {
        if (Entry->Handle == Handle)
        {
            Entry->bRemoved = true;
        }
    }
    // During a pass the marked entry stays listed until FEndPass erases it. HasTicker and
    // GetNumTickers skip marked entries, so the removal shows at once.
    if (!bTicking)
    {
        std::erase_if(Entries, [](const std::shared_ptr<FEntry>& E) { return E->bRemoved; });
    }
}

bool FTicker::HasTicker(FDelegateHandle Handle) const
{
    std::lock_guard Lock(Mutex);
    return std::any_of(Entries.begin(), Entries.end(),
                       [&](const std::shared_ptr<FEntry>& E) { return !E->bRemoved && E->Handle == Handle; });
}

int32 FTicker::GetNumTickers() const
{
    std::lock_guard Lock(Mutex);
    return static_cast<int32>(
        std::count_if(Entries.begin(), Entries.end(), [](const std::shared_ptr<FEntry>& E) { return !E->bRemoved; }));
}

void FTicker::Tick(float DeltaTime)
{
    std::vector<std::shared_ptr<FEntry>> Pass;
    {
        std::lock_guard Lock(Mutex);
        // Tested and set under one lock, so an overlapping Tick from another thread is caught too.
        if (bTicking)
        {
            FatalError("FTicker::Tick was re-entered from a ticker callback");
        }
        bTicking = true;
        Pass = Entries;
    }
    // Ends the pass even when a callback throws.
    struct FEndPass
    {
        FTicker& Ticker;
        ~FEndPass()
        {
            std::lock_guard Lock(Ticker.Mutex);
            std::erase_if(Ticker.Entries, [](const std::shared_ptr<FEntry>& E) { return E->bRemoved; });
            Ticker.bTicking = false;
        }
    } EndPass{*this};

    for (const std::shared_ptr<FEntry>& Entry : Pass)
    {
        {
            // The mark may be written from another thread, so it is read under the lock, which is
            // released before the callback because that may call back into this ticker.
            std::lock_guard Lock(Mutex);
            if (Entry->bRemoved)
            {
                continue;
            }
        }
        if (!Entry->Delegate.Execute(DeltaTime))
        {
            std::lock_guard Lock(Mutex);
            Entry->bRemoved = true;
        }
    }
}
