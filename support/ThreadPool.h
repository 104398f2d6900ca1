#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vek
{
// A job that may be left running when its pool is torn down: once a call that can block for good
// (a file on a hung network mount) returns, it touches only what it owns or shares, checks
// shouldExit() and drops its work. Teardown waits for such a job only for a bounded time.
class SelfContainedJob : public juce::ThreadPoolJob
{
public:
    using juce::ThreadPoolJob::ThreadPoolJob;
};

// The pool that long work runs on: threads named "Pool", one per logical processor.
class ThreadPool : public juce::ThreadPool
{
public:
    // How long teardown waits for a self-contained job that does not stop.
    static constexpr int leaveBehindAfterMs = 2000;

    ThreadPool() = default;

    // Waits for every job, however long it takes: the framework's own destructor gives running jobs
    // 5.5 s and then kills their threads, which would leave locks and files in an undefined state.
    // Owners that must not wait for good hold the pool in a Handle.
    ~ThreadPool();

    // Ends a pool without waiting for good: jobs are asked to stop, other jobs are waited for, self-
    // contained ones for leaveBehindAfterMs. A pool whose jobs are still running then is handed to a
    // background thread that deletes it once they return; the module holding this code stays loaded
    // until the process ends, so that their threads never return into unmapped code.
    struct Retire
    {
        void operator()(ThreadPool* pool) const;
    };
    using Handle = std::unique_ptr<ThreadPool, Retire>;

    // Pools handed to the background thread and not yet deleted, and threads left behind (tests).
    static int getNumLeftBehind();
    // Waits until nothing is left behind, or timeoutMs has passed; true when nothing is. For a
    // program about to end, whose end would cut short what teardown left running.
    static bool waitForLeftBehind(int timeoutMs);

    // For a thread of one's own that teardown leaves running, as Retire leaves a pool: the module
    // stays loaded, and the thread counts in getNumLeftBehind until it calls leftBehindEnded.
    static void leaveThreadBehind();
    static void leftBehindEnded();

    // Picks the jobs whose name is exactly the given one (whole name, letter case significant).
    class JobSelectorByName : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobSelectorByName(const juce::String& jobName) : name(jobName) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override { return job->getJobName() == name; }

    private:
        const juce::String name;
    };

    // The process-wide pool, created when no holder keeps one alive. The last holder retires it.
    static std::shared_ptr<ThreadPool> getSharedInstance();

private:
    void endThreads();

    JUCE_DECLARE_NON_COPYABLE(ThreadPool)
};

// Removes the jobs of that name: queued ones without running them; running ones are asked to stop
// and waited for, in rounds of 1000 ms, until they are gone. Blocks the calling thread meanwhile.
void cancelJobsNamed(juce::ThreadPool& pool, const juce::String& name);

// Asks the jobs of that name to stop and removes the queued ones without running them; returns at
// once, without waiting for a running job to end (the message thread's cancel).
void stopJobsNamed(juce::ThreadPool& pool, const juce::String& name);

// The same for every job of the pool.
void cancelAllJobs(juce::ThreadPool& pool);

// Asks every job to stop and removes the queued ones; waits for running jobs until they are gone,
// except self-contained ones, which are given selfContainedMs. True when no job is left.
bool cancelAllJobs(juce::ThreadPool& pool, int selfContainedMs);
} // namespace vek
