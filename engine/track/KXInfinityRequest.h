#pragma once

#include <atomic>
#include <cstdint>

#include "support/ListenerList.h"

class KXEngineHost;

// The message thread's side of the request: reached through a listener list, whose queue takes a
// call from the audio thread without allocating.
struct KXInfinityRequestRunner
{
    virtual ~KXInfinityRequestRunner() = default;
    virtual void runDueGenerations() = 0;
};

// Carries a track's infinity regenerations from the audio thread to the message thread. A
// generation allocates, notifies and opens an undo step, none of which the audio thread may do: the
// audio thread only counts a due generation and queues at most one call; the message thread then
// starts one Remix generation of the track for every generation counted.
class KXInfinityRequest : private KXInfinityRequestRunner
{
public:
    KXInfinityRequest(KXEngineHost& manager, uint8_t trackIndex);
    ~KXInfinityRequest() override;

    // Any thread; takes no lock and never allocates.
    void post();

    // Generations counted and not yet started.
    uint32_t getPending() const { return due.load(std::memory_order_acquire); }

private:
    void runDueGenerations() override;

    KXEngineHost& manager;
    const uint8_t trackIndex;
    std::atomic<uint32_t> due{0};
    vek::ListenerList<KXInfinityRequestRunner> queue{8};

    JUCE_DECLARE_NON_COPYABLE(KXInfinityRequest)
};
