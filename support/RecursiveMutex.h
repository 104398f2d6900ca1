#pragma once

#include <pthread.h>

namespace vek
{
// A recursive mutex with priority inheritance: a thread of low priority that holds it is raised to
// the priority of the audio thread waiting for it. Meets Lockable (std::lock_guard, std::unique_lock,
// std::scoped_lock).
class RecursiveMutex
{
public:
    RecursiveMutex();
    ~RecursiveMutex();

    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    void unlock() noexcept;
    bool try_lock() noexcept;

    // False only where the system refused the protocol and the mutex was made without it.
    bool hasPriorityInheritance() const noexcept { return priorityInheritance; }

    pthread_mutex_t* native_handle() noexcept { return &mutex; }

private:
    pthread_mutex_t mutex;
    bool priorityInheritance = false;
};
} // namespace vek
