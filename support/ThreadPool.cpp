#include "support/ThreadPool.h"

#include <dlfcn.h>

#include <atomic>
#include <thread>

namespace vek
{
namespace
{
std::atomic<int> leftBehind{0};

struct NotSelfContained : juce::ThreadPool::JobSelector
{
    bool isJobSuitable(juce::ThreadPoolJob* job) override { return dynamic_cast<SelfContainedJob*>(job) == nullptr; }
};

// Keeps the shared object this code lives in mapped until the process ends (a plug-in host may
// unload it after the last instance has gone).
void pinThisModule()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&pinThisModule), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace

ThreadPool::~ThreadPool()
{
    cancelAllJobs(*this);
}

void ThreadPool::Retire::operator()(ThreadPool* pool) const
{
    if (pool == nullptr)
        return;
    if (cancelAllJobs(*pool, leaveBehindAfterMs))
    {
        delete pool;
        return;
    }

    pinThisModule();
    ++leftBehind;
    std::thread([pool] {
        delete pool; // waits for the jobs that are left
        --leftBehind;
    }).detach();
}

void ThreadPool::leaveThreadBehind()
{
    pinThisModule();
    ++leftBehind;
}

void ThreadPool::leftBehindEnded()
{
    --leftBehind;
}

int ThreadPool::getNumLeftBehind()
{
    return leftBehind.load();
}

std::shared_ptr<ThreadPool> ThreadPool::getSharedInstance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<ThreadPool> instance;

    const juce::SpinLock::ScopedLockType sl(lock);
    auto pool = instance.lock();

    if (pool == nullptr)
    {
        pool = std::shared_ptr<ThreadPool>(new ThreadPool(), Retire());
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

bool cancelAllJobs(juce::ThreadPool& pool, int selfContainedMs)
{
    // Every job hears the request at once; the waits below only watch.
    pool.removeAllJobs(true, 0);

    NotSelfContained others;
    while (!pool.removeAllJobs(true, 1000, &others))
    {
    }
    return pool.removeAllJobs(true, selfContainedMs);
}
} // namespace vek
