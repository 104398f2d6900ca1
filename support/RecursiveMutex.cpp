#include "support/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <system_error>

namespace vek
{
namespace
{
void throwIfFailed(int result, const char* what)
{
    if (result != 0)
        throw std::system_error(result, std::generic_category(), what);
}

// Initialises the mutex with the given protocol; returns the pthread result.
int initialise(pthread_mutex_t& mutex, int protocol, bool& protocolInEffect)
{
    pthread_mutexattr_t attributes;
    throwIfFailed(pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");

    int result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);

    if (result == 0)
        result = pthread_mutexattr_setprotocol(&attributes, protocol);

    if (result == 0)
    {
        int actual = PTHREAD_PRIO_NONE;
        protocolInEffect = pthread_mutexattr_getprotocol(&attributes, &actual) == 0 && actual == protocol;
        result = pthread_mutex_init(&mutex, &attributes);
    }

    pthread_mutexattr_destroy(&attributes);
    return result;
}
} // namespace

RecursiveMutex::RecursiveMutex()
{
    bool inherit = false;

    if (initialise(mutex, PTHREAD_PRIO_INHERIT, inherit) == 0)
    {
        priorityInheritance = inherit;
        return;
    }

    // A system without priority inheritance still gets a working recursive mutex.
    bool none = false;
    throwIfFailed(initialise(mutex, PTHREAD_PRIO_NONE, none), "pthread_mutex_init");
}

RecursiveMutex::~RecursiveMutex()
{
    [[maybe_unused]] const int result = pthread_mutex_destroy(&mutex);
    jassert(result == 0); // destroyed while locked
}

void RecursiveMutex::lock()
{
    throwIfFailed(pthread_mutex_lock(&mutex), "pthread_mutex_lock");
}

void RecursiveMutex::unlock() noexcept
{
    [[maybe_unused]] const int result = pthread_mutex_unlock(&mutex);
    jassert(result == 0); // unlocked by a thread that does not hold it
}

bool RecursiveMutex::try_lock() noexcept
{
    return pthread_mutex_trylock(&mutex) == 0;
}
} // namespace vek
