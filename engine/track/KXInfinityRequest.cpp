#include "engine/track/KXInfinityRequest.h"

#include "engine/KXEngineHost.h"

KXInfinityRequest::KXInfinityRequest(KXEngineHost& m, uint8_t index) : manager(m), trackIndex(index)
{
    queue.add(this);
}

KXInfinityRequest::~KXInfinityRequest()
{
    queue.remove(this);
}

void KXInfinityRequest::post()
{
    // One queued call takes every generation counted until it runs. Dropped while the message
    // thread stands still, the generations counted so far are skipped and the next one posts again.
    if (due.fetch_add(1, std::memory_order_acq_rel) == 0)
        if (!queue.call([](KXInfinityRequestRunner& r) { r.runDueGenerations(); }))
            due.store(0, std::memory_order_release);
}

void KXInfinityRequest::runDueGenerations()
{
    for (auto n = due.exchange(0, std::memory_order_acq_rel); n > 0; --n)
        manager.randomize((uint8_t)(trackIndex + 1), false, true, KXDiceMode::Remix, std::nullopt);
}
