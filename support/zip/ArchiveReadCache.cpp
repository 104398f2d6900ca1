/*
 * Serves small reads by splitting them along block boundaries and copying from cached blocks,
 * where the least recently used one gives way to a new one. Requests of a block or more bypass the
 * cache. Both paths reach the source through readStraight, which positions it anew each time, so
 * the position left by an earlier read doesn't matter.
 */
#include "support/zip/ArchiveReadCache.h"

#include "support/zip/ZipIo.h"

#include <algorithm>
#include <cstring>

namespace vek
{
ArchiveReadCache::ArchiveReadCache(juce::InputStream& s, juce::int64 l) : source(s), length(l) {}

juce::int64 ArchiveReadCache::readStraight(juce::int64 position, char* dest, juce::int64 n)
{
    if (!source.setPosition(position))
        return -1;
    juce::int64 total = 0;
    while (total < n)
    {
        const auto chunk = (int)std::min<juce::int64>(n - total, zipdetail::maxSingleRead);
        const int got = source.read(dest + total, chunk);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

const ArchiveReadCache::Block* ArchiveReadCache::blockAt(juce::int64 start)
{
    ++useCounter;
    for (auto& b : blocks)
        if (b.start == start)
        {
            b.lastUse = useCounter;
            return &b;
        }

    // Blocks not yet filled have lastUse 0 and so are taken first.
    auto& b = *std::min_element(blocks.begin(), blocks.end(),
                                [](const Block& x, const Block& y) { return x.lastUse < y.lastUse; });
    b.bytes.resize((size_t)blockBytes);
    // Cleared before the bytes are overwritten, so that after a failed read no lookup finds the
    // old start with changed content.
    b.start = -1;
    const auto got = readStraight(start, b.bytes.data(), std::min<juce::int64>(blockBytes, length - start));
    if (got < 0)
        return nullptr;
    b.start = start;
    b.size = (int)got;
    b.lastUse = useCounter;
    return &b;
}

juce::int64 ArchiveReadCache::read(juce::int64 position, void* dest, juce::int64 n)
{
    if (position < 0 || n < 0)
        return -1;
    // Also keeps block starts below length, so blockAt never asks for a negative count.
    n = std::min(n, std::max<juce::int64>(0, length - position));
    auto* out = static_cast<char*>(dest);
    juce::int64 total = 0;
    while (total < n)
    {
        const auto at = position + total;
        if (n - total >= blockBytes)
        {
            const auto got = readStraight(at, out + total, n - total);
            return got < 0 ? -1 : total + got;
        }
        // Reading 30000 bytes at 40000 takes 25536 from the block at 32768 (offset 7232), then
        // 4464 from the one at 65536.
        const auto* block = blockAt(at - at % blockBytes);
        if (block == nullptr)
            return -1;
        const auto offset = (int)(at - block->start);
        if (offset >= block->size)
            break; // the stream is shorter than it claimed
        const auto count = std::min<juce::int64>(n - total, block->size - offset);
        std::memcpy(out + total, block->bytes.data() + offset, (size_t)count);
        total += count;
    }
    return total;
}
} // namespace vek
