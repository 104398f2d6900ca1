#include "support/ThreadPool.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vek
{
namespace
{
std::atomic<int> leftBehind{0};

struct NotSelfContained : juce::ThreadPool::JobSelector
{
    bool isJobSuitable(juce::ThreadPoolJob* job) override
    {
        return dynamic_cast<SelfContainedJob*>(job) == nullptr;
    }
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
    endThreads();
}

// The framework's own teardown then gives each idle thread 500 ms to notice that it should end and
// kills it after that, which aborts the process; on a loaded machine a thread can miss that. So every
// thread is asked here by a job it runs itself, and waited for without that limit.
void ThreadPool::endThreads()
{
    struct Ended
    {
        std::mutex mutex;
        std::vector<juce::Thread*> threads;
    };

    struct EndThreadJob : juce::ThreadPoolJob
    {
        explicit EndThreadJob(std::shared_ptr<Ended> e) : ThreadPoolJob("vek_EndThread"), ended(std::move(e))
        {
        }

        JobStatus runJob() override
        {
            // Once this returns, the thread sees the request and leaves its loop: it takes no other job.
            if (auto* thread = juce::Thread::getCurrentThread())
            {
                const std::lock_guard<std::mutex> l(ended->mutex);
                ended->threads.push_back(thread);
                thread->signalThreadShouldExit();
            }
            return jobHasFinished;
        }

        const std::shared_ptr<Ended> ended;
    };

    auto ended = std::make_shared<Ended>();
    for (int i = 0; i < getNumThreads(); ++i)
        addJob(new EndThreadJob(ended), true);

    constexpr juce::uint32 limitMs = 30000;
    const auto start = juce::Time::getMillisecondCounter();
    while (getNumJobs() > 0 && juce::Time::getMillisecondCounter() - start < limitMs)
        juce::Thread::sleep(1);
    removeAllJobs(true, 0);

    std::vector<juce::Thread*> threads;
    {
        const std::lock_guard<std::mutex> l(ended->mutex);
        threads = ended->threads;
    }
    for (auto* thread : threads)
        thread->waitForThreadToExit((int)limitMs);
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
    std::thread(
        [pool]
        {
            delete pool; // waits for the jobs that are left
            --leftBehind;
        })
        .detach();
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

bool ThreadPool::waitForLeftBehind(int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (leftBehind.load() > 0)
    {
        if ((int)(juce::Time::getMillisecondCounter() - start) >= timeoutMs)
            return false;
        juce::Thread::sleep(5);
    }
    return true;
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

void stopJobsNamed(juce::ThreadPool& pool, const juce::String& name)
{
    ThreadPool::JobSelectorByName selector(name);
    pool.removeAllJobs(true, 0, &selector);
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
