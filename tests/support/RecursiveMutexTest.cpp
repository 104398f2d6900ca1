/*
 * Checks that the mutex can be locked repeatedly by its owner, stays closed to other threads until
 * the last unlock, and supports priority inheritance.
 */
#include "support/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Needs its own thread, because the owner's try_lock would succeed on a recursive mutex.
bool tryLockFromAnotherThread(vek::RecursiveMutex& m)
{
    bool got = false;
    std::thread(
        [&]
        {
            got = m.try_lock();
            if (got)
                m.unlock();
        })
        .join();
    return got;
}

TEST(RecursiveMutex, UsesPriorityInheritance)
{
    vek::RecursiveMutex m;
    EXPECT_TRUE(m.hasPriorityInheritance());
}

TEST(RecursiveMutex, OneThreadReentersAndReleasesOnlyAfterTheLastUnlock)
{
    vek::RecursiveMutex m;
    {
        const std::lock_guard<vek::RecursiveMutex> outer(m);
        {
            std::unique_lock<vek::RecursiveMutex> inner(m);
            // Third lock by the same thread; the unlock below balances it, leaving outer and inner
            // held.
            EXPECT_TRUE(m.try_lock());
            m.unlock();
            const std::scoped_lock nested(m);
            EXPECT_FALSE(tryLockFromAnotherThread(m));
        }
        EXPECT_FALSE(tryLockFromAnotherThread(m));
    }
    EXPECT_TRUE(tryLockFromAnotherThread(m));
}

TEST(RecursiveMutex, ExcludesOtherThreads)
{
    vek::RecursiveMutex m;
    long counter = 0; // deliberately not atomic: only the mutex keeps the increments whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    const std::lock_guard<vek::RecursiveMutex> l(m);
                    // Releasing this inner lock must not let another thread in. 4 threads times
                    // 2000 increments give the 8000 expected below.
                    const std::lock_guard<vek::RecursiveMutex> again(m);
                    ++counter;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}
} // namespace
