#include "support/PendingDurability.h"

#include <algorithm>
#include <atomic>
#include <iterator>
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
bool syncEach(const std::vector<juce::String>& list, bool folders)
{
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

void PendingDurability::owe(Owed& owed, const juce::String& path)
{
    owed[path] = ++lastOwed;
}

void PendingDurability::add(const juce::File& file)
{
    const std::lock_guard<std::mutex> l(lock);
    owe(files, file.getFullPathName());
    owe(folders, file.getParentDirectory().getFullPathName());
}

void PendingDurability::addFolder(const juce::File& folder)
{
    const std::lock_guard<std::mutex> l(lock);
    owe(folders, folder.getFullPathName());
    owe(folders, folder.getParentDirectory().getFullPathName());
}

void PendingDurability::takeOver(PendingDurability& other)
{
    if (&other == this)
        return;
    Owed otherFiles, otherFolders;
    {
        const std::lock_guard<std::mutex> l(other.lock);
        otherFiles.swap(other.files);
        otherFolders.swap(other.folders);
    }
    const std::lock_guard<std::mutex> l(lock);
    for (const auto& f : otherFiles)
        owe(files, f.first);
    for (const auto& f : otherFolders)
        owe(folders, f.first);
}

void PendingDurability::moved(const juce::File& from, const juce::File& to)
{
    const auto& fromPath = from.getFullPathName();
    const auto below = fromPath + juce::File::getSeparatorString();
    bool any = false;
    const std::lock_guard<std::mutex> l(lock);
    for (auto* owed : {&files, &folders})
    {
        std::vector<juce::String> movedPaths;
        for (auto it = owed->begin(); it != owed->end();)
        {
            if (it->first == fromPath || it->first.startsWith(below))
            {
                movedPaths.push_back(to.getFullPathName() + it->first.substring(fromPath.length()));
                it = owed->erase(it);
            }
            else
                ++it;
        }
        for (const auto& path : movedPaths)
            owe(*owed, path);
        any = any || !movedPaths.empty();
    }
    if (any)
        owe(folders, to.getParentDirectory().getFullPathName());
}

bool PendingDurability::settle()
{
    std::vector<juce::String> owedFiles, owedFolders;
    uint64_t upTo = 0;
    {
        const std::lock_guard<std::mutex> l(lock);
        for (const auto& f : files)
            owedFiles.push_back(f.first);
        for (const auto& f : folders)
            owedFolders.push_back(f.first);
        upTo = lastOwed;
    }
    // The content first: a folder reaching the disk before it would name files that may be empty.
    if (!syncEach(owedFiles, false) || !syncEach(owedFolders, true))
        return false;
    // What was owed (again, or at a new place) while this settle ran stays owed.
    const std::lock_guard<std::mutex> l(lock);
    for (auto* owed : {&files, &folders})
        for (auto it = owed->begin(); it != owed->end();)
            it = it->second <= upTo ? owed->erase(it) : std::next(it);
    return true;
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
        result.emplace_back(f.first);
    return result;
}
} // namespace vek
