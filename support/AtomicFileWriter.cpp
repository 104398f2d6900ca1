#include "support/AtomicFileWriter.h"

namespace vek
{
juce::File shortTemporarySibling(const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    for (;;)
    {
        const auto candidate =
            folder.getChildFile(".kx" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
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
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        // The temporary name is fresh, but a stream on an existing file would append: start empty.
        if (!out.setPosition(0) || out.truncate().failed())
            return false;

        const bool written = writeContent(out);
        out.flush(); // also syncs the file to the disk
        if (!written || out.getStatus().failed())
            return false;
        // The stream reports a short write (a file size limit, a nearly full disk) as success: the
        // file on disk must hold every byte that was written to it.
        if (temp.getFile().getSize() != out.getPosition())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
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
} // namespace vek
