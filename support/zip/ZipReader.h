#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vek
{
class ZipReader;

// The bytes of one archive entry, decompressed while they are read. Reads forward only. The stream
// belongs to the reader that made it and must not outlive it.
class ZipInputStream : public juce::InputStream
{
public:
    ~ZipInputStream() override;

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64) override { return false; }

    // After reading: whether every declared byte arrived and the CRC-32 matched. Ends the entry, so
    // nothing can be read afterwards.
    bool finishAndVerify();

private:
    friend class ZipReader;
    struct Handle;
    ZipInputStream(std::unique_ptr<Handle> handle, juce::int64 totalLength);

    std::unique_ptr<Handle> handle;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
    bool failed = false;
};

// Reads a zip archive (zip64 included) from any seekable stream: finds entries by name regardless of
// letter case, streams an entry or extracts it to a file. A reader whose archive failed to open is
// empty: it finds nothing and extracts nothing. One thread at a time.
class ZipReader
{
public:
    struct Entry
    {
        juce::String name; // as stored, forward slashes
        juce::int64 uncompressedSize = 0;
        juce::int64 compressedSize = 0;
        juce::int64 timeMs = 0; // 0 when the archive holds none
        uint32_t crc = 0;
        bool isDirectory = false;
    };

    ZipReader(juce::InputStream* source, bool deleteSource);
    ~ZipReader();

    bool isOpen() const { return state != nullptr; }
    int getNumEntries() const;
    // nullptr for an index outside the archive.
    const Entry* getEntry(int index) const;
    // Backslashes count as forward slashes; letter case is ignored. -1 when there is none.
    int findEntry(const juce::String& name) const;

    // A stream over the entry; one that delivers nothing when the entry can't be opened.
    std::unique_ptr<ZipInputStream> createInputStream(int index) const;

    // The whole entry into memory, checked against its size and CRC-32; false (dest emptied) when it
    // is larger than maxBytes or doesn't arrive intact.
    bool readEntry(int index, juce::MemoryBlock& dest, juce::int64 maxBytes) const;

    // Writes the entry to target: the bytes go to a temporary file beside it, are checked against the
    // entry's size and CRC-32, and only then replace what lay at target. A failed extraction leaves
    // target as it was. False for directory entries, an existing folder at target, or any failure.
    bool extractEntry(int index, const juce::File& target) const;

    // The length of the archive itself, -1 for an empty reader.
    juce::int64 getArchiveLength() const;

    struct State;

private:
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE(ZipReader)
};
} // namespace vek
