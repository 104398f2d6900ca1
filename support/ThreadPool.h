#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vek
{
// The pool that long work runs on: threads named "Pool", one per logical processor.
class ThreadPool : public juce::ThreadPool
{
public:
    ThreadPool() = default;

    // Waits for every job, however long it takes: the framework's own destructor gives running jobs
    // 5.5 s and then kills their threads, which would leave locks and files in an undefined state.
    ~ThreadPool();

    // Picks the jobs whose name is exactly the given one (whole name, letter case significant).
    class JobSelectorByName : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobSelectorByName(const juce::String& jobName) : name(jobName) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override { return job->getJobName() == name; }

    private:
        const juce::String name;
    };

    // The process-wide pool, created when no holder keeps one alive.
    static std::shared_ptr<ThreadPool> getSharedInstance();

    JUCE_DECLARE_NON_COPYABLE(ThreadPool)
};

// Removes the jobs of that name: queued ones without running them; running ones are asked to stop
// and waited for, in rounds of 1000 ms, until they are gone. Blocks the calling thread meanwhile.
void cancelJobsNamed(juce::ThreadPool& pool, const juce::String& name);

// The same for every job of the pool.
void cancelAllJobs(juce::ThreadPool& pool);
} // namespace vek
