#pragma once

#include "support/PendingDurability.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Rewrites the library's index files on the pool, one write at a time and always from the latest
// snapshot: a write queued while another waits replaces it, so two writes of a file never overlap
// and an older state never lands after a newer one. Each file is replaced whole through a
// temporary file, so a failed write leaves the previous index in place. Files put in place without
// waiting for the disk are owed to it first: each write brings them there before it writes, so an
// index on disk never names a file whose content could still be lost. Each write holds the file's
// shared lock (vek::SharedFileLock), so its content may read the file and merge what another
// instance of the program wrote there.
class KXIndexWriter
{
public:
    // Writes the document; owns the snapshot it writes from. Runs on a pool thread.
    using Content = std::function<bool(juce::OutputStream&)>;

    explicit KXIndexWriter(juce::ThreadPool& pool);
    // Writes whatever is still queued on the calling thread, so no change is lost at teardown. A
    // write in progress that hangs is waited for only a bounded time; its job then writes the rest.
    ~KXIndexWriter();

    // onWritten (may be empty) runs once this content, or a newer one queued for target after it,
    // is in place; never when that write fails.
    void write(const juce::File& target, Content content, std::function<void()> onWritten = {});

    // Writes everything queued so far (waiting for a write in progress); false when a write failed
    // since the last flush.
    bool flush();
    // Writes everything queued so far, like flush, but leaves a failure to be told by flush.
    void writePending();
    // writePending for a job that may outlive the writer: the call holds the queue, not the writer.
    std::function<void()> pendingWriter() const;

    // What the next write settles before it writes; a failed settle fails that write.
    vek::PendingDurability& pendingDurability();

private:
    struct State;
    class Job;
    // Writes the queue; waits for a write in progress for waitMs (-1: as long as it takes). False
    // when a write failed or the wait ran out.
    static bool drain(State& state, int waitMs = -1);

    juce::ThreadPool& pool;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE(KXIndexWriter)
};
