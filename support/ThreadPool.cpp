#include "support/ThreadPool.h"

namespace vek
{
ThreadPool::~ThreadPool()
{
    cancelAllJobs(*this);
}

std::shared_ptr<ThreadPool> ThreadPool::getSharedInstance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<ThreadPool> instance;

    const juce::SpinLock::ScopedLockType sl(lock);
    auto pool = instance.lock();

    if (pool == nullptr)
    {
        pool.reset(new ThreadPool());
        instance = pool;
    }
    return pool;
}

void cancelJobsNamed(juce::ThreadPool& pool, const juce::String& name)
{
    ThreadPool::JobSelectorByName selector(name);

    if (pool.getNumJobs() == 0)
        return;

    while (!pool.removeAllJobs(true, 1000, &selector))
    {
    }
}

void cancelAllJobs(juce::ThreadPool& pool)
{
    while (!pool.removeAllJobs(true, 1000))
    {
    }
}
} // namespace vek
