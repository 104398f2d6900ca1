#pragma once

#include "support/documents/Documents.h"

#include <vector>

// A representative state document (eight tracks with properties, a 32-step pattern and a generator
// object each, plus instrument-wide values of every element type) and a loader-like walk over it.
namespace document_test_data
{
inline std::vector<uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    auto* p = static_cast<const uint8_t*>(block.getData());
    return {p, p + block.getSize()};
}

inline juce::MemoryBlock blockOf(const std::vector<uint8_t>& bytes)
{
    return {bytes.data(), bytes.size()};
}

// Builds a document with the writer into memory.
template <typename WriteContent>
std::vector<uint8_t> makeDocument(WriteContent&& writeContent)
{
    juce::MemoryOutputStream out;
    {
        vek::Writer root(out);
        writeContent(root);
        if (!root.finish())
            return {};
    }
    auto* p = static_cast<const uint8_t*>(out.getData());
    return {p, p + out.getDataSize()};
}

void writeStateDocument(vek::Writer& root, int trackCount = 8);
std::vector<uint8_t> stateDocument(int trackCount = 8);

// Reads every value of a state document the way loaders do; returns a digest of what it read.
// Raises the reader's errors.
uint64_t readStateDocument(const vek::Reader& root, int trackCount = 8);

// A stream that hides its length and delivers at most a few bytes per call, as a socket might.
class TricklingStream : public juce::InputStream
{
public:
    explicit TricklingStream(std::vector<uint8_t> content) : bytes(std::move(content)) {}

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return position >= bytes.size(); }
    int read(void* dest, int numBytes) override;
    juce::int64 getPosition() override { return static_cast<juce::int64>(position); }
    bool setPosition(juce::int64 newPosition) override;

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
};
} // namespace document_test_data
