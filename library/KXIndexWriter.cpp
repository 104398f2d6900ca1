#include "library/KXIndexWriter.h"

#include "support/AtomicFileWriter.h"
#include "support/SharedFileLock.h"
#include "support/ThreadPool.h"

#include <chrono>
#include <mutex>
#include <vector>

struct KXIndexWriter::State
{
    struct Item
    {
        juce::File target;
        Content content;
        std::vector<std::function<void()>> onWritten;
    };

    std::timed_mutex writing; // held while a batch is taken and written: one writer, in queue order
    std::mutex queueLock;
    std::vector<Item> pending; // at most one per file, the newest
    vek::PendingDurability owed;
    bool jobQueued = false;
    bool failed = false;
};

// A nameless pool job that writes what is queued. One that is removed before it ran lets the next
// write queue another, so nothing waits for ever. Self-contained: it shares only the queue and the
// snapshots it writes, so teardown may leave it behind in a write that hangs; it then writes what
// is still queued once that write returns.
class KXIndexWriter::Job : public vek::SelfContainedJob
{
public:
    explicit Job(std::shared_ptr<State> s) : vek::SelfContainedJob({}), state(std::move(s)) {}

    ~Job() override
    {
        if (!ran)
        {
            const std::lock_guard<std::mutex> l(state->queueLock);
            state->jobQueued = false;
        }
    }

    JobStatus runJob() override
    {
        ran = true;
        drain(*state);
        return jobHasFinished;
    }

private:
    std::shared_ptr<State> state;
    bool ran = false;
};

KXIndexWriter::KXIndexWriter(juce::ThreadPool& p) : pool(p), state(std::make_shared<State>()) {}

KXIndexWriter::~KXIndexWriter()
{
    // A write in progress is waited for only as long as teardown waits for any pool job: after that
    // the job that runs it, left behind, writes the rest of the queue.
    drain(*state, vek::ThreadPool::leaveBehindAfterMs);
}

void KXIndexWriter::write(const juce::File& target, Content content, std::function<void()> onWritten)
{
    bool queueJob = false;
    {
        const std::lock_guard<std::mutex> l(state->queueLock);
        auto it = std::find_if(state->pending.begin(), state->pending.end(),
                               [&](const State::Item& i) { return i.target == target; });
        if (it == state->pending.end())
            it = state->pending.insert(state->pending.end(), State::Item{target, {}, {}});
        it->content = std::move(content);
        if (onWritten)
            it->onWritten.push_back(std::move(onWritten));

        queueJob = !std::exchange(state->jobQueued, true);
    }

    if (queueJob)
        pool.addJob(new Job(state), true);
}

bool KXIndexWriter::flush()
{
    drain(*state);
    const std::lock_guard<std::mutex> l(state->queueLock);
    return !std::exchange(state->failed, false);
}

void KXIndexWriter::writePending()
{
    drain(*state);
}

std::function<void()> KXIndexWriter::pendingWriter() const
{
    return [s = state] { drain(*s); };
}

vek::PendingDurability& KXIndexWriter::pendingDurability()
{
    return state->owed;
}

bool KXIndexWriter::drain(State& s, int waitMs)
{
    std::unique_lock<std::timed_mutex> w(s.writing, std::defer_lock);
    if (waitMs < 0)
        w.lock();
    else if (!w.try_lock_for(std::chrono::milliseconds(waitMs)))
        return false;
    bool allWritten = true;

    for (;;)
    {
        std::vector<State::Item> batch;
        {
            const std::lock_guard<std::mutex> l(s.queueLock);
            batch.swap(s.pending);
            if (batch.empty())
            {
                s.jobQueued = false;
                return allWritten;
            }
        }

        // The files these snapshots name reach the disk before the snapshots do.
        const bool settled = s.owed.settle();
        for (auto& item : batch)
        {
            bool ok = false;
            try
            {
                // Other instances write the file too: the content may read it and keep what they
                // wrote, and none of them writes in between.
                const vek::SharedFileLock shared(item.target);
                ok = settled && vek::AtomicFileWriter::write(item.target, item.content);
            }
            catch (const std::exception&)
            {
                ok = false;
            }

            if (ok)
                for (const auto& done : item.onWritten)
                    done();
            if (!ok)
            {
                allWritten = false;
                const std::lock_guard<std::mutex> l(s.queueLock);
                s.failed = true;
            }
        }
    }
}
