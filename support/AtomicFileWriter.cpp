#include "support/AtomicFileWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#if JUCE_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vek
{
namespace
{
// Writes the whole content into temporary (a fresh file); syncToDisk waits until it reached the disk.
bool writeTemporary(const juce::File& temporary, const std::function<bool(juce::OutputStream&)>& writeContent,
                    bool syncToDisk)
{
    juce::int64 written = 0;
    {
        const bool fresh = !temporary.exists();
        auto out = std::make_unique<juce::FileOutputStream>(temporary);
        if (!out->openedOk())
            return false;
        // The temporary name is fresh, but a stream on an existing file would append: start empty.
        // (Truncating also syncs, so it is left out for a file that did not exist.)
        if (!fresh && (!out->setPosition(0) || out->truncate().failed()))
            return false;

        const bool ok = writeContent(*out);
        if (syncToDisk)
            out->flush(); // also syncs the file to the disk
        if (!ok || out->getStatus().failed())
            return false;
        written = out->getPosition();
        // Closing writes what is still buffered, without a sync.
    }
    // The stream reports a short write (a file size limit, a nearly full disk) as success: the
    // file on disk must hold every byte that was written to it.
    return temporary.getSize() == written;
}

// Starts writing the file's content to the disk without waiting for it, so that a later sync finds
// most of it written already; the disk then works while the next files are being prepared.
void startWritingToDisk(const juce::File& file)
{
#if JUCE_LINUX
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    juce::ignoreUnused(file);
#endif
}

// Brings one file's content to the disk.
bool syncFile(const juce::File& file)
{
#if JUCE_LINUX
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    out.flush();
    return !out.getStatus().failed();
#endif
}

// Brings the given files to the disk, each by itself: a sync of the whole file system would also
// wait for everything other programs have written and not yet synced. A few syncs run at once, so
// that the disk serves their waits together.
bool syncToDisk(const std::vector<juce::File>& files)
{
    constexpr size_t maxSyncsAtOnce = 4;
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto syncSome = [&]
    {
        for (size_t i = next++; ok && i < files.size(); i = next++)
            if (!syncFile(files[i]))
                ok = false;
    };
    std::vector<std::thread> helpers;
    try
    {
        while (helpers.size() + 1 < std::min(maxSyncsAtOnce, files.size()))
            helpers.emplace_back(syncSome);
    }
    catch (const std::system_error&)
    {
        // Fewer helpers: the rest is synced here.
    }
    syncSome();
    for (auto& h : helpers)
        h.join();
    return ok;
}

// Renames temporary over target in one step.
bool replaceWith(const juce::File& temporary, const juce::File& target)
{
#if JUCE_LINUX
    return ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#else
    return temporary.replaceFileIn(target);
#endif
}
} // namespace

juce::File shortTemporarySibling(const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    for (;;)
    {
        const auto candidate = folder.getChildFile(
            ".kx" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        if (!candidate.exists())
            return candidate;
    }
}

bool AtomicFileWriter::write(const juce::File& target,
                             const std::function<bool(juce::OutputStream&)>& writeContent)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::TemporaryFile temp(target, shortTemporarySibling(target));
    return writeTemporary(temp.getFile(), writeContent, true) && temp.overwriteTargetFileWithTemporary();
}

bool AtomicFileWriter::write(const juce::File& target, const void* data, size_t numBytes)
{
    return write(target, [data, numBytes](juce::OutputStream& out)
                 { return numBytes == 0 || out.write(data, numBytes); });
}

bool AtomicFileWriter::write(const juce::File& target, const juce::MemoryBlock& data)
{
    return write(target, data.getData(), data.getSize());
}

//==============================================================================
// Syncs the files handed to it, one after another, on a thread of its own; the wait for the disk
// then passes while the batch writes its next files.
class AtomicFileBatch::BackgroundSync
{
public:
    BackgroundSync() : thread([this] { run(); }) {}

    ~BackgroundSync() { finish(); }

    void add(const juce::File& file)
    {
        {
            const std::lock_guard<std::mutex> l(mutex);
            queue.push_back(file);
        }
        wake.notify_one();
    }

    // Ends the thread after the file it is syncing; the full paths of the files it has synced.
    std::unordered_set<juce::String> finish()
    {
        {
            const std::lock_guard<std::mutex> l(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
        return std::move(synced);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l(mutex);
        for (;;)
        {
            wake.wait(l, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            const auto file = queue.front();
            queue.pop_front();
            l.unlock();
            const bool ok = syncFile(file);
            l.lock();
            if (ok)
                synced.insert(file.getFullPathName());
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<juce::File> queue;
    std::unordered_set<juce::String> synced;
    bool stopping = false;
    std::thread thread;
};

AtomicFileBatch::AtomicFileBatch() = default;

AtomicFileBatch::~AtomicFileBatch()
{
    discard();
}

bool AtomicFileBatch::stage(const juce::File& target,
                            const std::function<bool(juce::OutputStream&)>& writeContent,
                            juce::int64 modifiedMs)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    const auto temporary = shortTemporarySibling(target);
    if (!writeTemporary(temporary, writeContent, false))
    {
        temporary.deleteFile();
        return false;
    }
    startWritingToDisk(temporary);
    if (modifiedMs != 0)
    {
        const juce::Time t(modifiedMs);
        temporary.setLastModificationTime(t);
        temporary.setLastAccessTime(t);
    }
    if (backgroundSync == nullptr)
    {
        try
        {
            backgroundSync = std::make_unique<BackgroundSync>();
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the commit syncs everything.
        }
    }
    if (backgroundSync != nullptr)
        backgroundSync->add(temporary);
    const auto [at, added] = stagedIndex.emplace(target.getFullPathName(), staged.size());
    if (added)
    {
        staged.push_back({target, temporary});
        return true;
    }
    auto& earlier = staged[at->second];
    earlier.temporary.deleteFile();
    earlier.temporary = temporary;
    return true;
}

bool AtomicFileBatch::stage(const juce::File& target, const void* data, size_t numBytes)
{
    return stage(target, [data, numBytes](juce::OutputStream& out)
                 { return numBytes == 0 || out.write(data, numBytes); });
}

bool AtomicFileBatch::isStaged(const juce::File& target) const
{
    return stagedIndex.count(target.getFullPathName()) != 0;
}

bool AtomicFileBatch::commit()
{
    // What the background has not synced (or failed to) is synced now. A temporary file that has
    // gone since fails the batch before anything is renamed.
    const auto synced =
        backgroundSync != nullptr ? backgroundSync->finish() : std::unordered_set<juce::String>();
    backgroundSync.reset();
    std::vector<juce::File> temporaries;
    bool complete = true;
    for (const auto& s : staged)
    {
        if (synced.count(s.temporary.getFullPathName()) == 0)
            temporaries.push_back(s.temporary);
        else
            complete = complete && s.temporary.exists();
    }
    if (!complete || !syncToDisk(temporaries))
    {
        discard();
        return false;
    }

    size_t renamed = 0;
    while (renamed < staged.size() && replaceWith(staged[renamed].temporary, staged[renamed].target))
        ++renamed;
    const bool ok = renamed == staged.size();
    staged.erase(staged.begin(), staged.begin() + (std::ptrdiff_t)renamed);
    discard(); // only what could not be renamed is left
    return ok;
}

void AtomicFileBatch::discard()
{
    backgroundSync.reset();
    for (const auto& s : staged)
        s.temporary.deleteFile();
    staged.clear();
    stagedIndex.clear();
}
} // namespace vek
