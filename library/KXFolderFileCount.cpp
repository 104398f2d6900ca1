/*
 * Keeps a folder's file count and hands it out again while the folder's path, device, inode and
 * both time stamps stay the same; otherwise it lists the folder anew. The stamp is taken before
 * the listing, so a change made while the files are counted is compared against the older stamp at
 * the next call.
 */
#include "library/KXFolderFileCount.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <sys/stat.h>
#include <time.h>
#endif

namespace
{
constexpr juce::int64 nsPerSecond = 1000000000;

juce::int64 nowNs()
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (juce::int64)now.tv_sec * nsPerSecond + now.tv_nsec;
#else
    return juce::Time::currentTimeMillis() * 1000000;
#endif
}
} // namespace

KXFolderFileCount::Stamp KXFolderFileCount::stampOf(const juce::File& folder)
{
    Stamp s;
#if JUCE_LINUX || JUCE_BSD
    struct stat info{};
    if (::stat(folder.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISDIR(info.st_mode))
        return s;
    s.exists = true;
    s.device = (juce::int64)info.st_dev;
    s.inode = (juce::int64)info.st_ino;
    s.modifiedNs = (juce::int64)info.st_mtim.tv_sec * nsPerSecond + info.st_mtim.tv_nsec;
    s.changedNs = (juce::int64)info.st_ctim.tv_sec * nsPerSecond + info.st_ctim.tv_nsec;
#else
    // Without the folder's identity every call counts.
    juce::ignoreUnused(folder);
#endif
    return s;
}

int KXFolderFileCount::get(const juce::File& folder)
{
    const auto now = stampOf(folder);
    const std::lock_guard<std::mutex> l(mutex);
    if (now.exists && trusted && now == stamp && folder.getFullPathName() == path)
        return count;

    path = folder.getFullPathName();
    stamp = now;
    count = folder.isDirectory() ? folder.getNumberOfChildFiles(juce::File::findFiles, "*") : 0;
    // A folder changed 0.4 s before this point has an age of 400000000 ns, not above nsPerSecond,
    // so the next call counts again; at 1.5 s the count is kept. A stamp ahead of the clock gives
    // a negative age and is not trusted either.
    trusted = now.exists && nowNs() - juce::jmax(now.modifiedNs, now.changedNs) > nsPerSecond;
    return count;
}
