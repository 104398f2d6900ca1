#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vek
{
// Reads at any position of a seekable stream of known length. Reads smaller than a block are served
// from a few cached blocks, so a parser that asks for a byte at a time while jumping between a handful
// of places (the end of an archive, its directory, an entry's header) costs one stream read per block
// instead of a positioning and a read per byte. Larger reads go straight to the stream. The stream's
// content must not change while the cache reads it; one thread at a time.
class ArchiveReadCache
{
public:
    static constexpr int blockBytes = 1 << 15;
    static constexpr size_t numBlocks = 4;

    ArchiveReadCache(juce::InputStream& source, juce::int64 length);

    // Up to n bytes from position into dest. Fewer only where the stream ends (0 at or past its end);
    // -1 when the stream could not be positioned or failed to read.
    juce::int64 read(juce::int64 position, void* dest, juce::int64 n);

    juce::int64 getLength() const { return length; }

private:
    struct Block
    {
        juce::int64 start = -1; // -1: holds nothing
        int size = 0;           // less than blockBytes only for the stream's last block
        uint64_t lastUse = 0;
        std::vector<char> bytes;
    };

    // The cached block starting at start (a multiple of blockBytes), read in if needed; nullptr on failure.
    const Block* blockAt(juce::int64 start);
    juce::int64 readStraight(juce::int64 position, char* dest, juce::int64 n);

    juce::InputStream& source;
    juce::int64 length;
    std::array<Block, numBlocks> blocks;
    uint64_t useCounter = 0;

    JUCE_DECLARE_NON_COPYABLE(ArchiveReadCache)
};
} // namespace vek
