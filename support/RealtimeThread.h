#pragma once

namespace vek
{
// Marks the calling thread, for the scope's lifetime, as one that must never allocate: the audio
// thread inside the audio block. Queues that would grow elsewhere drop instead while it is set.
class ScopedRealtimeThread
{
public:
    ScopedRealtimeThread() noexcept : previous(flag()) { flag() = true; }
    ~ScopedRealtimeThread() { flag() = previous; }

    ScopedRealtimeThread(const ScopedRealtimeThread&) = delete;
    ScopedRealtimeThread& operator=(const ScopedRealtimeThread&) = delete;

    static bool isCurrentThreadRealtime() noexcept { return flag(); }

private:
    static bool& flag() noexcept
    {
        static thread_local bool realtime = false;
        return realtime;
    }

    const bool previous;
};
} // namespace vek
