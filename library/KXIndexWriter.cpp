#include "library/KXIndexWriter.h"

#include "support/AtomicFileWriter.h"

#include <mutex>
#include <vector>

struct KXIndexWriter::State
{
    struct Item
    {
        juce::File target;
        Content content;
    };

    std::mutex writing; // held while a batch is taken and written: one writer, in queue order
    std::mutex queueLock;
    std::vector<Item> pending; // at most one per file, the newest
    bool jobQueued = false;
    bool failed = false;
};

// A nameless pool job that writes what is queued. One that is removed before it ran lets the next
// write queue another, so nothing waits for ever.
class KXIndexWriter::Job : public juce::ThreadPoolJob
{
public:
    explicit Job(std::shared_ptr<State> s) : juce::ThreadPoolJob({}), state(std::move(s)) {}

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
    drain(*state);
}

void KXIndexWriter::write(const juce::File& target, Content content)
{
    bool queueJob = false;
    {
        const std::lock_guard<std::mutex> l(state->queueLock);
        auto it = std::find_if(state->pending.begin(), state->pending.end(),
                               [&](const State::Item& i) { return i.target == target; });
        if (it != state->pending.end())
            it->content = std::move(content);
        else
            state->pending.push_back({target, std::move(content)});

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

bool KXIndexWriter::drain(State& s)
{
    const std::lock_guard<std::mutex> w(s.writing);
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

        for (auto& item : batch)
        {
            bool ok = false;
            try
            {
                ok = vek::AtomicFileWriter::write(item.target, item.content);
            }
            catch (const std::exception&)
            {
                ok = false;
            }

            if (!ok)
            {
                allWritten = false;
                const std::lock_guard<std::mutex> l(s.queueLock);
                s.failed = true;
            }
        }
    }
}
