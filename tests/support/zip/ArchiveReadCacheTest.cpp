#include "support/zip/ArchiveReadCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int block = vek::ArchiveReadCache::blockBytes;

uint8_t byteAt(juce::int64 position)
{
    return (uint8_t)((position * 7 + position / 251) & 0xff);
}

// A stream of known bytes that counts how often it is read and can be cut short or made to fail.
class CountingStream : public juce::InputStream
{
public:
    explicit CountingStream(juce::int64 length) : total(length), available(length) {}

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= available; }
    int read(void* dest, int n) override
    {
        ++reads;
        if (failing)
            return -1;
        const auto count = (int)std::max<juce::int64>(0, std::min<juce::int64>(n, available - position));
        for (int i = 0; i < count; ++i)
            static_cast<uint8_t*>(dest)[i] = byteAt(position + i);
        position += count;
        return count;
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 p) override
    {
        position = p;
        return !failing;
    }

    juce::int64 total, available;
    juce::int64 position = 0;
    int reads = 0;
    bool failing = false;
};

std::vector<uint8_t> expected(juce::int64 position, juce::int64 n)
{
    std::vector<uint8_t> v;
    for (juce::int64 i = 0; i < n; ++i)
        v.push_back(byteAt(position + i));
    return v;
}
} // namespace

// Every read delivers the stream's bytes, wherever it starts and however long it is.
TEST(ArchiveReadCache, ReadsDeliverTheStreamsBytes)
{
    const juce::int64 length = block * 3 + block / 2;
    struct Case
    {
        juce::int64 position, n, delivered;
    };
    const Case cases[] = {
        {0, 1, 1},
        {block - 3, 10, 10},               // across a block edge
        {block - 1, block - 1, block - 1}, // nearly a block, spanning two
        {5, block, block},                 // a block or more goes straight to the stream
        {block / 2, block * 3, block * 3}, // straight, up to the end
        {length - 5, 100, 5},              // cut at the end
        {length, 10, 0},                   // at the end
        {length + 10, 4, 0},               // beyond it
        {block * 3 + 7, 3, 3},             // inside the short last block
    };
    CountingStream stream(length);
    vek::ArchiveReadCache cache(stream, length);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.position) + " " + juce::String(c.n));
        std::vector<uint8_t> dest((size_t)c.n + 1, 0xee);
        ASSERT_EQ(cache.read(c.position, dest.data(), c.n), c.delivered);
        dest.resize((size_t)c.delivered);
        EXPECT_EQ(dest, expected(c.position, c.delivered));
    }
    uint8_t b = 0;
    EXPECT_EQ(cache.read(-1, &b, 1), -1);
}

// A parser reading byte by byte, forwards, backwards from the end and jumping between a few places,
// reads each block from the stream once.
TEST(ArchiveReadCache, SmallReadsReadEachBlockOnce)
{
    const juce::int64 length = block * 8;
    CountingStream stream(length);
    vek::ArchiveReadCache cache(stream, length);
    uint8_t b = 0;

    for (juce::int64 p = 0; p < block * 2; ++p)
        ASSERT_TRUE(cache.read(p, &b, 1) == 1 && b == byteAt(p));
    EXPECT_EQ(stream.reads, 2);

    for (juce::int64 p = length - 1; p >= length - block; p -= 1028)
        ASSERT_TRUE(cache.read(p, &b, 1) == 1 && b == byteAt(p));
    EXPECT_EQ(stream.reads, 3);

    // Four places in turn (the cache holds four blocks), then back to the first.
    const juce::int64 places[] = {10, block * 3 + 10, block * 5 + 10, length - 10, 11};
    for (int round = 0; round < 3; ++round)
        for (const auto p : places)
            ASSERT_TRUE(cache.read(p, &b, 1) == 1 && b == byteAt(p));
    EXPECT_EQ(stream.reads, 5);
}

// A stream that ends before its declared length (a truncated archive) gives short reads, and one
// that fails gives -1, never stale bytes.
TEST(ArchiveReadCache, ShortAndFailingStreams)
{
    const juce::int64 length = block * 2;
    CountingStream stream(length);
    stream.available = block + 100;
    vek::ArchiveReadCache cache(stream, length);
    std::vector<uint8_t> dest(block * 2);
    EXPECT_EQ(cache.read(block + 90, dest.data(), 50), 10);
    EXPECT_EQ(cache.read(block + 200, dest.data(), 50), 0);
    EXPECT_EQ(cache.read(10, dest.data(), block * 2), block + 90);

    EXPECT_EQ(cache.read(0, dest.data(), 4), 4); // now cached
    stream.failing = true;
    EXPECT_EQ(cache.read(0, dest.data(), 4), 4) << "cached bytes need no stream";
    EXPECT_EQ(cache.read(10, dest.data(), block + 5), -1);
    vek::ArchiveReadCache fresh(stream, length);
    EXPECT_EQ(fresh.read(0, dest.data(), 4), -1);
}
