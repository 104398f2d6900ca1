#include "support/ThreadPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// A one-shot flag that threads can wait for.
class Latch
{
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> l(mutex);
            isOpen = true;
        }
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> l(mutex);
        changed.wait(l, [this] { return isOpen; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
};

// What happened to the jobs of one test.
struct Record
{
    std::atomic<int> runs{0}, finished{0}, deleted{0};
    std::mutex mutex;
    juce::StringArray threadNames;
};

// Like the jobs of the system, it never looks at the request to stop: it works until its gate opens
// (a job stuck in a call that does not return, as on a hung network mount).
template <typename Base>
struct GateJobOf : Base
{
    GateJobOf(const juce::String& name, Record& r, Latch* g = nullptr, Latch* s = nullptr)
        : Base(name), record(r), gate(g), started(s)
    {
    }
    ~GateJobOf() override { ++record.deleted; }

    juce::ThreadPoolJob::JobStatus runJob() override
    {
        ++record.runs;
        {
            const std::lock_guard<std::mutex> l(record.mutex);
            record.threadNames.add(juce::Thread::getCurrentThread()->getThreadName());
        }
        if (started != nullptr)
            started->open();
        if (gate != nullptr)
            gate->wait();
        ++record.finished;
        return juce::ThreadPoolJob::jobHasFinished;
    }

    Record& record;
    Latch* gate;
    Latch* started;
};
using GateJob = GateJobOf<juce::ThreadPoolJob>;
using SelfContainedGateJob = GateJobOf<vek::SelfContainedJob>;

// Runs a call on its own thread and tells whether it returned within a generous bound.
template <typename Call>
bool returnsWithin(std::chrono::seconds bound, Call&& call)
{
    auto done = std::async(std::launch::async, std::forward<Call>(call));
    return done.wait_for(bound) == std::future_status::ready;
}

bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 20000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Occupies the only thread of a one-thread pool, so that later jobs stay queued.
struct BlockedPool
{
    juce::ThreadPool pool{1};
    Record blockerRecord;
    Latch gate, started;

    BlockedPool()
    {
        pool.addJob(new GateJob("Blocker", blockerRecord, &gate, &started), true);
        started.wait();
    }
    ~BlockedPool()
    {
        gate.open();
        vek::cancelAllJobs(pool);
    }
};

void waitForJobs(juce::ThreadPool& pool)
{
    while (pool.getNumJobs() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ThreadPool, DefaultPoolHasOneThreadPerCpuNamedPool)
{
    vek::ThreadPool pool;
    EXPECT_EQ(pool.getNumThreads(), juce::SystemStats::getNumCpus());

    Record record;
    for (int i = 0; i < 4; ++i)
        pool.addJob(new GateJob("LoadFileJob" + juce::String(i), record), true);

    // The pool deletes a finished job just after taking it off its list.
    while (record.deleted < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_EQ(record.finished, 4);
    EXPECT_EQ(record.deleted, 4);
    for (auto& name : record.threadNames)
        EXPECT_EQ(name, "Pool");
}

TEST(ThreadPool, SelectorMatchesTheWholeNameExactly)
{
    struct Case
    {
        const char* jobName;
        bool matches;
    };
    const Case cases[]{{"LoadFileJob1", true},
                       {"LoadFileJob10", false},
                       {"LoadFileJob", false},
                       {"loadfilejob1", false},
                       {"LOADFILEJOB1", false},
                       {" LoadFileJob1", false},
                       {"", false}};

    vek::ThreadPool::JobSelectorByName selector("LoadFileJob1");
    Record record;
    for (auto& tc : cases)
    {
        GateJob job(tc.jobName, record);
        EXPECT_EQ(selector.isJobSuitable(&job), tc.matches) << "'" << tc.jobName << "'";
    }
}

TEST(ThreadPool, CancelRemovesQueuedJobsOfThatNameWithoutRunningThem)
{
    BlockedPool blocked;
    Record cancelled, kept;
    blocked.pool.addJob(new GateJob("LoadFileJob1", cancelled), true);
    blocked.pool.addJob(new GateJob("LoadFileJob10", kept), true);
    blocked.pool.addJob(new GateJob("LoadFileJob1", cancelled), true);
    blocked.pool.addJob(new GateJob("loadfilejob1", kept), true);

    vek::cancelJobsNamed(blocked.pool, "LoadFileJob1");

    EXPECT_EQ(cancelled.deleted, 2);
    EXPECT_EQ(blocked.pool.getNumJobs(), 3);

    blocked.gate.open();
    waitForJobs(blocked.pool);
    EXPECT_EQ(cancelled.runs, 0);
    EXPECT_EQ(kept.finished, 2);
}

TEST(ThreadPool, CancelByANameNoJobBearsLeavesTheRunningJobAlone)
{
    BlockedPool blocked;
    vek::cancelJobsNamed(blocked.pool, "vek_SamplePlayerJob");
    EXPECT_EQ(blocked.pool.getNumJobs(), 1);
    EXPECT_EQ(blocked.blockerRecord.finished, 0);

    juce::ThreadPool empty(1);
    vek::cancelJobsNamed(empty, "vek_SamplePlayerJob");
}

TEST(ThreadPool, CancelWaitsForARunningJobBeyondOneRound)
{
    // The job outlasts one 1000 ms round of removeAllJobs, so the cancel must go round again.
    juce::ThreadPool pool(1);
    Record record;
    Latch gate, started;
    pool.addJob(new GateJob("LoadFileJob3", record, &gate, &started), true);
    started.wait();

    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            gate.open();
        });
    vek::cancelJobsNamed(pool, "LoadFileJob3");

    EXPECT_EQ(record.finished, 1);
    EXPECT_EQ(pool.getNumJobs(), 0);
    opener.join();
}

TEST(ThreadPool, DestructionWaitsForRunningJobs)
{
    Record record;
    Latch gate, started;
    auto pool = std::make_unique<vek::ThreadPool>();
    pool->addJob(new GateJob("LoadFileJob0", record, &gate, &started), true);
    started.wait();

    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.open();
        });
    pool.reset();

    EXPECT_EQ(record.finished, 1);
    EXPECT_EQ(record.deleted, 1);
    opener.join();
}

