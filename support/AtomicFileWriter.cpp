#include "support/AtomicFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#if JUCE_LINUX
#include <cerrno>
#include <fcntl.h>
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

// Renames temporary over target in one step; with replaceNothing it fails when target exists.
bool moveInto(const juce::File& temporary, const juce::File& target, bool replaceNothing)
{
#if JUCE_LINUX
    const auto& from = temporary.getFullPathName();
    const auto& to = target.getFullPathName();
    if (replaceNothing)
    {
        if (::renameat2(AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system that cannot refuse: the look just before the rename must do.
        if (target.exists())
            return false;
    }
    return ::rename(from.toRawUTF8(), to.toRawUTF8()) == 0;
#else
    return !(replaceNothing && target.exists()) && temporary.moveFileTo(target);
#endif
}
} // namespace

juce::File shortTemporarySibling(const juce::File& target)
{
    // One generator per thread: jobs on several pool threads write at once, and the shared system
    // generator is not safe to use from two threads.
    thread_local juce::Random random;
    const auto folder = target.getParentDirectory();
    for (;;)
    {
        const auto candidate =
            folder.getChildFile(".kx" + juce::String::toHexString(random.nextInt64()) + ".tmp");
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
    if (modifiedMs != 0)
    {
        const juce::Time t(modifiedMs);
        temporary.setLastModificationTime(t);
        temporary.setLastAccessTime(t);
    }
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

juce::File AtomicFileBatch::stagedContent(const juce::File& target) const
{
    const auto it = stagedIndex.find(target.getFullPathName());
    return it == stagedIndex.end() ? juce::File() : staged[it->second].temporary;
}

void AtomicFileBatch::unstage(const juce::File& target)
{
    const auto it = stagedIndex.find(target.getFullPathName());
    if (it == stagedIndex.end())
        return;
    const auto at = it->second;
    stagedIndex.erase(it);
    staged[at].temporary.deleteFile();
    // The last entry takes the freed place.
    if (at + 1 != staged.size())
    {
        staged[at] = std::move(staged.back());
        stagedIndex[staged[at].target.getFullPathName()] = at;
    }
    staged.pop_back();
}

bool AtomicFileBatch::commit(PendingDurability& landedUnsynced)
{
    // New targets first, as their renames alone can be taken back; then the ones that exist, whose
    // new content must reach the disk before it replaces the old.
    std::vector<const Staged*> order, existing;
    PendingDurability replacing;
    for (const auto& s : staged)
    {
        if (!s.target.exists())
            order.push_back(&s);
        else
        {
            existing.push_back(&s);
            replacing.add(s.temporary);
        }
    }
    const size_t numNew = order.size();
    order.insert(order.end(), existing.begin(), existing.end());

    // A temporary file that has gone fails its rename, which takes the batch back.
    size_t renamed = 0;
    if (replacing.settle())
        while (renamed < order.size() &&
               moveInto(order[renamed]->temporary, order[renamed]->target, renamed < numNew))
            ++renamed;
    const bool ok = renamed == order.size();
    for (size_t i = 0; i < std::min(renamed, numNew); ++i)
    {
        if (ok)
            landedUnsynced.add(order[i]->target);
        else
            order[i]->target.deleteFile();
    }
    for (size_t i = renamed; i < order.size(); ++i)
        order[i]->temporary.deleteFile();
    staged.clear();
    stagedIndex.clear();
    return ok;
}

void AtomicFileBatch::discard()
{
    for (const auto& s : staged)
        s.temporary.deleteFile();
    staged.clear();
    stagedIndex.clear();
}
} // namespace vek
