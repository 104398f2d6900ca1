#include "support/PendingDurability.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#if JUCE_LINUX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vek
{
namespace
{
// Brings one file's content (or one folder's entries) to the disk; what no longer exists is done.
bool syncPath(const juce::String& path, bool folder)
{
#if JUCE_LINUX
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return errno == ENOENT;
    const bool ok = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    ::close(fd);
    return ok;
#else
    const juce::File f(path);
    if (folder || !f.exists())
        return true;
    juce::FileOutputStream out(f);
    if (!out.openedOk())
        return false;
    out.flush();
    return !out.getStatus().failed();
#endif
}

// Starts the file's content on its way to the disk without waiting for it.
void startWriting(const juce::String& path)
{
#if JUCE_LINUX
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    juce::ignoreUnused(path);
#endif
}

// Syncs each path by itself: a sync of the whole file system would also wait for everything other
// programs have written. A few syncs run at once, so that the disk serves their waits together.
bool syncEach(const std::set<juce::String>& paths, bool folders)
{
    const std::vector<juce::String> list(paths.begin(), paths.end());
    constexpr size_t maxSyncsAtOnce = 4;
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    // Every file's content is started on its way first: the disk then writes them in one stream
    // instead of one file per sync.
    if (!folders)
        for (const auto& path : list)
            startWriting(path);
    auto syncSome = [&]
    {
        for (size_t i = next++; ok && i < list.size(); i = next++)
            if (!syncPath(list[i], folders))
                ok = false;
    };
    std::vector<std::thread> helpers;
    try
    {
        while (helpers.size() + 1 < std::min(maxSyncsAtOnce, list.size()))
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
} // namespace

void PendingDurability::add(const juce::File& file)
{
    const std::lock_guard<std::mutex> l(lock);
    files.insert(file.getFullPathName());
    folders.insert(file.getParentDirectory().getFullPathName());
}

void PendingDurability::addFolder(const juce::File& folder)
{
    const std::lock_guard<std::mutex> l(lock);
    folders.insert(folder.getFullPathName());
    folders.insert(folder.getParentDirectory().getFullPathName());
}

void PendingDurability::takeOver(PendingDurability& other)
{
    if (&other == this)
        return;
    std::set<juce::String> otherFiles, otherFolders;
    {
        const std::lock_guard<std::mutex> l(other.lock);
        otherFiles.swap(other.files);
        otherFolders.swap(other.folders);
    }
    const std::lock_guard<std::mutex> l(lock);
    files.merge(otherFiles);
    folders.merge(otherFolders);
}

bool PendingDurability::settle()
{
    // One settle at a time: a second one must not find the debt empty while the first still syncs it.
    const std::lock_guard<std::mutex> s(settling);
    std::set<juce::String> owedFiles, owedFolders;
    {
        const std::lock_guard<std::mutex> l(lock);
        owedFiles.swap(files);
        owedFolders.swap(folders);
    }
    // The content first: a folder reaching the disk before it would name files that may be empty.
    if (syncEach(owedFiles, false) && syncEach(owedFolders, true))
        return true;
    const std::lock_guard<std::mutex> l(lock);
    files.merge(owedFiles);
    folders.merge(owedFolders);
    return false;
}

bool PendingDurability::isEmpty() const
{
    const std::lock_guard<std::mutex> l(lock);
    return files.empty() && folders.empty();
}

std::vector<juce::File> PendingDurability::getFiles() const
{
    const std::lock_guard<std::mutex> l(lock);
    std::vector<juce::File> result;
    for (const auto& f : files)
        result.emplace_back(f);
    return result;
}
} // namespace vek