TEST(ThreadPool, TeardownOfAStarvedPoolEndsEveryThreadWithoutForce)
{
    // The framework kills a pool thread that has not ended 500 ms after being asked, which aborts
    // the process; on a loaded machine a thread can miss that. Here the pool's threads get the
    // lowest scheduling class on one core that busy threads hold, and teardown must still wait.
    struct KillWatch : juce::Logger
    {
        void logMessage(const juce::String& message) override
        {
            if (message.contains("by force"))
                ++kills;
        }
        std::atomic<int> kills{0};
    } watch;
    juce::Logger::setCurrentLogger(&watch);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    auto pinAndStarve = [&one](bool starve)
    {
        ::sched_setaffinity(0, sizeof(one), &one);
        if (starve)
        {
            sched_param none{};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
        }
    };

    auto pool = std::make_unique<vek::ThreadPool>();
    Latch ready;
    std::atomic<int> starved{0};
    struct StarveJob : juce::ThreadPoolJob
    {
        StarveJob(std::function<void()> f) : ThreadPoolJob("Starve"), fn(std::move(f)) {}
        JobStatus runJob() override
        {
            fn();
            return jobHasFinished;
        }
        std::function<void()> fn;
    };
    // Each thread takes one job and then waits until all have theirs, so every thread is reached.
    const int threads = pool->getNumThreads();
    for (int i = 0; i < threads; ++i)
        pool->addJob(new StarveJob(
                         [&]
                         {
                             pinAndStarve(true);
                             if (++starved == threads)
                                 ready.open();
                             ready.wait();
                         }),
                     true);
    ready.wait();

    std::atomic<bool> busy{true};
    std::vector<std::thread> spinners;
    for (int i = 0; i < 3; ++i)
        spinners.emplace_back(
            [&]
            {
                pinAndStarve(false);
                while (busy.load())
                {
                }
            });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    pool.reset();

    busy = false;
    for (auto& s : spinners)
        s.join();
    juce::Logger::setCurrentLogger(nullptr);
    EXPECT_EQ(watch.kills.load(), 0);
}

TEST(ThreadPool, SharedInstanceIsSharedWhileHeldAndRecreatedAfterwards)
{
    auto first = vek::ThreadPool::getSharedInstance();
    auto second = vek::ThreadPool::getSharedInstance();
    EXPECT_EQ(first, second);

    std::weak_ptr<vek::ThreadPool> watch = first;
    first.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());

    auto third = vek::ThreadPool::getSharedInstance();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(watch.expired());

    // Callers racing for it all get the same pool.
    std::vector<std::shared_ptr<vek::ThreadPool>> got(8);
    std::vector<std::thread> threads;
    for (auto& slot : got)
        threads.emplace_back([&slot] { slot = vek::ThreadPool::getSharedInstance(); });
    for (auto& t : threads)
        t.join();
    for (auto& p : got)
        EXPECT_EQ(p, third);
}
} // namespace

// Teardown never waits for good: a self-contained job stuck in a call is left behind, and its pool
// is deleted in the background once the call returns.
TEST(ThreadPool, RetiringLeavesAStuckSelfContainedJobBehindAndDeletesThePoolLater)
{
    Record record;
    Latch gate, started;
    vek::ThreadPool::Handle pool(new vek::ThreadPool());
    pool->addJob(new SelfContainedGateJob("LoadFileJob0", record, &gate, &started), true);
    started.wait();
    const int before = vek::ThreadPool::getNumLeftBehind();

    ASSERT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { pool.reset(); }));
    EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before + 1);
    EXPECT_EQ(record.finished, 0);

    // A program about to end waits for it only as long as it says.
    EXPECT_FALSE(vek::ThreadPool::waitForLeftBehind(50));
    EXPECT_EQ(record.finished, 0);

    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            gate.open();
        });
    if (before == 0)
        EXPECT_TRUE(vek::ThreadPool::waitForLeftBehind(30000));
    opener.join();
    EXPECT_TRUE(waitFor([&] { return vek::ThreadPool::getNumLeftBehind() == before; }));
    EXPECT_EQ(record.finished, 1);
    EXPECT_EQ(record.deleted, 1);
}

// Other jobs may touch their owners, so retiring waits for them however long they take; a pool
// whose jobs all end is deleted at once.
TEST(ThreadPool, RetiringWaitsForOtherJobsAndLeavesNothingBehindWhenAllEnd)
{
    Record record;
    Latch gate, started;
    vek::ThreadPool::Handle pool(new vek::ThreadPool());
    pool->addJob(new GateJob("IndexWriter", record, &gate, &started), true);
    started.wait();
    const int before = vek::ThreadPool::getNumLeftBehind();

    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(vek::ThreadPool::leaveBehindAfterMs + 300));
            gate.open();
        });
    pool.reset();
    opener.join();

    EXPECT_EQ(record.finished, 1);
    EXPECT_EQ(record.deleted, 1);
    EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before);
}
