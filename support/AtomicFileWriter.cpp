#include "support/AtomicFileWriter.h"

#include <algorithm>
#include <memory>
#include <set>

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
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

// Brings the given files to the disk. On Linux one sync of each file system they live on does it
// for all of them at once; elsewhere each file is synced.
bool syncToDisk(const std::vector<juce::File>& files)
{
#if JUCE_LINUX
    std::set<juce::String> folders;
    for (const auto& f : files)
        folders.insert(f.getParentDirectory().getFullPathName());
    std::set<dev_t> devices;
    for (const auto& folder : folders)
    {
        const int fd = ::open(folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info
        {
        };
        bool ok = ::fstat(fd, &info) == 0;
        if (ok && devices.insert(info.st_dev).second)
            ok = ::syncfs(fd) == 0;
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
#else
    for (const auto& f : files)
    {
        juce::FileOutputStream out(f);
        if (!out.openedOk())
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return true;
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
    for (auto& s : staged)
        if (s.target == target)
        {
            s.temporary.deleteFile();
            s.temporary = temporary;
            return true;
        }
    staged.push_back({target, temporary});
    return true;
}

bool AtomicFileBatch::stage(const juce::File& target, const void* data, size_t numBytes)
{
    return stage(target, [data, numBytes](juce::OutputStream& out)
                 { return numBytes == 0 || out.write(data, numBytes); });
}

bool AtomicFileBatch::isStaged(const juce::File& target) const
{
    return std::any_of(staged.begin(), staged.end(), [&](const Staged& s) { return s.target == target; });
}

bool AtomicFileBatch::commit()
{
    std::vector<juce::File> temporaries;
    temporaries.reserve(staged.size());
    for (const auto& s : staged)
        temporaries.push_back(s.temporary);
    if (!syncToDisk(temporaries))
    {
        discard();
        return false;
    }

    bool ok = true;
    for (const auto& s : staged)
        ok = ok && s.temporary.replaceFileIn(s.target);
    discard(); // only what could not be renamed is left
    return ok;
}

void AtomicFileBatch::discard()
{
    for (const auto& s : staged)
        s.temporary.deleteFile();
    staged.clear();
}
} // namespace vek
