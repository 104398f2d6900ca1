#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

#if JUCE_MAC || JUCE_IOS
#include <dispatch/dispatch.h>
#else
#include <semaphore.h>
#endif

namespace vek
{
// Wakes one waiting thread without taking a lock: `signal` is safe on the audio thread (an atomic
// exchange and, at most once per wait, a semaphore post, which enters the kernel only when the
// waiter sleeps). Signals made while the waiter is awake are folded into one wake-up.
class WakeSignal
{
public:
    WakeSignal()
    {
#if JUCE_MAC || JUCE_IOS
        semaphore = dispatch_semaphore_create(0);
#else
        sem_init(&semaphore, 0, 0);
#endif
    }

    ~WakeSignal()
    {
#if JUCE_MAC || JUCE_IOS
        dispatch_release(semaphore);
#else
        sem_destroy(&semaphore);
#endif
    }

    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread; wait-free.
    void signal() noexcept
    {
        if (!pending.exchange(true))
        {
#if JUCE_MAC || JUCE_IOS
            dispatch_semaphore_signal(semaphore);
#else
            sem_post(&semaphore);
#endif
        }
    }

    // The one waiting thread: returns once a signal came after the previous wait returned.
    void wait() noexcept
    {
#if JUCE_MAC || JUCE_IOS
        dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER);
#else
        while (sem_wait(&semaphore) != 0)
        {
            // interrupted by a signal handler: wait again
        }
#endif
        pending.store(false); // before the waiter looks at what the signallers left
    }

private:
    std::atomic<bool> pending{false};
#if JUCE_MAC || JUCE_IOS
    dispatch_semaphore_t semaphore;
#else
    sem_t semaphore;
#endif
};
} // namespace vek
