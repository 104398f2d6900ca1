#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace testing_support
{
// Gives every thread of a pool a job that waits until let go (or this is destroyed), so that jobs
// added meanwhile wait in its queue.
class HeldPool
{
public:
    explicit HeldPool(juce::ThreadPool& pool)
    {
        for (int i = 0; i < pool.getNumThreads(); ++i)
            pool.addJob(new Blocker(go), true);
    }
    ~HeldPool() { letGo(); }

    void letGo() { *go = true; }

private:
    struct Blocker : juce::ThreadPoolJob
    {
        explicit Blocker(std::shared_ptr<std::atomic<bool>> g)
            : juce::ThreadPoolJob("Blocker"), released(std::move(g))
        {
        }
        JobStatus runJob() override
        {
            while (!*released && !shouldExit())
                juce::Thread::sleep(1);
            return jobHasFinished;
        }
        const std::shared_ptr<std::atomic<bool>> released;
    };

    // Shared with the jobs, which may outlive this.
    const std::shared_ptr<std::atomic<bool>> go = std::make_shared<std::atomic<bool>>(false);
};
} // namespace testing_support
